#pragma once
// Square-bracket subscripts: the read of a part of a value (SUBSET) and the
// statements that change a part of a variable in place (SUBSETASSIGN, the
// compound forms and ++ / -- on a subset). The evaluator reaches them
// through evaluateSubsetNode (evaluator.h).
//
// Bounds written in brackets follow the language's index base (indexBase,
// set by fortrannotation, cnotation and setindexbase); after normalisation
// every bound counts from 1, as the array library expects. Index arrays
// (the result of where) hold 1-based flat positions whatever the base.
#include <cstdint>
#include <vector>

// The index base of subscripts: 1 at start (fortrannotation), 0 after
// cnotation, any integer after setindexbase. Read and written on the
// interpreter thread only.
extern int32_t indexBase;

#include <cmath>

#include "davaveNodes.h"
#include "txTypes.h"

// A bound beyond the 32-bit range (or NaN) is pinned to its end, where every
// range check refuses it.
inline int32_t pinToInt32(double d) {
    if (std::isnan(d) || d <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (d >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(d);
}
inline int32_t pinToInt32(txint64 n) {
    return n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// What is added to a written bound to count it from 1: 0 in Fortran
// notation, 1 in C notation, 1 - base for any other base.
inline double baseShift() { return 1.0 - static_cast<double>(indexBase); }

// A number written as a bound, truncated toward zero and counted from 1
// (integers are shifted exactly as reals are).
inline int32_t truncatedBound(int32_t n) {
    return pinToInt32(static_cast<double>(n) + baseShift());
}
inline int32_t truncatedBound(double d) { return pinToInt32(std::trunc(d) + baseShift()); }

// Evaluates and normalises the bounds of a subscript of `value`; `node` is
// the operator node whose second operand is the bracket list. On success
// bounds holds one record per entry, lower and upper bound of each pair in
// turn, each an integer counted from 1 (typeCon):
//   - a number is truncated toward zero and shifted by the index base;
//   - an empty lower bound is 1; an empty upper bound after a present lower
//     bound equals it; an empty pair is the whole extent (the element count
//     for an array with one pair, else that pair's axis length; the length
//     of a string, the count of a string array or list, 1 for a number).
// Returns the number of entries, or 1 when an entry is an index array,
// which is then bounds[0] (typeFits); 0 after a message.
int subscriptValue(const conValue &value, parseNode *node, std::vector<conValue> &bounds);
