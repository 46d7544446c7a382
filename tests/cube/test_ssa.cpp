// Shift-and-add through the C++ API: the METHOD codes and the calibration
// on synthetic frames, interrupts and truncated files, the statistics
// table (box sizes and widths), the selected sums with edited shifts, the
// numbered file stacks, Fits::addAt, and the speckle search of the
// weighted shift-and-add.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Fits.h"
#include "console_sink.h"
#include "davave_thread.h"
#include "numberedStacks.h"
#include "ssaBuiltins.h"
#include "weightedShiftAndAdd.h"

namespace {

// A scratch directory of the test.
const std::string &scratch() {
    static const std::string dir = [] {
        std::string patternText = zz::testPath("zz_ssa_apiXXXXXX");
        char *pattern = &patternText[0];
        return std::string(mkdtemp(pattern) ? pattern : zz::testDir());
    }();
    return dir;
}

std::string path(const std::string &name) { return scratch() + "/" + name; }

// An R4 frame (or cube) with value(x, y, z) at the 1-based pixel.
template <typename V> Fits frames(int n1, int n2, int n3, V value) {
    Fits f;
    f.create(n1, n2, n3, Fits::R4);
    for (int z = 1; z <= n3; ++z)
        for (int y = 1; y <= n2; ++y)
            for (int x = 1; x <= n1; ++x)
                f.r4data[(x - 1) + n1 * ((y - 1) + n2 * (z - 1))] =
                    static_cast<float>(value(x, y, z));
    return f;
}

double gauss(double x, double y, double cx, double cy, double s = 1.5, double peak = 100.0) {
    return peak * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * s * s));
}

double at(const Fits &f, int x, int y) { return f.valueAt(f.pixelIndex1(x, y, 1)); }

std::string written(Fits &f, const std::string &name) {
    const std::string p = path(name);
    EXPECT_TRUE(f.WriteFITS(p.c_str()));
    return p;
}

// The console texts of f(), run on a worker thread (which reads the
// interrupt flag); the flag is set when a text starts with `trigger`.
template <typename F> QStringList console(F &&f, const char *trigger = nullptr) {
    CapturedConsole captured;
    QMetaObject::Connection hook;
    if (trigger)
        hook = QObject::connect(&davave_thread::instance(), &davave_thread::davaveText,
                                &davave_thread::instance(),
                                [trigger](const QString &t) {
                                    if (t.startsWith(trigger)) operationInterruptFlag = 1;
                                },
                                Qt::DirectConnection);
    std::thread worker(std::forward<F>(f));
    worker.join();
    QObject::disconnect(hook);
    operationInterruptFlag = 0;
    return captured.texts();
}

// ---- The METHOD codes and the calibration -------------------------------------------

TEST(Ssa, CentroidMethodsRoundAndHandleEmptyFrames) {
    // A two-pixel star at x = 10 and 11: centroid 10.5, taken as 11.
    Fits two = frames(20, 20, 1, [](int x, int y, int) {
        return y == 10 && (x == 10 || x == 11) ? 5.0 : 0.0;
    });
    Fits r;
    const QStringList t = console([&] { r.ssaCube(two, 15, 10, 1, nullptr, nullptr, nullptr, nullptr); });
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t[0].toStdString(), "Reading image no.     1...    dx =    4, dy =    0");
    EXPECT_EQ(at(r, 14, 10), 5.0);
    EXPECT_EQ(at(r, 15, 10), 5.0);
    // No positive pixel: the centroid is (0, 0), the shift (XCENTER, YCENTER).
    Fits neg = frames(20, 20, 1, [](int, int, int) { return -1.0; });
    const QStringList u = console([&] { r.ssaCube(neg, 3, 2, 1, nullptr, nullptr, nullptr, nullptr); });
    EXPECT_EQ(u[0].toStdString(), "Reading image no.     1...    dx =    3, dy =    2");
    EXPECT_EQ(at(r, 4, 3), -1.0);
    EXPECT_EQ(at(r, 3, 3), 0.0);
}

TEST(Ssa, SubPixelMethodMovesFrameFootprintAndCrpixAlike) {
    Fits star = frames(64, 64, 1, [](int x, int y, int) { return gauss(x, y, 30.4, 30.0); });
    star.setFloatKey("CRPIX1", 32.0);
    star.setFloatKey("CRPIX2", 32.0);
    star.setFloatKey("CDELT1", 0.5);
    const std::string file = written(star, "sub.fits");
    Fits r;
    bool ok = false;
    const QStringList t = console([&] {
        ok = r.ssaFile(file.c_str(), 32, 32, 2, nullptr, nullptr, nullptr, nullptr);
    });
    ASSERT_TRUE(ok);
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t[0].toStdString(), "Reading image no.     1...    dx =   1.60, dy =   2.00");
    double cx, cy;
    r.centroid(&cx, &cy);
    EXPECT_NEAR(cx, 32.0, 0.02);
    EXPECT_NEAR(cy, 32.0, 0.02);
    EXPECT_NEAR(r.getCRPIX(1), 33.6, 1e-4);
    EXPECT_NEAR(r.getCRPIX(2), 34.0, 1e-4);
    // A flat frame centred on (32.5, 32.5) moved by half a pixel: the first
    // row and column hold half of the frame and half of the footprint, so
    // the mean is the flat value there too.
    Fits flat = frames(64, 64, 1, [](int, int, int) { return 7.0; });
    console([&] { r.ssaCube(flat, 33, 33, 2, nullptr, nullptr, nullptr, nullptr); });
    EXPECT_NEAR(at(r, 1, 1), 7.0, 1e-5);
    EXPECT_NEAR(at(r, 1, 40), 7.0, 1e-5);
    EXPECT_NEAR(at(r, 64, 64), 7.0, 1e-5);
}

TEST(Ssa, SmoothedPeakMaskAndCalibration) {
    // A hot pixel outshines the star unless the search image is smoothed.
    Fits hot = frames(64, 64, 1, [](int x, int y, int) {
        return (x == 10 && y == 10 ? 500.0 : 0.0) + gauss(x, y, 40, 40, 2.0);
    });
    Fits r;
    QStringList t = console([&] { r.ssaCube(hot, 32, 32, 0, nullptr, nullptr, nullptr, nullptr); });
    EXPECT_EQ(t[0].toStdString(), "Reading image no.     1...    dx =   22, dy =   22");
    t = console([&] { r.ssaCube(hot, 32, 32, -3, nullptr, nullptr, nullptr, nullptr); });
    EXPECT_EQ(t[0].toStdString(), "Reading image no.     1...    dx =   -8, dy =   -8");
    EXPECT_NEAR(at(r, 32, 32), 100.0, 1e-4); // the frame added is not smoothed
    EXPECT_NEAR(at(r, 2, 2), 500.0, 1e-4);
    // A mask of the left half hides a brighter decoy on the right.
    Fits decoy = frames(64, 64, 1, [](int x, int y, int) {
        return gauss(x, y, 20, 30) + gauss(x, y, 50, 30, 1.5, 300);
    });
    Fits left = frames(64, 64, 1, [](int x, int, int) { return x <= 32 ? 1.0 : 0.0; });
    t = console([&] { r.ssaCube(decoy, 32, 32, 0, nullptr, nullptr, nullptr, &left); });
    EXPECT_EQ(t[0].toStdString(), "Reading image no.     1...    dx =   12, dy =    2");
    // Sky 10, flat 2, one dead pixel: (raw - 10) * 2, the dead pixel the
    // average of its 3 x 3 box.
    Fits raw = frames(16, 16, 1, [](int x, int y, int) {
        return x == 8 && y == 8 ? 1000.0 : 10.0 + x + 100.0 * (x == 4 && y == 4);
    });
    Fits sky = frames(16, 16, 1, [](int, int, int) { return 10.0; });
    Fits flat = frames(16, 16, 1, [](int, int, int) { return 2.0; });
    Fits dpl = frames(16, 16, 1, [](int x, int y, int) { return x == 8 && y == 8 ? 1.0 : 0.0; });
    console([&] { r.ssaCube(raw, 4, 4, 0, &sky, &flat, &dpl, nullptr); });
    EXPECT_NEAR(at(r, 4, 4), 208.0, 1e-4);
    EXPECT_NEAR(at(r, 5, 4), 10.0, 1e-4);
    EXPECT_NEAR(at(r, 8, 8), 16.0, 1e-4); // (7 + 9) / 2 * 2 of the box x values
}

// ---- Interrupts, truncated files and memory ----------------------------------------

Fits tenFrames() {
    return frames(32, 32, 10, [](int x, int y, int z) { return gauss(x, y, 12 + z, 14) + z; });
}

TEST(Ssa, InterruptKeepsTheMeanOfTheFramesAdded) {
    Fits cube = tenFrames();
    const std::string file = written(cube, "ten.fits");
    Fits part, first4, r;
    Fits four;
    ASSERT_TRUE(cube.extractSubArray(four, 1, 32, 1, 32, 1, 4));
    console([&] { first4.ssaCube(four, 16, 16, 0, nullptr, nullptr, nullptr, nullptr); });
    bool ok = false;
    QStringList t = console(
        [&] { ok = r.ssaFile(file.c_str(), 16, 16, 0, nullptr, nullptr, nullptr, nullptr); },
        "Reading image no.     4");
    EXPECT_TRUE(ok);
    ASSERT_EQ(t.size(), 5);
    EXPECT_EQ(t[4].toStdString(), "SSA interrupted after 4 images");
    for (txint64 i = 0; i < r.elementCount; ++i) ASSERT_FLOAT_EQ(r.r4data[i], first4.r4data[i]);
    t = console([&] { part.ssaCube(cube, 16, 16, 0, nullptr, nullptr, nullptr, nullptr); },
                "Reading image no.     4");
    EXPECT_EQ(t.last().toStdString(), "SSA interrupted after 4 images");
    for (txint64 i = 0; i < r.elementCount; ++i) ASSERT_FLOAT_EQ(part.r4data[i], first4.r4data[i]);
}

TEST(Ssa, TruncatedFileFailsAfterTheFramesBefore) {
    Fits cube = tenFrames();
    const std::string file = written(cube, "cut.fits");
    ASSERT_EQ(truncate(file.c_str(), 2880 + 32 * 32 * 4 * 3 + 100), 0);
    Fits r;
    bool ok = true;
    const QStringList t = console(
        [&] { ok = r.ssaFile(file.c_str(), 16, 16, 0, nullptr, nullptr, nullptr, nullptr); });
    EXPECT_FALSE(ok);
    ASSERT_GE(t.size(), 4);
    EXPECT_TRUE(t[2].startsWith("Reading image no.     3"));
    EXPECT_EQ(t[3].toStdString(), "file " + file + ", HDU 0: the header promises " +
                                      std::to_string(32 * 32 * 4 * 10) +
                                      " bytes of data, the file holds " +
                                      std::to_string(32 * 32 * 4 * 3 + 100));
}

// ---- Statistics and selected sums --------------------------------------------------

// The fwhm column of ssastat on a one-frame file.
double statFwhm(Fits image, const char *name) {
    const std::string file = written(image, name);
    Fits t;
    console([&] { EXPECT_TRUE(t.ssastat(file.c_str(), 1, 1, 0, nullptr, nullptr, nullptr, nullptr)); });
    return t.valueAt(5);
}

TEST(SsaStat, WidthBoxes) {
    // A Gaussian of sigma 2 (FWHM 4.7096) alone on a frame.
    EXPECT_NEAR(
        statFwhm(frames(100, 100, 1, [](int x, int y, int) { return gauss(x, y, 50, 50, 2.0); }),
                 "g2.fits"),
        4.7096, 4.7096 * 0.05);
    // A star whose brightest pixel lies on the edge: the box is that pixel
    // alone, with no sky around it to measure a width against.
    EXPECT_TRUE(std::isnan(
        statFwhm(frames(50, 50, 1, [](int x, int y, int) { return gauss(x, y, 1, 20, 2.0); }),
                 "edge.fits")));
    // A star of sigma 3 at (10, 10) on a sloping sky: the 19 x 19 box.
    Fits s10 = frames(100, 100, 1, [](int x, int y, int) {
        return gauss(x, y, 10, 10, 3.0) + 0.01 * x;
    });
    EXPECT_NEAR(statFwhm(std::move(s10), "s10.fits"), 2.35482 * 3.0, 2.35482 * 3.0 * 0.05);
    // A star of one pixel has the width 0; a frame of zeros has none.
    EXPECT_EQ(
        statFwhm(frames(8, 8, 1, [](int x, int y, int) { return x == 4 && y == 5 ? 7.0 : 1.0; }),
                 "one.fits"),
        0.0);
    EXPECT_FALSE(std::isfinite(statFwhm(frames(8, 8, 1, [](int, int, int) { return 0.0; }), "z.fits")));
}

// Eight frames of one star of FWHM 3 at sub-pixel places, fluxes 300 to
// 1100 on a sky of 10 with a noise of 0.3, a blank pixel in the box of one:
// every width within 15 % of 3 (the star's own pixels, not the box's noise,
// make the width), and a second star in the box changes nothing.
TEST(SsaStat, WidthsOfANoisyStar) {
    // Normal deviates from the element number alone (Box-Muller on a hash).
    const auto uniform = [](uint64_t n) {
        uint64_t z = n + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
    };
    const auto normal = [&](uint64_t n) {
        return std::sqrt(-2.0 * std::log(uniform(2 * n))) *
               std::cos(6.283185307179586 * uniform(2 * n + 1));
    };
    const double sigma = 3.0 / 2.35482;
    for (const bool neighbour : {false, true}) {
        Fits cube = frames(64, 64, 8, [&](int x, int y, int z) {
            const double flux = 300.0 + 800.0 * (z - 1) / 7.0;
            const double cx = 32.0 + 0.37 * z - 1.4, cy = 31.0 + 0.23 * z * z / 8.0;
            const double peak = flux / (2.0 * 3.141592653589793 * sigma * sigma);
            double v = 10.0 + gauss(x, y, cx, cy, sigma, peak) +
                       0.3 * normal(static_cast<uint64_t>(x + 64 * (y + 64 * z)));
            if (neighbour) v += gauss(x, y, cx + 9.0, cy - 7.0, sigma, 0.3 * peak);
            return v;
        });
        cube.r4data[40 + 64 * (30 + 64 * 3)] = std::numeric_limits<float>::quiet_NaN();
        const std::string file = written(cube, neighbour ? "noisy2.fits" : "noisy.fits");
        Fits t;
        console([&] {
            EXPECT_TRUE(t.ssastat(file.c_str(), 32, 32, 0, nullptr, nullptr, nullptr, nullptr));
        });
        ASSERT_EQ(t.axisLength(2), 8);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(t.valueAt(7 * k + 5), 3.0, 0.45) << "frame " << k + 1;
    }
}

TEST(SsaStat, InterruptLeavesLaterRowsZero) {
    Fits cube = frames(32, 32, 5, [](int x, int y, int) { return gauss(x, y, 16, 16); });
    const std::string file = written(cube, "five.fits");
    Fits t, s;
    bool ok = false;
    QStringList lines = console(
        [&] { ok = t.ssastat(file.c_str(), 16, 16, 0, nullptr, nullptr, nullptr, nullptr); },
        "Frame    2");
    EXPECT_TRUE(ok);
    EXPECT_EQ(lines.last().toStdString(), "SSASTAT interrupted after 2 images");
    for (int i = 14; i < 35; ++i) EXPECT_EQ(t.r4data[i], 0.0f) << i;
    EXPECT_EQ(t.r4data[13], 1.0f);
    Fits full;
    console([&] { full.ssastat(file.c_str(), 16, 16, 0, nullptr, nullptr, nullptr, nullptr); });
    lines = console([&] { ok = s.sssa(file.c_str(), full, 0, nullptr, nullptr, nullptr, nullptr); },
                    "    dx");
    EXPECT_TRUE(ok);
    EXPECT_EQ(lines.last().toStdString(), "SSA interrupted after 1 images");
    EXPECT_NEAR(at(s, 16, 16), 100.0, 1e-4);
}

TEST(SsaStat, SelectedSumsMoveByTheStoredShifts) {
    // Sub-pixel: the stored 1.6 and the same linear move as ssa.
    Fits cube = frames(64, 64, 2, [](int x, int y, int z) {
        return z == 1 ? gauss(x, y, 30.4, 30.0) : gauss(x, y, 33, 30);
    });
    const std::string file = written(cube, "fs.fits");
    Fits t, s, ref;
    console([&] { t.ssastat(file.c_str(), 32, 32, 2, nullptr, nullptr, nullptr, nullptr); });
    EXPECT_NEAR(t.valueAt(0), 1.6, 0.01);
    const QStringList lines =
        console([&] { s.sssa(file.c_str(), t, 2, nullptr, nullptr, nullptr, nullptr); });
    char expected[64];
    std::snprintf(expected, sizeof expected, "    dx = %f, dy = %f", t.valueAt(0), t.valueAt(1));
    EXPECT_EQ(lines[1].toStdString(), expected);
    console([&] { ref.ssaFile(file.c_str(), 32, 32, 2, nullptr, nullptr, nullptr, nullptr); });
    for (txint64 i = 0; i < s.elementCount; ++i)
        if (std::isfinite(s.r4data[i])) {
            ASSERT_NEAR(s.r4data[i], ref.r4data[i], 1e-5) << i;
        }
    // Edited shifts: METHOD 0 truncates, METHOD 1 rounds.
    t.r4data[0] = -2.7f;
    t.r4data[1] = 2.5f;
    t.r4data[13] = 0.0f;
    for (int method : {0, 1}) {
        const QStringList m =
            console([&] { s.sssa(file.c_str(), t, method, nullptr, nullptr, nullptr, nullptr); });
        EXPECT_EQ(m[1].toStdString(), method == 0 ? "    dx =   -2, dy =    2"
                                                  : "    dx =   -2, dy =    3");
        EXPECT_EQ(m[3].toStdString(), "rejected");
    }
}

TEST(SsaStat, SelectionRejectsByEachLimitButNeverOnNaN) {
    // Rows: shift 5, min -2, max 3, flux 10, fwhm 12, a NaN shift, a clean row.
    const float rows[7][7] = {{3, 4, 0, 9, 50, 2, 1},   {0, 0, -2, 9, 50, 2, 1},
                              {0, 0, 0, 3, 50, 2, 1},   {0, 0, 0, 9, 10, 2, 1},
                              {0, 0, 0, 9, 50, 12, 1},  {NAN, 0, 0, 9, 50, 2, 1},
                              {1, 1, 0, 9, 50, 2, 0.5f}};
    Fits t;
    ASSERT_TRUE(t.create(7, 7, Fits::R4));
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) t.r4data[r * 7 + c] = rows[r][c];
    Fits nan;
    nan.copy(t);
    selectSsaFrames(t, 4.5, -1, 5, 20, 10);
    const float flags[7] = {0, 0, 0, 0, 0, 1, 0.5f};
    for (int r = 0; r < 7; ++r) EXPECT_EQ(t.r4data[r * 7 + 6], flags[r]) << r;
    selectSsaFrames(nan, NAN, NAN, NAN, NAN, NAN);
    for (int r = 0; r < 7; ++r) EXPECT_EQ(nan.r4data[r * 7 + 6], rows[r][6]) << r;
}

// ---- Numbered stacks and addAt -------------------------------------------------------

TEST(NumberedStacks, NamesPatternsAndCombinations) {
    struct {
        const char *prefix;
        int number, width;
        const char *suffix, *name;
    } const names[] = {{"frame", 1, 3, ".fits", "frame001.fits"}, {"f", 100, 2, "", "f100"},
                       {"", 7, 4, "", "0007"},      {"", 12345, 3, "", "12345"},
                       {"", -5, 4, "", "00-5"},     {"a", 3, 0, "", "a3"},
                       {"a", 3, 12, "", "a000000003"}};
    for (const auto &n : names)
        EXPECT_EQ(numberedFileName(n.prefix, n.number, n.width, n.suffix), n.name);
    std::string prefix, suffix;
    int width;
    splitNumberPattern("img_####.fits", prefix, width, suffix);
    EXPECT_EQ(prefix + "|" + std::to_string(width) + "|" + suffix, "img_|4|.fits");
    splitNumberPattern("##x", prefix, width, suffix);
    EXPECT_EQ(prefix + "|" + std::to_string(width) + "|" + suffix, "|2|x");
    splitNumberPattern("plain", prefix, width, suffix);
    EXPECT_EQ(prefix + "|" + std::to_string(width) + "|" + suffix, "plain|0|");
    for (int k = 1; k <= 4; ++k) {
        Fits f = frames(3, 2, 1, [k](int x, int, int) { return x == 1 ? 5 - k : k; });
        written(f, numberedFileName("st", k, 2, ".fits"));
    }
    Fits m;
    console([&] { EXPECT_TRUE(medianNumberedFiles(m, path("st"), 1, 4, 2, ".fits")); });
    EXPECT_EQ(at(m, 1, 1), 3.0);
    EXPECT_EQ(at(m, 2, 2), 3.0);
    console([&] { EXPECT_TRUE(minimumNumberedFiles(m, path("st"), 1, 4, 2, ".fits")); });
    EXPECT_EQ(at(m, 1, 1), 1.0);
    EXPECT_EQ(at(m, 3, 1), 1.0);
    console([&] { EXPECT_TRUE(averageNumberedFiles(m, path("st##.fits"), 1, 4)); });
    EXPECT_EQ(at(m, 2, 1), 2.5);
    EXPECT_FALSE(averageNumberedFiles(m, path("st##.fits"), 4, 1));
    console([&] { EXPECT_FALSE(averageNumberedFiles(m, path("st##.fits"), 1, 5)); });
    Fits image;
    const QStringList t = console([&] { EXPECT_FALSE(openCubeFile(image, path("st01.fits"))); });
    EXPECT_EQ(t.last().toStdString(), "File " + path("st01.fits") + " is not a fits cube.");
    EXPECT_FALSE(image.fileOpen);
}

TEST(AddAt, ClipsAndRefusesOtherTypes) {
    Fits big = frames(4, 3, 1, [](int, int, int) { return 0.0; });
    Fits small = frames(2, 2, 1, [](int x, int y, int) { return x + 10 * y; });
    ASSERT_TRUE(big.addAt(small, -1, 0));
    EXPECT_EQ(at(big, 1, 1), 12.0);
    EXPECT_EQ(at(big, 1, 2), 22.0);
    EXPECT_EQ(at(big, 2, 1), 0.0);
    ASSERT_TRUE(big.addAt(small, 3, 2));
    EXPECT_EQ(at(big, 4, 3), 11.0);
    Fits r8;
    r8.copy(small);
    r8.setType(Fits::R8);
    EXPECT_FALSE(big.addAt(r8, 0, 0));
    EXPECT_EQ(at(big, 1, 1), 12.0);
}

// ---- The speckle search -------------------------------------------------------------

std::vector<int> attempts;
void recordAttempt(int fwhm) { attempts.push_back(fwhm); }

TEST(FindSpeckles, Table) {
    Fits mask = frames(32, 32, 1, [](int x, int y, int) {
        return x >= 5 && x <= 28 && y >= 5 && y <= 28 ? 1.0 : 0.0;
    });
    Fits none = frames(32, 32, 1, [](int, int, int) { return 0.0; });
    auto pixels = [](std::vector<std::array<int, 3>> p) {
        return frames(32, 32, 1, [p](int x, int y, int) {
            for (const auto &q : p)
                if (q[0] == x && q[1] == y) return double(q[2]);
            return 0.0;
        });
    };
    Fits map;
    // Three isolated pixels, threshold 0.5: two speckles, moved by the
    // centring shift (17 - 20, 17 - 15).
    Fits three = pixels({{10, 10, 100}, {20, 12, 80}, {15, 20, 40}});
    EXPECT_EQ(findSpeckles(three, map, mask, 20, 15, 5, 0.5f, 0), 2);
    EXPECT_FLOAT_EQ(at(map, 7, 12), 1.0f);
    EXPECT_FLOAT_EQ(at(map, 17, 14), 0.8f);
    EXPECT_EQ(findSpeckles(pixels({{5, 12, 100}}), map, mask, 17, 17, 5, 0.5f, 0), 0);
    EXPECT_EQ(findSpeckles(three, map, none, 17, 17, 5, 0.5f, 0), 0);
    EXPECT_EQ(findSpeckles(pixels({{12, 12, 100}, {13, 12, 100}}), map, mask, 17, 17, 5, 0.5f, 0), 2);
    Fits untouched = frames(3, 3, 1, [](int, int, int) { return 7.0; });
    EXPECT_EQ(findSpeckles(three, untouched, mask, 17, 17, 0, 0.5f, 0), 0);
    EXPECT_EQ(at(untouched, 2, 2), 7.0);
    attempts.clear();
    findSpecklesAttempt = recordAttempt;
    EXPECT_EQ(findSpeckles(pixels({{12, 16, 100}, {16, 16, 70}}), map, mask, 17, 17, 1, 0.5f, 0), 1);
    ASSERT_GE(attempts.size(), 2u);
    EXPECT_EQ(attempts[0], 0);
    EXPECT_EQ(attempts[1], 3);
    findSpecklesAttempt = nullptr;
    QStringList t;
    Fits pair = pixels({{14, 16, 100}, {19, 16, 100}});
    int count = -1;
    t = console([&] { count = findSpeckles(pair, map, mask, 17, 17, 1, 0.5f, 0); });
    EXPECT_EQ(count, 0);
    EXPECT_EQ(t.last().toStdString(), "findSpeckles: could not reduce the speckles to 1.");
}

TEST(Wsa, BigmaskMovesTheMaskAndInterrupts) {
    // One speckle at (25, 16); the mask covers x 5 .. 20 only, so without
    // BIGMASK nothing is found; the frame's centroid within BIGMASK lies
    // 5.7 columns right of the mask's centroid, moving the mask by 5.
    Fits cube = frames(32, 32, 4, [](int x, int y, int) {
        return (x == 23 && y == 16 ? 100.0 : 0.0) + (x == 24 && y == 16 ? 0.0 : 0.0);
    });
    const std::string file = written(cube, "bm.fits");
    Fits mask = frames(32, 32, 1, [](int x, int y, int) {
        return x >= 5 && x <= 20 && y >= 5 && y <= 28 ? 1.0 : 0.0;
    });
    // Mask centroid x = 12.5; the frame's centroid 23 -> shift trunc(10.5) = 10.
    Fits big = frames(32, 32, 1, [](int, int, int) { return 1.0; });
    Fits n;
    console([&] {
        EXPECT_TRUE(n.wsastat(file.c_str(), 17, 17, 0.5f, 5, 0, nullptr, nullptr, nullptr, &mask,
                              nullptr, nullptr));
    });
    EXPECT_EQ(n.i2data[0], 0);
    console([&] {
        EXPECT_TRUE(n.wsastat(file.c_str(), 17, 17, 0.5f, 5, 0, nullptr, nullptr, nullptr, &mask,
                              &big, nullptr));
    });
    EXPECT_EQ(n.i2data[0], 1);
    Fits w;
    bool ok = false;
    const QStringList t = console(
        [&] {
            ok = w.wsa(file.c_str(), 17, 17, 0.5f, 5, 0, nullptr, nullptr, nullptr, &mask, &big,
                       nullptr);
        },
        "wsa: Reading image no.     3");
    EXPECT_TRUE(ok);
    EXPECT_EQ(t.last().toStdString(), "WSA interrupted after 3 images");
    EXPECT_EQ(t.size(), 4);
    int x, y;
    w.getMaxPos(&x, &y);
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, 17);
    EXPECT_FALSE(w.wsa(file.c_str(), 17, 17, 0.5f, 5, 0, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr));
}

// A blank pixel of a frame, in the star's wing or in the sky, takes the estimate
// from its neighbours: the combined image stays finite and close to the
// one without the blank (it spread over the whole image through the
// transforms).
TEST(Wsa, ABlankPixelOfAFrameStaysLocal) {
    const auto star = [](int x, int y, int z) {
        return 1.0 + gauss(x, y, 14.0 + z, 18.0 - 0.5 * z, 1.5) +
               0.01 * ((x * 7 + y * 13 + z) % 11);
    };
    Fits clean = frames(32, 32, 4, star);
    const std::string cleanFile = written(clean, "wclean.fits");
    Fits mask = frames(32, 32, 1, [](int, int, int) { return 1.0; });
    Fits reference;
    console([&] {
        EXPECT_TRUE(reference.wsa(cleanFile.c_str(), 16, 16, 0.5f, 5, 0, nullptr, nullptr, nullptr,
                                  &mask, nullptr, nullptr));
    });
    for (const int at : {(18 - 1) + 32 * (17 - 1) + 32 * 32 * 0, 4 + 32 * 6 + 32 * 32 * 2}) {
        Fits blanked = frames(32, 32, 4, star);
        blanked.r4data[at] = std::numeric_limits<float>::quiet_NaN();
        const std::string file = written(blanked, "wblank.fits");
        Fits w;
        console([&] {
            EXPECT_TRUE(w.wsa(file.c_str(), 16, 16, 0.5f, 5, 0, nullptr, nullptr, nullptr, &mask,
                              nullptr, nullptr));
        });
        ASSERT_EQ(w.elementCount, reference.elementCount);
        double worst = 0.0;
        for (txint64 i = 0; i < w.elementCount; ++i) {
            ASSERT_TRUE(std::isfinite(w.r4data[i])) << at << ": element " << i;
            worst =
                std::max(worst, std::fabs(static_cast<double>(w.r4data[i] - reference.r4data[i])));
        }
        EXPECT_LT(worst, 0.05 * reference.getMax()) << at;
    }
}

} // namespace
