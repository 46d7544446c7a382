#pragma once
// Shared pieces of the composite-dialog tests: fixture files written by
// astropy, and pixel reading.
#include <QDir>
#include "test_dir.h"
#include <QImage>
#include <QString>

#include <string>

#include "python_runner.h"

namespace composite {

inline const char *dir() {
    static const std::string d = zz::testPath("composite");
    return d.c_str();
}

// Runs a Python program after the numpy / astropy imports; returns what it
// printed.
inline std::string python(const std::string &body) {
    QDir().mkpath(dir());
    return runPython("import numpy as np\nfrom astropy.io import fits\nimport os\nos.chdir('" +
                     std::string(dir()) + "')\n" + body);
}

inline QString path(const char *name) { return QString::fromLatin1(dir()) + "/" + name; }

// Three images of one Sun in helioprojective arcseconds, two EIT-like
// (5.26" pixels, one pointed elsewhere) and one AIA-like (2.4" pixels, off
// centre), each with a spot at (+100", -50") drawn where astropy puts it.
inline const char *sunFixture = R"(
from astropy.wcs import WCS
for name, n, step, crpix, crval in (('eitone', 128, 5.26, (64.5, 64.5), (0.0, 0.0)),
                                    ('aia', 200, 2.4, (90.5, 110.5), (-10.0, 5.0)),
                                    ('eittwo', 128, 5.26, (60.5, 70.5), (0.0, 0.0))):
    h = fits.Header(); h['CTYPE1'] = 'HPLN-TAN'; h['CTYPE2'] = 'HPLT-TAN'
    h['CUNIT1'] = 'arcsec'; h['CUNIT2'] = 'arcsec'; h['CDELT1'] = step; h['CDELT2'] = step
    h['CRPIX1'], h['CRPIX2'] = crpix; h['CRVAL1'], h['CRVAL2'] = crval
    y, x = np.mgrid[0:n, 0:n]
    lon, lat = WCS(h).all_pix2world(x, y, 0)
    lon = (lon + 180) % 360 * 3600 - 180 * 3600; lat = lat * 3600
    d = 5 + 0.01 * (lon + lat) + 100 * np.exp(-((lon - 100) ** 2 + (lat + 50) ** 2) / (2 * 12.0 ** 2))
    fits.PrimaryHDU(d.astype(np.float32), h).writeto(name + '.fits', overwrite=True)
print('ok')
)";

} // namespace composite
