// Entry points that combine the planes of cubes, cube files and lists of
// FITS files. The members print their own reasons; a failed member leaves
// the result as it stands and the entry returns it.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include "Fits.h"
#include "cubeBuiltins.h"
#include "spectrum3d.h"
#include "velmap.h"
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

// ---- Cube spectra, list mosaics and velocity maps ---------------------------------

davaveType davaveFunction_3dspec(davaveType X, davaveType Y) {
    checkFunctionArguments(txString("3dspec"), X, Y);
    if (Y.type != typeFits || !Y.fvalue) throw davaveTypeException("3dspec: Wrong argument type.");
    davaveType result = newArrayResult();
    if (!X.fvalue) return result;
    const Fits &cube = *X.fvalue;
    const txint64 n3 = cube.axisLength(3);
    Fits &spectrum = *result.fvalue;
    if (!spectrum.create(n3, 1, Fits::R4)) return result;
    Fits plane;
    for (txint64 z = 1; z <= n3; ++z) {
        if (!cube.extractSubArray(plane, 1, static_cast<int>(cube.axisLength(1)), 1,
                                  static_cast<int>(cube.axisLength(2)), static_cast<int>(z), static_cast<int>(z)) ||
            !(plane *= *Y.fvalue))
            break;
        spectrum.r4data[z - 1] = static_cast<float>(plane.getMean());
    }
    return result;
}

davaveType davaveFunction_3dspec(davaveType X, davaveType xcenter, davaveType ycenter) {
    return davaveFunction_3dspec(X, xcenter, ycenter, davaveType(0), txString(""));
}

davaveType davaveFunction_3dspec(davaveType X, davaveType xcenter, davaveType ycenter, davaveType r1,
                                 txString option) {
    return davaveFunction_3dspec(X, xcenter, ycenter, r1, davaveType(0), option);
}

davaveType davaveFunction_3dspec(davaveType X, davaveType xcenter, davaveType ycenter, davaveType r1,
                                 davaveType r2, txString option) {
    checkFunctionArguments(txString("3dspec"), X, xcenter, ycenter, r1, r2);
    const int combine = option == "average" ? SpectrumAverage : option == "median" ? SpectrumMedian : SpectrumSum;
    davaveType result = newArrayResult();
    if (X.fvalue)
        spectrum3d(*result.fvalue, *X.fvalue, xcenter.toInt(), ycenter.toInt(), r1.toInt(), r2.toInt(), combine);
    return result;
}

davaveType davaveFunction_mosaic(davaveType X) {
    checkFunctionArguments(txString("mosaic"), X);
    if (X.type != typeStr || !X.svalue) throw davaveTypeException("mosaic: Wrong argument type.");
    davaveType result = newArrayResult();
    result.fvalue->mosaic(X.svalue->c_str());
    return result;
}

davaveType davaveFunction_velmap(davaveType cube, davaveType center, davaveType fwhm, davaveType threshold,
                                 txString option) {
    checkFunctionArguments(txString("velmap"), cube, center, fwhm, threshold);
    davaveType result = newArrayResult();
    if (cube.fvalue)
        velmap(*result.fvalue, *cube.fvalue, center.toDouble(), fwhm.toDouble(), threshold.toDouble(),
               option == "centroid" ? 1 : 0);
    return result;
}

davaveType davaveFunction_velmap(davaveType cube, davaveType center, davaveType fwhm, txString option) {
    return davaveFunction_velmap(cube, center, fwhm, davaveType(0.0), option);
}

davaveType davaveFunction_velmap(davaveType cube, davaveType center, davaveType fwhm, const char *option) {
    return davaveFunction_velmap(cube, center, fwhm, txString(option ? option : ""));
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
