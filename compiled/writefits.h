#pragma once
// The FITS output entry point of the compiled-code library, which the
// procedure dispatcher's writefits and the viewer's marker-mask save call
// too.
#include "davaveType.h"
#include "txString.h"

// Writes data to the FITS file named by the string fname:
// - a list: its first element, which must be an array, as the primary HDU
//   of a new file, then every further array element as an IMAGE extension,
//   in list order (other elements are skipped; the option is not looked
//   at);
// - an array: with the option exactly "ext" appended as an IMAGE extension
//   (a new file starts with a data-less primary HDU), else as the primary
//   HDU of a new file that replaces any file of that name.
// The arguments are checked against the registry row of writefits first
// (which throws davaveTypeException). Returns whether every write
// succeeded; each failure has printed its message. The arrays are turned
// big-endian in place while they are written, so the caller keeps others
// from reading them meanwhile.
bool writeFitsValue(davaveType fname, davaveType data, const txString &option);

// writeFitsValue with its result dropped: the writers report their own
// failures.
void davaveProcedure_writefits(davaveType fname, davaveType data, txString option = txString());
