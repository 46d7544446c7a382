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

void zzpggray(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, float fg,
              float bg, const float *tr) {
    cpggray(a, idim, jdim, i1, i2, j1, j2, fg, bg, tr);
}

void zzpgimag(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, float a1,
              float a2, const float *tr) {
    cpgimag(a, idim, jdim, i1, i2, j1, j2, a1, a2, tr);
}

void zzpgscrl(float dx, float dy) { cpgscrl(dx, dy); }
void zzpgscrn(int ci, const char *name, int *ier) { cpgscrn(ci, name, ier); }
void zzpglen(int units, const char *string, float *xl, float *yl) { cpglen(units, string, xl, yl); }
void zzpgetxt() {}
