#pragma once
// The built-in functions of shift-and-add (funcSsa.cpp): ssa, ssastat,
// sssa, ssaselect and the weighted forms wsa, swsa, wsastat, and the
// operations on values that they share with the compiled-code library.
struct builtinFunctionCall;
class davaveType;
class Fits;

bool functionSsa(builtinFunctionCall &call);
bool functionSsastat(builtinFunctionCall &call);
bool functionSssa(builtinFunctionCall &call);
bool functionSsaselect(builtinFunctionCall &call);
bool functionWsa(builtinFunctionCall &call);
bool functionSwsa(builtinFunctionCall &call);
bool functionWsastat(builtinFunctionCall &call);

// The array a calibration argument stands for: its array, null for an
// integer (no such input).
const Fits *optionalArray(const davaveType &v);

// Shift-and-add by the kind of x: a FITS file name (Fits::ssaFile), a string
// array of file names (Fits::qssa, with resize) or an array (Fits::ssaCube,
// always true). False for any other kind.
bool shiftAndAddOf(const davaveType &x, Fits &result, int xcenter, int ycenter, int method,
                   const Fits *sky, const Fits *flat, const Fits *dpl, const Fits *mask,
                   bool resize);

// Sets the flag (column 7) of every row of a shift-and-add table to 0 whose
// shift is longer than maxshift, or whose minimum, maximum or flux lie
// below minmin, minmax, minflux, or whose fwhm exceeds maxfwhm; values are
// read as valueAt reads them, a comparison with NaN never rejects.
void selectSsaFrames(Fits &table, double maxshift, double minmin, double minmax,
                     double minflux, double maxfwhm);
