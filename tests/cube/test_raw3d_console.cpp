// The raw-frame reduction built-ins as a user meets them at the console:
// merge, wavelength map and resampling refusals, cube building from the
// built-in tables, plane averages, normalisation and the slitlet
// realignment, on frames written by astropy at test time.
#include <gtest/gtest.h>

#include <string>

#include "cube_console.h"
#include "python_runner.h"

namespace {

using namespace cubeConsole;

// fr.fits R4 256 x 600 holding its flat index; vf.fits R4 1024 x 1024 with
// F[c, r] = c + 10000 r (1-based); x.fits R4 256 x 256 with
// X[i, j] = i + 1000 j (1-based); c599.fits a 16 x 16 x 599 cube; f2.txt
// 600 lines "0 2".
const std::string &directory() {
    // The static local runs the script once, on the first call, and the tests share that one
    // directory. numpy lists the slowest axis first, so reshape(600, 256) becomes NAXIS1 = 256,
    // NAXIS2 = 600. The largest value in vf.fits, 1024 + 10000 * 1024 = 10241024, is below 2^24,
    // so float32 holds the pattern exactly and later tests can demand differences of exactly 0.
    static const std::string made = makeFixtures("zz_raw3d_console", R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
fits.PrimaryHDU(np.arange(256 * 600, dtype=np.float32).reshape(600, 256)).writeto(d + '/fr.fits')
r, c = np.mgrid[1:1025, 1:1025]
fits.PrimaryHDU((c + 10000 * r).astype(np.float32)).writeto(d + '/vf.fits')
j, i = np.mgrid[1:257, 1:257]
fits.PrimaryHDU((i + 1000 * j).astype(np.float32)).writeto(d + '/x.fits')
fits.PrimaryHDU(np.ones((599, 16, 16), dtype=np.float32)).writeto(d + '/c599.fits')
fits.PrimaryHDU(np.random.default_rng(1).random((600, 16, 16)).astype(np.float32)).writeto(d + '/c600.fits')
open(d + '/f2.txt', 'w').write('0 2\n' * 600)
)");
    return made;
}

// The merge interleaves rows: row 4 of x lands in row 7 = 2 * 4 - 1 and row 4 of y in row 8, hence
// 4005 and -4005.
TEST(Raw3dConsole, MergeAndCalibrationRefusals) {
    // Inputs and earlier results must survive the calls: s stays 16-bit and x keeps 256 rows after
    // a merge, and m still has 512 rows after the refused 3dcal. The expected lines also fix the
    // order of the checks in 3dmegacal: an unknown run stops before the line list is looked up,
    // while a wrong frame size is reported only after it.
    EXPECT_EQ(consoleLinesIn(directory(), {"x"},
                             "y = -x\nm = 3dmerge(x, y)\nprint naxis2(m)\nprint m[5, 7]\n"
                             "print m[5, 8]\ns = shortarray(256, 256)\nm = 3dmerge(x, s)\n"
                             "print getbitpix(s)\nprint naxis2(x)\n"
                             "m = 3dmerge(fits(256, 255), y)\nm = 3dmerge(x, fits(128, 256))\n"
                             "m = 3dmerge(x, y)\n"
                             "a = 3dmegacal(fits(256, 512), \"lp9\", \"kn\")\n"
                             "a = 3dmegacal(fits(256, 512), \"a983\", \"kn\")\n"
                             "a = 3dmegacal(x, \"lp96\", \"kn\")\n"
                             "c = 3dcal(m, fits(256, 512))\nprint naxis2(m)\n"),
              (Lines{"512", "  4005", " -4005", "16", "256",
                     "3dmerge: must be array of 256x256"} +
               failed("3dmerge") + Lines{"3dmerge: must be array of same size"} +
               failed("3dmerge") + Lines{"3dmegacal: unknown run or band."} + failed("3dmegacal") +
               Lines{"linelist found in file: neonnew.list",
                     "The given set of options is not implemented"} +
               failed("3dmegacal") +
               Lines{"linelist found in file: neonnew.list", "megacal3d: must be array of size 256x512"} +
               failed("3dmegacal") + Lines{">>>>> Bad calibration file <<<<<"} + failed("3dcal") +
               Lines{"512"}));
}

// Plane z is cut from the frame's flat index with an offset of 2: plane 1 begins at 2 and its last
// corner reads 2 + 255 = 257, already in the second frame row; plane 2 begins one row on, at 258.
TEST(Raw3dConsole, CubesAndPlanes) {
    // c600 holds random values in [0, 1), so dividing by the factor 2 caps planes 100 to 599 at
    // 0.5. Planes 1 to 99 must still exceed 0.5, which shows that the factors are not applied
    // there. In the scripts "@" stands for the fixture directory, as the path in the refusal
    // message shows.
    EXPECT_EQ(consoleLinesIn(directory(), {"fr", "c599", "c600"},
                             "c = 3dcubin(fr, 95, \"x\", 0.25)\nprint naxis3(c)\n"
                             "print c[1, 1, 1]\nprint c[16, 16, 1]\nprint c[1, 1, 2]\n"
                             "print getfitskey(c, \"CDELT1\")\nprint getfitskey(c, \"CTYPE1\")\n"
                             "print getfitskey(c, \"CUNIT3\")\nprint getfitskey(c, \"CRPIX3\")\n"
                             "c = 3dcubin(fr, 96, \"x\", 0.25)\n"
                             "c = 3dcubin(fits(256, 599), 96, \"l\", 0.25)\n"
                             "print 3dexpand([[1, 2], [3, 4]]), /values\n"
                             "n = 3dnorm(c599, \"@/f2.txt\")\n"
                             "n = 3dnorm(c600, \"@/none.txt\")\n"
                             "n = 3dnorm(c600, \"@/f2.txt\")\n"
                             "print max(n[*, *, 100:599]) <= 0.5\nprint max(n[*, *, 1:99]) > 0.5\n"),
              (Lines{"600", "     2", "   257", "   258", "   0.5", "relative", "microns", "0",
                     "unknown observing run / band 96 x"} +
               failed("3dcubin") + Lines{"3dcubin: must be array of size 256x600"} +
               failed("3dcubin") +
               Lines{"   2.5\t   2.5\t", "   2.5\t   2.5\t", "", "3dnorm: must be array of size 16x16x600"} +
               failed("3dnorm") + Lines{"3dnorm: cannot read factor file " + directory() + "/none.txt."} +
               failed("3dnorm") + Lines{"1", "1"}));
}

// The cube's file passes fitsverify and carries the world coordinates that
// astropy reads; the realigned frame's file holds the shifted slitlets.
TEST(Raw3dConsole, WrittenCubesAndFrames) {
    const std::string d = directory();
    consoleLinesIn(d, {"fr", "vf"},
                   "c = 3dcubin(fr, 96, \"s\", 0.3)\nwritefits \"@/c.fits\", c\n"
                   "writefits \"@/s.fits\", vantrishift(vf, /HK)\n");
    // The semicolon lets the second check run whatever the first returns, and 2>&1 is needed
    // because popen reads only standard output.
    FILE *p = popen((ZZ_FITSVERIFY " -q " + d + "/c.fits 2>&1; " ZZ_FITSVERIFY " -q " + d + "/s.fits 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    std::string verify;
    while (std::fgets(line, sizeof line, p)) verify += line;
    pclose(p);
    EXPECT_EQ(verify.find("verification OK"), 0u) << verify;
    // Searching from position 10 steps over the verdict found at 0, so a match here has to come
    // from the second file.
    EXPECT_NE(verify.find("verification OK", 10), std::string::npos) << verify;
    // numpy indices are 0-based with the row first: s[60, 0] is column 1, row 61, and holds 10001,
    // the input's column 1, row 1. That slitlet moved by 60 rows, the row above it is zero fill,
    // and column 513 did not move. The long CDELT digits are the float nearest to 0.3 printed as a
    // double.
    EXPECT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n"
                        "h = fits.getheader('" + d + "/c.fits')\n"
                        "print(h['NAXIS1'], h['NAXIS3'], h['CDELT1'], h['CDELT2'], h['CRPIX1'], h['CTYPE3'],"
                        " h['CUNIT1'], h['CRVAL3'], h['CDELT3'])\n"
                        "s = fits.getdata('" + d + "/s.fits')\n"
                        "print(s.shape, s[60, 0], s[0, 512], s[59, 0])\n"),
              "16 600 0.300000011920929 0.300000011920929 7 absolute arcsec 1.93 0.0005\n(1084, 1024) 10001.0 10513.0 0.0\n");
}

// The frame grows by the largest shift: 1024 + 56 = 1080 rows by default, 1024 + 60 = 1084 with
// /HK, and /K wins when both are given.
TEST(Raw3dConsole, SlitletRealignment) {
    // Cube and frame must be inverse to each other, so the round trip is compared at exactly 0,
    // with the same band flag on both legs. The repair expects 5.0001e+06 because vf is linear in
    // column and row: a symmetric mean around [100, 500] gives back 100 + 5000000. The count of 1
    // proves that no other pixel changed.
    EXPECT_EQ(consoleLinesIn(directory(), {"vf"},
                             "print naxis2(vantrishift(vf))\nprint naxis2(vantrishift(vf, /HK))\n"
                             "print naxis2(vantrishift(vf, /K, /HK))\n"
                             "s = vantrishift(vf)\nprint s[513, 1]\nprint s[1, 57]\nprint s[1, 56]\n"
                             "v = vantricube(vf)\nprint naxis3(v)\nprint v[1, 1, 17]\nprint v[1, 1, 16]\n"
                             "u = vantriuncube(v)\nprint naxis1(u)\nprint naxis2(u)\n"
                             "print max(abs(u - vf))\n"
                             "print max(abs(vantriuncube(vantricube(vf, /HK), /HK) - vf))\n"
                             "x = vantricube(fits(1000, 1024))\n"
                             // A hot pixel repaired in cube space: its sky neighbours
                             // are the adjacent rows and slitlet columns.
                             "g = vf\ng[100, 500] = 1e6\nd = fits(1024, 1024)\nd[100, 500] = 1\n"
                             "r = dpixapply(g, d, /vantrik)\nprint r[100, 500]\n"
                             "print total(abs(r - g) > 0)\n"
                             "r = dpixapply(g, d, 1, 1, /vantrik)\nprint r[100, 500]\n"
                             "r = dpixapply(g, fits(1000, 1024), /vantrik)\n"),
              (Lines{"1080", "1084", "1080", " 10513", " 10001", "     0", "1080", " 10481",
                     "     0", "1024", "1024", "     0", "     0",
                     "vantri: frame must have 1024 columns."} +
               failed("vantricube") + Lines{"5.0001e+06", "     1", " 1e+06",
                                            "vantri: frame must have 1024 columns."} +
               failed("dpixapply")));
}

} // namespace
