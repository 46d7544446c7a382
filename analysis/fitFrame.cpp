// The nonlinear least-squares frame shared by the model fits.
#include "fitFrame.h"

#include <cmath>
#include <limits>

#include <gsl/gsl_blas.h>
#include <gsl/gsl_multifit_nlin.h>

#include "Fits.h"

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

// The model's callbacks with the operation interrupt checked first: a set
// interrupt fails the evaluation, which ends the solver's step at once.
struct guardedModel {
    const FitModel *model;
    FitData *data;
};

int guardedResidual(const gsl_vector *a, void *params, gsl_vector *f) {
    const guardedModel *g = static_cast<const guardedModel *>(params);
    if (interruptRequested()) return GSL_EBADFUNC;
    return g->model->residual(a, g->data, f);
}

int guardedJacobian(const gsl_vector *a, void *params, gsl_matrix *J) {
    const guardedModel *g = static_cast<const guardedModel *>(params);
    if (interruptRequested()) return GSL_EBADFUNC;
    return g->model->jacobian(a, g->data, J);
}

} // namespace

double runFitFrame(Fits &result, FitData &data, const FitModel &model, size_t p,
                   int iterationLimit, FitOutcome *outcome) {
    FitOutcome local;
    FitOutcome &out = outcome ? *outcome : local;
    out = FitOutcome();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const size_t n = data.count;
    if (p == 0 || n < p) {
        makeNanFitResult(result, p);
        return nan;
    }
    Fits::quietGslErrors();

    std::vector<double> start(p);
    for (size_t i = 0; i < p; ++i) start[i] = result.valueAt(static_cast<txint64>(i));
    gsl_vector_view startView = gsl_vector_view_array(start.data(), p);

    solverObjects objects;
    objects.covariance = gsl_matrix_alloc(p, p);
    objects.jacobian = gsl_matrix_alloc(n, p);
    objects.solver = gsl_multifit_fdfsolver_alloc(gsl_multifit_fdfsolver_lmsder, n, p);
    if (!objects.covariance || !objects.jacobian || !objects.solver) {
        makeNanFitResult(result, p);
        return nan;
    }

    guardedModel guarded{&model, &data};
    gsl_multifit_function_fdf function;
    function.f = guardedResidual;
    function.df = guardedJacobian;
    function.fdf = nullptr;
    function.n = n;
    function.p = p;
    function.params = &guarded;
    function.nevalf = 0;
    function.nevaldf = 0;
    gsl_multifit_fdfsolver *s = objects.solver;
    gsl_multifit_fdfsolver_set(s, &function, &startView.vector);

    int status = GSL_CONTINUE;
    for (int k = 0;;) {
        ++k;
        if (gsl_multifit_fdfsolver_iterate(s) != 0) {
            status = GSL_FAILURE;
            break;
        }
        status = gsl_multifit_test_delta(s->dx, s->x, 1e-5, 1e-5);
        if (status != GSL_CONTINUE) break;
        if (k >= iterationLimit) break;
    }
    // Stopped by the interrupt (between steps or inside one): no result.
    if (interruptRequested()) {
        makeNanFitResult(result, p);
        return nan;
    }
    out.converged = status == GSL_SUCCESS;
    out.ran = true;

    gsl_multifit_fdfsolver_jac(s, objects.jacobian);
    gsl_multifit_covar(objects.jacobian, 0.0, objects.covariance);

    if (!result.create(static_cast<txint64>(p), 2, Fits::R8)) return nan;
    double *r = result.r8data;
    for (size_t i = 0; i < p; ++i) r[i] = gsl_vector_get(s->x, i);
    const double chi = gsl_blas_dnrm2(s->f);
    const double dof = static_cast<double>(static_cast<long long>(n) - static_cast<long long>(p));
    const double scale = std::sqrt(chi * chi / dof);
    for (size_t i = 0; i < p; ++i)
        r[p + i] = std::sqrt(gsl_matrix_get(objects.covariance, i, i)) * scale;
    out.chi = chi;
    return chi * chi / dof;
}
