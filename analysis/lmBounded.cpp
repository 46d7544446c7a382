// The bounded Levenberg-Marquardt fitter (see lmBounded.h). Matrices are
// stored column by column: element (i, j) of an m-row matrix is a[i + j m].
#include "lmBounded.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Fits.h"

namespace {

// Rounded to seven digits, which puts it just under the true spacing of doubles at 1. It is the
// floor for the difference step, the stopping tests and the snapping to limits.
constexpr double machineEpsilon = 2.220446e-16;
constexpr double smallestMagnitude = 2.2250739e-308;
// The largest finite double, so a magnitude above it can only be infinity; the checkFinite test
// relies on this.
constexpr double largestMagnitude = 1.7976931348623157e308;

// QR factorisation of the m x n matrix a with column pivoting (Householder).
// On return the strict upper triangle holds R off the diagonal, rdiag its
// diagonal, acnorm the initial column norms and ipvt the permutation. wa is
// n doubles of scratch.
void qrFactor(int m, int n, double *a, int *ipvt, double *rdiag, double *acnorm, double *wa) {
    for (int j = 0; j < n; ++j) {
        // acnorm stays in the caller's column order and is not swapped along with the pivots
        // below. Code that walks the pivoted columns must therefore read it as acnorm[ipvt[j]].
        // rdiag and wa follow the pivoted order instead.
        acnorm[j] = euclidean_norm(m, a + static_cast<size_t>(j) * m);
        rdiag[j] = acnorm[j];
        wa[j] = rdiag[j];
        ipvt[j] = j;
    }
    const int minmn = std::min(m, n);
    for (int j = 0; j < minmn; ++j) {
        // The remaining column with the largest remaining norm comes next, so the diagonal of R
        // falls in magnitude and dependent columns collect at the end. The singularity tests in
        // the solvers and in covariance build on that order.
        int kmax = j;
        for (int k = j; k < n; ++k)
            if (rdiag[k] > rdiag[kmax]) kmax = k;
        if (kmax != j) {
            double *cj = a + static_cast<size_t>(j) * m, *ck = a + static_cast<size_t>(kmax) * m;
            for (int i = 0; i < m; ++i) std::swap(cj[i], ck[i]);
            // Only one direction is copied, because rdiag[j] is overwritten at the end of this
            // step and wa[j] is not read again.
            rdiag[kmax] = rdiag[j];
            wa[kmax] = wa[j];
            std::swap(ipvt[j], ipvt[kmax]);
        }
        double *cj = a + static_cast<size_t>(j) * m;
        double ajnorm = euclidean_norm(m - j, cj + j);
        if (ajnorm != 0.0) {
            // The norm takes the sign of the pivot element, so the scaled element is not negative
            // and adding 1 cannot cancel; cj[j] ends between 1 and 2 and is a safe divisor below.
            // A column (3, 4) gives the norm 5, the stored vector (1.6, 0.8) and the diagonal -5.
            if (cj[j] < 0.0) ajnorm = -ajnorm;
            for (int i = j; i < m; ++i) cj[i] /= ajnorm;
            cj[j] += 1.0;
            for (int k = j + 1; k < n; ++k) {
                double *ck = a + static_cast<size_t>(k) * m;
                double sum = 0.0;
                for (int i = j; i < m; ++i) sum += cj[i] * ck[i];
                const double temp = sum / cj[j];
                for (int i = j; i < m; ++i) ck[i] -= temp * cj[i];
                // The norm of what remains of column k is updated from its old value instead of
                // being summed again. Rounding can push t slightly past 1, hence the clamp at 0.
                if (rdiag[k] != 0.0) {
                    const double t = ck[j] / rdiag[k];
                    rdiag[k] *= std::sqrt(std::max(0.0, 1.0 - t * t));
                    const double r = rdiag[k] / wa[k];
                    // Repeated updating loses digits as the norm shrinks. Once it is below about
                    // 6.7e-8 of the last directly computed norm in wa, it is computed afresh and
                    // becomes the new reference.
                    if (0.05 * r * r <= machineEpsilon) {
                        rdiag[k] = euclidean_norm(m - j - 1, ck + j + 1);
                        wa[k] = rdiag[k];
                    }
                }
            }
        }
        // The diagonal of R is kept apart because a(j, j) now holds the head of the Householder
        // vector, which the caller still needs to apply Q^T.
        rdiag[j] = -ajnorm;
    }
}

// Solves min |A x - b|^2 + |D x|^2 given the QR factors of A (r with ldr
// rows, upper triangle and permutation) and qtb = Q^T b. The strict lower
// triangle of r receives S, sdiag its diagonal; wa is n doubles.
void qrSolve(int n, double *r, int ldr, const int *ipvt, const double *diag, const double *qtb,
             double *x, double *sdiag, double *wa) {
    auto R = [&](int i, int j) -> double & { return r[i + static_cast<size_t>(j) * ldr]; };
    for (int j = 0; j < n; ++j) {
        // The upper triangle is mirrored into the lower one and the diagonal is saved in x, so the
        // rotations work on the copy. The upper triangle of R survives the call, which lets
        // lmParameter solve again with another par on the same factors.
        for (int i = j; i < n; ++i) R(i, j) = R(j, i);
        x[j] = R(j, j);
        wa[j] = qtb[j];
    }
    for (int j = 0; j < n; ++j) {
        const int l = ipvt[j];
        if (diag[l] != 0.0) {
            // Entries from j on serve as the row of D being eliminated. Entries before j already
            // hold finished diagonal elements of S and must not be cleared.
            for (int k = j; k < n; ++k) sdiag[k] = 0.0;
            sdiag[j] = diag[l];
            double qtbpj = 0.0;
            for (int k = j; k < n; ++k) {
                if (sdiag[k] == 0.0) continue;
                double sine, cosine;
                // The rotation that zeroes sdiag[k] is built from the quotient that is at most 1
                // in size, so its square cannot overflow. With R(k, k) = 3 and sdiag[k] = 4, cotan
                // is 0.75, sine 0.8 and cosine 0.6, and the new diagonal is 0.6 * 3 + 0.8 * 4 = 5.
                if (std::fabs(R(k, k)) < std::fabs(sdiag[k])) {
                    const double cotan = R(k, k) / sdiag[k];
                    sine = 0.5 / std::sqrt(0.25 + 0.25 * cotan * cotan);
                    cosine = sine * cotan;
                } else {
                    const double tangent = sdiag[k] / R(k, k);
                    cosine = 0.5 / std::sqrt(0.25 + 0.25 * tangent * tangent);
                    sine = cosine * tangent;
                }
                R(k, k) = cosine * R(k, k) + sine * sdiag[k];
                // The right-hand side goes through the same rotation. qtbpj is its element for the
                // extra row, which starts at 0 because the damping term has target 0.
                const double temp = cosine * wa[k] + sine * qtbpj;
                qtbpj = -sine * wa[k] + cosine * qtbpj;
                wa[k] = temp;
                for (int i = k + 1; i < n; ++i) {
                    const double t = cosine * R(i, k) + sine * sdiag[i];
                    sdiag[i] = -sine * R(i, k) + cosine * sdiag[i];
                    R(i, k) = t;
                }
            }
        }
        // The diagonal of S moves out to sdiag and that of R returns from x, so both factors share
        // the one array from here on.
        sdiag[j] = R(j, j);
        R(j, j) = x[j];
    }
    // From the first zero on the diagonal of S the right-hand side is cleared, so those unknowns
    // become 0 instead of being divided by zero; back substitution covers only the leading nsing
    // columns.
    int nsing = n;
    for (int j = 0; j < n; ++j) {
        if (sdiag[j] == 0.0 && nsing == n) nsing = j;
        if (nsing < n) wa[j] = 0.0;
    }
    for (int k = 0; k < nsing; ++k) {
        const int j = nsing - 1 - k;
        double sum = 0.0;
        for (int i = j + 1; i < nsing; ++i) sum += R(i, j) * wa[i];
        wa[j] = (wa[j] - sum) / sdiag[j];
    }
    for (int j = 0; j < n; ++j) x[ipvt[j]] = wa[j];
}

// The Levenberg-Marquardt parameter par for the trust radius delta and the
// step x solving the damped system; sdiag, wa1 and wa2 are n doubles.
void lmParameter(int n, double *r, int ldr, const int *ipvt, const double *diag,
                 const double *qtb, double delta, double &par, double *x, double *sdiag,
                 double *wa1, double *wa2) {
    auto R = [&](int i, int j) -> double & { return r[i + static_cast<size_t>(j) * ldr]; };
    // The Gauss-Newton direction; a rank-deficient Jacobian gives a least
    // squares solution.
    int nsing = n;
    // From the first zero on the diagonal of R the components are set to 0, and the back
    // substitution below leaves them out.
    for (int j = 0; j < n; ++j) {
        wa1[j] = qtb[j];
        if (R(j, j) == 0.0 && nsing == n) nsing = j;
        if (nsing < n) wa1[j] = 0.0;
    }
    for (int k = 0; k < nsing; ++k) {
        const int j = nsing - 1 - k;
        wa1[j] /= R(j, j);
        const double temp = wa1[j];
        for (int i = 0; i < j; ++i) wa1[i] -= R(i, j) * temp;
    }
    // The solution is in pivoted order; ipvt puts each component back at its own parameter.
    for (int j = 0; j < n; ++j) x[ipvt[j]] = wa1[j];

    int iter = 0;
    for (int j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
    double dxnorm = euclidean_norm(n, wa2);
    // fp is how far the scaled step overshoots the trust radius. Up to 10 percent is accepted, and
    // then the undamped step is used with par 0: for delta 10, a step of length 11 still passes.
    double fp = dxnorm - delta;
    if (fp <= 0.1 * delta) {
        par = 0.0;
        return;
    }
    // Lower bound: zero for a rank-deficient Jacobian, else the Newton step.
    double parl = 0.0;
    if (nsing >= n) {
        for (int j = 0; j < n; ++j) {
            const int l = ipvt[j];
            // wa1 becomes the solution of R^T w = P^T D (D x) / |D x|. Its squared norm gives the
            // slope of the step length with respect to par at par = 0, and a Newton step from
            // there cannot pass the root, which makes it a lower bound.
            wa1[j] = diag[l] * (wa2[l] / dxnorm);
        }
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int i = 0; i < j; ++i) sum += R(i, j) * wa1[i];
            wa1[j] = (wa1[j] - sum) / R(j, j);
        }
        const double temp = euclidean_norm(n, wa1);
        parl = ((fp / delta) / temp) / temp;
    }
    // Upper bound from the scaled gradient.
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int i = 0; i <= j; ++i) sum += R(i, j) * qtb[i];
        wa1[j] = sum / diag[ipvt[j]];
    }
    const double gnorm = euclidean_norm(n, wa1);
    double paru = gnorm / delta;
    // A zero gradient would leave no room above par = 0, so a tiny positive bound takes its place.
    if (paru == 0.0) paru = smallestMagnitude / std::min(delta, 0.1);
    // par arrives with the value left by the previous trial step and is only clamped into the
    // bounds, so the search usually starts near its answer.
    par = std::max(par, parl);
    par = std::min(par, paru);
    if (par == 0.0) par = gnorm / dxnorm;

    for (;;) {
        ++iter;
        if (par == 0.0) par = std::max(smallestMagnitude, 0.001 * paru);
        const double s = std::sqrt(par);
        // The damping enters as extra rows sqrt(par) D, since qrSolve minimises the sum with |D
        // x|^2 and squaring restores the factor par.
        for (int j = 0; j < n; ++j) wa1[j] = s * diag[j];
        qrSolve(n, r, ldr, ipvt, wa1, qtb, x, sdiag, wa2);
        for (int j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
        dxnorm = euclidean_norm(n, wa2);
        const double previous = fp;
        fp = dxnorm - delta;
        // The search ends when the step length is within 10 percent of delta, when a
        // rank-deficient problem gives steps already too short and not growing, or after ten
        // rounds. In the last case the current par is used as it stands.
        if (std::fabs(fp) <= 0.1 * delta || (parl == 0.0 && fp <= previous && previous < 0.0) ||
            iter == 10)
            break;
        // Newton correction.
        for (int j = 0; j < n; ++j) {
            const int l = ipvt[j];
            wa1[j] = diag[l] * (wa2[l] / dxnorm);
        }
        // Forward substitution with S, whose strict lower triangle qrSolve has just left in r and
        // whose diagonal is in sdiag. It has to follow that call, since each call replaces S.
        for (int j = 0; j < n; ++j) {
            wa1[j] /= sdiag[j];
            const double temp = wa1[j];
            for (int i = j + 1; i < n; ++i) wa1[i] -= R(i, j) * temp;
        }
        const double temp = euclidean_norm(n, wa1);
        const double parc = ((fp / delta) / temp) / temp;
        // A step that is still too long means par is too small, so par becomes the lower bound; a
        // step too short makes it the upper bound. The next par is held above the lower bound
        // only, while paru matters just for the restart from par = 0.
        if (fp > 0.0) parl = std::max(parl, par);
        if (fp < 0.0) paru = std::min(paru, par);
        par = std::max(parl, par + parc);
    }
}

// The covariance (R^T R)^-1 in the original column order, in the leading
// n x n block of r; columns from the first diagonal entry at most
// tol |R_11| on are zero. wa is n doubles.
void covariance(int n, double *r, int ldr, const int *ipvt, double tol, double *wa) {
    auto R = [&](int i, int j) -> double & { return r[i + static_cast<size_t>(j) * ldr]; };
    // Pivoting puts the largest diagonal element first, so it is the scale for calling a column
    // dependent. If it is 0 itself, the loop below stops at once and the whole covariance becomes
    // 0.
    const double tolr = tol * std::fabs(R(0, 0));
    int l = -1;
    for (int k = 0; k < n; ++k) {
        if (std::fabs(R(k, k)) <= tolr) break;
        // R is inverted in place, column by column, within the upper triangle. A single column
        // with R = 2 becomes 0.5 here, and the next loop turns it into the covariance 0.25 = 1 /
        // 2^2.
        R(k, k) = 1.0 / R(k, k);
        for (int j = 0; j < k; ++j) {
            const double temp = R(k, k) * R(j, k);
            R(j, k) = 0.0;
            for (int i = 0; i <= j; ++i) R(i, k) -= temp * R(i, j);
        }
        l = k;
    }
    // The product of the inverse with its own transpose is built over the inverse. Going through k
    // in ascending order keeps column k unread by others until its turn, so no second matrix is
    // needed.
    for (int k = 0; k <= l; ++k) {
        for (int j = 0; j < k; ++j) {
            const double temp = R(j, k);
            for (int i = 0; i <= j; ++i) R(i, j) += temp * R(i, k);
        }
        const double temp = R(k, k);
        for (int i = 0; i <= k; ++i) R(i, k) *= temp;
    }
    for (int j = 0; j < n; ++j) {
        const int jj = ipvt[j];
        const bool singular = j > l;
        // The results are scattered to their original positions in the strict lower triangle, with
        // the diagonal in wa. The upper triangle still holds values to be read, so the mirroring
        // waits for the final loop.
        for (int i = 0; i <= j; ++i) {
            if (singular) R(i, j) = 0.0;
            const int ii = ipvt[i];
            if (ii > jj) R(ii, jj) = R(i, j);
            if (ii < jj) R(jj, ii) = R(i, j);
        }
        wa[jj] = R(j, j);
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i <= j; ++i) R(i, j) = R(j, i);
        R(j, j) = wa[j];
    }
}

// NaN fails the comparison too, so an undefined setting takes the default just as zero and
// negative ones do.
double positiveOr(double value, double fallback) { return value > 0.0 ? value : fallback; }

// The side rule in its normal form: 0, 1, -1, 2 (central) or 3 (analytic).
int normalSide(int side) {
    // The value 3 has to be tested first, as the next test would turn it into 2. Other values
    // outside the known range are folded in: 5 becomes 2 and -7 becomes 1.
    if (side == 3) return 3;
    if (side > 1) return 2;
    if (side < -1) return 1;
    return side;
}

} // namespace

// The norm is summed in three ranges, so that squares of very large elements do not overflow and
// those of very small ones do not vanish. Large and small elements are summed relative to the
// largest of their range: for (3e200, 4e200), s1 goes from 1 to 1.5625 and the result is 4e200 *
// 1.25 = 5e200. Ordinary elements are just squared and added.
double euclidean_norm(int n, const double *x) {
    if (n < 1) return 0.0;
    const double rdwarf = 1.8269129289596699e-153;
    // Dividing by n keeps the plain sum of up to n squares from overflowing.
    const double agiant = 1.3407807799935083e153 / n;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, x1max = 0.0, x3max = 0.0;
    for (int i = 0; i < n; ++i) {
        const double xabs = std::fabs(x[i]);
        if (xabs > rdwarf && xabs < agiant) {
            s2 += xabs * xabs;
        } else if (xabs > rdwarf) {
            if (xabs > x1max) {
                const double t = x1max / xabs;
                s1 = 1.0 + s1 * t * t;
                x1max = xabs;
            } else {
                const double t = xabs / x1max;
                s1 += t * t;
            }
        } else if (xabs > x3max) {
            const double t = x3max / xabs;
            s3 = 1.0 + s3 * t * t;
            x3max = xabs;
        } else if (xabs != 0.0) {
            const double t = xabs / x3max;
            s3 += t * t;
        }
    }
    // Beside large elements the tiny ones cannot change the result, so s3 is left out. The double
    // division avoids forming the square of x1max.
    if (s1 != 0.0) return x1max * std::sqrt(s1 + (s2 / x1max) / x1max);
    if (s2 != 0.0) {
        if (s2 >= x3max) return std::sqrt(s2 * (1.0 + (x3max / s2) * (x3max * s3)));
        return std::sqrt(x3max * ((s2 / x3max) + (x3max * s3)));
    }
    return x3max * std::sqrt(s3);
}

// Each outer pass takes a Jacobian and factors it; the inner loop then tries damped steps until
// one is accepted or the fit ends. Bad arguments give a negative code before any evaluation. An
// interrupt, or an abort during the first evaluation or a Jacobian, returns 0 and leaves params
// and result unwritten. An abort during a trial step instead passes through the finish with the
// function's negative value as status, storing the last accepted parameters.
int lm_bounded_fit(LmResidualFunction function, int m, int n, double *params,
                   const LmParameterSpec *specs, const LmConfig *config, void *userData,
                   LmResult *result) {
    if (!function) return -17;
    if (m < 1 || !params) return -18;
    if (n < 1) return -19;

    // A missing config and a setting of zero or less both select the default, so a zero-filled
    // config is valid. For maxEvaluations 0 means no limit, whereas finalEvaluation takes 0
    // literally as off.
    const double ftol = positiveOr(config ? config->chiSquareTolerance : 0.0, 1e-10);
    const double xtol = positiveOr(config ? config->parameterTolerance : 0.0, 1e-10);
    const double gtol = positiveOr(config ? config->gradientTolerance : 0.0, 1e-10);
    const double epsfcn = positiveOr(config ? config->derivativeEpsilon : 0.0, machineEpsilon);
    const double stepFactor = positiveOr(config ? config->stepBoundFactor : 0.0, 100.0);
    const double covtol = positiveOr(config ? config->covarianceTolerance : 0.0, 1e-14);
    const int maxIterations = config && config->maxIterations >= 1 ? config->maxIterations : 200;
    const int maxEvaluations = config && config->maxEvaluations > 0 ? config->maxEvaluations : 0;
    const int finalEvaluation =
        config ? (config->finalEvaluation < 0 ? 1 : config->finalEvaluation) : 1;
    const int checkFinite = config && config->checkFinite > 0 ? config->checkFinite : 0;

    // Working arrays, all of this call.
    std::vector<int> ifree, ipvt;
    std::vector<double> full, x, fvec, fjac, diag, qtf, wa1, wa2, wa3, wa4, wa5, llim, ulim;
    std::vector<char> qllim, qulim;
    try {
        ifree.reserve(static_cast<size_t>(n));
        // full holds all n parameters as the function expects them. Fixed ones keep the caller's
        // value throughout, and only the free entries are rewritten.
        full.assign(params, params + n);
        fvec.resize(static_cast<size_t>(m));
        wa4.resize(static_cast<size_t>(m));
        wa5.resize(static_cast<size_t>(m));
    } catch (const std::bad_alloc &) {
        return -20;
    }
    for (int i = 0; i < n; ++i)
        if (!specs || !specs[i].isFixed) ifree.push_back(i);
    const int nfree = static_cast<int>(ifree.size());
    if (nfree == 0) return -19;
    if (specs) {
        for (int i = 0; i < n; ++i) {
            const LmParameterSpec &s = specs[i];
            // The start must lie within its limits, for fixed parameters too. Equal limits are
            // accepted only on a fixed parameter, since a free one would have no room to move.
            if ((s.hasLowerLimit && s.lowerLimit > params[i]) ||
                (s.hasUpperLimit && s.upperLimit < params[i]))
                return -21;
            if (!s.isFixed && s.hasLowerLimit && s.hasUpperLimit && s.lowerLimit >= s.upperLimit)
                return -22;
        }
    }
    try {
        x.resize(static_cast<size_t>(nfree));
        llim.assign(static_cast<size_t>(nfree), 0.0);
        ulim.assign(static_cast<size_t>(nfree), 0.0);
        qllim.assign(static_cast<size_t>(nfree), 0);
        qulim.assign(static_cast<size_t>(nfree), 0);
        fjac.resize(static_cast<size_t>(m) * static_cast<size_t>(nfree));
        ipvt.resize(static_cast<size_t>(nfree));
        diag.assign(static_cast<size_t>(nfree), 0.0);
        qtf.resize(static_cast<size_t>(nfree));
        wa1.resize(static_cast<size_t>(nfree));
        wa2.resize(static_cast<size_t>(nfree));
        wa3.resize(static_cast<size_t>(nfree));
    } catch (const std::bad_alloc &) {
        return -20;
    }
    bool anyLimits = false;
    if (specs)
        for (int j = 0; j < nfree; ++j) {
            // Limits are packed in the order of the free parameters, so index j below means the
            // same parameter in x, the limits and Jacobian column j.
            const LmParameterSpec &s = specs[ifree[j]];
            qllim[j] = s.hasLowerLimit != 0;
            qulim[j] = s.hasUpperLimit != 0;
            llim[j] = s.lowerLimit;
            ulim[j] = s.upperLimit;
            anyLimits = anyLimits || qllim[j] || qulim[j];
        }
    // Besides making the problem determined, this guarantees that wa4, with m elements, is long
    // enough to serve as scratch for nfree values in lmParameter.
    if (m < nfree) return -24;

    // First evaluation at the caller's values.
    if (function(m, n, params, fvec.data(), nullptr, userData) < 0) return 0;
    int evaluations = 1;
    double fnorm = euclidean_norm(m, fvec.data());
    const double initialChiSquare = fnorm * fnorm;
    for (int j = 0; j < nfree; ++j) x[j] = params[ifree[j]];
    double par = 0.0, delta = 0.0, xnorm = 0.0, fnorm1 = -1.0, gnorm = 0.0;
    int iterations = 1;
    int status = 0;
    // The square root balances truncation against rounding in a one-sided difference. With the
    // default it is about 1.5e-8, so a parameter of 100 is stepped by about 1.5e-6.
    const double eps = std::sqrt(std::max(epsfcn, machineEpsilon));
    std::vector<double *> table;
    try {
        table.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
        return 0;
    }

    for (;;) { // outer iteration: a new Jacobian
        // The operation interrupt ends the fit as a residual function's
        // abort does.
        if (operationInterruptFlag.load(std::memory_order_relaxed) != 0) return 0;
        for (int j = 0; j < nfree; ++j) full[ifree[j]] = x[j];

        // The Jacobian, column j for free parameter j.
        std::fill(fjac.begin(), fjac.end(), 0.0);
        // A null entry tells the function that no derivative is wanted for that parameter; the
        // others point straight at their column of fjac.
        std::fill(table.begin(), table.end(), nullptr);
        bool anyAnalytic = false, anyDebug = false;
        for (int j = 0; j < nfree; ++j) {
            const LmParameterSpec *s = specs ? &specs[ifree[j]] : nullptr;
            const int side = s ? normalSide(s->derivativeSide) : 0;
            const int debug = s ? s->derivativeDebug : 0;
            // With debug 1 the function fills the column even when differences are in use, so the
            // loop below can print both before the numerical value replaces the analytic one.
            if ((side == 3 && debug == 0) || debug == 1) {
                table[ifree[j]] = fjac.data() + static_cast<size_t>(j) * m;
                anyAnalytic = true;
            }
            if (debug == 1) anyDebug = true;
        }
        if (anyAnalytic) {
            ++evaluations;
            if (function(m, n, full.data(), wa4.data(), table.data(), userData) < 0) return 0;
        }
        if (anyDebug) {
            std::printf("FJAC DEBUG BEGIN\n");
            std::printf("#  %10s %10s %10s %10s %10s %10s\n", "IPNT", "FUNC", "DERIV_U", "DERIV_N",
                        "DIFF_ABS", "DIFF_REL");
        }
        for (int j = 0; j < nfree; ++j) {
            const int p = ifree[j];
            const LmParameterSpec *s = specs ? &specs[p] : nullptr;
            const int side = s ? normalSide(s->derivativeSide) : 0;
            const int debug = s ? s->derivativeDebug : 0;
            if (debug) std::printf("FJAC PARM %d\n", p);
            if (side == 3) continue;
            const double value = full[p];
            double h;
            if (s && s->relativeStep > 0.0)
                h = std::fabs(s->relativeStep * value);
            else if (s && s->absoluteStep > 0.0)
                h = s->absoluteStep;
            else
                h = eps * std::fabs(value);
            // A relative step from a value of 0 would be 0 and divide by zero later.
            if (h == 0.0) h = eps;
            // Side 0 steps forward unless that would cross the upper limit. At a value of 10 with
            // limit 10 the step turns negative, and the signed h keeps the quotient right.
            if (side == -1 || (side == 0 && qulim[j] && value > ulim[j] - h)) h = -h;
            full[p] = value + h;
            ++evaluations;
            const int up = function(m, n, full.data(), wa4.data(), nullptr, userData);
            // The value is restored before the return code is looked at, so the next column is
            // differenced from the unshifted point.
            full[p] = value;
            if (up < 0) return 0;
            double *column = fjac.data() + static_cast<size_t>(j) * m;
            const bool central = side == 2;
            if (central) {
                full[p] = value - h;
                ++evaluations;
                const int down = function(m, n, full.data(), wa5.data(), nullptr, userData);
                full[p] = value;
                if (down < 0) return 0;
            }
            const double relTol = s ? s->debugRelativeTolerance : 0.0;
            const double absTol = s ? s->debugAbsoluteTolerance : 0.0;
            for (int i = 0; i < m; ++i) {
                const double numerical =
                    central ? (wa4[i] - wa5[i]) / (2.0 * h) : (wa4[i] - fvec[i]) / h;
                if (debug) {
                    const double old = column[i];
                    const bool show = (absTol == 0.0 && relTol == 0.0)
                                          ? (old != 0.0 || numerical != 0.0)
                                          : std::fabs(old - numerical) >
                                                absTol + std::fabs(old) * relTol;
                    if (show)
                        std::printf("   %10d %10.4g %10.4g %10.4g %10.4g %10.4g\n", i, fvec[i], old,
                                    numerical, old - numerical,
                                    old == 0.0 ? 0.0 : (old - numerical) / old);
                }
                column[i] = numerical;
            }
        }
        if (anyDebug) std::printf("FJAC DEBUG END\n");

        // A parameter on a limit whose gradient points outward cannot move.
        if (anyLimits) {
            for (int j = 0; j < nfree; ++j) {
                // Exact comparison is enough because the step code below sets values that reach a
                // limit equal to it.
                const bool atLower = qllim[j] && x[j] == llim[j];
                const bool atUpper = qulim[j] && x[j] == ulim[j];
                if (!atLower && !atUpper) continue;
                double *column = fjac.data() + static_cast<size_t>(j) * m;
                // sum is half the derivative of chi-square. At a lower limit a positive value
                // means chi-square falls only towards the forbidden side. Zeroing the column takes
                // the parameter out of this step; the test is repeated with every new Jacobian, so
                // it can come free again.
                double sum = 0.0;
                for (int i = 0; i < m; ++i) sum += fvec[i] * column[i];
                if ((atLower && sum > 0.0) || (atUpper && sum < 0.0))
                    std::fill(column, column + m, 0.0);
            }
        }

        // Afterwards wa1 holds the diagonal of R in pivoted order and wa2 the column norms in
        // parameter order; wa3 is scratch.
        qrFactor(m, nfree, fjac.data(), ipvt.data(), wa1.data(), wa2.data(), wa3.data());

        if (iterations == 1) {
            for (int j = 0; j < nfree; ++j) {
                // A zero column gets scale 1, since diag is used as a divisor in lmParameter.
                diag[j] = wa2[j] == 0.0 ? 1.0 : wa2[j];
                wa3[j] = diag[j] * x[j];
            }
            xnorm = euclidean_norm(nfree, wa3.data());
            // The first trust radius is a multiple of the scaled parameter vector. If all free
            // parameters start at 0 that product is 0 and would forbid any step, so the factor
            // itself is used.
            delta = stepFactor * xnorm;
            if (delta == 0.0) delta = stepFactor;
        }

        // Q^T f into qtf, the diagonal of R back in place.
        std::copy(fvec.begin(), fvec.end(), wa4.begin());
        for (int j = 0; j < nfree; ++j) {
            double *column = fjac.data() + static_cast<size_t>(j) * m;
            // The stored Householder vector is applied to the residuals first; only then may the
            // diagonal of R overwrite its head.
            if (column[j] != 0.0) {
                double sum = 0.0;
                for (int i = j; i < m; ++i) sum += column[i] * wa4[i];
                const double temp = -sum / column[j];
                for (int i = j; i < m; ++i) wa4[i] += column[i] * temp;
            }
            column[j] = wa1[j];
            qtf[j] = wa4[j];
        }

        if (checkFinite) {
            for (int j = 0; j < nfree; ++j)
                for (int i = 0; i < nfree; ++i) {
                    const double v = fjac[i + static_cast<size_t>(j) * m];
                    if (std::isnan(v) || std::fabs(v) > largestMagnitude) return -16;
                }
        }

        gnorm = 0.0;
        // gnorm is the largest cosine between the residual vector and a Jacobian column, so it
        // does not depend on units. A perfect fit leaves it at 0 and ends with status 4, which
        // also keeps the later divisions by fnorm away from zero.
        if (fnorm != 0.0) {
            for (int j = 0; j < nfree; ++j) {
                const int l = ipvt[j];
                if (wa2[l] == 0.0) continue;
                const double *column = fjac.data() + static_cast<size_t>(j) * m;
                double sum = 0.0;
                for (int i = 0; i <= j; ++i) sum += column[i] * (qtf[i] / fnorm);
                gnorm = std::max(gnorm, std::fabs(sum / wa2[l]));
            }
        }
        if (gnorm <= gtol) {
            status = 4;
            break;
        }
        // The scales only grow, which keeps a parameter from gaining huge steps when its
        // derivative fades for a while. This must come before lmParameter, which overwrites the
        // norms in wa2.
        for (int j = 0; j < nfree; ++j) diag[j] = std::max(diag[j], wa2[j]);

        bool newJacobian = false;
        while (!newJacobian && status == 0) { // inner iteration: a trial step
            if (operationInterruptFlag.load(std::memory_order_relaxed) != 0) return 0;
            lmParameter(nfree, fjac.data(), m, ipvt.data(), diag.data(), qtf.data(), delta, par,
                        wa1.data(), wa2.data(), wa3.data(), wa4.data());
            // lmParameter solves J p = f, while the step that reduces the residuals is -p.
            for (int j = 0; j < nfree; ++j) wa1[j] = -wa1[j];

            double alpha = 1.0;
            if (!anyLimits) {
                for (int j = 0; j < nfree; ++j) wa2[j] = x[j] + wa1[j];
            } else {
                for (int j = 0; j < nfree; ++j) {
                    const bool lowPegged = qllim[j] && x[j] <= llim[j];
                    const bool highPegged = qulim[j] && x[j] >= ulim[j];
                    const bool moves = std::fabs(wa1[j]) > machineEpsilon;
                    // A parameter on its limit drops the outward part of its step before alpha is
                    // worked out; otherwise its distance of 0 would bring alpha to 0 and halt all
                    // the others.
                    if (lowPegged && wa1[j] < 0.0) wa1[j] = 0.0;
                    if (highPegged && wa1[j] > 0.0) wa1[j] = 0.0;
                    if (moves && qllim[j] && x[j] + wa1[j] < llim[j])
                        alpha = std::min(alpha, (llim[j] - x[j]) / wa1[j]);
                    if (moves && qulim[j] && x[j] + wa1[j] > ulim[j])
                        alpha = std::min(alpha, (ulim[j] - x[j]) / wa1[j]);
                }
                // The whole step is shortened by one factor, which keeps its direction. With x =
                // 1, lower limit 0 and a step of -4, alpha is at most 0.25, and that parameter
                // lands on the limit.
                for (int j = 0; j < nfree; ++j) {
                    wa1[j] *= alpha;
                    wa2[j] = x[j] + wa1[j];
                    // Values within rounding of a limit are set on it.
                    if (qulim[j]) {
                        // The factor depends on the sign so that the threshold is always slightly
                        // inside the limit. At a limit of 0 a relative margin would vanish, hence
                        // the absolute one below.
                        double u = ulim[j] >= 0.0 ? ulim[j] * (1.0 - machineEpsilon)
                                                  : ulim[j] * (1.0 + machineEpsilon);
                        if (ulim[j] == 0.0) u -= machineEpsilon;
                        if (wa2[j] >= u) wa2[j] = ulim[j];
                    }
                    if (qllim[j]) {
                        double l = llim[j] >= 0.0 ? llim[j] * (1.0 + machineEpsilon)
                                                  : llim[j] * (1.0 - machineEpsilon);
                        if (llim[j] == 0.0) l += machineEpsilon;
                        if (wa2[j] <= l) wa2[j] = llim[j];
                    }
                }
            }
            for (int j = 0; j < nfree; ++j) wa3[j] = diag[j] * wa1[j];
            const double pnorm = euclidean_norm(nfree, wa3.data());
            // Until a step has been accepted, the generous starting radius is cut down to the
            // length of the step really tried.
            if (iterations == 1) delta = std::min(delta, pnorm);

            for (int j = 0; j < nfree; ++j) full[ifree[j]] = wa2[j];
            ++evaluations;
            const int trial = function(m, n, full.data(), wa4.data(), nullptr, userData);
            if (trial < 0) {
                status = trial;
                break;
            }
            fnorm1 = euclidean_norm(m, wa4.data());

            // The default of -1 stands when the norm grew tenfold or more, which avoids squaring a
            // huge quotient, and also when the norm is NaN. Such a step is then rejected.
            // Otherwise a norm falling from 10 to 8 gives 1 - 0.64 = 0.36.
            double actred = -1.0;
            if (0.1 * fnorm1 < fnorm) {
                const double t = fnorm1 / fnorm;
                actred = 1.0 - t * t;
            }
            // wa3 becomes R P^T p, whose length equals that of J p. The upper triangle of fjac is
            // still R here, as qrSolve writes only below it.
            for (int j = 0; j < nfree; ++j) {
                wa3[j] = 0.0;
                const double t = wa1[ipvt[j]];
                const double *column = fjac.data() + static_cast<size_t>(j) * m;
                for (int i = 0; i <= j; ++i) wa3[i] += column[i] * t;
            }
            const double temp1 = euclidean_norm(nfree, wa3.data()) * alpha / fnorm;
            const double temp2 = std::sqrt(alpha * par) * pnorm / fnorm;
            const double prered = temp1 * temp1 + temp2 * temp2 / 0.5;
            const double dirder = -(temp1 * temp1 + temp2 * temp2);
            // The ratio compares the real fall in chi-square with the one the linear model
            // promised; it steers both the trust radius and the acceptance of the step.
            const double ratio = prered != 0.0 ? actred / prered : 0.0;

            if (ratio <= 0.25) {
                // The shrink factor stays between 0.1 and 0.5. With actred = -1 and dirder = -0.5
                // it is 0.25, so the radius falls to at most a quarter and par grows fourfold.
                double t = actred >= 0.0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
                if (0.1 * fnorm1 >= fnorm || t < 0.1) t = 0.1;
                delta = t * std::min(delta, pnorm / 0.1);
                par /= t;
            } else if (par == 0.0 || ratio >= 0.75) {
                // A good step sets the radius to twice its own length and halves the damping.
                // Ratios between 0.25 and 0.75 with nonzero par change neither.
                delta = pnorm / 0.5;
                par *= 0.5;
            }

            if (ratio >= 1e-4) {
                // Acceptance moves x, the residuals and their norm together. After a rejected step
                // all three still describe the old point, which the next trial and its comparison
                // depend on.
                for (int j = 0; j < nfree; ++j) {
                    x[j] = wa2[j];
                    wa2[j] = diag[j] * x[j];
                }
                std::copy(wa4.begin(), wa4.end(), fvec.begin());
                xnorm = euclidean_norm(nfree, wa2.data());
                fnorm = fnorm1;
                ++iterations;
            }

            // Both the achieved and the predicted reduction must be small, so a step that merely
            // happened to gain little does not count as convergence.
            const bool chiConverged =
                std::fabs(actred) <= ftol && prered <= ftol && 0.5 * ratio <= 1.0;
            const bool stepConverged = delta <= xtol * xnorm;
            if (chiConverged && stepConverged)
                status = 3;
            else if (stepConverged)
                status = 2;
            else if (chiConverged)
                status = 1;
            if (status != 0) break;

            // These endings are reached only without convergence. They are tested in turn and a
            // later one replaces an earlier, so status 8 wins over 5, 6 and 7.
            if ((maxEvaluations > 0 && evaluations >= maxEvaluations) ||
                iterations >= maxIterations)
                status = 5;
            if (std::fabs(actred) <= machineEpsilon && prered <= machineEpsilon &&
                0.5 * ratio <= 1.0)
                status = 6;
            if (delta <= machineEpsilon * xnorm) status = 7;
            if (gnorm <= machineEpsilon) status = 8;
            if (status != 0) break;
            // After a rejected step the Jacobian and its factors remain valid, and the loop tries
            // again with the smaller radius and larger par.
            if (ratio >= 1e-4) newJacobian = true;
        }
        if (status != 0) break;
    }

    // The finish.
    for (int j = 0; j < nfree; ++j) params[ifree[j]] = x[j];
    if (finalEvaluation && status > 0) {
        // The last call may have been a rejected trial. Evaluating once more makes the residuals,
        // and anything the function records in userData, belong to the parameters returned.
        ++evaluations;
        function(m, n, params, fvec.data(), nullptr, userData);
    }
    int pegged = 0;
    if (specs)
        for (int i = 0; i < n; ++i) {
            // Fixed parameters that sit on a limit are counted as well.
            const LmParameterSpec &s = specs[i];
            if ((s.hasLowerLimit && s.lowerLimit == params[i]) ||
                (s.hasUpperLimit && s.upperLimit == params[i]))
                ++pegged;
        }
    if (result) {
        if (result->covariance || result->parameterErrors) {
            // R is destroyed here, which is fine as no further step follows. It comes from the
            // last Jacobian computed, and the covariance is not scaled by chi-square.
            covariance(nfree, fjac.data(), m, ipvt.data(), covtol, wa2.data());
            if (result->covariance) {
                // Rows and columns of fixed parameters stay 0; the free block is spread out to the
                // full n x n layout through ifree.
                std::fill(result->covariance, result->covariance + static_cast<size_t>(n) * n,
                          0.0);
                for (int j = 0; j < nfree; ++j)
                    for (int i = 0; i < nfree; ++i)
                        result->covariance[static_cast<size_t>(ifree[j]) * n + ifree[i]] =
                            fjac[static_cast<size_t>(j) * m + i];
            }
            if (result->parameterErrors) {
                std::fill(result->parameterErrors, result->parameterErrors + n, 0.0);
                for (int j = 0; j < nfree; ++j) {
                    const double c = fjac[static_cast<size_t>(j) * m + j];
                    // Columns found dependent, among them those zeroed at a limit, have variance 0
                    // and so report an error of 0.
                    if (c > 0.0) result->parameterErrors[ifree[j]] = std::sqrt(c);
                }
            }
        }
        const double best = std::max(fnorm, fnorm1);
        result->chiSquare = best * best;
        result->initialChiSquare = initialChiSquare;
        result->iterations = iterations;
        result->evaluations = evaluations;
        result->status = status;
        result->parameterCount = n;
        result->freeCount = nfree;
        result->peggedCount = pegged;
        result->residualCount = m;
        if (result->residuals) std::copy(fvec.begin(), fvec.end(), result->residuals);
        std::memset(result->version, 0, sizeof result->version);
        std::strcpy(result->version, "1.2");
    }
    return status;
}
