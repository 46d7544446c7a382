// Roots of a polynomial held as an array of coefficients, through GSL's
// complex polynomial solver (the eigenvalues of the companion matrix).
#include <cmath>
#include <vector>

#include <gsl/gsl_poly.h>

#include "Fits.h"
#include "txNumeric.h"
#include "txOutput.h"

int Fits::polyroots(Fits &result, int derivative) const {
    if (elementCount > INT32_MAX) return -1;
    const int m = static_cast<int>(elementCount);
    if (m < derivative) return -1;
    if (derivative < 0) derivative = 0;

    std::vector<double> a(static_cast<size_t>(m));
    for (int k = 0; k < m; ++k) a[static_cast<size_t>(k)] = valueAt(k);
    // Each differentiation shortens the polynomial by one term.
    for (int pass = 0, length = m; pass < derivative; ++pass, --length)
        for (int k = 1; k < length; ++k)
            a[static_cast<size_t>(k - 1)] = k * a[static_cast<size_t>(k)];

    const int t = m - derivative;
    // A coefficient that is infinite or NaN leaves the solver iterating
    // without end: such a polynomial has no roots to find.
    for (int k = 0; k < t; ++k) {
        if (!std::isfinite(a[static_cast<size_t>(k)])) {
            tx_output("polyroots: coefficient %d is not finite\n", k);
            return -1;
        }
    }
    // The solver needs a polynomial of degree 1 at least.
    if (t < 2) return -1;
    gsl_poly_complex_workspace *w = gsl_poly_complex_workspace_alloc(static_cast<size_t>(t));
    if (!w) return -1;
    std::vector<double> z(2 * static_cast<size_t>(t - 1));
    const int status = gsl_poly_complex_solve(a.data(), static_cast<size_t>(t), w, z.data());
    gsl_poly_complex_workspace_free(w);
    if (status != 0) return -1;

    const int roots = t - 1;
    bool complexRoots = false;
    {
        CNumericLocaleScope cLocale;
        for (int k = 0; k < roots; ++k) {
            const double re = z[2 * static_cast<size_t>(k)], im = z[2 * static_cast<size_t>(k) + 1];
            debugOutput("z%d = %+.18f %+.18f\n", k, re, im);
            // NaN counts as not 0.
            if (!(im == 0.0)) complexRoots = true;
        }
    }
    if (!result.create(roots, 1, complexRoots ? C16 : R8)) return -1;
    for (int k = 0; k < roots; ++k) {
        if (complexRoots) {
            result.r8data[2 * k] = z[2 * static_cast<size_t>(k)];
            result.r8data[2 * k + 1] = z[2 * static_cast<size_t>(k) + 1];
        } else {
            result.r8data[k] = z[2 * static_cast<size_t>(k)];
        }
    }
    return t;
}
