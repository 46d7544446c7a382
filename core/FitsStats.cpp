// Statistics of Fits arrays: extremes, sums, means, order statistics,
// variances and deviations, normalisation, 8-bit display scaling and
// histograms.
//
// Summaries use the finite fall-back: the plain computation over all
// elements first, the finite elements only when its result is not finite,
// and 0 when that is still not finite. Clean data cost one pass.
#include "Fits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "blockPool.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

inline bool isFinite(double v) { return std::isfinite(v); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Keeps every element.
struct All {
    bool operator()(double) const { return true; }
};
// Keeps the elements whose value differs from x.
struct Differs {
    double x;
    bool operator()(double v) const { return v != x; }
};

// Running extreme with the finite fall-back; the running value starts at
// the first element that `keep` accepts.
template <bool IsMax, typename Keep> double extremeOf(const Fits &a, bool finiteOnly, Keep keep) {
    bool have = false;
    double m = 0.0;
    if (!finiteOnly) {
        a.forEachValue([&](double v) {
            if (!keep(v)) return;
            if (!have) {
                m = v;
                have = true;
            } else if (IsMax ? v > m : v < m) {
                m = v;
            }
        });
        if (!have) return 0.0;
        if (isFinite(m)) return m;
    }
    have = false;
    a.forEachValue([&](double v) {
        if (!keep(v)) return;
        if (!have) {
            m = v;
            have = true;
        } else if (isFinite(v) && (!isFinite(m) || (IsMax ? m < v : m > v))) {
            m = v;
        }
    });
    return have && isFinite(m) ? m : 0.0;
}

// Smallest and largest finite value; false when there is none.
template <typename Keep> bool finiteRange(const Fits &a, double &lo, double &hi, Keep keep) {
    double mn = kInf, mx = -kInf;
    bool any = false;
    a.forEachValue([&](double v) {
        if (!isFinite(v) || !keep(v)) return;
        any = true;
        if (v < mn) mn = v;
        if (v > mx) mx = v;
    });
    lo = mn;
    hi = mx;
    return any;
}

// ---- Sums -------------------------------------------------------------------

struct Sum {
    double sum = 0.0;
    txint64 count = 0;
};

// Sum of the stored values of an integer array, exact in 64 bits.
template <typename T> int64_t storedSum(const T *d, txint64 n) {
    int64_t s = 0;
    for (txint64 i = 0; i < n; ++i) s += d[i];
    return s;
}

// count * bzero + bscale * (sum of stored values) of an integer array.
double integerSum(const Fits &a) {
    int64_t s = 0;
    switch (a.bitpix) {
    case Fits::I1:
        s = storedSum(a.i1data, a.elementCount);
        break;
    case Fits::I2:
        s = storedSum(a.i2data, a.elementCount);
        break;
    case Fits::I4:
        s = storedSum(a.i4data, a.elementCount);
        break;
    }
    return static_cast<double>(a.elementCount) * a.bzero + a.bscale * static_cast<double>(s);
}

// Sum over the elements that `keep` accepts: all of them, or the finite ones
// with `finite`.
template <typename Keep> Sum sumOf(const Fits &a, bool finite, Keep keep) {
    Sum r;
    a.forEachValue([&](double v) {
        if (!keep(v) || (finite && !isFinite(v))) return;
        r.sum += v;
        ++r.count;
    });
    return r;
}

// The sum of every element, or of the finite ones, of an integer or C16
// array (float data go through finiteStats).
Sum sumAll(const Fits &a, bool finite) {
    if (a.isIntegerType() && !finite) return Sum{integerSum(a), a.elementCount};
    return sumOf(a, finite, All());
}

// Total or average with the finite fall-back.
template <typename Keep, typename Value>
double withFallback(bool finiteOnly, Keep sumFor, Value valueOf) {
    if (!finiteOnly) {
        const double v = valueOf(sumFor(false));
        if (isFinite(v)) return v;
    }
    const double v = valueOf(sumFor(true));
    return isFinite(v) ? v : 0.0;
}

// ---- Statistics in one pass -------------------------------------------------

struct Stats {
    double mn, mx, sum;
    txint64 count;
};

// Plain pass: min and max start at element 0 and follow plain comparisons.
template <typename T> Stats plainStats(const T *d, txint64 n) {
    double mn[4], mx[4], s[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) mn[k] = mx[k] = d[0];
    txint64 i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int k = 0; k < 4; ++k) {
            const double v = d[i + k];
            mn[k] = v < mn[k] ? v : mn[k];
            mx[k] = v > mx[k] ? v : mx[k];
            s[k] += v;
        }
    }
    for (; i < n; ++i) {
        const double v = d[i];
        mn[0] = v < mn[0] ? v : mn[0];
        mx[0] = v > mx[0] ? v : mx[0];
        s[0] += v;
    }
    Stats r{mn[0], mx[0], (s[0] + s[1]) + (s[2] + s[3]), n};
    for (int k = 1; k < 4; ++k) {
        r.mn = mn[k] < r.mn ? mn[k] : r.mn;
        r.mx = mx[k] > r.mx ? mx[k] : r.mx;
    }
    return r;
}

// Finite pass over float data: min and max of the finite elements (element
// 0 when there is none), their sum in double precision and their count.
//
// For float data this one pass also gives the plain computation: the plain
// sum is finite exactly when every element is finite (a float sum in double
// cannot overflow; R8 sums that do overflow fail both ways alike), and then
// plain and finite results are the same, summed in the same order.
//
// Min and max are taken with plain comparisons, which never take a NaN;
// only when an infinity comes out is the range taken again over the finite
// elements. Partial sums run in independent lanes.
template <typename T> void finiteRangeScalar(const T *d, txint64 n, double &mn, double &mx) {
    mn = kInf;
    mx = -kInf;
    for (txint64 i = 0; i < n; ++i) {
        const double v = d[i];
        if (!std::isfinite(v)) continue;
        mn = v < mn ? v : mn;
        mx = v > mx ? v : mx;
    }
}

template <bool kRange = true, typename T>
void finiteTail(const T *d, txint64 begin, txint64 n, Stats &r) {
    for (txint64 i = begin; i < n; ++i) {
        const double v = d[i];
        if (!std::isfinite(v)) continue;
        if constexpr (kRange) {
            r.mn = v < r.mn ? v : r.mn;
            r.mx = v > r.mx ? v : r.mx;
            ++r.count;
        }
        r.sum += v;
    }
}

// Elements per block whose lane counts stay within 32 bits.
constexpr txint64 kCountBlock = txint64(1) << 30;

// With kSum false the sum is not kept (not to be used): the range and
// count alone take about a third of the time of the pass with the sum.
// With kRange false only the sum is kept (range and count are not to be
// used), added up exactly as the full pass adds it.
#if defined(__SSE2__)
template <bool kSum = true, bool kRange = true> Stats finitePass(const float *d, txint64 n) {
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 mn0 = inf, mn1 = inf, mx0 = _mm_sub_ps(_mm_setzero_ps(), inf), mx1 = mx0;
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    txint64 count = 0, i = 0;
    while (i + 8 <= n) {
        const txint64 end = std::min(n - 7, i + kCountBlock);
        __m128i c0 = _mm_setzero_si128(), c1 = c0;
        for (; i < end; i += 8) {
            const __m128 a = _mm_loadu_ps(d + i), b = _mm_loadu_ps(d + i + 4);
            const __m128 fa = _mm_cmplt_ps(_mm_and_ps(a, absMask), inf);
            const __m128 fb = _mm_cmplt_ps(_mm_and_ps(b, absMask), inf);
            if constexpr (kRange) {
                mn0 = _mm_min_ps(a, mn0); // the second operand wins over NaN
                mn1 = _mm_min_ps(b, mn1);
                mx0 = _mm_max_ps(a, mx0);
                mx1 = _mm_max_ps(b, mx1);
            }
            if constexpr (kSum) {
                const __m128 za = _mm_and_ps(a, fa), zb = _mm_and_ps(b, fb);
                s0 = _mm_add_pd(s0, _mm_cvtps_pd(za));
                s1 = _mm_add_pd(s1, _mm_cvtps_pd(_mm_movehl_ps(za, za)));
                s2 = _mm_add_pd(s2, _mm_cvtps_pd(zb));
                s3 = _mm_add_pd(s3, _mm_cvtps_pd(_mm_movehl_ps(zb, zb)));
            }
            if constexpr (kRange) {
                c0 = _mm_sub_epi32(c0, _mm_castps_si128(fa));
                c1 = _mm_sub_epi32(c1, _mm_castps_si128(fb));
            }
        }
        alignas(16) int32_t c[8];
        _mm_store_si128(reinterpret_cast<__m128i *>(c), c0);
        _mm_store_si128(reinterpret_cast<__m128i *>(c + 4), c1);
        for (int k = 0; k < 8; ++k) count += static_cast<uint32_t>(c[k]);
    }
    alignas(16) float lo[8], hi[8];
    alignas(16) double sums[8];
    _mm_store_ps(lo, mn0);
    _mm_store_ps(lo + 4, mn1);
    _mm_store_ps(hi, mx0);
    _mm_store_ps(hi + 4, mx1);
    _mm_store_pd(sums, s0);
    _mm_store_pd(sums + 2, s1);
    _mm_store_pd(sums + 4, s2);
    _mm_store_pd(sums + 6, s3);
    Stats r{kInf, -kInf,
            ((sums[0] + sums[1]) + (sums[2] + sums[3])) +
                ((sums[4] + sums[5]) + (sums[6] + sums[7])),
            count};
    if constexpr (kRange) {
        for (int k = 0; k < 8; ++k) {
            r.mn = std::min<double>(r.mn, lo[k]);
            r.mx = std::max<double>(r.mx, hi[k]);
        }
        if (r.mn == -kInf || r.mx == kInf) finiteRangeScalar(d, i, r.mn, r.mx);
    }
    finiteTail<kRange>(d, i, n, r);
    return r;
}

template <bool kSum = true, bool kRange = true> Stats finitePass(const double *d, txint64 n) {
    const __m128d inf = _mm_set1_pd(kInf);
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    __m128d mn0 = inf, mn1 = inf, mx0 = _mm_sub_pd(_mm_setzero_pd(), inf), mx1 = mx0;
    __m128d s0 = _mm_setzero_pd(), s1 = s0;
    __m128i c0 = _mm_setzero_si128(), c1 = c0;
    txint64 i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128d a = _mm_loadu_pd(d + i), b = _mm_loadu_pd(d + i + 2);
        const __m128d fa = _mm_cmplt_pd(_mm_and_pd(a, absMask), inf);
        const __m128d fb = _mm_cmplt_pd(_mm_and_pd(b, absMask), inf);
        if constexpr (kRange) {
            mn0 = _mm_min_pd(a, mn0);
            mn1 = _mm_min_pd(b, mn1);
            mx0 = _mm_max_pd(a, mx0);
            mx1 = _mm_max_pd(b, mx1);
            c0 = _mm_sub_epi64(c0, _mm_castpd_si128(fa));
            c1 = _mm_sub_epi64(c1, _mm_castpd_si128(fb));
        }
        if constexpr (kSum) {
            s0 = _mm_add_pd(s0, _mm_and_pd(a, fa));
            s1 = _mm_add_pd(s1, _mm_and_pd(b, fb));
        }
    }
    alignas(16) double lo[4], hi[4], sums[4];
    alignas(16) int64_t c[4];
    _mm_store_pd(lo, mn0);
    _mm_store_pd(lo + 2, mn1);
    _mm_store_pd(hi, mx0);
    _mm_store_pd(hi + 2, mx1);
    _mm_store_pd(sums, s0);
    _mm_store_pd(sums + 2, s1);
    _mm_store_si128(reinterpret_cast<__m128i *>(c), c0);
    _mm_store_si128(reinterpret_cast<__m128i *>(c + 2), c1);
    Stats r{kInf, -kInf, (sums[0] + sums[1]) + (sums[2] + sums[3]), c[0] + c[1] + c[2] + c[3]};
    if constexpr (kRange) {
        for (int k = 0; k < 4; ++k) {
            r.mn = std::min(r.mn, lo[k]);
            r.mx = std::max(r.mx, hi[k]);
        }
        if (r.mn == -kInf || r.mx == kInf) finiteRangeScalar(d, i, r.mn, r.mx);
    }
    finiteTail<kRange>(d, i, n, r);
    return r;
}
#else
template <bool kSum = true, bool kRange = true, typename T>
Stats finitePass(const T *d, txint64 n) {
    Stats r{kInf, -kInf, 0.0, 0};
    finiteTail<kRange>(d, 0, n, r);
    return r;
}
#endif

// The finite pass of R4 or R8 data, with element 0 as min and max when no
// element is finite.
Stats floatStats(const Fits &a) {
    Stats r = a.bitpix == Fits::R4 ? finitePass(a.r4data, a.elementCount)
                                   : finitePass(a.r8data, a.elementCount);
    if (r.count == 0) r.mn = r.mx = a.valueAt(0);
    return r;
}

// The sum of floatStats alone (total asks for nothing else).
double floatSum(const Fits &a) {
    return a.bitpix == Fits::R4 ? finitePass<true, false>(a.r4data, a.elementCount).sum
                                : finitePass<true, false>(a.r8data, a.elementCount).sum;
}

// floatStats for the range and count alone; its sum is not to be used.
Stats floatRange(const Fits &a) {
    return a.bitpix == Fits::R4 ? finitePass<false>(a.r4data, a.elementCount)
                                : finitePass<false>(a.r8data, a.elementCount);
}

bool isFloatType(const Fits &a) { return a.bitpix == Fits::R4 || a.bitpix == Fits::R8; }

template <typename T> void storedRange(const T *d, txint64 n, T &lo, T &hi) {
    T mn = d[0], mx = d[0];
    for (txint64 i = 1; i < n; ++i) {
        mn = d[i] < mn ? d[i] : mn;
        mx = d[i] > mx ? d[i] : mx;
    }
    lo = mn;
    hi = mx;
}

// Smallest and largest value of a non-empty integer array: the extreme
// stored values, scaled and put in the order of the values.
void integerRange(const Fits &a, double &lo, double &hi) {
    double smin = 0, smax = 0;
    auto range = [&](const auto *d) {
        auto l = d[0], h = d[0];
        storedRange(d, a.elementCount, l, h);
        smin = l;
        smax = h;
    };
    switch (a.bitpix) {
    case Fits::I1:
        range(a.i1data);
        break;
    case Fits::I2:
        range(a.i2data);
        break;
    case Fits::I4:
        range(a.i4data);
        break;
    }
    const double u = smin * a.bscale + a.bzero, v = smax * a.bscale + a.bzero;
    lo = std::min(u, v);
    hi = std::max(u, v);
}

// Generic pass over the values (integer and complex types).
Stats valueStats(const Fits &a, bool finite) {
    const double first = a.valueAt(0);
    Stats r{finite ? kInf : first, finite ? -kInf : first, 0.0, 0};
    a.forEachValue([&](double v) {
        if (finite && !isFinite(v)) return;
        r.mn = v < r.mn ? v : r.mn;
        r.mx = v > r.mx ? v : r.mx;
        r.sum += v;
        ++r.count;
    });
    if (finite && r.count == 0) r.mn = r.mx = first;
    return r;
}

// One pass of getStatistics over integer or C16 data.
Stats statsPass(const Fits &a, bool finite) {
    if (a.isIntegerType() && !finite) {
        Stats r{0, 0, integerSum(a), a.elementCount};
        integerRange(a, r.mn, r.mx);
        return r;
    }
    return valueStats(a, finite);
}

// ---- Order statistics -------------------------------------------------------

// The finite values of a single-precision copy of the array, compacted to
// the front of a block that `holder` owns; C16 contributes real parts, or
// moduli with `modulus`. Returns the count, or -1 when the copy fails.
template <typename Keep>
txint64 finiteFloats(const Fits &a, Fits &holder, bool modulus, Keep keep, float *&out) {
    const txint64 n = a.elementCount;
    if (!holder.allocateMemory(std::max<txint64>(n, 1) * txint64(sizeof(float)))) return -1;
    float *x = static_cast<float *>(holder.dataBuffer);
    txint64 j = 0;
    const auto put = [&](float f) {
        x[j] = f;
        j += (std::isfinite(f) && keep(f)) ? 1 : 0;
    };
    const double s = a.bscale, z = a.bzero;
    switch (a.bitpix) {
    case Fits::I1:
        for (txint64 i = 0; i < n; ++i) put(static_cast<float>(a.i1data[i] * s + z));
        break;
    case Fits::I2:
        for (txint64 i = 0; i < n; ++i) put(static_cast<float>(a.i2data[i] * s + z));
        break;
    case Fits::I4:
        for (txint64 i = 0; i < n; ++i) put(static_cast<float>(a.i4data[i] * s + z));
        break;
    case Fits::R4:
        for (txint64 i = 0; i < n; ++i) put(a.r4data[i]);
        break;
    case Fits::R8:
        for (txint64 i = 0; i < n; ++i) put(static_cast<float>(a.r8data[i]));
        break;
    case Fits::C16:
        for (txint64 i = 0; i < n; ++i) {
            const double re = a.r8data[2 * i], im = a.r8data[2 * i + 1];
            put(static_cast<float>(modulus ? std::sqrt(re * re + im * im) : re));
        }
        break;
    }
    out = x;
    return j;
}

struct KeepAllFloats {
    bool operator()(float) const { return true; }
};

// Median of x[0..j) (j >= 1) as the sorted definition gives it: the middle
// value, or the two middle values added in single precision and halved
// (floatMidpoint).
// Reorders x.
float medianOf(float *x, txint64 j) {
    const txint64 k = j / 2;
    std::nth_element(x, x + k, x + j);
    if (j % 2) return x[k];
    return floatMidpoint(*std::max_element(x, x + k), x[k]);
}

// The q-quantile of x[0..j) (j >= 1) by linear interpolation between the
// order statistics around q * (j - 1). Reorders x.
float quantileOf(float *x, txint64 j, double q) {
    const double index = q * static_cast<double>(j - 1);
    const txint64 lhs = static_cast<txint64>(index);
    const double delta = index - static_cast<double>(lhs);
    std::nth_element(x, x + lhs, x + j);
    if (lhs == j - 1) return x[lhs];
    const float next = *std::min_element(x + lhs + 1, x + j);
    return static_cast<float>((1 - delta) * x[lhs] + delta * next);
}

// ---- Selection through a bracket ---------------------------------------------
//
// The order statistics of large arrays are selected without a copy of the
// whole array: a stratified sample of the values (one at a jittered
// position in each stretch of the array) gives two values lo <= hi that
// bracket the wanted rank with a wide margin; one pass over the array then
// counts the values below lo, keeps the smallest above hi and the largest
// below lo, and copies only the values in [lo, hi] (a band of a few percent)
// into a scratch block, where the rank is selected. When the sample missed
// (the rank falls outside the band) the whole copy is sorted as before. The
// k-th smallest value of a multiset is one number, so the result is the
// same as that of the full selection.

// Arrays below this size take the full copy at once.
constexpr txint64 kBandFrom = txint64(1) << 15;

// The float of element i as the order statistics see it (the conversion of
// finiteFloats), through one reader per element type.
template <typename F> void withFloats(const Fits &a, bool modulus, F &&f) {
    const double s = a.bscale, z = a.bzero;
    switch (a.bitpix) {
    case Fits::I1: {
        const uint8_t *p = a.i1data;
        f([p, s, z](txint64 i) { return static_cast<float>(p[i] * s + z); });
        break;
    }
    case Fits::I2: {
        const int16_t *p = a.i2data;
        f([p, s, z](txint64 i) { return static_cast<float>(p[i] * s + z); });
        break;
    }
    case Fits::I4: {
        const int32_t *p = a.i4data;
        f([p, s, z](txint64 i) { return static_cast<float>(p[i] * s + z); });
        break;
    }
    case Fits::R4: {
        const float *p = a.r4data;
        f([p](txint64 i) { return p[i]; });
        break;
    }
    case Fits::R8: {
        const double *p = a.r8data;
        f([p](txint64 i) { return static_cast<float>(p[i]); });
        break;
    }
    case Fits::C16: {
        const double *p = a.r8data;
        if (modulus)
            f([p](txint64 i) {
                const double re = p[2 * i], im = p[2 * i + 1];
                return static_cast<float>(std::sqrt(re * re + im * im));
            });
        else
            f([p](txint64 i) { return static_cast<float>(p[2 * i]); });
        break;
    }
    }
}

// The ranks wanted of j counted values: first <= second <= first + 1.
struct Ranks {
    txint64 first, second;
};
inline Ranks medianRanks(txint64 j) {
    const txint64 k = j / 2;
    return j % 2 ? Ranks{k, k} : Ranks{k - 1, k};
}

// What a bracketed selection found: the count j of counted values and the
// values of the two ranks.
struct Selected {
    txint64 j = 0;
    float first = 0.0f, second = 0.0f;
};

// Small deterministic generator for the sample's jitter.
inline uint64_t nextRandom(uint64_t &state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// a when take, else b, through the bits: the pass below must not branch on
// where a value falls, which for most data is a coin toss per element.
inline float chooseFloat(bool take, float a, float b) {
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    const uint32_t m = 0u - static_cast<uint32_t>(take);
    const uint32_t r = (x & m) | (y & ~m);
    float f;
    std::memcpy(&f, &r, sizeof f);
    return f;
}

// Selects the ranks ranksOf(j) of the counted values of the n elements,
// where value(i, g) gives element i's value g and whether it counts, and
// `fraction` is where the first rank lies among them (0.5 for a median).
// False when the bracket missed, or no sampled value counted (the caller
// then sorts the full copy).
template <typename Value, typename RanksOf>
bool selectInBand(txint64 n, Value value, double fraction, RanksOf ranksOf, PoolBuffer &band,
                  Selected &out) {
    // The sample: about n^(2/3) values, one per stretch.
    const txint64 wanted = std::clamp<txint64>(static_cast<txint64>(std::cbrt(double(n)) * std::cbrt(double(n))),
                                              4096, n / 4);
    const txint64 stretch = n / wanted;
    std::vector<float> sample;
    sample.reserve(static_cast<size_t>(wanted));
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (txint64 t = 0; t < wanted; ++t) {
        const txint64 i = t * stretch + static_cast<txint64>(nextRandom(state) % static_cast<uint64_t>(stretch));
        float g;
        if (value(i, g)) sample.push_back(g);
    }
    const txint64 m = static_cast<txint64>(sample.size());
    if (m == 0) return false;
    // Four standard deviations of the rank's place in the sample, and some.
    const double at = fraction * static_cast<double>(m - 1);
    const double margin = 4.0 * std::sqrt(static_cast<double>(m) * 0.25) + 8.0;
    const double loAt = at - margin, hiAt = at + margin;
    float lo = -std::numeric_limits<float>::infinity(), hi = std::numeric_limits<float>::infinity();
    if (loAt >= 0) {
        const auto k = sample.begin() + static_cast<txint64>(loAt);
        std::nth_element(sample.begin(), k, sample.end());
        lo = *k;
    }
    if (hiAt <= static_cast<double>(m - 1)) {
        const auto k = sample.begin() + static_cast<txint64>(std::ceil(hiAt));
        std::nth_element(sample.begin(), k, sample.end());
        hi = *k;
    }
    sample = std::vector<float>();

    // The pass: counts, the nearest values outside, and the band, without a
    // branch on the value (ties keep the value found first).
    txint64 j = 0, below = 0, kept = 0;
    const float minusInfinity = -std::numeric_limits<float>::infinity();
    const float plusInfinity = std::numeric_limits<float>::infinity();
    float largestBelow = minusInfinity, smallestAbove = plusInfinity;
    // The band's room: the share of the sample between the bracket's ends,
    // and a quarter more, taken at once (a pooled block for a large array,
    // so that no growth copies or clears it); more, copied over, only when
    // the values crowd into the band.
    const txint64 chunk = 4096;
    const double share =
        (std::min(hiAt, static_cast<double>(m - 1)) - std::max(loAt, 0.0) + 1.0) / static_cast<double>(m);
    const txint64 room = std::min(n, static_cast<txint64>(1.25 * share * static_cast<double>(n))) + 2 * chunk;
    if (band.size() < room * static_cast<txint64>(sizeof(float)) &&
        !band.reset(room * static_cast<txint64>(sizeof(float))))
        return false;
    for (txint64 from = 0; from < n; from += chunk) {
        const txint64 to = std::min(n, from + chunk);
        const txint64 capacity = band.size() / static_cast<txint64>(sizeof(float));
        if (capacity - kept < chunk) {
            PoolBuffer larger;
            if (!larger.reset(std::max(2 * capacity, kept + chunk) * static_cast<txint64>(sizeof(float))))
                return false;
            std::memcpy(larger.data(), band.data(), static_cast<size_t>(kept) * sizeof(float));
            band = std::move(larger);
        }
        float *b = band.as<float>();
        for (txint64 i = from; i < to; ++i) {
            float g;
            const bool counted = value(i, g);
            j += counted;
            const bool under = counted & (g < lo), over = counted & (g > hi);
            below += under;
            const float u = chooseFloat(under, g, minusInfinity);
            const float o = chooseFloat(over, g, plusInfinity);
            largestBelow = largestBelow < u ? u : largestBelow;
            smallestAbove = o < smallestAbove ? o : smallestAbove;
            b[kept] = g;
            kept += counted & !under & !over;
        }
    }
    out.j = j;
    if (j == 0) return true;
    const Ranks r = ranksOf(j);
    // The first rank may be the largest value below the band, the second
    // the smallest above it.
    if (r.first < below - 1 || r.second > below + kept) return false;
    float *b = band.as<float>();
    const auto rankValue = [&](txint64 rank) -> float {
        if (rank < below) return largestBelow;
        if (rank >= below + kept) return smallestAbove;
        std::nth_element(b, b + (rank - below), b + kept);
        return b[rank - below];
    };
    out.first = rankValue(r.first);
    if (r.second == r.first) {
        out.second = out.first;
    } else if (r.first >= below && r.second < below + kept) {
        // After the selection of the first rank every later position holds
        // a value at least as large: the next rank is their smallest.
        out.second = *std::min_element(b + (r.first - below) + 1, b + kept);
    } else {
        out.second = rankValue(r.second);
    }
    return true;
}

// The median of the counted values as medianOf computes it from the two
// middle ranks.
inline float medianFrom(const Selected &s) {
    if (s.j % 2) return s.first;
    return floatMidpoint(s.first, s.second);
}

// ---- Normalising --------------------------------------------------------------

// Divides the array by d in place as the division operator of arrays does:
// integer arrays keep their elements and divide only bscale and bzero.
void divideArray(Fits &a, double d) {
    if (d == 1.0) return;
    const txint64 n = a.elementCount;
    switch (a.bitpix) {
    case Fits::I1:
    case Fits::I2:
    case Fits::I4:
        a.bscale /= d;
        a.bzero /= d;
        break;
    case Fits::R4:
        for (txint64 i = 0; i < n; ++i) a.r4data[i] = static_cast<float>(a.r4data[i] / d);
        break;
    case Fits::R8:
        for (txint64 i = 0; i < n; ++i) a.r8data[i] /= d;
        break;
    case Fits::C16:
        for (txint64 i = 0; i < 2 * n; ++i) a.r8data[i] /= d;
        break;
    }
}

// ---- Display scaling ----------------------------------------------------------

// Low 8 bits of a truncated level; a level that is not a finite number
// gives 0.
inline uint8_t levelByte(double t) {
    if (!isFinite(t)) return 0;
    return static_cast<uint8_t>(static_cast<uint64_t>(truncToInt64(t)));
}

// ---- Histograms -----------------------------------------------------------------

// Beyond this many bins no block could be had; such counts fail like an
// allocation.
constexpr txint64 kMaxBins = txint64(1) << 40;

// The number n of half-open bins for [low, high] and bin size b (0 taken as
// 1); the histogram has n + 1 bins. False when there are none to make.
bool binCount(double low, double high, double &b, txint64 &n) {
    if (b == 0.0) b = 1.0;
    n = truncToInt64((high - low) / b);
    if (n < 0) return false;
    if (n >= kMaxBins) {
        tx_output("%s\n", "Could not allocate enough memory");
        return false;
    }
    return true;
}

// Bin of a value from its quotient f = (v - low) / b: floor(f) for the
// half-open bins 0 .. n - 1, n for the closed last bin, -1 outside (NaN too).
inline txint64 binOf(double f, txint64 n) {
    const double nd = static_cast<double>(n);
    if (f >= 0.0 && f < nd) return static_cast<txint64>(f);
    if (f >= nd && f <= nd + 1.0) return n;
    return -1;
}

// result: the n + 1 bin counts of source as I4.
bool makeHistogram(Fits &result, const Fits &source, double low, double b, txint64 n) {
    if (!result.create(n + 1, 1, Fits::I4)) return false;
    uint32_t *bins = reinterpret_cast<uint32_t *>(result.i4data);
    source.forEachValue([&](double v) {
        const txint64 k = binOf((v - low) / b, n);
        if (k >= 0) ++bins[k];
    });
    return true;
}

// The bin among m whose accumulated edges e[k] <= v < e[k + 1] hold v, or
// -1; f = (v - low) / b. The bin that f gives is almost always the one;
// otherwise a binary search over the edges decides.
inline txint64 edgeBin(double v, double f, const double *e, txint64 m) {
    if (!(v >= e[0] && v < e[m])) return -1;
    txint64 k = f >= 0.0 && f < static_cast<double>(m) ? static_cast<txint64>(f) : 0;
    if (e[k] <= v && v < e[k + 1]) return k;
    k = (std::upper_bound(e, e + m + 1, v) - e) - 1;
    return k >= 0 && k < m && v < e[k + 1] ? k : -1;
}

} // namespace

// ---- Extremes, totals and averages ----------------------------------------------

namespace {

// The element of a real array that the running scan of extremeOf keeps for
// an extreme of 0: the first element equal to 0, with its sign.
double firstZero(const Fits &a) {
    for (txint64 i = 0; i < a.elementCount; ++i) {
        const double v = a.bitpix == Fits::R4 ? a.r4data[i] : a.r8data[i];
        if (v == 0.0) return v;
    }
    return 0.0;
}

// extremeOf over all elements, in one vectorised pass for real and integer
// data. Both of its passes come to the extreme of the finite elements (0
// when there is none), the first one in storage order among equals, which
// the range of floatRange or integerRange gives.
template <bool IsMax> double extremeOfAll(const Fits &a, bool finiteOnly) {
    if (a.elementCount > 0 && isFloatType(a)) {
        const Stats r = floatRange(a);
        if (r.count == 0) return 0.0;
        const double m = IsMax ? r.mx : r.mn;
        return m == 0.0 ? firstZero(a) : m;
    }
    if (a.elementCount > 0 && a.isIntegerType()) {
        double lo, hi;
        integerRange(a, lo, hi);
        const double m = IsMax ? hi : lo;
        if (isFinite(m)) return m;
    }
    return extremeOf<IsMax>(a, finiteOnly, All());
}

} // namespace

double Fits::getMax(bool finiteOnly) const { return extremeOfAll<true>(*this, finiteOnly); }
double Fits::getMin(bool finiteOnly) const { return extremeOfAll<false>(*this, finiteOnly); }
double Fits::getMaxIgnoring(double x, bool finiteOnly) const {
    return extremeOf<true>(*this, finiteOnly, Differs{x});
}
double Fits::getMinIgnoring(double x, bool finiteOnly) const {
    return extremeOf<false>(*this, finiteOnly, Differs{x});
}

double Fits::getTotal(bool finiteOnly) const {
    if (elementCount == 0) return 0.0;
    if (isFloatType(*this)) {
        const double sum = floatSum(*this);
        return isFinite(sum) ? sum : 0.0;
    }
    return withFallback(
        finiteOnly, [this](bool f) { return sumAll(*this, f); },
        [](const Sum &s) { return s.sum; });
}

double Fits::getTotalIgnoring(double x, bool finiteOnly) const {
    return withFallback(
        finiteOnly, [&](bool f) { return sumOf(*this, f, Differs{x}); },
        [](const Sum &s) { return s.sum; });
}

double Fits::getAvg(bool finiteOnly) const {
    if (elementCount == 0) return 0.0;
    if (isFloatType(*this)) {
        const Stats s = floatStats(*this);
        const double avg = s.sum / static_cast<double>(s.count);
        return isFinite(avg) ? avg : 0.0;
    }
    return withFallback(
        finiteOnly, [this](bool f) { return sumAll(*this, f); },
        [](const Sum &s) { return s.sum / static_cast<double>(s.count); });
}

double Fits::getAvgIgnoring(double x, bool finiteOnly) const {
    return withFallback(
        finiteOnly, [&](bool f) { return sumOf(*this, f, Differs{x}); },
        [](const Sum &s) { return s.sum / static_cast<double>(s.count); });
}

bool Fits::getStatistics(double *min, double *max, double *total, double *avg,
                         bool finiteOnly) const {
    if (elementCount == 0) {
        *min = *max = *total = 0.0;
        *avg = kNaN; // 0 / 0
        return true;
    }
    Stats s{0, 0, kNaN, 0};
    if (isFloatType(*this)) {
        s = floatStats(*this);
    } else {
        if (!finiteOnly) s = statsPass(*this, false);
        if (!isFinite(s.sum)) s = statsPass(*this, true);
    }
    if (!isFinite(s.sum)) {
        *min = *max = *total = *avg = 0.0;
        return false;
    }
    *min = s.mn;
    *max = s.mx;
    *total = s.sum;
    *avg = s.count ? s.sum / static_cast<double>(s.count) : kNaN;
    return true;
}

void Fits::getMinMax(double *min, double *max) const {
    if (elementCount == 0) {
        *min = *max = 0.0;
        return;
    }
    if (isIntegerType()) {
        integerRange(*this, *min, *max);
        return;
    }
    if (isFloatType(*this)) {
        const Stats s = floatRange(*this);
        *min = s.count ? s.mn : valueAt(elementCount - 1);
        *max = s.count ? s.mx : valueAt(elementCount - 1);
        return;
    }
    if (!finiteRange(*this, *min, *max, All())) *min = *max = valueAt(elementCount - 1);
}

void Fits::getMinMaxIgnoring(double *min, double *max, double x) const {
    if (!isFinite(x)) {
        getMinMax(min, max);
        return;
    }
    if (!finiteRange(*this, *min, *max, Differs{x})) *min = *max = 0.0;
}

void Fits::getMinMaxTotalAvg(double *min, double *max, double *total, double *avg) const {
    if (elementCount == 0) {
        *min = *max = *total = *avg = 0.0;
        return;
    }
    Stats s;
    if (bitpix == R4)
        s = plainStats(r4data, elementCount);
    else if (bitpix == R8)
        s = plainStats(r8data, elementCount);
    else
        s = statsPass(*this, false);
    *min = s.mn;
    *max = s.mx;
    *total = s.sum;
    *avg = s.sum / static_cast<double>(elementCount);
}

double Fits::getFiniteMax() const {
    if (elementCount == 0) return 0.0;
    if (isFloatType(*this)) {
        const Stats s = floatRange(*this);
        return s.count ? s.mx : valueAt(elementCount - 1);
    }
    double lo, hi;
    return finiteRange(*this, lo, hi, All()) ? hi : valueAt(elementCount - 1);
}

double Fits::getFiniteMin() const {
    if (elementCount == 0) return 0.0;
    if (isFloatType(*this)) {
        const Stats s = floatRange(*this);
        return s.count ? s.mn : valueAt(elementCount - 1);
    }
    double lo, hi;
    return finiteRange(*this, lo, hi, All()) ? lo : valueAt(elementCount - 1);
}

double Fits::getSum(bool finiteOnly, txint64 *count) const {
    Sum s;
    if (elementCount > 0 && bitpix != C16) {
        if (isIntegerType()) {
            s = Sum{integerSum(*this), elementCount};
        } else {
            // With or without the flag: see finitePass.
            (void)finiteOnly;
            const Stats f = floatStats(*this);
            s = Sum{f.sum, f.count};
        }
    }
    if (count) *count = s.count;
    return s.sum;
}

double Fits::getMean() const {
    txint64 n = 0;
    const double s = getSum(false, &n);
    return n >= 2 ? s / static_cast<double>(n) : s;
}

double Fits::getMeanIgnoring(double x) const {
    const Sum s = sumOf(*this, true, Differs{x});
    return s.count ? s.sum / static_cast<double>(s.count) : 0.0;
}

// ---- Variances and deviations ----------------------------------------------------

namespace {

// Sum of (v - m)^2 over the elements `keep` accepts (finite ones only with
// `finite`), and their count.
template <typename Keep> Sum squaredDeviations(const Fits &a, double m, bool finite, Keep keep) {
    Sum r;
    a.forEachValue([&](double v) {
        if (!keep(v) || (finite && !isFinite(v))) return;
        r.sum += (v - m) * (v - m);
        ++r.count;
    });
    return r;
}

// `r` with (v - m)^2 added over the finite elements of float data, one by
// one, and their count.
template <typename T> Sum addDeviations(const T *d, txint64 n, double m, Sum r) {
    for (txint64 i = 0; i < n; ++i) {
        const double v = d[i];
        if (!std::isfinite(v)) continue;
        r.sum += (v - m) * (v - m);
        ++r.count;
    }
    return r;
}

// Sum of (v - m)^2 over the finite elements of float data, and their
// count, in independent lanes.
#if defined(__SSE2__)
Sum finiteDeviations(const float *d, txint64 n, double m) {
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128d mean = _mm_set1_pd(m);
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    __m128i c0 = _mm_setzero_si128();
    txint64 i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(d + i);
        const __m128 fa = _mm_cmplt_ps(_mm_and_ps(a, absMask), inf);
        // Non-finite elements count as the mean itself: no deviation.
        const __m128d lo = _mm_cvtps_pd(a), hi = _mm_cvtps_pd(_mm_movehl_ps(a, a));
        const __m128 flo = _mm_unpacklo_ps(fa, fa), fhi = _mm_unpackhi_ps(fa, fa);
        const __m128d dlo = _mm_and_pd(_mm_sub_pd(lo, mean), _mm_castps_pd(flo));
        const __m128d dhi = _mm_and_pd(_mm_sub_pd(hi, mean), _mm_castps_pd(fhi));
        if (i & 4) {
            s2 = _mm_add_pd(s2, _mm_mul_pd(dlo, dlo));
            s3 = _mm_add_pd(s3, _mm_mul_pd(dhi, dhi));
        } else {
            s0 = _mm_add_pd(s0, _mm_mul_pd(dlo, dlo));
            s1 = _mm_add_pd(s1, _mm_mul_pd(dhi, dhi));
        }
        c0 = _mm_sub_epi32(c0, _mm_castps_si128(fa));
    }
    alignas(16) double sums[8];
    alignas(16) int32_t c[4];
    _mm_store_pd(sums, s0);
    _mm_store_pd(sums + 2, s1);
    _mm_store_pd(sums + 4, s2);
    _mm_store_pd(sums + 6, s3);
    _mm_store_si128(reinterpret_cast<__m128i *>(c), c0);
    Sum r{((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7])),
          txint64(c[0]) + c[1] + c[2] + c[3]};
    return addDeviations(d + i, n - i, m, r);
}

Sum finiteDeviations(const double *d, txint64 n, double m) {
    const __m128d inf = _mm_set1_pd(kInf);
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d mean = _mm_set1_pd(m);
    __m128d s0 = _mm_setzero_pd(), s1 = s0;
    __m128i c0 = _mm_setzero_si128(), c1 = c0;
    txint64 i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128d a = _mm_loadu_pd(d + i), b = _mm_loadu_pd(d + i + 2);
        const __m128d fa = _mm_cmplt_pd(_mm_and_pd(a, absMask), inf);
        const __m128d fb = _mm_cmplt_pd(_mm_and_pd(b, absMask), inf);
        const __m128d da = _mm_and_pd(_mm_sub_pd(a, mean), fa);
        const __m128d db = _mm_and_pd(_mm_sub_pd(b, mean), fb);
        s0 = _mm_add_pd(s0, _mm_mul_pd(da, da));
        s1 = _mm_add_pd(s1, _mm_mul_pd(db, db));
        c0 = _mm_sub_epi64(c0, _mm_castpd_si128(fa));
        c1 = _mm_sub_epi64(c1, _mm_castpd_si128(fb));
    }
    alignas(16) double sums[4];
    alignas(16) int64_t c[4];
    _mm_store_pd(sums, s0);
    _mm_store_pd(sums + 2, s1);
    _mm_store_si128(reinterpret_cast<__m128i *>(c), c0);
    _mm_store_si128(reinterpret_cast<__m128i *>(c + 2), c1);
    Sum r{(sums[0] + sums[1]) + (sums[2] + sums[3]), c[0] + c[1] + c[2] + c[3]};
    return addDeviations(d + i, n - i, m, r);
}
#else
template <typename T> Sum finiteDeviations(const T *d, txint64 n, double m) {
    return addDeviations(d, n, m, Sum{});
}
#endif

// Sum of squared deviations from the mean over the finite elements of
// float data, and their count, reading the data once: each block small
// enough to stay in the cache is passed twice (its sum, then the
// deviations from its own mean), and the blocks are joined by the
// pairwise update of Chan, Golub and LeVeque. The sum agrees with the
// deviations from the overall mean to rounding (about 1e-15 relative).
template <typename T> Sum blockedDeviations(const T *d, txint64 n) {
    constexpr txint64 kBlock = 32768;
    double total = 0.0, mean = 0.0;
    txint64 count = 0;
    for (txint64 at = 0; at < n; at += kBlock) {
        const txint64 len = std::min(kBlock, n - at);
        const Stats s = finitePass<true, true>(d + at, len);
        if (s.count == 0) continue;
        const double m = s.sum / static_cast<double>(s.count);
        const Sum q = finiteDeviations(d + at, len, m);
        const double na = static_cast<double>(count), nb = static_cast<double>(q.count);
        const double delta = m - mean;
        const txint64 joined = count + q.count;
        total += q.sum + delta * delta * (na * nb / (na + nb));
        mean += delta * (nb / static_cast<double>(joined));
        count = joined;
    }
    return Sum{total, count};
}

double varianceFrom(const Sum &s) {
    return s.count >= 2 ? s.sum / static_cast<double>(s.count - 1) : 0.0;
}

double meanDevFrom(const Sum &s) {
    const double root = std::sqrt(s.sum);
    return s.count >= 2 ? root / static_cast<double>(s.count - 1) : root;
}

} // namespace

double Fits::getVariance() const {
    if (bitpix == R4 && elementCount > 0) return varianceFrom(blockedDeviations(r4data, elementCount));
    if (bitpix == R8 && elementCount > 0) return varianceFrom(blockedDeviations(r8data, elementCount));
    return varianceFrom(squaredDeviations(*this, getMean(), true, All()));
}

double Fits::getVarianceIgnoring(double x) const {
    return varianceFrom(squaredDeviations(*this, getMeanIgnoring(x), true, Differs{x}));
}

double Fits::getStdDev() const { return std::sqrt(getVariance()); }
double Fits::getStdDevIgnoring(double x) const { return std::sqrt(getVarianceIgnoring(x)); }

double Fits::getMeanDev() const {
    if (elementCount == 0) return 0.0;
    // A blank (NaN) element is missing: it takes no part, in the mean nor
    // in the count.
    const Sum s = squaredDeviations(*this, getMean(), false, [](double v) { return v == v; });
    return std::sqrt(s.sum) / static_cast<double>(s.count - 1);
}

double Fits::getMeanDevIgnoring(double x) const {
    if (elementCount == 0) return 0.0;
    return meanDevFrom(squaredDeviations(*this, getMeanIgnoring(x), false, Differs{x}));
}

// ---- Order statistics ---------------------------------------------------------------

namespace {

// The median of the counted values of the array (keep(f) and finite), with
// map applied to each counted value first; through the bracket when the
// array is large, else (or when the bracket missed) over the full copy.
// 0 for no counted value.
template <typename Keep, typename Map>
bool bandMedian(const Fits &a, Keep keep, Map map, PoolBuffer &band, Selected &s) {
    bool ok = false;
    withFloats(a, false, [&](auto load) {
        const auto value = [&](txint64 i, float &g) {
            const float f = load(i);
            g = map(f);
            return std::isfinite(f) && keep(f);
        };
        ok = selectInBand(a.elementCount, value, 0.5, medianRanks, band, s);
    });
    return ok;
}

struct Same {
    float operator()(float f) const { return f; }
};

template <typename Keep> double medianOfArray(const Fits &a, Keep keep) {
    if (a.elementCount >= kBandFrom) {
        PoolBuffer band;
        Selected s;
        if (bandMedian(a, keep, Same(), band, s)) return s.j == 0 ? 0.0 : medianFrom(s);
    }
    Fits holder;
    float *x = nullptr;
    const txint64 j = finiteFloats(a, holder, false, keep, x);
    return j <= 0 ? 0.0 : medianOf(x, j);
}

} // namespace

double Fits::getMedian() const { return medianOfArray(*this, KeepAllFloats()); }

double Fits::getMedianIgnoring(float ignore) const {
    return medianOfArray(*this, [ignore](float f) { return f != ignore; });
}

double Fits::getQuantile(double q) const {
    q = q > 1.0 ? 1.0 : (q >= 0.0 ? q : 0.0);
    if (elementCount >= kBandFrom) {
        PoolBuffer band;
        Selected s;
        bool ok = false;
        withFloats(*this, true, [&](auto load) {
            const auto value = [&](txint64 i, float &g) {
                g = load(i);
                return static_cast<bool>(std::isfinite(g));
            };
            const auto ranks = [q](txint64 j) {
                const txint64 lhs = static_cast<txint64>(q * static_cast<double>(j - 1));
                return Ranks{lhs, std::min(lhs + 1, j - 1)};
            };
            ok = selectInBand(elementCount, value, q, ranks, band, s);
        });
        if (ok) {
            if (s.j == 0) return 0.0;
            // quantileOf's interpolation between the two ranks.
            const double index = q * static_cast<double>(s.j - 1);
            const txint64 lhs = static_cast<txint64>(index);
            const double delta = index - static_cast<double>(lhs);
            if (lhs == s.j - 1) return s.first;
            return static_cast<float>((1 - delta) * s.first + delta * s.second);
        }
    }
    Fits holder;
    float *x = nullptr;
    const txint64 j = finiteFloats(*this, holder, true, KeepAllFloats(), x);
    if (j <= 0) return 0.0;
    return quantileOf(x, j, q);
}

double Fits::getMedDev() const {
    if (elementCount >= kBandFrom) {
        PoolBuffer band;
        Selected s;
        if (bandMedian(*this, KeepAllFloats(), Same(), band, s)) {
            if (s.j <= 1) return 0.0;
            const float m = medianFrom(s);
            Selected d;
            if (bandMedian(
                    *this, KeepAllFloats(), [m](float f) { return std::fabs(f - m); }, band, d))
                return medianFrom(d);
        }
    }
    Fits holder;
    float *x = nullptr;
    const txint64 j = finiteFloats(*this, holder, false, KeepAllFloats(), x);
    if (j <= 1) return 0.0;
    const float m = medianOf(x, j);
    for (txint64 i = 0; i < j; ++i) x[i] = std::fabs(x[i] - m);
    return medianOf(x, j);
}

// ---- Normalising ------------------------------------------------------------------------

bool Fits::norm() {
    if (isIntegerType() && !setType(R4, 1.0, 0.0)) return false;
    const txint64 n = elementCount;
    if (bitpix == C16) {
        for (txint64 i = 0; i < n; ++i) {
            const double m = cdata[i].abs();
            if (m <= 1e-30) {
                r8data[2 * i] = 0.0;
                r8data[2 * i + 1] = 0.0;
            } else {
                const gsl_complex z =
                    complexMulReal(complexRect(r8data[2 * i], r8data[2 * i + 1]), 1.0 / m);
                r8data[2 * i] = GSL_REAL(z);
                r8data[2 * i + 1] = GSL_IMAG(z);
            }
        }
        return true;
    }
    double mn, mx;
    getMinMax(&mn, &mx);
    const double range = mx - mn;
    if (bitpix == R4) {
        for (txint64 i = 0; i < n; ++i)
            r4data[i] = range <= 1e-30 ? 1.0f : static_cast<float>((r4data[i] - mn) / range);
    } else if (bitpix == R8) {
        for (txint64 i = 0; i < n; ++i) r8data[i] = range <= 1e-30 ? 1.0 : (r8data[i] - mn) / range;
    }
    return true;
}

bool Fits::normalizeBySum(int mode) {
    double s = getSum();
    if (mode == 1) s /= static_cast<double>(elementCount);
    if (std::fabs(s) > 1e-30) divideArray(*this, s);
    return true;
}

// ---- Display scaling ---------------------------------------------------------------------

bool scaleToBytes(const Fits &source, Fits &result, double low, double high, int mode) {
    Fits keep;
    const Fits *src = &source;
    if (&source == &result) {
        if (!keep.copy(source)) return false;
        src = &keep;
    }
    if (low >= high) src->getMinMax(&low, &high);
    if (!result.create(src->naxis[1], src->axisLength(2), src->axisLength(3), Fits::I1))
        return false;
    // A range without width (or not a number) maps everything to 0.
    if (!(high > low) || mode < 0 || mode > 2) return true;

    uint8_t *out = result.i1data;
    txint64 i = 0;
    const double range = high - low;
    if (mode == 0) {
        src->forEachValue([&](double v) {
            uint8_t b = 0;
            if (v > high)
                b = 255;
            else if (v >= low)
                // Within [low, high] the level lies in 0 .. 255, so a plain
                // truncation serves (no call per element).
                b = static_cast<uint8_t>(static_cast<int>((v - low) * 255.0 / range));
            out[i++] = b;
        });
    } else if (mode == 1) {
        // The range is stretched by powers of ten up to 1000 so that the
        // logarithm has room to bend.
        double d = range, p = 1.0;
        for (int k = 0; k < 100 && d < 1000.0; ++k) {
            d *= 10.0;
            p *= 10.0;
        }
        const double logRange = std::log10(d + 1.0);
        src->forEachValue([&](double v) {
            const double c = std::min(std::max(v, low), high);
            out[i++] =
                std::isnan(v) ? 0 : levelByte(std::log10((c - low) * p + 1.0) * 255.0 / logRange);
        });
    } else {
        const double scale = 255.0 / std::sqrt(range);
        src->forEachValue([&](double v) {
            const double c = std::min(std::max(v, low), high);
            out[i++] = std::isnan(v) ? 0 : levelByte(scale * std::sqrt(c - low));
        });
    }
    return true;
}

// ---- Histograms ---------------------------------------------------------------------------

bool histogram(Fits &result, const Fits &source, double low, double high, double binSize) {
    txint64 n;
    if (!binCount(low, high, binSize, n)) return false;
    if (&source == &result) {
        Fits keep;
        return keep.copy(source) && makeHistogram(result, keep, low, binSize, n);
    }
    return makeHistogram(result, source, low, binSize, n);
}

namespace {

// The reverse-index lists into r (from 0-based position m + 1): one pass
// finds the histogram counts, each element's listed bin (kept in `listed`,
// -1 for none) and the length of each list; a second places the 1-based
// element indices, in element order, bin after bin.
template <typename B>
void reverseLists(const Fits &src, int32_t *r, const double *e, txint64 n, double low, double b,
                  B *listed) {
    const txint64 m = n + 1, total = src.elementCount;
    // next[k + 1] counts the elements listed in bin k (next[0] the unlisted
    // ones); the histogram's count of bin k is that plus extra[k], which only
    // the rare elements whose histogram and listed bins differ change.
    std::vector<txint64> next(static_cast<size_t>(m) + 1, 0), extra(static_cast<size_t>(m) + 1, 0);
    txint64 i = 0;
    src.forEachValue([&](double v) __attribute__((always_inline)) {
        const double f = (v - low) / b;
        const txint64 h = binOf(f, n);
        txint64 k;
        if (h >= 0 && e[h] <= v && v < e[h + 1]) {
            k = h;
        } else {
            // Below low and NaN are neither counted nor listed.
            k = f > 0.0 ? edgeBin(v, f, e, m) : -1;
            ++extra[h + 1];
            --extra[k + 1];
        }
        listed[i++] = static_cast<B>(k);
        ++next[k + 1];
    });

    // Where each bin's list starts (1-based), from the histogram counts.
    r[0] = static_cast<int32_t>(m + 2);
    for (txint64 k = 1; k <= m; ++k)
        r[k] = static_cast<int32_t>(static_cast<uint32_t>(r[k - 1]) +
                                    static_cast<uint32_t>(next[k] + extra[k]));

    txint64 *start = next.data() + 1; // start[k]: the next position of bin k
    txint64 pos = m + 1;
    for (txint64 k = 0; k < m; ++k) {
        const txint64 len = start[k];
        start[k] = pos;
        pos += len;
    }
    for (txint64 j = 0; j < total; ++j) {
        const txint64 k = listed[j];
        if (k >= 0) r[start[k]++] = static_cast<int32_t>(j + 1);
    }
}

} // namespace

bool histogramReverseIndices(Fits &result, const Fits &source, double low, double high,
                             double binSize) {
    txint64 n;
    if (!binCount(low, high, binSize, n)) return false;
    Fits keep, binBlock;
    const Fits *src = &source;
    if (&source == &result) {
        if (!keep.copy(source)) return false;
        src = &keep;
    }
    const txint64 m = n + 1, total = src->elementCount;
    // The listed bins are kept in 16 bits when there are few enough.
    const bool narrow = m <= INT16_MAX;
    if (!binBlock.allocateMemory(std::max<txint64>(total, 1) * (narrow ? 2 : 4))) return false;
    if (!result.create(m + total + 1, 1, Fits::I4)) return false;

    // The lists go by the edges accumulated by addition, half-open, so an
    // element on the upper edge of the closed last bin is counted by the
    // histogram but listed nowhere.
    std::vector<double> edges(static_cast<size_t>(m + 1));
    edges[0] = low;
    for (txint64 k = 0; k < m; ++k) edges[k + 1] = edges[k] + binSize;
    if (narrow)
        reverseLists(*src, result.i4data, edges.data(), n, low, binSize,
                     static_cast<int16_t *>(binBlock.dataBuffer));
    else
        reverseLists(*src, result.i4data, edges.data(), n, low, binSize,
                     static_cast<int32_t *>(binBlock.dataBuffer));
    return true;
}

bool histogramEqualize(Fits &result, const Fits &source, double low, double high) {
    Fits keep;
    const Fits *src = &source;
    if (&source == &result) {
        if (!keep.copy(source)) return false;
        src = &keep;
    }
    constexpr int kLevels = 5000;
    if (!result.create(src->naxis[1], src->axisLength(2), Fits::R4)) return false;
    double b = (high - low) / kLevels;
    txint64 n;
    Fits counts;
    if (!binCount(low, high, b, n) || !makeHistogram(counts, *src, low, b, n)) return false;

    // Cumulative counts in single precision.
    const txint64 bins = n + 1;
    std::vector<float> cumulative(static_cast<size_t>(bins));
    float acc = 0.0f;
    for (txint64 k = 0; k < bins; ++k) cumulative[k] = acc += static_cast<float>(counts.i4data[k]);

    // Each pixel of the first plane takes the cumulative count of its bin;
    // the bin is clamped in floating point (NaN to 0) before it becomes an
    // index, and never beyond the bins there are.
    const txint64 plane = result.elementCount;
    const txint64 top = std::min<txint64>(kLevels - 1, bins - 1);
    const double scale = kLevels / (high - low);
    txint64 i = 0;
    const auto place = [&](double v) {
        const double t = (v - low) * scale;
        const txint64 k =
            t >= 0.0 ? (t < static_cast<double>(top) ? static_cast<txint64>(t) : top) : 0;
        result.r4data[i++] = cumulative[k];
    };
    src->forEachValue(place, plane);
    if (!result.norm()) return false;
    for (txint64 k = 0; k < plane; ++k)
        result.r4data[k] = static_cast<float>(result.r4data[k] * 255.0);
    return result.setType(Fits::I1, 1.0, 0.0);
}
