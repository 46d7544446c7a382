// Enlarging, shrinking, rebinning and spline resampling, with the world
// coordinates rewritten to match (the CD matrix row by row: a change of scale
// along pixel axis n multiplies CDn_1 and CDn_2).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>

#include "Fits.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

// Points or pixels done between two polls of the operation interrupt by the
// loops whose length follows from the user's numbers (a new grid or new
// axis lengths). The first poll comes after some work: an operation that
// resamples small spectra inside its own loop (correlmap) sees the
// interrupt itself and keeps what it finished.
constexpr txint64 pollStride = 65536;

size_t elementBytes(const Fits &f) {
    return f.bitpix == Fits::C16 ? 16 : static_cast<size_t>(f.bytesPerPixel);
}

// Stores one value into element i in the array's storage form.
void storeValue(Fits &a, txint64 i, double v) {
    const uint64_t stored =
        a.isIntegerType() ? static_cast<uint64_t>(truncToInt64((v - a.bzero) / a.bscale)) : 0;
    switch (a.bitpix) {
    case Fits::I1: a.i1data[i] = static_cast<uint8_t>(stored); break;
    case Fits::I2: a.i2data[i] = static_cast<int16_t>(static_cast<uint16_t>(stored)); break;
    case Fits::I4: a.i4data[i] = static_cast<int32_t>(static_cast<uint32_t>(stored)); break;
    case Fits::R4: a.r4data[i] = static_cast<float>(v); break;
    case Fits::R8: a.r8data[i] = v; break;
    case Fits::C16: a.r8data[2 * i] = a.r8data[2 * i + 1] = v; break;
    }
}

// The old lower neighbour (1-based, clamped to 1 .. n - 1) and the
// unclamped fraction of the sample position of new pixel p; an axis of one
// pixel uses that pixel alone.
void samplePoint(txint64 p, double r, txint64 n, txint64 &lower, double &fraction) {
    if (n < 2) {
        lower = 1;
        fraction = 0.0;
        return;
    }
    const double pos = (static_cast<double>(p) - 0.5) * r + 0.5;
    txint64 x0 = static_cast<txint64>(std::trunc(pos));
    if (x0 < 1) x0 = 1;
    if (x0 > n - 1) x0 = n - 1;
    lower = x0;
    fraction = pos - static_cast<double>(x0);
}

// A GSL natural cubic spline with its accelerator, over the points whose
// value is finite. A blank (NaN or infinite) value is left out of the
// spline, and the stretch between the good points on either side of it
// stays blank: one blank pixel neither poisons the whole spline nor is
// bridged by invented values.
class Spline {
public:
    // x and y of equal length; the points with a blank y are dropped here.
    Spline(std::vector<double> x, std::vector<double> y) : x_(std::move(x)), y_(std::move(y)) {
        gapAfter_.assign(y_.size(), false);
        size_t kept = 0;
        bool blankBefore = false;
        for (size_t i = 0; i < y_.size(); ++i) {
            if (!std::isfinite(y_[i])) {
                blankBefore = true;
                continue;
            }
            if (blankBefore && kept > 0) gapAfter_[kept - 1] = true;
            blankBefore = false;
            x_[kept] = x_[i];
            y_[kept] = y_[i];
            ++kept;
        }
        x_.resize(kept);
        y_.resize(kept);
        gapAfter_.resize(kept);
    }
    ~Spline() {
        if (spline_) gsl_spline_free(spline_);
        if (accel_) gsl_interp_accel_free(accel_);
    }
    Spline(const Spline &) = delete;
    Spline &operator=(const Spline &) = delete;
    const std::vector<double> &x() const { return x_; }
    // Builds the spline over the kept points (at least 3, checked before).
    bool build() {
        spline_ = gsl_spline_alloc(gsl_interp_cspline, x_.size());
        accel_ = gsl_interp_accel_alloc();
        return spline_ && accel_ && gsl_spline_init(spline_, x_.data(), y_.data(), x_.size()) == GSL_SUCCESS;
    }
    double at(double x) const {
        if (!(x >= x_.front() && x <= x_.back())) return std::nan("");
        const size_t i = gsl_interp_accel_find(accel_, x_.data(), x_.size(), x);
        if (gapAfter_[i] && x > x_[i] && x < x_[i + 1]) return std::nan("");
        return gsl_spline_eval(spline_, x, accel_);
    }

private:
    std::vector<double> x_, y_;
    std::vector<bool> gapAfter_; // a blank lay between kept point i and i + 1
    gsl_spline *spline_ = nullptr;
    gsl_interp_accel *accel_ = nullptr;
};

bool strictlyIncreasing(const std::vector<double> &x) {
    for (size_t i = 1; i < x.size(); ++i)
        if (!(x[i] > x[i - 1])) return false;
    return true;
}

// The points a natural cubic spline can be built over, after the length
// check on all points and the other checks on the points with a finite
// value; false after the message naming what is wrong.
bool lengthsAgree(const char *prefix, const std::vector<double> &x, const std::vector<double> &y) {
    if (x.size() != y.size()) {
        tx_named(prefix, "x and y differ in length\n");
        return false;
    }
    return true;
}

bool usableSplinePoints(const char *prefix, const std::vector<double> &x) {
    if (x.size() < 3) {
        tx_named(prefix, "at least 3 points are needed\n");
        return false;
    }
    if (!strictlyIncreasing(x)) {
        tx_named(prefix, "x values must increase strictly\n");
        return false;
    }
    return true;
}

std::vector<double> valuesOf(const Fits &f) {
    std::vector<double> v;
    v.reserve(static_cast<size_t>(f.elementCount));
    f.forEachValue([&v](double x) { v.push_back(x); });
    return v;
}

// The grid count, or -1 after the invalid-grid message.
txint64 gridCount(const char *prefix, double xstart, double xend, double xdelta) {
    const double q = (xend - xstart) / xdelta;
    if (!(xdelta != 0.0 && std::isfinite(xdelta) && std::isfinite(q) && q >= 1.0 &&
          q < 2147483648.0)) {
        tx_named(prefix, "invalid grid\n");
        return -1;
    }
    return static_cast<txint64>(q);
}

// Checks and samples the spline through (x, y) on the grid; the array
// becomes the R8 result with a fresh header.
bool splineOntoGrid(Fits &a, const char *prefix, std::vector<double> x, std::vector<double> y,
                    double xstart, double xdelta, txint64 count, bool reversible) {
    if (reversible && x.size() == y.size() && x.size() >= 2 && x[1] < x[0]) {
        std::reverse(x.begin(), x.end());
        std::reverse(y.begin(), y.end());
    }
    if (!lengthsAgree(prefix, x, y)) return false;
    Spline spline(std::move(x), std::move(y));
    if (!usableSplinePoints(prefix, spline.x()) || !spline.build()) return false;
    Fits out;
    if (!out.create(count, 1, Fits::R8)) return false;
    // The array is left as it was when the interrupt stops the sampling.
    for (txint64 first = 1; first <= count; first += pollStride) {
        if (first > 1 && operationInterruptFlag.load(std::memory_order_relaxed) != 0) return false;
        const txint64 last = std::min(count, first + pollStride - 1);
        for (txint64 k = first; k <= last; ++k)
            out.r8data[k - 1] = spline.at(xstart + static_cast<double>(k) * xdelta);
    }
    out.setFloatKey("CRVAL1", xstart);
    out.setFloatKey("CDELT1", xdelta);
    out.setFloatKey("CD1_1", xdelta);
    out.setIntKey("CRPIX1", 0);
    return a.copy(out);
}

} // namespace

bool Fits::enlarge(int scale, int method) {
    if (naxis[0] != 2) {
        tx_named("enlarge", "Only 2D images allowed\n");
        return false;
    }
    if (scale < 1 || method < 0 || method > 2) {
        tx_named("enlarge", "invalid scale or method\n");
        return false;
    }
    const txint64 l1 = naxis[1], l2 = naxis[2], m1 = scale * l1, m2 = scale * l2;
    const bool wcs = hasWcs();
    Fits old;
    if (!old.copy(*this)) return false;
    if (!reshape(m1, m2)) return false;
    const size_t e = elementBytes(*this);
    const char *src = static_cast<const char *>(old.dataBuffer);
    char *dst = static_cast<char *>(dataBuffer);
    // An interrupt puts the old array back.
    const auto stopped = [&] {
        if (operationInterruptFlag.load(std::memory_order_relaxed) == 0) return false;
        copy(old);
        return true;
    };
    if (method == 2) {
        for (txint64 y = 0; y < m2; ++y) {
            if (y > 0 && stopped()) return false;
            for (txint64 x = 0; x < m1; ++x)
                std::memcpy(dst + static_cast<size_t>(x + m1 * y) * e,
                            src + static_cast<size_t>(x / scale + l1 * (y / scale)) * e, e);
        }
        if (!(*this /= static_cast<double>(scale) * static_cast<double>(scale))) return false;
        if (wcs) {
            const double step[3] = {1.0 / scale, 1.0 / scale, 1.0};
            scalePixelSteps(step);
            for (int n = 1; n <= 2; ++n) {
                const char *key = n == 1 ? "CRPIX1" : "CRPIX2";
                setFloatKey(key, getCRPIX(n) * scale - (0.5 * scale - 0.5));
            }
        }
        return true;
    }
    double fill = 0.0;
    if (method == 1) {
        double sum = 0.0;
        txint64 count = 0, blanks = 0;
        for (txint64 y = 0; y < l2; ++y)
            for (txint64 x = 0; x < l1; ++x)
                if (y == 0 || y == l2 - 1 || x == 0 || x == l1 - 1) {
                    // A blank (NaN) pixel is missing from the mean.
                    const double v = old.valueAt(x + l1 * y);
                    if (v != v) {
                        ++blanks;
                        continue;
                    }
                    sum += v;
                    ++count;
                }
        fill = count > 0 ? sum / static_cast<double>(count) : (blanks > 0 ? std::nan("") : 0.0);
    }
    storeValue(*this, 0, fill);
    for (txint64 i = 1; i < m1 * m2; ++i) {
        if (i % pollStride == 0 && stopped()) return false;
        std::memcpy(dst + static_cast<size_t>(i) * e, dst, e);
    }
    const txint64 ox = m1 / 2 - l1 / 2, oy = m2 / 2 - l2 / 2;
    for (txint64 y = 0; y < l2; ++y)
        std::memcpy(dst + static_cast<size_t>(ox + m1 * (y + oy)) * e, src + static_cast<size_t>(l1 * y) * e,
                    static_cast<size_t>(l1) * e);
    if (wcs) {
        setFloatKey("CRPIX1", getCRPIX(1) + static_cast<double>(ox));
        setFloatKey("CRPIX2", getCRPIX(2) + static_cast<double>(oy));
    }
    return true;
}

bool Fits::shrink(int factor) {
    if (factor <= 1) return true;
    const txint64 l1 = naxis[1], l2 = naxis[0] >= 2 ? axisLength(2) : 1;
    const bool line = naxis[0] < 2;
    if (factor > l1 || (!line && factor > l2)) {
        tx_named("shrink", "invalid factor or axis\n");
        return false;
    }
    const txint64 m1 = l1 / factor, m2 = line ? 1 : l2 / factor;
    Fits out;
    if (!out.create(m1, m2, R4)) return false;
    out.copyHeader(*this);
    const txint64 rows = line ? 1 : factor;
    withValueReader([&](auto read) {
        for (txint64 j = 0; j < m2; ++j)
            for (txint64 i = 0; i < m1; ++i) {
                double sum = 0.0;
                for (txint64 y = j * rows; y < (j + 1) * rows; ++y)
                    for (txint64 x = i * factor; x < (i + 1) * factor; ++x) sum += read(x + l1 * y);
                out.r4data[i + m1 * j] = static_cast<float>(sum);
            }
    });
    const bool wcs = hasWcs();
    if (!copy(out)) return false;
    if (wcs) {
        // New pixel i covers old pixels (i - 1) factor + 1 .. i factor, its
        // centre at old (i - 0.5) factor + 0.5; the reference point stays.
        const double step[3] = {static_cast<double>(factor), line ? 1.0 : static_cast<double>(factor), 1.0};
        scalePixelSteps(step);
        for (int n = 1; n <= (line ? 1 : 2); ++n) {
            char crpix[8];
            std::snprintf(crpix, sizeof crpix, "CRPIX%d", n);
            setFloatKey(crpix, (getCRPIX(n) - 0.5) / factor + 0.5);
        }
    }
    updateHeader();
    return true;
}

bool Fits::shrinkAxis(int factor, int axis) {
    if (axis < 1 || axis > 3 || factor < 1 || factor > axisLength(axis)) {
        tx_named("shrink", "invalid factor or axis\n");
        return false;
    }
    const txint64 n[4] = {0, naxis[1], axisLength(2), axisLength(3)};
    txint64 m[4] = {0, n[1], n[2], n[3]};
    m[axis] = n[axis] / factor;
    Fits out;
    if (!out.create(m[1], m[2], m[3], R8)) return false;
    out.copyHeader(*this);
    const txint64 stride = axis == 1 ? 1 : (axis == 2 ? n[1] : n[1] * n[2]);
    withValueReader([&](auto read) {
        for (txint64 z = 0; z < m[3]; ++z)
            for (txint64 y = 0; y < m[2]; ++y)
                for (txint64 x = 0; x < m[1]; ++x) {
                    txint64 c[4] = {0, x, y, z};
                    c[axis] *= factor;
                    const txint64 first = c[1] + n[1] * (c[2] + n[2] * c[3]);
                    double sum = 0.0;
                    for (int k = 0; k < factor; ++k) sum += read(first + k * stride);
                    out.r8data[x + m[1] * (y + m[2] * z)] = sum;
                }
    });
    if (hasWcs()) {
        double step[3] = {1.0, 1.0, 1.0};
        step[axis - 1] = factor;
        out.scalePixelSteps(step);
        char crpix[8];
        std::snprintf(crpix, sizeof crpix, "CRPIX%d", axis);
        out.setFloatKey(crpix, (getCRPIX(axis) - 0.5) / factor + 0.5);
    }
    if (!copy(out)) return false;
    updateHeader();
    return true;
}

bool Fits::rebin(int n1, int n2, int n3) {
    for (int v : {n1, n2}) {
        if (v < 1) {
            tx_named("rebin", "invalid length %i\n", v);
            return false;
        }
    }
    if (n3 < 1 && n3 != -1) {
        tx_named("rebin", "invalid length %i\n", n3);
        return false;
    }
    const txint64 N1 = naxis[1], N2 = axisLength(2), N3 = axisLength(3);
    const txint64 M3 = n3 == -1 ? N3 : n3;
    if (n1 == N1 && n2 == N2 && M3 == N3) return true;
    // When both steps run, an interrupt in the second puts the array back
    // as it came, not half resampled.
    const bool bothSteps = (n1 != N1 || n2 != N2) && N3 > 1 && n3 != -1 && M3 != N3;
    Fits before;
    if (bothSteps && !before.copy(*this)) return false;
    if (n1 != N1 || n2 != N2) {
        const double rx = static_cast<double>(N1) / n1, ry = static_cast<double>(N2) / n2;
        Fits out;
        if (!out.create(n1, n2, N3, R4)) return false;
        out.copyHeader(*this);
        std::vector<txint64> xl(static_cast<size_t>(n1)), yl(static_cast<size_t>(n2));
        std::vector<double> xf(static_cast<size_t>(n1)), yf(static_cast<size_t>(n2));
        for (txint64 p = 0; p < n1; ++p) samplePoint(p + 1, rx, N1, xl[p], xf[p]);
        for (txint64 q = 0; q < n2; ++q) samplePoint(q + 1, ry, N2, yl[q], yf[q]);
        bool interrupted = false;
        withValueReader([&](auto read) {
            for (txint64 z = 0; z < N3 && !interrupted; ++z)
                for (txint64 q = 0; q < n2; ++q) {
                    if ((z | q) != 0 && operationInterruptFlag.load(std::memory_order_relaxed) != 0) {
                        interrupted = true;
                        break;
                    }
                    const txint64 y0 = yl[q] - 1, y1 = N2 > 1 ? y0 + 1 : y0;
                    const double fy = yf[q];
                    const txint64 b0 = N1 * (y0 + N2 * z), b1 = N1 * (y1 + N2 * z);
                    float *o = out.r4data + n1 * (q + static_cast<txint64>(n2) * z);
                    for (txint64 p = 0; p < n1; ++p) {
                        const txint64 x0 = xl[p] - 1, x1 = N1 > 1 ? x0 + 1 : x0;
                        const double fx = xf[p];
                        o[p] = static_cast<float>((1 - fx) * (1 - fy) * read(b0 + x0) +
                                                  fx * (1 - fy) * read(b0 + x1) + fx * fy * read(b1 + x1) +
                                                  (1 - fx) * fy * read(b1 + x0));
                    }
                }
        });
        if (interrupted || !(out *= rx * ry)) return false;
        const bool wcs = hasWcs();
        if (!copy(out)) return false;
        if (wcs) {
            const double sx = 1.0 / rx, sy = 1.0 / ry;
            debugOutput("%f %f\n", sx, sy);
            const double step[3] = {rx, ry, 1.0};
            scalePixelSteps(step);
            setFloatKey("CRPIX1", getCRPIX(1) * sx - (0.5 * sx - 0.5));
            setFloatKey("CRPIX2", getCRPIX(2) * sy - (0.5 * sy - 0.5));
        }
        updateHeader();
    }
    if (N3 > 1 && n3 != -1 && M3 != N3) {
        const double rz = static_cast<double>(N3) / M3;
        const txint64 plane = naxis[1] * axisLength(2);
        Fits out;
        if (!out.create(naxis[1], axisLength(2), M3, R4)) return false;
        out.copyHeader(*this);
        bool interrupted = false;
        withValueReader([&](auto read) {
            for (txint64 z = 0; z < M3; ++z) {
                if (z > 0 && operationInterruptFlag.load(std::memory_order_relaxed) != 0) {
                    interrupted = true;
                    return;
                }
                txint64 z0;
                double fz;
                samplePoint(z + 1, rz, N3, z0, fz);
                const txint64 b0 = plane * (z0 - 1), b1 = plane * z0;
                for (txint64 i = 0; i < plane; ++i)
                    out.r4data[i + plane * z] = static_cast<float>((1 - fz) * read(b0 + i) + fz * read(b1 + i));
            }
        });
        if (interrupted) {
            if (bothSteps) copy(before);
            return false;
        }
        if (!(out *= rz)) return false;
        const bool wcs = hasWcs();
        if (!copy(out)) return false;
        if (wcs) {
            const double sz = 1.0 / rz;
            debugOutput("%f\n", sz);
            const double step[3] = {1.0, 1.0, rz};
            scalePixelSteps(step);
            setFloatKey("CRPIX3", getCRPIX(3) * sz - (0.5 * sz - 0.5));
        }
        updateHeader();
    }
    return true;
}

bool Fits::rebin1d(double xstart, double xend, double xdelta) {
    const char *prefix = "rebin1d";
    const txint64 count = gridCount(prefix, xstart, xend, xdelta);
    if (count < 0) return false;
    const double d = getCDELT(1), crpix = getCRPIX(1), crval = getCRVAL(1);
    std::vector<double> x(static_cast<size_t>(elementCount));
    for (txint64 k = 1; k <= elementCount; ++k)
        x[static_cast<size_t>(k - 1)] = (static_cast<double>(k) - crpix) * d + crval;
    return splineOntoGrid(*this, prefix, x, valuesOf(*this), xstart, xdelta, count, true);
}

bool Fits::rebin1dWithXValues(const Fits &xvalues, double xstart, double xend, double xdelta) {
    const char *prefix = "rebin1d";
    const txint64 count = gridCount(prefix, xstart, xend, xdelta);
    if (count < 0) return false;
    return splineOntoGrid(*this, prefix, valuesOf(xvalues), valuesOf(*this), xstart, xdelta, count,
                          false);
}

bool Fits::interpol(const Fits &x, const Fits &xnew) {
    const char *prefix = "interpol";
    std::vector<double> xs = valuesOf(x), ys = valuesOf(*this);
    if (!lengthsAgree(prefix, xs, ys)) return false;
    Spline spline(std::move(xs), std::move(ys));
    if (!usableSplinePoints(prefix, spline.x()) || !spline.build()) return false;
    Fits out;
    if (!out.create(xnew.elementCount, 1, R8)) return false;
    txint64 k = 0;
    xnew.forEachValue([&](double v) { out.r8data[k++] = spline.at(v); });
    if (!copy(out)) return false;
    for (const char *key : {"CRPIX1", "CRVAL1", "CDELT1", "CD1_1"}) deleteKey(key);
    return true;
}
