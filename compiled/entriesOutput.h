#pragma once
// Procedure entry points that write data out: text files (export), BMP
// pictures, merged cube files, and values, array statistics, formatted
// numbers and precessed coordinates to the console. (writefits is in
// writefits.h.)
#include "davaveType.h"

// One line per string of a string array, or the array's rows with
// `precision` decimals (when not given, each value with the fewest digits
// that read back to it), each value followed by a blank;
// "export: Could not open file for writing" when the file cannot be made.
void davaveProcedure_export(davaveType fileName, davaveType data);
void davaveProcedure_export(davaveType fileName, davaveType data, davaveType precision);
// One image, or three (red, green, blue) as one 24-bit picture; two throw
// "writebmp: must be either one or three fits".
void davaveProcedure_writebmp(davaveType fileName, davaveType image);
void davaveProcedure_writebmp(davaveType fileName, davaveType a, davaveType b);
void davaveProcedure_writebmp(davaveType fileName, davaveType red, davaveType green,
                              davaveType blue);
void davaveProcedure_cubemerge(davaveType output, davaveType inputs);
// The value in the console; an array (or the array of a FITS file name) as
// its statistics block, or with the option value "values" element by element.
void davaveProcedure_print(davaveType value);
void davaveProcedure_print(davaveType value, davaveType option);
// The number by a format of one numeric conversion, as one console line;
// "printf: Invalid format" for any other format.
void davaveProcedure_printf(davaveType format, davaveType number);
// Right ascension h m s and declination d m s precessed from one epoch to
// another, printed.
void davaveProcedure_precess(davaveType raH, davaveType raM, davaveType raS, davaveType decD,
                             davaveType decM, davaveType decS, davaveType from, davaveType to);
