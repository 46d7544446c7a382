// Entry points that combine the planes of cubes, cube files and lists of
// FITS files, and those of shift-and-add (plain, statistics, selection,
// selected sums and the weighted forms). The members print their own
// reasons; a failed member leaves the result as it stands and the entry
// returns it.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include "Fits.h"
#include "cubeBuiltins.h"
#include "ssaBuiltins.h"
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
        result.fvalue->wsastat(name, xcenter.toInt(), ycenter.toInt(), t, speckles.toInt(),
                               smooth.toInt(), optionalArray(sky), optionalArray(flat),
                               optionalArray(dpl), optionalArray(mask), bigmask, flags);
    else
        result.fvalue->wsa(name, xcenter.toInt(), ycenter.toInt(), t, speckles.toInt(),
                           smooth.toInt(), optionalArray(sky), optionalArray(flat),
                           optionalArray(dpl), optionalArray(mask), bigmask, flags);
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
    shiftAndAddOf(X, *result.fvalue, xcen.toInt(), ycen.toInt(), method.toInt(),
                  optionalArray(sky), optionalArray(flat), optionalArray(dpl),
                  optionalArray(mask), !resize.empty());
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
