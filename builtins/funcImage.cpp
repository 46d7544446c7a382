// Image-processing functions: each works on the unshared first argument
// (or a copy of it) and returns it; a false result of the array operation
// fails the call.
#include <cmath>

#include "Fits.h"
#include "davaveType.h"
#include "functionDispatcher.h"
#include "imageBuiltins.h"
#include "integerArguments.h"
#include "txOutput.h"

namespace {

// The array of argument p, or null for another type.
const Fits *arrayArgument(const builtinFunctionCall &call, int p) {
    // Position p is read without a look at argumentCount, so a caller with an optional array tests
    // the count first, as functionRebin1d does.
    const conValue &v = call.value(p);
    return v.type == typeFits ? v.fvalue : nullptr;
}

// Runs op on the working copy of the first argument and makes it the result.
template <typename Op> bool onWorkingArray(builtinFunctionCall &call, Op op) {
    // The result is set after op has succeeded; a null working array or a false op leaves the call
    // without one. Op may already have changed the array by then, but that is the working copy.
    Fits *array = workingArray(call, 0);
    if (!array || !op(*array)) return false;
    setArrayResult(call, array);
    return true;
}

} // namespace

// Shifts the maximum to position n/2 + 1 on both axes, with integer division. On an axis of length
// 8 with the maximum at 3 the shift is 4 - 3 + 1 = 2, which ends at 5; on length 7 it is 3 - 3 + 1
// = 1, which ends at 4, the middle pixel.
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

bool correlateArrays(Fits &array, const Fits &other, bool direct) {
    // The Fourier path returns before the element count is compared; that test belongs to the
    // direct path.
    if (!direct) return array.correlFft(other);
    // The direct correlation pairs the flattened elements one to one.
    if (array.elementCount != other.elementCount) {
        tx_output("The two arrays do not have the same number of elements.\n");
        return false;
    }
    return array.correl(other);
}

bool functionCorrel(builtinFunctionCall &call) {
    const Fits *other = arrayArgument(call, 1);
    if (!other) return false;
    // Compared as a whole mask, not tested as a bit: a mask of exactly 1 selects the direct
    // correlation, while 3 would go to correlFft.
    const bool direct = call.optionMask == 1;
    return onWorkingArray(call, [other, direct](Fits &a) { return correlateArrays(a, *other, direct); });
}

bool functionCenter(builtinFunctionCall &call) { return onWorkingArray(call, centerOnMaximum); }

namespace {

// A numeric argument (integer or real) as a double; fallback when absent.
double numberArgument(const builtinFunctionCall &call, int p, double fallback) {
    if (p >= call.argumentCount) return fallback;
    const conValue &v = call.value(p);
    // Every type but typeCon is read through dvalue, so the caller relies on the argument being a
    // number already.
    return v.type == typeCon ? static_cast<double>(v.lvalue) : v.dvalue;
}

} // namespace

bool smoothByOptions(Fits &array, double fwhm, int optionMask) {
    // The tests run in order and the first match wins. Mask 2 counts only when the third axis is
    // longer than 1; on a plain image it falls through to the two-dimensional smooth, and mask 6
    // there smooths along axis 1.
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
        // The return value of cblank is not used, so the operation reports success itself.
        return true;
    });
}

bool functionRotate(builtinFunctionCall &call) {
    const float angle = static_cast<float>(numberArgument(call, 1, 0.0));
    // A centre coordinate left out of the call reaches rotate as -1.
    const float xc = static_cast<float>(numberArgument(call, 2, -1.0));
    const float yc = static_cast<float>(numberArgument(call, 3, -1.0));
    return onWorkingArray(call, [=](Fits &a) { return a.rotate(angle, xc, yc, true); });
}

bool functionTranspose(builtinFunctionCall &call) {
    return onWorkingArray(call, transposeImage);
}

// The isfinite test is needed because floor(inf) equals inf, which would otherwise pass as whole
// and reach the integer casts.
bool isWholeNumber(double v) { return std::isfinite(v) && v == std::floor(v); }

bool wholePixelShift(Fits &array, double dx, double dy, double dz, bool cyclic) {
    constexpr double limit = 4611686018427387904.0; // 2^62
    // The comparisons are negated as a group so that NaN, for which each of them is false, is
    // refused too. Below 2^62 the casts to 64-bit integers that follow are well defined.
    if (!(std::fabs(dx) < limit && std::fabs(dy) < limit && std::fabs(dz) < limit)) {
        tx_named("shift", "invalid shift\n");
        return false;
    }
    // Without a third axis the fourth argument can only be the method of a
    // shift that turned out whole (shift(a, 2, 3, 3)); taken as a shift along
    // an axis the image does not have it would clear the image.
    const txint64 x = static_cast<txint64>(dx), y = static_cast<txint64>(dy),
                  z = array.naxis[0] >= 3 ? static_cast<txint64>(dz) : 0;
    return cyclic ? array.wrap(x, y, z) : array.ishift(x, y, z);
}

bool functionShift(builtinFunctionCall &call) {
    const double dx = numberArgument(call, 1, 0.0), dy = numberArgument(call, 2, 0.0);
    const bool hasThird = call.argumentCount >= 4;
    const double d3 = numberArgument(call, 3, 0.0);
    const int options = call.optionMask;
    // Whole shifts move pixels without interpolation. A fourth argument that is not whole sends
    // even whole dx and dy to the interpolating branch, and a mask of exactly 1 makes the
    // whole-pixel shift cyclic.
    if (isWholeNumber(dx) && isWholeNumber(dy) && (!hasThird || isWholeNumber(d3)))
        return onWorkingArray(call, [=](Fits &a) { return wholePixelShift(a, dx, dy, d3, options == 1); });
    int method = 0;
    // Here the fourth argument is the method, not a shift: shift(a, 2.5, 3, 1) uses method 1, and
    // 1.7 is truncated to 1. The range test keeps the cast defined, with NaN, infinity and values
    // beyond an int becoming -1. Otherwise masks 2, 4 and 8 give methods 0, 1 and 3, the lowest
    // bit winning.
    if (hasThird)
        method = std::isfinite(d3) && std::fabs(d3) < 2147483648.0 ? static_cast<int>(d3) : -1;
    else if (options & 2)
        method = 0;
    else if (options & 4)
        method = 1;
    else if (options & 8)
        method = 3;
    return onWorkingArray(call, [=](Fits &a) {
        return a.shift(static_cast<float>(dx), static_cast<float>(dy), method);
    });
}

bool functionInterpolate(builtinFunctionCall &call) {
    const Fits *array = arrayArgument(call, 0);
    if (!array) return false;
    // A wrong dimension count is thrown as an exception instead of being returned as false. No
    // working copy is made in this function, because the array is only read and the result is a
    // number.
    if (array->naxis[0] != 2) throw davaveTypeException("ERROR: Data must be two dimensional!\n");
    const double x = numberArgument(call, 1, 0.0), y = numberArgument(call, 2, 0.0);
    const int n = call.argumentCount >= 4 ? static_cast<int>(numberArgument(call, 3, 4.0)) : 4;
    setRealResult(call, array->interpolate(x, y, n));
    return true;
}

bool functionConvolve(builtinFunctionCall &call) {
    const Fits *kernel = arrayArgument(call, 1);
    if (!kernel) return false;
    return onWorkingArray(call, [kernel](Fits &a) { return a.convolve(*kernel); });
}

namespace {

int intArgument(const builtinFunctionCall &call, int p, int fallback) {
    if (p >= call.argumentCount) return fallback;
    const conValue &v = call.value(p);
    // A real argument is truncated towards zero, so 2.9 counts as 2.
    return v.type == typeCon ? v.lvalue : static_cast<int>(v.dvalue);
}

} // namespace

bool enlargedSizeAllowed(const char *name, const Fits &array, int scale) {
    // The R4 result of scale x scale pixels a pixel (a scale below 1 is
    // refused by the enlargement itself).
    const txint64 s = scale < 1 ? 1 : scale;
    // The scale is 64 bits wide here, so the products do not overflow an int. A 1024 x 1024 image
    // at scale 4 asks for 4096 x 4096 x 4 = 67108864 bytes.
    return resultSizeAllowed(name, array.axisLength(1) * s, array.axisLength(2) * s, 1, 4);
}

bool functionEnlarge(builtinFunctionCall &call) {
    const int scale = intArgument(call, 1, 1), method = intArgument(call, 2, 0);
    const Fits *source = arrayArgument(call, 0);
    // The size is checked before the working copy is made, so a refused enlargement costs no copy.
    if (source && !enlargedSizeAllowed(call.name, *source, scale)) return false;
    return onWorkingArray(call, [=](Fits &a) { return a.enlarge(scale, method); });
}

bool functionMagnify(builtinFunctionCall &call) {
    const int scale = intArgument(call, 1, 1);
    const Fits *source = arrayArgument(call, 0);
    if (source && !enlargedSizeAllowed(call.name, *source, scale)) return false;
    const bool smoothed = call.argumentCount >= 3;
    const double fwhm = numberArgument(call, 2, 0.0);
    return onWorkingArray(call, [=](Fits &a) {
        // Smoothing runs on the enlarged pixels, so fwhm is measured in those, and it is skipped
        // when the enlargement fails.
        return a.enlarge(scale, 2) && (!smoothed || a.smooth(fwhm, false));
    });
}

bool functionShrink(builtinFunctionCall &call) {
    const int factor = intArgument(call, 1, 1);
    // The argument count alone decides: an axis given as 0 still goes to shrinkAxis.
    const bool alongAxis = call.argumentCount >= 3;
    const int axis = intArgument(call, 2, 0);
    return onWorkingArray(call, [=](Fits &a) { return alongAxis ? a.shrinkAxis(factor, axis) : a.shrink(factor); });
}

bool rebinSizeAllowed(const char *name, const Fits &array, int n1, int n2, int n3) {
    // The R4 result and the sample tables of both axes (16 bytes a length).
    const txint64 planes = n3 == -1 ? array.axisLength(3) : n3;
    // The second check matters for long, thin results: 1000000 x 1 needs 4000000 bytes of R4 data
    // but 1000001 x 16 = 16000016 bytes of tables. Lengths below 1 count as 1 there, so a negative
    // one cannot reduce the sum.
    return resultSizeAllowed(name, n1, n2, planes, 4) &&
           resultSizeAllowed(name, static_cast<txint64>(n1 < 1 ? 1 : n1) + (n2 < 1 ? 1 : n2), 1, 1,
                             16);
}

bool functionRebin(builtinFunctionCall &call) {
    const int n1 = intArgument(call, 1, 1), n2 = intArgument(call, 2, 1), n3 = intArgument(call, 3, -1);
    const Fits *source = arrayArgument(call, 0);
    if (source && !rebinSizeAllowed(call.name, *source, n1, n2, n3)) return false;
    return onWorkingArray(call, [=](Fits &a) { return a.rebin(n1, n2, n3); });
}

bool rebin1dSizeAllowed(const char *name, double start, double end, double step) {
    // The grid's point count, as the resampling takes it (an invalid grid
    // is refused there): its R8 result must fit.
    const double points = (end - start) / step;
    // True also for a grid that is not valid, so that the resampling can refuse it. From 0 to 10
    // in steps of 0.5 there are 20 points, or 160 bytes; a step of 0 gives infinity or NaN and
    // skips the size check.
    return !(std::isfinite(points) && points >= 1.0 && points < 2147483648.0) ||
           resultSizeAllowed(name, static_cast<txint64>(points), 1, 1, 8);
}

bool functionRebin1d(builtinFunctionCall &call) {
    const double a1 = numberArgument(call, 1, 0.0), a2 = numberArgument(call, 2, 0.0),
                 a3 = numberArgument(call, 3, 0.0);
    const Fits *x = call.argumentCount >= 5 ? arrayArgument(call, 4) : nullptr;
    // A fifth argument that is not an array fails the call instead of falling back to the
    // resampling without x values.
    if (call.argumentCount >= 5 && !x) return false;
    if (!rebin1dSizeAllowed(call.name, a1, a2, a3)) return false;
    return onWorkingArray(call, [=](Fits &a) {
        return x ? a.rebin1dWithXValues(*x, a1, a2, a3) : a.rebin1d(a1, a2, a3);
    });
}

bool functionInterpol(builtinFunctionCall &call) {
    const Fits *x = arrayArgument(call, 1), *xnew = arrayArgument(call, 2);
    // Both coordinate arrays are checked before workingArray is called, so a wrong type costs no
    // copy.
    if (!x || !xnew) return false;
    return onWorkingArray(call, [=](Fits &a) { return a.interpol(*x, *xnew); });
}
