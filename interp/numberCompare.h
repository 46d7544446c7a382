#pragma once
// The relational operator codes on two values of one C type.
#include <cstdint>

#include "davaveTokens.h"

// '<', '>', EQ, NE, GE, LE as C compares (with a NaN only NE holds); false
// for any other code.
template <typename T> inline bool compareNumbers(int32_t code, const T &a, const T &b) {
    switch (code) {
    case '<':
        return a < b;
    case '>':
        return a > b;
    case EQ:
        return a == b;
    case NE:
        return a != b;
    case GE:
        return a >= b;
    case LE:
        return a <= b;
    default:
        return false;
    }
}
