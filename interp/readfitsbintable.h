#pragma once
// Columns of FITS table extensions (BINTABLE and ASCII TABLE) as
// interpreter values. The built-ins readfitsbintable, readfitsextension and
// readfitsall, the value lists and the compiled-code library's entry points
// all read tables through these.
#include "davaveType.h"

// Reads table extension ext (a number, or a string matched against
// EXTNAME) of the file named by the string value fname. col is a column
// number, or a string matched against TTYPEn. Column 0 of a table of
// several columns gives a new temporary list (typeTxArr) of every readable
// column; one column gives a new temporary array or string array; a column
// of another type gives an empty value. Failures throw davaveTypeException
// with a message that begins with the caller's name ("readfitsbintable: "). The arguments are not
// checked against the built-in's type masks; callers that take them from a user do that first.
davaveType readFitsTableValue(davaveType fname, davaveType ext, davaveType col,
                              const char *caller = "readfitsbintable");

// Extension `extension` (1 or more) of a FITS file, or a box of it (x1, x2,
// y1, y2, z1, z2; 0 for both bounds of an axis is the whole axis): a table
// as readFitsTableValue gives all its columns, an image as a new temporary
// array. typeUnknown after the reader's message when it cannot be read; a
// table's refusals name `caller`.
davaveType readFitsExtensionValue(const char *fileName, int extension, const int box[6],
                                  const char *caller = "readfitsextension");
