// Comparisons of values, appending (append, initappend, CREATE) and the
// range operations: setrange, the in-place range arithmetic under the
// index base, extractrange and createrange.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_sink.h"
#include "davaveType.h"
#include "davavetype_fixture.h"
#include "procedureDispatcher.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txString.h"
#include "txStringList.h"

namespace {

// Pins down how the interpreter's value type compares, grows by appending, and has parts of it
// written, changed by arithmetic and read back. The tests build numeric arrays in storage order
// with matrix(), apply one operation, and then compare either the stored elements through values()
// or the text of the refusal through thrown(). Most results depend on the global index base, so
// the fixture sets it to 1 before each test and puts the earlier base back afterwards. Tests that
// switch to base 0 midway must return to 1 before their next 1-based expectation. Several tests
// also reuse one value from step to step, so their statements depend on order.
class DavaveRanges : public DavaveValueTest {
protected:
    void SetUp() override {
        DavaveValueTest::SetUp();
        savedBase_ = indexBase;
        indexBase = 1;
    }
    // The base is restored here, not in the test bodies, because a failing ASSERT returns from a
    // test at once, and CreateRange leaves the base at 0 when it ends.
    void TearDown() override {
        indexBase = savedBase_;
        DavaveValueTest::TearDown();
    }

    // An array of the given shape and type holding the values in storage order.
    static davaveType matrix(const std::vector<double> &values, txint64 n1 = 0, txint64 n2 = 1,
                             int bitpix = Fits::R4) {
        // A first length of 0 means a plain vector: matrix({1, 3}, 0, 1, Fits::I4) becomes two
        // elements on one axis. For any other shape the caller must pass no more than n1 * n2
        // values, since nothing here checks it.
        if (n1 == 0) n1 = static_cast<txint64>(values.size());
        Fits *f = newTempFits();
        // EXPECT is needed because an ASSERT returns without a value and so does not compile in a
        // function that returns one.
        EXPECT_TRUE(f->create(n1, n2, bitpix));
        for (size_t i = 0; i < values.size(); ++i) {
            // The first axis runs fastest. In a 3 by 2 array the value at i = 4 has x = 1 and y =
            // 1 counted from 0, and setValue, which counts from 1, stores it at (2, 2). The
            // expected lists in the tests use the same order.
            const txint64 x = static_cast<txint64>(i) % n1, y = static_cast<txint64>(i) / n1;
            f->setValue(values[i], static_cast<int>(x + 1), static_cast<int>(y + 1), 1);
        }
        davaveType v;
        v.type = typeFits;
        v.fvalue = f;
        return v;
    }

private:
    int32_t savedBase_ = 1;
};

TEST_F(DavaveRanges, Comparisons) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const davaveType one(1), s("s"), two(2), twoReal(2.0), twoHalf(2.5), n(nan);
    // Both numbers are exact as doubles, but in single precision both would round to 2147483648
    // and compare equal, so this pair shows that the comparison keeps full precision.
    const davaveType big(2147483647), bigReal(2147483646.5);
    struct Case {
        const char *what;
        bool got, want;
    };
    // A string with a number compares the texts, as the interpreter does.
    const davaveType ab("ab"), cd("cd"), three("3");
    davaveType z;
    z = txComplex(0.0, 1.0);
    // The operators run while this table is being built; the loop below only checks the stored
    // answers. In the first row the text "1" sorts before "s". The NaN rows want false for both <
    // and >=, so neither operator may be computed as the negation of its opposite.
    const Case cases[] = {
        {"1 < \"s\"", one < s, true},
        {"1 >= \"s\"", one >= s, false},
        {"1 == \"s\"", one == s, false},
        {"1 != \"s\"", one != s, true},
        {"\"s\" < 1", s < one, false},
        {"\"s\" != 1", s != one, true},
        {"\"s\" >= \"s\"", s >= s, true},
        {"\"s\" == \"s\"", s == s, true},
        {"\"ab\" < \"cd\"", ab < cd, true},
        {"\"3\" == 3", three == davaveType(3), true},
        {"\"3\" == 3.0", three == davaveType(3.0), true},
        {"i == i", z == z, true},
        {"i != 1", z != one, true},
        {"1 == i", one == z, false},
        {"2 == 2.0", two == twoReal, true},
        {"2 < 2.5", two < twoHalf, true},
        {"2.5 > 2", twoHalf > two, true},
        {"2 <= 2", two <= two, true},
        {"2 != 2.0", two != twoReal, false},
        {"int max > int max - 0.5", big > bigReal, true},
        {"NaN != NaN", n != n, true},
        {"NaN == NaN", n == n, false},
        {"NaN < 1", n < one, false},
        {"1 >= NaN", one >= n, false},
        {"1 < 2 (number on the right)", one < 2, true},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    // Complex numbers have no order; values that are no scalar have no truth.
    EXPECT_EQ(thrown([&] { (void)(z < one); }), "Operator not applicable to complex numbers\n");
    // The refusal has to come from either side, so the complex number is on the right here, after
    // being on the left above. The two checks below do the same with a value that has no type yet.
    EXPECT_EQ(thrown([&] { (void)(one >= z); }), "Operator not applicable to complex numbers\n");
    EXPECT_EQ(thrown([&] { (void)(davaveType() == one); }),
              "Wrong argument for conditional statement\n");
    EXPECT_EQ(thrown([&] { (void)(one < davaveType()); }),
              "Wrong argument for conditional statement\n");
}

TEST_F(DavaveRanges, AppendingNumbersVectorsAndStrings) {
    davaveType v;
    const davaveType one(1), two(2.0), three(3);
    v.append(&one);
    v.append(&two);
    v.append(&three);
    ASSERT_EQ(v.type, typeFits);
    EXPECT_EQ(v.fvalue->bitpix, Fits::R8);
    // naxis[0] holds the number of axes; the lengths start at naxis[1]. The two-row array further
    // down therefore has 2, 5 and 2 in its first three entries.
    EXPECT_EQ(v.fvalue->naxis[0], 1);
    EXPECT_EQ(values(v), (std::vector<double>{1, 2, 3}));

    // CREATE is one append per argument, in order.
    davaveType one_(1), two_(2.0), three_(3);
    // The first argument is the number of pointers that follow, so the two must be changed
    // together.
    const davaveType created = CREATE(3, &one_, &two_, &three_);
    ASSERT_EQ(created.type, typeFits);
    EXPECT_EQ(created.fvalue->bitpix, Fits::R8);
    EXPECT_EQ(values(created), values(v));
    // With nothing to append, the result keeps the type of a fresh value and does not become an
    // empty array.
    EXPECT_EQ(CREATE(0).type, typeUnknown);

    // Vectors become rows, padded with zeros to the longest.
    davaveType rows;
    // The shorter vector goes in first on purpose: the row already stored has to be widened from
    // 1, 2, 3 to 1, 2, 3, 0, 0 when the second one arrives, which is harder than padding the new
    // row.
    const davaveType a = matrix({1, 2, 3}), b = matrix({4, 5, 6, 7, 8});
    rows.append(&a);
    rows.append(&b);
    ASSERT_EQ(rows.type, typeFits);
    EXPECT_EQ(rows.fvalue->bitpix, Fits::R4);
    EXPECT_EQ(rows.fvalue->naxis[0], 2);
    EXPECT_EQ(rows.fvalue->naxis[1], 5);
    EXPECT_EQ(rows.fvalue->naxis[2], 2);
    EXPECT_EQ(values(rows), (std::vector<double>{1, 2, 3, 0, 0, 4, 5, 6, 7, 8}));
    // The rows must live in an array of their own, or widening the first row would also change the
    // vector it came from.
    EXPECT_NE(rows.fvalue, a.fvalue);
    // A vector appended to itself becomes its own next row.
    davaveType twice;
    twice.append(&a);
    // Source and target are the same value here, so the old elements have to be read before the
    // target's array is replaced or released.
    twice.append(&twice);
    EXPECT_EQ(twice.fvalue->naxis[2], 2);
    EXPECT_EQ(values(twice), (std::vector<double>{1, 2, 3, 1, 2, 3}));

    davaveType texts;
    const davaveType x("x"), y("y");
    texts.append(&x);
    texts.append(&y);
    ASSERT_EQ(texts.type, typeStrarr);
    EXPECT_EQ(std::vector<std::string>(texts.arrvalue->begin(), texts.arrvalue->end()),
              (std::vector<std::string>{"x", "y"}));

    // The first element fixes the kind of the whole value. The size and content checks after the
    // two refusals show that a refused append leaves what was collected so far untouched.
    EXPECT_EQ(thrown([&] { v.append(&x); }),
              "First element of array/vector was a number. Can't append another type "
              "afterwards!\n");
    EXPECT_EQ(thrown([&] { texts.append(&one); }),
              "First element of array/vector was a string. Can't append another type "
              "afterwards!\n");
    EXPECT_EQ(values(v), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(texts.arrvalue->size(), 2u);

    // Unsupported first elements and values do nothing.
    davaveType none;
    const davaveType c = [] {
        davaveType z;
        z = txComplex(1, 1);
        return z;
    }();
    none.append(&c);
    EXPECT_EQ(none.type, typeUnknown);
    // append does not turn an existing scalar into an array: the 5 stays an integer and the 1 is
    // dropped silently. Only a value without a type, or initappend as below, starts a new
    // collection.
    davaveType number(5);
    number.append(&one);
    EXPECT_EQ(number.type, typeCon);
    EXPECT_EQ(number.lvalue, 5);

    // initappend starts afresh, also from the value itself.
    davaveType restart = v;
    // restart began as a copy of v, so dropping its numbers must not empty the array that v still
    // refers to; v is checked again two lines on.
    restart.initappend(&x);
    EXPECT_EQ(restart.type, typeStrarr);
    EXPECT_EQ(restart.arrvalue->size(), 1u);
    EXPECT_EQ(values(v), (std::vector<double>{1, 2, 3}));
    davaveType self(7);
    // The argument is the very value being restarted. The 7 must be picked up before the value is
    // cleared, otherwise there would be nothing left to append.
    self.initappend(&self);
    ASSERT_EQ(self.type, typeFits);
    EXPECT_EQ(values(self), std::vector<double>{7});
}

TEST_F(DavaveRanges, SetRange) {
    // Some failures of setrange are only reported on the console and not thrown. The sink gathers
    // the reports of the whole test, so the text and the count checked further down depend on
    // every call before them.
    CapturedConsole console;
    davaveType vec = matrix({1, 2, 3, 4, 5});
    vec.setrange(-1, -1, 7);
    EXPECT_EQ(values(vec), (std::vector<double>(5, 7.0)));

    // Values that do not fit the range leave the array as it was, as the
    // interpreter's assignment does.
    const davaveType two = matrix({8, 9}), three = matrix({8, 9, 10});
    // The range covers three elements but only two values are given. "(nothing thrown)" is what
    // thrown() returns when the call ends normally, so this failure shows only as a console
    // message.
    EXPECT_EQ(thrown([&] { vec.setrange(2, 4, two); }), "(nothing thrown)");
    EXPECT_EQ(values(vec), (std::vector<double>(5, 7.0)));
    vec.setrange(2, 4, three);
    EXPECT_EQ(values(vec), (std::vector<double>{7, 8, 9, 10, 7}));

    // setrange counts under the index base, as a read does.
    indexBase = 0;
    // The form with two arguments takes an index and a value. Under base 0 index 4 is the fifth
    // element, which becomes 1; the next call clears indices 0 and 1, the first two elements.
    vec.setrange(4, 1);
    vec.setrange(0.0, 1.0, 0);
    EXPECT_EQ(values(vec), (std::vector<double>{0, 0, 9, 10, 1}));
    indexBase = 1;

    // An index array names flat 1-based elements.
    const davaveType idx = matrix({1, 3}, 0, 1, Fits::I4);
    vec.setrange(idx, 0, -5);
    EXPECT_EQ(values(vec), (std::vector<double>{-5, 0, -5, 10, 1}));

    davaveType img = matrix({1, 2, 3, 4, 5, 6}, 3, 2);
    // The bounds come in pairs, x first: x 2 to 3 and y 1 to 2 clear the second and third element
    // of both rows, leaving 1 and 4.
    img.setrange(2, 3, 1, 2, 0);
    EXPECT_EQ(values(img), (std::vector<double>{1, 0, 0, 4, 0, 0}));
    // A vector of two values fills a box one element wide and two high, so the values are taken in
    // storage order and the shapes need not agree.
    img.setrange(1, 1, 1, 2, matrix({-1, -2}));
    EXPECT_EQ(values(img), (std::vector<double>{-1, 0, 0, -2, 0, 0}));
    // Only the values that did not fit were reported.
    EXPECT_EQ(console.texts().join("|").toStdString(),
              "Arrays [3x1x1] and [2x1x1] are not of the same size.");

    // Real bounds of one pair are truncated, those of a box rounded, as
    // the interpreter's assignment and read take them: the box read at
    // (1.6, 2.4) is the one assigned there.
    davaveType reals = matrix({1, 2, 3, 4});
    // 1.5 and 2.9 are cut to 1 and 2, so the first two elements are cleared. Rounding would have
    // given 2 to 3.
    reals.setrange(1.5, 2.9, 0);
    EXPECT_EQ(values(reals), (std::vector<double>{0, 0, 3, 4}));
    davaveType grid = matrix({1, 2, 3, 4}, 2, 2);
    // Here the bounds round: 1.6 and 2.4 both give x = 2, and 0.5 to 2.4 gives y 1 to 2, so the
    // second column is cleared. The next call turns 1.4 into x = 1 and 1.5 into y = 2 and changes
    // only the 3 to 7.
    grid.setrange(1.6, 2.4, 0.5, 2.4, 0);
    EXPECT_EQ(values(grid), (std::vector<double>{1, 0, 3, 0}));
    grid.setrange(1.4, 1.4, 1.5, 1.5, 7);
    EXPECT_EQ(values(grid), (std::vector<double>{1, 0, 7, 0}));
    // Positions outside the array: the array routine's message, no change.
    davaveType short3 = matrix({1, 2, 3});
    // The three calls miss the array in different ways: past its end, below its first index, and
    // starting inside but ending outside. Even the last one writes nothing, not the part that
    // would fit.
    short3.setrange(7, 7, 1);
    short3.setrange(0, 0, 1);
    short3.setrange(2, 9, two);
    EXPECT_EQ(values(short3), (std::vector<double>{1, 2, 3}));
    // One report comes from the values that did not fit and three from the positions outside the
    // vector.
    EXPECT_EQ(console.texts().size(), 4) << console.texts().join("|").toStdString();

    // The calls are stored as functions so that each runs inside thrown() in the loop below. They
    // hold references to the values of this test and act on them as they stand at that moment.
    struct Refused {
        const char *what;
        std::function<void()> call;
        const char *text;
    };
    davaveType s("s");
    const Refused refused[] = {
        {"number into a string", [&] { s.setrange(1, 2, 0); }, "Argument is not a string\n"},
        {"string bound", [&] { vec.setrange(davaveType("1"), 2, 0); },
         "Wrong arg type to access single elements\n"},
        {"index array, array value", [&] { vec.setrange(idx, 0, three); },
         "invalid argument for setting range\n"},
        {"string value", [&] { vec.setrange(1, 2, davaveType("x")); },
         "invalid argument for setting range\n"},
        {"two axes, string value", [&] { img.setrange(1, 2, 1, 1, davaveType("x")); },
         "invalid argument for setting range\n"},
        {"two axes of a vector", [&] { vec.setrange(1, 2, 1, 1, 0); }, "Wrong number of axes\n"},
        {"three axes of an image", [&] { img.setrange(1, 1, 1, 2, 1, 1, 0); },
         "Wrong number of axes\n"},
        {"three axes, not a matrix", [&] { s.setrange(1, 1, 1, 1, 1, 1, 0); },
         "Wrong argument for setting range.\n"},
    };
    // The contents are recorded before the loop because all refusals share these arrays, so a
    // partial write by any of the calls shows up afterwards.
    const std::vector<double> vecBefore = values(vec), imgBefore = values(img);
    for (const Refused &r : refused) EXPECT_EQ(thrown(r.call), r.text) << r.what;
    EXPECT_EQ(values(vec), vecBefore);
    EXPECT_EQ(values(img), imgBefore);
    EXPECT_EQ(*s.svalue, "s");
}

// Parts of strings, string arrays and numbers are assigned as the
// interpreter assigns them (bounds from 1 as written, -1, -1 for `*`).
TEST_F(DavaveRanges, SetRangeOfStringsAndNumbers) {
    davaveType s("hello");
    s.setrange(2, 2, davaveType("X"));
    EXPECT_EQ(*s.svalue, "hXllo");
    // Position 6 is one past the end of a string of five characters and is accepted as appending.
    // Position 9 in a string of three, further down, is refused.
    s.setrange(6, 6, davaveType("!"));
    EXPECT_EQ(*s.svalue, "hXllo!");
    // The part from 2 to the end is replaced by the whole new text, so the string may change its
    // length: "h" followed by "ey". An upper bound past the end is no error when assigning, though
    // it is one when reading with extractrange.
    s.setrange(2, 9, davaveType("ey"));
    EXPECT_EQ(*s.svalue, "hey");
    s.setrange(-1, -1, davaveType("all"));
    EXPECT_EQ(*s.svalue, "all");
    EXPECT_EQ(thrown([&] { s.setrange(9, 9, davaveType("X")); }), "Value out of range\n");
    EXPECT_EQ(thrown([&] { s.setrange(0, 0, davaveType("X")); }),
              "Setting range: Index <= 0 not allowed for string variable\n");
    EXPECT_EQ(*s.svalue, "all");

    davaveType t = stringArray({"a", "b", "c"});
    // One string is stored in each element of the range; it is not spread over them.
    t.setrange(2, 3, davaveType("z"));
    EXPECT_EQ(std::vector<std::string>(t.arrvalue->begin(), t.arrvalue->end()),
              (std::vector<std::string>{"a", "z", "z"}));
    t.setrange(matrix({1, 3}, 0, 1, Fits::I4), 0, davaveType("y"));
    EXPECT_EQ(std::vector<std::string>(t.arrvalue->begin(), t.arrvalue->end()),
              (std::vector<std::string>{"y", "z", "y"}));
    EXPECT_EQ(thrown([&] { t.setrange(5, 5, davaveType("q")); }), "Value out of range\n");
    // Index 1 is valid and index 4 is not. Since the first element is still "y" afterwards, the
    // indices must be checked before anything is stored.
    EXPECT_EQ(thrown([&] {
                  t.setrange(matrix({1, 4}, 0, 1, Fits::I4), 0, davaveType("q"));
              }),
              "Value out of range\n");
    EXPECT_EQ(thrown([&] { t.setrange(2, 2, 1); }), "Argument is not a string\n");
    EXPECT_EQ(std::vector<std::string>(t.arrvalue->begin(), t.arrvalue->end()),
              (std::vector<std::string>{"y", "z", "y"}));

    // += appends to each string of the part; the other operators refuse.
    t.addrange(2, 3, davaveType("!"));
    // The call before gave "y", "z!" and "y!"; this one, with -1, -1 for the whole array, adds a
    // dot to each of the three.
    t.addrange(-1, -1, davaveType("."));
    EXPECT_EQ(std::vector<std::string>(t.arrvalue->begin(), t.arrvalue->end()),
              (std::vector<std::string>{"y.", "z!.", "y!."}));
    // In-place arithmetic says "out of bounds" where setrange says "out of range"; the two texts
    // are distinct and must stay so.
    EXPECT_EQ(thrown([&] { t.addrange(2, 4, davaveType("q")); }), "Value out of bounds\n");
    EXPECT_EQ(thrown([&] { t.subrange(1, 1, davaveType("q")); }),
              "Invalid operator for strings\n");
    EXPECT_EQ(thrown([&] { t.addrange(1, 1, 1); }), "Argument is not a string\n");

    davaveType x(5);
    // Position 1 of a plain number is the number itself, and the assignment takes over the type
    // too: the integer 5 becomes the real 2.5. Position 2 is refused and leaves the 2.5 in place.
    x.setrange(1, 1, 2.5);
    EXPECT_EQ(x.type, typeDbl);
    EXPECT_EQ(x.dvalue, 2.5);
    EXPECT_EQ(thrown([&] { x.setrange(2, 2, 1); }),
              "Variable needs to be an array in this context\n");
    EXPECT_EQ(x.dvalue, 2.5);
}

TEST_F(DavaveRanges, RangeArithmeticTexts) {
    davaveType s("s");
    davaveType img = matrix({1, 2, 3, 4}, 2, 2);
    using Call = std::function<void()>;
    struct Case {
        const char *what;
        Call call;
        const char *text;
    };
    // The four operators share one set of texts, so "adding range" also appears for a division. In
    // the forms with several axes the leading digit tells which check failed: 1 for a value that
    // is no array, 2 for a bound, 3 for the operand. Rows with two faults fix the order of these
    // checks.
    const Case cases[] = {
        {"subrange on a string", [&] { s.subrange(1, 2, 1); },
         "Wrong argument for adding range.\n"},
        {"addrange with a string bound", [&] { img.addrange(davaveType("1"), 2, 1); },
         "Wrong argument for adding range.\n"},
        {"divrange with a string value", [&] { img.divrange(1, 2, davaveType("x")); },
         "Wrong argument for adding range.\n"},
        {"two axes on a string", [&] { s.addrange(1, 2, 1, 2, 1); },
         "1Wrong argument for adding range.\n"},
        {"two axes, a string bound", [&] { img.mulrange(1, 2, davaveType("1"), 2, 1); },
         "2Wrong argument for adding range.\n"},
        {"two axes, string to add", [&] { img.subrange(1, 2, 1, 2, davaveType("x")); },
         "3Wrong argument for adding range.\n"},
        {"not a matrix is tested first", [&] { s.divrange(1.5, 2, 1, 2, davaveType("x")); },
         "1Wrong argument for adding range.\n"},
        {"bounds before the value",
         [&] { img.addrange(1, 2, 1, davaveType("2"), davaveType("x")); },
         "2Wrong argument for adding range.\n"},
        {"the one-axis form on a two-axis array", [&] { img.addrange(1, 2, 10); },
         "Error adding constant to range\n"},
        {"beyond the array", [&] { img.addrange(1, 2, 1, 3, 10); },
         "Error adding constant to range\n"},
        {"an array that does not fit", [&] { img.addrange(1, 2, 1, 1, img); },
         "Error adding array to range\n"},
        {"three axes, string to add", [&] { img.mulrange(1, 2, 1, 2, 1, 1, davaveType("x")); },
         "3Wrong argument for adding range.\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(thrown(c.call), c.text) << c.what;
    // Every case on the array was refused, so its four elements must be as created. This also
    // covers the box that lies only partly inside it.
    EXPECT_EQ(values(img), (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(DavaveRanges, RangeArithmeticUnderTheIndexBase) {
    struct Case {
        int32_t base;
        std::vector<double> want;
    };
    // The same call hits different elements: bounds 1 and 2 are the second and third element under
    // base 0, the first and second under base 1.
    for (const Case &c : {Case{0, {1, 12, 13, 4}}, Case{1, {11, 12, 3, 4}}}) {
        indexBase = c.base;
        davaveType v = matrix({1, 2, 3, 4});
        v.addrange(1, 2, 10);
        EXPECT_EQ(values(v), c.want) << "index base " << c.base;
    }
    indexBase = 1;

    // Real bounds are truncated; the one-axis form on a two-axis array
    // stops the statement, as in the interpreter.
    davaveType reals = matrix({1, 2, 3, 4});
    reals.addrange(1.5, 2.9, 10);
    EXPECT_EQ(values(reals), (std::vector<double>{11, 12, 3, 4}));
    // Unlike setrange, the range arithmetic reports its failures by throwing, so this console has
    // to be empty at the end of the test, even after the refusals.
    CapturedConsole console;
    davaveType img = matrix({1, 2, 3, 4}, 2, 2);
    EXPECT_EQ(thrown([&] { img.addrange(1, 2, 10); }), "Error adding constant to range\n");
    EXPECT_EQ(values(img), (std::vector<double>{1, 2, 3, 4}));

    img.mulrange(1.6, 2.4, 0.5, 2.4, 10); // a box: x 2, y 1 .. 2
    EXPECT_EQ(values(img), (std::vector<double>{1, 20, 3, 40}));
    // Only the second row is in the box: 3 / 3 gives 1 and 40 / 4 gives 10. The operand's two
    // values pair with the box elements in storage order.
    img.divrange(1, 2, 2, 2, matrix({3, 4}));
    EXPECT_EQ(values(img), (std::vector<double>{1, 20, 1, 10}));
    img.subrange(1, 1, 1, 2, 1.0);
    EXPECT_EQ(values(img), (std::vector<double>{0, 20, 0, 10}));
    // The cube is assembled by hand because matrix() has no third length. The elements are written
    // straight into r4data, which matches the R4 type given to create.
    davaveType cube;
    cube.type = typeFits;
    cube.fvalue = newTempFits();
    ASSERT_TRUE(cube.fvalue->create(2, 1, 2, Fits::R4));
    for (int i = 0; i < 4; ++i) cube.fvalue->r4data[i] = static_cast<float>(i + 1);
    // Only the second plane is in the range; it adds the whole cube's first
    // elements in storage order, which a size check refuses: unchanged.
    EXPECT_EQ(thrown([&] { cube.addrange(1, 2, 1, 1, 2, 2, cube); }),
              "Error adding array to range\n");
    EXPECT_EQ(values(cube), (std::vector<double>{1, 2, 3, 4}));
    // Planes follow one another in storage, so the second plane is the third and fourth element: 3
    // and 4 become 13 and 14.
    cube.addrange(1, 2, 1, 1, 2, 2, 10);
    EXPECT_EQ(values(cube), (std::vector<double>{1, 2, 13, 14}));
    // The range is the whole cube, so the sizes agree this time, and the cube is both target and
    // operand. Each element must be subtracted from itself, leaving zeros.
    cube.subrange(1, 2, 1, 1, 1, 2, cube);
    EXPECT_EQ(values(cube), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_TRUE(console.texts().isEmpty()) << console.texts().join("|").toStdString();
}

// extractrange reads as the interpreter reads a subscript: `*` (written
// -1, -1) is the whole axis, a bound outside the value, a reversed range
// or a subscript the value cannot take stops the statement with the
// interpreter's text, never a clipped part or a 0.
TEST_F(DavaveRanges, ExtractRange) {
    const davaveType abcde("abcde");
    struct StringCase {
        davaveType lo, hi;
        const char *want; // the part, or the refusal's text
        bool refused;
    };
    // Strings truncate real bounds.
    const StringCase strings[] = {
        {2, 4, "bcd", false},
        {2.5, 4, "bcd", false},
        {2.4, 2, "b", false},
        {-1, -1, "abcde", false},
        {4, 2, "Value out of range\n", true},
        {0, 0, "Value out of range\n", true},
        {-0.7, 1, "Value out of range\n", true},
        {4, 9, "Value out of range\n", true},
        {7, 9, "Value out of range\n", true},
        {6, 6, "Value out of range\n", true},
    };
    // The field want serves two purposes: for a refused row it is the text of the exception,
    // otherwise the extracted part. Truncation decides some rows: 2.4 to 2 is the single position
    // 2, not a reversed range, and -0.7 becomes the invalid position 0.
    for (const StringCase &c : strings) {
        const std::string what =
            std::to_string(c.lo.toDouble()) + ".." + std::to_string(c.hi.toDouble());
        if (c.refused) {
            EXPECT_EQ(thrown([&] { extractrange(abcde, c.lo, c.hi); }), c.want) << what;
            continue;
        }
        const davaveType r = extractrange(abcde, c.lo, c.hi);
        ASSERT_EQ(r.type, typeStr) << what;
        EXPECT_EQ(*r.svalue, c.want) << what;
        // The part must be a new string even when it covers the whole source, so that changing the
        // result cannot alter the original.
        EXPECT_NE(r.svalue, abcde.svalue);
    }

    // A number takes only the index base itself.
    const davaveType five(5);
    EXPECT_EQ(extractrange(five, 1, 1).type, typeCon);
    EXPECT_EQ(extractrange(five, 1, 1).lvalue, 5);
    EXPECT_EQ(extractrange(five, -1, -1).lvalue, 5);
    EXPECT_EQ(thrown([&] { extractrange(five, 2, 2); }),
              "Wrong number of arguments to access single number\n");

    const davaveType abc = stringArray({"a", "b", "c"});
    // One position gives a plain string, while a range of two below gives a string array; callers
    // have to expect either type.
    const davaveType b = extractrange(abc, 2, 2);
    ASSERT_EQ(b.type, typeStr);
    EXPECT_EQ(*b.svalue, "b");
    EXPECT_EQ(thrown([&] { extractrange(abc, 5, 5); }), "Value out of range\n");
    EXPECT_EQ(thrown([&] { extractrange(abc, 2, 9); }), "Value out of range\n");
    const davaveType bc = extractrange(abc, 2, 3);
    ASSERT_EQ(bc.type, typeStrarr);
    EXPECT_EQ(std::vector<std::string>(bc.arrvalue->begin(), bc.arrvalue->end()),
              (std::vector<std::string>{"b", "c"}));
    // The file name is set on the source to show that extracting the whole array makes a separate
    // copy that carries the name along with the strings.
    abc.arrvalue->setFileName("list.txt");
    const davaveType all = extractrange(abc, -1, -1);
    ASSERT_EQ(all.type, typeStrarr);
    EXPECT_NE(all.arrvalue, abc.arrvalue);
    EXPECT_EQ(all.arrvalue->size(), 3u);
    EXPECT_STREQ(all.arrvalue->getFileName(), "list.txt");

    // Arrays: a box, one element as a real, or elements by index array. A
    // single subscript is a position in storage order (reals truncated);
    // a range rounds.
    const davaveType vec = matrix({10, 20, 30, 40});
    const davaveType mid = extractrange(vec, 2, 3);
    ASSERT_EQ(mid.type, typeFits);
    EXPECT_EQ(values(mid), (std::vector<double>{20, 30}));
    // 1.5 and 2.5 round to 2 and 3. Rounding halves to the nearest even number would give 2 for
    // both and yield one element instead of two.
    EXPECT_EQ(values(extractrange(vec, 1.5, 2.5)), (std::vector<double>{20, 30}));
    const davaveType one = extractrange(vec, 3, 3);
    ASSERT_EQ(one.type, typeDbl);
    EXPECT_EQ(one.dvalue, 30);
    // A single position is cut, not rounded: 2.7 reads element 2, which is 20, where rounding
    // would read 30.
    EXPECT_EQ(extractrange(vec, 2.7, 2.7).dvalue, 20.0);
    const davaveType indices = matrix({4, 1}, 0, 1, Fits::I4);
    // Passing the index array as both bounds selects by position, and the result keeps the order
    // of the list: element 4 before element 1.
    const davaveType picked = extractrange(vec, indices, indices);
    EXPECT_EQ(values(picked), (std::vector<double>{40, 10}));
    struct Refusal {
        davaveType lo, hi;
        const char *text;
    };
    // A single position and a range fail with different texts, and a reversed range has its own.
    // The row with -3 shows that a negative position is not counted from the end; only the pair
    // -1, -1 has a special meaning.
    const Refusal refusals[] = {
        {9, 9, "Index out of range\n"},
        {0, 0, "Index out of range\n"},
        {-3, -3, "Index out of range\n"},
        {3, 1, "invalid range\n"},
        {2, 5, "Value out of range\n"},
        {0, 2, "Value out of range\n"},
        {davaveType("x"), 2, "Wrong arg type to access single elements\n"},
    };
    for (const Refusal &r : refusals)
        EXPECT_EQ(thrown([&] { extractrange(vec, r.lo, r.hi); }), r.text)
            << r.lo.toDouble() << ".." << r.hi.toDouble();
    indexBase = 0;
    // Under base 0 the four elements have the indices 0 to 3, so index 4, which is the last
    // element under base 1, is refused below.
    EXPECT_EQ(extractrange(vec, 0, 0).dvalue, 10.0);
    EXPECT_EQ(values(extractrange(vec, 2, 3)), (std::vector<double>{30, 40}));
    EXPECT_EQ(thrown([&] { extractrange(vec, 4, 4); }), "Index out of range\n");
    indexBase = 1;

    // Scaled integers read as their physical value.
    davaveType scaled = matrix({1, 2}, 0, 1, Fits::I2);
    scaled.fvalue->bscale = 2.0;
    scaled.fvalue->bzero = 10.0;
    // The stored 2 is read as 2 * 2.0 + 10.0 = 14.
    EXPECT_EQ(extractrange(scaled, 2, 2).dvalue, 14.0);

    const davaveType img = matrix({1, 2, 3, 4, 5, 6}, 3, 2);
    EXPECT_EQ(extractrange(img, 3, 3, 2, 2).dvalue, 6.0);
    // One subscript on a two-axis array counts through storage, so position 5 is the second
    // element of the second row. That array has only six positions, which is why 7 is refused
    // further down.
    EXPECT_EQ(extractrange(img, 5, 5).dvalue, 5.0);
    const davaveType row = extractrange(img, 1, 3, 2, 2);
    ASSERT_EQ(row.type, typeFits);
    EXPECT_EQ(values(row), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(values(extractrange(img, -1, -1, 2, 2)), (std::vector<double>{4, 5, 6}));
    const davaveType whole = extractrange(img, -1, -1);
    ASSERT_EQ(whole.type, typeFits);
    EXPECT_EQ(whole.fvalue->naxis[0], 2);
    EXPECT_EQ(values(whole), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // An index array on one axis beside single positions.
    const davaveType columns = matrix({3, 1}, 0, 1, Fits::I4);
    // The second row holds 4, 5, 6; columns 3 and 1 of it give 6 and then 4. The next check shows
    // that the other axis must be a single position when one axis uses an index array.
    EXPECT_EQ(values(extractrange(img, columns, columns, 2, 2)), (std::vector<double>{6, 4}));
    EXPECT_EQ(thrown([&] { extractrange(img, columns, columns, 1, 2); }),
              "Cannot extract a range this way\n");
    EXPECT_EQ(thrown([&] { extractrange(img, 4, 4, 1, 1); }), "Value out of range\n");
    EXPECT_EQ(thrown([&] { extractrange(img, 2, 9, 1, 1); }), "Value out of range\n");
    EXPECT_EQ(thrown([&] { extractrange(img, 2, 2, 0, 0); }), "Value out of range\n");
    EXPECT_EQ(thrown([&] { extractrange(img, 2, 2, 2, 1); }), "invalid range\n");
    EXPECT_EQ(thrown([&] { extractrange(img, 7, 7); }), "Index out of range\n");
    // Base 1 refuses a range of storage positions on an image, although a single position is
    // allowed; the base 0 checks below accept the same call.
    EXPECT_EQ(thrown([&] { extractrange(img, 2, 3); }), "Wrong number of axes\n");
    // Under index base 0, where the routines translated from IDL run, one
    // range is IDL's range of positions in storage order, across rows.
    indexBase = 0;
    EXPECT_EQ(values(extractrange(img, 2, 3)), (std::vector<double>{3, 4}));
    // Positions 0 to 5 exist, so a range ending at 6 is refused as a whole and not shortened to
    // its valid part.
    EXPECT_EQ(thrown([&] { extractrange(img, 4, 6); }), "Value out of range\n");
    indexBase = 1;
    EXPECT_EQ(thrown([&] { extractrange(img, 1, 1, 1, 1, 1, 1); }),
              "Too many arguments to access subset of fits array\n");
    EXPECT_EQ(thrown([&] { extractrange(abcde, 1, 2, 1, 2); }),
              "Too many arguments to access subset of string\n");
    EXPECT_EQ(thrown([&] { extractrange(abcde, 1, 2, 1, 2, 1, 1); }),
              "Too many arguments to access subset of string\n");
    EXPECT_EQ(thrown([&] { extractrange(davaveType(), 1, 1); }),
              "Wrong arg type to access subset\n");

    // A complex element keeps its imaginary part.
    Fits *c = newTempFits();
    ASSERT_TRUE(c->create(2, 1, Fits::C16));
    // Only the second element is given an imaginary part. It must come back as a complex number,
    // while the untouched first element is expected as a plain real.
    c->cdata[1] = txComplex(1.0, 2.0);
    davaveType complexArray;
    complexArray.type = typeFits;
    complexArray.fvalue = c;
    const davaveType z = extractrange(complexArray, 2, 2);
    ASSERT_EQ(z.type, typeCom);
    EXPECT_EQ(z.cvalue->imag(), 2.0);
    EXPECT_EQ(extractrange(complexArray, 1, 1).type, typeDbl);
}

// The bounds are the numbers to generate, not positions, so the pair -1, -1 gives a single -1 here
// instead of standing for a whole axis.
TEST_F(DavaveRanges, CreateRange) {
    struct Case {
        davaveType start, end;
        std::vector<double> want;
    };
    indexBase = 0; // not looked at
    // A real is accepted if it has no fraction, as 2.0 is, and a start above the end counts
    // downwards. The last row ends at the largest 32-bit integer, where a 32-bit counter stepped
    // once past the end would overflow.
    const Case cases[] = {
        {3, 6, {3, 4, 5, 6}},
        {2.0, 4, {2, 3, 4}},
        {5, 2, {5, 4, 3, 2}},
        {-1, -1, {-1}},
        {2147483646, 2147483647, {2147483646, 2147483647}},
    };
    for (const Case &c : cases) {
        const davaveType r = createrange(c.start, c.end);
        ASSERT_EQ(r.type, typeFits);
        EXPECT_EQ(r.fvalue->bitpix, Fits::I4);
        EXPECT_EQ(r.fvalue->naxis[0], 1);
        EXPECT_EQ(values(r), c.want);
    }
    // These texts end without the line break that the other refusals carry, and the comparison is
    // exact.
    EXPECT_EQ(thrown([] { createrange(2.5, 4); }), "createrange: First argument must be integer.");
    EXPECT_EQ(thrown([] { createrange(davaveType("1"), 4); }),
              "createrange: First argument must be integer.");
    EXPECT_EQ(thrown([] { createrange(1, 4.5); }), "createrange: Second argument must be integer.");
}

} // namespace
