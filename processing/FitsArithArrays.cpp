// Element-wise arithmetic between two Fits arrays, in place in the first.
//
// Three shape rules are tried in order: equal shapes; this with one axis
// more than other (other applied to every slice along this array's last
// axis); the same axis count (the common corner from the first element).
// Each rule only looks at the shapes until it knows it fits, then settles
// the result type and combines. All three reduce to rows: runs of
// contiguous elements of this combined with runs of other, so every
// (result type, other type) pair has one tight loop over the typed views.
#include <gsl/gsl_complex.h>

#include <algorithm>
#include <functional>
#include <type_traits>

#include "Fits.h"

namespace {

// The element operations are std::plus<>, std::minus<>, std::multiplies<>
// and std::divides<>.
template <typename Op>
constexpr bool isAdditive =
    std::is_same<Op, std::plus<>>::value || std::is_same<Op, std::minus<>>::value;
template <typename Op> constexpr bool isProduct = std::is_same<Op, std::multiplies<>>::value;

// One C16 element in the block: real part, then imaginary part.
struct CPair {
    double re, im;
};

template <typename S> constexpr bool isIntegerElement = std::is_integral<S>::value;

// The value of one element of other as the result type D takes it: an
// integer scaled in double (through single precision first for an R4
// result, as an R4 array would hold it); an R4 element as float for an R4
// result, else widened; an R8 element as is.
template <typename D, typename S> inline auto valueOf(S s, double scale, double zero) {
    if constexpr (isIntegerElement<S>) {
        if constexpr (std::is_same<D, float>::value)
            return static_cast<double>(static_cast<float>(s)) * scale + zero;
        else
            return static_cast<double>(s) * scale + zero;
    } else if constexpr (std::is_same<D, float>::value && std::is_same<S, float>::value) {
        return s;
    } else {
        return static_cast<double>(s);
    }
}

// x op s for a real result element x (float or double) and an element s
// of other: float arithmetic for two floats, else formed in double and
// rounded once into D.
template <typename Op, typename D, typename S>
inline D combined(D x, S s, double scale, double zero) {
    if constexpr (std::is_same<D, float>::value && std::is_same<S, float>::value)
        return Op{}(x, s);
    else
        return static_cast<D>(Op{}(static_cast<double>(x), valueOf<D>(s, scale, zero)));
}

// this[i] = this[i] op other[i] for R4 with R4, the common case, also
// compiled for AVX2. Other may be this array itself.
template <typename Op> ZZ_AVX2_CLONES void combineFloats(float *d, const float *s, txint64 n) {
    for (txint64 i = 0; i < n; ++i) d[i] = Op{}(d[i], s[i]);
}

// this[i] = this[i] op other[i] over one run of n elements.
template <typename Op, typename D, typename S>
inline void combineRun(D *d, const S *s, txint64 n, double scale, double zero) {
    if constexpr (std::is_same<D, CPair>::value) {
        if constexpr (std::is_same<S, CPair>::value) {
            if constexpr (isAdditive<Op>) {
                for (txint64 i = 0; i < n; ++i) {
                    d[i].re = Op{}(d[i].re, s[i].re);
                    d[i].im = Op{}(d[i].im, s[i].im);
                }
            } else if constexpr (isProduct<Op>) {
                for (txint64 i = 0; i < n; ++i) {
                    const double p = d[i].re, q = d[i].im, c = s[i].re, e = s[i].im;
                    d[i].re = p * c - q * e;
                    d[i].im = p * e + q * c;
                }
            } else {
                // GSL's division scales by the larger part of the divisor,
                // so large divisors do not overflow.
                for (txint64 i = 0; i < n; ++i) {
                    const gsl_complex r =
                        complexDiv(complexRect(d[i].re, d[i].im), complexRect(s[i].re, s[i].im));
                    d[i].re = GSL_REAL(r);
                    d[i].im = GSL_IMAG(r);
                }
            }
        } else {
            for (txint64 i = 0; i < n; ++i) {
                const double v = valueOf<D>(s[i], scale, zero);
                d[i].re = Op{}(d[i].re, v);
                if constexpr (!isAdditive<Op>) d[i].im = Op{}(d[i].im, v);
            }
        }
    } else if constexpr (std::is_same<D, float>::value && std::is_same<S, float>::value) {
        combineFloats<Op>(d, s, n);
    } else {
        for (txint64 i = 0; i < n; ++i) d[i] = combined<Op>(d[i], s[i], scale, zero);
    }
}

// Which elements meet: nz x ny runs of nx elements; run (y, z) starts at
// y * thisY + z * thisZ in this and at y * otherY + z * otherZ in other.
struct Runs {
    txint64 nx, ny, nz;
    txint64 thisY, thisZ, otherY, otherZ;
};

template <typename Op, typename D, typename S>
void combineRuns(D *d, const S *s, const Runs &r, double scale, double zero) {
    for (txint64 z = 0; z < r.nz; ++z)
        for (txint64 y = 0; y < r.ny; ++y)
            combineRun<Op>(d + y * r.thisY + z * r.thisZ, s + y * r.otherY + z * r.otherZ, r.nx,
                           scale, zero);
}

// Dispatches on other's element type for a result of element type D.
// Pairs the type rule never produces (a real result with a wider other)
// are refused.
template <typename Op, typename D> bool combineWith(D *d, const Fits &b, const Runs &r) {
    const double s = b.bscale, z = b.bzero;
    switch (b.bitpix) {
    case Fits::I1:
        combineRuns<Op>(d, b.i1data, r, s, z);
        return true;
    case Fits::I2:
        combineRuns<Op>(d, b.i2data, r, s, z);
        return true;
    case Fits::I4:
        combineRuns<Op>(d, b.i4data, r, s, z);
        return true;
    case Fits::R4:
        combineRuns<Op>(d, b.r4data, r, s, z);
        return true;
    case Fits::R8:
        if constexpr (std::is_same<D, float>::value)
            return false;
        else {
            combineRuns<Op>(d, b.r8data, r, s, z);
            return true;
        }
    case Fits::C16:
        if constexpr (std::is_same<D, CPair>::value) {
            combineRuns<Op>(d, static_cast<const CPair *>(b.dataBuffer), r, s, z);
            return true;
        } else {
            return false;
        }
    }
    return false;
}

// Called after the type has been settled, so other's type is read only now:
// when other is this array it has just been converted with it.
template <typename Op> bool combine(Fits &a, const Fits &b, const Runs &r) {
    if (r.nx <= 0 || r.ny <= 0 || r.nz <= 0) return true;
    switch (a.bitpix) {
    case Fits::R4:
        return combineWith<Op>(a.r4data, b, r);
    case Fits::R8:
        return combineWith<Op>(a.r8data, b, r);
    case Fits::C16:
        return combineWith<Op>(static_cast<CPair *>(a.dataBuffer), b, r);
    }
    return false;
}

// The result type: each array counts as the real type that keeps its
// values (R8 for I4, R4 for the other integer types), and the lower code
// of the two (C16 < R8 < R4) wins. So an integer this becomes real, and
// the values of an I4 array are never rounded to R4, whichever side it is.
int settledType(const Fits &a, const Fits &b) {
    return std::min(a.exactRealType(), b.exactRealType());
}

bool settleType(Fits &a, const Fits &b) { return a.setType(settledType(a, b)); }

// Length of a 1-based axis, 1 beyond the axis count.
inline txint64 lengthOf(const Fits &a, int axis) {
    return axis <= a.naxis[0] && axis <= 3 ? a.naxis[axis] : 1;
}

template <typename Op> bool sameShapeRule(Fits &a, const Fits &b) {
    if (a.naxis[0] != b.naxis[0]) return false;
    for (int k = 1; k <= a.naxis[0] && k <= 3; ++k)
        if (a.naxis[k] != b.naxis[k]) return false;
    if (!settleType(a, b)) return false;
    const Runs r{std::min(a.elementCount, b.elementCount), 1, 1, 0, 0, 0, 0};
    return combine<Op>(a, b, r);
}

template <typename Op> bool extraAxisRule(Fits &a, const Fits &b) {
    const txint64 k = a.naxis[0];
    if (k != b.naxis[0] + 1 || k > 3) return false;
    for (int i = 1; i < k; ++i)
        if (a.naxis[i] != b.naxis[i]) return false;
    if (!settleType(a, b)) return false;
    const txint64 n = b.elementCount;
    txint64 slices = a.naxis[k];
    if (n > 0 && slices * n > a.elementCount) slices = a.elementCount / n;
    const Runs r{n, slices, 1, n, 0, 0, 0};
    return combine<Op>(a, b, r);
}

template <typename Op> bool overlapRule(Fits &a, const Fits &b) {
    if (a.naxis[0] != b.naxis[0]) return false;
    if (!settleType(a, b)) return false;
    // A length of 0 on either side leaves nothing to combine.
    const txint64 nx = std::min(lengthOf(a, 1), lengthOf(b, 1));
    const txint64 ny = std::min(lengthOf(a, 2), lengthOf(b, 2));
    const txint64 nz = std::min(lengthOf(a, 3), lengthOf(b, 3));
    const Runs r{nx,
                 ny,
                 nz,
                 lengthOf(a, 1),
                 lengthOf(a, 1) * lengthOf(a, 2),
                 lengthOf(b, 1),
                 lengthOf(b, 1) * lengthOf(b, 2)};
    return combine<Op>(a, b, r);
}

} // namespace

bool Fits::operator+=(const Fits &other) {
    return addSameShape(other) || addAlongExtraAxis(other) || addOverlap(other);
}
bool Fits::operator-=(const Fits &other) {
    return subSameShape(other) || subAlongExtraAxis(other) || subOverlap(other);
}
bool Fits::operator*=(const Fits &other) {
    return mulSameShape(other) || mulAlongExtraAxis(other) || mulOverlap(other);
}
bool Fits::operator/=(const Fits &other) {
    return divSameShape(other) || divAlongExtraAxis(other) || divOverlap(other);
}

bool Fits::addSameShape(const Fits &other) { return sameShapeRule<std::plus<>>(*this, other); }
bool Fits::addAlongExtraAxis(const Fits &other) { return extraAxisRule<std::plus<>>(*this, other); }
bool Fits::addOverlap(const Fits &other) { return overlapRule<std::plus<>>(*this, other); }
bool Fits::subSameShape(const Fits &other) { return sameShapeRule<std::minus<>>(*this, other); }
bool Fits::subAlongExtraAxis(const Fits &other) {
    return extraAxisRule<std::minus<>>(*this, other);
}
bool Fits::subOverlap(const Fits &other) { return overlapRule<std::minus<>>(*this, other); }
bool Fits::mulSameShape(const Fits &other) {
    return sameShapeRule<std::multiplies<>>(*this, other);
}
bool Fits::mulAlongExtraAxis(const Fits &other) {
    return extraAxisRule<std::multiplies<>>(*this, other);
}
bool Fits::mulOverlap(const Fits &other) { return overlapRule<std::multiplies<>>(*this, other); }
bool Fits::divSameShape(const Fits &other) { return sameShapeRule<std::divides<>>(*this, other); }
bool Fits::divAlongExtraAxis(const Fits &other) {
    return extraAxisRule<std::divides<>>(*this, other);
}
bool Fits::divOverlap(const Fits &other) { return overlapRule<std::divides<>>(*this, other); }

namespace {

// d[i] = a[i] op s[i], where a[i] is taken into D as setType(D) converts it
// (an integer scaled in double, then rounded once into D), so the result is
// that of copying a, converting it and combining it with s in place.
template <typename Op, typename D, typename A, typename S>
ZZ_AVX2_CLONES void fromPair(D *__restrict d, const A *__restrict a, const S *__restrict s,
                             txint64 n, double aScale, double aZero, double sScale, double sZero) {
    for (txint64 i = 0; i < n; ++i) {
        D x;
        if constexpr (isIntegerElement<A>)
            x = static_cast<D>(static_cast<double>(a[i]) * aScale + aZero);
        else
            x = static_cast<D>(a[i]);
        d[i] = combined<Op>(x, s[i], sScale, sZero);
    }
}

template <typename Op, typename D, typename A>
bool fromPairWith(D *d, const A *a, const Fits &first, const Fits &b) {
    const txint64 n = b.elementCount;
    const double as = first.bscale, az = first.bzero, s = b.bscale, z = b.bzero;
    switch (b.bitpix) {
    case Fits::I1: fromPair<Op>(d, a, b.i1data, n, as, az, s, z); return true;
    case Fits::I2: fromPair<Op>(d, a, b.i2data, n, as, az, s, z); return true;
    case Fits::I4: fromPair<Op>(d, a, b.i4data, n, as, az, s, z); return true;
    case Fits::R4: fromPair<Op>(d, a, b.r4data, n, as, az, s, z); return true;
    case Fits::R8:
        if constexpr (std::is_same<D, double>::value) {
            fromPair<Op>(d, a, b.r8data, n, as, az, s, z);
            return true;
        }
        break;
    }
    return false;
}

template <typename Op, typename D> bool fromPairOf(D *d, const Fits &a, const Fits &b) {
    switch (a.bitpix) {
    case Fits::I1: return fromPairWith<Op>(d, a.i1data, a, b);
    case Fits::I2: return fromPairWith<Op>(d, a.i2data, a, b);
    case Fits::I4: return fromPairWith<Op>(d, a.i4data, a, b);
    case Fits::R4: return fromPairWith<Op>(d, a.r4data, a, b);
    case Fits::R8:
        if constexpr (std::is_same<D, double>::value) return fromPairWith<Op>(d, a.r8data, a, b);
        break;
    }
    return false;
}

template <typename Op> bool fromArrays(Fits &t, const Fits &a, const Fits &b) {
    return t.bitpix == Fits::R4 ? fromPairOf<Op>(t.r4data, a, b) : fromPairOf<Op>(t.r8data, a, b);
}

// Whether the block holds every element the shape names.
bool wholeBlock(const Fits &f) {
    return f.elementCount == 0 ||
           (f.dataBuffer && f.allocatedBytes >= f.elementCount * f.bytesPerPixel);
}

} // namespace

bool Fits::setFromArrayOp(const Fits &a, int op, const Fits &b) {
    if (&a == this || &b == this || a.bitpix == C16 || b.bitpix == C16) return false;
    if (a.naxis[0] != b.naxis[0] || a.elementCount != b.elementCount) return false;
    for (int k = 1; k <= a.naxis[0] && k <= 3; ++k)
        if (a.naxis[k] != b.naxis[k]) return false;
    if (!wholeBlock(a) || !wholeBlock(b)) return false;
    int blank = 0;
    if (a.isIntegerType() && a.getIntKey("BLANK", blank)) return false;
    if (!copyLayout(a, settledType(a, b))) return false;
    switch (op) {
    case '+': return fromArrays<std::plus<>>(*this, a, b);
    case '-': return fromArrays<std::minus<>>(*this, a, b);
    case '*': return fromArrays<std::multiplies<>>(*this, a, b);
    default: return fromArrays<std::divides<>>(*this, a, b);
    }
}
