#pragma once
// Loops of translated Davave scripts over plain numbers. A loop whose
// condition, step and body use only numeric variables, numeric literals,
// + - * /, comparisons, && || ! and single elements of arrays read by one
// subscript gets a form on C++ numbers (davaveNative.h) in front of its
// general form; every other loop is written as before.
#include "txString.h"

// The C++ text of a for loop: init, condition and step as the grammar
// wrote them (without the pass end), and the body statement.
txString forLoopText(const txString &init, const txString &condition, const txString &step,
                     const txString &body);
// The C++ text of a counting loop, for variable = start, limit (init is the
// assignment of the start).
txString countingLoopText(const txString &init, const txString &variable, const txString &limit,
                          const txString &body);
// The C++ text of a while loop.
txString whileLoopText(const txString &condition, const txString &body);
