#pragma once
// A Levenberg-Marquardt least-squares fitter with fixed parameters, lower and
// upper limits, per-parameter finite-difference rules (or analytic
// derivatives from the residual function) and a derivative debug mode. It
// follows MINPACK-1: a trust region on the scaled step, QR factorisation with
// column pivoting and the Levenberg-Marquardt parameter found by Givens
// rotations. It keeps no static state: every array is allocated per call, so
// fits may run on several threads at once.
//
// Status codes: -24 fewer residuals than free parameters, -22 a free
// parameter with lower >= upper limit, -21 a start value outside its limits,
// -20 out of memory, -19 no free parameters, -18 no residuals or no parameter
// vector, -17 no function, -16 non-finite Jacobian (checkFinite), another
// negative value: the residual function's own on a trial step (user abort),
// 0 the residual function failed at the start or while a Jacobian was formed,
// 1 converged in chi-square, 2 in parameters, 3 both, 4 in gradient, 5
// iteration or evaluation limit, 6 / 7 / 8 chi-square / parameter / gradient
// tolerance too small for machine precision.

// Residual function: fills residuals[0 .. m-1] from params[0 .. n-1]. When
// derivatives is not null, each non-null derivatives[p] receives the m
// partial derivatives of the residuals with respect to parameter p. A
// negative return aborts the fit.
using LmResidualFunction = int (*)(int m, int n, const double *params, double *residuals,
                                   double **derivatives, void *userData);

struct LmParameterSpec {
    int isFixed;
    int hasLowerLimit;
    int hasUpperLimit;
    double lowerLimit;
    double upperLimit;
    const char *label; // never read
    double absoluteStep;
    double relativeStep;
    // 0 one-sided (forward unless that crosses the upper limit), 1 forward,
    // -1 backward, 2 central, 3 analytic; above 1 other than 3 is central,
    // below -1 forward.
    int derivativeSide;
    int derivativeDebug;
    double debugRelativeTolerance;
    double debugAbsoluteTolerance;
};

// Doubles not above 0 (NaN too) take their defaults; maxIterations below 1
// becomes 200; negative finalEvaluation or checkFinite become 1 and 0. A
// null record means the defaults with finalEvaluation 1. userScaling is
// treated as 0: the fitter has no input for user scale factors.
struct LmConfig {
    double chiSquareTolerance;  // 1e-10
    double parameterTolerance;  // 1e-10
    double gradientTolerance;   // 1e-10
    double derivativeEpsilon;   // 2.220446e-16
    double stepBoundFactor;     // 100
    double covarianceTolerance; // 1e-14
    int maxIterations;          // 200
    int maxEvaluations;         // 0: no limit
    int finalEvaluation;
    int userScaling;
    int checkFinite;
};

// Written only on a normal finish (status 1 .. 8 or a user abort on a trial
// step). Null array pointers are items not wanted.
struct LmResult {
    double chiSquare;
    double initialChiSquare;
    int iterations;
    int evaluations;
    int status;
    int parameterCount;
    int freeCount;
    int peggedCount;
    int residualCount;
    double *residuals;       // m
    double *parameterErrors; // n, unscaled sqrt of the covariance diagonal
    double *covariance;      // n x n, row by row
    char version[20];
};

int lm_bounded_fit(LmResidualFunction function, int m, int n, double *params,
                   const LmParameterSpec *specs, const LmConfig *config, void *userData,
                   LmResult *result);

// The Euclidean norm of x[0 .. n-1] without overflow or underflow of the
// intermediate squares (0 for n below 1).
double euclidean_norm(int n, const double *x);
