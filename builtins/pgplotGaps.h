#pragma once
// PGPLOT routines that giza ships empty, incomplete or wrong, written on
// giza's primitives with PGPLOT's documented behaviour. Same arguments as
// the cpgplot.h routines of the same name without the "zz" prefix.

void zzpgconb(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, const float *c,
              int nc, const float *tr, float blank);
void zzpgconf(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, float c1,
              float c2, const float *tr);
void zzpgconl(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, float c,
              const float *tr, const char *label, int intval, int minint);
void zzpghi2d(const float *data, int nxv, int nyv, int ix1, int ix2, int iy1, int iy2,
              const float *x, int ioff, float bias, bool center, float *ylims);
void zzpgpnts(int n, const float *x, const float *y, const int *symbol, int ns);
// The image transfer function: 0 linear, 1 logarithmic, 2 square root.
void zzpgsitf(int itf);
void zzpgqitf(int *itf);
void zzpggray(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, float fg,
              float bg, const float *tr);
void zzpgimag(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, float a1,
              float a2, const float *tr);
void zzpgscrl(float dx, float dy);
void zzpgscrn(int ci, const char *name, int *ier);
void zzpglen(int units, const char *string, float *xl, float *yl);
// PGDRAW and PGLINE leave the pen at the last point drawn (giza forgets
// it), so that PGQPOS reports it.
void zzpgdraw(float x, float y);
void zzpgline(int n, const float *x, const float *y);
// PGQVP, PGQVSZ, PGQCS in inches, millimetres and device pixels (units 1 to
// 3) with y measured upwards from the bottom of the view surface, as in
// normalised device coordinates; other units as giza answers them.
void zzpgqvp(int units, float *x1, float *x2, float *y1, float *y2);
void zzpgqvsz(int units, float *x1, float *x2, float *y1, float *y2);
void zzpgqcs(int units, float *xch, float *ych);
// PGSHLS with PGPLOT's hue circle: 0 blue, 120 red, 240 green.
void zzpgshls(int ci, float ch, float cl, float cs);
// PGPLOT's default colours of indices 2 to 15, given to a newly opened
// device (indices 0 and 1, background and foreground, stay as the device
// has them).
void zzpgdefaultcolours();
void zzpgetxt();
