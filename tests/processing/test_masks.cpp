// Comparisons and logical masks between arrays and with numbers: shapes of
// the common box, physical values, NaN and empty operands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "Fits.h"
#include "console_sink.h"
#include "index_fixtures.h"

using namespace indexfixtures;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

using MaskOfArrays = bool (*)(Fits &, const Fits &, const Fits &);
using MaskOfNumber = bool (*)(Fits &, const Fits &, double);

// Copies the mask into ints so that a whole result can be compared with one expected vector, where
// a wrong element count fails as well as a wrong value. The type check is an EXPECT, so on a
// mismatch the failure is recorded and the loop still reads i1data.
std::vector<int> maskOf(const Fits &m) {
    EXPECT_EQ(m.bitpix, Fits::I1);
    std::vector<int> v;
    for (txint64 i = 0; i < m.elementCount; ++i) v.push_back(m.i1data[i]);
    return v;
}

// naxis[0] holds the number of axes and the entries after it their lengths. Axes beyond that
// number are expected to hold 1, so a plain list of 4 is checked as 1, 4, 1, 1.
void expectShape(const Fits &m, txint64 axes, txint64 n1, txint64 n2, txint64 n3) {
    EXPECT_EQ(m.naxis[0], axes);
    EXPECT_EQ(m.naxis[1], n1);
    EXPECT_EQ(m.naxis[2], n2);
    EXPECT_EQ(m.naxis[3], n3);
}

// Gives each pixel a value that tells its position, unique while x stays below 10. An operand read
// with the wrong row length then shows up as a wrong value.
double xPlus10y(txint64 x, txint64 y, txint64) { return double(x + 10 * y); }

} // namespace

TEST(FitsMasks, ArraysOfOtherShapesCompareOverTheirCommonCorner) {
    Fits a, b, same;
    makeArray(a, Fits::R4, 4, 3, 1, xPlus10y);
    makeArray(b, Fits::I2, 5, 2, 1, xPlus10y);
    makeArray(same, Fits::R8, 4, 3, 1, xPlus10y);
    Fits m;
    // The common box is min(4, 5) by min(3, 2), so 8 elements. Pairing by flat index would fail
    // here: index 4 is (0, 1) = 10 in a but (4, 0) = 4 in b.
    ASSERT_TRUE(Fits::compareEQ(m, a, b));
    expectShape(m, 2, 4, 2, 1);
    EXPECT_EQ(maskOf(m), std::vector<int>(8, 1));
    ASSERT_TRUE(Fits::compareNE(m, a, b));
    EXPECT_EQ(maskOf(m), std::vector<int>(8, 0));
    // Equal shapes but R4 against R8: the element type must not matter, and m grows from the 4 x 2
    // mask it still holds.
    ASSERT_TRUE(Fits::compareEQ(m, a, same));
    expectShape(m, 2, 4, 3, 1);
    EXPECT_EQ(maskOf(m), std::vector<int>(12, 1));

    // An image against a cube uses the cube's first plane.
    Fits image, cube;
    makeArray(image, Fits::R4, 10, 10, 1, xPlus10y);
    makeArray(cube, Fits::R4, 10, 10, 3,
              [](txint64 x, txint64 y, txint64 z) { return double(x + 10 * y + 1000 * z); });
    // Later planes are larger by 1000 and more, so GE alone would hold for them too. Only together
    // with the all-zero GT below does it prove that plane 0 was read.
    ASSERT_TRUE(Fits::compareGE(m, cube, image));
    expectShape(m, 2, 10, 10, 1);
    EXPECT_EQ(maskOf(m), std::vector<int>(100, 1));
    ASSERT_TRUE(Fits::compareGT(m, cube, image));
    EXPECT_EQ(maskOf(m), std::vector<int>(100, 0));
}

TEST(FitsMasks, EachOperatorOnArraysAndWithNumbers) {
    // a = (1, 2, 3, NaN), b = (2, 2, 2, NaN); numbers against 2.
    Fits a, b;
    makeList(a, Fits::R8, {1, 2, 3, kNaN});
    makeList(b, Fits::R8, {2, 2, 2, kNaN});
    // One expected mask serves both forms, because b is 2 wherever a is a number. In the last
    // element the NaN of a decides the outcome, whether it meets NaN or 2.
    struct Case {
        const char *name;
        MaskOfArrays arrays;
        MaskOfNumber number;
        std::vector<int> expect;
    } cases[] = {
        {"GT", Fits::compareGT, Fits::compareScalarGT, {0, 0, 1, 0}},
        {"GE", Fits::compareGE, Fits::compareScalarGE, {0, 1, 1, 0}},
        {"LT", Fits::compareLT, Fits::compareScalarLT, {1, 0, 0, 0}},
        {"LE", Fits::compareLE, Fits::compareScalarLE, {1, 1, 0, 0}},
        {"NE", Fits::compareNE, Fits::compareScalarNE, {1, 0, 1, 1}},
        {"EQ", Fits::compareEQ, Fits::compareScalarEQ, {0, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        Fits m;
        ASSERT_TRUE(c.arrays(m, a, b)) << c.name;
        EXPECT_EQ(maskOf(m), c.expect) << c.name;
        // Writes over the mask of the array form, so m already has the right shape and type when
        // the scalar form fills it.
        ASSERT_TRUE(c.number(m, a, 2.0)) << c.name;
        EXPECT_EQ(maskOf(m), c.expect) << c.name;
        expectShape(m, 1, 4, 1, 1);
    }
    // A NaN number: only != holds.
    Fits m;
    // The NaN element of a counts as unequal to NaN too, hence four ones. LE must give zeros
    // throughout, which rules out building it as the negation of GT.
    ASSERT_TRUE(Fits::compareScalarNE(m, a, kNaN));
    EXPECT_EQ(maskOf(m), (std::vector<int>{1, 1, 1, 1}));
    ASSERT_TRUE(Fits::compareScalarLE(m, a, kNaN));
    EXPECT_EQ(maskOf(m), (std::vector<int>{0, 0, 0, 0}));
    // 2 > a is a < 2 (the mirrored scalar form the evaluator uses).
    Fits c;
    makeList(c, Fits::R8, {1, 2, 3});
    ASSERT_TRUE(Fits::compareScalarLT(m, c, 2.0));
    EXPECT_EQ(maskOf(m), (std::vector<int>{1, 0, 0}));
}

TEST(FitsMasks, ValuesArePhysicalAndComplexByModulus) {
    Fits scaled, complex, m;
    makeArray(
        scaled, Fits::I2, 2, 1, 1, [](txint64 x, txint64, txint64) { return x ? 2.0 : 1.0; }, 0.5,
        0.0);
    // Physical 2.0 at scale 0.5 is stored as 4, and 1.0 as 2. Against 1.5 the stored numbers would
    // give (1, 1), while the physical ones give (0, 1).
    ASSERT_EQ(scaled.i2data[1], 4);
    ASSERT_TRUE(Fits::compareScalarGT(m, scaled, 1.5));
    EXPECT_EQ(maskOf(m), (std::vector<int>{0, 1}));

    ASSERT_TRUE(complex.create(2, 1, Fits::C16));
    // Real and imaginary parts alternate: 3 + 4i and 5 + 0i, both of modulus 5. Comparing the real
    // parts alone would give (0, 1).
    const double parts[] = {3, 4, 5, 0};
    for (int i = 0; i < 4; ++i) complex.r8data[i] = parts[i];
    ASSERT_TRUE(Fits::compareScalarEQ(m, complex, 5.0));
    EXPECT_EQ(maskOf(m), (std::vector<int>{1, 1}));
    Fits five;
    makeList(five, Fits::R8, {5, 4});
    ASSERT_TRUE(Fits::compareEQ(m, complex, five));
    EXPECT_EQ(maskOf(m), (std::vector<int>{1, 0}));
}

TEST(FitsMasks, LogicalOperatorsCountNaNAsNonZero) {
    Fits a, b, m;
    makeList(a, Fits::R8, {0, 1, kNaN, 2});
    makeList(b, Fits::R8, {1, 0, 1, kNaN});
    // The pairs are (0, 1), (1, 0), (NaN, 1) and (2, NaN). AND needs both sides to be non-zero, so
    // only the pairs with a NaN pass it, while OR holds for all four.
    ASSERT_TRUE(Fits::logicalAnd(m, a, b));
    EXPECT_EQ(maskOf(m), (std::vector<int>{0, 0, 1, 1}));
    ASSERT_TRUE(Fits::logicalOr(m, a, b));
    EXPECT_EQ(maskOf(m), (std::vector<int>{1, 1, 1, 1}));
    Fits c, d;
    makeList(c, Fits::R8, {0, 0});
    // The -1 shows that a value counts as true when it differs from zero, not when it is above
    // zero.
    makeList(d, Fits::R8, {0, -1});
    ASSERT_TRUE(Fits::logicalOr(m, c, d));
    EXPECT_EQ(maskOf(m), (std::vector<int>{0, 1}));
    ASSERT_TRUE(Fits::logicalAnd(m, c, d));
    EXPECT_EQ(maskOf(m), (std::vector<int>{0, 0}));
}

TEST(FitsMasks, TheResultIsAFreshUnscaledMaskAndMayBeAnOperand) {
    Fits result, a;
    // The result starts as a scaled 3 x 3 image with an offset of 100. Had that offset survived
    // the comparison, valueAt would return 100 and 101 below instead of 0 and 1.
    makeArray(result, Fits::I2, 3, 3, 1, xPlus10y, 1.0, 100.0);
    makeList(a, Fits::R8, {1, 5, 9});
    ASSERT_TRUE(Fits::compareScalarGT(result, a, 4.0));
    EXPECT_EQ(result.bscale, 1.0);
    EXPECT_EQ(result.bzero, 0.0);
    EXPECT_EQ(result.valueAt(0), 0.0);
    EXPECT_EQ(result.valueAt(1), 1.0);
    expectShape(result, 1, 3, 1, 1);

    // The result in place of an operand.
    ASSERT_TRUE(Fits::compareGT(a, a, result));
    // a held (1, 5, 9) and result (0, 1, 1), so each pair satisfies GT. The R8 operand is replaced
    // by an I1 mask here, so its values have to be read before its storage is given up. The next
    // call does the same with an operand that is already a mask.
    EXPECT_EQ(maskOf(a), (std::vector<int>{1, 1, 1}));
    ASSERT_TRUE(Fits::compareScalarEQ(a, a, 1.0));
    EXPECT_EQ(maskOf(a), (std::vector<int>{1, 1, 1}));
}

TEST(FitsMasks, EmptyOperandsReadAsZeroAndGiveOneElement) {
    CapturedConsole console;
    Fits empty, zeroLength, values, m;
    // Two kinds of emptiness go through the same checks: an array that was never created and one
    // created with zero length.
    ASSERT_TRUE(zeroLength.create(0, 1, Fits::I4));
    makeList(values, Fits::R8, {5, 6, 7});
    for (const Fits *e : {&empty, &zeroLength}) {
        // The empty side counts as a single 0 and meets only the first of the three values: 0 > 5
        // fails, 0 < 5 holds and 5 == 0 fails.
        ASSERT_TRUE(Fits::compareGT(m, *e, values));
        expectShape(m, 1, 1, 1, 1);
        EXPECT_EQ(maskOf(m), (std::vector<int>{0}));
        ASSERT_TRUE(Fits::compareLT(m, *e, values));
        EXPECT_EQ(maskOf(m), (std::vector<int>{1}));
        ASSERT_TRUE(Fits::compareEQ(m, values, *e));
        EXPECT_EQ(maskOf(m), (std::vector<int>{0}));
        // With a number the expected element is 0 although 0 <= 1 would hold, so the scalar form
        // does not treat an empty array as a zero the way the array form does.
        ASSERT_TRUE(Fits::compareScalarLE(m, *e, 1.0));
        expectShape(m, 1, 1, 1, 1);
        EXPECT_EQ(maskOf(m), (std::vector<int>{0}));
        ASSERT_TRUE(Fits::logicalOr(m, *e, *e));
        EXPECT_EQ(maskOf(m), (std::vector<int>{0}));
    }
    // Empty operands are a normal case here: none of the calls above may write a message to the
    // console.
    EXPECT_TRUE(console.texts().isEmpty());
}

TEST(FitsMasks, CubesOfOtherShapesAddressEachOperandByItsOwnLengths) {
    // 3 x 2 x 2 against 2 x 3 x 3: a common box of 2 x 2 x 2.
    Fits a, b, m;
    const auto id = [](txint64 x, txint64 y, txint64 z) { return double(x + 10 * y + 100 * z); };
    makeArray(a, Fits::I4, 3, 2, 2, id);
    // The -1 marks one corner of the common box. Pixel (1, 1, 1) lies at flat index 10 in a, 9 in
    // b and 7 in the mask, so the single 0 must come last.
    makeArray(b, Fits::R4, 2, 3, 3, [&](txint64 x, txint64 y, txint64 z) {
        return x == 1 && y == 1 && z == 1 ? -1.0 : id(x, y, z);
    });
    ASSERT_TRUE(Fits::compareEQ(m, a, b));
    expectShape(m, 3, 2, 2, 2);
    EXPECT_EQ(maskOf(m), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 0}));
}

// Single-precision data against numbers that are no floats (between two
// floats, beyond the float range, below its least subnormal), floats
// themselves and the special values: the mask is that of the comparison
// in double, element by element, for floats on both sides of each number.
TEST(FitsMasks, SinglePrecisionAgainstNumbersComparesAsInDouble) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 16777217 is 2^24 + 1, halfway between two floats. Rounded to float it becomes 16777216, and
    // an element of that value would wrongly compare equal. In the same way 1e-46 rounds to 0,
    // though it is greater than 0.
    const std::vector<double> numbers = {0.1, 1.0 / 3, -0.7, 2.5, 16777217.0, 1e39, -1e39, 3.4028234663852886e38,
                                         1e-46, -1e-46, 1.4e-45, 0.0, -0.0, inf, -inf, nan};
    // cond is the reference: the same operator applied to two doubles, one element at a time.
    struct Op {
        const char *name;
        bool (*build)(Fits &, const Fits &, double);
        std::function<bool(double, double)> cond;
    };
    const std::vector<Op> ops = {
        {">", Fits::compareScalarGT, [](double x, double v) { return x > v; }},
        {">=", Fits::compareScalarGE, [](double x, double v) { return x >= v; }},
        {"<", Fits::compareScalarLT, [](double x, double v) { return x < v; }},
        {"<=", Fits::compareScalarLE, [](double x, double v) { return x <= v; }},
        {"==", Fits::compareScalarEQ, [](double x, double v) { return x == v; }},
        {"!=", Fits::compareScalarNE, [](double x, double v) { return x != v; }},
    };
    for (double v : numbers) {
        // Floats around v, and the special values.
        std::vector<float> elements = {0.0f, -0.0f, HUGE_VALF, -HUGE_VALF, std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
        // Steps three floats down from the one nearest to v, then collects seven going up: three
        // below, the nearest and three above. At an infinity nextafter stays put, so the value
        // repeats there, and for NaN all seven are NaN.
        float f = static_cast<float>(v);
        for (int k = 0; k < 3; ++k) f = std::nextafter(f, -HUGE_VALF);
        for (int k = 0; k < 7; ++k, f = std::nextafter(f, HUGE_VALF)) elements.push_back(f);
        while (elements.size() < 100) elements.insert(elements.end(), elements.begin(), elements.begin() + 17);
        Fits a;
        ASSERT_TRUE(a.create(static_cast<txint64>(elements.size()), 1, Fits::R4));
        for (size_t i = 0; i < elements.size(); ++i) a.r4data[i] = elements[i];
        for (const Op &op : ops) {
            Fits m;
            ASSERT_TRUE(op.build(m, a, v));
            // Widening a float to double is exact, so the expected value involves no rounding of
            // either side.
            for (size_t i = 0; i < elements.size(); ++i)
                ASSERT_EQ(m.i1data[i], op.cond(static_cast<double>(elements[i]), v) ? 1 : 0)
                    << elements[i] << " " << op.name << " " << v;
        }
    }
}
