// Roots of a polynomial held as an array of coefficients, through GSL's
// complex polynomial solver (the eigenvalues of the companion matrix).
#include <cmath>
#include <memory>
#include <vector>

#include <gsl/gsl_poly.h>

#include "Fits.h"
#include "memoryBound.h"
#include "polynomialDerivative.h"
#include "txNumeric.h"
#include "txOutput.h"
#include "workerWait.h"

namespace {

// One run of GSL's solver over the coefficients a; z receives the roots.
struct solveJob {
    std::vector<double> a, z;
    int status = -1;
};

void runSolver(solveJob &job) {
    const size_t t = job.a.size();
    gsl_poly_complex_workspace *w = gsl_poly_complex_workspace_alloc(t);
    job.z.assign(2 * (t - 1), 0.0);
    if (w) {
        job.status = gsl_poly_complex_solve(job.a.data(), t, w, job.z.data());
        gsl_poly_complex_workspace_free(w);
    }
}

// Polynomials from this many coefficients on are solved on a worker
// thread: the companion matrix's QR iteration takes O(t^3) steps inside
// GSL, where the operation interrupt cannot be polled.
constexpr size_t threadedSolverTerms = 200;

// The roots of the polynomial with coefficients a (lowest first), or false
// when GSL fails or the operation interrupt arrives first. An interrupted
// solver runs on to its end on its own data and then frees it.
bool solvePolynomial(std::vector<double> a, std::vector<double> &z) {
    auto job = std::make_shared<solveJob>();
    job->a = std::move(a);
    if (job->a.size() < threadedSolverTerms)
        runSolver(*job);
    else if (!runWhileWaitingForInterrupt([job] { runSolver(*job); }))
        return false;
    if (job->status != 0) return false;
    z = std::move(job->z);
    return true;
}

} // namespace

int Fits::polyroots(Fits &result, int derivative) const {
    if (elementCount > INT32_MAX) return -1;
    const int m = static_cast<int>(elementCount);
    if (m < derivative) return -1;
    if (derivative < 0) derivative = 0;

    std::vector<double> a(static_cast<size_t>(m));
    for (int k = 0; k < m; ++k) a[static_cast<size_t>(k)] = valueAt(k);
    // Each differentiation shortens the polynomial by one term.
    differentiatePolynomial(a, static_cast<size_t>(derivative));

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
    // The companion matrix holds (t - 1)^2 doubles.
    const double matrixBytes = 8.0 * static_cast<double>(t) * static_cast<double>(t);
    if (matrixBytes >= memoryCheckThreshold &&
        matrixBytes > static_cast<double>(resultByteLimit())) {
        char amount[32];
        formatByteCount(static_cast<txint64>(matrixBytes), amount, sizeof amount);
        tx_output(
            "polyroots: %i coefficients need %s, more than tmpmem or the free memory allows\n", t,
            amount);
        return -1;
    }
    a.resize(static_cast<size_t>(t));
    std::vector<double> z;
    if (!solvePolynomial(std::move(a), z)) return -1;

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
