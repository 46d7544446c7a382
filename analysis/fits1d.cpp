// One-dimensional model fits: a Gaussian, Gaussian lines on a continuum,
// Gaussian and Lorentzian lines on a continuum, sines, a sinc and a Sersic
// profile, each on the nonlinear frame; and the line-fit evaluators.
#include "fits1d.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Fits.h"
#include "txOutput.h"

namespace {

// 4 ln 2 makes w the full width at half maximum: at d = w/2 the exponent is -ln 2, so the Gauss
// term has dropped to half its height.
constexpr double fourLn2 = 2.772588722239781;
// Twice fourLn2: the 2 comes from differentiating the squared distance or the inverse squared
// width.
constexpr double eightLn2 = 5.545177444479562;

using parameters = FitParameters;

// The residual and Jacobian callbacks of a model that gives its value and
// its derivative row at one point. The model is built point by point, then
// y is subtracted and the sum divided by sigma.
template <typename Model> int residualOf(const gsl_vector *a, void *params, gsl_vector *f) {
    const FitData &d = *static_cast<const FitData *>(params);
    const parameters p(a);
    for (size_t i = 0; i < d.count; ++i)
        gsl_vector_set(f, i, (Model::value(p, d.x[i], d) - d.y[i]) / d.sigma[i]);
    return GSL_SUCCESS;
}

template <typename Model> int jacobianOf(const gsl_vector *a, void *params, gsl_matrix *J) {
    const FitData &d = *static_cast<const FitData *>(params);
    const parameters p(a);
    const size_t columns = J->size2;
    for (size_t i = 0; i < d.count; ++i) {
        // GSL stores the columns of a row next to each other, so the model can fill the row
        // through a plain pointer.
        double *row = gsl_matrix_ptr(J, i, 0);
        // Clear the row first, because a model may leave columns unwritten: a line with an unknown
        // type code, or parameters left over after the last whole line. Without this they would
        // keep values from an earlier iteration.
        for (size_t j = 0; j < columns; ++j) row[j] = 0.0;
        Model::derivatives(p, d.x[i], d, row, columns);
        const double s = d.sigma[i];
        for (size_t j = 0; j < columns; ++j) row[j] /= s;
    }
    return GSL_SUCCESS;
}

// Binds a model struct to the two plain function pointers the frame calls, so the choice of model
// costs no virtual call per point.
template <typename Model> constexpr FitModel modelOf() {
    return FitModel{residualOf<Model>, jacobianOf<Model>};
}

struct gaussModel {
    static double value(const parameters &a, double x, const FitData &) {
        const double d = x - a[2], w = a[3];
        return a[0] + a[1] * std::exp(-fourLn2 * d * d / (w * w));
    }
    static void derivatives(const parameters &a, double x, const FitData &, double *row, size_t) {
        const double d = x - a[2], w = a[3];
        const double e = std::exp(-fourLn2 * d * d / (w * w));
        row[0] = 1.0;
        row[1] = e;
        // The sign is positive because d = x - x0 falls as x0 grows: moving the centre right
        // raises the curve at points to its right.
        row[2] = eightLn2 * a[1] * d * e / (w * w);
        row[3] = eightLn2 * a[1] * d * d * e / (w * w * w);
    }
};

// One line of the multi-line models: Gauss (0) or Lorentz (1); other codes
// add nothing.
inline double lineValue(int type, double h, double c, double w, double x) {
    const double d = x - c;
    if (type == 0) return h * std::exp(-fourLn2 * d * d / (w * w));
    // Here too w is the full width at half maximum: at d = w/2, 4 d^2 equals w^2 and the value is
    // h/2.
    if (type == 1) return h * w * w / (4.0 * d * d + w * w);
    return 0.0;
}

// Writes the derivatives by height, centre and width into the three columns starting at row. Other
// type codes write nothing and rely on the caller having cleared the row.
inline void lineDerivatives(int type, double h, double c, double w, double x, double *row) {
    const double d = x - c;
    if (type == 0) {
        const double e = std::exp(-fourLn2 * d * d / (w * w));
        row[0] = e;
        row[1] = eightLn2 * h * d * e / (w * w);
        row[2] = eightLn2 * h * d * d * e / (w * w * w);
    } else if (type == 1) {
        const double D = 4.0 * d * d + w * w;
        row[0] = w * w / D;
        row[1] = 8.0 * h * w * w * d / (D * D);
        // The quotient rule gives 2 h w (D - w^2) / D^2, and D - w^2 is 4 d^2, which leaves this
        // form.
        row[2] = 8.0 * h * w * d * d / (D * D);
    }
}

// The lines that fit into the parameter vector: K lines need 2 + 3K columns.
inline int usableLines(const FitData &d, size_t columns) {
    const int k = d.config ? d.config->lineCount : 0;
    // Test for two columns before subtracting, since size_t would wrap below zero. Eight columns
    // leave room for (8 - 2) / 3 = 2 lines.
    const int room = columns >= 2 ? static_cast<int>((columns - 2) / 3) : 0;
    return k < room ? k : room;
}

// Offset, slope and K lines, line l occupying parameters 2 + 3l to 4 + 3l. The typed flag decides
// at compile time whether type codes are looked up or each line is a Gauss.
template <bool typed> struct linesModel {
    static int typeOf(const FitData &d, int k) {
        if (!typed) return 0;
        // config is not checked here: the loops call typeOf only for l below lineCount, which is 0
        // when there is no config.
        const auto &types = d.config->lineTypes;
        return static_cast<size_t>(k) < types.size() ? types[static_cast<size_t>(k)] : 0;
    }
    static double value(const parameters &a, double x, const FitData &d) {
        double m = a[0] + a[1] * x;
        // Unlike derivatives, this does not limit the count by the vector length, so lineCount
        // must not exceed (p - 2) / 3. The drivers and evaluateLines derive it that way.
        const int k = d.config ? d.config->lineCount : 0;
        for (int l = 0; l < k; ++l) {
            const size_t b = 2 + 3 * static_cast<size_t>(l);
            m += lineValue(typeOf(d, l), a[b], a[b + 1], a[b + 2], x);
        }
        return m;
    }
    static void derivatives(const parameters &a, double x, const FitData &d, double *row,
                            size_t columns) {
        row[0] = 1.0;
        if (columns > 1) row[1] = x;
        const int k = usableLines(d, columns);
        for (int l = 0; l < k; ++l) {
            const size_t b = 2 + 3 * static_cast<size_t>(l);
            lineDerivatives(typeOf(d, l), a[b], a[b + 1], a[b + 2], x, row + b);
        }
    }
};

struct sineModel {
    static double value(const parameters &a, double x, const FitData &) {
        return a[0] + a[1] * std::sin(x + a[2]);
    }
    static void derivatives(const parameters &a, double x, const FitData &, double *row, size_t) {
        row[0] = 1.0;
        row[1] = std::sin(x + a[2]);
        row[2] = a[1] * std::cos(x + a[2]);
    }
};

struct sineNoOffsetModel {
    static double value(const parameters &a, double x, const FitData &) {
        return a[0] * std::sin(x + a[1]);
    }
    static void derivatives(const parameters &a, double x, const FitData &, double *row, size_t) {
        row[0] = std::sin(x + a[1]);
        row[1] = a[0] * std::cos(x + a[1]);
    }
};

struct sincModel {
    static double value(const parameters &a, double x, const FitData &) {
        return a[0] + a[1] * sinc((x - a[2]) / a[3]);
    }
    static void derivatives(const parameters &a, double x, const FitData &, double *row, size_t) {
        const double u = (x - a[2]) / a[3], s = sinc(u);
        row[0] = 1.0;
        row[1] = s;
        row[2] = -(a[1] / a[3]) * sincDerivative(u);
        // From sinc'(u) times -u / width: the product u sinc'(u) is cos(u) - sinc(u), so no
        // division by u is needed at the centre.
        row[3] = (a[1] / a[3]) * (s - std::cos(u));
    }
};

struct sersicModel {
    // A nonzero fixed index takes precedence, and a[3] is then not read; the parameter vector has
    // only three elements in that case.
    static double index(const parameters &a, const FitData &d) {
        const double fixed = d.config ? d.config->fixedSersicIndex : 0.0;
        return fixed != 0.0 ? fixed : a[3];
    }
    static double value(const parameters &a, double x, const FitData &d) {
        const double n = index(a, d), bn = 1.9992 * n - 0.3271;
        return a[0] + a[1] * std::exp(-bn * std::pow(x / a[2], 1.0 / n) - 1.0);
    }
    static void derivatives(const parameters &a, double x, const FitData &d, double *row,
                            size_t columns) {
        const double n = index(a, d), bn = 1.9992 * n - 0.3271;
        const double re = a[2], c = x / re, cn = std::pow(c, 1.0 / n);
        const double s = std::exp(-bn * cn - 1.0);
        row[0] = 1.0;
        row[1] = s;
        // At x = 0 the logarithm of c is minus infinity and its product with cn = 0 would be NaN,
        // which would spoil the whole Jacobian. The limit of both derivatives there is 0 for a
        // positive index.
        const bool atCentre = std::fabs(x) <= 1e-100;
        row[2] = atCentre ? 0.0 : a[1] * s * bn * cn / (n * re);
        // The fourth column exists only when the index is fitted. Its two terms come from n in the
        // exponent 1/n and from n in bn, whose slope is 1.9992.
        if (columns > 3)
            row[3] = atCentre ? 0.0 : a[1] * s * cn * (bn * std::log(c) / (n * n) - 1.9992);
    }
};

// The first-axis length of an estimate as a parameter count.
size_t firstAxisLength(const Fits &f) {
    return f.naxis[0] >= 1 && f.naxis[1] > 0 ? static_cast<size_t>(f.naxis[1]) : 0;
}

double fitModel(const char *name, Fits &fit, const Fits &x, const Fits &y, const Fits &errors,
                const FitModel &model, size_t p, int limit, const FitModelConfig *config = nullptr,
                FitOutcome *outcome = nullptr) {
    // FitData carries only pointers, so the points, like the caller's config, must stay alive
    // until runFitFrame returns.
    const FitPoints points(x, y, errors);
    FitData data = points.data(config);
    return runFitFrame(fit, data, model, p, limit, outcome, name);
}

// The models hold each width only squared, so a fit may end on a negative
// one; the width reported is its magnitude. Widths at `first`, `first` +
// `stride`, ... of the parameter row.
void positiveWidths(Fits &fit, size_t p, size_t first, size_t stride) {
    // Leave a result alone that is not R8 or is too short to hold the parameter row.
    if (fit.bitpix != Fits::R8 || fit.elementCount < static_cast<txint64>(p)) return;
    // The bound p keeps this within the fitted values, ahead of the errors. With p = 8, first = 4
    // and stride = 3 it touches indices 4 and 7, the widths of two lines.
    for (size_t j = first; j < p; j += stride) fit.r8data[j] = std::fabs(fit.r8data[j]);
}

// Line type codes, one per line: the value at index k truncated, 0 past
// the end.
std::vector<unsigned char> lineTypeCodes(const Fits &types, int k) {
    std::vector<unsigned char> codes(static_cast<size_t>(k > 0 ? k : 0));
    for (int l = 0; l < k; ++l) {
        // Truncation goes toward zero, so 0.7 and -0.5 both count as Gauss and 1.9 as Lorentz.
        // Comparing as doubles keeps a large value such as 257 from wrapping to 1 in an unsigned
        // char.
        const double v = std::trunc(types.valueAt(l));
        // Codes other than 0 and 1 add nothing; they are all kept as 2.
        codes[static_cast<size_t>(l)] = v == 0.0 ? 0 : (v == 1.0 ? 1 : 2);
    }
    return codes;
}

// Evaluates the line model at the first NAXIS1 elements of x. types is dereferenced only when
// typed is true, so the untyped caller may pass null.
template <bool typed>
void evaluateLines(Fits &result, const Fits &x, const Fits &fit, const Fits *types) {
    const int k = static_cast<int>(firstAxisLength(fit) >= 2 ? (firstAxisLength(fit) - 2) / 3 : 0);
    FitModelConfig config;
    config.lineCount = k;
    if (typed) config.lineTypes = lineTypeCodes(*types, k);
    FitData d;
    d.config = &config;
    std::vector<double> a(2 + 3 * static_cast<size_t>(k));
    // Copying through valueAt accepts any element type and fills missing parameters with 0, so an
    // estimate of one value gives a constant.
    for (size_t j = 0; j < a.size(); ++j) a[j] = fit.valueAt(static_cast<txint64>(j));
    // The view borrows the storage of a, which must not be resized while p is in use.
    gsl_vector_view view = gsl_vector_view_array(a.data(), a.size());
    const parameters p(&view.vector);
    const txint64 n = x.naxis[0] >= 1 ? x.naxis[1] : 0;
    std::vector<double> values;
    values.reserve(static_cast<size_t>(n));
    // Collect all values before result is created: result may be x itself, and creating it first
    // would destroy the input.
    x.forEachValue([&](double v) { values.push_back(linesModel<typed>::value(p, v, d)); }, n);
    if (!result.create(static_cast<txint64>(values.size()), 1, Fits::R8)) return;
    for (size_t i = 0; i < values.size(); ++i) result.r8data[i] = values[i];
}

} // namespace

const FitModel gaussFitModel = modelOf<gaussModel>();
const FitModel multigaussFitModel = modelOf<linesModel<false>>();
const FitModel multilineFitModel = modelOf<linesModel<true>>();
const FitModel sineFitModel = modelOf<sineModel>();
const FitModel sineNoOffsetFitModel = modelOf<sineNoOffsetModel>();
const FitModel sincFitModel = modelOf<sincModel>();
const FitModel sersicFitModel = modelOf<sersicModel>();

double sinc(double u) {
    // Near 0 the quotient becomes 0/0, so the series takes over. At u = 0.1 the first dropped
    // term, u^6 / 5040, is about 2e-10.
    if (std::fabs(u) > 0.1) return std::sin(u) / u;
    const double u2 = u * u;
    return 1.0 - u2 / 6.0 + u2 * u2 / 120.0;
}

double sincDerivative(double u) {
    // Both terms grow like 1/u and nearly cancel: at u = 0.1 they are about 9.950 and 9.983 for a
    // result of -0.033. Below that the series keeps the digits the subtraction would lose.
    if (std::fabs(u) > 0.1) return std::cos(u) / u - std::sin(u) / (u * u);
    const double u2 = u * u;
    return -u / 3.0 + u * u2 / 30.0 - u * u2 * u2 / 840.0;
}

double gaussfit(Fits &fit, const Fits &x, const Fits &y, const Fits &errors) {
    const double chi = fitModel("gaussfit", fit, x, y, errors, gaussFitModel, 4, 500);
    // The width is parameter 3; a stride of 4 steps past the end after that one.
    positiveWidths(fit, 4, 3, 4);
    return chi;
}

double multigaussfit(Fits &fit, const Fits &x, const Fits &y, const Fits &errors) {
    const size_t p = firstAxisLength(fit);
    // The line model reads the offset, the slope and a whole line.
    if (p < static_cast<size_t>(multigaussMinimumEstimate)) {
        tx_output("multigaussfit: estimate must have at least 5 elements\n");
        return 0.0;
    }
    FitModelConfig config;
    // Integer division drops an incomplete line: p = 8 and p = 9 both give two lines.
    config.lineCount = p >= 2 ? static_cast<int>((p - 2) / 3) : 0;
    const double chi = fitModel("multigaussfit", fit, x, y, errors, multigaussFitModel, p, 500, &config);
    positiveWidths(fit, 2 + 3 * static_cast<size_t>(config.lineCount), 4, 3);
    return chi;
}

bool multilinefit(Fits &fit, double *chisq, const Fits &x, const Fits &y, const Fits &errors,
                  const Fits &types) {
    const size_t p = firstAxisLength(fit);
    // Too few values for offset, slope and one line, so a straight line is fitted. This path
    // returns true whatever polyfit_weighted gives, and its chi-square is not divided by the
    // degrees of freedom.
    if (p <= 4) {
        const double c = polyfit_weighted(fit, x, y, errors, 1);
        if (chisq) *chisq = c;
        return true;
    }
    FitModelConfig config;
    config.lineCount = static_cast<int>((p - 2) / 3);
    config.lineTypes = lineTypeCodes(types, config.lineCount);
    FitOutcome outcome;
    const double c = fitModel("multilinefit", fit, x, y, errors, multilineFitModel, p, 5000, &config, &outcome);
    positiveWidths(fit, 2 + 3 * static_cast<size_t>(config.lineCount), 4, 3);
    if (chisq) *chisq = c;
    // Only convergence counts: a fit that converged with a singular covariance still returns true,
    // with NaN errors.
    return outcome.ran && outcome.converged;
}

double sinfit(Fits &fit, const Fits &x, const Fits &y, const Fits &errors) {
    return fitModel("sinfit", fit, x, y, errors, sineFitModel, 3, 50);
}

double sinfit_nooffset(Fits &fit, const Fits &x, const Fits &y, const Fits &errors) {
    return fitModel("sinfit", fit, x, y, errors, sineNoOffsetFitModel, 2, 50);
}

double sincfit(Fits &fit, const Fits &x, const Fits &y, const Fits &errors) {
    return fitModel("sincfit", fit, x, y, errors, sincFitModel, 4, 50);
}

double sersicfit(Fits &fit, const Fits &x, const Fits &y, const Fits &errors) {
    FitModelConfig config;
    // Read the start index before the fit, which overwrites this array with its result.
    const double n = fit.valueAt(3);
    if (n < 0) config.fixedSersicIndex = -n;
    // A start index of -4 fixes n at 4 and fits three parameters, so the result is 3 x 2 and does
    // not contain the index.
    const size_t p = config.fixedSersicIndex != 0.0 ? 3 : 4;
    return fitModel("sersicfit", fit, x, y, errors, sersicFitModel, p, 500, &config);
}

void evalmultigaussfit(Fits &result, const Fits &x, const Fits &fit) {
    evaluateLines<false>(result, x, fit, nullptr);
}

void evalmultilinefit(Fits &result, const Fits &x, const Fits &fit, const Fits &types) {
    evaluateLines<true>(result, x, fit, &types);
}
