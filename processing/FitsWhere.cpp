// Index lists from masks and conditions, reading through positions,
// extreme elements, slices, and intersection and union of index lists.
//
// Index lists are one-axis I4 arrays of 1-based flat indices in storage
// order. The list builders count first and then create the list at its
// final length, so no list is built long and shrunk afterwards.
#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fits.h"
#include "txOutput.h"

namespace {

// An I4 list holds indices up to INT32_MAX only.
bool indexable(const Fits &source, const char *member) {
    if (source.elementCount <= INT32_MAX) return true;
    tx_named(member, "too many elements for an index list\n");
    return false;
}

// Calls f(test), test(i) telling whether element i's value satisfies
// keep. Unscaled integer types are tested on their stored values and the
// floating-point types on their own views, so the loops stay narrow.
template <typename Keep, typename F> void withTest(const Fits &s, Keep keep, F &&f) {
    const bool unscaled = s.bscale == 1.0 && s.bzero == 0.0;
    switch (s.bitpix) {
    case Fits::I1:
        if (unscaled) return f([p = s.i1data, keep](txint64 i) { return keep(p[i]); });
        break;
    case Fits::I2:
        if (unscaled) return f([p = s.i2data, keep](txint64 i) { return keep(p[i]); });
        break;
    case Fits::I4:
        if (unscaled) return f([p = s.i4data, keep](txint64 i) { return keep(p[i]); });
        break;
    case Fits::R4:
        return f([p = s.r4data, keep](txint64 i) { return keep(p[i]); });
    case Fits::R8:
        return f([p = s.r8data, keep](txint64 i) { return keep(p[i]); });
    }
    s.withValueReader([&](auto read) { f([read, keep](txint64 i) { return keep(read(i)); }); });
}

// Number of elements for which keep(value) holds, then the list of their
// 1-based indices in `out`, which must not be the source; -1 when the list
// cannot be made.
template <typename Keep> txint64 listMatching(Fits &out, const Fits &source, Keep keep) {
    const txint64 n = source.elementCount;
    txint64 count = -1;
    withTest(source, keep, [&](auto test) {
        // Counted in blocks of a fixed length, which the compiler vectorises.
        constexpr txint64 block = 256;
        txint64 c = 0, i = 0;
        for (; i + block <= n; i += block) {
            int inBlock = 0;
            for (txint64 j = 0; j < block; ++j) inBlock += test(i + j) ? 1 : 0;
            c += inBlock;
        }
        for (; i < n; ++i) c += test(i) ? 1 : 0;
        if (!out.create(c, 1, Fits::I4)) return;
        count = c;
        // Branch-free: the slot is written every time and kept only when the
        // element matches; the loop ends with the last match, so no write
        // leaves the list.
        int32_t *list = out.i4data;
        txint64 k = 0;
        for (i = 0; i < n && k < c; ++i) {
            list[k] = static_cast<int32_t>(i + 1);
            k += test(i) ? 1 : 0;
        }
    });
    return count;
}

// For each pattern of 8 bits, the positions of its set bits in ascending
// order as 32-bit offsets (the remaining entries are not used), and their
// count.
struct BitPositions {
    alignas(16) int32_t at[256][8];
    uint8_t count[256];
    constexpr BitPositions() : at(), count() {
        for (int bits = 0; bits < 256; ++bits) {
            int c = 0;
            for (int j = 0; j < 8; ++j)
                if (bits & (1 << j)) at[bits][c++] = j;
            count[bits] = static_cast<uint8_t>(c);
        }
    }
};
constexpr BitPositions bitPositions;

// listMatching for an unscaled I1 mask (what the comparisons make), sixteen
// mask bytes at a time without a branch on the data: the bytes' non-zero
// pattern picks, per eight bytes, the offsets of the set ones from a table;
// all eight slots are written from k (their base index added) and k moves
// on by the count, so the list fills in order.
txint64 listNonZeroBytes(Fits &out, const uint8_t *m, txint64 n) {
    constexpr txint64 block = 256;
    txint64 c = 0, i = 0;
    for (; i + block <= n; i += block) {
        int inBlock = 0;
        for (txint64 j = 0; j < block; ++j) inBlock += m[i + j] != 0 ? 1 : 0;
        c += inBlock;
    }
    for (; i < n; ++i) c += m[i] != 0 ? 1 : 0;
    if (!out.create(c, 1, Fits::I4)) return -1;
    int32_t *list = out.i4data;
    txint64 k = 0;
    const __m128i zero = _mm_setzero_si128();
    // Each group of sixteen writes at most sixteen slots from k, all below c.
    for (i = 0; i + 16 <= n && k + 16 <= c; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m + i));
        const unsigned set = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero))) & 0xffffu;
        for (int half = 0; half < 2; ++half) {
            const unsigned bits = (set >> (8 * half)) & 0xffu;
            const __m128i base = _mm_set1_epi32(static_cast<int32_t>(i + 1 + 8 * half));
            const __m128i *at = reinterpret_cast<const __m128i *>(bitPositions.at[bits]);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(list + k), _mm_add_epi32(_mm_load_si128(at), base));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(list + k + 4), _mm_add_epi32(_mm_load_si128(at + 1), base));
            k += bitPositions.count[bits];
        }
    }
    for (; i < n && k < c; ++i) {
        list[k] = static_cast<int32_t>(i + 1);
        k += m[i] != 0 ? 1 : 0;
    }
    return c;
}

// listMatching into result, built aside when result is the source.
template <typename Keep> txint64 listInto(Fits &result, const Fits &source, Keep keep) {
    if (&result != &source) return listMatching(result, source, keep);
    Fits list;
    const txint64 count = listMatching(list, source, keep);
    if (count < 0 || !result.copy(list)) return -1;
    return count;
}

template <typename Better> txint64 extremeIndex(const Fits &a, double &value, Better better) {
    txint64 best = 0;
    double bestValue = 0.0;
    const txint64 n = a.elementCount;
    a.withValueReader([&](auto read) {
        if (n == 0) return;
        bestValue = read(0);
        for (txint64 i = 1; i < n; ++i) {
            const double v = read(i);
            if (better(v, bestValue)) {
                bestValue = v;
                best = i;
            }
        }
    });
    value = bestValue;
    return best;
}

// The values of an I4 list as index lists carry them (physical values,
// truncated to int32 as setType stores them).
std::vector<int32_t> listValues(const Fits &a) {
    std::vector<int32_t> v(static_cast<size_t>(a.elementCount));
    if (a.bscale == 1.0 && a.bzero == 0.0) {
        if (!v.empty()) std::memcpy(v.data(), a.i4data, v.size() * sizeof(int32_t));
        return v;
    }
    for (size_t i = 0; i < v.size(); ++i) {
        const double x = a.i4data[i] * a.bscale + a.bzero;
        v[i] = x > -2147483649.0 && x < 2147483648.0 ? static_cast<int32_t>(x) : INT32_MIN;
    }
    return v;
}

// a := the list (one axis, I4, fresh header).
bool storeList(Fits &a, const std::vector<int32_t> &v) {
    if (!a.create(static_cast<txint64>(v.size()), 1, Fits::I4)) return false;
    if (!v.empty()) std::memcpy(a.i4data, v.data(), v.size() * sizeof(int32_t));
    return true;
}

} // namespace

int Fits::where(Fits &result, const Fits &mask) {
    if (!indexable(mask, "where")) return 0;
    const bool bytes = mask.bitpix == I1 && mask.bscale == 1.0 && mask.bzero == 0.0;
    const txint64 count = bytes && &result != &mask
                              ? listNonZeroBytes(result, mask.i1data, mask.elementCount)
                              : listInto(result, mask, [](auto v) { return v != 0; });
    return count < 0 ? 0 : static_cast<int>(count);
}

Fits::CompareOp Fits::parseCompareOp(const char *text) {
    if (!text) return CompareInvalid;
    const size_t length = std::strlen(text);
    if (length == 2) {
        switch (text[0]) {
        case '=':
            return CompareEQ;
        case '!':
            return CompareNE;
        case '<':
            return CompareLE;
        case '>':
            return CompareGE;
        default:
            return CompareInvalid;
        }
    }
    if (text[0] == '<') return CompareLT;
    if (text[0] == '>') return CompareGT;
    return CompareInvalid;
}

int Fits::whereCompare(Fits &result, const Fits &source, const char *op, double value) {
    const CompareOp code = parseCompareOp(op);
    if (code == CompareInvalid) return 0;
    if (!indexable(source, "whereCompare")) return 0;
    const double c = value;
    txint64 count = -1;
    switch (code) {
    case CompareEQ:
        count = listInto(result, source, [c](double v) { return v == c; });
        break;
    case CompareNE:
        count = listInto(result, source, [c](double v) { return v != c; });
        break;
    case CompareLT:
        count = listInto(result, source, [c](double v) { return v < c; });
        break;
    case CompareGT:
        count = listInto(result, source, [c](double v) { return v > c; });
        break;
    case CompareLE:
        count = listInto(result, source, [c](double v) { return v <= c; });
        break;
    case CompareGE:
        count = listInto(result, source, [c](double v) { return v >= c; });
        break;
    case CompareInvalid:
        break;
    }
    if (count < 0) return 0;
    if (count == 0) {
        // Nothing matched: a list of one 0.
        if (!result.create(1, 1, I4)) return 0;
    }
    return static_cast<int>(count);
}

txint64 Fits::gatherValues(Fits &result, const Fits &source, const Fits &positions) {
    if (positions.bitpix != I4) return 0;
    const txint64 n = positions.elementCount;
    Fits aside;
    const bool alias = &result == &source || &result == &positions;
    Fits &out = alias ? aside : result;
    if (!out.create(n, 1, R8)) return 0;
    double *d = out.r8data;
    const int32_t *p = positions.i4data;
    const txint64 limit = source.elementCount;
    source.withValueReader([&](auto read) {
        for (txint64 i = 0; i < n; ++i) d[i] = p[i] >= 0 && p[i] < limit ? read(p[i]) : 0.0;
    });
    if (alias && !result.copy(aside)) return 0;
    return n > 0 ? n : 1;
}

txint64 Fits::indexOfMax(double &value) const {
    return extremeIndex(*this, value, [](double v, double best) { return v > best; });
}

txint64 Fits::indexOfMin(double &value) const {
    return extremeIndex(*this, value, [](double v, double best) { return v < best; });
}

bool Fits::extractSlice(Fits &result, txint64 first, txint64 last) const {
    if (first < 0 || first > last || last >= elementCount) return false;
    if (bitpix != I1 && bitpix != I2 && bitpix != I4 && bitpix != R4 && bitpix != R8 &&
        bitpix != C16)
        return false;
    const txint64 n = last - first + 1;
    const size_t width = static_cast<size_t>(bytesPerPixel);
    Fits aside;
    Fits &out = &result == this ? aside : result;
    if (!out.create(n, 1, bitpix)) return false;
    std::memcpy(out.dataBuffer, static_cast<const char *>(dataBuffer) + first * width,
                static_cast<size_t>(n) * width);
    return &out == &result || result.copy(aside);
}

bool Fits::intersectIndices(Fits &a, const Fits &b) {
    if (a.bitpix != I4 || b.bitpix != I4) return false;
    const std::vector<int32_t> av = listValues(a);
    std::vector<int32_t> bv = listValues(b);
    std::sort(bv.begin(), bv.end());
    std::vector<int32_t> kept;
    for (int32_t v : av) {
        const auto range = std::equal_range(bv.begin(), bv.end(), v);
        kept.insert(kept.end(), static_cast<size_t>(range.second - range.first), v);
    }
    return storeList(a, kept);
}

bool Fits::uniteIndices(Fits &a, const Fits &b) {
    if (a.bitpix != I4 || b.bitpix != I4) return false;
    std::vector<int32_t> work = listValues(a);
    std::vector<int32_t> sortedA = work;
    std::sort(sortedA.begin(), sortedA.end());
    for (int32_t v : listValues(b))
        if (!std::binary_search(sortedA.begin(), sortedA.end(), v)) work.push_back(v);
    // Ordered as sortIndex orders them (single-precision keys, stable).
    Fits list, order;
    if (!storeList(list, work) || !sortIndex(order, list, false)) return false;
    std::vector<int32_t> sorted(work.size());
    for (size_t i = 0; i < work.size(); ++i)
        sorted[i] = work[static_cast<size_t>(order.i4data[i] - 1)];
    return storeList(a, sorted);
}
