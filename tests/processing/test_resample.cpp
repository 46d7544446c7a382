// Enlarging, shrinking, rebinning and spline resampling, with their keys;
// splines against a natural cubic spline solved with numpy.
#include <gtest/gtest.h>

#include <cmath>

#include "Fits.h"
#include "console_runner.h"
#include "console_sink.h"
#include "numpy_peer.h"

namespace {

// The result of getFloatKey is dropped, so -999 comes back unless the call writes v. No test here
// expects -999, so a key that was not written shows up as a failed comparison.
double key(const Fits &f, const char *name) {
    double v = -999;
    f.getFloatKey(name, v);
    return v;
}

// numpy: the natural cubic spline through (x, y) evaluated at t (NaN
// outside), from the tridiagonal system of the second derivatives.
const char *naturalSpline =
    "def spline(x, y, t):\n"
    "    n = len(x); h = np.diff(x)\n"
    "    A = np.zeros((n, n)); r = np.zeros(n); A[0, 0] = A[-1, -1] = 1\n"
    "    for i in range(1, n - 1):\n"
    "        A[i, i - 1] = h[i - 1]; A[i, i] = 2 * (h[i - 1] + h[i]); A[i, i + 1] = h[i]\n"
    "        r[i] = 6 * ((y[i + 1] - y[i]) / h[i] - (y[i] - y[i - 1]) / h[i - 1])\n"
    "    m = np.linalg.solve(A, r)\n"
    "    out = np.full(len(t), np.nan)\n"
    "    for k, v in enumerate(t):\n"
    "        if v < x[0] or v > x[-1]: continue\n"
    "        i = min(np.searchsorted(x, v, 'right') - 1, n - 2)\n"
    "        a = (x[i + 1] - v) / h[i]; b = (v - x[i]) / h[i]\n"
    "        out[k] = a * y[i] + b * y[i + 1] + ((a**3 - a) * m[i] + (b**3 - b) * m[i + 1]) * h[i]**2 / 6\n"
    "    return out\n";

} // namespace

// Builds each image from a formula, enlarges it, and works out every new pixel from the same
// formula shifted by the frame's width. Method 2, which repeats pixels, and the refused calls are
// tested after the loop because they need no frame.
TEST(FitsEnlarge, MethodsAndKeys) {
    struct Case {
        int n, scale, method, type;
        double bzero;
        // The old image sits in the middle, and an odd margin puts the extra pixel before it. For
        // n = 3 and scale 2 the new side is 6, the margin is 3, and the image takes columns 3 to 5
        // with two free columns before it and one after. For n = 4 and scale 3 the margin 8 splits
        // evenly, so the image starts at 5.
        int first;   // 1-based first row/column of the old image (methods 0, 1)
        double fill; // the border's value
    } cases[] = {{4, 2, 0, Fits::R4, 0, 3, 0}, {3, 2, 0, Fits::R4, 0, 3, 0},
                 {4, 2, 1, Fits::R4, 0, 3, 5}, {4, 3, 1, Fits::I2, 32768, 5, 5}};
    for (const Case &c : cases) {
        Fits f;
        ASSERT_TRUE(f.create(c.n, c.n, c.type));
        f.bzero = c.bzero;
        for (int y = 1; y <= c.n; ++y)
            for (int x = 1; x <= c.n; ++x) {
                const bool border = x == 1 || y == 1 || x == c.n || y == c.n;
                // 10 * x + y differs for every pixel at these sizes, so a swapped axis or an
                // offset of one is noticed. For method 1 the whole border is set to 5, so the
                // expected fill is 5 however the border values are combined.
                f.setValue(border && c.method == 1 ? 5 : 10 * x + y, x, y, 1);
            }
        f.setFloatKey("CRPIX1", 1.0);
        f.setFloatKey("CRPIX2", 2.0);
        ASSERT_TRUE(f.enlarge(c.scale, c.method));
        const int m = c.n * c.scale;
        ASSERT_EQ(f.naxis[1], m);
        for (int y = 1; y <= m; ++y)
            for (int x = 1; x <= m; ++x) {
                // Undoes the shift: with first = 3, new column 3 is old column 1. Positions that
                // fall outside 1 to n belong to the frame and must hold the fill value.
                const int ox = x - c.first + 1, oy = y - c.first + 1;
                const bool inside = ox >= 1 && oy >= 1 && ox <= c.n && oy <= c.n;
                const bool border = ox == 1 || oy == 1 || ox == c.n || oy == c.n;
                const double want = inside ? (border && c.method == 1 ? 5 : 10 * ox + oy) : c.fill;
                EXPECT_EQ(f.valueAt(f.pixelIndex1(x, y, 1)), want) << x << " " << y;
            }
        if (c.type == Fits::I2) {
            // The new corner lies in the frame. With bzero 32768 a value of 5 must be stored as 5
            // - 32768 = -32763, so this looks at the raw integer, which valueAt does not show.
            EXPECT_EQ(f.i2data[0], 5 - 32768);
        }
        // The reference pixel moves with the image by first - 1: for first = 3, CRPIX1 goes from 1
        // to 3 and CRPIX2 from 2 to 4.
        EXPECT_EQ(key(f, "CRPIX1"), 1.0 + c.first - 1);
        EXPECT_EQ(key(f, "CRPIX2"), 2.0 + c.first - 1);
    }
    // Method 2 turns each pixel into a block of scale x scale pixels and shares its value among
    // them, so the total is kept: 9 spread over 3 x 3 pixels gives 1 in each.
    Fits r;
    ASSERT_TRUE(r.create(2, 2, Fits::R4));
    for (int i = 0; i < 4; ++i) r.r4data[i] = 9;
    r.setFloatKey("CRPIX1", 1.0);
    r.setFloatKey("CDELT1", 0.3);
    ASSERT_TRUE(r.enlarge(3, 2));
    ASSERT_EQ(r.elementCount, 36);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(r.r4data[i], 1.0f);
    // One old pixel is now three wide, so the step is 0.3 / 3. The centre of old pixel 1 becomes
    // (1 - 0.5) * 3 + 0.5 = 2, the middle pixel of its block.
    EXPECT_NEAR(key(r, "CDELT1"), 0.1, 1e-15);
    EXPECT_EQ(key(r, "CRPIX1"), 2.0);

    CapturedConsole console;
    Fits cube, g;
    ASSERT_TRUE(cube.create(3, 3, 2, Fits::R4));
    // Three refusals: an image with a third axis, a scale of 0, and method 3, one past the last
    // method. The length of g is checked afterwards because a refused call must leave the image as
    // it was.
    EXPECT_FALSE(cube.enlarge(2, 0));
    ASSERT_TRUE(g.create(3, 3, Fits::R4));
    EXPECT_FALSE(g.enlarge(0, 0));
    EXPECT_FALSE(g.enlarge(2, 3));
    EXPECT_EQ(g.naxis[1], 3);
    const QStringList t = console.texts();
    EXPECT_TRUE(t.contains("enlarge: Only 2D images allowed"));
    EXPECT_TRUE(t.contains("enlarge: invalid scale or method"));
}

// Covers three shapes: a square whose side is no multiple of the factor, a single row, and a cube
// summed along one axis. Blocks are summed, not averaged.
TEST(FitsShrink, BlockSumsAndKeys) {
    Fits f;
    ASSERT_TRUE(f.create(5, 5, Fits::I2));
    for (int i = 0; i < 25; ++i) f.i2data[i] = static_cast<int16_t>(i);
    f.setFloatKey("CDELT1", 2.0);
    f.setFloatKey("CRPIX1", 3.0);
    f.setFloatKey("CRVAL1", 10.0);
    ASSERT_TRUE(f.shrink(2));
    // The sums come out as floating point although the input is I2. The side is 5 / 2 rounded down
    // to 2, so the fifth row and column fill no block and are left out.
    ASSERT_EQ(f.bitpix, Fits::R4);
    ASSERT_EQ(f.naxis[1], 2);
    ASSERT_EQ(f.naxis[2], 2);
    // Pixel (x, y) holds its own index (x - 1) + 5 * (y - 1), so each sum spells out the block's
    // four old indices. The first is 0 + 1 + 5 + 6 = 12.
    const float want[4] = {0 + 1 + 5 + 6, 2 + 3 + 7 + 8, 10 + 11 + 15 + 16, 12 + 13 + 17 + 18};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.r4data[i], want[i]);
    // New pixel 1 (old 1 and 2) is centred on old pixel 1.5: the reference
    // point stays, and old CRPIX 3 becomes (3 - 0.5) / 2 + 0.5.
    EXPECT_EQ(key(f, "CRPIX1"), 1.75);
    EXPECT_EQ(key(f, "CDELT1"), 4.0);
    EXPECT_EQ(key(f, "CRVAL1"), 10.0);

    // An axis of length 1 cannot fill a block of two and keeps its length, so a row is shrunk
    // along x only: 1 + 2, 3 + 4 and 5 + 6.
    Fits line;
    ASSERT_TRUE(line.create(6, 1, Fits::R4));
    for (int i = 0; i < 6; ++i) line.r4data[i] = i + 1;
    ASSERT_TRUE(line.shrink(2));
    ASSERT_EQ(line.naxis[1], 3);
    EXPECT_EQ(line.r4data[0], 3.0f);
    EXPECT_EQ(line.r4data[1], 7.0f);
    EXPECT_EQ(line.r4data[2], 11.0f);

    Fits c;
    ASSERT_TRUE(c.create(10, 10, 7, Fits::I2));
    c.bscale = 2;
    for (txint64 i = 0; i < c.elementCount; ++i) c.i2data[i] = static_cast<int16_t>(i % 13);
    c.setFloatKey("CDELT3", 1.5);
    // The expected sums are taken from this copy, since shrinkAxis replaces the pixels of c in
    // place.
    Fits before;
    ASSERT_TRUE(before.copy(c));
    ASSERT_TRUE(c.shrinkAxis(3, 3));
    ASSERT_EQ(c.bitpix, Fits::R8);
    // Seven planes with factor 3 give two full groups, and the seventh plane is left out.
    ASSERT_EQ(c.naxis[3], 2);
    // Offset 47 in new plane 2 is pixel (8, 5). That plane collects old planes 4 to 6, which begin
    // at offsets 300, 400 and 500. The old values are read with valueAt, so the comparison is with
    // scaled values rather than the stored integers.
    EXPECT_EQ(c.r8data[7 + 10 * 4 + 100], before.valueAt(47 + 300) + before.valueAt(47 + 400) + before.valueAt(47 + 500));
    EXPECT_EQ(key(c, "CDELT3"), 4.5);

    CapturedConsole console;
    Fits d;
    ASSERT_TRUE(d.create(10, 10, 7, Fits::R4));
    // Refused in turn are a factor of 0, an axis beyond the third, and a factor larger than the
    // axis it is applied to (8 against 7 planes). A factor of 1 further down is valid and leaves
    // the length alone.
    EXPECT_FALSE(d.shrinkAxis(0, 1));
    EXPECT_FALSE(d.shrinkAxis(2, 4));
    EXPECT_FALSE(d.shrinkAxis(8, 3));
    EXPECT_EQ(d.naxis[3], 7);
    EXPECT_TRUE(console.texts().contains("shrink: invalid factor or axis"));
    EXPECT_TRUE(d.shrink(1));
    EXPECT_EQ(d.naxis[1], 10);
}

// Rebinning keeps the flux: a new pixel is the interpolated old value times the area it covers in
// old pixels. The parts test that on a constant, a ramp, a cube and a single row.
TEST(FitsRebin, FluxRampsCubesAndLines) {
    Fits flat;
    ASSERT_TRUE(flat.create(100, 100, Fits::R4));
    for (int i = 0; i < 10000; ++i) flat.r4data[i] = 2.5f;
    ASSERT_TRUE(flat.rebin(50, 50, -1));
    // Each new pixel covers 2 x 2 old ones, hence 2.5 * 4 = 10. ASSERT ends the test at the first
    // wrong pixel instead of reporting up to 2500 of them.
    for (int i = 0; i < 2500; ++i) ASSERT_EQ(flat.r4data[i], 10.0f);

    Fits wide;
    // Only axis 1 changes length, from 100 to 200, so each new pixel is 100 / 200 = 0.5 old pixels
    // wide. Every keyword gets its own value, which shows exactly which ones were scaled.
    ASSERT_TRUE(wide.create(100, 50, Fits::R4));
    wide.setFloatKey("CDELT1", 1.0);
    wide.setFloatKey("CD1_2", 0.2);
    wide.setFloatKey("CDELT2", 3.0);
    wide.setFloatKey("CD2_1", 0.4);
    ASSERT_TRUE(wide.rebin(200, 50, -1));
    // The column of pixel axis 1 halves (CDELT1, CD2_1); that of axis 2
    // keeps its values.
    EXPECT_EQ(key(wide, "CDELT1"), 0.5);
    EXPECT_EQ(key(wide, "CD1_2"), 0.2);
    EXPECT_EQ(key(wide, "CDELT2"), 3.0);
    EXPECT_EQ(key(wide, "CD2_1"), 0.2);

    // Linear interpolation reproduces a ramp exactly, so the expected values need no interpolation
    // code, even for lengths with no common grid such as 30 to 45 and 20 to 13.
    Fits ramp;
    ASSERT_TRUE(ramp.create(30, 20, Fits::R8));
    for (int y = 1; y <= 20; ++y)
        for (int x = 1; x <= 30; ++x) ramp.r8data[ramp.pixelIndex1(x, y, 1)] = 2 * x + 3 * y;
    ASSERT_TRUE(ramp.rebin(45, 13, -1));
    const double rx = 30.0 / 45, ry = 20.0 / 13;
    for (int q = 1; q <= 13; ++q)
        for (int p = 1; p <= 45; ++p) {
            // Pixel centres lie at whole numbers and edges at halves, hence the shift by 0.5. For
            // p = 1 the position is 0.5 * 30 / 45 + 0.5 = 0.833, before the first old centre, so
            // the ramp has to continue in a straight line beyond the edge.
            const double px = (p - 0.5) * rx + 0.5, py = (q - 0.5) * ry + 0.5;
            // The result is single precision although the ramp was R8, which is why it is read
            // from r4data and given a tolerance of 1e-4.
            EXPECT_NEAR(ramp.r4data[ramp.pixelIndex1(p, q, 1)], (2 * px + 3 * py) * rx * ry, 1e-4) << p << " " << q;
        }

    Fits same;
    ASSERT_TRUE(same.create(8, 8, Fits::I2));
    ASSERT_TRUE(same.rebin(8, 8, -1));
    // Asking for the present size changes nothing, not even the type, whereas a real rebin gives
    // floating point.
    EXPECT_EQ(same.bitpix, Fits::I2);

    Fits cube;
    ASSERT_TRUE(cube.create(20, 20, 6, Fits::R4));
    for (txint64 i = 0; i < cube.elementCount; ++i) cube.r4data[i] = 1.0f;
    cube.setFloatKey("CDELT3", 2.0);
    ASSERT_TRUE(cube.rebin(20, 20, 3));
    ASSERT_EQ(cube.naxis[3], 3);
    // Two planes of ones go into each new plane, so the value is 2 and the step along axis 3
    // doubles from 2 to 4.
    EXPECT_EQ(cube.r4data[0], 2.0f);
    EXPECT_EQ(key(cube, "CDELT3"), 4.0);

    // One row of 50 to 200: the row interpolated, times rx.
    Fits row;
    ASSERT_TRUE(row.create(50, 1, Fits::R4));
    for (int i = 0; i < 50; ++i) row.r4data[i] = static_cast<float>(i * i);
    ASSERT_TRUE(row.rebin(200, 1, -1));
    ASSERT_EQ(row.elementCount, 200);
    for (int p = 1; p <= 200; ++p) {
        const double pos = (p - 0.5) * 0.25 + 0.5;
        int x0 = static_cast<int>(pos);
        // Keeps both neighbours x0 and x0 + 1 within 1 to 50; the weights then extrapolate at the
        // ends. For p = 1, pos is 0.625, x0 is raised from 0 to 1 and f is -0.375, giving (1.375 *
        // 0 - 0.375 * 1) * 0.25 = -0.09375.
        x0 = std::max(1, std::min(49, x0));
        const double f = pos - x0;
        const double want = ((1 - f) * (x0 - 1) * (x0 - 1) + f * x0 * x0) * 0.25;
        EXPECT_NEAR(row.r4data[p - 1], want, 1e-3) << p;
    }
    CapturedConsole console;
    EXPECT_FALSE(row.rebin(0, 1, -1));
    EXPECT_TRUE(console.texts().contains("rebin: invalid length 0"));
}

// The same samples go through three routes, an increasing axis, a decreasing axis and explicit x
// values, and all must match one set of numpy results.
TEST(FitsSpline, GridsKeysAndRefusals) {
    Fits s;
    ASSERT_TRUE(s.create(8, 1, Fits::R4));
    for (int i = 0; i < 8; ++i) s.r4data[i] = static_cast<float>(std::sin(i * 0.7) * 10);
    s.setFloatKey("CRVAL1", 1000.0);
    s.setFloatKey("CDELT1", 2.0);
    s.setFloatKey("CRPIX1", 1.0);
    // The same curve stored backwards: pixel 1 lies at 1014 and the step is -2, so pixel 8 lies at
    // 1000. The resampled values must not depend on the direction of the axis.
    Fits mirrored;
    ASSERT_TRUE(mirrored.create(8, 1, Fits::R4));
    for (int i = 0; i < 8; ++i) mirrored.r4data[i] = s.r4data[7 - i];
    mirrored.setFloatKey("CRVAL1", 1014.0);
    mirrored.setFloatKey("CDELT1", -2.0);
    mirrored.setFloatKey("CRPIX1", 1.0);
    // Must run before rebin1d replaces the samples of s. The first ten results belong to the grid
    // 1001 to 1010, the last four to the points in xnew. The script uses np, IN and OUT without
    // defining them, so they have to come from numpyValues.
    const std::vector<double> want = numpyValues(
        std::string(naturalSpline) +
            "y = np.fromfile(IN[0], 'f4').astype('f8'); x = 1000 + 2 * np.arange(8.0)\n"
            "t = np.array([1000 + k for k in range(1, 11)] + [1013.5, 1014.5, 1003.3, 1009.9])\n"
            "spline(x, y, t).tofile(OUT)",
        {rawElements(s)});
    ASSERT_EQ(want.size(), 14u);
    Fits xnew;
    ASSERT_TRUE(xnew.create(4, 1, Fits::R8));
    xnew.r8data[0] = 1013.5;
    xnew.r8data[1] = 1014.5;
    xnew.r8data[2] = 1003.3;
    xnew.r8data[3] = 1009.9;
    Fits xs, ys;
    ASSERT_TRUE(xs.create(8, 1, Fits::R8));
    for (int i = 0; i < 8; ++i) xs.r8data[i] = 1000 + 2 * i;
    ASSERT_TRUE(ys.copy(s));
    ASSERT_TRUE(s.rebin1d(1000, 1010, 1));
    ASSERT_TRUE(mirrored.rebin1d(1000, 1010, 1));
    // The grid starts one step after the lower limit and includes the upper one: 1001, 1002 and so
    // on to 1010, which makes ten points.
    ASSERT_EQ(s.elementCount, 10);
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(s.r8data[k], want[k], 1e-12) << k;
        EXPECT_NEAR(mirrored.r8data[k], want[k], 1e-12) << k;
    }
    EXPECT_EQ(key(s, "CRVAL1"), 1000.0);
    EXPECT_EQ(key(s, "CDELT1"), 1.0);
    EXPECT_EQ(key(s, "CD1_1"), 1.0);
    // Starts at -1 so that the expected 0 can only come from the call. With CRPIX1 = 0 and CRVAL1
    // = 1000, pixel 1 lies at 1001, the first grid point.
    int crpix = -1;
    EXPECT_TRUE(s.getIntKey("CRPIX1", crpix));
    EXPECT_EQ(crpix, 0);
    ASSERT_TRUE(ys.interpol(xs, xnew));
    EXPECT_NEAR(ys.r8data[0], want[10], 1e-12);
    // 1014.5 lies past the last sample at 1014. The spline is not extrapolated, so the result is
    // NaN.
    EXPECT_TRUE(std::isnan(ys.r8data[1]));
    EXPECT_NEAR(ys.r8data[2], want[12], 1e-12);
    EXPECT_NEAR(ys.r8data[3], want[13], 1e-12);

    CapturedConsole console;
    Fits y5, x5, x6, two;
    ASSERT_TRUE(y5.create(5, 1, Fits::R4));
    ASSERT_TRUE(x5.create(5, 1, Fits::R8));
    // The x values fall from 10 to 6, which the explicit-x call refuses, unlike a negative CDELT1
    // in the header.
    for (int i = 0; i < 5; ++i) x5.r8data[i] = 10 - i;
    ASSERT_TRUE(x6.create(6, 1, Fits::R8));
    ASSERT_TRUE(two.create(2, 1, Fits::R4));
    EXPECT_FALSE(y5.rebin1dWithXValues(x5, 0, 10, 1));
    EXPECT_FALSE(y5.interpol(x6, x5));
    EXPECT_FALSE(two.rebin1d(0, 10, 1));
    EXPECT_FALSE(y5.rebin1d(0, 10, 0));
    // All refusals come before the array is converted or resized, so y5 still has its type and
    // length after three failed calls.
    EXPECT_EQ(y5.bitpix, Fits::R4);
    EXPECT_EQ(y5.elementCount, 5);
    const QStringList t = console.texts();
    EXPECT_TRUE(t.contains("rebin1d: x values must increase strictly"));
    EXPECT_TRUE(t.contains("interpol: x and y differ in length"));
    EXPECT_TRUE(t.contains("rebin1d: at least 3 points are needed"));
    EXPECT_TRUE(t.contains("rebin1d: invalid grid"));
}

// Blank values (NaN, infinite) in a spectrum: the spline runs through the
// other points, the stretch between the good neighbours of a blank stays
// blank and the rest of the grid keeps its values, as numpy's spline over
// the good points gives them; too few good points are refused.
TEST(FitsSpline, BlanksStayBlankAndSpareTheRest) {
    const float nan = std::nanf(""), inf = INFINITY;
    // Covers a single blank (503), two neighbouring ones of different kinds (507 infinite, 508
    // NaN) and one at the end (511) that has no good point after it. Eight good points remain.
    const float values[12] = {1, 4, 2, nan, 7, 3, 5, inf, nan, 6, 2, nan};
    Fits s;
    ASSERT_TRUE(s.create(12, 1, Fits::R4));
    for (int i = 0; i < 12; ++i) s.r4data[i] = values[i];
    s.setFloatKey("CRVAL1", 500.0);
    s.setFloatKey("CDELT1", 1.0);
    s.setFloatKey("CRPIX1", 1.0);
    // The numpy side fits the good points only, then blanks the open interval between the good
    // neighbours of each blank: 502 to 504, 506 to 509, and everything after 510. The neighbours
    // themselves keep their values. A missing neighbour counts as infinitely far away.
    const std::vector<double> want = numpyValues(
        std::string(naturalSpline) +
            "y = np.fromfile(IN[0], 'f4').astype('f8'); x = 500 + np.arange(12.0)\n"
            "good = np.isfinite(y)\n"
            "t = 499.75 + 0.25 * np.arange(1, 47)\n"
            "out = spline(x[good], y[good], t)\n"
            "for i in np.flatnonzero(~good):\n"
            "    lo = x[:i][good[:i]]; hi = x[i:][good[i:]]\n"
            "    a = lo[-1] if len(lo) else -np.inf; b = hi[0] if len(hi) else np.inf\n"
            "    out[(t > a) & (t < b)] = np.nan\n"
            "out.tofile(OUT)",
        {rawElements(s)});
    ASSERT_EQ(want.size(), 46u);
    Fits r, xs, ys, xnew;
    ASSERT_TRUE(r.copy(s));
    ASSERT_TRUE(r.rebin1d(499.75, 511.25, 0.25));
    ASSERT_TRUE(xs.create(12, 1, Fits::R8));
    for (int i = 0; i < 12; ++i) xs.r8data[i] = 500 + i;
    ASSERT_TRUE(xnew.create(46, 1, Fits::R8));
    // The same points that rebin1d makes from its limits, 500 to 511.25 in steps of 0.25, so both
    // calls can be compared with one list.
    for (int k = 0; k < 46; ++k) xnew.r8data[k] = 499.75 + 0.25 * (k + 1);
    ASSERT_TRUE(ys.copy(s));
    ASSERT_TRUE(ys.interpol(xs, xnew));
    ASSERT_EQ(r.elementCount, 46);
    ASSERT_EQ(ys.elementCount, 46);
    // Counts the compared points, so that the test cannot pass on an expected list that is nearly
    // all NaN. Of the 41 points from 500 to 510, 7 and 11 fall in the two inner gaps, leaving 23.
    int finite = 0;
    for (int k = 0; k < 46; ++k) {
        if (std::isnan(want[k])) {
            EXPECT_TRUE(std::isnan(r.r8data[k])) << k;
            EXPECT_TRUE(std::isnan(ys.r8data[k])) << k;
            continue;
        }
        ++finite;
        EXPECT_NEAR(r.r8data[k], want[k], 1e-12) << k;
        EXPECT_NEAR(ys.r8data[k], want[k], 1e-12) << k;
    }
    EXPECT_GT(finite, 20);

    CapturedConsole console;
    Fits blanks;
    ASSERT_TRUE(blanks.create(6, 1, Fits::R4));
    // Only elements 0 and 3 are good. The minimum of three counts good points, not array elements,
    // so six elements are refused here.
    for (int i = 0; i < 6; ++i) blanks.r4data[i] = i % 3 == 0 ? 1.0f : nan;
    EXPECT_FALSE(blanks.rebin1d(0, 6, 1));
    EXPECT_EQ(blanks.bitpix, Fits::R4);
    EXPECT_TRUE(console.texts().contains("rebin1d: at least 3 points are needed"));
}

// A set interrupt flag stops each resampling whose length follows from the
// numbers asked: the call fails without a word and the array is as it was,
// also when it was being enlarged in place.
TEST(Resampling, TheInterruptStopsItAndLeavesTheArray) {
    struct Case {
        const char *what;
        int n1, n2, n3;
        // A plain function pointer is enough, since the lambdas capture nothing.
        bool (*call)(Fits &);
    };
    const Case cases[] = {
        {"rebin of the plane", 40, 30, 1, [](Fits &f) { return f.rebin(400, 300, -1); }},
        {"rebin of the third axis", 4, 3, 5, [](Fits &f) { return f.rebin(4, 3, 50); }},
        {"rebin of both", 4, 3, 5, [](Fits &f) { return f.rebin(8, 6, 50); }},
        {"enlarge by repeating", 40, 30, 1, [](Fits &f) { return f.enlarge(20, 2); }},
        {"enlarge into a frame", 40, 30, 1, [](Fits &f) { return f.enlarge(20, 0); }},
        {"rebin1d", 300, 1, 1, [](Fits &f) { return f.rebin1d(1, 300, 0.001); }},
    };
    for (const Case &c : cases) {
        Fits f;
        ASSERT_TRUE(f.create(c.n1, c.n2, c.n3, Fits::R4)) << c.what;
        // A repeating pattern of seven values instead of a constant, so that moved or partly
        // rewritten pixels differ from the copy.
        for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = static_cast<float>(i % 7);
        Fits before;
        ASSERT_TRUE(before.copy(f));
        // A new capture for each case, so that the check for silence sees only the output of this
        // call.
        CapturedConsole console;
        operationInterruptFlag.store(1);
        const bool done = c.call(f);
        // Cleared before any check, because a failing ASSERT leaves the function at once and would
        // otherwise carry the set flag into the tests that follow.
        operationInterruptFlag.store(0);
        EXPECT_FALSE(done) << c.what;
        EXPECT_TRUE(console.texts().isEmpty()) << c.what;
        ASSERT_EQ(f.bitpix, before.bitpix) << c.what;
        ASSERT_EQ(f.elementCount, before.elementCount) << c.what;
        for (int a = 0; a <= 3; ++a) EXPECT_EQ(f.naxis[a], before.naxis[a]) << c.what;
        for (txint64 i = 0; i < f.elementCount; ++i)
            ASSERT_EQ(f.r4data[i], before.r4data[i]) << c.what << " at " << i;
    }
}

TEST(ResampleBuiltins, ConsoleLines) {
    // Magnifying by 2 divides each value by 4, so the corners print 0.25 and 1. The two faulty
    // calls must report and let the script go on. The last sum joins the four new pixels inside
    // old pixel (1, 1): 0.0625 + 0.1875 + 0.3125 + 0.4375 = 1, its old value. It also shows that
    // the refused shrink left q intact.
    const ConsoleRun run = runConsole("q = fits(2, 2)\nq[1, 1] = 1\nq[2, 1] = 2\nq[1, 2] = 3\nq[2, 2] = 4\n"
                                      "print \"--start--\"\n"
                                      "m = magnify(q, 2)\n"
                                      "print m[1, 1]\n"
                                      "print m[4, 4]\n"
                                      "s = rebin1d([1, 2, 3, 4], 1, 2, 0)\n"
                                      "shrink q, 0, 4\n"
                                      "r = rebin(q, 4, 4)\n"
                                      "print r[1, 1] + r[2, 1] + r[1, 2] + r[2, 2]\n");
    bool seen = false;
    const std::vector<std::string> lines = linesAfterStart(run, &seen);
    ASSERT_TRUE(seen) << run.output;
    const std::vector<std::string> want = {"  0.25", "     1", "rebin1d: invalid grid",
                                           "rebin1d: ", "Error processing function.",
                                           "shrink: invalid factor or axis", "     1"};
    EXPECT_EQ(lines, want) << run.output;
}

// After each change of the pixel grid, astropy.wcs gives every new pixel the
// sky position of the old pixel position it samples, for a CD matrix with
// cross terms, for CDELT with a PC matrix and for CDELT with CROTA2. New
// pixel (x, y) samples old pixel (a11 x + a12 y + b1, a21 x + a22 y + b2).
TEST(FitsPixelGridWcs, SkyPositionsAgreeWithAstropy) {
    const double c30 = std::cos(30.0 * M_PI / 180.0), s30 = std::sin(30.0 * M_PI / 180.0);
    struct Case {
        const char *name;
        bool (*apply)(Fits &);
        // The coefficients follow from pixel centres at whole numbers. For 9 to 18 columns, old x
        // = (x - 0.5) * 0.5 + 0.5 = 0.5 x + 0.25. For 7 to 5 rows, old y = 1.4 y - 0.2. A flip
        // maps x to n + 1 - x, which gives the 10 and the 8.
        double a11, a12, b1, a21, a22, b2;
    } cases[] = {
        {"rebin 18 x 5", [](Fits &f) { return f.rebin(18, 5, -1); }, 0.5, 0, 0.25, 0, 1.4, -0.2},
        {"shrink 2", [](Fits &f) { return f.shrink(2), true; }, 2, 0, -0.5, 0, 2, -0.5},
        {"shrink 2 along x", [](Fits &f) { return f.shrinkAxis(2, 1); }, 2, 0, -0.5, 0, 1, 0},
        {"shrink 3 along y", [](Fits &f) { return f.shrinkAxis(3, 2); }, 1, 0, 0, 0, 3, -1},
        {"magnify 3", [](Fits &f) { return f.enlarge(3, 2); }, 1.0 / 3, 0, 1.0 / 3, 0, 1.0 / 3, 1.0 / 3},
        {"flip x", [](Fits &f) { return f.flip(1); }, -1, 0, 10, 0, 1, 0},
        {"flip y", [](Fits &f) { return f.flip(2); }, 1, 0, 0, 0, -1, 8},
        {"quarter turn", [](Fits &f) { return rot90(f, 90); }, 0, 1, 0, -1, 0, 8},
        {"transpose", [](Fits &f) { return transposeImage(f); }, 0, 1, 0, 1, 0, 0},
        // About the centre (5, 4): old = centre + R(-30) (new - centre).
        {"rotate 30", [](Fits &f) { return f.rotate(30.0f, -1.0f, -1.0f, true); }, c30, s30,
         5 - 5 * c30 - 4 * s30, -s30, c30, 4 + 5 * s30 - 4 * c30},
    };
    const std::string dir = zz::testDir();
    // For each pair of files, p holds the sky positions of all new pixels by the new header and q
    // those of the matching old positions by the old header. The largest difference is turned from
    // degrees into arcseconds, one number per pair.
    std::string program =
        "from astropy.io import fits\nfrom astropy.wcs import WCS\nimport warnings\n"
        "warnings.simplefilter('ignore')\nerrors = []\n"
        "for line in open(IN[0]).read().split('\\n'):\n"
        "    if not line: continue\n"
        "    old, new, *m = line.split()\n"
        "    a11, a12, b1, a21, a22, b2 = map(float, m)\n"
        "    w0, h = WCS(fits.getheader(old)), fits.getheader(new)\n"
        "    w = WCS(h)\n"
        "    x, y = np.meshgrid(np.arange(1, h['NAXIS1'] + 1), np.arange(1, h['NAXIS2'] + 1))\n"
        "    p = np.array(w.all_pix2world(x, y, 1))\n"
        "    q = np.array(w0.all_pix2world(a11 * x + a12 * y + b1, a21 * x + a22 * y + b2, 1))\n"
        "    errors.append(np.max(np.abs(p - q)) * 3600)\n"
        "np.array(errors, dtype=np.float64).tofile(OUT)\n";
    std::string list;
    int count = 0;
    for (int form = 0; form < 3; ++form) {
        Fits f;
        // The sides differ, so an operation that mixes up the two axes or their lengths cannot
        // pass by symmetry. Only the headers enter the comparison, not the pixel values.
        ASSERT_TRUE(f.create(9, 7, Fits::R4));
        fillRandom(f, 40 + form);
        f.setStringKey("CTYPE1", "RA---TAN");
        f.setStringKey("CTYPE2", "DEC--TAN");
        f.setFloatKey("CRPIX1", 4.3);
        f.setFloatKey("CRPIX2", 3.7);
        f.setFloatKey("CRVAL1", 150.0);
        f.setFloatKey("CRVAL2", 2.0);
        if (form == 0) {
            f.setFloatKey("CD1_1", -1e-4);
            f.setFloatKey("CD1_2", 3e-5);
            f.setFloatKey("CD2_1", 2e-5);
            f.setFloatKey("CD2_2", 1.1e-4);
        } else {
            f.setFloatKey("CDELT1", -1e-4);
            f.setFloatKey("CDELT2", 1.3e-4);
            if (form == 1) {
                // A rotation matrix, as 0.8 squared plus 0.6 squared is 1. Together with the
                // unequal CDELT values it gives cross terms that differ between the axes.
                f.setFloatKey("PC1_1", 0.8);
                f.setFloatKey("PC1_2", -0.6);
                f.setFloatKey("PC2_1", 0.6);
                f.setFloatKey("PC2_2", 0.8);
            } else {
                f.setFloatKey("CROTA2", 30.0);
            }
        }
        const std::string old = dir + "/old" + std::to_string(form) + ".fits";
        ASSERT_TRUE(f.WriteFITS(old.c_str()));
        for (const Case &c : cases) {
            Fits g;
            ASSERT_TRUE(g.copy(f));
            ASSERT_TRUE(c.apply(g)) << c.name;
            // The counter runs on over all three forms, so no file is overwritten before the
            // script reads them all at the end.
            const std::string out = dir + "/new" + std::to_string(count++) + ".fits";
            ASSERT_TRUE(g.WriteFITS(out.c_str())) << c.name;
            char line[600];
            // 17 significant digits bring a double back unchanged. The script splits the line at
            // white space, so neither path may contain any.
            std::snprintf(line, sizeof line, "%s %s %.17g %.17g %.17g %.17g %.17g %.17g\n", old.c_str(),
                          out.c_str(), c.a11, c.a12, c.b1, c.a21, c.a22, c.b2);
            list += line;
        }
    }
    const std::vector<double> errors = numpyValues(program, {list});
    // Must hold before the loop below, which derives both the case and the header form from the
    // position in the list.
    ASSERT_EQ(errors.size(), static_cast<size_t>(count)) << "python3 with astropy did not run";
    // The list was filled form by form with all cases inside each, so with ten cases error 13
    // belongs to form 13 / 10 = 1 and case 13 % 10 = 3, the shrink along y with CDELT and PC.
    const size_t perForm = sizeof cases / sizeof cases[0];
    const char *const forms[] = {"CD", "CDELT and PC", "CDELT and CROTA2"};
    for (size_t i = 0; i < errors.size(); ++i)
        EXPECT_LT(errors[i], 1e-6) << cases[i % perForm].name << " with " << forms[i / perForm] << ": arcseconds";
}
