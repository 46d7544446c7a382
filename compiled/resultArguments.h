#pragma once
// Result arguments of the entry points: a value that holds nothing yet
// passes the argument checker as an integer, and the results that are
// stored into it.
#include "davaveType.h"

inline davaveType &typedResult(davaveType &v) {
    if (v.type == typeUnknown) v = 0;
    return v;
}

inline void storeRealResult(davaveType &v, double x) {
    v.type = typeDbl;
    v.dvalue = x;
}

inline void storeIntegerResult(davaveType &v, int x) {
    v.type = typeCon;
    v.lvalue = x;
}
