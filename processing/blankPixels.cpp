// Blank (NaN) pixels as missing values: the estimate that fills them and
// the normalised filter.
#include "blankPixels.h"

#include <cmath>
#include <limits>

namespace blank {

// Picks the typed scan by bitpix. Other types give false, which is also what makes fill and
// normalisedFilter treat such arrays as having no blanks.
bool any(const Fits &f) {
    if (f.elementCount <= 0) return false;
    if (f.bitpix == Fits::R4) return any(f.r4data, f.elementCount);
    if (f.bitpix == Fits::R8) return any(f.r8data, f.elementCount);
    return false;
}

void Holes::restore(Fits &f) const {
    for (txint64 i : at_) {
        // Positions were taken from the array that was filled; f may have become shorter since,
        // and nothing may be written past its end.
        if (i >= f.elementCount) continue;
        if (f.bitpix == Fits::R4)
            f.r4data[i] = std::numeric_limits<float>::quiet_NaN();
        else if (f.bitpix == Fits::R8)
            f.r8data[i] = std::numeric_limits<double>::quiet_NaN();
    }
}

namespace {

// A neighbour of an element: its offset along the three axes and its
// weight (1 across a face, 1/2 across an edge, 1/4 across a corner).
struct neighbour {
    int dx, dy, dz;
    double weight;
};

// Neighbours inside the 3 x 3 x 3 cube around an element, itself left out: 26 for a volume, 8 for
// a plane, 2 for a single row. An axis of length 1 gets no offsets.
std::vector<neighbour> neighbours(txint64 n1, txint64 n2, txint64 n3) {
    std::vector<neighbour> out;
    const int rx = n1 > 1 ? 1 : 0, ry = n2 > 1 ? 1 : 0, rz = n3 > 1 ? 1 : 0;
    for (int dz = -rz; dz <= rz; ++dz)
        for (int dy = -ry; dy <= ry; ++dy)
            for (int dx = -rx; dx <= rx; ++dx) {
                const int moves = (dx != 0) + (dy != 0) + (dz != 0);
                if (moves == 0) continue;
                out.push_back({dx, dy, dz, moves == 1 ? 1.0 : (moves == 2 ? 0.5 : 0.25)});
            }
    return out;
}

} // namespace

template <typename T> std::vector<txint64> fillValues(T *data, txint64 n1, txint64 n2, txint64 n3) {
    const txint64 n = n1 * n2 * n3;
    std::vector<txint64> holes;
    if (n <= 0 || !any(data, n)) return holes;
    for (txint64 i = 0; i < n; ++i)
        if (data[i] != data[i]) holes.push_back(i);
    // With no known element there is nothing to estimate from. The empty list is how fill
    // recognises this case.
    if (static_cast<txint64>(holes.size()) == n) return std::vector<txint64>();
    // Known flags are kept apart from the data because the passes overwrite the NaNs that first
    // marked the blanks.
    std::vector<unsigned char> known(static_cast<size_t>(n));
    for (txint64 i = 0; i < n; ++i) known[static_cast<size_t>(i)] = data[i] == data[i];
    const std::vector<neighbour> around = neighbours(n1, n2, n3);
    // Each pass estimates the blanks that touch a known element, from the
    // elements known before the pass, and then makes them known: a blank
    // region is filled from its border inward.
    std::vector<txint64> left = holes, later, done;
    // Estimates wait here until the pass ends, so the result does not depend on the scan
    // direction: 2, NaN, NaN, 6 becomes 2, 2, 6, 6. Written at once, the second blank would
    // already see the first estimate and get 4.
    std::vector<double> estimates;
    while (!left.empty()) {
        later.clear();
        done.clear();
        estimates.clear();
        for (txint64 i : left) {
            // Undoes the linear index, axis 1 running fastest: with n1 = 4 and n2 = 3, i = 17
            // gives x = 1, y = 1, z = 1, and back 1 + 4 * (1 + 3 * 1) = 17.
            const txint64 x = i % n1, y = (i / n1) % n2, z = i / (n1 * n2);
            double sum = 0.0, weight = 0.0;
            for (const neighbour &b : around) {
                const txint64 xx = x + b.dx, yy = y + b.dy, zz = z + b.dz;
                // Without the test on each axis, a step off the end of a row would land on the
                // next row.
                if (xx < 0 || yy < 0 || zz < 0 || xx >= n1 || yy >= n2 || zz >= n3) continue;
                const txint64 j = xx + n1 * (yy + n2 * zz);
                if (!known[static_cast<size_t>(j)]) continue;
                sum += b.weight * static_cast<double>(data[j]);
                weight += b.weight;
            }
            if (weight > 0.0) {
                done.push_back(i);
                estimates.push_back(sum / weight);
            } else {
                later.push_back(i);
            }
        }
        // Ends the loop if a pass makes no progress, since further passes would see the same known
        // elements.
        if (done.empty()) break;
        for (size_t k = 0; k < done.size(); ++k) {
            data[done[k]] = static_cast<T>(estimates[k]);
            known[static_cast<size_t>(done[k])] = 1;
        }
        left.swap(later);
    }
    return holes;
}

// The template's body is only in this file, so each element type that callers use needs its
// instantiation here.
template std::vector<txint64> fillValues(float *, txint64, txint64, txint64);
template std::vector<txint64> fillValues(double *, txint64, txint64, txint64);

Holes fill(Fits &f) {
    Holes holes;
    if (!any(f)) return holes;
    const txint64 n1 = f.naxis[1] < 1 ? 1 : f.naxis[1];
    const txint64 n2 = f.axisLength(2) < 1 ? 1 : f.axisLength(2);
    // Axes beyond the third are folded into n3, so that the block covers all elements.
    const txint64 n3 = f.elementCount / (n1 * n2);
    holes.at_ =
        f.bitpix == Fits::R4 ? fillValues(f.r4data, n1, n2, n3) : fillValues(f.r8data, n1, n2, n3);
    // A NaN was found above, so an empty list can only mean that every element was blank.
    holes.whole_ = holes.at_.empty();
    return holes;
}

namespace {

void setElement(Fits &f, txint64 i, double v) {
    if (f.bitpix == Fits::R4)
        f.r4data[i] = static_cast<float>(v);
    else
        f.r8data[i] = v;
}

} // namespace

// The weights and the ones are copied from f first, because the filter works in place. Example
// with a mean of three over 3, NaN, 9: the filtered value is 4, the weight 2/3 and the full weight
// 1, which gives 4 * (1 / (2/3)) = 6, the mean of 3 and 9.
bool normalisedFilter(Fits &f, const std::function<bool(Fits &)> &filter, bool keepBlanks) {
    if (!any(f)) return filter(f);
    std::vector<txint64> blanks;
    const txint64 n = f.elementCount;
    Fits weights, ones;
    if (!weights.copy(f) || !ones.copy(f)) return false;
    for (txint64 i = 0; i < n; ++i) {
        const bool finite = f.valueAt(i) == f.valueAt(i);
        if (!finite) blanks.push_back(i);
        setElement(weights, i, finite ? 1.0 : 0.0);
        setElement(ones, i, 1.0);
        // A NaN left in place would spread to every output pixel whose sum includes it.
        if (!finite) setElement(f, i, 0.0);
    }
    // The filter's refusal (a shape it does not take) comes from the first
    // call alone, and leaves the blanks as they were.
    if (!filter(f)) {
        if (f.elementCount == n && (f.bitpix == Fits::R4 || f.bitpix == Fits::R8))
            for (txint64 i : blanks) setElement(f, i, std::numeric_limits<double>::quiet_NaN());
        return false;
    }
    if (!filter(weights) || !filter(ones)) return false;
    // The three results are read with one index below, and setElement writes real types only.
    if (weights.elementCount != f.elementCount || ones.elementCount != f.elementCount ||
        (f.bitpix != Fits::R4 && f.bitpix != Fits::R8))
        return false;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (txint64 i = 0; i < f.elementCount; ++i) {
        const double w = weights.valueAt(i), full = ones.valueAt(i);
        // Reached by no blank: the plain result, to the bit. A pixel the
        // filter leaves out (0 weight in a wholly finite image) keeps what
        // the filter gave.
        if (w == full || full == 0.0) continue;
        // Relative to the full weight, so the filter's own gain does not matter. The negated
        // comparison also sends a NaN weight to this branch.
        if (!(w > 1e-6 * std::fabs(full)))
            setElement(f, i, nan);
        else
            setElement(f, i, f.valueAt(i) * (full / w));
    }
    // The blanks are input positions, meaningful only while the filter has kept the element count.
    if (keepBlanks && f.elementCount == n)
        for (txint64 i : blanks) setElement(f, i, nan);
    return true;
}

bool takeOut(Fits &frame, Fits &footprint, Fits &gaps) {
    if (!any(frame) || footprint.elementCount <= 0 ||
        (footprint.bitpix != Fits::R4 && footprint.bitpix != Fits::R8))
        return false;
    // Copied before anything is modified, so a failure here leaves frame and footprint as they
    // were.
    if (!gaps.copy(footprint)) return false;
    const txint64 w = footprint.elementCount;
    for (txint64 i = 0; i < w; ++i) setElement(gaps, i, 0.0);
    for (txint64 i = 0; i < frame.elementCount; ++i) {
        if (frame.valueAt(i) == frame.valueAt(i)) continue;
        setElement(frame, i, 0.0);
        // With a one-plane footprint, i % w folds the planes together: for w = 100, frame element
        // 250 clears footprint element 50. One blank in any plane thus removes that pixel's weight
        // for all planes.
        setElement(footprint, i % w, 0.0);
        setElement(gaps, i % w, 1.0);
    }
    return true;
}

void uncoveredBlanks(Fits &footprints, const Fits &gaps) {
    const txint64 g = gaps.elementCount;
    if (g <= 0 || (footprints.bitpix != Fits::R4 && footprints.bitpix != Fits::R8)) return;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both conditions are needed: a pixel no frame reaches has no gap and keeps its footprint, and
    // one that is blank in one frame but has weight from another keeps its sum. The small limit
    // takes rounding residue as zero.
    for (txint64 i = 0; i < footprints.elementCount; ++i)
        if (footprints.valueAt(i) <= 1e-6 && gaps.valueAt(i % g) > 0.0)
            setElement(footprints, i, nan);
}

} // namespace blank
