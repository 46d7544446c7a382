// The fits on the bounded fitter (see boundedFits.h). The model context
// (grid size, smoothing width) travels with the data through the fitter's
// user-data pointer, so fits may run on several threads at once.
#include "boundedFits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Fits.h"
#include "fitFrame.h"
#include "fits2d.h"
#include "lmBounded.h"
#include "polyfit.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

struct imageFitData {
    std::vector<double> data, errors;
    int width = 0, height = 0;
    double fwhm = 0.0;
};

struct lineFitData {
    std::vector<double> x, y, ex, ey;
};

// n values of f as valueAt reads them (0 past its end).
std::vector<double> valuesOf(const Fits &f, txint64 n) {
    std::vector<double> v(static_cast<size_t>(n));
    for (txint64 i = 0; i < n; ++i) v[static_cast<size_t>(i)] = f.valueAt(i);
    return v;
}

int gridWidth(const Fits &f) { return f.naxis[0] >= 1 ? static_cast<int>(f.naxis[1]) : 0; }
int gridHeight(const Fits &f) { return static_cast<int>(f.axisLength(2)); }

// result becomes p x 2 R8: the parameters, then the errors.
void writeResult(Fits &result, const double *p, const double *e, int count) {
    if (!result.create(count, 2, Fits::R8)) return;
    for (int i = 0; i < count; ++i) {
        result.r8data[i] = p[i];
        result.r8data[count + i] = e[i];
    }
}

void printResultLine(const char *name, const double *p, const double *e, double chi) {
    if (!debugFlag) return;
    CNumericLocaleScope cLocale;
    debugOutput("%s: Result is: %f+-%f %f+-%f, chisq = %f\n", name, p[0], e[0], p[1], e[1], chi);
}

// Whether parameter i sits on one of its applying limits.
bool onLimit(const LmParameterSpec *specs, int i, double value) {
    if (!specs) return false;
    const LmParameterSpec &s = specs[i];
    return (s.hasLowerLimit && value == s.lowerLimit) || (s.hasUpperLimit && value == s.upperLimit);
}

// A fit that reached its normal finish but failed says why, and its errors
// become NaN: it stopped at the iteration limit or on a model that could
// not be computed, or its covariance is singular (a free parameter with an
// error that is 0 or not a positive number). A free parameter that ended
// on one of its limits has no error either: it gets NaN, with a line. A
// converged fit is left as it is.
void judgeFit(const char *name, int status, const LmResult &r, const double *p, double *e, int n,
              const LmParameterSpec *specs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    bool failed = false;
    if (status == 5) {
        reportFit(name, "the fit did not converge in %i iterations", r.iterations);
        failed = true;
    } else if (status < 0) {
        reportFit(name, "the fit did not converge (the model could not be computed at a step)");
        failed = true;
    } else {
        bool degenerate = false;
        for (int i = 0; i < n; ++i) {
            if (specs && specs[i].isFixed) continue;
            if (std::isfinite(e[i]) && e[i] > 0.0) continue;
            if (onLimit(specs, i, p[i])) {
                reportFit(name, "parameter %i ended on its limit %g: its error is not known", i + 1,
                          p[i]);
                e[i] = nan;
                continue;
            }
            degenerate = true;
        }
        if (degenerate) {
            reportFit(name, "the fit is degenerate (singular covariance)");
            failed = true;
        }
    }
    if (failed)
        for (int i = 0; i < n; ++i)
            if (!specs || !specs[i].isFixed) e[i] = nan;
}

// Runs the fitter with the errors asked for; chi-square 0 unless it reached
// its normal finish. A fit that reached it is judged (judgeFit).
double runFit(const char *name, LmResidualFunction f, int m, int n, double *p,
              const LmParameterSpec *specs, const LmConfig *config, void *data, double *errors,
              int *status) {
    LmResult r{};
    r.parameterErrors = errors;
    const int s = lm_bounded_fit(f, m, n, p, specs, config, data, &r);
    if (status) *status = s;
    if (boundedFitFailed(s)) return 0.0;
    judgeFit(name, s, r, p, errors, n, specs);
    return r.chiSquare;
}

// The data of an image fit: a blank (NaN) pixel carries no weight (value 0,
// error 1e100); a pixel with a value whose error is 0 or not finite cannot
// be weighed and is counted in `unusable`; `used` counts the weighed ones.
void screenPixels(imageFitData &d, size_t &used, size_t &unusable) {
    used = unusable = 0;
    for (size_t i = 0; i < d.data.size(); ++i) {
        if (d.data[i] != d.data[i]) {
            d.data[i] = 0.0;
            d.errors[i] = 1e100;
            continue;
        }
        if (!(std::isfinite(d.data[i]) && std::isfinite(d.errors[i]) && d.errors[i] != 0.0))
            ++unusable;
        else
            ++used;
    }
}

// The one value of every weighed pixel (screenPixels), or NaN when they
// differ: a flat image.
double flatLevel(const imageFitData &d) {
    double level = std::numeric_limits<double>::quiet_NaN();
    for (size_t i = 0; i < d.data.size(); ++i) {
        if (d.errors[i] == 1e100) continue;
        if (level != level)
            level = d.data[i];
        else if (d.data[i] != level)
            return std::numeric_limits<double>::quiet_NaN();
    }
    return level;
}

// The result and status of an image fit that cannot run: all NaN, with the
// reason (status 1, so that the call gives the NaN result).
bool cannotRun(const char *name, Fits &result, int p, const imageFitData &d, size_t used,
               size_t unusable, int *status) {
    const double level = unusable == 0 && used > static_cast<size_t>(p) ? flatLevel(d) : 0.0;
    if (unusable > 0)
        reportFit(name, "%zu of the pixels have an error that is NaN, infinite or 0", unusable);
    else if (used < static_cast<size_t>(p) + 1)
        reportFit(name, "%zu pixels with a finite value are too few for %i parameters", used, p);
    else if (level == level)
        reportFit(name,
                  "the image is flat (every pixel with a value is %g): there is no source to fit",
                  level);
    else
        return false;
    makeNanFitResult(result, static_cast<size_t>(p));
    if (status) *status = 1;
    return true;
}

int test2dfitResiduals(int m, int, const double *p, double *residuals, double **, void *user) {
    const imageFitData &d = *static_cast<const imageFitData *>(user);
    if (debugFlag) {
        CNumericLocaleScope cLocale;
        debugOutput("%f %f %f %f %f %f %f", p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    }
    Fits model;
    if (!model.gauss(d.width, d.height, static_cast<float>(p[2]), static_cast<float>(p[3]),
                     static_cast<float>(p[4]), static_cast<float>(p[5]), static_cast<float>(p[6])))
        return -1;
    const float amplitude = static_cast<float>(p[1]), background = static_cast<float>(p[0]);
    const txint64 count = static_cast<txint64>(d.width) * d.height;
    for (txint64 i = 0; i < count && i < m; ++i) {
        const double value =
            i < model.elementCount && model.bitpix == Fits::R4
                ? static_cast<double>(model.r4data[i] * amplitude + background)
                : 0.0;
        residuals[i] = (value - d.data[static_cast<size_t>(i)]) / d.errors[static_cast<size_t>(i)];
    }
    return 0;
}

int sersic2dsmoothResiduals(int m, int, const double *p, double *residuals, double **,
                            void *user) {
    const imageFitData &d = *static_cast<const imageFitData *>(user);
    if (debugFlag) {
        CNumericLocaleScope cLocale;
        debugOutput("%f %f %f %f %f %f %f %f", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    }
    for (int i = 0; i < 8; ++i)
        if (!std::isfinite(p[i])) return -1;
    Fits model;
    if (!model.sersic2d(d.width, d.height, p[2], p[3], p[4], p[5], p[6], p[7])) return -1;
    for (txint64 i = 0; i < model.elementCount; ++i) model.r8data[i] = model.r8data[i] * p[1] + p[0];
    if (!model.smooth(d.fwhm, true)) return -1;
    for (int i = 0; i < m; ++i)
        residuals[i] = (d.data[static_cast<size_t>(i)] - model.valueAt(i)) /
                       d.errors[static_cast<size_t>(i)];
    return 0;
}

// The residual of a point of a straight line with errors in both
// coordinates, divided by its effective error sqrt(ey^2 + b^2 ex^2): the
// line's own slope b carries the x error into y. Its sum of squares is the
// orthogonal-distance measure of the line (scipy.odr's for a line). The
// derivatives are exact: a difference step scaled by a slope that is all
// but 0 (a flat line) would be lost in the rounding of the residual.
int straightlineResiduals(int m, int, const double *p, double *residuals, double **derivatives,
                          void *user) {
    const lineFitData &d = *static_cast<const lineFitData *>(user);
    const double b2 = p[1] * p[1];
    double *da = derivatives ? derivatives[0] : nullptr;
    double *db = derivatives ? derivatives[1] : nullptr;
    for (int i = 0; i < m; ++i) {
        const size_t k = static_cast<size_t>(i);
        const double ex2 = d.ex[k] * d.ex[k];
        const double variance = d.ey[k] * d.ey[k] + b2 * ex2;
        if (!(variance > 0.0)) return -1;
        const double s = std::sqrt(variance);
        const double r = (d.y[k] - (p[1] * d.x[k] + p[0])) / s;
        residuals[i] = r;
        if (da) da[i] = -1.0 / s;
        if (db) db[i] = -d.x[k] / s - r * p[1] * ex2 / variance;
    }
    return 0;
}

LmParameterSpec freeSpec() { return LmParameterSpec{}; }

} // namespace

double test2dfit(Fits &result, const Fits &data, const Fits &errors, int *status) {
    imageFitData d;
    const txint64 m = data.elementCount;
    d.data = valuesOf(data, m);
    d.errors = valuesOf(errors, m);
    d.width = gridWidth(data);
    d.height = gridHeight(data);
    size_t used = 0, unusable = 0;
    screenPixels(d, used, unusable);
    if (cannotRun("test2dfit", result, 7, d, used, unusable, status)) return 0.0;
    debugOutput("1\n");
    double p[7], e[7] = {0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i) p[i] = result.valueAt(i);
    LmParameterSpec specs[7];
    for (auto &s : specs) s = freeSpec();
    specs[6].hasLowerLimit = specs[6].hasUpperLimit = 1;
    specs[6].lowerLimit = -360.0;
    specs[6].upperLimit = 360.0;
    LmConfig config{};
    config.derivativeEpsilon = 1.19209e-07;
    debugOutput("2\n");
    const double chi = runFit("test2dfit", test2dfitResiduals, static_cast<int>(m), 7, p, specs,
                              &config, &d, e, status);
    debugOutput("3\n");
    printResultLine("test2dfit", p, e, chi);
    writeResult(result, p, e, 7);
    return chi;
}

double sersic2dsmoothfit(Fits &result, const Fits &data, const Fits &errors, double fwhm,
                         int *status) {
    imageFitData d;
    const txint64 m = data.elementCount;
    d.data = valuesOf(data, m);
    d.errors = valuesOf(errors, m);
    d.width = gridWidth(data);
    d.height = gridHeight(data);
    d.fwhm = fwhm;
    size_t used = 0, unusable = 0;
    screenPixels(d, used, unusable);
    if (cannotRun("sersic2dsmoothfit", result, 8, d, used, unusable, status)) return 0.0;
    debugOutput("1\n");
    double p[8], e[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) p[i] = result.valueAt(i);
    LmParameterSpec specs[8];
    for (auto &s : specs) s = freeSpec();
    if (p[7] < 0) {
        specs[7].isFixed = 1;
        p[7] = -p[7];
    }
    specs[2].hasLowerLimit = 1;
    specs[2].lowerLimit = 0.1;
    specs[5].hasLowerLimit = specs[5].hasUpperLimit = 1;
    specs[5].lowerLimit = 0.0;
    specs[5].upperLimit = 360.0;
    specs[6].hasLowerLimit = specs[6].hasUpperLimit = 1;
    specs[6].lowerLimit = 0.1;
    specs[6].upperLimit = 4.0;
    specs[7].hasLowerLimit = 1;
    specs[7].lowerLimit = 0.1;
    LmConfig config{};
    debugOutput("2\n");
    const double chi = runFit("sersic2dsmoothfit", sersic2dsmoothResiduals, static_cast<int>(m), 8,
                              p, specs, &config, &d, e, status);
    debugOutput("3\n");
    printResultLine("sersic2dsmoothfit", p, e, chi);
    writeResult(result, p, e, 8);
    return chi;
}

double sersic2dsmoothsimplefit(Fits &result, const Fits &data, const Fits &errors, int x, int y,
                               int r, double fwhm, int *status) {
    if (r < 0) {
        tx_output("sersic2dsmoothsimplefit: the box half-width must not be negative\n");
        if (status) *status = 0;
        return 0.0;
    }
    {
        // The start only: its own failures are not this fit's.
        const FitReportName silent(nullptr);
        sersic2dsimplefit(result, data, x, y, r, -1.0);
    }
    const txint64 n1 = gridWidth(data), n2 = gridHeight(data);
    // The box centre moves inward, the lower edge first; in 64 bits, so
    // that a centre or half-width near the ends of the int range cannot
    // wrap.
    txint64 cx = x, cy = y;
    if (cx - r <= 0) cx = static_cast<txint64>(r) + 1;
    if (cy - r <= 0) cy = static_cast<txint64>(r) + 1;
    if (cx + r > n1) cx = n1 - r;
    if (cy + r > n2) cy = n2 - r;
    // A box wider than the image reaches past its lower edge; bounds beyond
    // the int range are held at its ends, which the cut refuses alike.
    const auto bound = [](txint64 v) {
        return static_cast<int>(std::max<txint64>(INT32_MIN, std::min<txint64>(INT32_MAX, v)));
    };
    const int x1 = bound(cx - r), x2 = bound(cx + r), y1 = bound(cy - r), y2 = bound(cy + r);
    Fits box, boxErrors;
    data.extractSubArray(box, x1, x2, y1, y2, 1, 1);
    errors.extractSubArray(boxErrors, x1, x2, y1, y2, 1, 1);
    const double dx = static_cast<double>(cx - r - 1), dy = static_cast<double>(cy - r - 1);
    double p[8];
    for (int i = 0; i < 8; ++i) p[i] = result.valueAt(i);
    p[3] -= dx;
    p[4] -= dy;
    if (debugFlag) {
        CNumericLocaleScope cLocale;
        debugOutput("sersic2dsmoothsimplefit: Initial estimate is: %f %f %f %f %f %f %f %f\n", p[0],
                    p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    }
    p[7] = -1.0;
    // The start comes from a fit without limits: its angle may be any
    // multiple of a turn off, and its radius and axis ratio may lie outside
    // the limits of the fit, which would then not run at all. The model is
    // periodic in the angle, so it is brought into 0 .. 360; the other two
    // are moved onto their limits.
    if (std::isfinite(p[5])) {
        p[5] = std::fmod(p[5], 360.0);
        if (p[5] < 0.0) p[5] += 360.0;
    }
    if (p[2] < 0.1) p[2] = 0.1;
    if (p[6] < 0.1) p[6] = 0.1;
    if (p[6] > 4.0) p[6] = 4.0;
    if (!result.create(8, 1, Fits::R8)) {
        if (status) *status = -20;
        return 0.0;
    }
    for (int i = 0; i < 8; ++i) result.r8data[i] = p[i];
    const FitReportName named("sersic2dsmoothsimplefit");
    const double chi = sersic2dsmoothfit(result, box, boxErrors, fwhm, status);
    if (result.bitpix == Fits::R8 && result.elementCount >= 5) {
        result.r8data[3] += dx;
        result.r8data[4] += dy;
    }
    return chi;
}

double straightlinefit(Fits &result, const Fits &x, const Fits &y, const Fits &xerrors,
                       const Fits &yerrors, int *status) {
    const char *name = "straightlinefit";
    lineFitData d;
    const txint64 n = x.elementCount;
    d.x = valuesOf(x, n);
    d.y = valuesOf(y, n);
    d.ex = valuesOf(xerrors, n);
    d.ey = valuesOf(yerrors, n);
    // A point with a blank (NaN or infinite) x or y is missing and left out
    // (as the start fit leaves out a blank y). A point whose errors are not
    // finite, or both 0, cannot be weighed: the fit says so and gives NaN.
    size_t kept = 0, unusable = 0;
    for (size_t i = 0; i < d.x.size(); ++i) {
        if (!(std::isfinite(d.x[i]) && std::isfinite(d.y[i]))) continue;
        if (!(std::isfinite(d.ex[i]) && std::isfinite(d.ey[i]) &&
              (d.ex[i] != 0.0 || d.ey[i] != 0.0))) {
            ++unusable;
            continue;
        }
        d.x[kept] = d.x[i];
        d.y[kept] = d.y[i];
        d.ex[kept] = d.ex[i];
        d.ey[kept] = d.ey[i];
        ++kept;
    }
    for (auto *v : {&d.x, &d.y, &d.ex, &d.ey}) v->resize(kept);
    const txint64 m = static_cast<txint64>(kept);
    const auto noFit = [&](int code) {
        makeNanFitResult(result, 2);
        if (status) *status = code;
        return 0.0;
    };
    if (unusable > 0) {
        reportFit(name, "%zu of the points have errors that are NaN or infinite, or both 0",
                  unusable);
        return noFit(1);
    }
    if (kept < 2) {
        reportFit(name, "%zu points with a finite value are too few for 2 parameters", kept);
        return noFit(1);
    }
    bool oneX = true;
    for (size_t i = 1; i < kept; ++i) oneX &= d.x[i] == d.x[0];
    if (oneX) {
        reportFit(name, "the points all have the same x: a vertical line has no slope");
        return noFit(1);
    }
    // The start: the line fitted to the kept points with their y errors
    // (the x errors where a y error is 0).
    Fits kx, ky, ke, start;
    if (!kx.create(m, 1, Fits::R8) || !ky.create(m, 1, Fits::R8) || !ke.create(m, 1, Fits::R8)) {
        if (status) *status = -20;
        return 0.0;
    }
    for (size_t i = 0; i < kept; ++i) {
        kx.r8data[i] = d.x[i];
        ky.r8data[i] = d.y[i];
        ke.r8data[i] = d.ey[i] != 0.0 ? d.ey[i] : d.ex[i];
    }
    {
        const FitReportName silent(nullptr);
        polyfit_weighted(start, kx, ky, ke, 1);
    }
    double p[2] = {start.valueAt(0), start.valueAt(1)}, e[2] = {0.0, 0.0};
    // A point without a y error has no error at all on a flat line: the
    // slope starts off 0.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) p[0] = p[1] = 0.0;
    bool yErrors = true;
    for (size_t i = 0; i < kept; ++i) yErrors &= d.ey[i] != 0.0;
    if (!yErrors && p[1] == 0.0) p[1] = 1e-3;
    if (debugFlag) {
        CNumericLocaleScope cLocale;
        debugOutput("straightlinefit: Initial estimate is: %f %f\n", p[0], p[1]);
    }
    debugOutput("1\n");
    debugOutput("2\n");
    LmParameterSpec specs[2] = {freeSpec(), freeSpec()};
    specs[0].derivativeSide = specs[1].derivativeSide = 3;
    const double chi = runFit(name, straightlineResiduals, static_cast<int>(m), 2, p, specs,
                              nullptr, &d, e, status);
    debugOutput("3\n");
    printResultLine(name, p, e, chi);
    writeResult(result, p, e, 2);
    return chi;
}
