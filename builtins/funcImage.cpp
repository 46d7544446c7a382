// Image-processing functions: each works on the unshared first argument
// (or a copy of it) and returns it; a false result of the array operation
// fails the call.
#include "Fits.h"
#include "functionDispatcher.h"
#include "imageBuiltins.h"

namespace {

// The array of argument p, or null for another type.
const Fits *arrayArgument(const builtinFunctionCall &call, int p) {
    const conValue &v = call.value(p);
    return v.type == typeFits ? v.fvalue : nullptr;
}

// Runs op on the working copy of the first argument and makes it the result.
template <typename Op> bool onWorkingArray(builtinFunctionCall &call, Op op) {
    Fits *array = workingArray(call, 0);
    if (!array || !op(*array)) return false;
    setArrayResult(call, array);
    return true;
}

} // namespace

bool centerOnMaximum(Fits &array) {
    int x = 1, y = 1;
    array.getMaxPos(&x, &y);
    return array.shiftPixels(array.axisLength(1) / 2 - x + 1, array.axisLength(2) / 2 - y + 1,
                             Fits::ShiftZeroFill);
}

bool functionFft(builtinFunctionCall &call) {
    return onWorkingArray(call, [](Fits &a) { return a.fft(); });
}

bool functionReass(builtinFunctionCall &call) {
    return onWorkingArray(call, [](Fits &a) { return a.reass(); });
}

bool functionCorrel(builtinFunctionCall &call) {
    const Fits *other = arrayArgument(call, 1);
    if (!other) return false;
    const bool direct = call.optionMask == 1;
    return onWorkingArray(call, [other, direct](Fits &a) {
        return direct ? a.correl(*other) : a.correlFft(*other);
    });
}

bool functionCenter(builtinFunctionCall &call) { return onWorkingArray(call, centerOnMaximum); }

namespace {

// A numeric argument (integer or real) as a double; fallback when absent.
double numberArgument(const builtinFunctionCall &call, int p, double fallback) {
    if (p >= call.argumentCount) return fallback;
    const conValue &v = call.value(p);
    return v.type == typeCon ? static_cast<double>(v.lvalue) : v.dvalue;
}

} // namespace

bool smoothByOptions(Fits &array, double fwhm, int optionMask) {
    if ((optionMask & 2) && array.axisLength(3) > 1) return array.smooth1d(static_cast<float>(fwhm), 3);
    if (optionMask & 4) return array.smooth1d(static_cast<float>(fwhm), 1);
    if (optionMask & 8) return array.smooth1d(static_cast<float>(fwhm), 2);
    return array.smooth(fwhm, false);
}

bool functionSmooth(builtinFunctionCall &call) {
    const double fwhm = numberArgument(call, 1, 0.0);
    const int options = call.optionMask;
    return onWorkingArray(call, [fwhm, options](Fits &a) { return smoothByOptions(a, fwhm, options); });
}

bool functionCblank(builtinFunctionCall &call) {
    const double value = numberArgument(call, 1, 0.0);
    return onWorkingArray(call, [value](Fits &a) {
        a.cblank(value);
        return true;
    });
}

bool functionRotate(builtinFunctionCall &call) {
    const float angle = static_cast<float>(numberArgument(call, 1, 0.0));
    const float xc = static_cast<float>(numberArgument(call, 2, -1.0));
    const float yc = static_cast<float>(numberArgument(call, 3, -1.0));
    return onWorkingArray(call, [=](Fits &a) { return a.rotate(angle, xc, yc, true); });
}

bool functionTranspose(builtinFunctionCall &call) {
    return onWorkingArray(call, transposeImage);
}
