// Entry points that combine the planes of cubes, cube files and lists of
// FITS files. The members print their own reasons; a failed member leaves
// the result as it stands and the entry returns it.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include "Fits.h"
#include "cubeBuiltins.h"
#include "raw3d.h"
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

// ---- Integral-field raw frames ------------------------------------------------

namespace {

// The instrument steps change X's array in place; the result shares it.
// A step that fails prints its reason and leaves the array as it got it.
davaveType sharedResult(const davaveType &X) {
    davaveType result;
    result.clone(X);
    return result;
}

const char *textOf(const davaveType &v) { return v.type == typeStr && v.svalue ? v.svalue->c_str() : ""; }

int vantriModeOf(const txString &option) {
    if (option == "K") return 1;
    if (option == "HK") return 2;
    return 0;
}

} // namespace

davaveType davaveFunction_3dmerge(davaveType X, davaveType Y) {
    return davaveFunction_3dmerge(X, Y, davaveType(0));
}

davaveType davaveFunction_3dmerge(davaveType X, davaveType Y, davaveType tweak) {
    checkFunctionArguments(txString("3dmerge"), X, Y, tweak);
    if (X.fvalue && Y.fvalue) X.fvalue->merge3d(*Y.fvalue, tweak.toInt());
    return sharedResult(X);
}

davaveType davaveFunction_3dmegacal(davaveType X, davaveType run, davaveType band) {
    checkFunctionArguments(txString("3dmegacal"), X, run, band);
    if (X.fvalue) megacal3d(*X.fvalue, textOf(run), textOf(band));
    return sharedResult(X);
}

davaveType davaveFunction_3dcal(davaveType X, davaveType Y) {
    checkFunctionArguments(txString("3dcal"), X, Y);
    if (X.fvalue && Y.fvalue) calibrate3d(*X.fvalue, *Y.fvalue);
    return sharedResult(X);
}

davaveType davaveFunction_3dcubin(davaveType X, davaveType year, davaveType band, davaveType scale) {
    checkFunctionArguments(txString("3dcubin"), X, year, band, scale);
    if (X.fvalue)
        X.fvalue->makeCube3d(year.toInt(), textOf(band)[0], static_cast<float>(scale.toDouble()));
    return sharedResult(X);
}

davaveType davaveFunction_3dexpand(davaveType X) {
    checkFunctionArguments(txString("3dexpand"), X);
    if (X.fvalue) expand3d(*X.fvalue);
    return sharedResult(X);
}

davaveType davaveFunction_3dnorm(davaveType X, davaveType Y) {
    checkFunctionArguments(txString("3dnorm"), X, Y);
    if (X.fvalue) norm3d(*X.fvalue, textOf(Y));
    return sharedResult(X);
}

davaveType davaveFunction_vantricube(davaveType X, txString option) {
    checkFunctionArguments(txString("vantricube"), X);
    davaveType result = newArrayResult();
    if (X.fvalue) vantri_cube(*X.fvalue, *result.fvalue, vantriModeOf(option));
    return result;
}

davaveType davaveFunction_vantriuncube(davaveType X, txString option) {
    checkFunctionArguments(txString("vantriuncube"), X);
    davaveType result = newArrayResult();
    if (X.fvalue) vantri_uncube(*X.fvalue, *result.fvalue, vantriModeOf(option));
    return result;
}

davaveType davaveFunction_vantrishift(davaveType X, txString option) {
    checkFunctionArguments(txString("vantrishift"), X);
    davaveType result = newArrayResult();
    if (X.fvalue) vantri_shift(*X.fvalue, *result.fvalue, vantriModeOf(option));
    return result;
}
