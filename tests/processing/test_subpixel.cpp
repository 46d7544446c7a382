// Sub-pixel shifts (linear, Fourier, polynomial) and interpolation between
// pixels, against numpy and exact polynomials; the built-ins as typed.
#include <gtest/gtest.h>

#include <cmath>

#include "Fits.h"
#include "console_runner.h"
#include "console_sink.h"
#include "numpy_peer.h"

namespace {

// p(x, y), a cubic in each coordinate.
double bicubic(double x, double y) {
    return 0.5 + 0.1 * x - 0.02 * x * x + 0.003 * x * x * x + 0.2 * y - 0.01 * y * y * y +
           0.001 * x * x * y * y;
}

int peakX(const Fits &f) {
    int x = 0, y = 0;
    f.getMaxPos(&x, &y);
    return x;
}

} // namespace

TEST(FitsSubpixelShift, SplitsMethodsAndKeys) {
    struct Case {
        float s;
        int whole;
    } cases[] = {{0.7f, 1}, {1.5f, 2}, {2.5f, 2}, {-0.7f, -1}, {0.4f, 0}};
    for (const Case &c : cases) {
        Fits f;
        ASSERT_TRUE(f.create(9, 1, Fits::R4));
        f.r4data[4] = 1.0f;
        f.setFloatKey("CRPIX1", 3.0);
        ASSERT_TRUE(f.shift(c.s, 0.0f, 2));
        EXPECT_EQ(peakX(f), 5 + c.whole) << c.s;
        double crpix = 0;
        f.getFloatKey("CRPIX1", crpix);
        // Method 2 moves the data by the whole part only, and the reference
        // pixel with them.
        EXPECT_EQ(crpix, 3.0 + c.whole) << c.s;
    }
    for (int method : {16, -1}) {
        Fits f;
        ASSERT_TRUE(f.create(4, 4, Fits::I2));
        f.i2data[5] = 3;
        EXPECT_FALSE(f.shift(1.3f, 0.2f, method));
        EXPECT_EQ(f.bitpix, Fits::I2);
        EXPECT_EQ(f.i2data[5], 3);
    }
    // Method 2 with shifts below half a pixel changes neither the data nor
    // CRPIX.
    Fits g;
    ASSERT_TRUE(g.create(4, 4, Fits::I2));
    g.i2data[5] = 3;
    g.setFloatKey("CRPIX1", 1.0);
    g.setFloatKey("CRPIX2", 2.0);
    ASSERT_TRUE(g.shift(0.3f, 0.2f, 2));
    EXPECT_EQ(g.i2data[5], 3);
    double p1 = 0, p2 = 0;
    g.getFloatKey("CRPIX1", p1);
    g.getFloatKey("CRPIX2", p2);
    EXPECT_EQ(p1, 1.0);
    EXPECT_EQ(p2, 2.0);

    CapturedConsole console;
    EXPECT_FALSE(g.shift(NAN, 0.0f, 0));
    EXPECT_FALSE(g.shift(3e9f, 0.0f, 0));
    EXPECT_TRUE(console.texts().contains("shift: invalid shift"));
}

TEST(FitsSubpixelShift, LinearShiftOfALine) {
    struct Case {
        float s;
        float a, b;
    } cases[] = {{0.25f, 3, 7}, {-0.25f, 5, 6}, {0.0f, 4, 8}};
    for (const Case &c : cases) {
        Fits f;
        ASSERT_TRUE(f.create(2, 1, Fits::I2));
        f.i2data[0] = 4;
        f.i2data[1] = 8;
        CapturedConsole console;
        ASSERT_TRUE(f.shift(c.s, 0.0f, 0));
        EXPECT_TRUE(console.texts().isEmpty());
        ASSERT_EQ(f.bitpix, Fits::R4);
        EXPECT_EQ(f.r4data[0], c.a) << c.s;
        EXPECT_EQ(f.r4data[1], c.b) << c.s;
    }
    // Columns too: a 1 x 2 image shifted along y.
    Fits col;
    ASSERT_TRUE(col.create(1, 2, Fits::R4));
    col.r4data[0] = 4;
    col.r4data[1] = 8;
    ASSERT_TRUE(col.shift(0.0f, 0.25f, 0));
    EXPECT_EQ(col.r4data[0], 3.0f);
    EXPECT_EQ(col.r4data[1], 7.0f);
}

// Shifts beyond half a pixel against scipy.ndimage: the fraction by linear
// interpolation with zero beyond the edges (mode grid-constant), then the
// whole pixels with zero fill. Every pixel whose source position lies inside
// the image is interpolated from image pixels, at both edges.
TEST(FitsSubpixelShift, LinearShiftsMatchScipy) {
    struct Case {
        int n1, n2;
        float dx, dy;
    } cases[] = {{9, 7, 1.7f, 0.2f}, {9, 7, -1.7f, -2.6f}, {8, 6, 2.3f, -1.4f}, {6, 5, 0.3f, 0.45f},
                 {1, 1, 0.3f, 0.0f},  {5, 1, -1.6f, 0.0f}};
    for (const Case &c : cases) {
        Fits f;
        ASSERT_TRUE(f.create(c.n1, c.n2, Fits::R4));
        fillRandom(f, 500 + c.n1);
        char program[1024];
        std::snprintf(program, sizeof program,
                      "from scipy import ndimage as nd\n"
                      "a = np.fromfile(IN[0], 'f4').astype('f8').reshape(%d, %d)\n"
                      "d = [float(np.float32(%.9g)), float(np.float32(%.9g))]\n"
                      "w = [int(np.rint(v)) if abs(v) > 0.5 else 0 for v in d]\n"
                      "b = nd.shift(a, (d[0] - w[0], d[1] - w[1]), order=1, mode='grid-constant', prefilter=False)\n"
                      "nd.shift(b, w, order=0, mode='grid-constant').tofile(OUT)",
                      c.n2, c.n1, c.dy, c.dx);
        const std::vector<double> want = numpyValues(program, {rawElements(f)});
        ASSERT_EQ(want.size(), static_cast<size_t>(c.n1 * c.n2)) << "python3 with scipy did not run";
        ASSERT_TRUE(f.shift(c.dx, c.dy, 0));
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(f.r4data[i], want[i], 1e-6) << c.n1 << " x " << c.n2 << " by " << c.dx << ", " << c.dy
                                                    << " element " << i;
    }
}

TEST(FitsSubpixelShift, FourierMatchesNumpyPhaseRamp) {
    Fits f;
    ASSERT_TRUE(f.create(20, 14, Fits::R4));
    fillRandom(f, 600);
    const std::vector<double> want = numpyValues(
        "a = np.fromfile(IN[0], 'f4').astype('f8').reshape(14, 20)\n"
        "ky = np.fft.fftfreq(14)[:, None]; kx = np.fft.fftfreq(20)[None, :]\n"
        "r = np.fft.ifft2(np.fft.fft2(a) * np.exp(-2j * np.pi * (kx * 0.3 + ky * -0.45))).real\n"
        "r.tofile(OUT)",
        {rawElements(f)});
    ASSERT_EQ(want.size(), 280u);
    Fits cube;
    ASSERT_TRUE(cube.create(20, 14, 2, Fits::R4));
    std::copy(f.r4data, f.r4data + 280, cube.r4data);
    std::copy(f.r4data, f.r4data + 280, cube.r4data + 280);
    ASSERT_TRUE(f.shift(0.3f, -0.45f, 1));
    ASSERT_EQ(f.bitpix, Fits::R4);
    for (size_t i = 0; i < 280; ++i) EXPECT_NEAR(f.r4data[i], want[i], 1e-5) << i;
    // Every plane of a cube gets the same 2-D ramp.
    ASSERT_TRUE(cube.shift(0.3f, -0.45f, 1));
    for (size_t i = 0; i < 560; ++i) EXPECT_NEAR(cube.r4data[i], want[i % 280], 1e-5) << i;
}

TEST(FitsSubpixelShift, PolynomialShiftIsExactForCubics) {
    Fits f;
    ASSERT_TRUE(f.create(12, 10, Fits::R8));
    for (int y = 1; y <= 10; ++y)
        for (int x = 1; x <= 12; ++x) f.r8data[f.pixelIndex1(x, y, 1)] = bicubic(x, y);
    ASSERT_TRUE(f.shift(0.3f, -0.2f, 3));
    const double fx = 0.3f, fy = -0.2f;
    for (int y = 1; y <= 10; ++y)
        for (int x = 1; x <= 12; ++x) {
            const double v = f.r8data[f.pixelIndex1(x, y, 1)];
            if (x == 1 || y == 1 || x >= 11 || y >= 9) {
                EXPECT_EQ(v, 0.0) << x << " " << y;
            } else {
                EXPECT_NEAR(v, bicubic(x - fx, y - fy), 1e-9) << x << " " << y;
            }
        }
    CapturedConsole console;
    Fits r4;
    ASSERT_TRUE(r4.create(6, 6, Fits::R4));
    ASSERT_TRUE(r4.shift(0.2f, 0.1f, 3));
    EXPECT_EQ(r4.bitpix, Fits::R8);
    EXPECT_TRUE(console.texts().isEmpty()); // converted without a note on the type
}

// Random data against numpy's cubic Lagrange weights on the 4 x 4 window
// (columns x-1 .. x+2, rows y-1 .. y+2) at the source position; every
// plane of a cube the same way, the border rows and columns 0.
TEST(FitsSubpixelShift, PolynomialShiftMatchesNumpyLagrangeWeights) {
    Fits f;
    ASSERT_TRUE(f.create(23, 17, 3, Fits::R8));
    fillRandom(f, 77);
    const std::vector<double> want = numpyValues(
        "a = np.fromfile(IN[0]).reshape(3, 17, 23)\n"
        "def w(t):\n"
        "    return np.array([np.prod([(t - m) / (k - m) for m in range(4) if m != k]) for k in range(4)])\n"
        "wx, wy = w(1 - np.float64(np.float32(0.3))), w(1 - np.float64(np.float32(-0.2)))\n"
        "r = np.zeros_like(a)\n"
        "for y in range(1, 17 - 2):\n"
        "    for x in range(1, 23 - 2):\n"
        "        r[:, y, x] = np.einsum('zmk,m,k->z', a[:, y - 1:y + 3, x - 1:x + 3], wy, wx)\n"
        "r.tofile(OUT)",
        {rawElements(f)});
    ASSERT_EQ(want.size(), 23u * 17 * 3);
    CapturedConsole console;
    ASSERT_TRUE(f.shift(0.3f, -0.2f, 3));
    for (size_t i = 0; i < want.size(); ++i) {
        if (want[i] == 0.0)
            EXPECT_EQ(f.r8data[i], 0.0) << i;
        else
            EXPECT_NEAR(f.r8data[i], want[i], 1e-12) << i;
    }
}

// A spectrum (one axis) takes the four-point polynomial along that axis,
// the first and the last two elements 0.
TEST(FitsSubpixelShift, PolynomialShiftOfASpectrum) {
    Fits f;
    ASSERT_TRUE(f.create(11, 1, Fits::R8));
    ASSERT_EQ(f.naxis[0], 1);
    for (int x = 1; x <= 11; ++x) f.r8data[x - 1] = bicubic(x, 0.0);
    CapturedConsole console;
    ASSERT_TRUE(f.shift(0.3f, 0.0f, 3));
    const double fx = 0.3f;
    for (int x = 1; x <= 11; ++x) {
        if (x == 1 || x >= 10)
            EXPECT_EQ(f.r8data[x - 1], 0.0) << x;
        else
            EXPECT_NEAR(f.r8data[x - 1], bicubic(x - fx, 0.0), 1e-12) << x;
    }
}

TEST(FitsInterpolate, PixelsPolynomialsAndEdges) {
    Fits f;
    ASSERT_TRUE(f.create(20, 20, Fits::R8));
    for (int y = 1; y <= 20; ++y)
        for (int x = 1; x <= 20; ++x) f.r8data[f.pixelIndex1(x, y, 1)] = bicubic(x, y);
    EXPECT_EQ(f.interpolate(10, 12, 4), bicubic(10, 12));
    EXPECT_NEAR(f.interpolate(10.3, 12.7, 4), bicubic(10.3, 12.7), 1e-9);
    EXPECT_NEAR(f.interpolate(10.7, 12.2, 4), bicubic(10.7, 12.2), 1e-9);
    EXPECT_NEAR(f.interpolate(10.3, 12.7, 5), bicubic(10.3, 12.7), 1e-9);
    EXPECT_EQ(f.interpolate(1.5, 5.5, 4), 0.0);
    EXPECT_EQ(f.interpolate(0, 5, 4), 0.0);
}

TEST(SubpixelBuiltins, ConsoleLines) {
    const ConsoleRun run = runConsole(
        "a = fits(3, 2)\n"
        "a[1, 1] = 1\na[2, 1] = 2\na[3, 1] = 3\na[1, 2] = 4\na[2, 2] = 5\na[3, 2] = 6\n"
        "s = fits(8, 8)\ns[2, 3] = 1\n"
        "print \"--start--\"\n"
        "u = shift(s, 1, 0, /wrap)\n"
        "print u[3, 3]\n"
        "v = shift(s, 0.5, 0, 3)\n"
        "print getbitpix(v)\n"
        "w = shift(s, 0.5, 0, /fft)\n"
        "print getbitpix(w)\n"
        "print interpolate(a, 2, 1)\n"
        "shift s, 2, 0\n"
        "print s[4, 3]\n"
        "t = fits(6, 6)\nt[2, 3] = 7\n"
        "print shift(t, 1, 1, 3)[3, 4]\n"
        "shift t, 2, 0, 1\n"
        "print t[4, 3]\n"
        "c = fits(3, 3, 3)\nc[2, 2, 1] = 9\n"
        "print shift(c, 0, 0, 1)[2, 2, 2]\n"
        "x = interpolate([1, 2, 3], 1.5, 1)\n");
    bool seen = false;
    const std::vector<std::string> lines = linesAfterStart(run, &seen);
    ASSERT_TRUE(seen) << run.output;
    const std::vector<std::string> want = {"     1",
                                           "-64",    "-32",
                                           "     2", "     1",
                                           // A whole shift of an image with a method as the
                                           // fourth argument moves the image; only a cube
                                           // takes it as a shift along its third axis.
                                           "     7", "     7", "     9",
                                           "ERROR: Data must be two dimensional!",
                                           "interpolate: ", "Error processing function."};
    EXPECT_EQ(lines, want) << run.output;
}
