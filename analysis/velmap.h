#pragma once
// The velocity map: one spectral line measured in every spectrum of a cube.
class Fits;

// result becomes an R8 cube NAXIS1 x NAXIS2 x 9 with the cube's header (the
// axis-3 keys deleted). Per pixel whose plane average exceeds the threshold
// (percent of the largest plane average; 0 takes every finite pixel), over
// the channels around the central wavelength `center` (+- 5 fwhm):
//   mode 0 (Gaussian): gaussfit's A, B, centre, FWHM, their errors and the
//     chi-square in planes 1 .. 9;
//   mode 1 (centroid): median, peak above the median, and, when more than
//     5 continuum channels lie outside +- fwhm of the peak, the centroid
//     wavelength and the FWHM of the continuum-subtracted line (planes 5 .. 9
//     stay 0).
// Blank (non-finite) channels are left out; a pixel whose slice holds none
// but blanks keeps its zeros. A negative CDELT3 is handled on a copy
// mirrored along axis 3. Progress per
// column; the operation interrupt flag stops between columns (true, the
// columns done stay). False after "velmap: ..." for fewer than 4 planes, a
// CDELT3 of 0 or not finite, or a slice of 4 channels or fewer.
bool velmap(Fits &result, const Fits &cube, double center, double fwhm, double threshold, int mode);
