// Bodies of the procedures that transform the array of the variable named
// as their first argument in place (flip, resize, box filters). The frame
// holds the write side of the data lock around each of them, so a viewer
// reading the array never sees it half changed.
#include "Fits.h"
#include "functionDispatcher.h"
#include "procedureDispatcher.h"

namespace {

// Options of boxcar: average, minimum, maximum, median, xy, x, y, z.
constexpr int32_t boxcarMinimum = 1 << 1;
constexpr int32_t boxcarMaximum = 1 << 2;
constexpr int32_t boxcarMedian = 1 << 3;
constexpr int32_t boxcarX = 1 << 5;
constexpr int32_t boxcarY = 1 << 6;
constexpr int32_t boxcarZ = 1 << 7;

} // namespace

bool procedureFlip(procedureArguments &args) {
    Fits *array = args.A(1);
    if (!array) return true;
    return array->flip(args.N(2));
}

bool procedureResize(procedureArguments &args) {
    Fits *array = args.A(1);
    if (!array) return true;
    const int n3 = args.count >= 4 ? args.N(4) : -1;
    if (!resizedSizeAllowed(args.name(), *array, args.N(2), args.N(3), n3)) return false;
    return array->resize(args.N(2), args.N(3), n3);
}

bool procedureBoxcar(procedureArguments &args) {
    Fits *array = args.A(1);
    if (!array) return true;
    const int32_t options = args.optionMask;
    const int method = options & boxcarMinimum   ? 1
                       : options & boxcarMaximum ? 2
                       : options & boxcarMedian  ? 3
                                                 : 0;
    const int axes = options & boxcarX ? 1 : options & boxcarY ? 2 : options & boxcarZ ? 3 : 0;
    return array->boxcar(args.N(2), method, axes);
}
