#pragma once
// Transformations between two lists of source positions: a polynomial of
// order 0 to 3 chosen by a term count, its coefficient errors, and a
// rotation with a common scale and an offset. The first list holds the
// points (x, y), the second the same sources at (x', y').
//
// Coefficient arrays (10 doubles per axis, zero before a fit) hold, up to
// the quadratic model: 0 x, 1 y, 2 x^2, 3 y^2, 4 xy, 5 constant; in the
// cubic model (term count 10): 0 x, 1 y, 2 x^2, 3 y^2, 4 xy, 5 x^3, 6 y^3,
// 7 x^2 y, 8 x y^2, 9 constant.
//
// Models by term count: 1 shift from the first pair; 2 rotation, scale and
// shift from the first two pairs; 3 .. 5 linear; 10 cubic; any other count
// quadratic.
#include <vector>

class Fits;

struct TransCoefficients {
    double cx[10];
    double cy[10];
};

// Unknowns per axis a term count solves for (1 and 2: the pairs it needs).
int transTermUnknowns(int terms);

// Fits x' and y' of the model with `terms` terms. residualX and residualY
// receive the solver's residual norms (0 for 1 and 2 terms). Returns 1; 0
// after "trans_matrix: Not enough points for %i terms\n" when n is below
// what the model needs, or after "trans_matrix: Memory allocation error\n".
// The coefficient arrays are zero whenever 0 is returned.
int trans_matrix(int n, int terms, const double *x, const double *y, const double *xp,
                 const double *yp, double *cx, double *cy, double &residualX, double &residualY);

// As trans_matrix; errx and erry hold the per-point errors of x' and y' on
// entry. With exactly 6 terms their first six entries receive the errors of
// the six coefficients of that axis (from the inverted numerical Hessian of
// the chi-square); otherwise they are left alone.
int trans_matrix_errors(int n, int terms, const double *x, const double *y, const double *xp,
                        const double *yp, double *cx, double *cy, double *errx, double *erry);

// Least squares for x' = x0 + a x - b y, y' = y0 + b x + a y. result gets
// {x0, y0, scale, angle} (angle = atan2(b, a) in radians), or {x0, y0, a, b}
// with raw set; covariance the 4 x 4 covariance of (a, b, x0, y0). Returns
// the residual sum of squares; -1 (result and covariance zero) with fewer
// than 2 pairs or when GSL's objects cannot be had.
double trans_matrix_rotation(double *result, double covariance[4][4], int n, const double *x,
                             const double *y, const double *xp, const double *yp, bool raw);

// Sum over i of ((target_i - quadratic(c, u_i, v_i)) / errors_i)^2, c in the
// quadratic layout; 0 when n <= 0.
double trans_matrix_chisq(int n, const double *c, const double *target, const double *u,
                          const double *v, const double *errors);

// Least squares by Givens rotations of columns[0 .. unknowns - 1] (the basis
// functions at m points) against columns[unknowns] (minus the right-hand
// side). The columns are destroyed. Writes the unknowns and returns the
// residual norm. m must be at least `unknowns`.
double lsq_givens(double **columns, double *solution, int m, int unknowns);

// ---- Helpers of the transform built-ins and entry points -------------------------

// The pairs of two position lists (NAXIS1 = 2, one row per source, values
// read through Fits::valueAt) with any coordinate exactly -1 left out.
// errors, when given, supplies an x and a y error per row (same layout).
struct TransPairs {
    std::vector<double> x, y, xp, yp, ex, ey;
    int count() const { return static_cast<int>(x.size()); }
};
void collectTransPairs(const Fits &first, const Fits &second, const Fits *errors,
                       TransPairs &pairs);

// Coefficient indices in the printed term order 1, x, y, xy, x^2, y^2
// (then x^2 y, x y^2, x^3, y^3 for the cubic model).
extern const int transQuadraticOrder[6];
extern const int transCubicOrder[10];

// Prints "transformation matrix is:\n<X> = %5g + %5gx + ... \n<Y> = ...\n"
// with X and Y the axis names given ("x'" and "y'", or "x" and "y"): the
// cubic form for 10 terms, else the quadratic one.
void printTransMatrix(const char *xName, const char *yName, int terms, const double *cx,
                      const double *cy);

// Applies the solved model in place to every row (u, v) of an R8 position
// list: the cubic polynomial after a 10-term fit, else the quadratic one.
void applyTransCoefficients(Fits &positions, int terms, const double *cx, const double *cy);

// The propagated 1-sigma errors of a rotation solution at (u, v): the
// gradients (u, -v, 1, 0) and (v, u, 0, 1) through the covariance of
// (a, b, x0, y0).
void rotationErrorAt(const double covariance[4][4], double u, double v, double &ex, double &ey);

// Why the first list's positions do not determine the solution (the model
// of `terms` terms, or the rotation), as the line's text after "name: ";
// null when they do. The rotation and the two-point model need two
// different positions; the linear model positions not on one line; the
// quadratic and cubic models positions on no single conic or cubic curve
// (judged on the positions centred and scaled, so that an offset or the
// units do not count).
const char *transUndetermined(const TransPairs &pairs, int terms, bool rotation);

// Every coefficient NaN: the solution of an undetermined system.
void setNanTransCoefficients(TransCoefficients &c);

// The quadratic fit with coefficient errors as a 4 x 6 R8 array (NAXIS1 4):
// row k holds term k of 1, x, y, xy, x^2, y^2; columns x' coefficient, y'
// coefficient, their errors; the solution is printed. The pairs need their
// errors. Positions that do not determine the fit give NaN throughout, and
// errors that are 0 or not finite NaN errors, each said in a line
// "transpoly: ...". False when the fit or the array fails.
bool transpolySolution(Fits &result, const TransPairs &pairs, TransCoefficients &solution);
