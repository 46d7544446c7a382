// The bounded Levenberg-Marquardt fitter: its status table, the standard
// test problems against MINPACK through scipy, limits, the covariance and
// the safe norm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "lmBounded.h"
#include "python_runner.h"

namespace {

// Counts evaluations in those residual functions that increment it. It is shared by the whole
// file, so a test must reset it before it reads it.
int calls = 0;

// The arguments are the residual count, the parameter count, the parameters, the residuals to
// fill, optional derivative columns and user data. Returning 0 lets the fit go on. Both residuals
// are 0 at (1, 1), which the status table uses as a start that is already solved.
int rosenbrock(int, int, const double *x, double *f, double **, void *) {
    ++calls;
    f[0] = 10.0 * (x[1] - x[0] * x[0]);
    f[1] = 1.0 - x[0];
    return 0;
}

// Both residuals vanish at (5, 4), but there is a second, local minimum near (11.41, -0.90).
// Agreement with scipy therefore needs both solvers to end in the same one.
int freudensteinRoth(int, int, const double *x, double *f, double **, void *) {
    f[0] = -13.0 + x[0] + ((5.0 - x[1]) * x[1] - 2.0) * x[1];
    f[1] = -29.0 + x[0] + ((x[1] + 1.0) * x[1] - 14.0) * x[1];
    return 0;
}

// The Python script below repeats these values; a change has to be made in both.
const double meyerY[16] = {34780, 28610, 23650, 19630, 16370, 13720, 11540, 9744,
                           8261,  7030,  6005,  5147,  4427,  3820,  3307,  2872};

// The parameters differ by orders of magnitude, and the exponential makes the start poor: for i =
// 0 it gives 0.02 * exp(4000 / 300), about 12300 against 34780. This tries the fitter's scaling.
int meyer(int m, int, const double *x, double *f, double **, void *) {
    for (int i = 0; i < m; ++i) f[i] = x[0] * std::exp(x[1] / (50.0 + 5.0 * i + x[2])) - meyerY[i];
    return 0;
}

// The residuals vanish at (1, 10, 1), but also wherever x[0] = x[1] and x[2] = 0, so a zero sum of
// squares alone does not show that two solvers found the same point.
int box3d(int m, int, const double *x, double *f, double **, void *) {
    for (int i = 0; i < m; ++i) {
        const double t = 0.1 * (i + 1);
        f[i] = std::exp(-t * x[0]) - std::exp(-t * x[1]) - x[2] * (std::exp(-t) - std::exp(-10 * t));
    }
    return 0;
}

int zeros(int m, int, const double *, double *f, double **, void *) {
    ++calls;
    for (int i = 0; i < m; ++i) f[i] = 0.0;
    return 0;
}

// Returns without writing f. The status table expects a fit whose first call fails like this to
// return 0, not the -3 given here.
int failing(int, int, const double *, double *, double **, void *) {
    ++calls;
    return -3;
}

// A quadratic a + b t + c t^2 through fixed points: a linear problem, with
// analytic derivatives (differences would be exact only to about 1e-8).
const double quadT[6] = {0.0, 0.5, 1.0, 1.7, 2.4, 3.0};
// Six points for three coefficients, not on one parabola, so the best fit keeps a residual.
const double quadY[6] = {1.0, 1.4, 2.3, 3.9, 6.8, 9.1};

int quadratic(int m, int, const double *x, double *f, double **d, void *) {
    for (int i = 0; i < m; ++i)
        f[i] = x[0] + x[1] * quadT[i] + x[2] * quadT[i] * quadT[i] - quadY[i];
    // d is null when no derivatives are wanted, and d[k] is null for a parameter that needs none;
    // both must be tested before writing. Column k is t^k, and pow(0, 0) = 1 makes column 0 right
    // at t = 0 too.
    if (d)
        for (int k = 0; k < 3; ++k)
            if (d[k])
                for (int i = 0; i < m; ++i) d[k][i] = std::pow(quadT[i], k);
    return 0;
}

// (a + b) t - y with analytic derivatives: two identical Jacobian columns.
int dependent(int m, int, const double *x, double *f, double **d, void *) {
    // The data determine just the sum of the two parameters, so J^T J is singular and has no
    // inverse.
    for (int i = 0; i < m; ++i) f[i] = (x[0] + x[1]) * quadT[i] - quadY[i];
    if (d)
        for (int k = 0; k < 2; ++k)
            if (d[k])
                for (int i = 0; i < m; ++i) d[k][i] = quadT[i];
    return 0;
}

// A line whose evaluation points are recorded.
std::vector<double> seen;
int recording(int m, int, const double *x, double *f, double **, void *) {
    // Notes x[0] at each call: the start point first, then the points used for differences. The
    // vector is shared by the file and has to be cleared before each fit.
    seen.push_back(x[0]);
    for (int i = 0; i < m; ++i) f[i] = x[0] * quadT[i] + x[1] - quadY[i];
    return 0;
}

// Value initialisation zeroes the fields that have no default of their own: not fixed, no limits,
// derivative side 0.
LmParameterSpec freeSpec() { return LmParameterSpec{}; }

// An empty specs vector is passed on as a null pointer, which leaves all parameters free.
struct statusCase {
    const char *what;
    LmResidualFunction f;
    int m, n;
    std::vector<double> start;
    std::vector<LmParameterSpec> specs;
    int expected;
};

// A limit value counts only if its flag is set, so callers put 0 beside a flag of 0.
LmParameterSpec limited(int fixed, int lower, double lo, int upper, double hi) {
    LmParameterSpec s = freeSpec();
    s.isFixed = fixed;
    s.hasLowerLimit = lower;
    s.lowerLimit = lo;
    s.hasUpperLimit = upper;
    s.upperLimit = hi;
    return s;
}

} // namespace

TEST(LmBounded, StatusTable) {
    const LmParameterSpec fr = freeSpec();
    // Some rows fix the order of the checks. With limits 3 and 2 and a start of 1, both -21 and
    // -22 would apply, and -21 must win. A fixed parameter is checked against its limits, but its
    // limits are not checked against each other.
    const std::vector<statusCase> cases = {
        {"null function", nullptr, 2, 2, {1, 1}, {}, -17},
        {"no residuals", rosenbrock, 0, 2, {1, 1}, {}, -18},
        {"no parameters", rosenbrock, 2, 0, {1, 1}, {}, -19},
        {"all fixed", rosenbrock, 2, 2, {1, 1}, {limited(1, 0, 0, 0, 0), limited(1, 0, 0, 0, 0)}, -19},
        {"fixed start below its limit", rosenbrock, 2, 2, {1, 1}, {limited(1, 1, 2, 0, 0), fr}, -21},
        {"free start above its limit", rosenbrock, 2, 2, {1, 1}, {fr, limited(0, 0, 0, 1, 0.5)}, -21},
        {"free lower >= upper", rosenbrock, 2, 2, {1, 1}, {limited(0, 1, 1, 1, 1), fr}, -22},
        {"fixed lower >= upper accepted", rosenbrock, 2, 2, {1, 1}, {limited(1, 1, 1, 1, 1), fr}, 4},
        {"both faults: start first", rosenbrock, 2, 2, {1, 1}, {limited(0, 1, 3, 1, 2), fr}, -21},
        {"3 residuals, 4 free", zeros, 3, 4, {1, 1, 1, 1}, {}, -24},
        {"zero residuals at the start", zeros, 4, 2, {1, 1}, {}, 4},
        {"failing first call", failing, 4, 2, {1, 1}, {}, 0},
    };
    for (const statusCase &c : cases) {
        calls = 0;
        // The fitter writes its solution into this array, so it works on a copy and c.start stays
        // for comparison.
        std::vector<double> p = c.start;
        LmResult r{};
        // A mark that no finished fit would leave, so finding it afterwards shows that the record
        // was not written.
        r.iterations = -7;
        const int s = lm_bounded_fit(c.f, c.m, c.n, p.data(), c.specs.empty() ? nullptr : c.specs.data(),
                                     nullptr, nullptr, &r);
        EXPECT_EQ(s, c.expected) << c.what;
        if (s <= 0) {
            EXPECT_EQ(r.iterations, -7) << c.what << ": the result record is untouched";
            EXPECT_EQ(p, c.start) << c.what;
        }
        // Faults in the arguments must be found before the residual function is called. The
        // failing function returns status 0 and is outside this check, since it has to be called
        // to fail.
        if (c.f == nullptr || c.m == 0 || s < -18) {
            EXPECT_EQ(calls, 0) << c.what;
        }
        if (c.f == zeros && s == 4) {
            EXPECT_EQ(r.iterations, 1);
            EXPECT_EQ(r.chiSquare, 0.0);
            EXPECT_STREQ(r.version, "1.2");
        }
    }
    // One iteration allowed.
    double p[2] = {-1.2, 1.0};
    LmConfig config{};
    config.maxIterations = 1;
    LmResult r{};
    // Status 5 reports that the iteration limit ended the fit.
    EXPECT_EQ(lm_bounded_fit(rosenbrock, 2, 2, p, nullptr, &config, nullptr, &r), 5);
    // A zero-filled record differs from none only by the final evaluation.
    double a[2] = {-1.2, 1.0}, b[2] = {-1.2, 1.0};
    LmConfig zero{};
    LmResult ra{}, rb{};
    lm_bounded_fit(rosenbrock, 2, 2, a, nullptr, &zero, nullptr, &ra);
    lm_bounded_fit(rosenbrock, 2, 2, b, nullptr, nullptr, nullptr, &rb);
    // Passing no configuration costs one evaluation more at the end. Parameters and status must
    // still be identical, so the zeros in a record have to act as the defaults.
    EXPECT_EQ(ra.evaluations + 1, rb.evaluations);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(ra.status, rb.status);
}

TEST(LmBounded, StandardProblemsAgreeWithMinpack) {
    struct problem {
        const char *name;
        LmResidualFunction f;
        int m;
        std::vector<double> start;
    };
    // Names, order and start values are repeated in the Python script, whose output is read back
    // in this order.
    const std::vector<problem> problems = {
        {"rosenbrock", rosenbrock, 2, {-1.2, 1.0}},
        {"freudenstein", freudensteinRoth, 2, {0.5, -2.0}},
        {"meyer", meyer, 16, {0.02, 4000.0, 250.0}},
        {"box3d", box3d, 10, {0.0, 10.0, 20.0}},
    };
    // method='lm' is scipy's wrapper of MINPACK. Each line printed is a name followed by its
    // parameters, and repr writes enough digits for a double to be read back unchanged.
    const std::string out = runPython(R"(
import numpy as np
from scipy.optimize import least_squares
y = np.array([34780, 28610, 23650, 19630, 16370, 13720, 11540, 9744,
              8261, 7030, 6005, 5147, 4427, 3820, 3307, 2872], float)
i = np.arange(16); t = 0.1 * (np.arange(10) + 1)
probs = {
 'rosenbrock': (lambda x: [10 * (x[1] - x[0] ** 2), 1 - x[0]], [-1.2, 1.0]),
 'freudenstein': (lambda x: [-13 + x[0] + ((5 - x[1]) * x[1] - 2) * x[1],
                             -29 + x[0] + ((x[1] + 1) * x[1] - 14) * x[1]], [0.5, -2.0]),
 'meyer': (lambda x: x[0] * np.exp(x[1] / (50 + 5 * i + x[2])) - y, [0.02, 4000.0, 250.0]),
 'box3d': (lambda x: np.exp(-t * x[0]) - np.exp(-t * x[1]) - x[2] * (np.exp(-t) - np.exp(-10 * t)),
           [0.0, 10.0, 20.0]),
}
for name in ['rosenbrock', 'freudenstein', 'meyer', 'box3d']:
    f, x0 = probs[name]
    r = least_squares(lambda x: np.asarray(f(x), float), x0, method='lm', x_scale='jac',
                      ftol=1e-10, xtol=1e-10, gtol=1e-10, max_nfev=100000)
    print(name, ' '.join(repr(float(v)) for v in r.x))
)");
    std::istringstream in(out);
    for (const problem &pr : problems) {
        std::string name;
        in >> name;
        // A wrong name means the stream is out of step and the numbers after it belong to another
        // problem, so the test stops here.
        ASSERT_EQ(name, pr.name) << out;
        std::vector<double> p = pr.start;
        LmResult r{};
        const int s = lm_bounded_fit(pr.f, pr.m, static_cast<int>(p.size()), p.data(), nullptr,
                                     nullptr, nullptr, &r);
        // The range also admits 5, the iteration limit; whether the fit really arrived is decided
        // by the comparison with the reference.
        EXPECT_GE(s, 1) << pr.name;
        EXPECT_LE(s, 8) << pr.name;
        for (double v : p) {
            double ref;
            in >> ref;
            // Relative for large parameters and absolute below 1: Meyer's second parameter, about
            // 6181, may differ by 0.006, its first, about 0.0056, by 1e-6.
            EXPECT_NEAR(v, ref, 1e-6 * std::max(1.0, std::fabs(ref))) << pr.name;
        }
    }
    // The known minima.
    double ros[2] = {-1.2, 1.0};
    // The result record is optional, as the last null pointer shows.
    lm_bounded_fit(rosenbrock, 2, 2, ros, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(ros[0], 1.0, 1e-8);
    double mey[3] = {0.02, 4000.0, 250.0};
    LmResult rm{};
    lm_bounded_fit(meyer, 16, 3, mey, nullptr, nullptr, nullptr, &rm);
    EXPECT_NEAR(rm.chiSquare, 87.9458, 1e-3);
}

TEST(LmBounded, LimitsPegAndShortenSteps) {
    // The Rosenbrock minimum (1, 1) lies outside x0 <= 0.5.
    double p[2] = {-1.2, 1.0};
    std::vector<LmParameterSpec> specs(2, freeSpec());
    specs[0].hasUpperLimit = 1;
    specs[0].upperLimit = 0.5;
    LmResult r{};
    const int s = lm_bounded_fit(rosenbrock, 2, 2, p, specs.data(), nullptr, nullptr, &r);
    EXPECT_GE(s, 1);
    // Exact equality, because a pegged parameter must sit on its limit and not just close to it.
    EXPECT_EQ(p[0], 0.5);
    // With x0 held at 0.5 the first residual is 10 * (x1 - 0.25), so the best x1 is 0.25.
    EXPECT_NEAR(p[1], 0.25, 1e-8);
    EXPECT_EQ(r.peggedCount, 1);

    // Side 0 within one step of the upper limit differences backwards; side
    // 1 forwards, side -1 backwards, side 2 both ways.
    for (int side : {0, 1, -1, 2, 5, -4}) {
        seen.clear();
        double q[2] = {1.0, 0.0};
        std::vector<LmParameterSpec> sp(2, freeSpec());
        sp[0].hasUpperLimit = 1;
        // The limit is 1e-10 away and the difference step about 1.49e-8, some 149 times as far, so
        // a forward step would cross it.
        sp[0].upperLimit = 1.0 + 1e-10;
        sp[0].derivativeSide = side;
        LmConfig config{};
        // One iteration is enough, since just the first three evaluations are examined: the start
        // and the two that follow it.
        config.maxIterations = 1;
        lm_bounded_fit(recording, 6, 2, q, sp.data(), &config, nullptr, nullptr);
        ASSERT_GE(seen.size(), 3u);
        const double h = std::sqrt(2.220446e-16);
        // Side 0 turns backwards because of the limit. Side 1 is obeyed although its point lies
        // beyond the limit. Of the values outside the named ones, 5 must act like 2 and -4 like a
        // forward difference.
        if (side == 0 || side == -1) {
            EXPECT_DOUBLE_EQ(seen[1], 1.0 - h) << side;
        } else {
            EXPECT_DOUBLE_EQ(seen[1], 1.0 + h) << side;
        }
        if (side == 2 || side == 5) {
            EXPECT_DOUBLE_EQ(seen[2], 1.0 - h) << side;
        }
        // A one-sided difference takes one evaluation, so the third call already varies x[1], and
        // x[0] has to be back at exactly 1.0.
        if (side != 2 && side != 5) {
            EXPECT_EQ(seen[2], 1.0) << side; // the next parameter's
        }
    }
}

TEST(LmBounded, CovarianceRankAndNorm) {
    // inv(J^T J) of the quadratic, from numpy.
    double p[3] = {0.0, 0.0, 0.0};
    double cov[9], err[3];
    LmResult r{};
    // The caller owns these buffers: n * n values for the covariance and n for the errors.
    r.covariance = cov;
    r.parameterErrors = err;
    std::vector<LmParameterSpec> analytic(3, freeSpec());
    // Side 3 takes the derivatives from the function itself.
    for (auto &s : analytic) s.derivativeSide = 3;
    EXPECT_GE(lm_bounded_fit(quadratic, 6, 3, p, analytic.data(), nullptr, nullptr, &r), 1);
    // t repeats quadT, and the columns 1, t and t * t match what quadratic writes into d.
    const std::string out = runPython(R"(
import numpy as np
t = np.array([0.0, 0.5, 1.0, 1.7, 2.4, 3.0])
J = np.stack([np.ones_like(t), t, t * t], axis=1)
print(' '.join(repr(float(v)) for v in np.linalg.inv(J.T @ J).ravel()))
)");
    std::istringstream in(out);
    for (int k = 0; k < 9; ++k) {
        // If the script printed too few numbers, ref stays NaN and the comparison fails.
        double ref = NAN;
        in >> ref;
        EXPECT_NEAR(cov[k], ref, 1e-10 * std::max(1.0, std::fabs(ref))) << k << " " << out;
    }
    // An error is the square root of its diagonal element, not scaled by the remaining chi-square;
    // cov[4] is element (1, 1) of the 3 x 3 matrix.
    EXPECT_NEAR(err[1], std::sqrt(cov[4]), 1e-15);

    // A fixed parameter: error 0, zero row and column.
    double q[3] = {0.5, 0.0, 0.0};
    // Copied from analytic, so the two parameters left free keep their exact derivatives.
    std::vector<LmParameterSpec> specs = analytic;
    specs[0].isFixed = 1;
    LmResult rq{};
    rq.covariance = cov;
    rq.parameterErrors = err;
    lm_bounded_fit(quadratic, 6, 3, q, specs.data(), nullptr, nullptr, &rq);
    EXPECT_EQ(q[0], 0.5);
    EXPECT_EQ(err[0], 0.0);
    EXPECT_GT(err[1], 0.0);
    // cov[k] walks row 0 and cov[3 * k] column 0. The buffers still held the first fit's values,
    // so the zeros must have been written by this one.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(cov[k], 0.0);
        EXPECT_EQ(cov[3 * k], 0.0);
    }
    EXPECT_EQ(rq.freeCount, 2);

    // Identical columns: rank 1, zeros beyond it.
    double d[2] = {1.0, 1.0};
    double cov2[4], err2[2];
    LmResult rd{};
    rd.covariance = cov2;
    rd.parameterErrors = err2;
    std::vector<LmParameterSpec> both(2, freeSpec());
    // Analytic derivatives make the two columns equal to the last bit. Differences could leave
    // rounding between them and a rank of 2.
    both[0].derivativeSide = both[1].derivativeSide = 3;
    lm_bounded_fit(dependent, 6, 2, d, both.data(), nullptr, nullptr, &rd);
    // Exactly one error must be 0. Which one is left open, because pivoting may choose either of
    // two equal columns.
    EXPECT_EQ((err2[0] == 0.0) + (err2[1] == 0.0), 1);
    EXPECT_EQ(cov2[1], 0.0);
    EXPECT_EQ(cov2[2], 0.0);

    // The safe norm against hypot.
    const double cases[3][2] = {{1e200, 1e200}, {1e-200, 1e-200}, {3.0, 4.0}};
    // Squaring 1e200 overflows to infinity and squaring 1e-200 underflows to 0, so a plain sum of
    // squares would fail on both rows.
    for (const auto &c : cases) {
        const double ref = std::hypot(c[0], c[1]);
        const double ours = euclidean_norm(2, c);
        // Allows a difference of one step between neighbouring doubles at the size of ref.
        EXPECT_LE(std::fabs(ours - ref), std::nextafter(ref, INFINITY) - ref) << c[0];
    }
    // An empty vector has norm 0, and its pointer must not be read.
    EXPECT_EQ(euclidean_norm(0, nullptr), 0.0);
}

TEST(LmBounded, DerivativeDebugLines) {
    // Side 3 with the debug flag: analytic derivatives only; side 1 with it:
    // analytic against numerical, printed to standard output.
    auto analytic = [](int m, int, const double *x, double *f, double **d, void *) {
        // The lambda uses only its arguments and file-level constants. With no capture it converts
        // to the plain function pointer the fitter takes.
        for (int i = 0; i < m; ++i) f[i] = x[0] * quadT[i] + x[1] - quadY[i];
        if (d) {
            if (d[0])
                for (int i = 0; i < m; ++i) d[0][i] = quadT[i];
            if (d[1])
                for (int i = 0; i < m; ++i) d[1][i] = 2.0; // deliberately wrong
        }
        return 0;
    };
    std::vector<LmParameterSpec> specs(2, freeSpec());
    specs[0].derivativeSide = 3;
    specs[1].derivativeSide = 1;
    // Only the second parameter is debugged, so the expected output goes from the table head
    // straight to FJAC PARM 1, with no block for parameter 0.
    specs[1].derivativeDebug = 1;
    double p[2] = {1.0, 0.0};
    LmConfig config{};
    config.maxIterations = 1;
    // The capture has to start before the fit and be collected after it, or the debug lines go to
    // the test's own output.
    testing::internal::CaptureStdout();
    lm_bounded_fit(analytic, 6, 2, p, specs.data(), &config, nullptr, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("FJAC DEBUG BEGIN\n#        IPNT       FUNC    DERIV_U    DERIV_N   DIFF_ABS   DIFF_REL\nFJAC PARM 1\n", 0), 0u) << out;
    EXPECT_NE(out.find("FJAC DEBUG END\n"), std::string::npos);
    char line[200];
    // The row for point 0: the residual is 1 * 0 + 0 - 1 = -1, the function claims a derivative of
    // 2 and the difference gives 1. That is 1 absolute and 1 / 2 = 0.5 relative to the claimed
    // value. Four significant digits hide the rounding of the numerical derivative.
    std::snprintf(line, sizeof line, "   %10d %10.4g %10.4g %10.4g %10.4g %10.4g\n", 0, 1.0 * 0 - 1.0,
                  2.0, 1.0, 1.0, 0.5);
    EXPECT_NE(out.find(line), std::string::npos) << out;
}
