// Dead and hot pixels: finding them (a list of the array's shape, 1 dead,
// 0 good), repairing them from their good neighbours, and repairing the
// pixels a dead-pixel table file names.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Fits.h"
#include "safeFile.h"
#include "txOutput.h"

namespace {

// Bounds the loop in dpixapply. A list with no good pixel at all never shrinks, so without this
// cap that loop would not end. Pixels still marked after 51 iterations keep their values.
constexpr int maximumIterations = 51;
constexpr int largestBezierBox = 4;
constexpr int tableEntryLimit = 100001;

// The dead-pixel list clamped to [0, 1] as floats (NaN stays).
std::vector<float> clampedList(const Fits &dpl) {
    // The clipping works in place, so it needs a copy to leave the caller's list alone. A failed
    // copy gives an empty vector, which dpixapply recognises by its length.
    Fits l;
    std::vector<float> out;
    if (!l.copy(dpl)) return out;
    l.clip(0.0, 1.0);
    out.resize(static_cast<size_t>(l.elementCount));
    for (txint64 i = 0; i < l.elementCount; ++i) out[static_cast<size_t>(i)] = l.valueAt(i);
    return out;
}

// A fraction such as 0.5 survives the clamp and still counts as marked, because the repairs test
// for non-zero. The sum therefore tells whether marks remain, and equals their number only for a
// pure 0/1 list. One NaN makes it NaN, and the test for > 0 in dpixapply then fails at once.
double listSum(const std::vector<float> &l) {
    double s = 0.0;
    for (float v : l) s += v;
    return s;
}

// The element count alone would let a 4 x 6 list pass for a 6 x 4 image, where the same linear
// index means another pixel.
bool sameShape(const Fits &a, const Fits &b) {
    return a.elementCount == b.elementCount && a.axisLength(1) == b.axisLength(1) &&
           a.axisLength(2) == b.axisLength(2) && a.axisLength(3) == b.axisLength(3);
}

// One iteration of the box, row or column average (method 0, 1, 2): every
// marked pixel with at least one good pixel in its window becomes their
// single-precision mean and is good from then on.
void averageIteration(Fits &a, std::vector<float> &l, int method, int b) {
    const txint64 n1 = a.axisLength(1), n2 = a.axisLength(2), n3 = a.axisLength(3);
    // Methods 1 and 2 work in the first plane only; method 0 needs two axes.
    if (method == 0 && a.naxis[0] < 2) return;
    const txint64 planes = method == 0 ? n3 : 1;
    // A half-width of 0 collapses the window on that axis: method 1 averages along x only, method
    // 2 along y only.
    const txint64 bx = method == 2 ? 0 : b, by = method == 1 ? 0 : b;
    const txint64 bz = method == 0 ? b : 0;
    // The repair is done in place, so the order of this scan shapes the result. In a float row 10,
    // dead, dead, 20 with method 1 and b = 1, the first dead pixel sees only the 10 and becomes
    // 10. It then counts as good, and the second becomes (10 + 20) / 2 = 15.
    for (txint64 x = 0; x < n1; ++x)
        for (txint64 y = 0; y < n2; ++y)
            for (txint64 z = 0; z < planes; ++z) {
                const txint64 at = x + n1 * (y + n2 * z);
                if (l[static_cast<size_t>(at)] == 0.0f) continue;
                float sum = 0.0f;
                int count = 0;
                // The window is cut off at the array's edges instead of padded, so a border pixel
                // is averaged over fewer neighbours.
                for (txint64 zz = std::max<txint64>(0, z - bz); zz <= std::min(planes - 1, z + bz);
                     ++zz)
                    for (txint64 yy = std::max<txint64>(0, y - by);
                         yy <= std::min(n2 - 1, y + by); ++yy)
                        for (txint64 xx = std::max<txint64>(0, x - bx);
                             xx <= std::min(n1 - 1, x + bx); ++xx) {
                            const txint64 i = xx + n1 * (yy + n2 * zz);
                            // This also leaves out the pixel under repair, which is itself still
                            // marked.
                            if (l[static_cast<size_t>(i)] != 0.0f) continue;
                            // The running sum is rounded to float after each addition. Keeping it
                            // in double would change the last digits of the means.
                            sum = static_cast<float>(static_cast<double>(sum) + a.valueAt(i));
                            ++count;
                        }
                // With no good neighbour yet, the pixel stays marked and waits for a later
                // iteration, when repairs may have reached its window.
                if (count == 0) continue;
                // setValue takes coordinates counted from 1, while valueAt takes a linear index
                // counted from 0.
                a.setValue(sum / static_cast<float>(count), static_cast<int>(x + 1),
                           static_cast<int>(y + 1), static_cast<int>(z + 1));
                l[static_cast<size_t>(at)] = 0.0f;
            }
}

// Method 3: Bezier estimates from the (2b + 1)^3 cube around each voxel
// marked in a snapshot of the list, while at most half of the cube's cells
// are outside, marked or exactly 0.
void bezierRepair(Fits &a, std::vector<float> &l, int b) {
    const txint64 n1 = a.axisLength(1), n2 = a.axisLength(2), n3 = a.axisLength(3);
    const int side = 2 * b + 1;
    // For b = 1 the side is 3 and the cube has 27 cells. Half is 13 in integer division, so 13
    // unusable cells are accepted and 14 are not.
    const int cells = side * side * side;
    const BezierDims dims{static_cast<uint16_t>(side), static_cast<uint16_t>(side),
                          static_cast<uint16_t>(side)};
    std::vector<float> cube(static_cast<size_t>(cells));
    std::vector<int16_t> codes(static_cast<size_t>(cells));
    const int total = static_cast<int>(listSum(l));
    int replaced = 0;
    int iteration = 0;
    bool replacedAny = true;
    while (listSum(l) > 0.0) {
        // An iteration that replaced nothing leaves marks and values as they were, so another one
        // would do the same for ever.
        if (!replacedAny) {
            tx_output("Bezier: %i out of %i dead pixels replaced\n", replaced, total);
            return;
        }
        // Marks are read from the snapshot and cleared in the list. A voxel repaired in this
        // iteration is still coded -1 for its neighbours and serves them as good data only from
        // the next iteration on.
        const std::vector<float> snapshot = l;
        tx_output("Bezier interpolation: iteration #%i\n", ++iteration);
        replacedAny = false;
        for (txint64 x = 0; x < n1; ++x)
            for (txint64 y = 0; y < n2; ++y)
                for (txint64 z = 0; z < n3; ++z) {
                    const txint64 at = x + n1 * (y + n2 * z);
                    if (snapshot[static_cast<size_t>(at)] == 0.0f) continue;
                    size_t cell = 0;
                    // The cells are filled with x running fastest, which puts the voxel itself at
                    // index cells / 2, for example 13 of 27. Every cell is written on each visit,
                    // so the shared buffers carry nothing over from the previous voxel.
                    for (int dz = -b; dz <= b; ++dz)
                        for (int dy = -b; dy <= b; ++dy)
                            for (int dx = -b; dx <= b; ++dx, ++cell) {
                                const txint64 xx = x + dx, yy = y + dy, zz = z + dz;
                                if (xx < 0 || yy < 0 || zz < 0 || xx >= n1 || yy >= n2 ||
                                    zz >= n3) {
                                    cube[cell] = 0.0f;
                                    codes[cell] = -1;
                                    continue;
                                }
                                const txint64 i = xx + n1 * (yy + n2 * zz);
                                const float v = static_cast<float>(a.valueAt(i));
                                cube[cell] = v;
                                codes[cell] =
                                    snapshot[static_cast<size_t>(i)] != 0.0f || v == 0.0f ? -1 : 0;
                            }
                    // This must come after the cube is filled: the centre is marked in the
                    // snapshot and has just been given -1. Code 1 singles it out and keeps it out
                    // of the count of unusable cells.
                    codes[static_cast<size_t>(cells / 2)] = 1;
                    int unusable = 0;
                    for (int16_t c : codes) unusable += c == -1;
                    if (unusable > cells / 2) continue;
                    const float v = bezierInterpolate(cube.data(), codes.data(), dims);
                    a.setValue(v, static_cast<int>(x + 1), static_cast<int>(y + 1),
                               static_cast<int>(z + 1));
                    l[static_cast<size_t>(at)] = 0.0f;
                    replacedAny = true;
                    if (++replaced % 100 == 0) tx_output("%i\n", replaced);
                }
    }
    tx_output("%i out of %i dead pixels replaced\n", replaced, total);
}

// The cube test for R4 data, a row of centres at a time: each centre's
// sum runs over its sub-cube in storage order (z, y, x ascending), as the
// plain loop adds them, so the means are the same; skipped elements add
// 0, which leaves a double sum as it was.
ZZ_AVX2_CLONES int
cubeDeadVoxels(const float *data, txint64 n1, txint64 n2, txint64 n3, txint64 b, float threshold,
               uint8_t *marks) {
    // The marks array must arrive zeroed, since only ones are written to it.
    const txint64 first = b, last = n1 - b - 1; // centres first .. last - 1
    // On an axis too short for the box the width would be zero or negative, and a negative one
    // would turn into a huge vector size.
    if (last <= first) return 0;
    const txint64 width = last - first;
    std::vector<double> sum(static_cast<size_t>(width));
    std::vector<double> used(static_cast<size_t>(width));
    // The values that count (non-zero and finite; others 0) and their 0/1
    // flags, so that the sums run without branches.
    const txint64 total = n1 * n2 * n3;
    std::vector<float> keptValues(static_cast<size_t>(total)), flags(static_cast<size_t>(total));
    const float *kept = keptValues.data(), *use = flags.data();
    for (txint64 i = 0; i < total; ++i) {
        const float v = data[i];
        const bool take = v != 0.0f && std::isfinite(v);
        keptValues[static_cast<size_t>(i)] = take ? v : 0.0f;
        flags[static_cast<size_t>(i)] = take ? 1.0f : 0.0f;
    }
    int count = 0;
    for (txint64 z = b; z < n3 - b - 1; ++z)
        for (txint64 y = b; y < n2 - b - 1; ++y) {
            double *__restrict s = sum.data();
            double *__restrict u = used.data();
            for (txint64 k = 0; k < width; ++k) {
                s[k] = 0.0;
                u[k] = 0.0;
            }
            for (txint64 zz = z - b; zz <= z + b; ++zz)
                for (txint64 yy = y - b; yy <= y + b; ++yy) {
                    // Points at the first centre's column in a neighbouring row, so that src[k]
                    // below is the neighbour at offset dx of centre k. With b = 1 and dx = -1,
                    // src[0] is column 0, the start of the row.
                    const float *row = kept + n1 * (yy + n2 * zz) + first;
                    for (txint64 dx = -b; dx <= b; ++dx) {
                        // The centre is left out, since an extreme value would otherwise pull the
                        // mean towards itself and hide.
                        if (zz == z && yy == y && dx == 0) continue;
                        const float *src = row + dx;
                        // Values and flags share one layout, so the offset into the first finds
                        // the matching flag in the second.
                        const float *flag = use + (src - kept);
                        for (txint64 k = 0; k < width; ++k) {
                            s[k] += static_cast<double>(src[k]);
                            u[k] += static_cast<double>(flag[k]);
                        }
                    }
                }
            // The centre comes from the original data, not from the filtered values. An infinite
            // voxel therefore differs from its mean by infinity and is marked under a finite
            // threshold, while a NaN fails the comparison and is not.
            const float *centre = data + n1 * (y + n2 * z) + first;
            uint8_t *mark = marks + n1 * (y + n2 * z) + first;
            for (txint64 k = 0; k < width; ++k) {
                // With no usable neighbour the mean is taken as 0, so the voxel is then judged by
                // its own magnitude.
                const double mean = u[k] > 0.0 ? s[k] / u[k] : 0.0;
                if (std::fabs(static_cast<double>(centre[k]) - mean) > threshold) {
                    mark[k] = 1;
                    ++count;
                }
            }
        }
    return count;
}

} // namespace

bool Fits::dpixapply(const Fits &dpl, int method, int boxsize) {
    if (!sameShape(*this, dpl)) {
        tx_named("dpixapply", "dead-pixel list and image differ in size\n");
        return false;
    }
    if (method == 3 && boxsize > largestBezierBox) {
        tx_named("dpixapply", "box size must be at most 4 for method 3\n");
        return false;
    }
    // A box of 0 holds nothing but the marked pixel itself, so methods 0 to 2 then change nothing.
    if (boxsize < 0) boxsize = 0;
    std::vector<float> l = clampedList(dpl);
    // Catches the empty vector of a failed copy before a repair indexes into it.
    if (static_cast<txint64>(l.size()) != elementCount) return false;
    if (method == 3) {
        bezierRepair(*this, l, boxsize);
        return true;
    }
    // 2 * boxsize + 1 in 64 bits: the widest box overflows int.
    const txint64 ownMethodIterations = 2 * static_cast<txint64>(boxsize);
    for (int iteration = 0; iteration < maximumIterations && listSum(l) > 0.0; ++iteration) {
        // Stopped between iterations: the array is only partly repaired.
        if (operationInterruptFlag.load(std::memory_order_relaxed) != 0) return false;
        // With boxsize 1 the iterations 0, 1 and 2 use the chosen method and those from 3 on use
        // the box. A row that is dead throughout offers method 1 no good pixel, but the box can
        // reach the rows beside it.
        const int m = iteration <= ownMethodIterations ? method : 0;
        if (m >= 0 && m <= 2) averageIteration(*this, l, m, boxsize);
    }
    return true;
}

// Replaces the array by its own dead-pixel list. A cube is tested once, each voxel against the
// mean of its surroundings; an image is compared with a smoothed copy in several passes, with the
// pixels found so far repaired in between.
bool Fits::dpixcreate(float threshold, int boxsize, int npass) {
    const txint64 n1 = axisLength(1), n2 = axisLength(2), n3 = axisLength(3);
    if (n3 > 1) {
        Fits d;
        if (!d.create(n1, n2, n3, I1)) return false;
        const txint64 b = boxsize < 0 ? 0 : boxsize;
        int count = 0;
        if (bitpix == R4) {
            count = cubeDeadVoxels(r4data, n1, n2, n3, b, threshold, d.i1data);
        } else {
            // The same test as in cubeDeadVoxels for the other data types. The two must be changed
            // together, or the list would depend on the storage type.
            withValueReader([&](auto read) {
                for (txint64 z = b; z < n3 - b - 1; ++z)
                    for (txint64 y = b; y < n2 - b - 1; ++y)
                        for (txint64 x = b; x < n1 - b - 1; ++x) {
                            const txint64 centre = x + n1 * (y + n2 * z);
                            // The mean of the sub-cube's finite non-zero
                            // values in storage order, the centre left out.
                            double sum = 0.0;
                            txint64 used = 0;
                            for (txint64 zz = z - b; zz <= z + b; ++zz)
                                for (txint64 yy = y - b; yy <= y + b; ++yy) {
                                    const txint64 row = n1 * (yy + n2 * zz);
                                    for (txint64 xx = x - b; xx <= x + b; ++xx) {
                                        const txint64 i = row + xx;
                                        if (i == centre) continue;
                                        const double v = read(i);
                                        if (v == 0.0 || !std::isfinite(v)) continue;
                                        sum += v;
                                        ++used;
                                    }
                                }
                            const double mean = used ? sum / static_cast<double>(used) : 0.0;
                            const double v = static_cast<float>(read(centre));
                            if (std::fabs(v - mean) > threshold) {
                                d.i1data[centre] = 1;
                                ++count;
                            }
                        }
            });
        }
        tx_output("Number of dead pixels: %i\n", count);
        return copy(d);
    }

    // An image: B the working copy, D the list (this array's type, scaling
    // 1 and 0; R8 for complex data).
    Fits work, list;
    if (!work.copy(*this) || !list.copy(*this)) return false;
    if (list.bitpix == C16 && !list.setType(R8, 1.0, 0.0)) return false;
    // With this scaling the stored number is the value itself, so 0 and 1 fit an integer type as
    // they are.
    list.bscale = 1.0;
    list.bzero = 0.0;
    if (!list.fill(0.0)) return false;
    list.bscale = 1.0;
    list.bzero = 0.0;
    tx_output("Doing %i passes...\n", npass);
    int count = 0;
    bool failed = false;
    // With npass below 1 no pass runs and the result is a list of zeros.
    for (int pass = 1; pass <= npass; ++pass) {
        // Stopped between passes: the list found so far is not the result.
        if (operationInterruptFlag.load(std::memory_order_relaxed) != 0) return false;
        if (!failed) {
            Fits median, smoothed;
            if (!median.copy(work) || !median.boxcar(boxsize, 3, 0)) {
                failed = true;
            } else if (smoothed.copy(median) && smoothed.boxcar(1, 0, 0)) {
                for (txint64 i = 0; i < elementCount; ++i) {
                    // The second condition keeps a pixel found again in a later pass from being
                    // counted twice.
                    if (std::fabs(work.valueAt(i) - smoothed.valueAt(i)) > threshold &&
                        list.valueAt(i) == 0.0) {
                        // For n1 = 100, index 250 gives x = 50 and y = 2, which setValue takes as
                        // (51, 3).
                        const txint64 x = i % n1, y = i / n1;
                        list.setValue(1.0, static_cast<int>(x + 1), static_cast<int>(y + 1), 1);
                        ++count;
                    }
                }
            }
        }
        tx_output("Pass %i...number of dead pixels: %i\n", pass, count);
        if (!failed) {
            Fits marks;
            // Repairs only the working copy, with the 3 x 3 box average, so that the next pass is
            // less disturbed by pixels already found.
            if (marks.copy(list)) work.dpixapply(marks, 0, 1);
        }
    }
    // After a failed pass the array still receives the list found up to then, though the method
    // returns false. An interruption returns earlier and leaves the array as it was.
    if (!copy(list)) return false;
    return !failed;
}

bool Fits::applyDeadPixelTable(const char *fileName) {
    // The conversion comes first because the repair below works on r4data directly. It takes place
    // even when there is no table to read.
    if (!setType(R4, 1.0, 0.0)) return false;
    FILE *f = fileName ? openStreamForReading(fileName) : nullptr;
    // A table that cannot be opened is not an error: there is simply nothing to repair.
    if (!f) return true;
    int count = 0;
    if (std::fscanf(f, "%6i", &count) != 1 || count < 0) count = 0;
    if (count > tableEntryLimit) count = tableEntryLimit;
    const txint64 n1 = axisLength(1), n2 = axisLength(2);
    for (int e = 0; e < count; ++e) {
        // One entry holds x, y, the number n of neighbours and eight coordinate pairs, 3 + 16 = 19
        // numbers. All eight pairs must be present even when n is smaller.
        int v[19];
        const int got = std::fscanf(f,
                                    "%4i %4i %1i %4i %4i %4i %4i %4i %4i %4i %4i %4i %4i %4i %4i "
                                    "%4i %4i %4i %4i",
                                    &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                                    &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16],
                                    &v[17], &v[18]);
        // A short or unreadable entry ends the reading; repairs made by the entries before it
        // stay.
        if (got != 19) break;
        const int x = v[0], y = v[1], n = v[2];
        auto inside = [&](int px, int py) { return px >= 1 && py >= 1 && px <= n1 && py <= n2; };
        if (n < 1 || n > 8 || !inside(x, y)) continue;
        bool usable = true;
        // Only the first n pairs are checked, for n = 2 the numbers v[3] to v[6]. One neighbour
        // outside the image drops the whole entry.
        for (int k = 0; k < n; ++k) usable = usable && inside(v[3 + 2 * k], v[4 + 2 * k]);
        if (!usable) continue;
        float sum = 0.0f;
        for (int k = 0; k < n; ++k)
            sum += r4data[(v[3 + 2 * k] - 1) + n1 * (v[4 + 2 * k] - 1)];
        // Written at once, so a later entry that names this pixel as a neighbour uses the repaired
        // value. The order of the table therefore matters.
        r4data[(x - 1) + n1 * (y - 1)] = sum / static_cast<float>(n);
    }
    std::fclose(f);
    return true;
}
