// The binary operators, the power and the comparisons of complex numbers
// and arrays on evaluated values, with the copy discipline: payloads that a
// variable holds stay untouched, temporaries are changed in place.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Fits.h"
#include "console_runner.h"
#include "console_sink.h"
#include "davaveTokens.h"
#include "davaveType.h"
#include "evaluator.h"
#include "interp_fixture.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txString.h"
#include "txStringList.h"
#include "variables.h"

namespace {

// NaN compares unequal to itself, so an expected opNaN works only through expectValues, which
// tests it with isnan. opInf needs no such care: infinities of one sign compare equal.
const double opNaN = std::nan("");
const double opInf = INFINITY;

// The builders make operands whose payloads come from the interpreter's temporaries; held() turns
// one into a variable's value. bin, power and compare then call the evaluator directly, without
// the parser. A test compares the payload pointers of result and operand to see whether the
// operator worked in place or made a copy.
class Operators : public InterpState {
protected:
    static conValue I(int32_t n) { return intValue(n); }
    // The type tag tells which member of a conValue counts, so a builder sets both together. The
    // braces zero the rest first.
    static conValue D(double d) {
        conValue v{};
        v.type = typeDbl;
        v.dvalue = d;
        return v;
    }
    // The number is taken from the interpreter's temporaries, so an operator may write its result
    // into it. Pass the value through held() when it must survive the operation.
    static conValue C(double re, double im) {
        conValue v{};
        v.type = typeCom;
        v.cvalue = newTempComplex(re, im);
        return v;
    }
    static conValue S(const char *text) { return stringValue(newTempStringFromChars(text)); }
    static conValue SA(std::initializer_list<const char *> items) {
        conValue v{};
        v.type = typeStrarr;
        v.arrvalue = newTempStringList();
        for (const char *s : items) v.arrvalue->append(s);
        return v;
    }
    // Holds just the name; nothing is opened here. An operator that accepts the operand reads the
    // file when it runs, so a name without a file can be used to show which pairs are refused
    // before any reading.
    static conValue File(const std::string &name) {
        conValue v{};
        v.type = typeFitsFile;
        v.ffvalue = newTempStringFromChars(name.c_str());
        return v;
    }
    // A type the arithmetic operators do not combine with anything. The tests use it to reach the
    // messages that speak of "this type" and of invalid arguments.
    static conValue List() {
        conValue v{};
        v.type = typeTxArr;
        v.txarrvalue = newTempList();
        return v;
    }
    // A temporary n1 x n2 x n3 array of `type` holding the values in
    // storage order (C16: real parts, imaginary parts 0 unless given).
    static conValue A(std::vector<double> values, int type = Fits::R4, txint64 n1 = 0,
                      txint64 n2 = 1, txint64 n3 = 1, std::vector<double> imag = {}) {
        Fits *f = newTempFits();
        // An n1 of 0 means a single row as long as the list. To get only a shape, pass an empty
        // list with explicit sizes, as A({}, Fits::R4, 4, 3) does; its element values are then not
        // set here.
        if (n1 == 0) n1 = static_cast<txint64>(values.size());
        // The array starts as R8 whatever type was asked for, because the loop below writes
        // doubles through r8data. Creating it in the final type at once would make that pointer
        // the wrong view of the data.
        EXPECT_TRUE(f->create(n1, n2, n3, Fits::R8));
        // Both bounds are needed: a list shorter than the array leaves the remaining elements as
        // create() made them, and a longer one is cut off at elementCount.
        for (size_t i = 0; i < values.size() && static_cast<txint64>(i) < f->elementCount; ++i)
            f->r8data[i] = values[i];
        // The conversion has to follow the loop, since it is what carries the stored doubles over
        // into the wanted type.
        EXPECT_TRUE(f->setType(type));
        // Writes through cdata, so a list of imaginary parts may be given only with Fits::C16 and
        // must not be longer than the array. The real part is read back and set again unchanged.
        for (size_t i = 0; i < imag.size(); ++i) f->cdata[i].set(f->cdata[i].real(), imag[i]);
        return fitsValue(f);
    }
    // Stores the value in a new variable, so that it counts as held.
    static conValue held(conValue v) {
        // The counter gives each value a variable of its own (held1, held2, ...). With one shared
        // name a second call would replace the first value, and a test holding two operands would
        // lose one of them.
        static int serial = 0;
        const int32_t row = createVariable(("held" + std::to_string(++serial)).c_str());
        storeVariable(row, v);
        // The caller goes on with the same payload pointer it passed in, so it can later check
        // that the variable's data was neither changed nor returned as the result.
        return v;
    }

    // The operands are passed as structures, but the payloads behind their pointers are shared
    // with the caller. That is why a test can see an in-place change in its own operand, and why a
    // temporary should not be reused after it has been an operand.
    static conValue bin(conValue l, int op, conValue r) {
        conValue result{};
        binaryOperator(result, l, op, r);
        return result;
    }
    static conValue power(conValue l, conValue r) {
        conValue result{};
        powerOperator(result, l, r);
        return result;
    }
    // The code is the character itself for '<' and '>', and a parser token (EQ, NE, GE, LE) for
    // the comparisons written with two characters.
    static conValue compare(int32_t code, conValue l, conValue r) {
        conValue result{};
        relationalOperator(result, code, l, r);
        return result;
    }

    // A value that is not an array gives an empty list. A refused operation thus shows up in
    // expectValues as a difference in size, not as a read through a pointer that was never set.
    static std::vector<double> values(const conValue &v) {
        std::vector<double> out;
        if (v.type == typeFits) v.fvalue->forEachValue([&](double x) { out.push_back(x); });
        return out;
    }
    // Several messages are joined with a bar, so comparing the text with one message also proves
    // that nothing else was printed.
    static std::string text(const CapturedConsole &console) {
        return console.texts().join("|").toStdString();
    }
};

// NaN-aware element comparison.
void expectValues(const std::vector<double> &got, const std::vector<double> &want,
                  const std::string &what) {
    // The assertion protects the indexing below. It leaves only this helper, so the calling test
    // records the failure and carries on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << what << " [" << i << "]";
        } else {
            // Allows the few units in the last place that EXPECT_DOUBLE_EQ grants; infinities must
            // match in sign.
            EXPECT_DOUBLE_EQ(got[i], want[i]) << what << " [" << i << "]";
        }
    }
}

// ---- Numbers
// ---------------------------------------------------------------------------------------

TEST_F(Operators, NumbersWithNumbers) {
    // The result type is part of each expectation. A quotient of two integers is a double even
    // when it comes out whole (6 / 3 gives 2.0), while the other operators keep two integers an
    // integer. Division by zero gives inf or NaN, but a modulo by zero gives 0. The remainder
    // takes the sign of the left operand: -7 % 2 is -1.
    const struct {
        conValue l;
        int op;
        conValue r;
        nodeEnum type;
        double value;
    } cases[] = {
        {I(7), '/', I(2), typeDbl, 3.5},
        {I(6), '/', I(3), typeDbl, 2.0},
        {I(5), '/', I(0), typeDbl, opInf},
        {I(0), '/', I(0), typeDbl, opNaN},
        {I(7), '%', I(2), typeCon, 1},
        {I(-7), '%', I(2), typeCon, -1},
        {I(7), '%', I(0), typeCon, 0},
        {D(7.5), '%', I(2), typeDbl, 1.5},
        {D(7.5), '%', I(0), typeDbl, 0.0},
        {D(-7.5), '%', D(2), typeDbl, -1.5},
        {I(7), '%', D(2.5), typeDbl, 2.0},
        // The quotient 3333333333 does not fit 32 bits: truncated in double.
        {D(1e10), '%', I(3), typeDbl, 1.0},
        {I(2), '+', I(3), typeCon, 5},
        {I(2), '-', I(3), typeCon, -1},
        {I(2), '*', I(3), typeCon, 6},
        {I(2), '+', D(0.5), typeDbl, 2.5},
        {D(0.5), '-', I(2), typeDbl, -1.5},
        {D(1.5), '*', D(2), typeDbl, 3.0},
        {D(1), '/', D(0), typeDbl, opInf},
        // Integers wrap in 32 bits.
        {I(INT_MAX), '+', I(1), typeCon, INT_MIN},
        {I(INT_MIN), '-', I(1), typeCon, INT_MAX},
        {I(INT_MIN), '*', I(-1), typeCon, INT_MIN},
        {I(65536), '*', I(65536), typeCon, 0},
        {I(INT_MIN), '%', I(-1), typeCon, 0},
        {I(INT_MIN), '%', I(0), typeCon, 0},
        // Quotients beyond 32 bits and an infinite divisor: the exact
        // remainder (fmod), not a - trunc(a / b) * b with every digit lost.
        {D(1e300), '%', I(7), typeDbl, std::fmod(1e300, 7.0)},
        {D(-1e300), '%', I(7), typeDbl, std::fmod(-1e300, 7.0)},
        {D(1e300), '%', D(1e-300), typeDbl, std::fmod(1e300, 1e-300)},
        {I(5), '%', D(opInf), typeDbl, 5.0},
        {D(-2.5), '%', D(-opInf), typeDbl, -2.5},
    };
    for (const auto &c : cases) {
        const conValue r = bin(c.l, c.op, c.r);
        const std::string what = std::to_string(c.l.type == typeCon ? c.l.lvalue : c.l.dvalue) +
                                 " " + static_cast<char>(c.op);
        // Must stop here on a mismatch: the type decides whether lvalue or dvalue is the member to
        // read below.
        ASSERT_EQ(r.type, c.type) << what;
        if (c.type == typeCon) {
            // The expected integers are kept as doubles in the table; a double holds every 32-bit
            // integer exactly, so the cast back loses nothing.
            EXPECT_EQ(r.lvalue, static_cast<int32_t>(c.value)) << what;
        } else {
            // Goes through the list comparison with one element because 0 / 0 expects NaN, which a
            // plain comparison would reject.
            expectValues({r.dvalue}, {c.value}, what);
        }
    }
}

TEST_F(Operators, ComplexNumbers) {
    // Numbers stand on both sides because the order matters for - and /. For example 1 / 2i is
    // -0.5i, and 0.5 - (1 + i) is -0.5 - i.
    const struct {
        conValue l;
        int op;
        conValue r;
        double re, im;
    } cases[] = {
        {I(2), '+', C(0, 1), 2, 1},       {I(3), '-', C(0, 1), 3, -1},
        {C(1, 1), '*', I(2), 2, 2},       {C(0, 1), '*', C(0, 1), -1, 0},
        {I(1), '/', C(0, 2), 0, -0.5},    {C(1, 1), '/', D(2), 0.5, 0.5},
        {D(0.5), '-', C(1, 1), -0.5, -1}, {C(1, 2), '-', C(1, 1), 0, 1},
    };
    for (const auto &c : cases) {
        const conValue r = bin(c.l, c.op, c.r);
        ASSERT_EQ(r.type, typeCom);
        EXPECT_DOUBLE_EQ(r.cvalue->real(), c.re) << static_cast<char>(c.op);
        EXPECT_DOUBLE_EQ(r.cvalue->imag(), c.im) << static_cast<char>(c.op);
    }
    // A temporary complex operand is worked in place; a held one is copied.
    const conValue t = C(1, 1);
    // The same pointer as the operand's proves that the sum was written into the temporary instead
    // of a new number.
    EXPECT_EQ(bin(t, '+', I(1)).cvalue, t.cvalue);
    const conValue h = held(C(1, 1));
    // Here the complex operand is on the right and belongs to a variable. 1 + (1 + i) must land in
    // a new number with real part 2, while the variable keeps its 1.
    const conValue sum = bin(I(1), '+', h);
    EXPECT_NE(sum.cvalue, h.cvalue);
    EXPECT_DOUBLE_EQ(h.cvalue->real(), 1.0);
    EXPECT_DOUBLE_EQ(sum.cvalue->real(), 2.0);
}

TEST_F(Operators, StringsAndStringArrays) {
    // A number joins a string in its printed form. In a complex number a zero real part and a
    // coefficient of one are left out, so 3 - 1i becomes "3-i", and i in front of "s" gives "is".
    const struct {
        conValue l, r;
        const char *expected;
    } sums[] = {
        {S("ab"), I(1), "ab1"},     {I(1), S("ab"), "1ab"},     {D(2.5), S("x"), "2.5x"},
        {S("x"), D(0.1), "x0.1"},   {S("s"), C(3, -1), "s3-i"}, {C(0, 1), S("s"), "is"},
        {S("ab"), S("cd"), "abcd"}, {I(-5), S(""), "-5"},
    };
    for (const auto &c : sums) {
        const conValue r = bin(c.l, '+', c.r);
        ASSERT_EQ(r.type, typeStr);
        EXPECT_EQ(std::string(*r.svalue), c.expected);
    }

    // Joining builds a new string when a variable holds the left one. Appending in place would
    // change the variable's "ab" into "ab1".
    const conValue word = held(S("ab"));
    const conValue longer = bin(word, '+', I(1));
    EXPECT_NE(longer.svalue, word.svalue);
    EXPECT_EQ(std::string(*word.svalue), "ab");

    const conValue sa = held(SA({"x", "y"}));
    // The string goes in front of the array's items, giving a, x, y. The held array keeps its
    // count of two, so the items were put together in another list.
    const conValue r2 = bin(S("a"), '+', sa);
    ASSERT_EQ(r2.type, typeStrarr);
    EXPECT_EQ(r2.arrvalue->count(), 3);
    EXPECT_EQ(std::string((*r2.arrvalue)[0]), "a");
    EXPECT_EQ(std::string((*r2.arrvalue)[2]), "y");
    EXPECT_EQ(sa.arrvalue->count(), 2);

    // With the array on the left the string goes to the end instead. The left operand is held, so
    // the append must work on a copy.
    const conValue appended = bin(sa, '+', S("z"));
    ASSERT_EQ(appended.arrvalue->count(), 3);
    EXPECT_EQ(std::string((*appended.arrvalue)[2]), "z");
    EXPECT_EQ(sa.arrvalue->count(), 2);

    // A temporary string array joined with itself.
    const conValue t = SA({"p", "q"});
    // Both operands are one and the same list, which the result may also reuse. The number of
    // items to append has to be fixed before appending starts: a loop that asked the growing list
    // for its count would not end.
    const conValue twice = bin(t, '+', t);
    ASSERT_EQ(twice.arrvalue->count(), 4);
    EXPECT_EQ(std::string((*twice.arrvalue)[3]), "q");
}

TEST_F(Operators, RefusedPairsPrintOneMessage) {
    // The file does not exist, yet the cases below expect only the message about the types. That
    // shows these pairs are refused before an attempt to open the file, which would print a
    // message of its own.
    const std::string missing = "/nonexistent/zz_operators.fits";
    // The wording follows the operator: + names the right operand first (add a matrix to a
    // string), - says "from", and / names the left one first. When the left operand already rules
    // the operation out, - * and / speak of "anything" without naming the right one.
    const struct {
        conValue l;
        int op;
        conValue r;
        const char *message;
    } cases[] = {
        {I(1), '+', SA({"x"}), "Cannot add a string array to an integer number"},
        {I(1), '+', List(), "Cannot add this type to an integer number"},
        {D(1), '+', SA({"x"}), "Cannot add a string array to a real number"},
        {C(0, 1), '+', File(missing), "Cannot add a FITS file to a complex number"},
        {C(0, 1), '+', List(), "Cannot add this type to a complex number"},
        {S("s"), '+', A({1}), "Cannot add a matrix to a string"},
        {S("s"), '+', File(missing), "Cannot add a FITS file to a string"},
        {S("s"), '+', List(), "Cannot add this type to a string"},
        {A({1}), '+', S("s"), "Cannot add a string to a matrix"},
        {A({1}), '+', SA({"x"}), "Cannot add a string array to a matrix"},
        {File(missing), '+', C(0, 1), "Cannot add a complex number to a FITS file"},
        {File(missing), '+', S("s"), "Cannot add a string to a FITS file"},
        {SA({"x"}), '+', I(1), "Cannot add an integer number to a string array"},
        {SA({"x"}), '+', D(1), "Cannot add a real number to a string array"},
        {SA({"x"}), '+', C(0, 1), "Cannot add a complex number to a string array"},
        {SA({"x"}), '+', A({1}), "Cannot add a matrix to a string array"},
        {SA({"x"}), '+', File(missing), "Cannot add a FITS file to a string array"},
        {List(), '+', I(1), "Invalid arguments to operator '+'"},
        {I(1), '-', S("s"), "Cannot subtract a string from an integer number"},
        {D(1), '-', SA({"x"}), "Cannot subtract a string array from a real number"},
        {C(0, 1), '-', File(missing), "Cannot subtract a FITS file from a complex number"},
        {S("s"), '-', I(1), "Cannot subtract anything from a string"},
        {SA({"x"}), '-', SA({"x"}), "Cannot subtract anything from a string array"},
        {A({1}), '-', S("s"), "Cannot subtract a string from a matrix"},
        {File(missing), '-', C(0, 1), "Cannot subtract a complex number from a FITS file"},
        {List(), '-', A({1}), "Invalid arguments to operator '-'"},
        {I(1), '*', S("s"), "Cannot multiply a string to an integer number"},
        {C(0, 1), '*', File(missing), "Cannot multiply a FITS file to a complex number"},
        {S("s"), '*', I(2), "Cannot multiply anything to a string"},
        {SA({"x"}), '*', I(2), "Cannot multiply anything to a string array"},
        {File(missing), '*', S("s"), "Cannot multiply a string to a FITS file"},
        {A({1}), '*', List(), "Cannot multiply this type to a matrix"},
        {I(1), '/', S("s"), "Cannot divide an integer number by a string"},
        {D(1), '/', SA({"x"}), "Cannot divide a real number by a string array"},
        {C(0, 1), '/', File(missing), "Cannot divide a complex number by a FITS file"},
        {S("s"), '/', I(1), "Cannot divide a string by anything"},
        {SA({"x"}), '/', S("s"), "Cannot divide a string array by anything"},
        {A({1}), '/', S("s"), "Cannot divide a matrix by a string"},
        {File(missing), '/', C(0, 1), "Cannot divide a FITS file by a complex number"},
        {List(), '/', I(1), "Invalid arguments to operator '/'"},
        {I(1), '%', S("s"), "Wrong arguments to modulo operator"},
        {A({1}), '%', A({1}), "Wrong arguments to modulo operator"},
        {A({1}), '%', C(0, 1), "Wrong arguments to modulo operator"},
        // Through the parser's error routine, which adds a newline.
        {S("s"), '%', I(1), "Wrong arguments to modulo operator\n"},
        {C(0, 1), '%', I(1), "Wrong arguments to modulo operator\n"},
        {File(missing), '%', I(2), "Wrong arguments to modulo operator\n"},
        {I(1), '#', A({1}), "Invalid arguments to operator '#'"},
        {A({1}), '#', S("s"), "Cannot do matrix multiplication with this type"},
        {File(missing), '#', C(0, 1), "Cannot do matrix multiplication with this type"},
        {I(1), '&', I(1), "Invalid operator '&'"},
    };
    for (const auto &c : cases) {
        // A fresh capture for each case, so the text compared below is the output of this one
        // operation.
        CapturedConsole console;
        const conValue r = bin(c.l, c.op, c.r);
        // A refusal is reported to the caller as typeUnknown; the message alone would not stop a
        // later operator from using the result.
        EXPECT_EQ(r.type, typeUnknown) << c.message;
        EXPECT_EQ(text(console), c.message);
    }
}

// ---- Arrays
// ----------------------------------------------------------------------------------------------

TEST_F(Operators, HeldArrayIsCopiedTemporaryChangedInPlace) {
    const conValue a = held(A({1, 2, 3}));
    const conValue b = bin(a, '+', I(1));
    ASSERT_EQ(b.type, typeFits);
    // The new pointer and the unchanged 1, 2, 3 are both needed: the first shows that the result
    // has its own storage, the second that the copy was made before the addition.
    EXPECT_NE(b.fvalue, a.fvalue);
    expectValues(values(a), {1, 2, 3}, "a");
    expectValues(values(b), {2, 3, 4}, "b");
    const conValue t = A({1, 2, 3});
    // A temporary has no other owner, so the product may overwrite it. The values are then read
    // through t itself.
    EXPECT_EQ(bin(t, '*', D(2)).fvalue, t.fvalue);
    expectValues(values(t), {2, 4, 6}, "t");
}

TEST_F(Operators, ArrayWithArrayChoosesItsTarget) {
    // Subtraction and division give away a wrong operand order when the result is written into the
    // right array: 2 - 1, 4 - 2, 6 - 4 is 1, 2, 2, and swapped operands would give -1, -2, -2.
    const struct {
        int op;
        std::vector<double> expected;
    } ops[] = {{'+', {3, 6, 10}}, {'-', {1, 2, 2}}, {'*', {2, 8, 24}}, {'/', {2, 2, 1.5}}};
    // Names the operand whose array is expected to carry the result; New means neither of them.
    enum Target { Left, Right, New };
    const struct {
        bool leftHeld, rightHeld;
        // The rule for arrays of equal shape: a temporary left operand is used first, then a
        // temporary right one, and only when variables hold both is a new array made.
        Target target;
    } holds[] = {
        {false, false, Left}, {false, true, Left}, {true, false, Right}, {true, true, New}};
    for (const auto &o : ops)
        for (const auto &h : holds) {
            // Built anew in each round, since the operation before may have overwritten its
            // operands.
            conValue l = A({2, 4, 6}), r = A({1, 2, 4});
            if (h.leftHeld) l = held(l);
            if (h.rightHeld) r = held(r);
            const conValue res = bin(l, o.op, r);
            const std::string what = std::string(1, static_cast<char>(o.op)) + " held " +
                                     std::to_string(h.leftHeld) + std::to_string(h.rightHeld);
            ASSERT_EQ(res.type, typeFits) << what;
            expectValues(values(res), o.expected, what);
            // Compares two truth values, so the line also fails when the result sits in the left
            // array although it should not. Together with the next line, New requires a pointer
            // different from both.
            EXPECT_EQ(res.fvalue == l.fvalue, h.target == Left) << what;
            EXPECT_EQ(res.fvalue == r.fvalue, h.target == Right) << what;
            if (h.leftHeld) expectValues(values(l), {2, 4, 6}, what + " left kept");
            if (h.rightHeld) expectValues(values(r), {1, 2, 4}, what + " right kept");
        }
}

TEST_F(Operators, OtherShapesCopyTheLeft) {
    // A held cube with a temporary plane: the plane applies to each plane of
    // a copy of the cube; the temporary plane is left alone.
    const conValue cube = held(A({1, 2, 3, 4, 5, 6, 7, 8}, Fits::R4, 2, 2, 2));
    const conValue plane = A({10, 20, 30, 40}, Fits::R4, 2, 2);
    // Neither operand can take the result: a variable holds the cube, and the plane has four
    // elements where eight are needed.
    const conValue res = bin(cube, '+', plane);
    ASSERT_EQ(res.type, typeFits);
    EXPECT_NE(res.fvalue, cube.fvalue);
    EXPECT_NE(res.fvalue, plane.fvalue);
    // The plane starts again at the fifth element: 5 + 10 is 15 and 8 + 40 is 48.
    expectValues(values(res), {11, 22, 33, 44, 15, 26, 37, 48}, "cube + plane");
    expectValues(values(plane), {10, 20, 30, 40}, "plane");

    // Shapes that no rule combines fail with a message instead of handing
    // back the left operand unchanged.
    CapturedConsole console;
    // Three elements in a row against a 2 x 2 array: neither the shapes nor the planes agree.
    EXPECT_EQ(bin(A({1, 2, 3}), '+', A({1, 2, 3, 4}, Fits::R4, 2, 2)).type, typeUnknown);
    EXPECT_EQ(text(console), "The two arrays do not match in size");
}

TEST_F(Operators, SumOfSeveralArraysAllocatesOneArray) {
    const conValue a = held(A({1, 2})), b = held(A({10, 20})), c = held(A({100, 200}));
    // Taken after the three operands exist, so that the difference below counts only what the
    // expression itself leaves alive.
    const long before = Fits::liveFitsCount.load();
    // a + b has two held operands and makes a new array; the product and the difference then find
    // that temporary on their left and write into it. For the first element: (1 + 10) * 100 - 1 =
    // 1099.
    const conValue sum = bin(bin(bin(a, '+', b), '*', c), '-', a);
    EXPECT_EQ(Fits::liveFitsCount.load(), before + 1);
    expectValues(values(sum), {1099, 4398}, "(a + b) * c - a");
}

TEST_F(Operators, ArrayQuotientDoesNotDependOnWhichIsTemporary) {
    // a / b with a held: b held gives a copy of a divided by b; b temporary
    // is divided into in place. Both must give the same elements and type.
    const std::vector<double> num = {2, -4, 0, 7, 1e30, -3};
    // Paired with num, these cover 2 / 0 (inf), 0 / 0 (NaN), a negative fraction, and 1e30 /
    // 1e-31, whose quotient 1e61 fits a double but not a float. A difference in working precision
    // between the two ways would show there.
    const std::vector<double> den = {0, 2, 0, -0.5, 1e-31, 3};
    const int types[] = {Fits::I2, Fits::I4, Fits::R4, Fits::R8, Fits::C16};
    for (int lt : types)
        for (int rt : types) {
            // A positive type code stands for integer elements, as BITPIX does in FITS.
            const bool lInt = lt > 0, rInt = rt > 0;
            // Integer arrays get whole numbers of moderate size, since 1e30 or -0.5 could not be
            // stored in them and the comparison would no longer be about division. The zero
            // divisors remain.
            const std::vector<double> n = lInt ? std::vector<double>{2, -4, 0, 7, 30000, -3} : num;
            const std::vector<double> d = rInt ? std::vector<double>{0, 2, 0, -1, 3, 3} : den;
            // Left empty for the other types, because A() writes imaginary parts through cdata,
            // which only a C16 array has.
            const std::vector<double> ni =
                lt == Fits::C16 ? std::vector<double>{1, 0, -1, 2, 0, 0} : std::vector<double>{};
            const std::vector<double> di =
                rt == Fits::C16 ? std::vector<double>{0, 1, 0, 0, 2, 0} : std::vector<double>{};
            // Held because it is the left operand of both divisions: as a temporary it would be
            // overwritten by the first and give the second a different numerator.
            const conValue a = held(A(n, lt, 0, 1, 1, ni));
            const conValue copied = bin(a, '/', held(A(d, rt, 0, 1, 1, di)));
            const conValue temp = A(d, rt, 0, 1, 1, di);
            // With the left array held and the right one temporary, the quotient is written over
            // the divisor. Each element must therefore be read as a divisor before it is replaced.
            const conValue inPlace = bin(a, '/', temp);
            const std::string what = std::to_string(lt) + " / " + std::to_string(rt);
            ASSERT_EQ(copied.type, typeFits) << what;
            ASSERT_EQ(inPlace.type, typeFits) << what;
            // Makes sure that the in-place way really ran; otherwise the comparison below would
            // set two copies against each other and prove nothing.
            EXPECT_EQ(inPlace.fvalue, temp.fvalue) << what;
            ASSERT_EQ(inPlace.fvalue->bitpix, copied.fvalue->bitpix) << what;
            const Fits &x = *copied.fvalue, &y = *inPlace.fvalue;
            ASSERT_EQ(x.elementCount, y.elementCount) << what;
            for (txint64 i = 0; i < x.elementCount; ++i) {
                // A C16 array stores real and imaginary parts in turn, so the real part of element
                // i is at 2 * i in r8data. Reading it there keeps its sign.
                const double p = x.bitpix == Fits::C16 ? x.r8data[2 * i] : x.valueAt(i);
                const double q = y.bitpix == Fits::C16 ? y.r8data[2 * i] : y.valueAt(i);
                if (std::isnan(p)) {
                    EXPECT_TRUE(std::isnan(q)) << what << " [" << i << "]";
                } else {
                    // An exact comparison on purpose: the two ways must agree in the last bit, not
                    // merely come close.
                    EXPECT_EQ(p, q) << what << " [" << i << "]";
                }
            }
        }
    // The acceptance pair: both are +inf, 2.
    const conValue a = held(A({2, 4})), b = held(A({0, 2}));
    expectValues(values(bin(a, '/', b)), {opInf, 2}, "a / b");
    // Adding 0 to the held b yields a temporary with the same elements, so this line takes the
    // in-place way while the one above makes a copy.
    expectValues(values(bin(a, '/', bin(b, '+', I(0)))), {opInf, 2}, "a / (b + 0)");
}

TEST_F(Operators, NumbersWithArrays) {
    // A number divided by an array keeps the reciprocal rule: 1 / 0 is 0.
    expectValues(values(bin(I(1), '/', A({0, 4}))), {0, 0.25}, "1 / [0, 4]");
    // The rule also takes a tiny divisor for zero: 3 / 1e-31 gives 0 here, not 3e31. Two arrays
    // behave differently: there 2 / 0 is inf.
    expectValues(values(bin(D(3), '/', A({2, 1e-31}))), {1.5, 0}, "3 / [2, 1e-31]");
    expectValues(values(bin(I(2), '-', A({1, 5}))), {1, -3}, "2 - [1, 5]");
    expectValues(values(bin(A({1, 5}), '-', I(2))), {-1, 3}, "[1, 5] - 2");
    const conValue h = held(A({1, 2}, Fits::I2));
    // The copy of the integer array has to become a floating-point one before the product is
    // stored, or 0.5 * 1 would be cut to 0.
    expectValues(values(bin(D(0.5), '*', h)), {0.5, 1}, "0.5 * [1, 2]");
    expectValues(values(h), {1, 2}, "held I2");

    // Complex numbers make complex elements.
    const conValue zm = bin(C(1, 1), '-', A({1, 2}));
    // The real array turns into a complex one because the number is complex. The second element is
    // (1 + i) - 2 = -1 + i, which also shows that the array is subtracted from the number and not
    // the other way round.
    ASSERT_EQ(zm.fvalue->bitpix, Fits::C16);
    EXPECT_DOUBLE_EQ(zm.fvalue->cdata[1].real(), -1);
    EXPECT_DOUBLE_EQ(zm.fvalue->cdata[1].imag(), 1);
    const conValue zd = bin(C(0, 2), '/', A({2, 0}));
    EXPECT_DOUBLE_EQ(zd.fvalue->cdata[0].imag(), 1);
    EXPECT_DOUBLE_EQ(zd.fvalue->cdata[0].real(), 0);
    const conValue za = bin(A({1}), '+', C(1, 1));
    ASSERT_EQ(za.fvalue->bitpix, Fits::C16);
    EXPECT_DOUBLE_EQ(za.fvalue->cdata[0].real(), 2);
    const conValue zt = bin(C(0, 1), '*', A({3}));
    EXPECT_DOUBLE_EQ(zt.fvalue->cdata[0].imag(), 3);
}

TEST_F(Operators, ArrayModulo) {
    const conValue h = held(A({-7, 7, 5, 4}, Fits::I2));
    const conValue m = bin(h, '%', I(2));
    ASSERT_EQ(m.type, typeFits);
    EXPECT_NE(m.fvalue, h.fvalue);
    // The remainder is stored as R4 even though array and divisor are integers. The change of type
    // must happen on the copy: the held array is checked below to be I2 still.
    EXPECT_EQ(m.fvalue->bitpix, Fits::R4);
    expectValues(values(m), {-1, 1, 1, 0}, "held % 2");
    EXPECT_EQ(h.fvalue->bitpix, Fits::I2);
    expectValues(values(h), {-7, 7, 5, 4}, "held kept");

    const conValue t = A({7.5, -1.25}, Fits::R8);
    const conValue tm = bin(t, '%', D(2));
    // The object stays the same while its element type goes from R8 to R4, so code that keeps a
    // pointer to a temporary must not rely on the old type.
    EXPECT_EQ(tm.fvalue, t.fvalue);
    EXPECT_EQ(tm.fvalue->bitpix, Fits::R4);
    expectValues(values(tm), {1.5, -1.25}, "temp % 2.0");
    // A zero divisor gives zeros, as it does for plain numbers, and not the NaN of fmod.
    expectValues(values(bin(A({3, 4}, Fits::I4), '%', I(0))), {0, 0}, "% 0");

    // A held complex array is read by modulus: |3 + 4i| % 3 = 2.
    const conValue zc = held(A({3}, Fits::C16, 0, 1, 1, {4}));
    expectValues(values(bin(zc, '%', I(3))), {2}, "complex % 3");
}

TEST_F(Operators, MatrixProductOperator) {
    CapturedConsole console;
    EXPECT_EQ(bin(A({1, 2, 3}), '#', A({1, 2, 3, 4}, Fits::R4, 2, 2)).type, typeUnknown);
    EXPECT_EQ(text(console), "matrix product (#): The 2 matrices do not match");

    const conValue a = held(A({1, 2, 3, 4}, Fits::R4, 2, 2));
    // The same held array is on both sides. Read as rows 1 2 and 3 4, the first element is 1*1 +
    // 2*3 = 7 and the last 3*2 + 4*4 = 22. Input elements are used more than once, so the result
    // needs an array of its own.
    const conValue p = bin(a, '#', a);
    ASSERT_EQ(p.type, typeFits);
    EXPECT_NE(p.fvalue, a.fvalue);
    expectValues(values(p), {7, 10, 15, 22}, "a # a");
    expectValues(values(a), {1, 2, 3, 4}, "a kept");
    // With a number on the right, # multiplies element by element, like *.
    expectValues(values(bin(a, '#', I(2))), {2, 4, 6, 8}, "a # 2");
}

// ---- Power
// ---------------------------------------------------------------------------------------------

TEST_F(Operators, PowerOfNumbers) {
    const conValue p = power(I(2), I(3));
    // A power is a double even for two integers, unlike their sum or product; this is also what
    // lets 2 ^ -1 give 0.5.
    ASSERT_EQ(p.type, typeDbl);
    EXPECT_DOUBLE_EQ(p.dvalue, 8.0);
    EXPECT_DOUBLE_EQ(power(I(4), D(0.5)).dvalue, 2.0);
    EXPECT_DOUBLE_EQ(power(I(2), I(-1)).dvalue, 0.5);

    // A real result that is not finite is computed again as complex power.
    const conValue root = power(D(-8.0), D(1.0 / 3.0));
    ASSERT_EQ(root.type, typeCom);
    EXPECT_NEAR(root.cvalue->real(), 1.0, 1e-12);
    EXPECT_NEAR(root.cvalue->imag(), std::sqrt(3.0), 1e-12);

    // Only a negative base with a fractional exponent turns complex: an
    // overflow, 0 to a negative power and infinite or NaN operands keep the
    // real result of pow.
    const struct {
        double base, exponent;
    } realCases[] = {{10, 400},   {0, -1},    {-0.0, -1}, {0, -2.5},      {-10, 401},
                     {opInf, 0.5}, {-opInf, 0.5}, {-opInf, 3}, {opNaN, 2}, {2, opNaN},
                     {-2, -2},    {-8, 3}};
    for (const auto &c : realCases) {
        const conValue r = power(D(c.base), D(c.exponent));
        ASSERT_EQ(r.type, typeDbl) << c.base << " ^ " << c.exponent;
        // std::pow itself serves as the reference, so the signs of the infinities are checked too:
        // -10 ^ 401 overflows to -inf, while 0 ^ -1 is +inf.
        expectValues({r.dvalue}, {std::pow(c.base, c.exponent)},
                     std::to_string(c.base) + " ^ " + std::to_string(c.exponent));
    }
    EXPECT_EQ(power(D(-8), D(1.5)).type, typeCom);

    const conValue sq = power(C(0, 1), I(2));
    ASSERT_EQ(sq.type, typeCom);
    EXPECT_NEAR(sq.cvalue->real(), -1.0, 1e-15);

    CapturedConsole console;
    EXPECT_EQ(power(S("s"), I(2)).type, typeUnknown);
    EXPECT_EQ(text(console), "Invalid operator for strings");
}

TEST_F(Operators, PowerOfArrays) {
    const conValue h = held(A({1, 4}));
    const conValue pw = power(h, D(0.5));
    expectValues(values(pw), {1, 2}, "[1, 4] ^ 0.5");
    // The held base must be copied before its elements are raised; the next line checks that it
    // still reads 1, 4.
    EXPECT_NE(pw.fvalue, h.fvalue);
    expectValues(values(h), {1, 4}, "held kept");
    const conValue t = A({3, 2});
    EXPECT_EQ(power(t, I(2)).fvalue, t.fvalue);
    expectValues(values(t), {9, 4}, "temp ^ 2");

    const conValue pr = power(I(2), A({1, 3}, Fits::I2));
    // The integer exponents are replaced by the powers, so the array is widened to R8 to hold
    // them.
    EXPECT_EQ(pr.fvalue->bitpix, Fits::R8);
    expectValues(values(pr), {2, 8}, "2 ^ [1, 3]");

    const conValue zc = power(A({4}), C(0.5, 0));
    // The exponent decides the type: 0.5 + 0i has no imaginary part, yet the real array becomes
    // complex. The element is 4 ^ 0.5 = 2.
    ASSERT_EQ(zc.fvalue->bitpix, Fits::C16);
    EXPECT_NEAR(zc.fvalue->cdata[0].real(), 2.0, 1e-15);

    const conValue ze = power(D(2), A({0}, Fits::C16, 0, 1, 1, {1}));
    ASSERT_EQ(ze.fvalue->bitpix, Fits::C16);
    // The exponent is i, and 2 ^ i equals e ^ (i ln 2), hence the cosine and sine of ln 2 as real
    // and imaginary part.
    EXPECT_NEAR(ze.fvalue->cdata[0].real(), std::cos(std::log(2.0)), 1e-15);
    EXPECT_NEAR(ze.fvalue->cdata[0].imag(), std::sin(std::log(2.0)), 1e-15);
}

TEST_F(Operators, PowerOfArrayByArray) {
    enum Target { Left, Right, New };
    const struct {
        bool leftHeld, rightHeld;
        Target target;
    } holds[] = {
        {false, false, Left}, {false, true, Left}, {true, false, Right}, {true, true, New}};
    for (const auto &h : holds) {
        // The values tell base and exponent apart: 2 ^ 3 and 3 ^ 2 give 8, 9, while swapped
        // operands would give 9, 8.
        conValue l = A({2, 3}, Fits::I2), r = A({3, 2});
        if (h.leftHeld) l = held(l);
        if (h.rightHeld) r = held(r);
        const conValue p = power(l, r);
        ASSERT_EQ(p.type, typeFits);
        // The result is R8 in each of the four cases, also when it is written into the I2 or the
        // R4 operand; the target is converted first.
        EXPECT_EQ(p.fvalue->bitpix, Fits::R8);
        expectValues(values(p), {8, 9}, "left[i] ^ right[i]");
        EXPECT_EQ(p.fvalue == l.fvalue, h.target == Left);
        EXPECT_EQ(p.fvalue == r.fvalue, h.target == Right);
    }
    // A complex operand makes the target complex.
    const conValue zc = power(held(A({-1})), A({0.5}, Fits::C16));
    ASSERT_EQ(zc.fvalue->bitpix, Fits::C16);
    EXPECT_NEAR(zc.fvalue->cdata[0].real(), 0.0, 1e-15);
    // The square root of -1. The real left array would yield NaN in a real power; the complex type
    // of the exponent makes it i.
    EXPECT_NEAR(zc.fvalue->cdata[0].imag(), 1.0, 1e-15);

    // A complex number raised to an array is refused, although an array raised to a complex number
    // works (see PowerOfArrays).
    const struct {
        conValue l, r;
        const char *message;
    } refused[] = {
        {A({1, 2}), A({1, 2, 3}), "The two FITS do not match in size"},
        {C(0, 1), A({1}), "invalid operation to fits"},
        {A({1}), S("s"), "invalid operation to fits"},
        {S("s"), A({1}), "invalid operation to fits"},
    };
    for (const auto &c : refused) {
        CapturedConsole console;
        EXPECT_EQ(power(c.l, c.r).type, typeUnknown) << c.message;
        EXPECT_EQ(text(console), c.message);
    }
}

// ---- Comparisons
// -------------------------------------------------------------------------------------

TEST_F(Operators, ComparisonsOfComplexNumbers) {
    CapturedConsole console;
    // Complex numbers have no order, so only equality and inequality are defined for them; a
    // refused comparison returns typeUnknown, not 0.
    EXPECT_EQ(compare('<', C(0, 1), C(0, 2)).type, typeUnknown);
    EXPECT_EQ(text(console), "Operator not applicable to complex numbers");
    // A real number is compared as a complex one with imaginary part 0. A NaN in either part makes
    // the numbers unequal even when both sides are alike, so == gives 0 and != gives 1.
    const struct {
        int32_t code;
        conValue l, r;
        int32_t expected;
    } cases[] = {
        {EQ, C(0, 1), C(0, 1), 1},
        {NE, C(0, 1), C(0, 1), 0},
        {EQ, C(1, 0), I(1), 1},
        {NE, C(1, 0), D(1.5), 1},
        {EQ, C(1, opNaN), C(1, opNaN), 0},
        {NE, C(opNaN, 0), C(opNaN, 0), 1},
    };
    for (const auto &c : cases) {
        const conValue r = compare(c.code, c.l, c.r);
        ASSERT_EQ(r.type, typeCon);
        EXPECT_EQ(r.lvalue, c.expected);
    }
}

TEST_F(Operators, ComparisonsOfArrays) {
    const std::vector<double> a = {1, 2, 3};
    const double v = 2;
    // The expectations come from the C++ comparison of the same doubles. Lambdas without a capture
    // convert to the plain function pointer used here.
    const struct {
        int32_t code;
        bool (*holds)(double, double);
    } ops[] = {
        {'<', [](double x, double y) { return x < y; }},
        {'>', [](double x, double y) { return x > y; }},
        {EQ, [](double x, double y) { return x == y; }},
        {NE, [](double x, double y) { return x != y; }},
        {GE, [](double x, double y) { return x >= y; }},
        {LE, [](double x, double y) { return x <= y; }},
    };
    for (const auto &o : ops) {
        std::vector<double> arrayFirst, numberFirst, pairwise;
        const std::vector<double> b = {3, 2, 1};
        for (size_t i = 0; i < a.size(); ++i) {
            arrayFirst.push_back(o.holds(a[i], v) ? 1 : 0);
            // The operands are exchanged on purpose: 2 < [1, 2, 3] gives 0, 0, 1, whereas [1, 2,
            // 3] < 2 gives 1, 0, 0. An evaluator that swapped the operands without turning the
            // operator round would fail here.
            numberFirst.push_back(o.holds(v, a[i]) ? 1 : 0);
            pairwise.push_back(o.holds(a[i], b[i]) ? 1 : 0);
        }
        const conValue m1 = compare(o.code, A(a), I(2));
        ASSERT_EQ(m1.type, typeFits);
        // The result is a mask with one I1 element, 0 or 1, for each element compared.
        EXPECT_EQ(m1.fvalue->bitpix, Fits::I1);
        expectValues(values(m1), arrayFirst, "array op number");
        expectValues(values(compare(o.code, D(v), held(A(a)))), numberFirst, "number op array");
        expectValues(values(compare(o.code, A(a), A(b))), pairwise, "array op array");
    }
    // NAXIS3 is not compared.
    EXPECT_EQ(compare(EQ, A({1, 2, 3, 4}, Fits::R4, 2, 1, 2), A({1, 2}, Fits::R4, 2)).type,
              typeFits);

    CapturedConsole console;
    EXPECT_EQ(compare('<', A({1, 2}), A({1, 2, 3})).type, typeUnknown);
    EXPECT_EQ(text(console), "The two FITS do not match in size");
    // The capture lives on to the end of the test; without clearing it, the check for silence
    // below would find the message just tested.
    console.clear();
    // An array with a string or a complex number: an empty array, silently.
    const conValue e = compare('>', A({1, 2}), S("a"));
    // The result still counts as an array, so a caller has to look at elementCount, not at the
    // type, to notice that nothing was compared.
    ASSERT_EQ(e.type, typeFits);
    EXPECT_EQ(e.fvalue->elementCount, 0);
    EXPECT_EQ(compare(EQ, C(0, 1), A({1})).fvalue->elementCount, 0);
    EXPECT_EQ(text(console), "");
}

// ---- Size agreement and FITS files named as operands
// ---------------------------------------------

// Writes the fixtures with astropy once and keeps numpy's expectations.
class OperatorFiles : public Operators {
protected:
    // Static because the files are written once for the whole suite, while each test gets a new
    // fixture object.
    static std::string dir;
    static std::vector<double> plusOne, fmodTwo;

    // Writes a small Python script, runs it to create the FITS files, and reads the expected
    // values from its output. The results are thus checked against numpy and not against the
    // interpreter's own arithmetic. It needs numpy and astropy.
    static void SetUpTestSuite() {
        dir = zz::testPath("operators");
        // The array runs from -20 to 57 in steps of 7, so that the remainder is tested with both
        // signs. The two print lines must stay in the order in which the loop below fills plusOne
        // and fmodTwo. repr writes enough digits to read back the same double.
        const std::string script =
            "import sys, numpy as np\n"
            "from astropy.io import fits\n"
            "d = sys.argv[1]\n"
            "a = (np.arange(12, dtype=np.int16).reshape(3, 4) * 7 - 20).astype(np.int16)\n"
            "fits.PrimaryHDU(a).writeto(d + '/i16.fits', overwrite=True)\n"
            "fits.PrimaryHDU(np.ones((3, 5), np.float32)).writeto(d + '/wide.fits', "
            "overwrite=True)\n"
            "print(' '.join(repr(float(v)) for v in (a + 1).ravel()))\n"
            "print(' '.join(repr(float(v)) for v in np.fmod(a, 2).astype(np.float32).ravel()))\n";
        const std::string py = dir + "/make.py";
        // The directory must exist before the script file can be opened in it.
        ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
        FILE *f = std::fopen(py.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(script.c_str(), f);
        std::fclose(f);
        FILE *p = popen((ZZ_PYTHON3 " " + py + " " + dir).c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // Closed only after the output has been read to its end, since the script could not finish
        // writing to a closed pipe. A status other than 0 means that it failed, for example on a
        // failed import.
        ASSERT_EQ(pclose(p), 0);
        std::istringstream lines(out);
        std::string line;
        // One line of output for each target, in the order the script prints them.
        for (std::vector<double> *target : {&plusOne, &fmodTwo}) {
            std::getline(lines, line);
            std::istringstream nums(line);
            double x;
            while (nums >> x) target->push_back(x);
        }
    }
    static void TearDownTestSuite() {
        // An empty name means that the set-up did not get as far as choosing a directory, so there
        // is nothing to remove.
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }
    static std::string file(const char *name) { return dir + "/" + name; }
};

std::string OperatorFiles::dir;
std::vector<double> OperatorFiles::plusOne, OperatorFiles::fmodTwo;

TEST_F(OperatorFiles, FileOperandsAreReadOnUse) {
    // Stops at once if the set-up gave no expectations, as the comparisons below would then only
    // report differences in size.
    ASSERT_EQ(plusOne.size(), 12u);
    const conValue q = bin(File(file("i16.fits")), '+', I(1));
    ASSERT_EQ(q.type, typeFits);
    // numpy gives the shape as (3, 4), slowest axis first; FITS counts the fastest axis first, so
    // NAXIS1 is 4 and NAXIS2 is 3.
    EXPECT_EQ(q.fvalue->naxis[1], 4);
    EXPECT_EQ(q.fvalue->naxis[2], 3);
    expectValues(values(q), plusOne, "file + 1");

    std::vector<double> minus;
    // x - 1 restores the element of the file, which is then subtracted from 1. The first element
    // is -20, stored as -19 in plusOne, and gives 21.
    for (double x : plusOne) minus.push_back(1 - (x - 1));
    expectValues(values(bin(I(1), '-', File(file("i16.fits")))), minus, "1 - file");

    // The file read into a scratch array that is gone after the operation.
    const conValue ones = held(A(std::vector<double>(12, 1.0), Fits::R4, 4, 3));
    const long before = Fits::liveFitsCount.load();
    const conValue sum = bin(ones, '+', File(file("i16.fits")));
    // One more array than before is the sum itself, needed because a variable holds the left
    // operand. A second one would be the file's contents left behind.
    EXPECT_EQ(Fits::liveFitsCount.load(), before + 1);
    expectValues(values(sum), plusOne, "ones + file");
    expectValues(values(bin(File(file("i16.fits")), '-', File(file("i16.fits")))),
                 std::vector<double>(12, 0.0), "file - file");

    // An array read from the file and held by a variable, modulo 2.
    const conValue i2 = held(bin(File(file("i16.fits")), '*', I(1)));
    const conValue m2 = bin(i2, '%', I(2));
    EXPECT_EQ(m2.fvalue->bitpix, Fits::R4);
    expectValues(values(m2), fmodTwo, "i2 % 2");

    const conValue p = power(File(file("i16.fits")), I(1));
    std::vector<double> same;
    for (double x : plusOne) same.push_back(x - 1);
    expectValues(values(p), same, "file ^ 1");

    CapturedConsole console;
    // The file exists this time, and the pair is refused all the same: the types alone decide.
    EXPECT_EQ(bin(C(0, 1), '+', File(file("i16.fits"))).type, typeUnknown);
    EXPECT_EQ(text(console), "Cannot add a FITS file to a complex number");
    console.clear();
    // The operand types are fine here, so the operator gets as far as opening the file. The
    // complete text is compared, which shows that no message about the operator follows.
    EXPECT_EQ(bin(File(file("nosuch.fits")), '*', I(2)).type, typeUnknown);
    EXPECT_EQ(text(console),
              "Could not open file for reading: " + file("nosuch.fits") + " (no such file)");
    console.clear();
    // Both arrays are 4 x 3, so the inner sizes of the product, 4 and 3, do not agree.
    EXPECT_EQ(bin(File(file("i16.fits")), '#', File(file("i16.fits"))).type, typeUnknown);
    EXPECT_EQ(text(console), "matrix product (#): The 2 matrices do not match");
}

TEST_F(OperatorFiles, SameArraySize) {
    const conValue f = File(file("i16.fits"));
    const conValue w = File(file("wide.fits"));
    const conValue bad = File(file("nosuch.fits"));
    // Only arrays and files are measured: a number or a string agrees with anything. The third
    // axis counts, unlike in the comparisons above, so 4 x 3 x 2 does not match 4 x 3, but an axis
    // of length 1 makes no difference. The arrays without values are there for their shape.
    const struct {
        conValue a, b;
        bool agree;
    } cases[] = {
        {f, A({}, Fits::R4, 4, 3), true},
        {A({}, Fits::R4, 4, 3), f, true},
        {f, f, true},
        {I(1), A({1}), true},
        {S("x"), f, true},
        {f, A({}, Fits::R4, 3, 4), false},
        {f, A({}, Fits::R4, 4, 3, 2), false},
        {f, w, false},
        {A({1, 2}), A({1, 2}, Fits::R4, 2, 1, 1), true},
        // A header that cannot be read fails the test on either side.
        {bad, f, false},
        {f, bad, false},
    };
    for (const auto &c : cases) {
        CapturedConsole console;
        const bool agree = sameArraySize(c.a, c.b);
        EXPECT_EQ(agree, c.agree);
        if (!c.agree) {
            // Searched for, not compared as a whole, so that other text, such as a complaint about
            // a file that cannot be read, may stand next to it.
            EXPECT_NE(text(console).find("The two arrays do not match in size"), std::string::npos);
        } else {
            EXPECT_EQ(text(console), "");
        }
    }
}

} // namespace

namespace {

// The operators through the console tool, as a user types them: the
// printed lines must appear in this order.
TEST(OperatorsAtTheConsole, PrintedResults) {
    // The lines run as one script in one session, so later steps use variables set by earlier ones
    // (x, j, s, sa) and the order must be kept. x is written as -2147483647 - 1 because 2147483648
    // is beyond a 32-bit integer. An empty list adds no line to look for.
    const struct {
        const char *line;
        std::vector<std::string> printed;
    } steps[] = {
        {"print 7/2", {"   3.5"}},
        {"print 6/3", {"     2"}},
        {"print 5/0", {"   inf"}},
        {"print 7 % 2", {"1"}},
        {"print -7 % 2", {"-1"}},
        {"print 7 % 0", {"0"}},
        {"print 7.5 % 2", {"   1.5"}},
        {"print 7.5 % 0", {"     0"}},
        {"print 2^3", {"     8"}},
        {"print 2147483647 + 1", {"-2147483648"}},
        {"x = -2147483647 - 1", {}},
        {"print x % -1", {"0"}},
        {"print (-8.0)^(1.0/3.0)", {"1+1.732051i"}},
        {"print 10^400", {"   inf"}},
        {"print 0^-1", {"   inf"}},
        {"print 1e300 % 1e-300", {"4.89155e-301"}},
        {"print 3 - 1i", {"3-i"}},
        {"print 2 + 1i", {"2+i"}},
        {"print 2.5i", {"2.5i"}},
        {"print 1.5 + 0i", {"1.5"}},
        {"print 0i", {"0"}},
        {"if 1i < 2i j = 1", {"Operator not applicable to complex numbers"}},
        {"if 1i == 1i j = 5", {}},
        {"print j", {"5"}},
        {"s = \"ab\" + 1", {}},
        {"print s", {"ab1"}},
        {"t = 1 + \"ab\"", {}},
        {"print t", {"1ab"}},
        {"r = 2.5 + \"x\"", {}},
        {"print r", {"2.5x"}},
        {"u = \"ab\" - 1", {"Cannot subtract anything from a string"}},
        {"v = \"ab\" * 2", {"Cannot multiply anything to a string"}},
        {"sa = [\"x\", \"y\"]", {}},
        {"r2 = \"a\" + sa", {}},
        {"print r2", {"a", "x", "y"}},
        {"print sa", {"x", "y"}},
        {"w = sa + 1", {"Cannot add an integer number to a string array"}},
        {"h = [1,2,3] # [[1,2],[3,4]]", {"matrix product (#): The 2 matrices do not match"}},
    };
    // The marker separates the start-up lines of the console from the output of the steps; without
    // it an expected "1" or "0" might be looked for among them.
    std::string script = "print \"operators start\"\n";
    std::vector<std::string> expected;
    for (const auto &s : steps) {
        script += std::string(s.line) + "\n";
        expected.insert(expected.end(), s.printed.begin(), s.printed.end());
    }
    const ConsoleRun run = runConsole(script);
    auto at = std::find(run.lines.begin(), run.lines.end(), "operators start");
    ASSERT_NE(at, run.lines.end()) << run.output;
    for (const std::string &want : expected) {
        // The search goes on from the line found last, not from the top, which is what enforces
        // the order. Other lines may stand in between.
        at = std::find(at, run.lines.end(), want);
        ASSERT_NE(at, run.lines.end()) << "missing \"" << want << "\" in\n" << run.output;
    }
}

} // namespace
