// Function entry points that transform their first argument's array in
// place and return a value sharing it. The work is the built-ins' own: the
// array operations of Fits and the helpers of the image built-ins.
#include "entriesImageInPlace.h"

#include "Fits.h"
#include "argumentCheckers.h"
#include "entriesInPlace.h"
#include "entryResults.h"
#include "functionDispatcher.h"
#include "imageBuiltins.h"
#include "evaluator.h"
#include "raw3d.h"

using namespace entry;

namespace {

// The first argument's array; the checkers have let only arrays through,
// and a value without one changes nothing.
Fits *arrayOf(const davaveType &v) { return v.type == typeFits ? v.fvalue : nullptr; }

// Narrows a number to the single precision that shift, rotate and dpixcreate are given here. A
// float holds whole numbers exactly only up to 16777216, so 16777217 arrives as 16777216.
float real32(const davaveType &v) { return static_cast<float>(v.toDouble()); }

} // namespace

// The functions with a full body in this file keep one order: own, then the argument checker, then
// arrayOf, then the array operation. Option texts are not handed to the checker, so an unknown
// word is not refused there and ends in the default branch.
davaveType davaveFunction_shift(davaveType arg, davaveType sx, davaveType sy, txString option) {
    entry::own(arg);
    checkFunctionArguments(txString("shift"), arg, sx, sy);
    const davaveType result = sharing(arg);
    // Fetched after own and the checker have had arg, so it is the array arg holds when the work
    // starts. Fetching it earlier would rely on neither of them replacing that array.
    Fits *a = arrayOf(arg);
    if (!a) return result;
    // Both shifts must be whole to take this branch. With sx = 2 and sy = 0.5 both axes go through
    // the interpolating branch instead.
    if (sx.isInt() && sy.isInt()) {
        succeeded(wholePixelShift(*a, sx.toDouble(), sy.toDouble(), 0.0, option == "wrap"), "shift");
    } else {
        // "wrap" has no code of its own here: combined with a fractional shift it gives method 0,
        // so the result is linear and not cyclic.
        const int method = option == "poly3" ? 3 : option == "fft" ? 1 : 0;
        succeeded(a->shift(real32(sx), real32(sy), method), "shift");
    }
    return result;
}

// The shorter overloads only fill in defaults and forward. Ownership and checking stay in the
// four-argument form, so they happen once per call.
davaveType davaveFunction_rotate(davaveType X, davaveType angle) {
    return davaveFunction_rotate(X, angle, davaveType(-1.0), davaveType(-1.0));
}

davaveType davaveFunction_rotate(davaveType X, davaveType angle, davaveType xcen) {
    return davaveFunction_rotate(X, angle, xcen, davaveType(-1.0));
}

davaveType davaveFunction_rotate(davaveType X, davaveType angle, davaveType xcen, davaveType ycen) {
    entry::own(X);
    checkFunctionArguments(txString("rotate"), X, angle, xcen, ycen);
    if (Fits *a = arrayOf(X))
        succeeded(a->rotate(real32(angle), real32(xcen), real32(ycen), true), "rotate");
    return sharing(X);
}

// The direction follows from the data, so a second call on the same array transforms back. As
// neither direction is normalised, the values return multiplied by the element count: 1, 2, 3, 4
// comes back as 4, 8, 12, 16.
davaveType davaveFunction_fft(davaveType X) {
    entry::own(X);
    checkFunctionArguments(txString("fft"), X);
    if (Fits *a = arrayOf(X)) succeeded(a->fft(), "fft");
    return sharing(X);
}

// Applying this twice restores an axis of even length only. For n = 4 the shift is 2 and two of
// them make a full turn; for n = 5 it is 3, and two of them leave the data displaced by 6 - 5 = 1.
davaveType davaveFunction_reass(davaveType X) {
    entry::own(X);
    checkFunctionArguments(txString("reass"), X);
    if (Fits *a = arrayOf(X)) succeeded(a->reass(), "reass");
    return sharing(X);
}

davaveType davaveFunction_norm(davaveType X, txString option) {
    entry::own(X);
    checkFunctionArguments(txString("norm"), X);
    if (Fits *a = arrayOf(X)) succeeded(normalizeByOption(*a, option), "norm");
    return sharing(X);
}

// With low = 5 and high = 2 the lower bound wins: 1 and 3 become 5, while 7 stays 7.
davaveType davaveFunction_clip(davaveType X, davaveType low, davaveType high) {
    entry::own(X);
    checkFunctionArguments(txString("clip"), X, low, high);
    if (Fits *a = arrayOf(X)) succeeded(a->clip(low.toDouble(), high.toDouble()), "clip");
    return sharing(X);
}

// The opposite selection to the form without value: with low = 2, high = 5 and value = 0 a 3
// becomes 0 and a 7 stays, whereas plain clipping keeps the 3 and lowers the 7 to 5.
davaveType davaveFunction_clip(davaveType X, davaveType low, davaveType high, davaveType value) {
    entry::own(X);
    checkFunctionArguments(txString("clip"), X, low, high, value);
    if (Fits *a = arrayOf(X))
        succeeded(a->clip(low.toDouble(), high.toDouble(), value.toDouble()), "clip");
    return sharing(X);
}

davaveType davaveFunction_smooth(davaveType X, davaveType fwhm, txString option) {
    entry::own(X);
    checkFunctionArguments(txString("smooth"), X, fwhm);
    // The option bits of the built-in: /z 2, /x 4, /y 8 (else /xy).
    const int mask = option == "z" ? 2 : option == "x" ? 4 : option == "y" ? 8 : 0;
    // The mask carries at most one bit. Smoothing over both image axes is 0, not 4 + 8, and a text
    // such as "xy" gets there too because whole words are compared.
    if (Fits *a = arrayOf(X)) succeeded(smoothByOptions(*a, fwhm.toDouble(), mask), "smooth");
    return sharing(X);
}

davaveType davaveFunction_boxcar(davaveType X, davaveType width, txString option1, txString option2) {
    entry::own(X);
    checkFunctionArguments(txString("boxcar"), X, width);
    // The two texts are passed on unread, so their meaning and their free order are settled in
    // boxcarByOptions alone.
    if (Fits *a = arrayOf(X))
        succeeded(boxcarByOptions(*a, width.toInt(), option1, option2), "boxcar");
    return sharing(X);
}

davaveType davaveFunction_flip(davaveType X, davaveType axis) {
    entry::own(X);
    checkFunctionArguments(txString("flip"), X, axis);
    if (Fits *a = arrayOf(X)) succeeded(a->flip(axis.toInt()), "flip");
    return sharing(X);
}

davaveType davaveFunction_enlarge(davaveType X, davaveType scale) {
    return davaveFunction_enlarge(X, scale, davaveType(0));
}

davaveType davaveFunction_enlarge(davaveType X, davaveType scale, davaveType method) {
    entry::own(X);
    checkFunctionArguments(txString("enlarge"), X, scale, method);
    if (Fits *a = arrayOf(X)) {
        // The size test and the enlargement must be given the same converted factor, otherwise the
        // test would speak about another result. A factor of 3 turns 100 x 50 pixels into 300 x
        // 150.
        succeeded(enlargedSizeAllowed("enlarge", *a, scale.toInt()), "enlarge");
        succeeded(a->enlarge(scale.toInt(), method.toInt()), "enlarge");
    }
    return sharing(X);
}

davaveType davaveFunction_resize(davaveType arg, davaveType x, davaveType y) {
    entry::own(arg);
    checkFunctionArguments(txString("resize"), arg, x, y);
    if (Fits *a = arrayOf(arg)) {
        succeeded(resizedSizeAllowed("resize", *a, x.toInt(), y.toInt(), -1), "resize");
        // The -1 stands for the third axis, which keeps its length. Resizing 4 x 4 pixels to 6 x 3
        // drops row 4 and fills columns 5 and 6 with 0.
        succeeded(a->resize(x.toInt(), y.toInt(), -1), "resize");
    }
    return sharing(arg);
}

// Unlike resize this keeps the whole field: going from 100 x 100 to 50 x 50 gives a coarser image,
// not its corner.
davaveType davaveFunction_rebin(davaveType X, davaveType x1, davaveType x2) {
    entry::own(X);
    checkFunctionArguments(txString("rebin"), X, x1, x2);
    if (Fits *a = arrayOf(X)) {
        succeeded(rebinSizeAllowed("rebin", *a, x1.toInt(), x2.toInt(), -1), "rebin");
        succeeded(a->rebin(x1.toInt(), x2.toInt(), -1), "rebin");
    }
    return sharing(X);
}

// Blocks are summed, not averaged: with factor 2 a block of four ones becomes 4.
davaveType davaveFunction_shrink(davaveType X, davaveType factor) {
    entry::own(X);
    checkFunctionArguments(txString("shrink"), X, factor);
    if (Fits *a = arrayOf(X)) succeeded(a->shrink(factor.toInt()), "shrink");
    return sharing(X);
}

// With factor 2 and axis 1 a 4 x 4 image becomes 2 x 4, and two neighbouring ones become 2. The
// element type also differs from the form without an axis, which matters to callers that go on
// using the array.
davaveType davaveFunction_shrink(davaveType X, davaveType factor, davaveType axis) {
    entry::own(X);
    checkFunctionArguments(txString("shrink"), X, factor, axis);
    if (Fits *a = arrayOf(X)) succeeded(a->shrinkAxis(factor.toInt(), axis.toInt()), "shrink");
    return sharing(X);
}

// The target is pixel 3 for an axis of 4 and also for one of 5. For odd lengths this is not where
// reass puts the zero frequency: with n = 5 that lands on pixel 4.
davaveType davaveFunction_center(davaveType arg) {
    entry::own(arg);
    checkFunctionArguments(txString("center"), arg);
    if (Fits *a = arrayOf(arg)) succeeded(centerOnMaximum(*a), "center");
    return sharing(arg);
}

// X receives the correlation, so its former contents are gone afterwards; Y is only read, through
// a const pointer. Both must hold arrays, or X is returned as it is.
davaveType davaveFunction_correl(davaveType X, davaveType Y, txString option) {
    entry::own(X);
    checkFunctionArguments(txString("correl"), X, Y);
    Fits *a = arrayOf(X);
    const Fits *other = arrayOf(Y);
    if (a && other) {
        succeeded(correlateArrays(*a, *other, option == "real"), "correl");
    }
    return sharing(X);
}

davaveType davaveFunction_dpixcreate(davaveType X, davaveType threshold) {
    return davaveFunction_dpixcreate(X, threshold, davaveType(3), davaveType(3));
}

davaveType davaveFunction_dpixcreate(davaveType X, davaveType threshold, davaveType boxsize) {
    return davaveFunction_dpixcreate(X, threshold, boxsize, davaveType(3));
}

davaveType davaveFunction_dpixcreate(davaveType X, davaveType threshold, davaveType boxsize,
                                     davaveType npass) {
    entry::own(X);
    checkFunctionArguments(txString("dpixcreate"), X, threshold, boxsize, npass);
    if (Fits *a = arrayOf(X))
        succeeded(a->dpixcreate(real32(threshold), boxsize.toInt(), npass.toInt()), "dpixcreate");
    return sharing(X);
}

davaveType davaveFunction_dpixapply(davaveType X, davaveType dpl, txString option) {
    return davaveFunction_dpixapply(X, dpl, davaveType(1), option);
}

davaveType davaveFunction_dpixapply(davaveType X, davaveType dpl, davaveType boxsize, txString option) {
    entry::own(X);
    checkFunctionArguments(txString("dpixapply"), X, dpl, boxsize);
    // Made before the work so that the early return and both repair paths hand back the same
    // value.
    const davaveType result = sharing(X);
    Fits *a = arrayOf(X);
    const Fits *list = arrayOf(dpl);
    if (!a || !list) return result;
    // The interpolation is not an argument but is read from the variable at each call, so equal
    // arguments can give different repairs once that variable has changed.
    const int method = predefinedInteger(methodVariableRow);
    if (option != "vantrik") {
        succeeded(a->dpixapply(*list, method, boxsize.toInt()), "dpixapply");
    } else if (vantri_dpixapply(*a, *list, method, boxsize.toInt(), true) == VantriNotRearranged) {
        // Only the code VantriNotRearranged throws; any other return value of the cube repair goes
        // on to the normal return.
        throw davaveTypeException("dpixapply: Failed applying vantricube()\n");
    }
    return result;
}
