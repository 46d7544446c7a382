#pragma once
// Entry points of the ready-made plots: vectors, contours, grey and shaded
// images, radial profiles, cube spectra and shift-and-add statistics, each
// on the device named by the interpreter's plotdevice (the plot routines of
// the built-ins). The options of plot are positional: "xlog" only in the
// first place, "ylog" only in the second, "noclose" only in the third.
#include "davaveType.h"
#include "txString.h"

void davaveProcedure_plot(davaveType a, txString option1 = "", txString option2 = "", txString option3 = "");
void davaveProcedure_plot(davaveType a, davaveType b, txString option1 = "", txString option2 = "",
                          txString option3 = "");
void davaveProcedure_plot(davaveType a, davaveType b, davaveType c, txString option1 = "",
                          txString option2 = "", txString option3 = "");
void davaveProcedure_plot(davaveType a, davaveType b, davaveType c, davaveType d, txString option1 = "",
                          txString option2 = "", txString option3 = "");
// Contours at levels given in per cent of the image's range.
void davaveProcedure_contour(davaveType image, davaveType levels);
// The image in grey between min and max (both 0, or not given: its finite
// minimum and maximum) with the transfer function held by `method`.
void davaveProcedure_display(davaveType image);
void davaveProcedure_display(davaveType image, davaveType min, davaveType max);
// The radial profile around the 1-based pixel (x, y) out to radius.
void davaveProcedure_radialplot(davaveType image, davaveType x, davaveType y, davaveType radius);
// The image as a shaded relief.
void davaveProcedure_shade(davaveType image);
// Four panels of a shift-and-add statistics table; the title above the
// first. The device stays open.
void davaveProcedure_ssaplot(davaveType table);
void davaveProcedure_ssaplot(davaveType table, davaveType title);
// The mean spectrum of the cube inside the mask, plotted as plot plots one
// vector.
void davaveProcedure_spec3d(davaveType cube, davaveType mask);
