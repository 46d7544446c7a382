#pragma once
// The one way in which GUI code stores an array into an interpreter
// variable (the cube spectrum panel's extracted spectrum).
#include <QString>

class Fits;

// Stores a deep copy of data in the variable of that name (created when
// missing) as an array value, under the write side of the data lock, and
// returns the variable's index. The array the variable held before is not
// freed (display buffers may still share it). No davaveVar is emitted.
// When the copy cannot be made the variable is left as it was and the
// result is -1. The copy is handed to the interpreter, whose next sweep of
// temporaries takes it over (adoptStoredArrays).
int setFitsVariable(const QString &name, const Fits &data);

// On the interpreter thread: registers the arrays that setFitsVariable
// stored since the last call as temporaries, so that the sweep frees each
// once nothing holds it any more.
void adoptStoredArrays();
