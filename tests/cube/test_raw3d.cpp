// The raw-frame reduction of the two integral-field spectrometers through
// the C++ API: the numerical routines against numpy, the merge and its
// corrections, the wavelength map and the resampling, the cube building,
// plane averages and normalisation, and the slitlet realignment.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_sink.h"
#include "python_runner.h"
#include "raw3d.h"

namespace {

using raw3d::fft_complex;

}  // namespace

// Test failures print values through a PrintTo found by argument-dependent lookup. QString lives
// in the global namespace, so this overload must too; inside the unnamed namespace it would not be
// found.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The name depends on the stem alone, so each test picks stems of its own and removes the files
// after use.
std::string tempPath(const char *stem) {
    return zz::testPath(std::string("zz_raw3d_") + stem);
}

// Writes bare 4-byte floats in the machine's byte order with no header, which is the layout
// np.fromfile expects.
void writeFloats(const std::string &path, const std::vector<float> &v) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(v.data()), static_cast<std::streamsize>(v.size() * 4));
}

// Opening at the end makes tellg return the file size, from which the count of 8-byte values
// follows. The position must go back to 0 before reading. Callers compare the size with what they
// expect before they index.
std::vector<double> readDoubles(const std::string &path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const auto size = static_cast<size_t>(in.tellg());
    std::vector<double> v(size / 8);
    in.seekg(0);
    in.read(reinterpret_cast<char *>(v.data()), static_cast<std::streamsize>(size));
    return v;
}

// The seed fixes the sequence, so a failing element can be reproduced.
std::vector<float> randomFloats(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float &x : v) x = u(gen);
    return v;
}

// Gives the scale for tolerances: single elements of a transform may be close to 0, where a
// relative error would mean nothing. An empty vector gives 0.
double maxAbs(const std::vector<double> &v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

// ---- Numerical routines ---------------------------------------------------------

TEST(Raw3dNumeric, ComplexTransformMatchesNumpyBothSigns) {
    for (unsigned long n : {8ul, 64ul, 1024ul, 8192ul}) {
        const std::vector<float> in = randomFloats(2 * n, static_cast<unsigned>(n));
        const std::string src = tempPath("cin"), dst = tempPath("cout");
        writeFloats(src, in);
        // The script prints nothing when it works, so any text returned is a failure. The output
        // file holds four blocks of n doubles: real and imaginary parts of the forward transform,
        // then of the inverse. numpy divides its inverse by the length, which the factor len(z)
        // takes back.
        ASSERT_EQ(runPython("import numpy as np\n"
                            "a = np.fromfile('" + src + "', dtype=np.float32).astype(np.float64)\n"
                            "z = a[0::2] + 1j * a[1::2]\n"
                            "f = np.fft.fft(z); b = len(z) * np.fft.ifft(z)\n"
                            "np.concatenate([f.real, f.imag, b.real, b.imag]).tofile('" + dst + "')\n"),
                  "");
        const std::vector<double> ref = readDoubles(dst);
        ASSERT_EQ(ref.size(), 4 * n);
        for (int sign : {-1, 1}) {
            // The routine counts from 1, so an unused element goes in front: element k then has
            // its real part at 2k + 1 and its imaginary part at 2k + 2.
            std::vector<float> d(in);
            d.insert(d.begin(), 0.0f);
            fft_complex(d.data(), n, sign);
            // Sign -1 is numpy's forward transform in the first 2n doubles; sign 1 is the unscaled
            // inverse that follows it.
            const size_t base = sign < 0 ? 0 : 2 * n;
            std::vector<double> expected(ref.begin() + base, ref.begin() + base + 2 * n);
            const double scale = maxAbs(expected);
            for (size_t k = 0; k < n; ++k) {
                ASSERT_NEAR(d[2 * k + 1], expected[k], 1e-4 * scale) << n << " " << sign << " " << k;
                ASSERT_NEAR(d[2 * k + 2], expected[n + k], 1e-4 * scale) << n << " " << sign << " " << k;
            }
        }
        unlink(src.c_str());
        unlink(dst.c_str());
    }
}

TEST(Raw3dNumeric, RealTransformPacksAndInvertsTimesHalfLength) {
    const unsigned long n = 256;
    const std::vector<float> in = randomFloats(n, 7);
    std::vector<float> d(in);
    d.insert(d.begin(), 0.0f);
    raw3d::fft_real(d.data(), n, 1);
    // The forward exponent is +: the spectrum is the conjugate of numpy's
    // rfft, DC and Nyquist packed first.
    double dc = 0, nyq = 0, re5 = 0, im5 = 0;
    // The sums are formed directly from the definition. The factor of alternating sign is the
    // cosine at the highest frequency, and bin 5 stands for the general case: its parts are
    // expected at 2 * 5 + 1 = 11 and 12.
    for (unsigned long j = 0; j < n; ++j) {
        dc += in[j];
        nyq += (j % 2 ? -1.0 : 1.0) * in[j];
        re5 += in[j] * std::cos(2 * M_PI * 5 * j / n);
        im5 += in[j] * std::sin(2 * M_PI * 5 * j / n);
    }
    EXPECT_NEAR(d[1], dc, 1e-4);
    EXPECT_NEAR(d[2], nyq, 1e-4);
    EXPECT_NEAR(d[11], re5, 1e-4);
    EXPECT_NEAR(d[12], im5, 1e-4);
    // Going back leaves each value multiplied by n / 2 = 128, so a caller must divide by that to
    // recover its input.
    raw3d::fft_real(d.data(), n, -1);
    for (unsigned long j = 0; j < n; ++j) ASSERT_NEAR(d[j + 1], in[j] * (n / 2.0), 1e-3) << j;
}

TEST(Raw3dNumeric, CorrelationMatchesTheCircularSum) {
    const unsigned long n = 8192;
    std::vector<float> a = randomFloats(n, 11), b = randomFloats(n, 12);
    const std::string pa = tempPath("ca"), pb = tempPath("cb"), out = tempPath("cc");
    writeFloats(pa, a);
    writeFloats(pb, b);
    // Multiplying by the conjugate of b's transform gives, at lag j, the circular sum of a[i + j]
    // * b[i]. Exchanging a and b would reverse the lags, so the order of the arguments matters.
    ASSERT_EQ(runPython("import numpy as np\n"
                        "a = np.fromfile('" + pa + "', dtype=np.float32).astype(np.float64)\n"
                        "b = np.fromfile('" + pb + "', dtype=np.float32).astype(np.float64)\n"
                        "c = np.fft.ifft(np.fft.fft(a) * np.conj(np.fft.fft(b))).real\n"
                        "c.tofile('" + out + "')\n"),
              "");
    const std::vector<double> ref = readDoubles(out);
    ASSERT_EQ(ref.size(), n);
    a.insert(a.begin(), 0.0f);
    b.insert(b.begin(), 0.0f);
    // The answer gets room for 2n floats besides the unused first one, although the correlation
    // itself is compared in the first n.
    std::vector<float> ans(2 * n + 1);
    ASSERT_TRUE(raw3d::fft_correlate(a.data(), b.data(), n, ans.data()));
    const double scale = maxAbs(ref);
    for (unsigned long j = 0; j < n; ++j) ASSERT_NEAR(ans[j + 1], ref[j], 1e-4 * scale) << j;
    for (const std::string &p : {pa, pb, out}) unlink(p.c_str());
}

TEST(Raw3dNumeric, NevilleAndHeapSort) {
    // Element 0 is filler, as the routine counts from 1. Three points fix a parabola, so the
    // interpolation must reproduce it at any x up to rounding; the points are (0, 1), (0.4, 1.32)
    // and (1, 0).
    const float xa[] = {0, 0.0f, 0.4f, 1.0f}, ya[] = {0, 1.0f, 1.0f + 0.8f - 0.48f, 1.0f + 2 - 3};
    // y = 1 + 2x - 3x^2 through three points.
    for (float x : {0.0f, 0.1f, 0.55f, 0.9f, 1.0f}) {
        float y, dy;
        raw3d::polint(xa, ya, 3, x, &y, &dy);
        EXPECT_NEAR(y, 1 + 2 * x - 3 * x * x, 1e-6) << x;
    }
    // Two equal abscissae make a denominator 0. The routine reports this on the standard error
    // stream yet returns to its caller, which must be ready for a y that is not finite.
    const float same[] = {0, 0.5f, 0.5f, 1.0f}, values[] = {0, 1, 2, 3};
    float y, dy;
    testing::internal::CaptureStderr();
    raw3d::polint(same, values, 3, 0.7f, &y, &dy);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Numerical Recipes run-time error...\nError in routine polint\n"),
              std::string::npos);
    EXPECT_FALSE(std::isfinite(y));

    // 101 elements hold the filler and the 100 values to sort, at 1 to 100. The loop stops at 99
    // because it compares each value with its successor.
    std::vector<float> v = randomFloats(101, 5);
    v[0] = 0;
    raw3d::heap_sort(100, v.data());
    for (int i = 1; i < 100; ++i) ASSERT_LE(v[i], v[i + 1]);
}

// ---- Merge ---------------------------------------------------------------------

// X[i, j] = i + 1000 j (256 x 256 R4) and Y from X.
void frame(Fits &f, float (*value)(float)) {
    // The largest value is 255 + 255000 = 255255, well within the integers a float holds exactly,
    // so the tests can compare with equality. Pixel (0, 0) gets 0 from the ramp itself, and the
    // merge counts 0 as no value.
    ASSERT_TRUE(f.create(256, 256, Fits::R4));
    for (int j = 0; j < 256; ++j)
        for (int i = 0; i < 256; ++i) f.r4data[i + 256 * j] = value(static_cast<float>(i + 1000 * j));
}

// The merge changes x in place and leaves its report on standard output, which is captured here.
// The ok pointer is optional, for tests that look at the text alone.
std::string mergeOutput(Fits &x, const Fits &y, int tweak, bool *ok = nullptr) {
    testing::internal::CaptureStdout();
    const bool merged = x.merge3d(y, tweak);
    if (ok) *ok = merged;
    return testing::internal::GetCapturedStdout();
}

TEST(Raw3dMerge, InterleavesAndKeepsTheSecondFrame) {
    Fits x, y;
    frame(x, [](float v) { return v; });
    frame(y, [](float v) { return -v; });
    // The second frame is given another type than the first so that the test can see it stays I4:
    // the merge must convert values without touching the caller's y.
    ASSERT_TRUE(y.setType(Fits::I4));
    bool ok = false;
    EXPECT_EQ(mergeOutput(x, y, 0, &ok), "");
    ASSERT_TRUE(ok);
    EXPECT_EQ(x.naxis[2], 512);
    EXPECT_EQ(y.bitpix, Fits::I4);
    int n2 = 0;
    EXPECT_TRUE(x.getIntKey("NAXIS2", n2));
    EXPECT_EQ(n2, 512);
    // Row j of x moves to row 2j and row j of y to 2j + 1. Checking rows 0, 7 and 255 covers both
    // ends, where an overwrite during the spreading would show.
    for (int j : {0, 7, 255})
        for (int i : {0, 4, 255}) {
            EXPECT_EQ(x.r4data[i + 256 * 2 * j], i + 1000 * j);
            EXPECT_EQ(x.r4data[i + 256 * (2 * j + 1)], -(i + 1000 * j));
        }
}

TEST(Raw3dMerge, OffsetTweakAndTweakOrder) {
    Fits x, y;
    frame(x, [](float v) { return v; });
    frame(y, [](float v) { return v - 7; });
    // The value 16 selects the step that reports itself as .tweak1. All differences are 7 here, so
    // that is the offset, and the second frame's rows return to those of the first.
    const std::string out = mergeOutput(x, y, 16);
    EXPECT_EQ(out.rfind("pnum: ", 0), 0u) << out;
    EXPECT_NE(out.find("mean: 7.000000, stdev:"), std::string::npos) << out;
    EXPECT_NE(out.find(".tweak1. general offset 7.000000 subtracted\n"), std::string::npos) << out;
    // Row 0 is left out because it contains the pixels whose value is 0 in one of the frames: x at
    // column 0 and y at column 7.
    for (int j = 1; j < 256; ++j)
        for (int i = 0; i < 256; i += 37) ASSERT_EQ(x.r4data[i + 256 * (2 * j + 1)], i + 1000 * j);

    Fits a, b;
    frame(a, [](float v) { return v + 1; });
    frame(b, [](float v) { return 0.5f * v + 3; });
    // 31 = 16 + 8 + 4 + 2 + 1 asks for all five steps. Each search starts where the last one
    // matched, so the lines must appear in the order 1 to 5, not merely exist.
    const std::string all = mergeOutput(a, b, 31);
    size_t at = 0;
    for (const char *line : {".tweak1.", ".tweak2.", ".tweak3.", ".tweak4.", ".tweak5."}) {
        const size_t found = all.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << all;
        at = found;
    }
    // Neither 32 nor -1 starts a step, although -1 has all bits set; just the statistics line is
    // printed, which is why the first newline must also be the last character. The second frame
    // has one 0, so 65536 - 1 = 65535 differences count.
    for (int tweak : {32, -1}) {
        Fits c, d;
        frame(c, [](float v) { return v + 1; });
        frame(d, [](float v) { return v; });
        const std::string only = mergeOutput(c, d, tweak);
        EXPECT_EQ(only.find('\n'), only.size() - 1) << tweak << only;
        EXPECT_EQ(only.rfind("pnum: 65535, mean: 1.000000, stdev:", 0), 0u) << only;
    }
}

TEST(Raw3dMerge, ColumnScaleRestoresTheRatio) {
    Fits x, y;
    frame(x, [](float v) { return v + 1; });
    frame(y, [](float v) { return (v + 1) / 1.25f; });
    // The value 4 selects the scaling by column. The second frame is the first divided by 1.25, so
    // each column must be multiplied by about 1.25; the tolerance is relative because values span
    // 1 to over 250000.
    mergeOutput(x, y, 4);
    for (int j = 0; j < 256; j += 5)
        for (int i = 0; i < 256; i += 17) {
            const float want = static_cast<float>(i + 1000 * j + 1);
            ASSERT_NEAR(x.r4data[i + 256 * (2 * j + 1)], want, 1e-5 * want) << i << " " << j;
        }
}

TEST(Raw3dMerge, SparseColumnsAndTooFewDifferences) {
    // Column 3 holds 20 valid values in both frames only: tweaks 3 and 5
    // leave it alone.
    Fits x, y;
    frame(x, [](float v) { return v + 1; });
    frame(y, [](float v) { return 2 * v + 5; });
    // Writing 0 removes a pixel from the statistics. Rows 20 to 255 of the column are emptied in
    // both frames, and the 20 rows that stay must keep their original values of y.
    for (int j = 20; j < 256; ++j) x.r4data[3 + 256 * j] = y.r4data[3 + 256 * j] = 0;
    mergeOutput(x, y, 5);
    for (int j = 0; j < 20; ++j) EXPECT_EQ(x.r4data[3 + 256 * (2 * j + 1)], 2.0f * (3 + 1000 * j) + 5);

    // One valid difference: mean and clip 0.
    Fits a, b;
    ASSERT_TRUE(a.create(256, 256, Fits::R4));
    ASSERT_TRUE(b.create(256, 256, Fits::R4));
    a.r4data[10] = 3;
    b.r4data[10] = 1;
    // The single difference is 3 - 1 = 2, so the sum is 2 and the sum of squares 4. One value
    // gives no usable spread, and the mean is reported as 0 instead of 2.
    const std::string out = mergeOutput(a, b, 32);
    EXPECT_EQ(out, "pnum: 1, mean: 0.000000, stdev: 0.000000, sum: 2.000000, sum2: 4.000000\n");
}

TEST(Raw3dMerge, SizeChecks) {
    CapturedConsole console;
    Fits x, y;
    ASSERT_TRUE(x.create(256, 255, Fits::R4));
    // A third axis of length 1 does not count as a mismatch: the same y is accepted as soon as x
    // has 256 rows.
    ASSERT_TRUE(y.create(256, 256, 1, Fits::R4));
    EXPECT_FALSE(x.merge3d(y, 0));
    ASSERT_TRUE(x.create(256, 256, Fits::R4));
    EXPECT_TRUE(x.merge3d(y, 0));
    // The merge before succeeded and left x with 512 rows, so it must be made anew; otherwise the
    // check on 256 x 256 would fail first and hide the comparison of the two sizes.
    ASSERT_TRUE(x.create(256, 256, Fits::R4));
    ASSERT_TRUE(y.create(128, 256, Fits::R4));
    EXPECT_FALSE(x.merge3d(y, 0));
    EXPECT_EQ(console.texts(), (QStringList{"merge3d: must be array of 256x256",
                                            "merge3d: must be array of same size"}));
}

// ---- Wavelength map and resampling -----------------------------------------------

struct model {
    // Nine coefficients describe a wavelength surface: at row offset j from the middle it is b + g
    // * j + h * j * j, and each of the three is itself a parabola in the column. The tests divide
    // by 10000 to reach the units of the map.
    double c[9];
    // Columns 0 to 255 are centred on 127.5, so w runs from -127.5 to 127.5 and c[0] is the value
    // midway between the two middle columns.
    double b(int col) const { const double w = col - 127.5; return c[0] + c[1] * w + c[2] * w * w; }
    double g(int col) const { const double w = col - 127.5; return c[3] + c[4] * w + c[5] * w * w; }
    double h(int col) const { const double w = col - 127.5; return c[6] + c[7] * w + c[8] * w * w; }
};
const model lp96kn{{22178.399562835693, -1.327201, 2.472929e-05, 9.698469, -2.260616e-05,
                    -1.014594e-07, 0.0007420701, -8.493901e-08, -7.714226e-10}};
const model ls96ks{{20864.639282226562, -0.7370081, 0.001426821, 4.830716, -1.955858e-05,
                    -1.695582e-07, 0.0006282131, -2.236271e-08, 3.444918e-10}};

// The whole neon list, so that no line of the model finds a partner at a
// wrong lag.
const double neon[][2] = {
    {19577.137, 1.2}, {20350.238, 0.8}, {21041.295, 3},   {21708.145, 3.2}, {22247.346, 1.2},
    {22428.13, 1.2},  {22466.805, 0.3}, {22530.404, 12},  {22661.812, 1.5}, {22687.768, 0.2},
    {23100.514, 3},   {23260.303, 6},   {23373, 7},       {23565.361, 5},   {23636.516, 24},
    {23701.637, 1.5}, {23707.611, 8.5}, {23709.16, 8.5},  {23951.418, 16},  {23978.115, 7},
    {24098.557, 1},   {24161.43, 2},    {24249.639, 3},   {24365.049, 11.5}, {24371.602, 5.5},
    {24383.36, 0.8},  {24447.854, 3},   {24459.367, 4},   {24459.678, 4},   {24776.473, 1.5},
    {24903.732, 1},   {24928.87, 3},    {25161.682, 1.1}};

TEST(Raw3dCalibration, WavelengthMapFollowsTheArcShifts) {
    // Neon lines drawn where the model puts them, displaced so that the map
    // of column group k should come out with shift s_k.
    const double shifts[] = {0.0, 1.5, -2.25};
    Fits arc;
    ASSERT_TRUE(arc.create(256, 512, Fits::R4));
    for (int col = 0; col < 256; ++col) {
        // Integer division splits the columns into three groups: 0 to 85, 86 to 170 and 171 to
        // 255.
        const double s = shifts[col * 3 / 256];
        for (const auto &line : neon) {
            // Solves h * y * y + g * y + (b - line) = 0 for the row offset of the line. The root
            // with the plus sign is the one that goes to 0 as the line approaches b. Rows end at
            // offset 255.5, so lines at 256 or beyond are skipped.
            if (std::fabs((-lp96kn.g(col) + std::sqrt(lp96kn.g(col) * lp96kn.g(col) - 4 * lp96kn.h(col) * (lp96kn.b(col) - line[0]))) / (2 * lp96kn.h(col))) >= 256) continue;
            const double b = lp96kn.b(col), g = lp96kn.g(col), h = lp96kn.h(col);
            const double y = (-g + std::sqrt(g * g - 4 * h * (b - line[0]))) / (2 * h);
            for (int r = 0; r < 512; ++r) {
                // A row's eight samples centre half a sample below the model's
                // position: 1/16 row up puts the peak on a whole lag.
                const double d = (r - 255.5) - (y - s + 0.0625);
                // Adding rather than assigning lets close lines blend, such as the pair at
                // 23707.611 and 23709.16. The second number of the table sets the height.
                arc.r4data[col + 256 * r] += static_cast<float>(1000 * line[1] * std::exp(-0.5 * d * d / 0.8));
            }
        }
    }
    // The call overwrites its argument with the map, so it works on a copy; the arc is needed
    // again for the second band.
    Fits map;
    ASSERT_TRUE(map.copy(arc));
    testing::internal::CaptureStdout();
    EXPECT_EQ(megacal3d(map, "lp96x", "kn"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "linelist found in file: neonnew.list\n");
    for (int col = 0; col < 256; col += 5) {
        const double s = shifts[col * 3 / 256];
        const double b = lp96kn.b(col), g = lp96kn.g(col), h = lp96kn.h(col);
        for (int r = 0; r < 512; r += 31) {
            const double j = r - 255.5;
            // The shift enters as one constant per column, g * s - h * s * s, added to the bare
            // model. The tolerance g / 8 is one lag, an eighth of a row: with g near 9.7 about
            // 1.2, or 0.00012 after the division.
            const double want = (b + g * (j + s) + h * (j * j - s * s)) / 10000;
            ASSERT_NEAR(map.r4data[col + 256 * r], want, g / 8 / 10000) << col << " " << r;
        }
    }

    // No argon line falls inside the rows for band ks: the bare model.
    ASSERT_TRUE(map.copy(arc));
    testing::internal::CaptureStdout();
    EXPECT_EQ(megacal3d(map, "ls96", "ks"), 1);
    testing::internal::GetCapturedStdout();
    // With no line to measure there is no shift term, so the map must follow the polynomial itself
    // and the tolerance can be much tighter than above.
    for (int col = 0; col < 256; col += 15)
        for (int r = 0; r < 512; r += 51) {
            const double j = r - 255.5;
            const double want = (ls96ks.b(col) + ls96ks.g(col) * j + ls96ks.h(col) * j * j) / 10000;
            ASSERT_NEAR(map.r4data[col + 256 * r], want, 2e-6) << col << " " << r;
        }
}

TEST(Raw3dCalibration, MapRefusals) {
    CapturedConsole console;
    Fits arc;
    ASSERT_TRUE(arc.create(256, 512, Fits::I2));
    arc.i2data[5] = 7;
    testing::internal::CaptureStdout();
    // The names are checked before anything is converted, so these two refusals leave the frame as
    // I2. The run a983 passes that check: the frame becomes R4, a line list is opened, and only
    // then is the combination refused. A caller cannot count on an unchanged type after -1.
    EXPECT_EQ(megacal3d(arc, "lp9", "kn"), -1);
    EXPECT_EQ(megacal3d(arc, "lp96", "k"), -1);
    EXPECT_EQ(arc.bitpix, Fits::I2);
    EXPECT_EQ(megacal3d(arc, "a983", "kn"), -1);
    EXPECT_EQ(arc.bitpix, Fits::R4);
    EXPECT_EQ(arc.r4data[5], 7.0f);
    EXPECT_EQ(megacal3d(arc, "lp96", "hh"), -1);
    Fits small;
    ASSERT_TRUE(small.create(256, 256, Fits::R4));
    // A wrong size returns 0, not -1, and it is found after the line list has been opened, which
    // explains the third line in the expected output.
    EXPECT_EQ(megacal3d(small, "lp96", "kn"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "linelist found in file: neonnew.list\nlinelist found in file: argon.list\n"
                   "linelist found in file: neonnew.list\n");
    EXPECT_EQ(console.texts(),
              (QStringList{"3dmegacal: unknown run or band.", "3dmegacal: unknown run or band.",
                           "The given set of options is not implemented",
                           "The given set of options is not implemented",
                           "megacal3d: must be array of size 256x512"}));
}

// A linear map of central wavelength f (row 258 of column 126) and span d
// (rows 200 to 500).
void linearMap(Fits &w, double f, double d) {
    ASSERT_TRUE(w.create(256, 512, Fits::R4));
    for (int r = 0; r < 512; ++r)
        for (int c = 0; c < 256; ++c) w.r4data[c + 256 * r] = static_cast<float>(f + d * (r - 258) / 300.0);
}

TEST(Raw3dCalibration, SettingsAndResampling) {
    // The central wavelength and the span together choose the setting: 2.12 with span 0.1 and with
    // 0.3 are two different ones. A span of 0.13 at 1.6 fits neither 0.1 nor 0.2, and 1.4 fits no
    // band, so both maps must be refused.
    const struct {
        double f, d;
        const char *line; // null for a bad map
    } cases[] = {
        {2.12, 0.1, ">>>>> K-short (high res) calibration <<<<<"},
        {2.12, 0.3, ">>>>> K-normal (low res) calibration <<<<<"},
        {2.3, 0.1, ">>>>> K-long (high res) calibration <<<<<"},
        {1.6, 0.2, ">>>>> H-normal (low res) calibration <<<<<"},
        {1.6, 0.1, ">>>>> H (high res) calibration <<<<<"},
        {1.6, 0.13, nullptr},
        {1.4, 0.3, nullptr},
    };
    const double grids[][2] = {{1.9305, 0.0005}, {1.901, 0.001}, {2.1505, 0.0005},
                               {1.4506, 0.0006}, {1.55037, 0.00037}};
    // Indexes grids, which has rows for the accepted cases alone. It therefore advances after an
    // accepted case and not in the branch that continues early.
    int setting = 0;
    for (const auto &c : cases) {
        CapturedConsole console;
        Fits w, x;
        linearMap(w, c.f, c.d);
        // The data are a copy of the map, so each pixel holds its own wavelength. Resampled
        // correctly, each output row must then show the wavelength of its grid point, whatever the
        // setting.
        ASSERT_TRUE(x.copy(w));
        testing::internal::CaptureStdout();
        const int status = calibrate3d(x, w);
        const std::string out = testing::internal::GetCapturedStdout();
        if (!c.line) {
            EXPECT_EQ(status, -1);
            // A refused map must leave the data at their 512 rows, not half resampled.
            EXPECT_EQ(x.naxis[2], 512);
            EXPECT_EQ(console.texts(), QStringList{">>>>> Bad calibration file <<<<<"});
            continue;
        }
        ASSERT_EQ(status, 1) << c.f << " " << c.d;
        EXPECT_EQ(out, std::string(c.line) + "\n");
        ASSERT_EQ(x.naxis[1], 256);
        ASSERT_EQ(x.naxis[2], 600);
        const double first = grids[setting][0], step = grids[setting][1];
        ++setting;
        const float low = w.r4data[0], high = w.r4data[256 * 511];
        for (int l = 0; l < 600; ++l) {
            const float lambda = static_cast<float>(first + step * l);
            // Grid points outside the map's range are filled with 0. In the first case the map
            // covers 2.034 to about 2.2043, so with start 1.9305 and step 0.0005 roughly rows 207
            // to 547 carry data and the rest are 0.
            const float want = lambda < low || lambda > high ? 0.0f : lambda;
            ASSERT_NEAR(x.r4data[17 + 256 * l], want, 1e-5) << c.f << " " << l;
        }
    }
}

// ---- Cubes of the 256-element instrument -------------------------------------------

void rampFrame(Fits &f) {
    // Each pixel holds its own index, so a value in the cube tells which frame pixel it came from.
    // The largest, 153599, is still exact in a float.
    ASSERT_TRUE(f.create(256, 600, Fits::R4));
    for (long i = 0; i < 256 * 600; ++i) f.r4data[i] = static_cast<float>(i);
}

TEST(Raw3dCube, TableRunMatchesAReimplementation) {
    Fits c;
    rampFrame(c);
    ASSERT_EQ(c.makeCube3d(96, 'l', 0.25f), 1);
    ASSERT_EQ(c.naxis[0], 3);
    ASSERT_EQ(c.naxis[3], 600);
    const std::string out = tempPath("cube");
    writeFloats(out, std::vector<float>(c.r4data, c.r4data + c.elementCount));
    // The script rebuilds the cube apart from the code under test. The running column o starts at
    // 4, so element 0 takes index 3; it steps back by one at five places, so element 32 takes 4 +
    // 32 - 1 - 1 = 34. Then each slitlet is shifted by a fraction: a positive s mixes in the left
    // neighbour, a negative one the right. The edge pixel without a neighbour keeps just its share
    // 1 - |s|.
    const std::string check = runPython(
        "import numpy as np\n"
        "frame = np.arange(256 * 600, dtype=np.float32)\n"
        "cube = np.zeros((600, 16, 16), dtype=np.float32)\n"
        "shifts = [0.07, 0.23, -0.37, -0.05, 0.35, -0.11, 0.21, -0.19, 0.08, -0.4, -0.02, 0.31, -0.3, -0.11, 0, 0.07]\n"
        "for p in range(600):\n"
        "    o = 4\n"
        "    for j in range(256):\n"
        "        if j in (32, 80, 112, 144, 192): o -= 1\n"
        "        i = 256 * p + o - 1\n"
        "        if 0 <= i < frame.size: cube[p, j // 16, j % 16] = frame[i]\n"
        "        o += 1\n"
        "raw = cube.copy()\n"
        "for k in range(16):\n"
        "    s = np.float32(shifts[k]); g = np.float32(abs(s)); h = np.float32(1) - g\n"
        "    v = cube[:, k, :].copy(); w = h * v\n"
        "    if s > 0: w[:, 1:] += g * v[:, :-1]\n"
        "    else: w[:, :-1] += g * v[:, 1:]\n"
        "    cube[:, k, :] = w\n"
        "got = np.fromfile('" + out + "', dtype=np.float32).reshape(600, 16, 16)\n"
        "print(raw[0, 0, 0], raw[0, 2, 0], np.max(np.abs(got - cube) / np.maximum(1, np.abs(cube))))\n");
    unlink(out.c_str());
    std::istringstream in(check);
    double first = -1, at32 = -1, err = 1;
    in >> first >> at32 >> err;
    EXPECT_EQ(first, 3) << check;
    EXPECT_EQ(at32, 34) << check;
    EXPECT_LT(err, 1e-6) << check;
    double v = 0;
    // The header step is not always the scale passed in: 0.25 is recorded as 0.5 here, whereas 0.3
    // below is recorded as it is.
    EXPECT_TRUE(c.getFloatKey("CDELT1", v));
    EXPECT_EQ(v, 0.5);
    EXPECT_TRUE(c.getFloatKey("CRVAL3", v));
    EXPECT_EQ(v, 2.15);

    // The frame is built again because makeCube3d replaced it with the cube. Band k of this run
    // must not carry a CRVAL3, so a key left over from band l would show.
    rampFrame(c);
    ASSERT_EQ(c.makeCube3d(96, 'k', 0.3f), 1);
    EXPECT_FALSE(c.getFloatKey("CRVAL3", v));
    EXPECT_TRUE(c.getFloatKey("CDELT2", v));
    EXPECT_NEAR(v, 0.3, 1e-7);
}

TEST(Raw3dCube, LineShiftOfOneRow) {
    Fits f;
    ASSERT_TRUE(f.create(2, 2, Fits::I2));
    const short values[] = {4, 8, 4, 8};
    for (int i = 0; i < 4; ++i) f.i2data[i] = values[i];
    CapturedConsole console;
    // Rows and planes count from 1. A shift of 0.25 gives row 2 as 0.75 * 4 = 3 and 0.75 * 8 +
    // 0.25 * 4 = 7; the first pixel has no left neighbour and loses a quarter.
    EXPECT_TRUE(f.lineshift(2, 0.25f, 1));
    // The row becomes 32-bit real without a note on the type.
    EXPECT_EQ(console.texts(), QStringList{});
    EXPECT_EQ(f.bitpix, Fits::R4);
    // A negative shift draws from the right: 0.75 * 4 + 0.25 * 8 = 5, and 0.75 * 8 = 6 at the
    // right edge.
    EXPECT_TRUE(f.lineshift(1, -0.25f, 1));
    EXPECT_EQ(std::vector<float>(f.r4data, f.r4data + 4), (std::vector<float>{5, 6, 3, 7}));
    // The frame has two rows and one plane, so row 3 and plane 3 are each refused.
    EXPECT_FALSE(f.lineshift(3, 0.25f, 1));
    EXPECT_FALSE(f.lineshift(1, 0.25f, 3));
}

// Runs makeCube3d in a scratch working directory holding `file` (none when
// empty) under the name 3dcubin.993k.
struct fileRun {
    // What one call leaves behind: its return value, its standard output and its console messages.
    // The output is kept apart from the messages because errors go to the console.
    int status;
    std::string out;
    QStringList console;
};
fileRun cubeFromFile(Fits &frame, int run, float scale, const std::string &name,
                     const std::string &file) {
    std::string dirText = zz::testPath("zz_raw3d_cwdXXXXXX");
    char *dir = &dirText[0];
    EXPECT_NE(mkdtemp(dir), nullptr);
    // makeCube3d looks for its file in the working directory, which belongs to the whole process.
    // It is therefore saved here and restored before returning, or later tests with relative paths
    // would run elsewhere.
    char old[4096];
    EXPECT_NE(getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(chdir(dir), 0);
    if (!file.empty()) std::ofstream(name) << file;
    CapturedConsole console;
    testing::internal::CaptureStdout();
    fileRun r;
    r.status = frame.makeCube3d(run, 'k', scale);
    r.out = testing::internal::GetCapturedStdout();
    r.console = console.texts();
    // rmdir removes only an empty directory, so the file has to go first. If none was written,
    // unlink fails without harm.
    unlink(name.c_str());
    EXPECT_EQ(chdir(old), 0);
    rmdir(dir);
    return r;
}

TEST(Raw3dCube, CalibrationFileColumnSets) {
    std::ostringstream file;
    // The first line holds the start column of each of the two sets. Each slitlet line then has a
    // fractional and a whole-column shift for the first set, followed by the same pair for the
    // second.
    file << "5 9\n";
    // Slitlet 0 moves by half a pixel in the first set only; slitlet 3 has
    // column shifts 2.7 and -1.2 (truncated).
    for (int s = 0; s < 16; ++s)
        file << (s == 0 ? 0.5 : 0) << " " << (s == 3 ? 2.7 : 0) << " 0 " << (s == 3 ? -1.2 : 0) << "\n";
    for (float scale : {0.25f, 0.4f}) {
        Fits c;
        rampFrame(c);
        const fileRun r = cubeFromFile(c, 993, scale, "3dcubin.993k", file.str());
        ASSERT_EQ(r.status, 1) << r.out;
        size_t inputs = 0, shifts = 0;
        // The file name is expected once for each of the 600 planes, but the column shifts once
        // for each of the 16 slitlets, so the two counts differ on purpose.
        for (size_t at = r.out.find("inputfile = 3dcubin.993k\n"); at != std::string::npos;
             at = r.out.find("inputfile = 3dcubin.993k\n", at + 1))
            ++inputs;
        for (size_t at = r.out.find("kpixshift["); at != std::string::npos; at = r.out.find("kpixshift[", at + 1))
            ++shifts;
        EXPECT_EQ(inputs, 600u);
        EXPECT_EQ(shifts, 16u);
        const bool second = scale > 0.3f;
        EXPECT_NE(r.out.find(second ? "kpixshift[ 3] = -1\n" : "kpixshift[ 3] =  2\n"), std::string::npos);
        // Element 0 from column O - 1; slitlet 3 starts at j = 48 with its
        // column shift added.
        const int o = second ? 9 : 5, shift = second ? -1 : 2;
        // In the first set the start is 5, so frame values 4 and 5 come first; the half pixel
        // shift makes them 0.5 * 4 = 2 and 0.5 * 5 + 0.5 * 4 = 4.5. The second set starts at 9
        // without a shift and gives 8 and 9.
        EXPECT_EQ(c.r4data[0], second ? o - 1 : 0.5f * (o - 1));
        EXPECT_EQ(c.r4data[1], second ? o : o - 0.5f);
        // Slitlet 3 starts at 48 + 5 - 1 + 2 = 54 in the first set and 48 + 9 - 1 - 1 = 55 in the
        // second: 2.7 and -1.2 both lose their fraction toward 0.
        EXPECT_EQ(c.r4data[48], 48 + o - 1 + shift);
    }
    Fits c;
    rampFrame(c);
    fileRun r = cubeFromFile(c, 971, 0.3f, "3dcubin.971k", file.str());
    ASSERT_EQ(r.status, 1);
    double v = 0;
    EXPECT_TRUE(c.getFloatKey("CDELT1", v));
    EXPECT_NEAR(v, 0.4, 1e-7);
    // Element 0 is 0.5 * (5 - 1) = 2, which shows that this run takes the first column set at
    // scale 0.3.
    EXPECT_EQ(c.r4data[0], 2);

    rampFrame(c);
    r = cubeFromFile(c, 993, 0.25f, "3dcubin.993k", "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, QStringList{"Cannot open input file (3dcubin.993k)!"});
    std::istringstream lines(file.str());
    std::string shortFile, line;
    // Eleven lines are the start columns and ten of the sixteen slitlets, so reading breaks off
    // midway. Both failures return 0 and must leave the frame at its 600 rows, since the cube may
    // replace it only when all has been read.
    for (int k = 0; k < 11 && std::getline(lines, line); ++k) shortFile += line + "\n";
    r = cubeFromFile(c, 993, 0.25f, "3dcubin.993k", shortFile);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, QStringList{"Cannot read input file (3dcubin.993k)!"});
    EXPECT_EQ(c.naxis[2], 600);
}

TEST(Raw3dCube, PlaneAveragesAndNormalisation) {
    Fits a;
    ASSERT_TRUE(a.create(3, 2, 2, Fits::I2));
    // The first plane holds 0 to 5 with mean 2.5, the second 60 to 110 in steps of 10 with mean
    // 85. Each element is expected to become the mean of its own plane, as a 32-bit real.
    for (int i = 0; i < 12; ++i) a.i2data[i] = static_cast<short>(i < 6 ? i : 10 * i);
    ASSERT_EQ(expand3d(a), 1);
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(a.r4data[i], i < 6 ? 2.5f : 85.0f) << i;

    Fits cube;
    ASSERT_TRUE(cube.create(16, 16, 600, Fits::R4));
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(-5, 20);
    for (long i = 0; i < cube.elementCount; ++i) cube.r4data[i] = u(gen);
    Fits original;
    ASSERT_TRUE(original.copy(cube));
    const std::string factors = tempPath("factors");
    {
        std::ofstream f(factors);
        // The columns differ so that the test can tell which is used: the expected halving comes
        // from the 2.
        for (int k = 0; k < 600; ++k) f << "0 2\n";
    }
    CapturedConsole console;
    // A factor file that cannot be read must be noticed before the cube is scaled, so the data
    // have to stay the same byte for byte.
    EXPECT_FALSE(norm3d(cube, "/nonexistent/factors.txt"));
    EXPECT_EQ(0, std::memcmp(cube.r4data, original.r4data, 4 * 16 * 16 * 600));
    ASSERT_TRUE(norm3d(cube, factors.c_str()));
    // The lowest and highest values are taken over the whole original cube, not per plane, so that
    // the relative brightness of planes is kept by the scaling to 0 to 1.
    float mn = 1e30f, mx = -1e30f;
    for (long i = 0; i < original.elementCount; ++i) {
        mn = std::min(mn, original.r4data[i]);
        mx = std::max(mx, original.r4data[i]);
    }
    // Factors apply to planes 99 to 598, counted from 0, which are 500 of the 600; planes on
    // either side get the scaling alone. The step 51 visits the first and the last pixel of each
    // plane, as 5 * 51 = 255.
    for (int z = 0; z < 600; ++z)
        for (int p = 0; p < 256; p += 51) {
            const long i = p + 256L * z;
            const float n = (original.r4data[i] - mn) / (mx - mn);
            ASSERT_NEAR(cube.r4data[i], z >= 99 && z <= 598 ? n / 2 : n, 1e-6) << z;
        }
    Fits short599;
    ASSERT_TRUE(short599.create(16, 16, 599, Fits::R4));
    EXPECT_FALSE(norm3d(short599, factors.c_str()));
    unlink(factors.c_str());
    EXPECT_EQ(console.texts(), (QStringList{"norm3d: cannot read factor file /nonexistent/factors.txt.",
                                            "norm3d: must be array of size 16x16x600"}));
}

// ---- Slitlet realignment ---------------------------------------------------------

TEST(Raw3dVantri, RoundTripsAndMatchesAnIndexShuffle) {
    Fits f;
    ASSERT_TRUE(f.create(1024, 1024, Fits::I4));
    // The value encodes column and row, so a misplaced pixel can be traced. The largest, 10241024,
    // is below 2^24 and exact in a float, and none is 0, so data cannot be mistaken for the empty
    // margin.
    for (long r = 0; r < 1024; ++r)
        for (long c = 0; c < 1024; ++c) f.i4data[c + 1024 * r] = static_cast<int>(c + 1 + 10000 * (r + 1));
    for (int mode : {0, 1, 2}) {
        Fits cube, back, shifted;
        ASSERT_TRUE(vantri_cube(f, cube, mode));
        ASSERT_TRUE(vantri_shift(f, shifted, mode));
        // The margin equals the largest slitlet offset of the mode, 60 or 56, so that the slitlet
        // moved furthest still fits. Modes 0 and 1 share one set of offsets.
        const long margin = mode == 2 ? 60 : 56;
        ASSERT_EQ(cube.naxis[3], 1024 + margin);
        ASSERT_EQ(shifted.naxis[2], 1024 + margin);
        EXPECT_EQ(shifted.bitpix, Fits::R4);
        ASSERT_TRUE(vantri_uncube(cube, back, mode));
        ASSERT_EQ(back.naxis[1], 1024);
        ASSERT_EQ(back.naxis[2], 1024);
        // Going to the cube and back must return each pixel exactly: the margin and the reordering
        // are undone without any interpolation.
        for (long i = 0; i < 1024 * 1024; ++i) ASSERT_EQ(back.r4data[i], f.i4data[i]) << mode << " " << i;
        // Each cube spaxel holds the shifted frame's column of its slitlet.
        const std::string cpath = tempPath("vcube"), spath = tempPath("vshift");
        writeFloats(cpath, std::vector<float>(cube.r4data, cube.r4data + cube.elementCount));
        writeFloats(spath, std::vector<float>(shifted.r4data, shifted.r4data + shifted.elementCount));
        // The script moves each block of 32 columns by its offset: slitlet 0 starts at row 56 - 0
        // = 56 in modes 0 and 1, slitlet 16 at 56 - 56 = 0. The list q then gives each slitlet's
        // place in the cube, counted from 1: 9, 8, 10, 7 and so on, later 32, 17, 31, 18. It names
        // each of the 32 places once, so no slitlet overwrites another.
        const std::string check = runPython(
            "import numpy as np\n"
            "K = [0,16,1,17,2,18,2,18,3,19,4,19,4,19,4,40,56,19,4,19,4,19,3,18,3,18,2,17,1,16,0,15]\n"
            "HK = [0,18,0,18,0,18,1,18,0,18,1,18,1,18,1,42,60,18,1,18,1,18,1,18,0,18,0,18,0,18,0,18]\n"
            "mode = " + std::to_string(mode) + "\n"
            "off, m = (HK, 60) if mode == 2 else (K, 56)\n"
            "c, r = np.meshgrid(np.arange(1024), np.arange(1024))\n"
            "f = (c + 1 + 10000 * (r + 1)).astype(np.float32)\n"
            "s = np.zeros((1024 + m, 1024), np.float32)\n"
            "for k in range(32): s[m - off[k]:m - off[k] + 1024, 32*k:32*k+32] = f[:, 32*k:32*k+32]\n"
            "q = []\n"
            "for i in range(8): q += [9 + i, 8 - i]\n"
            "for i in range(8): q += [32 - i, 17 + i]\n"
            "p = np.zeros_like(s)\n"
            "for k in range(32): p[:, 32*q[k]-32:32*q[k]] = s[:, 32*k:32*k+32]\n"
            "cube = p.reshape(1024 + m, 32, 32)\n"
            "gc = np.fromfile('" + cpath + "', dtype=np.float32).reshape(1024 + m, 32, 32)\n"
            "gs = np.fromfile('" + spath + "', dtype=np.float32).reshape(1024 + m, 1024)\n"
            "print(int(np.array_equal(gc, cube)), int(np.array_equal(gs, s)))\n");
        // Two ones mean that the cube and the shifted frame each equal numpy's in all elements,
        // margins of 0 included.
        EXPECT_EQ(check, "1 1\n") << mode;
        unlink(cpath.c_str());
        unlink(spath.c_str());
    }
    CapturedConsole console;
    // The frame functions insist on 1024 columns, which 32 slitlets of 32 need, and the way back
    // insists on planes of 32 x 32. Each refusal leaves exactly one message.
    Fits narrow, out, flat;
    ASSERT_TRUE(narrow.create(1000, 1024, Fits::R4));
    EXPECT_FALSE(vantri_cube(narrow, out, 1));
    EXPECT_FALSE(vantri_shift(narrow, out, 1));
    ASSERT_TRUE(flat.create(32, 16, 1100, Fits::R4));
    EXPECT_FALSE(vantri_uncube(flat, out, 1));
    EXPECT_EQ(console.texts(), (QStringList{"vantri: frame must have 1024 columns.",
                                            "vantri: frame must have 1024 columns.",
                                            "vantri: cube must be 32 x 32."}));
}

} // namespace
