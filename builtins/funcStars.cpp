// Bodies of the built-in functions that find, refine and measure stars:
// find, centroids, maxima and photometry.
#include "Fits.h"
#include "davaveType.h"
#include "find.h"
#include "functionDispatcher.h"
#include "temporaries.h"
#include "txOutput.h"

namespace {

// Values of the option mask of maxima, compared as a whole and not bit by bit.
constexpr int32_t maximaCircle = 1, maximaBox = 2;

} // namespace

// The third argument is read as an integer without a type test, so it must arrive as one.
bool functionCentroids(builtinFunctionCall &call) {
    const Fits *image = call.value(0).fvalue;
    const Fits *positions = call.value(1).fvalue;
    if (!image || !positions) return invalidFunctionArgument(call);
    Fits *result = newTempFits();
    if (!centroids(*image, *result, *positions, call.value(2).lvalue)) return false;
    setArrayResult(call, result);
    return true;
}

bool functionMaxima(builtinFunctionCall &call) {
    const Fits *image = call.value(0).fvalue;
    const Fits *positions = call.value(1).fvalue;
    if (!image || !positions) return invalidFunctionArgument(call);
    Fits *result = newTempFits();
    const int32_t mask = call.optionMask;
    if (mask == 0 || mask == maximaCircle || mask == maximaBox) {
        // maxima works on the array it is given, so it gets a copy and the caller's positions stay
        // as they were.
        if (!result->copy(*positions)) return false;
        // The third argument is 1 for the box option; the circle option and no option both give 0.
        image->maxima(*result, call.value(2).lvalue, mask == maximaBox ? 1 : 0, 1.0);
    }
    setArrayResult(call, result);
    return true;
}

namespace {

// A two-element R4 array of the cuts.
Fits *cutsArray(float low, float high) {
    // Null tells functionFind that the array could not be created; it tests this before using
    // either pair of cuts.
    Fits *f = newTempFits();
    if (!f->create(2, 1, Fits::R4)) return nullptr;
    f->r4data[0] = low;
    f->r4data[1] = high;
    return f;
}

// The band options in table order: u b v r i j h k l m n.
const char *const photometryBands[] = {"u", "b", "v", "r", "i", "j", "h", "k", "l", "m", "n"};

} // namespace

bool functionFind(builtinFunctionCall &call) {
    const Fits &image = *call.values[0].fvalue;
    // Cuts left out of the call get defaults: -1 to 1 for roundlim and 0.2 to 1 for sharplim. Each
    // is an array of low and high, the same form in which the caller gives them.
    const Fits *roundlim = call.argumentCount > 3 ? call.values[3].fvalue : cutsArray(-1.0f, 1.0f);
    const Fits *sharplim = call.argumentCount > 4 ? call.values[4].fvalue : cutsArray(0.2f, 1.0f);
    if (!roundlim || !sharplim) return false;
    Fits *result = newTempFits();
    if (!find(image, *result, call.values[1].toDouble(), call.values[2].toDouble(), *roundlim,
              *sharplim, call.optionMask == 0))
        return false;
    setArrayResult(call, result);
    return true;
}

bool functionPhotometry(builtinFunctionCall &call) {
    const char *band = "";
    // Option bit b selects entry b of the table: mask 8 is 1 << 3 and gives "r". The bound 11 must
    // match the table's length. Several options together match no entry and leave band unchanged.
    for (int b = 0; b < 11; ++b)
        if (call.optionMask == (1 << b)) band = photometryBands[b];
    Fits *result = newTempFits();
    const char *message = nullptr;
    if (!calibratedPhotometry(*result, *call.values[0].fvalue, *call.values[1].fvalue,
                              *call.values[2].fvalue, call.values[3].toInt(),
                              call.values[4].toInt(), photometricZeroPoint(band), &message)) {
        // message stays null unless the photometry sets it, so a failure without a reason prints
        // nothing.
        if (message) tx_output("%s\n", message);
        return false;
    }
    setArrayResult(call, result);
    return true;
}
