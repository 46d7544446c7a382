// Deconvolution: Wiener filters, Richardson-Lucy, CLEAN, maximum entropy.
#include <gtest/gtest.h>

#include <cmath>

#include "Fits.h"
#include "console_sink.h"
#include "davave_thread.h"

namespace {

// Gaussian beam (FWHM 3) peaking on (n/2 + 1, n/2 + 1), 1-based.
void gaussBeam(Fits &b, int n) {
    b.create(n, n, Fits::R4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // The integer division n / 2 is the 0-based peak index for both parities: 32 for n =
            // 64, 31 for n = 63.
            const double dx = x - n / 2, dy = y - n / 2;
            // The constant is 4 ln 2 and 9 is the FWHM squared, so the value drops to one half at
            // a distance of 1.5 pixels: 2.7726 / 9 * 2.25 = ln 2.
            b.r4data[y * n + x] = static_cast<float>(std::exp(-2.772588722239781 / 9.0 * (dx * dx + dy * dy)));
        }
}

// Cyclic blur of point sources (1-based positions) by that beam.
void blurredPoints(Fits &m, int n, const std::vector<std::pair<int, int>> &pts) {
    m.create(n, n, Fits::R4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double v = 0;
            for (auto p : pts) {
                double dx = std::fabs(x - (p.first - 1)), dy = std::fabs(y - (p.second - 1));
                // Takes the shorter way round the ring. With n = 64 and a source at index 19,
                // pixel 63 is 44 away directly but 20 through the edge.
                dx = std::min(dx, n - dx);
                dy = std::min(dy, n - dy);
                v += std::exp(-2.772588722239781 / 9.0 * (dx * dx + dy * dy));
            }
            m.r4data[y * n + x] = static_cast<float>(v);
        }
}

TEST(Deconvolve, WienerPeaksBackOnTheSourceForEvenAndOddSizes) {
    CapturedConsole console;
    for (int n : {64, 63})
        for (bool quick : {false, true}) {
            Fits m, b;
            blurredPoints(m, n, {{20, 30}});
            gaussBeam(b, n);
            // Taken before the filter runs, because the result replaces the map in m.
            const double s0 = m.getSum();
            ASSERT_TRUE(quick ? m.quick_wien(b, 1e-3f) : m.wien(b, 1e-3f));
            int x = 0, y = 0;
            m.getMaxPos(&x, &y);
            EXPECT_EQ(x, 20) << n << " quick " << quick;
            EXPECT_EQ(y, 30) << n << " quick " << quick;
            if (!quick) {
                EXPECT_NEAR(m.getSum(), s0, 1e-4 * s0);
            }
        }
}

TEST(Deconvolve, LucyKeepsFluxSeparatesSourcesAndStopsOnInterrupt) {
    for (bool complexVariant : {false, true}) {
        Fits m, b;
        blurredPoints(m, 48, {{20, 24}, {26, 24}});
        gaussBeam(b, 48);
        const double t = m.getSum();
        ASSERT_TRUE(complexVariant ? m.lucyComplexFft(b, 50, 3e-6) : m.lucy(b, 50, 3e-6));
        EXPECT_EQ(m.bitpix, Fits::R4);
        EXPECT_NEAR(m.getSum(), t, 1e-4 * t);
        // Index 23 * 48 + 19 is pixel (20, 24) counted from 1, the first source; + 25 is the
        // second one and + 22 the pixel halfway between them. Both peaks must stand at least three
        // times above that saddle.
        EXPECT_GT(m.r4data[23 * 48 + 19], 3 * m.r4data[23 * 48 + 22]) << complexVariant;
        EXPECT_GT(m.r4data[23 * 48 + 25], 3 * m.r4data[23 * 48 + 22]) << complexVariant;
    }
    Fits m, b;
    blurredPoints(m, 32, {{10, 12}});
    gaussBeam(b, 32);
    {
        CapturedConsole console;
        // Raises the interrupt from inside the run, at the moment the report of iteration 3 is
        // printed. The comma keeps longer numbers such as 30 from matching.
        installConsoleSink([](const QString &t) {
            if (t.contains("niter = 3,")) operationInterruptFlag.store(1);
        });
        EXPECT_TRUE(m.lucy(b, 20, 3e-6));
        installConsoleSink({});
        // The flag is global, so it is cleared before the uninterrupted comparison run below.
        operationInterruptFlag.store(0);
    }
    Fits a, c;
    blurredPoints(a, 32, {{10, 12}});
    ASSERT_TRUE(c.copy(b));
    EXPECT_TRUE(a.lucy(c, 3, 3e-6));
    // An interrupted run returns true and keeps the result of the iteration it was in: stopping at
    // 3 of 20 equals asking for 3.
    for (txint64 i = 0; i < a.elementCount; ++i) ASSERT_FLOAT_EQ(a.r4data[i], m.r4data[i]);
    Fits small;
    small.create(8, 8, Fits::R4);
    CapturedConsole console;
    EXPECT_FALSE(small.lucy(b, 3, 3e-6));
    EXPECT_TRUE(console.texts().contains("LUCY: Dirty map and beam do not match in size."));
}

TEST(Deconvolve, CleanFindsPointSourcesAndMaxentropyKeepsFlux) {
    CapturedConsole console;
    Fits m, b, res;
    blurredPoints(m, 32, {{8, 10}, {20, 12}, {15, 25}});
    gaussBeam(b, 32);
    m.clean(b, 3, 1.0f, &res);
    // A point source of peak 1 blurred by the beam holds the beam's sum as flux, so this is the
    // value expected in each recovered pixel.
    const double v = b.getSum();
    int nonzero = 0;
    for (txint64 i = 0; i < m.elementCount; ++i) nonzero += m.r4data[i] != 0.0f;
    EXPECT_EQ(nonzero, 3);
    // Row 9, column 7 from 0 is the source given as (8, 10).
    EXPECT_NEAR(m.r4data[9 * 32 + 7], v, 1e-3 * v);
    EXPECT_NEAR(m.r4data[11 * 32 + 19], v, 1e-3 * v);
    EXPECT_NEAR(m.r4data[24 * 32 + 14], v, 1e-3 * v);
    double mn, mx;
    res.getMinMax(&mn, &mx);
    EXPECT_LT(mx, 1e-5);

    Fits d, p;
    blurredPoints(d, 32, {{10, 12}});
    gaussBeam(p, 32);
    Fits keep;
    keep.copy(d);
    EXPECT_FALSE(d.maxentropy(p, 0));
    // Zero iterations are refused with the map bit for bit unchanged, which is why d can be used
    // again for the real run below.
    for (txint64 i = 0; i < d.elementCount; ++i) ASSERT_EQ(d.r4data[i], keep.r4data[i]);
    ASSERT_TRUE(d.maxentropy(p, 5));
    EXPECT_EQ(d.bitpix, Fits::R8);
    EXPECT_NEAR(d.getSum(), keep.getSum(), 1e-4 * keep.getSum());
    EXPECT_TRUE(console.texts().contains("maxentropy: at least one iteration is needed"));
}

} // namespace
