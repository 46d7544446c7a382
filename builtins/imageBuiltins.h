#pragma once
// Bodies of the image-processing built-ins: Fourier transforms and
// correlation, whole- and sub-pixel shifts, turns, convolution, smoothing,
// resampling and blank replacement (funcImage.cpp for the functions,
// procImage.cpp for the procedures).
struct builtinFunctionCall;
class procedureArguments;
class Fits;

// rebin: whether the resampled array of n1 x n2 (x n3, -1 keeping the
// planes) and its sample tables may be made; prints the refusal.
bool rebinSizeAllowed(const char *name, const Fits &array, int n1, int n2, int n3);

// rebin1d: whether the resampled spectrum of the grid start .. end by
// step may be made; prints the refusal.
bool rebin1dSizeAllowed(const char *name, double start, double end, double step);

// enlarge, magnify: whether the array enlarged by scale may be made;
// prints the refusal.
bool enlargedSizeAllowed(const char *name, const Fits &array, int scale);

// setwcs: writes CRPIX1, CRPIX2, CRVAL1, CRVAL2, CDELT1 and CDELT2 (in this
// order in values) as real keys and drops the CD, CROTA and PC keys of the
// first two axes, so that the increments alone map the pixels.
void setLinearWcs(Fits &array, const double values[6]);

// center: moves the brightest pixel to (NAXIS1/2 + 1, NAXIS2/2 + 1), zero fill.
bool centerOnMaximum(Fits &array);

// correl: the direct normalised correlation (direct) or the one through the
// transforms; arrays that cannot be paired are refused with a message.
bool correlateArrays(Fits &array, const Fits &other, bool direct);

bool functionFft(builtinFunctionCall &call);
bool functionReass(builtinFunctionCall &call);
bool functionCorrel(builtinFunctionCall &call);
bool functionCenter(builtinFunctionCall &call);

bool procedureFft(procedureArguments &args);
bool procedureReass(procedureArguments &args);
bool procedureCorrel(procedureArguments &args);
bool procedureCenter(procedureArguments &args);

// smooth: the operation chosen by the options /xy 1, /z 2, /x 4, /y 8 (the
// same bits for the function and the procedure).
bool smoothByOptions(Fits &array, double fwhm, int optionMask);

bool functionSmooth(builtinFunctionCall &call);
bool functionCblank(builtinFunctionCall &call);
bool functionRotate(builtinFunctionCall &call);
bool functionTranspose(builtinFunctionCall &call);

bool procedureSmooth(procedureArguments &args);
bool procedureCblank(procedureArguments &args);
bool procedureRotate(procedureArguments &args);
bool procedureSwapaxes(procedureArguments &args);

// shift: whole shifts (dz 0 when absent) go to wrap when `cyclic`, else to
// ishift; a whole value beyond 2^62 prints the invalid-shift text.
bool wholePixelShift(Fits &array, double dx, double dy, double dz, bool cyclic);
bool isWholeNumber(double v);

bool functionShift(builtinFunctionCall &call);
bool functionInterpolate(builtinFunctionCall &call);
bool procedureShift(procedureArguments &args);
bool functionConvolve(builtinFunctionCall &call);

bool functionEnlarge(builtinFunctionCall &call);
bool functionMagnify(builtinFunctionCall &call);
bool functionShrink(builtinFunctionCall &call);
bool functionRebin(builtinFunctionCall &call);
bool functionRebin1d(builtinFunctionCall &call);
bool functionInterpol(builtinFunctionCall &call);
bool procedureEnlarge(procedureArguments &args);
bool procedureShrink(procedureArguments &args);
bool procedureRebin(procedureArguments &args);
