// Bodies of the shift-and-add built-ins: plain, statistics, selection and
// selected sums, and the weighted shift-and-add of speckle frames.
#include "ssaBuiltins.h"

#include "cubeBuiltins.h"

#include <cmath>

#include "Fits.h"
#include "davaveType.h"
#include "functionDispatcher.h"
#include "integerArguments.h"
#include "temporaries.h"
#include "txString.h"
#include "txStringList.h"

// Gives null for a value of another type, so a number standing in the place of a frame argument is
// passed on as no frame.
const Fits *optionalArray(const davaveType &v) {
    return v.type == typeFits ? v.fvalue : nullptr;
}

// Chooses the shift-and-add by the type of x: one FITS file, a list of strings or a cube in
// memory. resize reaches the list form only; the other two ignore it. An argument of another type
// fails.
bool shiftAndAddOf(const davaveType &x, Fits &result, int xcenter, int ycenter, int method,
                   const Fits *sky, const Fits *flat, const Fits *dpl, const Fits *mask,
                   bool resize) {
    switch (x.type) {
    case typeFitsFile:
        // The null test must come first: a missing file name gives false instead of being
        // dereferenced.
        return x.ffvalue &&
               result.ssaFile(x.ffvalue->c_str(), xcenter, ycenter, method, sky, flat, dpl, mask);
    case typeStrarr:
        return x.arrvalue &&
               result.qssa(*x.arrvalue, xcenter, ycenter, method, sky, flat, dpl, mask, resize);
    case typeFits:
        if (!x.fvalue) return false;
        // This form hands back no status, so a cube that is present counts as success.
        result.ssaCube(*x.fvalue, xcenter, ycenter, method, sky, flat, dpl, mask);
        return true;
    default:
        return false;
    }
}

namespace {

// The value of the 0-based (x, y) of a table, 0 outside it.
double tableValue(const Fits &t, txint64 x, txint64 y) {
    // A missing column reads as 0 instead of reaching outside the data. In a table of five
    // columns, column 5 gives 0 and so passes an upper limit of 0 or more.
    if (x < 0 || y < 0 || x >= t.naxis[1] || y >= t.axisLength(2)) return 0.0;
    return t.valueAt(t.pixelIndex(x, y, 0));
}

davaveType argument(const builtinFunctionCall &call, int p) { return davaveType(call.value(p)); }

// A centre, count or method of argument p (0-based) through the one check:
// finite and within +-2^30, so that the frame arithmetic cannot overflow.
bool intArgument(const builtinFunctionCall &call, int p, int32_t *out) {
    // wholeArgumentOf gets the position counted from 1: p = 2 is passed as 3.
    return wholeArgumentOf(call.name, p + 1, call.value(p), -pixelPositionLimit, pixelPositionLimit,
                           out);
}

// A count (speckles, a smoothing width): 0 .. 2^30.
bool countArgument(const builtinFunctionCall &call, int p, int32_t *out) {
    // Unlike intArgument this refuses negative values, since the lower bound is 0.
    return wholeArgumentOf(call.name, p + 1, call.value(p), 0, pixelPositionLimit, out);
}

const Fits *arrayAt(const builtinFunctionCall &call, int p) {
    return optionalArray(argument(call, p));
}

// The pointer refers to text that the argument holds, so use it only while the arguments of the
// call exist. Null means that p is no file or has no name.
const char *fileAt(const builtinFunctionCall &call, int p) {
    const conValue &v = call.value(p);
    return v.type == typeFitsFile && v.ffvalue ? v.ffvalue->c_str() : nullptr;
}

// wsa, swsa and wsastat from argument `from` on (the one after X, or after
// FLAGS).
bool weighted(builtinFunctionCall &call, int from, const Fits *flags, bool counts) {
    // The positions are offsets from `from`, so both argument layouts share this code. With from =
    // 1 the centre is at 1 and 2, the threshold at 3, the counts at 4 and 5 and the four frames at
    // 6 to 9; with from = 2 each stands one place later.
    const char *name = fileAt(call, 0);
    if (!name) return invalidFunctionArgument(call);
    int32_t xc = 0, yc = 0, speckles = 0, smoothing = 0;
    if (!intArgument(call, from, &xc) || !intArgument(call, from + 1, &yc)) return false;
    // The threshold has no range check, unlike the whole-number arguments around it, and is
    // narrowed to float.
    const float threshold = static_cast<float>(argument(call, from + 2).toDouble());
    // A negative count of speckles asks for none, as before; the smoothing
    // width must not be negative.
    if (!intArgument(call, from + 3, &speckles) || !countArgument(call, from + 4, &smoothing))
        return false;
    const Fits *sky = arrayAt(call, from + 5), *flat = arrayAt(call, from + 6);
    const Fits *dpl = arrayAt(call, from + 7), *mask = arrayAt(call, from + 8);
    // bigmask is the one argument that may be left out here: for from = 1 it is read when the call
    // has at least 11 arguments. The frames before it are read without a count test.
    const Fits *bigmask = call.argumentCount > from + 9 ? arrayAt(call, from + 9) : nullptr;
    // counts selects wsastat over wsa; both get the same arguments, and flags is null except for
    // swsa.
    return intoNewArray(call, [&](Fits &r) {
        return counts ? r.wsastat(name, xc, yc, threshold, speckles, smoothing, sky, flat, dpl,
                                  mask, bigmask, flags)
                      : r.wsa(name, xc, yc, threshold, speckles, smoothing, sky, flat, dpl, mask,
                              bigmask, flags);
    });
}

} // namespace

// Clears the flag in column 7 of each row that breaks a limit. A row that passes keeps the flag it
// had, so a second selection can remove more frames but not bring one back. setValue is given
// column and row counted from 1, tableValue from 0.
void selectSsaFrames(Fits &table, double maxshift, double minmin, double minmax,
                     double minflux, double maxfwhm) {
    const txint64 rows = table.axisLength(2);
    for (txint64 r = 0; r < rows; ++r) {
        // Columns 0 and 1 are taken as a shift whose length is compared: 3 and 4 give 5, which
        // passes maxshift = 5 and fails 4.9. The comparisons are strict, so a value equal to its
        // limit passes.
        const double xs = tableValue(table, 0, r), ys = tableValue(table, 1, r);
        if (std::sqrt(xs * xs + ys * ys) > maxshift || tableValue(table, 2, r) < minmin ||
            tableValue(table, 3, r) < minmax || tableValue(table, 4, r) < minflux ||
            tableValue(table, 5, r) > maxfwhm)
            table.setValue(0.0, 7, static_cast<int>(r + 1), 1);
    }
}

// The first argument may be a file, a list or a cube, so its type is left to shiftAndAddOf to
// judge. The order after it is xc, yc, sky, flat, dpl, mask, method.
bool functionSsa(builtinFunctionCall &call) {
    const davaveType x = argument(call, 0);
    int32_t xc = 0, yc = 0, method = 0;
    if (!intArgument(call, 1, &xc) || !intArgument(call, 2, &yc)) return false;
    // method is the eighth argument and optional; it stays 0 in a shorter call.
    if (call.argumentCount > 7 && !intArgument(call, 7, &method)) return false;
    const Fits *sky = arrayAt(call, 3), *flat = arrayAt(call, 4);
    const Fits *dpl = arrayAt(call, 5), *mask = arrayAt(call, 6);
    const bool resize = call.optionMask == 1;
    return intoNewArray(call, [&](Fits &r) {
        return shiftAndAddOf(x, r, xc, yc, method, sky, flat, dpl, mask, resize);
    });
}

// Takes the same argument order as functionSsa, but only a FITS file as the first argument.
bool functionSsastat(builtinFunctionCall &call) {
    const char *name = fileAt(call, 0);
    if (!name) return invalidFunctionArgument(call);
    int32_t xc = 0, yc = 0, method = 0;
    if (!intArgument(call, 1, &xc) || !intArgument(call, 2, &yc)) return false;
    if (call.argumentCount > 7 && !intArgument(call, 7, &method)) return false;
    const Fits *sky = arrayAt(call, 3), *flat = arrayAt(call, 4);
    const Fits *dpl = arrayAt(call, 5), *mask = arrayAt(call, 6);
    return intoNewArray(
        call, [&](Fits &r) { return r.ssastat(name, xc, yc, method, sky, flat, dpl, mask); });
}

// Takes no centre: the table stands second, so the frames start at position 2 and the optional
// method is at 6.
bool functionSssa(builtinFunctionCall &call) {
    const char *name = fileAt(call, 0);
    const Fits *table = arrayAt(call, 1);
    if (!name || !table) return invalidFunctionArgument(call);
    int32_t method = 0;
    if (call.argumentCount > 6 && !intArgument(call, 6, &method)) return false;
    const Fits *sky = arrayAt(call, 2), *flat = arrayAt(call, 3);
    const Fits *dpl = arrayAt(call, 4), *mask = arrayAt(call, 5);
    return intoNewArray(call, [&](Fits &r) {
        // sssa is given a copy, so it does not work on the array that the argument holds.
        const Fits stats(*table);
        return r.sssa(name, stats, method, sky, flat, dpl, mask);
    });
}

bool functionSsaselect(builtinFunctionCall &call) {
    // The working array is the argument itself only when that is an unshared temporary, so marking
    // rows does not change a table held in a variable.
    Fits *table = workingArray(call, 0);
    if (!table) return false;
    selectSsaFrames(*table, argument(call, 1).toDouble(), argument(call, 2).toDouble(),
                    argument(call, 3).toDouble(), argument(call, 4).toDouble(),
                    argument(call, 5).toDouble());
    setArrayResult(call, table);
    return true;
}

bool functionWsa(builtinFunctionCall &call) { return weighted(call, 1, nullptr, false); }

bool functionSwsa(builtinFunctionCall &call) {
    const Fits *flags = arrayAt(call, 1);
    // A missing table must fail here: weighted takes null flags as the plain wsa, which would sum
    // without the selection.
    if (!flags) return invalidFunctionArgument(call);
    return weighted(call, 2, flags, false);
}

bool functionWsastat(builtinFunctionCall &call) { return weighted(call, 1, nullptr, true); }
