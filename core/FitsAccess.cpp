// Element access and whole-array helpers of Fits: storing single values,
// clipping, reciprocal, filling, the single-precision copy and the index
// order that sorts an array.
#include "Fits.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "txNumeric.h"
#include "txOutput.h"

namespace {

// (value - bzero) / bscale truncated to 64 bits, low bits kept: the
// conversion that setType applies to integer targets.
inline int64_t storedInteger(double value, double bscale, double bzero) {
    return truncToInt64((value - bzero) / bscale);
}

template <typename T> void clipLimits(T *d, txint64 n, double low, double high) {
    const T lo = static_cast<T>(low), hi = static_cast<T>(high);
    if (low < high) {
        for (txint64 i = 0; i < n; ++i) {
            const double v = d[i];
            if (v > high)
                d[i] = hi;
            else if (v < low)
                d[i] = lo;
        }
    } else {
        for (txint64 i = 0; i < n; ++i)
            if (static_cast<double>(d[i]) < low) d[i] = lo;
    }
}

template <typename T> void clipBand(T *d, txint64 n, double lo, double hi, double value) {
    const T out = static_cast<T>(value);
    for (txint64 i = 0; i < n; ++i) {
        const double v = d[i];
        if (v >= lo && v <= hi) d[i] = out;
    }
}

template <typename T> void fillValues(float *out, const T *in, txint64 n, double s, double z) {
    for (txint64 i = 0; i < n; ++i) out[i] = static_cast<float>(in[i] * s + z);
}

// ---- Sort order ---------------------------------------------------------------
//
// The indices are ordered by an LSD radix sort on keys whose unsigned order
// is the numeric order of the values: stable, NaN after everything, -0 and
// +0 equal. R4 data give 32-bit keys (a float and its widened double order
// alike), all other types 64-bit keys of the double value.

inline uint64_t orderKey(double v) {
    if (std::isnan(v)) return UINT64_MAX;
    if (v == 0.0) v = 0.0; // -0 sorts with +0
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return (u & (uint64_t(1) << 63)) ? ~u : u | (uint64_t(1) << 63);
}

inline uint32_t orderKey(float v) {
    if (std::isnan(v)) return UINT32_MAX;
    if (v == 0.0f) v = 0.0f;
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return (u & (uint32_t(1) << 31)) ? ~u : u | (uint32_t(1) << 31);
}

constexpr int kDigitBits = 11;
constexpr int kBuckets = 1 << kDigitBits;

// Sorts idx (n entries) by keys, both permuted together; keys2 and idx2 are
// scratch of the same size. Returns the arrays that hold the result.
template <typename K>
uint32_t *radixSort(K *keys, uint32_t *idx, K *keys2, uint32_t *idx2, txint64 n) {
    constexpr int digits = (int(sizeof(K)) * 8 + kDigitBits - 1) / kDigitBits;
    std::vector<txint64> counts(size_t(digits) * kBuckets, 0);
    for (txint64 i = 0; i < n; ++i) {
        const K k = keys[i];
        for (int d = 0; d < digits; ++d)
            ++counts[size_t(d) * kBuckets + ((k >> (d * kDigitBits)) & (kBuckets - 1))];
    }
    for (int d = 0; d < digits; ++d) {
        txint64 *c = &counts[size_t(d) * kBuckets];
        // A digit shared by every key leaves the order as it is.
        bool trivial = false;
        for (int b = 0; b < kBuckets; ++b)
            if (c[b] == n) trivial = true;
        if (trivial) continue;
        txint64 pos = 0;
        for (int b = 0; b < kBuckets; ++b) {
            const txint64 cnt = c[b];
            c[b] = pos;
            pos += cnt;
        }
        const int shift = d * kDigitBits;
        for (txint64 i = 0; i < n; ++i) {
            const K k = keys[i];
            const txint64 p = c[(k >> shift) & (kBuckets - 1)]++;
            keys2[p] = k;
            idx2[p] = idx[i];
        }
        std::swap(keys, keys2);
        std::swap(idx, idx2);
    }
    return idx;
}

template <typename K, typename MakeKey>
bool sortedOrder(const Fits &source, Fits &result, MakeKey makeKey) {
    const txint64 n = source.elementCount;
    // Scratch in Fits blocks: large ones are huge-page mappings, whose
    // first touch costs far less than that of fresh small pages.
    Fits keyBlock, scratchBlock;
    const txint64 keyBytes = std::max<txint64>(n, 1) * txint64(sizeof(K));
    if (!keyBlock.allocateMemory(2 * keyBytes)) return false;
    K *keys = static_cast<K *>(keyBlock.dataBuffer);
    K *keys2 = reinterpret_cast<K *>(static_cast<char *>(keyBlock.dataBuffer) + keyBytes);
    for (txint64 i = 0; i < n; ++i) keys[i] = makeKey(i);
    // The keys are taken before the result is made: result may be source.
    if (!scratchBlock.allocateMemory(std::max<txint64>(n, 1) * 4)) return false;
    if (!result.create(n, 1, Fits::I4)) return false;
    uint32_t *idx = reinterpret_cast<uint32_t *>(result.i4data);
    uint32_t *idx2 = static_cast<uint32_t *>(scratchBlock.dataBuffer);
    for (txint64 i = 0; i < n; ++i) idx[i] = uint32_t(i);
    const uint32_t *sorted = radixSort(keys, idx, keys2, idx2, n);
    for (txint64 i = 0; i < n; ++i) result.i4data[i] = int32_t(sorted[i] + 1);
    return true;
}

} // namespace

bool Fits::setValue(double value, int x, int y, int z) {
    if (x < 1 || y < 1 || z < 1 || x > naxis[1] || y > axisLength(2) || z > axisLength(3))
        return false;
    const txint64 i = pixelIndex1(x, y, z);
    switch (bitpix) {
    case I1:
        i1data[i] =
            static_cast<uint8_t>(static_cast<uint64_t>(storedInteger(value, bscale, bzero)));
        break;
    case I2:
        i2data[i] = static_cast<int16_t>(
            static_cast<uint16_t>(static_cast<uint64_t>(storedInteger(value, bscale, bzero))));
        break;
    case I4:
        i4data[i] = static_cast<int32_t>(
            static_cast<uint32_t>(static_cast<uint64_t>(storedInteger(value, bscale, bzero))));
        break;
    case R4:
        r4data[i] = static_cast<float>(value);
        break;
    case R8:
        r8data[i] = value;
        break;
    case C16:
        r8data[2 * i] = value;
        r8data[2 * i + 1] = 0.0;
        break;
    default:
        return false;
    }
    return true;
}

bool Fits::clip(double low, double high) {
    if (!makeRealInPlace()) return false;
    if (low == high) return true;
    if (bitpix == R4)
        clipLimits(r4data, elementCount, low, high);
    else if (bitpix == R8)
        clipLimits(r8data, elementCount, low, high);
    return true;
}

bool Fits::clip(double low, double high, double value) {
    if (!makeRealInPlace()) return false;
    if (low == high) return true;
    const double lo = std::min(low, high), hi = std::max(low, high);
    if (bitpix == R4)
        clipBand(r4data, elementCount, lo, hi, value);
    else if (bitpix == R8)
        clipBand(r8data, elementCount, lo, hi, value);
    return true;
}

Fits &Fits::reciprocal() {
    if (!makeRealInPlace()) return *this;
    const txint64 n = elementCount;
    switch (bitpix) {
    case R4:
        for (txint64 i = 0; i < n; ++i) {
            const float v = r4data[i];
            r4data[i] = std::fabs(static_cast<double>(v)) < 1e-30 ? blankValue : 1.0f / v;
        }
        break;
    case R8:
        for (txint64 i = 0; i < n; ++i) {
            const double v = r8data[i];
            r8data[i] = std::fabs(v) < 1e-30 ? blankValue : 1.0 / v;
        }
        break;
    case C16: {
        const gsl_complex one = complexRect(1.0, 0.0);
        for (txint64 i = 0; i < n; ++i) {
            const double re = r8data[2 * i], im = r8data[2 * i + 1];
            if (std::fabs(re) < 1e-30 && std::fabs(im) < 1e-30) {
                r8data[2 * i] = blankValue;
                r8data[2 * i + 1] = blankValue;
            } else {
                const gsl_complex q = complexDiv(one, complexRect(re, im));
                r8data[2 * i] = GSL_REAL(q);
                r8data[2 * i + 1] = GSL_IMAG(q);
            }
        }
        break;
    }
    }
    return *this;
}

bool Fits::fill(double v) {
    if (bitpix == C16 && !setType(R8)) return false;
    const txint64 n = elementCount;
    if (isIntegerType()) {
        if (n > 0) std::memset(dataBuffer, 0, static_cast<size_t>(n) * bytesPerPixel);
        bscale = 1.0;
        bzero = v;
        return true;
    }
    if (bitpix == R4) {
        const float f = static_cast<float>(v);
        for (txint64 i = 0; i < n; ++i) r4data[i] = f;
    } else if (bitpix == R8) {
        for (txint64 i = 0; i < n; ++i) r8data[i] = v;
    }
    bscale = 1.0;
    bzero = 0.0;
    return true;
}

float *Fits::floatArray() const {
    if (bitpix == R4) return r4data;
    const txint64 n = elementCount;
    float *out = static_cast<float *>(
        std::malloc(static_cast<size_t>(std::max<txint64>(n, 1)) * sizeof(float)));
    if (!out) return nullptr;
    switch (bitpix) {
    case I1:
        fillValues(out, i1data, n, bscale, bzero);
        break;
    case I2:
        fillValues(out, i2data, n, bscale, bzero);
        break;
    case I4:
        fillValues(out, i4data, n, bscale, bzero);
        break;
    case R8:
        fillValues(out, r8data, n, 1.0, 0.0);
        break;
    case C16:
        for (txint64 i = 0; i < n; ++i) out[i] = static_cast<float>(cdata[i].abs());
        break;
    }
    return out;
}

bool sortIndex(Fits &result, const Fits &source, bool descending) {
    if (source.elementCount > INT32_MAX) {
        tx_output("sortIndex: too many elements (%lld)\n",
                  static_cast<long long>(source.elementCount));
        return false;
    }
    bool ok = false;
    const double s = source.bscale, z = source.bzero;
    switch (source.bitpix) {
    case Fits::R4:
        ok = sortedOrder<uint32_t>(source, result,
                                   [&](txint64 i) { return orderKey(source.r4data[i]); });
        break;
    case Fits::R8:
        ok = sortedOrder<uint64_t>(source, result,
                                   [&](txint64 i) { return orderKey(source.r8data[i]); });
        break;
    case Fits::C16:
        ok = sortedOrder<uint64_t>(source, result,
                                   [&](txint64 i) { return orderKey(source.r8data[2 * i]); });
        break;
    case Fits::I1:
        ok = sortedOrder<uint64_t>(source, result,
                                   [&](txint64 i) { return orderKey(source.i1data[i] * s + z); });
        break;
    case Fits::I2:
        ok = sortedOrder<uint64_t>(source, result,
                                   [&](txint64 i) { return orderKey(source.i2data[i] * s + z); });
        break;
    case Fits::I4:
        ok = sortedOrder<uint64_t>(source, result,
                                   [&](txint64 i) { return orderKey(source.i4data[i] * s + z); });
        break;
    }
    if (!ok) return false;
    // Descending is the ascending order reversed, as a flip of the one axis
    // gives it. Done here rather than through Fits::flip: that lives in the
    // processing library, and a call from here would make every program's
    // link depend on the order of the two libraries (the linker drops a
    // library that no earlier object needs).
    if (descending) std::reverse(result.i4data, result.i4data + result.elementCount);
    return true;
}
