// The n-dimensional Fourier transform of a whole array (real data through
// the real-to-complex transform into a complex block, complex data in place
// on their C16 buffer), and the two correlations built on it or done
// directly.
// The plans come from the adapter's cache, so repeated transforms of one
// size plan once.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Fits.h"
#include "fftAdapter.h"
#include "txOutput.h"

namespace {

// The transform lengths NAXISrank .. NAXIS1 (slowest first); the rank.
int transformLengths(const Fits &f, int lengths[3]) {
    const int rank = static_cast<int>(f.naxis[0] < 1 ? 1 : (f.naxis[0] > 3 ? 3 : f.naxis[0]));
    for (int k = 0; k < rank; ++k) lengths[k] = static_cast<int>(f.axisLength(rank - k));
    return rank;
}

} // namespace

bool Fits::fft() {
    if (elementCount <= 0) {
        tx_named("fft", "the array has no elements\n");
        return false;
    }
    if (elementCount > fftw2::maxElements) {
        tx_named("fft", "array too large for the transform library\n");
        return false;
    }
    int lengths[3];
    const int rank = transformLengths(*this, lengths);
    const int flags = fftw2::estimate | fftw2::inPlace | fftw2::useWisdom;
    if (bitpix == C16) {
        {
            const fftw2::BorrowedComplexPlan plan(rank, lengths, fftw2::backward, flags);
            if (!plan.valid()) return false;
            plan.plan().executeInPlace(r8data);
        }
        return setType(R4, 1.0, 0.0);
    }
    // Integer data become reals first, their blank elements NaN.
    if (isIntegerType() && !setType(R8, 1.0, 0.0)) return false;
    return realForward(rank, lengths, flags);
}

bool Fits::realForward(int rank, const int *lengths, int flags) {
    // A real array has a conjugate-symmetric transform: the real-to-complex
    // transform computes the half of it along the first axis (last/2 + 1
    // values per line) in place, in the complex array's own block, and the
    // other half is then filled in from it. The block is a new one of the
    // storage (from the pool when one of its size waits there) rather than
    // the real one grown, which would map fresh pages.
    const txint64 n = elementCount;
    const txint64 last = lengths[rank - 1];
    const txint64 half = last / 2 + 1;
    const txint64 lines = n / last;
    Fits spectrum;
    spectrum.bitpix = C16;
    for (int k = 0; k < 4; ++k) spectrum.naxis[k] = naxis[k];
    if (!spectrum.allocateUninitialized()) return false;
    const fftw2::BorrowedRealPlan plan(rank, lengths, fftw2::forward, flags);
    if (!plan.valid()) return false;
    // The padded layout of the in-place transform: each line of `last`
    // reals takes 2 * half doubles.
    double *out = spectrum.r8data;
    const txint64 stride = 2 * half;
    for (txint64 l = 0; l < lines; ++l) {
        double *to = out + l * stride;
        if (bitpix == R4) {
            const float *from = r4data + l * last;
            for (txint64 i = 0; i < last; ++i) to[i] = from[i];
        } else {
            std::memcpy(to, r8data + l * last, static_cast<size_t>(last) * sizeof(double));
        }
    }
    plan.plan().forwardInPlace(out);

    // Lines to their full length, the last first (a line never moves
    // below where it is). Complex values are pairs of doubles here.
    for (txint64 l = lines - 1; l > 0; --l)
        std::memmove(out + 2 * l * last, out + 2 * l * half,
                     static_cast<size_t>(half) * 2 * sizeof(double));
    // X[k][j] = conj(X[-k][last - j]) for the upper values of each line,
    // k the line's position on the slower axes, negated axis by axis.
    const txint64 n2 = rank >= 2 ? lengths[rank - 2] : 1;
    const txint64 n3 = rank >= 3 ? lengths[rank - 3] : 1;
    for (txint64 z = 0; z < n3; ++z) {
        const txint64 zm = z == 0 ? 0 : n3 - z;
        for (txint64 y = 0; y < n2; ++y) {
            const txint64 ym = y == 0 ? 0 : n2 - y;
            double *line = out + 2 * (z * n2 + y) * last;
            const double *mirror = out + 2 * (zm * n2 + ym) * last;
            for (txint64 j = half; j < last; ++j) {
                line[2 * j] = mirror[2 * (last - j)];
                line[2 * j + 1] = -mirror[2 * (last - j) + 1];
            }
        }
    }

    // The blocks change hands; the real one goes with spectrum.
    swapBlock(spectrum);
    bitpix = C16;
    bytesPerPixel = static_cast<unsigned short>(sizeof(txComplex));
    bscale = 1.0;
    bzero = 0.0;
    setDataPointers();
    return true;
}

bool Fits::correlFft(const Fits &other) {
    // The product of the two transforms pairs frequencies only when both
    // arrays have the same grid; on another one it would mix unrelated
    // frequencies into a meaningless result.
    if (axisLength(1) != other.axisLength(1) || axisLength(2) != other.axisLength(2) ||
        axisLength(3) != other.axisLength(3)) {
        tx_output("The two arrays do not match in size.\n");
        return false;
    }
    Fits b;
    if (!b.copy(other)) return false;
    if (!b.fft()) return false;
    b.conj();
    if (!fft()) return false;
    if (!(*this *= b)) return false;
    return fft();
}

bool Fits::correl(const Fits &other) {
    if (elementCount != other.elementCount) return false;
    const txint64 n = elementCount;
    Fits b;
    if (!b.copy(other)) return false;
    Fits r;
    if (!r.create(n, 1, R8)) return false;
    r.copyHeader(*this);

    double sumA = 0.0, sumB = 0.0;
    forEachValue([&sumA](double v) { sumA += v * v; });
    b.forEachValue([&sumB](double v) { sumB += v * v; });
    if (!(*this /= std::sqrt(sumA))) return false;
    if (!(b /= std::sqrt(sumB))) return false;

    // a once, b twice in a row, so that every lag reads contiguous values.
    std::vector<double> a, bb;
    try {
        a.resize(static_cast<size_t>(n));
        bb.resize(static_cast<size_t>(2 * n));
    } catch (...) {
        return false;
    }
    txint64 i = 0;
    forEachValue([&a, &i](double v) { a[static_cast<size_t>(i++)] = v; });
    i = 0;
    b.forEachValue([&bb, &i, n](double v) {
        bb[static_cast<size_t>(i)] = v;
        bb[static_cast<size_t>(i + n)] = v;
        ++i;
    });
    for (txint64 lag = 0; lag < n; ++lag) {
        const double *q = bb.data() + lag;
        double s = 0.0;
        for (txint64 j = 0; j < n; ++j) s += a[static_cast<size_t>(j)] * q[j];
        r.r8data[lag] = s;
    }
    return copy(r);
}
