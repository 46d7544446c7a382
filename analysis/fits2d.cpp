// Two-dimensional source fits: elliptical Gaussian, circular Gaussians,
// elliptical Moffat and Sersic profiles on the nonlinear frame, and the
// wrappers that start them from a window about a pixel.
#include "fits2d.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Fits.h"
#include "fits1d.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

constexpr double fourLn2 = 2.772588722239781;
constexpr double eightLn2 = 5.545177444479562;
constexpr double degreesPerRadian = 180.0 / M_PI;

// The residual and Jacobian callbacks of a model given by its value and
// derivative row at one pixel (x, y); point i is pixel i of the grid.
template <typename Model> int residualOf(const gsl_vector *a, void *params, gsl_vector *f) {
    const FitData &d = *static_cast<const FitData *>(params);
    const FitParameters p(a);
    const Model model(p, *d.config);
    const int64_t width = d.config->gridWidth, height = d.config->gridHeight;
    size_t i = 0;
    for (int64_t y = 1; y <= height; ++y)
        for (int64_t x = 1; x <= width && i < d.count; ++x, ++i)
            gsl_vector_set(f, i, (model.value(p, double(x), double(y)) - d.y[i]) / d.sigma[i]);
    return GSL_SUCCESS;
}

template <typename Model> int jacobianOf(const gsl_vector *a, void *params, gsl_matrix *J) {
    const FitData &d = *static_cast<const FitData *>(params);
    const FitParameters p(a);
    const Model model(p, *d.config);
    const int64_t width = d.config->gridWidth, height = d.config->gridHeight;
    const size_t columns = J->size2;
    size_t i = 0;
    for (int64_t y = 1; y <= height; ++y)
        for (int64_t x = 1; x <= width && i < d.count; ++x, ++i) {
            double *row = gsl_matrix_ptr(J, i, 0);
            for (size_t j = 0; j < columns; ++j) row[j] = 0.0;
            model.derivatives(p, double(x), double(y), row, columns);
            const double s = d.sigma[i];
            for (size_t j = 0; j < columns; ++j) row[j] /= s;
        }
    return GSL_SUCCESS;
}

template <typename Model> constexpr FitModel modelOf() {
    return FitModel{residualOf<Model>, jacobianOf<Model>};
}

// The rotated offsets from the centre shared by the elliptical models.
struct rotated {
    double u, t;
    rotated(double dx, double dy, double c, double s) : u(dx * c + dy * s), t(dy * c - dx * s) {}
};

struct gaussModel {
    double c, s;
    gaussModel(const FitParameters &a, const FitModelConfig &) : c(std::cos(a[6])), s(std::sin(a[6])) {}
    double value(const FitParameters &a, double x, double y) const {
        const rotated r(x - a[2], y - a[3], c, s);
        const double f1 = a[4], f2 = a[5];
        return a[0] + a[1] * std::exp(-fourLn2 * (r.u * r.u / (f1 * f1) + r.t * r.t / (f2 * f2)));
    }
    void derivatives(const FitParameters &a, double x, double y, double *row, size_t) const {
        const rotated r(x - a[2], y - a[3], c, s);
        const double f1 = a[4], f2 = a[5], q1 = f1 * f1, q2 = f2 * f2;
        const double e = std::exp(-fourLn2 * (r.u * r.u / q1 + r.t * r.t / q2));
        const double k = eightLn2 * a[1] * e;
        row[0] = 1.0;
        row[1] = e;
        row[2] = k * (r.u * c / q1 - r.t * s / q2);
        row[3] = k * (r.u * s / q1 + r.t * c / q2);
        row[4] = k * r.u * r.u / (q1 * f1);
        row[5] = k * r.t * r.t / (q2 * f2);
        row[6] = k * r.u * r.t * (1.0 / q2 - 1.0 / q1);
    }
};

struct multigaussModel {
    size_t sources;
    multigaussModel(const FitParameters &, const FitModelConfig &config)
        : sources(config.sourceCount > 0 ? static_cast<size_t>(config.sourceCount) : 0) {}
    double value(const FitParameters &a, double x, double y) const {
        const double w2 = a[1] * a[1];
        double m = a[0];
        for (size_t k = 0; k < sources; ++k) {
            const double dx = x - a[3 + 3 * k], dy = y - a[4 + 3 * k];
            m += a[2 + 3 * k] * std::exp(-fourLn2 * (dx * dx + dy * dy) / w2);
        }
        return m;
    }
    void derivatives(const FitParameters &a, double x, double y, double *row, size_t columns) const {
        const double w = a[1], w2 = w * w;
        const size_t k_end = columns >= 2 ? std::min(sources, (columns - 2) / 3) : 0;
        row[0] = 1.0;
        double width = 0.0;
        for (size_t k = 0; k < k_end; ++k) {
            const double h = a[2 + 3 * k], dx = x - a[3 + 3 * k], dy = y - a[4 + 3 * k];
            const double r2 = dx * dx + dy * dy, e = std::exp(-fourLn2 * r2 / w2);
            width += eightLn2 * h * e * r2 / (w2 * w);
            row[2 + 3 * k] = e;
            row[3 + 3 * k] = eightLn2 * h * e * dx / w2;
            row[4 + 3 * k] = eightLn2 * h * e * dy / w2;
        }
        if (columns > 1) row[1] = width;
    }
};

struct moffatModel {
    double c, s;
    moffatModel(const FitParameters &a, const FitModelConfig &) : c(std::cos(a[7])), s(std::sin(a[7])) {}
    double value(const FitParameters &a, double x, double y) const {
        const rotated r(x - a[3], y - a[4], c, s);
        const double D = 1.0 + 4.0 * r.u * r.u / (a[5] * a[5]) + 4.0 * r.t * r.t / (a[6] * a[6]);
        return a[0] + a[1] * std::pow(D, -a[2]);
    }
    void derivatives(const FitParameters &a, double x, double y, double *row, size_t) const {
        const rotated r(x - a[3], y - a[4], c, s);
        const double f1 = a[5], f2 = a[6], q1 = f1 * f1, q2 = f2 * f2;
        const double D = 1.0 + 4.0 * r.u * r.u / q1 + 4.0 * r.t * r.t / q2;
        const double power = std::pow(D, -a[2]);
        // dM/dD times -1/8: every geometry column is 8 P H D^(-P-1) times
        // the derivative of -D/8.
        const double k = 8.0 * a[2] * a[1] * power / D;
        row[0] = 1.0;
        row[1] = power;
        row[2] = -a[1] * power * std::log(D);
        row[3] = k * (r.u * c / q1 - r.t * s / q2);
        row[4] = k * (r.u * s / q1 + r.t * c / q2);
        row[5] = k * r.u * r.u / (q1 * f1);
        row[6] = k * r.t * r.t / (q2 * f2);
        row[7] = k * r.u * r.t * (1.0 / q2 - 1.0 / q1);
    }
};

struct sersicModel {
    double ca, sa, n, bn;
    sersicModel(const FitParameters &a, const FitModelConfig &config)
        : ca(std::cos(a[5])), sa(std::sin(a[5])),
          n(config.fixedSersicIndex != 0.0 ? config.fixedSersicIndex : a[7]),
          bn(1.9992 * n - 0.3271) {}
    double value(const FitParameters &a, double x, double y) const {
        const rotated r(x - a[3], y - a[4], ca, sa);
        const double yq = r.t / a[6];
        const double R = std::sqrt(r.u * r.u + yq * yq);
        return a[0] + a[1] * std::exp(-1.0 - bn * std::pow(R / a[2], 1.0 / n));
    }
    void derivatives(const FitParameters &a, double x, double y, double *row, size_t columns) const {
        const rotated r(x - a[3], y - a[4], ca, sa);
        const double re = a[2], q = a[6], q2 = q * q;
        const double R = std::sqrt(r.u * r.u + r.t * r.t / q2), C = R / re;
        const double cn = std::pow(C, 1.0 / n);
        const double e = std::exp(-1.0 - bn * cn);
        row[0] = 1.0;
        row[1] = e;
        // The shape columns are 0 at the centre itself.
        if (std::fabs(R) <= 1e-100) return;
        const double g = a[1] * e * bn / n;
        const double h = g * std::pow(C, 1.0 / n - 2.0) / (re * re);
        row[2] = g * cn / re;
        row[3] = h * (r.u * ca - r.t * sa / q2);
        row[4] = h * (r.u * sa + r.t * ca / q2);
        row[5] = -h * r.u * r.t * (1.0 - 1.0 / q2);
        row[6] = h * r.t * r.t / (q2 * q);
        if (columns > 7) row[7] = a[1] * e * cn * (bn * std::log(C) / (n * n) - 1.9992);
    }
};

// One point per pixel of the first plane; bad pixels get value 0 and error
// 1e100.
struct gridPoints {
    std::vector<double> y, sigma;
    size_t bad = 0;
    // Every finite pixel has the one value `level` (and there is one).
    bool flat = true;
    double level = std::numeric_limits<double>::quiet_NaN();
    FitModelConfig config;
    gridPoints(const Fits &image, const Fits &errors) {
        config.gridWidth = image.naxis[0] >= 1 ? image.naxis[1] : 0;
        config.gridHeight = image.naxis[0] >= 1 ? image.axisLength(2) : 0;
        const txint64 n = config.gridWidth * config.gridHeight;
        y.resize(static_cast<size_t>(n));
        sigma.resize(static_cast<size_t>(n));
        for (txint64 i = 0; i < n; ++i) {
            const double v = image.valueAt(i);
            if (std::isfinite(v)) {
                y[static_cast<size_t>(i)] = v;
                sigma[static_cast<size_t>(i)] = errors.valueAt(i);
                if (level != level)
                    level = v;
                else
                    flat = flat && v == level;
            } else {
                y[static_cast<size_t>(i)] = 0.0;
                sigma[static_cast<size_t>(i)] = 1e100;
                ++bad;
            }
        }
    }
    FitData data() const {
        FitData d;
        d.count = y.size();
        d.x = nullptr;
        d.y = y.data();
        d.sigma = sigma.data();
        d.config = &config;
        return d;
    }
};

double nanResult(Fits &result, size_t p) {
    makeNanFitResult(result, p);
    return std::numeric_limits<double>::quiet_NaN();
}

// Runs the frame on the grid; the return value is reduced by the good
// pixels only.
double fitGrid(const char *name, Fits &result, gridPoints &points, const FitModel &model, size_t p) {
    // A flat image holds no source: its shape parameters are not
    // determined by any value (and a perfect fit of the offset alone would
    // give errors of 0).
    const size_t used = points.y.size() - points.bad;
    if (used < p) {
        reportFit(name, "%zu pixels with a finite value are too few for %zu parameters", used, p);
        return nanResult(result, p);
    }
    if (points.flat && points.level == points.level) {
        reportFit(name,
                  "the image is flat (every pixel with a value is %g): there is no source to fit",
                  points.level);
        return nanResult(result, p);
    }
    FitData data = points.data();
    FitOutcome outcome;
    runFitFrame(result, data, model, p, 50, &outcome, name);
    if (!outcome.ran) return std::numeric_limits<double>::quiet_NaN();
    const double dof = static_cast<double>(static_cast<long long>(points.y.size()) -
                                           static_cast<long long>(p) -
                                           static_cast<long long>(points.bad));
    return outcome.chi * outcome.chi / dof;
}

// An elliptical model is the same after a half turn: the fit may wander
// any number of them from its start, so an angle in degrees is given in
// 0 .. 180.
void halfTurn(double &angle) {
    angle = std::fmod(angle, 180.0);
    if (angle < 0.0) angle += 180.0;
    if (angle >= 180.0) angle -= 180.0;
}

void angleToDegrees(Fits &result, size_t p, size_t index) {
    if (result.elementCount < static_cast<txint64>(2 * p)) return;
    result.r8data[index] *= degreesPerRadian;
    result.r8data[p + index] *= degreesPerRadian;
}

// The fitting window of a wrapper: the centre moved inward until the box of
// half-width w lies in the image (the upper border last), the box of the
// first plane, and its lower corner in image coordinates.
struct fitWindow {
    Fits W;
    int x0w = 0, y0w = 0;
    bool ok = false;
    fitWindow(const Fits &image, int x, int y, int w) {
        n1 = image.naxis[0] >= 1 ? image.naxis[1] : 0;
        n2 = image.axisLength(2);
        side = 2 * static_cast<txint64>(w) + 1;
        if (w < 2 || side > n1 || side > n2) return;
        // In 64 bits: a centre near the ends of the int range must not wrap.
        txint64 cx = x, cy = y;
        if (cx - w <= 0) cx = w + 1;
        if (cy - w <= 0) cy = w + 1;
        if (cx + w > n1) cx = n1 - w;
        if (cy + w > n2) cy = n2 - w;
        // The window lies inside the image now, so every bound fits an int.
        x0w = static_cast<int>(cx - w);
        y0w = static_cast<int>(cy - w);
        ok = image.extractSubArray(W, x0w, static_cast<int>(cx + w), y0w, static_cast<int>(cy + w), 1,
                                   1) &&
             W.naxis[0] == 2;
    }
    // W at the 1-based (x, y); a position outside reads the first element.
    double at(txint64 x, txint64 y) const { return W.valueAt(W.pixelIndex1(x, y, 1)); }
    // The window that was not made: said, and a NaN result of p parameters.
    double refused(Fits &result, size_t p) const {
        if (n1 < side || n2 < side)
            reportFit(nullptr,
                      "the window of %lld x %lld pixels does not fit in the %lld x %lld image",
                      static_cast<long long>(side), static_cast<long long>(side),
                      static_cast<long long>(n1), static_cast<long long>(n2));
        return nanResult(result, p);
    }

private:
    txint64 n1 = 0, n2 = 0, side = 0;
};

// f becomes n1 x n2 R4 elements of one value.
Fits &filled(Fits &f, txint64 n1, txint64 n2, double value) {
    if (f.create(n1, n2, Fits::R4))
        for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = static_cast<float>(value);
    return f;
}

// f becomes the R8 vector of the values.
Fits &estimateOf(Fits &f, std::initializer_list<double> values) {
    if (f.create(static_cast<txint64>(values.size()), 1, Fits::R8)) {
        size_t i = 0;
        for (double v : values) f.r8data[i++] = v;
    }
    return f;
}

// The start of the Gaussian and Moffat wrappers: the smoothed peak, the
// median of the window and Gaussian fits through the peak along its column
// and its row.
struct peakStart {
    int px = 1, py = 1;
    double h = 0, offset = 0, fw1 = 0, fw2 = 0;
    explicit peakStart(const fitWindow &window) {
        const Fits &W = window.W;
        Fits S;
        S.copy(W);
        S.cblank(0.0);
        S.smooth(4.0);
        S.getMaxPos(&px, &py);
        const double peak = window.at(px, py), med = W.getMedian();
        h = peak - med;
        const txint64 m = W.naxis[1];
        Fits xs, c1, c2;
        xs.create(m, 1, Fits::R4);
        c1.create(m, 1, Fits::R4);
        c2.create(m, 1, Fits::R4);
        for (txint64 k = 0; k < m; ++k) {
            xs.r4data[k] = static_cast<float>(k + 1);
            c1.r4data[k] = static_cast<float>(window.at(px, k + 1));
            c2.r4data[k] = static_cast<float>(window.at(k + 1, py));
        }
        Fits ones, first, second;
        filled(ones, m, 1, 1.0);
        // Each cut starts at the peak's position along the cut; these fits
        // only find the start and report nothing.
        const FitReportName silent(nullptr);
        gaussfit(estimateOf(first, {med, h, double(py), 1.0}), xs, c1, ones);
        const double off1 = first.valueAt(0);
        fw1 = first.valueAt(3);
        estimateOf(second, {off1, h, double(px), 1.0});
        gaussfit(second, xs, c2, ones);
        offset = (off1 + second.valueAt(0)) * 0.5;
        fw2 = second.valueAt(3);
    }
};

void moveCentre(Fits &result, const fitWindow &window, size_t xIndex) {
    if (result.elementCount <= static_cast<txint64>(xIndex + 1)) return;
    result.r8data[xIndex] += window.x0w - 1;
    result.r8data[xIndex + 1] += window.y0w - 1;
}

} // namespace

const FitModel gauss2dFitModel = modelOf<gaussModel>();
const FitModel multigauss2dFitModel = modelOf<multigaussModel>();
const FitModel moffat2dFitModel = modelOf<moffatModel>();
const FitModel sersic2dFitModel = modelOf<sersicModel>();

double gauss2dfit(Fits &result, const Fits &image, const Fits &errors) {
    gridPoints points(image, errors);
    const double chi = fitGrid("gauss2dfit", result, points, gauss2dFitModel, 7);
    if (result.elementCount == 14) {
        result.r8data[2] = std::fabs(result.r8data[2]);
        result.r8data[3] = std::fabs(result.r8data[3]);
        angleToDegrees(result, 7, 6);
        halfTurn(result.r8data[6]);
    }
    return chi;
}

double multigauss2dfit(Fits &result, const Fits &image, const Fits &errors, int N) {
    gridPoints points(image, errors);
    points.config.sourceCount = N > 0 ? N : 0;
    return fitGrid("multigauss2dfit", result, points, multigauss2dFitModel, 3 * static_cast<size_t>(points.config.sourceCount) + 2);
}

double moffat2dfit(Fits &result, const Fits &image, const Fits &errors) {
    gridPoints points(image, errors);
    const double chi = fitGrid("moffat2dfit", result, points, moffat2dFitModel, 8);
    angleToDegrees(result, 8, 7);
    return chi;
}

double sersic2dfit(Fits &result, const Fits &image, const Fits &errors) {
    gridPoints points(image, errors);
    const double n = result.valueAt(7);
    if (n < 0) points.config.fixedSersicIndex = -n;
    const size_t p = points.config.fixedSersicIndex != 0.0 ? 7 : 8;
    const double chi = fitGrid("sersic2dfit", result, points, sersic2dFitModel, p);
    angleToDegrees(result, p, 5);
    if (result.elementCount >= static_cast<txint64>(2 * p)) halfTurn(result.r8data[5]);
    return chi;
}

double gauss2dsimplefit(Fits &result, const Fits &image, int x, int y, int w) {
    const FitReportName naming("gauss2dsimplefit");
    const fitWindow window(image, x, y, w);
    if (!window.ok) return window.refused(result, 7);
    const peakStart start(window);
    estimateOf(result, {start.offset, start.h, double(start.px), double(start.py), start.fw1,
                        start.fw2, 0.0});
    Fits errors;
    const double chi =
        gauss2dfit(result, window.W, filled(errors, window.W.naxis[1], window.W.naxis[2], 0.1));
    moveCentre(result, window, 2);
    return chi;
}

double moffat2dsimplefit(Fits &result, const Fits &image, int x, int y, int w) {
    const FitReportName naming("moffat2dsimplefit");
    const fitWindow window(image, x, y, w);
    if (!window.ok) return window.refused(result, 8);
    const peakStart start(window);
    estimateOf(result, {start.offset, start.h, 1.0, double(start.px), double(start.py), start.fw1,
                        start.fw2, 0.0});
    Fits errors;
    const double chi =
        moffat2dfit(result, window.W, filled(errors, window.W.naxis[1], window.W.naxis[2], 1.0));
    moveCentre(result, window, 3);
    return chi;
}

double sersic2dsimplefit(Fits &result, const Fits &image, int x, int y, int w, double n) {
    const FitReportName naming("sersic2dsimplefit");
    {
        CNumericLocaleScope cLocale;
        debugOutput("sersic2dsimplefit: %i %i %i %f", x, y, w, n);
    }
    const bool held = n >= 0;
    const fitWindow window(image, x, y, w);
    if (!window.ok) return window.refused(result, held ? 7 : 8);
    Fits S;
    S.copy(window.W);
    S.cblank(0.0);
    S.smooth(4.0);
    int px = 1, py = 1;
    S.getMaxPos(&px, &py);
    const double peak = S.valueAt(S.pixelIndex1(px, py, 1)), med = S.getMedian();
    const double h = peak - med;

    // Half-cuts through the peak: the column upwards from py, the row
    // rightwards from px, at radii 0 .. w from the peak, so that an
    // off-centre source is cut through its centre and its peak lies at
    // radius 0. Positions past the window's edge carry no weight.
    const txint64 m = w + 1;
    const txint64 side = 2 * static_cast<txint64>(w) + 1;
    Fits xs, c1, c2, e1, e2;
    xs.create(m, 1, Fits::R4);
    c1.create(m, 1, Fits::R4);
    c2.create(m, 1, Fits::R4);
    filled(e1, m, 1, 1.0);
    filled(e2, m, 1, 1.0);
    for (txint64 k = 0; k < m; ++k) {
        xs.r4data[k] = static_cast<float>(k);
        c1.r4data[k] = static_cast<float>(window.at(px, py + k));
        c2.r4data[k] = static_cast<float>(window.at(px + k, py));
        if (py + k > side) e1.r4data[k] = 1e30f;
        if (px + k > side) e2.r4data[k] = 1e30f;
    }
    // Start each 1-D fit at the peak height (the model's centre value is c +
    // Ie / e) and at the radius where the cut falls to the level of Re for
    // n = 1 (0.188 of the height).
    auto startRadius = [&](const Fits &cut, const Fits &err) {
        for (txint64 k = 1; k < m; ++k)
            if (err.r4data[k] == 1.0f && cut.r4data[k] - med < 0.188 * h) return double(k);
        return double(w) * 0.5;
    };
    const double ie0 = h * 2.718281828459045;
    const double nn = held ? -n : 1.0;
    const double re1 = startRadius(c1, e1), re2 = startRadius(c2, e2);
    Fits first, second;
    {
        // Fits for the start only: silent.
        const FitReportName silent(nullptr);
        sersicfit(estimateOf(first, {med, ie0, re1, nn}), xs, c1, e1);
        sersicfit(estimateOf(second, {med, ie0, re2, nn}), xs, c2, e2);
    }
    // A 1-D fit that ran away (non-finite, a non-positive height or radius,
    // a radius far beyond the window) gives way to its own start.
    auto sane = [&](Fits &fit, double re0) {
        const double c = fit.valueAt(0), ie = fit.valueAt(1), re = fit.valueAt(2);
        const double index = held ? -n : fit.valueAt(3);
        if (std::isfinite(c) && std::isfinite(ie) && ie > 0 && std::isfinite(re) && re > 0 &&
            re < 4.0 * w && std::isfinite(index) && index > 0.1)
            return;
        estimateOf(fit, {med, ie0, re0, held ? -n : 1.0});
    };
    sane(first, re1);
    sane(second, re2);
    double nstart = -n;
    if (!held) {
        nstart = (first.valueAt(3) + second.valueAt(3)) * 0.5;
        if (nstart > 4.0) nstart = 4.0;
        if (nstart < 0.5) nstart = 0.5;
    }
    estimateOf(result, {(first.valueAt(0) + second.valueAt(0)) * 0.5,
                         (first.valueAt(1) + second.valueAt(1)) * 0.5,
                         (first.valueAt(2) + second.valueAt(2)) * 0.5, double(px), double(py), 0.0,
                         0.7, nstart});
    Fits errors;
    const double chi =
        sersic2dfit(result, window.W, filled(errors, window.W.naxis[1], window.W.naxis[2], 0.1));
    {
        CNumericLocaleScope cLocale;
        const double index = held ? n : result.valueAt(7);
        tx_output("fitted: c: %g, Ie: %g, Re: %g, x0: %g, y0: %g, ang: %g, q: %g, n: %g\n",
                  result.valueAt(0), result.valueAt(1), result.valueAt(2), result.valueAt(3),
                  result.valueAt(4), result.valueAt(5), result.valueAt(6), index);
    }
    moveCentre(result, window, 3);
    return chi;
}
