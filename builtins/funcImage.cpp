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
