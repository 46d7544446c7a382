// Sub-arrays written to FITS files: a box of an image, a window of a
// spectrum, a plane and a spectral line of a cube, cut by a routine run
// interpreted and after compile, and by a subscript typed at the console.
// The files must be the same byte for byte whichever way the cut was made,
// conform (fitsverify), and carry the source's header as astropy reads it:
// the data of numpy's slice, the world coordinates of astropy's own slice
// of the source's WCS, and the source's other keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_runner.h"
#include "console_scratch.h"
#include "fits_verify.h"
#include "python_runner.h"

namespace {

// The sources, written by astropy: an image with a TAN projection and a CD
// matrix, a spectrum, and an integer cube with scaling and a spectral axis.
const char *const makeSources = R"PY(
import numpy as np
from astropy.io import fits
img = fits.PrimaryHDU((np.arange(40 * 30, dtype=np.float32).reshape(30, 40)) * 0.5 - 3)
for k, v in [('CTYPE1', 'RA---TAN'), ('CTYPE2', 'DEC--TAN'), ('CRPIX1', 20.5), ('CRPIX2', 15.0),
             ('CRVAL1', 150.1), ('CRVAL2', 2.2), ('CD1_1', -1e-4), ('CD1_2', 2e-6),
             ('CD2_1', 3e-6), ('CD2_2', 1e-4), ('CUNIT1', 'deg'), ('CUNIT2', 'deg'),
             ('BUNIT', 'Jy/beam'), ('OBJECT', 'NGC 1068'), ('EXPTIME', 300.0)]:
    img.header[k] = v
img.header['HISTORY'] = 'flat-fielded'
img.writeto('img.fits')
spec = fits.PrimaryHDU(np.linspace(1, 2, 500))
for k, v in [('CTYPE1', 'WAVE'), ('CRPIX1', 1.0), ('CRVAL1', 5000.0), ('CDELT1', 0.5),
             ('CUNIT1', 'Angstrom'), ('BUNIT', 'erg/s/cm2/Angstrom')]:
    spec.header[k] = v
spec.writeto('spec.fits')
cube = fits.PrimaryHDU(np.arange(6 * 8 * 10, dtype=np.int16).reshape(10, 8, 6) - 100)
cube.header['BSCALE'] = 0.5
cube.header['BZERO'] = 10.0
for k, v in [('CTYPE1', 'RA---SIN'), ('CTYPE2', 'DEC--SIN'), ('CTYPE3', 'FREQ'),
             ('CRPIX1', 3.0), ('CRPIX2', 4.0), ('CRPIX3', 2.0), ('CRVAL1', 83.8),
             ('CRVAL2', -5.4), ('CRVAL3', 1.4e9), ('CDELT1', -0.001), ('CDELT2', 0.001),
             ('CDELT3', 1e6), ('CUNIT3', 'Hz'), ('BUNIT', 'K')]:
    cube.header[k] = v
cube.writeto('cube.fits')
print('sources-ok')
)PY";

// For each cut: numpy's slice of the source and astropy's WCS of the
// source, sliced (or reduced to the axes kept), against the file.
const char *const checkCuts = R"PY(
import warnings
import numpy as np
from astropy.io import fits
from astropy.wcs import WCS
warnings.simplefilter('ignore')
def world(w, n):
    pix = np.array([[0.0] * w.naxis, [n - 1.0] + [0.0] * (w.naxis - 1), [1.0] * w.naxis,
                    [3.0] * w.naxis])
    return w.all_pix2world(pix, 0)
img, spec, cube = (fits.open(n)[0] for n in ('img.fits', 'spec.fits', 'cube.fits'))
cases = [('box', img, (slice(4, 14), slice(10, 30)), None),
         ('window', spec, (slice(100, 300),), None),
         ('plane', cube, (3, slice(None), slice(None)), [1, 2]),
         ('line', cube, (slice(None), 2, 1), [3])]
for name, src, cut, axes in cases:
    out = fits.open('i_' + name + '.fits')[0]
    ref = WCS(src.header)
    ref = ref.sub(axes) if axes else ref.slice(cut)
    got = WCS(out.header)
    frequency = True
    if name == 'plane':
        # The plane keeps the cube's frequency axis as a third world axis
        # of one pixel, at the frequency of the plane cut.
        frequency = got.naxis == 3 and np.isclose(
            got.all_pix2world([[0.0, 0.0, 0.0]], 0)[0][2],
            WCS(src.header).all_pix2world([[0.0, 0.0, 3.0]], 0)[0][2], rtol=0, atol=1e-3)
        got = got.sub([1, 2])
    n = out.data.shape[-1]
    same = {'data': np.array_equal(out.data, src.data[cut]),
            'axes': got.naxis == ref.naxis and out.header['NAXIS'] == out.data.ndim,
            'world': got.naxis == ref.naxis and
                     np.allclose(world(got, n), world(ref, n), rtol=0, atol=1e-9),
            'keys': all(out.header.get(k) == src.header[k]
                        for k in ('BUNIT', 'OBJECT', 'EXPTIME') if k in src.header),
            'history': list(out.header.get('HISTORY', [])) ==
                       list(src.header.get('HISTORY', [])),
            'frequency': frequency}
    print(name, ' '.join(k for k, v in same.items() if not v) or 'ok')
)PY";

const char *const cutRoutines = "function box, a, x, y {\n  box = a[x:x+19, y:y+9]\n}\n"
                                "function window, s, i, w {\n  window = s[i:i+w-1]\n}\n"
                                "function plane, c, k {\n  plane = c[*, *, k]\n}\n"
                                "function line, c, x, y {\n  line = c[x, y, *]\n}\n";

const char *const cutNames[] = {"box", "window", "plane", "line"};

class SubArrayFiles : public ConsoleScratchTest {
protected:
    // Reads the routines by `first` (run or compile) and writes every cut
    // with the file name prefix; the console's lines.
    std::string cut(const std::string &first, const std::string &prefix) {
        const std::string script =
            first + " \"cuts.davave\"\nP = \"" + prefix +
            "\"\na = readfits(\"img.fits\")\ns = readfits(\"spec.fits\")\n"
            "c = readfits(\"cube.fits\")\n"
            "writefits P + \"box.fits\", box(a, 11, 5)\n"
            "writefits P + \"window.fits\", window(s, 101, 200)\n"
            "writefits P + \"plane.fits\", plane(c, 4)\n"
            "writefits P + \"line.fits\", line(c, 2, 3)\n"
            "writefits P + \"typed.fits\", a[11:30, 5:14]\n";
        return runConsole(script, "cd '" + dir_ + "' && env -u DAVAVE HOME=/nonexistent-home")
            .output;
    }
    std::string python(const std::string &program) {
        return runPython("import os\nos.chdir('" + dir_ + "')\n" + program);
    }
    std::string contents(const std::string &name) {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(SubArrayFiles, CutsCarryTheSourceHeaderWithTheWorldCoordinatesMoved) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    ASSERT_EQ(python(makeSources), "sources-ok\n");
    writeFile("cuts.davave", cutRoutines);
    const std::string interpreted = cut("run", "i_");
    const std::string compiled = cut("compile", "c_");
    for (const char *name : cutNames) {
        const std::string i = std::string("i_") + name + ".fits";
        const std::string c = std::string("c_") + name + ".fits";
        ASSERT_FALSE(contents(i).empty()) << i << "\n" << interpreted;
        ASSERT_FALSE(contents(c).empty()) << c << "\n" << compiled;
        EXPECT_EQ(contents(c), contents(i)) << name;
        EXPECT_EQ(verify(dir_ + "/" + i).rfind("verification OK", 0), 0u) << verify(dir_ + "/" + i);
    }
    // A subscript typed at the console cuts what the routine cuts.
    EXPECT_EQ(contents("i_typed.fits"), contents("i_box.fits"));
    EXPECT_EQ(contents("c_typed.fits"), contents("i_box.fits"));
    EXPECT_EQ(python(checkCuts), "box ok\nwindow ok\nplane ok\nline ok\n");
}

} // namespace
