// Entry points that combine the planes of cubes, cube files and lists of
// FITS files, shift and add frames, run the integral-field reduction steps,
// correlate spectra and cut slits through cubes and images. The members
// print their own reasons; a failed member fails the call, as the
// interpreter's call of the built-in fails.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include "Fits.h"
#include "entryResults.h"
#include "crossCorrelation.h"
#include "cubeBuiltins.h"
#include "cubeSpectraBuiltins.h"
#include "longslit.h"
#include "spectrum3d.h"
#include "velmap.h"
#include "raw3d.h"
#include "ssaBuiltins.h"
#include "temporaries.h"

davaveType davaveFunction_cubeavg(davaveType X) {
    return davaveFunction_cubeavg(X, davaveType(1), davaveType(0));
}

davaveType davaveFunction_cubeavg(davaveType X, davaveType reject) {
    checkFunctionArguments(txString("cubeavg"), X, reject);
    davaveType result = newArrayResult();
    entry::succeeded(averagePlanesIgnoring(X, *result.fvalue, reject.toDouble()), "cubeavg");
    return result;
}

davaveType davaveFunction_cubeavg(davaveType X, davaveType val, davaveType value) {
    checkFunctionArguments(txString("cubeavg"), X, val, value);
    davaveType result = newArrayResult();
    entry::succeeded(averagePlanesOf(X, *result.fvalue, val.toInt(), value.toInt()), "cubeavg");
    return result;
}

davaveType davaveFunction_cubeminimum(davaveType X) {
    checkFunctionArguments(txString("cubeminimum"), X);
    davaveType result = newArrayResult();
    if (X.fvalue) entry::succeeded(result.fvalue->cubeMinimum(*X.fvalue), "cubeminimum");
    return result;
}

davaveType davaveFunction_cubemaximum(davaveType X) {
    checkFunctionArguments(txString("cubemaximum"), X);
    davaveType result = newArrayResult();
    if (X.fvalue) entry::succeeded(result.fvalue->cubeMaximum(*X.fvalue), "cubemaximum");
    return result;
}

davaveType davaveFunction_cubemedian(davaveType X) {
    return davaveFunction_cubemedian(X, davaveType(1), davaveType(0));
}

davaveType davaveFunction_cubemedian(davaveType X, davaveType reject) {
    checkFunctionArguments(txString("cubemedian"), X, reject);
    davaveType result = newArrayResult();
    entry::succeeded(medianPlanesIgnoring(X, *result.fvalue, reject.toDouble()), "cubemedian");
    return result;
}

davaveType davaveFunction_cubemedian(davaveType X, davaveType val, davaveType value) {
    checkFunctionArguments(txString("cubemedian"), X, val, value);
    davaveType result = newArrayResult();
    entry::succeeded(medianPlanesOf(X, *result.fvalue, val.toInt(), value.toInt()), "cubemedian");
    return result;
}

// ---- Cube spectra, list mosaics and velocity maps ---------------------------------

davaveType davaveFunction_3dspec(davaveType X, davaveType Y) {
    checkFunctionArguments(txString("3dspec"), X, Y);
    if (Y.type != typeFits || !Y.fvalue) throw davaveTypeException("3dspec: Wrong argument type.");
    davaveType result = newArrayResult();
    if (!X.fvalue) return result;
    const Fits &cube = *X.fvalue;
    if (!maskFitsPlanes(cube, *Y.fvalue)) entry::operationFailed("3dspec");
    const txint64 n3 = cube.axisLength(3);
    Fits &spectrum = *result.fvalue;
    entry::succeeded(spectrum.create(n3, 1, Fits::R4), "3dspec");
    Fits plane;
    for (txint64 z = 1; z <= n3; ++z) {
        // A weight the planes cannot be multiplied by fails the call, as
        // the interpreter's 3dspec fails.
        if (!cube.extractSubArray(plane, 1, static_cast<int>(cube.axisLength(1)), 1,
                                  static_cast<int>(cube.axisLength(2)), static_cast<int>(z), static_cast<int>(z)) ||
            !(plane *= *Y.fvalue))
            entry::operationFailed("3dspec");
        spectrum.r4data[z - 1] = static_cast<float>(plane.getMean());
    }
    return result;
}

// The spectra at a centre made as the interpreter makes them, with its
// failures (a centre that is an array, a cube with no third axis).

davaveType davaveFunction_3dspec(davaveType X, davaveType xcenter, davaveType ycenter) {
    return entry::asInterpreted("3dspec", {X, xcenter, ycenter});
}

davaveType davaveFunction_3dspec(davaveType X, davaveType xcenter, davaveType ycenter, davaveType r1,
                                 txString option) {
    return entry::asInterpreted("3dspec", {X, xcenter, ycenter, r1}, {option});
}

davaveType davaveFunction_3dspec(davaveType X, davaveType xcenter, davaveType ycenter, davaveType r1,
                                 davaveType r2, txString option) {
    return entry::asInterpreted("3dspec", {X, xcenter, ycenter, r1, r2}, {option});
}

davaveType davaveFunction_mosaic(davaveType X) {
    checkFunctionArguments(txString("mosaic"), X);
    if (X.type != typeStr || !X.svalue) throw davaveTypeException("mosaic: Wrong argument type.");
    davaveType result = newArrayResult();
    entry::succeeded(result.fvalue->mosaic(X.svalue->c_str()), "mosaic");
    return result;
}

davaveType davaveFunction_velmap(davaveType cube, davaveType center, davaveType fwhm, davaveType threshold,
                                 txString option) {
    checkFunctionArguments(txString("velmap"), cube, center, fwhm, threshold);
    davaveType result = newArrayResult();
    if (cube.fvalue)
        entry::succeeded(velmap(*result.fvalue, *cube.fvalue, center.toDouble(), fwhm.toDouble(),
                                threshold.toDouble(), option == "centroid" ? 1 : 0),
                         "velmap");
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
    if (X.fvalue && Y.fvalue) entry::succeeded(X.fvalue->merge3d(*Y.fvalue, tweak.toInt()), "3dmerge");
    return sharedResult(X);
}

davaveType davaveFunction_3dmegacal(davaveType X, davaveType run, davaveType band) {
    checkFunctionArguments(txString("3dmegacal"), X, run, band);
    if (X.fvalue) entry::succeeded(megacal3d(*X.fvalue, textOf(run), textOf(band)) > 0, "3dmegacal");
    return sharedResult(X);
}

davaveType davaveFunction_3dcal(davaveType X, davaveType Y) {
    checkFunctionArguments(txString("3dcal"), X, Y);
    if (X.fvalue && Y.fvalue) entry::succeeded(calibrate3d(*X.fvalue, *Y.fvalue) > 0, "3dcal");
    return sharedResult(X);
}

davaveType davaveFunction_3dcubin(davaveType X, davaveType year, davaveType band, davaveType scale) {
    checkFunctionArguments(txString("3dcubin"), X, year, band, scale);
    if (X.fvalue)
        entry::succeeded(
            X.fvalue->makeCube3d(year.toInt(), textOf(band)[0], static_cast<float>(scale.toDouble())) > 0,
            "3dcubin");
    return sharedResult(X);
}

davaveType davaveFunction_3dexpand(davaveType X) {
    checkFunctionArguments(txString("3dexpand"), X);
    if (X.fvalue) entry::succeeded(expand3d(*X.fvalue) > 0, "3dexpand");
    return sharedResult(X);
}

davaveType davaveFunction_3dnorm(davaveType X, davaveType Y) {
    checkFunctionArguments(txString("3dnorm"), X, Y);
    if (X.fvalue) entry::succeeded(norm3d(*X.fvalue, textOf(Y)), "3dnorm");
    return sharedResult(X);
}

davaveType davaveFunction_vantricube(davaveType X, txString option) {
    checkFunctionArguments(txString("vantricube"), X);
    davaveType result = newArrayResult();
    if (X.fvalue) entry::succeeded(vantri_cube(*X.fvalue, *result.fvalue, vantriModeOf(option)), "vantricube");
    return result;
}

davaveType davaveFunction_vantriuncube(davaveType X, txString option) {
    checkFunctionArguments(txString("vantriuncube"), X);
    davaveType result = newArrayResult();
    if (X.fvalue)
        entry::succeeded(vantri_uncube(*X.fvalue, *result.fvalue, vantriModeOf(option)), "vantriuncube");
    return result;
}

davaveType davaveFunction_vantrishift(davaveType X, txString option) {
    checkFunctionArguments(txString("vantrishift"), X);
    davaveType result = newArrayResult();
    if (X.fvalue)
        entry::succeeded(vantri_shift(*X.fvalue, *result.fvalue, vantriModeOf(option)), "vantrishift");
    return result;
}

// ---- Shift-and-add ---------------------------------------------------------------

namespace {

const char *fileName(const davaveType &x) {
    return x.type == typeFitsFile && x.ffvalue ? x.ffvalue->c_str() : nullptr;
}

davaveType weighted(davaveType &X, const Fits *flags, davaveType &xcenter, davaveType &ycenter,
                    davaveType &threshold, davaveType &speckles, davaveType &smooth,
                    davaveType &sky, davaveType &flat, davaveType &dpl, davaveType &mask,
                    const Fits *bigmask, bool counts) {
    davaveType result = newArrayResult();
    const char *name = fileName(X);
    if (!name) return result;
    const float t = static_cast<float>(threshold.toDouble());
    if (counts)
        entry::succeeded(result.fvalue->wsastat(name, xcenter.toInt(), ycenter.toInt(), t,
                                                speckles.toInt(), smooth.toInt(), optionalArray(sky),
                                                optionalArray(flat), optionalArray(dpl),
                                                optionalArray(mask), bigmask, flags),
                         "wsastat");
    else
        entry::succeeded(result.fvalue->wsa(name, xcenter.toInt(), ycenter.toInt(), t,
                                            speckles.toInt(), smooth.toInt(), optionalArray(sky),
                                            optionalArray(flat), optionalArray(dpl),
                                            optionalArray(mask), bigmask, flags),
                         flags ? "swsa" : "wsa");
    return result;
}

} // namespace

davaveType davaveFunction_ssa(davaveType X, davaveType xcen, davaveType ycen, davaveType sky,
                              davaveType flat, davaveType dpl, davaveType mask,
                              txString resize) {
    return davaveFunction_ssa(X, xcen, ycen, sky, flat, dpl, mask, davaveType(0), resize);
}

davaveType davaveFunction_ssa(davaveType X, davaveType xcen, davaveType ycen, davaveType sky,
                              davaveType flat, davaveType dpl, davaveType mask,
                              davaveType method, txString resize) {
    checkFunctionArguments(txString("ssa"), X, xcen, ycen, sky, flat, dpl, mask, method);
    davaveType result = newArrayResult();
    entry::succeeded(shiftAndAddOf(X, *result.fvalue, xcen.toInt(), ycen.toInt(), method.toInt(),
                                   optionalArray(sky), optionalArray(flat), optionalArray(dpl),
                                   optionalArray(mask), !resize.empty()),
                     "ssa");
    return result;
}

davaveType davaveFunction_ssastat(davaveType X, davaveType xcenter, davaveType ycenter,
                                  davaveType sky, davaveType flat, davaveType dpl,
                                  davaveType mask) {
    return davaveFunction_ssastat(X, xcenter, ycenter, sky, flat, dpl, mask, davaveType(0));
}

davaveType davaveFunction_ssastat(davaveType X, davaveType xcenter, davaveType ycenter,
                                  davaveType sky, davaveType flat, davaveType dpl,
                                  davaveType mask, davaveType method) {
    checkFunctionArguments(txString("ssastat"), X, xcenter, ycenter, sky, flat, dpl, mask,
                           method);
    davaveType result = newArrayResult();
    if (const char *name = fileName(X))
        result.fvalue->ssastat(name, xcenter.toInt(), ycenter.toInt(), method.toInt(),
                               optionalArray(sky), optionalArray(flat), optionalArray(dpl),
                               optionalArray(mask));
    return result;
}

davaveType davaveFunction_sssa(davaveType X, davaveType stats, davaveType sky, davaveType flat,
                               davaveType dpl, davaveType mask) {
    return davaveFunction_sssa(X, stats, sky, flat, dpl, mask, davaveType(0));
}

davaveType davaveFunction_sssa(davaveType X, davaveType stats, davaveType sky, davaveType flat,
                               davaveType dpl, davaveType mask, davaveType method) {
    checkFunctionArguments(txString("sssa"), X, stats, sky, flat, dpl, mask, method);
    davaveType result = newArrayResult();
    const char *name = fileName(X);
    if (name && stats.fvalue) {
        const Fits copy(*stats.fvalue);
        result.fvalue->sssa(name, copy, method.toInt(), optionalArray(sky), optionalArray(flat),
                            optionalArray(dpl), optionalArray(mask));
    }
    return result;
}

davaveType davaveFunction_ssaselect(davaveType X, davaveType x1, davaveType x2, davaveType x3,
                                    davaveType x4, davaveType x5) {
    checkFunctionArguments(txString("ssaselect"), X, x1, x2, x3, x4, x5);
    davaveType result;
    result.clone(X);
    if (X.fvalue)
        selectSsaFrames(*X.fvalue, x1.toDouble(), x2.toDouble(), x3.toDouble(), x4.toDouble(),
                        x5.toDouble());
    return result;
}

davaveType davaveFunction_wsa(davaveType X, davaveType xcenter, davaveType ycenter,
                              davaveType threshold, davaveType speckles, davaveType smooth,
                              davaveType sky, davaveType flat, davaveType dpl, davaveType mask) {
    checkFunctionArguments(txString("wsa"), X, xcenter, ycenter, threshold, speckles, smooth,
                           sky, flat, dpl, mask);
    return weighted(X, nullptr, xcenter, ycenter, threshold, speckles, smooth, sky, flat, dpl,
                    mask, nullptr, false);
}

davaveType davaveFunction_wsa(davaveType X, davaveType xcenter, davaveType ycenter,
                              davaveType threshold, davaveType speckles, davaveType smooth,
                              davaveType sky, davaveType flat, davaveType dpl, davaveType mask,
                              davaveType bigmask) {
    checkFunctionArguments(txString("wsa"), X, xcenter, ycenter, threshold, speckles, smooth,
                           sky, flat, dpl, mask, bigmask);
    return weighted(X, nullptr, xcenter, ycenter, threshold, speckles, smooth, sky, flat, dpl,
                    mask, optionalArray(bigmask), false);
}

davaveType davaveFunction_swsa(davaveType X, davaveType flags, davaveType xcenter,
                               davaveType ycenter, davaveType threshold, davaveType speckles,
                               davaveType smooth, davaveType sky, davaveType flat, davaveType dpl,
                               davaveType mask) {
    checkFunctionArguments(txString("swsa"), X, flags, xcenter, ycenter, threshold, speckles,
                           smooth, sky, flat, dpl, mask);
    return weighted(X, optionalArray(flags), xcenter, ycenter, threshold, speckles, smooth, sky,
                    flat, dpl, mask, nullptr, false);
}

davaveType davaveFunction_swsa(davaveType X, davaveType flags, davaveType xcenter,
                               davaveType ycenter, davaveType threshold, davaveType speckles,
                               davaveType smooth, davaveType sky, davaveType flat, davaveType dpl,
                               davaveType mask, davaveType bigmask) {
    checkFunctionArguments(txString("swsa"), X, flags, xcenter, ycenter, threshold, speckles,
                           smooth, sky, flat, dpl, mask, bigmask);
    return weighted(X, optionalArray(flags), xcenter, ycenter, threshold, speckles, smooth, sky,
                    flat, dpl, mask, optionalArray(bigmask), false);
}

davaveType davaveFunction_wsastat(davaveType X, davaveType xcenter, davaveType ycenter,
                                  davaveType threshold, davaveType speckles, davaveType smooth,
                                  davaveType sky, davaveType flat, davaveType dpl,
                                  davaveType mask) {
    checkFunctionArguments(txString("wsastat"), X, xcenter, ycenter, threshold, speckles, smooth,
                           sky, flat, dpl, mask);
    return weighted(X, nullptr, xcenter, ycenter, threshold, speckles, smooth, sky, flat, dpl,
                    mask, nullptr, true);
}

davaveType davaveFunction_wsastat(davaveType X, davaveType xcenter, davaveType ycenter,
                                  davaveType threshold, davaveType speckles, davaveType smooth,
                                  davaveType sky, davaveType flat, davaveType dpl,
                                  davaveType mask, davaveType bigmask) {
    checkFunctionArguments(txString("wsastat"), X, xcenter, ycenter, threshold, speckles, smooth,
                           sky, flat, dpl, mask, bigmask);
    return weighted(X, nullptr, xcenter, ycenter, threshold, speckles, smooth, sky, flat, dpl,
                    mask, optionalArray(bigmask), true);
}

// ---- Spectra: cross-correlation, long slits and cuts ------------------------------------

davaveType davaveFunction_fxcor(davaveType templ, davaveType spectrum) {
    checkFunctionArguments(txString("fxcor"), templ, spectrum);
    davaveType result = newArrayResult();
    if (templ.fvalue && spectrum.fvalue)
        entry::succeeded(fxcor(*result.fvalue, *templ.fvalue, *spectrum.fvalue, 3), "fxcor");
    return result;
}

davaveType davaveFunction_correlmap(davaveType cube, davaveType templ) {
    checkFunctionArguments(txString("correlmap"), cube, templ);
    davaveType result = newArrayResult();
    if (cube.fvalue && templ.fvalue)
        entry::succeeded(correlmap(*result.fvalue, *cube.fvalue, *templ.fvalue), "correlmap");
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
        entry::succeeded(
            operation(*result.fvalue, *array.fvalue, x.toInt(), y.toInt(), theta.toDouble(), width.toInt()),
            name);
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
