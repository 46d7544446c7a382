#pragma once
// The built-in functions that combine the planes of a cube in memory, of a
// FITS file read plane by plane or of a list of FITS files (funcCube.cpp),
// and the operations on values that they share with the compiled-code
// library's entry points.
#include <cstdint>

#include "Fits.h"
#include "callArguments.h" // intoNewArray
#include "functionDispatcher.h"
#include "temporaries.h"

class davaveType;
class txStringList;

bool functionCubeavg(builtinFunctionCall &call);
bool functionCubeminimum(builtinFunctionCall &call);
bool functionCubemaximum(builtinFunctionCall &call);
bool functionCubemedian(builtinFunctionCall &call);
bool functionCubequantile(builtinFunctionCall &call);
bool functionPsf(builtinFunctionCall &call);
bool functionCollapse(builtinFunctionCall &call);

// The reduction named by the call (min, max, avg, total, median, stddev,
// variance, meddev) along the axis code, into a new temporary array: the
// member with an ignore value when a second argument is given (meddev has
// none).
bool collapseByName(builtinFunctionCall &call, int32_t axisCode);

// The average of the listed files (fitsListOps.cpp): each file averaged
// over all its planes (cube_avg_file), the file averages added and divided
// by their number; a pixel without a finite value in a file is missing
// from it, divided by the number of files holding it (0 where none does).
// Every file must match the first in NAXIS1 and NAXIS2.
// The interrupt flag is read after each addition; set, the mean of the
// files added so far is the result (true). False for an empty list or a
// file that cannot be averaged or does not match.
bool averageFitsFiles(Fits &result, const txStringList &names);

// The plane averages by the kind of x: an array (cube_avg over first ..
// last), a FITS file name (cube_avg_file) or a string array of file names
// (averageFitsFiles, every plane of every file). The result is overwritten.
bool averagePlanesOf(const davaveType &x, Fits &result, int32_t first, int32_t last);
// The same leaving out a reject value: cube_avg_ignore, cube_avg_file_ignore;
// a string array averages its files as above.
bool averagePlanesIgnoring(const davaveType &x, Fits &result, double reject);
// The plane medians over first .. last by the kind of x: an array
// (CubeMedianPlanes, the range clamped to the cube as cubeavg clamps it) or
// a FITS file name (CubeMedianFile).
bool medianPlanesOf(const davaveType &x, Fits &result, int32_t first, int32_t last);
// The same leaving out a reject value: CubeMedianIgnore (the value as a
// 32-bit float), CubeMedianFileIgnore.
bool medianPlanesIgnoring(const davaveType &x, Fits &result, double reject);

// The point-spread function of the stars at the positions (a 2 x n array of
// 1-based pixel positions, one star per row): each star's copy of the image
// shifted by whole pixels with zero fill so that the star lies at
// (NAXIS1 / 2 + 1, NAXIS2 / 2 + 1), divided by its value there, and the
// copies combined per pixel: the minimum (combine 4), the maximum (8), the
// average (2), not at all (0: the result is the last star's copy) or else
// the median. False, with a message, for a list without stars.
bool pointSpreadFunction(Fits &result, const Fits &image, const Fits &positions, int combine);
