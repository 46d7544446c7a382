// Arithmetic of Fits arrays with a real number, with a complex number and
// with a real exponent, all in place.
//
// Integer arrays take + - * / with a real number in their scaling alone
// (bzero, or bscale and bzero), which costs nothing however large the array.
// R4 arrays are worked in single precision with the number rounded to
// float, so results match a float32 computation bit for bit.
#include <gsl/gsl_complex.h>
#include <gsl/gsl_complex_math.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>

#include "Fits.h"
#include "mathKernels.h"
#include "txOutput.h"

namespace {

// The operators are std::plus<>, std::minus<>, std::multiplies<> and
// std::divides<>; + and - touch only bzero and real parts.
template <typename Op>
constexpr bool isAdditive =
    std::is_same<Op, std::plus<>>::value || std::is_same<Op, std::minus<>>::value;

// x applied to every element of a floating-point array; false for any
// other element type.
template <typename Op, typename T> ZZ_AVX2_CLONES void inPlace(T *d, txint64 n, T x) {
    for (txint64 i = 0; i < n; ++i) d[i] = Op{}(d[i], x);
}

template <typename Op> bool applyToElements(Fits &a, double x) {
    const txint64 n = a.elementCount;
    switch (a.bitpix) {
    case Fits::R4:
        inPlace<Op>(a.r4data, n, static_cast<float>(x));
        return true;
    case Fits::R8:
        inPlace<Op>(a.r8data, n, x);
        return true;
    case Fits::C16: {
        double *d = a.r8data;
        if constexpr (isAdditive<Op>) {
            // Only the real parts move.
            for (txint64 i = 0; i < n; ++i) d[2 * i] = Op{}(d[2 * i], x);
        } else {
            for (txint64 i = 0; i < 2 * n; ++i) d[i] = Op{}(d[i], x);
        }
        return true;
    }
    }
    return false;
}

// The scaling an integer array would get; false when it could not stand
// for the values (bscale 0, or a part not finite), so that the elements
// must be worked instead. FITS readers take BSCALE 0 for 1, and a header
// cannot carry an infinite or NaN number.
template <typename Op> bool scaledForm(const Fits &a, double x, double &s, double &z) {
    s = a.bscale;
    z = a.bzero;
    if constexpr (isAdditive<Op>) {
        z = Op{}(z, x);
    } else {
        s = Op{}(s, x);
        z = Op{}(z, x);
    }
    return s != 0.0 && std::isfinite(s) && std::isfinite(z);
}

template <typename Op> bool realScalar(Fits &a, double x) {
    if (a.bitpix == Fits::I1 || a.bitpix == Fits::I2 || a.bitpix == Fits::I4) {
        if constexpr (std::is_same<Op, std::multiplies<>>::value) {
            if (x == 0.0) {
                // Every value becomes 0: stored 0 with neutral scaling.
                if (a.elementCount > 0)
                    std::memset(a.dataBuffer, 0,
                                static_cast<size_t>(a.elementCount) * (a.bitpix / 8));
                a.bscale = 1.0;
                a.bzero = 0.0;
                return true;
            }
        }
        double s, z;
        if (scaledForm<Op>(a, x, s, z)) {
            a.bscale = s;
            a.bzero = z;
            return true;
        }
        if (!a.makeRealInPlace()) return false;
    }
    if (applyToElements<Op>(a, x)) return true;
    tx_output("BITPIX problem\n");
    return false;
}

// z applied to every element of a C16 array.
template <typename Op> bool complexScalar(Fits &a, const txComplex &w) {
    if (!a.setType(Fits::C16)) return false;
    const double c = w.real(), d = w.imag();
    double *p = a.r8data;
    const txint64 n = a.elementCount;
    if constexpr (isAdditive<Op>) {
        for (txint64 i = 0; i < n; ++i) {
            p[2 * i] = Op{}(p[2 * i], c);
            p[2 * i + 1] = Op{}(p[2 * i + 1], d);
        }
    } else if constexpr (std::is_same<Op, std::multiplies<>>::value) {
        for (txint64 i = 0; i < n; ++i) {
            const double re = p[2 * i], im = p[2 * i + 1];
            p[2 * i] = re * c - im * d;
            p[2 * i + 1] = re * d + im * c;
        }
    } else {
        // 0 + 0i makes n 0 and every part NaN.
        const double norm = c * c + d * d;
        for (txint64 i = 0; i < n; ++i) {
            const double re = p[2 * i], im = p[2 * i + 1];
            p[2 * i] = (re * c + im * d) / norm;
            p[2 * i + 1] = (im * c - re * d) / norm;
        }
    }
    return true;
}

} // namespace

int Fits::getType() const { return bitpix; }

bool Fits::operator+=(const double &x) {
    if (x == 0.0) return true;
    return realScalar<std::plus<>>(*this, x);
}

bool Fits::operator-=(const double &x) {
    if (x == 0.0) return true;
    return realScalar<std::minus<>>(*this, x);
}

bool Fits::operator*=(const double &x) {
    if (x == 1.0) return true;
    return realScalar<std::multiplies<>>(*this, x);
}

bool Fits::operator/=(const double &x) {
    if (x == 1.0) return true;
    return realScalar<std::divides<>>(*this, x);
}

namespace {

// The result is a block of its own (the source is another array).
template <typename Op, typename T>
ZZ_AVX2_CLONES void fromElements(T *__restrict d, const T *__restrict src, txint64 n, T x) {
    for (txint64 i = 0; i < n; ++i) d[i] = Op{}(src[i], x);
}

template <typename Op> void fromScalar(Fits &a, const Fits &source, double x) {
    const txint64 n = source.elementCount;
    if (source.bitpix == Fits::R4)
        fromElements<Op>(a.r4data, source.r4data, n, static_cast<float>(x));
    else
        fromElements<Op>(a.r8data, source.r8data, n, x);
}

} // namespace

bool Fits::setFromScalarOp(const Fits &source, int op, double x) {
    const bool identity = ((op == '+' || op == '-') && x == 0.0) || ((op == '*' || op == '/') && x == 1.0);
    const bool floating = source.bitpix == R4 || source.bitpix == R8;
    const bool whole = source.dataBuffer && source.allocatedBytes >= source.elementCount * source.bytesPerPixel;
    if (identity || !floating || !whole || &source == this) {
        // Integer scaling, complex parts and the untouched cases keep the
        // in-place rules.
        if (!copy(source)) return false;
        switch (op) {
        case '+': return *this += x;
        case '-': return *this -= x;
        case '*': return *this *= x;
        default: return *this /= x;
        }
    }
    if (!copyLayout(source)) return false;
    switch (op) {
    case '+': fromScalar<std::plus<>>(*this, source, x); break;
    case '-': fromScalar<std::minus<>>(*this, source, x); break;
    case '*': fromScalar<std::multiplies<>>(*this, source, x); break;
    default: fromScalar<std::divides<>>(*this, source, x); break;
    }
    return true;
}

bool Fits::operator+=(const txComplex &z) { return complexScalar<std::plus<>>(*this, z); }
bool Fits::operator-=(const txComplex &z) { return complexScalar<std::minus<>>(*this, z); }
bool Fits::operator*=(const txComplex &z) { return complexScalar<std::multiplies<>>(*this, z); }
bool Fits::operator/=(const txComplex &z) { return complexScalar<std::divides<>>(*this, z); }

bool Fits::pow(const double &e) {
    // Only a root (0 < |e| < 1) of a negative number leaves the real line;
    // larger exponents of negative numbers give NaN like the C library.
    const bool root = e != 0.0 && std::fabs(e) < 1.0;
    if (isIntegerType() && !setType(R4)) return false;

    bool complexResult = bitpix == C16;
    if (root && !complexResult) {
        // -inf does not count: it has a real root of its own.
        if (bitpix == R4) {
            for (txint64 i = 0; i < elementCount && !complexResult; ++i)
                complexResult = r4data[i] < 0.0f && std::isfinite(r4data[i]);
        } else if (bitpix == R8) {
            for (txint64 i = 0; i < elementCount && !complexResult; ++i)
                complexResult = r8data[i] < 0.0 && std::isfinite(r8data[i]);
        }
    }

    if (!complexResult) {
        const txint64 n = elementCount;
        if (bitpix == R8) {
            double *d = r8data;
            for (txint64 i = 0; i < n; ++i) d[i] = std::pow(d[i], e);
        } else if (bitpix == R4 && mathKernels::available()) {
            // Within one unit in the last place of the double power rounded.
            mathKernels::r4Pow(r4data, r4data, n, static_cast<float>(e));
        } else if (bitpix == R4) {
            float *d = r4data;
            const double ef = static_cast<float>(e);
            for (txint64 i = 0; i < n; ++i)
                d[i] = static_cast<float>(std::pow(static_cast<double>(d[i]), ef));
        }
        return true;
    }

    if (!setType(C16)) return false;
    // gsl_complex_pow_real: |z|^e (cos(e arg z) + i sin(e arg z)), 0 for
    // z = 0 (1 when e is 0 too).
    gsl_complex *c = reinterpret_cast<gsl_complex *>(dataBuffer);
    for (txint64 i = 0; i < elementCount; ++i) c[i] = gsl_complex_pow_real(c[i], e);
    return true;
}

Fits &Fits::pow(const float &e) {
    pow(static_cast<double>(e));
    return *this;
}
