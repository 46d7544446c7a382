// Convolution of an image with a kernel: directly in the image plane for a
// small square kernel, or cyclically through Fourier transforms (real
// transforms with cached plans) for a kernel of the image's own shape.
//
// The direct sums run in single precision, kernel column j outer and row l
// inner, for every output pixel. The loops run across x innermost so that
// they vectorise; each pixel still adds its terms in that order, and this
// file is compiled without floating-point contraction, so the results are
// those of the plain pixel-by-pixel loop bit for bit. Rows of 32 outputs or
// more are done in strips of 32 neighbouring outputs whose sums stay in
// vector registers over all k x k terms (one load of the image per term and
// vector, no trip through memory for the sums); the last strip of a row
// overlaps the one before it and recomputes a few outputs to the same bits.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Fits.h"
#include "blankPixels.h"
#include "blockPool.h"
#include "fftAdapter.h"
#include "txOutput.h"

namespace {

constexpr txint64 stripWidth = 32;

typedef float floatVector __attribute__((vector_size(8 * sizeof(float))));

// out[i] (i < stripWidth) = sum over j (outer) and l (inner) of
// in[l * n1 + i + j] * weights[j + k * l], in single precision, from 0.
ZZ_AVX2_CLONES void convolveStrip(const float *in, txint64 n1, const float *weights, txint64 k, float *out) {
    floatVector a0 = {}, a1 = {}, a2 = {}, a3 = {};
    for (txint64 j = 0; j < k; ++j)
        for (txint64 l = 0; l < k; ++l) {
            const float w = weights[j + k * l];
            const floatVector wv = {w, w, w, w, w, w, w, w};
            const float *r = in + l * n1 + j;
            floatVector v0, v1, v2, v3;
            std::memcpy(&v0, r, sizeof v0);
            std::memcpy(&v1, r + 8, sizeof v1);
            std::memcpy(&v2, r + 16, sizeof v2);
            std::memcpy(&v3, r + 24, sizeof v3);
            a0 += v0 * wv;
            a1 += v1 * wv;
            a2 += v2 * wv;
            a3 += v3 * wv;
        }
    std::memcpy(out, &a0, sizeof a0);
    std::memcpy(out + 8, &a1, sizeof a1);
    std::memcpy(out + 16, &a2, sizeof a2);
    std::memcpy(out + 24, &a3, sizeof a3);
}

} // namespace

bool Fits::convol(const Fits &kernel) {
    if (naxis[0] != 2 || kernel.naxis[0] != 2) {
        tx_named("convol", "Both image and kernel must be 2-dimensional\n");
        return false;
    }
    const txint64 k = kernel.naxis[1];
    if (kernel.naxis[2] != k) {
        tx_named("convol", "Kernel must be square\n");
        return false;
    }
    const txint64 n1 = naxis[1], n2 = naxis[2];
    if (!(k < n1 && k < n2)) {
        tx_named("convol", "kernel must be of smaller size than image\n");
        return false;
    }
    if (!setType(R4, 1.0, 0.0)) return false;
    // The copy read from comes from the block pool (no fresh pages to fault
    // in for every call on images of one size).
    PoolBuffer source(n1 * n2 * static_cast<txint64>(sizeof(float)));
    std::vector<float> weights;
    try {
        weights.resize(static_cast<size_t>(k * k));
    } catch (...) {
        return false;
    }
    if (!source.data()) return false;
    std::memcpy(source.data(), r4data, static_cast<size_t>(n1 * n2) * sizeof(float));
    for (txint64 i = 0; i < k * k; ++i) weights[static_cast<size_t>(i)] = static_cast<float>(kernel.valueAt(i));
    std::memset(r4data, 0, static_cast<size_t>(n1 * n2) * sizeof(float));
    bscale = 1.0;
    bzero = 0.0;

    const txint64 h = k / 2;
    const txint64 x0 = h, x1 = n1 - h; // output columns x0 .. x1 - 1
    const txint64 width = x1 - x0;
    if (width <= 0) return true;
    const float *s = source.as<float>();
    if (width >= stripWidth) {
        for (txint64 y = h; y < n2 - h; ++y) {
            const float *in = s + (y - h) * n1; // input column x - h for output x
            float *out = r4data + y * n1 + x0;
            for (txint64 i = 0;; i += stripWidth) {
                const txint64 at = std::min(i, width - stripWidth);
                convolveStrip(in + at, n1, weights.data(), k, out + at);
                if (at + stripWidth >= width) break;
            }
        }
        return true;
    }
    std::vector<float> acc(static_cast<size_t>(width));
    for (txint64 y = h; y < n2 - h; ++y) {
        float *a = acc.data();
        for (txint64 x = 0; x < width; ++x) a[x] = 0.0f;
        for (txint64 j = 0; j < k; ++j)
            for (txint64 l = 0; l < k; ++l) {
                const float w = weights[static_cast<size_t>(j + k * l)];
                // Input column x - h + j for output x = x0 + i.
                const float *row = s + (y - h + l) * n1 + (x0 - h + j);
                for (txint64 i = 0; i < width; ++i) a[i] += row[i] * w;
            }
        std::memcpy(r4data + y * n1 + x0, a, static_cast<size_t>(width) * sizeof(float));
    }
    return true;
}

namespace {

// The physical values of f, row by row (NAXIS1 values each), into the
// padded rows of a real transform's in-place layout (rows of `stride`
// doubles).
void padRows(const Fits &f, double *to, txint64 n1, txint64 rows, txint64 stride) {
    for (txint64 r = 0; r < rows; ++r) {
        double *d = to + r * stride;
        const txint64 from = r * n1;
        switch (f.bitpix) {
        case Fits::R4:
            for (txint64 x = 0; x < n1; ++x) d[x] = f.r4data[from + x];
            break;
        case Fits::R8:
            for (txint64 x = 0; x < n1; ++x) d[x] = f.r8data[from + x];
            break;
        default:
            for (txint64 x = 0; x < n1; ++x) d[x] = f.valueAt(from + x);
            break;
        }
        for (txint64 x = n1; x < stride; ++x) d[x] = 0.0;
    }
}

} // namespace

// The transform method, through real-to-complex transforms of the two real
// arrays (half the spectrum each, which is all a real signal has), their
// product and one complex-to-real transform back. The cyclic shift that
// keeps features in place and the division by the element count are made
// while the result is copied out into the R4 image.
//
// Blank (NaN) pixels of the image are missing values: with a kernel of no
// negative element the convolution is normalised over the finite pixels
// each output pixel's kernel reaches (a pixel reached by no finite one is
// NaN, and a blank pixel stays blank); a kernel with negative elements (a
// sharpening or edge kernel, whose weights may sum to 0) convolves the
// image with its blanks filled from their finite neighbours, and the blank
// pixels are NaN again afterwards.
bool Fits::convolve(const Fits &kernel) {
    if (blank::any(*this)) {
        bool negative = false;
        for (txint64 i = 0; i < kernel.elementCount && !negative; ++i)
            negative = kernel.valueAt(i) < 0.0;
        const blank::Holes holes = negative ? blank::fill(*this) : blank::Holes();
        // (An image without a finite pixel has nothing to fill: every
        // pixel comes out NaN either way.)
        if (!negative || holes.whole())
            return blank::normalisedFilter(
                *this, [&kernel](Fits &f) { return f.convolve(kernel); }, true);
        const bool done = convolve(kernel);
        holes.restore(*this);
        return done;
    }
    if (kernel.naxis[1] < naxis[1] || kernel.axisLength(2) != axisLength(2)) return convol(kernel);
    if (kernel.elementCount != elementCount || kernel.naxis[0] != naxis[0] ||
        kernel.naxis[1] != naxis[1] || kernel.axisLength(2) != axisLength(2) ||
        kernel.axisLength(3) != axisLength(3)) {
        tx_named("convolve", "The two images must be of exactly the same size.\n");
        return false;
    }
    if (bitpix == C16 || kernel.bitpix == C16) {
        tx_named("convolve", "complex arrays are not supported\n");
        return false;
    }
    if (elementCount <= 0) {
        tx_named("fft", "the array has no elements\n");
        return false;
    }
    const int rank = static_cast<int>(naxis[0] < 1 ? 1 : (naxis[0] > 3 ? 3 : naxis[0]));
    const txint64 n1 = rank >= 1 ? axisLength(1) : 1, n2 = rank >= 2 ? axisLength(2) : 1,
                  n3 = rank >= 3 ? axisLength(3) : 1;
    const txint64 half = n1 / 2 + 1, stride = 2 * half, rows = n2 * n3;
    if (rows * stride > fftw2::maxElements) {
        tx_named("fft", "array too large for the transform library\n");
        return false;
    }
    int lengths[3];
    for (int k = 0; k < rank; ++k) lengths[k] = static_cast<int>(axisLength(rank - k));
    // Both work areas come from the block pool: a fresh mapping would cost
    // a page fault and a kernel clear of every page on first touch, more
    // than the transforms themselves.
    const txint64 bytes = rows * stride * static_cast<txint64>(sizeof(double));
    PoolBuffer image(bytes), weights(bytes);
    if (!image.data() || !weights.data()) {
        tx_named("convolve", "Could not allocate memory\n");
        return false;
    }
    padRows(*this, image.as<double>(), n1, rows, stride);
    padRows(kernel, weights.as<double>(), n1, rows, stride);
    {
        const fftw2::BorrowedRealPlanPair plans(rank, lengths,
                                                fftw2::estimate | fftw2::inPlace | fftw2::useWisdom);
        if (!plans.valid()) return false;
        plans.forwardPlan().forwardInPlace(image.as<double>());
        plans.forwardPlan().forwardInPlace(weights.as<double>());
        double *a = image.as<double>();
        const double *b = weights.as<double>();
        const txint64 pairs = rows * half;
        for (txint64 i = 0; i < pairs; ++i) {
            const double ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
            a[2 * i] = ar * br - ai * bi;
            a[2 * i + 1] = ar * bi + ai * br;
        }
        weights.reset(0);
        plans.backwardPlan().backwardInPlace(image.as<double>());
    }
    // The R4 result keeps the header (its reference pixels stay where they
    // are: only the data move).
    if (!setType(R4, 1.0, 0.0)) return false;
    const double count = static_cast<double>(static_cast<float>(elementCount));
    const txint64 s1 = n1 / 2 + n1 % 2, s2 = n2 > 1 ? n2 / 2 + n2 % 2 : 0,
                  s3 = n3 > 1 ? n3 / 2 + n3 % 2 : 0;
    const double *a = image.as<double>();
    for (txint64 z = 0; z < n3; ++z) {
        const txint64 tz = (z + s3) % n3;
        for (txint64 y = 0; y < n2; ++y) {
            const txint64 ty = (y + s2) % n2;
            const double *from = a + (y + n2 * z) * stride;
            float *to = r4data + (ty + n2 * tz) * n1;
            const txint64 split = n1 - s1; // sources x < split land at x + s1
            for (txint64 x = 0; x < split; ++x) to[x + s1] = static_cast<float>(from[x] / count);
            for (txint64 x = split; x < n1; ++x) to[x - split] = static_cast<float>(from[x] / count);
        }
    }
    return true;
}
