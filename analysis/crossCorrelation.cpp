// Cross-correlation of spectra and correlation maps of cubes.
#include "crossCorrelation.h"

#include <cmath>
#include <limits>

#include "Fits.h"
#include "correlation.h"
#include "davave_thread.h"
#include "polyfit.h"
#include "txOutput.h"

namespace {

// The common grid of two linear world axes: start g, end h, step e.
struct commonGrid {
    double g = 0.0, h = 0.0, e = 0.0;
};

// World coordinate of the 1-based pixel i along an axis.
double worldAt(const Fits &f, int axis, double i) {
    return (i - f.getCRPIX(axis)) * f.getCDELT(axis) + f.getCRVAL(axis);
}

// The grid of axis `a1` of f1 and axis `a2` of f2; false after
// "<name>: the spectra do not overlap in wavelength" when it holds no
// sample, or after the message of a decreasing axis.
bool gridOf(const char *name, const Fits &f1, int a1, const Fits &f2, int a2, commonGrid &grid) {
    const double d1 = f1.getCDELT(a1), d2 = f2.getCDELT(a2);
    grid.e = d1 > d2 ? d1 : d2;
    const double first1 = worldAt(f1, a1, 1.0), last1 = worldAt(f1, a1, static_cast<double>(f1.axisLength(a1)));
    const double first2 = worldAt(f2, a2, 1.0), last2 = worldAt(f2, a2, static_cast<double>(f2.axisLength(a2)));
    grid.g = first1 > first2 ? first1 : first2;
    grid.h = last1 < last2 ? last1 : last2;
    const double samples = (grid.h - grid.g) / grid.e;
    if (!(d1 > 0.0 && d2 > 0.0)) {
        tx_output("%s: the wavelength axes must increase (a positive CDELT)\n", name);
        return false;
    }
    if (!(samples >= 1.0 && std::isfinite(samples))) {
        tx_output("%s: the spectra do not overlap in wavelength\n", name);
        return false;
    }
    return true;
}

// The 1-based pixel range of an axis covering [g, h], clamped to the axis.
void pixelRange(const Fits &f, int axis, const commonGrid &grid, int &first, int &last) {
    const double crval = f.getCRVAL(axis), cdelt = f.getCDELT(axis), crpix = f.getCRPIX(axis);
    const double lo = (grid.g - crval) / cdelt + crpix + 0.5;
    const double hi = (grid.h - crval) / cdelt + crpix + 0.5;
    const double n = static_cast<double>(f.axisLength(axis));
    first = lo < 1.0 ? 1 : (lo > n ? static_cast<int>(n) : static_cast<int>(lo));
    last = hi > n ? static_cast<int>(n) : (hi < 1.0 ? 1 : static_cast<int>(hi));
}

// s := s scaled to [0, 1] and resampled onto the grid (R8).
bool normaliseOntoGrid(Fits &s, const commonGrid &grid) {
    return s.norm() && s.rebin1d(grid.g, grid.h, grid.e);
}

// s := s - its continuum over x; false when the continuum fails (with a
// line naming the operation and the spectrum when they are given).
bool subtractContinuum(Fits &s, const Fits &x, Fits &continuum, const char *name = nullptr,
                       const char *what = nullptr) {
    if (!fit_continuum(continuum, x, s)) {
        if (name)
            tx_output("%s: the continuum of the %s could not be fitted (10 or fewer points lie within "
                      "the median deviation of a straight line)\n",
                      name, what);
        return false;
    }
    for (txint64 i = 0; i < s.elementCount; ++i) s.r8data[i] -= continuum.r8data[i];
    return true;
}

// Blank samples (a blank pixel of the input, kept blank by the resampling)
// add nothing to a correlation, instead of making all of it NaN.
void blanksToZero(Fits &s) {
    for (txint64 i = 0; i < s.elementCount; ++i)
        if (!std::isfinite(s.r8data[i])) s.r8data[i] = 0.0;
}

// Evaluates c0 + c1 x (+ c2 x^2) of a fit result at every x into dest.
void evaluatePolynomial(Fits &dest, const Fits &x, const Fits &coefficients, int degree) {
    for (txint64 i = 0; i < x.elementCount; ++i) {
        const double v = x.valueAt(i);
        double p = 0.0;
        for (int k = degree; k >= 0; --k) p = p * v + coefficients.r8data[k];
        dest.r8data[i] = p;
    }
}

} // namespace

bool fit_continuum(Fits &dest, const Fits &x, const Fits &y) {
    const txint64 n = x.elementCount;
    Fits errors, coefficients, line;
    if (!errors.create(n, 1, Fits::R8) || !line.create(n, 1, Fits::R8) || !dest.create(n, 1, Fits::R8))
        return false;
    for (txint64 i = 0; i < n; ++i) errors.r8data[i] = 1.0;
    polyfit_weighted(coefficients, x, y, errors, 1);
    if (coefficients.elementCount < 2) return false;
    evaluatePolynomial(line, x, coefficients, 1);

    Fits residuals;
    if (!residuals.create(n, 1, Fits::R8)) return false;
    for (txint64 i = 0; i < n; ++i) residuals.r8data[i] = y.valueAt(i) - line.r8data[i];
    residuals.cblank(0.0);
    const double mad = residuals.getMedDev();

    txint64 kept = 0;
    for (txint64 i = 0; i < n; ++i)
        if (std::fabs(y.valueAt(i) - line.r8data[i]) < mad) ++kept;
    if (kept <= 9) return false; // dest stays all 0
    Fits xk, yk, ek;
    if (!xk.create(kept, 1, Fits::R8) || !yk.create(kept, 1, Fits::R8) || !ek.create(kept, 1, Fits::R8))
        return false;
    txint64 k = 0;
    for (txint64 i = 0; i < n; ++i) {
        const double v = y.valueAt(i);
        if (!(std::fabs(v - line.r8data[i]) < mad)) continue;
        xk.r8data[k] = x.valueAt(i);
        yk.r8data[k] = v;
        ek.r8data[k] = 1.0;
        ++k;
    }
    polyfit_weighted(coefficients, xk, yk, ek, 2);
    if (coefficients.elementCount < 3) return false;
    evaluatePolynomial(dest, x, coefficients, 2);
    return true;
}

bool fxcor(Fits &result, const Fits &templ, const Fits &spectrum, int flags) {
    commonGrid grid;
    if (!gridOf("fxcor", spectrum, 1, templ, 1, grid)) return false;

    Fits s;
    if (!s.copy(spectrum) || !normaliseOntoGrid(s, grid)) return false;

    int first = 1, last = 1;
    pixelRange(templ, 1, grid, first, last);
    Fits t;
    if (!templ.extractSubArray(t, first, last, 1, 1, 1, 1)) return false;
    // The piece keeps its own world coordinates even when the template's
    // header carries none beyond the defaults.
    t.setFloatKey("CRPIX1", templ.getCRPIX(1) - (first - 1));
    t.setFloatKey("CRVAL1", templ.getCRVAL(1));
    t.setFloatKey("CDELT1", templ.getCDELT(1));
    t.deleteKey("CD1_1");
    if (!normaliseOntoGrid(t, grid)) return false;
    if (t.elementCount != s.elementCount) return false;

    Fits x, continuum;
    if (!wcs_axis_vector(x, t, 1)) return false;
    if ((flags & 1) && !subtractContinuum(t, x, continuum, "fxcor", "template")) return false;
    if ((flags & 2) && !subtractContinuum(s, x, continuum, "fxcor", "spectrum")) return false;
    blanksToZero(t);
    blanksToZero(s);

    if (!s.correl(t) || !s.reass()) return false;
    return result.copy(s);
}

bool correlmap(Fits &result, const Fits &cube, const Fits &templ) {
    if (cube.naxis[0] != 3) return false;
    const txint64 n1 = cube.axisLength(1), n2 = cube.axisLength(2);
    if (!result.create(n1, n2, Fits::R4)) return false;

    commonGrid grid;
    if (!gridOf("correlmap", templ, 1, cube, 3, grid)) return false;
    notifyProgress(static_cast<int>(-n1), "correlmap");

    Fits t, x, continuum;
    if (!t.copy(templ) || !normaliseOntoGrid(t, grid)) return false;
    if (!wcs_axis_vector(x, t, 1)) return false;
    if (!subtractContinuum(t, x, continuum, "correlmap", "template")) return false;
    blanksToZero(t);

    int first = 1, last = 1;
    pixelRange(cube, 3, grid, first, last);
    const txint64 length = last - first + 1;
    // One spectrum of the cube, of the cube's floating type (integers as
    // single precision, as the normalisation makes them), with the world
    // coordinates of axis 3 from plane `first` on.
    const int type = cube.bitpix == Fits::R8 ? Fits::R8 : Fits::R4;
    const txint64 plane = n1 * n2;
    Fits p, c;
    for (txint64 ix = 0; ix < n1; ++ix) {
        for (txint64 iy = 0; iy < n2; ++iy) {
            if (!p.create(length, 1, type)) return false;
            p.setFloatKey("CRPIX1", cube.getCRPIX(3) - (first - 1));
            p.setFloatKey("CRVAL1", cube.getCRVAL(3));
            p.setFloatKey("CDELT1", cube.getCDELT(3));
            const txint64 base = ix + n1 * iy + plane * (first - 1);
            if (type == Fits::R8) {
                for (txint64 k = 0; k < length; ++k) p.r8data[k] = cube.r8data[base + plane * k];
            } else {
                for (txint64 k = 0; k < length; ++k)
                    p.r4data[k] = static_cast<float>(cube.valueAt(base + plane * k));
            }
            // A spectrum blank (NaN) through the range, or all but two of
            // its samples, has nothing to correlate: NaN.
            txint64 finite = 0;
            for (txint64 k = 0; k < length; ++k) finite += std::isfinite(p.valueAt(k)) ? 1 : 0;
            if (finite < 3) {
                result.r4data[ix + n1 * iy] = std::numeric_limits<float>::quiet_NaN();
                continue;
            }
            if (!normaliseOntoGrid(p, grid)) return false;
            float best = 0.0f;
            if (p.elementCount == t.elementCount && subtractContinuum(p, x, continuum)) {
                blanksToZero(p);
                if (!c.copy(t) || !c.correl(p) || !c.reass()) return false;
                bool found = false;
                double peak = 0.0;
                for (txint64 i = 0; i < c.elementCount; ++i) {
                    const double v = c.r8data[i];
                    if (std::isfinite(v) && (!found || v > peak)) {
                        peak = v;
                        found = true;
                    }
                }
                best = static_cast<float>(peak);
            }
            result.r4data[ix + n1 * iy] = best;
        }
        if (operationInterruptFlag.load(std::memory_order_relaxed) != 0) {
            notifyProgress(0, "correlmap");
            return true;
        }
        notifyProgress(static_cast<int>(ix + 1), "correlmap");
    }
    return true;
}
