// Bodies of the procedures that transform the array of the variable named
// as their first argument in place (flip, resize, box filters). The frame
// holds the write side of the data lock around each of them, so a viewer
// reading the array never sees it half changed.
#include "Fits.h"
#include "procedureDispatcher.h"

bool procedureFlip(procedureArguments &args) {
    Fits *array = args.A(1);
    if (!array) return true;
    return array->flip(args.N(2));
}

bool procedureResize(procedureArguments &args) {
    Fits *array = args.A(1);
    if (!array) return true;
    return array->resize(args.N(2), args.N(3), args.count >= 4 ? args.N(4) : -1);
}
