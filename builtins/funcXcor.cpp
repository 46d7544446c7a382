// Bodies of the built-in functions that correlate spectra and cut slits:
// fxcor, correlmap, longslit and twodcut.
#include "Fits.h"
#include "crossCorrelation.h"
#include "davaveType.h"
#include "functionDispatcher.h"
#include "integerArguments.h"
#include "longslit.h"
#include "temporaries.h"

namespace {

using slitOperation = bool (*)(Fits &, const Fits &, int, int, double, int);

// name(array, x, y, theta, width): x, y and width through the checked
// conversion (truncated, within +-2^30).
bool slitCall(builtinFunctionCall &call, slitOperation operation) {
    const Fits *array = call.value(0).fvalue;
    if (!array) return invalidFunctionArgument(call);
    int32_t x = 0, y = 0, width = 0;
    // The numbers 2, 3 and 5 are argument positions counted from 1, while call.value counts from
    // 0. The first conversion that fails ends the call, before a result array is made.
    if (!wholeArgumentOf(call.name, 2, call.value(1), -pixelPositionLimit, pixelPositionLimit,
                         &x) ||
        !wholeArgumentOf(call.name, 3, call.value(2), -pixelPositionLimit, pixelPositionLimit,
                         &y) ||
        !wholeArgumentOf(call.name, 5, call.value(4), -pixelPositionLimit, pixelPositionLimit,
                         &width))
        return false;
    // The angle keeps its fraction, unlike x, y and width, which are cut to whole numbers.
    const double theta = davaveType(call.value(3)).toDouble();
    Fits *result = newTempFits();
    if (!operation(*result, *array, x, y, theta, width)) return false;
    setArrayResult(call, result);
    return true;
}

} // namespace

// Both arguments must be arrays; the template comes first and the spectrum second, and fxcor fills
// the new temporary.
bool functionFxcor(builtinFunctionCall &call) {
    const Fits *templ = call.value(0).fvalue, *spectrum = call.value(1).fvalue;
    if (!templ || !spectrum) return invalidFunctionArgument(call);
    Fits *result = newTempFits();
    if (!fxcor(*result, *templ, *spectrum, 3)) return false;
    setArrayResult(call, result);
    return true;
}

// The cube comes first here and the template second, the reverse of functionFxcor.
bool functionCorrelmap(builtinFunctionCall &call) {
    const Fits *cube = call.value(0).fvalue, *templ = call.value(1).fvalue;
    if (!cube || !templ) return invalidFunctionArgument(call);
    Fits *result = newTempFits();
    if (!correlmap(*result, *cube, *templ)) return false;
    setArrayResult(call, result);
    return true;
}

// Shares the argument handling with functionTwodcut; the two differ in the operation they hand to
// slitCall.
bool functionLongslit(builtinFunctionCall &call) { return slitCall(call, longslit); }

bool functionTwodcut(builtinFunctionCall &call) { return slitCall(call, twodcut); }
