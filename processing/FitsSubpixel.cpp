// Sub-pixel shifts (linear, Fourier phase ramp, 4 x 4 polynomial) and
// polynomial interpolation between pixels (Neville's scheme). The Neville
// work arrays live on the stack of each call, so the routines are reentrant.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Fits.h"
#include "blankPixels.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

// Largest window the polynomial routines take.
constexpr int maxWindow = 16;

// Neville's scheme for the polynomial through (xa[i], ya[i]), i < n, at x.
bool interpolPoly1d(const double *xa, const double *ya, int n, double x, double &y, double &dy) {
    if (n < 1) {
        y = ya[0];
        dy = 0.0;
        return true;
    }
    double c[maxWindow], d[maxWindow];
    for (int i = 0; i < n; ++i) c[i] = d[i] = ya[i];
    // Start index 0: the value starts at ya[0], the first correction is C[0].
    int s = -1;
    y = ya[0];
    dy = 0.0;
    for (int m = 1; m < n; ++m) {
        for (int i = 0; i < n - m; ++i) {
            const double ho = xa[i] - x, hp = xa[i + m] - x;
            const double den = ho - hp;
            if (den == 0.0) {
                tx_output("Error: in function interpol_poly1d()\n");
                return false;
            }
            const double w = (c[i + 1] - d[i]) / den;
            d[i] = hp * w;
            c[i] = ho * w;
        }
        dy = 2 * (s + 1) < n - m ? c[s + 1] : d[s--];
        y += dy;
    }
    return true;
}

// ya is n x n with the first index along x1: each ya[j][*] is interpolated
// over x2a at x2, then the n results over x1a at x1.
bool interpolPoly2d(const double *x1a, const double *x2a, const double ya[][maxWindow], int n,
                    double x1, double x2, double &y, double &dy) {
    double column[maxWindow];
    for (int j = 0; j < n; ++j)
        if (!interpolPoly1d(x2a, ya[j], n, x2, column[j], dy)) return false;
    return interpolPoly1d(x1a, column, n, x1, y, dy);
}

// interpolPoly1d for n = 4 (abscissae 0 .. 3) on `count` independent sets
// of four values v0[e] .. v3[e], each with the same operations in the same
// order (so the same bits), written out straight for the loop over e.
void neville4(const double *v0, const double *v1, const double *v2, const double *v3, txint64 count,
              double x, double *out) {
    double ho[4], hp[4][4], den[4][4];
    for (int i = 0; i < 4; ++i) ho[i] = static_cast<double>(i) - x;
    for (int m = 1; m < 4; ++m)
        for (int i = 0; i + m < 4; ++i) {
            hp[m][i] = static_cast<double>(i + m) - x;
            den[m][i] = ho[i] - hp[m][i];
        }
    for (txint64 e = 0; e < count; ++e) {
        double c0 = v0[e], c1 = v1[e], c2 = v2[e], c3 = v3[e];
        double d0 = c0, d1 = c1, d2 = c2;
        double y = c0, w;
        w = (c1 - d0) / den[1][0], d0 = hp[1][0] * w, c0 = ho[0] * w;
        w = (c2 - d1) / den[1][1], d1 = hp[1][1] * w, c1 = ho[1] * w;
        w = (c3 - d2) / den[1][2], d2 = hp[1][2] * w, c2 = ho[2] * w;
        y += c0;
        w = (c1 - d0) / den[2][0], d0 = hp[2][0] * w, c0 = ho[0] * w;
        w = (c2 - d1) / den[2][1], d1 = hp[2][1] * w, c1 = ho[1] * w;
        y += c0;
        w = (c1 - d0) / den[3][0], c0 = ho[0] * w;
        y += c0;
        out[e] = y;
    }
}

// True when the n x n window around the 0-based (x, y) leaves the image.
bool kernelOutside(int parity, txint64 n1, txint64 n2, int half, txint64 x, txint64 y) {
    if (parity == 1) return x < half || y < half || x >= n1 - half || y >= n2 - half;
    return x < half - 1 || y < half - 1 || x >= n1 - half || y >= n2 - half;
}

// w[k] = h v[k] + g v[k - 1] for s > 0, h v[k] + g v[k + 1] otherwise, the
// neighbour beyond the edge 0; in place over the lines of one axis of every
// plane (axis 1: rows, axis 2: columns, done a row at a time).
// One row of n1 values in place, as lineshiftAll shifts rows.
void lineshiftRow(float *v, txint64 n1, float s) {
    const float g = std::fabs(s), h = 1.0f - g;
    if (s > 0) {
        for (txint64 k = n1 - 1; k >= 1; --k) v[k] = h * v[k] + g * v[k - 1];
        v[0] = h * v[0];
    } else {
        for (txint64 k = 0; k + 1 < n1; ++k) v[k] = h * v[k] + g * v[k + 1];
        v[n1 - 1] = h * v[n1 - 1];
    }
}

void lineshiftAll(Fits &f, float s, int axis) {
    const float g = std::fabs(s), h = 1.0f - g;
    const txint64 n1 = f.naxis[1], n2 = f.axisLength(2);
    const txint64 planes = f.naxis[0] >= 3 ? f.axisLength(3) : 1;
    for (txint64 z = 0; z < planes; ++z) {
        float *p = f.r4data + z * n1 * n2;
        if (axis == 1) {
            for (txint64 y = 0; y < n2; ++y) lineshiftRow(p + y * n1, n1, s);
        } else {
            if (s > 0) {
                for (txint64 y = n2 - 1; y >= 1; --y) {
                    float *v = p + y * n1;
                    const float *u = v - n1;
                    for (txint64 x = 0; x < n1; ++x) v[x] = h * v[x] + g * u[x];
                }
                for (txint64 x = 0; x < n1; ++x) p[x] = h * p[x];
            } else {
                for (txint64 y = 0; y + 1 < n2; ++y) {
                    float *v = p + y * n1;
                    const float *u = v + n1;
                    for (txint64 x = 0; x < n1; ++x) v[x] = h * v[x] + g * u[x];
                }
                float *v = p + (n2 - 1) * n1;
                for (txint64 x = 0; x < n1; ++x) v[x] = h * v[x];
            }
        }
    }
}

// The phase ramp exp(-2 pi i (kx fx / n1 + ky fy / n2)) over one plane of
// complex values (signed frequencies).
void applyPhaseRamp(double *c, txint64 n1, txint64 n2, double fx, double fy) {
    for (txint64 jy = 0; jy < n2; ++jy) {
        const double ky = 2 * jy < n2 ? static_cast<double>(jy) : static_cast<double>(jy - n2);
        for (txint64 jx = 0; jx < n1; ++jx) {
            const double kx = 2 * jx < n1 ? static_cast<double>(jx) : static_cast<double>(jx - n1);
            const double phase = -2.0 * txPI * (kx * fx / static_cast<double>(n1) + ky * fy / static_cast<double>(n2));
            const double cr = std::cos(phase), ci = std::sin(phase);
            double *z = c + 2 * (jx + n1 * jy);
            const double re = z[0], im = z[1];
            z[0] = re * cr - im * ci;
            z[1] = re * ci + im * cr;
        }
    }
}

bool fourierShift(Fits &f, double fx, double fy) {
    if (!f.setType(Fits::R4, 1.0, 0.0)) return false;
    const txint64 n1 = f.naxis[1], n2 = f.axisLength(2);
    if (f.naxis[0] <= 2) {
        if (!f.fft()) return false;
        applyPhaseRamp(f.r8data, n1, n2, fx, fy);
        if (!f.fft()) return false;
        return f /= static_cast<double>(f.elementCount);
    }
    // A cube: every plane with its own 2-D transform.
    const txint64 planes = f.axisLength(3);
    Fits plane;
    if (!plane.create(n1, n2, Fits::R4)) return false;
    for (txint64 z = 0; z < planes; ++z) {
        if (!plane.setType(Fits::R4, 1.0, 0.0)) return false;
        std::copy(f.r4data + z * n1 * n2, f.r4data + (z + 1) * n1 * n2, plane.r4data);
        if (!plane.fft()) return false;
        applyPhaseRamp(plane.r8data, n1, n2, fx, fy);
        if (!plane.fft()) return false;
        if (!(plane /= static_cast<double>(n1 * n2))) return false;
        std::copy(plane.r4data, plane.r4data + n1 * n2, f.r4data + z * n1 * n2);
    }
    return true;
}

// The 4 x 4 (n x n) polynomial shift of every plane; R8.
bool polyshift(Fits &f, double fx, double fy, int n) {
    if (n < 1 || n > maxWindow) return false;
    const int half = n / 2, parity = n % 2;
    // The shift works on reals: the array becomes one, as the result says.
    if (f.bitpix != Fits::R8 && !f.setType(Fits::R8, 1.0, 0.0)) return false;
    const txint64 n1 = f.naxis[1], n2 = f.axisLength(2);
    const txint64 planes = f.naxis[0] >= 3 ? f.axisLength(3) : 1;
    // Repair non-finite interior pixels with the median of their finite
    // neighbours (the centre marked -99.9 and left out).
    for (txint64 z = 0; z < planes; ++z) {
        double *p = f.r8data + z * n1 * n2;
        for (txint64 y = 1; y + 1 < n2; ++y)
            for (txint64 x = 1; x + 1 < n1; ++x) {
                double &v = p[x + n1 * y];
                if (std::isfinite(v)) continue;
                Fits box;
                if (!box.create(3, 3, Fits::R8)) return false;
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i) box.r8data[i + 3 * j] = p[(x - 1 + i) + n1 * (y - 1 + j)];
                box.r8data[4] = -99.9;
                v = box.getMedianIgnoring(-99.9f);
                debugOutput("Nan: %g (x: %d, y: %d)", v, static_cast<int>(x + 1), static_cast<int>(y + 1));
            }
    }
    Fits source;
    if (!source.copy(f)) return false;
    double abscissae[maxWindow];
    for (int i = 0; i < n; ++i) abscissae[i] = i;
    const int o = parity == 0 ? 1 : 0;
    const double x1 = half - o - fx, x2 = half - o - fy;
    if (n == 4) {
        // Each output pixel interpolates four columns of its window along y,
        // then those four values along x. A column's value along y is the
        // same for the four pixels whose windows hold it: made once per row
        // for every column, then combined along x.
        std::vector<double> columns(static_cast<size_t>(n1));
        for (txint64 z = 0; z < planes; ++z) {
            const double *s = source.r8data + z * n1 * n2;
            double *out = f.r8data + z * n1 * n2;
            if (f.naxis[0] == 1) {
                // A spectrum: the four-point polynomial along its one axis.
                if (n1 < 4) {
                    std::fill(out, out + n1, 0.0);
                    continue;
                }
                out[0] = 0.0;
                neville4(s, s + 1, s + 2, s + 3, n1 - 3, x1, out + 1);
                out[n1 - 2] = out[n1 - 1] = 0.0;
                continue;
            }
            for (txint64 y = 0; y < n2; ++y) {
                double *row = out + n1 * y;
                if (y < 1 || y >= n2 - 2 || n1 < 4) {
                    std::fill(row, row + n1, 0.0);
                    continue;
                }
                const double *r = s + n1 * (y - 1);
                neville4(r, r + n1, r + 2 * n1, r + 3 * n1, n1, x2, columns.data());
                const double *c = columns.data();
                row[0] = 0.0;
                neville4(c, c + 1, c + 2, c + 3, n1 - 3, x1, row + 1);
                row[n1 - 2] = row[n1 - 1] = 0.0;
            }
        }
        return true;
    }
    double table[maxWindow][maxWindow];
    for (txint64 z = 0; z < planes; ++z) {
        const double *s = source.r8data + z * n1 * n2;
        double *out = f.r8data + z * n1 * n2;
        for (txint64 y = 0; y < n2; ++y)
            for (txint64 x = 0; x < n1; ++x) {
                if (kernelOutside(parity, n1, n2, half, x, y)) {
                    out[x + n1 * y] = 0.0;
                    continue;
                }
                for (int k = 0; k < n; ++k)
                    for (int m = 0; m < n; ++m)
                        table[k][m] = s[(x - half + o + k) + n1 * (y - half + o + m)];
                double v, dv;
                if (!interpolPoly2d(abscissae, abscissae, table, n, x1, x2, v, dv)) return false;
                out[x + n1 * y] = v;
            }
    }
    return true;
}

} // namespace

bool Fits::lineshift(int line, float s, int axis) {
    if (axis < 1 || axis > naxis[0]) return false;
    const txint64 n1 = naxis[1], n2 = axisLength(2);
    if (line < 1 || line > (axis == 1 ? n2 : axis == 2 ? n1 : axisLength(3))) return false;
    // The shift works on 32-bit reals: the array becomes one.
    if (bitpix != R4 && !setType(R4, 1.0, 0.0)) return false;
    if (axis == 3) return true;
    const float g = std::fabs(s), h = 1.0f - g;
    const txint64 planes = naxis[0] >= 3 ? axisLength(3) : 1;
    for (txint64 z = 0; z < planes; ++z) {
        float *p = r4data + z * n1 * n2;
        if (axis == 1) {
            lineshiftRow(p + (line - 1) * n1, n1, s);
            continue;
        }
        // Column `line`: the same recurrence with a stride of one row.
        float *v = p + (line - 1);
        if (s > 0) {
            for (txint64 k = n2 - 1; k >= 1; --k) v[k * n1] = h * v[k * n1] + g * v[(k - 1) * n1];
            v[0] = h * v[0];
        } else {
            for (txint64 k = 0; k + 1 < n2; ++k) v[k * n1] = h * v[k * n1] + g * v[(k + 1) * n1];
            v[(n2 - 1) * n1] = h * v[(n2 - 1) * n1];
        }
    }
    return true;
}

bool Fits::shift(float dx, float dy, int method) {
    if (static_cast<unsigned>(method) > 15u) return false;
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) >= 2147483647.0f ||
        std::fabs(dy) >= 2147483647.0f) {
        tx_named("shift", "invalid shift\n");
        return false;
    }
    float fx = dx, fy = dy;
    txint64 c = 0, d = 0;
    if (std::fabs(dx) > 0.5f) {
        c = static_cast<txint64>(std::nearbyint(dx));
        fx = dx - static_cast<float>(c);
    }
    if (std::fabs(dy) > 0.5f) {
        d = static_cast<txint64>(std::nearbyint(dy));
        fy = dy - static_cast<float>(d);
    }
    // The fraction first, on all the pixels there are, so that the pixels
    // next to the edge the whole-pixel shift then moves away from are
    // interpolated from their real neighbours rather than from the zero fill.
    //
    // Blank (NaN) pixels are missing values: the fraction is interpolated
    // over the image with its blanks filled from their finite neighbours,
    // and the blank pixels are NaN again afterwards (a shift by at most half
    // a pixel keeps every output pixel's nearest source on the pixel
    // itself); the whole-pixel part then moves them with the data.
    bool fraction = true;
    const blank::Holes holes =
        method == 0 || method == 1 || method == 3 ? blank::fill(*this) : blank::Holes();
    switch (method) {
    case 0:
        if (!setType(R4, 1.0, 0.0)) return false;
        if (elementCount > 0) {
            lineshiftAll(*this, fx, 1);
            if (naxis[0] >= 2) lineshiftAll(*this, fy, 2);
        }
        break;
    case 1:
        if (elementCount > 0 && !fourierShift(*this, fx, fy)) return false;
        break;
    case 3:
        if (!polyshift(*this, fx, fy, 4)) return false;
        break;
    default:
        // The whole-pixel part only.
        fraction = false;
        break;
    }
    holes.restore(*this);
    if ((c != 0 || d != 0) && !shiftPixels(c, d, ShiftZeroFill)) return false;
    if (fraction && hasWcs()) {
        setFloatKey("CRPIX1", getCRPIX(1) + fx);
        setFloatKey("CRPIX2", getCRPIX(2) + fy);
    }
    return true;
}

double Fits::interpolate(double x, double y, int n) const {
    if (n < 1 || n > maxWindow) return 0.0;
    const txint64 n1 = naxis[1], n2 = axisLength(2);
    if (x == std::floor(x) && y == std::floor(y)) {
        if (x < 1 || y < 1 || x > static_cast<double>(n1) || y > static_cast<double>(n2)) return 0.0;
        return valueAt(static_cast<txint64>(x) - 1 + n1 * (static_cast<txint64>(y) - 1));
    }
    if (!(std::fabs(x) < 1e15 && std::fabs(y) < 1e15)) return 0.0;
    txint64 e = static_cast<txint64>(std::trunc(x)), b = static_cast<txint64>(std::trunc(y));
    double f = x - static_cast<double>(e), t = y - static_cast<double>(b);
    const int h = n / 2;
    if (n % 2 == 0) {
        if (f >= 0.0 && f <= 0.5)
            --e;
        else
            f -= 1.0;
        if (t >= 0.0 && t <= 0.5)
            --b;
        else
            t -= 1.0;
    }
    if (kernelOutside(n % 2, n1, n2, h, e - 1, b - 1)) return 0.0;
    const txint64 x0 = n % 2 == 0 ? e - h + 1 : e - h, y0 = n % 2 == 0 ? b - h + 1 : b - h;
    double table[maxWindow][maxWindow];
    for (int k = 0; k < n; ++k)
        for (int m = 0; m < n; ++m) {
            const txint64 px = x0 + k, py = y0 + m;
            table[k][m] = px >= 1 && py >= 1 && px <= n1 && py <= n2
                              ? valueAt(px - 1 + n1 * (py - 1))
                              : 0.0;
        }
    // Blank (NaN) pixels in the window are missing values: the polynomial
    // runs through the window with them filled from their finite
    // neighbours, unless the pixel nearest to the point is blank itself.
    bool blankWindow = false;
    for (int k = 0; k < n; ++k)
        for (int m = 0; m < n; ++m) blankWindow |= table[k][m] != table[k][m];
    if (blankWindow) {
        const txint64 nx = static_cast<txint64>(std::floor(x + 0.5)),
                      ny = static_cast<txint64>(std::floor(y + 0.5));
        const double nearest =
            nx >= 1 && ny >= 1 && nx <= n1 && ny <= n2 ? valueAt(nx - 1 + n1 * (ny - 1)) : 0.0;
        if (nearest != nearest) return nearest;
        std::vector<double> window(static_cast<size_t>(n * n));
        for (int k = 0; k < n; ++k)
            for (int m = 0; m < n; ++m) window[static_cast<size_t>(k * n + m)] = table[k][m];
        blank::fillValues(window.data(), n, n, 1);
        for (int k = 0; k < n; ++k)
            for (int m = 0; m < n; ++m) table[k][m] = window[static_cast<size_t>(k * n + m)];
    }
    double abscissae[maxWindow];
    for (int i = 0; i < n; ++i) abscissae[i] = i;
    double v, dv;
    if (!interpolPoly2d(abscissae, abscissae, table, n, f + h, t + h, v, dv)) return 0.0;
    return v;
}
