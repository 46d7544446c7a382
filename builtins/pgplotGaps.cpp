// PGPLOT routines that giza leaves empty or gets wrong, on giza's
// primitives.
#include "pgplotGaps.h"

#include <cpgplot.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
int transferFunction = 0;
} // namespace

void zzpgconb(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, const float *c,
              int nc, const float *tr, float blank) {
    cpgconb(a, idim, jdim, i1, i2, j1, j2, c, nc, tr, blank);
}

void zzpgconf(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, float c1,
              float c2, const float *tr) {
    cpgconf(a, idim, jdim, i1, i2, j1, j2, c1, c2, tr);
}

void zzpgconl(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, float c,
              const float *tr, const char *label, int intval, int minint) {
    cpgconl(a, idim, jdim, i1, i2, j1, j2, c, tr, label, intval, minint);
}

void zzpghi2d(const float *data, int nxv, int nyv, int ix1, int ix2, int iy1, int iy2,
              const float *x, int ioff, float bias, bool center, float *ylims) {
    cpghi2d(data, nxv, nyv, ix1, ix2, iy1, iy2, x, ioff, bias, center, ylims);
}

void zzpgpnts(int n, const float *x, const float *y, const int *symbol, int ns) {
    if (ns < 1) return;
    for (int i = 0; i < n; ++i) cpgpt1(x[i], y[i], symbol[std::min(i, ns - 1)]);
}

void zzpgsitf(int itf) { transferFunction = itf >= 0 && itf <= 2 ? itf : 0; }
void zzpgqitf(int *itf) { *itf = transferFunction; }

namespace {

// PGPLOT's transfer functions of the normalised value t in 0..1.
float transfer(float t) {
    if (transferFunction == 1) return std::log(1.0f + 65000.0f * t) / std::log(65001.0f);
    if (transferFunction == 2) return std::sqrt(t);
    return t;
}

// The sub-range of an image as normalised values through the transfer
// function: 0 at `from`, 1 at `to` (NaN kept).
std::vector<float> normalised(const float *a, int idim, int jdim, float from, float to) {
    std::vector<float> out(static_cast<size_t>(idim) * static_cast<size_t>(jdim));
    const float scale = 1.0f / (to - from);
    for (size_t i = 0; i < out.size(); ++i) {
        const float v = a[i];
        if (std::isnan(v)) {
            out[i] = v;
            continue;
        }
        const float t = std::min(1.0f, std::max(0.0f, (v - from) * scale));
        out[i] = transfer(t);
    }
    return out;
}

} // namespace

// giza's grey scale is right only while the foreground value lies below the
// background value, and knows no transfer function: values are normalised
// (0 foreground, 1 background) whenever either matters.
void zzpggray(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, float fg,
              float bg, const float *tr) {
    if (fg == bg || (transferFunction == 0 && fg < bg)) {
        cpggray(a, idim, jdim, i1, i2, j1, j2, fg, bg, tr);
        return;
    }
    std::vector<float> t = normalised(a, idim, jdim, bg, fg);
    for (float &v : t) v = 1.0f - v;
    cpggray(t.data(), idim, jdim, i1, i2, j1, j2, 0.0f, 1.0f, tr);
}

void zzpgimag(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, float a1,
              float a2, const float *tr) {
    if (a1 == a2 || (transferFunction == 0 && a1 < a2)) {
        cpgimag(a, idim, jdim, i1, i2, j1, j2, a1, a2, tr);
        return;
    }
    std::vector<float> t = normalised(a, idim, jdim, a1, a2);
    cpgimag(t.data(), idim, jdim, i1, i2, j1, j2, 0.0f, 1.0f, tr);
}

void zzpgscrl(float dx, float dy) { cpgscrl(dx, dy); }
void zzpgscrn(int ci, const char *name, int *ier) { cpgscrn(ci, name, ier); }
void zzpglen(int units, const char *string, float *xl, float *yl) { cpglen(units, string, xl, yl); }
void zzpgetxt() {}
