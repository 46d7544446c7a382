// The nonlinear fitting frame, the polynomial fits and the one-dimensional
// model fits: numbers against numpy (fit_peer.py, through the console),
// the frame's guards, the models' derivatives, line fits, the statistics of
// the errors and fits running on two threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Fits.h"
#include "console_runner.h"
#include "console_sink.h"
#include "python_runner.h"
#include "fits1d.h"

namespace {

// Builds an R8 vector of n x 1. The check is an EXPECT because gtest's ASSERT macros cannot be
// used in a function that returns a value.
Fits vec(const std::vector<double> &v) {
    Fits f;
    EXPECT_TRUE(f.create(static_cast<txint64>(v.size()), 1, Fits::R8));
    for (size_t i = 0; i < v.size(); ++i) f.r8data[i] = v[i];
    return f;
}

// Copies the elements out so that whole results can be compared with ==. A NaN compares unequal to
// itself, so such a comparison also fails when both sides hold NaN.
std::vector<double> values(const Fits &f) {
    std::vector<double> v;
    f.forEachValue([&](double x) { v.push_back(x); });
    return v;
}

// Both ends are included, so the step is (to - from) / (n - 1) and n must be at least 2: range(0,
// 20, 21) steps by 1, while range(0, 30, 151) steps by 0.2.
std::vector<double> range(double from, double to, int n) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = from + (to - from) * i / (n - 1);
    return v;
}

// The constant is 4 ln 2, which makes w the full width at half maximum: at x = c + w / 2 the
// exponent is -ln 2 and the height is b / 2. Since w enters squared, its sign has no effect.
double gaussAt(double x, double a, double b, double c, double w) {
    return a + b * std::exp(-2.772588722239781 * (x - c) * (x - c) / (w * w));
}

// Prints a marker ahead of the script and returns what follows it, so startup output does not
// enter the comparison. DAVAVE is unset and HOME points nowhere, which keeps the caller's own
// values of both out of the run.
std::vector<std::string> afterStart(const std::string &script) {
    const ConsoleRun run = runConsole("print \"--start--\"\n" + script,
                                      "env -u DAVAVE HOME=/nonexistent");
    bool seen = false;
    std::vector<std::string> out = linesAfterStart(run, &seen);
    EXPECT_TRUE(seen) << run.output;
    return out;
}

using Lines = std::vector<std::string>;

} // namespace

// ---- Against numpy ---------------------------------------------------------------

class NumpyPeer : public ::testing::TestWithParam<const char *> {};

TEST_P(NumpyPeer, FitsAgree) {
    std::string output;
    EXPECT_EQ(runPeerScript("analysis/fit_peer.py", GetParam(), &output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Fits, NumpyPeer, ::testing::Values("poly", "models", "images"));

// ---- Console ---------------------------------------------------------------------

TEST(FitConsole, PolynomialsAndTheirFailures) {
    // Without an x argument the points count from 0: 1, 3, 5 is 1 + 2x at x = 0, 1, 2, hence the
    // coefficients 1 and 2. The variable c does not exist before the call, which has to create it.
    EXPECT_EQ(afterStart("y = [1, 3, 5]\np = polyfit(y, 1, c)\nprint p[1, 1]\nprint p[2, 1]\n"
                         "print isvariable(\"c\")\nprint c < 1e-20\n"),
              (Lines{"     1", "     2", "1", "1"}));
    // c is set to 7.5 first so that the printed 0 proves the failing call overwrote it, and did
    // not merely leave it alone.
    EXPECT_EQ(afterStart("y = [1, 3, 5]\nx = polyfit(y, -1)\nc = 7.5\nx = polyfit(y, -1, c)\n"
                         "print c\n"),
              (Lines{"polyfit: degree must be 0 or more", "polyfit: ", "Error processing function.",
                     "polyfit: degree must be 0 or more", "polyfit: ", "Error processing function.",
                     "0"}));
    // A surface of degree 2 has 3 * 4 / 2 = 6 terms, which gives the printed 6; the 2 is the row
    // of coefficients and the row of their errors.
    EXPECT_EQ(afterStart("v = [1, 2, 3]\nx = polyfit2d(v, 1)\nimg = fits(4, 5)\ne = fits(3, 3)\n"
                         "x = polyfit2derr(img, 1, e)\ns = polyfit2d(img, 2)\n"
                         "print naxis1(s), naxis2(s)\n"),
              (Lines{"ERROR: Data must be two dimensional!", "polyfit2d: ",
                     "Error processing function.",
                     "ERROR: Data and errors don't have the same size!", "polyfit2derr: ",
                     "Error processing function.", "6", "2"}));
    // A point with an error of 0, or fewer points than coefficients: said,
    // and the result and the chi-square are NaN (the fit is no fit).
    EXPECT_EQ(afterStart("y = [1, 3, 5, 7]\np = polyfitxyerr(y, y, 1, [1, 0, 1, 1], c)\n"
                         "print c, p[1, 1]\nq = polyfitxy([1, 2, 3], [2, 4, 6], 3, c)\n"
                         "print c, q[4, 2]\nr = polyfit([1, 2, 3], 2, c)\nprint c < 1e-20\n"),
              (Lines{"polyfitxyerr: 1 of the points have an x or an error that is NaN, infinite or 0",
                     "   nan", "   nan",
                     "polyfitxy: 3 points with a finite value are too few for degree 3", "   nan",
                     "   nan", "1"}));
}

TEST(FitConsole, SinfitNeedsTwoOrThreeValues) {
    // The estimate has four values, one more than the sine model with an offset takes.
    EXPECT_EQ(afterStart("x = [1, 2, 3, 4, 5]\ns = sinfit(x, x, x, [1, 2, 3, 4])\n"),
              (Lines{"sinfit: estimate must have 2 or 3 elements", "sinfit: ",
                     "Error processing function."}));
}

// ---- The frame -------------------------------------------------------------------

namespace {

// A straight line a + b x through the frame, and a record of the first
// parameters it was called with.
thread_local std::vector<double> firstParameters;

// Residuals are (model - data) / sigma, so the Jacobian below must carry the same sign and the
// same division. The parameters are recorded only while the record is empty, so a test that reads
// them has to clear it first; earlier fits on the same thread have already filled it.
int lineResidual(const gsl_vector *a, void *params, gsl_vector *f) {
    const FitData &d = *static_cast<const FitData *>(params);
    if (firstParameters.empty())
        for (size_t j = 0; j < a->size; ++j) firstParameters.push_back(gsl_vector_get(a, j));
    for (size_t i = 0; i < d.count; ++i)
        gsl_vector_set(f, i,
                       (gsl_vector_get(a, 0) + gsl_vector_get(a, 1) * d.x[i] - d.y[i]) / d.sigma[i]);
    return GSL_SUCCESS;
}

int lineJacobian(const gsl_vector *a, void *params, gsl_matrix *J) {
    const FitData &d = *static_cast<const FitData *>(params);
    for (size_t i = 0; i < d.count; ++i) {
        // Clears the full row first, because p may exceed the two columns that the line model
        // sets.
        for (size_t j = 0; j < J->size2; ++j) gsl_matrix_set(J, i, j, 0.0);
        gsl_matrix_set(J, i, 0, 1.0 / d.sigma[i]);
        gsl_matrix_set(J, i, 1, d.x[i] / d.sigma[i]);
    }
    (void)a;
    return GSL_SUCCESS;
}

const FitModel lineModel{lineResidual, lineJacobian};

// p is passed apart from the size of fit, which lets the tests ask for more parameters than the
// estimate holds. FitData carries plain pointers, so points stays a named local until the frame
// has returned.
double lineFit(Fits &fit, const Fits &x, const Fits &y, const Fits &e, size_t p) {
    const FitPoints points(x, y, e);
    FitData data = points.data();
    return runFitFrame(fit, data, lineModel, p, 500);
}

} // namespace

TEST(FitFrame, AStraightLineMatchesTheLinearFit) {
    const Fits x = vec({0, 1, 2, 3, 4, 5, 6, 7}), y = vec({1.1, 2.9, 5.2, 6.8, 9.1, 11.2, 12.8, 15.1});
    const Fits e = vec({0.5, 0.4, 0.6, 0.5, 0.3, 0.5, 0.4, 0.6});
    Fits linear, nonlinear = vec({0, 0});
    const double chisq = polyfit_weighted(linear, x, y, e, 1);
    const double reduced = lineFit(nonlinear, x, y, e, 2);
    ASSERT_EQ(nonlinear.naxis[1], 2);
    ASSERT_EQ(nonlinear.naxis[2], 2);
    // Eight points less two parameters leave 6 degrees of freedom. The frame returns chi-square
    // divided by that number, while polyfit_weighted returns it undivided.
    EXPECT_NEAR(reduced, chisq / 6, 1e-8 * chisq);
    // The frame also scales its errors by the root of the reduced chi-square; the polynomial fit
    // takes them from sigma alone. The factor has to be applied before the two can be compared.
    const double scale = std::sqrt(chisq / 6);
    for (int j = 0; j < 2; ++j) {
        EXPECT_NEAR(nonlinear.r8data[j], linear.r8data[j], 1e-8 * std::fabs(linear.r8data[j]));
        EXPECT_NEAR(nonlinear.r8data[2 + j], linear.r8data[2 + j] * scale,
                    1e-8 * linear.r8data[2 + j] * scale);
    }
}

TEST(FitFrame, GuardsAndStartValues) {
    // Fewer points than parameters: NaN everywhere, GSL untouched.
    Fits fit = vec({1, 2, 3, 4});
    const Fits x3 = vec({1, 2, 3});
    // Three points for four parameters. The result is still reshaped to four values and four
    // errors, hence the 8 elements checked next, so callers can index it as they would after a
    // good fit.
    EXPECT_TRUE(std::isnan(lineFit(fit, x3, x3, x3, 4)));
    ASSERT_EQ(fit.elementCount, 8);
    for (double v : values(fit)) EXPECT_TRUE(std::isnan(v));
    // Exactly p points: no degree of freedom, infinite errors.
    Fits two = vec({0, 0});
    const Fits x2 = vec({1, 2}), y2 = vec({3, 5}), e2 = vec({1, 1});
    // The division by zero degrees of freedom gives infinity if rounding leaves a tiny chi-square
    // and NaN if it is exactly 0. Which one appears is a matter of rounding, so both are accepted.
    const double r = lineFit(two, x2, y2, e2, 2);
    EXPECT_TRUE(std::isinf(r) || std::isnan(r));
    EXPECT_TRUE(std::isinf(two.r8data[2]) || std::isnan(two.r8data[2]));
    // A short estimate starts the missing parameters at 0.
    firstParameters.clear();
    Fits shortStart = vec({2.5});
    lineFit(shortStart, x3, x3, vec({1, 1, 1}), 2);
    // Relies on the first residual call being made at the start values, before the solver takes a
    // step.
    EXPECT_EQ(firstParameters, (std::vector<double>{2.5, 0.0}));
}

// ---- Polynomial fits -----------------------------------------------------------------

TEST(Polyfit, TermsAndUnusedPoints) {
    Fits r;
    // x^0 is 1 at x = 0.
    EXPECT_NEAR(polyfit_weighted(r, vec({0, 1, 2}), vec({1, 3, 5}), vec({1, 1, 1}), 1), 0.0, 1e-20);
    EXPECT_NEAR(r.r8data[0], 1.0, 1e-12);
    EXPECT_NEAR(r.r8data[1], 2.0, 1e-12);
    // A negative degree is refused without touching the result.
    EXPECT_TRUE(std::isnan(polyfit_weighted(r, vec({0, 1}), vec({0, 1}), vec({1, 1}), -1)));
    // The 4 elements are two coefficients and two errors left by the degree 1 fit above, so this
    // check depends on that fit having run first.
    EXPECT_EQ(r.elementCount, 4);
    // Errors do not depend on the residuals.
    Fits a, b;
    // The two fits share x and sigma and differ in y, with quite different scatter about the line.
    // Equal errors therefore show that no scaling by chi-square takes place, unlike in the
    // nonlinear frame.
    polyfit_weighted(a, vec({0, 1, 2, 3}), vec({1, 2, 2, 5}), vec({1, 2, 1, 1}), 1);
    polyfit_weighted(b, vec({0, 1, 2, 3}), vec({4, -2, 7, 1}), vec({1, 2, 1, 1}), 1);
    EXPECT_DOUBLE_EQ(a.r8data[2], b.r8data[2]);
    EXPECT_DOUBLE_EQ(a.r8data[3], b.r8data[3]);
    // The surface's term order: z = 1 + 2x + 3y + 4x^2 + 5xy + 6y^2.
    std::vector<double> xs, ys, zs;
    // Thirty points on a 6 x 5 grid, far more than the six terms need. The coefficients are 1 to 6
    // in term order, so term t must come back as t + 1 and a swapped pair would show.
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 6; ++i) {
            xs.push_back(i);
            ys.push_back(j);
            zs.push_back(1 + 2 * i + 3 * j + 4 * i * i + 5 * i * j + 6 * j * j);
        }
    Fits s;
    polyfit2d(s, vec(zs), vec(xs), vec(ys), vec(std::vector<double>(zs.size(), 1.0)), 2);
    // Six coefficients followed by their six errors.
    ASSERT_EQ(s.elementCount, 12);
    for (int t = 0; t < 6; ++t) EXPECT_NEAR(s.r8data[t], t + 1, 1e-8);
}

// ---- Model fits ----------------------------------------------------------------------

TEST(Gaussfit, Guards) {
    const std::vector<double> xs = range(0, 20, 21);
    std::vector<double> ys;
    for (double x : xs) ys.push_back(gaussAt(x, 1, 5, 9.3, 4));
    const Fits x = vec(xs), e = vec(std::vector<double>(xs.size(), 0.1));
    const Fits start = vec({0.5, 4, 9, 3});
    struct Case {
        const char *what;
        std::vector<double> x, y;
        bool nanResult, infiniteErrors;
    };
    const double nan = std::nan("");
    // The two NaN values in the first case leave 3 of 5 points, below the four parameters of the
    // model. The second case has as many points as parameters, so the fit runs but has no degree
    // of freedom for its errors.
    const Case cases[] = {
        {"three finite points", {1, 2, 3, 4, 5}, {1, nan, 2, 3, nan}, true, false},
        {"exactly four points", {8, 9, 10, 11}, {2, 5, 5.5, 3}, false, true},
    };
    for (const Case &c : cases) {
        Fits fit;
        // The fit overwrites its start values in place, so a fresh copy is needed for each run.
        fit.copy(start);
        const double chi = gaussfit(fit, vec(c.x), vec(c.y), vec(std::vector<double>(c.x.size(), 1)));
        ASSERT_EQ(fit.elementCount, 8) << c.what;
        if (c.nanResult) {
            EXPECT_TRUE(std::isnan(chi)) << c.what;
            for (double v : values(fit)) EXPECT_TRUE(std::isnan(v)) << c.what;
        }
        if (c.infiniteErrors) {
            EXPECT_FALSE(std::isfinite(chi)) << c.what;
            EXPECT_FALSE(std::isfinite(fit.r8data[4])) << c.what;
        }
    }
    // A y shorter than x: the missing points are fitted as 0.
    Fits shortY, zeros;
    shortY.copy(start);
    zeros.copy(start);
    std::vector<double> padded(ys.begin(), ys.begin() + 15);
    // y holds 15 of 21 values. The padded run spells out the six zeros, so both fits see the same
    // numbers and the results must match exactly, not just closely.
    gaussfit(shortY, x, vec(padded), e);
    padded.resize(ys.size(), 0.0);
    gaussfit(zeros, x, vec(padded), e);
    EXPECT_EQ(values(shortY), values(zeros));
    // A NaN y drops the point; a NaN x poisons the fit.
    std::vector<double> withNan = ys, xsLess = xs, ysLess = ys;
    withNan[5] = nan;
    // Point 5 is removed from x and y alike, so the remaining pairs stay aligned and the shorter
    // fit is what dropping the NaN point should amount to.
    xsLess.erase(xsLess.begin() + 5);
    ysLess.erase(ysLess.begin() + 5);
    Fits dropped, left;
    dropped.copy(start);
    left.copy(start);
    gaussfit(dropped, x, vec(withNan), e);
    gaussfit(left, vec(xsLess), vec(ysLess), vec(std::vector<double>(xsLess.size(), 0.1)));
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(dropped.r8data[j], left.r8data[j], 1e-9) << j;
    std::vector<double> nanX = xs;
    nanX[3] = nan;
    Fits poisoned;
    poisoned.copy(start);
    // An x that is NaN is not skipped like a NaN y: the position of a measured value is unknown,
    // so the whole fit is given up.
    EXPECT_TRUE(std::isnan(gaussfit(poisoned, vec(nanX), vec(ys), e)));
    for (int j = 4; j < 8; ++j) EXPECT_TRUE(std::isnan(poisoned.r8data[j])) << j;
}

// A fit that cannot run says why and leaves no start value looking fitted:
// too few points with a value, an x that is not finite, an error that is 0
// or not finite (a masked pixel of an error spectrum).
TEST(Gaussfit, UnusablePointsAreNamed) {
    const double nan = std::nan("");
    const std::vector<double> xs = range(1, 30, 30);
    std::vector<double> ys;
    for (double x : xs) ys.push_back(gaussAt(x, 1, 5, 12.3, 4));
    struct Case {
        const char *what;
        int model; // 0 gaussfit, 1 multigaussfit
        int index;
        double x, error;
        const char *line;
    } cases[] = {
        {"NaN x", 0, 3, nan, 1, "gaussfit: 1 of the points have an x or an error that is NaN, infinite or 0"},
        {"infinite x", 1, 29, INFINITY, 1,
         "multigaussfit: 1 of the points have an x or an error that is NaN, infinite or 0"},
        {"error 0", 0, 12, 12, 0, "gaussfit: 1 of the points have an x or an error that is NaN, infinite or 0"},
        {"NaN error", 1, 0, 0, nan,
         "multigaussfit: 1 of the points have an x or an error that is NaN, infinite or 0"},
        {"three values", 0, -1, 0, 1, "gaussfit: 3 points with a finite value are too few for 4 parameters"},
    };
    for (const Case &c : cases) {
        std::vector<double> x = xs, y = ys, e(xs.size(), 1.0);
        // The row's x and error both replace those of the chosen point. A row about a bad error
        // therefore needs a finite x, and a row about a bad x needs a usable error, or the message
        // could come from the wrong cause. An index of -1 leaves x and the errors alone and keeps
        // just the first three y values.
        if (c.index >= 0) {
            x[static_cast<size_t>(c.index)] = c.x;
            e[static_cast<size_t>(c.index)] = c.error;
        } else {
            for (size_t i = 3; i < y.size(); ++i) y[i] = nan;
        }
        CapturedConsole console;
        // The start vectors differ by the slope: gaussfit takes offset, height, centre and width,
        // while multigaussfit takes offset and slope before the three values of a line.
        Fits fit = c.model == 0 ? vec({0.5, 4, 12, 3}) : vec({0.5, 0, 4, 12, 3});
        const double chi = c.model == 0 ? gaussfit(fit, vec(x), vec(y), vec(e))
                                        : multigaussfit(fit, vec(x), vec(y), vec(e));
        EXPECT_TRUE(std::isnan(chi)) << c.what;
        for (double v : values(fit)) EXPECT_TRUE(std::isnan(v)) << c.what;
        // The text must match an entire console line, so the fit's name, the count and the wording
        // are all part of what is tested.
        EXPECT_TRUE(console.texts().contains(c.line)) << c.what << ": " << console.texts().join("|").toStdString();
    }
}

// The models hold the widths squared: a start with a negative width ends
// on the same line, and the width reported is positive.
TEST(Gaussfit, NegativeStartWidthsEndPositive) {
    const std::vector<double> xs = range(1, 60, 60);
    std::vector<double> one, two;
    for (double x : xs) {
        one.push_back(gaussAt(x, 1, 5, 22.4, 4.5));
        // The offset 2 of the second Gaussian and the - 2 cancel, which leaves the continuum 0 +
        // 0.01 x. That is where the slope of 0.01 checked below comes from.
        two.push_back(gaussAt(x, 0, 3, 15, 3) + gaussAt(x, 2, 6, 41, 5.5) - 2 + 0.01 * x);
    }
    const Fits x = vec(xs), e = vec(std::vector<double>(xs.size(), 1.0));
    Fits g = vec({0.5, 4, 21, -3});
    gaussfit(g, x, vec(one), e);
    EXPECT_NEAR(g.r8data[3], 4.5, 1e-6);
    // Line k, counted from 0, has its width at index 2 + 3k + 2, so the negative starts are at 4
    // and 7.
    Fits m = vec({0, 0, 2, 14, -2, 5, 40, -4});
    multigaussfit(m, x, vec(two), e);
    EXPECT_NEAR(m.r8data[4], 3.0, 1e-6);
    EXPECT_NEAR(m.r8data[7], 5.5, 1e-6);
    EXPECT_NEAR(m.r8data[1], 0.01, 1e-6);
}

TEST(Sinc, SeriesAndClosedForm) {
    EXPECT_EQ(sinc(0.0), 1.0);
    EXPECT_EQ(sincDerivative(0.0), 0.0);
    const double u = 0.1, u2 = u * u;
    // Compared with ==, so the series here must use the same terms in the same order of operations
    // as the function. The switch lies at 0.1 itself: that value still takes the series, and
    // 0.1000001 takes the closed form.
    EXPECT_EQ(sinc(0.1), 1.0 - u2 / 6.0 + u2 * u2 / 120.0);
    EXPECT_EQ(sincDerivative(0.1), -u / 3.0 + u * u2 / 30.0 - u * u2 * u2 / 840.0);
    EXPECT_EQ(sinc(-0.1), sinc(0.1));
    const double v = 0.1000001;
    EXPECT_EQ(sinc(v), std::sin(v) / v);
    EXPECT_EQ(sincDerivative(v), std::cos(v) / v - std::sin(v) / (v * v));
    // Around the switch the series are off the closed forms by no more than
    // their first left-out terms, u^6 / 5040 and u^7 / 45360.
    for (double w : {0.05, 0.0999999, 0.1, 0.1000001, 0.11, -0.1}) {
        // At w = 0.1 the allowed difference is 1e-6 / 5040, about 2e-10. The small constants added
        // to the bounds cover rounding, which is larger for the derivative because its closed form
        // subtracts two nearly equal numbers.
        const double w6 = std::pow(w, 6);
        EXPECT_NEAR(sinc(w), std::sin(w) / w, w6 / 5040 + 1e-15) << w;
        EXPECT_NEAR(sincDerivative(w), std::cos(w) / w - std::sin(w) / (w * w),
                    std::fabs(w6 * w) / 45360 + 1e-14) << w;
    }
}

TEST(FitModels, JacobiansAgreeWithCentralDifferences) {
    struct Case {
        const char *what;
        const FitModel *model;
        std::vector<double> a;
        std::vector<double> xs;
        FitModelConfig config;
    };
    FitModelConfig lines;
    // Type 0 is a Gaussian and type 1 a Lorentzian. Two lines need 2 + 3 * 2 = 8 parameters, the
    // length of the vector in the table.
    lines.lineCount = 2;
    lines.lineTypes = {0, 1};
    FitModelConfig held;
    // With the index held at 2.5 the model has three parameters, so its Jacobian must have three
    // columns.
    held.fixedSersicIndex = 2.5;
    const std::vector<double> xs = {0.3, 1.7, 4.2, 6.6, 9.1};
    const Case cases[] = {
        {"gauss", &gaussFitModel, {1, 5, 4.1, 3.3}, xs, {}},
        {"gauss and lorentz lines", &multilineFitModel, {0.5, 0.1, 3, 2.5, 2.2, 2, 6.1, 1.7}, xs, lines},
        {"continuum", &multigaussFitModel, {0.5, 0.1}, xs, {}},
        {"sine", &sineFitModel, {0.4, 1.3, 0.6}, xs, {}},
        {"sine without offset", &sineNoOffsetFitModel, {1.3, 0.6}, xs, {}},
        {"sinc", &sincFitModel, {0.2, 3, 1.1, 1.9}, xs, {}},
        {"sersic", &sersicFitModel, {1, 50, 5, 1.7}, xs, {}},
        {"sersic, index held", &sersicFitModel, {1, 50, 5}, xs, held},
    };
    for (const Case &c : cases) {
        const size_t n = c.xs.size(), p = c.a.size();
        std::vector<double> y(n, 0.0), sigma(n, 0.7);
        FitData d;
        d.count = n;
        d.x = c.xs.data();
        d.y = y.data();
        d.sigma = sigma.data();
        d.config = &c.config;
        std::vector<double> a = c.a;
        // The view shares storage with a, so writing a[j] below changes what the model reads. The
        // analytic Jacobian is taken before the first such write.
        gsl_vector_view av = gsl_vector_view_array(a.data(), p);
        gsl_matrix *J = gsl_matrix_alloc(n, p);
        gsl_vector *fp = gsl_vector_alloc(n), *fm = gsl_vector_alloc(n);
        c.model->jacobian(&av.vector, &d, J);
        for (size_t j = 0; j < p; ++j) {
            // The step grows with the parameter: 5e-5 for a height of 50, and 1e-6 for values up
            // to 1.
            const double h = 1e-6 * std::max(1.0, std::fabs(c.a[j]));
            a[j] = c.a[j] + h;
            c.model->residual(&av.vector, &d, fp);
            a[j] = c.a[j] - h;
            c.model->residual(&av.vector, &d, fm);
            // Without this reset the next column would be differenced at a shifted point.
            a[j] = c.a[j];
            for (size_t i = 0; i < n; ++i) {
                const double numeric = (gsl_vector_get(fp, i) - gsl_vector_get(fm, i)) / (2 * h);
                const double analytic = gsl_matrix_get(J, i, j);
                // The tolerance is relative, with a floor of 1e-9 where the derivative is below
                // 1e-3; there rounding in the difference would exceed a purely relative bound.
                EXPECT_NEAR(analytic, numeric, 1e-6 * std::max(1e-3, std::fabs(numeric)))
                    << c.what << " column " << j << " at x = " << c.xs[i];
            }
        }
        // GSL memory is freed by hand. The checks above are EXPECTs, which do not leave the
        // function, so a mismatch still reaches these calls.
        gsl_matrix_free(J);
        gsl_vector_free(fp);
        gsl_vector_free(fm);
    }
    // The Sersic shape columns are 0 at x = 0.
    const double x0 = 0.0, y0 = 0.0, s0 = 1.0;
    FitModelConfig none;
    FitData d{1, &x0, &y0, &s0, &none};
    double a[] = {1, 50, 5, 1.7};
    gsl_vector_view av = gsl_vector_view_array(a, 4);
    gsl_matrix *J = gsl_matrix_alloc(1, 4);
    sersicFitModel.jacobian(&av.vector, &d, J);
    // The derivatives by radius and index contain log(x / radius), which is minus infinity at the
    // centre and would turn a product with 0 into NaN. They need a case of their own, as the xs
    // above start at 0.3.
    EXPECT_EQ(gsl_matrix_get(J, 0, 2), 0.0);
    EXPECT_EQ(gsl_matrix_get(J, 0, 3), 0.0);
    gsl_matrix_free(J);
}

TEST(Sersicfit, AHeldIndexIsForgottenByTheNextFit) {
    const std::vector<double> xs = range(0.5, 30, 80);
    std::vector<double> ys;
    for (double x : xs) ys.push_back(1 + 50 * std::exp(-(1.9992 * 2 - 0.3271) * std::pow(x / 6, 0.5) - 1));
    const Fits x = vec(xs), y = vec(ys), e = vec(std::vector<double>(xs.size(), 0.01));
    // A negative fourth value holds the index at its magnitude, here 2, and removes it from the
    // fitted parameters. The result therefore has three columns.
    Fits held = vec({0.8, 45, 5, -2});
    sersicfit(held, x, y, e);
    ASSERT_EQ(held.naxis[1], 3);
    EXPECT_NEAR(held.r8data[2], 6.0, 1e-6);
    // This must come after the held fit: if the held index were still in force, the result would
    // have three columns instead of four and the start value 1.8 would not move to 2.
    Fits fitted = vec({0.8, 45, 5, 1.8});
    sersicfit(fitted, x, y, e);
    ASSERT_EQ(fitted.naxis[1], 4);
    EXPECT_NEAR(fitted.r8data[3], 2.0, 1e-5);
}

TEST(Multilinefit, LinesContinuaAndGuards) {
    const std::vector<double> xs = range(0, 30, 151);
    // w is the full width at half maximum: at x = c + w / 2 the denominator is 2 w * w, which
    // gives h / 2.
    auto lorentz = [](double x, double h, double c, double w) {
        return h * w * w / (4 * (x - c) * (x - c) + w * w);
    };
    std::vector<double> ys;
    for (double x : xs) ys.push_back(gaussAt(x, 1 + 0.05 * x, 4, 9.2, 2.5) + lorentz(x, 3, 19.4, 3.1));
    const Fits x = vec(xs), y = vec(ys), e = vec(std::vector<double>(xs.size(), 1.0));
    // A Gauss and a Lorentz line.
    Fits fit = vec({0.8, 0.04, 3.5, 9, 2, 2.5, 19, 2.8});
    double chisq = -1;
    EXPECT_TRUE(multilinefit(fit, &chisq, x, y, e, vec({0, 1})));
    const double truth[] = {1, 0.05, 4, 9.2, 2.5, 3, 19.4, 3.1};
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(fit.r8data[j], truth[j], 1e-6) << j;
    EXPECT_LT(chisq, 1e-12);
    Fits curve;
    evalmultilinefit(curve, x, fit, vec({0, 1}));
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(curve.r8data[i], ys[i], 1e-6);
    // Types shorter than K: Gauss lines.
    std::vector<double> gg;
    for (double v : xs) gg.push_back(gaussAt(v, 1, 4, 9.2, 2.5) + gaussAt(v, 0, 3, 19.4, 3.1));
    Fits g2 = vec({0.8, 0.0, 3.5, 9, 2, 2.5, 19, 2.8});
    // The empty type vector covers both lines, so this fit has to agree with multigaussfit on the
    // same data, as compared below.
    EXPECT_TRUE(multilinefit(g2, &chisq, x, vec(gg), e, vec({})));
    EXPECT_NEAR(g2.r8data[6], 19.4, 1e-6);
    Fits mg = vec({0.8, 0.0, 3.5, 9, 2, 2.5, 19, 2.8});
    multigaussfit(mg, x, vec(gg), e);
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(mg.r8data[j], g2.r8data[j], 1e-6) << j;
    // Type 2 adds nothing, to the fit and to the evaluation.
    Fits withNothing = vec({0.8, 0.04, 3.5, 9, 2, 7, 19, 2.8});
    // The data still contain the Lorentz line, so this is a poor fit on purpose. What matters is
    // that the second line has no influence: its height stays at the start value 7, and the
    // evaluated curve equals that of the first line alone.
    multilinefit(withNothing, &chisq, x, y, e, vec({0, 2}));
    Fits evaluated, plain;
    evalmultilinefit(evaluated, x, withNothing, vec({0, 2}));
    Fits gaussOnly = vec({withNothing.r8data[0], withNothing.r8data[1], withNothing.r8data[2],
                          withNothing.r8data[3], withNothing.r8data[4]});
    evalmultigaussfit(plain, x, gaussOnly);
    EXPECT_EQ(values(evaluated), values(plain));
    EXPECT_EQ(withNothing.r8data[5], 7.0);
    // Four values: a weighted straight line.
    Fits line = vec({0, 0, 0, 0}), lineRef;
    // Four values are too few for the continuum and one complete line, which takes five. The
    // outcome must equal the polynomial fit bit for bit, including its unscaled errors and
    // undivided chi-square.
    EXPECT_TRUE(multilinefit(line, &chisq, x, y, e, vec({})));
    const double c = polyfit_weighted(lineRef, x, y, e, 1);
    EXPECT_EQ(values(line), values(lineRef));
    EXPECT_EQ(chisq, c);
    // Fewer points than parameters.
    Fits few = vec({0, 0, 1, 2, 3});
    // Five parameters against three points: the call returns false, and the result still gets its
    // 10 elements, five values and five errors.
    EXPECT_FALSE(multilinefit(few, &chisq, vec({1, 2, 3}), vec({1, 2, 3}), vec({1, 1, 1}), vec({})));
    EXPECT_TRUE(std::isnan(chisq));
    ASSERT_EQ(few.elementCount, 10);
    for (double v : values(few)) EXPECT_TRUE(std::isnan(v));
}

TEST(Multigaussfit, ErrorsDescribeTheSpreadOfTheFits) {
    const std::vector<double> xs = range(0, 60, 240);
    const double truth[] = {2, 0.01, 5, 20.3, 4.2, 3, 37.6, 6.1};
    std::vector<double> clean;
    for (double x : xs) clean.push_back(gaussAt(x, truth[0] + truth[1] * x, truth[2], truth[3], truth[4]) +
                                        gaussAt(x, 0, truth[5], truth[6], truth[7]));
    const Fits x = vec(xs), e = vec(std::vector<double>(xs.size(), 0.2));
    // The fixed seed repeats the same noise in each test run, so the limits below do not fail at
    // random. The noise has the same sigma of 0.2 that the fit is given as its error.
    std::mt19937_64 generator(1234);
    std::normal_distribution<double> noise(0.0, 0.2);
    const int runs = 400;
    std::vector<double> sum(8, 0.0), sumSq(8, 0.0);
    for (int r = 0; r < runs; ++r) {
        std::vector<double> ys = clean;
        for (double &v : ys) v += noise(generator);
        Fits fit = vec({1.8, 0.0, 4.5, 20, 4, 3.3, 37, 6.5});
        multigaussfit(fit, x, vec(ys), e);
        for (int j = 0; j < 8; ++j) {
            // The pull is the deviation from the truth in units of the reported error, which sits
            // 8 places after its parameter. Correct errors give pulls with a spread of 1.
            const double pull = (fit.r8data[j] - truth[j]) / fit.r8data[8 + j];
            sum[j] += pull;
            sumSq[j] += pull * pull;
        }
    }
    for (int j = 0; j < 8; ++j) {
        const double mean = sum[j] / runs;
        // The spread of 400 pulls is itself uncertain by about 1 / sqrt(800) = 3.5 percent, so
        // limits 15 percent away leave room for chance but catch errors that are wrong by a
        // constant factor.
        const double spread = std::sqrt(sumSq[j] / runs - mean * mean);
        EXPECT_GT(spread, 0.85) << j;
        EXPECT_LT(spread, 1.15) << j;
    }
}

// ---- Two threads ---------------------------------------------------------------------

namespace {

// Each worker fills two of the vectors and leaves the others empty.
struct threadResults {
    std::vector<double> lines, gauss, sersic, poly;
};

threadResults lineWork(int repeats) {
    const std::vector<double> xs = range(0, 40, 200);
    std::vector<double> ys;
    for (double x : xs)
        ys.push_back(gaussAt(x, 1, 3, 8, 2) + gaussAt(x, 0, 2, 20, 3) + gaussAt(x, 0, 4, 31, 2.5) +
                     0.01 * std::sin(7 * x));
    const Fits x = vec(xs), y = vec(ys), e = vec(std::vector<double>(xs.size(), 1.0));
    threadResults out;
    // The start vector is rebuilt on each pass, since the fit replaces it by its result. The
    // values of the last pass are the ones returned, after any disturbance by the other thread has
    // had time to act.
    for (int r = 0; r < repeats; ++r) {
        Fits fit = vec({0.9, 0, 2.5, 7.5, 2.2, 2.2, 19.5, 3.2, 3.6, 31.5, 2.2});
        double chisq = 0;
        multilinefit(fit, &chisq, x, y, e, vec({0, 0, 0}));
        out.lines = values(fit);
        Fits poly;
        polyfit_weighted(poly, x, y, e, 3);
        out.poly = values(poly);
    }
    return out;
}

threadResults gaussSersicWork(int repeats) {
    const std::vector<double> xs = range(0.5, 30, 100);
    std::vector<double> gy, sy;
    // The small cosine and sine terms are not part of the models, so residuals remain and the
    // errors are real numbers to compare, not rounding noise around a perfect fit.
    for (double x : xs) {
        gy.push_back(gaussAt(x, 0.5, 4, 12.2, 3.4) + 0.01 * std::cos(5 * x));
        sy.push_back(1 + 50 * std::exp(-(1.9992 * 3 - 0.3271) * std::pow(x / 6, 1 / 3.0) - 1) +
                     0.01 * std::sin(3 * x));
    }
    const Fits x = vec(xs), e = vec(std::vector<double>(xs.size(), 0.1));
    threadResults out;
    for (int r = 0; r < repeats; ++r) {
        Fits g = vec({0.4, 0.1, 3.5, 12, 3});
        multigaussfit(g, x, vec(gy), e);
        out.gauss = values(g);
        // The negative index makes this a held fit, alternating with Gaussian fits on one thread
        // while the other thread fits three lines. Settings shared between threads would mix up
        // the line count or the held index.
        Fits s = vec({0.8, 40, 5, -3});
        sersicfit(s, x, vec(sy), e);
        out.sersic = values(s);
    }
    return out;
}

} // namespace

TEST(FitThreads, ConcurrentFitsGiveTheSequentialResults) {
    // The reference results are computed before the threads start, with one pass each; 500 passes
    // then have to end on the same numbers.
    const threadResults lines = lineWork(1), gaussSersic = gaussSersicWork(1);
    threadResults a, b;
    // Each thread writes to its own result, which is read after both joins, so the test adds no
    // sharing of its own.
    std::thread first([&] { a = lineWork(500); });
    std::thread second([&] { b = gaussSersicWork(500); });
    first.join();
    second.join();
    EXPECT_EQ(a.lines, lines.lines);
    EXPECT_EQ(a.poly, lines.poly);
    EXPECT_EQ(b.gauss, gaussSersic.gauss);
    EXPECT_EQ(b.sersic, gaussSersic.sersic);
    // Three parameters and three errors, which confirms that the index was still held.
    EXPECT_EQ(b.sersic.size(), 6u);
}
