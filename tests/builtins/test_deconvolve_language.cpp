// Deconvolution typed as lines of the console tool: CLEAN with its residual
// variable, Richardson-Lucy with no iterations, the refused maximum-entropy
// call, the procedures against the function forms they equal, and the
// shapes the filters refuse.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "console_runner.h"
#include "python_runner.h"

namespace {

using Lines = std::vector<std::string>;

class DeconvolveLanguage : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        std::string patternText = zz::testPath("zzdeconvXXXXXX");
        char *pattern = &patternText[0];
        dir = mkdtemp(pattern) ? pattern : "";
        ASSERT_FALSE(dir.empty());
        // m32: 0 except 5 at (10, 12); p32: 0 except 1 at (17, 17); g: a
        // blurred source and a Gaussian beam.
        const std::string out = runPython("import numpy as np\nfrom astropy.io import fits\nd = '" + dir + R"('
m = np.zeros((32, 32), np.float32); m[11, 9] = 5; fits.writeto(d + '/m32.fits', m)
p = np.zeros((32, 32), np.float32); p[16, 16] = 1; fits.writeto(d + '/p32.fits', p)
y, x = np.mgrid[0:32, 0:32]
b = np.exp(-((x - 16) ** 2 + (y - 16) ** 2) / 4.0).astype(np.float32); fits.writeto(d + '/b.fits', b)
g = np.exp(-((x - 12) ** 2 + (y - 20) ** 2) / 4.0).astype(np.float32) + 0.01; fits.writeto(d + '/g.fits', g)
print('ok')
)");
        ASSERT_EQ(out, "ok\n");
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

    Lines console(const std::string &script) const {
        const ConsoleRun run = runConsole("echo 0\nm = readfits(\"" + dir + "/m32.fits\")\np = readfits(\"" + dir +
                                              "/p32.fits\")\nprint \"--start--\"\n" + script,
                                          "env -u DAVAVE HOME=/nonexistent-home");
        bool seen;
        Lines out = linesAfterStart(run, &seen);
        EXPECT_TRUE(seen) << run.output;
        return out;
    }
    std::string read(const char *name) const { return "readfits(\"" + dir + "/" + name + "\")"; }
};

TEST_F(DeconvolveLanguage, CleanLucyAndMaxentropyPrintWhatTheUserSees) {
    EXPECT_EQ(console("res = 0\nc = clean(m, p, 3, 1.0, res)\nprint c[10, 12]\nprint res[10, 12]\n"
                      "l = lucy(m, p, 0)\nprint l[10, 12]\nx = maxentropy(m, p, 0)\n"
                      "print \"after\"\n"),
              (Lines{"clean: niter =     1: max = 5.000000 at [10,12]",
                     "clean: niter =     2: max = 0.000000 at [1,1]",
                     "clean: niter =     3: max = 0.000000 at [1,1]", "     5", "     0", "th = 0.000015", "     5",
                     "maxentropy: at least one iteration is needed", "maxentropy: ",
                     "Error processing function.", "after"}));
}

TEST_F(DeconvolveLanguage, CleanWithoutResidualLeavesTheArgumentAlone) {
    EXPECT_EQ(console("c = clean(m, p, 1, 0.5)\nprint c[10, 12]\nprint m[10, 12]\nprint total(c)\n"),
              (Lines{"clean: niter =     1: max = 5.000000 at [10,12]", "   2.5", "     5", "   2.5"}));
}

TEST_F(DeconvolveLanguage, ProceduresEqualTheFunctionFormsTheyUse) {
    // wien map, beam is the function with /old; lucy map, beam, n is the
    // complex-transform variant; both keep the map's total.
    const std::string g = read("g.fits"), b = read("b.fits");
    const Lines out = console("g = " + g + "\nb = " + b + "\nw1 = wien(g, b, 0.1, /old)\nw2 = g\nwien w2, b, 0.1\n"
                              "print total(abs(w1 - w2)) == 0\nprint abs(total(w2) - total(g)) < 1e-3 * total(g)\n"
                              "l1 = lucy(g, b, 3, /old)\nl2 = g\nlucy l2, b, 3\n"
                              "print total(abs(l1 - l2)) == 0\nprint xmax(l2)\nprint ymax(l2)\n"
                              "q = wien(g, b)\nprint getbitpix(q)\nprint total(g) == total(readfits(\"" +
                              dir + "/g.fits\"))\n");
    std::vector<std::string> results;
    for (const std::string &line : out)
        if (line.rfind("lucy ===>", 0) != 0 && line.rfind("th = ", 0) != 0) results.push_back(line);
    EXPECT_EQ(results, (Lines{"1", "1", "1", "13", "21", "-32", "1"})) << out.size();
    int reports = 0;
    for (const std::string &line : out) reports += line.rfind("lucy ===> niter = ", 0) == 0;
    EXPECT_EQ(reports, 6);
}

TEST_F(DeconvolveLanguage, MismatchedSizesFailTheCallAndTheStatement) {
    EXPECT_EQ(console("s = fits(8, 8)\nx = lucy(m, s, 2)\nlucy m, s, 2\nx = wien(m, s, /old)\nwien m, s\n"
                      "x = wien(m, s)\nprint \"end\"\n"),
              (Lines{"LUCY: Dirty map and beam do not match in size.", "lucy: ", "Error processing function.",
                     "LUCY: Dirty map and beam do not match in size.", "The two images do not match.", "wien: ",
                     "Error processing function.", "The two images do not match.",
                     "LUCY: Dirty map and beam do not match in size.", "wien: ", "Error processing function.",
                     "end"}));
}

TEST_F(DeconvolveLanguage, ShapesTheFiltersCannotTakeAreRefusedForWhatTheyAre) {
    // A 1-D map: the real-transform filter takes 2-D and 3-D maps, the
    // whole-array one 2-D maps only. A PSF of another grid than the map's,
    // also one of the same element count (16 x 64), gives maxentropy nothing
    // to convolve on the map's grid, and CLEAN no template to subtract there.
    EXPECT_EQ(console("s = fits(32) + 1\nx = wien(s, s)\nx = wien(s, s, /old)\nwien s, s\n"
                      "q = fits(9, 9) + 1\nx = maxentropy(m, q, 2)\nq = fits(16, 64) + 1\n"
                      "x = maxentropy(m, q, 2)\nq = fits(40, 40) + 1\nx = maxentropy(m, q, 2)\n"
                      "q = fits(9, 9)\nq[5, 5] = 1\nr = 0\nx = clean(m, q, 2, 1.0, r)\nprint \"end\"\n"),
              (Lines{"Can only wiener deconvolve 2- or 3-dimensional images.", "wien: ",
                     "Error processing function.", "Can only wiener deconvolve 2-dimensional images.", "wien: ",
                     "Error processing function.", "Can only wiener deconvolve 2-dimensional images.",
                     "The two images do not match.", "maxentropy: ", "Error processing function.",
                     "The two images do not match.", "maxentropy: ", "Error processing function.",
                     "The two images do not match.", "maxentropy: ", "Error processing function.",
                     "The two images do not match.", "clean: ", "Error processing function.", "end"}));
}

} // namespace
