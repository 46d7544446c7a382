// Bodies of the fitting built-ins: polynomial fits, polynomial surfaces and
// the one-dimensional model fits. Each hands its argument values to the
// compiled-code library's entry point of the same name, so that scripts and
// compiled code share one implementation; the frame's handler prints what
// an entry point throws. The chi-square goes to the optional output
// argument only after the fit succeeded.
#include "entryPoints.h"

#include "davaveType.h"
#include "functionDispatcher.h"

namespace {

// The result and, when that position was given, the chi-square output.
bool fitResult(builtinFunctionCall &call, const davaveType &value, int chisqPosition,
               const davaveType &chisq) {
    if (value.type == typeUnknown) return false;
    setValueResult(call, value);
    if (call.argumentCount > chisqPosition) {
        conValue v{};
        v.type = typeDbl;
        v.dvalue = chisq.dvalue;
        storeOutputArgument(call, chisqPosition, v);
    }
    return true;
}

using seededEntry = davaveType (*)(davaveType, davaveType, davaveType, davaveType, davaveType &);

bool seededFit(builtinFunctionCall &call, seededEntry entry) {
    davaveType chisq(0.0);
    const davaveType r = entry(call.values[0], call.values[1], call.values[2], call.values[3], chisq);
    return fitResult(call, r, 4, chisq);
}

} // namespace

bool functionPolyfit(builtinFunctionCall &call) {
    davaveType chisq(0.0);
    return fitResult(call, davaveFunction_polyfit(call.values[0], call.values[1], chisq), 2, chisq);
}

bool functionPolyfitxy(builtinFunctionCall &call) {
    davaveType chisq(0.0);
    return fitResult(
        call, davaveFunction_polyfitxy(call.values[0], call.values[1], call.values[2], chisq), 3,
        chisq);
}

bool functionPolyfitxyerr(builtinFunctionCall &call) {
    davaveType chisq(0.0);
    return fitResult(call,
                     davaveFunction_polyfitxyerr(call.values[0], call.values[1], call.values[2],
                                                 call.values[3], chisq),
                     4, chisq);
}

bool functionPolyfit2d(builtinFunctionCall &call) {
    davaveType image = call.values[0], degree = call.values[1], chisq(0.0);
    return fitResult(call, davaveFunction_polyfit2d(image, degree, chisq), 2, chisq);
}

bool functionPolyfit2derr(builtinFunctionCall &call) {
    davaveType image = call.values[0], degree = call.values[1], errors = call.values[2],
               chisq(0.0);
    return fitResult(call, davaveFunction_polyfit2derr(image, degree, errors, chisq), 3, chisq);
}

bool functionGaussfit(builtinFunctionCall &call) {
    return seededFit(call, davaveFunction_gaussfit);
}

bool functionMultigaussfit(builtinFunctionCall &call) {
    return seededFit(call, davaveFunction_multigaussfit);
}

bool functionSincfit(builtinFunctionCall &call) {
    return seededFit(call, davaveFunction_sincfit);
}

bool functionSinfit(builtinFunctionCall &call) {
    return seededFit(call, davaveFunction_sinfit);
}

bool functionSersicfit(builtinFunctionCall &call) {
    return seededFit(call, davaveFunction_sersicfit);
}

using imageEntry = davaveType (*)(davaveType, davaveType, davaveType, davaveType &);

namespace {

bool imageFit(builtinFunctionCall &call, imageEntry entry) {
    davaveType chisq(0.0);
    const davaveType r = entry(call.values[0], call.values[1], call.values[2], chisq);
    return fitResult(call, r, 3, chisq);
}

} // namespace

bool functionGauss2dfit(builtinFunctionCall &call) {
    return imageFit(call, davaveFunction_gauss2dfit);
}

bool functionMultigauss2dfit(builtinFunctionCall &call) {
    return imageFit(call, davaveFunction_multigauss2dfit);
}

bool functionSersic2dfit(builtinFunctionCall &call) {
    return imageFit(call, davaveFunction_sersic2dfit);
}
