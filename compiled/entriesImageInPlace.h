#pragma once
// Function entry points that transform one array in place: shifts, turns,
// flips and resampling, Fourier transforms and correlation, normalising and
// clipping, smoothing and box filters, dead-pixel lists and their repair.
// Each checks its arguments against its built-in's registry row, returns a
// shallow clone of the first argument and lets the array operation change
// that very array: the caller's array changes as well and the result shares
// it (pass a copy to keep the original). A failing operation prints its own
// reason and leaves the array as it stands; nothing is thrown then.
// Positions and centres are 1-based. Options are whole words; any other
// text selects the default.
#include "davaveType.h"
#include "txString.h"

// Whole shifts (integers, or reals holding a 32-bit whole number): cyclic
// with "wrap", else zero fill. Other shifts: the whole part with zero fill,
// the rest interpolated by "poly3" (cubic), "fft" (phase shift) or
// linearly (any other option).
davaveType davaveFunction_shift(davaveType arg, davaveType sx, davaveType sy, txString option = "");
// Counter-clockwise by angle degrees about (xcen, ycen); -1 (the default
// of either) is the image centre. Multiples of 90 degrees turn exactly.
davaveType davaveFunction_rotate(davaveType X, davaveType angle);
davaveType davaveFunction_rotate(davaveType X, davaveType angle, davaveType xcen);
davaveType davaveFunction_rotate(davaveType X, davaveType angle, davaveType xcen, davaveType ycen);
// The n-dimensional transform, unnormalised: real data forward into
// complex, complex data backward into R4.
davaveType davaveFunction_fft(davaveType X);
// The zero frequency moved to the centre (a cyclic shift by n/2 + n%2
// along every axis).
davaveType davaveFunction_reass(davaveType X);
// "total": divided by the sum, "average": by the mean, else scaled to
// [0, 1] (every element 1 for a constant array).
davaveType davaveFunction_norm(davaveType X, txString option = "");
// Clamped to [low, high] (integer data become R4; with low > high only
// values below low are raised); with value, the values inside [low, high]
// (outside it when low > high) become value.
davaveType davaveFunction_clip(davaveType X, davaveType low, davaveType high);
davaveType davaveFunction_clip(davaveType X, davaveType low, davaveType high, davaveType value);
// Gaussian smoothing of that full width at half maximum: "x" or "y" along
// that axis, "z" along axis 3 of a cube (an image is smoothed in both
// axes), else over both image axes.
davaveType davaveFunction_smooth(davaveType X, davaveType fwhm, txString option = "");
// Running box of half-width `width`: "minimum", "maximum", "median", else
// the average; "x", "y", "z" along that axis, else over both image axes;
// either word in either option text (a single option comes first). Integer
// data become R4.
davaveType davaveFunction_boxcar(davaveType X, davaveType width, txString option1 = "",
                                 txString option2 = "");
// Mirrored along axis 1, 2 or 3; another axis prints its message and
// changes nothing.
davaveType davaveFunction_flip(davaveType X, davaveType axis);
// A 2-D image enlarged by the integer factor (method 0 when not given).
davaveType davaveFunction_enlarge(davaveType X, davaveType scale);
davaveType davaveFunction_enlarge(davaveType X, davaveType scale, davaveType method);
// New lengths of axes 1 and 2 (the third kept): the overlapping corner
// stays, new pixels are 0.
davaveType davaveFunction_resize(davaveType arg, davaveType x, davaveType y);
// Bilinear resampling to x1 x x2 pixels, the world coordinates updated.
davaveType davaveFunction_rebin(davaveType X, davaveType x1, davaveType x2);
// A 2-D image reduced by the factor in both axes by summing blocks (R4);
// with an axis, only that axis is reduced (R8).
davaveType davaveFunction_shrink(davaveType X, davaveType factor);
davaveType davaveFunction_shrink(davaveType X, davaveType factor, davaveType axis);
// The largest pixel of the first plane moved to (NAXIS1/2 + 1, NAXIS2/2 + 1),
// vacated pixels 0.
davaveType davaveFunction_center(davaveType arg);
// The correlation with Y: direct and normalised (R8) with the option
// "real", as the built-in's /real gives it; through Fourier transforms
// otherwise.
davaveType davaveFunction_correl(davaveType X, davaveType Y, txString option = "");
// The array becomes a dead-pixel list (1 dead, 0 good) from comparisons
// with a running box of half-width boxsize (3), npass passes (3).
davaveType davaveFunction_dpixcreate(davaveType X, davaveType threshold);
davaveType davaveFunction_dpixcreate(davaveType X, davaveType threshold, davaveType boxsize);
davaveType davaveFunction_dpixcreate(davaveType X, davaveType threshold, davaveType boxsize,
                                     davaveType npass);
// The pixels that the list dpl marks repaired with the interpolation the
// variable `method` holds at the call and a box of half-width boxsize (1).
// "vantrik": a raw frame of the 32-slitlet spectrometer repaired in cube
// space; "dpixapply: Failed applying vantricube()\n" is thrown, X
// unchanged, when the frame or the list cannot be rearranged.
davaveType davaveFunction_dpixapply(davaveType X, davaveType dpl, txString option = "");
davaveType davaveFunction_dpixapply(davaveType X, davaveType dpl, davaveType boxsize,
                                    txString option = "");
