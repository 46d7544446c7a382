// Deconvolution of a map by a beam of the same size: Wiener filters,
// Richardson-Lucy iterations, CLEAN and maximum entropy.
//
// Blank (NaN) pixels of the map are missing values: the transforms run on
// the map with its blanks filled from their finite neighbours, the
// iterations give the blank pixels no weight (Richardson-Lucy corrects
// nothing there and leaves them out of its residual; maximum entropy
// leaves them out of its update and error), and the blank pixels are NaN
// again in the result. CLEAN never picks a blank pixel (the search for the
// peak passes over NaN), so it needs no filling.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "Fits.h"
#include "blankPixels.h"
#include "davave_thread.h"
#include "fftAdapter.h"
#include "txOutput.h"

namespace {

txint64 len(const Fits &f, int axis) { return f.axisLength(axis) < 1 ? 1 : f.axisLength(axis); }

// dst[x, y, z] = src[(x - s1) mod n1, ...] for contiguous arrays, src rows
// `stride` doubles apart (planes stride * n2).
template <typename Out>
void shiftedCopy(const double *src, txint64 stride, txint64 n1, txint64 n2, txint64 n3, txint64 s1,
                 txint64 s2, txint64 s3, double scale, Out *dst) {
    for (txint64 z = 0; z < n3; ++z) {
        txint64 sz = (z - s3) % n3;
        if (sz < 0) sz += n3;
        for (txint64 y = 0; y < n2; ++y) {
            txint64 sy = (y - s2) % n2;
            if (sy < 0) sy += n2;
            const double *row = src + (sz * n2 + sy) * stride;
            Out *d = dst + (z * n2 + y) * n1;
            for (txint64 x = 0; x < n1; ++x) {
                txint64 sx = (x - s1) % n1;
                if (sx < 0) sx += n1;
                d[x] = static_cast<Out>(row[sx] * scale);
            }
        }
    }
}

txint64 reassShift(txint64 n) { return n > 1 ? n / 2 + n % 2 : 0; }
txint64 halfShift(txint64 n) { return n > 1 ? n / 2 : 0; }

// The forward and backward real plans of a map of n1 x n2, or of an
// n1 x n2 x n3 cube, from the transform adapter's cache.
class MapPlans : public fftw2::BorrowedRealPlanPair {
public:
    MapPlans(txint64 n1, txint64 n2, txint64 n3, bool cube, int flags)
        : BorrowedRealPlanPair(cube ? 3 : 2, lengths(n1, n2, n3).data() + (cube ? 0 : 1), flags) {}

private:
    static std::array<int, 3> lengths(txint64 n1, txint64 n2, txint64 n3) {
        return {static_cast<int>(n3), static_cast<int>(n2), static_cast<int>(n1)};
    }
};

bool interrupted() { return operationInterruptFlag.load() != 0; }

// work := work x spec, nc complex values (real and imaginary parts in turn).
void multiplySpectrum(std::vector<double> &work, const std::vector<double> &spec, size_t nc) {
    for (size_t i = 0; i < nc; ++i) {
        const double xr = work[2 * i], xi = work[2 * i + 1];
        const double kr = spec[2 * i], ki = spec[2 * i + 1];
        work[2 * i] = xr * kr - xi * ki;
        work[2 * i + 1] = xr * ki + xi * kr;
    }
}

} // namespace

bool Fits::wien(const Fits &beam, float h) {
    if (naxis[0] != 2 || beam.naxis[0] != 2) {
        tx_output("Can only wiener deconvolve 2-dimensional images.\n");
        return false;
    }
    if (naxis[1] != beam.naxis[1] || naxis[2] != beam.naxis[2]) {
        tx_output("The two images do not match.\n");
        return false;
    }
    // The transform below turns complex data back into reals and would
    // leave half the buffer the filter walks: complex maps and beams are
    // not deconvolved.
    if (bitpix == C16 || beam.bitpix == C16) {
        tx_named("wien", "Cannot deconvolve a complex %s.\n", bitpix == C16 ? "image" : "beam");
        return false;
    }
    // The beam is copied before the map is transformed: the map may be the
    // beam itself.
    Fits p;
    if (!p.copy(beam)) return false;
    const blank::Holes holes = blank::fill(*this);
    const double s0 = getSum();
    if (!fft()) return false;
    if (!p.norm() || !p.fft()) return false;
    const double q2 = static_cast<double>(h) * static_cast<double>(h);
    const txint64 n = elementCount;
    for (txint64 i = 0; i < n; ++i) {
        const double ir = r8data[2 * i], ii = r8data[2 * i + 1];
        const double pr = p.r8data[2 * i], pi = p.r8data[2 * i + 1];
        const double w = pr * pr + pi * pi + q2;
        r8data[2 * i] = (ir * pr + ii * pi) / w;
        r8data[2 * i + 1] = (ii * pr - ir * pi) / w;
    }
    if (!fft()) return false;
    // The conjugate product moves the result by -n/2 on every axis: undo it.
    if (!wrap(halfShift(naxis[1]), halfShift(naxis[2]), 0)) return false;
    const double s = getSum();
    if (s != 0.0) *this *= s0 / s;
    holes.restore(*this);
    return true;
}

bool Fits::quick_wien(const Fits &beam, float h) {
    const txint64 n1 = len(*this, 1), n2 = len(*this, 2), n3 = len(*this, 3);
    if (n1 != len(beam, 1) || n2 != len(beam, 2) || n3 != len(beam, 3)) {
        tx_output("LUCY: Dirty map and beam do not match in size.\n");
        return false;
    }
    // The filter runs on 2-D and 3-D real plans only; another axis count is
    // refused for what it is rather than as a failed allocation.
    if (naxis[0] != 2 && naxis[0] != 3) {
        tx_output("Can only wiener deconvolve 2- or 3-dimensional images.\n");
        return false;
    }
    if (!setType(R4, 1.0, 0.0)) return false;
    if (n1 * n2 * n3 > fftw2::maxElements) {
        tx_named("quick_wien", "Could not allocate memory.\n");
        return false;
    }
    const blank::Holes holes = blank::fill(*this);
    const txint64 stride = 2 * (n1 / 2 + 1);
    const size_t doubles = static_cast<size_t>(stride * n2 * n3);
    std::vector<double> mb, bb;
    try {
        mb.assign(doubles, 0.0);
        bb.assign(doubles, 0.0);
    } catch (const std::bad_alloc &) {
        tx_named("quick_wien", "Could not allocate memory.\n");
        return false;
    }
    const bool cube = naxis[0] == 3;
    const MapPlans plans(n1, n2, n3, cube, fftw2::inPlace);
    if (!plans.valid()) return false;
    const fftw2::RealPlan *fwd = &plans.forwardPlan(), *bwd = &plans.backwardPlan();
    for (txint64 r = 0; r < n2 * n3; ++r)
        for (txint64 x = 0; x < n1; ++x) {
            mb[r * stride + x] = r4data[r * n1 + x];
            bb[r * stride + x] = beam.valueAt(r * n1 + x);
        }
    fwd->forwardInPlace(mb.data());
    fwd->forwardInPlace(bb.data());
    // The delta image's transform has modulus h everywhere.
    const double q2 = static_cast<double>(h) * static_cast<double>(h);
    const size_t nc = doubles / 2;
    for (size_t i = 0; i < nc; ++i) {
        const double ir = mb[2 * i], ii = mb[2 * i + 1], pr = bb[2 * i], pi = bb[2 * i + 1];
        const double w = pr * pr + pi * pi + q2;
        mb[2 * i] = (ir * pr + ii * pi) / w;
        mb[2 * i + 1] = (pr * ii - pi * ir) / w;
    }
    bwd->backwardInPlace(mb.data());
    shiftedCopy(mb.data(), stride, n1, n2, n3, halfShift(n1), halfShift(n2), halfShift(n3), 1.0, r4data);
    holes.restore(*this);
    return true;
}

namespace {

// Richardson-Lucy state shared by the two transform variants.
struct LucyCommon {
    txint64 n = 0;
    std::vector<float> d, m;
    double total = 0.0, level = 0.0, reference = 0.0, maskSum = 0.0;
    // The map's blank pixels, filled in d and out of the mask.
    blank::Holes holes;
    std::vector<unsigned char> isHole;
};

// Steps shared by both variants: clip, threshold, mask, reference level.
bool lucyPrepare(Fits &map, double threshold, LucyCommon &st) {
    if (!map.setType(Fits::R4, 1.0, 0.0) || !map.clip(0.0, -1.0)) return false;
    st.holes = blank::fill(map);
    st.n = map.elementCount;
    st.isHole.assign(static_cast<size_t>(st.n), 0);
    for (txint64 i : st.holes.positions()) st.isHole[static_cast<size_t>(i)] = 1;
    st.d.assign(map.r4data, map.r4data + st.n);
    st.total = map.getSum();
    double mx = -std::numeric_limits<double>::infinity();
    for (float v : st.d)
        if (std::isfinite(v) && v > mx) mx = v;
    const double at = std::fabs(threshold);
    st.level = mx * (at < 1e-30 ? 0.1 : at);
    char buf[256];
    std::snprintf(buf, sizeof buf, "th = %f\n", st.level);
    tx_output(buf);
    st.m.assign(st.n, 0.0f);
    st.maskSum = 0.0;
    for (txint64 i = 0; i < st.n; ++i)
        if (st.d[i] > st.level && !st.isHole[static_cast<size_t>(i)]) {
            st.m[i] = 1.0f;
            st.maskSum += 1.0;
        }
    if (threshold >= 1e-30) {
        st.reference = threshold;
    } else {
        double cnt = 0.0, s = 0.0, q = 0.0;
        for (txint64 i = 0; i < st.n; ++i)
            if (st.m[i] < 0.5f && !st.isHole[static_cast<size_t>(i)]) {
                cnt += 1.0;
                s += st.d[i];
                q += static_cast<double>(st.d[i]) * st.d[i];
            }
        std::snprintf(buf, sizeof buf, "%f %f %f\n", cnt, s * s / cnt, q);
        tx_output(buf);
        const double sigma = std::sqrt(std::fabs(q - s * s / cnt) / (cnt - 1.0));
        const double mean = s / cnt;
        std::snprintf(buf, sizeof buf, "%f %f\n", mean, sigma);
        tx_output(buf);
        st.reference = 3.0 * sigma + mean;
        std::snprintf(buf, sizeof buf, "%f\n", st.reference);
        tx_output(buf);
    }
    return true;
}

template <typename T> void scaleTo(std::vector<T> &v, double total) {
    double s = 0.0;
    for (T x : v) s += x;
    if (s == 0.0) return;
    const double f = total / s;
    for (T &x : v) x = static_cast<T>(x * f);
}

template <typename T>
double lucyResidual(const LucyCommon &st, const std::vector<T> &c) {
    double s = 0.0;
    for (txint64 i = 0; i < st.n; ++i) {
        const double e = st.d[i] - static_cast<double>(c[i]);
        s += st.m[i] * e * e;
    }
    return std::sqrt(s / (st.maskSum - 1.0));
}

template <typename T>
void lucyRatio(const LucyCommon &st, const std::vector<T> &c, std::vector<T> &ratio) {
    for (txint64 i = 0; i < st.n; ++i)
        ratio[i] = (st.m[i] < 0.5f || c[i] < 1e-6) ? T(1) : static_cast<T>(st.d[i] / c[i]);
}

} // namespace

bool Fits::lucy(const Fits &beam, int iterations, double threshold) {
    if (naxis[0] != beam.naxis[0] || len(*this, 1) != len(beam, 1) || len(*this, 2) != len(beam, 2) ||
        len(*this, 3) != len(beam, 3)) {
        tx_output("LUCY: Dirty map and beam do not match in size.\n");
        return false;
    }
    if (naxis[0] != 2 && naxis[0] != 3) return lucyComplexFft(beam, iterations, threshold);
    const txint64 n1 = len(*this, 1), n2 = len(*this, 2), n3 = len(*this, 3);
    if (n1 * n2 * n3 > fftw2::maxElements) return false;
    LucyCommon st;
    if (!lucyPrepare(*this, threshold, st)) return false;
    const size_t nc = static_cast<size_t>((n1 / 2 + 1) * n2 * n3);
    std::vector<double> beamSpec, work, real, e, c, ratio;
    try {
        beamSpec.resize(2 * nc);
        work.resize(2 * nc);
        real.resize(st.n);
        e.assign(st.d.begin(), st.d.end());
        c.resize(st.n);
        ratio.resize(st.n);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const int flags = fftw2::estimate | fftw2::useWisdom;
    const MapPlans plans(n1, n2, n3, naxis[0] == 3, flags);
    if (!plans.valid()) return false;
    const fftw2::RealPlan *fwd = &plans.forwardPlan(), *bwd = &plans.backwardPlan();
    for (txint64 i = 0; i < st.n; ++i) real[i] = beam.valueAt(i);
    fwd->forward(real.data(), beamSpec.data());
    const txint64 s1 = reassShift(n1), s2 = reassShift(n2), s3 = reassShift(n3);
    // out = in convolved with the beam, brought back by the reassembly shift.
    // The backward transform destroys `work`, never the beam's spectrum.
    auto convolveBeam = [&](const std::vector<double> &in, std::vector<double> &out) {
        fwd->forward(in.data(), work.data());
        multiplySpectrum(work, beamSpec, nc);
        bwd->backwardDestroyingInput(work.data(), real.data());
        shiftedCopy(real.data(), n1, n1, n2, n3, s1, s2, s3, 1.0, out.data());
    };
    convolveBeam(e, c);
    scaleTo(c, st.total);
    // The progress range is minus the count; a count below zero runs no
    // iteration, as zero does (and -2^31 has no negation in an int).
    notifyProgress(iterations > 0 ? -iterations : 0, "Lucy Deconvolution");
    char buf[256];
    for (int k = 1; k <= iterations; ++k) {
        lucyRatio(st, c, ratio);
        convolveBeam(ratio, ratio);
        for (txint64 i = 0; i < st.n; ++i) e[i] *= ratio[i];
        scaleTo(e, st.total);
        convolveBeam(e, c);
        scaleTo(c, st.total);
        const double r = lucyResidual(st, c);
        std::snprintf(buf, sizeof buf, "lucy ===> niter = %li,  sum = %f %f\n", static_cast<long>(k), r,
                      r / st.reference);
        tx_output(buf);
        notifyProgress(k, buf);
        if (interrupted()) {
            std::snprintf(buf, sizeof buf, "lucy interrupted after %li iterations\n", static_cast<long>(k));
            tx_output(buf);
            notifyProgress(0, buf);
            break;
        }
    }
    for (txint64 i = 0; i < st.n; ++i) r4data[i] = static_cast<float>(e[i]);
    st.holes.restore(*this);
    return true;
}

bool Fits::lucyComplexFft(const Fits &beam, int iterations, double threshold) {
    if (naxis[0] != beam.naxis[0] || len(*this, 1) != len(beam, 1) || len(*this, 2) != len(beam, 2) ||
        len(*this, 3) != len(beam, 3)) {
        tx_output("LUCY: Dirty map and beam do not match in size.\n");
        return false;
    }
    if (naxis[0] < 1 || naxis[0] > 3) {
        tx_output("LUCY: Dirty map and beam must be 1-, 2-, or 3-dimensional.\n");
        return false;
    }
    LucyCommon st;
    if (!lucyPrepare(*this, threshold, st)) return false;
    Fits bspec, work;
    if (!bspec.copy(beam) || !bspec.norm()) return false;
    const double bsum = bspec.getSum();
    if (bsum != 0.0) bspec *= 1.0 / bsum;
    if (!bspec.fft()) return false;
    if (!work.copy(*this)) return false;
    const txint64 n = st.n;
    std::vector<float> e(st.d), c(n), ratio(n);
    // out = in convolved with the beam through the whole-array transform.
    auto convolveBeam = [&](const std::vector<float> &in, std::vector<float> &out, double scale) {
        if (!work.setType(R4, 1.0, 0.0)) return false;
        for (txint64 i = 0; i < n; ++i) work.r4data[i] = in[i];
        if (!work.fft()) return false;
        for (txint64 i = 0; i < n; ++i) {
            const double xr = work.r8data[2 * i], xi = work.r8data[2 * i + 1];
            const double br = bspec.r8data[2 * i], bi = bspec.r8data[2 * i + 1];
            work.r8data[2 * i] = xr * br - xi * bi;
            work.r8data[2 * i + 1] = xr * bi + xi * br;
        }
        if (!work.fft() || !work.reass()) return false;
        for (txint64 i = 0; i < n; ++i) out[i] = static_cast<float>(work.r4data[i] * scale);
        return true;
    };
    char buf[256];
    for (int k = 1; k <= iterations; ++k) {
        if (interrupted()) break;
        if (!convolveBeam(e, c, 1.0)) return false;
        scaleTo(c, st.total);
        lucyRatio(st, c, ratio);
        if (!convolveBeam(ratio, ratio, 1.0 / static_cast<double>(n))) return false;
        for (txint64 i = 0; i < n; ++i) e[i] *= ratio[i];
        scaleTo(e, st.total);
        if (!convolveBeam(e, c, 1.0)) return false;
        scaleTo(c, st.total);
        const double r = lucyResidual(st, c);
        std::snprintf(buf, sizeof buf, "lucy ===> niter = %li,  sum = %f %f\n", static_cast<long>(k), r,
                      r / st.reference);
        tx_output(buf);
        if (interrupted()) {
            std::snprintf(buf, sizeof buf, "lucy interrupted after %li iterations\n", static_cast<long>(k));
            tx_output(buf);
            break;
        }
    }
    for (txint64 i = 0; i < n; ++i) r4data[i] = e[i];
    st.holes.restore(*this);
    return true;
}

bool Fits::clean(const Fits &psf, int iterations, float gain, Fits *residual) {
    // The template is shifted on its own grid and subtracted element by
    // element from the residual: both must have the map's axis lengths.
    if (len(*this, 1) != len(psf, 1) || len(*this, 2) != len(psf, 2) || len(*this, 3) != len(psf, 3)) {
        tx_output("The two images do not match.\n");
        return false;
    }
    if (!setType(R4, 1.0, 0.0)) return false;
    Fits local;
    Fits &res = residual ? *residual : local;
    if (!res.copy(*this) || !res.setType(R4, 1.0, 0.0)) return false;
    Fits templ;
    if (!templ.copy(psf) || !templ.setType(R4, 1.0, 0.0) || !templ.norm()) return false;
    templ *= static_cast<double>(gain);
    const float v = static_cast<float>(templ.getSum());
    int px = 1, py = 1;
    templ.getMaxPos(&px, &py);
    bscale = 1.0;
    bzero = 0.0;
    for (txint64 i = 0; i < elementCount; ++i) r4data[i] = 0.0f;
    char buf[256];
    for (int j = 1; j <= iterations; ++j) {
        int x = 1, y = 1;
        const float m = static_cast<float>(res.getMaxPos(&x, &y));
        setValue(valueAt((x - 1) + (y - 1) * naxis[1]) + static_cast<double>(v) * m, x, y, 1);
        if (!templ.copy(psf) || !templ.setType(R4, 1.0, 0.0) || !templ.norm()) return false;
        templ *= static_cast<double>(m) * gain;
        if (!templ.shiftPixels(x - px, y - py, ShiftZeroFill)) return false;
        for (txint64 i = 0; i < res.elementCount && i < templ.elementCount; ++i)
            res.r4data[i] -= templ.r4data[i];
        std::snprintf(buf, sizeof buf, "clean: niter = %5i: max = %f at [%i,%i]\n", j, m, x, y);
        tx_output(buf);
        if (interrupted()) {
            std::snprintf(buf, sizeof buf, "clean interrupted after %i iterations\n", j);
            tx_output(buf);
            break;
        }
    }
    return true;
}

bool Fits::maxentropy(const Fits &psf, int iterations) {
    if (iterations < 1) {
        tx_named("maxentropy", "at least one iteration is needed\n");
        return false;
    }
    // Every step convolves the PSF's transform with images of the data's
    // grid: a PSF of another size has no place on it.
    if (len(*this, 1) != len(psf, 1) || len(*this, 2) != len(psf, 2) || len(*this, 3) != len(psf, 3)) {
        tx_output("The two images do not match.\n");
        return false;
    }
    if (!clip(1e-6, -99.0)) return false;
    const blank::Holes holes = blank::fill(*this);
    std::vector<unsigned char> isHole(static_cast<size_t>(elementCount), 0);
    for (txint64 i : holes.positions()) isHole[static_cast<size_t>(i)] = 1;
    Fits o, l;
    if (!o.copy(psf) || !o.setType(R8, 1.0, 0.0) || !o.normalizeBySum(0)) return false;
    // The adjoint of the blur: O reflected through its centre, its maximum
    // then moved (without wrap) onto (NAXIS1/2 + 1, NAXIS2/2 + 1).
    if (!l.copy(o) || !l.flip(1) || (l.axisLength(2) > 1 && !l.flip(2))) return false;
    int mx = 1, my = 1;
    l.getMaxPos(&mx, &my);
    if (!l.shiftPixels(static_cast<txint64>(l.axisLength(1) / 2 + 1 - mx),
                       l.axisLength(2) > 1 ? static_cast<txint64>(l.axisLength(2) / 2 + 1 - my) : 0,
                       ShiftZeroFill))
        return false;
    const txint64 n = elementCount;
    const txint64 n1 = len(*this, 1), n2 = len(*this, 2), n3 = len(*this, 3);
    if (n1 * n2 * n3 != n || n > fftw2::maxElements) return false;
    // The two constant kernels are transformed once; every convolution is
    // then one forward and one backward real transform, brought back by the
    // reassembly shift and divided by the element count.
    const int flags = fftw2::estimate | fftw2::useWisdom;
    const MapPlans plans(n1, n2, n3, n3 > 1, flags);
    if (!plans.valid()) return false;
    const fftw2::RealPlan *fwd = &plans.forwardPlan(), *bwd = &plans.backwardPlan();
    const size_t nc = static_cast<size_t>((n1 / 2 + 1) * n2 * n3);
    std::vector<double> specL, specO, work, real, u, f, g, a;
    try {
        specL.resize(2 * nc);
        specO.resize(2 * nc);
        work.resize(2 * nc);
        real.resize(static_cast<size_t>(n));
        u.assign(static_cast<size_t>(n), 0.0);
        f.resize(static_cast<size_t>(n));
        g.resize(static_cast<size_t>(n));
        a.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (txint64 i = 0; i < n; ++i) real[i] = l.valueAt(i);
    fwd->forward(real.data(), specL.data());
    for (txint64 i = 0; i < n; ++i) real[i] = o.valueAt(i);
    fwd->forward(real.data(), specO.data());
    const txint64 s1 = reassShift(n1), s2 = reassShift(n2), s3 = reassShift(n3);
    const double inverseCount = 1.0 / static_cast<double>(static_cast<float>(n));
    auto convolveWith = [&](const std::vector<double> &spec, const std::vector<double> &in, std::vector<double> &out) {
        fwd->forward(in.data(), work.data());
        multiplySpectrum(work, spec, nc);
        bwd->backwardDestroyingInput(work.data(), real.data());
        shiftedCopy(real.data(), n1, n1, n2, n3, s1, s2, s3, inverseCount, out.data());
    };
    for (txint64 i = 0; i < n; ++i) a[i] = valueAt(i);
    double sumA = 0.0;
    for (double x : a) sumA += x;
    double s = 1.0;
    char buf[256];
    for (int k = 0; k < iterations; ++k) {
        convolveWith(specL, u, f);
        double sumF = 0.0;
        for (txint64 i = 0; i < n; ++i) sumF += (f[i] = std::exp(f[i]));
        if (std::fabs(sumF) > 1e-30)
            for (double &x : f) x /= sumF;
        convolveWith(specO, f, g);
        double sumG = 0.0;
        for (double x : g) sumG += x;
        s = sumA / sumG;
        double error = 0.0;
        for (txint64 i = 0; i < n; ++i) {
            if (isHole[static_cast<size_t>(i)]) continue;
            const double gi = g[i], as = a[i] / s;
            error += std::fabs(as - gi);
            u[i] += std::log(std::max(as, 1e-15)) - std::log(std::max(gi, 1e-15));
        }
        if (interrupted()) {
            std::snprintf(buf, sizeof buf, "maxentropy interrupted after %li iterations\n", static_cast<long>(k));
            tx_output(buf);
            break;
        }
        std::snprintf(buf, sizeof buf, "Maximum Entropy: niter = %7i, error = %f\n", k, error);
        tx_output(buf);
    }
    if (!setType(R8, 1.0, 0.0)) return false;
    for (txint64 i = 0; i < n; ++i) r8data[i] = f[i] * s;
    holes.restore(*this);
    return true;
}
