#pragma once
// The frame every nonlinear model fit runs on: the used data points are
// copied once into plain arrays, GSL's scaled Levenberg-Marquardt solver
// (lmsder) iterates from the caller's estimate until the step is small or
// the driver's iteration limit is reached, and the parameters with their
// errors (scaled so that the reduced chi-square is 1) are written into one
// R8 array of p x 2 elements: the fitted values, then their 1-sigma errors.
//
// The same array carries the estimate in: its first p values (read as
// Fits::valueAt reads them, 0 past the end) are the start values, and it is
// re-created with the result shape on the way out.
//
// Nothing here is shared between calls: the model's configuration (line
// counts and types, a fixed Sersic index, the image grid) travels with the
// data of one call, so fits may run on several threads at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

class Fits;

// What a model needs besides its parameters. Each driver fills the fields
// its model reads and leaves the others alone.
struct FitModelConfig {
    int lineCount = 0;                      // lines of the multi-line models
    std::vector<unsigned char> lineTypes;   // one type code per line (0 Gauss, 1 Lorentz)
    double fixedSersicIndex = 0.0;          // 0: the index is a fitted parameter
    int64_t gridWidth = 0;                  // pixel grid of the 2-D models
    int64_t gridHeight = 0;
    int sourceCount = 0;                    // sources of the multi-source 2-D model
};

// The record the model callbacks receive: n used points and the model's
// configuration for this call.
struct FitData {
    size_t count = 0;
    const double *x = nullptr;
    const double *y = nullptr;
    const double *sigma = nullptr;
    const FitModelConfig *config = nullptr;
};

// A model's parameter vector read by index, whatever its stride.
struct FitParameters {
    const double *data;
    size_t stride;
    explicit FitParameters(const gsl_vector *a) : data(a->data), stride(a->stride) {}
    double operator[](size_t j) const { return data[j * stride]; }
};

// The two callbacks of a model, with GSL's signatures; params is the
// FitData. The residual stores (M(x_i) - y_i) / sigma_i, the Jacobian
// (dM/da_j)(x_i) / sigma_i. Neither allocates nor fails.
struct FitModel {
    int (*residual)(const gsl_vector *a, void *params, gsl_vector *f);
    int (*jacobian)(const gsl_vector *a, void *params, gsl_matrix *J);
};

// The used points of a one-dimensional fit: for i < element count of x, in
// order, the points whose y (0 past the end of y) is finite, with x and the
// error taken as they are (0 past the end of their arrays).
struct FitPoints {
    std::vector<double> x, y, sigma;
    FitPoints(const Fits &xs, const Fits &ys, const Fits &errors);
    FitPoints() = default;
    FitData data(const FitModelConfig *config = nullptr) const;
};

// How the solver ended.
struct FitOutcome {
    double chi = 0.0;        // Euclidean norm of the final residual vector
    bool converged = false;  // the last step test reported convergence
    bool ran = false;        // false: too few points or stopped by the operation
                             // interrupt; the NaN result was written
    bool degenerate = false; // the covariance is singular: a parameter's
                             // variance came out 0 or not a positive number
    int status = 0;          // the iterate step's error status (0: none)
    int iterations = 0;      // iterate steps run
};

// A fit that ran but failed (stopped on an error status, at the iteration
// limit without converging, or with a singular covariance) prints one line
// naming the fit and the reason, and its errors are NaN; its values stay.
// The line names the fit the user called: a wrapper that runs other fits
// names itself for them with a FitReportName, and a fit that only finds a
// start (or one of many a caller runs, such as the velocity map's) is made
// silent with FitReportName(nullptr). Scopes nest; the innermost counts,
// but inside a silent scope every fit stays silent.
class FitReportName {
public:
    explicit FitReportName(const char *name);
    ~FitReportName();
    FitReportName(const FitReportName &) = delete;
    FitReportName &operator=(const FitReportName &) = delete;

private:
    const char *previousName_;
    bool previousSet_;
};

// Prints "NAME: " and the formatted reason of a fit that failed, NAME the
// name the innermost FitReportName gives (nothing when it silences the
// report), else `name` (nothing when that is null). Every fit reports its
// failures through this, in the words the frame uses: "the fit is
// degenerate (singular covariance)", "the fit did not converge in N
// iterations", "N points with a finite value are too few for P
// parameters", ...
void reportFit(const char *name, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Collects, while it lives, the reasons the fits run on this thread report
// (the text after "NAME: ", one line each; the lines are printed as
// always), for a caller that shows them itself, such as the object fit
// dialog. Silenced fits record nothing. Recorders nest; the innermost
// collects.
class FitReportRecorder {
public:
    FitReportRecorder();
    ~FitReportRecorder();
    FitReportRecorder(const FitReportRecorder &) = delete;
    FitReportRecorder &operator=(const FitReportRecorder &) = delete;
    // The reasons so far, empty when no fit failed.
    const std::string &text() const { return text_; }

private:
    std::string text_;
    std::string *previous_;
};

// result becomes p x 2 R8 elements, all NaN (the result of a fit that
// cannot run).
void makeNanFitResult(Fits &result, size_t p);

// Runs the frame: start values from result, at most iterationLimit iterate
// steps, step test with 1e-5 absolute and relative tolerance, covariance
// with tolerance 0, errors sqrt(C_ii) * sqrt(chi^2 / (n - p)) with n - p
// signed. Returns chi^2 / (n - p). With fewer points than parameters (or no
// parameter) GSL is not touched: result is all NaN and NaN is returned.
// name: the fit's name in the report of a failure (nullptr: no report).
double runFitFrame(Fits &result, FitData &data, const FitModel &model, size_t p,
                   int iterationLimit, FitOutcome *outcome = nullptr,
                   const char *name = nullptr);
