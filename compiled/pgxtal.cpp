// By-value wrappers of the drawing kit: every scalar is handed over by the
// address of its own parameter copy, texts with their lengths appended.
#include "pgxtal.h"

#include <cstring>

#include "xtalKit.h"

// The heights are passed through uncopied: xsize * ysize floats, first axis fastest. brisko_
// returns 1 without drawing when xsize is below 2 or ysize below 1.
int pgxtal_brisko(float *x, int xsize, int ysize, float scale, float angle) {
    return brisko_(x, &xsize, &ysize, &scale, &angle);
}
// maxbuf goes through as the caller's own pointer, because sbfint_ writes the number of frames
// there. This call selects the frame that the later sb calls draw into, so it has to come before
// them.
int pgxtal_sbfint(float *rgb, int ic, int ibmode, int ibuf, int *maxbuf) {
    return sbfint_(rgb, &ic, &ibmode, &ibuf, maxbuf);
}
int pgxtal_sbfbkg(int ic1, int ic2, int ishade) { return sbfbkg_(&ic1, &ic2, &ishade); }
// Copies the current frame into frame ibuf. The kit returns 1 when no sbfint call has selected a
// frame yet.
int pgxtal_sbfsav(int ibuf) { return sbfsav_(&ibuf); }
// Shows frame ibuf, which need not be the current one. The status is 1 for a frame that was never
// set up.
int pgxtal_sbfcls(int ibuf) { return sbfcls_(&ibuf); }
int pgxtal_colint(float *rgb, int ic1, int ic2, float difuse, float shine, float polish) {
    return colint_(rgb, &ic1, &ic2, &difuse, &shine, &polish);
}
int pgxtal_coltab(float *rgb, int ncol, float alfa, int ic1, int ic2) {
    return coltab_(rgb, &ncol, &alfa, &ic1, &ic2);
}
int pgxtal_colsrf(float *rgb, int ncol, float alfa, int ic1, int ic2, int ncband, float difuse,
                  float shine, float polish) {
    return colsrf_(rgb, &ncol, &alfa, &ic1, &ic2, &ncband, &difuse, &shine, &polish);
}
// x0, y0 and r0 are results: the projected centre and radius in window units. They stay unwritten
// when the status is 1, so set them beforehand if they are read regardless.
int pgxtal_sbball(float *eye, float *centre, float radius, int ic1, int ic2, float *light, int lshine,
                  float *x0, float *y0, float *r0) {
    return sbball_(eye, centre, &radius, &ic1, &ic2, light, &lshine, x0, y0, r0);
}
int pgxtal_sbtbal(float *eye, float *centre, float radius, int ic1, int ic2, float *light, int lshine,
                  float *x0, float *y0, float *r0, int itrans) {
    return sbtbal_(eye, centre, &radius, &ic1, &ic2, light, &lshine, x0, y0, r0, &itrans);
}
// nv is a real on the kit's side too. A value that is no integer counts as 0 vertices there, and
// fewer than 3 vertices give status 1.
int pgxtal_sbplan(float *eye, float nv, float *vert, int ic1, int ic2, float *light) {
    return sbplan_(eye, &nv, vert, &ic1, &ic2, light);
}
int pgxtal_sbplnt(float *eye, float nv, float *vert, int ic1, int ic2, float *light, int itrans) {
    return sbplnt_(eye, &nv, vert, &ic1, &ic2, light, &itrans);
}
int pgxtal_sbrod(float *eye, float *end1, float *end2, float radius, int ic1, int ic2, float *light,
                 int nsides, int lend) {
    return sbrod_(eye, end1, end2, &radius, &ic1, &ic2, light, &nsides, &lend);
}
int pgxtal_sbcone(float *eye, float *base, float *apex, float radius, int ic1, int ic2, float *light,
                  int nsides) {
    return sbcone_(eye, base, apex, &radius, &ic1, &ic2, light, &nsides);
}
// paxes holds three vectors of three floats each, from the centre to the surface. A negative
// icline or an anglin of 0 leaves out the grid lines.
int pgxtal_sbelip(float *eye, float *centre, float *paxes, int ic1, int ic2, float *light, int lshine,
                  int icline, float anglin, float *x0, float *y0, float *r0) {
    return sbelip_(eye, centre, paxes, &ic1, &ic2, light, &lshine, &icline, &anglin, x0, y0, r0);
}
int pgxtal_sbline(float *eye, float *end1, float *end2, int icol, int ldash) {
    return sbline_(eye, end1, end2, &icol, &ldash);
}
// The kit takes the text by pointer and length, so text must be a valid zero-terminated string
// here; strlen counts it without the terminator. The kit copies the characters, so the caller may
// release them after the call.
int pgxtal_sbtext(float *eye, const char *text, int icol, float *pivot, float fjust, float *orient,
                  float size) {
    return sbtext_(eye, text, &icol, pivot, &fjust, orient, &size, static_cast<int>(std::strlen(text)));
}
// dens needs (n1 + 1) * (n2 + 1) * (n3 + 1) values, since n1, n2 and n3 count cells and not grid
// points.
int pgxtal_sbsurf(float *eye, float *latice, float *dens, int n1, int n2, int n3, float dsurf, int ic1,
                  int ic2, float *light, int lshine) {
    return sbsurf_(eye, latice, dens, &n1, &n2, &n3, &dsurf, &ic1, &ic2, light, &lshine);
}
int pgxtal_sbtsur(float *eye, float *latice, float *dens, int n1, int n2, int n3, float dsurf, int ic1,
                  int ic2, float *light, int lshine, int itrans) {
    return sbtsur_(eye, latice, dens, &n1, &n2, &n3, &dsurf, &ic1, &ic2, light, &lshine, &itrans);
}
int pgxtal_sbslic(float *eye, float *latice, float *dens, int n1, int n2, int n3, float dlow, float dhigh,
                  int ic1, int ic2, float *slnorm, float *apoint, int icedge) {
    return sbslic_(eye, latice, dens, &n1, &n2, &n3, &dlow, &dhigh, &ic1, &ic2, slnorm, apoint, &icedge);
}
int pgxtal_sbcpln(float *eye, float *latice, int ic1, int ic2, float *light, float *slnorm, float *apoint,
                  int icedge, int itrans) {
    return sbcpln_(eye, latice, &ic1, &ic2, light, slnorm, apoint, &icedge, &itrans);
}
int pgxtal_sb2srf(float *eye, float *latice, float *dens, int n1, int n2, float dlow, float dhigh,
                  float dvert, int ic1, int ic2, int ncband, float *light, int lshine) {
    return sb2srf_(eye, latice, dens, &n1, &n2, &dlow, &dhigh, &dvert, &ic1, &ic2, &ncband, light, &lshine);
}
// The three lengths follow all other arguments, in the order of the texts: x label, y label,
// title. Swapping two of them would cut one text short and read past the end of another. An empty
// label is passed as length 0.
int pgxtal_shade(float *x, int nx, float *y, int ny, float *data, int idim, int jdim, int mode,
                 float relief, int shading, const char *xlabel, const char *ylabel, const char *title) {
    return shade_(x, &nx, y, &ny, data, &idim, &jdim, &mode, &relief, &shading, xlabel, ylabel, title,
                  static_cast<int>(std::strlen(xlabel)), static_cast<int>(std::strlen(ylabel)),
                  static_cast<int>(std::strlen(title)));
}
