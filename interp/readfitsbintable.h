#pragma once
// The table reader of the compiled-code library, used by the readfitsbintable
// built-in and by davaveTypeList::ReadFITS.
#include "davaveType.h"

// Reads binary-table extension ext (a number, or a string matched against
// EXTNAME) of the file named by the string value fname. col is a column
// number, or a string matched against TTYPEn. Column 0 of a table of
// several columns gives a new temporary list (typeTxArr) of every readable
// column; one column gives a new temporary array or string array; a column
// of another type gives an empty value. Failures throw davaveTypeException
// with a "readfitsbintable: " message.
davaveType davaveFunction_readfitsbintable(davaveType fname, davaveType ext, davaveType col);
