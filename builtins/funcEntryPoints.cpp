// Bodies of the built-in functions that the compiled-code library's entry
// points implement: element types, the version, polynomials and their
// roots, Gaussian fit evaluation and line identification. Each body hands
// its argument values to the entry point, whose exception the frame's
// handler prints.
#include "entryPoints.h"

#include "davaveType.h"
#include "functionDispatcher.h"
#include "temporaries.h"

namespace {

bool takeResult(builtinFunctionCall &call, const davaveType &value) {
    if (value.type == typeUnknown) return false;
    setValueResult(call, value);
    return true;
}

// The entry points of poly, evalgaussfit and identifylines change their
// array arguments in place. A variable's array is copied first, so that
// `y = poly(x, c)` leaves x alone and never reallocates an array the viewer
// may be reading; a temporary is used as it is.
davaveType unsharedValue(const builtinFunctionCall &call, int position) {
    conValue copy{};
    if (!copyValueUnshared(call.value(position), copy))
        throw davaveTypeException("Failed allocating memory");
    return davaveType(copy);
}

} // namespace

bool functionGetbitpix(builtinFunctionCall &call) {
    return takeResult(call, davaveFunction_getbitpix(call.values[0]));
}

bool functionVersion(builtinFunctionCall &call) {
    return takeResult(call, davaveFunction_version());
}

bool functionPoly(builtinFunctionCall &call) {
    const davaveType x = unsharedValue(call, 0);
    if (call.argumentCount > 2)
        return takeResult(call, davaveFunction_poly(x, call.values[1], call.values[2]));
    return takeResult(call, davaveFunction_poly(x, call.values[1]));
}

bool functionPolyroots(builtinFunctionCall &call) {
    if (call.argumentCount > 1)
        return takeResult(call, davaveFunction_polyroots(call.values[0], call.values[1]));
    return takeResult(call, davaveFunction_polyroots(call.values[0]));
}

bool functionEvalgaussfit(builtinFunctionCall &call) {
    return takeResult(call, davaveFunction_evalgaussfit(unsharedValue(call, 0), call.values[1]));
}

bool functionIdentifylines(builtinFunctionCall &call) {
    return takeResult(call,
                      davaveFunction_identifylines(unsharedValue(call, 0), unsharedValue(call, 1),
                                                   call.values[2], call.values[3], call.values[4]));
}
