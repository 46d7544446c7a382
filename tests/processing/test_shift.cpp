// Whole-pixel shifts: zero fill, cyclic (against np.roll), the two-axis
// entry with its modes, and reassembly (against np.fft.ifftshift).
#include <gtest/gtest.h>

#include <vector>

#include "Fits.h"
#include "numpy_peer.h"

namespace {

Fits line4(bool withWcs) {
    Fits f;
    f.create(4, 1, Fits::R4);
    for (int i = 0; i < 4; ++i) f.r4data[i] = static_cast<float>(i + 1);
    if (withWcs) {
        f.setFloatKey("CRPIX1", 2.0);
        f.setFloatKey("CRVAL1", 100.0);
    }
    return f;
}

// Reads through r4data, so the array must be of type R4.
std::vector<float> values(const Fits &f) { return std::vector<float>(f.r4data, f.r4data + f.elementCount); }

// The result of getFloatKey is not checked: v starts at -999, which no test expects, so a lookup
// that leaves it alone fails the comparison.
double key(const Fits &f, const char *name) {
    double v = -999;
    f.getFloatKey(name, v);
    return v;
}

} // namespace

TEST(FitsShift, LineOfFourTable) {
    // CRPIX1 starts at 2 and moves by the full d, even where the pixels move by d modulo 4: wrap
    // by 5 gives the pixels of a wrap by 1 but CRPIX1 = 7, and wrap by -9 those of -1 but CRPIX1 =
    // 2 - 9 = -7. The exception is ishift by 4, the whole length, which clears the line and leaves
    // CRPIX1 at 2.
    struct Case {
        bool cyclic;
        int d;
        std::vector<float> want;
        double crpix; // CRPIX1 afterwards
    } cases[] = {
        {false, 1, {0, 1, 2, 3}, 3},  {false, -1, {2, 3, 4, 0}, 1}, {false, 3, {0, 0, 0, 1}, 5},
        {false, 4, {0, 0, 0, 0}, 2},  {true, 1, {4, 1, 2, 3}, 3},   {true, -1, {2, 3, 4, 1}, 1},
        {true, 5, {4, 1, 2, 3}, 7},   {true, -9, {2, 3, 4, 1}, -7},
    };
    for (const Case &c : cases) {
        Fits f = line4(true);
        const std::string header(f.getHeader(), static_cast<size_t>(f.headerLength));
        ASSERT_TRUE(c.cyclic ? f.wrap(c.d, 0, 0) : f.ishift(c.d, 0, 0));
        EXPECT_EQ(values(f), c.want) << (c.cyclic ? "wrap " : "ishift ") << c.d;
        EXPECT_EQ(key(f, "CRPIX1"), c.crpix) << c.d;
        // A shift that empties the line must leave the entire header byte for byte, not just
        // CRPIX1.
        if (!c.cyclic && c.d == 4) {
            EXPECT_EQ(std::string(f.getHeader(), static_cast<size_t>(f.headerLength)), header);
        }
    }
    // Without world coordinates no key is written.
    Fits plain = line4(false);
    ASSERT_TRUE(plain.wrap(1, 0, 0));
    EXPECT_FALSE(plain.findCard("CRPIX1"));
}

TEST(FitsShift, WrapOfACubeEqualsRoll) {
    // Both triples hold shifts longer than their axis, in either direction: -20 on length 17
    // equals 14, -13 on length 12 equals 11, and 11 on length 5 equals 1.
    for (const std::vector<int> &d : {std::vector<int>{-20, 3, 7}, std::vector<int>{0, -13, 11}}) {
        for (int type : {Fits::I2, Fits::C16}) {
            Fits f;
            ASSERT_TRUE(f.create(17, 12, 5, type));
            fillRandom(f, 5);
            const char *dtype = type == Fits::I2 ? "'i2'" : "'c16'";
            // The first Fits axis varies fastest, so numpy sees the shape reversed as (5, 12, 17)
            // and the shifts are passed in the order d[2], d[1], d[0].
            const std::vector<double> want = numpyValues(
                std::string("a = np.fromfile(IN[0], ") + dtype + ").reshape(5, 12, 17)\n" +
                    "r = np.roll(a, (" + std::to_string(d[2]) + ", " + std::to_string(d[1]) +
                    ", " + std::to_string(d[0]) + "), (0, 1, 2))\n" +
                    "(r.astype('f8') if r.dtype == np.int16 else r.view('f8')).ravel().tofile(OUT)",
                {rawElements(f)});
            ASSERT_FALSE(want.empty());
            ASSERT_TRUE(f.wrap(d[0], d[1], d[2]));
            for (size_t i = 0; i < want.size(); ++i) {
                // A C16 element is compared as two doubles, real then imaginary, so want holds
                // 2040 values for the 1020 elements.
                const double got = type == Fits::I2 ? f.i2data[i] : f.r8data[i];
                ASSERT_EQ(got, want[i]) << "element " << i << " type " << type;
            }
        }
    }
}

TEST(FitsShift, ZeroFillModesAndScaledIntegers) {
    // Mode 2 beyond the axis clears and still moves CRPIX1 by dx.
    Fits f;
    ASSERT_TRUE(f.create(6, 4, Fits::R4));
    fillRandom(f, 6);
    f.setFloatKey("CRPIX1", 3.0);
    f.setFloatKey("CRPIX2", 2.0);
    ASSERT_TRUE(f.shiftPixels(7, 0, Fits::ShiftZeroFill));
    for (int i = 0; i < 24; ++i) EXPECT_EQ(f.r4data[i], 0.0f);
    EXPECT_EQ(key(f, "CRPIX1"), 10.0);
    // dx = NAXIS1 empties every pixel through the ordinary passes.
    fillRandom(f, 6);
    // The refill is needed because the previous shift left only zeros, which would pass here
    // without any work done.
    ASSERT_TRUE(f.shiftPixels(6, 0, Fits::ShiftZeroFill));
    for (int i = 0; i < 24; ++i) EXPECT_EQ(f.r4data[i], 0.0f);

    // Mode 0 moves only the reference pixels.
    Fits g;
    ASSERT_TRUE(g.create(6, 4, Fits::R4));
    fillRandom(g, 7);
    g.setFloatKey("CRPIX1", 3.0);
    g.setFloatKey("CRPIX2", 2.0);
    const std::string before = rawElements(g);
    // The reference pixel moves with the signs of the shift: 3 + 2 = 5 and 2 - 1 = 1.
    ASSERT_TRUE(g.shiftPixels(2, -1, Fits::ShiftWorldOnly));
    EXPECT_EQ(rawElements(g), before);
    EXPECT_EQ(key(g, "CRPIX1"), 5.0);
    EXPECT_EQ(key(g, "CRPIX2"), 1.0);

    // Mode 2 by (1, -1) of a 3 x 3 ramp.
    Fits r;
    ASSERT_TRUE(r.create(3, 3, 2, Fits::R8));
    for (int i = 0; i < 18; ++i) r.r8data[i] = i + 1;
    ASSERT_TRUE(r.shiftPixels(1, -1, Fits::ShiftZeroFill));
    // The pixel at (x, y) comes from (x - 1, y + 1): the first row takes 4 5 from the second
    // behind a vacated 0, and the last row has no source.
    const double want[9] = {0, 4, 5, 0, 7, 8, 0, 0, 0};
    // The second plane holds the same ramp plus 9. A 0 in want marks a vacated pixel, which stays
    // 0 in both planes; the ramp starts at 1 so that no moved value looks like one.
    for (int z = 0; z < 2; ++z)
        for (int i = 0; i < 9; ++i) EXPECT_EQ(r.r8data[9 * z + i], want[i] ? want[i] + 9 * z : 0) << i;

    // I2 with BZERO 32768 (unsigned 16-bit data): the vacated pixels read 0
    // after both zero-filling shifts.
    for (bool pixels : {false, true}) {
        Fits s;
        ASSERT_TRUE(s.create(4, 3, Fits::I2));
        s.bzero = 32768.0;
        for (int i = 0; i < 12; ++i) s.i2data[i] = static_cast<int16_t>(i - 20);
        // By (1, 1), the first row and first column are vacated, here elements 0, 1 and 4, and
        // element 5 receives the former element 0, stored as -20.
        ASSERT_TRUE(pixels ? s.shiftPixels(1, 1, Fits::ShiftZeroFill) : s.ishift(1, 1, 0));
        EXPECT_EQ(s.valueAt(0), 0.0);
        EXPECT_EQ(s.valueAt(4 + 0), 0.0);
        EXPECT_EQ(s.valueAt(1), 0.0);
        EXPECT_EQ(s.valueAt(5), 32768.0 - 20);
        EXPECT_EQ(s.bzero, 32768.0);
    }

    // A shift along a third axis the image does not have clears it.
    Fits flat;
    ASSERT_TRUE(flat.create(4, 4, Fits::R4));
    fillRandom(flat, 8);
    ASSERT_TRUE(flat.ishift(0, 0, 1));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(flat.r4data[i], 0.0f);
    // A C16 array cleared by ishift becomes R8 zeros.
    Fits c;
    ASSERT_TRUE(c.create(4, 1, Fits::C16));
    ASSERT_TRUE(c.ishift(5, 0, 0));
    EXPECT_EQ(c.bitpix, Fits::R8);
}

TEST(FitsShift, ReassEqualsIfftshift) {
    // Even and odd lengths differ: ifftshift moves by n / 2 rounded down towards the start, so the
    // leading 1 lands at index 4 of 8 but at index 3 of 5, where fftshift would put it at 2.
    for (int n : {8, 5}) {
        Fits f;
        ASSERT_TRUE(f.create(n, 1, Fits::R4));
        for (int i = 0; i < n; ++i) f.r4data[i] = static_cast<float>(i + 1);
        const std::vector<double> want = numpyValues(
            "np.fft.ifftshift(np.arange(1, " + std::to_string(n + 1) + ")).astype('f8').tofile(OUT)");
        ASSERT_EQ(want.size(), static_cast<size_t>(n));
        ASSERT_TRUE(f.reass());
        for (int i = 0; i < n; ++i) EXPECT_EQ(f.r4data[i], want[i]) << n << " " << i;
        EXPECT_EQ(f.r4data[n == 8 ? 4 : 3], 1.0f);
    }
    Fits g;
    ASSERT_TRUE(g.create(8, 6, Fits::R4));
    fillRandom(g, 11);
    const std::string before = rawElements(g);
    ASSERT_TRUE(g.reass());
    // Two passes restore the array only because both lengths are even; on length 5 they would move
    // it by 4 in all.
    ASSERT_TRUE(g.reass());
    EXPECT_EQ(rawElements(g), before);
}
