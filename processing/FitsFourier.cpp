// The n-dimensional complex Fourier transform of a whole array, in place on
// its C16 buffer, and the two correlations built on it or done directly.
// The plans come from the adapter's cache, so repeated transforms of one
// size plan once.
#include <cmath>
#include <cstdlib>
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
        tx_output("Fits::fft: the array has no elements\n");
        return false;
    }
    if (elementCount > fftw2::maxElements) {
        tx_output("Fits::fft: array too large for the transform library\n");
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
    if (!setType(C16, 1.0, 0.0)) return false;
    const fftw2::BorrowedComplexPlan plan(rank, lengths, fftw2::forward, flags);
    if (!plan.valid()) return false;
    plan.plan().executeInPlace(r8data);
    return true;
}

bool Fits::correlFft(const Fits &other) {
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
