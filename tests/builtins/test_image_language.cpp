// Model images, where, flips, resizing, norms, clips and box filters typed
// as lines of the console tool; written images are compared with numpy
// through astropy.
#include <gtest/gtest.h>
#include "test_dir.h"


#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "python_runner.h"
#include "console_runner.h"
#include "test_procedures_harness.h"

namespace {

using Lines = std::vector<std::string>;

// The env prefix removes DAVAVE and points HOME at a path that should not exist, so the settings
// of whoever runs the tests cannot change what the console prints.
const char *const environment = "env -u DAVAVE HOME=/nonexistent-home";

// The console lines after a marker, with echo off and the model size 64 x 64.
Lines console(const std::string &script) {
    // The set-up lines come before the marker, so whatever they print is dropped from the compared
    // output. The two sizes serve model calls that name no size of their own.
    const ConsoleRun run = runConsole(
        "echo 0\nnaxis1 = 64\nnaxis2 = 64\nprint \"--start--\"\n" + script, environment);
    bool seen;
    Lines out = linesAfterStart(run, &seen);
    // The function returns a value, so it cannot use a fatal ASSERT. A missing marker is recorded
    // with the whole console output, and the comparison in the caller still runs.
    EXPECT_TRUE(seen) << run.output;
    return out;
}


// Gives each test its own scratch directory, removed afterwards. Tests that need numpy write their
// images there from the console and read them back with Python, or the other way round.
class ModelLanguage : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable buffer. On
        // failure it returns null, dir stays empty and the ASSERT keeps the test body from
        // running.
        std::string patternText = zz::testPath("zzmodelsXXXXXX");
        char *pattern = &patternText[0];
        dir = mkdtemp(pattern) ? pattern : "";
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    std::string file(const char *name) const { return dir + "/" + name; }
    // Returns a complete console line with its newline, so several calls can be joined into one
    // script.
    std::string write(const char *name, const char *variable) const {
        return std::string("writefits \"") + file(name) + "\", " + variable + "\n";
    }
};

// The third number of gauss is a full width at half maximum: three pixels out with width 5 the
// value is exp(-4 ln2 * 9/25) = 0.368567. Positions are truncated, so delta at (3.7, 4.2) fills
// pixel [3, 4], and rect cuts 4.9, 4.2, 1.7 and 1 to 4, 4, 1 and 1, which gives 3 x 3 pixels and a
// total of 9. Printing naxis1 and naxis2 after calls that name other sizes shows that the 64 is
// back.
TEST_F(ModelLanguage, ModelImagesTakeTheirSizeForOneCall) {
    EXPECT_EQ(console("g = gauss(32, 32, 5)\nprint g[32, 32]\nprint g[35, 32]\n"
                      "print naxis1(g), naxis2(g)\n"
                      "print gauss(0.5)\nprint gauss(0)\n"
                      "c = circle(50, 50, 5, naxis1 = 100, naxis2 = 100)\n"
                      "print c[100, 100]\nprint naxis1(c), naxis2(c)\nprint naxis1\n"
                      "d = delta(3.7, 4.2, 10, naxis1 = 8, naxis2 = 8)\n"
                      "print d[3, 4]\nprint d[4, 4]\n"
                      "s = sersic2d(1, 3, 3, 0, 1, 1, naxis1 = 5, naxis2 = 5)\n"
                      "print s[3, 3]\nprint s[4, 3]\nprint getbitpix(s)\nprint naxis2\n"
                      "r = rect(4.9, 4.2, 1.7, 1, naxis1 = 9, naxis2 = 9)\nprint total(r)\n"),
              (Lines{"     1", "0.368567", "64", "64", "   0.5", "     1", "     0", "100", "100",
                     "64", "    10", "     0", "0.367879", "0.069107", "-32", "64", "     9"}));
}

// Every model is tried with a bad size from the variables (naxis1 = 0) and then with a bad size
// named in the call (naxis2 = -1). The variables must read 0 and 7 after both failures. The two
// values differ, so swapped axes would show as well.
TEST_F(ModelLanguage, ASizeBelowOneFailsAndIsRestored) {
    for (const char *call : {"circle(1, 1, 1)", "gauss(2, 2, 1)", "sersic2d(1, 3, 3, 0, 1, 1)",
                             "delta(1, 1)", "moffat(1, 1, 2, 3)", "cosbell(1, 1, 1, 2)",
                             "chinhat(1, 1, 1)", "airy(8, 0.1, 2.2)", "quickgauss(1, 1, 2, 1)"}) {
        // The text before the bracket is the function name, which the console prints in front of
        // its error line.
        const std::string name(call, std::string(call).find('('));
        const std::string c(call);
        // The closing bracket is cut off and the sizes are appended: circle(1, 1, 1) becomes
        // circle(1, 1, 1, naxis1 = 5, naxis2 = -1).
        const std::string resized = c.substr(0, c.size() - 1) + ", naxis1 = 5, naxis2 = -1)";
        EXPECT_EQ(console("naxis2 = 7\nnaxis1 = 0\nx = " + c + "\nprint naxis1, naxis2\n" +
                          "y = " + resized + "\nprint naxis1, naxis2\n"),
                  (Lines{name + ": ", "Error processing function.", "0", "7", name + ": ",
                         "Error processing function.", "0", "7"}))
            << call;
    }
}

// The cosine bell, the cone, the windowed Gaussian and the Airy pattern
// against their formulas at a few distances from the centre (5, 5).
TEST_F(ModelLanguage, BellConeWindowedGaussAndAiry) {
    // The bell is 1 up to radius 1 and falls to 0 at radius 3; at distance 2 it is cos(pi/4) =
    // 0.707107. The cone of radius 4 gives 1 - 2/4 = 0.5 at distance 2 and 0 in the corner, which
    // lies 5.66 away. The Gaussian of width 2 is at half its peak one pixel out. The airy call
    // names no centre, and its peak of 1 is expected at [5, 5], the middle of 9 x 9.
    EXPECT_EQ(console("naxis1 = 9\nnaxis2 = 9\nc = cosbell(5, 5, 1, 3)\n"
                      "print c[5, 5], c[6, 5], c[7, 5], c[9, 5]\n"
                      "h = chinhat(5, 5, 4)\nprint h[5, 5], h[7, 5], h[9, 9]\n"
                      "q = quickgauss(5, 5, 2, 1)\nprint q[5, 5], q[6, 5]\n"
                      "a = airy(8, 0.1, 2.2)\nprint a[5, 5]\n"
                      "print getbitpix(c), getbitpix(h), getbitpix(q), getbitpix(a)\n"
                      "print naxis1(a), naxis2(a)\n"),
              (Lines{"     1", "     1", "0.707107", "     0", "     1", "   0.5", "     0", "     1",
                     "   0.5", "     1", "-32", "-32", "-32", "-32", "9", "9"}));
}

// Short calls must give the same image as calls with their defaults written out. The console has
// to stay silent here; the comparison itself is done in numpy on the written files.
TEST_F(ModelLanguage, DefaultsAgreeWithTheFullForms) {
    EXPECT_EQ(console("e = ellipse(20, 20, 5)\nk = circle(20, 20, 5)\n"
                      "m1 = moffat(10, 10, 2, 4, naxis1 = 20, naxis2 = 20)\n"
                      "m2 = moffat(10, 10, 2, 4, 4, 0, naxis1 = 20, naxis2 = 20)\n"
                      "g1 = gauss(10, 12)\ng2 = gauss(10, 12, 1, 1, 0)\n"
                      "h = gauss([0, 0.5, 1])\n" +
                      write("e.fits", "e") + write("k.fits", "k") + write("m1.fits", "m1") +
                      write("m2.fits", "m2") + write("g1.fits", "g1") + write("g2.fits", "g2") +
                      write("h.fits", "h")),
              Lines{});
    // Pixels exactly 5 from the centre, such as (23, 24), are left out because ellipse and circle
    // may decide the rim differently; the sum of k guards against two blank images passing as
    // equal. Console pixel [10, 12] is [11, 9] in numpy, which counts from 0 and puts the row
    // first. For an array of distances gauss returns doubles with width 1, so distance 1 gives
    // 2^-4 = 0.0625.
    EXPECT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n"
                     "g = lambda n: fits.getdata('" +
                     dir +
                     "/' + n + '.fits')\n"
                     "e, k = g('e'), g('k')\n"
                     "yy, xx = np.mgrid[1:65, 1:65]\n"
                     "edge = np.isclose(np.hypot(xx - 20, yy - 20), 5)\n"
                     "print(e.shape, bool(np.all((e == k) | edge)), int(k.sum()) > 0)\n"
                     "print(g('m1').shape, bool(np.array_equal(g('m1'), g('m2'))))\n"
                     "print(bool(np.array_equal(g('g1'), g('g2'))), float(g('g1')[11, 9]))\n"
                     "h = fits.open('" +
                     dir +
                     "/h.fits')[0]\n"
                     "print(h.header['BITPIX'], "
                     "bool(np.allclose(h.data, [1, 0.5, 0.0625], rtol=0, atol=1e-15)))\n"),
              "(64, 64) True True\n(20, 20) True\nTrue 1.0\n-64 True\n");
}

// Indices count from 1: the matches 5 and 7 sit at 2 and 4, so w[2] is 4. Without a match the
// count is 0 and the result has no elements, yet arithmetic on it prints no error and its total is
// 0. The last call shows that the count argument may be left out and that non-zero values count as
// true.
TEST_F(ModelLanguage, WhereCountsAndMayFindNothing) {
    EXPECT_EQ(console("n = 0\nw = where([0, 5, 0, 7] > 3, n)\nprint n\nprint w[2]\n"
                      "w = where([0, 0] > 1, n)\nprint n\nprint nelements(w)\n"
                      "v = w + [1, 2, 3]\nv = w * 2\nprint total(w)\n"
                      "u = where([1, 0, 1])\nprint u[2]\n"),
              (Lines{"2", "     4", "0", "0", "     0", "     3"}));
}

// A refused flip leaves v as it was, and the procedure prints one line where the function prints
// three. Growing an array fills with 0, and shrinking keeps the leading elements. Plain norm maps
// the minimum to 0, /total gives 4/6 and /average 4/3. Given a fourth argument, clip replaces the
// values inside the range instead of limiting those outside: 5 lies in 4 to 6 and becomes 0.
TEST_F(ModelLanguage, FlipsResizesNormsAndClips) {
    EXPECT_EQ(console("f = flip([1, 2, 3], 1)\nprint f[1]\n"
                      "v = [1, 2, 3]\nflip v, 2\nprint v[1]\nx = flip(v, 4)\n"
                      "flip v, 1\nprint v[1]\n"
                      "z = resize([1, 2, 3], 5, 1)\nprint z[5]\n"
                      "resize v, 2, 1\nprint v[2]\nprint nelements(v)\n"
                      "m = [[1, 2], [3, 4]]\nq = flip(m, 2)\nprint q[1, 1]\nprint m[1, 1]\n"
                      "n = norm([2, 4], /total)\nprint n[2]\nn = norm([2, 4])\nprint n[1]\n"
                      "n = norm([2, 4], /average)\nprint n[2]\n"
                      "c = clip([1, 5, 9], 2, 8)\nprint c[3]\n"
                      "c = clip([1, 5, 9], 4, 6, 0)\nprint c[2]\n"),
              (Lines{"     3", "Wrong axes specifier 2 for flip.", "     1",
                     "Wrong axes specifier 4 for flip.", "flip: ", "Error processing function.",
                     "     3", "     0", "     2", "2", "     3", "     1", "0.666667", "     0",
                     "1.33333", "     8", "     0"}));
}

TEST_F(ModelLanguage, AFailedInPlaceProcedureStopsAScript) {
    const std::string script = file("flip.dav");
    FILE *f = std::fopen(script.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("v = [1, 2, 3]\nflip v, 2\nprint \"not reached\"\n", f);
    std::fclose(f);
    EXPECT_EQ(console(";@" + script + "\n"),
              (Lines{"Wrong axes specifier 2 for flip.", "parse error executing script.",
                     "script stopped at line 2 of " + script + ": the lines after it were not run."}));
}

// The single 1 at the centre [3, 3] spreads to a third over three pixels along the named axis, so
// exactly one of [2, 3] and [3, 2] is non-zero. This tells /x from /y in both the function and the
// procedure.
TEST_F(ModelLanguage, BoxcarFunctionAndProcedureNameTheirAxes) {
    ASSERT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n"
                     "q = np.zeros((5, 5), dtype='>f4'); q[2, 2] = 1\n"
                     "fits.PrimaryHDU(q).writeto('" +
                     file("q5.fits") +
                     "')\n"
                     "c = np.zeros((5, 2, 2), dtype='>f4'); c[:, 0, 0] = [1, 5, 2, 8, 3]\n"
                     "fits.PrimaryHDU(c).writeto('" +
                     file("c255.fits") + "')\n"),
              "");
    const std::string q = "q = readfits(\"" + file("q5.fits") + "\")\n";
    const std::string c = "c = readfits(\"" + file("c255.fits") + "\")\n";
    // The image is read again before the later procedure calls because each one overwrites q. A
    // maximum of radius 1 turns the single pixel into 3 x 3 ones, total 9. Along z the cube holds
    // 1, 5, 2, 8, 3: the median at 2 is that of 1, 5, 2, so 2, and at 4 that of 2, 8, 3, so 3. The
    // minimum at the last plane is 3, which shows that no zeros are added beyond the edge.
    EXPECT_EQ(console(q + "b = boxcar(q, 1, /x)\nprint b[2, 3]\nprint b[3, 2]\n"
                          "b = boxcar(q, 1, /y)\nprint b[2, 3]\nprint b[3, 2]\n"
                          "boxcar q, 1, /x\nprint q[2, 3]\nprint q[3, 2]\n" +
                      q + "boxcar q, 1, /y\nprint q[2, 3]\nprint q[3, 2]\n" + q +
                      "boxcar q, 1, /maximum\nprint total(q)\n" + c +
                      "m = boxcar(c, 1, /median, /z)\nprint m[1, 1, 2]\nprint m[1, 1, 4]\n"
                      "boxcar c, 1, /minimum, /z\nprint c[1, 1, 5]\n"
                      "b = boxcar(q, -1)\n"),
              (Lines{"0.333333", "     0", "     0", "0.333333", "0.333333", "     0", "     0",
                     "0.333333", "     9", "     2", "     3", "     3",
                     "boxcar: radius must not be negative", "boxcar: ",
                     "Error processing function."}));
}

TEST_F(ModelLanguage, DeadPixelsFromTheLanguage) {
    // The hot pixel at numpy [5, 4] is [5, 6] on the console. Python prints nothing on success, so
    // the empty string confirms that the fixture was written.
    ASSERT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n"
                     "h = np.full((32, 32), 10, dtype='>f4'); h[5, 4] = 1000\n"
                     "fits.PrimaryHDU(h).writeto('" +
                     file("h32.fits") + "')\n"),
              "");
    const std::string f = "f = readfits(\"" + file("h32.fits") + "\")\n";
    // A method named in the call, or chosen by /vantrik, applies to that call alone: the variable
    // reads 0 after the first and 2 after the second, although the second one fails. The repaired
    // copy holds 10 while f keeps its 1000. The one-dimensional mask must cover the data, so two
    // entries for three values are refused.
    EXPECT_EQ(console(f + "d = dpixcreate(f, 5, 1, 1)\nprint total(d)\n"
                          "method = 0\nr = dpixapply(f, d, method = 3)\nprint method\n"
                          "r = dpixapply(f, d)\nprint r[5, 6]\nprint f[5, 6]\n"
                          "x = dpixapply(f, [1, 0])\n"
                          "method = 2\nx = dpixapply(f, d, /vantrik)\nprint method\n"
                          "b = bezier(f, 5)\nb = bezier(d)\n"
                          "y = bezier1d([1, 2, 3], [0, 0])\n"
                          "y = bezier1d([1, 2, 3, 4, 5], [0, 0, 2, 0, 0])\nprint y[3]\n"),
              (Lines{"Doing 1 passes...", "Pass 1...number of dead pixels: 1", "     1",
                     "Bezier interpolation: iteration #1", "Bezier: 0 out of 1 dead pixels replaced",
                     "0", "    10", "  1000",
                     "dpixapply: dead-pixel list and image differ in size", "dpixapply: ",
                     "Error processing function.",
                     "vantri: frame must have 1024 columns.",
                     "dpixapply: ", "Error processing function.", "2",
                     "bezier: half-width must be at most 4", "bezier: ",
                     "Error processing function.", "1000", "bezier1d: mask too short",
                     "bezier1d: ", "Error processing function.", "     3"}));
}

// The viewer's reader holds the read side of the data lock while the
// procedure resizes the array it reads (meant for ThreadSanitizer and
// AddressSanitizer builds).
TEST(ModelLanguageConcurrency, ResizeInPlaceUnderTheWriteLock) {
    // The reader captures these by reference, so the thread has to be joined before they go out of
    // scope.
    std::atomic<bool> done{false};
    std::atomic<long> passes{0};
    // Storing the sum gives the reads a visible result, so the compiler cannot drop them.
    std::atomic<double> observed{0.0};
    std::thread reader([&] {
        double sink = 0.0;
        while (!done.load()) {
            // The lock lasts for one pass and is released at the end of the loop body, which lets
            // the writer in between passes.
            DataReadLocker lock(&dataLock());
            const int32_t n = variableSlotCount();
            for (int32_t i = 0; i < n; ++i) {
                if (variableName(i) != "v") continue;
                const conValue &v = peekVariableRow(i);
                if (v.type == typeFits && v.fvalue)
                    v.fvalue->forEachValue([&](double x) { sink += x; });
            }
            passes.fetch_add(1);
        }
        observed.store(sink);
    });
    while (passes.load() == 0) std::this_thread::yield();
    // These lines run in the test process, since the reader must share the data lock with them.
    // They start after the reader has finished a pass, so the two overlap. Each round grows v to
    // four elements and cuts it back to three, so the added zero goes and the total stays 6.
    const QStringList lines = runProcedureLines(
        {"echo 0", "v = [1, 2, 3]",
         "for (i = 0; i < 1000; i++) { resize v, 4, 1; resize v, 3, 1 }", "print total(v)",
         "print nelements(v)"});
    // The flag has to be set before the join; otherwise the reader would loop on and the join
    // would not return.
    done.store(true);
    reader.join();
    EXPECT_EQ(lines, (QStringList{"     6", "3"}));
    EXPECT_GT(passes.load(), 0);
}

} // namespace
