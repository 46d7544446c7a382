#pragma once
// txComplex: the complex number of the language and of the data library.
//
// The layout is two doubles, real part first: the same as gsl_complex and
// as one element of a complex (C16) array, so array elements can be handed
// to the GSL routines and to the uncounted helpers below directly.
//
// Every operation goes through the matching GSL complex routine, so
// results are GSL's to the last bit. Each txComplex object is counted while
// it lives (txComplex::liveCount); the count is a plain integer that is
// only ever printed. Complex array elements use the uncounted helpers
// (complexRect, complexMul, complexDiv, complexMulReal), which work on
// gsl_complex values and create no txComplex.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <gsl/gsl_complex.h>

class txComplex {
public:
    // (0, 0)
    txComplex() : re(0.0), im(0.0) { ++s_liveCount; }
    txComplex(double real, double imag) : re(real), im(imag) { ++s_liveCount; }
    explicit txComplex(const gsl_complex &z) : re(z.dat[0]), im(z.dat[1]) { ++s_liveCount; }
    txComplex(const txComplex &other) : re(other.re), im(other.im) { ++s_liveCount; }
    ~txComplex() { --s_liveCount; }

    // Assignment copies both parts and leaves the live count alone.
    txComplex &operator=(const txComplex &other) {
        re = other.re;
        im = other.im;
        return *this;
    }

    double real() const { return re; }
    double imag() const { return im; }
    void set(double real, double imag) {
        re = real;
        im = imag;
    }

    // True when |imag| < 1e-10 (strict).
    bool isReal() const;
    // True when |real| < 1e-10 and |imag| > 1e-10 (both strict).
    bool isImaginary() const;
    // gsl_complex_abs
    double abs() const;

    gsl_complex toGsl() const {
        gsl_complex z;
        z.dat[0] = re;
        z.dat[1] = im;
        return z;
    }

    // In place; these create no object.
    txComplex &operator+=(const txComplex &w); // gsl_complex_add
    txComplex &operator-=(const txComplex &w); // gsl_complex_sub
    txComplex &operator*=(const txComplex &w); // gsl_complex_mul
    txComplex &operator/=(const txComplex &w); // gsl_complex_div

    // Number of txComplex objects alive in the process.
    static int32_t liveCount() { return s_liveCount; }

private:
    double re;
    double im;

    // Plain integer on purpose: it is only printed, never used to decide.
    static int32_t s_liveCount;
};

static_assert(sizeof(txComplex) == 16, "txComplex must be two doubles");
static_assert(std::is_standard_layout<txComplex>::value, "txComplex must be standard layout");
static_assert(sizeof(gsl_complex) == sizeof(txComplex), "txComplex must match gsl_complex");

// Arithmetic; a real operand x takes part as (x, 0).
txComplex operator+(const txComplex &z, const txComplex &w); // gsl_complex_add
txComplex operator+(const txComplex &z, double x);           // gsl_complex_add_real
txComplex operator+(double x, const txComplex &z);           // gsl_complex_add_real
txComplex operator-(const txComplex &z, const txComplex &w); // gsl_complex_sub
txComplex operator-(const txComplex &z, double x);           // gsl_complex_sub_real
txComplex operator-(double x, const txComplex &z); // z * -1 (mul_real), then + x (add_real)
txComplex operator-(const txComplex &z);           // gsl_complex_mul_real with -1
txComplex operator*(const txComplex &z, const txComplex &w); // gsl_complex_mul
txComplex operator*(const txComplex &z, double x);           // gsl_complex_mul_real
txComplex operator*(double x, const txComplex &z);           // gsl_complex_mul_real
txComplex operator/(const txComplex &z, const txComplex &w); // gsl_complex_div
txComplex operator/(const txComplex &z, double x);           // gsl_complex_div_real
txComplex operator/(double x, const txComplex &z);           // gsl_complex_div of (x, 0) by z

// Comparisons: a NaN part makes == false and != true.
bool operator==(const txComplex &z, const txComplex &w);
bool operator!=(const txComplex &z, const txComplex &w);
bool operator==(const txComplex &z, double x); // real part == x and imag == 0
bool operator==(double x, const txComplex &z);
bool operator!=(const txComplex &z, double x);
bool operator!=(double x, const txComplex &z);

// Mathematical functions; each returns a new counted txComplex.
txComplex complexCos(const txComplex &z);
txComplex complexSin(const txComplex &z);
txComplex complexTan(const txComplex &z);
txComplex complexCosh(const txComplex &z);
txComplex complexSinh(const txComplex &z);
txComplex complexTanh(const txComplex &z);
txComplex complexAcos(const txComplex &z);
txComplex complexAsin(const txComplex &z);
txComplex complexAtan(const txComplex &z);
txComplex complexAcosh(const txComplex &z);
txComplex complexAsinh(const txComplex &z);
txComplex complexAtanh(const txComplex &z);
txComplex complexExp(const txComplex &z);
txComplex complexLog(const txComplex &z);
// The logarithm of z to the base: complexLog(z) / complexLog(base). A
// logarithm of the base without imaginary part (a positive real base)
// divides each part by the real, so that log(-10) to the base 10 is
// exactly 1 + 1.3643763538418412 i; the full complex division would round
// through the divisor's modulus.
txComplex complexLogToBase(const txComplex &z, const txComplex &base);
txComplex complexSqrt(const txComplex &z);
txComplex complexPow(const txComplex &z, const txComplex &w); // gsl_complex_pow
txComplex complexPow(const txComplex &z, double x);           // gsl_complex_pow_real
txComplex complexPow(const txComplex &z, int n);              // gsl_complex_pow_real with (double)n
txComplex complexPow(double x, const txComplex &w); // (x, 0) to the power w, gsl_complex_pow
txComplex complexConj(const txComplex &z);
txComplex complexPolar(double r, double theta); // magnitude, angle in radians
double complexAbs(const txComplex &z);          // gsl_complex_abs
double complexArg(const txComplex &z);          // gsl_complex_arg, atan2(imag, real)
double complexAbsSquared(const txComplex &z);   // gsl_complex_abs2

// Uncounted helpers for complex array elements: plain pairs of doubles,
// no txComplex object is created.
gsl_complex complexRect(double real, double imag);
gsl_complex complexMul(gsl_complex a, gsl_complex b); // gsl_complex_mul
gsl_complex complexDiv(gsl_complex a, gsl_complex b); // gsl_complex_div
gsl_complex complexMulReal(gsl_complex a, double x);  // gsl_complex_mul_real
