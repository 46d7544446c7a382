// Entry points that transform whole arrays (collapse, magnify, convolve,
// invert, transpose, cblank, bezier, bezier1d) and draw the quickgauss and
// moffat model images. The routines are the built-ins' own.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include <string>

#include "Fits.h"
#include "collapse.h"
#include "entryResults.h"
#include "imageBuiltins.h"
#include "temporaries.h"

namespace {

// The reference leads to the payload the value itself points to, not to a copy, so a write through
// it changes that array. The dereference relies on wrongType not returning when isArray turns the
// value down.
Fits &arrayOf(const davaveType &v, const char *name) {
    if (!entry::isArray(v)) entry::wrongType(name);
    return *v.fvalue;
}

// A number of a model: integers and reals by value, a complex number by
// its real part.
float modelNumber(const davaveType &v) {
    // The imaginary part is dropped, so 3+4i counts as 3. Narrowing to float keeps about seven
    // digits: 16777217 becomes 16777216.
    if (entry::isComplex(v)) return static_cast<float>(v.cvalue->real());
    return static_cast<float>(v.toDouble());
}

// A new temporary image of naxis1 x naxis2 drawn by draw(image, n1, n2).
template <typename Draw>
davaveType modelImage(const char *name, const davaveType &naxis1, const davaveType &naxis2,
                      Draw draw) {
    // Both sizes are converted and tested before the temporary is made, and draw gets the same two
    // integers that were tested. Draw has finished when this method returns, which is why callers
    // may pass a lambda that captures their locals by reference.
    const int n1 = naxis1.toInt(), n2 = naxis2.toInt();
    requireModelImageSize(name, n1, n2);
    davaveType result = newArrayResult();
    draw(*result.fvalue, n1, n2);
    return result;
}

} // namespace

davaveType davaveFunction_collapse(davaveType image, davaveType axis) {
    checkFunctionArguments(txString("collapse"), image, axis);
    // The input is read through a const reference and the total goes into a separate new array, so
    // there is no call of own here, unlike in the functions that change their argument and return
    // it.
    const Fits &input = arrayOf(image, "collapse");
    davaveType result = newArrayResult();
    entry::succeeded(collapse_total(*result.fvalue, input, axis.toInt()), "collapse");
    return result;
}

davaveType davaveFunction_magnify(davaveType image, davaveType scale) {
    entry::own(image);
    checkFunctionArguments(txString("magnify"), image, scale);
    // The reference is taken after own and the argument check, so it names the payload that image
    // holds from then on. The same payload is enlarged below and handed back by sharing.
    Fits &a = arrayOf(image, "magnify");
    // The size is tested with the very integer that enlarge receives next; testing after the call
    // would come too late to prevent an oversized allocation.
    entry::succeeded(enlargedSizeAllowed("magnify", a, scale.toInt()), "magnify");
    // The method code is fixed at 2 here, while the enlarge procedure lets its caller choose and
    // falls back to 0.
    entry::succeeded(a.enlarge(scale.toInt(), 2), "magnify");
    return entry::sharing(image);
}

davaveType davaveFunction_magnify(davaveType image, davaveType scale, davaveType fwhm) {
    entry::own(image);
    checkFunctionArguments(txString("magnify"), image, scale, fwhm);
    Fits &a = arrayOf(image, "magnify");
    entry::succeeded(enlargedSizeAllowed("magnify", a, scale.toInt()), "magnify");
    // The && keeps the order: smooth works on the already enlarged image and is skipped when
    // enlarge returns false. Either failure reaches succeeded as the same false.
    entry::succeeded(a.enlarge(scale.toInt(), 2) && a.smooth(fwhm.toDouble(), false), "magnify");
    return entry::sharing(image);
}

davaveType davaveFunction_convolve(davaveType a, davaveType b) {
    entry::own(a);
    checkFunctionArguments(txString("convolve"), a, b);
    // Both operands pass through arrayOf before convolve starts, so a second argument that is no
    // array is refused while the first is still unchanged. The result replaces the first operand's
    // data.
    entry::succeeded(arrayOf(a, "convolve").convolve(arrayOf(b, "convolve")), "convolve");
    return entry::sharing(a);
}

davaveType davaveFunction_invert(davaveType X) {
    entry::own(X);
    checkFunctionArguments(txString("invert"), X);
    entry::succeeded(arrayOf(X, "invert").invert(), "invert");
    return entry::sharing(X);
}

davaveType davaveFunction_transpose(davaveType X) {
    entry::own(X);
    checkFunctionArguments(txString("transpose"), X);
    transposeImage(arrayOf(X, "transpose"));
    return entry::sharing(X);
}

davaveType davaveFunction_cblank(davaveType ARRAY, davaveType val) {
    entry::own(ARRAY);
    checkFunctionArguments(txString("cblank"), ARRAY, val);
    arrayOf(ARRAY, "cblank").cblank(val.toDouble());
    return entry::sharing(ARRAY);
}

davaveType davaveFunction_cblank(davaveType ARRAY) {
    return davaveFunction_cblank(ARRAY, davaveType(0.0));
}

davaveType davaveFunction_bezier(davaveType X, davaveType val) {
    checkFunctionArguments(txString("bezier"), X, val);
    const Fits &source = arrayOf(X, "bezier");
    // The curve is written to a new array while source stays const, so the caller's data can be
    // read throughout the computation.
    davaveType result = newArrayResult();
    entry::succeeded(source.bezier(*result.fvalue, val.toInt()), "bezier");
    return result;
}

davaveType davaveFunction_bezier(davaveType X) { return davaveFunction_bezier(X, davaveType(1)); }

davaveType davaveFunction_bezier1d(davaveType X, davaveType Y) {
    checkFunctionArguments(txString("bezier1d"), X, Y);
    const Fits &data = arrayOf(X, "bezier1d"), &mask = arrayOf(Y, "bezier1d");
    davaveType result = newArrayResult();
    entry::succeeded(bezier1dMasked(*result.fvalue, data, mask), "bezier1d");
    return result;
}

davaveType davaveFunction_quickgauss(davaveType X, davaveType Y, davaveType FWHM,
                                     davaveType speed, davaveType naxis1, davaveType naxis2) {
    checkFunctionArguments(txString("quickgauss"), X, Y, FWHM, speed);
    // The model's numbers are turned into floats before any image exists; the two axis sizes are
    // left to modelImage, which tests them.
    const float x = modelNumber(X), y = modelNumber(Y), fwhm = modelNumber(FWHM);
    const int s = speed.toInt();
    return modelImage("quickgauss", naxis1, naxis2, [&](Fits &image, int n1, int n2) {
        image.quickgauss(n1, n2, x, y, fwhm, s);
    });
}

davaveType davaveFunction_moffat(davaveType X, davaveType Y, davaveType power, davaveType fwhm1,
                                 davaveType fwhm2, davaveType angle, davaveType naxis1,
                                 davaveType naxis2) {
    checkFunctionArguments(txString("moffat"), X);
    const float x = modelNumber(X), y = modelNumber(Y), p = modelNumber(power);
    const float w1 = modelNumber(fwhm1), w2 = modelNumber(fwhm2), turn = modelNumber(angle);
    return modelImage("moffat", naxis1, naxis2, [&](Fits &image, int n1, int n2) {
        image.moffat(n1, n2, x, y, p, w1, w2, turn);
    });
}

davaveType davaveFunction_moffat(davaveType X, davaveType Y, davaveType power, davaveType fwhm1,
                                 davaveType fwhm2, davaveType naxis1, davaveType naxis2) {
    return davaveFunction_moffat(X, Y, power, fwhm1, fwhm2, davaveType(0.0), naxis1, naxis2);
}

davaveType davaveFunction_moffat(davaveType X, davaveType Y, davaveType power, davaveType fwhm1,
                                 davaveType naxis1, davaveType naxis2) {
    // The second width goes on as -1 and the angle as 0. Nothing here replaces the -1 by the first
    // width: Fits::moffat receives it as it stands.
    return davaveFunction_moffat(X, Y, power, fwhm1, davaveType(-1.0), davaveType(0.0), naxis1,
                                 naxis2);
}
