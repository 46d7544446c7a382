// Deconvolution built-ins: Wiener filters, Richardson-Lucy, CLEAN and
// maximum entropy. The functions work on the unshared first argument (or a
// copy of it) and return it; the procedures change the named array in place
// (the frame holds the write side of the data lock around them). A false
// result of the operation fails the call or the statement.
#include "Fits.h"
#include "davaveType.h"
#include "evaluator.h"
#include "temporaries.h"
#include "callArguments.h"
#include "functionDispatcher.h"
#include "procedureDispatcher.h"
#include "deconvolveBuiltins.h"

namespace {

constexpr double defaultLucyThreshold = 3e-6;

} // namespace

bool functionWien(builtinFunctionCall &call) {
    const Fits *beam = arrayArgumentAt(call, 1);
    if (!beam) return false;
    // A complex height counts as 0.
    const bool complexHeight = call.argumentCount > 2 && call.value(2).type == typeCom;
    const float h = complexHeight ? 0.0f : static_cast<float>(realArgumentAt(call, 2, 1.0));
    Fits *array = workingArray(call, 0);
    if (!array) return false;
    const bool done = call.optionMask == 1 ? array->wien(*beam, h) : array->quick_wien(*beam, h);
    if (!done) return false;
    setArrayResult(call, array);
    return true;
}

bool functionLucy(builtinFunctionCall &call) {
    const Fits *beam = arrayArgumentAt(call, 1);
    if (!beam) return false;
    const int iterations = integerArgumentAt(call, 2, 0);
    const double threshold = realArgumentAt(call, 3, defaultLucyThreshold);
    Fits *array = workingArray(call, 0);
    if (!array) return false;
    const bool done = call.optionMask == 1 ? array->lucyComplexFft(*beam, iterations, threshold)
                                           : array->lucy(*beam, iterations, threshold);
    if (!done) return false;
    setArrayResult(call, array);
    return true;
}

bool functionMaxentropy(builtinFunctionCall &call) {
    const Fits *psf = arrayArgumentAt(call, 1);
    if (!psf) return false;
    // The fourth argument is accepted for compatibility and has no effect.
    const int iterations = integerArgumentAt(call, 2, 0);
    Fits *array = workingArray(call, 0);
    if (!array || !array->maxentropy(*psf, iterations)) return false;
    setArrayResult(call, array);
    return true;
}

bool functionClean(builtinFunctionCall &call) {
    const Fits *psf = arrayArgumentAt(call, 1);
    if (!psf) return false;
    const int iterations = integerArgumentAt(call, 2, 0);
    const float gain = static_cast<float>(realArgumentAt(call, 3, 1.0));
    Fits *array = workingArray(call, 0);
    if (!array) return false;
    Fits *residual = call.argumentCount >= 5 ? newTempFits() : nullptr;
    if (!array->clean(*psf, iterations, gain, residual)) return false;
    if (residual) storeOutputArgument(call, 4, makeFitsValue(residual));
    setArrayResult(call, array);
    return true;
}

bool procedureWien(procedureArguments &args) {
    Fits *array = args.A(1);
    const Fits *beam = args.A(2);
    if (!array || !beam) return false;
    const float h = args.count >= 3 ? static_cast<float>(args.R(3)) : 1.0f;
    return array->wien(*beam, h);
}

bool procedureLucy(procedureArguments &args) {
    Fits *array = args.A(1);
    const Fits *beam = args.A(2);
    if (!array || !beam) return false;
    const double threshold = args.count >= 4 ? args.R(4) : defaultLucyThreshold;
    return array->lucyComplexFft(*beam, args.N(3), threshold);
}
