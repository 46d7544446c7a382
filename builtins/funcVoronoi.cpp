// Body of the built-in function voronoi: adaptive binning of a map to a
// target signal-to-noise ratio.
#include "Fits.h"
#include "functionDispatcher.h"
#include "temporaries.h"
#include "voronoi.h"

bool functionVoronoi(builtinFunctionCall &call) {
    const Fits *signal = call.value(0).fvalue;
    const Fits *noise = call.value(1).fvalue;
    const Fits *target = call.value(2).fvalue;
    if (!signal || !noise || !target) return invalidFunctionArgument(call);
    Fits *result = newTempFits();
    if (!voronoi(*signal, *noise, *target, call.value(3).dvalue, *result, call.optionMask))
        return false;
    setArrayResult(call, result);
    return true;
}
