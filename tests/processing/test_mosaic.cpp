// Mosaics from list files (against a numpy re-computation of the average
// over the placed images) and aperture sums (against numpy masks).
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_sink.h"
#include "numpy_peer.h"

namespace {

// Two 100 x 100 images a.fits and b.fits in a fresh directory: values in
// [1, 2) with a zero patch in b, a 0 in a at (61, 11) where b (placed at
// x = 50) holds 8. The numpy program MOSAIC(lines) is defined next to them.
const char *kPeerMosaic = R"PY(
import os
from astropy.io import fits
def MOSAIC(text):
    ents = []
    for line in text.split('\n'):
        f = line.split()
        if not f: continue
        ents.append((f[0], float(f[1]) if len(f) > 1 else 0.0, float(f[2]) if len(f) > 2 else 0.0,
                     float(f[3]) if len(f) > 3 else 1.0))
    U = min(0.0, min(e[1] for e in ents)); V = min(0.0, min(e[2] for e in ents))
    first = fits.getdata(ents[0][0]).astype(float)
    n1 = int(abs(max(e[1] for e in ents))) + int(abs(U)) + first.shape[1]
    n2 = int(abs(max(e[2] for e in ents))) + int(abs(V)) + first.shape[0]
    R = np.zeros((n2, n1)); W = np.zeros((n2, n1))
    for name, x, y, s in ents:
        if not os.path.exists(name): continue
        img = fits.getdata(name).astype(float)
        I = np.zeros((n2, n1)); h = min(n2, img.shape[0]); w = min(n1, img.shape[1])
        I[:h, :w] = img[:h, :w]
        M = (I != 0).astype(float)
        dx = int(x - U); dy = int(y - V)
        I2 = np.zeros((n2, n1)); M2 = np.zeros((n2, n1))
        I2[dy:, dx:] = I[:n2 - dy, :n1 - dx]; M2[dy:, dx:] = M[:n2 - dy, :n1 - dx]
        R += I2 * s; W += M2
    W[W == 0] = 1
    return R / W
)PY";

// Each test runs inside its own temporary directory, so list.txt, a.fits and b.fits are plain
// relative names for both Fits::mosaic and the Python peer. A test must write list.txt before it
// calls peer(), which reads that file from disk.
class MosaicTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string dText = zz::testPath("zzmosaicXXXXXX");
        char *d = &dText[0];
        ASSERT_TRUE(mkdtemp(d));
        dir = d;
        ASSERT_EQ(0, chdir(dir.c_str()));
        // numpy indexes [row, column] from 0, so a[10, 60] is pixel (61, 11) and b[10, 10] is
        // pixel (11, 11), which an offset of 50 moves onto it. The zero patch of b then falls on
        // columns 111 to 120, beyond a, where the weight is 0 and the result must be 0.
        const std::string py = std::string("import numpy as np\nfrom astropy.io import fits\n") +
                               "r = np.random.default_rng(7)\n"
                               "a = (1 + r.random((100, 100))).astype(np.float32)\n"
                               "b = (1 + r.random((100, 100))).astype(np.float32)\n"
                               "b[40:50, 60:70] = 0\na[10, 60] = 0\nb[10, 10] = 8\n"
                               "fits.writeto('a.fits', a)\nfits.writeto('b.fits', b)\n";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before the interpreter starts.
        std::ofstream("make.py") << py;
        ASSERT_EQ(0, std::system(ZZ_PYTHON3 " make.py"));
    }
    void TearDown() override {
        // Leave the directory before deleting it, or the process would keep a working directory
        // that no longer exists.
        ASSERT_EQ(0, chdir("/"));
        std::system(("rm -rf " + dir).c_str());
    }
    // numpy's mosaic of the list file list.txt.
    std::vector<double> peer() {
        // The script dumps R / W row by row with x running fastest, the order in which valueAt(i)
        // is compared with it.
        return numpyValues(std::string(kPeerMosaic) + "import os\nos.chdir('" + dir +
                           "')\nnp.ascontiguousarray(MOSAIC(open('list.txt').read())).tofile(OUT)\n");
    }
    std::string dir;
};

} // namespace

TEST_F(MosaicTest, AveragesThePlacedImagesAsNumpyDoes) {
    // The width is the truncated absolute value of the largest x offset, plus that of the smallest
    // negative one, plus the 100 columns of the first image. Offsets -10 and 5 give 5 + 10 + 100 =
    // 115, and so do -10 and -5. 2.7 truncates to 2, hence 102. A missing later file still widens
    // the result to 150.
    struct Case {
        const char *list;
        long width;
        // A blank line counts although it places nothing; a final newline adds no line.
        int lines; // in the line-count message
    } cases[] = {
        {"a.fits 0 0\nb.fits 50 0\n", 150, 2},
        {"a.fits -10 0\nb.fits 5 0\n", 115, 2},
        {"a.fits -10 0\nb.fits -5 0", 115, 2},
        {"a.fits\r\nb.fits\t2.7 0 2 extra\r\n", 102, 2},
        {"a.fits 0 0\n\nb.fits 50 0\n", 150, 3},
        {"a.fits 0 0\nmissing.fits 50 0\n", 150, 2},
        {"a.fits 0 3.5\nb.fits 20 -4\n", 120, 2},
    };
    for (const Case &c : cases) {
        std::ofstream("list.txt") << c.list;
        CapturedConsole console;
        Fits m;
        ASSERT_TRUE(m.mosaic("list.txt")) << c.list;
        ASSERT_EQ(m.naxis[1], c.width) << c.list;
        const std::vector<double> want = peer();
        ASSERT_EQ(static_cast<txint64>(want.size()), m.elementCount) << c.list;
        double worst = 0;
        for (txint64 i = 0; i < m.elementCount; ++i) worst = std::max(worst, std::fabs(m.valueAt(i) - want[i]));
        EXPECT_LT(worst, 1e-5) << c.list;
        const QStringList t = console.texts();
        ASSERT_FALSE(t.isEmpty());
        EXPECT_EQ(t[0].toStdString(), "There are " + std::to_string(c.lines) + " lines in list.txt") << c.list;
    }
}

TEST_F(MosaicTest, PlacementLinesZerosAndOffsets) {
    std::ofstream("list.txt") << "a.fits 0 0\nb.fits 50 0\n";
    CapturedConsole console;
    Fits m;
    ASSERT_TRUE(m.mosaic("list.txt"));
    EXPECT_EQ(m.naxis[2], 100);
    const QStringList t = console.texts();
    // One line for the count, then one per image with name, x, y and scale; a scale left out of
    // the list shows as 1.
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[1].toStdString(), "a.fits 0.000000 0.000000 1.000000");
    EXPECT_EQ(t[2].toStdString(), "b.fits 50.000000 0.000000 1.000000");
    // 0 in a and 8 in b gives 8, not 4.
    EXPECT_EQ(m.valueAt(m.pixelIndex1(61, 11, 1)), 8.0);

    // Offsets -10 and -5: the images end at column 105, the rest stays 0.
    std::ofstream("list.txt") << "a.fits -10 0\nb.fits -5 0\n";
    ASSERT_TRUE(m.mosaic("list.txt"));
    // Shifts are measured from the smallest offset: a moves by -10 + 10 = 0 to columns 1 to 100, b
    // by -5 + 10 = 5 to columns 6 to 105.
    ASSERT_EQ(m.naxis[1], 115);
    for (int x = 106; x <= 115; ++x) EXPECT_EQ(m.valueAt(m.pixelIndex1(x, 50, 1)), 0.0) << x;
    EXPECT_NE(m.valueAt(m.pixelIndex1(105, 50, 1)), 0.0);
}

TEST_F(MosaicTest, UnreadableListOrFirstFileIsRefused) {
    CapturedConsole console;
    Fits m;
    EXPECT_FALSE(m.mosaic("nolist.txt"));
    EXPECT_TRUE(console.texts().join("\n").contains("Could not open file nolist.txt for reading"));
    std::ofstream("list.txt") << "missing.fits\na.fits 0 0\n";
    // A missing first file is fatal, while a missing later one is skipped, as the case list above
    // shows.
    EXPECT_FALSE(m.mosaic("list.txt"));
}

TEST(Photometry, SumsMatchNumpyMasks) {
    Fits img;
    ASSERT_TRUE(img.create(64, 64, Fits::R8));
    fillRandom(img, 3);
    Fits pos;
    ASSERT_TRUE(pos.create(2, 20, Fits::R8));
    // The positions include the four corners, halves that round away from zero (2.5 to 3, 3.5 to
    // 4), fractions on both sides of a half (40.49 to 40, 12.51 to 13) and x = -1.5, which becomes
    // -2, lies outside and must give 0.
    const double xy[20][2] = {{1, 1},    {64, 64},  {32.4, 32.6}, {2.5, 7},  {-1.5, 3},
                              {10, 60},  {63, 2},   {33, 1},      {5, 5},    {40.49, 12.51},
                              {17, 44},  {64, 1},   {1, 64},      {20, 20},  {50, 30},
                              {28, 57},  {12, 12},  {45, 45},     {3.5, 61}, {60, 31}};
    for (int i = 0; i < 20; ++i) {
        pos.r8data[2 * i] = xy[i][0];
        pos.r8data[2 * i + 1] = xy[i][1];
    }
    for (int r : {0, 3, 7}) {
        Fits out;
        // The two final zeros switch recentring off, so the apertures stay on the rounded
        // positions.
        ASSERT_TRUE(img.multiple_phot(pos, r, out, 0, 0));
        ASSERT_EQ(out.bitpix, Fits::R8);
        ASSERT_EQ(out.naxis[1], 1);
        ASSERT_EQ(out.naxis[2], 20);
        // Rounding is spelled out with floor(abs + 0.5) because numpy's own round takes halves to
        // the even number. i holds the columns and j the rows, both counted from 1 like the FITS
        // pixels.
        const std::vector<double> want = numpyValues(
            "a = np.fromfile(IN[0]).reshape(64, 64)\np = np.fromfile(IN[1]).reshape(20, 2)\n"
            "j, i = np.mgrid[1:65, 1:65]\nr = " + std::to_string(r) + "\nres = []\n"
            "for x, y in p:\n"
            "    x = int(np.sign(x) * np.floor(abs(x) + 0.5)); y = int(np.sign(y) * np.floor(abs(y) + 0.5))\n"
            "    if x < 1 or x > 64 or y < 1 or y > 64: res.append(0.0); continue\n"
            "    res.append(a[(i - x)**2 + (j - y)**2 <= r * r].sum())\n"
            "np.array(res).tofile(OUT)\n",
            {rawElements(img), rawElements(pos)});
        ASSERT_EQ(want.size(), 20u);
        for (int i = 0; i < 20; ++i) EXPECT_NEAR(out.r8data[i], want[i], 1e-12) << r << " " << i;
    }
}

TEST(Photometry, RecentringRadiiAndBadInput) {
    Fits img;
    ASSERT_TRUE(img.create(9, 9, Fits::R4));
    // With a background of ones, a sum over untouched pixels is simply their count.
    for (txint64 i = 0; i < img.elementCount; ++i) img.r4data[i] = 1.0f;
    img.setValue(5, 5, 5, 1);
    img.setValue(7, 7, 5, 1);  // brighter, within s = 2
    img.setValue(7, 7, 6, 1);  // tie: the earlier (7, 5) wins
    // r = 0 is the pixel itself; recentring moves to (7, 5).
    EXPECT_EQ(img.apertureSum(5, 5, 0, 0, 2), 5.0);
    EXPECT_EQ(img.apertureSum(5, 5, 0, 1, 2), 7.0);
    // A reach of 1 searches columns 4 to 6, where the 5 in the centre is the largest value.
    EXPECT_EQ(img.apertureSum(5, 5, 0, 1, 1), 5.0);  // (7, 5) out of reach
    // The disc of radius 1 around (7, 5) holds the centre, the other 7 at (7, 6) and three ones:
    // 17.
    EXPECT_EQ(img.apertureSum(5, 5, 1, 1, 2), 7.0 + 7.0 + 1 + 1 + 1);
    // Equal neighbours do not move the centre.
    EXPECT_EQ(img.apertureSum(2, 2, 0, 1, 1), 1.0);
    // Outside the image: 0 even when the search box reaches inside.
    EXPECT_EQ(img.apertureSum(0, 5, 3, 1, 5), 0.0);
    EXPECT_EQ(img.apertureSum(5, 10, 3, 1, 5), 0.0);
    EXPECT_EQ(img.apertureSum(5, 5, -1, 0, 0), 0.0);
    // A huge radius (and search box) covers the image total.
    EXPECT_EQ(img.apertureSum(1, 1, 1000000000, 1, 1000000000), img.getSum());
    // Border cut: only inside pixels count (corner, r = 1: 3 pixels).
    EXPECT_EQ(img.apertureSum(1, 1, 1, 0, 0), 3.0);

    Fits pos, out;
    ASSERT_TRUE(pos.create(2, 3, Fits::R8));
    // Read as x, y pairs: (NaN, 5), (5, infinity) and (5, 5). The first two must give 0 without
    // spoiling the third, which recentres onto the 7.
    const double v[] = {NAN, 5, 5, INFINITY, 5, 5};
    for (int i = 0; i < 6; ++i) pos.r8data[i] = v[i];
    ASSERT_TRUE(img.multiple_phot(pos, 0, out, 1, 2));
    EXPECT_EQ(out.r8data[0], 0.0);
    EXPECT_EQ(out.r8data[1], 0.0);
    EXPECT_EQ(out.r8data[2], 7.0);

    CapturedConsole console;
    // Still six elements, but three per row, so the shape is what gets refused and not the count.
    ASSERT_TRUE(pos.create(3, 2, Fits::R8));
    EXPECT_FALSE(img.multiple_phot(pos, 1, out, 0, 0));
    ASSERT_EQ(console.texts().size(), 1);
    EXPECT_EQ(console.texts()[0].toStdString(), "multiple_phot: positions must have NAXIS1 == 2");
}
