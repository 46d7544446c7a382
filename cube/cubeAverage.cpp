// Plane averages, extremes and sums of cubes in memory and of cube files.
//
// The in-memory operations stream the cube in storage order, plane after
// plane, into one accumulator per pixel, so every pixel's values are added
// in plane order (the same sums as a walk column by column) while the
// memory is read sequentially. The walk is cut into NAXIS1 steps of one
// column's worth of elements each; progress is reported and the interrupt
// flag read after each step.
#include "cubeStats.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "cubeReaders.h"
#include "davave_thread.h"
#include "pacedWork.h"
#include "txOutput.h"

void clampPlanes(const Fits &cube, int &first, int &last) {
    const int n3 = static_cast<int>(cube.axisLength(3));
    if (last < first) last = n3;
    if (first < 1) first = 1;
    if (first > n3) first = n3;
    if (last < 1) last = 1;
    if (last > n3) last = n3;
}

bool cubeReadsInterrupt() {
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() != app->thread();
}

namespace {

using namespace cubeReaders;

// ---- Per-run kernels: n consecutive elements of one plane, from element
// `base`, into the accumulators of the same n pixels ----------------------------

// Finite values added (float sum, each addition in double and rounded);
// true when a value was left out.
template <typename R> bool addFinite(float *acc, const R &read, txint64 base, txint64 n) {
    bool skipped = false;
    if constexpr (std::is_same_v<R, readR4>) {
        // For floats, the double addition rounded equals the float addition.
        // A skipped value adds +0, which leaves a sum that started at +0
        // unchanged (it can never become -0).
        // The count of values left out is a plain sum, so the loop stays
        // vectorised.
        const float *p = read.p + base;
        int32_t left = 0;
        for (txint64 i = 0; i < n; ++i) {
            const float v = p[i];
            const bool finite = std::fabs(v) <= FLT_MAX;
            left += finite ? 0 : 1;
            acc[i] += finite ? v : 0.0f;
        }
        skipped = left != 0;
    } else {
        for (txint64 i = 0; i < n; ++i) {
            const double v = read(base + i);
            if (std::isfinite(v))
                acc[i] = static_cast<float>(static_cast<double>(acc[i]) + v);
            else
                skipped = true;
        }
    }
    return skipped;
}

// The finite values of n consecutive elements counted into count.
template <typename R> void countFinite(int32_t *count, const R &read, txint64 base, txint64 n) {
    for (txint64 i = 0; i < n; ++i) count[i] += std::isfinite(read(base + i)) ? 1 : 0;
}

// Divides each pixel's sum by its count of finite values, as the division
// by the plane count divides (by the count as a float); a pixel without a
// finite value keeps its sum, 0.
void divideByFiniteCounts(Fits &result, const int32_t *count) {
    float *r = result.r4data;
    for (txint64 i = 0; i < result.elementCount; ++i)
        if (count[i] > 1) r[i] /= static_cast<float>(count[i]);
}

// A frame of a cube file with its non-finite values set to 0, counted per
// pixel in missing (made at the first such value; made tells). False when
// none was found.
bool zeroNonFinite(Fits &frame, Fits &missing, bool &made) {
    if (frame.bitpix != Fits::R4 && frame.bitpix != Fits::R8) return false;
    bool found = false;
    const txint64 n = frame.elementCount;
    auto scan = [&](auto *p) {
        // Most frames hold none: a counting pass (vectorised) tells first.
        using T = std::remove_pointer_t<decltype(p)>;
        txint64 blank = 0;
        for (txint64 i = 0; i < n; ++i)
            blank += std::fabs(p[i]) <= std::numeric_limits<T>::max() ? 0 : 1;
        if (blank == 0) return;
        for (txint64 i = 0; i < n; ++i) {
            if (std::isfinite(p[i])) continue;
            if (!made) {
                if (!missing.create(frame.naxis[1], frame.axisLength(2), Fits::I4)) return;
                made = true;
            }
            found = true;
            p[i] = 0;
            if (i < missing.elementCount) ++missing.i4data[i];
        }
    };
    if (frame.bitpix == Fits::R4)
        scan(frame.r4data);
    else
        scan(frame.r8data);
    return found;
}

// Every value added, NaN and infinities included.
template <typename R> void addAll(float *acc, const R &read, txint64 base, txint64 n) {
    if constexpr (std::is_same_v<R, readR4>) {
        const float *p = read.p + base;
        for (txint64 i = 0; i < n; ++i) acc[i] += p[i];
    } else {
        for (txint64 i = 0; i < n; ++i)
            acc[i] = static_cast<float>(static_cast<double>(acc[i]) + read(base + i));
    }
}

// Values unequal to reject (compared as doubles) and finite, counted.
template <typename R>
void addTaken(float *acc, int32_t *count, const R &read, txint64 base, txint64 n, double reject) {
    for (txint64 i = 0; i < n; ++i) {
        const double v = read(base + i);
        if (v != reject && std::isfinite(v)) {
            acc[i] = static_cast<float>(static_cast<double>(acc[i]) + v);
            ++count[i];
        }
    }
}

// ---- The walk ------------------------------------------------------------------

enum class walkReports { progress, silent };

// Walks planes firstPlane .. firstPlane + planes - 1 (0-based) of the cube,
// each pixel's values in plane order: visit(pixel, n, plane) takes runs of
// n consecutive pixels of one plane. Pixel ranges go to threads on large
// cubes. Progress (with walkReports::progress) and the interrupt flag are
// paced by columns: NAXIS1 steps of NAXIS2 * planes elements, the flag read
// after each step; set, the walk reports 0 (with progress) and returns
// false.
template <typename Visit>
bool walkColumns(const Fits &cube, txint64 firstPlane, txint64 planes, walkReports reports,
                 Visit &&visit) {
    const txint64 n1 = cube.naxis[1];
    const txint64 n2 = cube.axisLength(2);
    const txint64 plane = n1 * n2;
    pacedWork work(n1, n2 * planes,
                   reports == walkReports::progress ? pacedWork::reports::after
                                                    : pacedWork::reports::none,
                   "", cubeReadsInterrupt());
    return work.run(plane, plane * planes, [&](txint64 begin, txint64 end, auto &&tick) {
        for (txint64 z = 0; z < planes; ++z) {
            visit(begin, end - begin, firstPlane + z);
            if (!tick(end - begin)) return;
        }
    });
}

// A cube, or an image (a cube of one plane).
bool isCube(const Fits &cube) {
    if (cube.naxis[0] == 3 || cube.naxis[0] == 2) return true;
    tx_output("%s", "cube_avg: input image is no cube.\n");
    return false;
}


// The R4 result of NAXIS1 x NAXIS2 with a copy of the header of `from`.
bool makeResult(Fits &result, const Fits &from) {
    if (!result.create(from.naxis[1], from.axisLength(2), Fits::R4)) return false;
    result.copyHeader(from);
    return true;
}

// Pixels with a count above 1 divided by it (in double, rounded to float).
void divideByCounts(Fits &result, const Fits &counts) {
    float *r = result.r4data;
    const int32_t *c = counts.i4data;
    for (txint64 i = 0; i < result.elementCount; ++i)
        if (c[i] > 1) r[i] = static_cast<float>(static_cast<double>(r[i]) / c[i]);
}

// Mean of the finite values unequal to reject over planes first .. last
// (1-based, not clamped; none when first > last).
bool averageTaken(const Fits &cube, Fits &result, int first, int last, double reject) {
    if (!isCube(cube)) return false;
    Fits counts;
    if (!makeResult(result, cube) || !counts.create(cube.naxis[1], cube.axisLength(2), Fits::I4))
        return false;
    const txint64 planes = last >= first ? static_cast<txint64>(last) - first + 1 : 0;
    float *acc = result.r4data;
    int32_t *count = counts.i4data;
    const txint64 plane = result.elementCount;
    bool done = true;
    withReader(cube, [&](const auto &read) {
        done = walkColumns(cube, first - 1, planes, walkReports::progress,
                           [&](txint64 pixel, txint64 n, txint64 z) {
                               addTaken(acc + pixel, count + pixel, read, z * plane + pixel, n,
                                        reject);
                           });
    });
    if (!done) return false;
    divideByCounts(result, counts);
    return true;
}

// The per-pixel extreme over planes; better(a, b): a replaces b.
template <bool Max> bool planeExtreme(Fits &self, const Fits &cube) {
    if (cube.axisLength(3) < 2) return self.copy(cube);
    if (!self.create(cube.naxis[1], cube.axisLength(2), cube.bitpix)) return false;
    self.copyHeader(cube);
    self.bscale = cube.bscale;
    self.bzero = cube.bzero;
    const txint64 plane = self.elementCount;
    std::memcpy(self.dataBuffer, cube.dataBuffer, static_cast<size_t>(plane) * cube.bytesPerPixel);
    const txint64 n3 = cube.axisLength(3);
    // Integers are compared stored; a negative BSCALE reverses their order
    // of physical values.
    const bool storedMax = Max != (cube.bscale < 0.0);
    auto integers = [&](auto *out, const auto *in) {
        for (txint64 z = 1; z < n3; ++z) {
            const auto *p = in + z * plane;
            for (txint64 i = 0; i < plane; ++i)
                out[i] = storedMax ? std::max(out[i], p[i]) : std::min(out[i], p[i]);
        }
    };
    auto floats = [&](auto *out, const auto *in) {
        for (txint64 z = 1; z < n3; ++z) {
            const auto *p = in + z * plane;
            for (txint64 i = 0; i < plane; ++i) {
                // Non-finite values are left out, also a first plane's: its
                // NaN blank or infinity gives way to the first finite value.
                const auto v = p[i];
                if (std::isfinite(v) && (!std::isfinite(out[i]) || (Max ? v > out[i] : v < out[i])))
                    out[i] = v;
            }
        }
    };
    switch (cube.bitpix) {
    case Fits::I1:
        integers(self.i1data, cube.i1data);
        return true;
    case Fits::I2:
        integers(self.i2data, cube.i2data);
        return true;
    case Fits::I4:
        integers(self.i4data, cube.i4data);
        return true;
    case Fits::R4:
        floats(self.r4data, cube.r4data);
        return true;
    case Fits::R8:
        floats(self.r8data, cube.r8data);
        return true;
    }
    return false;
}

// Opens a FITS file and reads and interprets its primary header into frame.
bool openCubeFile(Fits &frame, const char *name) {
    if (!frame.openFile(name)) return false;
    if (frame.readHeader() < 0 || !frame.parseHeader()) {
        frame.closeFile();
        return false;
    }
    return true;
}

} // namespace

bool cube_avg(const Fits &cube, Fits &result, int first, int last) {
    if (!isCube(cube)) return false;
    if (!makeResult(result, cube)) return false;
    clampPlanes(cube, first, last);
    const txint64 planes = static_cast<txint64>(last) - first + 1;
    float *acc = result.r4data;
    const txint64 plane = result.elementCount;
    bool done = true;
    std::atomic<bool> skipped{false};
    withReader(cube, [&](const auto &read) {
        done = walkColumns(cube, first - 1, planes, walkReports::progress,
                           [&](txint64 pixel, txint64 n, txint64 z) {
                               if (addFinite(acc + pixel, read, z * plane + pixel, n))
                                   skipped.store(true, std::memory_order_relaxed);
                           });
    });
    if (!done) return false;
    if (!skipped.load()) return result /= static_cast<double>(static_cast<float>(planes));
    // Blank (non-finite) values are missing: each pixel is divided by its
    // own count of finite values.
    Fits counts;
    if (!counts.create(cube.naxis[1], cube.axisLength(2), Fits::I4)) return false;
    int32_t *count = counts.i4data;
    withReader(cube, [&](const auto &read) {
        done = walkColumns(cube, first - 1, planes, walkReports::silent,
                           [&](txint64 pixel, txint64 n, txint64 z) {
                               countFinite(count + pixel, read, z * plane + pixel, n);
                           });
    });
    if (!done) return false;
    divideByFiniteCounts(result, count);
    return true;
}

bool cube_avg_ignore(const Fits &cube, Fits &result, double reject) {
    return averageTaken(cube, result, 1, static_cast<int>(cube.axisLength(3)), reject);
}

bool cube_avg_range(const Fits &cube, Fits &result, int first, int last, double reject) {
    return averageTaken(cube, result, first, last, reject);
}

bool Fits::sumPlanes(const Fits &cube, int first, int last) {
    if (cube.naxis[0] != 3) return copy(cube);
    if (!makeResult(*this, cube)) return false;
    clampPlanes(cube, first, last);
    const txint64 planes = static_cast<txint64>(last) - first + 1;
    float *acc = r4data;
    const txint64 plane = elementCount;
    bool done = true;
    withReader(cube, [&](const auto &read) {
        done = walkColumns(cube, first - 1, planes, walkReports::silent,
                           [&](txint64 pixel, txint64 n, txint64 z) {
                               addAll(acc + pixel, read, z * plane + pixel, n);
                           });
    });
    return done;
}

bool Fits::cubeMinimum(const Fits &cube) { return planeExtreme<false>(*this, cube); }
bool Fits::cubeMaximum(const Fits &cube) { return planeExtreme<true>(*this, cube); }

namespace {

// Whether any element of a floating-point array is not finite (a counting
// pass, vectorised).
bool anyNonFinite(const Fits &f) {
    txint64 blank = 0;
    const txint64 n = f.elementCount;
    if (f.bitpix == Fits::R4) {
        for (txint64 i = 0; i < n; ++i) blank += std::fabs(f.r4data[i]) <= FLT_MAX ? 0 : 1;
    } else if (f.bitpix == Fits::R8) {
        for (txint64 i = 0; i < n; ++i) blank += std::fabs(f.r8data[i]) <= DBL_MAX ? 0 : 1;
    }
    return blank != 0;
}

// Sums `count` planes from `first` of an open cube file into result (made
// and zeroed by the caller) with the non-finite values left out, counted
// per pixel in missing; false when a plane cannot be read.
bool sumFinitePlanes(Fits &frame, Fits &result, Fits &missing, bool &made, int first, txint64 count) {
    for (txint64 i = 0; i < count; ++i) {
        if (!frame.readPlane(static_cast<int>(first + i))) return false;
        zeroNonFinite(frame, missing, made);
        if (!(result += frame)) return false;
    }
    return true;
}

} // namespace

bool cube_avg_file(const char *name, Fits &result, int first, int last, Fits *taken) {
    Fits frame;
    if (!openCubeFile(frame, name)) return false;
    if (!makeResult(result, frame)) {
        frame.closeFile();
        return false;
    }
    const txint64 n3 = frame.axisLength(3);
    const txint64 count = last < first ? n3 - first + 1 : static_cast<txint64>(last) - first + 1;
    if (count < 1) {
        tx_output("%s", "cube_avg_file: no planes to average.\n");
        frame.closeFile();
        return false;
    }
    tx_output("Doing average of %i images\nReading image no.         ", static_cast<int>(count));
    const bool polls = cubeReadsInterrupt();
    txint64 read = 0;
    for (txint64 i = 0; i < count; ++i) {
        const int p = static_cast<int>(first + i);
        if (!frame.readPlane(p)) {
            frame.closeFile();
            return false;
        }
        tx_output("\033[8D\033[8P%5i...", p);
        if (!(result += frame)) {
            frame.closeFile();
            return false;
        }
        read = i + 1;
        if (polls && operationInterruptFlag.load(std::memory_order_relaxed) != 0) {
            tx_output("CUBEAVG interrupted after %i images\n", static_cast<int>(read));
            break;
        }
    }
    // A non-finite value in any plane leaves its pixel's sum non-finite.
    // Blank values are missing: the planes read are summed again without
    // them, each pixel divided by its own count of finite values (files
    // without any are read once).
    Fits missing;
    bool haveMissing = false;
    if (anyNonFinite(result)) {
        if (!result.fill(0.0)) {
            frame.closeFile();
            return false;
        }
        if (!sumFinitePlanes(frame, result, missing, haveMissing, first, read)) {
            frame.closeFile();
            return false;
        }
    }
    frame.closeFile();
    if (taken) {
        if (!taken->create(result.naxis[1], result.axisLength(2), Fits::I4)) return false;
        for (txint64 i = 0; i < taken->elementCount; ++i)
            taken->i4data[i] = static_cast<int32_t>(
                read - (haveMissing && i < missing.elementCount ? missing.i4data[i] : 0));
    }
    if (haveMissing) {
        const int32_t *m = missing.i4data;
        for (txint64 i = 0; i < result.elementCount; ++i) {
            const txint64 d = read - (i < missing.elementCount ? m[i] : 0);
            if (d < 2) continue;
            if (result.bitpix == Fits::R8)
                result.r8data[i] /= static_cast<double>(static_cast<float>(d));
            else
                result.r4data[i] /= static_cast<float>(d);
        }
    } else if (read > 1 && !(result /= static_cast<double>(static_cast<float>(read)))) {
        return false;
    }
    tx_output("%s", "\n");
    return true;
}

bool cube_avg_file_ignore(const char *name, Fits &result, double reject) {
    Fits frame;
    if (!openCubeFile(frame, name)) return false;
    Fits counts;
    if (!makeResult(result, frame) ||
        !counts.create(frame.naxis[1], frame.axisLength(2), Fits::I4)) {
        frame.closeFile();
        return false;
    }
    const int n3 = static_cast<int>(frame.axisLength(3));
    tx_output("Doing average of %i images\nReading image no.         ", n3);
    const bool polls = cubeReadsInterrupt();
    float *acc = result.r4data;
    int32_t *count = counts.i4data;
    const txint64 pixels = result.elementCount;
    // Adds the values of the frame unequal to reject (and finite, with
    // `finiteOnly`) with their counts.
    auto take = [&](auto finiteOnly) {
        txint64 j = 0;
        frame.forEachValue(
            [&](double v) {
                if (v != reject && (!decltype(finiteOnly)::value || std::isfinite(v))) {
                    acc[j] = static_cast<float>(static_cast<double>(acc[j]) + v);
                    ++count[j];
                }
                ++j;
            },
            pixels);
    };
    int read = 0;
    for (int p = 1; p <= n3; ++p) {
        if (!frame.readPlane(p)) {
            frame.closeFile();
            return false;
        }
        tx_output("\033[8D\033[8P%5i...", p);
        take(std::false_type{});
        read = p;
        if (polls && operationInterruptFlag.load(std::memory_order_relaxed) != 0) {
            tx_output("CUBEAVG interrupted after %i images\n", p);
            break;
        }
    }
    // A non-finite value taken leaves its pixel's sum non-finite: the planes
    // read are taken again without such values (files without any are read
    // once).
    if (anyNonFinite(result)) {
        std::fill(acc, acc + pixels, 0.0f);
        std::fill(count, count + counts.elementCount, 0);
        for (int p = 1; p <= read; ++p) {
            if (!frame.readPlane(p)) {
                frame.closeFile();
                return false;
            }
            take(std::true_type{});
        }
    }
    frame.closeFile();
    divideByCounts(result, counts);
    tx_output("%s", "\n");
    return true;
}
