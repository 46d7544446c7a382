// The collapse family: sums, means, spreads and order statistics along one
// or two axes, and the header rewrite that moves the world-coordinate cards
// to the remaining axes.
//
// The sums and means run in collapseSums (blocks of values tested once for
// finiteness, tiles of the result that stay in cache, builds for wider
// instruction sets). The variances and extremes stream the input once into
// per-result accumulators (the result index is linear in the coordinates);
// the medians gather each line into one reused buffer and select.
#include "collapse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "collapseSums.h"
#include "cubeReaders.h"
#include "txOutput.h"

namespace {

using namespace cubeReaders;

// What a code does with the input's axes.
struct geometry {
    txint64 length[4] = {0, 1, 1, 1}; // input axis lengths (absent axes 1)
    txint64 stride[4] = {0, 0, 0, 0}; // result index step per input axis
    txint64 out1 = 1, out2 = 1;       // result lengths
    int collapsed[2] = {0, 0};        // collapsed axes, lower first (0: none)
    int remaining[2] = {0, 0};        // remaining axes, lower first (0: none)
};

bool validCode(int code) {
    return code == 1 || code == 2 || code == 3 || code == 12 || code == 13 || code == 23;
}

geometry geometryOf(const Fits &in, int code) {
    geometry g;
    for (int a = 1; a <= 3; ++a) g.length[a] = in.axisLength(a);
    int c = 0, r = 0;
    for (int a = 1; a <= 3; ++a) {
        const bool gone = (code % 10 == a) || (code / 10 == a);
        if (gone)
            g.collapsed[c++] = a;
        else
            g.remaining[r++] = a;
    }
    g.out1 = g.remaining[0] ? g.length[g.remaining[0]] : 1;
    g.out2 = g.remaining[1] ? g.length[g.remaining[1]] : 1;
    if (g.remaining[0]) g.stride[g.remaining[0]] = 1;
    if (g.remaining[1]) g.stride[g.remaining[1]] = g.out1;
    return g;
}

// The common checks and the fresh R8 result; false after a message.
bool prepare(Fits &result, const Fits &in, int code, geometry &g) {
    if (!validCode(code)) {
        tx_output("%s", "collapse: axis code must be 1, 2, 3, 12, 13 or 23.\n");
        return false;
    }
    if (in.bitpix == Fits::C16) {
        tx_output("%s", "collapse: complex arrays are not supported.\n");
        return false;
    }
    g = geometryOf(in, code);
    return result.create(g.out1, g.out2, Fits::R8);
}

// ---- The header rewrite ----------------------------------------------------------------

// The result's header: the input's, with the collapsed axes removed with
// their world-coordinate cards and the other axes' own cards renumbered to
// their axes in the result (matrix terms that coupled a kept axis with a
// collapsed one go too, and a sky axis whose partner went becomes a
// linear one that every FITS reader takes).
void rewriteHeader(Fits &result, const Fits &in, int code) {
    int newAxis[3] = {1, 2, 3};
    switch (code) {
    case 1:
        newAxis[0] = 0, newAxis[1] = 1, newAxis[2] = 2;
        break;
    case 2:
        newAxis[1] = 0, newAxis[2] = 2;
        break;
    case 3:
        newAxis[2] = 0;
        break;
    case 12:
        newAxis[0] = 0, newAxis[1] = 0, newAxis[2] = 1;
        break;
    case 13:
        newAxis[0] = 0, newAxis[1] = 1, newAxis[2] = 0;
        break;
    case 23:
        newAxis[1] = 0, newAxis[2] = 0;
        break;
    }
    result.copyHeader(in);
    result.renumberWorldAxes(newAxis, 3);
    result.updateHeader();
    // A sky axis left without its partner is linear now.
    result.takeProjectionCode();
}

// ---- Streaming members ---------------------------------------------------------------

// Calls f(r, v) for every counted value v of the input in storage order, r
// its result index: every scaled integer, finite floats only.
template <typename F> void forEachCounted(const Fits &in, const geometry &g, F &&f) {
    withReader(in, [&](const auto &read) {
        using R = std::decay_t<decltype(read)>;
        constexpr bool floating = std::is_same_v<R, readR4> || std::is_same_v<R, readR8>;
        txint64 i = 0;
        for (txint64 z = 0; z < g.length[3]; ++z)
            for (txint64 y = 0; y < g.length[2]; ++y) {
                txint64 r = y * g.stride[2] + z * g.stride[3];
                for (txint64 x = 0; x < g.length[1]; ++x, ++i, r += g.stride[1]) {
                    const double v = read(i);
                    if (floating && !std::isfinite(v)) continue;
                    f(r, v);
                }
            }
    });
}

struct ignoreValue {
    bool active = false;
    double value = 0.0;
    bool skips(double v) const { return active && v == value; }
};

// ---- Sums and means ----------------------------------------------------------------------

// Sums (and, for the mean, the divisions by the counts) into the result.
bool sumOrMean(Fits &result, const Fits &in, int code, ignoreValue ignore, bool mean) {
    geometry g;
    if (!prepare(result, in, code, g)) return false;
    std::vector<int64_t> missing;
    try {
        if (mean) missing.assign(static_cast<size_t>(result.elementCount), 0);
    } catch (const std::bad_alloc &) {
        tx_output("%s", "Could not allocate enough memory");
        return false;
    }
    collapseSums::Job job;
    job.bitpix = in.bitpix;
    job.data = in.dataBuffer;
    job.scale = in.bscale;
    job.zero = in.bzero;
    job.n1 = g.length[1];
    job.n2 = g.length[2];
    job.n3 = g.length[3];
    job.code = code;
    job.ignoring = ignore.active;
    job.ignore = ignore.value;
    job.out = result.r8data;
    job.missing = mean ? missing.data() : nullptr;
    if (in.elementCount > 0) collapseSums::run(job);
    rewriteHeader(result, in, code);
    return true;
}

bool variance(Fits &result, const Fits &in, int code, ignoreValue ignore) {
    Fits mean;
    if (!sumOrMean(mean, in, code, ignore, true)) return false;
    geometry g;
    if (!prepare(result, in, code, g)) return false;
    double *out = result.r8data;
    const double *m = mean.r8data;
    std::vector<int32_t> count(static_cast<size_t>(result.elementCount), 0);
    forEachCounted(in, g, [&](txint64 r, double v) {
        if (ignore.skips(v)) return;
        const double d = v - m[r];
        out[r] += d * d;
        ++count[static_cast<size_t>(r)];
    });
    for (txint64 r = 0; r < result.elementCount; ++r)
        out[r] /= static_cast<double>(count[static_cast<size_t>(r)] - 1);
    rewriteHeader(result, in, code);
    return true;
}

template <bool Max> bool extreme(Fits &result, const Fits &in, int code, ignoreValue ignore) {
    geometry g;
    if (!prepare(result, in, code, g)) return false;
    double *out = result.r8data;
    std::vector<char> seen(static_cast<size_t>(result.elementCount), 0);
    // A value equal to the ignore value is skipped wherever it stands in
    // its line, the first place too; a line left without values keeps the
    // result's 0, as a line without finite values does.
    forEachCounted(in, g, [&](txint64 r, double v) {
        if (ignore.skips(v)) return;
        char &s = seen[static_cast<size_t>(r)];
        if (!s) {
            out[r] = v;
            s = 1;
        } else if (Max ? v > out[r] : v < out[r]) {
            out[r] = v;
        }
    });
    rewriteHeader(result, in, code);
    return true;
}

// ---- Line members ----------------------------------------------------------------------

// The median of the n values of v (reordered), 0 for none.
double medianOf(double *v, txint64 n) {
    if (n <= 0) return 0.0;
    const txint64 k = n / 2;
    std::nth_element(v, v + k, v + n);
    if (n % 2 == 1) return v[k];
    return (*std::max_element(v, v + k) + v[k]) / 2.0;
}

// Calls f(r, line, n) for every line: its counted values (not ignored) in
// storage order, transformed by map(r, v).
template <typename Map, typename F>
bool forEachLine(const Fits &in, const geometry &g, ignoreValue ignore, Map &&map, F &&f) {
    const txint64 step[4] = {0, 1, g.length[1], g.length[1] * g.length[2]};
    const int c1 = g.collapsed[0], c2 = g.collapsed[1];
    const txint64 l1 = g.length[c1], l2 = c2 ? g.length[c2] : 1;
    const txint64 s1 = step[c1], s2 = c2 ? step[c2] : 0;
    const int k1 = g.remaining[0], k2 = g.remaining[1];
    std::vector<double> line;
    try {
        line.resize(static_cast<size_t>(l1 * l2));
    } catch (const std::bad_alloc &) {
        tx_output("%s", "Could not allocate enough memory");
        return false;
    }
    withReader(in, [&](const auto &read) {
        using R = std::decay_t<decltype(read)>;
        constexpr bool floating = std::is_same_v<R, readR4> || std::is_same_v<R, readR8>;
        auto take = [&](txint64 r, double v, txint64 &n) {
            if ((floating && !std::isfinite(v)) || ignore.skips(v)) return;
            line[static_cast<size_t>(n++)] = map(r, v);
        };
        if (k1 != 1) {
            // Lines along the first axis (codes 1, 12, 13): read as they lie.
            for (txint64 b = 0; b < g.out2; ++b)
                for (txint64 a = 0; a < g.out1; ++a) {
                    const txint64 base = (k1 ? a * step[k1] : 0) + (k2 ? b * step[k2] : 0);
                    const txint64 r = a + g.out1 * b;
                    txint64 n = 0;
                    for (txint64 j = 0; j < l2; ++j)
                        for (txint64 i = 0; i < l1; ++i) take(r, read(base + i * s1 + j * s2), n);
                    f(r, line.data(), n);
                }
            return;
        }
        // Lines across rows or planes (codes 2, 3, 23): neighbouring lines
        // along the first axis lie side by side, so a tile of them is read
        // one contiguous run per line position, then each line taken from
        // the tile.
        const txint64 positions = l1 * l2;
        const txint64 tile = std::clamp<txint64>(32768 / std::max<txint64>(positions, 1), 1, 1024);
        std::vector<double> buffer(static_cast<size_t>(tile * positions));
        for (txint64 b = 0; b < g.out2; ++b)
            for (txint64 a0 = 0; a0 < g.out1; a0 += tile) {
                const txint64 t = std::min(tile, g.out1 - a0);
                const txint64 base = a0 + (k2 ? b * step[k2] : 0);
                for (txint64 j = 0; j < l2; ++j)
                    for (txint64 i = 0; i < l1; ++i) {
                        double *to = buffer.data() + (j * l1 + i) * t;
                        const txint64 from = base + i * s1 + j * s2;
                        for (txint64 q = 0; q < t; ++q) to[q] = read(from + q);
                    }
                for (txint64 q = 0; q < t; ++q) {
                    const txint64 r = a0 + q + g.out1 * b;
                    txint64 n = 0;
                    for (txint64 p = 0; p < positions; ++p)
                        take(r, buffer[static_cast<size_t>(p * t + q)], n);
                    f(r, line.data(), n);
                }
            }
    });
    return true;
}

bool median(Fits &result, const Fits &in, int code, ignoreValue ignore) {
    geometry g;
    if (!prepare(result, in, code, g)) return false;
    double *out = result.r8data;
    if (!forEachLine(
            in, g, ignore, [](txint64, double v) { return v; },
            [&](txint64 r, double *v, txint64 n) { out[r] = medianOf(v, n); }))
        return false;
    rewriteHeader(result, in, code);
    return true;
}

} // namespace

bool collapse_total(Fits &result, const Fits &input, CollapseAxis code) {
    return sumOrMean(result, input, code, {}, false);
}
bool collapse_total_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore) {
    return sumOrMean(result, input, code, {true, ignore}, false);
}
bool collapse_avg(Fits &result, const Fits &input, CollapseAxis code) {
    return sumOrMean(result, input, code, {}, true);
}
bool collapse_avg_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore) {
    return sumOrMean(result, input, code, {true, ignore}, true);
}
bool collapse_variance(Fits &result, const Fits &input, CollapseAxis code) {
    return variance(result, input, code, {});
}
bool collapse_variance_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore) {
    return variance(result, input, code, {true, ignore});
}
bool collapse_stddev(Fits &result, const Fits &input, CollapseAxis code) {
    return variance(result, input, code, {}) && result.sqrt();
}
bool collapse_stddev_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore) {
    return variance(result, input, code, {true, ignore}) && result.sqrt();
}
bool collapse_min(Fits &result, const Fits &input, CollapseAxis code) {
    return extreme<false>(result, input, code, {});
}
bool collapse_min_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore) {
    return extreme<false>(result, input, code, {true, ignore});
}
bool collapse_max(Fits &result, const Fits &input, CollapseAxis code) {
    return extreme<true>(result, input, code, {});
}
bool collapse_max_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore) {
    return extreme<true>(result, input, code, {true, ignore});
}
bool collapse_median(Fits &result, const Fits &input, CollapseAxis code) {
    return median(result, input, code, {});
}
bool collapse_median_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore) {
    return median(result, input, code, {true, ignore});
}

bool collapse_meddev(Fits &result, const Fits &input, CollapseAxis code) {
    Fits medians;
    if (!median(medians, input, code, {})) return false;
    geometry g;
    if (!prepare(result, input, code, g)) return false;
    double *out = result.r8data;
    const double *m = medians.r8data;
    if (!forEachLine(
            input, g, {}, [&](txint64 r, double v) { return std::fabs(v - m[r]); },
            [&](txint64 r, double *v, txint64 n) { out[r] = medianOf(v, n); }))
        return false;
    rewriteHeader(result, input, code);
    return true;
}
