// Entry points that combine the planes of cubes, cube files and lists of
// FITS files, correlate spectra and cut slits through cubes and images. The members print their own reasons; a failed member leaves
// the result as it stands and the entry returns it.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include "Fits.h"
#include "crossCorrelation.h"
#include "cubeBuiltins.h"
#include "longslit.h"
#include "temporaries.h"

namespace {

davaveType newArrayResult() {
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    return result;
}

} // namespace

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

// ---- Spectra: cross-correlation, long slits and cuts ------------------------------------


davaveType davaveFunction_fxcor(davaveType templ, davaveType spectrum) {
    checkFunctionArguments(txString("fxcor"), templ, spectrum);
    davaveType result = newArrayResult();
    if (templ.fvalue && spectrum.fvalue) fxcor(*result.fvalue, *templ.fvalue, *spectrum.fvalue, 3);
    return result;
}

davaveType davaveFunction_correlmap(davaveType cube, davaveType templ) {
    checkFunctionArguments(txString("correlmap"), cube, templ);
    davaveType result = newArrayResult();
    if (cube.fvalue && templ.fvalue) correlmap(*result.fvalue, *cube.fvalue, *templ.fvalue);
    return result;
}

namespace {

// name(array, x, y, theta, width) of the slit operations.
davaveType slitEntry(const char *name, bool (*operation)(Fits &, const Fits &, int, int, double, int),
                     davaveType &array, davaveType &x, davaveType &y, davaveType &theta,
                     davaveType &width) {
    checkFunctionArguments(txString(name), array, x, y, theta, width);
    davaveType result = newArrayResult();
    if (array.fvalue)
        operation(*result.fvalue, *array.fvalue, x.toInt(), y.toInt(), theta.toDouble(), width.toInt());
    return result;
}

} // namespace

davaveType davaveFunction_longslit(davaveType cube, davaveType x, davaveType y, davaveType theta,
                                   davaveType width) {
    return slitEntry("longslit", longslit, cube, x, y, theta, width);
}

davaveType davaveFunction_twodcut(davaveType X, davaveType nr1, davaveType nr2, davaveType nr3,
                                  davaveType nr4) {
    return slitEntry("twodcut", twodcut, X, nr1, nr2, nr3, nr4);
}
