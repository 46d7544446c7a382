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

#include "davaveNodes.h"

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
