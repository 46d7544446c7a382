// The nonlinear least-squares frame shared by the model fits.
#include "fitFrame.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit_nlin.h>

#include "Fits.h"
#include "memoryBound.h"
#include "txOutput.h"
#include "workerWait.h"

FitPoints::FitPoints(const Fits &xs, const Fits &ys, const Fits &errors) {
    const txint64 n = xs.elementCount;
    x.reserve(static_cast<size_t>(n));
    y.reserve(static_cast<size_t>(n));
    sigma.reserve(static_cast<size_t>(n));
    for (txint64 i = 0; i < n; ++i) {
        const double v = ys.valueAt(i);
        if (!std::isfinite(v)) continue;
        x.push_back(xs.valueAt(i));
        y.push_back(v);
        sigma.push_back(errors.valueAt(i));
    }
}

FitData FitPoints::data(const FitModelConfig *config) const {
    FitData d;
    d.count = y.size();
    d.x = x.data();
    d.y = y.data();
    d.sigma = sigma.data();
    d.config = config;
    return d;
}

void makeNanFitResult(Fits &result, size_t p) {
    if (!result.create(static_cast<txint64>(p), 2, Fits::R8)) return;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (size_t i = 0; i < 2 * p; ++i) result.r8data[i] = nan;
}

namespace {

// The solver objects of one fit, released on every way out.
struct solverObjects {
    gsl_multifit_fdfsolver *solver = nullptr;
    gsl_matrix *covariance = nullptr;
    gsl_matrix *jacobian = nullptr;
    ~solverObjects() {
        if (solver) gsl_multifit_fdfsolver_free(solver);
        if (covariance) gsl_matrix_free(covariance);
        if (jacobian) gsl_matrix_free(jacobian);
    }
};

bool interruptRequested() { return operationInterruptFlag.load(std::memory_order_relaxed) != 0; }

// One run of the solver on its own copy of the points and configuration,
// so that it may run on a worker thread and outlive an interrupted caller.
struct fitJob {
    std::vector<double> x, y, sigma;
    FitModelConfig config;
    FitData data;
    FitModel model{};
    size_t n = 0, p = 0;
    int iterationLimit = 0;
    std::vector<double> start;
    // What the run produced: `ran` false when the solver objects could not
    // be made or the run was stopped.
    bool ran = false;
    bool converged = false;
    bool degenerate = false;
    int status = 0;
    int iterations = 0;
    double chi = 0.0;
    std::vector<double> values; // p parameters, then p scaled errors
    // Set by a caller that stopped waiting: the run ends at its next model
    // evaluation.
    std::atomic<bool> abandoned{false};

    bool stopped() const {
        return abandoned.load(std::memory_order_relaxed) || interruptRequested();
    }
};

// The model's callbacks with the stop checked first: an interrupt (or an
// abandoned run) fails the evaluation, which ends the solver's step.
int guardedResidual(const gsl_vector *a, void *params, gsl_vector *f) {
    fitJob *job = static_cast<fitJob *>(params);
    if (job->stopped()) return GSL_EBADFUNC;
    return job->model.residual(a, &job->data, f);
}

int guardedJacobian(const gsl_vector *a, void *params, gsl_matrix *J) {
    fitJob *job = static_cast<fitJob *>(params);
    if (job->stopped()) return GSL_EBADFUNC;
    return job->model.jacobian(a, &job->data, J);
}

void solve(fitJob &job) {
    const size_t n = job.n, p = job.p;
    gsl_vector_view startView = gsl_vector_view_array(job.start.data(), p);

    solverObjects objects;
    objects.covariance = gsl_matrix_alloc(p, p);
    objects.jacobian = gsl_matrix_alloc(n, p);
    objects.solver = gsl_multifit_fdfsolver_alloc(gsl_multifit_fdfsolver_lmsder, n, p);
    if (!objects.covariance || !objects.jacobian || !objects.solver) return;

    gsl_multifit_function_fdf function;
    function.f = guardedResidual;
    function.df = guardedJacobian;
    function.fdf = nullptr;
    function.n = n;
    function.p = p;
    function.params = &job;
    function.nevalf = 0;
    function.nevaldf = 0;
    gsl_multifit_fdfsolver *s = objects.solver;
    gsl_multifit_fdfsolver_set(s, &function, &startView.vector);

    int status = GSL_CONTINUE;
    int k = 0;
    for (;;) {
        ++k;
        const int stepStatus = gsl_multifit_fdfsolver_iterate(s);
        if (stepStatus != 0) {
            // The step cannot reach the tolerance in the residual, the
            // position or the gradient: the solution is as exact as the
            // arithmetic allows, which is convergence. Other statuses are
            // failures.
            const bool precise =
                stepStatus == GSL_ETOLF || stepStatus == GSL_ETOLX || stepStatus == GSL_ETOLG;
            status = precise ? GSL_SUCCESS : GSL_FAILURE;
            if (!precise) job.status = stepStatus;
            break;
        }
        status = gsl_multifit_test_delta(s->dx, s->x, 1e-5, 1e-5);
        if (status != GSL_CONTINUE) break;
        if (k >= job.iterationLimit) break;
    }
    // Stopped by the interrupt (between steps or inside one): no result.
    if (job.stopped()) return;
    job.converged = status == GSL_SUCCESS;
    job.iterations = k;
    job.ran = true;

    gsl_multifit_fdfsolver_jac(s, objects.jacobian);
    gsl_multifit_covar(objects.jacobian, 0.0, objects.covariance);

    job.values.assign(2 * p, 0.0);
    double *r = job.values.data();
    for (size_t i = 0; i < p; ++i) r[i] = gsl_vector_get(s->x, i);
    const double chi = gsl_blas_dnrm2(s->f);
    const double dof = static_cast<double>(static_cast<long long>(n) - static_cast<long long>(p));
    const double scale = std::sqrt(chi * chi / dof);
    for (size_t i = 0; i < p; ++i) {
        const double variance = gsl_matrix_get(objects.covariance, i, i);
        // A parameter the data do not constrain (a zero column of the
        // Jacobian, or one dependent on others) gets a zero row and column.
        if (!(variance > 0.0) || !std::isfinite(variance)) job.degenerate = true;
        // A column dependent on the others up to the rounding (the points
        // all at one x) escapes that: its variance, in the units of its own
        // column, is then beyond any the data can give (1 / (1 - R^2) of the
        // column's correlation with the others, above 1e20).
        gsl_vector_const_view column = gsl_matrix_const_column(objects.jacobian, i);
        const double norm = gsl_blas_dnrm2(&column.vector);
        if (variance * norm * norm > 1e20) job.degenerate = true;
        r[p + i] = std::sqrt(variance) * scale;
    }
    job.chi = chi;
}

// Fits from this many multiply-adds per step on (n p^2, a QR factorisation
// of the Jacobian) run on a worker thread: one step of a 300 x 300 image
// with 50 sources takes a minute inside GSL, where the interrupt cannot be
// polled; the caller waits for the run or the interrupt.
constexpr double threadedFitWork = 5e7;

// Runs the job here or on a worker thread; false when the operation
// interrupt arrived first (the worker then stops at its next evaluation
// and frees the job).
bool runJob(const std::shared_ptr<fitJob> &job) {
    const double work =
        static_cast<double>(job->n) * static_cast<double>(job->p) * static_cast<double>(job->p);
    if (work < threadedFitWork) {
        solve(*job);
        return !interruptRequested();
    }
    if (runWhileWaitingForInterrupt([job] { solve(*job); })) return true;
    job->abandoned.store(true);
    return false;
}

// The name failures are reported under on this thread (see FitReportName).
struct reportNaming {
    const char *name = nullptr;
    bool set = false;
};
thread_local reportNaming currentNaming;

// The text a FitReportRecorder of this thread collects, if any.
thread_local std::string *recording = nullptr;

// Prints "NAME: text" for a fit that is not silent, and records the text.
void emitReport(const char *name, const char *format, ...) __attribute__((format(printf, 2, 3)));
void emitReport(const char *name, const char *format, ...) {
    if (!name) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    tx_output("%s: %s\n", name, text);
    if (recording) {
        if (!recording->empty()) *recording += '\n';
        *recording += text;
    }
}

// The one line of a fit that ran and failed; false when it did not fail.
bool reportFailure(const char *name, const fitJob &job) {
    if (!job.degenerate && job.converged) return false;
    if (job.degenerate)
        emitReport(name, "the fit is degenerate (singular covariance)");
    else if (job.status != 0)
        emitReport(name, "the fit did not converge (%s)", gsl_strerror(job.status));
    else
        emitReport(name, "the fit did not converge in %i iterations", job.iterations);
    return true;
}

} // namespace

void reportFit(const char *name, const char *format, ...) {
    const char *shown = currentNaming.set ? currentNaming.name : name;
    if (!shown) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    emitReport(shown, "%s", text);
}

FitReportRecorder::FitReportRecorder() : previous_(recording) { recording = &text_; }

FitReportRecorder::~FitReportRecorder() { recording = previous_; }

FitReportName::FitReportName(const char *name)
    : previousName_(currentNaming.name), previousSet_(currentNaming.set) {
    // A silenced fit stays silent: a wrapper run for a start names itself
    // for the fits it runs, but its caller does not want their reports.
    if (currentNaming.set && !currentNaming.name) return;
    currentNaming.name = name;
    currentNaming.set = true;
}

FitReportName::~FitReportName() {
    currentNaming.name = previousName_;
    currentNaming.set = previousSet_;
}

double runFitFrame(Fits &result, FitData &data, const FitModel &model, size_t p, int iterationLimit,
                   FitOutcome *outcome, const char *name) {
    FitOutcome local;
    FitOutcome &out = outcome ? *outcome : local;
    out = FitOutcome();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const size_t n = data.count;
    const char *reportName = currentNaming.set ? currentNaming.name : name;
    if (p == 0 || n < p) {
        if (p > 0)
            emitReport(reportName, "%zu points with a finite value are too few for %zu parameters",
                       n, p);
        makeNanFitResult(result, p);
        return nan;
    }
    // An x that is not finite, or an error that is 0 or not finite, makes
    // residuals NaN or infinite: the solver would stop at the start values
    // and the fit would only look like one.
    size_t unusable = 0;
    for (size_t i = 0; i < n; ++i)
        if ((data.x && !std::isfinite(data.x[i])) ||
            (data.sigma && !(std::isfinite(data.sigma[i]) && data.sigma[i] != 0.0)))
            ++unusable;
    if (unusable > 0) {
        emitReport(reportName, "%zu of the points have an x or an error that is NaN, infinite or 0",
                   unusable);
        makeNanFitResult(result, p);
        return nan;
    }
    // The solver holds the Jacobian and its factorisation (about three n x p
    // matrices) and the p x p covariance: a start of 90000 parameters over
    // 90000 points would ask for 200 GB.
    const double bytes = 8.0 * static_cast<double>(p) *
                         (3.0 * static_cast<double>(n) + 2.0 * static_cast<double>(p));
    if (bytes >= memoryCheckThreshold && bytes > static_cast<double>(resultByteLimit())) {
        char amount[32];
        formatByteCount(static_cast<txint64>(std::min(bytes, 9.0e18)), amount, sizeof amount);
        tx_output("A fit of %zu points with %zu parameters needs %s, more than tmpmem or the free "
                  "memory allows\n",
                  n, p, amount);
        makeNanFitResult(result, p);
        return nan;
    }
    Fits::quietGslErrors();

    auto job = std::make_shared<fitJob>();
    job->n = n;
    job->p = p;
    job->iterationLimit = iterationLimit;
    job->model = model;
    job->start.resize(p);
    for (size_t i = 0; i < p; ++i) job->start[i] = result.valueAt(static_cast<txint64>(i));
    if (data.x) job->x.assign(data.x, data.x + n);
    if (data.y) job->y.assign(data.y, data.y + n);
    if (data.sigma) job->sigma.assign(data.sigma, data.sigma + n);
    if (data.config) job->config = *data.config;
    job->data.count = n;
    job->data.x = data.x ? job->x.data() : nullptr;
    job->data.y = data.y ? job->y.data() : nullptr;
    job->data.sigma = data.sigma ? job->sigma.data() : nullptr;
    job->data.config = data.config ? &job->config : nullptr;

    if (!runJob(job) || !job->ran) {
        makeNanFitResult(result, p);
        return nan;
    }
    out.converged = job->converged;
    out.degenerate = job->degenerate;
    out.status = job->status;
    out.iterations = job->iterations;
    out.ran = true;
    if (!result.create(static_cast<txint64>(p), 2, Fits::R8)) return nan;
    std::copy(job->values.begin(), job->values.end(), result.r8data);
    // The errors of a failed fit mean nothing: NaN.
    if (reportFailure(reportName, *job))
        std::fill(result.r8data + p, result.r8data + 2 * p, nan);
    out.chi = job->chi;
    const double dof = static_cast<double>(static_cast<long long>(n) - static_cast<long long>(p));
    return job->chi * job->chi / dof;
}
