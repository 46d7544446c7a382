// Collapsed arrays written to FITS files: for every axis code the world-
// coordinate cards that the collapse sets and deletes, read back by astropy,
// and fitsverify's verdict on each file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cube_console.h"
#include "python_runner.h"

namespace {

using namespace cubeConsole;

TEST(CollapseFiles, CardsOfEveryCodeAsAstropyReadsThem) {
    const std::string dir = makeFixtures("zz_collapse_files", R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
h = fits.Header()
for a, t in ((1, 'RA---TAN'), (2, 'DEC--TAN'), (3, 'WAVE')):
    h['CTYPE%d' % a] = t
    h['CUNIT%d' % a] = 'um' if a == 3 else 'deg'
    h['CRPIX%d' % a] = 10.0 * a
    h['CRVAL%d' % a] = 100.0 * a + 0.25
    h['CDELT%d' % a] = 0.5 * a
h['CD1_1'] = 0.125
h['CD2_2'] = 0.75
h['CROTA2'] = 3.0
h['OBJECT'] = 'kept'
hdu = fits.PrimaryHDU(np.arange(24, dtype=np.float64).reshape(2, 3, 4) * 2, header=h)
hdu.scale('int16', bscale=2.0, bzero=0.0)
hdu.writeto(d + '/c.fits')
img = fits.Header()
img['CTYPE1'] = 'RA---TAN'
img['CD1_1'] = 0.5
fits.PrimaryHDU(np.ones((3, 4), dtype=np.float32), header=img).writeto(d + '/img.fits')
)");
    std::string script;
    for (const char *code : {"1", "2", "3", "12", "13", "23"})
        script += std::string("r = collapse(c, ") + code + ")\nwritefits \"@/r" + code + ".fits\", r\n";
    script += "r = avg(img, /x)\nwritefits \"@/i1.fits\", r\nr = total(img, /y)\nwritefits \"@/i2.fits\", r\n";
    EXPECT_EQ(consoleLinesIn(dir, {"c", "img"}, script), Lines{});
    for (const char *code : {"1", "2", "3", "12", "13", "23", "i1", "i2"}) {
        const std::string file = dir + (code[0] == 'i' ? "/" : "/r") + code + ".fits";
        EXPECT_EQ(std::system((ZZ_FITSVERIFY " -q " + file + " > /dev/null 2>&1").c_str()), 0) << file;
    }
    // The expectation: the input's cards renumbered for the code, compared
    // on every world-coordinate keyword.
    const std::string program = "d = '" + dir + "'\n" + R"(
from astropy.io import fits
c = fits.getheader(d + '/c.fits')
wcs = [k + str(n) for k in ('CRPIX', 'CRVAL', 'CDELT', 'CTYPE', 'CUNIT', 'CROTA') for n in (1, 2, 3)]
wcs += ['CD%d_%d' % (i, j) for i in (1, 2, 3) for j in (1, 2, 3)]
# Each code removes its axes with their cards; the other axes take their
# own cards (CD terms among kept axes included) to their new numbers.
import re
maps = {1: {1: 0, 2: 1, 3: 2}, 2: {1: 1, 2: 0, 3: 2}, 3: {1: 1, 2: 2, 3: 0},
        12: {1: 0, 2: 0, 3: 1}, 13: {1: 0, 2: 1, 3: 0}, 23: {1: 1, 2: 0, 3: 0}}
def renumbered(code):
    m, out = maps[code], {}
    for k in wcs:
        if k not in c:
            continue
        one = re.fullmatch(r'([A-Z]+)(\d)', k)
        two = re.fullmatch(r'CD(\d)_(\d)', k)
        if two and m[int(two[1])] and m[int(two[2])]:
            out['CD%d_%d' % (m[int(two[1])], m[int(two[2])])] = c[k]
        elif one and not two and m[int(one[2])]:
            out[one[1] + str(m[int(one[2])])] = c[k]
    return out
shape = {1: (2, 3), 2: (2, 4), 3: (3, 4), 12: (2,), 13: (3,), 23: (4,)}
bad = []
for code in (1, 2, 3, 12, 13, 23):
    want = renumbered(code)
    h = fits.getheader(d + '/r%d.fits' % code)
    got = {k: h[k] for k in wcs if k in h}
    if got != want:
        bad.append('code %d: %s != %s' % (code, got, want))
    if h['BITPIX'] != -64 or 'BSCALE' in h or 'BZERO' in h or h.get('OBJECT') != 'kept':
        bad.append('code %d: BITPIX %s, scaling or OBJECT' % (code, h['BITPIX']))
    if fits.getdata(d + '/r%d.fits' % code).shape != shape[code]:
        bad.append('code %d: shape' % code)
# The collapsed axis of an image has no cards in the written 1-D file: the
# image has no third axis to fill the result's second.
i1 = fits.getheader(d + '/i1.fits')
if any(k in i1 for k in ('CRPIX2', 'CRVAL2', 'CDELT2', 'CTYPE2', 'CUNIT2', 'WCSAXES')):
    bad.append('image code 1: %s' % i1)
if fits.getheader(d + '/i2.fits').get('CD1_1') != 0.5:
    bad.append('image code 2 lost CD1_1')
print('\n'.join(bad) if bad else 'ok')
)";
    EXPECT_EQ(runPython(program), "ok\n");
    std::system(("rm -rf " + dir).c_str());
}

} // namespace
