// Entry points that find, refine and measure stars: find, centroids, maxima
// and photometry.
#include "argumentCheckers.h"
#include "entryResults.h"
#include "entryPoints.h"

#include "Fits.h"
#include "find.h"
#include "temporaries.h"
#include "txOutput.h"

// The entries check their arguments, make a new array result, let a star routine fill it and
// return it. Failure takes two paths: centroids and find hand their outcome and name to
// entry::succeeded, while photometry prints the routine's own message before it calls
// entry::operationFailed. The shorter forms of find only build the limit arrays the caller left
// out and then call the full form, so the argument check and the search stay in one place.
davaveType davaveFunction_centroids(davaveType X, davaveType positions, davaveType radius) {
    checkFunctionArguments(txString("centroids"), X, positions, radius);
    davaveType result = newArrayResult();
    if (X.fvalue && positions.fvalue)
        entry::succeeded(centroids(*X.fvalue, *result.fvalue, *positions.fvalue, radius.toInt()),
                         "centroids");
    return result;
}

davaveType davaveFunction_maxima(davaveType X, davaveType positions, davaveType radius,
                                 txString option) {
    checkFunctionArguments(txString("maxima"), X, positions, radius);
    davaveType result = newArrayResult();
    // Fits::maxima is given the result as its list of positions, so the positions are copied there
    // first and the caller's array is not the one handed over. Missing positions or a failed copy
    // throw before the image is looked at.
    if (!positions.fvalue || !result.fvalue->copy(*positions.fvalue))
        throw davaveTypeException("maxima: Failed copying, not enough memory?\n");
    // Without an image the positions come back as copied.
    if (!X.fvalue) return result;
    // The shape reaches maxima as its third argument: "circle" passes 0 and "box" passes 1, with
    // everything else equal.
    if (option == "" || option == "circle")
        X.fvalue->maxima(*result.fvalue, radius.toInt(), 0, 1.0);
    else if (option == "box")
        X.fvalue->maxima(*result.fvalue, radius.toInt(), 1, 1.0);
    return result;
}

namespace {

// Packs two limits into a two-element 32-bit float array, the form in which the full find takes
// roundlim and sharplim. cutsValue(0.2f, 1.0f) puts 0.2 in element 0 and 1.0 in element 1. The
// array must exist as R4 before r4data is written, hence the throw when create fails.
davaveType cutsValue(float low, float high) {
    davaveType v = newArrayResult();
    if (!v.fvalue->create(2, 1, Fits::R4)) throw davaveTypeException("find: Failed allocating memory\n");
    v.fvalue->r4data[0] = low;
    v.fvalue->r4data[1] = high;
    return v;
}

} // namespace

davaveType davaveFunction_find(davaveType image, davaveType hmin, davaveType fwhm,
                               davaveType roundlim, davaveType sharplim, txString option) {
    checkFunctionArguments(txString("find"), image, hmin, fwhm, roundlim, sharplim);
    davaveType result = newArrayResult();
    entry::succeeded(find(*image.fvalue, *result.fvalue, hmin.toDouble(), fwhm.toDouble(),
                          *roundlim.fvalue, *sharplim.fvalue, option == ""),
                     "find");
    return result;
}

davaveType davaveFunction_find(davaveType image, davaveType hmin, davaveType fwhm,
                               davaveType roundlim, txString option) {
    // The caller's roundlim goes through untouched, and sharplim becomes the pair 0.2 and 1.0.
    return davaveFunction_find(image, hmin, fwhm, roundlim, cutsValue(0.2f, 1.0f), option);
}

davaveType davaveFunction_find(davaveType image, davaveType hmin, davaveType fwhm,
                               txString option) {
    // With both limits left out, roundlim is the pair -1 and 1, and sharplim the same pair as in
    // the form above.
    return davaveFunction_find(image, hmin, fwhm, cutsValue(-1.0f, 1.0f), cutsValue(0.2f, 1.0f),
                               option);
}

davaveType davaveFunction_photometry(davaveType X, davaveType poslist, davaveType reflist,
                                     davaveType searchbox, davaveType radius, txString option) {
    checkFunctionArguments(txString("photometry"), X, poslist, reflist, searchbox, radius);
    davaveType result = newArrayResult();
    // Starts as null so that a failure that gives no reason can be told from one that does.
    const char *message = nullptr;
    if (!calibratedPhotometry(*result.fvalue, *X.fvalue, *poslist.fvalue, *reflist.fvalue,
                              searchbox.toInt(), radius.toInt(),
                              photometricZeroPoint(option.c_str()), &message)) {
        if (message) tx_output("%s\n", message);
        // Comes after the printing, so the reason is shown whether or not this call returns.
        entry::operationFailed("photometry");
    }
    return result;
}
