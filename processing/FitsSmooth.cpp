// Gaussian smoothing through real Fourier transforms: every plane in two
// dimensions, or every line along one axis. The convolution is cyclic; the
// kernel is centred on element n/2 of each axis, normalised by the sum of
// its samples, and the result is brought back by a shift of n/2 + n%2.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Fits.h"
#include "blockPool.h"
#include "fftAdapter.h"
#include "txOutput.h"

namespace {

// -4 ln 2
constexpr double gaussExponent = -2.772588722239781;

// Lines of neighbouring x handled together along axes 2 and 3.
constexpr txint64 lineBlock = 16;

// A block of doubles that frees itself. The 2-D smoothing keeps its two
// blocks (slot 0 and 1) per thread between calls while they are small, so
// that repeated smoothing of frames of one size (shift-and-add) does not
// touch fresh pages every time; larger blocks come from the block pool.
class DoubleBlock {
public:
    explicit DoubleBlock(size_t n) { fromPool(n); }
    DoubleBlock(size_t n, int slot) : slot_(n <= keptDoubles ? slot : -1) {
        if (slot_ < 0) {
            fromPool(n);
            return;
        }
        std::vector<double> &kept = keptBlocks()[slot_];
        if (kept.size() < n) {
            try {
                kept.assign(n, 0.0);
            } catch (const std::bad_alloc &) {
                kept = std::vector<double>();
            }
        }
        p_ = kept.size() >= n ? kept.data() : nullptr;
    }
    DoubleBlock(const DoubleBlock &) = delete;
    DoubleBlock &operator=(const DoubleBlock &) = delete;
    double *get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool kept() const { return slot_ >= 0; }

private:
    // At most 4 MiB per kept block.
    static constexpr size_t keptDoubles = size_t(1) << 19;
    static std::vector<double> *keptBlocks() {
        thread_local std::vector<double> blocks[2];
        return blocks;
    }
    void fromPool(size_t n) {
        pooled_.reset(static_cast<txint64>(std::max<size_t>(n, 1) * sizeof(double)));
        p_ = pooled_.as<double>();
    }
    PoolBuffer pooled_;
    double *p_ = nullptr;
    int slot_ = -1;
};

// data *= kernel over `count` complex values (interleaved pairs).
void multiplySpectra(double *data, const double *kernel, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const double ar = data[2 * i], ai = data[2 * i + 1];
        const double br = kernel[2 * i], bi = kernel[2 * i + 1];
        data[2 * i] = ar * br - ai * bi;
        data[2 * i + 1] = ar * bi + ai * br;
    }
}

bool validFwhm(double fwhm) { return std::isfinite(fwhm) && fwhm > 0.0; }

// Whether any of n values is NaN (counted: a plain sum keeps the loop
// vectorised).
template <typename T> bool anyNaN(const T *p, txint64 n) {
    txint64 count = 0;
    for (txint64 i = 0; i < n; ++i) count += p[i] != p[i] ? 1 : 0;
    return count != 0;
}

// Blank (NaN) pixels are missing values: the smoothing of a plane or line
// that has some is the normalised convolution, the kernel's weights over
// the finite pixels only: (K * v0) / (K * m), v0 the values with NaN as 0
// and m 1 at the finite pixels, 0 at the blank ones. A blank pixel stays
// blank. Arrays without NaN never reach this and keep their bits.

// One plane of n1 x n2 values (padded layout of `stride` doubles a row in
// the buffers d and w; k the kernel's spectrum); the result is brought back
// by the shift (s1, s2) as the plain smoothing does.
template <typename T>
void smoothBlankPlane(T *plane, txint64 n1, txint64 n2, double *d, double *w, const double *k,
                      txint64 stride, size_t complexCount, const fftw2::RealPlan &forward,
                      const fftw2::RealPlan &backward, txint64 s1, txint64 s2) {
    for (txint64 j = 0; j < n2; ++j) {
        const T *src = plane + j * n1;
        double *dr = d + j * stride, *wr = w + j * stride;
        for (txint64 i = 0; i < n1; ++i) {
            const bool finite = src[i] == src[i];
            dr[i] = finite ? static_cast<double>(src[i]) : 0.0;
            wr[i] = finite ? 1.0 : 0.0;
        }
    }
    for (double *buffer : {d, w}) {
        forward.forwardInPlace(buffer);
        multiplySpectra(buffer, k, complexCount);
        backward.backwardInPlace(buffer);
    }
    for (txint64 y = 0; y < n2; ++y) {
        txint64 sy = y - s2;
        if (sy < 0) sy += n2;
        const double *dr = d + sy * stride, *wr = w + sy * stride;
        T *dst = plane + y * n1;
        for (txint64 x = 0; x < n1; ++x) {
            if (dst[x] != dst[x]) continue;
            const txint64 sx = x < s1 ? x - s1 + n1 : x - s1;
            dst[x] = static_cast<T>(dr[sx] / wr[sx]);
        }
    }
}

} // namespace

bool Fits::smooth(double fwhm, bool doublePrecision) {
    if (!validFwhm(fwhm)) {
        tx_named("smooth", "FWHM must be positive\n");
        return false;
    }
    if (elementCount <= 0) return true;
    const txint64 n1 = naxis[1], n2 = axisLength(2);
    const txint64 planes = naxis[0] >= 3 ? std::max<txint64>(axisLength(3), 1) : 1;
    if (n1 * n2 > fftw2::maxElements) {
        tx_named("smooth", "array too large for the transform library\n");
        return false;
    }
    if (!setType(doublePrecision ? R8 : R4, 1.0, 0.0)) return false;

    // FFTW's padded in-place layout: each row of n1 reals in a stride of
    // 2 (n1/2 + 1) doubles.
    const txint64 stride = 2 * (n1 / 2 + 1);
    const size_t doubles = static_cast<size_t>(stride * n2);
    DoubleBlock data(doubles, 0), kernel(doubles, 1);
    if (!data || !kernel) {
        tx_named("smooth", "Could not allocate memory.\n");
        return false;
    }

    const int lengths[2] = {static_cast<int>(n2), static_cast<int>(n1)};
    const fftw2::BorrowedRealPlanPair plans(2, lengths, fftw2::inPlace);
    if (!plans.valid()) return false;
    const fftw2::RealPlan &forward = plans.forwardPlan(), &backward = plans.backwardPlan();
    // The kernel's spectrum, kept with the kept block for the next call of
    // the same size and width.
    struct kernelKey {
        txint64 n1 = 0, n2 = 0;
        double fwhm = 0.0, sum = 0.0;
    };
    thread_local kernelKey keptKernel;
    double *k = kernel.get();
    double sum = 0.0;
    if (kernel.kept() && keptKernel.n1 == n1 && keptKernel.n2 == n2 && keptKernel.fwhm == fwhm) {
        sum = keptKernel.sum;
    } else {
        keptKernel = kernelKey();
        // The Gaussian is separable: exp(c (dx^2 + dy^2)) as the product of
        // the two axes' factors, n1 + n2 exponentials instead of n1 n2.
        const double c = gaussExponent / (fwhm * fwhm);
        std::vector<double> gx(static_cast<size_t>(n1));
        for (txint64 i = 0; i < n1; ++i) {
            const double dx = static_cast<double>(i - n1 / 2);
            gx[static_cast<size_t>(i)] = std::exp(c * dx * dx);
        }
        for (txint64 j = 0; j < n2; ++j) {
            const double dy = static_cast<double>(j - n2 / 2);
            const double gy = std::exp(c * dy * dy);
            double *row = k + j * stride;
            for (txint64 i = 0; i < n1; ++i) {
                const double v = gy * gx[static_cast<size_t>(i)];
                row[i] = v;
                sum += v;
            }
        }
        forward.forwardInPlace(k);
        if (kernel.kept()) keptKernel = {n1, n2, fwhm, sum};
    }
    const double norm = static_cast<double>(n1) * static_cast<double>(n2) * sum;

    // The result is shifted back by s = n/2 + n%2: output (x, y) takes the
    // transformed value at ((x - s1) mod n1, (y - s2) mod n2).
    const txint64 s1 = n1 / 2 + n1 % 2;
    const txint64 s2 = n2 > 1 ? n2 / 2 + n2 % 2 : 0;
    double *d = data.get();
    const size_t complexCount = static_cast<size_t>(n2 * (n1 / 2 + 1));
    // The weights of the finite pixels, made when a plane has blank ones.
    std::unique_ptr<DoubleBlock> weights;
    for (txint64 z = 0; z < planes; ++z) {
        const txint64 base = z * n1 * n2;
        const bool blank = bitpix == R4 ? anyNaN(r4data + base, n1 * n2) : anyNaN(r8data + base, n1 * n2);
        if (blank) {
            if (!weights) {
                weights.reset(new DoubleBlock(doubles));
                if (!*weights) {
                    tx_named("smooth", "Could not allocate memory.\n");
                    return false;
                }
            }
            if (bitpix == R4)
                smoothBlankPlane(r4data + base, n1, n2, d, weights->get(), k, stride, complexCount,
                                 forward, backward, s1, s2);
            else
                smoothBlankPlane(r8data + base, n1, n2, d, weights->get(), k, stride, complexCount,
                                 forward, backward, s1, s2);
            continue;
        }
        for (txint64 j = 0; j < n2; ++j) {
            double *row = d + j * stride;
            if (bitpix == R4) {
                const float *src = r4data + base + j * n1;
                for (txint64 i = 0; i < n1; ++i) row[i] = src[i];
            } else {
                const double *src = r8data + base + j * n1;
                for (txint64 i = 0; i < n1; ++i) row[i] = src[i];
            }
        }
        forward.forwardInPlace(d);
        multiplySpectra(d, k, complexCount);
        backward.backwardInPlace(d);
        for (txint64 y = 0; y < n2; ++y) {
            txint64 sy = y - s2;
            if (sy < 0) sy += n2;
            const double *row = d + sy * stride;
            // x in [s1, n1) reads row[x - s1]; x in [0, s1) reads row[x - s1 + n1].
            if (bitpix == R4) {
                float *dst = r4data + base + y * n1;
                for (txint64 x = 0; x < s1; ++x) dst[x] = static_cast<float>(row[x - s1 + n1] / norm);
                for (txint64 x = s1; x < n1; ++x) dst[x] = static_cast<float>(row[x - s1] / norm);
            } else {
                double *dst = r8data + base + y * n1;
                for (txint64 x = 0; x < s1; ++x) dst[x] = row[x - s1 + n1] / norm;
                for (txint64 x = s1; x < n1; ++x) dst[x] = row[x - s1] / norm;
            }
        }
    }
    return true;
}

bool Fits::smooth1d(float fwhm, int axis) {
    if (!validFwhm(fwhm)) {
        tx_named("smooth1d", "FWHM must be positive\n");
        return false;
    }
    if (axis < 1 || axis > 3) {
        tx_named("smooth1d", "invalid axis %i\n", axis);
        return false;
    }
    if (elementCount <= 0) return true;
    const txint64 n1 = naxis[1], n2 = axisLength(2), n3 = axisLength(3);
    const txint64 n = axis == 1 ? n1 : (axis == 2 ? n2 : n3);
    if (n > fftw2::maxElements) {
        tx_named("smooth1d", "array too large for the transform library\n");
        return false;
    }
    if (!setType(R4, 1.0, 0.0)) return false;

    const txint64 stride = 2 * (n / 2 + 1);
    DoubleBlock data(static_cast<size_t>(stride * lineBlock)), kernel(static_cast<size_t>(stride));
    if (!data || !kernel) {
        tx_named("smooth1d", "Could not allocate memory.\n");
        return false;
    }
    // The width in single precision, its square too, then widened.
    const float f2 = fwhm * fwhm;
    const double c = gaussExponent / static_cast<double>(f2);
    double sum = 0.0;
    double *k = kernel.get();
    for (txint64 i = 0; i < n; ++i) {
        const double di = static_cast<double>(i - n / 2);
        k[i] = std::exp(c * di * di);
        sum += k[i];
    }
    const int length = static_cast<int>(n);
    const fftw2::BorrowedRealPlanPair plans(1, &length, fftw2::inPlace);
    if (!plans.valid()) return false;
    const fftw2::RealPlan &forward = plans.forwardPlan(), &backward = plans.backwardPlan();
    forward.forwardInPlace(k);
    const double norm = static_cast<double>(n) * sum;
    const size_t complexCount = static_cast<size_t>(n / 2 + 1);

    double *d = data.get();
    auto filterLine = [&](double *line) {
        forward.forwardInPlace(line);
        multiplySpectra(line, k, complexCount);
        backward.backwardInPlace(line);
    };
    const txint64 back = n / 2 + n % 2;
    const bool blank = anyNaN(r4data, elementCount);
    if (blank) {
        // Line by line, each normalised here (the plain way divides the
        // whole array at the end): a line with blank pixels by the
        // convolution of its finite pixels' weights. The values are stored
        // where the back shift below takes them from, and a blank pixel's
        // place gets NaN again.
        DoubleBlock weights(static_cast<size_t>(stride));
        if (!weights) {
            tx_named("smooth1d", "Could not allocate memory.\n");
            return false;
        }
        double *w = weights.get();
        const txint64 step = axis == 1 ? 1 : (axis == 2 ? n1 : n1 * n2);
        const txint64 lines = elementCount / n;
        std::vector<char> wasBlank(static_cast<size_t>(n));
        for (txint64 l = 0; l < lines; ++l) {
            // The l-th line: along axis 1 rows follow each other; along
            // axis 2 the lines of a plane start at its n1 first elements;
            // along axis 3 at the plane's n1 n2 elements.
            const txint64 start = axis == 1 ? l * n1 : (axis == 2 ? (l / n1) * n1 * n2 + l % n1 : l);
            float *p = r4data + start;
            bool lineBlank = false;
            for (txint64 i = 0; i < n; ++i) {
                const float v = p[i * step];
                const bool finite = v == v;
                lineBlank |= !finite;
                d[i] = finite ? v : 0.0;
                w[i] = finite ? 1.0 : 0.0;
            }
            filterLine(d);
            if (!lineBlank) {
                for (txint64 i = 0; i < n; ++i) p[i * step] = static_cast<float>(d[i] / norm);
                continue;
            }
            filterLine(w);
            // Buffer element i lands on (i + back) mod n.
            for (txint64 i = 0; i < n; ++i) wasBlank[static_cast<size_t>(i)] = p[i * step] != p[i * step];
            for (txint64 i = 0; i < n; ++i) {
                const txint64 q = (i + back) % n;
                p[i * step] = wasBlank[static_cast<size_t>(q)] ? std::numeric_limits<float>::quiet_NaN()
                                                               : static_cast<float>(d[i] / w[i]);
            }
        }
    } else if (axis == 1) {
        for (txint64 r = 0; r < n2 * n3; ++r) {
            float *p = r4data + r * n1;
            for (txint64 i = 0; i < n; ++i) d[i] = p[i];
            filterLine(d);
            for (txint64 i = 0; i < n; ++i) p[i] = static_cast<float>(d[i]);
        }
    } else {
        // Lines along axis 2 or 3 start at every element of a row (axis 2,
        // per plane) or of a plane (axis 3); neighbouring starts are
        // contiguous, so blocks of them are gathered together.
        const txint64 step = axis == 2 ? n1 : n1 * n2;
        const txint64 groups = axis == 2 ? n3 : 1;
        const txint64 starts = step;
        for (txint64 g = 0; g < groups; ++g) {
            float *base = r4data + g * n1 * n2;
            for (txint64 s0 = 0; s0 < starts; s0 += lineBlock) {
                const txint64 w = std::min(lineBlock, starts - s0);
                for (txint64 i = 0; i < n; ++i) {
                    const float *p = base + s0 + i * step;
                    for (txint64 b = 0; b < w; ++b) d[b * stride + i] = p[b];
                }
                for (txint64 b = 0; b < w; ++b) filterLine(d + b * stride);
                for (txint64 i = 0; i < n; ++i) {
                    float *p = base + s0 + i * step;
                    for (txint64 b = 0; b < w; ++b) p[b] = static_cast<float>(d[b * stride + i]);
                }
            }
        }
    }
    // The back shift moves data only: the header (whose reference pixels the
    // cyclic shift would move) is kept as it was.
    const std::string header(headerText, static_cast<size_t>(headerLength));
    if (!wrap(axis == 1 ? back : 0, axis == 2 ? back : 0, axis == 3 ? back : 0)) return false;
    if (headerLength != static_cast<txint64>(header.size()) &&
        !resizeHeader(static_cast<txint64>(header.size())))
        return false;
    std::memcpy(headerText, header.data(), header.size());
    return blank || (*this /= norm);
}
