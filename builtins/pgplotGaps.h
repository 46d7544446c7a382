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
// The pen of PGMOVE, PGDRAW and PGLINE is kept here, per device: giza
// forgets it after drawing, and a pen moved in giza ahead of time opens a
// path that the next fill on PostScript would start from. PGMOVE only
// records the position; PGDRAW draws from the recorded one; PGLINE leaves
// the pen at its last point; PGQPOS reports the pen (giza's own answer
// until one of these has run on the device).
void zzpgmove(float x, float y);
void zzpgdraw(float x, float y);
void zzpgline(int n, const float *x, const float *y);
void zzpgqpos(float *x, float *y);
// PGAXIS and PGTICK as PGPLOT documents them: the axis line (PGAXIS
// only), major and minor ticks to the left and right of the axis (as seen
// from the first end point to the second) in character heights, and
// labels displaced DISP character heights to the right at ORIENT degrees
// from the axis direction, only at values within V1 ... V2. PGAXIS takes
// the options L (logarithmic, V1 and V2 decimal exponents), N (numeric
// labels), I (ticks on the other sides), 1 and 2 (decimal or exponential
// labels).
void zzpgaxis(const char *opt, float x1, float y1, float x2, float y2, float v1, float v2,
              float step, int nsub, float dmajl, float dmajr, float fmin, float disp, float orient);
void zzpgtick(float x1, float y1, float x2, float y2, float v, float tikl, float tikr, float disp,
              float orient, const char *str);
// Colour representations. On PGPLOT's monochrome PostScript devices (/PS,
// /VPS) the background (index 0) is white and every other index black;
// the representations asked for are kept and answered by PGQCR, and
// images are drawn in their grey levels (0.30 red + 0.59 green + 0.11
// blue). Elsewhere giza's own routines.
void zzpgscr(int ci, float r, float g, float b);
void zzpgqcr(int ci, float *r, float *g, float *b);
void zzpgctab(const float *l, const float *r, const float *g, const float *b, int nc,
              float contra, float bright);
void zzpgpixl(const int *ia, int idim, int jdim, int i1, int i2, int j1, int j2, float x1,
              float x2, float y1, float y2);
// A device was opened with this identifier (monochrome for /PS and
// /VPS): its pen and colour records start afresh. Called by the router.
void zzpgdeviceopened(int id, bool monochrome);
void zzpgdeviceclosed(int id);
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
