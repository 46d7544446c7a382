#pragma once
// The program's own three-dimensional drawing kit on PGPLOT. Its routines
// take every argument by address, as Fortran routines do: scalars are
// 32-bit integers or floats, arrays 32-bit floats in storage order, flags
// 32-bit integers, and a text is its characters with its length appended
// by value after all other arguments.
//
// The picture model: world coordinates are those of the PGPLOT window open
// when sbfint_ starts a frame; the picture plane is z = 0, and a point P is
// drawn where the line from the eye E to P meets that plane (the eye looks
// down the z axis, so objects lie below E's z). Objects are rasterised into
// a depth-buffered frame of colour indices the size of the viewport in
// device pixels; sbfcls_ draws a frame with PGPIXL and then its texts.
// Shading: an object of colour range ic1..ic2 gets ic1 where it faces away
// from the light and ic2 where it faces it; colint_, coltab_ and colsrf_
// fill such ranges. A light vector points from the object toward the light.
// Lattices: the origin, then the vectors that span the whole grid along its
// axes (three columns of three for a 3-D grid, two for a 2-D one); grid
// point (i, j, k) of an n1 x n2 x n3 grid of cells lies at origin + i/n1 a +
// j/n2 b + k/n3 c. Transparency (itrans 1, 2, 3) leaves out every second,
// third of four or three of four pixels.

extern "C" {
int brisko_(const float *x, const int *nx, const int *ny, const float *scale, const float *angle);
int sbfint_(const float *rgb, const int *ic, const int *ibmode, const int *ibuf, int *maxbuf);
int sbfbkg_(const int *ic1, const int *ic2, const int *ishade);
int sbfsav_(const int *ibuf);
int sbfcls_(const int *ibuf);
int colint_(const float *rgb, const int *ic1, const int *ic2, const float *difuse, const float *shine,
            const float *polish);
int coltab_(const float *rgb, const int *ncol, const float *alfa, const int *ic1, const int *ic2);
int colsrf_(const float *rgb, const int *ncol, const float *alfa, const int *ic1, const int *ic2,
            const int *ncband, const float *difuse, const float *shine, const float *polish);
int sbball_(const float *eye, const float *centre, const float *radius, const int *ic1, const int *ic2,
            const float *light, const int *lshine, float *x0, float *y0, float *r0);
int sbtbal_(const float *eye, const float *centre, const float *radius, const int *ic1, const int *ic2,
            const float *light, const int *lshine, float *x0, float *y0, float *r0, const int *itrans);
int sbplan_(const float *eye, const float *nv, const float *vert, const int *ic1, const int *ic2,
            const float *light);
int sbplnt_(const float *eye, const float *nv, const float *vert, const int *ic1, const int *ic2,
            const float *light, const int *itrans);
int sbrod_(const float *eye, const float *end1, const float *end2, const float *radius, const int *ic1,
           const int *ic2, const float *light, const int *nsides, const int *lend);
int sbcone_(const float *eye, const float *base, const float *apex, const float *radius, const int *ic1,
            const int *ic2, const float *light, const int *nsides);
int sbelip_(const float *eye, const float *centre, const float *paxes, const int *ic1, const int *ic2,
            const float *light, const int *lshine, const int *icline, const float *anglin, float *x0,
            float *y0, float *r0);
int sbline_(const float *eye, const float *end1, const float *end2, const int *icol, const int *ldash);
int sbtext_(const float *eye, const char *text, const int *icol, const float *pivot, const float *fjust,
            const float *orient, const float *size, int textLength);
int sbsurf_(const float *eye, const float *latice, const float *dens, const int *n1, const int *n2,
            const int *n3, const float *dsurf, const int *ic1, const int *ic2, const float *light,
            const int *lshine);
int sbtsur_(const float *eye, const float *latice, const float *dens, const int *n1, const int *n2,
            const int *n3, const float *dsurf, const int *ic1, const int *ic2, const float *light,
            const int *lshine, const int *itrans);
int sbslic_(const float *eye, const float *latice, const float *dens, const int *n1, const int *n2,
            const int *n3, const float *dlow, const float *dhigh, const int *ic1, const int *ic2,
            const float *slnorm, const float *apoint, const int *icedge);
int sbcpln_(const float *eye, const float *latice, const int *ic1, const int *ic2, const float *light,
            const float *slnorm, const float *apoint, const int *icedge, const int *itrans);
int sb2srf_(const float *eye, const float *latice, const float *dens, const int *n1, const int *n2,
            const float *dlow, const float *dhigh, const float *dvert, const int *ic1, const int *ic2,
            const int *ncband, const float *light, const int *lshine);
int shade_(const float *x, const int *nx, const float *y, const int *ny, const float *data, const int *idim,
           const int *jdim, const int *mode, const float *relief, const int *shading, const char *xlabel,
           const char *ylabel, const char *title, int xlabelLength, int ylabelLength, int titleLength);
}
