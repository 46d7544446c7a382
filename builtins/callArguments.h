#pragma once
// Reading the evaluated arguments of a built-in function call by position
// (0-based): an array, a number as a double, a number truncated to an int;
// and a new temporary array as the call's result.
#include "Fits.h"
#include "functionDispatcher.h"
#include "temporaries.h"

// The array of argument p, or null for another type.
inline const Fits *arrayArgumentAt(const builtinFunctionCall &call, int p) {
    const conValue &v = call.value(p);
    return v.type == typeFits ? v.fvalue : nullptr;
}

// An integer or real argument as a double; fallback when absent or of
// another type (a complex number, say).
inline double realArgumentAt(const builtinFunctionCall &call, int p, double fallback) {
    if (p >= call.argumentCount) return fallback;
    const conValue &v = call.value(p);
    if (v.type == typeCon) return static_cast<double>(v.lvalue);
    if (v.type == typeDbl) return v.dvalue;
    return fallback;
}

// A number truncated toward zero; fallback when absent, of another type or
// outside the int range.
inline int integerArgumentAt(const builtinFunctionCall &call, int p, int fallback) {
    if (p >= call.argumentCount) return fallback;
    const conValue &v = call.value(p);
    if (v.type == typeCon) return v.lvalue;
    if (v.type != typeDbl || !(v.dvalue > -2147483648.0 && v.dvalue < 2147483648.0)) return fallback;
    return static_cast<int>(v.dvalue);
}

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
