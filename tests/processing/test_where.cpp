// Index lists from masks and comparisons, reading through positions,
// extreme elements, slices, intersection and union of lists, and resizing
// with the corner kept.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "Fits.h"
#include "console_sink.h"
#include "index_fixtures.h"

using namespace indexfixtures;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The list as stored I4 values; the list must be a one-axis I4 array.
std::vector<int32_t> listOf(const Fits &f) {
    EXPECT_EQ(f.bitpix, Fits::I4);
    EXPECT_EQ(f.naxis[0], 1);
    return std::vector<int32_t>(f.i4data, f.i4data + f.elementCount);
}

// n1 x n2 (x n3) holding x + 10 y + 100 z at 0-based (x, y, z).
void makeCoordinates(Fits &f, int type, txint64 n1, txint64 n2, txint64 n3 = 1) {
    makeArray(f, type, n1, n2, n3,
              [](txint64 x, txint64 y, txint64 z) { return double(x + 10 * y + 100 * z); });
}

} // namespace

// ---- where ---------------------------------------------------------------------------

TEST(FitsWhere, ListsNonZeroElementsAscendingNaNIncluded) {
    Fits mask, list;
    makeList(mask, Fits::R8, {0, 1, kNaN, 0, 2});
    EXPECT_EQ(Fits::where(list, mask), 3);
    EXPECT_EQ(listOf(list), (std::vector<int32_t>{2, 3, 5}));

    makeList(mask, Fits::R4, {0, 0, 0});
    EXPECT_EQ(Fits::where(list, mask), 0);
    EXPECT_EQ(list.elementCount, 0);
    EXPECT_EQ(list.bitpix, Fits::I4);

    // By physical value: stored 1 with BZERO -1 is 0.
    makeList(mask, Fits::I2, {0, -1, 1}, 1.0, -1.0);
    ASSERT_EQ(mask.i2data[0], 1);
    EXPECT_EQ(Fits::where(list, mask), 2);
    EXPECT_EQ(listOf(list), (std::vector<int32_t>{2, 3}));

    // A 2-D mask is listed in storage order; the list may replace it.
    Fits image;
    makeCoordinates(image, Fits::I1, 3, 2);
    EXPECT_EQ(Fits::where(image, image), 5);
    EXPECT_EQ(listOf(image), (std::vector<int32_t>{2, 3, 4, 5, 6}));

    Fits empty;
    EXPECT_EQ(Fits::where(list, empty), 0);
    EXPECT_EQ(list.elementCount, 0);
}

// Byte masks of every length and density (words of zeros, of all bytes
// set, of any byte values, and mixed ones, with tails) list exactly the
// positions of their nonzero bytes, and a mask with BZERO is read by value.
TEST(FitsWhere, ByteMasksListTheirNonZeroBytes) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 400; ++trial) {
        const txint64 n = static_cast<txint64>(random() % 70);
        const unsigned density = random() % 5; // 0 none ... 4 all
        Fits mask, list;
        ASSERT_TRUE(mask.create(n > 0 ? n : 1, 1, Fits::I1));
        if (n == 0) {
            ASSERT_TRUE(mask.create(0, 1, Fits::I1));
        }
        std::vector<int32_t> want;
        for (txint64 i = 0; i < n; ++i) {
            const bool set = density == 4 || (density > 0 && random() % 4 < density);
            mask.i1data[i] = set ? static_cast<uint8_t>(1 + random() % 255) : 0;
            if (set) want.push_back(static_cast<int32_t>(i + 1));
        }
        EXPECT_EQ(Fits::where(list, mask), static_cast<int>(want.size())) << trial;
        EXPECT_EQ(listOf(list), want) << trial;
    }
    // Stored bytes all nonzero, values 0 but for two.
    Fits shifted, list;
    makeList(shifted, Fits::I1, {0, 1, 0, 0, 0, 0, 0, 0, 0, 2}, 1.0, -1.0);
    ASSERT_EQ(shifted.i1data[0], 1);
    EXPECT_EQ(Fits::where(list, shifted), 2);
    EXPECT_EQ(listOf(list), (std::vector<int32_t>{2, 10}));
}

TEST(FitsWhere, AMaskFromAComparisonGivesIndicesThatAssignmentTakes) {
    Fits a, m, w;
    makeList(a, Fits::R8, {5, 1, 3, 2});
    ASSERT_TRUE(Fits::compareScalarLT(m, a, 3.0));
    ASSERT_EQ(Fits::where(w, m), 2);
    ASSERT_TRUE(a.mulAtIndices(10.0, w));
    EXPECT_EQ(valuesOf(a), (std::vector<double>{5, 10, 3, 20}));
    // Nothing selected: an empty list that later operations accept.
    ASSERT_TRUE(Fits::compareScalarGT(m, a, 100.0));
    ASSERT_EQ(Fits::where(w, m), 0);
    ASSERT_TRUE(a.setAtIndices(7.0, w));
    EXPECT_EQ(valuesOf(a), (std::vector<double>{5, 10, 3, 20}));
    ASSERT_TRUE(Fits::compareScalarEQ(m, w, 0.0));
    EXPECT_EQ(m.elementCount, 1);
    double v = -1;
    EXPECT_EQ(w.indexOfMax(v), 0);
    EXPECT_EQ(v, 0.0);
}

TEST(FitsWhere, CompareOperatorsAreReadAsTabled) {
    struct Case {
        const char *op;
        double value;
        int count;
        std::vector<int32_t> list;
    } cases[] = {
        {"<", 3, 2, {2, 4}},  {"<=", 3, 3, {2, 3, 4}},
        {"=<", 3, 1, {3}},    {"<>", 3, 3, {2, 3, 4}},
        {"==", 3, 1, {3}},    {"!=", 3, 3, {1, 2, 4}},
        {">", 3, 1, {1}},     {">=", 3, 2, {1, 3}},
        {">", 10, 0, {0}},    {"!=", kNaN, 4, {1, 2, 3, 4}},
        {"==", kNaN, 0, {0}}, {"<<<", 2, 1, {2}},
        {">x", 3, 2, {1, 3}},
    };
    Fits source;
    makeList(source, Fits::R8, {5, 1, 3, 2});
    for (const Case &c : cases) {
        Fits list;
        EXPECT_EQ(Fits::whereCompare(list, source, c.op, c.value), c.count) << c.op;
        EXPECT_EQ(listOf(list), c.list) << c.op;
    }
    // Invalid operators: 0, and the result as it was.
    for (const char *op : {"=", "", "!", "a", "?=", "~~", " <"}) {
        Fits list;
        makeList(list, Fits::R4, {42});
        EXPECT_EQ(Fits::whereCompare(list, source, op, 3), 0) << op;
        EXPECT_EQ(list.bitpix, Fits::R4) << op;
        EXPECT_EQ(valuesOf(list), (std::vector<double>{42})) << op;
    }
    Fits list;
    EXPECT_EQ(Fits::whereCompare(list, source, nullptr, 3), 0);
    EXPECT_EQ(Fits::parseCompareOp("=<"), Fits::CompareEQ);
    EXPECT_EQ(Fits::parseCompareOp("<>"), Fits::CompareLE);
    EXPECT_EQ(Fits::parseCompareOp("!"), Fits::CompareInvalid);
}

// ---- Positions, extremes and slices ------------------------------------------------------

TEST(FitsWhere, ExtremesTakeTheFirstAndNeverANaN) {
    Fits a;
    double v = -1;
    makeList(a, Fits::R8, {3, 7, 7, 1});
    EXPECT_EQ(a.indexOfMax(v), 1);
    EXPECT_EQ(v, 7.0);
    EXPECT_EQ(a.indexOfMin(v), 3);
    EXPECT_EQ(v, 1.0);
    makeList(a, Fits::R4, {kNaN, 1, 0});
    EXPECT_EQ(a.indexOfMin(v), 0);
    EXPECT_TRUE(std::isnan(v));
    makeList(a, Fits::R8, {2, kNaN, 9, kNaN});
    EXPECT_EQ(a.indexOfMax(v), 2);
    EXPECT_EQ(v, 9.0);
    makeList(a, Fits::I2, {4, 9}, -1.0, 0.0); // stored -4, -9: values count
    EXPECT_EQ(a.indexOfMax(v), 1);
    EXPECT_EQ(v, 9.0);
    Fits empty;
    v = 5;
    EXPECT_EQ(empty.indexOfMax(v), 0);
    EXPECT_EQ(v, 0.0);
    v = 5;
    EXPECT_EQ(empty.indexOfMin(v), 0);
    EXPECT_EQ(v, 0.0);
}

TEST(FitsWhere, GatherReadsZeroBasedPositionsOfAnI4List) {
    Fits source, positions, result;
    makeList(source, Fits::I2, {10, 20, 30});
    makeList(positions, Fits::I4, {0, 2, 5, -1});
    EXPECT_EQ(Fits::gatherValues(result, source, positions), 4);
    EXPECT_EQ(result.bitpix, Fits::R8);
    EXPECT_EQ(valuesOf(result), (std::vector<double>{10, 30, 0, 0}));

    // Positions of another type are refused and the result stays.
    Fits floats;
    makeList(floats, Fits::R4, {0, 1});
    EXPECT_EQ(Fits::gatherValues(result, source, floats), 0);
    EXPECT_EQ(valuesOf(result), (std::vector<double>{10, 30, 0, 0}));

    // An empty list succeeds with an empty result.
    Fits none;
    ASSERT_TRUE(none.create(0, 1, Fits::I4));
    EXPECT_NE(Fits::gatherValues(result, source, none), 0);
    EXPECT_EQ(result.elementCount, 0);

    // The result may be the source.
    EXPECT_EQ(Fits::gatherValues(source, source, positions), 4);
    EXPECT_EQ(valuesOf(source), (std::vector<double>{10, 30, 0, 0}));
}

TEST(FitsWhere, SlicesCopyStoredElementsWithinTheArrayOnly) {
    Fits a, s;
    makeList(a, Fits::I2, {1, 2, 3, 4, 5}, 2.0, 1.0); // stored 0, 0, 1, 1, 2
    ASSERT_TRUE(a.extractSlice(s, 2, 4));
    EXPECT_EQ(s.bitpix, Fits::I2);
    EXPECT_EQ(s.bscale, 1.0);
    EXPECT_EQ(valuesOf(s), (std::vector<double>{1, 1, 2}));
    ASSERT_TRUE(a.extractSlice(s, 4, 4));
    EXPECT_EQ(s.elementCount, 1);

    Fits c;
    ASSERT_TRUE(c.create(3, 1, Fits::C16));
    for (int i = 0; i < 6; ++i) c.r8data[i] = i;
    ASSERT_TRUE(c.extractSlice(s, 1, 2));
    EXPECT_EQ(s.bitpix, Fits::C16);
    EXPECT_EQ(std::vector<double>(s.r8data, s.r8data + 4), (std::vector<double>{2, 3, 4, 5}));
    ASSERT_TRUE(c.extractSlice(c, 2, 2));
    EXPECT_EQ(std::vector<double>(c.r8data, c.r8data + 2), (std::vector<double>{4, 5}));

    const std::pair<txint64, txint64> refused[] = {{-1, 2}, {3, 2}, {0, 5}, {5, 5}};
    for (const auto &r : refused) {
        makeList(s, Fits::R4, {42});
        EXPECT_FALSE(a.extractSlice(s, r.first, r.second)) << r.first << ".." << r.second;
        EXPECT_EQ(valuesOf(s), (std::vector<double>{42}));
    }
}

// ---- Intersection and union ----------------------------------------------------------------

TEST(FitsWhere, IntersectionKeepsRepeatsAndUnionIsOrdered) {
    Fits a, b;
    makeList(a, Fits::I4, {4, 2, 9});
    makeList(b, Fits::I4, {9, 4, 4});
    ASSERT_TRUE(Fits::intersectIndices(a, b));
    EXPECT_EQ(listOf(a), (std::vector<int32_t>{4, 4, 9}));

    makeList(a, Fits::I4, {5, 1});
    makeList(b, Fits::I4, {3, 5});
    ASSERT_TRUE(Fits::uniteIndices(a, b));
    EXPECT_EQ(listOf(a), (std::vector<int32_t>{1, 3, 5}));

    makeList(a, Fits::I4, {7, 7, 2});
    makeList(b, Fits::I4, {8, 8, 2});
    ASSERT_TRUE(Fits::uniteIndices(a, b));
    EXPECT_EQ(listOf(a), (std::vector<int32_t>{2, 7, 7, 8, 8}));

    // Nothing in common: an empty list.
    makeList(a, Fits::I4, {1, 2});
    makeList(b, Fits::I4, {3});
    ASSERT_TRUE(Fits::intersectIndices(a, b));
    EXPECT_EQ(a.elementCount, 0);
    ASSERT_TRUE(Fits::uniteIndices(a, b));
    EXPECT_EQ(listOf(a), (std::vector<int32_t>{3}));

    // With itself.
    makeList(a, Fits::I4, {2, 1});
    ASSERT_TRUE(Fits::intersectIndices(a, a));
    EXPECT_EQ(listOf(a), (std::vector<int32_t>{2, 1}));

    // Only I4 lists.
    Fits r4;
    makeList(r4, Fits::R4, {1, 2});
    makeList(a, Fits::I4, {1, 2});
    EXPECT_FALSE(Fits::intersectIndices(a, r4));
    EXPECT_FALSE(Fits::uniteIndices(r4, a));
    EXPECT_EQ(listOf(a), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(r4.bitpix, Fits::R4);
}

// ---- Resizing with the corner kept -------------------------------------------------------------

TEST(FitsResize, TheCornerIsKeptAndNewElementsAreStoredZero) {
    Fits a;
    makeCoordinates(a, Fits::R4, 4, 4);
    ASSERT_TRUE(a.resize(6, -1, -1));
    EXPECT_EQ(a.naxis[0], 2);
    EXPECT_EQ(a.naxis[1], 6);
    EXPECT_EQ(a.naxis[2], 4);
    for (txint64 y = 0; y < 4; ++y)
        for (txint64 x = 0; x < 6; ++x)
            EXPECT_EQ(a.r4data[x + 6 * y], x < 4 ? float(x + 10 * y) : 0.0f) << x << "," << y;

    makeCoordinates(a, Fits::R4, 4, 4);
    ASSERT_TRUE(a.resize(2, 2, -1));
    EXPECT_EQ(valuesOf(a), (std::vector<double>{0, 1, 10, 11}));

    makeCoordinates(a, Fits::R4, 4, 4);
    const float *before = a.r4data;
    ASSERT_TRUE(a.resize(4, 4, 1));
    EXPECT_EQ(a.r4data, before);

    Fits list;
    makeList(list, Fits::I4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(list.resize(3, 1, 1));
    EXPECT_EQ(list.naxis[0], 1);
    EXPECT_EQ(valuesOf(list), (std::vector<double>{1, 2, 3}));
}

TEST(FitsResize, CubesLoseOrKeepPlanesAndScaledIntegersReadZero) {
    Fits cube;
    makeCoordinates(cube, Fits::I2, 5, 5, 4);
    ASSERT_TRUE(cube.resize(5, 5, 2));
    EXPECT_EQ(cube.naxis[0], 3);
    EXPECT_EQ(cube.elementCount, 50);
    EXPECT_EQ(cube.valueAt(49), 144.0);
    ASSERT_TRUE(cube.resize(5, 5, 1));
    EXPECT_EQ(cube.naxis[0], 2);
    EXPECT_EQ(cube.valueAt(24), 44.0);

    Fits scaled;
    makeList(scaled, Fits::I2, {101, 102}, 1.0, 100.0);
    ASSERT_TRUE(scaled.resize(4, -1, -1));
    EXPECT_EQ(scaled.bzero, 100.0);
    // New elements read 0 (stored -BZERO), not BZERO.
    EXPECT_EQ(valuesOf(scaled), (std::vector<double>{101, 102, 0, 0}));

    ASSERT_TRUE(scaled.resize(0, -1, -1));
    EXPECT_EQ(scaled.elementCount, 0);
    // An empty array grows with nothing to copy.
    ASSERT_TRUE(scaled.resize(3, 1, 1));
    EXPECT_EQ(valuesOf(scaled), (std::vector<double>{0, 0, 0}));
}

// Disabled until Fits::resize refuses a first length below -1 (it hands it
// to create, which makes the array empty); enable it with that change.
TEST(FitsResize, AFirstLengthBelowMinusOneIsRefused) {
    Fits a;
    makeCoordinates(a, Fits::R4, 4, 4);
    CapturedConsole console;
    EXPECT_FALSE(a.resize(-5, 4, -1));
    EXPECT_EQ(console.texts(), QStringList{QString("resize: invalid length -5")});
    ASSERT_EQ(a.elementCount, 16);
    EXPECT_EQ(a.naxis[1], 4);
    EXPECT_EQ(a.r4data[15], 33.0f);
}
