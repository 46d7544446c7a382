// Positions, peaks, centroids and profiles of Fits arrays.
//
// The searches are defined by a scan with x in the outer loop, y inner and
// z innermost, where only a strictly better value replaces the best. Here
// they run in storage order (x fastest) for speed and settle ties by
// position instead, which picks the same element: the smallest x, then y,
// then z among equal values.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "Fits.h"
#include "davave_thread.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

// Calls f(index, value) for the elements begin .. end - 1 in storage order,
// the value read as valueAt reads it; the element type is dispatched once.
template <typename F> void visitValues(const Fits &a, txint64 begin, txint64 end, F &&f) {
    const double s = a.bscale, z = a.bzero;
    switch (a.bitpix) {
    case Fits::I1:
        for (txint64 i = begin; i < end; ++i) f(i, a.i1data[i] * s + z);
        break;
    case Fits::I2:
        for (txint64 i = begin; i < end; ++i) f(i, a.i2data[i] * s + z);
        break;
    case Fits::I4:
        for (txint64 i = begin; i < end; ++i) f(i, a.i4data[i] * s + z);
        break;
    case Fits::R4:
        for (txint64 i = begin; i < end; ++i) f(i, static_cast<double>(a.r4data[i]));
        break;
    case Fits::R8:
        for (txint64 i = begin; i < end; ++i) f(i, a.r8data[i]);
        break;
    case Fits::C16:
        for (txint64 i = begin; i < end; ++i) f(i, a.cdata[i].abs());
        break;
    }
}

// 1-based position of a linear index.
struct Position {
    txint64 x, y, z;
};

Position positionOf(const Fits &a, txint64 index) {
    const txint64 n1 = a.axisLength(1), n2 = a.axisLength(2);
    return {index % n1 + 1, (index / n1) % n2 + 1, index / (n1 * n2) + 1};
}

// True when element `candidate` comes before element `best` in the x-outer,
// y-inner, z-innermost order, i.e. wins a tie.
bool winsTie(const Fits &a, txint64 candidate, txint64 best) {
    Position c = positionOf(a, candidate), b = positionOf(a, best);
    if (c.x != b.x) return c.x < b.x;
    if (c.y != b.y) return c.y < b.y;
    return c.z < b.z;
}

// Number of elements searched: the first plane, or all of them.
txint64 searchedCount(const Fits &a, bool allPlanes) {
    if (allPlanes) return a.elementCount;
    txint64 plane = a.axisLength(1) * a.axisLength(2);
    return plane < a.elementCount ? plane : a.elementCount;
}

// Largest finite value of p[0 .. n - 1]; -inf when none is finite. Eight
// running maxima keep the loop free of a dependency chain.
template <typename T> T finiteMax(const T *p, txint64 n) {
    const T limit = std::numeric_limits<T>::max(), none = -std::numeric_limits<T>::infinity();
    T m[8] = {none, none, none, none, none, none, none, none};
    txint64 i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k) {
            const T v = p[i + k];
            const T w = v <= limit ? v : none;
            m[k] = w > m[k] ? w : m[k];
        }
    T r = none;
    for (int k = 0; k < 8; ++k) r = m[k] > r ? m[k] : r;
    for (; i < n; ++i)
        if (p[i] <= limit && p[i] > r) r = p[i];
    return r;
}

// Index of the first of the first `count` elements whose value passes the
// test, its value in `value`; -1 when none does.
template <typename P>
txint64 firstIndexWhere(const Fits &a, txint64 count, P &&test, double &value) {
    for (txint64 i = 0; i < count; ++i) {
        value = a.valueAt(i);
        if (test(value)) return i;
    }
    return -1;
}

void writePosition(const Fits &a, txint64 index, int *x, int *y, int *z) {
    Position p = index >= 0 ? positionOf(a, index) : Position{1, 1, 1};
    if (x) *x = static_cast<int>(p.x);
    if (y) *y = static_cast<int>(p.y);
    if (z) *z = static_cast<int>(p.z);
}

bool insideImage(const Fits &a, txint64 x, txint64 y) {
    return x >= 1 && y >= 1 && x <= a.axisLength(1) && y <= a.axisLength(2);
}

// Value of pixel (x, y) of the first plane (1-based); the caller tests
// that it lies inside.
double pixelValue(const Fits &a, txint64 x, txint64 y) {
    return a.valueAt((x - 1) + a.axisLength(1) * (y - 1));
}

// The running-best rule of the peak searches: strictly greater, and a NaN
// start gives way to the first value that is not NaN.
bool replacesBest(double value, double best) {
    return value > best || (std::isnan(best) && !std::isnan(value));
}

} // namespace

// ---- Shared mask tests ---------------------------------------------------------

void Fits::modelRotation(float angle, float &c, float &s) {
    const double theta = static_cast<double>(angle) * 3.141592653589793 / 180.0;
    c = static_cast<float>(std::cos(theta));
    s = static_cast<float>(std::sin(theta));
}

bool Fits::circleContains(float dx, float dy, float radius) {
    const float d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    return d <= radius;
}

Fits::EllipseForm::EllipseForm(float radius1, float radius2, float angle) {
    modelRotation(angle, c, s);
    const float r2 = radius2 >= 0.0f ? radius2 : radius1;
    a1 = gaussCoefficient(2.0f * radius1);
    a2 = gaussCoefficient(2.0f * r2);
    q1 = static_cast<double>(radius1) * static_cast<double>(radius1);
    q2 = static_cast<double>(r2) * static_cast<double>(r2);
}

// ---- Bounding box and extreme positions ----------------------------------------

void Fits::limits(int *x1, int *x2, int *y1, int *y2, int *z1, int *z2) const {
    const txint64 n1 = axisLength(1), n2 = axisLength(2), n3 = axisLength(3);
    txint64 lx = 0, hx = 0, ly = 0, hy = 0, lz = 0, hz = 0;
    bool any = false;
    if (elementCount > 0 && n1 > 0) {
        const txint64 rows = elementCount / n1;
        for (txint64 row = 0; row < rows; ++row) {
            const txint64 start = row * n1;
            // First and last non-zero element of the row (NaN is not 0).
            txint64 first = -1, last = -1;
            visitValues(*this, start, start + n1, [&](txint64 i, double v) {
                if (v != 0.0) {
                    if (first < 0) first = i - start;
                    last = i - start;
                }
            });
            if (first < 0) continue;
            const txint64 y = row % n2 + 1, z = row / n2 + 1;
            if (!any) {
                lx = first + 1;
                hx = last + 1;
                ly = hy = y;
                lz = hz = z;
                any = true;
                continue;
            }
            if (first + 1 < lx) lx = first + 1;
            if (last + 1 > hx) hx = last + 1;
            if (y < ly) ly = y;
            if (y > hy) hy = y;
            if (z < lz) lz = z;
            if (z > hz) hz = z;
        }
    }
    if (!any) {
        lx = ly = lz = 1;
        hx = n1;
        hy = n2;
        hz = n3;
    }
    if (x1) *x1 = static_cast<int>(lx);
    if (x2) *x2 = static_cast<int>(hx);
    if (y1) *y1 = static_cast<int>(ly);
    if (y2) *y2 = static_cast<int>(hy);
    if (z1) *z1 = static_cast<int>(lz);
    if (z2) *z2 = static_cast<int>(hz);
}

double Fits::getMaxPos(int *x, int *y, int *z) const {
    const txint64 count = searchedCount(*this, z != nullptr);
    double best = 0.0;
    // Start at the first finite element; only finite values compete.
    txint64 bestIndex = firstIndexWhere(
        *this, count, [](double v) { return std::isfinite(v); }, best);
    auto scan = [&](txint64 begin, txint64 end) {
        visitValues(*this, begin, end, [&](txint64 k, double v) {
            if (v >= best && v <= DBL_MAX && (v > best || winsTie(*this, k, bestIndex))) {
                best = v;
                bestIndex = k;
            }
        });
    };
    if (bestIndex >= 0) {
        // Real data: blocks whose largest finite value stays below the best
        // are passed over after a quick look.
        const txint64 block = 2048;
        for (txint64 b = bestIndex + 1; b < count; b += block) {
            const txint64 e = std::min(count, b + block);
            if (bitpix == R4 && finiteMax(r4data + b, e - b) < best) continue;
            if (bitpix == R8 && finiteMax(r8data + b, e - b) < best) continue;
            scan(b, e);
        }
    }
    writePosition(*this, bestIndex, x, y, z);
    return bestIndex >= 0 ? best : 0.0;
}

void Fits::getMinPos(int *x, int *y, int *z) const {
    const txint64 count = searchedCount(*this, z != nullptr);
    double best = 0.0;
    // Start at the first finite element; only finite values compete, as for
    // the maximum, so that the position is that of the minimum the
    // statistics give (a -inf or NaN element is no minimum).
    txint64 bestIndex = firstIndexWhere(
        *this, count, [](double v) { return std::isfinite(v); }, best);
    if (bestIndex >= 0) {
        visitValues(*this, bestIndex + 1, count, [&](txint64 k, double v) {
            if (v <= best && v >= -DBL_MAX && (v < best || winsTie(*this, k, bestIndex))) {
                best = v;
                bestIndex = k;
            }
        });
    }
    writePosition(*this, bestIndex, x, y, z);
}

void Fits::getMaxPosMasked(int *x, int *y, const Fits &mask) const {
    const txint64 n1 = axisLength(1), n2 = axisLength(2);
    txint64 bx = 1, by = 1;
    double best = 0.0;
    bool found = false;
    if (elementCount > 0) {
        for (txint64 px = 1; px <= n1; ++px)
            for (txint64 py = 1; py <= n2; ++py) {
                const txint64 index = (px - 1) + n1 * (py - 1);
                const double m = mask.valueAt(index);
                if (m == 0.0) continue; // a NaN mask value counts
                const double q = m * valueAt(index);
                if (!found || replacesBest(q, best)) {
                    best = q;
                    bx = px;
                    by = py;
                    found = true;
                }
            }
    }
    if (x) *x = static_cast<int>(bx);
    if (y) *y = static_cast<int>(by);
}

void Fits::findLocalMax(int &x, int &y, int r) const {
    if (elementCount <= 0) return;
    const txint64 cx = x, cy = y;
    double best = insideImage(*this, cx, cy) ? pixelValue(*this, cx, cy) : valueAt(0);
    const txint64 xa = std::max<txint64>(1, cx - r), xb = std::min<txint64>(axisLength(1), cx + r);
    const txint64 ya = std::max<txint64>(1, cy - r), yb = std::min<txint64>(axisLength(2), cy + r);
    for (txint64 px = xa; px <= xb; ++px)
        for (txint64 py = ya; py <= yb; ++py) {
            const double v = pixelValue(*this, px, py);
            if (replacesBest(v, best)) {
                best = v;
                x = static_cast<int>(px);
                y = static_cast<int>(py);
            }
        }
}

// ---- Centroids -----------------------------------------------------------------

void Fits::centroid(double *x, double *y, double *z) const {
    const txint64 n1 = axisLength(1), n2 = axisLength(2);
    const txint64 count = searchedCount(*this, z != nullptr);
    double S = 0.0, Sx = 0.0, Sy = 0.0, Sz = 0.0;
    if (count > 0) {
        const txint64 rows = count / n1;
        for (txint64 row = 0; row < rows; ++row) {
            const double py = static_cast<double>(row % n2 + 1);
            const double pz = static_cast<double>(row / n2 + 1);
            const txint64 start = row * n1;
            visitValues(*this, start, start + n1, [&](txint64 i, double v) {
                if (v > 0.0) {
                    S += v;
                    Sx += static_cast<double>(i - start + 1) * v;
                    Sy += py * v;
                    Sz += pz * v;
                }
            });
        }
    }
    const bool none = S == 0.0;
    if (x) *x = none ? 0.0 : Sx / S;
    if (y) *y = none ? 0.0 : Sy / S;
    if (z) *z = none ? 0.0 : Sz / S;
}

bool centroids(const Fits &image, Fits &result, const Fits &positions, int r) {
    if (positions.naxis[0] < 1 || positions.naxis[1] != 2 || positions.axisLength(2) < 1 ||
        image.naxis[0] != 2)
        return false;
    if (r < 0 || r > 100000) {
        tx_output("centroids: invalid radius %i\n", r);
        return false;
    }
    if (!result.copy(positions) || !result.setType(Fits::R4)) return false;
    const int w = 2 * r + 1;
    Fits box;
    if (!box.create(w, w, Fits::R4)) return false;
    // The circular aperture, as Fits::circle(w, w, r + 1, r + 1, r) makes it.
    std::vector<uint8_t> mask(static_cast<size_t>(w) * w);
    for (int j = 0; j < w; ++j)
        for (int i = 0; i < w; ++i)
            mask[static_cast<size_t>(j) * w + i] = Fits::circleContains(
                static_cast<float>(i + 1) - static_cast<float>(r + 1),
                static_cast<float>(j + 1) - static_cast<float>(r + 1), static_cast<float>(r));

    const txint64 rows = positions.axisLength(2);
    for (txint64 row = 1; row <= rows; ++row) {
        const double px = positions.valueAt(positions.pixelIndex1(1, row, 1));
        const double py = positions.valueAt(positions.pixelIndex1(2, row, 1));
        const txint64 bx = nint(px), by = nint(py);
        for (int l = 0; l < w; ++l)
            for (int k = 0; k < w; ++k) {
                const txint64 ix = bx - r + k, iy = by - r + l;
                const float v = insideImage(image, ix, iy)
                                    ? static_cast<float>(pixelValue(image, ix, iy))
                                    : 0.0f;
                const size_t at = static_cast<size_t>(l) * w + k;
                box.r4data[at] = v * static_cast<float>(mask[at]);
            }
        double cx, cy;
        box.centroid(&cx, &cy);
        // No positive pixel in the box: the listed position stays.
        if (cx == 0.0 && cy == 0.0) continue;
        // The box is centred on the pixel nearest to the listed position, so
        // the centroid's offset from the box centre counts from that pixel
        // (a listed 13.4 is the box of pixel 13, not a box 0.4 further on).
        const float fr = static_cast<float>(r);
        result.setValue(static_cast<float>(bx) + static_cast<float>(cx) - fr - 1.0f, 1, static_cast<int>(row), 1);
        result.setValue(static_cast<float>(by) + static_cast<float>(cy) - fr - 1.0f, 2, static_cast<int>(row), 1);
    }
    return true;
}

// ---- Peaks of listed positions and widths -----------------------------------

bool Fits::maxima(Fits &list, int r, int shape, double /*factor*/) const {
    const txint64 rows = list.axisLength(2);
    const bool hasY = list.axisLength(1) >= 2;
    const float r2 = static_cast<float>(r) * static_cast<float>(r);
    for (txint64 row = 1; row <= rows; ++row) {
        const double lx = list.valueAt(list.pixelIndex1(1, row, 1));
        const double ly = hasY ? list.valueAt(list.pixelIndex1(2, row, 1)) : 0.0;
        const txint64 c = truncToInt64(lx + 0.5), v = truncToInt64(ly + 0.5);
        txint64 bx = c, by = v;
        if (elementCount > 0 && insideImage(*this, c, v)) {
            double best = pixelValue(*this, c, v);
            const txint64 xa = std::max<txint64>(1, c - r), xb = std::min(axisLength(1), c + r);
            const txint64 ya = std::max<txint64>(1, v - r), yb = std::min(axisLength(2), v + r);
            for (txint64 px = xa; px <= xb; ++px)
                for (txint64 py = ya; py <= yb; ++py) {
                    if (shape == 0) {
                        const float dx = static_cast<float>(px - c),
                                    dy = static_cast<float>(py - v);
                        if (dx * dx + dy * dy > r2) continue;
                    }
                    const double value = pixelValue(*this, px, py);
                    if (replacesBest(value, best)) {
                        best = value;
                        bx = px;
                        by = py;
                    }
                }
        }
        list.setValue(static_cast<double>(bx), 1, static_cast<int>(row), 1);
        list.setValue(static_cast<double>(by), 2, static_cast<int>(row), 1);
    }
    return true;
}

double Fits::fwhm(int x, int y, int r) const {
    double S = 0.0, Q = 0.0;
    if (elementCount > 0) {
        const txint64 xa = std::max<txint64>(1, static_cast<txint64>(x) - r);
        const txint64 xb = std::min<txint64>(axisLength(1), static_cast<txint64>(x) + r);
        const txint64 ya = std::max<txint64>(1, static_cast<txint64>(y) - r);
        const txint64 yb = std::min<txint64>(axisLength(2), static_cast<txint64>(y) + r);
        // A blank (NaN) pixel is missing: it takes no part.
        for (txint64 py = ya; py <= yb; ++py)
            for (txint64 px = xa; px <= xb; ++px) {
                const double v = pixelValue(*this, px, py);
                if (v != v) continue;
                const double dx = static_cast<double>(px - x), dy = static_cast<double>(py - y);
                S += v;
                Q += v * (dx * dx + dy * dy);
            }
    }
    return 1.6651092 * std::sqrt(std::fabs(Q / S));
}

// ---- Profiles ------------------------------------------------------------------

bool Fits::radialPlotPoints(Fits &result, int x, int y, int r, int s) const {
    if (r < 0) {
        tx_named("radialPlotPoints", "negative radius\n");
        return false;
    }
    const txint64 w = 2 * static_cast<txint64>(r) + 1;
    // The square in a double: near r = 2^31 it has no room in 64 bits.
    if (static_cast<double>(w) * static_cast<double>(w) > INT_MAX) {
        tx_named("radialPlotPoints", "radius too large\n");
        return false;
    }
    if (!result.create(2, w * w, R4)) return false;
    if (s > 0) findLocalMax(x, y, s);
    int row = 0;
    for (txint64 px = static_cast<txint64>(x) - r; px <= static_cast<txint64>(x) + r; ++px)
        for (txint64 py = static_cast<txint64>(y) - r; py <= static_cast<txint64>(y) + r; ++py) {
            ++row;
            const double dx = static_cast<double>(px - x), dy = static_cast<double>(py - y);
            const double v =
                elementCount > 0 && insideImage(*this, px, py) ? pixelValue(*this, px, py) : 0.0;
            result.setValue(std::sqrt(dx * dx + dy * dy), 1, row, 1);
            result.setValue(v, 2, row, 1);
        }
    return true;
}

bool radialProfile(const Fits &image, Fits &result, int x, int y) {
    const txint64 n1 = image.axisLength(1), n2 = image.axisLength(2);
    const txint64 N = std::max(n1, n2);
    Fits counts;
    if (!result.create(N + 2, 1, Fits::R8) || !counts.create(N + 2, 1, Fits::I4)) return false;
    double *sum = result.r8data;
    int32_t *count = counts.i4data;
    if (image.elementCount > 0) {
        sum[0] = insideImage(image, x, y) ? pixelValue(image, x, y) : image.valueAt(0);
        count[0] = 1;
        // One pass: the pixel at single-precision distance d joins ring
        // i with i - 1 < d <= i, that is i = ceil(d). A blank (NaN) pixel
        // is missing: a ring is the mean of its finite pixels, NaN when it
        // has none.
        const txint64 plane = n1 * n2;
        for (txint64 row = 0; row < plane / n1; ++row) {
            const float dy = static_cast<float>(row + 1 - y);
            const float dy2 = dy * dy;
            const txint64 start = row * n1;
            visitValues(image, start, start + n1, [&](txint64 i, double v) {
                if (v != v) return;
                const float dx = static_cast<float>(i - start + 1 - x);
                const float d = std::sqrt(dx * dx + dy2);
                if (!(d > 0.0f)) return;
                const float ring = std::ceil(d);
                if (ring > static_cast<float>(N)) return;
                const txint64 k = static_cast<txint64>(ring);
                sum[k] += v;
                ++count[k];
            });
        }
    }
    // Empty bins divide 0 by 0.
    for (txint64 k = 0; k < N + 2; ++k) sum[k] /= static_cast<double>(count[k]);
    result.setFloatKey("CRPIX1", 0.0);
    result.setFloatKey("CRVAL1", 0.0);
    result.setFloatKey("CDELT1",
                       (std::fabs(image.getCDELT(1)) + std::fabs(image.getCDELT(2))) / 2.0);
    return true;
}

bool ellipticalProfile(const Fits &image, Fits &result, int x, int y, double angle, double ratio,
                       double step) {
    const txint64 n1 = image.axisLength(1), n2 = image.axisLength(2);
    const txint64 N = std::max(n1, n2);
    if (!(step > 0.0) || static_cast<double>(N) / step > 1e8) {
        tx_output("ellipticalProfile: invalid step %g\n", step);
        return false;
    }
    // Rings k = 1 .. K have an inner radius k * step below N.
    txint64 K = 0;
    while (static_cast<double>(K + 1) * step < static_cast<double>(N)) ++K;
    const txint64 bins = std::max(N + 2, K + 1);
    if (!result.create(bins, 1, Fits::R8)) return false;
    notifyProgress(static_cast<int>(-N), "elliptical profile...");

    // The ellipse tests of bin 0 and of the inner and outer edge of each
    // ring, as Fits::ellipse makes its masks (index 0 unused).
    const float fa = static_cast<float>(angle);
    const Fits::EllipseForm first(static_cast<float>(step), static_cast<float>(step / ratio), fa);
    std::vector<Fits::EllipseForm> inner, outer;
    inner.reserve(K + 1);
    outer.reserve(K + 1);
    inner.push_back(first);
    outer.push_back(first);
    for (txint64 k = 1; k <= K; ++k) {
        const double g = static_cast<double>(k) * step, h = g + step;
        inner.emplace_back(static_cast<float>(g), static_cast<float>(g / ratio), fa);
        outer.emplace_back(static_cast<float>(h), static_cast<float>(h / ratio), fa);
    }
    std::vector<txint64> count(bins, 0);
    // Blank (NaN) pixels are missing: a ring is the mean of its finite
    // pixels; one whose pixels are all blank is NaN (one without pixels 0).
    std::vector<unsigned char> blankOnly(bins, 0);
    double *sum = result.r8data;

    // One pass over the first plane. A test passes more often as the radius
    // grows, so the rings that hold a pixel are those from the first whose
    // outer ellipse holds it up to the one before the first whose inner
    // ellipse holds it; the start is estimated from the pixel's elliptical
    // radius in units of the step.
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float c = first.c, s = first.s;
    if (image.elementCount > 0) {
        for (txint64 row = 0; row < n2; ++row) {
            const float dy = static_cast<float>(row + 1) - fy;
            const txint64 start = row * n1;
            visitValues(image, start, start + n1, [&](txint64 i, double v) {
                const float dx = static_cast<float>(i - start + 1) - fx;
                const float u = c * dx + s * dy, w = c * dy - s * dx;
                const float uu = u * u, vv = w * w;
                const bool blank = v != v;
                if (first.containsSquares(uu, vv)) {
                    if (blank) {
                        blankOnly[0] = 1;
                    } else {
                        sum[0] += v;
                        ++count[0];
                    }
                }
                if (K < 1) return;
                const double units = std::sqrt(
                    -(static_cast<double>(first.a1) * uu + static_cast<double>(first.a2) * vv) /
                    0.6931471805599453);
                txint64 k = 1;
                if (units >= 2.0 && units < static_cast<double>(K + 1))
                    k = static_cast<txint64>(units) - 1;
                else if (units >= static_cast<double>(K + 1))
                    k = K;
                if (outer[k].containsSquares(uu, vv)) {
                    while (k > 1 && outer[k - 1].containsSquares(uu, vv)) --k;
                } else {
                    do ++k;
                    while (k <= K && !outer[k].containsSquares(uu, vv));
                    if (k > K) return;
                }
                for (; k <= K && !inner[k].containsSquares(uu, vv); ++k) {
                    if (blank) {
                        blankOnly[k] = 1;
                        continue;
                    }
                    sum[k] += v;
                    ++count[k];
                }
            });
        }
    }

    // Finish the bins ring by ring, reporting progress; an interrupt stops
    // after the ring in progress.
    const auto mean = [&](txint64 k) {
        return count[k] ? sum[k] / static_cast<double>(count[k])
                        : (blankOnly[k] ? std::numeric_limits<double>::quiet_NaN() : 0.0);
    };
    sum[0] = mean(0);
    txint64 filled = 1;
    for (txint64 k = 1; k <= K; ++k) {
        notifyProgress(static_cast<int>(static_cast<double>(k) * step), "elliptical profile...");
        sum[k] = mean(k);
        filled = k + 1;
        if (operationInterruptFlag.load() != 0) break;
    }
    notifyProgress(0, "");
    return result.reshape(filled, 1);
}
