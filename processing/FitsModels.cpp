// Model images: Gaussian, Moffat, Sersic and Airy profiles, cosine bell,
// cone, and the circle, ellipse, rectangle and single-pixel masks.
//
// Real parameters are single precision; offsets, squares and sums are
// formed in single precision, exp, pow, sqrt and the Bessel function in
// double, as the fits and deconvolutions that use these models expect.
// sersic2d works in double throughout. No value accumulates, so the pixel
// loops run in storage order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <gsl/gsl_sf_bessel.h>

#include "Fits.h"
#include "txNumeric.h"

namespace {

// Re-creates the array as n1 x n2 of the type; sizes below 1 fail.
bool recreate(Fits &a, int n1, int n2, int type) {
    if (n1 < 1 || n2 < 1) return false;
    return a.create(n1, n2, type);
}

// Pixels a model fills between two polls of the operation interrupt: an
// image of the user's size (a row of 2^30 pixels, say) stops at Ctrl-C.
constexpr txint64 modelPollStride = 65536;

// f(j, first, last) for the pixels first..last (1-based) of every row j of an
// n1 x n2 image, at most modelPollStride of them a call; false when the
// interrupt stopped it. The first poll comes after modelPollStride pixels:
// a fit that draws a small model in each of its steps sees the interrupt
// itself.
template <typename F> bool forEachRunOfRows(txint64 n1, txint64 n2, F &&f) {
    txint64 done = 0, nextPoll = modelPollStride;
    for (txint64 j = 1; j <= n2; ++j)
        for (txint64 first = 1; first <= n1; first += modelPollStride) {
            if (done >= nextPoll) {
                if (operationInterruptFlag.load(std::memory_order_relaxed) != 0) return false;
                nextPoll = done + modelPollStride;
            }
            const txint64 last = std::min(n1, first + modelPollStride - 1);
            f(j, first, last);
            done += last - first + 1;
        }
    return true;
}

// f(dx, dy, index) for every pixel, (dx, dy) the single-precision offset of
// its 1-based centre from (x, y); false when the interrupt stopped it.
template <typename F> bool forEachOffset(const Fits &a, float x, float y, F &&f) {
    const txint64 n1 = a.axisLength(1);
    return forEachRunOfRows(n1, a.axisLength(2), [&](txint64 j, txint64 first, txint64 last) {
        const float dy = static_cast<float>(j) - y;
        for (txint64 i = first, index = (j - 1) * n1 + first - 1; i <= last; ++i, ++index)
            f(static_cast<float>(i) - x, dy, index);
    });
}

float distance(float dx, float dy) {
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

// exp(x) in double precision, written without branches so that a loop of
// it vectorises: x = k ln 2 + r with |r| <= ln 2 / 2, exp(r) by its Taylor
// series to r^13 (truncation below 1e-17 relative), times 2^k. Within an
// ulp or two of the C library's exp, so that the single-precision results
// of the models are the same. Arguments are clamped to [-110, 100], which
// keeps the float results (0 below about -104, infinity above about 89);
// NaN stays NaN.
inline double expForFloat(double x) {
    const double shifter = 6755399441055744.0; // 1.5 * 2^52: rounds to an integer
    double t = x < -110.0 ? -110.0 : x;
    t = t > 100.0 ? 100.0 : t;
    const double kd = t * 1.4426950408889634 + shifter;
    int64_t kbits;
    std::memcpy(&kbits, &kd, sizeof kbits);
    const double k = kd - shifter;
    const double r = (t - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
    double p = 1.0 / 6227020800.0;
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    // 2^k: the mantissa of the rounded value holds 2^51 + k (|k| < 200).
    const int64_t kint = (kbits & 0xfffffffffffffLL) - 0x8000000000000LL;
    const int64_t e = (kint + 1023) << 52;
    double scale;
    std::memcpy(&scale, &e, sizeof scale);
    const double y = p * scale;
    return x != x ? x : y;
}

// One row of the Gaussian: the exponent in single precision, the
// exponential in double.
ZZ_AVX2_CLONES void gaussRow(float *__restrict out, txint64 first, txint64 last, float x, float dy,
                             float c, float s, float a1, float a2) {
    for (txint64 i = first; i <= last; ++i) {
        const float dx = static_cast<float>(i) - x;
        const float u = c * dx + s * dy, v = c * dy - s * dx;
        out[i - 1] =
            static_cast<float>(expForFloat(static_cast<double>(a1 * (u * u) + a2 * (v * v))));
    }
}

} // namespace

bool Fits::quickgauss(int n1, int n2, float x, float y, float fwhm, int speed) {
    if (!recreate(*this, n1, n2, R4)) return false;
    const float d = static_cast<float>(speed) * fwhm;
    txint64 xa = truncToInt64(x - d), xb = truncToInt64(x + d);
    txint64 ya = truncToInt64(y - d), yb = truncToInt64(y + d);
    if (xa < 1) xa = 1;
    if (ya < 1) ya = 1;
    if (xb > axisLength(1)) xb = axisLength(1);
    if (yb > axisLength(2)) yb = axisLength(2);
    const float a = gaussCoefficient(fwhm);
    // Nothing to draw when the box lies outside the image (a centre at
    // infinity gives box ends at the extremes of the integers).
    if (xa > xb || ya > yb) return true;
    return forEachRunOfRows(xb - xa + 1, yb - ya + 1, [&](txint64 jj, txint64 first, txint64 last) {
        const txint64 j = ya + jj - 1;
        const float dy = static_cast<float>(j) - y;
        for (txint64 i = xa + first - 1; i <= xa + last - 1; ++i) {
            const float dx = static_cast<float>(i) - x;
            // The same sum as gauss with equal widths at angle 0.
            r4data[(i - 1) + naxis[1] * (j - 1)] =
                static_cast<float>(std::exp(static_cast<double>(a * (dx * dx) + a * (dy * dy))));
        }
    });
}

bool Fits::gauss(int n1, int n2, float x, float y, float fwhm1, float fwhm2, float angle) {
    if (!recreate(*this, n1, n2, R4)) return false;
    float c, s;
    modelRotation(angle, c, s);
    const float a1 = gaussCoefficient(fwhm1);
    const float a2 = gaussCoefficient(fwhm2 >= 0.0f ? fwhm2 : fwhm1);
    const txint64 m1 = axisLength(1);
    return forEachRunOfRows(m1, axisLength(2), [&](txint64 j, txint64 first, txint64 last) {
        gaussRow(r4data + (j - 1) * m1, first, last, x, static_cast<float>(j) - y, c, s, a1, a2);
    });
}

bool Fits::ellipse(int n1, int n2, float x, float y, float radius1, float radius2, float angle) {
    if (!recreate(*this, n1, n2, I1)) return false;
    const EllipseForm form(radius1, radius2, angle);
    uint8_t *out = i1data;
    return forEachOffset(*this, x, y, [&](float dx, float dy, txint64 k) {
        const float u = form.c * dx + form.s * dy, v = form.c * dy - form.s * dx;
        if (form.containsSquares(u * u, v * v)) out[k] = 1;
    });
}

bool Fits::circle(int n1, int n2, float x, float y, float radius) {
    if (!recreate(*this, n1, n2, I1)) return false;
    uint8_t *out = i1data;
    return forEachOffset(*this, x, y, [&](float dx, float dy, txint64 k) {
        if (circleContains(dx, dy, radius)) out[k] = 1;
    });
}

bool Fits::airy(int n1, int n2, float diameter, float pixelscale, float wavelength) {
    if (!recreate(*this, n1, n2, R4)) return false;
    const double pi = 3.141592653589793;
    const float k = static_cast<float>(pi * pi * static_cast<double>(diameter) /
                                       (static_cast<double>(wavelength) * 1e-6 * 180.0 * 3600.0));
    const float cx = static_cast<float>(n1 / 2 + 1), cy = static_cast<float>(n2 / 2 + 1);
    float *out = r4data;
    return forEachOffset(*this, cx, cy, [&](float dx, float dy, txint64 idx) {
        const float v = distance(dx, dy) * pixelscale * k;
        if (v == 0.0f) {
            out[idx] = 1.0f;
        } else {
            const double b =
                2.0 * gsl_sf_bessel_J1(static_cast<double>(v)) / static_cast<double>(v);
            out[idx] = static_cast<float>(b * b);
        }
    });
}

bool Fits::cosbell(int n1, int n2, float x, float y, float radius1, float radius2) {
    if (!recreate(*this, n1, n2, R4)) return false;
    const double halfPi = 3.141592653589793 / 2.0;
    float *out = r4data;
    return forEachOffset(*this, x, y, [&](float dx, float dy, txint64 k) {
        const float d = distance(dx, dy);
        if (d <= radius1)
            out[k] = 1.0f;
        else if (d <= radius2)
            out[k] = static_cast<float>(
                std::cos(static_cast<double>((d - radius1) / (radius2 - radius1)) * halfPi));
    });
}

bool Fits::chinhat(int n1, int n2, float x, float y, float radius) {
    if (!recreate(*this, n1, n2, R4)) return false;
    float *out = r4data;
    return forEachOffset(*this, x, y, [&](float dx, float dy, txint64 k) {
        const float d = distance(dx, dy);
        if (d <= radius) out[k] = (radius - d) / radius;
    });
}

bool Fits::rect(int n1, int n2, int x, int y, int width, int height) {
    if (!recreate(*this, n1, n2, I1)) return false;
    const txint64 xa = std::max<txint64>(1, static_cast<txint64>(x) - width);
    const txint64 xb = std::min<txint64>(axisLength(1), static_cast<txint64>(x) + width);
    const txint64 ya = std::max<txint64>(1, static_cast<txint64>(y) - height);
    const txint64 yb = std::min<txint64>(axisLength(2), static_cast<txint64>(y) + height);
    for (txint64 j = ya; j <= yb; ++j)
        for (txint64 i = xa; i <= xb; ++i) i1data[(i - 1) + naxis[1] * (j - 1)] = 1;
    return true;
}

bool Fits::delta(int n1, int n2, int x, int y) {
    if (!recreate(*this, n1, n2, I1)) return false;
    if (x >= 1 && y >= 1 && x <= axisLength(1) && y <= axisLength(2))
        i1data[(x - 1) + naxis[1] * (static_cast<txint64>(y) - 1)] = 1;
    return true;
}

bool Fits::moffat(int n1, int n2, float x, float y, float power, float fwhm1, float fwhm2,
                  float angle) {
    if (!recreate(*this, n1, n2, R4)) return false;
    float c, s;
    modelRotation(angle, c, s);
    const float w1 = fwhm1 * fwhm1;
    const float f2 = fwhm2 >= 0.0f ? fwhm2 : fwhm1;
    const float w2 = f2 * f2;
    float *out = r4data;
    return forEachOffset(*this, x, y, [&](float dx, float dy, txint64 k) {
        const float u = c * dx + s * dy, v = c * dy - s * dx;
        const float base = 1.0f + 4.0f * (u * u) / w1 + 4.0f * (v * v) / w2;
        out[k] = static_cast<float>(
            1.0 / std::pow(static_cast<double>(base), static_cast<double>(power)));
    });
}

bool Fits::sersic2d(int n1, int n2, double re, double x0, double y0, double angle, double q,
                    double n) {
    const double theta = 3.141592653589793 * angle / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    if (!recreate(*this, n1, n2, R8)) return false;
    const double bn = 1.9992 * n - 0.3271;
    const txint64 m1 = axisLength(1), m2 = axisLength(2);
    double *out = r8data;
    return forEachRunOfRows(m1, m2, [&](txint64 j, txint64 first, txint64 last) {
        const double dy = static_cast<double>(j) - y0;
        for (txint64 i = first, k = (j - 1) * m1 + first - 1; i <= last; ++i, ++k) {
            const double dx = static_cast<double>(i) - x0;
            const double u = c * dx + s * dy;
            const double w = (c * dy - s * dx) / q;
            const double r = std::sqrt(u * u + w * w);
            // The -1 stands outside the product: the value at r = re is
            // exp(-bn - 1).
            out[k] = std::exp(-bn * std::pow(r / re, 1.0 / n) - 1.0);
        }
    });
}
