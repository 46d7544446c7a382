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

// The console collapses and writes the files, fitsverify checks each one, and a Python program
// compares the headers with cards it renumbers itself from c.fits. The expectation therefore does
// not depend on the C++ header code.
TEST(CollapseFiles, CardsOfEveryCodeAsAstropyReadsThem) {
    // The cube is 4 x 3 x 2 in FITS order and stored as int16 with BSCALE 2, so the check that the
    // results carry no scaling cards has something to find. The CD terms differ from the CDELT
    // values, which shows a mix-up of the two. The image has only CTYPE1 and CD1_1.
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
    // No output is expected at all: a failed collapse or write would print its message here,
    // before the files are looked at.
    EXPECT_EQ(consoleLinesIn(dir, {"c", "img"}, script), Lines{});
    for (const char *code : {"1", "2", "3", "12", "13", "23", "i1", "i2"}) {
        // The image results are named i1 and i2 as they stand; the cube results have an r before
        // their code, as in r12.fits.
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
# No blank card is left where the removed cards stood.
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
    # A sky axis whose partner went is a linear axis under its coordinate's
    # name, without the rotation of the sky plane.
    if (m[1] == 0) != (m[2] == 0):
        n = m[1] or m[2]
        out['CTYPE%d' % n] = out['CTYPE%d' % n][:4].rstrip('-')
        out.pop('CROTA%d' % n, None)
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
    if any(k.keyword == '' for k in h.cards):
        bad.append('code %d: blank cards' % code)
# The collapsed axis of an image has no cards in the written 1-D file: the
# image has no third axis to fill the result's second.
i1 = fits.getheader(d + '/i1.fits')
if any(k in i1 for k in ('CRPIX2', 'CRVAL2', 'CDELT2', 'CTYPE2', 'CUNIT2', 'WCSAXES')):
    bad.append('image code 1: %s' % i1)
if fits.getheader(d + '/i2.fits').get('CD1_1') != 0.5:
    bad.append('image code 2 lost CD1_1')
print('\n'.join(bad) if bad else 'ok')
)";
    // The program prints its list of differences in place of ok, so a failure of this comparison
    // shows which code and which cards are wrong.
    EXPECT_EQ(runPython(program), "ok\n");
    std::system(("rm -rf " + dir).c_str());
}

// Position-velocity images: total(c, /x) and total(c, /y) of RA/Dec cubes
// (SIN, TAN, a rotated CD matrix) along wavelength, frequency and velocity
// keep one sky axis of the pair, which is written as a linear axis every
// reader takes. astropy builds a WCS from each written header and gives
// the cube's spectral values at the first, middle and last planes and the
// kept sky axis's linear values; fitsverify accepts every file.
TEST(CollapseFiles, PositionVelocityImagesAreWcsEveryReaderTakes) {
    // Nine cubes of 5 x 6 x 7, one for each pair of sky and spectral axis. The 'cd' cubes give
    // their increments in CD terms only, with off-diagonal ones that mix RA and Dec; the others
    // use CDELT, and the 'sin' ones add CROTA2. One kind of increment card is therefore absent
    // from each cube.
    const std::string dir = makeFixtures("zz_collapse_pv", R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
spectral = {'a': ('WAVE', 'Angstrom', 6562.8, 0.25), 'hz': ('FREQ', 'Hz', 1.4204e9, -2.5e4),
            'ms': ('VRAD', 'm/s', -1.5e4, 750.0)}
for sky in ('sin', 'tan', 'cd'):
    for unit, (ctype, cunit, crval, cdelt) in spectral.items():
        h = fits.Header()
        code = 'TAN' if sky == 'cd' else sky.upper()
        h['CTYPE1'] = 'RA---' + code; h['CTYPE2'] = 'DEC--' + code; h['CTYPE3'] = ctype
        h['CUNIT1'] = 'deg'; h['CUNIT2'] = 'deg'; h['CUNIT3'] = cunit
        h['CRVAL1'] = 83.633; h['CRVAL2'] = 22.0145; h['CRVAL3'] = crval
        h['CRPIX1'] = 4.5; h['CRPIX2'] = 3.0; h['CRPIX3'] = 2.0
        if sky == 'cd':
            h['CD1_1'] = -2.4e-4; h['CD1_2'] = 1.2e-4; h['CD2_1'] = 1.1e-4; h['CD2_2'] = 2.5e-4
            h['CD3_3'] = cdelt
        else:
            h['CDELT1'] = -3e-4; h['CDELT2'] = 3e-4; h['CDELT3'] = cdelt
        if sky == 'sin':
            h['CROTA2'] = 12.0
        h['SPECSYS'] = 'LSRK'
        data = np.arange(7 * 6 * 5, dtype=np.float32).reshape(7, 6, 5) * 0.5
        fits.PrimaryHDU(data, header=h).writeto('%s/%s_%s.fits' % (d, sky, unit))
)");
    // These names must match the sky_unit file names that the Python script above writes.
    const char *const cubes[] = {"sin_a", "sin_hz", "sin_ms", "tan_a", "tan_hz",
                                 "tan_ms", "cd_a",  "cd_hz",  "cd_ms"};
    // Each cube is read into the same variable c, so the script loads them itself and the list of
    // fixtures to load first is empty.
    std::string script;
    for (const char *c : cubes)
        script += std::string("c = readfits(\"@/") + c + ".fits\")\nwritefits \"@/" + c +
                  "_x.fits\", total(c, /x)\nwritefits \"@/" + c + "_y.fits\", total(c, /y)\n";
    EXPECT_EQ(consoleLinesIn(dir, {}, script), Lines{});
    for (const char *c : cubes)
        for (const char *axis : {"_x", "_y"}) {
            const std::string file = dir + "/" + c + axis + ".fits";
            EXPECT_EQ(std::system((ZZ_FITSVERIFY " -q " + file + " > /dev/null 2>&1").c_str()), 0)
                << file;
        }
    // Warnings are errors here, so a header that astropy reads only with a complaint fails as
    // well. /x sums numpy's axis 2 and keeps FITS axis 2, and /y does the same with 1. The
    // spectral values are compared at planes 1, 4 and 7 with those of the cube at its sky
    // reference pixel. The kept sky axis must be linear: for a tan cube summed along x, pixel 1 is
    // 22.0145 + 3e-4 * (1 - 3) = 22.0139. For the cd cubes the increment is the diagonal CD term
    // alone.
    const std::string program = "d = '" + dir + "'\n" + R"(
import warnings
import numpy as np
from astropy.io import fits
from astropy.wcs import WCS
warnings.simplefilter('error')
bad = []
for sky in ('sin', 'tan', 'cd'):
    for unit in ('a', 'hz', 'ms'):
        name = '%s_%s' % (sky, unit)
        c = fits.getheader('%s/%s.fits' % (d, name))
        cube = WCS(c)
        data = fits.getdata('%s/%s.fits' % (d, name))
        for axis, kept, summed in (('x', 2, 2), ('y', 1, 1)):
            what = '%s total /%s' % (name, axis)
            h = fits.getheader('%s/%s_%s.fits' % (d, name, axis))
            try:
                w = WCS(h)
            except Exception as e:
                bad.append('%s: %s' % (what, e))
                continue
            if w.has_celestial or w.naxis != 2:
                bad.append('%s: axes %s' % (what, list(w.wcs.ctype)))
            if any(k.keyword == '' for k in h.cards):
                bad.append('%s: blank cards' % what)
            if h['CTYPE1'] != ('RA' if kept == 1 else 'DEC') or h['CTYPE2'] != c['CTYPE3']:
                bad.append('%s: CTYPE %s %s' % (what, h['CTYPE1'], h['CTYPE2']))
            if not np.allclose(fits.getdata('%s/%s_%s.fits' % (d, name, axis)),
                               data.sum(axis=summed), rtol=1e-6):
                bad.append('%s: data' % what)
            n3, nk = c['NAXIS3'], c['NAXIS%d' % kept]
            # The spectral values at the first, middle and last planes.
            for plane in (1, (n3 + 1) // 2, n3):
                want = cube.all_pix2world([[c['CRPIX1'], c['CRPIX2'], plane]], 1)[0][2]
                got = w.all_pix2world([[1, plane]], 1)[0][1]
                if abs(got - want) > 1e-9 * abs(want):
                    bad.append('%s plane %d: %r, cube %r' % (what, plane, got, want))
            # The kept sky axis: the cube's axis as a linear one.
            inc = c['CD%d_%d' % (kept, kept)] if sky == 'cd' else c['CDELT%d' % kept]
            for p in (1, (nk + 1) // 2, nk):
                want = c['CRVAL%d' % kept] + inc * (p - c['CRPIX%d' % kept])
                got = w.all_pix2world([[p, 1]], 1)[0][0]
                if abs(got - want) > 1e-9:
                    bad.append('%s pixel %d: %r, expected %r' % (what, p, got, want))
print('\n'.join(bad) if bad else 'ok')
)";
    EXPECT_EQ(runPython(program), "ok\n");
    // Removed only after the comparison, since the Python program reads both the cubes and the
    // written images from this directory.
    std::system(("rm -rf " + dir).c_str());
}

} // namespace
