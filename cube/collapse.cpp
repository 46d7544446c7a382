// The collapse family: sums, means, spreads and order statistics along one
// or two axes, and the header rewrite that moves the world-coordinate cards
// to the remaining axes.
//
// The sums, means, variances and extremes stream the input once into
// per-result accumulators (the result index is linear in the coordinates),
// whatever the code: the sums and means reduce each row along the first
// axis in registers when that axis collapses, and otherwise add each row
// into its row of the result, counting per element only the rows that hold
// a value that does not count; the medians gather each line into one
// reused buffer and select.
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

struct cardMove {
    const char *to; // keyword written
    char kind;      // 'p' CRPIX, 'v' CRVAL, 'd' increment, 't' CTYPE, 'u' CUNIT
    int from;       // input axis
};

void rewriteHeader(Fits &result, const Fits &in, int code) {
    static const cardMove moves1[] = {{"CRPIX1", 'p', 2}, {"CRPIX2", 'p', 3}, {"CRVAL1", 'v', 2},
                                      {"CRVAL2", 'v', 3}, {"CDELT1", 'd', 2}, {"CDELT2", 'd', 3},
                                      {"CTYPE1", 't', 2}, {"CTYPE2", 't', 3}, {"CUNIT1", 'u', 2},
                                      {"CUNIT2", 'u', 3}};
    static const cardMove moves2[] = {{"CRPIX2", 'p', 3},
                                      {"CRVAL2", 'v', 3},
                                      {"CDELT2", 'd', 3},
                                      {"CTYPE2", 't', 3},
                                      {"CUNIT2", 'u', 3}};
    static const cardMove moves12[] = {{"CRPIX1", 'p', 3},
                                       {"CRVAL1", 'v', 3},
                                       {"CDELT1", 'd', 3},
                                       {"CTYPE1", 't', 3},
                                       {"CUNIT1", 'u', 3}};
    static const cardMove moves13[] = {{"CRPIX1", 'p', 2},
                                       {"CRVAL1", 'v', 2},
                                       {"CDELT1", 'd', 2},
                                       {"CTYPE1", 't', 2},
                                       {"CUNIT1", 'u', 2}};
    static const char *const gone1[] = {"CDELT3", "CD3_3",  "CD1_1",  "CD1_2",  "CD2_1",  "CD2_2",
                                        "CTYPE3", "CUNIT3", "CRVAL3", "CRPIX3", "CROTA1", "CROTA2"};
    static const char *const gone2[] = {"CDELT3", "CD3_3",  "CD1_2",  "CD2_1",  "CD2_2",
                                        "CTYPE3", "CUNIT3", "CRVAL3", "CRPIX3", "CROTA2"};
    static const char *const gone3[] = {"CDELT3", "CD3_3", "CTYPE3", "CUNIT3", "CRVAL3", "CRPIX3"};
    static const char *const gone12[] = {"CDELT3", "CDELT2", "CD3_3",  "CD1_1",  "CD1_2",  "CD2_1",
                                         "CD2_2",  "CTYPE3", "CUNIT3", "CRVAL3", "CRPIX3", "CTYPE2",
                                         "CUNIT2", "CRVAL2", "CRPIX2", "CROTA1", "CROTA2"};
    static const char *const gone23[] = {"CDELT3", "CDELT2", "CD3_3",  "CD1_2",  "CD2_1",
                                         "CD2_2",  "CTYPE3", "CUNIT3", "CRVAL3", "CRPIX3",
                                         "CTYPE2", "CUNIT2", "CRVAL2", "CRPIX2", "CROTA2"};
    struct plan {
        const cardMove *moves;
        size_t moveCount;
        const char *const *gone;
        size_t goneCount;
    };
    plan p{nullptr, 0, nullptr, 0};
    switch (code) {
    case 1:
        p = {moves1, std::size(moves1), gone1, std::size(gone1)};
        break;
    case 2:
        p = {moves2, std::size(moves2), gone2, std::size(gone2)};
        break;
    case 3:
        p = {nullptr, 0, gone3, std::size(gone3)};
        break;
    case 12:
        p = {moves12, std::size(moves12), gone12, std::size(gone12)};
        break;
    case 13:
        p = {moves13, std::size(moves13), gone12, std::size(gone12)};
        break;
    case 23:
        p = {nullptr, 0, gone23, std::size(gone23)};
        break;
    }
    result.copyHeader(in);
    result.updateHeader();
    // Values come from the input, so that a card set earlier cannot feed a
    // later one.
    for (size_t k = 0; k < p.moveCount; ++k) {
        const cardMove &m = p.moves[k];
        switch (m.kind) {
        case 'p':
            result.setFloatKey(m.to, in.getCRPIX(m.from));
            break;
        case 'v':
            result.setFloatKey(m.to, in.getCRVAL(m.from));
            break;
        case 'd':
            result.setFloatKey(m.to, in.getCDELT(m.from));
            break;
        default: {
            const std::string key =
                std::string(m.kind == 't' ? "CTYPE" : "CUNIT") + static_cast<char>('0' + m.from);
            txString text;
            in.getStringKey(key.c_str(), text);
            result.setStringKey(m.to, text.c_str());
        }
        }
    }
    for (size_t k = 0; k < p.goneCount; ++k) result.deleteKey(p.gone[k]);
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

// Whether value v counts: finite for floating input (a compare that
// vectorises), and unequal to the ignore value when there is one.
template <bool Floating, bool Ignoring> inline bool counts(double v, double ignore) {
    return (!Floating || std::fabs(v) <= std::numeric_limits<double>::max()) &&
           (!Ignoring || v != ignore);
}

// Two doubles and their two-lane masks (all bits set where a lane counts).
typedef double pairOfDoubles __attribute__((vector_size(16)));
typedef long long pairOfMasks __attribute__((vector_size(16)));

template <bool Floating, bool Ignoring>
inline pairOfMasks countMask(pairOfDoubles v, pairOfDoubles ignore) {
    pairOfMasks m = {-1, -1};
    if (Floating) {
        const pairOfMasks noSign = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
        const pairOfDoubles magnitude = reinterpret_cast<pairOfDoubles>(reinterpret_cast<pairOfMasks>(v) & noSign);
        const pairOfDoubles largest = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
        m = magnitude <= largest;
    }
    if (Ignoring) m &= v != ignore;
    return m;
}

// Sum and count of the counted values of n elements from `first` on, in
// eight interleaved partial sums (four pairs of lanes) so that the
// additions need not wait for each other.
template <bool Floating, bool Ignoring, typename Read>
inline void reduceRow(const Read &read, txint64 first, txint64 n, double ignore, double &sum,
                      int64_t &count) {
    const pairOfDoubles ig = {ignore, ignore};
    pairOfDoubles s[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    pairOfMasks c[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    txint64 i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 4; ++k) {
            const txint64 at = first + i + 2 * k;
            const pairOfDoubles v = {static_cast<double>(read(at)), static_cast<double>(read(at + 1))};
            const pairOfMasks m = countMask<Floating, Ignoring>(v, ig);
            s[k] += reinterpret_cast<pairOfDoubles>(reinterpret_cast<pairOfMasks>(v) & m);
            c[k] -= m;
        }
    double total = 0.0;
    int64_t counted = 0;
    for (; i < n; ++i) {
        const double v = read(first + i);
        const bool take = counts<Floating, Ignoring>(v, ignore);
        total += take ? v : 0.0;
        counted += take;
    }
    const pairOfDoubles s2 = (s[0] + s[1]) + (s[2] + s[3]);
    const pairOfMasks c2 = (c[0] + c[1]) + (c[2] + c[3]);
    sum = (s2[0] + s2[1]) + total;
    count = c2[0] + c2[1] + counted;
}

// out[k] += the counted value of element from + k, k < n. With Counting,
// count[k] grows by one for each counted value only when some value of the
// run does not count; the return value says that every value counted (the
// caller then counts the whole run at once).
template <bool Floating, bool Ignoring, bool Counting, typename Read>
inline bool addElements(const Read &read, txint64 from, txint64 n, double ignore, double *out,
                        int64_t *count) {
    // Two lanes at a time with the lanes' masks, so that the test whether
    // every value counted rides along in the same pass.
    const pairOfDoubles ig = {ignore, ignore};
    pairOfMasks kept = {-1, -1};
    txint64 k = 0;
    for (; k + 2 <= n; k += 2) {
        const pairOfDoubles v = {static_cast<double>(read(from + k)), static_cast<double>(read(from + k + 1))};
        const pairOfMasks m = countMask<Floating, Ignoring>(v, ig);
        pairOfDoubles o;
        std::memcpy(&o, out + k, sizeof o);
        o += reinterpret_cast<pairOfDoubles>(reinterpret_cast<pairOfMasks>(v) & m);
        std::memcpy(out + k, &o, sizeof o);
        kept &= m;
    }
    bool all = kept[0] != 0 && kept[1] != 0;
    for (; k < n; ++k) {
        const double v = read(from + k);
        const bool take = counts<Floating, Ignoring>(v, ignore);
        out[k] += take ? v : 0.0;
        all = all && take;
    }
    if (!Counting || all) return true;
    for (k = 0; k < n; ++k) count[k] += counts<Floating, Ignoring>(read(from + k), ignore);
    return false;
}

// Every counted value of the input added into its result element (and
// counted), the input read once in storage order.
template <bool Floating, bool Ignoring, bool Counting, typename Read>
void accumulate(const Read &read, const geometry &g, double ignore, double *out, int64_t *count) {
    const txint64 n1 = g.length[1], n2 = g.length[2], n3 = g.length[3];
    if (g.stride[1] == 0) {
        // The first axis collapses (codes 1, 12, 13): each row is one sum.
        txint64 i = 0;
        for (txint64 z = 0; z < n3; ++z)
            for (txint64 y = 0; y < n2; ++y, i += n1) {
                const txint64 r = y * g.stride[2] + z * g.stride[3];
                double sum;
                int64_t c;
                reduceRow<Floating, Ignoring>(read, i, n1, ignore, sum, c);
                out[r] += sum;
                if (Counting) count[r] += c;
            }
    } else {
        // The first axis stays (codes 2, 3, 23): rows add element by element
        // into a row of the result, the input in storage order.
        std::vector<int64_t> whole(Counting ? static_cast<size_t>(g.out1 * g.out2 / n1) : 0, 0);
        txint64 i = 0;
        for (txint64 z = 0; z < n3; ++z)
            for (txint64 y = 0; y < n2; ++y, i += n1) {
                const txint64 r = y * g.stride[2] + z * g.stride[3];
                const bool all = addElements<Floating, Ignoring, Counting>(
                    read, i, n1, ignore, out + r, Counting ? count + r : nullptr);
                if (Counting) whole[static_cast<size_t>(r / n1)] += all;
            }
        if (Counting)
            for (size_t row = 0; row < whole.size(); ++row)
                if (whole[row] != 0)
                    for (txint64 k = 0; k < n1; ++k) count[static_cast<txint64>(row) * n1 + k] += whole[row];
    }
}

// Sums (and, for the mean, the divisions by the counts) into the result.
bool sumOrMean(Fits &result, const Fits &in, int code, ignoreValue ignore, bool mean) {
    geometry g;
    if (!prepare(result, in, code, g)) return false;
    double *out = result.r8data;
    std::vector<int64_t> count;
    try {
        if (mean) count.assign(static_cast<size_t>(result.elementCount), 0);
    } catch (const std::bad_alloc &) {
        tx_output("%s", "Could not allocate enough memory");
        return false;
    }
    int64_t *n = mean ? count.data() : nullptr;
    withReader(in, [&](const auto &read) {
        using R = std::decay_t<decltype(read)>;
        if constexpr (!std::is_same_v<R, readC16>) {
            constexpr bool floating = std::is_same_v<R, readR4> || std::is_same_v<R, readR8>;
            const double v = ignore.value;
            if (ignore.active && mean)
                accumulate<floating, true, true>(read, g, v, out, n);
            else if (ignore.active)
                accumulate<floating, true, false>(read, g, v, out, n);
            else if (mean)
                accumulate<floating, false, true>(read, g, v, out, n);
            else
                accumulate<floating, false, false>(read, g, v, out, n);
        }
    });
    if (mean)
        for (txint64 r = 0; r < result.elementCount; ++r)
            out[r] /= static_cast<double>(count[static_cast<size_t>(r)]);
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
    forEachCounted(in, g, [&](txint64 r, double v) {
        char &s = seen[static_cast<size_t>(r)];
        if (!s) {
            out[r] = v;
            s = 1;
        } else if ((Max ? v > out[r] : v < out[r]) && !ignore.skips(v)) {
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
