// Velocity maps of noise-free line cubes: the Gaussian and centroid modes
// recover the line centres, a mirrored spectral axis gives the same maps,
// thresholds and interrupts leave the pixels not reached at 0.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Fits.h"
#include "console_sink.h"
#include "davave_thread.h"
#include "velmap.h"

#include <QRegularExpression>

namespace {

constexpr int N1 = 16, N2 = 16, N3 = 200;
constexpr double crval = 2000.0, cdelt = 0.5, widthChannels = 3.0;

// Line centre of column x (1-based) in channels.
double centreChannel(int x) { return 95.0 + 0.5 * x; }
double wavelength(double channel) { return (channel - 1.0) * cdelt + crval; }

// A + B exp(-4 ln2 (z - c)^2 / w^2) per pixel, A 1, B 5 (times dim for the
// rows y <= dimRows).
void lineCube(Fits &c, int dimRows = 0, double dim = 1.0) {
    ASSERT_TRUE(c.create(N1, N2, N3, Fits::R4));
    for (int z = 1; z <= N3; ++z)
        for (int y = 1; y <= N2; ++y)
            for (int x = 1; x <= N1; ++x) {
                const double d = (z - centreChannel(x)) / widthChannels;
                const double v = 1.0 + 5.0 * std::exp(-4.0 * std::log(2.0) * d * d);
                c.r4data[(static_cast<txint64>(z - 1) * N2 + (y - 1)) * N1 + (x - 1)] =
                    static_cast<float>(y <= dimRows ? v * dim : v);
            }
    c.setFloatKey("CRVAL3", crval);
    c.setFloatKey("CRPIX3", 1.0);
    c.setFloatKey("CDELT3", cdelt);
    c.setStringKey("CTYPE3", "WAVE");
}

double at(const Fits &m, int x, int y, int plane) {
    return m.r8data[(static_cast<txint64>(plane - 1) * N2 + (y - 1)) * N1 + (x - 1)];
}

const double centre = wavelength(99.0), fwhmWave = widthChannels * cdelt;

TEST(Velmap, GaussianModeRecoversCentresAndWidthsAlsoMirrored) {
    CapturedConsole console;
    Fits c, m;
    lineCube(c);
    ASSERT_TRUE(velmap(m, c, centre, fwhmWave, 0.0, 0));
    ASSERT_EQ(m.bitpix, Fits::R8);
    ASSERT_EQ(m.axisLength(3), 9);
    EXPECT_EQ(m.findCard("CRVAL3"), nullptr);
    EXPECT_EQ(m.findCard("CTYPE3"), nullptr);
    for (int x = 1; x <= N1; ++x)
        for (int y : {1, 9, 16}) {
            EXPECT_NEAR(at(m, x, y, 1), 1.0, 1e-3) << x;
            EXPECT_NEAR(at(m, x, y, 2), 5.0, 1e-3) << x;
            EXPECT_NEAR(at(m, x, y, 3), wavelength(centreChannel(x)), 1e-3) << x;
            EXPECT_NEAR(at(m, x, y, 4), fwhmWave, 1e-3) << x;
            EXPECT_LT(at(m, x, y, 9), 1e-6) << x;
        }
    // The same cube with its spectral axis reversed and CDELT3 < 0.
    Fits r, mr;
    ASSERT_TRUE(r.copy(c));
    ASSERT_TRUE(r.flip(3));
    ASSERT_LT(r.getCDELT(3), 0.0);
    ASSERT_TRUE(velmap(mr, r, centre, fwhmWave, 0.0, 0));
    for (txint64 i = 0; i < m.elementCount; ++i) ASSERT_NEAR(mr.r8data[i], m.r8data[i], 1e-9) << i;
    EXPECT_TRUE(console.texts().contains("velmap: at column 16"));
}

TEST(Velmap, CentroidModeFindsSymmetricLinesAndLeavesTheFitPlanesZero) {
    CapturedConsole console;
    Fits c, m;
    lineCube(c);
    ASSERT_TRUE(velmap(m, c, centre, fwhmWave, 0.0, 1));
    for (int x = 1; x <= N1; ++x)
        for (int y : {2, 15}) {
            EXPECT_NEAR(at(m, x, y, 1), 1.0, 1e-3) << x;
            EXPECT_NEAR(at(m, x, y, 3), wavelength(centreChannel(x)), 0.05 * cdelt) << x;
            EXPECT_GT(at(m, x, y, 4), 0.0) << x;
            for (int p = 5; p <= 9; ++p) EXPECT_EQ(at(m, x, y, p), 0.0) << x << " plane " << p;
        }
}

TEST(Velmap, CentroidModeWidthIsTheLineFwhm) {
    // Noise-free Gaussian lines on a sloping continuum, centres at several
    // fractions of a channel: the width plane gives the line's FWHM (the
    // one-dimensional 2 sqrt(2 ln 2) times its second-moment width).
    CapturedConsole console;
    for (const double step : {0.5, 1.0})
        for (const double width : {2.0, 5.0, 12.0}) {
            const int n1 = 4, n2 = 2, n3 = 240;
            Fits c, m;
            ASSERT_TRUE(c.create(n1, n2, n3, Fits::R4));
            const double start = 5000.0, line = start + 110.0 * step;
            for (int z = 1; z <= n3; ++z)
                for (int y = 1; y <= n2; ++y)
                    for (int x = 1; x <= n1; ++x) {
                        const double w = start + (z - 1) * step;
                        const double d = (w - (line + 0.23 * step * x)) / width;
                        const double v = 10.0 + 0.01 * z + 40.0 * std::exp(-4.0 * std::log(2.0) * d * d);
                        c.r4data[(static_cast<txint64>(z - 1) * n2 + (y - 1)) * n1 + (x - 1)] =
                            static_cast<float>(v);
                    }
            c.setFloatKey("CRVAL3", start);
            c.setFloatKey("CRPIX3", 1.0);
            c.setFloatKey("CDELT3", step);
            ASSERT_TRUE(velmap(m, c, line, width, 0.0, 1));
            for (int x = 1; x <= n1; ++x) {
                const double fwhm = m.r8data[(static_cast<txint64>(3) * n2) * n1 + (x - 1)];
                EXPECT_NEAR(fwhm, width, 0.01 * width) << "FWHM " << width << " CDELT3 " << step << " x " << x;
            }
        }
}

TEST(Velmap, BlankChannelsAndSpectraAreMissing) {
    // A NaN or an infinity in the continuum of a slice spoiled the centroid
    // mode (a NaN width, a NaN centre); a pixel blank through the slice got
    // a centre (channel 0's wavelength) in centroid mode and NaN fits in
    // the Gaussian one. Blank channels are now left out and a blank slice
    // keeps its zeros, as a pixel below the threshold does.
    CapturedConsole console;
    Fits c, clean;
    lineCube(c);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto set = [&](int x, int y, int z, float v) {
        c.r4data[(static_cast<txint64>(z - 1) * N2 + (y - 1)) * N1 + (x - 1)] = v;
    };
    set(3, 4, 88, nan);  // continuum, below the line
    set(5, 4, 110, inf); // continuum, above it
    set(7, 4, 89, -inf);
    for (int z = 1; z <= N3; ++z) set(9, 4, z, nan);
    for (const int mode : {0, 1}) {
        Fits m;
        ASSERT_TRUE(velmap(m, c, centre, fwhmWave, 0.0, mode));
        ASSERT_TRUE(velmap(clean, [&] {
            Fits l;
            lineCube(l);
            return l;
        }(), centre, fwhmWave, 0.0, mode));
        for (const int x : {3, 5, 7}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " x " + std::to_string(x));
            EXPECT_NEAR(at(m, x, 4, 3), wavelength(centreChannel(x)), mode ? 0.05 * cdelt : 1e-3);
            EXPECT_NEAR(at(m, x, 4, 4), at(clean, x, 4, 4), 0.02 * fwhmWave);
        }
        for (int p = 1; p <= 9; ++p) EXPECT_EQ(at(m, 9, 4, p), 0.0) << "mode " << mode << " plane " << p;
    }
}

TEST(Velmap, ThresholdAndInterruptLeavePixelsAtZero) {
    CapturedConsole console;
    Fits c, m;
    lineCube(c, 4, 0.2);
    ASSERT_TRUE(velmap(m, c, centre, fwhmWave, 50.0, 0));
    for (int x = 1; x <= N1; ++x) {
        for (int p = 1; p <= 9; ++p) ASSERT_EQ(at(m, x, 3, p), 0.0) << x;
        EXPECT_NEAR(at(m, x, 8, 3), wavelength(centreChannel(x)), 1e-3);
    }
    QStringList progress;
    auto link = QObject::connect(&davave_thread::instance(), &davave_thread::davaveProgress,
                                 [&](int, const QString &t) {
                                     progress.append(t);
                                     if (t == "velmap: at column 5") operationInterruptFlag.store(1);
                                 });
    Fits cut;
    const bool done = velmap(cut, c, centre, fwhmWave, 0.0, 0);
    QObject::disconnect(link);
    operationInterruptFlag.store(0);
    EXPECT_TRUE(done);
    EXPECT_EQ(progress.first(), "Creating Velocity Map...");
    EXPECT_EQ(progress.last(), "velmap interrupted after 5 columns");
    for (int x = 1; x <= N1; ++x) EXPECT_EQ(at(cut, x, 10, 2) != 0.0, x <= 4) << x;
}

TEST(Velmap, RefusesShortAxesZeroStepsAndNarrowSlices) {
    CapturedConsole console;
    Fits small, m;
    ASSERT_TRUE(small.create(4, 4, 3, Fits::R4));
    EXPECT_FALSE(velmap(m, small, 1.0, 1.0, 0.0, 0));
    Fits c;
    lineCube(c);
    c.setFloatKey("CDELT3", 0.0);
    c.deleteKey("CDELT3");
    c.setStringKey("CDELT3", "none");
    EXPECT_FALSE(velmap(m, c, centre, fwhmWave, 0.0, 0));
    lineCube(c);
    // A line at the last channel: the slice is cut to 3 channels apart.
    EXPECT_FALSE(velmap(m, c, wavelength(N3 + 1.0), 0.05, 0.0, 0));
    const QStringList t = console.texts();
    EXPECT_TRUE(t.contains("velmap: 3rd axis must have at least 4 elements"));
    EXPECT_TRUE(t.contains("velmap: CDELT3 must not be 0\n") || t.contains("velmap: CDELT3 must not be 0"));
    EXPECT_TRUE(t.contains("velmap: input parameters for central wavelength and FWHM results in too narrow slices"));
}

} // namespace

// The progress counts the columns along axis 1: an 11 x 10 cube reports
// columns 1 to 11, each on the console and as progress.
TEST(Velmap, ProgressNamesTheColumnsOfAWideCube) {
    CapturedConsole console;
    Fits c, m;
    ASSERT_TRUE(c.create(11, 10, 40, Fits::R4));
    for (txint64 i = 0; i < c.elementCount; ++i) {
        const double d = (static_cast<double>(i / 110) - 20.0) / 3.0;
        c.r4data[i] = static_cast<float>(1.0 + 5.0 * std::exp(-4.0 * std::log(2.0) * d * d));
    }
    c.setFloatKey("CRVAL3", 1.0);
    c.setFloatKey("CRPIX3", 1.0);
    c.setFloatKey("CDELT3", 1.0);
    QStringList progress;
    auto link = QObject::connect(&davave_thread::instance(), &davave_thread::davaveProgress,
                                 [&](int, const QString &t) { progress.append(t); });
    ASSERT_TRUE(velmap(m, c, 21.0, 3.0, 0.0, 0));
    QObject::disconnect(link);
    QStringList expected;
    for (int x = 1; x <= 11; ++x) expected.append(QStringLiteral("velmap: at column %1").arg(x));
    EXPECT_EQ(progress.filter(QRegularExpression("^velmap")).join('|').toStdString(),
              expected.join('|').toStdString());
    EXPECT_TRUE(console.texts().contains("velmap: at column 11"));
    EXPECT_FALSE(console.texts().join('\n').contains("row"));
}
