// Element-wise mathematical functions of Fits arrays, in place.
//
// Integer arrays are worked as R4. R8 elements take the C library's
// function; R4 elements go through the vector kernels of mathKernels.h
// (within one unit in the last place of the function computed in double
// and rounded), or, on a processor without AVX2, the C library's double
// function rounded to float; C16 elements take the complex formula or
// GSL's complex function (principal values). An array whose values leave
// a function's real domain is made C16 first, so sqrt(-4) is 2i rather
// than NaN.
#include <gsl/gsl_complex.h>
#include <gsl/gsl_complex_math.h>

#include <algorithm>
#include <cmath>

#include "Fits.h"
#include "FitsMathFrom.h"
#include "mathKernels.h"
#include "txNumeric.h"

namespace {

using mathKernels::Real;

// An R4 array (integer arrays become R4 first) through a vector kernel,
// kernel(data, count), when the processor runs them. 1 done, 0 not done
// (another element type, or no vector unit: the scalar loops follow), -1
// the conversion failed.
template <typename Kernel> int onR4(Fits &a, Kernel kernel) {
    if (a.isIntegerType() && !a.setType(Fits::R4)) return -1;
    if (a.bitpix != Fits::R4 || !mathKernels::available()) return 0;
    kernel(a.r4data, a.elementCount);
    return 1;
}

// f of n floats from in to out (the same block for the members): forward
// functions with their argument in radians or degrees, inverse ones with
// their result still in radians (in degrees it is scaled afterwards in
// single precision, so it is rounded once in double first).
void r4Function(Real f, bool radians, const float *in, float *out, txint64 n) {
    if (radians)
        mathKernels::r4(f, in, out, n);
    else if (f <= Real::Tanh)
        mathKernels::r4Degrees(f, in, out, n);
    else
        mathKernels::r4Double(f, in, out, n);
}

int forwardR4(Fits &a, Real f, bool radians) {
    return onR4(a, [&](float *d, txint64 n) { r4Function(f, radians, d, d, n); });
}

int plainR4(Fits &a, Real f) { return forwardR4(a, f, true); }

// Degrees to radians for the parts of a complex argument.
constexpr double kComplexDegree = 0.017453292519943295;
// Radians to degrees for the results of the inverse functions.
constexpr double kToDegrees = 57.29577951308232;

// An inverse function: the result turned into degrees when radians is
// false (in single precision, as the scalar form does).
int inverseR4(Fits &a, Real f, bool radians) {
    const int done = forwardR4(a, f, radians);
    if (done > 0 && !radians && !(a *= kToDegrees)) return -1;
    return done;
}

inline double degreesToRad(double x) { return x * txPI / 180.0; }

inline gsl_complex pair(double re, double im) {
    gsl_complex z;
    GSL_SET_COMPLEX(&z, re, im);
    return z;
}

// Integer arrays become R4, then every element goes through f (real) or
// F (complex). False when the conversion fails or the type is not one of
// R4, R8, C16.
template <typename RealF, typename ComplexF> bool mapElements(Fits &a, RealF f, ComplexF F) {
    if (a.isIntegerType() && !a.setType(Fits::R4)) return false;
    const txint64 n = a.elementCount;
    switch (a.bitpix) {
    case Fits::R8: {
        double *d = a.r8data;
        for (txint64 i = 0; i < n; ++i) d[i] = f(d[i]);
        return true;
    }
    case Fits::R4: {
        float *d = a.r4data;
        for (txint64 i = 0; i < n; ++i) d[i] = static_cast<float>(f(static_cast<double>(d[i])));
        return true;
    }
    case Fits::C16: {
        gsl_complex *c = static_cast<gsl_complex *>(a.dataBuffer);
        for (txint64 i = 0; i < n; ++i) c[i] = F(c[i]);
        return true;
    }
    }
    return false;
}

// A function of an angle: with radians false a real argument is taken as
// x * pi / 180 and both parts of a complex one are scaled by
// kComplexDegree. F receives the (converted) parts a and b.
template <typename RealF, typename ComplexF>
bool angleFunction(Fits &a, bool radians, RealF f, ComplexF F) {
    if (radians)
        return mapElements(a, f, [&](gsl_complex z) { return F(GSL_REAL(z), GSL_IMAG(z)); });
    return mapElements(
        a, [&](double x) { return f(degreesToRad(x)); },
        [&](gsl_complex z) {
            return F(GSL_REAL(z) * kComplexDegree, GSL_IMAG(z) * kComplexDegree);
        });
}

// tan and tanh work on the doubled parts 2a and 2b; in degrees those are
// converted as real arguments are (times pi, divided by 180).
template <typename RealF, typename ComplexF>
bool doubledAngleFunction(Fits &a, bool radians, RealF f, ComplexF F) {
    if (radians)
        return mapElements(a, f,
                           [&](gsl_complex z) { return F(2.0 * GSL_REAL(z), 2.0 * GSL_IMAG(z)); });
    return mapElements(
        a, [&](double x) { return f(degreesToRad(x)); },
        [&](gsl_complex z) {
            return F(degreesToRad(2.0 * GSL_REAL(z)), degreesToRad(2.0 * GSL_IMAG(z)));
        });
}

// An inverse function: the finished array is turned into degrees when
// radians is false (R4 thus in single precision).
template <typename RealF, typename ComplexF>
bool inverseFunction(Fits &a, bool radians, RealF f, ComplexF F) {
    if (!mapElements(a, f, F)) return false;
    return radians || (a *= kToDegrees);
}

// The domain tests: convert to C16 when the statistic leaves the domain.
inline bool toComplexIf(Fits &a, bool outside) { return !outside || a.setType(Fits::C16); }

bool outsideUnitRange(const Fits &a) {
    double mn, mx;
    a.getMinMax(&mn, &mx);
    return mn < -1.0 || mx > 1.0;
}

} // namespace

bool Fits::sin(bool radians) {
    if (const int done = forwardR4(*this, Real::Sin, radians)) return done > 0;
    return angleFunction(
        *this, radians, [](double x) { return std::sin(x); },
        [](double a, double b) {
            return pair(std::sin(a) * std::cosh(b), std::cos(a) * std::sinh(b));
        });
}

bool Fits::cos(bool radians) {
    if (const int done = forwardR4(*this, Real::Cos, radians)) return done > 0;
    return angleFunction(
        *this, radians, [](double x) { return std::cos(x); },
        [](double a, double b) {
            return pair(std::cos(a) * std::cosh(b), -std::sin(a) * std::sinh(b));
        });
}

bool Fits::tan(bool radians) {
    if (const int done = forwardR4(*this, Real::Tan, radians)) return done > 0;
    return doubledAngleFunction(
        *this, radians, [](double x) { return std::tan(x); },
        [](double a2, double b2) {
            const double den = std::cos(a2) + std::cosh(b2);
            return pair(std::sin(a2) / den, std::sinh(b2) / den);
        });
}

bool Fits::sinh(bool radians) {
    if (const int done = forwardR4(*this, Real::Sinh, radians)) return done > 0;
    return angleFunction(
        *this, radians, [](double x) { return std::sinh(x); },
        [](double a, double b) {
            return pair(std::sinh(a) * std::cos(b), std::cosh(a) * std::sin(b));
        });
}

bool Fits::cosh(bool radians) {
    if (const int done = forwardR4(*this, Real::Cosh, radians)) return done > 0;
    return angleFunction(
        *this, radians, [](double x) { return std::cosh(x); },
        [](double a, double b) {
            return pair(std::cosh(a) * std::cos(b), std::sinh(a) * std::sin(b));
        });
}

bool Fits::tanh(bool radians) {
    if (const int done = forwardR4(*this, Real::Tanh, radians)) return done > 0;
    return doubledAngleFunction(
        *this, radians, [](double x) { return std::tanh(x); },
        [](double a2, double b2) {
            const double den = std::cosh(a2) + std::cos(b2);
            return pair(std::sinh(a2) / den, std::sin(b2) / den);
        });
}

bool Fits::asin(bool radians) {
    if (!toComplexIf(*this, outsideUnitRange(*this))) return false;
    if (const int done = inverseR4(*this, Real::Asin, radians)) return done > 0;
    return inverseFunction(
        *this, radians, [](double x) { return std::asin(x); }, gsl_complex_arcsin);
}

bool Fits::acos(bool radians) {
    if (!toComplexIf(*this, outsideUnitRange(*this))) return false;
    if (const int done = inverseR4(*this, Real::Acos, radians)) return done > 0;
    return inverseFunction(
        *this, radians, [](double x) { return std::acos(x); }, gsl_complex_arccos);
}

bool Fits::atan(bool radians) {
    if (const int done = inverseR4(*this, Real::Atan, radians)) return done > 0;
    return inverseFunction(
        *this, radians, [](double x) { return std::atan(x); }, gsl_complex_arctan);
}

bool Fits::atan2(const Fits &other, bool radians) {
    if (isIntegerType() && !setType(R4)) return false;
    const txint64 n = elementCount;
    // x values stored as floats or doubles for every element: the vector
    // kernel reads them directly.
    if (bitpix == R4 && mathKernels::available() && other.elementCount >= n &&
        (other.bitpix == R4 || other.bitpix == R8)) {
        if (other.bitpix == R4)
            mathKernels::r4Atan2(r4data, other.r4data, r4data, n);
        else
            mathKernels::r4Atan2(r4data, other.r8data, r4data, n);
        return radians || (*this *= kToDegrees);
    }
    switch (bitpix) {
    case R8:
        for (txint64 i = 0; i < n; ++i) r8data[i] = std::atan2(r8data[i], other.valueAt(i));
        break;
    case R4:
        for (txint64 i = 0; i < n; ++i)
            r4data[i] =
                static_cast<float>(std::atan2(static_cast<double>(r4data[i]), other.valueAt(i)));
        break;
    case C16: {
        // A complex y has no pairing with x: its own arctangent.
        gsl_complex *c = static_cast<gsl_complex *>(dataBuffer);
        for (txint64 i = 0; i < n; ++i) c[i] = gsl_complex_arctan(c[i]);
        break;
    }
    default:
        return false;
    }
    return radians || (*this *= kToDegrees);
}

bool Fits::asinh(bool radians) {
    if (const int done = inverseR4(*this, Real::Asinh, radians)) return done > 0;
    return inverseFunction(*this, radians, asinh_log, gsl_complex_arcsinh);
}

bool Fits::acosh(bool radians) {
    double mn, mx;
    getMinMax(&mn, &mx);
    if (!toComplexIf(*this, mn < 1.0)) return false;
    if (const int done = inverseR4(*this, Real::Acosh, radians)) return done > 0;
    return inverseFunction(*this, radians, acosh_log, gsl_complex_arccosh);
}

bool Fits::atanh(bool radians) {
    double mn, mx;
    getMinMax(&mn, &mx);
    if (!toComplexIf(*this, mn <= -1.0 || mx >= 1.0)) return false;
    if (const int done = inverseR4(*this, Real::Atanh, radians)) return done > 0;
    return inverseFunction(*this, radians, atanh_log, gsl_complex_arctanh);
}

bool Fits::exp() {
    if (const int done = plainR4(*this, Real::Exp)) return done > 0;
    return mapElements(
        *this, [](double x) { return std::exp(x); }, gsl_complex_exp);
}

bool Fits::log(const double &base) {
    // Taken before anything else: a base of 1 divides by 0 and a base of 0
    // or less gives NaN, without a message.
    const double lb = std::log(base);
    // The finite minimum keeps an all-NaN array real.
    if (!toComplexIf(*this, getFiniteMin() <= 0.0)) return false;
    if (const int done = onR4(*this, [lb](float *d, txint64 n) { mathKernels::r4Log(d, d, n, lb); }))
        return done > 0;
    return mapElements(
        *this, [lb](double x) { return std::log(x) / lb; },
        [lb](gsl_complex z) {
            // The complex logarithm of 0 has a NaN real part; here it is
            // -inf + 0i, as log(0) is for a real element.
            const gsl_complex l = GSL_REAL(z) == 0.0 && GSL_IMAG(z) == 0.0 ? pair(-HUGE_VAL, 0.0)
                                                                           : gsl_complex_log(z);
            return pair(GSL_REAL(l) / lb, GSL_IMAG(l) / lb);
        });
}

bool Fits::ln() {
    if (!toComplexIf(*this, getFiniteMin() <= 0.0)) return false;
    if (const int done = plainR4(*this, Real::Ln)) return done > 0;
    return mapElements(
        *this, [](double x) { return std::log(x); }, gsl_complex_log);
}

bool Fits::sqrt() {
    if (!toComplexIf(*this, getFiniteMin() < 0.0)) return false;
    if (isIntegerType() && !setType(R4)) return false;
    if (bitpix == R4) {
        // sqrt in double rounded to float equals the correctly rounded
        // float sqrt (53 >= 2 * 24 + 2 bits), so the float form is used:
        // the same bits, twice the lanes.
        float *d = r4data;
        for (txint64 i = 0; i < elementCount; ++i) d[i] = std::sqrt(d[i]);
        return true;
    }
    return mapElements(
        *this, [](double x) { return std::sqrt(x); }, gsl_complex_sqrt);
}

bool Fits::abs() {
    if (bitpix == C16) {
        // The modulus as sqrt(a a + b b) into the real part, then R8.
        double *p = r8data;
        for (txint64 i = 0; i < elementCount; ++i)
            p[2 * i] = std::sqrt(p[2 * i] * p[2 * i] + p[2 * i + 1] * p[2 * i + 1]);
        return setType(R8);
    }
    // The absolute value of an integer is exact: I4 data become R8.
    if (!makeRealInPlace()) return false;
    if (bitpix == R4) {
        float *d = r4data;
        for (txint64 i = 0; i < elementCount; ++i) d[i] = std::fabs(d[i]);
        return true;
    }
    return mapElements(
        *this, [](double x) { return std::fabs(x); }, [](gsl_complex z) { return z; });
}

int arrayMathFrom(Fits &result, const Fits &source, ArrayMath f, bool radians, double lnBase) {
    if (source.bitpix != Fits::R4 || !mathKernels::available()) return 0;
    // The domain tests of the members: outside, the member turns its copy
    // complex.
    switch (f) {
    case ArrayMath::Asin:
    case ArrayMath::Acos:
        if (outsideUnitRange(source)) return 0;
        break;
    case ArrayMath::Acosh:
    case ArrayMath::Atanh: {
        double mn, mx;
        source.getMinMax(&mn, &mx);
        if (f == ArrayMath::Acosh ? mn < 1.0 : (mn <= -1.0 || mx >= 1.0)) return 0;
        break;
    }
    default:
        break;
    }
    if (!result.copyLayout(source)) return -1;
    const float *in = source.r4data;
    float *out = result.r4data;
    const txint64 n = source.elementCount;
    if (f == ArrayMath::Ln || f == ArrayMath::Log || f == ArrayMath::Sqrt) {
        // The logarithms' and the root's test (the finite minimum at or
        // below 0, below 0) made piece by piece with the kernel, so the
        // source is read once; a piece outside leaves the work to the
        // member, the source untouched.
        const bool root = f == ArrayMath::Sqrt;
        constexpr txint64 kPiece = 8192;
        for (txint64 at = 0; at < n; at += kPiece) {
            const txint64 len = std::min(kPiece, n - at);
            const float *p = in + at;
            if (mathKernels::r4AnyFiniteBelow(p, len, !root)) return 0;
            if (root)
                mathKernels::r4Sqrt(p, out + at, len);
            else if (f == ArrayMath::Log)
                mathKernels::r4Log(p, out + at, len, lnBase);
            else
                mathKernels::r4(Real::Ln, p, out + at, len);
        }
        return 1;
    }
    // The kernels of the other functions, in the order of ArrayMath.
    static const Real kernel[] = {Real::Sin,  Real::Cos,  Real::Tan,   Real::Sinh,  Real::Cosh,
                                  Real::Tanh, Real::Asin, Real::Acos,  Real::Atan,  Real::Asinh,
                                  Real::Acosh, Real::Atanh, Real::Exp};
    static_assert(static_cast<int>(ArrayMath::Exp) == 12 && static_cast<int>(Real::Exp) == 12, "same order");
    const Real k = kernel[static_cast<int>(f)];
    const bool inverse = f >= ArrayMath::Asin && f <= ArrayMath::Atanh;
    r4Function(k, radians || f == ArrayMath::Exp, in, out, n);
    if (!inverse || radians) return 1;
    return (result *= kToDegrees) ? 1 : -1;
}
