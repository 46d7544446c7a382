// The sums and means of the collapse family, in blocks of 16 values.
//
// Each block is read as two vectors of eight doubles. For floating input
// the block's values are tested for finiteness (and, with an ignore value,
// for equality with it) once: a block where every value counts is added as
// it is, and only a block holding a value that does not count is masked
// and has its missing values counted per element. The mean's count is the
// line length minus those missing values, so a clean block never touches a
// counter.
//
// When the first axis collapses (codes 1, 12, 13) each row of the input
// reduces in registers to one sum. Otherwise (codes 2, 3, 23) rows or whole
// planes add into a run of the result; the run is cut into tiles that stay
// in the second-level cache while every row or plane adds its part, the
// input read tile by tile across the planes, and the mean of a tile is
// taken before the next tile starts.
//
// The same source is compiled for three instruction sets. The additions
// are written out in a fixed order on vectors of fixed width, and this file
// is compiled without contraction into fused multiply-adds, so the three
// builds give identical bits.
#include "collapseSums.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

#include "Fits.h"

// The vectors are passed only between always-inlined helpers: the note on
// the ABI of passing them to a real function does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace collapseSums {
namespace {

#define ZZ_KERNEL inline __attribute__((always_inline))

// A block is 16 values, held as 16 / W vectors of W doubles: W is 2 for the
// baseline, 4 for AVX2 and 8 for AVX-512, so that each build keeps its
// vectors in registers. Lane k of a block's sums always adds the values
// with index k mod 16, in the same order, whatever W.
constexpr int kBlock = 16;

template <int W> struct lanes {
    typedef double D __attribute__((vector_size(W * sizeof(double))));
    typedef int64_t L __attribute__((vector_size(W * sizeof(int64_t))));
};
template <typename T, int W> struct stored {
    typedef T V __attribute__((vector_size(W * sizeof(T))));
};

// Tile of the result that the rows or planes add into, in elements: 512 KiB
// of doubles stay in the second-level cache, and each plane's part is a run
// long enough for the prefetchers (shorter tiles at a power-of-two plane
// stride fall into the same cache sets).
constexpr txint64 kTile = 65536;

template <typename T> constexpr bool isFloating = std::is_floating_point<T>::value;

// W values from p as doubles (integers scaled).
template <int W, typename T> ZZ_KERNEL typename lanes<W>::D loadW(const T *p, double s, double z) {
    typedef typename lanes<W>::D D;
    if constexpr (std::is_same<T, double>::value) {
        D v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        typename stored<T, W>::V v;
        std::memcpy(&v, p, sizeof v);
        const D d = __builtin_convertvector(v, D);
        if constexpr (isFloating<T>) return d;
        return d * s + z;
    }
}

template <typename T> ZZ_KERNEL double load1(const T *p, double s, double z) {
    if constexpr (isFloating<T>)
        return static_cast<double>(*p);
    else
        return static_cast<double>(*p) * s + z;
}

template <bool Floating, bool Ignoring> ZZ_KERNEL bool countsOne(double v, double ignore) {
    return (!Floating || __builtin_isfinite(v)) && (!Ignoring || v != ignore);
}

// Whether any lane of the mask is set: the halves folded together.
template <int W> ZZ_KERNEL bool anySet(typename lanes<W>::L m) {
    if constexpr (W == 2) {
        return (m[0] | m[1]) != 0;
    } else {
        typename lanes<W / 2>::L h0, h1;
        std::memcpy(&h0, &m, sizeof h0);
        std::memcpy(&h1, reinterpret_cast<const char *>(&m) + sizeof h0, sizeof h1);
        return anySet<W / 2>(h0 | h1);
    }
}

// One block of values as doubles.
template <int W> struct block {
    static constexpr int count = kBlock / W;
    typename lanes<W>::D v[count];
};

template <int W, typename T> ZZ_KERNEL void loadBlock(block<W> &b, const T *p, double s, double z) {
    #pragma GCC unroll 16
    for (int q = 0; q < block<W>::count; ++q) b.v[q] = loadW<W>(p + q * W, s, z);
}

// Whether every value of the block counts, tested once for the block: v - v
// is 0 for a finite value and NaN for an infinite one or NaN, and one
// compare with the ignore value per vector.
template <int W, bool Floating, bool Ignoring>
ZZ_KERNEL bool blockCounts(const block<W> &b, double ignore) {
    typedef typename lanes<W>::D D;
    typedef typename lanes<W>::L L;
    L bad = {};
    if (Floating) {
        D t = {};
        #pragma GCC unroll 16
        for (int q = 0; q < block<W>::count; ++q) t += b.v[q] - b.v[q];
        bad = t != t;
    }
    if (Ignoring)
        #pragma GCC unroll 16
        for (int q = 0; q < block<W>::count; ++q) bad |= b.v[q] == ignore;
    return !anySet<W>(bad);
}

// The block with the values that do not count set to 0; their lanes in
// gone[] (1 where a value does not count).
template <int W, bool Floating, bool Ignoring>
ZZ_KERNEL void maskBlock(block<W> &b, double ignore, int64_t gone[kBlock]) {
    typedef typename lanes<W>::D D;
    typedef typename lanes<W>::L L;
    #pragma GCC unroll 16
    for (int q = 0; q < block<W>::count; ++q) {
        const D v = b.v[q];
        L m = ~L{};
        if (Floating) m &= (v - v) == 0;
        if (Ignoring) m &= v != ignore;
        b.v[q] = reinterpret_cast<D>(reinterpret_cast<L>(v) & m);
        for (int k = 0; k < W; ++k) gone[q * W + k] = m[k] == 0;
    }
}

// Sum of the counted values of p[0..n) and the number of those that do not
// count.
template <int W, typename T, bool Ignoring>
ZZ_KERNEL void reduceRun(const T *p, txint64 n, double s, double z, double ignore, double &sum,
                         int64_t &missing) {
    constexpr bool F = isFloating<T>;
    block<W> acc;
    #pragma GCC unroll 16
    for (int q = 0; q < block<W>::count; ++q) acc.v[q] = typename lanes<W>::D{};
    int64_t miss = 0;
    txint64 i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        block<W> b;
        loadBlock(b, p + i, s, z);
        if ((F || Ignoring) && __builtin_expect(!blockCounts<W, F, Ignoring>(b, ignore), 0)) {
            int64_t gone[kBlock];
            maskBlock<W, F, Ignoring>(b, ignore, gone);
            for (int k = 0; k < kBlock; ++k) miss += gone[k];
        }
        #pragma GCC unroll 16
        for (int q = 0; q < block<W>::count; ++q) acc.v[q] += b.v[q];
    }
    double tail = 0.0;
    for (; i < n; ++i) {
        const double v = load1(p + i, s, z);
        if (countsOne<F, Ignoring>(v, ignore))
            tail += v;
        else
            ++miss;
    }
    // The 16 lane sums in a fixed tree.
    double l[kBlock];
    std::memcpy(l, acc.v, sizeof l);
    double r8[8];
    for (int k = 0; k < 8; ++k) r8[k] = l[k] + l[k + 8];
    sum = (((r8[0] + r8[4]) + (r8[2] + r8[6])) + ((r8[1] + r8[5]) + (r8[3] + r8[7]))) + tail;
    missing = miss;
}

// out[k] += the counted value of p[k], k < n; missing[k] (when given)
// grows by one for each value that does not count.
template <int W, typename T, bool Ignoring>
ZZ_KERNEL void addRun(const T *p, txint64 n, double s, double z, double ignore, double *out,
                      int64_t *missing) {
    constexpr bool F = isFloating<T>;
    typedef typename lanes<W>::D D;
    txint64 i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        block<W> b;
        loadBlock(b, p + i, s, z);
        if ((F || Ignoring) && __builtin_expect(!blockCounts<W, F, Ignoring>(b, ignore), 0)) {
            int64_t gone[kBlock];
            maskBlock<W, F, Ignoring>(b, ignore, gone);
            if (missing)
                for (int k = 0; k < kBlock; ++k) missing[i + k] += gone[k];
        }
        #pragma GCC unroll 16
        for (int q = 0; q < block<W>::count; ++q) {
            D o;
            std::memcpy(&o, out + i + q * W, sizeof o);
            o += b.v[q];
            std::memcpy(out + i + q * W, &o, sizeof o);
        }
    }
    for (; i < n; ++i) {
        const double v = load1(p + i, s, z);
        if (countsOne<F, Ignoring>(v, ignore))
            out[i] += v;
        else if (missing)
            ++missing[i];
    }
}

ZZ_KERNEL txint64 lineLength(const Job &j) {
    switch (j.code) {
    case 1:
        return j.n1;
    case 2:
        return j.n2;
    case 3:
        return j.n3;
    case 12:
        return j.n1 * j.n2;
    case 13:
        return j.n1 * j.n3;
    default:
        return j.n2 * j.n3;
    }
}

// The mean of out[0..n): the sum divided by the line length minus the
// values that did not count.
ZZ_KERNEL void divide(double *out, const int64_t *missing, txint64 n, txint64 line) {
    for (txint64 k = 0; k < n; ++k) out[k] /= static_cast<double>(line - missing[k]);
}

template <int W, typename T, bool Ignoring> ZZ_KERNEL void runTyped(const Job &j) {
    const T *p = static_cast<const T *>(j.data);
    const double s = j.scale, z = j.zero, ig = j.ignore;
    const txint64 n1 = j.n1, n2 = j.n2, n3 = j.n3;
    const txint64 line = lineLength(j);
    double *out = j.out;
    int64_t *missing = j.missing;
    if (j.code == 1 || j.code == 12 || j.code == 13) {
        // Each row reduces to one sum, added into the result element of its
        // line.
        txint64 row = 0;
        for (txint64 zz = 0; zz < n3; ++zz)
            for (txint64 y = 0; y < n2; ++y, ++row) {
                const txint64 r = j.code == 1 ? row : (j.code == 12 ? zz : y);
                double sum;
                int64_t miss;
                reduceRun<W, T, Ignoring>(p + row * n1, n1, s, z, ig, sum, miss);
                out[r] += sum;
                if (missing) missing[r] += miss;
            }
        if (missing) {
            const txint64 results = j.code == 1 ? n2 * n3 : (j.code == 12 ? n3 : n2);
            divide(out, missing, results, line);
        }
        return;
    }
    // Groups of runs that add into one run of the result: for code 3 every
    // plane into the whole result, for code 2 the rows of plane g into row
    // g, for code 23 every row into the one row.
    txint64 groups, members, length, step;
    if (j.code == 3) {
        groups = 1, members = n3, length = n1 * n2, step = n1 * n2;
    } else if (j.code == 2) {
        groups = n3, members = n2, length = n1, step = n1;
    } else {
        groups = 1, members = n2 * n3, length = n1, step = n1;
    }
    for (txint64 g = 0; g < groups; ++g) {
        const T *base = p + g * members * step;
        double *o = out + g * length;
        int64_t *m = missing ? missing + g * length : nullptr;
        for (txint64 t0 = 0; t0 < length; t0 += kTile) {
            const txint64 n = std::min(kTile, length - t0);
            for (txint64 k = 0; k < members; ++k)
                addRun<W, T, Ignoring>(base + k * step + t0, n, s, z, ig, o + t0, m ? m + t0 : nullptr);
            if (m) divide(o + t0, m + t0, n, line);
        }
    }
}

template <int W, bool Ignoring> ZZ_KERNEL void runIgnoring(const Job &j) {
    switch (j.bitpix) {
    case Fits::I1:
        runTyped<W, uint8_t, Ignoring>(j);
        break;
    case Fits::I2:
        runTyped<W, int16_t, Ignoring>(j);
        break;
    case Fits::I4:
        runTyped<W, int32_t, Ignoring>(j);
        break;
    case Fits::R4:
        runTyped<W, float, Ignoring>(j);
        break;
    case Fits::R8:
        runTyped<W, double, Ignoring>(j);
        break;
    }
}

template <int W> ZZ_KERNEL void runAll(const Job &j) {
    if (j.ignoring && j.ignore == j.ignore)
        runIgnoring<W, true>(j);
    else
        runIgnoring<W, false>(j);
}

void runBaseline(const Job &j) { runAll<2>(j); }

#if defined(__x86_64__) && defined(__GNUC__)
#define ZZ_HAVE_WIDE_BUILDS 1
__attribute__((target("avx2"))) void runAvx2(const Job &j) { runAll<4>(j); }
__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"))) void runAvx512(const Job &j) {
    runAll<8>(j);
}
#else
#define ZZ_HAVE_WIDE_BUILDS 0
void runAvx2(const Job &j) { runAll<4>(j); }
void runAvx512(const Job &j) { runAll<8>(j); }
#endif

Isa bestAvailable() {
#if ZZ_HAVE_WIDE_BUILDS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
        return Isa::avx512;
    if (__builtin_cpu_supports("avx2")) return Isa::avx2;
#endif
    return Isa::baseline;
}

std::atomic<int> pinned{static_cast<int>(Isa::automatic)};

} // namespace

bool isaAvailable(Isa isa) {
    if (isa == Isa::automatic) return true;
    return static_cast<int>(isa) <= static_cast<int>(bestAvailable());
}

bool forceIsa(Isa isa) {
    if (!isaAvailable(isa)) return false;
    pinned.store(static_cast<int>(isa));
    return true;
}

Isa isaInUse() {
    const Isa p = static_cast<Isa>(pinned.load());
    if (p != Isa::automatic) return p;
    static const Isa best = bestAvailable();
    return best;
}

void run(const Job &job) {
    switch (isaInUse()) {
    case Isa::avx512:
        runAvx512(job);
        break;
    case Isa::avx2:
        runAvx2(job);
        break;
    default:
        runBaseline(job);
        break;
    }
}

} // namespace collapseSums
