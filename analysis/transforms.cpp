// Coordinate-transform solutions between two lists of source positions:
// the Givens least-squares solver, the polynomial models, their coefficient
// errors from a numerical Hessian and the rotation-with-scale model.
#include "transforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_vector.h>

#include "Fits.h"
#include "txOutput.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The basis functions of one model at one point, in coefficient order.
int fillBasis(int unknowns, double u, double v, double *basis) {
    // The constant stands last in each model, at index 2, 5 or 9, so a reader of the coefficients
    // must know which model made them. A count other than 3 or 6 gives the cubic, and basis then
    // needs room for 10 values.
    if (unknowns == 3) {
        basis[0] = u;
        basis[1] = v;
        basis[2] = 1.0;
        return 3;
    }
    basis[0] = u;
    basis[1] = v;
    basis[2] = u * u;
    basis[3] = v * v;
    basis[4] = u * v;
    if (unknowns == 6) {
        basis[5] = 1.0;
        return 6;
    }
    basis[5] = u * u * u;
    basis[6] = v * v * v;
    basis[7] = u * u * v;
    basis[8] = u * v * v;
    basis[9] = 1.0;
    return 10;
}

// Solves one axis: columns hold the basis at every point and minus the
// target; the solution lands in c in coefficient order.
double solveAxis(std::vector<std::vector<double>> &columns, int n, int unknowns, const double *x,
                 const double *y, const double *target, double *c) {
    double basis[10];
    // lsq_givens overwrites its columns, so the basis is built again for each axis although the
    // points are the same.
    for (int i = 0; i < n; ++i) {
        fillBasis(unknowns, x[i], y[i], basis);
        for (int k = 0; k < unknowns; ++k) columns[static_cast<size_t>(k)][static_cast<size_t>(i)] = basis[k];
        // The solver minimises the norm of A c + b. With b set to minus the target, that is the
        // distance between the model and the target.
        columns[static_cast<size_t>(unknowns)][static_cast<size_t>(i)] = -target[i];
    }
    double *pointers[11];
    for (int k = 0; k <= unknowns; ++k) pointers[k] = columns[static_cast<size_t>(k)].data();
    return lsq_givens(pointers, c, n, unknowns);
}

// Steps 1 to 6 of the polynomial fit; the residual norms go to rx and ry.
int solvePolynomial(int n, int terms, const double *x, const double *y, const double *xp,
                    const double *yp, double *cx, double *cy, double &rx, double &ry) {
    // All ten places are cleared first, whatever the model: callers must supply room for ten,
    // terms a model lacks read as 0, and a refusal for too few points leaves zeros behind.
    std::memset(cx, 0, 10 * sizeof(double));
    std::memset(cy, 0, 10 * sizeof(double));
    rx = 0.0;
    ry = 0.0;
    const int need = transTermUnknowns(terms);
    if (n < need) {
        tx_output("trans_matrix: Not enough points for %i terms\n", terms);
        return 0;
    }

    // A pure shift taken from the first pair alone, further pairs being ignored. It is written in
    // the quadratic layout with the constant at index 5: x = 10 matched to 12 gives x' = 1 x + 2.
    if (terms == 1) {
        cx[0] = 1.0;
        cy[1] = 1.0;
        cx[5] = xp[0] - x[0];
        cy[5] = yp[0] - y[0];
        return 1;
    }
    // Scale and rotation come from the vector between the first two points in each list: the angle
    // is the difference of its directions, the scale the ratio of its lengths. Take (0, 0) and (1,
    // 0) matched to (5, 5) and (5, 7): the directions are pi and -pi/2, so the angle is -3 pi/2,
    // and the scale is 2. The angle is not brought back into one turn, which does not matter to
    // its sine and cosine.
    if (terms == 2) {
        const double rotation =
            std::atan2(yp[0] - yp[1], xp[0] - xp[1]) - std::atan2(y[0] - y[1], x[0] - x[1]);
        const double dx = x[0] - x[1], dy = y[0] - y[1];
        const double dxp = xp[0] - xp[1], dyp = yp[0] - yp[1];
        const double scale = 1.0 / std::sqrt((dx * dx + dy * dy) / (dxp * dxp + dyp * dyp));
        debugOutput("angle = %.10f\n", 180.0 * rotation / kPi);
        debugOutput("scale = %.10f\n", scale);
        const double c = std::cos(rotation), s = std::sin(rotation);
        cx[0] = scale * c;
        cx[1] = -scale * s;
        // The constants are chosen so that the first point lands on its partner; the second
        // follows because scale and angle already match the difference. In the example above the
        // model is x' = 5 - 2 y, y' = 5 + 2 x, which takes (1, 0) to (5, 7).
        cx[5] = xp[0] - scale * (x[0] * c - y[0] * s);
        cy[0] = scale * s;
        cy[1] = scale * c;
        cy[5] = yp[0] - scale * (x[0] * s + y[0] * c);
        return 1;
    }

    std::vector<std::vector<double>> columns;
    // Eleven columns hold the largest case, ten cubic terms and the target. They are allocated
    // once and serve both axes in turn.
    try {
        columns.assign(11, std::vector<double>(static_cast<size_t>(n)));
    } catch (const std::bad_alloc &) {
        tx_output("trans_matrix: Memory allocation error\n");
        return 0;
    }
    rx = solveAxis(columns, n, need, x, y, xp, cx);
    ry = solveAxis(columns, n, need, x, y, yp, cy);
    // The linear result is brought into the quadratic layout with empty higher terms, which
    // printTransMatrix and applyTransCoefficients assume for everything but terms 10. Left where
    // it was, the constant would be taken for the coefficient of x^2.
    if (need == 3) {
        // The linear solve leaves the constant at index 2.
        cx[5] = cx[2];
        cx[2] = 0.0;
        cy[5] = cy[2];
        cy[2] = 0.0;
    }
    return 1;
}

// The errors of the six quadratic coefficients of one axis.
void quadraticErrors(int n, const double *c, const double *target, const double *u,
                     const double *v, double *errors) {
    // errors serves as input and output: it holds the errors of the n points until the Hessian is
    // complete and receives the six coefficient errors at the very end. Each call of chi below
    // still reads the point errors, so nothing may be stored there earlier. The array needs at
    // least six elements.
    const double chi0 = trans_matrix_chisq(n, c, target, u, v, errors);
    // The step of a coefficient is a thousandth of it, but never less than
    // a thousandth of the coefficient that moves the model by one unit over
    // the points (the inverse RMS of its basis function): a coefficient at
    // or near 0, as an exact match gives for the higher terms, would get no
    // step and a Hessian of 0 / 0. The chi-square is quadratic in the
    // coefficients, so any step gives the same Hessian but for rounding.
    double rms[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        double basis[10];
        fillBasis(6, u[i], v[i], basis);
        for (int k = 0; k < 6; ++k) rms[k] += basis[k] * basis[k];
    }
    double h[6];
    for (int k = 0; k < 6; ++k) {
        rms[k] = n > 0 ? std::sqrt(rms[k] / n) : 0.0;
        const double unit = rms[k] > 0.0 ? 1.0 / rms[k] : 1.0;
        // For the constant, whose basis function is 1, unit is 1: a coefficient of 50 gets a step
        // of 0.05 and one of 0.2 gets 0.001. A negative coefficient gives a negative step, which
        // the symmetric differences below allow.
        h[k] = std::fabs(c[k]) >= unit ? 0.001 * c[k] : 0.001 * unit;
    }
    // The chi-square with coefficient k moved by sk steps and, unless l is negative, coefficient l
    // moved by sl steps. It works on a copy, so the solution in c stays as it was fitted.
    auto chi = [&](int k, double sk, int l, double sl) {
        double p[6];
        std::memcpy(p, c, sizeof p);
        p[k] += sk * h[k];
        if (l >= 0) p[l] += sl * h[l];
        return trans_matrix_chisq(n, p, target, u, v, errors);
    };
    Fits hessian;
    if (!hessian.create(6, 6, Fits::R8)) return;
    double *H = hessian.r8data;
    for (int k = 0; k < 6; ++k) {
        // Central second difference. For a chi-square of 3 c^2 it gives (3 (c + h)^2 + 3 (c - h)^2
        // - 6 c^2) / h^2 = 6, the exact second derivative for any h.
        H[k + 6 * k] = (chi(k, 1, -1, 0) + chi(k, -1, -1, 0) - 2.0 * chi0) / (h[k] * h[k]);
        for (int l = k + 1; l < 6; ++l) {
            // The mixed derivative from the four corners around the solution; both triangles are
            // filled from it, since the inversion takes the whole matrix.
            const double value = (chi(k, 1, l, 1) + chi(k, -1, l, -1) - chi(k, 1, l, -1) -
                                  chi(k, -1, l, 1)) /
                                 (4.0 * h[k] * h[l]);
            H[k + 6 * l] = value;
            H[l + 6 * k] = value;
        }
    }
    // Half the Hessian of a chi-square is the curvature matrix, and its inverse is the covariance
    // matrix of the coefficients, so the errors are the square roots of the diagonal. The absolute
    // value comes before the root because rounding can leave a small negative number. The halving
    // has to precede the inversion: done afterwards it would change the variances by a factor of
    // 4.
    hessian /= 2.0;
    hessian.invert();
    hessian.abs();
    hessian.sqrt();
    for (int k = 0; k < 6; ++k) errors[k] = hessian.valueAt(k + 6 * k);
}

} // namespace

// The number of point pairs a model needs, which for 3, 6 and 10 is also its number of
// coefficients per axis. Terms 3 to 5 all select the linear model, and a value not named here,
// such as 0 or 7, counts as quadratic.
int transTermUnknowns(int terms) {
    if (terms == 1) return 1;
    if (terms == 2) return 2;
    if (terms >= 3 && terms <= 5) return 3;
    if (terms == 10) return 10;
    return 6;
}

// Minimises the norm of A c + b, where A is the first unknowns columns and b the one after them,
// and returns that norm. Plane rotations clear A below its diagonal one element at a time, then
// the triangle is solved from the bottom up. The columns are overwritten, and m must be at least
// unknowns. With A = (1, 1) and b = (-2, -4), one rotation leaves 1.414 on the diagonal and b =
// (-4.243, -1.414), so c = 3 and the norm is 1.414.
double lsq_givens(double **columns, double *solution, int m, int unknowns) {
    double *rhs = columns[unknowns];
    for (int j = 0; j < unknowns; ++j) {
        double *cj = columns[j];
        for (int i = j + 1; i < m; ++i) {
            const double s = cj[i];
            // A zero needs no rotation. A NaN is passed over because rotating with it would turn
            // both rows into NaN.
            if (s == 0.0 || std::isnan(s)) continue;
            const double d = cj[j];
            // When the diagonal element is 0 or negligible beside s, a quarter turn does the work:
            // the two rows change places, one with its sign reversed. What it drops from the
            // column is less than 1e-10 of s.
            if (std::fabs(s) * 1e-10 > std::fabs(d)) {
                cj[j] = -s;
                cj[i] = 0.0;
                for (int k = j + 1; k <= unknowns; ++k) {
                    double *ck = columns[k];
                    const double ej = ck[j];
                    ck[j] = -ck[i];
                    ck[i] = ej;
                }
            } else {
                // r takes the sign of d, which keeps the cosine c from being negative. For d = 3
                // and s = 4, r is 5, c is 0.6 and f is -0.8; the lower element becomes f d + c s =
                // -2.4 + 2.4 = 0.
                double r = std::sqrt(d * d + s * s);
                if (d < 0.0) r = -r;
                const double c = d / r, f = -s / r;
                cj[j] = r;
                cj[i] = 0.0;
                // Columns left of j are already 0 in both rows and can be skipped. The loop runs
                // up to and including unknowns, so that the right-hand side turns along with the
                // matrix.
                for (int k = j + 1; k <= unknowns; ++k) {
                    double *ck = columns[k];
                    const double a = ck[j], b = ck[i];
                    ck[i] = f * a + c * b;
                    ck[j] = c * a - f * b;
                }
            }
        }
    }
    // The rows below the triangle hold no coefficients any more, so their right-hand side is what
    // no solution can remove. Rotations keep lengths, which makes its norm the residual norm of
    // the fit; with m equal to unknowns it is 0.
    double sum = 0.0;
    for (int i = unknowns; i < m; ++i) sum += rhs[i] * rhs[i];
    // Back-substitution of R c + b = 0, last unknown first, since each row needs the solutions
    // after it. The diagonal must not be 0, so the basis columns have to be independent over the
    // points; transUndetermined tests for that.
    for (int i = unknowns - 1; i >= 0; --i) {
        double t = rhs[i];
        for (int k = i + 1; k < unknowns; ++k) t += columns[k][i] * solution[k];
        solution[i] = -t / columns[i][i];
    }
    return std::sqrt(sum);
}

// Each residual is the unweighted root of the summed squares for its axis. Both are 0 for terms 1
// and 2, which are solved directly, and when there are too few points. Returns 1 for a solution
// and 0 otherwise.
int trans_matrix(int n, int terms, const double *x, const double *y, const double *xp,
                 const double *yp, double *cx, double *cy, double &residualX, double &residualY) {
    return solvePolynomial(n, terms, x, y, xp, yp, cx, cy, residualX, residualY);
}

// On entry errx and erry hold the errors of the n target positions; for terms 6 they return the
// errors of the six coefficients, in coefficient order, and for other models they stay as given.
// The fit itself is unweighted, so the point errors affect only the error estimate and not the
// coefficients.
int trans_matrix_errors(int n, int terms, const double *x, const double *y, const double *xp,
                        const double *yp, double *cx, double *cy, double *errx, double *erry) {
    double rx, ry;
    if (!solvePolynomial(n, terms, x, y, xp, yp, cx, cy, rx, ry)) return 0;
    if (terms != 6) return 1;
    quadraticErrors(n, cx, xp, x, y, errx);
    quadraticErrors(n, cy, yp, x, y, erry);
    return 1;
}

// Takes the six-coefficient layout only, with the constant at index 5; cubic coefficients would be
// misread. Each residual is divided by the error of its point, so an error of 0 makes the sum
// infinite or NaN.
double trans_matrix_chisq(int n, const double *c, const double *target, const double *u,
                          const double *v, const double *errors) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double model =
            c[5] + c[0] * u[i] + c[1] * v[i] + c[2] * u[i] * u[i] + c[3] * v[i] * v[i] + c[4] * u[i] * v[i];
        const double r = (target[i] - model) / errors[i];
        sum += r * r;
    }
    return sum;
}

// Fits x' = a x - b y + tx and y' = b x + a y + ty, with a = scale cos(angle) and b = scale
// sin(angle), which keeps the problem linear. The result order is tx, ty, then scale and angle, or
// a and b when raw is set, while covariance is in the order a, b, tx, ty in either case. Returns
// the sum of squared residuals, or -1 for fewer than two points or failed memory, with result and
// covariance then all 0.
double trans_matrix_rotation(double *result, double covariance[4][4], int n, const double *x,
                             const double *y, const double *xp, const double *yp, bool raw) {
    for (int k = 0; k < 4; ++k) {
        result[k] = 0.0;
        for (int l = 0; l < 4; ++l) covariance[k][l] = 0.0;
    }
    if (n < 2) {
        tx_output("trans_matrix_rotation: Not enough points\n");
        return -1.0;
    }
    const size_t rows = 2 * static_cast<size_t>(n);
    gsl_matrix *design = gsl_matrix_alloc(rows, 4);
    gsl_vector *observed = gsl_vector_alloc(rows);
    gsl_vector *solution = gsl_vector_alloc(4);
    gsl_matrix *cov = gsl_matrix_alloc(4, 4);
    gsl_multifit_linear_workspace *work = gsl_multifit_linear_alloc(rows, 4);
    double chisq = -1.0;
    if (design && observed && solution && cov && work) {
        // Each pair gives two rows that share the four unknowns, so both axes are solved together.
        // The point (1, 2) gives the rows (1, -2, 1, 0) and (2, 1, 0, 1).
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
            gsl_matrix_set(design, 2 * i, 0, x[i]);
            gsl_matrix_set(design, 2 * i, 1, -y[i]);
            gsl_matrix_set(design, 2 * i, 2, 1.0);
            gsl_matrix_set(design, 2 * i, 3, 0.0);
            gsl_matrix_set(design, 2 * i + 1, 0, y[i]);
            gsl_matrix_set(design, 2 * i + 1, 1, x[i]);
            gsl_matrix_set(design, 2 * i + 1, 2, 0.0);
            gsl_matrix_set(design, 2 * i + 1, 3, 1.0);
            gsl_vector_set(observed, 2 * i, xp[i]);
            gsl_vector_set(observed, 2 * i + 1, yp[i]);
        }
        // No weights are passed, so GSL scales the covariance by the scatter of the residuals
        // about the fit.
        gsl_multifit_linear(design, observed, solution, cov, &chisq, work);
        for (size_t k = 0; k < 4; ++k)
            for (size_t l = 0; l < 4; ++l) covariance[k][l] = gsl_matrix_get(cov, k, l);
        const double a = gsl_vector_get(solution, 0), b = gsl_vector_get(solution, 1);
        result[0] = gsl_vector_get(solution, 2);
        result[1] = gsl_vector_get(solution, 3);
        if (raw) {
            result[2] = a;
            result[3] = b;
        } else {
            // For a = 0 and b = 2 this gives a scale of 2 and an angle of pi/2. The covariance is
            // not converted along with them and still describes a and b.
            result[2] = std::sqrt(a * a + b * b);
            result[3] = std::atan2(b, a);
        }
    } else {
        tx_output("trans_matrix_rotation: Memory allocation error\n");
    }
    // Reached on success and on failed memory alike, where some of the five may be null, hence a
    // test for each.
    if (work) gsl_multifit_linear_free(work);
    if (cov) gsl_matrix_free(cov);
    if (solution) gsl_vector_free(solution);
    if (observed) gsl_vector_free(observed);
    if (design) gsl_matrix_free(design);
    return chisq;
}

// ---- Helpers of the built-ins and entry points -----------------------------------------

const int transQuadraticOrder[6] = {5, 0, 1, 4, 2, 3};
// Both tables turn a printed position into an index of fillBasis order, the printed order being
// constant, x, y, xy, x^2, y^2, x^2y, xy^2, x^3, y^3. Position 3, the xy term, is thus coefficient
// 4. A change to fillBasis must be matched here.
const int transCubicOrder[10] = {9, 0, 1, 4, 2, 3, 7, 8, 5, 6};

// Pairs row i of one list with row i of the other, up to the end of the shorter. Rows that are
// dropped leave no gap, so an index into pairs is not a row number of the input.
void collectTransPairs(const Fits &first, const Fits &second, const Fits *errors,
                       TransPairs &pairs) {
    const txint64 rows = first.axisLength(2) < second.axisLength(2) ? first.axisLength(2)
                                                                   : second.axisLength(2);
    pairs = TransPairs();
    for (txint64 i = 0; i < rows; ++i) {
        const double u = first.valueAt(2 * i), v = first.valueAt(2 * i + 1);
        const double up = second.valueAt(2 * i), vp = second.valueAt(2 * i + 1);
        // A coordinate of exactly -1 marks a missing position, and one such value in either list
        // drops the whole pair. The errors are read after this test, so they stay in step with the
        // positions kept.
        if (u == -1.0 || v == -1.0 || up == -1.0 || vp == -1.0) continue;
        pairs.x.push_back(u);
        pairs.y.push_back(v);
        pairs.xp.push_back(up);
        pairs.yp.push_back(vp);
        if (errors) {
            pairs.ex.push_back(errors->valueAt(2 * i));
            pairs.ey.push_back(errors->valueAt(2 * i + 1));
        }
    }
}

// Any terms value but 10 prints as a quadratic. That suits the shift, two-point and linear models
// too, since solvePolynomial stores them in that layout with zeros for the terms they lack.
void printTransMatrix(const char *xName, const char *yName, int terms, const double *cx,
                      const double *cy) {
    if (terms == 10) {
        const int *o = transCubicOrder;
        tx_output("transformation matrix is:\n"
                  "%s = %5g + %5gx + %5gy + %5gxy + %5gx^2 + %5gy^2 + %5gx^2y + %5gxy^2 + %5gx^3 + %5gy^3\n"
                  "%s = %5g + %5gx + %5gy + %5gxy + %5gx^2 + %5gy^2 + %5gx^2y + %5gxy^2 + %5gx^3 + %5gy^3\n",
                  xName, cx[o[0]], cx[o[1]], cx[o[2]], cx[o[3]], cx[o[4]], cx[o[5]], cx[o[6]],
                  cx[o[7]], cx[o[8]], cx[o[9]], yName, cy[o[0]], cy[o[1]], cy[o[2]], cy[o[3]],
                  cy[o[4]], cy[o[5]], cy[o[6]], cy[o[7]], cy[o[8]], cy[o[9]]);
        return;
    }
    const int *o = transQuadraticOrder;
    tx_output("transformation matrix is:\n"
              "%s = %5g + %5gx + %5gy + %5gxy + %5gx^2 + %5gy^2\n"
              "%s = %5g + %5gx + %5gy + %5gxy + %5gx^2 + %5gy^2\n",
              xName, cx[o[0]], cx[o[1]], cx[o[2]], cx[o[3]], cx[o[4]], cx[o[5]], yName, cy[o[0]],
              cy[o[1]], cy[o[2]], cy[o[3]], cy[o[4]], cy[o[5]]);
}

// Replaces each x, y pair by its transformed position in place. An array that is not R8 is left
// unchanged, and an odd last element is not touched.
void applyTransCoefficients(Fits &positions, int terms, const double *cx, const double *cy) {
    if (positions.bitpix != Fits::R8) return;
    const txint64 rows = positions.elementCount / 2;
    double *p = positions.r8data;
    double basis[10];
    const int unknowns = terms == 10 ? 10 : 6;
    for (txint64 k = 0; k < rows; ++k) {
        fillBasis(unknowns, p[2 * k], p[2 * k + 1], basis);
        // Both sums are finished before either is stored, because the basis of both axes comes
        // from the old x and y.
        double u = 0.0, v = 0.0;
        for (int i = 0; i < unknowns; ++i) {
            u += cx[i] * basis[i];
            v += cy[i] * basis[i];
        }
        p[2 * k] = u;
        p[2 * k + 1] = v;
    }
}

// Error propagation g C g for the model of trans_matrix_rotation, where gx and gy are the
// derivatives of x' and y' by a, b, tx and ty; covariance must be in that order. If it holds only
// 0.01 for a and 0.04 for tx, then u = 2, v = 0 gives sx = 4 * 0.01 + 0.04 = 0.08 and ex = 0.283.
// The absolute value keeps a sum that rounds below 0 from giving NaN.
void rotationErrorAt(const double covariance[4][4], double u, double v, double &ex, double &ey) {
    const double gx[4] = {u, -v, 1.0, 0.0};
    const double gy[4] = {v, u, 0.0, 1.0};
    double sx = 0.0, sy = 0.0;
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            sx += gx[k] * covariance[k][l] * gx[l];
            sy += gy[k] * covariance[k][l] * gy[l];
        }
    ex = std::sqrt(std::fabs(sx));
    ey = std::sqrt(std::fabs(sy));
}

// Returns the reason why the first list cannot fix the chosen model, or null when nothing speaks
// against solving it. The texts are string literals, so the caller must not free them.
const char *transUndetermined(const TransPairs &pairs, int terms, bool rotation) {
    const int n = pairs.count();
    if (rotation || terms == 2) {
        // Two positions apart fix the scale and the angle; the two-point
        // model uses the first two.
        const int upTo = rotation ? n : std::min(n, 2);
        for (int i = 1; i < upTo; ++i)
            if (pairs.x[static_cast<size_t>(i)] != pairs.x[0] ||
                pairs.y[static_cast<size_t>(i)] != pairs.y[0])
                return nullptr;
        return rotation ? "the positions of the first list all coincide: the rotation and scale "
                          "are not determined"
                        : "the two positions of the first list coincide: the rotation and scale "
                          "are not determined";
    }
    const int unknowns = transTermUnknowns(terms);
    // A shift is fixed by any one pair, and a list too short for the model is not judged here,
    // since solvePolynomial refuses it with its own message.
    if (unknowns < 3 || n < unknowns) return nullptr;
    bool oneplace = true;
    for (int i = 1; i < n && oneplace; ++i)
        oneplace = pairs.x[static_cast<size_t>(i)] == pairs.x[0] &&
                   pairs.y[static_cast<size_t>(i)] == pairs.y[0];
    if (oneplace)
        return unknowns == 3 ? "the positions of the first list all coincide: the linear solution "
                               "is not determined"
               : unknowns == 6 ? "the positions of the first list all coincide: the quadratic "
                                 "solution is not determined"
                               : "the positions of the first list all coincide: the cubic solution "
                                 "is not determined";
    // The positions centred and scaled to at most 1 on each axis: a
    // polynomial of a given degree is one after such a change of the
    // coordinates, so the rank is the same, and the scaled basis shows a
    // dependence by a small singular value instead of hiding it under the
    // size of the coordinates.
    double mx = 0.0, my = 0.0;
    for (int i = 0; i < n; ++i) {
        mx += pairs.x[static_cast<size_t>(i)];
        my += pairs.y[static_cast<size_t>(i)];
    }
    mx /= n;
    my /= n;
    double sx = 0.0, sy = 0.0;
    for (int i = 0; i < n; ++i) {
        sx = std::max(sx, std::fabs(pairs.x[static_cast<size_t>(i)] - mx));
        sy = std::max(sy, std::fabs(pairs.y[static_cast<size_t>(i)] - my));
    }
    // An axis on which all points agree has no spread to divide by. With a divisor of 1 its scaled
    // coordinate is 0 throughout, and the rank test below finds the empty column.
    if (!(sx > 0.0)) sx = 1.0;
    if (!(sy > 0.0)) sy = 1.0;
    const size_t rows = static_cast<size_t>(n), columns = static_cast<size_t>(unknowns);
    gsl_matrix *design = gsl_matrix_alloc(rows, columns);
    gsl_multifit_linear_workspace *work = gsl_multifit_linear_alloc(rows, columns);
    // Starting at 1 means that a failed allocation or decomposition counts as determined: the test
    // objects only when it has measured a dependence.
    double rcond = 1.0;
    if (design && work) {
        double basis[10];
        for (size_t i = 0; i < rows; ++i) {
            fillBasis(unknowns, (pairs.x[i] - mx) / sx, (pairs.y[i] - my) / sy, basis);
            for (size_t k = 0; k < columns; ++k) gsl_matrix_set(design, i, k, basis[k]);
        }
        if (gsl_multifit_linear_bsvd(design, work) == 0) rcond = gsl_multifit_linear_rcond(work);
    }
    if (work) gsl_multifit_linear_free(work);
    if (design) gsl_matrix_free(design);
    // rcond is the smallest singular value over the largest. The points (0, 0), (1, 2), (2, 4)
    // scale to (-1, -1), (0, 0), (1, 1); the x and y columns are then equal and the ratio falls to
    // rounding level, far below the limit.
    if (rcond > 1e-10) return nullptr;
    if (unknowns == 3)
        return "the positions of the first list lie on one line: the linear solution is not "
               "determined";
    if (unknowns == 6)
        return "the positions of the first list lie on one line or conic: the quadratic solution "
               "is not determined";
    return "the positions of the first list lie on one cubic curve: the cubic solution is not "
           "determined";
}

void setNanTransCoefficients(TransCoefficients &c) {
    for (int k = 0; k < 10; ++k) c.cx[k] = c.cy[k] = std::numeric_limits<double>::quiet_NaN();
}

// Fits the quadratic model and writes a 4 x 6 table: one row per term in printed order, holding
// the x and y coefficients and then their errors. Positions that do not fix the model still return
// true, with NaN throughout; false means missing point errors, too few pairs or failed memory.
bool transpolySolution(Fits &result, const TransPairs &pairs, TransCoefficients &solution) {
    const int n = pairs.count();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Copies, because trans_matrix_errors replaces the point errors by coefficient errors and
    // pairs must stay as it is.
    std::vector<double> ex(pairs.ex), ey(pairs.ey);
    if (static_cast<int>(ex.size()) < n || static_cast<int>(ey.size()) < n) return false;
    int unusable = 0;
    for (int i = 0; i < n; ++i) {
        const double a = ex[static_cast<size_t>(i)], b = ey[static_cast<size_t>(i)];
        // One bad value on either axis makes the star unusable, since it would spoil the
        // chi-square behind the coefficient errors.
        if (!(std::isfinite(a) && std::isfinite(b) && a != 0.0 && b != 0.0)) ++unusable;
    }
    if (n < 6) {
        ex.resize(6);
        ey.resize(6);
    }
    // Tested before the fit, as lsq_givens would otherwise divide by a diagonal at or near 0 and
    // return meaningless large coefficients.
    if (const char *why = transUndetermined(pairs, 6, false)) {
        tx_output("transpoly: %s\n", why);
        setNanTransCoefficients(solution);
        std::fill(ex.begin(), ex.end(), nan);
        std::fill(ey.begin(), ey.end(), nan);
    } else {
        if (!trans_matrix_errors(n, 6, pairs.x.data(), pairs.y.data(), pairs.xp.data(),
                                 pairs.yp.data(), solution.cx, solution.cy, ex.data(), ey.data()))
            return false;
        printTransMatrix("x", "y", 6, solution.cx, solution.cy);
        // The coefficients are kept, because the fit does not use the point errors. The
        // coefficient errors of both axes become NaN even if only one star or one axis is
        // affected.
        if (unusable > 0) {
            tx_output("transpoly: %i of the stars have an error that is NaN, infinite or 0: the "
                      "errors of the "
                      "coefficients are not known\n",
                      unusable);
            std::fill(ex.begin(), ex.end(), nan);
            std::fill(ey.begin(), ey.end(), nan);
        }
    }
    if (!result.create(4, 6, Fits::R8)) return false;
    for (int k = 0; k < 6; ++k) {
        // Both the coefficients and their errors are in fillBasis order and go through the same
        // table: row k = 3, the xy term, takes index 4 and fills elements 12 to 15.
        const int i = transQuadraticOrder[k];
        result.r8data[4 * k] = solution.cx[i];
        result.r8data[4 * k + 1] = solution.cy[i];
        result.r8data[4 * k + 2] = ex[static_cast<size_t>(i)];
        result.r8data[4 * k + 3] = ey[static_cast<size_t>(i)];
    }
    return true;
}
