// Vector kernels of the element-wise mathematical functions (see
// mathKernels.h): SLEEF's routines, and sine and cosine of moderate
// arguments computed here (in float lanes up to 2^13, in double up to
// 2^20). This file is compiled for AVX2 and FMA; nothing in it runs unless
// available() said yes. Sums and products are never fused
// (the file is built with -ffp-contract=off), so the formulas round as the
// C library's scalar forms do before their logarithm.
#include "mathKernels.h"

#include <immintrin.h>
#include <sleef.h>

#include <cmath>
#include <cstring>

namespace mathKernels {

namespace {

// Eight floats at a time through op (float lanes); the tail goes through
// a padded block so that every element takes the same routine.
template <typename Op> void floatLanes(const float *in, float *out, txint64 n, Op op) {
    txint64 i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, op(_mm256_loadu_ps(in + i)));
    if (i < n) {
        alignas(32) float block[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        const size_t rest = static_cast<size_t>(n - i);
        std::memcpy(block, in + i, rest * sizeof(float));
        _mm256_store_ps(block, op(_mm256_load_ps(block)));
        std::memcpy(out + i, block, rest * sizeof(float));
    }
}

// Four elements at a time widened to double through op, rounded back.
template <typename Op> void doubleLanes(const float *in, float *out, txint64 n, Op op) {
    txint64 i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256d lo = op(_mm256_cvtps_pd(_mm_loadu_ps(in + i)));
        const __m256d hi = op(_mm256_cvtps_pd(_mm_loadu_ps(in + i + 4)));
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(lo));
        _mm_storeu_ps(out + i + 4, _mm256_cvtpd_ps(hi));
    }
    if (i < n) {
        alignas(32) float block[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        const size_t rest = static_cast<size_t>(n - i);
        std::memcpy(block, in + i, rest * sizeof(float));
        const __m256d lo = op(_mm256_cvtps_pd(_mm_load_ps(block)));
        const __m256d hi = op(_mm256_cvtps_pd(_mm_load_ps(block + 4)));
        _mm_store_ps(block, _mm256_cvtpd_ps(lo));
        _mm_store_ps(block + 4, _mm256_cvtpd_ps(hi));
        std::memcpy(out + i, block, rest * sizeof(float));
    }
}

// Odd: the negative half from the positive one, where sqrt(x * x + 1) + x
// does not cancel (-0 is not below 0 and keeps the positive form).
inline __m256d asinhLog(__m256d x) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d negative = _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LT_OQ);
    const __m256d a = _mm256_blendv_pd(x, _mm256_sub_pd(_mm256_setzero_pd(), x), negative);
    const __m256d r = Sleef_logd4_u10avx2(
        _mm256_add_pd(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(a, a), one)), a));
    return _mm256_blendv_pd(r, _mm256_sub_pd(_mm256_setzero_pd(), r), negative);
}

inline __m256d acoshLog(__m256d x) {
    const __m256d one = _mm256_set1_pd(1.0);
    return Sleef_logd4_u10avx2(
        _mm256_add_pd(_mm256_sqrt_pd(_mm256_sub_pd(_mm256_mul_pd(x, x), one)), x));
}

inline __m256d atanhLog(__m256d x) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d q = _mm256_div_pd(_mm256_add_pd(x, one), _mm256_sub_pd(one, x));
    return _mm256_mul_pd(_mm256_set1_pd(0.5), Sleef_logd4_u10avx2(q));
}

// Sine (Cosine: cosine) of four doubles of magnitude at most 2^20: x less
// the nearest multiple k of pi (for the cosine, of pi times k - 1/2, as
// cos x = sin(x + pi/2)) in two fused steps with pi split in two doubles,
// then sin r = r + r^3 P(r^2) on |r| <= pi/2 by its Taylor terms to r^13
// (the next one, below 7e-10 relative, and the rounding of the double
// arithmetic stay far inside half a unit of a float), the sign flipped for
// odd k. The parity comes from the low bit of k added to 1.5 * 2^52.
template <bool Cosine> inline __m256d reducedSine(__m256d x) {
    const __m256d invPi = _mm256_set1_pd(0.31830988618379067154);
    const __m256d magic = _mm256_set1_pd(6755399441055744.0);
    const __m256d t = Cosine ? _mm256_add_pd(_mm256_fmadd_pd(x, invPi, _mm256_set1_pd(0.5)), magic)
                             : _mm256_fmadd_pd(x, invPi, magic);
    __m256d k = _mm256_sub_pd(t, magic);
    if (Cosine) k = _mm256_sub_pd(k, _mm256_set1_pd(0.5));
    __m256d r = _mm256_fnmadd_pd(k, _mm256_set1_pd(3.141592653589793116), x);
    r = _mm256_fnmadd_pd(k, _mm256_set1_pd(1.2246467991473532072e-16), r);
    const __m256d s = _mm256_mul_pd(r, r);
    __m256d p = _mm256_set1_pd(1.0 / 6227020800.0);
    p = _mm256_fmadd_pd(p, s, _mm256_set1_pd(-1.0 / 39916800.0));
    p = _mm256_fmadd_pd(p, s, _mm256_set1_pd(1.0 / 362880.0));
    p = _mm256_fmadd_pd(p, s, _mm256_set1_pd(-1.0 / 5040.0));
    p = _mm256_fmadd_pd(p, s, _mm256_set1_pd(1.0 / 120.0));
    p = _mm256_fmadd_pd(p, s, _mm256_set1_pd(-1.0 / 6.0));
    const __m256d y = _mm256_fmadd_pd(_mm256_mul_pd(r, s), p, r);
    const __m256i odd = _mm256_slli_epi64(_mm256_castpd_si256(t), 63);
    return _mm256_xor_pd(y, _mm256_castsi256_pd(odd));
}

// Sine (Cosine: cosine) of eight floats in float lanes, for the common
// arguments: |x| <= 2^13, and a reduced argument r = x - k pi/2 not below
// 2^-10 in magnitude unless k is 0. *hard gets the lanes outside (larger,
// NaN, infinite, or near a non-zero multiple of pi/2, where r cancels and
// its relative error would grow): the caller takes another route for them.
//
// k is the nearest integer to x 2/pi. pi/2 = A + B + C in three floats:
// x - k A is exact (both lie on the grid of 2^-23, or of x's finer one,
// and the difference is below 1); r = hi + lo then carries B and C with
// the rounding error of hi (hi and x - k A are within a factor of two, so
// their difference is exact). On |r| <= pi/4 + 2^-12:
//   sin r = hi + (hi s P(s) + lo (1 - s/2)),           s = hi^2,
//   cos r = u + ((e - hi lo) + s^2 Q(s)),              u = 1 - hi^2/2 rounded, e its error,
// with P, Q near-minimax in s (relative errors 2^-28 and 2^-30 with their
// float coefficients); the big part comes last, so each result is rounded
// about once (a little above half an ulp in all). Quadrant k (k + 1 for the
// cosine) picks the polynomial (odd: cosine) and the sign (bit 1).
template <bool Cosine> inline __m256 floatSine(__m256 x, int &hard) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 magic = _mm256_set1_ps(12582912.0f); // 1.5 * 2^23
    const __m256 t = _mm256_fmadd_ps(x, _mm256_set1_ps(0.636619772f), magic);
    const __m256 k = _mm256_sub_ps(t, magic);
    const __m256 r1 = _mm256_fnmadd_ps(k, _mm256_set1_ps(1.57079637f), x);
    const __m256 B = _mm256_set1_ps(-4.37113883e-8f), C = _mm256_set1_ps(-1.71512451e-15f);
    const __m256 hi = _mm256_fnmadd_ps(k, B, r1);
    __m256 lo = _mm256_fnmadd_ps(k, B, _mm256_sub_ps(r1, hi));
    lo = _mm256_fnmadd_ps(k, C, lo);
    // The tests on the bit patterns (integer comparisons, which more of
    // the processor's units take): |x| above 8192 (NaN and the infinities
    // too), |r1| below 2^-10, k = 0 (t is exactly the magic number).
    const __m256i absMask = _mm256_set1_epi32(0x7fffffff);
    const __m256i outside = _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_castps_si256(x), absMask),
                                               _mm256_set1_epi32(0x46000000)); // 8192
    const __m256i small = _mm256_cmpgt_epi32(_mm256_set1_epi32(0x3a800000), // 2^-10
                                             _mm256_and_si256(_mm256_castps_si256(r1), absMask));
    const __m256 kZero = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_castps_si256(t), _mm256_castps_si256(magic)));
    hard = _mm256_movemask_ps(
        _mm256_castsi256_ps(_mm256_or_si256(outside, _mm256_andnot_si256(_mm256_castps_si256(kZero), small))));
    // The polynomials in Estrin's form and the small parts apart from the
    // big ones, so that the chains of dependent steps stay short.
    const __m256 s = _mm256_mul_ps(hi, hi);
    const __m256 s2 = _mm256_mul_ps(s, s);
    // Sine: hi + (hi s P(s) + lo (1 - s/2)).
    const __m256 p = _mm256_fmadd_ps(s2, _mm256_fmadd_ps(_mm256_set1_ps(2.71828321e-6f), s, _mm256_set1_ps(-1.98393318e-4f)),
                                     _mm256_fmadd_ps(_mm256_set1_ps(8.33332911e-3f), s, _mm256_set1_ps(-1.66666672e-1f)));
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 loCos = _mm256_mul_ps(lo, _mm256_fnmadd_ps(_mm256_set1_ps(0.5f), s, one));
    const __m256 sine = _mm256_add_ps(hi, _mm256_fmadd_ps(_mm256_mul_ps(hi, s), p, loCos));
    // Cosine: u + ((e - hi lo) + s^2 Q(s)).
    const __m256 half = _mm256_mul_ps(_mm256_set1_ps(0.5f), hi);
    const __m256 u = _mm256_fnmadd_ps(half, hi, one);
    const __m256 e = _mm256_fnmadd_ps(hi, lo, _mm256_fnmadd_ps(half, hi, _mm256_sub_ps(one, u)));
    const __m256 q = _mm256_fmadd_ps(_mm256_set1_ps(2.44381754e-5f), s2,
                                     _mm256_fmadd_ps(_mm256_set1_ps(-1.38873653e-3f), s, _mm256_set1_ps(4.16666456e-2f)));
    const __m256 w = _mm256_fmadd_ps(s2, q, e);
    const __m256 cosine = _mm256_add_ps(u, w);
    __m256i quadrant = _mm256_castps_si256(t);
    if (Cosine) quadrant = _mm256_add_epi32(quadrant, _mm256_set1_epi32(1));
    const __m256 odd = _mm256_castsi256_ps(_mm256_slli_epi32(quadrant, 31));
    const __m256 sign = _mm256_castsi256_ps(
        _mm256_and_si256(_mm256_slli_epi32(quadrant, 30), _mm256_set1_epi32(static_cast<int>(0x80000000u))));
    const __m256 value = _mm256_xor_ps(_mm256_blendv_ps(sine, cosine, odd), sign);
    if (Cosine) return value;
    // For k = 0 the sine has the sign of x, -0 included (whose sum above
    // comes to +0).
    return _mm256_or_ps(value, _mm256_and_ps(kZero, _mm256_andnot_ps(magnitude, x)));
}

// The blocks floatSine leaves: within 2^20 through reducedSine in double,
// rounded once; any other block (larger, NaN, infinite) through SLEEF's
// float routine. Kept out of line: rare, and its registers would crowd the
// fast loop's.
template <bool Cosine> __attribute__((noinline)) __m256 hardSine(__m256 x) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 outside = _mm256_cmp_ps(_mm256_and_ps(x, magnitude), _mm256_set1_ps(1048576.0f), _CMP_NLE_UQ);
    if (_mm256_movemask_ps(outside)) return Cosine ? Sleef_cosf8_u10avx2(x) : Sleef_sinf8_u10avx2(x);
    const __m128 lo = _mm256_cvtpd_ps(reducedSine<Cosine>(_mm256_cvtps_pd(_mm256_castps256_ps128(x))));
    const __m128 hi = _mm256_cvtpd_ps(reducedSine<Cosine>(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))));
    return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}

// Sine or cosine of floats: blocks of eight through floatSine where it
// takes every lane, else through hardSine; two blocks share one test.
template <bool Cosine> void sineLanes(const float *in, float *out, txint64 n) {
    txint64 i = 0;
    for (; i + 16 <= n; i += 16) {
        int hardA, hardB;
        const __m256 xa = _mm256_loadu_ps(in + i), xb = _mm256_loadu_ps(in + i + 8);
        __m256 a = floatSine<Cosine>(xa, hardA);
        __m256 b = floatSine<Cosine>(xb, hardB);
        if (__builtin_expect((hardA | hardB) != 0, 0)) {
            if (hardA) a = hardSine<Cosine>(xa);
            if (hardB) b = hardSine<Cosine>(xb);
        }
        // Stored last: in and out may be the same block.
        _mm256_storeu_ps(out + i, a);
        _mm256_storeu_ps(out + i + 8, b);
    }
    if (i < n) floatLanes(in + i, out + i, n - i, [](__m256 x) {
        int hard;
        const __m256 fast = floatSine<Cosine>(x, hard);
        return hard ? hardSine<Cosine>(x) : fast;
    });
}

// The double routine of a forward function (sinh and cosh always go this
// way: SLEEF's float forms overflow a little before the true result does).
template <typename Next> void forwardDouble(Real f, const float *in, float *out, txint64 n, Next arg) {
    switch (f) {
    case Real::Sin: doubleLanes(in, out, n, [&](__m256d x) { return Sleef_sind4_u10avx2(arg(x)); }); break;
    case Real::Cos: doubleLanes(in, out, n, [&](__m256d x) { return Sleef_cosd4_u10avx2(arg(x)); }); break;
    case Real::Tan: doubleLanes(in, out, n, [&](__m256d x) { return Sleef_tand4_u10avx2(arg(x)); }); break;
    case Real::Sinh: doubleLanes(in, out, n, [&](__m256d x) { return Sleef_sinhd4_u10avx2(arg(x)); }); break;
    case Real::Cosh: doubleLanes(in, out, n, [&](__m256d x) { return Sleef_coshd4_u10avx2(arg(x)); }); break;
    case Real::Tanh: doubleLanes(in, out, n, [&](__m256d x) { return Sleef_tanhd4_u10avx2(arg(x)); }); break;
    default: break;
    }
}

} // namespace

bool available() {
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return yes;
}

void r4(Real f, const float *in, float *out, txint64 n) {
    switch (f) {
    case Real::Sin: sineLanes<false>(in, out, n); break;
    case Real::Cos: sineLanes<true>(in, out, n); break;
    case Real::Tan: floatLanes(in, out, n, [](__m256 x) { return Sleef_tanf8_u10avx2(x); }); break;
    case Real::Tanh: floatLanes(in, out, n, [](__m256 x) { return Sleef_tanhf8_u10avx2(x); }); break;
    case Real::Asin: floatLanes(in, out, n, [](__m256 x) { return Sleef_asinf8_u10avx2(x); }); break;
    case Real::Acos: floatLanes(in, out, n, [](__m256 x) { return Sleef_acosf8_u10avx2(x); }); break;
    case Real::Atan: floatLanes(in, out, n, [](__m256 x) { return Sleef_atanf8_u10avx2(x); }); break;
    case Real::Exp: floatLanes(in, out, n, [](__m256 x) { return Sleef_expf8_u10avx2(x); }); break;
    case Real::Ln: floatLanes(in, out, n, [](__m256 x) { return Sleef_logf8_u10avx2(x); }); break;
    case Real::Sinh:
    case Real::Cosh: forwardDouble(f, in, out, n, [](__m256d x) { return x; }); break;
    case Real::Asinh: doubleLanes(in, out, n, asinhLog); break;
    case Real::Acosh: doubleLanes(in, out, n, acoshLog); break;
    case Real::Atanh: doubleLanes(in, out, n, atanhLog); break;
    }
}

void r4Double(Real f, const float *in, float *out, txint64 n) {
    switch (f) {
    case Real::Asin: doubleLanes(in, out, n, [](__m256d x) { return Sleef_asind4_u10avx2(x); }); break;
    case Real::Acos: doubleLanes(in, out, n, [](__m256d x) { return Sleef_acosd4_u10avx2(x); }); break;
    case Real::Atan: doubleLanes(in, out, n, [](__m256d x) { return Sleef_atand4_u10avx2(x); }); break;
    default: r4(f, in, out, n); break; // the others run in double already
    }
}

void r4Degrees(Real f, const float *in, float *out, txint64 n) {
    const __m256d pi = _mm256_set1_pd(3.141592653589793), half = _mm256_set1_pd(180.0);
    forwardDouble(f, in, out, n,
                  [&](__m256d x) { return _mm256_div_pd(_mm256_mul_pd(x, pi), half); });
}

void r4Log(const float *in, float *out, txint64 n, double lnBase) {
    if (lnBase == std::log(10.0)) {
        floatLanes(in, out, n, [](__m256 x) { return Sleef_log10f8_u10avx2(x); });
        return;
    }
    const __m256d lb = _mm256_set1_pd(lnBase);
    doubleLanes(in, out, n, [&](__m256d x) { return _mm256_div_pd(Sleef_logd4_u10avx2(x), lb); });
}

void r4Pow(const float *in, float *out, txint64 n, float e) {
    const __m256 ev = _mm256_set1_ps(e);
    floatLanes(in, out, n, [&](__m256 x) { return Sleef_powf8_u10avx2(x, ev); });
}

void r4Sqrt(const float *in, float *out, txint64 n) {
    floatLanes(in, out, n, [](__m256 x) { return _mm256_sqrt_ps(x); });
}

bool r4AnyFiniteBelow(const float *p, txint64 n, bool orZero) {
    const __m256 zero = _mm256_setzero_ps(), lowest = _mm256_set1_ps(-HUGE_VALF);
    __m256 any = _mm256_setzero_ps();
    txint64 i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(p + i);
        const __m256 below = orZero ? _mm256_cmp_ps(v, zero, _CMP_LE_OQ) : _mm256_cmp_ps(v, zero, _CMP_LT_OQ);
        any = _mm256_or_ps(any, _mm256_and_ps(below, _mm256_cmp_ps(v, lowest, _CMP_GT_OQ)));
    }
    bool found = _mm256_movemask_ps(any) != 0;
    for (; i < n; ++i) found = found || ((orZero ? p[i] <= 0.0f : p[i] < 0.0f) && p[i] > -HUGE_VALF);
    return found;
}

void r4Atan2(const float *y, const float *x, float *out, txint64 n) {
    txint64 i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(out + i,
                         Sleef_atan2f8_u10avx2(_mm256_loadu_ps(y + i), _mm256_loadu_ps(x + i)));
    for (; i < n; ++i) out[i] = static_cast<float>(std::atan2(double(y[i]), double(x[i])));
}

void r4Atan2(const float *y, const double *x, float *out, txint64 n) {
    txint64 i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(Sleef_atan2d4_u10avx2(
                                   _mm256_cvtps_pd(_mm_loadu_ps(y + i)), _mm256_loadu_pd(x + i))));
    for (; i < n; ++i) out[i] = static_cast<float>(std::atan2(double(y[i]), x[i]));
}

} // namespace mathKernels
