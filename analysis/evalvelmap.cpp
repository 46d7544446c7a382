// Model cubes of velocity maps.
#include "evalvelmap.h"

#include "Fits.h"
#include "correlation.h"
#include "davave_thread.h"
#include "evalgaussfit.h"
#include "txOutput.h"

bool evalvelmap(Fits &result, const Fits &parameters, const Fits &cube) {
    const txint64 n1 = cube.axisLength(1), n2 = cube.axisLength(2), n3 = cube.axisLength(3);
    if (parameters.axisLength(1) != n1 || parameters.axisLength(2) != n2) {
        tx_output("evalvelmap: the parameters and the cube differ in their first two axes\n");
        return false;
    }
    // A spaxel's Gaussian takes four values: with fewer, the missing ones
    // read as 0 and the width 0 made every model 0 (NaN at the centre).
    const txint64 np = parameters.axisLength(3);
    if (np < 4) {
        tx_output("evalvelmap: the parameters need 4 planes (offset, height, centre, FWHM)\n");
        return false;
    }
    // Everything is read from the parameters before the result is written,
    // so the parameters may be the cube's own array.
    Fits wavelengths, fit;
    if (!wcs_axis_vector(wavelengths, cube, 3) || !fit.create(np, 1, Fits::R8)) return false;
    Fits model;
    if (!model.copy(cube)) return false;
    notifyProgress(static_cast<int>(-n1), "evalvelmap");
    const txint64 plane = n1 * n2;
    for (txint64 x = 0; x < n1; ++x) {
        for (txint64 y = 0; y < n2; ++y) {
            for (txint64 k = 0; k < np; ++k) fit.r8data[k] = parameters.valueAt(x + n1 * y + plane * k);
            fit.r8data[0] = 0.0;
            for (txint64 z = 0; z < n3; ++z) {
                const double v = evalgaussfit_at(wavelengths.r8data[z], fit);
                const txint64 i = x + n1 * y + plane * z;
                if (model.bitpix == Fits::R8)
                    model.r8data[i] = v;
                else if (model.bitpix == Fits::R4)
                    model.r4data[i] = static_cast<float>(v);
                else
                    model.setValue(v, static_cast<int>(x + 1), static_cast<int>(y + 1),
                                   static_cast<int>(z + 1));
            }
        }
        notifyProgress(static_cast<int>(x + 1), "evalvelmap");
    }
    return result.copy(model);
}
