// Medians and quantiles over planes: at the console (in memory, from files
// within the memory budget, psf), against numpy, and their progress.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Fits.h"
#include "cubeStats.h"
#include "cube_console.h"
#include "davave_thread.h"

namespace {

using namespace cubeConsole;

// Fixtures, made once per test program:
//   m.fits R4 2 x 2 x 4: (1, 1) 1 2 3 10, (2, 1) 1 2 3 NaN, (1, 2) 4 NaN NaN NaN,
//          (2, 2) all NaN
//   u.fits unsigned 16-bit (BZERO 32768) 2 x 2 x 4 with BLANK 0: (1, 1)
//          40000 BLANK 100 200, (2, 1) 7 BLANK BLANK 9, (1, 2) all BLANK,
//          (2, 2) 1 2 3 4
//   s.fits R4 32 x 32 of 0 with (8, 8) 10, (20, 12) 20, (12, 25) 40
//   big.fits R4 100 x 100 x 50 random
const std::string &directory() {
    // The static local runs the script on the first call alone, so later tests share the same
    // files. Numpy indexes [plane, row, column] from 0, hence m[:, 0, 1] is the console's (2, 1).
    // In u, -1 marks a blank and is stored as raw 0; other values are stored less 32768, so 40000
    // becomes 7232. Raw 0 would otherwise mean 32768, which no element uses.
    static const std::string made = makeFixtures("zz_cube_median", R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
nan = np.nan
m = np.zeros((4, 2, 2), dtype=np.float32)
m[:, 0, 0] = [1, 2, 3, 10]
m[:, 0, 1] = [1, 2, 3, nan]
m[:, 1, 0] = [4, nan, nan, nan]
m[:, 1, 1] = nan
fits.PrimaryHDU(m).writeto(d + '/m.fits')
u = np.zeros((4, 2, 2), dtype=np.int32)
u[:, 0, 0] = [40000, -1, 100, 200]
u[:, 0, 1] = [7, -1, -1, 9]
u[:, 1, 0] = -1
u[:, 1, 1] = [1, 2, 3, 4]
h = fits.PrimaryHDU(np.where(u < 0, 0, u - 32768).astype(np.int16), do_not_scale_image_data=True)
h.header['BZERO'] = 32768
h.header['BLANK'] = 0
h.writeto(d + '/u.fits')
s = np.zeros((32, 32), dtype=np.float32)
s[7, 7] = 10
s[11, 19] = 20
s[24, 11] = 40
fits.PrimaryHDU(s).writeto(d + '/s.fits')
rng = np.random.default_rng(5)
fits.PrimaryHDU(rng.random((50, 100, 100), dtype=np.float32)).writeto(d + '/big.fits')
)");
    return made;
}

// Passing the name m lets scripts use that cube without reading it; the other fixtures are reached
// through "@/" paths in the script text.
Lines consoleLines(const std::string &script) { return consoleLinesIn(directory(), {"m"}, script); }

TEST(CubeMedianConsole, InMemory) {
    // One extra argument is a value to leave out, two are a plane range. Leaving out 3.0 turns (1,
    // 1) into 1 2 10 with median 2, and (2, 1) into 1 2 with median 1.5. Planes 2 to 3 of (1, 1)
    // hold 2 and 3, giving 2.5.
    EXPECT_EQ(consoleLines("r = cubemedian(m)\nprint r[1, 1]\nprint r[2, 1]\nprint r[1, 2]\n"
                           "print r[2, 2]\nr = cubemedian(m, 3.0)\nprint r[1, 1]\nprint r[2, 1]\n"
                           "r = cubemedian(m, 2, 3)\nprint r[1, 1]\n"
                           "r = cubemedian(m, 3, 4)\nprint r[1, 1]\nprint r[1, 2]\n"),
              // Planes 3 and 4 only: 3 and 10 give 6.5 (all four planes
              // 2.5); (1, 2) has no finite value there.
              (Lines{"   2.5", "     2", "     4", "     0", "     2", "   1.5", "   2.5", "   6.5",
                     "     0"}));
    std::string script;
    // Fractions outside 0 to 1 act like the nearest end, so -3 gives the smallest value and 7 the
    // largest. In between, the position is q * (n - 1) in the sorted values: 0.25 * 3 = 0.75 lies
    // between 1 and 2 and gives 1.75.
    for (const char *q : {"-3", "0", "0.25", "0.5", "1", "7"})
        script += std::string("r = cubequantile(m, ") + q + ")\nprint r[1, 1]\n";
    // A NaN fraction has no nearest end to fall back to, so it must be refused with a message
    // instead of being clamped.
    script += "x = cubequantile(m, float(\"nan\"))\n";
    EXPECT_EQ(consoleLines(script), (Lines{"     1", "     1", "  1.75", "   2.5", "    10",
                                           "    10", "cubequantile: fraction is not a number."} +
                                     failed("cubequantile")));
}

TEST(CubeMedianConsole, FromFiles) {
    // The fixture has just two rows, so one block covers it and a single row mark appears. The
    // empty string that follows it in the expected lists is the end of the progress line.
    const Lines opening{"Doing median of 4 images ", "doing 2 rows at a time", ".at row 0"};
    // NaN blanks are left out as in memory: (2, 1) is the median of 1 2 3,
    // (1, 2) the one finite value 4, (2, 2) without any 0.
    EXPECT_EQ(consoleLines("r = cubemedian(\"@/m.fits\")\nprint r[1, 1]\nprint r[2, 1]\n"
                           "print r[1, 2]\nprint r[2, 2]\n"),
              (opening + Lines{"", "   2.5", "     2", "     4", "     0"}));
    // The announced count is that of the planes in the range: 2 to 4 makes three images, with 2 3
    // 10 giving 3. A reject value does not lower the count: without 10 the result is the median of
    // 1 2 3, yet four images are announced.
    EXPECT_EQ(
        consoleLines("r = cubemedian(\"@/m.fits\", 2, 4)\nprint r[1, 1]\n"
                     "r = cubemedian(\"@/m.fits\", 10.0)\nprint r[1, 1]\n"
                     "r = cubequantile(\"@/m.fits\", 1)\nprint r[1, 1]\n"),
        (Lines{"Doing median of 3 images ", "doing 2 rows at a time", ".at row 0", "", "     3"} +
         opening +
         Lines{"", "     2", "Doing quantile of 4 images ", "doing 2 rows at a time", ".at row 0",
               "", "    10"}));
    // A last plane beyond the file is not cut back here, unlike the range in memory: five images
    // are announced and the read itself fails. The ranges 0, 0 and 5, 2 are refused before any
    // progress is printed. The script goes on after each failure, so all three report.
    EXPECT_EQ(
        consoleLines("r = cubemedian(\"@/m.fits\", 1, 5)\nr = cubemedian(\"@/m.fits\", 0, 0)\n"
                     "r = cubemedian(\"@/m.fits\", 5, 2)\n"),
        (Lines{"Doing median of 5 images ", "doing 2 rows at a time", ".at row 0",
               "Reading partial data: Arguments out of bounds."} +
         failed("cubemedian") + Lines{"CubeMedianFile: invalid plane range."} +
         failed("cubemedian") + Lines{"CubeMedianFile: invalid plane range."} +
         failed("cubemedian")));
}

TEST(CubeMedianConsole, BlocksFollowTheBudget) {
    // One row through all planes takes 100 * 50 * 4 = 20000 bytes. Eight rows are 160000, exactly
    // half of 320000; with 300000 they would exceed half, and the expected block drops to four.
    // The totals of absolute differences are 0 only if each pixel agrees, so the block size must
    // not change the result, nor may reading the cube into memory first.
    const Lines out = consoleLines("a = cubemedian(\"@/big.fits\")\ntmpmem = 320000\n"
                                   "b = cubemedian(\"@/big.fits\")\ntmpmem = 300000\n"
                                   "c = cubemedian(\"@/big.fits\")\n"
                                   "print total(abs(a - b)) + total(abs(a - c))\n"
                                   "print total(abs(a - cubemedian(readfits(\"@/big.fits\"))))\n");
    Lines want{"Doing median of 50 images ", "doing 100 rows at a time", ".at row 0", ""};
    want.push_back("Doing median of 50 images ");
    want.push_back("doing 8 rows at a time");
    // 100 is not a multiple of 8: the thirteenth block starts at row 96 and holds the remaining
    // four rows, so its mark must still appear.
    for (int r = 0; r < 100; r += 8) want.push_back(".at row " + std::to_string(r));
    want.push_back("");
    want.push_back("Doing median of 50 images ");
    want.push_back("doing 4 rows at a time");
    for (int r = 0; r < 100; r += 4) want.push_back(".at row " + std::to_string(r));
    want.push_back("");
    want.push_back("     0");
    want.push_back("     0");
    EXPECT_EQ(out, want);
}

TEST(CubeMedianConsole, PointSpreadFunction) {
    // For each star the frame is moved so that the star lands on (17, 17), then divided by its
    // peak. Neighbours move along: the first frame keeps 20 / 10 = 2, the second 10 / 20 = 0.5 and
    // 40 / 20 = 2, the third 20 / 40 = 0.5; the others fall off the edge. So the maximum totals 1
    // + 2 + 0.5 + 2 + 0.5 = 6, the average (3 + 5) / 3, and median and minimum keep the centre
    // alone.
    EXPECT_EQ(consoleLines("s = readfits(\"@/s.fits\")\np = [[8, 8], [20, 12], [12, 25]]\n"
                           "print total(psf(s, p))\nr = psf(s, p)\nprint r[17, 17]\n"
                           "print total(psf(s, p, /average))\n"
                           "print total(psf(s, p, /maximum))\nprint max(psf(s, p, /maximum))\n"
                           "print total(psf(s, p, /minimum))\n"),
              (Lines{"     1", "     1", "2.66667", "     6", "     2", "     1"}));
}

// A refusal does not end the script, so the last call still runs; with one star of peak 10 the
// centre pixel is 10 / 10 = 1.
TEST(CubeMedianConsole, PointSpreadFunctionRefusesAListNotTwoWide) {
    // One row of three and rows of three are no stars; a row of two is one.
    EXPECT_EQ(consoleLines("s = readfits(\"@/s.fits\")\nr = psf(s, [1, 2, 3])\n"
                           "r = psf(s, [[8, 8, 1], [20, 12, 1]])\n"
                           "r = psf(s, [8, 8])\nprint r[17, 17]\n"),
              (Lines{"psf: positions must have NAXIS1 == 2"} + failed("psf") +
               Lines{"psf: positions must have NAXIS1 == 2"} + failed("psf") + Lines{"     1"}));
}

// ---- Against numpy -------------------------------------------------------------------

// Runs numpy on the cube's values (as float32 c, of shape NAXIS3, NAXIS2,
// NAXIS1) once and reads back the float32 result of each expression.
std::vector<std::vector<float>> numpyResults(const std::string &dir, const Fits &cube,
                                             const std::vector<std::string> &exprs) {
    const std::string raw = dir + "/in.raw";
    // Going through valueAt instead of one of the typed arrays lets R4 and I2 cubes share this
    // helper.
    std::vector<float> values(static_cast<size_t>(cube.elementCount));
    for (txint64 i = 0; i < cube.elementCount; ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(cube.valueAt(i));
    // The stream is a temporary that closes at the end of the statement, so the data are on disk
    // before Python starts. The script below is written the same way for the same reason.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char *>(values.data()),
               static_cast<std::streamsize>(values.size() * sizeof(float)));
    // The first FITS axis varies fastest, so numpy's shape lists the axes in reverse. Each result
    // is then written in the order of r4data and can be compared index by index. Warnings are
    // silenced because nanmedian warns about pixels with no value at all.
    std::string py = "import numpy as np\nimport warnings\nwarnings.simplefilter('ignore')\n"
                     "c = np.fromfile('" +
                     raw + "', dtype=np.float32).reshape(" + std::to_string(cube.axisLength(3)) +
                     ", " + std::to_string(cube.axisLength(2)) + ", " +
                     std::to_string(cube.naxis[1]) + ")\ns = np.sort(c, axis=0)\n";
    for (size_t k = 0; k < exprs.size(); ++k)
        py += "np.asarray(" + exprs[k] + ", dtype=np.float32).tofile('" + dir + "/out" +
              std::to_string(k) + ".raw')\n";
    std::ofstream(dir + "/ref.py") << py;
    // The function returns a value, so the fatal ASSERT form cannot be used here. After a failed
    // run the loop still goes on, and an output that is absent leaves its vector at zeros.
    EXPECT_EQ(std::system((ZZ_PYTHON3 " " + dir + "/ref.py").c_str()), 0);
    std::vector<std::vector<float>> out;
    for (size_t k = 0; k < exprs.size(); ++k) {
        std::vector<float> r(static_cast<size_t>(cube.naxis[1] * cube.axisLength(2)));
        std::ifstream(dir + "/out" + std::to_string(k) + ".raw", std::ios::binary)
            .read(reinterpret_cast<char *>(r.data()),
                  static_cast<std::streamsize>(r.size() * sizeof(float)));
        out.push_back(std::move(r));
    }
    return out;
}

// Differences beyond `ulps` float steps (NaN equals NaN).
int differing(const Fits &r, const std::vector<float> &want, int ulps = 0) {
    int n = 0;
    // The length comes from want, so r must be R4 and hold at least that many elements; callers
    // check that the operation succeeded first.
    for (size_t i = 0; i < want.size(); ++i) {
        const float a = r.r4data[i], b = want[i];
        if (std::isnan(a) && std::isnan(b)) continue;
        if (a == b) continue;
        // The allowed error is measured in the gap from b to the next float above it, about 1.2e-7
        // at b = 1. Equal infinities are settled by the test before, since their difference would
        // be NaN. If just one side is NaN the comparison is false and the element counts as
        // different.
        if (ulps > 0 && std::fabs(a - b) <= ulps * std::fabs(std::nextafter(b, INFINITY) - b))
            continue;
        ++n;
    }
    return n;
}

class CubeMedianNumpy : public ::testing::Test {
protected:
    void SetUp() override {
        std::string patternText = zz::testPath("zz_cube_mednpXXXXXX");
        // mkdtemp replaces the X characters in place, so it needs the writable buffer, and dir_
        // may be taken from it only after the call.
        char *pattern = &patternText[0];
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string dir_;
};

// Builds a repeatable cube from the seed. Both types are given many equal values, since ties are
// where a selection by rank can go astray: I2 elements lie in -49 to 49, R4 values are multiples
// of 0.25.
Fits randomCube(int type, int n1, int n2, int n3, bool specials, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    std::uniform_int_distribution<int> raw(-2000, 2000), pick(0, 20);
    Fits c;
    EXPECT_TRUE(c.create(n1, n2, n3, type));
    for (txint64 i = 0; i < c.elementCount; ++i) {
        if (type == Fits::I2) {
            c.i2data[i] = static_cast<int16_t>(raw(gen) % 50);
            continue;
        }
        // With specials, each of NaN, +infinity and -infinity has a chance of 1 in 21 per element.
        // Without them k is fixed at 20, which leads to the ordinary value.
        const int k = specials ? pick(gen) : 20;
        c.r4data[i] = k == 0   ? std::numeric_limits<float>::quiet_NaN()
                      : k == 1 ? std::numeric_limits<float>::infinity()
                      : k == 2 ? -std::numeric_limits<float>::infinity()
                               : std::round(u(gen) * 4) / 4; // ties among values
    }
    // The scale is set after the raw integers are filled in, so it changes what they stand for:
    // raw 3 now means 100 + 2 * 3 = 106.
    if (type == Fits::I2) {
        c.bscale = 2.0;
        c.bzero = 100.0;
    }
    return c;
}

TEST_F(CubeMedianNumpy, MediansAndQuantiles) {
    // An odd depth has one middle value, an even one needs the mean of two. For the quantile 0.3
    // the position is 0.3 * 30 = 9 with 31 planes, on a value, and 9.3 with 32, which needs
    // interpolation.
    for (int n3 : {31, 32}) {
        Fits c = randomCube(Fits::R4, 64, 48, n3, false, 3u + n3);
        const auto ref = numpyResults(
            dir_, c, {"np.median(c, axis=0)", "np.quantile(c, 0.3, axis=0, method='linear')"});
        Fits r;
        ASSERT_TRUE(CubeMedian(r, c));
        EXPECT_EQ(differing(r, ref[0]), 0) << n3;
        const std::string file = dir_ + "/c.fits";
        ASSERT_TRUE(c.WriteFITS(file.c_str()));
        Fits f;
        // A last plane of 0 is below the first and stands for the whole depth. The result must
        // match the one from memory bit for bit, hence memcmp.
        ASSERT_TRUE(CubeMedianFile(f, file.c_str(), 1, 0));
        EXPECT_EQ(std::memcmp(f.r4data, r.r4data, static_cast<size_t>(r.elementCount) * 4), 0);
        ASSERT_TRUE(CubeQuantile(r, c, 0.3));
        // Interpolating between two values involves rounding, so the quantile may be one float
        // step off numpy, while medians must agree exactly.
        EXPECT_EQ(differing(r, ref[1], 1), 0);
    }
    Fits i2 = randomCube(Fits::I2, 40, 30, 17, false, 9);
    const auto ref = numpyResults(dir_, i2, {"np.median(c, axis=0)"});
    Fits r;
    ASSERT_TRUE(CubeMedian(r, i2));
    EXPECT_EQ(differing(r, ref[0]), 0);
    const std::string file = dir_ + "/i.fits";
    ASSERT_TRUE(i2.WriteFITS(file.c_str()));
    Fits f;
    ASSERT_TRUE(CubeMedianFile(f, file.c_str(), 1, 0));
    EXPECT_EQ(differing(f, ref[0]), 0);
}

TEST_F(CubeMedianNumpy, NonFiniteValues) {
    // NaN and infinite values are left out, in memory and from the file
    // alike: both give numpy's nanmedian and nanquantile of the finite values
    // (0 where there is none).
    Fits c = randomCube(Fits::R4, 64, 48, 32, true, 21);
    // The third expression models the reject value: 0.25 joins the blanks. It is exact in both
    // float and double and is one of the quarter steps randomCube produces, so equality finds it.
    const auto ref = numpyResults(
        dir_, c,
        {"np.nan_to_num(np.nanmedian(np.where(np.isfinite(c), c, np.nan), axis=0), nan=0.0)",
         "np.nan_to_num(np.nanquantile(np.where(np.isfinite(c), c, np.nan).astype(np.float64), "
         "0.25, axis=0), nan=0.0)",
         "np.nan_to_num(np.nanmedian(np.where(np.isfinite(c) & (c != 0.25), c, np.nan), "
         "axis=0), nan=0.0)"});
    Fits r;
    ASSERT_TRUE(CubeMedian(r, c));
    EXPECT_EQ(differing(r, ref[0]), 0);
    const std::string file = dir_ + "/n.fits";
    ASSERT_TRUE(c.WriteFITS(file.c_str()));
    ASSERT_TRUE(CubeMedianFile(r, file.c_str(), 1, 0));
    EXPECT_EQ(differing(r, ref[0]), 0);
    ASSERT_TRUE(CubeQuantile(r, c, 0.25));
    EXPECT_EQ(differing(r, ref[1], 1), 0);
    ASSERT_TRUE(CubeQuantileFile(r, file.c_str(), 0.25));
    EXPECT_EQ(differing(r, ref[1], 1), 0);
    Fits m;
    ASSERT_TRUE(CubeMedianIgnore(m, c, 0.25f));
    EXPECT_EQ(differing(m, ref[2]), 0);
    ASSERT_TRUE(CubeMedianFileIgnore(m, file.c_str(), 0.25));
    EXPECT_EQ(differing(m, ref[2]), 0);
}

TEST(CubeMedianProgress, ReportsBeforeEachColumn) {
    for (int quantile = 0; quantile < 2; ++quantile) {
        Fits c;
        ASSERT_TRUE(c.create(5, 4, 9, Fits::R4));
        std::vector<std::pair<int, std::string>> reports;
        // Without a receiver object the lambda runs directly in the thread that emits. The reports
        // are thus written by t, and the join below must come before they are read.
        auto connection = QObject::connect(
            &davave_thread::instance(), &davave_thread::davaveProgress,
            [&](int v, const QString &t) { reports.emplace_back(v, t.toStdString()); });
        operationInterruptFlag = 1; // never read
        Fits r;
        std::thread t([&] { EXPECT_TRUE(quantile ? CubeQuantile(r, c, 0.5) : CubeMedian(r, c)); });
        t.join();
        operationInterruptFlag = 0;
        QObject::disconnect(connection);
        // The first report carries the number of columns negated, with the operation's name; then
        // 1 to 5 follow with empty text. The axes 5, 4 and 9 differ so that counting rows or
        // planes would show.
        std::vector<std::pair<int, std::string>> want{
            {-5, quantile ? "CubeQuantile" : "CubeMedian"}};
        for (int k = 1; k <= 5; ++k) want.emplace_back(k, "");
        EXPECT_EQ(reports, want);
    }
}

TEST(CubeMedianConsole, FromFilesWithBlankElements) {
    // BLANK elements of an unsigned 16-bit file are blanks as in memory, with
    // or without a reject value and for the quantile.
    const Lines opening{"Doing median of 4 images ", "doing 2 rows at a time", ".at row 0"};
    // The value 40000 does not fit a signed 16-bit integer, so it checks the unsigned reading. (1,
    // 1) keeps 40000 100 200 with median 200; (2, 1) keeps 7 and 9, giving 8, or 7 alone once 9 is
    // rejected.
    const Lines blanks = consoleLines(
        "u = readfits(\"@/u.fits\")\nr = cubemedian(\"@/u.fits\")\n"
        "print r[1, 1]\nprint r[2, 1]\nprint r[1, 2]\nprint r[2, 2]\n"
        "print total(abs(r - cubemedian(u)))\n"
        "r = cubemedian(\"@/u.fits\", 9)\nprint r[2, 1]\n"
        "r = cubequantile(\"@/u.fits\", 1)\nprint r[1, 1]\n"
        "print total(abs(r - cubequantile(u, 1)))\n");
    EXPECT_EQ(blanks, (opening + Lines{"", "   200", "     8", "     0", "   2.5", "     0"} + opening +
                       Lines{"", "     7", "Doing quantile of 4 images ", "doing 2 rows at a time",
                             ".at row 0", "", " 40000", "     0"}));
}

TEST_F(CubeMedianNumpy, PlaneRangesInMemory) {
    // The range is that of cubeavg: last below first runs to the end, both
    // are kept within the cube.
    Fits c = randomCube(Fits::R4, 30, 20, 9, true, 33);
    const std::string finite = "np.where(np.isfinite(c), c, np.nan)";
    // Ranges count from 1 and include the last plane, while Python slices count from 0 and exclude
    // it: 2 to 4 becomes 1:4. The pair 0, 100 is cut to 1 to 9, and -3, 2 to 1 to 2.
    const struct {
        int first, last;
        const char *planes;
    } cases[] = {{2, 4, "1:4"}, {5, 0, "4:"}, {0, 100, ":"}, {7, 7, "6:7"}, {-3, 2, "0:2"}};
    std::vector<std::string> exprs;
    for (const auto &k : cases)
        exprs.push_back("np.nan_to_num(np.nanmedian(" + finite + "[" + k.planes + "], axis=0), nan=0.0)");
    const auto ref = numpyResults(dir_, c, exprs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        Fits r;
        ASSERT_TRUE(CubeMedianPlanes(r, c, cases[i].first, cases[i].last));
        EXPECT_EQ(differing(r, ref[i]), 0) << cases[i].first << ".." << cases[i].last;
    }
}

} // namespace
