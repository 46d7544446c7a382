#pragma once
// Fits on the bounded Levenberg-Marquardt fitter (lmBounded.h): an elliptical
// Gaussian on a background, a Sersic galaxy convolved with the seeing (from an
// estimate or from a pixel and a box radius) and a straight line through
// points with errors in both coordinates. Each writes the fit result layout
// (p x 2 R8: the parameters, then their unscaled 1-sigma errors) and returns
// the plain chi-square, the sum of squared residuals.
//
// *status (when given) receives the fitter's status. A fit that never ran
// (status 0 or below -15: start outside the limits, residual failure at the
// start, ...) leaves the start values with errors 0 and returns 0; callers
// report it as a failure.
class Fits;

// [background, amplitude, x0, y0, fwhm1, fwhm2, angle (degrees)], started
// from the first 7 elements of result; the angle is limited to -360 .. 360.
double test2dfit(Fits &result, const Fits &data, const Fits &errors, int *status = nullptr);

// [c, Ie, Re, x0, y0, angle (degrees), q, n] of c + Ie sersic2d smoothed to
// the FWHM, started from the first 8 elements of result. Re >= 0.1, angle
// 0 .. 360, q 0.1 .. 4, n >= 0.1; a negative start n holds n at its
// magnitude. Pixels or errors that are not finite carry no weight.
double sersic2dsmoothfit(Fits &result, const Fits &data, const Fits &errors, double fwhm,
                         int *status = nullptr);

// The same fit on the box of radius r about pixel (x, y) (moved inside the
// image, the lower edge first), started from sersic2dsimplefit with n held
// at 1; the centre comes back in image coordinates.
double sersic2dsmoothsimplefit(Fits &result, const Fits &data, const Fits &errors, int x, int y,
                               int r, double fwhm, int *status = nullptr);

// [intercept, slope] of y = a + b x, residuals (y - a - b x) / sqrt(ex^2 +
// ey^2), started from the weighted polynomial fit of degree 1.
double straightlinefit(Fits &result, const Fits &x, const Fits &y, const Fits &xerrors,
                       const Fits &yerrors, int *status = nullptr);

// True when a fitter status means the fit never ran.
inline bool boundedFitFailed(int status) { return status == 0 || status < -15; }
