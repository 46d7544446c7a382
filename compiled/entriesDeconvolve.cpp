// Deconvolution entry points. Each checks its arguments against the
// built-in's registry row, shares the first argument's array with its result
// and lets the member change it in place; the members print their own
// reasons, and a failed member leaves the array as it stands.
#include "argumentCheckers.h"
#include "entryResults.h"
#include "entryPoints.h"

#include "Fits.h"
#include "temporaries.h"

namespace {

// The members work through the argument's own pointer, so a result taken before the call still
// shows what the call did to the array.
davaveType sharedResult(const davaveType &arg) {
    davaveType result;
    result.clone(arg);
    return result;
}

// A factor that may be complex: a complex value counts as 0.
float realFactor(const davaveType &v) {
    return v.type == typeCom ? 0.0f : static_cast<float>(v.toDouble());
}

} // namespace

// The default factor 1.0 is passed on as a real argument, so the longer form checks it like one
// the caller gave.
davaveType davaveFunction_wien(davaveType arg, davaveType psf) {
    return davaveFunction_wien(arg, psf, davaveType(1.0));
}

davaveType davaveFunction_wien(davaveType arg, davaveType psf, davaveType factor) {
    checkFunctionArguments(txString("wien"), arg, psf, factor);
    davaveType result = sharedResult(arg);
    // With either array absent the member is not run and the result is the first argument as it
    // came in.
    if (arg.fvalue && psf.fvalue) entry::succeeded(arg.fvalue->quick_wien(*psf.fvalue, realFactor(factor)), "wien");
    return result;
}

davaveType davaveFunction_lucy(davaveType arg, davaveType psf, davaveType niter) {
    // The default threshold 3e-6 goes through the same check as a given one.
    return davaveFunction_lucy(arg, psf, niter, davaveType(3e-6));
}

davaveType davaveFunction_lucy(davaveType arg, davaveType psf, davaveType niter, davaveType thresh) {
    checkFunctionArguments(txString("lucy"), arg, psf, niter, thresh);
    davaveType result = sharedResult(arg);
    if (arg.fvalue && psf.fvalue)
        entry::succeeded(arg.fvalue->lucy(*psf.fvalue, niter.toInt(), thresh.toDouble()), "lucy");
    return result;
}

davaveType davaveFunction_maxentropy(davaveType X, davaveType PSF, davaveType n) {
    return davaveFunction_maxentropy(X, PSF, n, davaveType(1e-9));
}

davaveType davaveFunction_maxentropy(davaveType X, davaveType PSF, davaveType n, davaveType) {
    checkFunctionArguments(txString("maxentropy"), X);
    davaveType result = sharedResult(X);
    // Only X goes through the argument check above, so the type of PSF is tested here before its
    // pointer is used. A PSF that is not an array leaves X unchanged.
    if (X.fvalue && PSF.type == typeFits && PSF.fvalue)
        entry::succeeded(X.fvalue->maxentropy(*PSF.fvalue, n.toInt()), "maxentropy");
    return result;
}

davaveType davaveFunction_clean(davaveType IMAGE, davaveType PSF, davaveType N, davaveType GAIN) {
    checkFunctionArguments(txString("clean"), IMAGE, PSF, N, GAIN);
    davaveType result = sharedResult(IMAGE);
    if (IMAGE.fvalue && PSF.fvalue)
        entry::succeeded(IMAGE.fvalue->clean(*PSF.fvalue, N.toInt(), static_cast<float>(GAIN.toDouble()), nullptr),
                         "clean");
    return result;
}

// The same operation as the shorter form, but the member also gets an array to fill for SUB. When
// IMAGE or PSF holds no array, the early return leaves the caller's SUB untouched.
davaveType davaveFunction_clean(davaveType IMAGE, davaveType PSF, davaveType N, davaveType GAIN,
                                davaveType &SUB) {
    checkFunctionArguments(txString("clean"), IMAGE, PSF, N, GAIN);
    davaveType result = sharedResult(IMAGE);
    if (!IMAGE.fvalue || !PSF.fvalue) return result;
    Fits *residual = newTempFits();
    entry::succeeded(IMAGE.fvalue->clean(*PSF.fvalue, N.toInt(), static_cast<float>(GAIN.toDouble()), residual),
                     "clean");
    // SUB is the caller's variable, so it is first set back to an empty value, then given the
    // array; nothing of its former content stays beside the new type.
    SUB = davaveType();
    SUB.type = typeFits;
    SUB.fvalue = residual;
    return result;
}
