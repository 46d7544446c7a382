#pragma once
// Entry points of the three-dimensional drawing procedures (the kit of
// xtalKit.h through the wrappers of pgxtal.h): the isometric surface of an
// image (brisko on the open device, surface on a device of its own), the
// kit's frames (sbfint ... sbfcls), its colour ramps (colint, coltab,
// colsrf) and the objects drawn into a frame (sbball ... sb2srf).
//
// Array arguments are read as 32-bit floats; one holding fewer values than
// the kit reads from it is refused with "<name>: Argument <k> holds too few
// elements". The density grid of brisko, sbsurf, sbtsur, sbslic and sb2srf
// is made a 32-bit float array in its own right: a copy when a variable
// holds it, else the array itself is converted. Results come back through
// the result arguments: sbfint's frame count as an integer, the projected
// centre and radius of sbball, sbtbal and sbelip as reals.
#include "davaveType.h"

void davaveProcedure_brisko(davaveType x, davaveType xsize, davaveType ysize, davaveType scale,
                            davaveType angle);
// Opens plotdevice, draws every skip-th pixel of x along both axes as an
// isometric surface seen from angle degrees, and closes the device.
void davaveProcedure_surface(davaveType x, davaveType angle);
void davaveProcedure_surface(davaveType x, davaveType angle, davaveType skip);
void davaveProcedure_sbfint(davaveType rgb, davaveType ic, davaveType ibmode, davaveType ibuf,
                            davaveType &maxbuf);
void davaveProcedure_sbfbkg(davaveType ic1, davaveType ic2, davaveType ishade);
void davaveProcedure_sbfsav(davaveType ibuf);
void davaveProcedure_sbfcls(davaveType ibuf);
void davaveProcedure_colint(davaveType rgb, davaveType ic1, davaveType ic2, davaveType difuse,
                            davaveType shine, davaveType polish);
void davaveProcedure_coltab(davaveType rgb, davaveType ncol, davaveType alfa, davaveType ic1, davaveType ic2);
void davaveProcedure_colsrf(davaveType rgb, davaveType ncol, davaveType alfa, davaveType ic1, davaveType ic2,
                            davaveType ncband, davaveType difuse, davaveType shine, davaveType polish);
void davaveProcedure_sbball(davaveType eye, davaveType centre, davaveType radius, davaveType ic1,
                            davaveType ic2, davaveType light, davaveType lshine, davaveType &x0,
                            davaveType &y0, davaveType &r0);
void davaveProcedure_sbtbal(davaveType eye, davaveType centre, davaveType radius, davaveType ic1,
                            davaveType ic2, davaveType light, davaveType lshine, davaveType &x0,
                            davaveType &y0, davaveType &r0, davaveType itrans);
void davaveProcedure_sbplan(davaveType eye, davaveType nv, davaveType vert, davaveType ic1, davaveType ic2,
                            davaveType light);
void davaveProcedure_sbplnt(davaveType eye, davaveType nv, davaveType vert, davaveType ic1, davaveType ic2,
                            davaveType light, davaveType itrans);
void davaveProcedure_sbrod(davaveType eye, davaveType end1, davaveType end2, davaveType radius,
                           davaveType ic1, davaveType ic2, davaveType light, davaveType nsides,
                           davaveType lend);
void davaveProcedure_sbcone(davaveType eye, davaveType base, davaveType apex, davaveType radius,
                            davaveType ic1, davaveType ic2, davaveType light, davaveType nsides);
void davaveProcedure_sbelip(davaveType eye, davaveType centre, davaveType paxes, davaveType ic1,
                            davaveType ic2, davaveType light, davaveType lshine, davaveType icline,
                            davaveType anglin, davaveType &x0, davaveType &y0, davaveType &r0);
void davaveProcedure_sbline(davaveType eye, davaveType end1, davaveType end2, davaveType icol,
                            davaveType ldash);
void davaveProcedure_sbtext(davaveType eye, davaveType text, davaveType icol, davaveType pivot,
                            davaveType fjust, davaveType orient, davaveType size);
void davaveProcedure_sbsurf(davaveType eye, davaveType latice, davaveType dens, davaveType n1, davaveType n2,
                            davaveType n3, davaveType dsurf, davaveType ic1, davaveType ic2, davaveType light,
                            davaveType lshine);
void davaveProcedure_sbtsur(davaveType eye, davaveType latice, davaveType dens, davaveType n1, davaveType n2,
                            davaveType n3, davaveType dsurf, davaveType ic1, davaveType ic2, davaveType light,
                            davaveType lshine, davaveType itrans);
void davaveProcedure_sbslic(davaveType eye, davaveType latice, davaveType dens, davaveType n1, davaveType n2,
                            davaveType n3, davaveType dlow, davaveType dhigh, davaveType ic1, davaveType ic2,
                            davaveType slnorm, davaveType apoint, davaveType icedge);
void davaveProcedure_sbcpln(davaveType eye, davaveType latice, davaveType ic1, davaveType ic2,
                            davaveType light, davaveType slnorm, davaveType apoint, davaveType icedge,
                            davaveType itrans);
void davaveProcedure_sb2srf(davaveType eye, davaveType latice, davaveType dens, davaveType n1, davaveType n2,
                            davaveType dlow, davaveType dhigh, davaveType dvert, davaveType ic1,
                            davaveType ic2, davaveType ncband, davaveType light, davaveType lshine);
