// Convolution of an image with a kernel: directly in the image plane for a
// small square kernel, or cyclically through Fourier transforms for a
// kernel of the image's own shape.
//
// The direct sums run in single precision, kernel column j outer and row l
// inner, for every output pixel. The loops run across x innermost so that
// they vectorise; each pixel still adds its terms in that order, and this
// file is compiled without floating-point contraction, so the results are
// those of the plain pixel-by-pixel loop bit for bit.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fits.h"
#include "txOutput.h"

bool Fits::convol(const Fits &kernel) {
    if (naxis[0] != 2 || kernel.naxis[0] != 2) {
        tx_output("Fits::convol: Both image and kernel must be 2-dimensional\n");
        return false;
    }
    const txint64 k = kernel.naxis[1];
    if (kernel.naxis[2] != k) {
        tx_output("Fits::convol: Kernel must be square\n");
        return false;
    }
    const txint64 n1 = naxis[1], n2 = naxis[2];
    if (!(k < n1 && k < n2)) {
        tx_output("Fits::convol: kernel must be of smaller size than image\n");
        return false;
    }
    if (!setType(R4, 1.0, 0.0)) return false;
    std::vector<float> source, weights;
    try {
        source.assign(r4data, r4data + n1 * n2);
        weights.resize(static_cast<size_t>(k * k));
    } catch (...) {
        return false;
    }
    for (txint64 i = 0; i < k * k; ++i) weights[static_cast<size_t>(i)] = static_cast<float>(kernel.valueAt(i));
    std::memset(r4data, 0, static_cast<size_t>(n1 * n2) * sizeof(float));
    bscale = 1.0;
    bzero = 0.0;

    const txint64 h = k / 2;
    const txint64 x0 = h, x1 = n1 - h; // output columns x0 .. x1 - 1
    const txint64 width = x1 - x0;
    if (width <= 0) return true;
    std::vector<float> acc(static_cast<size_t>(width));
    const float *s = source.data();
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

bool Fits::convolve(const Fits &kernel) {
    if (kernel.naxis[1] < naxis[1] || kernel.axisLength(2) != axisLength(2)) return convol(kernel);
    if (kernel.elementCount != elementCount || kernel.naxis[0] != naxis[0] ||
        kernel.naxis[1] != naxis[1] || kernel.axisLength(2) != axisLength(2) ||
        kernel.axisLength(3) != axisLength(3)) {
        tx_output("Fits::convolve: The two images must be of exactly the same size.\n");
        return false;
    }
    if (bitpix == C16 || kernel.bitpix == C16) {
        tx_output("Fits::convolve: complex arrays are not supported\n");
        return false;
    }
    Fits k;
    if (!k.copy(kernel)) return false;
    if (!k.fft() || !fft()) return false;
    const txint64 n = elementCount;
    double *a = r8data;
    const double *b = k.r8data;
    for (txint64 i = 0; i < n; ++i) {
        const double ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        a[2 * i] = ar * br - ai * bi;
        a[2 * i + 1] = ar * bi + ai * br;
    }
    if (!fft()) return false;
    // Features stay where they were, so the reassembly moves data only: the
    // reference pixels that the cyclic shift would move are kept.
    const std::string header(headerText, static_cast<size_t>(headerLength));
    if (!reass()) return false;
    if (headerLength != static_cast<txint64>(header.size()) &&
        !resizeHeader(static_cast<txint64>(header.size())))
        return false;
    std::memcpy(headerText, header.data(), header.size());
    return *this /= static_cast<double>(static_cast<float>(n));
}
