// Merge of two raw 256 x 256 frames of the 256-element integral-field
// spectrometer into one 256 x 512 frame whose rows alternate between them,
// after optional corrections of the second frame towards the first.
#include "raw3d.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Fits.h"
#include "txOutput.h"

namespace {

// Fits the second frame to the first by working on the differences first minus second, then weaves
// the two together row by row. merge3d checks the sizes, copies both frames to float, clips the
// differences and runs the correction steps that the tweak value selects. The steps share one
// mergeWork: each measures the differences and changes only the second frame's copy b, so a later
// step sees what the earlier ones left. Zero stands for "no data" in frames and differences alike.
// The first frame's pixels are only read until the interleaving moves them.
constexpr int side = 256;
constexpr int pixels = side * side;
// Rows that take part in the clips and line fits.
constexpr int fitRows = 255;

// Tested exactly: the clips drop a point by writing 0 into the differences, and a difference that
// happens to be exactly 0 is left out in the same way.
inline bool valid(float v) { return v != 0.0f; }

// The median of a[1..n] (n > 0), sorted in place.
float medianOf(float *a, unsigned long n) {
    raw3d::heap_sort(n, a);
    // The array is one-based: n = 5 gives a[3], n = 4 the mean of a[2] and a[3].
    if (n % 2) return a[(n + 1) / 2];
    return (a[n / 2] + a[n / 2 + 1]) * 0.5f;
}

// Straight line v = p + q y through the points; false for two points or
// fewer.
struct lineFit {
    float sy = 0, sv = 0, syy = 0, syv = 0;
    int n = 0;
    void add(float y, float v) {
        sy += y;
        sv += v;
        syy += y * y;
        syv += y * v;
        ++n;
    }
    // Ordinary least squares from the running sums. For (0,1), (1,3), (2,5): sy = 3, sv = 9, syy =
    // 5, syv = 13, so q = (13 - 9) / (5 - 3) = 2 and p = (9 - 6) / 3 = 1. On false p and q stay
    // unset, so callers must test the result first.
    bool solve(float &p, float &q) const {
        if (n <= 2) return false;
        const float fn = static_cast<float>(n);
        q = (syv - sv * sy / fn) / (syy - sy * sy / fn);
        p = (sv - sy * q) / fn;
        return true;
    }
};

// Single-precision count, sum and sum of squares of differences, and the
// clip half-width factor * standard deviation (square root in double).
struct differenceStats {
    float sum = 0, sum2 = 0;
    int n = 0;
    void add(float v) {
        sum += v;
        sum2 += v * v;
        ++n;
    }
    float mean() const { return sum / static_cast<float>(n); }
    // Needs n >= 2 because of the division by n - 1; callers check that beforehand. For 1, 2, 3:
    // (14 - 6 * 2) / 2 = 1, so the result is the factor itself.
    float spread(double factor) const {
        const float m = mean();
        return static_cast<float>(
            factor * std::sqrt(static_cast<double>((sum2 - sum * m) / static_cast<float>(n - 1))));
    }
};

struct mergeWork {
    // Borrowed from the frame being merged, so it must not be used once that frame is reallocated
    // for the interleaving.
    const float *a;      // first frame
    std::vector<float> b; // the second frame as adjusted
    std::vector<float> d; // differences
    std::vector<float> s; // smoothed differences
    // One-based buffers of 256 floats, enough for one column; merge3d allocates and frees them.
    float *sortA = nullptr, *sortB = nullptr;

    float &B(int x, int y) { return b[x + side * y]; }
    float &D(int x, int y) { return d[x + side * y]; }
    float A(int x, int y) const { return a[x + side * y]; }

    // Adds the mean of the remaining differences to b and takes it off d, which keeps d equal to
    // first minus second: 10 against 7 gives d = 3, and a mean of 3 lifts b to 10. Blank pixels
    // stay 0 in both.
    void offset() {
        float sum = 0;
        int n = 0;
        for (float v : d)
            if (valid(v)) {
                sum += v;
                ++n;
            }
        const float m = n > 0 ? sum / static_cast<float>(n) : 0.0f;
        std::printf("pnum: %i, mean: %f, sum: %f\n", n, m, sum);
        for (float &v : b)
            if (valid(v)) v += m;
        for (float &v : d)
            if (valid(v)) v -= m;
        std::printf(".tweak1. general offset %f subtracted\n", m);
    }

    // Smooths the differences along each row into s, then fits a line in y to each column of s and
    // adds it to b. The separate array keeps the averages from feeding on each other. d is not
    // updated here; the later steps form their differences anew from b.
    void columnTilt() {
        for (int y = 0; y < side; ++y) {
            // Running sums over columns 2..251 of the row.
            for (int x = 0; x < side; ++x) {
                float sum = 0;
                int n = 0;
                // Up to 31 columns centred on x, cut at the borders: x = 0 averages columns 2..15,
                // x = 255 columns 240..251.
                const int k0 = x - 15 < 2 ? 2 : x - 15, k1 = x + 15 > 251 ? 251 : x + 15;
                for (int k = k0; k <= k1; ++k)
                    if (valid(D(k, y))) {
                        sum += D(k, y);
                        ++n;
                    }
                s[x + side * y] = n > 0 ? sum / static_cast<float>(n) : 0.0f;
            }
        }
        for (int x = 0; x < side; ++x) {
            lineFit fit;
            for (int y = 0; y < fitRows; ++y) {
                const float v = s[x + side * y];
                if (valid(v)) fit.add(static_cast<float>(y), v);
            }
            float p, q;
            if (!fit.solve(p, q) || q == 0.0f) continue;
            for (int y = 0; y < side; ++y) B(x, y) += q * static_cast<float>(y) + p;
        }
        std::printf(".tweak2. general column tilt removed\n");
    }

    // Multiplies each column of b by the ratio of the two frames' medians, taken over the pixels
    // whose difference survives the clip.
    void columnScale() {
        for (int x = 0; x < side; ++x) {
            differenceStats st;
            for (int y = 0; y < side; ++y) {
                if (!valid(A(x, y)) || !valid(B(x, y))) continue;
                const float v = A(x, y) - B(x, y);
                D(x, y) = v;
                if (valid(v)) st.add(v);
            }
            if (st.n <= 1) continue;
            const float m = st.mean(), sd = st.spread(2.0);
            // sd is two standard deviations, so the clip runs only if the mean is at least one
            // standard deviation from zero. With m = 3 and sd = 2 the ratio is 1.5 and differences
            // outside 1..5 are dropped; with m = 0.4 it is 0.2 and all stay.
            if (!(std::fabs(m) / sd < 0.5f))
                for (int y = 0; y < fitRows; ++y)
                    if (D(x, y) < m - sd || D(x, y) > m + sd) D(x, y) = 0.0f;
            unsigned long count = 0;
            for (int y = 0; y < side; ++y)
                if (valid(D(x, y))) {
                    // Incremented before use because the buffers start at index 1. Each is sorted
                    // on its own later, which is harmless as only the medians are needed.
                    ++count;
                    sortA[count] = A(x, y);
                    sortB[count] = B(x, y);
                }
            if (count <= 20) continue;
            const float mb = medianOf(sortB, count);
            if (mb == 0.0f) continue;
            const float r = medianOf(sortA, count) / mb;
            // Medians of 200 and 160 give r = 1.25; a ratio that is not positive would blank the
            // column or flip its sign, so it is not applied.
            if (r > 0.0f)
                for (int y = 0; y < side; ++y) B(x, y) *= r;
        }
        std::printf(".tweak3. individual column offset removed\n");
    }

    // Fits a line in y to each column's own differences, unsmoothed, after a clip at 1.5 standard
    // deviations, and adds it to b over all 256 rows.
    void columnLine() {
        for (int x = 0; x < side; ++x) {
            differenceStats st;
            for (int y = 0; y < fitRows; ++y) {
                const float v = A(x, y) - B(x, y);
                D(x, y) = v;
                if (valid(v)) st.add(v);
            }
            if (st.n <= 1) continue;
            const float m = st.mean(), sd = st.spread(1.5);
            lineFit fit;
            for (int y = 0; y < fitRows; ++y) {
                if (D(x, y) < m - sd || D(x, y) > m + sd) D(x, y) = 0.0f;
                if (valid(D(x, y))) fit.add(static_cast<float>(y), D(x, y));
            }
            float p, q;
            if (!fit.solve(p, q) || q == 0.0f) continue;
            for (int y = 0; y < side; ++y) {
                const float v = q * static_cast<float>(y) + p;
                B(x, y) += v;
                D(x, y) -= v;
            }
        }
        std::printf(".tweak4. individual column tilt removed\n");
    }

    // Adds to each column the median of its fresh differences, without a clip since a median
    // resists outliers. Columns with 20 usable values or fewer are left alone.
    void finalOffset() {
        for (int x = 0; x < side; ++x) {
            unsigned long count = 0;
            for (int y = 0; y < side; ++y) {
                const float v = A(x, y) - B(x, y);
                D(x, y) = v;
                if (valid(v)) sortA[++count] = v;
            }
            if (count <= 20) continue;
            const float m = medianOf(sortA, count);
            for (int y = 0; y < side; ++y) B(x, y) += m;
        }
        std::printf(".tweak5. final tweak\n");
    }
};

} // namespace

bool Fits::merge3d(const Fits &second, int tweak) {
    if (naxis[0] != 2 || naxis[1] != side || naxis[2] != side) {
        tx_named("merge3d", "%s\n", "must be array of 256x256");
        return false;
    }
    if (second.naxis[1] != side || second.axisLength(2) != side) {
        tx_named("merge3d", "%s\n", "must be array of same size");
        return false;
    }
    // The second frame is read through a local R4 copy, so the caller's
    // array keeps its type and values.
    Fits other;
    // Converting this frame comes second, so a second frame that cannot be copied or converted
    // leaves this one untouched.
    if (!other.copy(second) || !other.setType(R4, 1.0, 0.0)) return false;
    if (!setType(R4, 1.0, 0.0)) return false;

    mergeWork w;
    w.a = r4data;
    w.b.assign(other.r4data, other.r4data + pixels);
    if (tweak != 0) {
        w.d.assign(pixels, 0.0f);
        w.s.assign(pixels, 0.0f);
        w.sortA = raw3d::vector(1, side);
        w.sortB = raw3d::vector(1, side);
        if (!w.sortA || !w.sortB) {
            // vector_free ignores null, so this also serves when only one of the two allocations
            // succeeded.
            raw3d::vector_free(w.sortA, 1, side);
            raw3d::vector_free(w.sortB, 1, side);
            return false;
        }
        differenceStats st;
        for (int i = 0; i < pixels; ++i) {
            if (!valid(w.a[i]) || !valid(w.b[i])) continue;
            const float v = w.a[i] - w.b[i];
            w.d[i] = v;
            if (valid(v)) st.add(v);
        }
        // With fewer than two differences there is no spread; mean and clip are then 0 and the
        // loop below clears whatever is in d.
        const float mean = st.n >= 2 ? st.mean() : 0.0f;
        const float clip = st.n >= 2 ? st.spread(3.0) : 0.0f;
        std::printf("pnum: %i, mean: %f, stdev: %f, sum: %f, sum2: %f\n", st.n, mean, clip, st.sum,
                    st.sum2);
        for (float &v : w.d)
            if (std::fabs(v - mean) > clip) v = 0.0f;

        // tweak is a sum of flags: 16 offset, 8 tilt, 4 scale, 2 line, 1 final offset, run in that
        // order. 21 runs offset, leaves 5, runs columnScale, leaves 1 and ends with finalOffset. A
        // value outside 0..31 matches no range, so b is merged uncorrected.
        int t = tweak;
        if (t >= 16 && t <= 31) {
            w.offset();
            t -= 16;
        }
        if (t >= 8 && t <= 15) {
            w.columnTilt();
            t -= 8;
        }
        if (t >= 4 && t <= 7) {
            w.columnScale();
            t -= 4;
        }
        if (t >= 2 && t <= 3) {
            w.columnLine();
            t -= 2;
        }
        if (t == 1) w.finalOffset();
        raw3d::vector_free(w.sortA, 1, side);
        raw3d::vector_free(w.sortB, 1, side);
        std::fflush(stdout);
    }

    // Interleave: row 2j is row j of this frame, row 2j + 1 row j of the
    // adjusted second frame; from the last row down, so nothing is
    // overwritten before it is moved.
    naxis[2] = 2 * side;
    if (!allocateMemory(0)) return false;
    for (int j = side - 1; j >= 0; --j) {
        // Row 255 goes to 510 and row 1 to 2, but row 0 moves onto itself, which memmove allows
        // and memcpy does not.
        std::memmove(r4data + side * (2 * j), r4data + side * j, sizeof(float) * side);
        std::memcpy(r4data + side * (2 * j + 1), w.b.data() + side * j, sizeof(float) * side);
    }
    updateHeader();
    return true;
}
