// Cube spectra, mosaics, velocity maps and profiles: each body makes a new
// temporary array; a false result of the operation fails the call.
#include "Fits.h"
#include "cubeSpectraBuiltins.h"
#include "callArguments.h"
#include "functionDispatcher.h"
#include "spectrum3d.h"
#include "temporaries.h"
#include "txOutput.h"
#include "txStringList.h"
#include "velmap.h"

namespace {

// The masked spectrum of an R4 cube with an R4 or unscaled 8- or 16-bit
// integer mask of one plane's shape: each plane times the mask is formed
// in one reused plane-sized block, straight from the cube (no plane cut
// out and converted first), and summed, averaged or medianed by the same
// statistics as before. The products are those of the plane's in-place
// multiplication: a float product for an R4 mask, and for an integer one
// the double product (exact) rounded once, which is the float product of
// the mask value as a float. False when another route must take it.
template <typename M> void maskProduct(float *to, const float *plane, const M *mask, txint64 n) {
    for (txint64 i = 0; i < n; ++i) to[i] = plane[i] * static_cast<float>(mask[i]);
}

bool maskedSpectrumDirect(Fits &result, const Fits &cube, const Fits &mask, int mode, bool &ok) {
    const txint64 n1 = cube.axisLength(1), n2 = cube.axisLength(2), n3 = cube.axisLength(3);
    int blank = 0;
    const bool integerMask = (mask.bitpix == Fits::I1 || mask.bitpix == Fits::I2) && mask.bscale == 1.0 &&
                             mask.bzero == 0.0 && !mask.getIntKey("BLANK", blank);
    if (cube.bitpix != Fits::R4 || cube.naxis[0] != 3 || !cube.r4data || cube.bscale != 1.0 || cube.bzero != 0.0 ||
        mask.naxis[0] != 2 || mask.naxis[1] != n1 || mask.naxis[2] != n2 || !(mask.bitpix == Fits::R4 || integerMask))
        return false;
    Fits product;
    ok = result.create(n3, 1, Fits::R4) && product.create(n1, n2, Fits::R4);
    if (!ok) return true;
    const txint64 n = n1 * n2;
    for (txint64 z = 0; z < n3; ++z) {
        const float *plane = cube.r4data + n * z;
        if (mask.bitpix == Fits::R4)
            maskProduct(product.r4data, plane, mask.r4data, n);
        else if (mask.bitpix == Fits::I1)
            maskProduct(product.r4data, plane, mask.i1data, n);
        else
            maskProduct(product.r4data, plane, mask.i2data, n);
        const double v = mode == SpectrumAverage ? product.getMean()
                         : mode == SpectrumMedian ? product.getMedian()
                                                  : product.getTotal();
        result.r4data[z] = static_cast<float>(v);
    }
    return true;
}

// An array converted to an R4 vector of its elements.
bool floatVector(const Fits &source, Fits &vector) {
    return vector.copy(source) && vector.setType(Fits::R4, 1.0, 0.0) && vector.reshape(vector.elementCount, 1);
}

} // namespace

bool maskFitsPlanes(const Fits &cube, const Fits &mask) {
    if (mask.naxis[0] >= 1 && mask.naxis[1] == cube.axisLength(1) && mask.axisLength(2) == cube.axisLength(2) &&
        mask.axisLength(3) == 1)
        return true;
    tx_output("%s", "3dspec: the mask must have the size of one plane of the cube\n");
    return false;
}

bool mosaicAtShifts(Fits &result, const txStringList &names, const Fits &xshifts, const Fits &yshifts,
                    const Fits *scales) {
    Fits x, y, s;
    if (!floatVector(xshifts, x) || !floatVector(yshifts, y) || (scales && !floatVector(*scales, s))) return false;
    return mosaicFiles(result, names, x, y, scales ? &s : nullptr);
}

bool function3dspec(builtinFunctionCall &call) {
    const Fits *cube = arrayArgumentAt(call, 0);
    const int mode = call.optionMask == 2 ? SpectrumAverage : call.optionMask == 4 ? SpectrumMedian : SpectrumSum;
    return intoNewArray(call, [&](Fits &result) {
        if (!cube || cube->naxis[0] < 1 || cube->elementCount == 0) return true;
        const Fits *mask = arrayArgumentAt(call, 1);
        if (mask) {
            if (!maskFitsPlanes(*cube, *mask)) return false;
            bool made = true;
            if (maskedSpectrumDirect(result, *cube, *mask, mode, made)) return made;
            const txint64 n3 = cube->axisLength(3);
            if (!result.create(n3, 1, Fits::R4)) return false;
            Fits plane;
            for (txint64 z = 1; z <= n3; ++z) {
                if (!cube->extractSubArray(plane, 1, static_cast<int>(cube->axisLength(1)), 1,
                                           static_cast<int>(cube->axisLength(2)), static_cast<int>(z),
                                           static_cast<int>(z)) ||
                    !(plane *= *mask))
                    return false;
                const double v = mode == SpectrumAverage ? plane.getMean()
                                 : mode == SpectrumMedian ? plane.getMedian()
                                                          : plane.getTotal();
                result.r4data[z - 1] = static_cast<float>(v);
            }
            return true;
        }
        const int x = integerArgumentAt(call, 1, 0), y = integerArgumentAt(call, 2, 0);
        if (call.argumentCount <= 3) return spectrum3d(result, *cube, x, y, 0, 0, SpectrumSum);
        return spectrum3d(result, *cube, x, y, integerArgumentAt(call, 3, 0), call.argumentCount >= 5 ? integerArgumentAt(call, 4, 0) : 0,
                          mode);
    });
}

bool functionMosaic(builtinFunctionCall &call) {
    const conValue &first = call.value(0);
    if (first.type == typeStr && first.svalue) {
        const txString name = *first.svalue;
        return intoNewArray(call, [&](Fits &result) { return result.mosaic(name.c_str()); });
    }
    if (first.type != typeStrarr || !first.arrvalue || call.argumentCount < 3 || call.argumentCount > 4) return false;
    const Fits *xs = arrayArgumentAt(call, 1), *ys = arrayArgumentAt(call, 2);
    const Fits *sc = call.argumentCount == 4 ? arrayArgumentAt(call, 3) : nullptr;
    if (!xs || !ys || (call.argumentCount == 4 && !sc)) return false;
    const txStringList names = *first.arrvalue;
    return intoNewArray(call, [&](Fits &result) { return mosaicAtShifts(result, names, *xs, *ys, sc); });
}

bool functionVelmap(builtinFunctionCall &call) {
    const Fits *cube = arrayArgumentAt(call, 0);
    if (!cube) return false;
    const double centre = realArgumentAt(call, 1, 0.0), width = realArgumentAt(call, 2, 0.0), threshold = realArgumentAt(call, 3, 0.0);
    const int mode = call.optionMask == 2 ? 1 : 0;
    return intoNewArray(call, [&](Fits &result) { return velmap(result, *cube, centre, width, threshold, mode); });
}

bool functionRadialprofile(builtinFunctionCall &call) {
    const Fits *image = arrayArgumentAt(call, 0);
    if (!image) return false;
    const int x = integerArgumentAt(call, 1, 0), y = integerArgumentAt(call, 2, 0);
    return intoNewArray(call, [&](Fits &result) { return radialProfile(*image, result, x, y); });
}

bool functionEllipticalprofile(builtinFunctionCall &call) {
    const Fits *image = arrayArgumentAt(call, 0);
    if (!image) return false;
    const int x = integerArgumentAt(call, 1, 0), y = integerArgumentAt(call, 2, 0), step = integerArgumentAt(call, 5, 0);
    const double angle = realArgumentAt(call, 3, 0.0), ratio = realArgumentAt(call, 4, 1.0);
    return intoNewArray(call, [&](Fits &result) { return ellipticalProfile(*image, result, x, y, angle, ratio, step); });
}
