// Arithmetic of the value class: numbers, strings, complex numbers,
// matrices, FITS files and string arrays, the refused pairs with their
// texts, the in-place forms and the free operators with a number on the
// left. Results share the payload of the operand whose type they take.

#include "test_dir.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "Fits.h"
#include "console_sink.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "davavetype_fixture.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txString.h"
#include "txStringList.h"

namespace {

// Builds one operand of each kind for the operator tests. Payloads are temporaries that the sweep
// frees, and a copied value shares its payload. Many operators write into an operand's payload and
// return it, so the tests compare pointers as well as numbers, and use a fresh operand wherever an
// earlier expression may have changed one.
class DavaveArith : public DavaveValueTest {
protected:
    static davaveType integer(int32_t n) { return davaveType(n); }
    static davaveType real(double d) { return davaveType(d); }
    static davaveType text(const char *s) { return davaveType(s); }
    static davaveType complexValue(double re, double im) {
        davaveType v;
        // Assigning the number stores a temporary copy of it, so the value does not point at the
        // argument, which is gone after this statement.
        v = txComplex(re, im);
        return v;
    }
    // A one-axis array of the given type holding the values.
    static davaveType matrix(const std::vector<double> &values, int bitpix = Fits::R4) {
        // The array belongs to the temporary pool. With the default R4 the elements are floats, so
        // a number without an exact float form reads back rounded; pass R8 where full double
        // precision matters.
        Fits *f = newTempFits();
        EXPECT_TRUE(f->create(static_cast<txint64>(values.size()), 1, bitpix));
        // setValue counts positions from 1, so values[0] goes to position 1 on the first axis.
        for (size_t i = 0; i < values.size(); ++i)
            f->setValue(values[i], static_cast<int>(i + 1), 1, 1);
        davaveType v;
        v.type = typeFits;
        v.fvalue = f;
        return v;
    }
    // Only the path is stored. No file is opened until an operator needs the data, so a path that
    // does not exist still makes a valid operand for the tests of refused pairs.
    static davaveType fitsFile(const std::string &path) {
        davaveType v;
        v.type = typeFitsFile;
        v.ffvalue = newTempStringFromChars(path.c_str());
        return v;
    }
    // Copies the elements out, so a later change of the shared list does not alter a result
    // already taken. The value must hold a list, since arrvalue is followed without a check.
    static std::vector<std::string> strings(const davaveType &v) {
        return std::vector<std::string>(v.arrvalue->begin(), v.arrvalue->end());
    }
};

TEST_F(DavaveArith, NumbersWrapAndDivideAsReals) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *what;
        davaveType result;
        nodeEnum type;
        double value;
    };
    const davaveType x = real(5.0);
    // Sums, differences and products of two integers stay integers and wrap at 32 bits: 65536 *
    // 65536 is 2^32, whose low 32 bits are 0, and the negative of INT32_MIN is itself. Division
    // always gives a real, so 3 / 2 is 1.5 and 7 / 0 is infinity. With a plain number on the left
    // the order must be kept: 2 - 5.0 is -3, not 3.
    const Case cases[] = {
        {"3 / 2", integer(3) / integer(2), typeDbl, 1.5},
        {"7 / 0", integer(7) / integer(0), typeDbl, inf},
        {"INT_MAX + 1", integer(INT32_MAX) + integer(1), typeCon, INT32_MIN},
        {"INT_MIN - 1", integer(INT32_MIN) - integer(1), typeCon, INT32_MAX},
        {"65536 * 65536", integer(65536) * integer(65536), typeCon, 0},
        {"-INT_MIN", -integer(INT32_MIN), typeCon, INT32_MIN},
        {"2 - x (free operator)", 2 - x, typeDbl, -3.0},
        {"2.5 * 2", 2.5 * integer(2), typeDbl, 5.0},
        {"10L / 4", 10L / integer(4), typeDbl, 2.5},
        {"1 + 2", 1 + integer(2), typeCon, 3},
        {"int + real", integer(1) + real(0.5), typeDbl, 1.5},
        {"-real", -real(2.5), typeDbl, -2.5},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result.type, c.type) << c.what;
        // The result's type decides which member holds the number. Every 32-bit integer has an
        // exact double form, so one comparison serves both kinds.
        const double got = c.result.type == typeCon ? c.result.lvalue : c.result.dvalue;
        EXPECT_EQ(got, c.value) << c.what;
    }

    davaveType n = integer(INT32_MAX);
    // A number is held in the value itself, so the postfix form really returns the old one.
    // Complex numbers and matrices behave differently, because there the returned value shares the
    // changed payload.
    davaveType before = n++;
    EXPECT_EQ(before.lvalue, INT32_MAX);
    EXPECT_EQ(n.lvalue, INT32_MIN);
    --n;
    EXPECT_EQ(n.lvalue, INT32_MAX);
    davaveType d = real(1.5);
    ++d;
    EXPECT_EQ(d.dvalue, 2.5);
}

TEST_F(DavaveArith, StringsAppendInPlaceOrMakeNewStrings) {
    davaveType s = text("ab");
    txString *payload = s.svalue;
    // With the string on the left the number is appended to that string itself, and the result
    // points at it: s reads "ab5" afterwards too.
    davaveType r = s + 5;
    EXPECT_EQ(r.type, typeStr);
    EXPECT_EQ(r.svalue, payload);
    EXPECT_EQ(*payload, "ab5");

    davaveType t = text("ab");
    // With the number on the left its text has to go in front, so a new string is made and the
    // right operand stays "ab".
    davaveType front = 5 + t;
    EXPECT_EQ(front.type, typeStr);
    EXPECT_NE(front.svalue, t.svalue);
    EXPECT_EQ(*front.svalue, "5ab");
    EXPECT_EQ(*t.svalue, "ab");

    // Each right side is added as its text, "y", then "2.5", then the canonical "3-i", with
    // nothing between them; hence "xy2.53-i".
    davaveType u = text("x");
    u += text("y");
    u += real(2.5);
    u += complexValue(3, -1);
    EXPECT_EQ(*u.svalue, "xy2.53-i");

    davaveType c = complexValue(1, 2);
    // A complex number cannot hold text, so the result is a new string and the number on the left
    // is left alone.
    davaveType cs = c + text("z");
    EXPECT_EQ(cs.type, typeStr);
    EXPECT_EQ(*cs.svalue, "1+2iz");
    EXPECT_EQ(c.cvalue->real(), 1.0);

    // A string before a string array goes to the front of the shared list.
    davaveType list = stringArray({"x", "y"});
    davaveType joined = text("a") + list;
    EXPECT_EQ(joined.type, typeStrarr);
    EXPECT_EQ(joined.arrvalue, list.arrvalue);
    EXPECT_EQ(strings(list), (std::vector<std::string>{"a", "x", "y"}));

    // A string array takes strings and whole lists at its end, itself too.
    davaveType grown = list + text("z");
    EXPECT_EQ(grown.arrvalue, list.arrvalue);
    // The list is both source and target, so the append must stop at the length it had at the
    // start. Four elements, the "z" added through grown among them, become eight.
    list += list;
    EXPECT_EQ(strings(list), (std::vector<std::string>{"a", "x", "y", "z", "a", "x", "y", "z"}));
}

TEST_F(DavaveArith, ComplexNumbersShareTheirPayload) {
    davaveType c = complexValue(2, 3);
    // The sum is written into the payload of c, which then reads 3+3i. An expression that uses the
    // same complex value twice would see the changed number the second time.
    davaveType r = 1 + c;
    EXPECT_EQ(r.type, typeCom);
    EXPECT_EQ(r.cvalue, c.cvalue);
    EXPECT_EQ(c.cvalue->real(), 3.0);
    EXPECT_EQ(c.cvalue->imag(), 3.0);

    // 10 - c: the payload becomes 10 - c.
    davaveType d = complexValue(2, 3);
    // 10 - (2+3i) is 8-3i. The imaginary part has to change sign, which subtracting the operands
    // in the wrong order would miss.
    davaveType diff = real(10) - d;
    EXPECT_EQ(diff.cvalue, d.cvalue);
    EXPECT_EQ(d.cvalue->real(), 8.0);
    EXPECT_EQ(d.cvalue->imag(), -3.0);

    // An integer divided by a complex number is a new complex number; a
    // real divided by one writes into the divisor's payload.
    davaveType e = complexValue(0, 2);
    // 4 / 2i is -2i. The divisor must still read 2i after this line, because the division by a
    // real left operand below starts from it and then overwrites it with the same quotient.
    davaveType q = integer(4) / e;
    EXPECT_EQ(q.type, typeCom);
    EXPECT_NE(q.cvalue, e.cvalue);
    EXPECT_EQ(q.cvalue->real(), 0.0);
    EXPECT_EQ(q.cvalue->imag(), -2.0);
    EXPECT_EQ(e.cvalue->imag(), 2.0);
    davaveType rq = real(4) / e;
    EXPECT_EQ(rq.cvalue, e.cvalue);
    EXPECT_EQ(e.cvalue->imag(), -2.0);

    davaveType f = complexValue(1, 1);
    // (1+i) * i is -1+i. Halving gives -0.5+0.5i, the increment adds 1 to the real part only,
    // giving 0.5+0.5i, and the minus then turns both signs.
    f *= complexValue(0, 1);
    EXPECT_EQ(f.cvalue->real(), -1.0);
    EXPECT_EQ(f.cvalue->imag(), 1.0);
    f /= integer(2);
    EXPECT_EQ(f.cvalue->real(), -0.5);
    davaveType before = f++;
    // The postfix form returns the same payload, so before does not keep the old number; it shows
    // the incremented one.
    EXPECT_EQ(before.cvalue, f.cvalue);
    EXPECT_EQ(f.cvalue->real(), 0.5);
    davaveType neg = -f;
    EXPECT_EQ(neg.cvalue, f.cvalue);
    EXPECT_EQ(f.cvalue->real(), -0.5);
    EXPECT_EQ(f.cvalue->imag(), -0.5);
}

// A complex number with a matrix, either way round, is the interpreter's
// complex array (a matrix no variable holds is a temporary the operation
// may use, as for every other operator); the complex number stays.
TEST_F(DavaveArith, ComplexWithMatrixIsAComplexArray) {
    CapturedConsole console;
    davaveType c = complexValue(2, 3);
    // Makes a new matrix on each call, because an operation may reuse the storage of the one it
    // was given.
    const auto m = [] { return matrix({1, 2}); };
    // The elements of a complex array as real, imaginary pairs.
    const auto pairs = [](const davaveType &v) {
        // A C16 element is two doubles side by side, real part first, so the loop runs over twice
        // the element count. Any other result gives an empty list, which fails the comparison
        // instead of reading through a wrong pointer.
        std::vector<double> out;
        if (v.type != typeFits || !v.fvalue || v.fvalue->bitpix != Fits::C16) return out;
        for (txint64 k = 0; k < 2 * v.fvalue->elementCount; ++k) out.push_back(v.fvalue->r8data[k]);
        return out;
    };
    // The real matrix counts as having imaginary parts of 0: 2+3i plus 1 and 2 is 3+3i and 4+3i.
    // In the difference the matrix is subtracted from the number, which gives 1+3i and 0+3i.
    EXPECT_EQ(pairs(c + m()), (std::vector<double>{3, 3, 4, 3}));
    EXPECT_EQ(pairs(m() * c), (std::vector<double>{2, 3, 4, 6}));
    EXPECT_EQ(pairs(c - m()), (std::vector<double>{1, 3, 0, 3}));
    // The copy shares its complex payload with c. The in-place sum has to turn the copy into an
    // array without writing into that payload, or c would no longer read 2+3i below.
    davaveType same = c;
    same += m();
    EXPECT_EQ(pairs(same), (std::vector<double>{3, 3, 4, 3}));
    EXPECT_EQ(c.type, typeCom);
    EXPECT_EQ(c.cvalue->real(), 2.0);
    EXPECT_EQ(c.cvalue->imag(), 3.0);
    EXPECT_TRUE(console.texts().isEmpty()) << console.texts().join("\n").toStdString();
}

TEST_F(DavaveArith, RefusedPairsThrowTheirTextAndChangeNothing) {
    using Maker = std::function<davaveType()>;
    // The operands are functions, not values, so each row gets fresh ones and a change made by one
    // row cannot reach the next.
    const Maker I = [] { return integer(1); };
    const Maker D = [] { return real(1.5); };
    const Maker S = [] { return text("s"); };
    const Maker C = [] { return complexValue(1, 1); };
    const Maker M = [] { return matrix({1, 2}); };
    const Maker F = [] { return fitsFile("/nonexistent/never.fits"); };
    const Maker A = [] { return stringArray({"a"}); };
    const Maker U = [] { return davaveType(); };
    struct Case {
        Maker left;
        char op;
        Maker right;
        const char *text;
    };
    // The text depends on both types when the left one supports the operator. A string or a string
    // array on the left of '-', '*' or '/' refuses with one text that names no right type, and an
    // unknown left value gives the text that names only the operator.
    const Case cases[] = {
        {I, '+', A, "Cannot add a string array to a number\n"},
        {I, '+', U, "The arguments do not match\n"},
        {D, '+', A, "Cannot add a string array to a real number\n"},
        {D, '+', U, "Cannot add this type to a real number\n"},
        {S, '+', M, "Cannot add a matrix to a string\n"},
        {S, '+', F, "Cannot add a FITS file to a string\n"},
        {S, '+', U, "Cannot add this type to a string\n"},
        {C, '+', F, "Cannot add a FITS file to a complex number\n"},
        {C, '+', A, "Cannot add a string array to a complex number\n"},
        {M, '+', S, "Cannot add a string to a matrix\n"},
        {M, '+', A, "Cannot add a string array to a matrix\n"},
        {M, '+', U, "Cannot add this type to a matrix\n"},
        {F, '+', S, "Cannot add a string to a FITS file\n"},
        {F, '+', C, "Cannot add a complex number to a FITS file\n"},
        {A, '+', I, "Cannot add an integer number to a string array\n"},
        {A, '+', D, "Cannot add a real number to a string array\n"},
        {A, '+', M, "Cannot add a matrix to a string array\n"},
        {U, '+', I, "Invalid arguments to operator '+'\n"},
        {I, '-', S, "Cannot subtract a string from an integer number\n"},
        {I, '-', A, "Cannot subtract a string array from an integer number\n"},
        {I, '-', U, "Cannot subtract this type from an integer number\n"},
        {D, '-', S, "Cannot subtract a string from a real number\n"},
        {S, '-', I, "Cannot subtract anything from a string\n"},
        {C, '-', F, "Cannot subtract a FITS file from a complex number\n"},
        {F, '-', A, "Cannot subtract a string array from a FITS file\n"},
        {A, '-', A, "Cannot subtract anything from a string array\n"},
        {U, '-', M, "Invalid arguments to operator '-'\n"},
        {I, '*', S, "Cannot multiply a string to an integer number\n"},
        {D, '*', U, "Cannot multiply this type to a real number\n"},
        {S, '*', S, "Cannot multiply anything to a string\n"},
        {M, '*', S, "Cannot multiply a string to a matrix\n"},
        {F, '*', U, "Cannot multiply this type to a FITS file\n"},
        {A, '*', I, "Cannot multiply anything to a string array\n"},
        {U, '*', I, "Invalid arguments to operator '*'\n"},
        {I, '/', S, "Cannot divide an integer number by a string\n"},
        {I, '/', A, "Cannot divide an integer number by a string array\n"},
        {D, '/', U, "Cannot divide a real number by this type\n"},
        {S, '/', I, "Cannot divide a string by anything\n"},
        {C, '/', S, "Cannot divide a complex number by a string\n"},
        {M, '/', A, "Cannot divide a matrix by a string array\n"},
        {F, '/', S, "Cannot divide a FITS file by a string\n"},
        {A, '/', S, "Cannot divide a string array by anything\n"},
        {U, '/', D, "Invalid arguments to operator '/'\n"},
    };
    CapturedConsole console;
    for (const Case &c : cases) {
        const davaveType l = c.left(), r = c.right();
        // Taken before the operator runs. Operators write into their operands, so a refusal that
        // came after the first element was changed would show in the comparisons below.
        const std::vector<double> lValues = values(l), rValues = values(r);
        // The result of the expression is dropped; only the text of the exception it throws
        // counts.
        const std::string got = thrown([&] {
            switch (c.op) {
            case '+':
                l + r;
                break;
            case '-':
                l - r;
                break;
            case '*':
                l *r;
                break;
            default:
                l / r;
                break;
            }
        });
        EXPECT_EQ(got, c.text);
        // The in-place form refuses with the same text (a FITS file or an
        // unsupported value on the left has a text of its own).
        if (l.type != typeFitsFile && l.type != typeUnknown) {
            // This copy shares its payload with the left operand, so a partial change by the
            // in-place form also shows in the checks on that operand further down.
            davaveType self = l;
            const std::string inPlace = thrown([&] {
                switch (c.op) {
                case '+':
                    self += r;
                    break;
                case '-':
                    self -= r;
                    break;
                case '*':
                    self *= r;
                    break;
                default:
                    self /= r;
                    break;
                }
            });
            EXPECT_EQ(inPlace, c.text);
            // A refused in-place form must not turn the variable into another type either.
            EXPECT_EQ(self.type, l.type);
        }
        EXPECT_EQ(values(l), lValues) << c.text;
        EXPECT_EQ(values(r), rValues) << c.text;
        // Strings, string arrays and complex numbers are checked against what their makers put in.
        // Both the plain and the in-place form have run by now, so these checks cover the two
        // together.
        if (l.type == typeStr) {
            EXPECT_EQ(*l.svalue, "s");
        }
        if (l.type == typeStrarr) {
            EXPECT_EQ(strings(l), std::vector<std::string>{"a"});
        }
        if (l.type == typeCom) {
            EXPECT_EQ(l.cvalue->real(), 1.0);
        }
    }
    // Refused before any file is read: no reader message.
    EXPECT_TRUE(console.texts().isEmpty()) << console.texts().join("|").toStdString();
}

TEST_F(DavaveArith, InPlaceFormsRefuseFilesAndUnknownValues) {
    struct Case {
        char op;
        const char *text;
    };
    const Case cases[] = {{'+', "Invalid arguments to operator '+='\n"},
                          {'-', "Invalid arguments to operator '-='\n"},
                          {'*', "Invalid arguments to operator '*='\n"},
                          {'/', "Invalid arguments to operator '/='\n"}};
    for (const Case &c : cases) {
        // The loop variable is a copy, so the in-place operators have something they may change.
        // The test never creates the file: the type alone is enough for the refusal. Both left
        // operands get the same text, whatever the right side is.
        for (davaveType left : {fitsFile(zz::inTestDir("{tmp}/any.fits")), davaveType()}) {
            const std::string got = thrown([&] {
                switch (c.op) {
                case '+':
                    left += integer(1);
                    break;
                case '-':
                    left -= integer(1);
                    break;
                case '*':
                    left *= integer(1);
                    break;
                default:
                    left /= integer(1);
                    break;
                }
            });
            EXPECT_EQ(got, c.text);
        }
    }
    // Stepping a value that has no number throws, for the prefix form on a string and for the
    // postfix form on a file alike.
    EXPECT_EQ(thrown([] {
                  davaveType s = text("s");
                  ++s;
              }),
              "Cannot increment this type of variable\n");
    EXPECT_EQ(thrown([] {
                  davaveType f = fitsFile(zz::inTestDir("{tmp}/any.fits"));
                  f--;
              }),
              "Cannot decrement this type of variable\n");
    // Other types have no negative, as in the interpreter: no value, the
    // operand left as it was (a string would otherwise come back as if
    // negated).
    davaveType list = stringArray({"a"});
    // Unlike the refused pairs, this does not throw. A caller has to look at the type of the
    // result to learn that there is no value.
    davaveType neg = -list;
    EXPECT_EQ(neg.type, typeUnknown);
    EXPECT_EQ(list.type, typeStrarr);
    EXPECT_EQ(list.arrvalue->size(), 1u);
    EXPECT_EQ((-text("abc")).type, typeUnknown);
}

TEST_F(DavaveArith, MatricesChangeInPlace) {
    davaveType a = matrix({1, 2, 3}), b = matrix({10, 20, 30});
    // The sum is written into the left matrix and returned with the same payload; the right one is
    // only read.
    davaveType sum = a + b;
    EXPECT_EQ(sum.fvalue, a.fvalue);
    EXPECT_EQ(values(a), (std::vector<double>{11, 22, 33}));
    EXPECT_EQ(values(b), (std::vector<double>{10, 20, 30}));

    // A divisor of zero or close to it gives 0 instead of infinity or a huge number. 2 / 1e-31 is
    // 2e31, which a float could hold, so the 0 for the last element comes from that rule and not
    // from a limit of the type.
    davaveType inv = matrix({0, 4, 1e-31});
    davaveType q = 2 / inv;
    EXPECT_EQ(q.type, typeFits);
    EXPECT_EQ(q.fvalue, inv.fvalue);
    EXPECT_EQ(values(inv), (std::vector<double>{0, 0.5, 0}));

    // 2 / 4 is 0.5, which a 16-bit integer cannot hold, so the array is turned into R4 within the
    // same Fits object. Code that remembered its bitpix from before the division would be wrong
    // afterwards.
    davaveType shorts = matrix({1, 4}, Fits::I2);
    davaveType h = real(2) / shorts;
    EXPECT_EQ(h.fvalue, shorts.fvalue);
    EXPECT_EQ(shorts.fvalue->bitpix, Fits::R4);
    EXPECT_EQ(values(shorts), (std::vector<double>{2, 0.5}));

    davaveType m = matrix({1, 2});
    // As with complex numbers, the postfix form returns the shared payload: before reads 2 and 3,
    // not 1 and 2.
    davaveType before = m++;
    EXPECT_EQ(before.fvalue, m.fvalue);
    EXPECT_EQ(values(before), (std::vector<double>{2, 3}));
    davaveType neg = -m;
    EXPECT_EQ(neg.fvalue, m.fvalue);
    EXPECT_EQ(values(m), (std::vector<double>{-2, -3}));

    // 10 - m: m becomes 10 - m; the in-place form with a number on the left
    // makes this value the matrix.
    davaveType k = matrix({1, 4});
    // The matrix is overwritten with the difference in the right order, 10 - 1 = 9 and 10 - 4 = 6,
    // and the product below starts from these values.
    davaveType diff = 10 - k;
    EXPECT_EQ(diff.fvalue, k.fvalue);
    EXPECT_EQ(values(k), (std::vector<double>{9, 6}));
    davaveType three = integer(3);
    // The variable on the left changes from an integer to a matrix and takes over the payload of
    // k, so later changes to either one show in both.
    three *= k;
    EXPECT_EQ(three.type, typeFits);
    EXPECT_EQ(three.fvalue, k.fvalue);
    EXPECT_EQ(values(k), (std::vector<double>{27, 18}));
    // 27 and 18 become 3 and 2, and then 2 and 1.
    k /= real(9);
    k -= integer(1);
    EXPECT_EQ(values(k), (std::vector<double>{2, 1}));
}

TEST_F(DavaveArith, InPlaceChangesRunUnderTheWriteLockHeldAlready) {
    // A procedure body may hold the write side; the recursive lock lets the
    // operators take it again on the same thread.
    davaveType m = matrix({1, 2});
    davaveType list = stringArray({"a"});
    {
        // The lock is held until the end of this block. Every operator inside it asks for the
        // write side again, and a lock that is not recursive would stop the thread at the first
        // one.
        DataWriteLocker held(&dataLock());
        m += integer(1);
        ++m;
        // The matrix reads 3 and 4 by now. With -1 for both leading arguments the call sets every
        // element, so the final 7 and 7 replace the earlier steps' values.
        m.setrange(-1, -1, 7);
        list += text("b");
    }
    EXPECT_EQ(values(m), (std::vector<double>{7, 7}));
    EXPECT_EQ(strings(list), (std::vector<std::string>{"a", "b"}));
    // ...and released it afterwards.
    EXPECT_TRUE(dataLock().tryLockForWrite());
    // The successful try took the lock, so it has to be given back before other tests use it.
    dataLock().unlock();
}

// FITS files written by astropy, with astropy's values for comparison.
class DavaveArithFiles : public DavaveArith {
protected:
    // Runs once for the whole group, so the Python start-up is paid a single time and the tests
    // share the files, which they only read. Each assertion that fails ends the set-up at that
    // point.
    static void SetUpTestSuite() {
        std::string patternText = zz::testPath("zz_s_arith_XXXXXX");
        // mkdtemp writes the chosen name over the trailing X characters, so it needs a writable
        // buffer and not a constant string.
        char *pattern = &patternText[0];
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const std::string script = dir_ + "/make.py";
        FILE *f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // BSCALE and BZERO make a stored number s read as 10 + 2s, so a reader that ignored them
        // would give other values. The expected texts are made from the files as read back by
        // astropy, so the scaling is in them. savetxt writes enough digits by default for a double
        // to read back exactly, and ravel puts the rows one after another, in the order of the
        // file.
        std::fputs("import sys, numpy as np\n"
                   "from astropy.io import fits\n"
                   "d = sys.argv[1]\n"
                   "a = (np.arange(12, dtype=np.float32).reshape(3, 4) * 1.5 + 0.25)\n"
                   "fits.PrimaryHDU(a).writeto(d + '/real.fits')\n"
                   "h = fits.PrimaryHDU(np.arange(6, dtype=np.int16).reshape(2, 3) - 2)\n"
                   "h.header['BSCALE'] = 2.0\n"
                   "h.header['BZERO'] = 10.0\n"
                   "h.writeto(d + '/scaled.fits')\n"
                   "for name in ('real', 'scaled'):\n"
                   "    x = fits.getdata(d + '/' + name + '.fits').astype(np.float64)\n"
                   "    np.savetxt(d + '/' + name + '_plus1.txt', (x + 1).ravel())\n"
                   "    np.savetxt(d + '/' + name + '_data.txt', x.ravel())\n",
                   f);
        // The script must be closed before Python starts, or part of it could still sit in the
        // buffer.
        std::fclose(f);
        const std::string cmd = ZZ_PYTHON3 " " + script + " " + dir_;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void TearDownTestSuite() {
        const std::string cmd = "rm -rf " + dir_;
        (void)std::system(cmd.c_str());
    }
    // Reads numbers until the first thing that is not one or the end of the file. A file that
    // cannot be opened is reported as a failure and gives an empty list.
    static std::vector<double> expected(const std::string &name) {
        std::vector<double> out;
        FILE *f = std::fopen((dir_ + "/" + name).c_str(), "r");
        EXPECT_NE(f, nullptr) << name;
        if (!f) return out;
        double v;
        while (std::fscanf(f, "%lf", &v) == 1) out.push_back(v);
        std::fclose(f);
        return out;
    }
    static std::string dir_;
};
// Shared by all tests of the group and empty until SetUpTestSuite has made the directory.
std::string DavaveArithFiles::dir_;

TEST_F(DavaveArithFiles, FileOperandsAreReadWhole) {
    for (const char *name : {"real", "scaled"}) {
        const davaveType file = fitsFile(dir_ + "/" + name + ".fits");
        // The file is read into a new array and the operand stays a path, so the same value can be
        // used again for the sum with the number on the left.
        const davaveType sum = file + 1;
        ASSERT_EQ(sum.type, typeFits) << name;
        EXPECT_EQ(values(sum), expected(std::string(name) + "_plus1.txt")) << name;
        EXPECT_EQ(file.type, typeFitsFile);
        // A number on the left reads the file into a new array as well.
        const davaveType left = 1.0 + file;
        ASSERT_EQ(left.type, typeFits);
        EXPECT_NE(left.fvalue, sum.fvalue);
        EXPECT_EQ(values(left), expected(std::string(name) + "_plus1.txt")) << name;
    }

    // A matrix divided by a file, element by element; the matrix is changed.
    const std::vector<double> data = expected("real_data.txt");
    // R8 keeps the quotients in double precision; R4 would round them to floats, too coarse for
    // the comparison below.
    davaveType m = matrix(std::vector<double>(data.size(), 3.0), Fits::R8);
    // numpy's shape (3, 4) is 4 along the first FITS axis and 3 along the second. The one-axis
    // matrix of 12 elements is given this shape to match the file.
    ASSERT_TRUE(m.fvalue->reshape(4, 3));
    const davaveType q = m / fitsFile(dir_ + "/real.fits");
    EXPECT_EQ(q.fvalue, m.fvalue);
    const std::vector<double> got = values(m);
    ASSERT_EQ(got.size(), data.size());
    for (size_t i = 0; i < data.size(); ++i) EXPECT_DOUBLE_EQ(got[i], 3.0 / data[i]) << i;

    // The unary minus and file-with-file arithmetic.
    const davaveType neg = -fitsFile(dir_ + "/scaled.fits");
    ASSERT_EQ(neg.type, typeFits);
    std::vector<double> negated = expected("scaled_data.txt");
    for (double &v : negated) v = -v;
    EXPECT_EQ(values(neg), negated);
    // Both operands name the same file but are separate values. The sum must come out as twice the
    // data, so the result for one operand may not disturb the other.
    const davaveType twice = fitsFile(dir_ + "/scaled.fits") + fitsFile(dir_ + "/scaled.fits");
    std::vector<double> doubled = expected("scaled_data.txt");
    for (double &v : doubled) v *= 2;
    EXPECT_EQ(values(twice), doubled);
}

TEST_F(DavaveArithFiles, UnreadableFilesGiveNoValue) {
    CapturedConsole console;
    const davaveType missing = fitsFile(dir_ + "/missing.fits");
    // A file that cannot be read is not a refused pair: nothing is thrown, the reader prints its
    // message and the result has no type. Callers have to check for that.
    EXPECT_EQ((missing + 1).type, typeUnknown);
    EXPECT_EQ((-missing).type, typeUnknown);
    EXPECT_EQ((2 * missing).type, typeUnknown);
    davaveType m = matrix({1, 2});
    // The file has to be read before the matrix is touched, so that a failed read leaves the
    // elements as they were.
    EXPECT_EQ((m / missing).type, typeUnknown);
    EXPECT_EQ(values(m), (std::vector<double>{1, 2}));
    davaveType inPlace = matrix({4});
    // The in-place form stores the missing result in the variable itself, which becomes unknown.
    // The plain form above leaves its left operand a matrix.
    inPlace /= missing;
    EXPECT_EQ(inPlace.type, typeUnknown);
    // A readable file on the left and a missing one on the right.
    EXPECT_EQ((fitsFile(dir_ + "/real.fits") - missing).type, typeUnknown);
    EXPECT_FALSE(console.texts().isEmpty()); // the reader's own messages
    // This file is readable, and the in-place form still refuses it: a path on the left has no
    // array to change.
    EXPECT_EQ(thrown([&] {
                  davaveType f = fitsFile(dir_ + "/real.fits");
                  f += 1;
              }),
              "Invalid arguments to operator '+='\n");
}

} // namespace
