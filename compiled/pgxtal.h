#pragma once
// By-value C wrappers of the three-dimensional drawing kit (xtalKit.h). Each
// hands its scalars to the kit routine by address (local copies, so the
// caller's values never change) and its arrays as they are; arrays are
// 32-bit floats in storage order (first axis fastest). The kit draws on the
// PGPLOT device that is open. Each returns the kit routine's status (0 when
// it drew).

int pgxtal_brisko(float *x, int xsize, int ysize, float scale, float angle);
int pgxtal_sbfint(float *rgb, int ic, int ibmode, int ibuf, int *maxbuf);
int pgxtal_sbfbkg(int ic1, int ic2, int ishade);
int pgxtal_sbfsav(int ibuf);
int pgxtal_sbfcls(int ibuf);
int pgxtal_colint(float *rgb, int ic1, int ic2, float difuse, float shine, float polish);
int pgxtal_coltab(float *rgb, int ncol, float alfa, int ic1, int ic2);
int pgxtal_colsrf(float *rgb, int ncol, float alfa, int ic1, int ic2, int ncband, float difuse,
                  float shine, float polish);
int pgxtal_sbball(float *eye, float *centre, float radius, int ic1, int ic2, float *light, int lshine,
                  float *x0, float *y0, float *r0);
int pgxtal_sbtbal(float *eye, float *centre, float radius, int ic1, int ic2, float *light, int lshine,
                  float *x0, float *y0, float *r0, int itrans);
int pgxtal_sbplan(float *eye, float nv, float *vert, int ic1, int ic2, float *light);
int pgxtal_sbplnt(float *eye, float nv, float *vert, int ic1, int ic2, float *light, int itrans);
int pgxtal_sbrod(float *eye, float *end1, float *end2, float radius, int ic1, int ic2, float *light,
                 int nsides, int lend);
int pgxtal_sbcone(float *eye, float *base, float *apex, float radius, int ic1, int ic2, float *light,
                  int nsides);
int pgxtal_sbelip(float *eye, float *centre, float *paxes, int ic1, int ic2, float *light, int lshine,
                  int icline, float anglin, float *x0, float *y0, float *r0);
int pgxtal_sbline(float *eye, float *end1, float *end2, int icol, int ldash);
int pgxtal_sbtext(float *eye, const char *text, int icol, float *pivot, float fjust, float *orient,
                  float size);
int pgxtal_sbsurf(float *eye, float *latice, float *dens, int n1, int n2, int n3, float dsurf, int ic1,
                  int ic2, float *light, int lshine);
int pgxtal_sbtsur(float *eye, float *latice, float *dens, int n1, int n2, int n3, float dsurf, int ic1,
                  int ic2, float *light, int lshine, int itrans);
int pgxtal_sbslic(float *eye, float *latice, float *dens, int n1, int n2, int n3, float dlow, float dhigh,
                  int ic1, int ic2, float *slnorm, float *apoint, int icedge);
int pgxtal_sbcpln(float *eye, float *latice, int ic1, int ic2, float *light, float *slnorm, float *apoint,
                  int icedge, int itrans);
int pgxtal_sb2srf(float *eye, float *latice, float *dens, int n1, int n2, float dlow, float dhigh,
                  float dvert, int ic1, int ic2, int ncband, float *light, int lshine);
// The shaded relief of an image, with axes and labels: x (nx world
// positions of the columns), y (ny of the rows), the idim x jdim data, a
// mode flag (the kit draws once, whatever it holds), the relief's
// exaggeration, the shading (2 and above also weigh the light by the
// data), and the x label, y label and title.
int pgxtal_shade(float *x, int nx, float *y, int ny, float *data, int idim, int jdim, int mode,
                 float relief, int shading, const char *xlabel, const char *ylabel, const char *title);

// The kit's random numbers: advances *state and returns a value in (0, 1)
// (Park and Miller's minimal standard generator, Schrage's factorisation,
// with the state kept XOR 123459876 so that 0 is a usable state).
extern "C" float ran0(int *state);
