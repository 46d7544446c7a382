// Comparisons and logical masks: I1 arrays of 1 where a condition holds
// between two arrays, or between an array and a number, and 0 elsewhere.
//
// Values are physical values (C16 by modulus) compared in double, so NaN
// follows the floating-point rules. Two arrays of equal shape are walked
// flat; otherwise the mask covers the common box and each operand is
// addressed by its own lengths, row by row, a row outside an operand
// reading as 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "Fits.h"

namespace {

struct Greater {
    template <typename A, typename B> bool operator()(A a, B b) const { return a > b; }
};
struct GreaterEqual {
    template <typename A, typename B> bool operator()(A a, B b) const { return a >= b; }
};
struct Less {
    template <typename A, typename B> bool operator()(A a, B b) const { return a < b; }
};
struct LessEqual {
    template <typename A, typename B> bool operator()(A a, B b) const { return a <= b; }
};
// != holds also when either value is NaN.
struct NotEqual {
    template <typename A, typename B> bool operator()(A a, B b) const { return a != b; }
};
struct Equal {
    template <typename A, typename B> bool operator()(A a, B b) const { return a == b; }
};
// NaN != 0 holds, so NaN counts as non-zero.
struct BothNonZero {
    template <typename A, typename B> bool operator()(A a, B b) const { return a != 0 && b != 0; }
};
struct EitherNonZero {
    template <typename A, typename B> bool operator()(A a, B b) const { return a != 0 || b != 0; }
};

// Length of an axis as an operand's rows are addressed: an array without
// axes has none to read.
txint64 lengthOf(const Fits &a, int axis) { return a.naxis[0] == 0 ? 0 : a.axisLength(axis); }

bool sameShape(const Fits &a, const Fits &b) {
    return a.elementCount > 0 && a.elementCount == b.elementCount &&
           lengthOf(a, 1) == lengthOf(b, 1) && lengthOf(a, 2) == lengthOf(b, 2) &&
           lengthOf(a, 3) == lengthOf(b, 3);
}

// First flat index of row (y, z), 0-based, of an operand; -1 when the row
// lies outside it. Within the common box every x of a present row is
// inside the operand.
txint64 rowStart(const Fits &a, txint64 y, txint64 z) {
    const txint64 n1 = lengthOf(a, 1), n2 = lengthOf(a, 2), n3 = lengthOf(a, 3);
    if (n1 < 1 || y >= n2 || z >= n3) return -1;
    return n1 * (y + n2 * z);
}

// m[i] = cond(a[i], b[i]) over n elements of two typed views (b may be a
// single number). The fixed-length inner loop lets the compiler vectorise
// without a run-time trip count.
template <typename T> struct Repeated {
    T v;
    T operator[](txint64) const { return v; }
};
template <typename Cond, typename A, typename B>
void flatMask(uint8_t *__restrict m, const A *__restrict a, B b, txint64 n) {
    constexpr txint64 block = 64;
    const Cond cond{};
    txint64 i = 0;
    for (; i + block <= n; i += block)
        for (txint64 j = 0; j < block; ++j) m[i + j] = cond(a[i + j], b[i + j]);
    for (; i < n; ++i) m[i] = cond(a[i], b[i]);
}

// The same-shape masks of R4 and R8 operands, read straight from their
// views; false when another type is involved.
template <typename Cond> bool floatingMask(uint8_t *m, const Fits &a, const Fits &b) {
    const txint64 n = a.elementCount;
    if (a.bitpix == Fits::R4 && b.bitpix == Fits::R4)
        flatMask<Cond>(m, a.r4data, static_cast<const float *>(b.r4data), n);
    else if (a.bitpix == Fits::R8 && b.bitpix == Fits::R8)
        flatMask<Cond>(m, a.r8data, static_cast<const double *>(b.r8data), n);
    else if (a.bitpix == Fits::R4 && b.bitpix == Fits::R8)
        flatMask<Cond>(m, a.r4data, static_cast<const double *>(b.r8data), n);
    else if (a.bitpix == Fits::R8 && b.bitpix == Fits::R4)
        flatMask<Cond>(m, a.r8data, static_cast<const float *>(b.r4data), n);
    else
        return false;
    return true;
}

// The mask is built in `out`, which must not be an operand.
template <typename Cond> bool buildTwoArrays(Fits &out, const Fits &a, const Fits &b) {
    const txint64 w = std::max<txint64>(1, std::min(lengthOf(a, 1), lengthOf(b, 1)));
    const txint64 h = std::max<txint64>(1, std::min(lengthOf(a, 2), lengthOf(b, 2)));
    const txint64 d = std::max<txint64>(1, std::min(lengthOf(a, 3), lengthOf(b, 3)));
    if (!out.create(w, h, d, Fits::I1)) return false;
    uint8_t *m = out.i1data;
    const Cond cond{};
    const bool flat = sameShape(a, b);
    if (flat && floatingMask<Cond>(m, a, b)) return true;
    a.withValueReader([&](auto ra) {
        b.withValueReader([&](auto rb) {
            if (flat) {
                const txint64 n = a.elementCount;
                for (txint64 i = 0; i < n; ++i) m[i] = cond(ra(i), rb(i));
                return;
            }
            for (txint64 z = 0; z < d; ++z)
                for (txint64 y = 0; y < h; ++y) {
                    uint8_t *row = m + w * (y + h * z);
                    const txint64 ia = rowStart(a, y, z), ib = rowStart(b, y, z);
                    if (ia >= 0 && ib >= 0)
                        for (txint64 x = 0; x < w; ++x) row[x] = cond(ra(ia + x), rb(ib + x));
                    else if (ia >= 0)
                        for (txint64 x = 0; x < w; ++x) row[x] = cond(ra(ia + x), 0.0);
                    else if (ib >= 0)
                        for (txint64 x = 0; x < w; ++x) row[x] = cond(0.0, rb(ib + x));
                    else
                        std::fill(row, row + w, static_cast<uint8_t>(cond(0.0, 0.0)));
                }
        });
    });
    return true;
}

// A float t for which cond(x, t) == cond(double(x), v) for every float x,
// so that single-precision data compare in their own lanes: for > and <=
// the largest float not above v, for >= and < the least float not below
// v (NaN stays NaN: every ordered test false). == and != need v itself to
// be a float; false otherwise.
template <typename Cond> bool floatThreshold(double v, float &t) {
    const float f = static_cast<float>(v);
    const float down = static_cast<double>(f) > v ? std::nextafter(f, -HUGE_VALF) : f;
    const float up = static_cast<double>(f) < v ? std::nextafter(f, HUGE_VALF) : f;
    if constexpr (std::is_same_v<Cond, Greater> || std::is_same_v<Cond, LessEqual>) {
        t = down;
    } else if constexpr (std::is_same_v<Cond, GreaterEqual> || std::is_same_v<Cond, Less>) {
        t = up;
    } else {
        if (!(static_cast<double>(f) == v)) return false;
        t = f;
    }
    return true;
}

template <typename Cond> bool buildWithNumber(Fits &out, const Fits &a, double v) {
    const txint64 n1 = std::max<txint64>(1, lengthOf(a, 1));
    const txint64 n2 = std::max<txint64>(1, lengthOf(a, 2));
    const txint64 n3 = std::max<txint64>(1, lengthOf(a, 3));
    if (!out.create(n1, n2, n3, Fits::I1)) return false;
    uint8_t *m = out.i1data;
    const Cond cond{};
    const txint64 n = a.elementCount;
    float t;
    if (a.bitpix == Fits::R4 && floatThreshold<Cond>(v, t)) {
        flatMask<Cond>(m, a.r4data, Repeated<float>{t}, n);
    } else if (a.bitpix == Fits::R4) {
        flatMask<Cond>(m, a.r4data, Repeated<double>{v}, n);
    } else if (a.bitpix == Fits::R8) {
        flatMask<Cond>(m, a.r8data, Repeated<double>{v}, n);
    } else {
        a.withValueReader([&](auto read) {
            for (txint64 i = 0; i < n; ++i) m[i] = cond(read(i), v);
        });
    }
    return true;
}

// The result may be an operand: the mask is then built aside and copied.
template <typename Cond> bool twoArrays(Fits &result, const Fits &a, const Fits &b) {
    if (&result != &a && &result != &b) return buildTwoArrays<Cond>(result, a, b);
    Fits mask;
    return buildTwoArrays<Cond>(mask, a, b) && result.copy(mask);
}

template <typename Cond> bool withNumber(Fits &result, const Fits &a, double v) {
    if (&result != &a) return buildWithNumber<Cond>(result, a, v);
    Fits mask;
    return buildWithNumber<Cond>(mask, a, v) && result.copy(mask);
}

} // namespace

bool Fits::compareGT(Fits &result, const Fits &a, const Fits &b) {
    return twoArrays<Greater>(result, a, b);
}
bool Fits::compareGE(Fits &result, const Fits &a, const Fits &b) {
    return twoArrays<GreaterEqual>(result, a, b);
}
bool Fits::compareLT(Fits &result, const Fits &a, const Fits &b) {
    return twoArrays<Less>(result, a, b);
}
bool Fits::compareLE(Fits &result, const Fits &a, const Fits &b) {
    return twoArrays<LessEqual>(result, a, b);
}
bool Fits::compareNE(Fits &result, const Fits &a, const Fits &b) {
    return twoArrays<NotEqual>(result, a, b);
}
bool Fits::compareEQ(Fits &result, const Fits &a, const Fits &b) {
    return twoArrays<Equal>(result, a, b);
}
bool Fits::compareScalarGT(Fits &result, const Fits &a, double v) {
    return withNumber<Greater>(result, a, v);
}
bool Fits::compareScalarGE(Fits &result, const Fits &a, double v) {
    return withNumber<GreaterEqual>(result, a, v);
}
bool Fits::compareScalarLT(Fits &result, const Fits &a, double v) {
    return withNumber<Less>(result, a, v);
}
bool Fits::compareScalarLE(Fits &result, const Fits &a, double v) {
    return withNumber<LessEqual>(result, a, v);
}
bool Fits::compareScalarNE(Fits &result, const Fits &a, double v) {
    return withNumber<NotEqual>(result, a, v);
}
bool Fits::compareScalarEQ(Fits &result, const Fits &a, double v) {
    return withNumber<Equal>(result, a, v);
}
bool Fits::logicalAnd(Fits &result, const Fits &a, const Fits &b) {
    return twoArrays<BothNonZero>(result, a, b);
}
bool Fits::logicalOr(Fits &result, const Fits &a, const Fits &b) {
    return twoArrays<EitherNonZero>(result, a, b);
}
