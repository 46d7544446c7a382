#pragma once
// Evaluation of a one-dimensional Gaussian fit vector [A, B, x0, fwhm]:
// G(x) = A + B exp(-4 ln 2 (x - x0)^2 / fwhm^2). The parameters are read as
// Fits::valueAt reads them, so missing ones count as 0 and a fit result
// vector (parameters followed by their errors) evaluates its parameters.
class Fits;

// result becomes a one-axis R8 array of NAXIS1(x) values, G at each of the
// first NAXIS1 elements of x. result may be x itself.
void evalgaussfit(Fits &result, const Fits &x, const Fits &fit);
// G at one x.
double evalgaussfit_at(double x, const Fits &fit);
