// Medians and quantiles over the planes of cubes in memory and of cube
// files read in blocks of rows within the memory budget.
//
// Both kinds gather a tile of consecutive pixels at a time: one contiguous
// run per plane into a tile buffer, then each pixel's values from the tile
// into a line buffer, on which the statistic is found by selection
// (std::nth_element), which gives exactly the values of the sort-based
// definition. Tiles go to threads on large inputs.
#include "cubeStats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "cubeReaders.h"
#include "blockPool.h"
#include "davave_thread.h"
#include "pacedWork.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

using namespace cubeReaders;

constexpr float floatNaN = std::numeric_limits<float>::quiet_NaN();

// The statistic of the first n values of v (reordered); values may hold NaN
// only when nanLast is set, where NaN counts as larger than +Inf.
struct planeStatistic {
    bool quantile = false;
    double fraction = 0.5; // clamped to [0, 1]

    float of(float *v, txint64 n, bool nanLast) const {
        if (n <= 0) return 0.0f;
        if (n == 1) return v[0];
        // Values beyond m are NaN.
        txint64 m = n;
        if (nanLast) m = std::partition(v, v + n, [](float x) { return !std::isnan(x); }) - v;
        if (!quantile) {
            const txint64 k = n / 2;
            if (k >= m) return floatNaN;
            std::nth_element(v, v + k, v + m);
            if (n % 2 == 1) return v[k];
            return floatMidpoint(*std::max_element(v, v + k), v[k]);
        }
        const double index = fraction * static_cast<double>(n - 1);
        const txint64 lhs = static_cast<txint64>(index);
        const double delta = index - static_cast<double>(lhs);
        if (lhs >= m) return floatNaN;
        std::nth_element(v, v + lhs, v + m);
        if (lhs == n - 1) return v[lhs];
        if (lhs + 1 >= m) return floatNaN;
        const float upper = *std::min_element(v + lhs + 1, v + m);
        return static_cast<float>((1.0 - delta) * v[lhs] + delta * upper);
    }
};

// Which values a pixel takes.
struct valueFilter {
    bool finiteOnly = false;
    bool rejects = false;
    double reject = 0.0;
    template <typename T> bool takes(T v) const {
        if (rejects && static_cast<double>(v) == reject) return false;
        return !finiteOnly || std::isfinite(v);
    }
};

// The statistic of `pixels` consecutive pixels whose values lie at element
// first + p + planeStride * j of the source (p the pixel, j = 0 .. planes - 1),
// into out[p]. Tiles of pixels are spread over threads; work reports its
// progress in units of one value each.
template <typename R>
void reducePixels(const R &read, txint64 first, txint64 pixels, txint64 planeStride, txint64 planes,
                  const valueFilter &filter, const planeStatistic &stat, bool nanLast, float *out,
                  pacedWork &work) {
    using tileValue = std::conditional_t<std::is_same_v<R, readR4>, float, double>;
    const txint64 tileBytes = 256 * 1024;
    const txint64 tile = std::clamp<txint64>(
        tileBytes / std::max<txint64>(1, planes * static_cast<txint64>(sizeof(tileValue))), 1,
        4096);
    work.run(pixels, pixels * planes, [&](txint64 begin, txint64 end, auto &&tick) {
        std::vector<tileValue> buffer(static_cast<size_t>(tile * planes));
        std::vector<float> line(static_cast<size_t>(planes));
        for (txint64 p0 = begin; p0 < end; p0 += tile) {
            const txint64 t = std::min(tile, end - p0);
            for (txint64 j = 0; j < planes; ++j) {
                tileValue *to = buffer.data() + j * t;
                const txint64 from = first + p0 + planeStride * j;
                for (txint64 i = 0; i < t; ++i) to[i] = static_cast<tileValue>(read(from + i));
            }
            for (txint64 i = 0; i < t; ++i) {
                txint64 n = 0;
                for (txint64 j = 0; j < planes; ++j) {
                    const tileValue v = buffer[static_cast<size_t>(j * t + i)];
                    if (filter.takes(v)) line[static_cast<size_t>(n++)] = static_cast<float>(v);
                }
                out[p0 + i] = stat.of(line.data(), n, nanLast);
            }
            if (!tick(t * planes)) return;
        }
    });
}

double clampedFraction(double f) { return f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f); }

bool fractionIsNumber(double f) {
    if (!std::isnan(f)) return true;
    tx_output("%s", "cubequantile: fraction is not a number.\n");
    return false;
}

// ---- In memory -------------------------------------------------------------------

// Planes first .. first + planes - 1 (0-based first); planes 0: all.
bool inMemory(Fits &result, const Fits &cube, const valueFilter &filter, const planeStatistic &stat,
              const char *text, txint64 first = 0, txint64 planes = 0) {
    const txint64 n1 = cube.naxis[1], n2 = cube.axisLength(2);
    const txint64 n3 = planes > 0 ? planes : cube.axisLength(3);
    if (!result.create(n1, n2, Fits::R4)) return false;
    result.copyHeader(cube);
    pacedWork work(n1, n2 * n3, pacedWork::reports::before, text, false);
    float *out = result.r4data;
    withReader(cube, [&](const auto &read) {
        reducePixels(read, n1 * n2 * first, n1 * n2, n1 * n2, n3, filter, stat, false, out, work);
    });
    return true;
}

// ---- From files --------------------------------------------------------------------

} // namespace

txint64 blockRows(txint64 planes, txint64 n1, txint64 n2, txint64 budget) {
    const txint64 rowBytes = planes * n1 * 8;
    txint64 r = 1;
    while (r < n2 && rowBytes > 0 && r * 2 <= budget / rowBytes) r *= 2;
    return std::min(r, std::max<txint64>(n2, 1));
}

namespace {

bool fromFile(Fits &result, const char *name, int first, int last, bool allPlanes,
              const char *opening, const valueFilter &filter, const planeStatistic &stat) {
    Fits block;
    if (!block.openFile(name)) return false;
    const txint64 dataStart = block.readHeader();
    if (dataStart <= 0 || !block.parseHeader()) {
        block.closeFile();
        return false;
    }
    const txint64 n1 = block.naxis[1], n2 = block.axisLength(2), n3 = block.axisLength(3);
    if (allPlanes) {
        first = 1;
        last = static_cast<int>(n3);
    }
    const txint64 planes = last < first ? n3 - first + 1 : static_cast<txint64>(last) - first + 1;
    if (planes < 1 || first < 1) {
        tx_output("%s", "CubeMedianFile: invalid plane range.\n");
        block.closeFile();
        return false;
    }
    if (!result.create(n1, n2, Fits::R4)) {
        block.closeFile();
        return false;
    }
    result.copyHeader(block);
    tx_output(opening, static_cast<int>(planes));
    // Work within the memory budget: blocks kept for reuse are released first.
    blockPool::trim();
    const txint64 rows = blockRows(planes, n1, n2, memoryBudget.load());
    if (!block.allocateMemory(n1 * rows * planes * 8)) {
        block.closeFile();
        return false;
    }
    tx_output("doing %i rows at a time\n", static_cast<int>(rows));
    const int lastPlane = static_cast<int>(first + planes - 1);
    for (txint64 row0 = 0; row0 < n2; row0 += rows) {
        // A block with blank elements was made real: the file's type and
        // scaling are parsed again for the next one.
        if (block.seekFile(dataStart, SEEK_SET) == -1 || !block.parseHeader()) {
            block.closeFile();
            return false;
        }
        tx_output(".at row %i\n", static_cast<int>(row0));
        const txint64 r = std::min(rows, n2 - row0);
        if (!block.readData(1, static_cast<int>(n1), static_cast<int>(row0 + 1),
                            static_cast<int>(row0 + r), first, lastPlane))
            return false;
        pacedWork work(0, 0, pacedWork::reports::none, "", false);
        float *out = result.r4data + n1 * row0;
        withReader(block, [&](const auto &read) {
            reducePixels(read, 0, n1 * r, n1 * r, planes, filter, stat, true, out, work);
        });
    }
    block.closeFile();
    tx_output("%s", "\n");
    return true;
}

} // namespace

bool CubeMedian(Fits &result, const Fits &cube) {
    valueFilter filter;
    filter.finiteOnly = true;
    return inMemory(result, cube, filter, planeStatistic{}, "CubeMedian");
}

bool CubeMedianPlanes(Fits &result, const Fits &cube, int first, int last) {
    clampPlanes(cube, first, last);
    valueFilter filter;
    filter.finiteOnly = true;
    return inMemory(result, cube, filter, planeStatistic{}, "CubeMedian", first - 1,
                    static_cast<txint64>(last) - first + 1);
}

bool CubeMedianIgnore(Fits &result, const Fits &cube, float reject) {
    valueFilter filter;
    filter.finiteOnly = true;
    filter.rejects = true;
    filter.reject = reject;
    return inMemory(result, cube, filter, planeStatistic{}, "CubeMedian");
}

bool CubeQuantile(Fits &result, const Fits &cube, double fraction) {
    if (!fractionIsNumber(fraction)) return false;
    valueFilter filter;
    filter.finiteOnly = true;
    planeStatistic stat;
    stat.quantile = true;
    stat.fraction = clampedFraction(fraction);
    return inMemory(result, cube, filter, stat, "CubeQuantile");
}

// The file variants leave out non-finite values as the variants in memory
// do, so that a cube gives the same median whether it is read first or
// named by its file (a NaN blank sorted among the values moved the median).
bool CubeMedianFile(Fits &result, const char *name, int first, int last) {
    valueFilter filter;
    filter.finiteOnly = true;
    return fromFile(result, name, first, last, false, "Doing median of %i images ", filter,
                    planeStatistic{});
}

bool CubeMedianFileIgnore(Fits &result, const char *name, double reject) {
    valueFilter filter;
    filter.finiteOnly = true;
    filter.rejects = true;
    filter.reject = reject;
    return fromFile(result, name, 1, 0, true, "Doing median of %i images ", filter,
                    planeStatistic{});
}

bool CubeQuantileFile(Fits &result, const char *name, double fraction) {
    if (!fractionIsNumber(fraction)) return false;
    planeStatistic stat;
    stat.quantile = true;
    stat.fraction = clampedFraction(fraction);
    valueFilter filter;
    filter.finiteOnly = true;
    return fromFile(result, name, 1, 0, true, "Doing quantile of %i images ", filter, stat);
}
