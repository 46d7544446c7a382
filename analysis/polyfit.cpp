// Weighted polynomial and polynomial-surface fits through GSL's linear
// least squares.
#include "polyfit.h"

#include <cmath>
#include <limits>

#include <gsl/gsl_multifit.h>

#include "Fits.h"

namespace {

// The GSL objects of one linear fit, released on every way out.
struct linearSystem {
    gsl_matrix *design = nullptr;
    gsl_vector *values = nullptr;
    gsl_vector *weights = nullptr;
    gsl_vector *coefficients = nullptr;
    gsl_matrix *covariance = nullptr;
    linearSystem(size_t n, size_t terms) {
        design = gsl_matrix_alloc(n, terms);
        values = gsl_vector_alloc(n);
        weights = gsl_vector_alloc(n);
        coefficients = gsl_vector_alloc(terms);
        covariance = gsl_matrix_alloc(terms, terms);
    }
    ~linearSystem() {
        if (design) gsl_matrix_free(design);
        if (values) gsl_vector_free(values);
        if (weights) gsl_vector_free(weights);
        if (coefficients) gsl_vector_free(coefficients);
        if (covariance) gsl_matrix_free(covariance);
    }
    bool ready() const { return design && values && weights && coefficients && covariance; }
};

// Fills the system row by row (terms(i, row) writes the T terms of point i
// for a usable point), solves it and writes the result. With no point the
// result is all NaN.
template <typename Terms>
double solveWeighted(Fits &result, const Fits &x, const Fits &values, const Fits &errors,
                     size_t terms, Terms termsOf) {
    // The steps below keep one order: all input is read into the system and solved before result
    // is created, so the inputs are no longer needed by the time the output is written.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const txint64 count = x.elementCount;
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    // Gives the caller a result of the usual T x 2 shape with NaN in each place, so that code
    // reading coefficients and errors finds the same layout as after a fit.
    auto nanResult = [&] {
        if (result.create(static_cast<txint64>(terms), 2, Fits::R8))
            for (size_t j = 0; j < 2 * terms; ++j) result.r8data[j] = nan;
        return nan;
    };
    if (n == 0) return nanResult();
    Fits::quietGslErrors();
    linearSystem s(n, terms);
    if (!s.ready()) return nanResult();
    for (size_t i = 0; i < n; ++i) {
        const txint64 index = static_cast<txint64>(i);
        const double v = values.valueAt(index);
        // A GSL matrix is stored row by row, so this pointer gives termsOf a plain array of T
        // consecutive doubles to fill.
        double *row = gsl_matrix_ptr(s.design, i, 0);
        if (std::isfinite(v)) {
            termsOf(index, row);
            gsl_vector_set(s.values, i, v);
            const double e = errors.valueAt(index);
            gsl_vector_set(s.weights, i, 1.0 / (e * e));
        } else {
            // gsl_matrix_alloc leaves the elements uninitialised, so a skipped point still has to
            // write its whole row, or the solver would read leftover memory.
            for (size_t j = 0; j < terms; ++j) row[j] = 0.0;
            gsl_vector_set(s.values, i, 0.0);
            gsl_vector_set(s.weights, i, 1e100);
        }
    }
    double chisq = nan;
    gsl_multifit_linear_workspace *work = gsl_multifit_linear_alloc(n, terms);
    if (!work) return nanResult();
    gsl_multifit_wlinear(s.design, s.weights, s.values, s.coefficients, s.covariance, &chisq, work);
    gsl_multifit_linear_free(work);
    if (!result.create(static_cast<txint64>(terms), 2, Fits::R8)) return nan;
    // For T = 3 the coefficients go to elements 0 to 2 and their errors to 3 to 5. A negative
    // variance has no real root and is stored as NaN.
    for (size_t j = 0; j < terms; ++j) {
        result.r8data[j] = gsl_vector_get(s.coefficients, j);
        const double c = gsl_matrix_get(s.covariance, j, j);
        result.r8data[terms + j] = c < 0 ? nan : std::sqrt(c);
    }
    return chisq;
}

} // namespace

double polyfit_weighted(Fits &result, const Fits &x, const Fits &y, const Fits &errors, int N) {
    if (N < 0) return std::numeric_limits<double>::quiet_NaN();
    // Widened before the 1 is added, so the largest int degree does not overflow.
    const size_t terms = static_cast<size_t>(N) + 1;
    return solveWeighted(result, x, y, errors, terms, [&](txint64 i, double *row) {
        const double xi = x.valueAt(i);
        // std::pow(0, 0) is 1, so the constant term holds at x = 0 too. For N = 3 and x = 2 the
        // row is 1, 2, 4, 8.
        for (size_t j = 0; j < terms; ++j) row[j] = std::pow(xi, static_cast<double>(j));
    });
}

double polyfit2d(Fits &result, const Fits &z, const Fits &x, const Fits &y, const Fits &errors,
                 int N) {
    const int degree = N < 1 ? 0 : N;
    // Widened before the additions: the largest degree overflows int.
    const size_t terms = (static_cast<size_t>(degree) + 1) * (static_cast<size_t>(degree) + 2) / 2;
    // x sets the number of points and z is the dependent value tested for being finite; y is only
    // read through the capture, at the same index as x.
    return solveWeighted(result, x, z, errors, terms, [&](txint64 i, double *row) {
        const double xi = x.valueAt(i), yi = y.valueAt(i);
        size_t t = 0;
        // For degree 2 the terms come as 1, x, y, x^2, xy, y^2, so x = 2 and y = 3 give 1, 2, 3,
        // 4, 6, 9. The inner loop writes j + 1 terms per degree, which adds up to the count
        // computed above.
        for (int j = 0; j <= degree; ++j)
            for (int k = 0; k <= j; ++k)
                row[t++] = std::pow(xi, static_cast<double>(j - k)) * std::pow(yi, static_cast<double>(k));
    });
}
