// Bodies of the built-in functions that refine star positions: centroids
// and maxima.
#include "Fits.h"
#include "functionDispatcher.h"
#include "temporaries.h"

namespace {

constexpr int32_t maximaCircle = 1, maximaBox = 2;

} // namespace

bool functionCentroids(builtinFunctionCall &call) {
    const Fits *image = call.value(0).fvalue;
    const Fits *positions = call.value(1).fvalue;
    if (!image || !positions) return invalidFunctionArgument(call);
    Fits *result = newTempFits();
    if (!centroids(*image, *result, *positions, call.value(2).lvalue)) return false;
    setArrayResult(call, result);
    return true;
}

bool functionMaxima(builtinFunctionCall &call) {
    const Fits *image = call.value(0).fvalue;
    const Fits *positions = call.value(1).fvalue;
    if (!image || !positions) return invalidFunctionArgument(call);
    Fits *result = newTempFits();
    const int32_t mask = call.optionMask;
    if (mask == 0 || mask == maximaCircle || mask == maximaBox) {
        if (!result->copy(*positions)) return false;
        image->maxima(*result, call.value(2).lvalue, mask == maximaBox ? 1 : 0, 1.0);
    }
    setArrayResult(call, result);
    return true;
}
