// Entry points that measure images: psf, histogram and meandev.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include <cmath>

#include "Fits.h"
#include "cubeBuiltins.h"
#include "entryResults.h"
#include "functionDispatcher.h"
#include "temporaries.h"
#include "txOutput.h"

namespace {

// Measures images for compiled code. The entry points check their arguments, borrow the image
// inside X by reference, let a library routine do the counting or averaging, and hand back a new
// array or a real. The shorter histogram forms add one default each and call the next longer one,
// so the full set of arguments is checked in the longest form alone.
const Fits &arrayOf(const davaveType &v, const char *name) {
    if (!entry::isArray(v)) entry::wrongType(name);
    return *v.fvalue;
}

// The combination code of pointSpreadFunction for an option text.
int psfCombination(const txString &option) {
    // The text picks one of four codes. An unknown text is not refused here: it becomes 0, which
    // psf passes on like the others.
    if (option == "" || option == "median") return 1;
    if (option == "average") return 2;
    if (option == "minimum") return 4;
    if (option == "maximum") return 8;
    return 0;
}

// An argument for a default the longest form then checks: the value read
// from X, or a number when X is no array (the check refuses X itself).
davaveType fromArray(const davaveType &X, double (Fits::*query)() const) {
    return davaveType(entry::isArray(X) ? (X.fvalue->*query)() : 0.0);
}

} // namespace

davaveType davaveFunction_psf(davaveType X, davaveType positions, txString option) {
    checkFunctionArguments(txString("psf"), X);
    const Fits &image = arrayOf(X, "psf");
    davaveType result = newArrayResult();
    // A named empty image, so that both branches of the choice below are lvalues and the positions
    // array is bound by reference, not copied.
    const Fits none;
    entry::succeeded(pointSpreadFunction(*result.fvalue, image, entry::isArray(positions) ? *positions.fvalue : none,
                                         psfCombination(option)),
                     "psf");
    return result;
}

davaveType davaveFunction_histogram(davaveType X, davaveType min, davaveType max,
                                    davaveType binsize, txString option) {
    checkFunctionArguments(txString("histogram"), X, min, max, binsize);
    const Fits &source = arrayOf(X, "histogram");
    davaveType result = newArrayResult();
    const double low = min.toDouble(), high = max.toDouble(), bin = binsize.toDouble();
    // The limits are tested before the option is looked at, so unusable ones are reported even
    // when the option asks for no counts.
    if (!histogramLimitsUsable(low, high, bin)) entry::operationFailed("histogram");
    // There is no final else: with another option neither routine runs and the result stays as
    // newArrayResult made it.
    if (option == "")
        entry::succeeded(histogram(*result.fvalue, source, low, high, bin), "histogram");
    else if (option == "reverse")
        entry::succeeded(histogramReverseIndices(*result.fvalue, source, low, high, bin), "histogram");
    return result;
}

davaveType davaveFunction_histogram(davaveType X, davaveType min, davaveType max,
                                    txString option) {
    return davaveFunction_histogram(X, min, max, davaveType(1.0), option);
}

davaveType davaveFunction_histogram(davaveType X, davaveType min, txString option) {
    return davaveFunction_histogram(X, min, fromArray(X, &Fits::getFiniteMax), option);
}

davaveType davaveFunction_histogram(davaveType X, txString option) {
    // For finite values from 2 to 9, histogram(X) reaches the longest form as min 2, max 9,
    // binsize 1.0.
    return davaveFunction_histogram(X, fromArray(X, &Fits::getFiniteMin), option);
}

davaveType davaveFunction_meandev(davaveType X) {
    checkFunctionArguments(txString("meandev"), X);
    return davaveType(arrayOf(X, "meandev").getMeanDev());
}

davaveType davaveFunction_meandev(davaveType X, davaveType omit) {
    checkFunctionArguments(txString("meandev"), X, omit);
    return davaveType(arrayOf(X, "meandev").getMeanDevIgnoring(omit.toDouble()));
}
