#pragma once
// Entry points that transform whole arrays or draw model images. In place
// (collapse, bezier, bezier1d and the models excepted): the result shares
// the first argument's array, which the routine changes, so the caller's
// variable sees the change. A failing library routine prints its reason and
// leaves the array as it stands; nothing is thrown for it.
#include "davaveType.h"
#include "txString.h"

// The sum along the axes the code names (1, 2, 3, 12, 13, 23), as a new
// temporary array with the world coordinates rewritten.
davaveType davaveFunction_collapse(davaveType image, davaveType axis);
// Every pixel becomes scale x scale pixels of its value / scale^2 (the
// total kept); with fwhm then smoothed by a Gaussian of that full width.
davaveType davaveFunction_magnify(davaveType image, davaveType scale);
davaveType davaveFunction_magnify(davaveType image, davaveType scale, davaveType fwhm);
// a convolved with b, which must be of exactly a's size.
davaveType davaveFunction_convolve(davaveType a, davaveType b);
// The inverse of a square matrix.
davaveType davaveFunction_invert(davaveType X);
// Element (x, y) moves to (y, x).
davaveType davaveFunction_transpose(davaveType X);
// Every element that is not finite becomes val (0.0 when not given); only
// float, double and complex arrays change.
davaveType davaveFunction_cblank(davaveType ARRAY, davaveType val);
davaveType davaveFunction_cblank(davaveType ARRAY);
// Bezier-surface estimates of X in cubes of 2 val + 1 (val 1 when not
// given), as a new temporary array.
davaveType davaveFunction_bezier(davaveType X, davaveType val);
davaveType davaveFunction_bezier(davaveType X);
// A new temporary R4 copy of X whose elements with a mask value (Y) above 1
// are filled from the others along the first axis.
davaveType davaveFunction_bezier1d(davaveType X, davaveType Y);
// New temporary R4 images of naxis1 x naxis2 (pixel (1, 1) first, centres
// 1-based; a complex number counts by its real part). quickgauss: the
// Gaussian of peak 1 within speed * FWHM of (X, Y), 0 elsewhere. moffat:
// 1 / (1 + 4 a^2 / fwhm1^2 + 4 b^2 / fwhm2^2)^power with (a, b) the offset
// turned by angle (0.0 when not given); fwhm2 -1.0 (not given, or below 0)
// means fwhm1. A size below 1 throws "<name>: image size must be at least 1".
davaveType davaveFunction_quickgauss(davaveType X, davaveType Y, davaveType FWHM,
                                     davaveType speed, davaveType naxis1, davaveType naxis2);
davaveType davaveFunction_moffat(davaveType X, davaveType Y, davaveType power, davaveType fwhm1,
                                 davaveType fwhm2, davaveType angle, davaveType naxis1,
                                 davaveType naxis2);
davaveType davaveFunction_moffat(davaveType X, davaveType Y, davaveType power, davaveType fwhm1,
                                 davaveType fwhm2, davaveType naxis1, davaveType naxis2);
davaveType davaveFunction_moffat(davaveType X, davaveType Y, davaveType power, davaveType fwhm1,
                                 davaveType naxis1, davaveType naxis2);
