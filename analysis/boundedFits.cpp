// The fits on the bounded fitter (see boundedFits.h). The model context
// (grid size, smoothing width) travels with the data through the fitter's
// user-data pointer, so fits may run on several threads at once.
#include "boundedFits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Fits.h"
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

// Runs the fitter with only the errors asked for; chi-square 0 unless it
// reached its normal finish.
double runFit(LmResidualFunction f, int m, int n, double *p, const LmParameterSpec *specs,
              const LmConfig *config, void *data, double *errors, int *status) {
    LmResult r{};
    r.parameterErrors = errors;
    const int s = lm_bounded_fit(f, m, n, p, specs, config, data, &r);
    if (status) *status = s;
    return boundedFitFailed(s) ? 0.0 : r.chiSquare;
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

int straightlineResiduals(int m, int, const double *p, double *residuals, double **,
                          void *user) {
    const lineFitData &d = *static_cast<const lineFitData *>(user);
    for (int i = 0; i < m; ++i) {
        const size_t k = static_cast<size_t>(i);
        residuals[i] = (d.y[k] - (p[1] * d.x[k] + p[0])) / std::sqrt(d.ex[k] * d.ex[k] + d.ey[k] * d.ey[k]);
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
    const double chi = runFit(test2dfitResiduals, static_cast<int>(m), 7, p, specs, &config, &d,
                              e, status);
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
    for (size_t i = 0; i < d.data.size(); ++i)
        if (!std::isfinite(d.data[i]) || !std::isfinite(d.errors[i])) {
            d.data[i] = 0.0;
            d.errors[i] = 1e100;
        }
    d.width = gridWidth(data);
    d.height = gridHeight(data);
    d.fwhm = fwhm;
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
    const double chi = runFit(sersic2dsmoothResiduals, static_cast<int>(m), 8, p, specs, &config,
                              &d, e, status);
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
    sersic2dsimplefit(result, data, x, y, r, -1.0);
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
    const double chi = sersic2dsmoothfit(result, box, boxErrors, fwhm, status);
    if (result.bitpix == Fits::R8 && result.elementCount >= 5) {
        result.r8data[3] += dx;
        result.r8data[4] += dy;
    }
    return chi;
}

double straightlinefit(Fits &result, const Fits &x, const Fits &y, const Fits &xerrors,
                       const Fits &yerrors, int *status) {
    lineFitData d;
    const txint64 n = x.elementCount;
    d.x = valuesOf(x, n);
    d.y = valuesOf(y, n);
    d.ex = valuesOf(xerrors, n);
    d.ey = valuesOf(yerrors, n);
    // A point with a blank value, or with errors that are not finite or
    // both 0, is left out (as the start fit leaves out a blank y): one such
    // point would make every residual NaN or infinite.
    size_t kept = 0;
    for (size_t i = 0; i < d.x.size(); ++i) {
        const double w = std::hypot(d.ex[i], d.ey[i]);
        if (!(std::isfinite(d.x[i]) && std::isfinite(d.y[i]) && std::isfinite(w) && w != 0.0)) continue;
        d.x[kept] = d.x[i];
        d.y[kept] = d.y[i];
        d.ex[kept] = d.ex[i];
        d.ey[kept] = d.ey[i];
        ++kept;
    }
    for (auto *v : {&d.x, &d.y, &d.ex, &d.ey}) v->resize(kept);
    const txint64 m = static_cast<txint64>(kept);
    // The start: the line fitted to the kept points with their y errors
    // (the combined errors where a y error is 0).
    Fits kx, ky, ke, start;
    if (kept < 2 || !kx.create(m, 1, Fits::R8) || !ky.create(m, 1, Fits::R8) || !ke.create(m, 1, Fits::R8)) {
        if (status) *status = 0;
        return 0.0;
    }
    for (size_t i = 0; i < kept; ++i) {
        kx.r8data[i] = d.x[i];
        ky.r8data[i] = d.y[i];
        ke.r8data[i] = d.ey[i] != 0.0 && std::isfinite(d.ey[i]) ? d.ey[i] : std::hypot(d.ex[i], d.ey[i]);
    }
    polyfit_weighted(start, kx, ky, ke, 1);
    double p[2] = {start.valueAt(0), start.valueAt(1)}, e[2] = {0.0, 0.0};
    if (debugFlag) {
        CNumericLocaleScope cLocale;
        debugOutput("straightlinefit: Initial estimate is: %f %f\n", p[0], p[1]);
    }
    debugOutput("1\n");
    debugOutput("2\n");
    const double chi =
        runFit(straightlineResiduals, static_cast<int>(m), 2, p, nullptr, nullptr, &d, e, status);
    debugOutput("3\n");
    printResultLine("straightlinefit", p, e, chi);
    writeResult(result, p, e, 2);
    return chi;
}
