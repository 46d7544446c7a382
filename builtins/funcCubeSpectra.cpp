// Cube spectra, mosaics, velocity maps and profiles: each body makes a new
// temporary array; a false result of the operation fails the call.
#include "Fits.h"
#include "cubeSpectraBuiltins.h"
#include "functionDispatcher.h"
#include "spectrum3d.h"
#include "temporaries.h"
#include "txStringList.h"
#include "velmap.h"

namespace {

const Fits *arrayAt(const builtinFunctionCall &call, int p) {
    const conValue &v = call.value(p);
    return v.type == typeFits ? v.fvalue : nullptr;
}

double realAt(const builtinFunctionCall &call, int p, double fallback) {
    if (p >= call.argumentCount) return fallback;
    const conValue &v = call.value(p);
    if (v.type == typeCon) return static_cast<double>(v.lvalue);
    if (v.type == typeDbl) return v.dvalue;
    return fallback;
}

// A number truncated toward zero, kept inside the int range.
int integerAt(const builtinFunctionCall &call, int p, int fallback) {
    if (p >= call.argumentCount) return fallback;
    const conValue &v = call.value(p);
    if (v.type == typeCon) return v.lvalue;
    if (v.type != typeDbl || !(v.dvalue > -2147483648.0 && v.dvalue < 2147483648.0)) return fallback;
    return static_cast<int>(v.dvalue);
}

// Runs op on a new temporary array that becomes the result; freed on failure.
template <typename Op> bool intoNew(builtinFunctionCall &call, Op &&op) {
    Fits *result = newTempFits();
    if (!op(*result)) {
        freeTempFits(result);
        return false;
    }
    setArrayResult(call, result);
    return true;
}

// An array converted to an R4 vector of its elements.
bool floatVector(const Fits &source, Fits &vector) {
    return vector.copy(source) && vector.setType(Fits::R4, 1.0, 0.0) && vector.reshape(vector.elementCount, 1);
}

} // namespace

bool function3dspec(builtinFunctionCall &call) {
    const Fits *cube = arrayAt(call, 0);
    const int mode = call.optionMask == 2 ? SpectrumAverage : call.optionMask == 4 ? SpectrumMedian : SpectrumSum;
    return intoNew(call, [&](Fits &result) {
        if (!cube || cube->naxis[0] < 1 || cube->elementCount == 0) return true;
        const Fits *mask = arrayAt(call, 1);
        if (mask) {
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
        const int x = integerAt(call, 1, 0), y = integerAt(call, 2, 0);
        if (call.argumentCount <= 3) return spectrum3d(result, *cube, x, y, 0, 0, SpectrumSum);
        return spectrum3d(result, *cube, x, y, integerAt(call, 3, 0), call.argumentCount >= 5 ? integerAt(call, 4, 0) : 0,
                          mode);
    });
}

bool functionMosaic(builtinFunctionCall &call) {
    const conValue &first = call.value(0);
    if (first.type == typeStr && first.svalue) {
        const txString name = *first.svalue;
        return intoNew(call, [&](Fits &result) { return result.mosaic(name.c_str()); });
    }
    if (first.type != typeStrarr || !first.arrvalue || call.argumentCount < 3 || call.argumentCount > 4) return false;
    const Fits *xs = arrayAt(call, 1), *ys = arrayAt(call, 2);
    const Fits *sc = call.argumentCount == 4 ? arrayAt(call, 3) : nullptr;
    if (!xs || !ys || (call.argumentCount == 4 && !sc)) return false;
    Fits x, y, s;
    if (!floatVector(*xs, x) || !floatVector(*ys, y) || (sc && !floatVector(*sc, s))) return false;
    const txStringList names = *first.arrvalue;
    return intoNew(call, [&](Fits &result) { return mosaicFiles(result, names, x, y, sc ? &s : nullptr); });
}

bool functionVelmap(builtinFunctionCall &call) {
    const Fits *cube = arrayAt(call, 0);
    if (!cube) return false;
    const double centre = realAt(call, 1, 0.0), width = realAt(call, 2, 0.0), threshold = realAt(call, 3, 0.0);
    const int mode = call.optionMask == 2 ? 1 : 0;
    return intoNew(call, [&](Fits &result) { return velmap(result, *cube, centre, width, threshold, mode); });
}

bool functionRadialprofile(builtinFunctionCall &call) {
    const Fits *image = arrayAt(call, 0);
    if (!image) return false;
    const int x = integerAt(call, 1, 0), y = integerAt(call, 2, 0);
    return intoNew(call, [&](Fits &result) { return radialProfile(*image, result, x, y); });
}

bool functionEllipticalprofile(builtinFunctionCall &call) {
    const Fits *image = arrayAt(call, 0);
    if (!image) return false;
    const int x = integerAt(call, 1, 0), y = integerAt(call, 2, 0), step = integerAt(call, 5, 0);
    const double angle = realAt(call, 3, 0.0), ratio = realAt(call, 4, 1.0);
    return intoNew(call, [&](Fits &result) { return ellipticalProfile(*image, result, x, y, angle, ratio, step); });
}
