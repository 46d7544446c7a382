#pragma once
// One-dimensional model fits on the nonlinear frame (fitFrame.h) and their
// evaluators, with the polynomial fit and the Gaussian evaluation that the
// display's line-fit tool and the velocity map use beside them.
//
// Every fit takes the estimate in `fit` and leaves there the R8 result of
// p x 2 elements (parameters, then 1-sigma errors scaled to a reduced
// chi-square of 1); it returns the reduced chi-square. Used points are those
// with a finite y; x and the errors are taken as they are. With fewer used
// points than parameters no solver runs: the result is all NaN and NaN is
// returned.
#include "evalgaussfit.h"
#include "fitFrame.h"
#include "polyfit.h"

class Fits;

// A + B exp(-4 ln2 (x - x0)^2 / fwhm^2); [A, B, x0, fwhm]; at most 500 steps.
double gaussfit(Fits &fit, const Fits &x, const Fits &y, const Fits &errors);
// a + b x + Gauss lines (h, c, w) x K, K = (p - 2) / 3, p = NAXIS1 of the
// estimate; at most 500 steps. An estimate too short for one line
// (multigaussMinimumEstimate values) is refused: "multigaussfit: estimate
// must have at least 5 elements", 0 returned and fit left as it was.
constexpr long multigaussMinimumEstimate = 5;
double multigaussfit(Fits &fit, const Fits &x, const Fits &y, const Fits &errors);
// As multigaussfit with one type code per line (types at index k, truncated
// to an integer, 0 past the end): 0 Gauss, 1 Lorentz h w^2 / (4 (x - c)^2 +
// w^2), any other code nothing. At most 5000 steps. An estimate of 4 values
// or fewer fits the straight line a + b x (polyfit_weighted of degree 1,
// *chisq its plain chi-square) and returns true. Otherwise returns true
// exactly when the step test reported convergence; *chisq the reduced
// chi-square (chisq may be null).
bool multilinefit(Fits &fit, double *chisq, const Fits &x, const Fits &y, const Fits &errors,
                  const Fits &types);
// A + B sin(x + phi), [A, B, phi]; at most 50 steps.
double sinfit(Fits &fit, const Fits &x, const Fits &y, const Fits &errors);
// B sin(x + phi), [B, phi]; at most 50 steps.
double sinfit_nooffset(Fits &fit, const Fits &x, const Fits &y, const Fits &errors);
// A + B sinc((x - phi) / width), [A, B, phi, width]; at most 50 steps.
double sincfit(Fits &fit, const Fits &x, const Fits &y, const Fits &errors);
// c + Ie exp(-bn (x / Re)^(1/n) - 1), bn = 1.9992 n - 0.3271, [c, Ie, Re, n];
// a negative start n holds the index at -n and fits [c, Ie, Re] (3 x 2).
// At most 500 steps.
double sersicfit(Fits &fit, const Fits &x, const Fits &y, const Fits &errors);

// sin(u) / u, and its derivative cos(u) / u - sin(u) / u^2; their series
// for |u| <= 0.1.
double sinc(double u);
double sincDerivative(double u);

// result becomes NAXIS1(x) R8 values of the line-fit vector at the first
// NAXIS1(x) elements of x: a + b x plus the lines (Gauss only, or by type
// code as multilinefit reads them). Parameters are read by linear index, so
// a fit result and a bare estimate read alike. result may be x itself.
void evalmultigaussfit(Fits &result, const Fits &x, const Fits &fit);
void evalmultilinefit(Fits &result, const Fits &x, const Fits &fit, const Fits &types);

// The models, for tests of their derivatives. The multi-line models read
// config->lineCount (and lineTypes), the Sersic model
// config->fixedSersicIndex.
extern const FitModel gaussFitModel;
extern const FitModel multigaussFitModel;
extern const FitModel multilineFitModel;
extern const FitModel sineFitModel;
extern const FitModel sineNoOffsetFitModel;
extern const FitModel sincFitModel;
extern const FitModel sersicFitModel;
