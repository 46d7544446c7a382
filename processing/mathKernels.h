#pragma once
// Vector kernels of the element-wise mathematical functions on single
// precision storage (SLEEF's AVX2 routines of 1.0-ulp accuracy, and our own
// sine and cosine of arguments up to 2^20).
//
// Every kernel writes out[i] = f(in[i]) for i < n (in and out may be the
// same block) within one unit in the last place of the correctly rounded
// single-precision value of the function computed in double: the float
// routines where their own error bound gives that, the double routines
// rounded to float where the float ones do not (sinh and cosh near
// overflow, arguments in degrees, logarithms to any base) or where the
// function is a formula (asinh, acosh, atanh as logarithms). Double
// arrays never come here: they keep the C library's results.
//
// The kernels run only on processors with AVX2 and FMA; callers ask
// available() first and keep their scalar loop otherwise.
#include "txTypes.h"

namespace mathKernels {

enum class Real {
    Sin,
    Cos,
    Tan,
    Sinh,
    Cosh,
    Tanh,
    Asin,
    Acos,
    Atan,
    Asinh, // log(x + sqrt(x * x + 1))
    Acosh, // log(x + sqrt(x * x - 1))
    Atanh, // 0.5 * log((1 + x) / (1 - x))
    Exp,
    Ln,
};

// True when this processor has AVX2 and FMA.
bool available();

// f(x) for every element.
void r4(Real f, const float *in, float *out, txint64 n);
// f(x) in double, rounded once, for the inverse functions Asin .. Atanh
// whose result is scaled to degrees in single precision afterwards (a
// float routine's last-place error would grow to two units there).
void r4Double(Real f, const float *in, float *out, txint64 n);
// f(x * pi / 180) (x * pi first, then / 180, in double): the forward
// functions Sin .. Tanh with their argument in degrees.
void r4Degrees(Real f, const float *in, float *out, txint64 n);
// log(x) / lnBase in double; lnBase == ln(10) takes the base-10 routine.
void r4Log(const float *in, float *out, txint64 n, double lnBase);
// pow(x, e) for a single-precision exponent.
void r4Pow(const float *in, float *out, txint64 n, float e);
// The correctly rounded square root (the processor's).
void r4Sqrt(const float *in, float *out, txint64 n);
// Whether a finite element lies below 0 (orZero: at or below 0).
bool r4AnyFiniteBelow(const float *p, txint64 n, bool orZero);
// atan2(y, x) with x in double (any x array read as double beforehand is
// the caller's business: here x is a float or a double block).
void r4Atan2(const float *y, const float *x, float *out, txint64 n);
void r4Atan2(const float *y, const double *x, float *out, txint64 n);

} // namespace mathKernels
