#pragma once
// Identification of spectral lines: the emission peaks found in a spectrum
// (pixel positions) are matched with a list of known line wavelengths, so
// that a wavelength calibration can be fitted to the pairs afterwards.
class Fits;

// peaks: one axis of P positions in increasing order; lines: one axis of L
// wavelengths in increasing order (both read as Fits::valueAt reads them).
// A pair of matches is consistent when the dispersion between them
// (wavelength per pixel) lies in [lowestDispersion, highestDispersion];
// tolerance bounds the relative error of the triplet spacing ratios.
//
// Returns a new temporary R8 array of 2 x N: element (0, k) the position of
// the k-th identified peak, (1, k) its wavelength. Throws
// davaveTypeException with "ERROR: peaks must be a one-dimensional Fits!",
// "ERROR: lines must be a one-dimensional Fits!", "ERROR: A minimum of 4
// peaks must be provided!" or "FAILED: No lines could be identified!".
Fits *identifyLines(const Fits &peaks, const Fits &lines, double lowestDispersion,
                    double highestDispersion, double tolerance);
