#pragma once
// Cross-correlation of spectra on a common wavelength grid after their
// continua are removed: one spectrum against a template (fxcor), and every
// spectrum of a cube against a template (correlmap).
//
// The common grid of two spectra with world vectors a and b (linear header
// convention, see wcs_axis_vector) starts at g = max(a[first], b[first]),
// ends at h = min(a[last], b[last]) and steps by the coarser of the two
// increments, e; Fits::rebin1d samples it at g + e, g + 2e, ..., g + N e,
// N = int((h - g) / e). Ranges that do not overlap, or a decreasing axis,
// are refused with "<name>: the spectra do not overlap in wavelength".
class Fits;

// dest := the robust quadratic continuum of y over x (R8, the length of x):
// a straight line through every point, then the quadratic through the
// points whose distance from the line is strictly below the median
// absolute deviation of the residuals (non-finite residuals counted as 0).
// With 9 or fewer such points dest is all 0 and the result false.
bool fit_continuum(Fits &dest, const Fits &x, const Fits &y);

// result := the normalised circular correlation of the spectrum (as u) with
// the template (as v), both scaled to [0, 1] and resampled onto the common
// grid; flags & 1 removes the template's continuum first, flags & 2 the
// spectrum's. Element m (0-based) holds sum_j u[j] v[(j + m - s) mod N] /
// (|u| |v|) with s = N div 2 + N mod 2, so zero lag sits at element s; the
// header is the resampled spectrum's with s added to CRPIX1. False when a
// continuum cannot be formed (no message) or the grid is empty.
bool fxcor(Fits &result, const Fits &templ, const Fits &spectrum, int flags);

// result := R4 map, NAXIS1 x NAXIS2 of the cube with a fresh header, of the
// largest finite value of the correlation of the template with the
// spectrum of every pixel along axis 3 (both continua removed); 0 where a
// pixel's continuum fails. Progress (-NAXIS1, "correlmap"), then x after
// each column x; the operation interrupt flag is read after each column and
// ends the scan with (0, "correlmap") and true. False for a cube without
// three axes (no message), an empty grid, or a template whose continuum
// fails.
bool correlmap(Fits &result, const Fits &cube, const Fits &templ);
