#pragma once
// Blank (NaN) pixels as missing values, for the operations that take an
// image. Two ways serve every operation:
//
// - A linear filter or resampler (convolution, block means) runs as a
//   normalised filter: the operation is applied to the values with the
//   blanks as 0 and to the weights (1 at the finite pixels, 0 at the
//   blank ones), and every output pixel is its filtered values divided by
//   the filtered weights, times what the weights of a wholly finite image
//   give there. An output pixel is thus computed from the finite input
//   pixels its kernel reaches, scaled as if the kernel had reached only
//   finite ones; it is NaN where the kernel reaches no finite pixel.
// - An operation that is not a local filter (a Fourier-domain filter, a
//   deconvolution, a resampling kernel with negative weights) runs on the
//   image with its blanks filled by an estimate from their finite
//   neighbours, and the blank pixels get NaN again afterwards.
//
// Arrays without NaN never take either way and keep their bits.
#include <cstdint>
#include <functional>
#include <vector>

#include "Fits.h"

namespace blank {

// Whether any of the n values is NaN. Counted: a plain sum keeps the loop
// vectorised.
template <typename T> bool any(const T *p, txint64 n) {
    txint64 count = 0;
    for (txint64 i = 0; i < n; ++i) count += p[i] != p[i] ? 1 : 0;
    return count != 0;
}

// Whether a real (R4 or R8) array holds a NaN; integer and complex arrays
// hold none.
bool any(const Fits &f);

// The blank elements an estimate was written into, by linear index.
class Holes {
public:
    bool empty() const { return at_.empty(); }
    size_t size() const { return at_.size(); }
    const std::vector<txint64> &positions() const { return at_; }
    // Gives the holes NaN again in f (an R4 or R8 array at least as long).
    void restore(Fits &f) const;
    // Whether every element was blank (nothing could be estimated).
    bool whole() const { return whole_; }

private:
    friend Holes fill(Fits &f);
    std::vector<txint64> at_;
    bool whole_ = false;
};

// Replaces every NaN of a real array by an estimate from its finite
// neighbours along the array's axes (up to three): the mean of the known
// neighbours weighted 1 across a face, 1/2 across an edge and 1/4 across a
// corner, taken in passes from the finite pixels inward, so that a blank
// region is filled from its border. Returns the filled positions. An array
// without a finite element keeps its NaN (holes.whole()). Integer and
// complex arrays are left alone.
Holes fill(Fits &f);

// The same for a plain block of n1 x n2 x n3 values; returns the filled
// positions (and none when no element was finite).
template <typename T> std::vector<txint64> fillValues(T *data, txint64 n1, txint64 n2, txint64 n3);

// Runs `filter` (a linear operation on a whole array, in place, that gives
// a real array) as a normalised filter over the finite values of f, as
// described above. keepBlanks: the output has f's shape and its blank
// pixels stay NaN. Without NaN in f, filter(f) alone.
bool normalisedFilter(Fits &f, const std::function<bool(Fits &)> &filter, bool keepBlanks);

// Sums of frames weighed by their footprints (mosaics, shift-and-add): a
// blank element of a frame adds nothing and weighs nothing. takeOut sets
// the frame's blank elements to 0, the footprint's elements under them to 0
// (the footprint has the frame's element count, or that of its first
// plane, which then stands for every plane), and makes `gaps` the
// footprint's shape, 1 under the blanks and 0 elsewhere; false (nothing
// changed) when the frame has no blank. Summed gaps then mark, through
// uncoveredBlanks, the pixels the frames cover with blanks only: their
// summed footprint (the divisor of the mean) becomes NaN, so that the mean
// is NaN there.
bool takeOut(Fits &frame, Fits &footprint, Fits &gaps);
void uncoveredBlanks(Fits &footprints, const Fits &gaps);

} // namespace blank
