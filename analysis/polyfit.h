#pragma once
// Weighted linear least-squares fits of polynomials through GSL. Both write
// the fit result layout (T x 2 R8: the coefficients in term order, then
// their errors sqrt(C_jj), not scaled by the chi-square) and return the
// plain chi-square, the sum of w_i r_i^2.
//
// Every element of x counts as a point; a point whose dependent value is
// not finite stays in the system as a zero row with value 0 and weight
// 1e100, so it adds nothing. Weights are 1 / error^2. Inputs are read as
// Fits::valueAt reads them (0 past the end).
class Fits;

// y = c0 + c1 x + ... + cN x^N. A negative degree has no terms: result is
// left alone and NaN is returned (callers refuse it first).
double polyfit_weighted(Fits &result, const Fits &x, const Fits &y, const Fits &errors, int N);

// z = sum over total degree j = 0 .. N and k = 0 .. j of a x^(j-k) y^k, the
// coefficient of x^(j-k) y^k at index j (j + 1) / 2 + k. A degree below 1
// fits the constant alone.
double polyfit2d(Fits &result, const Fits &z, const Fits &x, const Fits &y, const Fits &errors,
                 int N);
