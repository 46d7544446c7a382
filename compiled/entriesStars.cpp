// Entry points that refine star positions: centroids and maxima.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include "Fits.h"
#include "temporaries.h"

davaveType davaveFunction_centroids(davaveType X, davaveType positions, davaveType radius) {
    checkFunctionArguments(txString("centroids"), X, positions, radius);
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    if (X.fvalue && positions.fvalue)
        centroids(*X.fvalue, *result.fvalue, *positions.fvalue, radius.toInt());
    return result;
}

davaveType davaveFunction_maxima(davaveType X, davaveType positions, davaveType radius,
                                 txString option) {
    checkFunctionArguments(txString("maxima"), X, positions, radius);
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    if (!positions.fvalue || !result.fvalue->copy(*positions.fvalue))
        throw davaveTypeException("maxima: Failed copying, not enough memory?\n");
    if (!X.fvalue) return result;
    if (option == "" || option == "circle")
        X.fvalue->maxima(*result.fvalue, radius.toInt(), 0, 1.0);
    else if (option == "box")
        X.fvalue->maxima(*result.fvalue, radius.toInt(), 1, 1.0);
    return result;
}
