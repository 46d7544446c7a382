// Element access and whole-array helpers of Fits: indices, values, storing,
// clipping, reciprocal, filling, the float copy and the sort order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "Fits.h"

namespace {

// NaN compares unequal to itself, so a result that may be NaN has to be tested with std::isnan,
// not with EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A one-axis array of the type holding the stored values (both parts for
// C16, from consecutive pairs).
void makeArray(Fits &f, int type, const std::vector<double> &stored, double bscale = 1,
               double bzero = 0) {
    // For C16 two stored numbers make one element, so {1, 2, 3, 4} gives n = 2, and an odd last
    // number would be dropped.
    const txint64 n = type == Fits::C16 ? stored.size() / 2 : stored.size();
    // ASSERT leaves only this helper. The calling test goes on, with the failure recorded.
    ASSERT_TRUE(f.create(n, 1, type));
    for (txint64 i = 0; i < n; ++i) {
        // The casts need values that fit the type: converting an out-of-range double to an integer
        // is undefined in C++. Conversion of such values is tested through setValue instead.
        switch (type) {
        case Fits::I1:
            f.i1data[i] = static_cast<uint8_t>(stored[i]);
            break;
        case Fits::I2:
            f.i2data[i] = static_cast<int16_t>(stored[i]);
            break;
        case Fits::I4:
            f.i4data[i] = static_cast<int32_t>(stored[i]);
            break;
        case Fits::R4:
            f.r4data[i] = static_cast<float>(stored[i]);
            break;
        case Fits::R8:
            f.r8data[i] = stored[i];
            break;
        case Fits::C16:
            f.cdata[i].set(stored[2 * i], stored[2 * i + 1]);
            break;
        }
    }
    // Set after storing, so `stored` holds raw numbers and the scaling acts only when they are
    // read: a stored 5 with bscale 2 and bzero 10 reads as 20.
    f.bscale = bscale;
    f.bzero = bzero;
}

// Gives what valueAt reports, that is scaled numbers, and moduli for C16. Tests of the raw storage
// read the typed data pointers instead.
std::vector<double> valuesOf(const Fits &f) {
    std::vector<double> v;
    for (txint64 i = 0; i < f.elementCount; ++i) v.push_back(f.valueAt(i));
    return v;
}

// Reads i4data directly, so the array must be I4, as sortIndex leaves its result. An array without
// elements gives an empty vector.
std::vector<int> indicesOf(const Fits &f) {
    return std::vector<int>(f.i4data, f.i4data + f.elementCount);
}

// Equal as numbers, NaN equal to NaN.
void expectSameValues(const std::vector<double> &got, const std::vector<double> &want) {
    // Has to stop here on a mismatch, because the loop indexes `want` by the size of `got`.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << "element " << i;
        } else {
            // Allows a difference of 4 units in the last place and takes -0.0 as equal to 0.0. An
            // unexpected NaN in `got` fails here, since it equals nothing.
            EXPECT_DOUBLE_EQ(got[i], want[i]) << "element " << i;
        }
    }
}

} // namespace

TEST(FitsAccess, IndicesOnA4x3Array) {
    Fits f;
    ASSERT_TRUE(f.create(4, 3, Fits::R4));
    // On a 4x3 array the 0-based index is x + 4 * y, so (3, 2, 0) gives 3 + 8 = 11, and the
    // 1-based (4, 3, 1) names the same element. A position off any axis gives 0, which is also the
    // index of the first element, so callers can't tell the two apart by the result.
    struct Case {
        bool oneBased;
        txint64 x, y, z, index;
    } cases[] = {
        {false, 3, 2, 0, 11}, {false, 4, 0, 0, 0}, {false, 0, 0, 1, 0}, {false, -1, 0, 0, 0},
        {false, 1, 1, 0, 5},  {true, 4, 3, 1, 11}, {true, 0, 1, 1, 0},  {true, 1, 1, 1, 0},
        {true, 2, 2, 1, 5},   {true, 1, 4, 1, 0},  {true, 1, 1, 2, 0},
    };
    for (const Case &c : cases) {
        const txint64 got = c.oneBased ? f.pixelIndex1(c.x, c.y, c.z) : f.pixelIndex(c.x, c.y, c.z);
        EXPECT_EQ(got, c.index) << (c.oneBased ? "1-based " : "0-based ") << c.x << "," << c.y
                                << "," << c.z;
    }
}

// With bscale 2 and bzero 10 the stored 5 and -3 read as 20 and 4. Outside the array the result is
// a plain 0, not bzero, and an array that was never created behaves the same way. The C16 element
// 3 + 4i reads as its modulus 5.
TEST(FitsAccess, ValuesAreScaledOrModuliAndZeroOutside) {
    Fits i2, c16, empty, i1;
    makeArray(i2, Fits::I2, {5, -3}, 2, 10);
    makeArray(c16, Fits::C16, {3, 4});
    makeArray(i1, Fits::I1, {250});
    EXPECT_EQ(i2.valueAt(0), 20.0);
    EXPECT_EQ(i2.valueAt(1), 4.0);
    EXPECT_EQ(i2.valueAt(-1), 0.0);
    EXPECT_EQ(i2.valueAt(2), 0.0);
    EXPECT_EQ(c16.valueAt(0), 5.0);
    EXPECT_EQ(i1.valueAt(0), 250.0); // unsigned
    EXPECT_EQ(empty.valueAt(0), 0.0);
}

// The stored number is (value - bzero) / bscale, cut toward zero for integer types: (10 - 1) / 2 =
// 4.5 becomes 4. Too large values keep their low bits: 300.7 becomes 300 - 256 = 44 in I1, and 3e9
// becomes 3e9 - 2^32 in I4. NaN and -1e300 end as 0.
TEST(FitsAccess, SetValueConvertsLikeSetType) {
    struct Case {
        int type;
        double bscale, bzero, value, stored;
    } cases[] = {
        {Fits::I2, 2, 1, 10.0, 4},     {Fits::I2, 1, 0, kNaN, 0},
        {Fits::I2, 1, 0, 1e10, -7168}, {Fits::I1, 1, 0, 300.7, 44},
        {Fits::I1, 1, 0, -1, 255},     {Fits::I4, 1, 0, 3e9, -1294967296},
        {Fits::I4, 1, 0, -1e300, 0},   {Fits::R4, 1, 0, 0.1, 0.1f},
        {Fits::R8, 1, 0, 0.1, 0.1},    {Fits::I2, 0.5, 100, 101, 2},
    };
    for (const Case &c : cases) {
        Fits f;
        makeArray(f, c.type, {7, 7});
        f.bscale = c.bscale;
        f.bzero = c.bzero;
        // Positions are 1-based here, so x = 2 is element 1, the one read back below.
        EXPECT_TRUE(f.setValue(c.value, 2, 1, 1));
        double stored = 0;
        switch (c.type) {
        case Fits::I1:
            stored = f.i1data[1];
            break;
        case Fits::I2:
            stored = f.i2data[1];
            break;
        case Fits::I4:
            stored = f.i4data[1];
            break;
        case Fits::R4:
            stored = f.r4data[1];
            break;
        case Fits::R8:
            stored = f.r8data[1];
            break;
        }
        EXPECT_EQ(stored, c.stored) << "type " << c.type << " value " << c.value;
        // A store must fit the value to the scaling and leave the scaling alone, or the other
        // elements would change their values.
        EXPECT_EQ(f.bscale, c.bscale);
        EXPECT_EQ(f.bzero, c.bzero);
    }
    // A real value stored in a complex element also clears the imaginary part, here the old 2.
    Fits c16;
    makeArray(c16, Fits::C16, {1, 2});
    EXPECT_TRUE(c16.setValue(6, 1, 1, 1));
    EXPECT_EQ(c16.cdata[0].real(), 6);
    EXPECT_EQ(c16.cdata[0].imag(), 0);
}

TEST(FitsAccess, SetValueOutsideStoresNothing) {
    Fits f;
    ASSERT_TRUE(f.create(4, 3, Fits::I2));
    // Every element is distinct and none is 99, so a stray store shows wherever it lands,
    // including element 0, the index that pixelIndex1 gives for outside positions.
    for (txint64 i = 0; i < 12; ++i) f.i2data[i] = static_cast<int16_t>(i + 1);
    // Each triple breaks just one coordinate, below or above its range.
    const int outside[][3] = {{0, 1, 1}, {5, 1, 1}, {1, 0, 1}, {1, 4, 1}, {1, 1, 2}, {1, 1, 0}};
    for (const auto &c : outside) EXPECT_FALSE(f.setValue(99, c[0], c[1], c[2]));
    for (txint64 i = 0; i < 12; ++i) EXPECT_EQ(f.i2data[i], i + 1);
}

TEST(FitsAccess, CopyAndSwapMoveWholeElements) {
    Fits c;
    makeArray(c, Fits::C16, {1, 2, 3, 4, 5, 6});
    c.swapElements(0, 2);
    // The arguments are target, then source. After the swap the elements are (5,6), (3,4), (1,2),
    // and the copy turns element 1 into (5,6).
    c.copyElement(1, 0);
    EXPECT_EQ(c.cdata[0].real(), 5);
    EXPECT_EQ(c.cdata[0].imag(), 6);
    EXPECT_EQ(c.cdata[1].imag(), 6);
    EXPECT_EQ(c.cdata[2].real(), 1);
    EXPECT_EQ(c.cdata[2].imag(), 2);
    Fits b;
    makeArray(b, Fits::I1, {1, 2});
    b.swapElements(0, 1);
    EXPECT_EQ(b.i1data[0], 2);
    EXPECT_EQ(b.i1data[1], 1);
}

TEST(FitsAccess, WholeArrayHelpers) {
    // With low above high, clip(lo, hi) applies only the lower limit, and equal limits change
    // nothing. With a third argument, clip replaces everything inside the band, ends included, and
    // takes the limits in either order. The reciprocal of 0 stays 0, and so does that of 1e-31.
    // 16777217 is 2^24 + 1, the first integer a float can't hold, so it shows whether I4 data
    // passed through R4.
    struct Case {
        const char *what;
        int type;
        std::vector<double> stored;
        int op; // 0 clip(lo, hi), 1 clip(lo, hi, v), 2 reciprocal
        double lo, hi, v;
        int resultType;
        std::vector<double> result; // stored result (pairs for C16)
    } cases[] = {
        {"clip to limits", Fits::I2, {-5, 5, 15}, 0, 0, 10, 0, Fits::R4, {0, 5, 10}},
        {"low > high raises only", Fits::I2, {-5, 5, 15}, 0, 10, 0, 0, Fits::R4, {10, 10, 15}},
        {"low > high in R8", Fits::R8, {-5, 5, 15}, 0, 10, 0, 0, Fits::R8, {10, 10, 15}},
        {"low == high", Fits::R8, {-5, 5, 15}, 0, 3, 3, 0, Fits::R8, {-5, 5, 15}},
        {"R8 clipped in double",
         Fits::R8,
         {0.1, 0.30000000000000004},
         0,
         0,
         0.3,
         0,
         Fits::R8,
         {0.1, 0.3}},
        {"NaN stays", Fits::R4, {kNaN, 20}, 0, 0, 10, 0, Fits::R4, {kNaN, 10}},
        {"C16 stays", Fits::C16, {20, 1, -3, 4}, 0, 0, 10, 0, Fits::C16, {20, 1, -3, 4}},
        {"band", Fits::R4, {-5, 0, 5, 10, 15}, 1, 0, 10, -1, Fits::R4, {-5, -1, -1, -1, 15}},
        {"band reversed",
         Fits::R4,
         {-5, 0, 5, 10, 15},
         1,
         10,
         0,
         -1,
         Fits::R4,
         {-5, -1, -1, -1, 15}},
        {"band of integers",
         Fits::I2,
         {-5, 0, 5, 10, 15},
         1,
         10,
         0,
         -1,
         Fits::R4,
         {-5, -1, -1, -1, 15}},
        // 32-bit integers become R8, which keeps every one of them.
        {"band of 32-bit integers",
         Fits::I4,
         {-2147483647, 0, 5, 10, 2147483646},
         1,
         10,
         0,
         -1,
         Fits::R8,
         {-2147483647, -1, -1, -1, 2147483646}},
        {"limits of 32-bit integers", Fits::I4, {16777217, 3}, 0, 0, 2e9, 0, Fits::R8, {16777217, 3}},
        {"band NaN and C16", Fits::R8, {kNaN, 3}, 1, 0, 10, 1, Fits::R8, {kNaN, 1}},
        {"reciprocal", Fits::R4, {2, 0, 1e-31, -4}, 2, 0, 0, 0, Fits::R4, {0.5, 0, 0, -0.25}},
        {"reciprocal of integers", Fits::I2, {4, 0}, 2, 0, 0, 0, Fits::R4, {0.25, 0}},
        {"reciprocal C16",
         Fits::C16,
         {0, 0, 0, 2, 1, 1},
         2,
         0,
         0,
         0,
         Fits::C16,
         {0, 0, 0, -0.5, 0.5, -0.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fits f;
        makeArray(f, c.type, c.stored);
        if (c.op == 0) {
            EXPECT_TRUE(f.clip(c.lo, c.hi));
        } else if (c.op == 1) {
            EXPECT_TRUE(f.clip(c.lo, c.hi, c.v));
        } else {
            f.reciprocal();
        }
        EXPECT_EQ(f.bitpix, c.resultType);
        std::vector<double> got;
        for (txint64 i = 0; i < f.elementCount; ++i) {
            // Both parts are read as stored, because valueAt would give only the modulus and hide
            // a wrong sign or a swapped part.
            if (f.bitpix == Fits::C16) {
                got.push_back(f.cdata[i].real());
                got.push_back(f.cdata[i].imag());
            } else {
                // Any type other than R4 is read as R8 here, so a new case must end in R4, R8 or
                // C16.
                got.push_back(f.bitpix == Fits::R4 ? f.r4data[i] : f.r8data[i]);
            }
        }
        std::vector<double> want = c.result;
        // The results are floats widened to double, so the expected numbers take the same
        // rounding. Otherwise 0.1 would differ from 0.1f by far more than the comparison allows.
        if (c.resultType == Fits::R4)
            for (double &w : want) w = static_cast<float>(w);
        expectSameValues(got, want);
    }
}

// 70000 doesn't fit in 16 bits, so fill stores zeros and puts the value in bzero, with bscale back
// at 1: 1 * 0 + 70000. A C16 array turns into R8, and its two elements then take 2 * 8 = 16 bytes.
TEST(FitsAccess, FillKeepsIntegerTypesExact) {
    Fits i2;
    makeArray(i2, Fits::I2, {1, 2, 3}, 3, 4);
    ASSERT_TRUE(i2.fill(70000));
    EXPECT_EQ(i2.bitpix, Fits::I2);
    EXPECT_EQ(i2.bscale, 1);
    EXPECT_EQ(i2.bzero, 70000);
    for (txint64 i = 0; i < 3; ++i) {
        EXPECT_EQ(i2.i2data[i], 0);
        EXPECT_EQ(i2.valueAt(i), 70000);
    }
    Fits c;
    makeArray(c, Fits::C16, {1, 2, 3, 4});
    ASSERT_TRUE(c.fill(2.5));
    EXPECT_EQ(c.bitpix, Fits::R8);
    EXPECT_EQ(c.allocatedBytes, 16);
    expectSameValues(valuesOf(c), {2.5, 2.5});
    Fits r4;
    makeArray(r4, Fits::R4, {1, 2});
    ASSERT_TRUE(r4.fill(0.1));
    EXPECT_EQ(r4.r4data[1], 0.1f);
}

TEST(FitsAccess, FloatArray) {
    Fits r4;
    makeArray(r4, Fits::R4, {1, 2});
    // An R4 array hands out its own storage, which the caller must not free.
    EXPECT_EQ(r4.floatArray(), r4.r4data);

    Fits i1, c, r8;
    makeArray(i1, Fits::I1, {1, 2, 3}, 0.5);
    makeArray(c, Fits::C16, {3, 4});
    makeArray(r8, Fits::R8, {0.1});
    struct Case {
        const Fits *array;
        std::vector<float> want;
    } cases[] = {{&i1, {0.5f, 1.0f, 1.5f}}, {&c, {5.0f}}, {&r8, {0.1f}}};
    for (const Case &k : cases) {
        // For other types the result is a new buffer holding scaled values or moduli. The caller
        // owns it and releases it with std::free.
        float *p = k.array->floatArray();
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p, k.array->r4data);
        EXPECT_EQ(std::vector<float>(p, p + k.want.size()), k.want);
        std::free(p);
    }
}

// Indices are 1-based, NaN comes last in ascending order, and ties, with 0.0 and -0.0 counted as
// equal, keep their storage order. The R8 and I4 rows hold neighbours that a float can't tell
// apart, so keys cut to float would fail.
TEST(FitsAccess, SortOrder) {
    struct Case {
        int type;
        std::vector<double> stored;
        bool descending;
        std::vector<int> want;
    } cases[] = {
        {Fits::R4, {3, 1, 2}, false, {2, 3, 1}},
        {Fits::R4, {3, 1, 2}, true, {1, 3, 2}},
        {Fits::R4, {1, kNaN, 0}, false, {3, 1, 2}},
        {Fits::R8, {2460000.3, 2460000.1, 2460000.2}, false, {2, 3, 1}},
        {Fits::I4, {16777217, 16777216}, false, {2, 1}},
        {Fits::C16, {2, 9, 1, 0}, false, {2, 1}},
        {Fits::I2, {1, 2, 3}, false, {3, 2, 1}}, // bscale -1 below
        {Fits::R8, {0.0, -0.0, -1, 0.0}, false, {3, 1, 2, 4}},
        {Fits::R4, {}, false, {}},
    };
    for (const Case &c : cases) {
        Fits src, idx;
        // The scale of -1 turns 1, 2, 3 into -1, -2, -3, so the order must follow the scaled
        // values and not the stored ones.
        makeArray(src, c.type, c.stored, c.type == Fits::I2 ? -1 : 1);
        ASSERT_TRUE(sortIndex(idx, src, c.descending));
        EXPECT_EQ(idx.bitpix, Fits::I4);
        EXPECT_EQ(idx.naxis[0], 1);
        EXPECT_EQ(idx.elementCount, static_cast<txint64>(c.want.size()));
        EXPECT_EQ(indicesOf(idx), c.want) << "type " << c.type;
    }
}

// The radix order against a stable sort on the double keys, on data with
// many ties, both signs, infinities and NaN of either sign.
TEST(FitsAccess, SortOrderMatchesStableSort) {
    // A fixed seed gives the same data on every run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    for (int type : {Fits::R4, Fits::R8, Fits::I2}) {
        const txint64 n = 20000;
        Fits src, idx;
        ASSERT_TRUE(src.create(n, 1, type));
        std::vector<double> keys(n);
        for (txint64 i = 0; i < n; ++i) {
            double v = std::ldexp(static_cast<double>(rng() % 2001) - 1000.0,
                                  static_cast<int>(rng() % 60) - 30);
            if (rng() % 50 == 0) v = (rng() % 2 ? 1 : -1) * std::numeric_limits<double>::infinity();
            if (rng() % 50 == 0) v = rng() % 2 ? kNaN : -kNaN;
            if (type == Fits::R4) src.r4data[i] = static_cast<float>(v);
            if (type == Fits::R8) src.r8data[i] = v;
            // Only 200 different values over 20000 elements, which makes long runs of ties.
            if (type == Fits::I2) src.i2data[i] = static_cast<int16_t>(rng() % 200) - 100;
            keys[i] = src.valueAt(i);
        }
        if (type == Fits::I2) src.bscale = 0.5;
        // Taken after bscale is set, so that the keys are the values sortIndex will see.
        for (txint64 i = 0; i < n; ++i) keys[i] = src.valueAt(i);
        std::vector<int> want(n);
        std::iota(want.begin(), want.end(), 1);
        // Puts NaN after every number and treats all NaN as equal. A plain < would break the
        // strict weak ordering that std::stable_sort requires.
        std::stable_sort(want.begin(), want.end(), [&](int a, int b) {
            const double ka = keys[a - 1], kb = keys[b - 1];
            if (std::isnan(kb)) return !std::isnan(ka);
            return !std::isnan(ka) && ka < kb;
        });
        ASSERT_TRUE(sortIndex(idx, src, false));
        EXPECT_EQ(indicesOf(idx), want) << "type " << type;
        ASSERT_TRUE(sortIndex(idx, src, true));
        // Descending order is the exact reverse of the ascending one, so ties run from the last
        // stored to the first. A stable descending sort would not match.
        std::reverse(want.begin(), want.end());
        EXPECT_EQ(indicesOf(idx), want) << "type " << type << " descending";
    }
}

TEST(FitsAccess, SortIndexIntoItsOwnSource) {
    Fits a;
    makeArray(a, Fits::R4, {3, 1, 2});
    // The result replaces its own source, so the keys must be read before the R4 array is turned
    // into I4.
    ASSERT_TRUE(sortIndex(a, a, false));
    EXPECT_EQ(a.bitpix, Fits::I4);
    EXPECT_EQ(indicesOf(a), (std::vector<int>{2, 3, 1}));
}

TEST(FitsAccess, ElementReference) {
    Fits f;
    ASSERT_TRUE(f.create(2, 2, Fits::I2));
    f.bscale = 2;
    // Positions are 0-based here: (1, 1, 0) in a 2x2 array is element 1 + 2 * 1 = 3.
    Fits::FitsElementRef ref(f, 1, 1, 0);
    // Assignment goes through the scaling: 9 / 2 = 4.5 is stored as 4, and so reads back as 8.
    ref = 9.0;
    EXPECT_EQ(f.i2data[3], 4);
    EXPECT_EQ(static_cast<double>(ref), 8.0);
    f.i2data[0] = 5;
    EXPECT_EQ(static_cast<double>(Fits::FitsElementRef(f, 5, 0, 0)), 10.0); // outside: element 0
}
