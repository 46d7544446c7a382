#pragma once
// Two-dimensional source fits on the nonlinear frame (fitFrame.h): an
// elliptical Gaussian, circular Gaussians sharing one width, an elliptical
// Moffat profile and an elliptical Sersic profile, and the wrappers that fit
// a source from a pixel and a window half-width alone.
//
// The image is a pixel grid of NAXIS1 x NAXIS2 with 1-based pixel centres
// (x along NAXIS1, fastest); every pixel of the first plane is a point. A
// pixel that is not finite is kept with value 0 and error 1e100 and counts
// as bad (B). Errors are element i of the error image (0 past its end),
// scaled by sqrt(chi^2 / (n - p)) with n counting every pixel; the drivers
// return chi^2 / (n - p - B), the reduced chi-square over the good pixels.
// Angles are read in radians and written in degrees, their errors too.
// With fewer pixels than parameters no solver runs: the result is all NaN
// and NaN is returned.
#include "fitFrame.h"

class Fits;

// [Offset, Max, x0, y0, fwhm1, fwhm2, angle] (7 x 2); x0 and y0 come back
// as absolute values.
double gauss2dfit(Fits &result, const Fits &image, const Fits &errors);
// [Offset, fwhm, (height, x, y) x N] ((3N + 2) x 2).
double multigauss2dfit(Fits &result, const Fits &image, const Fits &errors, int N);
// Offset + Height D^(-Power), D = 1 + 4 u^2 / fwhm1^2 + 4 t^2 / fwhm2^2:
// [Offset, Height, Power, x0, y0, fwhm1, fwhm2, angle], all eight fitted
// (8 x 2).
double moffat2dfit(Fits &result, const Fits &image, const Fits &errors);
// c + Ie exp(-bn (R / Re)^(1/n) - 1) of the elliptical radius R (axis ratio
// q): [c, Ie, Re, x0, y0, angle, q, n] (8 x 2), or with a negative estimate
// element 7 the index held at its negation and [c, Ie, Re, x0, y0, angle, q]
// (7 x 2). The angle is given in degrees, in 0 .. 180 (the model's period).
double sersic2dfit(Fits &result, const Fits &image, const Fits &errors);

// Fits in the window of half-width w about pixel (x, y) (moved inward to fit
// into the image), starting from the smoothed peak, the window's median and
// 1-D fits through the peak; the centre comes back in image coordinates. A
// half-width below 2 or a window wider than the image gives the NaN result
// and NaN.
double gauss2dsimplefit(Fits &result, const Fits &image, int x, int y, int w);
double moffat2dsimplefit(Fits &result, const Fits &image, int x, int y, int w);
// n >= 0 holds the index at n (7 x 2), a negative n fits it (8 x 2). Prints
// "fitted: c: ..., n: ..." with the centre in window coordinates.
double sersic2dsimplefit(Fits &result, const Fits &image, int x, int y, int w, double n);

// The models, for tests of their derivatives. Each reads the grid size from
// config->gridWidth and gridHeight; the circular Gaussians
// config->sourceCount, the Sersic model config->fixedSersicIndex.
extern const FitModel gauss2dFitModel;
extern const FitModel multigauss2dFitModel;
extern const FitModel moffat2dFitModel;
extern const FitModel sersic2dFitModel;
