// Bodies of the built-in functions that combine the planes of a cube, of a
// FITS cube file or of a list of FITS files: averages, extremes.
#include "cubeBuiltins.h"

#include "Fits.h"
#include "cubeStats.h"
#include "davaveType.h"
#include "functionDispatcher.h"
#include "temporaries.h"
#include "txString.h"
#include "txStringList.h"

bool averagePlanesOf(const davaveType &x, Fits &result, int32_t first, int32_t last) {
    switch (x.type) {
    case typeFits: return x.fvalue && cube_avg(*x.fvalue, result, first, last);
    case typeFitsFile: return x.ffvalue && cube_avg_file(x.ffvalue->c_str(), result, first, last);
    case typeStrarr: return x.arrvalue && averageFitsFiles(result, *x.arrvalue);
    default: return false;
    }
}

bool averagePlanesIgnoring(const davaveType &x, Fits &result, double reject) {
    switch (x.type) {
    case typeFits: return x.fvalue && cube_avg_ignore(*x.fvalue, result, reject);
    case typeFitsFile:
        return x.ffvalue && cube_avg_file_ignore(x.ffvalue->c_str(), result, reject);
    case typeStrarr: return x.arrvalue && averageFitsFiles(result, *x.arrvalue);
    default: return false;
    }
}

namespace {

// Runs op on a new temporary array that becomes the result, or is released
// when op fails.
template <typename Op> bool intoNewArray(builtinFunctionCall &call, Op &&op) {
    Fits *array = newTempFits();
    if (!op(*array)) {
        freeTempFits(array);
        return false;
    }
    setArrayResult(call, array);
    return true;
}

} // namespace

bool functionCubeavg(builtinFunctionCall &call) {
    const davaveType x(call.value(0));
    if (x.type == typeFits && !x.fvalue) return invalidFunctionArgument(call);
    if (call.argumentCount == 2) {
        // A string array takes its second argument as a plane number, which
        // the file average does not use.
        const double reject = davaveType(call.value(1)).toDouble();
        return intoNewArray(call, [&](Fits &r) { return averagePlanesIgnoring(x, r, reject); });
    }
    const int32_t first = call.argumentCount > 2 ? davaveType(call.value(1)).toInt() : 1;
    const int32_t last = call.argumentCount > 2 ? davaveType(call.value(2)).toInt() : 0;
    return intoNewArray(call, [&](Fits &r) { return averagePlanesOf(x, r, first, last); });
}

bool functionCubeminimum(builtinFunctionCall &call) {
    const Fits *cube = call.value(0).fvalue;
    if (call.value(0).type != typeFits || !cube) return invalidFunctionArgument(call);
    return intoNewArray(call, [&](Fits &r) { return r.cubeMinimum(*cube); });
}

bool functionCubemaximum(builtinFunctionCall &call) {
    const Fits *cube = call.value(0).fvalue;
    if (call.value(0).type != typeFits || !cube) return invalidFunctionArgument(call);
    return intoNewArray(call, [&](Fits &r) { return r.cubeMaximum(*cube); });
}
