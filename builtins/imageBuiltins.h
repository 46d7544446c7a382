#pragma once
// Bodies of the image-processing built-ins: Fourier transforms and
// correlation, whole- and sub-pixel shifts, turns, convolution, smoothing,
// resampling and blank replacement (funcImage.cpp for the functions,
// procImage.cpp for the procedures).
struct builtinFunctionCall;
class procedureArguments;
class Fits;

// center: moves the brightest pixel to (NAXIS1/2 + 1, NAXIS2/2 + 1), zero fill.
bool centerOnMaximum(Fits &array);

bool functionFft(builtinFunctionCall &call);
bool functionReass(builtinFunctionCall &call);
bool functionCorrel(builtinFunctionCall &call);
bool functionCenter(builtinFunctionCall &call);

bool procedureFft(procedureArguments &args);
bool procedureReass(procedureArguments &args);
bool procedureCorrel(procedureArguments &args);
bool procedureCenter(procedureArguments &args);
