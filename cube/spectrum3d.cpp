// Cube spectra: a pixel's spectrum, or an aperture with an optional sky
// annulus combined per plane.
#include "spectrum3d.h"

#include <gsl/gsl_math.h>
#include <gsl/gsl_sort_float.h>
#include <gsl/gsl_statistics_float.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "Fits.h"

namespace {

// The spectrum's header: the cube's, with axis 3's world coordinates moved
// to axis 1 and every other spatial key removed.
void spectrumHeader(Fits &result, const Fits &cube) {
    result.copyHeader(cube);
    result.setFloatKey("CRVAL1", cube.getCRVAL(3));
    result.setFloatKey("CRPIX1", cube.getCRPIX(3));
    result.setFloatKey("CDELT1", cube.getCDELT(3));
    txString text;
    if (cube.getStringKey("CTYPE3", text))
        result.setStringKey("CTYPE1", text.c_str());
    else
        result.deleteKey("CTYPE1");
    if (cube.getStringKey("CUNIT3", text))
        result.setStringKey("CUNIT1", text.c_str());
    else
        result.deleteKey("CUNIT1");
    char key[16];
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            std::snprintf(key, sizeof key, "CD%i_%i", i, j);
            result.deleteKey(key);
        }
    for (int axis = 2; axis <= 3; ++axis)
        for (const char *stem : {"CUNIT", "CTYPE", "CRPIX", "CRVAL", "CDELT"}) {
            std::snprintf(key, sizeof key, "%s%i", stem, axis);
            result.deleteKey(key);
        }
    result.deleteKey("CROTA1");
    result.deleteKey("CROTA2");
    result.projectionCode[0] = '\0';
    result.updateHeader();
}

double combined(float *values, size_t n, int combine) {
    if (combine == SpectrumSum || combine == SpectrumAverage) return gsl_stats_float_mean(values, 1, n);
    gsl_sort_float(values, 1, n);
    return gsl_stats_float_median_from_sorted_data(values, 1, n);
}

} // namespace

bool spectrum3d(Fits &result, const Fits &cube, int x, int y, int r1, int r2, int combine) {
    const txint64 n1 = cube.axisLength(1), n2 = cube.axisLength(2), n3 = cube.axisLength(3);
    if (!result.create(n3, 1, Fits::R4)) return false;
    spectrumHeader(result, cube);
    const txint64 plane = n1 * n2;
    float *out = result.r4data;
    const bool direct = cube.bitpix == Fits::R4;
    if (r1 == 0 && r2 <= 0) {
        if (x < 1 || x > n1 || y < 1 || y > n2) return true;
        const txint64 at = (x - 1) + n1 * (y - 1);
        for (txint64 k = 0; k < n3; ++k) {
            const double v = direct ? cube.r4data[at + plane * k] : cube.valueAt(at + plane * k);
            if (gsl_finite(v)) out[k] = static_cast<float>(v);
        }
        return true;
    }
    const long m = std::max(r1, r2);
    const long inner = static_cast<long>(r1) * r1, outer = static_cast<long>(r2) * r2;
    const bool annulus = r2 > r1;
    // The window clipped to the image; the distance test stays exact.
    const long i0 = std::max<long>(1, x - m), i1 = std::min<long>(n1, static_cast<long>(x) + m);
    const long j0 = std::max<long>(1, y - m), j1 = std::min<long>(n2, static_cast<long>(y) + m);
    std::vector<float> aperture, sky;
    try {
        const size_t capacity = 4 * static_cast<size_t>(m + 1) * static_cast<size_t>(m + 1);
        aperture.resize(capacity);
        sky.resize(capacity);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (txint64 k = 0; k < n3; ++k) {
        size_t na = 0, ns = 0;
        const txint64 base = plane * k;
        for (long i = i0; i <= i1; ++i)
            for (long j = j0; j <= j1; ++j) {
                const long d2 = (i - x) * (i - x) + (j - y) * (j - y);
                const bool inAperture = d2 <= inner;
                if (!inAperture && !(annulus && d2 <= outer)) continue;
                const txint64 at = base + (i - 1) + n1 * (j - 1);
                const double v = direct ? cube.r4data[at] : cube.valueAt(at);
                if (!gsl_finite(v)) continue;
                if (inAperture)
                    aperture[na++] = static_cast<float>(v);
                else
                    sky[ns++] = static_cast<float>(v);
            }
        float value = 0.0f;
        if (na > 0) value = static_cast<float>(combined(aperture.data(), na, combine));
        if (ns > 0) value = static_cast<float>(static_cast<double>(value) - combined(sky.data(), ns, combine));
        if (combine == SpectrumSum) value *= static_cast<float>(na);
        out[k] = value;
    }
    return true;
}
