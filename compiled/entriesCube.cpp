// Entry points that combine the planes of cubes, cube files and lists of
// FITS files. The members print their own reasons; a failed member leaves
// the result as it stands and the entry returns it.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include "Fits.h"
#include "cubeBuiltins.h"
#include "temporaries.h"

davaveType davaveFunction_cubeavg(davaveType X) {
    return davaveFunction_cubeavg(X, davaveType(1), davaveType(0));
}

davaveType davaveFunction_cubeavg(davaveType X, davaveType reject) {
    checkFunctionArguments(txString("cubeavg"), X, reject);
    davaveType result = newArrayResult();
    averagePlanesIgnoring(X, *result.fvalue, reject.toDouble());
    return result;
}

davaveType davaveFunction_cubeavg(davaveType X, davaveType val, davaveType value) {
    checkFunctionArguments(txString("cubeavg"), X, val, value);
    davaveType result = newArrayResult();
    averagePlanesOf(X, *result.fvalue, val.toInt(), value.toInt());
    return result;
}

davaveType davaveFunction_cubeminimum(davaveType X) {
    checkFunctionArguments(txString("cubeminimum"), X);
    davaveType result = newArrayResult();
    if (X.fvalue) result.fvalue->cubeMinimum(*X.fvalue);
    return result;
}

davaveType davaveFunction_cubemaximum(davaveType X) {
    checkFunctionArguments(txString("cubemaximum"), X);
    davaveType result = newArrayResult();
    if (X.fvalue) result.fvalue->cubeMaximum(*X.fvalue);
    return result;
}

davaveType davaveFunction_cubemedian(davaveType X) {
    return davaveFunction_cubemedian(X, davaveType(1), davaveType(0));
}

davaveType davaveFunction_cubemedian(davaveType X, davaveType reject) {
    checkFunctionArguments(txString("cubemedian"), X, reject);
    davaveType result = newArrayResult();
    medianPlanesIgnoring(X, *result.fvalue, reject.toDouble());
    return result;
}

davaveType davaveFunction_cubemedian(davaveType X, davaveType val, davaveType value) {
    checkFunctionArguments(txString("cubemedian"), X, val, value);
    davaveType result = newArrayResult();
    medianPlanesOf(X, *result.fvalue, val.toInt(), value.toInt());
    return result;
}
