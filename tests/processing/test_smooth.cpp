// Gaussian smoothing through real transforms, against a numpy cyclic
// convolution with the same sampled kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "Fits.h"
#include "console_runner.h"
#include "console_sink.h"
#include "numpy_peer.h"

namespace {

// numpy: every plane convolved cyclically in 2-D with the kernel centred on
// (n1/2, n2/2), normalised by its sum, brought back by ifftshift.
const char *planeReference =
    "def smooth2(p, fwhm):\n"
    "    n2, n1 = p.shape\n"
    "    j, k = np.mgrid[0:n2, 0:n1]\n"
    "    ker = np.exp(-2.772588722239781 / fwhm**2 * ((k - n1 // 2)**2 + (j - n2 // 2)**2))\n"
    "    ker /= ker.sum()\n"
    "    return np.fft.ifftshift(np.fft.ifft2(np.fft.fft2(p) * np.fft.fft2(ker)).real)\n";

// numpy: every line along numpy axis `ax` convolved cyclically in 1-D.
const char *lineReference =
    "def smooth1(c, fwhm, ax):\n"
    "    n = c.shape[ax]\n"
    "    i = np.arange(n)\n"
    "    f2 = np.float64(np.float32(fwhm) * np.float32(fwhm))\n"
    "    ker = np.exp(-2.772588722239781 / f2 * (i - n // 2)**2)\n"
    "    ker /= ker.sum()\n"
    "    shape = [1, 1, 1]; shape[ax] = n\n"
    "    K = np.fft.fft(ker).reshape(shape)\n"
    "    r = np.fft.ifft(np.fft.fft(c, axis=ax) * K, axis=ax).real\n"
    "    return np.fft.ifftshift(r, axes=ax)\n";

// Gives the scale for the tolerances below, so that they are relative to the largest reference
// value and not to each element, which may be near zero. An empty vector gives 0.
double largestAbs(const std::vector<double> &v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

} // namespace

TEST(FitsSmooth, PlanesMatchTheCyclicReference) {
    // dbl selects the precision of the result, R8 or R4. The sizes mix odd and even lengths,
    // because the kernel centre n / 2 and the shift back depend on parity, and the last case
    // checks that planes are smoothed separately.
    struct Case {
        int n1, n2, n3;
        bool dbl;
        double fwhm;
    } cases[] = {{63, 50, 1, false, 4.0}, {64, 64, 1, false, 3.3}, {63, 50, 1, true, 4.0},
                 {64, 64, 1, true, 7.0},  {16, 12, 5, false, 2.5}};
    for (const Case &c : cases) {
        Fits f;
        ASSERT_TRUE(f.create(c.n1, c.n2, c.n3, Fits::R8));
        fillRandom(f, static_cast<unsigned>(c.n1 + c.n2 + c.n3));
        char program[512];
        // The shape is written slowest axis first. %g keeps six significant digits, enough for the
        // widths in the table; a longer one would reach numpy rounded and the two kernels would
        // differ.
        std::snprintf(program, sizeof program,
                      "a = np.fromfile(IN[0], 'f8').reshape(%d, %d, %d)\n"
                      "np.array([smooth2(p, %g) for p in a]).tofile(OUT)",
                      c.n3, c.n2, c.n1, c.fwhm);
        // Must run before smooth, which replaces the elements that serve as input here.
        const std::vector<double> want =
            numpyValues(std::string(planeReference) + program, {rawElements(f)});
        ASSERT_EQ(want.size(), static_cast<size_t>(f.elementCount));
        ASSERT_TRUE(f.smooth(c.fwhm, c.dbl));
        ASSERT_EQ(f.bitpix, c.dbl ? Fits::R8 : Fits::R4);
        const double tolerance = (c.dbl ? 1e-12 : 1e-5) * largestAbs(want);
        for (txint64 i = 0; i < f.elementCount; ++i)
            ASSERT_NEAR(f.valueAt(i), want[static_cast<size_t>(i)], tolerance)
                << c.n1 << "x" << c.n2 << "x" << c.n3 << " element " << i;
    }
}

TEST(FitsSmooth, KeepsTheTotalAndThePeak) {
    // The second width is about three times the side of the image, so the kernel is cut off far
    // from its tails; the total survives only if the kernel is normalised by the sum of its
    // samples.
    for (double fwhm : {4.0, 200.0}) {
        Fits f;
        ASSERT_TRUE(f.create(64, 64, Fits::R4));
        fillRandom(f, 21);
        // The tolerance below is a fraction of the sum and has to be positive; the offset adds 1.5
        // * 4096 = 6144 to it.
        for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] += 1.5f;
        const double before = f.getSum();
        ASSERT_TRUE(f.smooth(fwhm));
        EXPECT_NEAR(f.getSum(), before, 1e-5 * before) << fwhm;
    }
    // With sides n and n + 3, each image has one odd and one even axis, and the two rounds swap
    // them. An error of one pixel in centring either parity would move the peak.
    for (int n : {31, 32}) {
        Fits d;
        ASSERT_TRUE(d.create(n, n + 3, Fits::I2));
        // The index is 0-based, column 7 of row 20, while getMaxPos reports 1-based positions,
        // hence 8 and 21 below.
        d.i2data[7 + n * 20] = 100;
        ASSERT_TRUE(d.smooth(4.0));
        EXPECT_EQ(d.bitpix, Fits::R4);
        int x = 0, y = 0;
        d.getMaxPos(&x, &y);
        EXPECT_EQ(x, 8) << n;
        EXPECT_EQ(y, 21) << n;
    }
}

TEST(FitsSmooth, LinesAlongEachAxisMatchTheReference) {
    for (int axis = 1; axis <= 3; ++axis) {
        Fits f;
        ASSERT_TRUE(f.create(16, 12, 40, Fits::R4));
        fillRandom(f, 30 + axis);
        f.setFloatKey("CRPIX1", 5.0);
        f.setFloatKey("CRPIX3", 7.0);
        const std::string header(f.getHeader(), static_cast<size_t>(f.headerLength));
        char program[512];
        // Fits axes count from the fastest and numpy axes from the slowest, so axis 1 becomes
        // numpy axis 2 and axis 3 becomes 0. The input is widened to f8 first, which keeps the
        // reference in double precision.
        std::snprintf(program, sizeof program,
                      "a = np.fromfile(IN[0], 'f4').astype('f8').reshape(40, 12, 16)\n"
                      "smooth1(a, 3.7, %d).tofile(OUT)",
                      3 - axis);
        const std::vector<double> want =
            numpyValues(std::string(lineReference) + program, {rawElements(f)});
        ASSERT_EQ(want.size(), static_cast<size_t>(f.elementCount));
        // 3.7 has no exact float form, and the argument is a float; the reference therefore
        // squares the width in float32 too.
        ASSERT_TRUE(f.smooth1d(3.7f, axis));
        const double tolerance = 1e-5 * largestAbs(want);
        for (txint64 i = 0; i < f.elementCount; ++i)
            ASSERT_NEAR(f.r4data[i], want[static_cast<size_t>(i)], tolerance) << axis << " " << i;
        // Smoothing moves no reference pixel.
        EXPECT_EQ(std::string(f.getHeader(), static_cast<size_t>(f.headerLength)), header);
    }
    // An axis of length 1 keeps the values; the array becomes R4.
    Fits flat;
    ASSERT_TRUE(flat.create(5, 4, Fits::I4));
    for (int i = 0; i < 20; ++i) flat.i4data[i] = i * 3 - 7;
    // The array has a single plane, so the kernel along axis 3 is one sample, which normalises to
    // 1.
    ASSERT_TRUE(flat.smooth1d(2.0f, 3));
    ASSERT_EQ(flat.bitpix, Fits::R4);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(flat.r4data[i], static_cast<float>(i * 3 - 7));
}

TEST(FitsSmooth, RefusesWidthsAndAxes) {
    CapturedConsole console;
    // NaN and infinity need their own check, since a plain test for fwhm <= 0 is false for both.
    for (double fwhm : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        Fits f;
        ASSERT_TRUE(f.create(8, 8, Fits::I2));
        f.i2data[9] = 5;
        EXPECT_FALSE(f.smooth(fwhm));
        EXPECT_FALSE(f.smooth1d(static_cast<float>(fwhm), 1));
        // A refusal has to come before the conversion to R4, so both the type and the marked pixel
        // are as they were.
        EXPECT_EQ(f.bitpix, Fits::I2);
        EXPECT_EQ(f.i2data[9], 5);
    }
    Fits g;
    ASSERT_TRUE(g.create(8, 8, Fits::I2));
    EXPECT_FALSE(g.smooth1d(2.0f, 4));
    EXPECT_EQ(g.bitpix, Fits::I2);
    // The messages are collected over all calls, so this shows that each text appeared at least
    // once, not once for every width.
    const QStringList texts = console.texts();
    EXPECT_TRUE(texts.contains("smooth: FWHM must be positive"));
    EXPECT_TRUE(texts.contains("smooth1d: FWHM must be positive"));
    EXPECT_TRUE(texts.contains("smooth1d: invalid axis 4"));
}

TEST(FitsSmooth, TwoThreadsGiveTheSingleThreadedResults) {
    // Computed on this thread before the workers start. The two images differ in size, data and
    // width, so anything mixed up between simultaneous transforms would change a result.
    Fits reference[2];
    for (int t = 0; t < 2; ++t) {
        ASSERT_TRUE(reference[t].create(40 + 8 * t, 30, Fits::R4));
        fillRandom(reference[t], 50 + t);
        ASSERT_TRUE(reference[t].smooth(3.0 + t));
    }
    // Each worker writes only its own element, and the main thread reads them after the joins, so
    // no lock is needed.
    bool same[2] = {true, true};
    auto worker = [&](int t) {
        for (int k = 0; k < 300 && same[t]; ++k) {
            Fits f;
            f.create(40 + 8 * t, 30, Fits::R4);
            // The seed must match the one used for the reference, as the comparison below is bit
            // for bit, without a tolerance.
            fillRandom(f, 50 + t);
            if (!f.smooth(3.0 + t) ||
                std::memcmp(f.dataBuffer, reference[t].dataBuffer,
                            static_cast<size_t>(f.elementCount) * sizeof(float)) != 0)
                same[t] = false;
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    // Both joins must precede the checks: the workers hold references to reference and same, and
    // only a finished thread's flag is final.
    a.join();
    b.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}
