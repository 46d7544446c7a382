// Quarter turns and axis permutations against numpy, the world coordinates
// after turns, rotation by any angle, and blank and zero replacement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Fits.h"
#include "console_runner.h"
#include "console_sink.h"
#include "numpy_peer.h"

namespace {

// Any bitpix not listed falls through to complex c16, so a new element type needs its own case
// here or numpy would read its bytes as complex values.
const char *dtypeOf(int bitpix) {
    switch (bitpix) {
    case Fits::I1: return "u1";
    case Fits::I2: return "i2";
    case Fits::I4: return "i4";
    case Fits::R4: return "f4";
    case Fits::R8: return "f8";
    default: return "c16";
    }
}

// The raw elements of numpy results, as the bytes of the element type, one
// string per expression (each of the array's size).
std::vector<std::string> numpyRaw(const std::vector<std::string> &expressions, const Fits &f) {
    std::string list;
    for (const std::string &e : expressions) list += "np.ascontiguousarray(" + e + ").tobytes(), ";
    // The shape is given slowest axis first, so numpy's a[z, y, x] is the Fits pixel (x, y, z)
    // counted from 0. Results come back only as doubles, so the joined bytes are padded with zeros
    // to a multiple of 8 and read as f8. Three 30-byte results, for example, make 90 bytes plus 6
    // of padding, or 12 doubles.
    const std::vector<double> bytes = numpyValues(
        std::string("a = np.fromfile(IN[0], '") + dtypeOf(f.bitpix) + "').reshape(" +
            std::to_string(f.axisLength(3)) + ", " + std::to_string(f.axisLength(2)) + ", " +
            std::to_string(f.naxis[1]) + ")\n" + "b = b''.join([" + list + "])\n" +
            "np.frombuffer(b + bytes((-len(b)) % 8), 'f8').tofile(OUT)",
        {rawElements(f)});
    // The doubles are only a container: their bytes are taken back unchanged and never used as
    // numbers.
    const std::string all(reinterpret_cast<const char *>(bytes.data()), bytes.size() * sizeof(double));
    const size_t size = static_cast<size_t>(f.elementCount) * (f.bitpix == Fits::C16 ? 16 : f.bytesPerPixel);
    std::vector<std::string> out;
    // A result that is too short, as when Python did not run, gives empty strings. The comparison
    // in the test then fails, and substr is never asked for a start beyond the end, which would
    // throw.
    for (size_t k = 0; k < expressions.size(); ++k)
        out.push_back(all.size() >= (k + 1) * size ? all.substr(k * size, size) : std::string());
    return out;
}

// The start value -999 is one that no test expects, so a lookup that leaves v untouched shows up
// as a failed comparison.
double key(const Fits &f, const char *name) {
    double v = -999;
    f.getFloatKey(name, v);
    return v;
}

} // namespace

// The axis lengths 5, 3 and 2 all differ, so a turn that mixes up axes cannot pass by chance. Each
// plane of the cube has to turn on its own while the third axis keeps its length.
TEST(FitsTurn, QuarterTurnsMatchNumpyForAllTypes) {
    for (int type : {Fits::I1, Fits::I2, Fits::I4, Fits::R4, Fits::R8, Fits::C16}) {
        Fits f;
        ASSERT_TRUE(f.create(5, 3, 2, type));
        fillRandom(f, static_cast<unsigned>(type + 200));
        // numpy's rot90 with k = -1 sends (x, y) to (n2 + 1 - y, x) in pixels counted from 1. That
        // is what the angle 90 means here, so 270 pairs with k = +1.
        const std::vector<std::string> wants =
            numpyRaw({"np.rot90(a, -1, axes=(1, 2))", "np.rot90(a, 2, axes=(1, 2))",
                      "np.rot90(a, 1, axes=(1, 2))"},
                     f);
        const std::string &want90 = wants[0], &want180 = wants[1], &want270 = wants[2];
        for (int angle : {90, 180, 270, 450}) {
            Fits g;
            ASSERT_TRUE(g.copy(f));
            ASSERT_TRUE(rot90(g, angle));
            // 450 is a full turn plus 90 and must give the same bytes as 90.
            const std::string &want = angle == 180 ? want180 : (angle == 270 ? want270 : want90);
            EXPECT_EQ(rawElements(g), want) << "type " << type << " angle " << angle;
            EXPECT_EQ(g.naxis[0], 3);
            EXPECT_EQ(g.axisLength(3), 2);
            EXPECT_EQ(g.naxis[1], angle == 180 ? 5 : 3);
        }
    }
    CapturedConsole console;
    Fits f;
    ASSERT_TRUE(f.create(3, 2, Fits::R4));
    f.r4data[0] = 7;
    // Angles beyond 360 are reduced, but a negative one is refused, and the image must then be
    // left as it was.
    EXPECT_FALSE(rot90(f, -90));
    EXPECT_EQ(f.naxis[1], 3);
    EXPECT_EQ(f.r4data[0], 7.0f);
    EXPECT_TRUE(console.texts().contains("rot90: Invalid angle"));
}

// The header has to follow the pixels. In a 3 x 2 image turned by 90, pixel (1, 1) goes to (2 + 1
// - 1, 1) = (2, 1), so CRPIX becomes (2, 1). The stored 11 is found there too and still reads as
// 11 + 5 = 16, because bzero survives the turn.
TEST(FitsTurn, QuarterTurnKeys) {
    Fits f;
    ASSERT_TRUE(f.create(3, 2, Fits::I2));
    f.bzero = 5;
    f.i2data[0] = 11;
    f.setFloatKey("CRPIX1", 1.0);
    f.setFloatKey("CRPIX2", 1.0);
    f.setFloatKey("CRVAL1", 10.0);
    ASSERT_TRUE(rot90(f, 90));
    EXPECT_EQ(f.naxis[1], 2);
    EXPECT_EQ(f.naxis[2], 3);
    EXPECT_EQ(f.valueAt(f.pixelIndex1(2, 1, 1)), 16.0);
    EXPECT_NEAR(key(f, "CRPIX1"), 2.0, 1e-12);
    EXPECT_NEAR(key(f, "CRPIX2"), 1.0, 1e-12);

    Fits g;
    ASSERT_TRUE(g.create(4, 4, Fits::R4));
    g.setFloatKey("CDELT1", -2.0);
    g.setFloatKey("CDELT2", 3.0);
    g.setFloatKey("CROTA2", 30.0);
    // Even a turn by 0 rewrites the scale and angle cards as a CD matrix. With CDELT -2 and 3 and
    // 30 degrees, CD1_2 is -3 * 0.5 = -1.5 and CD2_1 is -2 * 0.5 = -1. The old cards must go, so
    // that the header does not describe the same scale twice.
    ASSERT_TRUE(rot90(g, 0));
    EXPECT_FALSE(g.findCard("CDELT1"));
    EXPECT_FALSE(g.findCard("CROTA2"));
    const double r = 30.0 * M_PI / 180.0;
    EXPECT_NEAR(key(g, "CD1_1"), -2.0 * std::cos(r), 1e-12);
    EXPECT_NEAR(key(g, "CD1_2"), -3.0 * std::sin(r), 1e-12);
    EXPECT_NEAR(key(g, "CD2_1"), -2.0 * std::sin(r), 1e-12);
    EXPECT_NEAR(key(g, "CD2_2"), 3.0 * std::cos(r), 1e-12);

    Fits plain;
    ASSERT_TRUE(plain.create(4, 3, Fits::R4));
    // A half turn keeps both axis lengths, so an image without coordinate cards must keep its
    // header byte for byte: the turn may not add any.
    const std::string header(plain.getHeader(), static_cast<size_t>(plain.headerLength));
    ASSERT_TRUE(rot90(plain, 180));
    EXPECT_EQ(std::string(plain.getHeader(), static_cast<size_t>(plain.headerLength)), header);
}

// Argument i of swapaxes names the old axis that becomes new axis i. With (3, 2, 1) the 4 x 3 x 2
// cube becomes 2 x 3 x 4, and the number in each axis card is mapped the same way: CRPIX1 becomes
// CRPIX3, and CD1_3 becomes CD3_1.
TEST(FitsTurn, SwapaxesMatchesTranspose) {
    Fits c;
    ASSERT_TRUE(c.create(4, 3, 2, Fits::I4));
    fillRandom(c, 300);
    c.setFloatKey("CRPIX1", 2.0);
    c.setFloatKey("CDELT3", 5.0);
    c.setStringKey("CTYPE1", "RA---TAN");
    c.setFloatKey("CD1_3", 0.25);
    c.setFloatKey("PC1_2", 0.5);
    c.setFloatKey("CROTA1", 12.0);
    const std::string want = numpyRaw({"a.transpose(2, 1, 0)"}, c)[0];
    Fits d;
    ASSERT_TRUE(d.copy(c));
    ASSERT_TRUE(d.swapaxes(3, 2, 1));
    EXPECT_EQ(rawElements(d), want);
    EXPECT_EQ(d.naxis[1], 2);
    EXPECT_EQ(d.naxis[3], 4);
    EXPECT_EQ(key(d, "CRPIX3"), 2.0);
    EXPECT_EQ(key(d, "CDELT1"), 5.0);
    // Old axis 3 had no CRPIX card, so new axis 1 must not have one either; a leftover CRPIX1
    // would belong to the wrong axis.
    EXPECT_FALSE(d.findCard("CRPIX1"));
    EXPECT_EQ(key(d, "CD3_1"), 0.25);
    // The other cards of an axis go with it too.
    EXPECT_EQ(key(d, "PC3_2"), 0.5);
    EXPECT_FALSE(d.findCard("PC1_2"));
    EXPECT_EQ(key(d, "CROTA3"), 12.0);
    txString ctype;
    EXPECT_TRUE(d.getStringKey("CTYPE3", ctype));
    EXPECT_EQ(std::string(ctype.c_str()), "RA---TAN");
    // The arguments must be a permutation of 1 to 3: a repeated axis, a 0 and a 4 are each
    // refused.
    for (const int *p : {(const int[]){1, 1, 2}, (const int[]){0, 1, 2}, (const int[]){1, 2, 4}})
        EXPECT_FALSE(d.swapaxes(p[0], p[1], p[2]));

    // A longer axis moved beyond the axis count extends it.
    Fits image;
    // (3, 1, 2) is not its own inverse, so this case also fixes the direction of the mapping: the
    // lengths 5, 4, 1 become 1, 5, 4, not 4, 1, 5.
    ASSERT_TRUE(image.create(5, 4, Fits::R4));
    fillRandom(image, 301);
    ASSERT_TRUE(image.swapaxes(3, 1, 2));
    EXPECT_EQ(image.naxis[0], 3);
    EXPECT_EQ(image.naxis[1], 1);
    EXPECT_EQ(image.naxis[2], 5);
    EXPECT_EQ(image.naxis[3], 4);
}

// A turn may move pixels but not the sky: each mark's world position in the original must equal
// that of the pixel it lands on in the turned copy. The marks include corners and points near the
// edges, and the test runs with and without an initial CROTA2.
TEST(FitsTurn, SkyPositionsFollowTheTurns) {
    const int marks[10][2] = {{1, 1},   {100, 50}, {10, 20}, {37, 3},  {64, 41},
                              {2, 49},  {99, 2},   {50, 25}, {73, 11}, {18, 33}};
    for (double crota : {30.0, 0.0}) {
        Fits f;
        ASSERT_TRUE(f.create(100, 50, Fits::R4));
        f.setFloatKey("CRPIX1", 10.0);
        f.setFloatKey("CRPIX2", 20.0);
        f.setFloatKey("CRVAL1", 150.0);
        f.setFloatKey("CRVAL2", 2.0);
        f.setFloatKey("CDELT1", -1e-4);
        f.setFloatKey("CDELT2", 1e-4);
        f.setFloatKey("CROTA2", crota);
        f.setStringKey("CTYPE1", "RA---TAN");
        f.setStringKey("CTYPE2", "DEC--TAN");
        std::strcpy(f.projectionCode, "-TAN");
        // -1 is not an angle here but selects transposeImage; 30 selects the free rotation about
        // (40, 25).
        for (int angle : {90, 180, 270, 30, -1}) {
            Fits g;
            ASSERT_TRUE(g.copy(f));
            if (angle == -1) {
                ASSERT_TRUE(transposeImage(g));
            } else if (angle == 30) {
                ASSERT_TRUE(g.rotate(30.0f, 40.0f, 25.0f, true));
            } else {
                ASSERT_TRUE(rot90(g, angle));
            }
            for (const auto &m : marks) {
                double x = m[0], y = m[1], tx, ty;
                if (angle == 90) {
                    // In the 100 x 50 image the corner (100, 50) lands on (1, 100), inside the
                    // turned 50 x 100 image.
                    tx = 50 + 1 - y;
                    ty = x;
                } else if (angle == 180) {
                    tx = 101 - x;
                    ty = 51 - y;
                } else if (angle == 270) {
                    tx = y;
                    ty = 101 - x;
                } else if (angle == 30) {
                    const double t = 30.0 * M_PI / 180.0;
                    // This is the usual rotation about (40, 25) with y counted upwards. At 90
                    // degrees x would depend on -y and y on +x, the same sense as rot90.
                    tx = 40 + std::cos(t) * (x - 40) - std::sin(t) * (y - 25);
                    ty = 25 + std::sin(t) * (x - 40) + std::cos(t) * (y - 25);
                } else {
                    tx = y;
                    ty = x;
                }
                double l1, b1, l2, b2;
                f.pixelToWorld(x, y, l1, b1);
                g.pixelToWorld(tx, ty, l2, b2);
                // The tolerance is a hundred-thousandth of the 1e-4 pixel step.
                EXPECT_NEAR(l2, l1, 1e-9) << "angle " << angle << " crota " << crota;
                EXPECT_NEAR(b2, b1, 1e-9) << "angle " << angle << " crota " << crota;
            }
        }
    }
}

TEST(FitsRotate, ResamplesAndKeepsLengths) {
    Fits f;
    ASSERT_TRUE(f.create(7, 4, Fits::I2));
    fillRandom(f, 400);
    Fits quarter, g;
    ASSERT_TRUE(quarter.copy(f));
    ASSERT_TRUE(g.copy(f));
    ASSERT_TRUE(rot90(quarter, 90));
    // A centre of -1, -1 means the middle of the image. A quarter turn about it has to match rot90
    // byte for byte, which also means that the I2 elements are not converted.
    ASSERT_TRUE(g.rotate(90.0f, -1.0f, -1.0f, true));
    EXPECT_EQ(rawElements(g), rawElements(quarter));

    Fits same;
    ASSERT_TRUE(same.copy(f));
    // With false as the last argument, even an angle of 0 gives an R4 image, holding the scaled
    // values.
    ASSERT_TRUE(same.rotate(0.0f, -1.0f, -1.0f, false));
    ASSERT_EQ(same.bitpix, Fits::R4);
    for (txint64 i = 0; i < f.elementCount; ++i) EXPECT_EQ(same.r4data[i], f.valueAt(i)) << i;

    Fits flat;
    ASSERT_TRUE(flat.create(64, 64, Fits::R4));
    for (txint64 i = 0; i < flat.elementCount; ++i) flat.r4data[i] = 3.5f;
    ASSERT_TRUE(flat.rotate(45.0f, -1.0f, -1.0f, true));
    for (int y = 1; y <= 64; ++y)
        for (int x = 1; x <= 64; ++x) {
            // The middle of 64 pixels counted from 1 is 32.5. A square turned by 45 degrees still
            // covers a circle of radius 32 about it, so 28 stays clear of the edge pixels. The
            // corners lie about 44.5 away along the diagonal, are not covered and become 0.
            const double r = std::hypot(x - 32.5, y - 32.5);
            const float v = flat.r4data[flat.pixelIndex1(x, y, 1)];
            if (r <= 28) {
                EXPECT_NEAR(v, 3.5, 1e-6) << x << " " << y;
            }
        }
    EXPECT_EQ(flat.r4data[0], 0.0f);
    EXPECT_EQ(flat.r4data[63], 0.0f);
    EXPECT_EQ(flat.r4data[64 * 64 - 1], 0.0f);

    CapturedConsole console;
    Fits cube;
    ASSERT_TRUE(cube.create(4, 4, 2, Fits::R4));
    // A free rotation takes only a single plane, unlike rot90, which turns every plane of a cube.
    EXPECT_FALSE(cube.rotate(30.0f, -1.0f, -1.0f, true));
    EXPECT_TRUE(console.texts().contains("enlarge: Only 2D images allowed"));
}

// Blank (NaN) pixels are missing values: the pixels they reach keep the
// average of their finite sub-pixels, a pixel that only blank sub-pixels
// reach stays blank, and only the uncovered corners become 0.
TEST(FitsRotate, BlankPixelsStayMissing) {
    for (float angle : {30.0f, 45.0f, 200.0f}) {
        Fits flat;
        // The odd length puts the centre on a whole pixel, (11, 11), which every angle maps onto
        // itself.
        ASSERT_TRUE(flat.create(21, 21, Fits::R4));
        for (txint64 i = 0; i < flat.elementCount; ++i) flat.r4data[i] = 5.0f;
        flat.r4data[flat.pixelIndex1(11, 11, 1)] = NAN;
        flat.r4data[flat.pixelIndex1(8, 13, 1)] = NAN;
        // Infinity must count as missing like NaN; otherwise it would spread into its neighbours'
        // averages and fail the check against 5.
        flat.r4data[flat.pixelIndex1(15, 9, 1)] = INFINITY;
        ASSERT_TRUE(flat.rotate(angle, -1.0f, -1.0f, true));
        int blanks = 0;
        for (int y = 1; y <= 21; ++y)
            for (int x = 1; x <= 21; ++x) {
                const float v = flat.r4data[flat.pixelIndex1(x, y, 1)];
                if (std::isnan(v)) {
                    ++blanks;
                    continue;
                }
                if (std::hypot(x - 11.0, y - 11.0) <= 9) {
                    EXPECT_NEAR(v, 5.0, 1e-6) << angle << ": " << x << " " << y;
                }
            }
        // The centre turns onto itself.
        EXPECT_TRUE(std::isnan(flat.r4data[flat.pixelIndex1(11, 11, 1)])) << angle;
        // Three input pixels are not finite, so at most one blank may remain for each; more would
        // mean that blanks spread to pixels with finite contributions.
        EXPECT_LE(blanks, 3) << angle;
        EXPECT_EQ(flat.r4data[0], 0.0f) << angle;
    }
}

// The peak starts at an offset of (7.5, -2.5) from the centre 32.5. Turned by 30 degrees, the
// offset is about (7.75, 1.59), so the centroid should be near (40.25, 34.09). The peak stays far
// from the edges, so the sum may change by no more than one percent.
TEST(FitsRotate, GaussianTurnsAboutTheCentre) {
    Fits g;
    ASSERT_TRUE(g.gauss(64, 64, 40.0f, 30.0f, 6.0f, -1.0f, 0.0f));
    const double before = g.getSum();
    ASSERT_TRUE(g.rotate(30.0f, -1.0f, -1.0f, true));
    double cx = 0, cy = 0;
    g.centroid(&cx, &cy);
    const double t = 30.0 * M_PI / 180.0;
    EXPECT_NEAR(cx, 32.5 + std::cos(t) * 7.5 - std::sin(t) * -2.5, 0.05);
    EXPECT_NEAR(cy, 32.5 + std::sin(t) * 7.5 + std::cos(t) * -2.5, 0.05);
    EXPECT_NEAR(g.getSum(), before, 1e-2 * before);
}

TEST(FitsBlank, BlankAndZeroReplacement) {
    Fits r;
    ASSERT_TRUE(r.create(3, 1, Fits::R4));
    r.r4data[0] = 1;
    r.r4data[1] = NAN;
    r.r4data[2] = INFINITY;
    r.cblank(0);
    EXPECT_EQ(r.r4data[0], 1.0f);
    EXPECT_EQ(r.r4data[1], 0.0f);
    EXPECT_EQ(r.r4data[2], 0.0f);

    Fits c;
    ASSERT_TRUE(c.create(1, 1, Fits::C16));
    c.r8data[0] = NAN;
    c.r8data[1] = 1;
    // One NaN part makes the whole complex element blank, and both parts take the new value, so
    // the finite imaginary 1 is replaced as well.
    c.cblank(5);
    EXPECT_EQ(c.r8data[0], 5.0);
    EXPECT_EQ(c.r8data[1], 5.0);

    Fits i;
    ASSERT_TRUE(i.create(2, 1, Fits::I2));
    i.bzero = 10;
    i.i2data[0] = -10;
    i.i2data[1] = 0;
    // Integer elements are never blank, so cblank leaves them alone.
    i.cblank(3);
    EXPECT_EQ(i.i2data[0], -10);
    // Zero is judged on the scaled value. The stored -10 reads as -10 + 10 = 0 and is replaced by
    // 7, stored as 7 - 10 = -3. The stored 0 reads as 10 and stays.
    i.replaceZeros(7);
    EXPECT_EQ(i.i2data[0], -3);
    EXPECT_EQ(i.i2data[1], 0);

    Fits b;
    ASSERT_TRUE(b.create(2, 1, Fits::I1));
    b.i1data[1] = 9;
    // 300 does not fit in a byte and wraps to 300 - 256 = 44.
    b.replaceZeros(300);
    EXPECT_EQ(b.i1data[0], 44);
    EXPECT_EQ(b.i1data[1], 9);
}

// The function forms return a new image and the statement forms change a itself. After the half
// turn a[1, 1] holds 6, and the original 1 sits at [3, 2]; the swap of axes 1 and 2 then brings it
// to [2, 3].
TEST(TurnBuiltins, ConsoleLines) {
    const ConsoleRun run = runConsole(
        "a = fits(3, 2)\n"
        "a[1, 1] = 1\na[2, 1] = 2\na[3, 1] = 3\na[1, 2] = 4\na[2, 2] = 5\na[3, 2] = 6\n"
        "print \"--start--\"\n"
        "t = transpose(a)\n"
        "print t[2, 1]\n"
        "print t[1, 2]\n"
        "c = cblank([1, float(\"nan\")])\n"
        "print c[2]\n"
        "r = rotate(a, 90)\n"
        "print naxis1(r)\n"
        "rotate a, 180\n"
        "print a[1, 1]\n"
        "swapaxes a, 2, 1, 3\n"
        "print a[2, 3]\n"
        "swapaxes a, 1, 1, 3\n");
    bool seen = false;
    const std::vector<std::string> lines = linesAfterStart(run, &seen);
    ASSERT_TRUE(seen) << run.output;
    const std::vector<std::string> want = {"     4", "     2", "     0", "2", "     6",
                                           "     1"};
    ASSERT_GE(lines.size(), want.size()) << run.output;
    // Only the first six lines are compared, so the text printed for the final swapaxes, which
    // repeats axis 1, is left open.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), want) << run.output;
}
