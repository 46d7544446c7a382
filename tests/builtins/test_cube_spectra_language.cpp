// Cube spectra, list mosaics, velocity maps and profiles typed as lines of
// the console tool; the written spectrum is checked with fitsverify and
// astropy.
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

// Joins expected lines. The left list is taken by value, so a list used several times in a chain,
// such as refused, stays unchanged.
Lines operator+(Lines a, const Lines &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// q.fits: R4 5 x 5 x 3, pixel (i, j, z) = i^2 + j + 100 (z - 1), (3, 3, 2)
// NaN, a spectral third axis in CD form and a celestial first two; m1, m2:
// 100 x 100 of 1 and 3; c1, c2: 16 x 16 x 3 of 1 and 2; list.txt: m1 at
// (0, 0), m2 at (10, -5).
const char *const fixtures = R"(
import numpy as np
from astropy.io import fits
d = D
q = np.zeros((3, 5, 5), np.float32)
for z in range(3):
    for j in range(5):
        for i in range(5):
            q[z, j, i] = (i + 1) ** 2 + (j + 1) + 100 * z
q[1, 2, 2] = np.nan
h = fits.Header()
h['CTYPE3'] = 'WAVE'; h['CUNIT3'] = 'um'; h['CRVAL3'] = 2.1; h['CRPIX3'] = 1; h['CD3_3'] = 2.5
h['CTYPE1'] = 'RA---TAN'; h['CUNIT1'] = 'deg'; h['CTYPE2'] = 'DEC--TAN'
h['CD1_1'] = -1e-4; h['CD2_2'] = 1e-4; h['CROTA2'] = 0.0
fits.writeto(d + '/q.fits', q, h)
del h['CUNIT3']
fits.writeto(d + '/qn.fits', q, h)
p = fits.Header()
p['CTYPE1'] = 'RA---TAN'; p['CTYPE2'] = 'DEC--TAN'; p['CTYPE3'] = 'WAVE'; p['CUNIT3'] = 'um'
p['CDELT1'] = -1e-4; p['CDELT2'] = 1e-4; p['CDELT3'] = 1.5; p['CRVAL3'] = 2.1; p['CRPIX3'] = 2
p['PC1_1'] = 0.8; p['PC1_2'] = -0.6; p['PC2_1'] = 0.6; p['PC2_2'] = 0.8; p['PC3_3'] = 2.0
fits.writeto(d + '/qp.fits', q, p)
fits.writeto(d + '/m1.fits', np.ones((100, 100), np.float32))
fits.writeto(d + '/m2.fits', 3 * np.ones((100, 100), np.float32))
fits.writeto(d + '/c1.fits', np.ones((3, 16, 16), np.float32))
fits.writeto(d + '/c2.fits', 2 * np.ones((3, 16, 16), np.float32))
open(d + '/list.txt', 'w').write('%s/m1.fits 0 0\n%s/m2.fits 10 -5\n' % (d, d))
print('ok')
)";

// Each test gets a directory of its own with all the fixtures, made in SetUp and removed in
// TearDown, so files written by one test cannot reach another.
class CubeSpectraLanguage : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        std::string patternText = zz::testPath("zzcubespecXXXXXX");
        // mkdtemp writes the final name over the X characters, so it needs a buffer it may change
        // and not a constant string.
        char *pattern = &patternText[0];
        dir = mkdtemp(pattern) ? pattern : "";
        ASSERT_FALSE(dir.empty());
        // The script text uses D, so the assignment has to come first. The closing "ok" is printed
        // only if every fixture was written; otherwise the test body does not run.
        ASSERT_EQ(runPython("D = '" + dir + "'\n" + fixtures), "ok\n");
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    Lines console(const std::string &script) const {
        // The marker separates the output of the setup lines from that of the test's script. The
        // environment is set so that the user's own DAVAVE variable and home directory have no
        // influence.
        const ConsoleRun run = runConsole("echo 0\nq = readfits(\"" + dir + "/q.fits\")\nprint \"--start--\"\n" + script,
                                          "env -u DAVAVE HOME=/nonexistent-home");
        bool seen;
        Lines out = linesAfterStart(run, &seen);
        // Without the marker the tool stopped during setup, so the whole output is shown to tell
        // why.
        EXPECT_TRUE(seen) << run.output;
        return out;
    }
    std::string path(const char *name) const { return dir + "/" + name; }
};

TEST_F(CubeSpectraLanguage, SpectraOfPixelsAperturesAndMasks) {
    // Plane 1 has 12 at (3, 3) and 7, 19, 11, 13 beside it. Radius 1 takes these five: sum 62,
    // average 12.4, median 12. Plane 2 lacks its NaN centre: 450 over four pixels is 112.5, and a
    // single NaN pixel gives 0. Radii 0 and 1 subtract the mean of the four neighbours, 12 - 12.5
    // = -0.5. Around the corner (1, 1), radius 2 holds six pixels: 2 + 5 + 10 + 3 + 6 + 4 = 30.
    const Lines out = console(
        "print 3dspec(q, 3, 3), /values\nprint 3dspec(q, 3, 3, /median), /values\n"
        "print 3dspec(q, 3, 3, 1), /values\nprint 3dspec(q, 3, 3, 1, /average), /values\n"
        "print 3dspec(q, 3, 3, 1, /median), /values\nprint 3dspec(q, 3, 3, 0, 1, /average), /values\n"
        "s = 3dspec(q, 1, 1, 2)\nprint s[1]\n"
        "w = fits(5, 5)\nw[3, 3] = 1\nw[1, 1] = 1\nw[5, 5] = 1\n"
        "s = 3dspec(q, w)\nprint s[1]\ns = 3dspec(q, w, /average)\nprint s[1]\n"
        "s = 3dspec(q, w, /median)\nprint s[1]\nprint naxis1(3dspec(q, w))\n");
    // The mask selects 2, 12 and 30 in plane 1, together 44. Average and median run over the whole
    // plane times the mask, zeros included: 44 / 25 = 1.76, and with 22 zeros among 25 values the
    // median is 0.
    EXPECT_EQ(out, (Lines{"    12\t     0\t   212\t", "", "    12\t     0\t   212\t", "",
                          "    62\t   450\t  1062\t", "", "  12.4\t 112.5\t 212.4\t", "",
                          "    12\t   112\t   212\t", "", "  -0.5\t-112.5\t  -0.5\t", "", "    30", "    44",
                          "  1.76", "     0", "3"}));
}

TEST_F(CubeSpectraLanguage, MaskOfAnotherSizeIsRefused) {
    // A zero mask smaller than a plane gave the sum of the pixels beyond it;
    // a cube of masks failed without a reason. Both say why and leave s. A
    // mask of ones of one plane sums every finite pixel (plane 2 lacks its
    // NaN at (3, 3): 350 + 2500 - 112).
    const Lines refused{"3dspec: the mask must have the size of one plane of the cube", "3dspec: ",
                        "Error processing function."};
    // The refused masks are too small on both axes, too short on one, and a cube with planes of
    // the right size.
    const Lines out = console("s = 0\ns = 3dspec(q, fits(3, 3))\ns = 3dspec(q, fits(5, 4))\n"
                              "s = 3dspec(q, fits(5, 5, 3), /average)\nprint s\n"
                              "print 3dspec(q, fits(5, 5, 1) + 1), /values\n");
    // Plane 1 sums to 5 * (1 + 4 + 9 + 16 + 25) + 5 * (1 + 2 + 3 + 4 + 5) = 350, and plane 3 adds
    // 25 * 200. The 0 is s, untouched by the three failed calls.
    EXPECT_EQ(out, (refused + refused + refused + Lines{"0", "   350\t  2738\t  5350\t", ""}));
}

TEST_F(CubeSpectraLanguage, SpectrumHeaderTakesTheThirdAxis) {
    // The second cube has no CUNIT3, which shows that a spectrum gets a CUNIT1 only when the cube
    // names a unit.
    console("writefits \"" + path("s.fits") + "\", 3dspec(q, 3, 3)\nwritefits \"" + path("sn.fits") +
            "\", 3dspec(readfits(\"" + path("qn.fits") + "\"), 2, 2, 1)\n");
    ASSERT_EQ(std::system((ZZ_FITSVERIFY " -q " + path("s.fits") + " >/dev/null").c_str()), 0);
    const std::string out = runPython("from astropy.io import fits\nh = fits.getheader('" + path("s.fits") + R"(')
print(h['NAXIS'], h['NAXIS1'], h['CTYPE1'], h['CUNIT1'], h['CRVAL1'], h['CDELT1'], h['CRPIX1'])
print(sorted(k for k in h if k.startswith('CD') and '_' in k), [k for k in ('CTYPE2', 'CTYPE3', 'CRVAL3', 'CROTA2', 'CUNIT2') if k in h])
print('CUNIT1' in fits.getheader(')" + path("sn.fits") + "'))\n");
    // The step 2.5 stood in CD3_3 and now is CDELT1. No CD term and none of the listed keywords of
    // higher axes may stay behind, as the spectrum has one axis.
    EXPECT_EQ(out, "1 3 WAVE um 2.1 2.5 1\n[] []\nFalse\n");
}

TEST_F(CubeSpectraLanguage, SpectraOfARotatedCubeKeepItsSpectralAxis) {
    // A cube with a PC matrix: the spatial terms left in the header of a
    // spectrum or a long slit scaled and mixed their spectral axis (PC1_1
    // 0.8 times the wavelength step), and PC3_3 was lost from the step.
    console("c = readfits(\"" + path("qp.fits") + "\")\nwritefits \"" + path("sp.fits") +
            "\", 3dspec(c, 3, 3)\nwritefits \"" + path("sa.fits") + "\", 3dspec(c, 3, 3, 1)\nwritefits \"" +
            path("ls.fits") + "\", longslit(c, 3, 3, 0, 1)\n");
    // The three files cover a single pixel, an aperture and a long slit, whose header has to carry
    // the same spectral axis.
    for (const char *name : {"sp.fits", "sa.fits", "ls.fits"})
        EXPECT_EQ(std::system((ZZ_FITSVERIFY " -q " + path(name) + " >/dev/null").c_str()), 0) << name;
    // The cube's step is CDELT3 * PC3_3 = 1.5 * 2 = 3 um, with 2.1 um at plane 2, so the planes
    // lie at -0.9, 2.1 and 5.1 um. astropy counts pixels from 0, hence (2, 2) for the console's
    // (3, 3). With one axis it returns the array itself, with more a list whose first entry is the
    // spectral axis.
    const std::string out = runPython("import warnings\nwarnings.simplefilter('ignore')\n"
                                      "import numpy as np\nfrom astropy.io import fits\nfrom astropy.wcs import WCS\n"
                                      "cube = WCS(fits.getheader('" + path("qp.fits") + R"(')).pixel_to_world_values(2, 2, [0, 1, 2])[2]
for n in ('sp', 'sa', 'ls'):
    w = WCS(fits.getheader(')" + dir + R"(/' + n + '.fits'))
    got = w.pixel_to_world_values(*([[0, 1, 2]] + [[0, 0, 0]] * (w.naxis - 1)))
    print(n, np.allclose(got[0] if w.naxis > 1 else got, cube, rtol=1e-12, atol=0))
)");
    EXPECT_EQ(out, "sp True\nsa True\nls True\n");
}

TEST_F(CubeSpectraLanguage, MosaicsOfFileArraysAndListFiles) {
    const std::string m1 = path("m1.fits"), m2 = path("m2.fits");
    const std::string files = "[\"" + m1 + "\", \"" + m2 + "\"]";
    // The shifts widen the frame to 100 + 10 by 100 + 5. The lowest shift becomes 0, so m1 covers
    // columns 1 to 100 and rows 6 to 105, m2 columns 11 to 110 and rows 1 to 100. Where both lie
    // the result is their mean, (1 + 3) / 2 = 2; elsewhere it is the one file's value, and 0 where
    // there is none. Scales multiply first: (1 * 1 + 3 * 2) / 2 = 3.5.
    const Lines out = console(
        "mo = mosaic(" + files + ", [0, 10], [0, -5])\nprint naxis1(mo)\nprint naxis2(mo)\n"
        "print mo[50, 50]\nprint mo[5, 50]\nprint mo[105, 3]\nprint mo[105, 104]\n"
        "ms = mosaic(" + files + ", [0, 10], [0, -5], [1, 2])\nprint ms[50, 50]\n"
        "x = mosaic(" + files + ", [0], [0])\nx = mosaic([\"" + m1 + "\"], [0])\n"
        "mc = mosaic([\"" + path("c1.fits") + "\", \"" + path("c2.fits") + "\"], [0, 0], [0, 0])\n"
        "print naxis3(mc)\nprint total(abs(mc[16, *, *]))\nprint mc[15, 16, 3]\n"
        "echo 0\nml = mosaic(\"" + path("list.txt") + "\")\nprint total(abs(ml - mo))\n");
    // The list file gives the same mosaic as the arrays, so the difference is 0. Its lines are
    // echoed with the shifts already moved to start at 0 (0 and -5 become 5 and 0) and with scale
    // 1 where none is given.
    const Lines want = {"110", "105", "     2", "     1", "     3", "     0", "   3.5",
                        "mosaic: the shift and scale arrays need one value per file.", "mosaic: ",
                        "Error processing function.", "mosaic: ", "Error processing function.",
                        "Dealing with 3D data", "Dealing with 3D data", "3", "     0", "   1.5",
                        "There are 2 lines in " + path("list.txt"), m1 + " 0.000000 5.000000 1.000000",
                        m2 + " 10.000000 0.000000 1.000000", "     0"};
    EXPECT_EQ(out, want);
}

TEST_F(CubeSpectraLanguage, UnreadableFilesOfAMosaic) {
    // A later file that cannot be read is skipped after the reader's
    // message; an unreadable first file fails the call.
    const std::string m1 = path("m1.fits"), none = path("none.fits");
    // The frame keeps the 110 columns that the shifts ask for, but the skipped file adds nothing:
    // the overlap is 1, the mean of the one file read, and column 105 stays 0.
    EXPECT_EQ(
        console("mo = mosaic([\"" + m1 + "\", \"" + none +
                "\"], [0, 10], [0, 0])\nprint naxis1(mo)\n"
                "print mo[50, 50]\nprint mo[105, 50]\nmo = mosaic([\"" +
                none + "\", \"" + m1 + "\"], [0, 10], [0, 0])\nprint \"end\"\n"),
        (Lines{"Could not open file for reading: " + none + " (no such file)", "110", "     1",
               "     0", "Could not open file for reading: " + none + " (no such file)",
               "mosaic: ", "Error processing function.", "end"}));
}

TEST_F(CubeSpectraLanguage, VelocityMapsAndProfiles) {
    // q has 3 planes and is refused. The line in c peaks at plane 30, at 500 + 29 * 0.5 = 514.5,
    // and is 3 planes or 1.5 units wide at half height, which are the values given to velmap. a
    // equals b because the Gaussian fit is the default. Plane 3 of a map holds the position found;
    // the centroid is allowed a wider margin than the fit.
    const Lines out = console(
        "v = velmap(q, 2, 1)\n"
        "c = fits(8, 8, 60)\nfor k = 1, 60 do c[*, *, k] = 1 + 5 * exp(-4 * ln(2) * (k - 30.0) ^ 2 / 9)\n"
        "setfitskey c, \"CRVAL3\", 500.0\nsetfitskey c, \"CRPIX3\", 1.0\nsetfitskey c, \"CDELT3\", 0.5\n"
        "a = velmap(c, 514.5, 1.5)\nb = velmap(c, 514.5, 1.5, /gauss)\nd = velmap(c, 514.5, 1.5, 0, /centroid)\n"
        "print total(abs(a - b))\nprint abs(a[4, 4, 3] - 514.5) < 1e-3\nprint abs(d[4, 4, 3] - 514.5) < 0.025\n"
        "print naxis3(a)\n"
        "g = gauss(8, 8, 3, naxis1 = 16, naxis2 = 16)\nr = radialprofile(g, 8, 8)\nprint naxis1(r)\nprint r[1]\n"
        "e = ellipticalprofile(g, 8, 8, 30, 0.5, 1)\nprint e[1] > e[3]\n");
    // Drops the progress lines of velmap, so that the comparison depends on results alone. rfind
    // with position 0 tests only the start of a line.
    std::vector<std::string> kept;
    for (const std::string &line : out)
        if (line.rfind("velmap: at column", 0) != 0) kept.push_back(line);
    EXPECT_EQ(kept, (Lines{"velmap: 3rd axis must have at least 4 elements", "velmap: ", "Error processing function.",
                           "     0", "1", "1", "9", "18", "     1", "1"}));
}

// Masked spectra of an R4 cube (with NaN and infinite pixels) by R4
// weights and by byte and short 0/1 masks: each plane's sum, average and
// median equal those of the plane times the mask cut out in the language,
// and the sums and averages equal numpy's over the finite products.
TEST_F(CubeSpectraLanguage, MaskedSpectraEqualThePlanesTimesTheMaskAndNumpy) {
    // The fixed seed gives the same pixels on each run. Infinite pixels matter outside the mask as
    // well: infinity times 0 is NaN, so such a pixel drops out of the sum and of the count.
    ASSERT_EQ(runPython("D = '" + dir + R"('
import numpy as np
from astropy.io import fits
g = np.random.default_rng(125)
c = (g.random((6, 23, 37), dtype=np.float32) * 200 - 50).astype(np.float32)
c[1, 4, 5] = np.nan; c[2, 7, 8] = np.inf; c[3, 0, 0] = -np.inf; c[4, :, :3] = np.nan
fits.writeto(D + '/mc.fits', c)
inside = g.random((23, 37)) < 0.4
fits.writeto(D + '/mr4.fits', np.where(inside, g.random((23, 37)) * 3, 0).astype(np.float32))
fits.writeto(D + '/mi1.fits', inside.astype(np.uint8))
fits.writeto(D + '/mi2.fits', inside.astype(np.int16))
print('ok')
)"),
              "ok\n");
    std::string script = "c = readfits(\"" + path("mc.fits") + "\")\n";
    for (const char *m : {"mr4", "mi1", "mi2"}) {
        script += std::string(m) + " = readfits(\"" + path((std::string(m) + ".fits").c_str()) + "\")\n";
        for (const char *mode : {"sum", "average", "median"}) {
            const std::string tag = std::string(m) + "_" + mode;
            // The function that reduces a whole plane in the same way as the 3dspec switch of this
            // mode.
            const char *reduce = std::string(mode) == "sum" ? "total" : std::string(mode) == "average" ? "avg" : "median";
            script += "writefits \"" + path((tag + ".fits").c_str()) + "\", 3dspec(c, " + m + ", /" + mode + ")\n";
            // The reference: each of the 6 planes is multiplied by the mask and reduced on its
            // own, without 3dspec.
            script += "r = fits(6)\nfor z = 1, 6 do r[z] = " + std::string(reduce) + "(c[*, *, z] * " + m + ")\n";
            script += "writefits \"" + path((tag + "_ref.fits").c_str()) + "\", r\n";
        }
    }
    console(script);
    // Against the reference the bytes must agree, which is stricter than equal values. numpy forms
    // the products in single precision, adds them in double and rounds once at the end; the
    // average divides by the number of finite products, zeros outside the mask included. Medians
    // are compared with the planes only.
    EXPECT_EQ(runPython("D = '" + dir + R"('
import numpy as np
from astropy.io import fits
np.seterr(all='ignore')
c = fits.getdata(D + '/mc.fits')
for m in ('mr4', 'mi1', 'mi2'):
    w = fits.getdata(D + '/' + m + '.fits').astype(np.float32)
    p = (c * w).astype(np.float32)
    f = np.isfinite(p)
    total = np.where(f, p, 0).sum(axis=(1, 2), dtype=np.float64)
    want = {'sum': total.astype(np.float32), 'average': (total / f.sum(axis=(1, 2))).astype(np.float32)}
    for mode in ('sum', 'average', 'median'):
        got = fits.getdata(D + '/%s_%s.fits' % (m, mode)).astype(np.float32)
        ref = fits.getdata(D + '/%s_%s_ref.fits' % (m, mode)).astype(np.float32)
        if got.shape != (6,) or got.tobytes() != ref.tobytes():
            print(m, mode, 'differs from the planes:', got, ref)
        if mode in want and not np.array_equal(got, want[mode]):
            print(m, mode, 'differs from numpy:', got, want[mode])
print('done')
)"),
              "done\n");
}

} // namespace
