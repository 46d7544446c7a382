// Bodies of the fitting built-ins: polynomial fits, polynomial surfaces and
// the one-dimensional model fits. Each hands its argument values to the
// compiled-code library's entry point of the same name, so that scripts and
// compiled code share one implementation; the frame's handler prints what
// an entry point throws. The chi-square goes to the optional output
// argument only after the fit succeeded.
#include "entryPoints.h"

#include <cstdio>

#include "Fits.h"
#include "boundedFits.h"
#include "davaveType.h"
#include "functionDispatcher.h"
#include "integerArguments.h"
#include "temporaries.h"
#include "txOutput.h"

namespace {

// The result and, when that position was given, the chi-square output.
bool fitResult(builtinFunctionCall &call, const davaveType &value, int chisqPosition,
               const davaveType &chisq) {
    if (value.type == typeUnknown) return false;
    // A fit stopped by the interrupt has no result: the call fails and the
    // variables stay as they were.
    if (operationInterruptFlag.load(std::memory_order_relaxed) != 0) return false;
    setValueResult(call, value);
    // Positions count from 0, so the output exists only when the count is greater than the
    // position: gaussfit passes 4, and the chi-square is stored only for a call with at least five
    // arguments.
    if (call.argumentCount > chisqPosition) {
        conValue v{};
        v.type = typeDbl;
        // Read straight from the real field without conversion, so callers must hand over a
        // chi-square that holds a double; they start it as davaveType(0.0) or build it from one.
        v.dvalue = chisq.dvalue;
        storeOutputArgument(call, chisqPosition, v);
    }
    return true;
}

using seededEntry = davaveType (*)(davaveType, davaveType, davaveType, davaveType, davaveType &);

// Shared by the one-dimensional model fits, which differ only in the entry point. The entry takes
// four inputs by value and writes the chi-square through its last, reference parameter, so the
// local must exist before the call and is passed on afterwards.
bool seededFit(builtinFunctionCall &call, seededEntry entry) {
    davaveType chisq(0.0);
    const davaveType r = entry(call.values[0], call.values[1], call.values[2], call.values[3], chisq);
    return fitResult(call, r, 4, chisq);
}

} // namespace

bool functionPolyfit(builtinFunctionCall &call) {
    davaveType chisq(0.0);
    // The fit runs while the arguments of fitResult are being evaluated. This works because
    // fitResult takes chisq by reference and reads it only in its body, after the fit has written
    // it; taken by value, it could be copied while still 0.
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
    // Inputs fill positions 0 to 3, which makes the chi-square output the fifth argument. The
    // position given here must change along with the number of inputs.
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

// The counterpart of seededFit for entry points with three inputs, so the chi-square output moves
// to position 3.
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

bool functionGauss2dsimplefit(builtinFunctionCall &call) {
    davaveType chisq(0.0);
    // Four inputs are handed over, one more than imageFit passes, so the call is written out here
    // and the output position is 4.
    const davaveType r = davaveFunction_gauss2dsimplefit(call.values[0], call.values[1],
                                                         call.values[2], call.values[3], chisq);
    return fitResult(call, r, 4, chisq);
}

bool functionSersic2dsimplefit(builtinFunctionCall &call) {
    davaveType chisq(0.0);
    // The optional input n sits behind the chi-square output, at position 5, so a call that gives
    // n must also give the chi-square argument. Without it the entry point receives -1.0.
    const davaveType n = call.argumentCount > 5 ? call.values[5] : davaveType(-1.0);
    const davaveType r = davaveFunction_sersic2dsimplefit(call.values[0], call.values[1],
                                                          call.values[2], call.values[3], chisq, n);
    return fitResult(call, r, 4, chisq);
}

// ---- Fits on the bounded fitter ---------------------------------------------------------

namespace {

// The value must hold an array, since its pointer is dereferenced as it stands. The reference is
// to that array itself, not to a copy.
const Fits &fitsOf(const davaveType &v) { return *v.fvalue; }

// The result array as a value, or the failure line when the fitter never ran.
bool boundedResult(builtinFunctionCall &call, Fits *result, double chi, int status,
                   int chisqPosition) {
    // These fitters report failure through a status instead of an exception, so the message is
    // printed here, and neither the result nor chi is used.
    if (boundedFitFailed(status)) {
        tx_output("%s: fit failed (status %i)\n", call.name, status);
        return false;
    }
    // Wrapping the array as a typeFits value lets these fits finish in fitResult too, with the
    // same interrupt check and chi-square output as the entry-point fits.
    davaveType value;
    value.type = typeFits;
    value.fvalue = result;
    return fitResult(call, value, chisqPosition, davaveType(chi));
}

// The fitter works in the array it is given, so the estimates are copied into a new temporary and
// the caller's own array keeps its values. A failed copy throws, because the returned pointer is
// used without a check.
Fits *seededResult(const davaveType &estimate) {
    Fits *result = newTempFits();
    if (!result->copy(fitsOf(estimate))) throw davaveTypeException("Failed allocating memory\n");
    return result;
}

} // namespace

bool functionTest2dfit(builtinFunctionCall &call) {
    // The third argument supplies the starting estimates; the first two are only read as input
    // arrays.
    Fits *result = seededResult(call.values[2]);
    int status = 0;
    const double chi = test2dfit(*result, fitsOf(call.values[0]), fitsOf(call.values[1]), &status);
    return boundedResult(call, result, chi, status, 3);
}

bool functionSersic2dsmoothfit(builtinFunctionCall &call) {
    // The estimates come from position 3 here, because position 2 holds a plain number that goes
    // to the fitter as a double.
    Fits *result = seededResult(call.values[3]);
    int status = 0;
    const double chi = sersic2dsmoothfit(*result, fitsOf(call.values[0]), fitsOf(call.values[1]),
                                         call.values[2].toDouble(), &status);
    return boundedResult(call, result, chi, status, 4);
}

bool functionSersic2dsmoothsimplefit(builtinFunctionCall &call) {
    const int radius = call.values[4].toInt();
    // Checked before the temporary is made, so a refused call allocates nothing. A half-width of 0
    // is accepted, -1 is not.
    if (radius < 0) {
        tx_output("%s: the box half-width must not be negative\n", call.name);
        return false;
    }
    // No estimate array is copied in this variant: the result starts as a new temporary, and the
    // fitter gets two integers, from positions 2 and 3, instead. With six inputs, the chi-square
    // is the seventh argument.
    Fits *result = newTempFits();
    int status = 0;
    const double chi = sersic2dsmoothsimplefit(
        *result, fitsOf(call.values[0]), fitsOf(call.values[1]), call.values[2].toInt(),
        call.values[3].toInt(), radius, call.values[5].toDouble(), &status);
    return boundedResult(call, result, chi, status, 6);
}

bool functionStraightlinefit(builtinFunctionCall &call) {
    // The four arguments are all input arrays and none seeds the result, so the fitter fills a new
    // temporary.
    Fits *result = newTempFits();
    int status = 0;
    const double chi = straightlinefit(*result, fitsOf(call.values[0]), fitsOf(call.values[1]),
                                       fitsOf(call.values[2]), fitsOf(call.values[3]), &status);
    return boundedResult(call, result, chi, status, 4);
}
