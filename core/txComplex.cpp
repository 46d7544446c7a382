/*
 * Implements the counted complex number on top of GSL. The operators and functions unpack their
 * operands with toGsl(), let a GSL routine do the arithmetic, and either pack the outcome into a
 * new txComplex through counted() or, for the compound assignments, store it back with set(). The
 * live count is the only state the calls share, and it moves as the results and temporaries come
 * and go. The last four functions take and return bare gsl_complex values, so they leave that
 * count alone.
 */
#include "txComplex.h"

#include <cmath>

#include <gsl/gsl_complex_math.h>

// Constant initialisation sets this before any constructor runs, so txComplex objects with static
// storage are counted correctly too.
int32_t txComplex::s_liveCount = 0;

namespace {

// Every counted operation: create the result (0, 0), run the GSL routine
// and copy its two parts into the result.
inline txComplex counted(const gsl_complex &z) {
    // If the compiler does not elide the return, the copy adds one to the count and the end of
    // this local takes one off, so the caller still gains exactly one object.
    txComplex result;
    result.set(GSL_REAL(z), GSL_IMAG(z));
    return result;
}

// Lets x / z use GSL's complex division without a temporary txComplex, so only the result is
// counted.
inline gsl_complex realPair(double x) { return gsl_complex_rect(x, 0.0); }

} // namespace

// The tolerance is absolute, not relative to the real part: (1e-20, 1e-11) counts as real. A NaN
// imaginary part gives false.
bool txComplex::isReal() const { return std::fabs(im) < 1e-10; }

// Zero is real and not imaginary, because it fails the second test. With both limits strict, (0,
// 1e-10) is neither.
bool txComplex::isImaginary() const { return std::fabs(re) < 1e-10 && std::fabs(im) > 1e-10; }

double txComplex::abs() const { return gsl_complex_abs(toGsl()); }

txComplex &txComplex::operator+=(const txComplex &w) {
    const gsl_complex r = gsl_complex_add(toGsl(), w.toGsl());
    set(GSL_REAL(r), GSL_IMAG(r));
    return *this;
}

txComplex &txComplex::operator-=(const txComplex &w) {
    const gsl_complex r = gsl_complex_sub(toGsl(), w.toGsl());
    set(GSL_REAL(r), GSL_IMAG(r));
    return *this;
}

txComplex &txComplex::operator*=(const txComplex &w) {
    // Both parts are computed into r before either is stored, so w may be *this: (1, 2) times
    // itself gives (-3, 4). Storing the real part early would spoil the imaginary one.
    const gsl_complex r = gsl_complex_mul(toGsl(), w.toGsl());
    set(GSL_REAL(r), GSL_IMAG(r));
    return *this;
}

txComplex &txComplex::operator/=(const txComplex &w) {
    const gsl_complex r = gsl_complex_div(toGsl(), w.toGsl());
    set(GSL_REAL(r), GSL_IMAG(r));
    return *this;
}

txComplex operator+(const txComplex &z, const txComplex &w) {
    return counted(gsl_complex_add(z.toGsl(), w.toGsl()));
}
// Only the real part is touched, so an imaginary -0.0 survives; adding a full (x, 0) would turn it
// into +0.0.
txComplex operator+(const txComplex &z, double x) {
    return counted(gsl_complex_add_real(z.toGsl(), x));
}
txComplex operator+(double x, const txComplex &z) {
    return counted(gsl_complex_add_real(z.toGsl(), x));
}

txComplex operator-(const txComplex &z, const txComplex &w) {
    return counted(gsl_complex_sub(z.toGsl(), w.toGsl()));
}
txComplex operator-(const txComplex &z, double x) {
    return counted(gsl_complex_sub_real(z.toGsl(), x));
}
// For 5 - (2, 3) the steps are (-2, -3), then (3, -3). An imaginary part of 0 comes out as -0.0,
// so complexArg(1 - (3, 0)) is -pi, not pi.
txComplex operator-(double x, const txComplex &z) {
    return counted(gsl_complex_add_real(gsl_complex_mul_real(z.toGsl(), -1.0), x));
}
txComplex operator-(const txComplex &z) { return counted(gsl_complex_mul_real(z.toGsl(), -1.0)); }

txComplex operator*(const txComplex &z, const txComplex &w) {
    return counted(gsl_complex_mul(z.toGsl(), w.toGsl()));
}
txComplex operator*(const txComplex &z, double x) {
    return counted(gsl_complex_mul_real(z.toGsl(), x));
}
txComplex operator*(double x, const txComplex &z) {
    return counted(gsl_complex_mul_real(z.toGsl(), x));
}

txComplex operator/(const txComplex &z, const txComplex &w) {
    return counted(gsl_complex_div(z.toGsl(), w.toGsl()));
}
txComplex operator/(const txComplex &z, double x) {
    return counted(gsl_complex_div_real(z.toGsl(), x));
}
txComplex operator/(double x, const txComplex &z) {
    return counted(gsl_complex_div(realPair(x), z.toGsl()));
}

// Plain IEEE comparisons: a NaN part is unequal to everything.
bool operator==(const txComplex &z, const txComplex &w) {
    return z.real() == w.real() && z.imag() == w.imag();
}
bool operator!=(const txComplex &z, const txComplex &w) { return !(z == w); }
// Exact, unlike isReal(): an imaginary part of 1e-16 already makes this false, while -0.0 passes.
bool operator==(const txComplex &z, double x) { return z.real() == x && z.imag() == 0.0; }
bool operator==(double x, const txComplex &z) { return z == x; }
bool operator!=(const txComplex &z, double x) { return !(z == x); }
bool operator!=(double x, const txComplex &z) { return !(z == x); }

txComplex complexCos(const txComplex &z) { return counted(gsl_complex_cos(z.toGsl())); }
txComplex complexSin(const txComplex &z) { return counted(gsl_complex_sin(z.toGsl())); }
txComplex complexTan(const txComplex &z) { return counted(gsl_complex_tan(z.toGsl())); }
txComplex complexCosh(const txComplex &z) { return counted(gsl_complex_cosh(z.toGsl())); }
txComplex complexSinh(const txComplex &z) { return counted(gsl_complex_sinh(z.toGsl())); }
txComplex complexTanh(const txComplex &z) { return counted(gsl_complex_tanh(z.toGsl())); }
txComplex complexAcos(const txComplex &z) { return counted(gsl_complex_arccos(z.toGsl())); }
txComplex complexAsin(const txComplex &z) { return counted(gsl_complex_arcsin(z.toGsl())); }
txComplex complexAtan(const txComplex &z) { return counted(gsl_complex_arctan(z.toGsl())); }
txComplex complexAcosh(const txComplex &z) { return counted(gsl_complex_arccosh(z.toGsl())); }
txComplex complexAsinh(const txComplex &z) { return counted(gsl_complex_arcsinh(z.toGsl())); }
txComplex complexAtanh(const txComplex &z) { return counted(gsl_complex_arctanh(z.toGsl())); }
txComplex complexExp(const txComplex &z) { return counted(gsl_complex_exp(z.toGsl())); }
txComplex complexLog(const txComplex &z) { return counted(gsl_complex_log(z.toGsl())); }
txComplex complexLogToBase(const txComplex &z, const txComplex &base) {
    const txComplex lb = complexLog(base);
    // A negative base has an imaginary part of pi in its logarithm and takes the full division
    // below. A base of 1 has logarithm (0, 0), so it comes here and both parts are divided by
    // zero.
    if (lb.imag() == 0.0) return complexLog(z) / lb.real();
    return complexLog(z) / lb;
}
txComplex complexSqrt(const txComplex &z) { return counted(gsl_complex_sqrt(z.toGsl())); }

txComplex complexPow(const txComplex &z, const txComplex &w) {
    return counted(gsl_complex_pow(z.toGsl(), w.toGsl()));
}
txComplex complexPow(const txComplex &z, double x) {
    return counted(gsl_complex_pow_real(z.toGsl(), x));
}
// The power goes through logarithm and angle, not repeated multiplication, so (0, 1) squared is
// about (-1, 1.2e-16): isReal() accepts it, but == -1.0 does not.
txComplex complexPow(const txComplex &z, int n) {
    return counted(gsl_complex_pow_real(z.toGsl(), static_cast<double>(n)));
}
txComplex complexPow(double x, const txComplex &w) {
    // The real base is a counted temporary of its own.
    const txComplex base(x, 0.0);
    return counted(gsl_complex_pow(base.toGsl(), w.toGsl()));
}

txComplex complexConj(const txComplex &z) { return counted(gsl_complex_conjugate(z.toGsl())); }
txComplex complexPolar(double r, double theta) { return counted(gsl_complex_polar(r, theta)); }
double complexAbs(const txComplex &z) { return gsl_complex_abs(z.toGsl()); }
// The sign of a zero imaginary part matters on the negative real axis: (-1, 0.0) gives pi and (-1,
// -0.0) gives -pi.
double complexArg(const txComplex &z) { return gsl_complex_arg(z.toGsl()); }
// Saves the square root, but the squares overflow to infinity for parts near 1e200, where
// complexAbs still gives a finite result.
double complexAbsSquared(const txComplex &z) { return gsl_complex_abs2(z.toGsl()); }

gsl_complex complexRect(double real, double imag) { return gsl_complex_rect(real, imag); }
// Operands are passed by value, so a caller updating an array element must store the returned pair
// itself.
gsl_complex complexMul(gsl_complex a, gsl_complex b) { return gsl_complex_mul(a, b); }
gsl_complex complexDiv(gsl_complex a, gsl_complex b) { return gsl_complex_div(a, b); }
gsl_complex complexMulReal(gsl_complex a, double x) { return gsl_complex_mul_real(a, x); }
