#pragma once
// Procedure entry points that change the data their first argument holds:
// the array, string or string array payload itself, which keeps its
// identity, so every value sharing it (the caller's variable among them)
// sees the change. Positions are 1-based. Options are whole words; any
// other word selects the default. Failures of the array operations print
// their own messages and leave the array as it stands.
#include "davaveType.h"
#include "txString.h"

class Fits;

// Whole shifts: cyclic with "wrap", else zero fill; fractional ones
// interpolate: "poly3", "fft", else linear. With z, a fractional shift
// takes the integer of z as the method code.
void davaveProcedure_shift(davaveType v, davaveType x, davaveType y, txString option = "");
void davaveProcedure_shift(davaveType v, davaveType x, davaveType y, davaveType z,
                           txString option = "");
// The largest value moved to pixel (NAXIS1/2 + 1, NAXIS2/2 + 1).
void davaveProcedure_center(davaveType v);
void davaveProcedure_upper(davaveType v);
void davaveProcedure_lower(davaveType v);
// Every match of the regular expression replaced, in a string or in every
// string of a string array; "replace: Error executing procedure" otherwise.
void davaveProcedure_replace(davaveType v, davaveType pattern, davaveType replacement);
// Counter-clockwise by angle degrees about the centre (-1: the image's).
void davaveProcedure_rotate(davaveType v, davaveType angle);
void davaveProcedure_rotate(davaveType v, davaveType angle, davaveType xcen);
void davaveProcedure_rotate(davaveType v, davaveType angle, davaveType xcen, davaveType ycen);
void davaveProcedure_fft(davaveType v);
void davaveProcedure_reass(davaveType v);
// "total": by the sum, "average": by the mean, else scaled to [0, 1].
void davaveProcedure_norm(davaveType v, txString option = "");
// The normalisation the option of norm names ("total", "average", else by
// the maximum), shared by the procedure and the function.
bool normalizeByOption(Fits &a, const txString &option);
void davaveProcedure_clip(davaveType v, davaveType low, davaveType high);
void davaveProcedure_clip(davaveType v, davaveType low, davaveType high, davaveType value);
// Gaussian smoothing: "z" along axis 3 of a cube, "x" or "y" along that
// axis, else over both image axes.
void davaveProcedure_smooth(davaveType v, davaveType fwhm, txString option = "");
// Box filter: "minimum", "maximum", "median", else the average; "x", "y",
// "z" along that axis, else over both image axes. Either word may stand in
// either option text: generated code hands a single option over first,
// whichever it is.
bool boxcarByOptions(Fits &array, int radius, const txString &option1, const txString &option2);
void davaveProcedure_boxcar(davaveType v, davaveType radius, txString option1 = "",
                            txString option2 = "");
void davaveProcedure_3dmerge(davaveType v, davaveType frame);
void davaveProcedure_3dmerge(davaveType v, davaveType frame, davaveType n);
void davaveProcedure_3dmegacal(davaveType v, davaveType text1, davaveType text2);
void davaveProcedure_3dcal(davaveType v, davaveType calibration);
void davaveProcedure_3dcubin(davaveType v, davaveType run, davaveType band, davaveType wavelength);
void davaveProcedure_3dexpand(davaveType v);
void davaveProcedure_3dnorm(davaveType v, davaveType fileName);
void davaveProcedure_correl(davaveType v, davaveType reference);
void davaveProcedure_flip(davaveType v, davaveType axis);
void davaveProcedure_enlarge(davaveType v, davaveType factor);
void davaveProcedure_enlarge(davaveType v, davaveType factor, davaveType method);
void davaveProcedure_resize(davaveType v, davaveType xsize, davaveType ysize);
void davaveProcedure_resize(davaveType v, davaveType xsize, davaveType ysize, davaveType zsize);
void davaveProcedure_wien(davaveType v, davaveType psf);
void davaveProcedure_wien(davaveType v, davaveType psf, davaveType height);
void davaveProcedure_lucy(davaveType v, davaveType psf, davaveType n);
void davaveProcedure_lucy(davaveType v, davaveType psf, davaveType n, davaveType threshold);
void davaveProcedure_rebin(davaveType v, davaveType xsize, davaveType ysize);
// A real, integer or string card (with the comment); other values write
// nothing.
void davaveProcedure_setfitskey(davaveType v, davaveType key, davaveType value);
void davaveProcedure_setfitskey(davaveType v, davaveType key, davaveType value, davaveType comment);
// "setbitpix: Invalid bitpix." for a code other than 8, 16, 32, -32, -64, -128.
void davaveProcedure_setbitpix(davaveType v, davaveType bitpix);
void davaveProcedure_setbitpix(davaveType v, davaveType bitpix, davaveType bscale);
void davaveProcedure_setbitpix(davaveType v, davaveType bitpix, davaveType bscale, davaveType bzero);
// CRPIX1/2, CRVAL1/2 and CDELT1/2 (one cdelt for both).
void davaveProcedure_setwcs(davaveType v, davaveType crpix1, davaveType crpix2, davaveType crval1,
                            davaveType crval2, davaveType cdelt);
void davaveProcedure_setwcs(davaveType v, davaveType crpix1, davaveType crpix2, davaveType crval1,
                            davaveType crval2, davaveType cdelt1, davaveType cdelt2);
void davaveProcedure_shrink(davaveType v, davaveType factor);
void davaveProcedure_shrink(davaveType v, davaveType factor, davaveType axis);
void davaveProcedure_swapbytes(davaveType v);
void davaveProcedure_cblank(davaveType v);
void davaveProcedure_cblank(davaveType v, davaveType value);
void davaveProcedure_swapaxes(davaveType v, davaveType x, davaveType y, davaveType z);
