// cubeavg, cubeminimum and cubemaximum as a user meets them at the console,
// on cubes and images written by astropy at test time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cube_console.h"

namespace {

using namespace cubeConsole;

// A temporary directory with the fixtures, made once per test program:
//   c.fits R4 3 x 2 x 4, x + 10y + 100z, (2, 1, 3) NaN, CRVAL3 2.5
//   d.fits the same without NaN as R8
//   i.fits I16 3 x 2 x 4 stored x + y + z, BSCALE 2, BZERO 100
//   b.fits U8 2 x 2 x 3, both rows [200, 5], [10, 250], [100, 7] by plane
//   f.fits R4 2 x 2 x 3, both rows: pixel 1 [NaN, 1, 2], pixel 2 [Inf, 3, 1]
//   a1, a2, a3.fits R4 4 x 3 of 1, 2, 3; w.fits R4 5 x 3
//   l1, l2, l3.fits R4 4 x 3 with blanks, lu.fits unsigned 16-bit with
//   BLANK at (2, 2); l_mean, lu_mean.fits numpy's nan-aware means of
//   l1..l3 and of l1 and lu
// (b and f have two rows: reading drops an axis of length 1.)
const std::string &directory() {
    static const std::string made = makeFixtures("zz_cube_console", R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
z, y, x = np.mgrid[1:5, 1:3, 1:4]
c = (x + 10 * y + 100 * z).astype(np.float32)
c[2, 0, 1] = np.nan
h = fits.PrimaryHDU(c)
h.header['CRVAL3'] = 2.5
h.writeto(d + '/c.fits')
fits.PrimaryHDU((x + 10 * y + 100 * z).astype(np.float64)).writeto(d + '/d.fits')
h = fits.PrimaryHDU((x + y + z).astype(np.int16), do_not_scale_image_data=True)
h.header['BSCALE'] = 2
h.header['BZERO'] = 100
h.writeto(d + '/i.fits')
b = np.array([[200, 5], [10, 250], [100, 7]], dtype=np.uint8)
fits.PrimaryHDU(np.repeat(b[:, None, :], 2, axis=1)).writeto(d + '/b.fits')
f = np.array([[np.nan, np.inf], [1, 3], [2, 1]], dtype=np.float32)
fits.PrimaryHDU(np.repeat(f[:, None, :], 2, axis=1)).writeto(d + '/f.fits')
for k in (1, 2, 3):
    fits.PrimaryHDU(np.full((3, 4), k, dtype=np.float32)).writeto(d + '/a%d.fits' % k)
fits.PrimaryHDU(np.zeros((3, 5), dtype=np.float32)).writeto(d + '/w.fits')
l = np.arange(12, dtype=np.float32).reshape(3, 4)
ls = [l.copy(), 2 * l, 3 * l]
ls[1][1, 1] = ls[2][1, 1] = ls[2][0, 0] = np.nan
ls[2][2, 3] = np.nan
ls[0][2, 3] = ls[1][2, 3] = np.inf
for k in range(3):
    fits.PrimaryHDU(ls[k]).writeto(d + '/l%d.fits' % (k + 1))
u = fits.PrimaryHDU(np.array(l + 100 - 32768, dtype=np.int16))
u.header['BZERO'] = 32768
u.header['BLANK'] = 105 - 32768
u.writeto(d + '/lu.fits')
def nanmean(frames):
    f = np.array(frames, dtype=np.float64)
    f[~np.isfinite(f)] = np.nan
    n = np.sum(~np.isnan(f), axis=0)
    return np.where(n > 0, np.nansum(f, axis=0) / np.maximum(n, 1), 0).astype(np.float32)
fits.PrimaryHDU(nanmean(ls)).writeto(d + '/l_mean.fits')
# astropy keeps BLANK elements of unsigned data as numbers: blanked here.
with fits.open(d + '/lu.fits', do_not_scale_image_data=True) as h:
    raw = h[0].data
    lu = np.where(raw == h[0].header['BLANK'], np.nan, raw.astype(np.float64) + 32768)
fits.PrimaryHDU(nanmean([ls[0], lu])).writeto(d + '/lu_mean.fits')
)");
    return made;
}

// Console lines after the banner; c, b and f are loaded first and "@"
// stands for the fixture directory.
Lines consoleLines(const std::string &script) {
    return consoleLinesIn(directory(), {"c", "b", "f"}, script);
}

// The lines of a file average over the given planes.
Lines fileAverage(int count, std::vector<int> planes, bool closed = true) {
    Lines out = {"Doing average of " + std::to_string(count) + " images",
                 "Reading image no.         "};
    for (int p : planes) {
        char text[32];
        std::snprintf(text, sizeof text, "\033[8D\033[8P%5i...", p);
        out.push_back(text);
    }
    if (closed) out.push_back("");
    return out;
}

TEST(CubeConsole, AveragesInMemory) {
    EXPECT_EQ(consoleLines("m = cubeavg(c)\nprint total(m)\nprint m[2, 1]\nprint getbitpix(m)\n"
                           "print getfitskey(m, \"CRVAL3\")\n"
                           "m = cubeavg(c, 0.0)\nprint m[2, 1]\n"
                           "m = cubeavg(c, 2, 3)\nprint m[2, 1]\n"
                           "m = cubeavg(c, 3, 2)\nprint m[1, 1]\nprint m[2, 1]\n"
                           "m = cubeavg(c, 0, 100)\nprint m[1, 1]\n"
                           "x = cubeavg(readfits(\"@/a1.fits\"))\nprint total(x)\n"
                           "x = cubeavg([1, 2, 3])\n"),
              // The NaN of c is missing (each pixel divided by its own
              // count); an image is a cube of one plane.
              (Lines{"1585.33", "245.333", "-32", "   2.5", "245.333", "   212", "   361", "   412",
                     "   261", "    12", "cube_avg: input image is no cube."} +
               failed("cubeavg")));
}

TEST(CubeConsole, Extremes) {
    EXPECT_EQ(consoleLines("print cubeminimum(b), /values\nprint cubemaximum(b), /values\n"
                           "print getbitpix(cubeminimum(b))\n"
                           "mn = cubeminimum(f)\nmx = cubemaximum(f)\n"
                           "print mn[1, 1]\nprint mn[2, 1]\nprint mx[2, 1]\n"
                           "print mx[1, 1]\nprint cubeminimum(c)[2, 1]\n"
                           "x = cubeminimum(complex(c, c))\n"
                           "a = readfits(\"@/w.fits\") + 3\nprint total(cubeminimum(a) - a)\n"
                           "print naxis(cubemaximum(a))\n"),
              // NaN and Inf are left out, a first plane's too.
              (Lines{"    10\t     5\t", "    10\t     5\t", "", "   200\t   250\t",
                     "   200\t   250\t", "", "8", "     1", "     1", "     3", "     2", "   112"} +
               failed("cubeminimum") + Lines{"     0", "2"}));
}

TEST(CubeConsole, AveragesOfFiles) {
    const std::vector<int> all4{1, 2, 3, 4}, last2{3, 4};
    EXPECT_EQ(consoleLines("m = cubeavg(\"@/c.fits\")\nprint m[1, 1]\nprint m[2, 1]\n"),
              (fileAverage(4, all4) + Lines{"   261", "245.333"}));
    EXPECT_EQ(consoleLines("m = cubeavg(\"@/c.fits\", 111.0)\nprint m[1, 1]\n"
                           "m = cubeavg(\"@/d.fits\")\nprint getbitpix(m)\nprint m[2, 1]\n"
                           "m = cubeavg(\"@/i.fits\")\nprint m[1, 1]\n"),
              (fileAverage(4, all4) + Lines{"   311"} + fileAverage(4, all4) +
               Lines{"-64", "   262"} + fileAverage(4, all4) + Lines{"   109"}));
    EXPECT_EQ(consoleLines("m = cubeavg(\"@/c.fits\", 3, 6)\nm = cubeavg(\"@/c.fits\", 6, 2)\n"),
              (fileAverage(4, last2, false) + Lines{"Cannot acces cube image"} + failed("cubeavg") +
               Lines{"cube_avg_file: no planes to average."} + failed("cubeavg")));
}

TEST(CubeConsole, AveragesOfFileLists) {
    const Lines one = fileAverage(1, {1});
    EXPECT_EQ(
        consoleLines("print total(cubeavg([\"@/a1.fits\", \"@/a2.fits\", \"@/a3.fits\"]))\n"
                     "print total(cubeavg([\"@/a1.fits\", \"@/a2.fits\", \"@/a3.fits\"], 7))\n"
                     "x = cubeavg([\"@/a1.fits\", \"@/w.fits\"])\n"),
        (one + one + one + Lines{"    24"} + one + one + one + Lines{"    24"} + one + one +
         failed("cubeavg")));
}

TEST(CubeConsole, AveragesOfFileListsLeaveBlanksOut) {
    // A pixel blank (NaN, an infinity, BLANK of an unsigned 16-bit file) in
    // some files is the mean of the files that hold it, as numpy's nanmean
    // gives; it used to count as 0 in the files without it. A pixel blank
    // in every file stays 0.
    const Lines one = fileAverage(1, {1});
    EXPECT_EQ(consoleLines("m = cubeavg([\"@/l1.fits\", \"@/l2.fits\", \"@/l3.fits\"])\n"
                           "print total(abs(m - readfits(\"@/l_mean.fits\")))\nprint m[2, 2]\n"
                           "print m[4, 3]\n"
                           "m = cubeavg([\"@/l1.fits\", \"@/lu.fits\"])\n"
                           "print total(abs(m - readfits(\"@/lu_mean.fits\")))\nprint m[2, 2]\n"),
              (one + one + one + Lines{"     0", "     5", "     0"} + one + one +
               Lines{"     0", "     5"}));
}

} // namespace
