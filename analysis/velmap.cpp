// The velocity map of a cube: a Gaussian fit or continuum-subtracted moments
// of one line in every spectrum.
#include "velmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "Fits.h"
#include "cubeStats.h"
#include "davave_thread.h"
#include "fitFrame.h"
#include "fits1d.h"
#include "polyfit.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

// Largest and smallest finite values; false when there is none.
bool finiteRange(const Fits &f, double *lo, double *hi) {
    bool any = false;
    for (txint64 i = 0; i < f.elementCount; ++i) {
        const double v = f.valueAt(i);
        if (!std::isfinite(v)) continue;
        if (!any || v < *lo) *lo = v;
        if (!any || v > *hi) *hi = v;
        any = true;
    }
    return any;
}

// The FWHM in channels of a one-dimensional profile: 2 sqrt(2 ln 2) times
// its second-moment width about the centroid c (1-based channels), over the
// channels at - r .. at + r inside the spectrum. (The second moment of a
// Gaussian profile is sigma^2; an image's width, Fits::fwhm, takes the
// two-dimensional moment, 2 sigma^2.)
double profileFwhm(const Fits &s, double c, txint64 at, int r) {
    const txint64 n = s.elementCount;
    const txint64 a = std::max<txint64>(1, at - r), b = std::min<txint64>(n, at + r);
    double S = 0.0, Q = 0.0;
    for (txint64 k = a; k <= b; ++k) {
        const double v = s.r8data[k - 1], d = static_cast<double>(k) - c;
        S += v;
        Q += v * d * d;
    }
    return 2.0 * std::sqrt(2.0 * std::log(2.0)) * std::sqrt(std::fabs(Q / S));
}

// Centroid mode for one slice spectrum (R8, length n): planes 1 .. 4.
void centroidMeasure(Fits &s, std::vector<double> &out, double width, double cdelt, double crpix, double crval, int radius,
                     Fits &cx, Fits &cy, Fits &ones, Fits &line, Fits &residuals) {
    const txint64 n = s.elementCount;
    const double median = s.getMedian();
    int px = 1, py = 1;
    const double peak = s.getMaxPos(&px, &py);
    out[0] = median;
    out[1] = peak - median;
    out[2] = out[3] = 0.0;
    // Continuum: channels k (from 0) outside [p - h, p + h], p the peak
    // channel counted from 1, h twice the width in channels. (At one width
    // from the peak a Gaussian line still stands at 1/16 of its height:
    // those wings taken for continuum would cut the line down and make it
    // some 2 % narrower; at two widths it is down to 1.5e-5.)
    const double h = 2.0 * width / cdelt;
    // Blank (non-finite) channels are missing: no continuum point, and no
    // part of the line's moments.
    txint64 m = 0;
    for (txint64 k = 0; k < n; ++k)
        if ((k < px - h || k > px + h) && std::isfinite(s.r8data[k])) {
            cx.r8data[m] = static_cast<double>(k);
            cy.r8data[m] = s.r8data[k];
            ++m;
        }
    if (m <= 5) return;
    Fits px_, py_, pe_;
    if (!px_.copy(cx) || !py_.copy(cy) || !pe_.copy(ones) || !px_.resize(m, -1, -1) || !py_.resize(m, -1, -1) ||
        !pe_.resize(m, -1, -1))
        return;
    polyfit_weighted(line, px_, py_, pe_, 1);
    const double a0 = line.r8data[0], a1 = line.r8data[1];
    if (!residuals.create(m, 1, Fits::R8)) return;
    for (txint64 j = 0; j < m; ++j) residuals.r8data[j] = py_.r8data[j] - (a0 + a1 * px_.r8data[j]);
    const double sigma = residuals.getStdDev();
    for (txint64 k = 0; k < n; ++k) {
        const double d = s.r8data[k] - (a0 + a1 * static_cast<double>(k));
        s.r8data[k] = std::isfinite(d) && d >= sigma ? d : 0.0;
    }
    double c = 0.0, unused = 0.0;
    s.centroid(&c, &unused);
    out[2] = (c - crpix) * cdelt + crval;
    // An infinite value in the slice makes the centroid NaN: no channel to
    // measure the width at (the conversion would be undefined).
    const double at = std::trunc(c + 0.5);
    out[3] = std::fabs(at) < 1073741824.0 ? profileFwhm(s, c, static_cast<txint64>(at), radius) * cdelt
                                          : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

bool velmap(Fits &result, const Fits &cube, double center, double fwhm, double threshold, int mode) {
    if (cube.naxis[0] < 3 || cube.axisLength(3) < 4) {
        tx_output("velmap: 3rd axis must have at least 4 elements");
        return false;
    }
    const double cdelt0 = cube.getCDELT(3);
    if (cdelt0 == 0.0 || !std::isfinite(cdelt0)) {
        tx_output("velmap: CDELT3 must not be 0\n");
        return false;
    }
    Fits mirrored;
    const bool flipped = cdelt0 < 0.0;
    if (flipped && (!mirrored.copy(cube) || !mirrored.flip(3))) return false;
    const Fits &data = flipped ? mirrored : cube;
    const double crval = data.getCRVAL(3), crpix = data.getCRPIX(3), cdelt = data.getCDELT(3);
    const txint64 n1 = data.axisLength(1), n2 = data.axisLength(2), n3 = data.axisLength(3);
    notifyProgress(static_cast<int>(-n1), "Creating Velocity Map...");

    const double zcReal = (center - crval) / cdelt + crpix, zwReal = 5.0 * fwhm / cdelt;
    const bool usable = std::isfinite(zcReal) && std::isfinite(zwReal) && std::fabs(zcReal) < 1e9 &&
                        std::fabs(zwReal) < 1e9;
    const long zc = usable ? nint(zcReal) : 0, zw = usable ? nint(zwReal) : 0;
    debugOutput("zc = %li zw = %li\n", zc, zw);
    long z1 = zc - zw;
    if (z1 < 1) z1 = 1;
    long z2 = zc + zw;
    if (zc + zw - z1 < 4) z2 = z1 + 4;
    if (z2 > n3) z2 = static_cast<long>(n3);
    if (!usable || z2 - z1 <= 3) {
        tx_output("velmap: input parameters for central wavelength and FWHM results in too narrow slices");
        return false;
    }
    // The slice spectrum of pixel (1, 1) gives the reference of the slice's
    // wavelength axis.
    Fits first;
    if (!data.extractSubArray(first, 1, 1, 1, 1, static_cast<int>(z1), static_cast<int>(z2))) return false;
    const double crpixSlice = first.getCRPIX(1), crvalSlice = first.getCRVAL(1);
    if (!result.create(n1, n2, 9, Fits::R8)) return false;
    result.copyHeader(cube);
    for (const char *key : {"CRVAL3", "CDELT3", "CRPIX3", "CTYPE3", "CD3_3"}) result.deleteKey(key);
    result.updateHeader();

    const txint64 len = z2 - z1 + 1;
    Fits errors, wavelengths, spectrum, fit, cx, cy, line, residuals;
    if (!errors.create(len, 1, Fits::R8) || !wavelengths.create(len, 1, Fits::R8) ||
        !spectrum.create(len, 1, Fits::R8) || !fit.create(4, 1, Fits::R8) || !cx.create(len, 1, Fits::R8) ||
        !cy.create(len, 1, Fits::R8))
        return false;
    errors += 1.0;
    for (txint64 i = 0; i < len; ++i)
        wavelengths.r8data[i] = (static_cast<double>(i + 1) - crpixSlice) * cdelt + crvalSlice;

    Fits average;
    if (!cube_avg(cube, average, 1, static_cast<int>(cube.axisLength(3)))) return false;
    double lo = 0.0, hi = 0.0;
    const bool anyFinite = finiteRange(average, &lo, &hi);
    const double t = !anyFinite ? 0.0 : threshold > 0.0 ? hi * threshold / 100.0 : lo - 1.0;
    debugOutput("threshold is %f\n", t);

    const txint64 plane = n1 * n2;
    const int radius = static_cast<int>((z2 - z1) / 2);
    std::vector<double> values(9, 0.0);
    char text[64];
    for (txint64 x = 1; x <= n1; ++x) {
        std::snprintf(text, sizeof text, "velmap: at column %i", static_cast<int>(x));
        notifyProgress(static_cast<int>(x), text);
        if (operationInterruptFlag.load() != 0) {
            std::snprintf(text, sizeof text, "velmap interrupted after %i columns", static_cast<int>(x));
            notifyProgress(0, text);
            return true;
        }
        for (txint64 y = 1; y <= n2; ++y) {
            const txint64 pixel = (x - 1) + n1 * (y - 1);
            if (!(average.valueAt(pixel) > t)) continue;
            // The slice read straight from the cube into the reused vector.
            bool measured = false;
            for (txint64 i = 0; i < len; ++i) {
                spectrum.r8data[i] = data.valueAt(pixel + plane * (z1 - 1 + i));
                measured = measured || std::isfinite(spectrum.r8data[i]);
            }
            // A slice of blanks holds no line: the pixel keeps its zeros, as
            // one below the threshold does.
            if (!measured) continue;
            if (mode == 1) {
                centroidMeasure(spectrum, values, fwhm, cdelt, crpixSlice, crvalSlice, radius, cx, cy, errors, line,
                                residuals);
                for (int k = 4; k < 9; ++k) values[k] = 0.0;
            } else {
                const float a = static_cast<float>(spectrum.getMedian());
                int mx = 1, my = 1;
                const double peak = spectrum.getMaxPos(&mx, &my);
                if (!fit.create(4, 1, Fits::R8)) return false;
                fit.r8data[0] = a;
                fit.r8data[1] = peak - a;
                fit.r8data[2] = wavelengths.r8data[mx - 1];
                fit.r8data[3] = fwhm;
                // One fit of many: a failure shows in its NaN errors, not in
                // a line per pixel.
                const FitReportName silent(nullptr);
                const double chisq = gaussfit(fit, wavelengths, spectrum, errors);
                for (int k = 0; k < 8; ++k) values[k] = fit.valueAt(k);
                values[8] = chisq;
            }
            for (int k = 0; k < 9; ++k) result.r8data[pixel + plane * k] = values[k];
        }
        char done[64];
        std::snprintf(done, sizeof done, "velmap: at column %i\n", static_cast<int>(x));
        tx_output("%s", done);
    }
    return true;
}
