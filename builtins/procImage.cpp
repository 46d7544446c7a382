// Image-processing procedures that change the array variable named first,
// in place (the frame holds the write side of the data lock around them).
// A false result of the array operation fails the statement.
#include "Fits.h"
#include "imageBuiltins.h"
#include "procedureDispatcher.h"

bool procedureFft(procedureArguments &args) {
    Fits *array = args.A(1);
    // Without an array the left side is already true, so fft() is not called and the statement
    // succeeds. The other bodies here treat a missing first array the same way.
    return !array || array->fft();
}

bool procedureReass(procedureArguments &args) {
    Fits *array = args.A(1);
    return !array || array->reass();
}

bool procedureCorrel(procedureArguments &args) {
    Fits *array = args.A(1);
    const Fits *other = args.A(2);
    // The order of these tests matters: a missing target succeeds with nothing done, even when the
    // second array is missing too, but a target without a partner fails.
    if (!array) return true;
    if (!other) return false;
    return array->correlFft(*other);
}

bool procedureCenter(procedureArguments &args) {
    Fits *array = args.A(1);
    return !array || centerOnMaximum(*array);
}

bool procedureSmooth(procedureArguments &args) {
    Fits *array = args.A(1);
    return !array || smoothByOptions(*array, args.R(2), args.optionMask);
}

bool procedureCblank(procedureArguments &args) {
    // Without a second argument the value passed is 0.0. The body reports success whatever cblank
    // does.
    if (Fits *array = args.A(1)) array->cblank(args.count >= 2 ? args.R(2) : 0.0);
    return true;
}

bool procedureRotate(procedureArguments &args) {
    Fits *array = args.A(1);
    if (!array) return true;
    // Argument 2 is the angle and 3 and 4 the centre. Each coordinate not given is passed as -1,
    // so with three arguments only yc is -1.
    const float xc = args.count >= 3 ? static_cast<float>(args.R(3)) : -1.0f;
    const float yc = args.count >= 4 ? static_cast<float>(args.R(4)) : -1.0f;
    return array->rotate(static_cast<float>(args.R(2)), xc, yc, true);
}

bool procedureSwapaxes(procedureArguments &args) {
    Fits *array = args.A(1);
    return !array || array->swapaxes(args.N(2), args.N(3), args.N(4));
}

bool procedureShift(procedureArguments &args) {
    Fits *array = args.A(1);
    if (!array) return true;
    const double dx = args.R(2), dy = args.R(3);
    const bool hasThird = args.count >= 4;
    // Both shifts must be whole to come here: (3, 0) does, (3, 0.5) goes on to the fractional
    // shift below. The flag is true only when option bit 1 is set alone; a mask of 3 gives false.
    if (isWholeNumber(dx) && isWholeNumber(dy))
        return wholePixelShift(*array, dx, dy, hasThird ? args.N(4) : 0, args.optionMask == 1);
    // A fourth argument overrides the options. Otherwise the lowest of the bits 2, 4 and 8
    // decides: a mask of 12 gives method 1, 8 alone gives 3, and none of them gives 0.
    int method = 0;
    if (hasThird)
        method = args.N(4);
    else if (args.optionMask & 2)
        method = 0;
    else if (args.optionMask & 4)
        method = 1;
    else if (args.optionMask & 8)
        method = 3;
    return array->shift(static_cast<float>(dx), static_cast<float>(dy), method);
}

bool procedureEnlarge(procedureArguments &args) {
    Fits *array = args.A(1);
    // The size is checked before the array is touched, so a refused factor leaves it as it was.
    if (array && !enlargedSizeAllowed(args.name(), *array, args.N(2))) return false;
    return !array || array->enlarge(args.N(2), args.count >= 3 ? args.N(3) : 0);
}

bool procedureShrink(procedureArguments &args) {
    Fits *array = args.A(1);
    if (!array) return true;
    // A third argument selects shrinkAxis; with two, shrink gets the factor alone.
    return args.count >= 3 ? array->shrinkAxis(args.N(2), args.N(3)) : array->shrink(args.N(2));
}

bool procedureRebin(procedureArguments &args) {
    Fits *array = args.A(1);
    // -1 stands for a third size not given; the size check and rebin must receive the same value.
    const int n3 = args.count >= 4 ? args.N(4) : -1;
    if (array && !rebinSizeAllowed(args.name(), *array, args.N(2), args.N(3), n3)) return false;
    return !array || array->rebin(args.N(2), args.N(3), n3);
}
