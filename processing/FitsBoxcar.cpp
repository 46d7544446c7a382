// The boxcar filter: every element replaced by the average, minimum,
// maximum or median of a window around it, the window cut to the array (no
// padding). The window lies in the plane of axes 1 and 2 (a cube filtered
// plane by plane) or along one axis.
//
// Every mode comes down to one kernel over a W x H grid of floats (row
// stride S) with a window of half-widths rx along the rows and ry across
// them: a plane is the grid itself (rx = ry = r), a line mode along axis 1
// takes each row alone (ry = 0), and a line mode along axis 2 or 3 takes
// the lines as the columns of a grid (rx = 0) whose rows are the columns'
// neighbours along that axis, so the inner loops always run over
// contiguous memory.
//
// - Average: the float sum in the fixed order "rows of the window outer, x
//   inner", divided by the number of elements inside. It is accumulated
//   for a whole output row at once, each output keeping that order, so it
//   vectorises and gives the same bits as a plain loop.
// - Minimum, maximum: exact, so separable (rows, then columns). They start
//   from the element's own value, so a NaN element stays NaN and NaN
//   neighbours are passed over.
// - Median: element count / 2 (0-based) of the ascending values. Interior
//   windows of up to 81 elements go through a sorting network pruned to the
//   middle output, run across a block of outputs at once; the others by
//   selection (nth_element).
//
// NaN is a missing value (a blank pixel): the average and the median of a
// grid that holds NaN take the finite values of each window only, a NaN
// element stays NaN and a window without a finite value gives NaN. One
// pass finds out whether a grid holds NaN; grids without keep the plain
// kernels and their bits.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "Fits.h"
#include "davave_thread.h"
#include "txOutput.h"

namespace {

constexpr int methodAverage = 0;
constexpr int methodMinimum = 1;
constexpr int methodMaximum = 2;
constexpr int methodMedian = 3;

const char *const progressText = "boxcar...";

// The ascending order with NaN after every number (a strict weak order).
inline bool nanLast(float a, float b) { return a < b || (b != b && a == a); }

// min and max that pass over NaN unless both are NaN (a is the running
// value, b the next window value).
inline float nanMin(float a, float b) { return (b < a || a != a) ? b : a; }
inline float nanMax(float a, float b) { return (b > a || a != a) ? b : a; }

bool hasNaN(const float *p, txint64 w, txint64 h, txint64 stride) {
    for (txint64 y = 0; y < h; ++y) {
        const float *row = p + y * stride;
        int found = 0;
        for (txint64 x = 0; x < w; ++x) found |= row[x] != row[x];
        if (found) return true;
    }
    return false;
}

// A scratch block of floats whose storage comes from Fits (large blocks are
// huge-page mappings, cheap to touch).
struct floatScratch {
    Fits block;
    float *data = nullptr;
    bool reserve(txint64 n) {
        if (n < 1) n = 1;
        if (!block.allocateMemory(n * static_cast<txint64>(sizeof(float)))) return false;
        data = block.r4data;
        return true;
    }
};

// ---- Average --------------------------------------------------------------

// False when the interrupt stopped it between rows (the window of a wide
// radius over a large image takes seconds a row in a sanitizer build).
ZZ_AVX2_CLONES bool
averageKernel(const float *__restrict in, float *__restrict out, txint64 w, txint64 h,
              txint64 stride, txint64 rx, txint64 ry, float *__restrict acc) {
    const txint64 kx = std::min(rx, w - 1);
    for (txint64 y = 0; y < h; ++y) {
        if (operationInterruptFlag.load(std::memory_order_relaxed) != 0) return false;
        const txint64 ylo = std::max<txint64>(0, y - ry), yhi = std::min(h - 1, y + ry);
        for (txint64 x = 0; x < w; ++x) acc[x] = 0.0f;
        for (txint64 yy = ylo; yy <= yhi; ++yy) {
            const float *row = in + yy * stride;
            for (txint64 k = -kx; k <= kx; ++k) {
                const txint64 xlo = std::max<txint64>(0, -k), xhi = std::min(w, w - k);
                const float *src = row + k;
                for (txint64 x = xlo; x < xhi; ++x) acc[x] += src[x];
            }
        }
        const txint64 cy = yhi - ylo + 1;
        float *o = out + y * stride;
        for (txint64 x = 0; x < w; ++x) {
            const txint64 cx = std::min(w - 1, x + rx) - std::max<txint64>(0, x - rx) + 1;
            o[x] = acc[x] / static_cast<float>(cx * cy);
        }
    }
    return true;
}

// The average over the finite values of each window, for a grid with NaN:
// a NaN element stays NaN, and so does an element whose window holds no
// finite value. acc holds 2 w floats (the sums, then the counts).
ZZ_AVX2_CLONES bool
averageBlankKernel(const float *__restrict in, float *__restrict out, txint64 w, txint64 h,
                   txint64 stride, txint64 rx, txint64 ry, float *__restrict acc) {
    const txint64 kx = std::min(rx, w - 1);
    float *__restrict cnt = acc + w;
    for (txint64 y = 0; y < h; ++y) {
        if (operationInterruptFlag.load(std::memory_order_relaxed) != 0) return false;
        const txint64 ylo = std::max<txint64>(0, y - ry), yhi = std::min(h - 1, y + ry);
        for (txint64 x = 0; x < w; ++x) acc[x] = cnt[x] = 0.0f;
        for (txint64 yy = ylo; yy <= yhi; ++yy) {
            const float *row = in + yy * stride;
            for (txint64 k = -kx; k <= kx; ++k) {
                const txint64 xlo = std::max<txint64>(0, -k), xhi = std::min(w, w - k);
                const float *src = row + k;
                for (txint64 x = xlo; x < xhi; ++x) {
                    const float v = src[x];
                    const bool finite = v == v;
                    acc[x] += finite ? v : 0.0f;
                    cnt[x] += finite ? 1.0f : 0.0f;
                }
            }
        }
        float *o = out + y * stride;
        const float *own = in + y * stride;
        for (txint64 x = 0; x < w; ++x)
            o[x] = own[x] != own[x] || cnt[x] == 0.0f ? std::numeric_limits<float>::quiet_NaN()
                                                      : acc[x] / cnt[x];
    }
    return true;
}

// ---- Minimum and maximum ----------------------------------------------------

template <bool Min> inline float pick(float a, float b) { return Min ? nanMin(a, b) : nanMax(a, b); }

template <bool Min>
ZZ_AVX2_CLONES void
extremeKernel(const float *__restrict in, float *__restrict out, txint64 w, txint64 h,
              txint64 stride, txint64 rx, txint64 ry, float *__restrict rows) {
    // rows: the running extreme along each row (w x h, stride w).
    const txint64 kx = std::min(rx, w - 1);
    for (txint64 y = 0; y < h; ++y) {
        const float *row = in + y * stride;
        float *t = rows + y * w;
        for (txint64 x = 0; x < w; ++x) t[x] = row[x];
        for (txint64 k = -kx; k <= kx; ++k) {
            if (k == 0) continue;
            const txint64 xlo = std::max<txint64>(0, -k), xhi = std::min(w, w - k);
            const float *src = row + k;
            for (txint64 x = xlo; x < xhi; ++x) t[x] = pick<Min>(t[x], src[x]);
        }
    }
    const txint64 ky = std::min(ry, h - 1);
    for (txint64 y = 0; y < h; ++y) {
        float *o = out + y * stride;
        const float *own = in + y * stride;
        const float *t0 = rows + y * w;
        for (txint64 x = 0; x < w; ++x) o[x] = t0[x];
        const txint64 ylo = std::max<txint64>(0, y - ky), yhi = std::min(h - 1, y + ky);
        for (txint64 yy = ylo; yy <= yhi; ++yy) {
            if (yy == y) continue;
            const float *t = rows + yy * w;
            for (txint64 x = 0; x < w; ++x) o[x] = pick<Min>(o[x], t[x]);
        }
        // A NaN element keeps its value: the scan starts from it.
        for (txint64 x = 0; x < w; ++x) o[x] = own[x] != own[x] ? own[x] : o[x];
    }
}

// ---- Median -------------------------------------------------------------------

// Batcher's odd-even merge network for n inputs, pruned to the comparators
// that reach output n / 2.
std::vector<std::pair<int, int>> medianNetwork(int n) {
    std::vector<std::pair<int, int>> all;
    for (int p = 1; p < n; p += p)
        for (int k = p; k >= 1; k /= 2)
            for (int j = k % p; j + k < n; j += k + k)
                for (int i = 0; i < k && i + j + k < n; ++i)
                    if ((i + j) / (p + p) == (i + j + k) / (p + p)) all.push_back({i + j, i + j + k});
    std::vector<char> needed(static_cast<size_t>(n), 0);
    needed[static_cast<size_t>(n / 2)] = 1;
    std::vector<std::pair<int, int>> kept;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!needed[static_cast<size_t>(it->first)] && !needed[static_cast<size_t>(it->second)])
            continue;
        needed[static_cast<size_t>(it->first)] = needed[static_cast<size_t>(it->second)] = 1;
        kept.push_back(*it);
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

constexpr int largestNetwork = 81;

const std::vector<std::pair<int, int>> &cachedNetwork(int n) {
    static std::vector<std::pair<int, int>> networks[largestNetwork + 1];
    static std::once_flag once;
    std::call_once(once, [] {
        for (int m = 1; m <= largestNetwork; ++m) networks[m] = medianNetwork(m);
    });
    return networks[n];
}

constexpr txint64 networkBlock = 64;

// Runs the network over `lanes` columns of v (n rows of networkBlock); the
// values hold no NaN.
ZZ_AVX2_CLONES void
runNetwork(float *__restrict v, const std::pair<int, int> *net, size_t count, txint64 lanes) {
    for (size_t c = 0; c < count; ++c) {
        float *__restrict a = v + net[c].first * networkBlock;
        float *__restrict b = v + net[c].second * networkBlock;
        for (txint64 l = 0; l < networkBlock; ++l) {
            const float p = a[l], q = b[l];
            a[l] = std::min(p, q);
            b[l] = std::max(p, q);
        }
    }
    (void)lanes;
}

// The median of the clipped window around (x, y) by selection.
inline float selectMedian(const float *in, txint64 w, txint64 h, txint64 stride, txint64 rx,
                          txint64 ry, txint64 x, txint64 y, float *buffer) {
    const txint64 xlo = std::max<txint64>(0, x - rx), xhi = std::min(w - 1, x + rx);
    const txint64 ylo = std::max<txint64>(0, y - ry), yhi = std::min(h - 1, y + ry);
    txint64 n = 0;
    for (txint64 yy = ylo; yy <= yhi; ++yy) {
        const float *row = in + yy * stride;
        for (txint64 xx = xlo; xx <= xhi; ++xx) buffer[n++] = row[xx];
    }
    std::nth_element(buffer, buffer + n / 2, buffer + n, nanLast);
    return buffer[n / 2];
}

// The median of the finite values of the clipped window around (x, y):
// element count / 2 of them in ascending order; NaN for a NaN element and
// for a window without a finite value.
inline float selectFiniteMedian(const float *in, txint64 w, txint64 h, txint64 stride, txint64 rx,
                                txint64 ry, txint64 x, txint64 y, float *buffer) {
    const float own = in[y * stride + x];
    if (own != own) return own;
    const txint64 xlo = std::max<txint64>(0, x - rx), xhi = std::min(w - 1, x + rx);
    const txint64 ylo = std::max<txint64>(0, y - ry), yhi = std::min(h - 1, y + ry);
    txint64 n = 0;
    for (txint64 yy = ylo; yy <= yhi; ++yy) {
        const float *row = in + yy * stride;
        for (txint64 xx = xlo; xx <= xhi; ++xx) {
            buffer[n] = row[xx];
            n += row[xx] == row[xx];
        }
    }
    std::nth_element(buffer, buffer + n / 2, buffer + n);
    return buffer[n / 2];
}

bool medianKernel(const float *in, float *out, txint64 w, txint64 h, txint64 stride, txint64 rx,
                  txint64 ry) {
    // The selection buffer holds one clipped window.
    const txint64 wx = std::min(2 * rx + 1, w), wy = std::min(2 * ry + 1, h);
    std::vector<float> buffer(static_cast<size_t>(wx * wy));
    if (hasNaN(in, w, h, stride)) {
        // NaN is a missing value: every window by selection over its finite
        // values.
        for (txint64 y = 0; y < h; ++y) {
            if (operationInterruptFlag.load(std::memory_order_relaxed) != 0) return false;
            float *o = out + y * stride;
            for (txint64 x = 0; x < w; ++x)
                o[x] = selectFiniteMedian(in, w, h, stride, rx, ry, x, y, buffer.data());
        }
        return true;
    }
    const txint64 n = (2 * rx + 1) * (2 * ry + 1);
    const bool network = n <= largestNetwork && w > 2 * rx && h > 2 * ry;
    std::vector<float> lanes;
    const std::vector<std::pair<int, int>> *net = nullptr;
    if (network) {
        lanes.resize(static_cast<size_t>(n * networkBlock));
        net = &cachedNetwork(static_cast<int>(n));
    }
    for (txint64 y = 0; y < h; ++y) {
        // Wide windows over a large image take minutes: the interrupt stops
        // the filter between rows, and the array stays as it was.
        if (operationInterruptFlag.load(std::memory_order_relaxed) != 0) return false;
        float *o = out + y * stride;
        const bool innerRow = network && y >= ry && y < h - ry;
        if (!innerRow) {
            for (txint64 x = 0; x < w; ++x)
                o[x] = selectMedian(in, w, h, stride, rx, ry, x, y, buffer.data());
            continue;
        }
        for (txint64 x = 0; x < rx; ++x)
            o[x] = selectMedian(in, w, h, stride, rx, ry, x, y, buffer.data());
        for (txint64 x = w - rx; x < w; ++x)
            o[x] = selectMedian(in, w, h, stride, rx, ry, x, y, buffer.data());
        for (txint64 x0 = rx; x0 < w - rx; x0 += networkBlock) {
            const txint64 count = std::min(networkBlock, w - rx - x0);
            int cell = 0;
            for (txint64 dy = -ry; dy <= ry; ++dy) {
                const float *row = in + (y + dy) * stride + x0;
                for (txint64 dx = -rx; dx <= rx; ++dx, ++cell) {
                    float *lane = lanes.data() + cell * networkBlock;
                    std::memcpy(lane, row + dx, static_cast<size_t>(count) * sizeof(float));
                    // Unused lanes hold copies, so the block runs at full width.
                    for (txint64 l = count; l < networkBlock; ++l) lane[l] = lane[0];
                }
            }
            runNetwork(lanes.data(), net->data(), net->size(), count);
            std::memcpy(o + x0, lanes.data() + (n / 2) * networkBlock,
                        static_cast<size_t>(count) * sizeof(float));
        }
    }
    return true;
}

// One grid filtered from in into out (same stride, no overlap).
bool filterGrid(const float *in, float *out, txint64 w, txint64 h, txint64 stride, txint64 rx,
                txint64 ry, int method, floatScratch &scratch) {
    if (w < 1 || h < 1) return true;
    switch (method) {
    case methodAverage:
        if (hasNaN(in, w, h, stride)) {
            if (!scratch.reserve(2 * w)) return false;
            return averageBlankKernel(in, out, w, h, stride, rx, ry, scratch.data);
        }
        if (!scratch.reserve(w)) return false;
        return averageKernel(in, out, w, h, stride, rx, ry, scratch.data);
    case methodMinimum:
    case methodMaximum:
        if (!scratch.reserve(w * h)) return false;
        if (method == methodMinimum)
            extremeKernel<true>(in, out, w, h, stride, rx, ry, scratch.data);
        else
            extremeKernel<false>(in, out, w, h, stride, rx, ry, scratch.data);
        return true;
    default:
        return medianKernel(in, out, w, h, stride, rx, ry);
    }
}

// The planes or lines of a cube (or any array in a line mode), read from
// the array's floats (R4) or from a float copy (R8), results written back
// in the array's type.
class lineFilter {
public:
    lineFilter(Fits &a, int r, int method) : a_(a), r_(r), method_(method) {}

    bool run(int axes) {
        const txint64 n1 = a_.axisLength(1), n2 = a_.axisLength(2), n3 = a_.axisLength(3);
        const txint64 count = a_.elementCount;
        if (count < 1) return true;
        // Source floats: the array's own for R4, a copy for R8.
        const float *src = a_.r4data;
        floatScratch copy, result;
        if (a_.bitpix == Fits::R8) {
            if (!copy.reserve(count)) return false;
            for (txint64 i = 0; i < count; ++i) copy.data[i] = static_cast<float>(a_.r8data[i]);
            src = copy.data;
        }
        if (!result.reserve(count)) return false;
        float *dst = result.data;
        const bool filtering = method_ >= methodAverage && method_ <= methodMedian;
        if (!filtering) std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(float));
        const txint64 plane = n1 * n2;
        floatScratch work;
        switch (axes) {
        case 0:
            notifyProgress(static_cast<int>(-n3), progressText);
            for (txint64 z = 0; z < n3; ++z) {
                if (filtering && !filterGrid(src + z * plane, dst + z * plane, n1, n2, n1, r_,
                                             n2 > 1 ? r_ : 0, method_, work))
                    return false;
                notifyProgress(static_cast<int>(z + 1), progressText);
            }
            break;
        case 1:
            notifyProgress(static_cast<int>(-n2), progressText);
            for (txint64 y = 0; y < n2; ++y) {
                for (txint64 z = 0; z < n3 && filtering; ++z) {
                    const txint64 o = y * n1 + z * plane;
                    if (!filterGrid(src + o, dst + o, n1, 1, n1, r_, 0, method_, work))
                        return false;
                }
                notifyProgress(static_cast<int>(y + 1), progressText);
            }
            break;
        default: {
            // Columns of axis 2 (per plane) or spectra along axis 3, in
            // strips of x so that progress follows x.
            notifyProgress(static_cast<int>(-n1), progressText);
            constexpr txint64 strip = 256;
            for (txint64 x0 = 0; x0 < n1; x0 += strip) {
                const txint64 width = std::min(strip, n1 - x0);
                if (filtering) {
                    if (axes == 2) {
                        for (txint64 z = 0; z < n3; ++z) {
                            const txint64 o = x0 + z * plane;
                            if (!filterGrid(src + o, dst + o, width, n2, n1, 0, r_, method_,
                                            work))
                                return false;
                        }
                    } else {
                        for (txint64 y = 0; y < n2; ++y) {
                            const txint64 o = x0 + y * n1;
                            if (!filterGrid(src + o, dst + o, width, n3, plane, 0, r_, method_,
                                            work))
                                return false;
                        }
                    }
                }
                for (txint64 x = x0; x < x0 + width; ++x)
                    notifyProgress(static_cast<int>(x + 1), progressText);
            }
            break;
        }
        }
        if (a_.bitpix == Fits::R8) {
            for (txint64 i = 0; i < count; ++i) a_.r8data[i] = dst[i];
        } else {
            std::memcpy(a_.r4data, dst, static_cast<size_t>(count) * sizeof(float));
        }
        return true;
    }

private:
    Fits &a_;
    int r_;
    int method_;
};

} // namespace

bool Fits::boxcar(int radius, int method, int axes) {
    if (axes < 0 || axes > 3) return true;
    if (radius < 0) {
        tx_named("boxcar", "radius must not be negative\n");
        return false;
    }
    if (bitpix == C16) {
        tx_named("boxcar", "complex arrays are not supported\n");
        return false;
    }
    // Windows are cut to the array, so a half-width beyond the longest axis
    // filters exactly as that axis length does; holding it there keeps the
    // window sizes (2 r + 1)^2 far from overflowing.
    radius = static_cast<int>(
        std::min<txint64>(radius, std::max({axisLength(1), axisLength(2), axisLength(3)})));
    const bool lines = axes != 0 || axisLength(3) > 1;
    if (bitpix != R4) {
        // In the plane and line modes an R8 array keeps its type and takes
        // the single-precision results.
        if (!(lines && bitpix == R8) && !setType(R4, 1.0, 0.0)) return false;
    }
    if (lines) return lineFilter(*this, radius, method).run(axes);
    if (method < methodAverage || method > methodMedian || elementCount < 1) return true;
    const txint64 n1 = axisLength(1), n2 = axisLength(2);
    floatScratch result, work;
    if (!result.reserve(elementCount)) return false;
    if (!filterGrid(r4data, result.data, n1, n2, n1, radius, n2 > 1 ? radius : 0, method, work))
        return false;
    std::memcpy(r4data, result.data, static_cast<size_t>(elementCount) * sizeof(float));
    return true;
}
