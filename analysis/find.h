#pragma once
// The star finder: the image convolved with a zero-sum Gaussian kernel
// matched to the FWHM, local maxima of the convolved image at or above a
// threshold, screened by sharpness, roundness and a derivative centroid in x
// and y. Calibrated aperture photometry against reference stars.
#include <vector>

#include "txTypes.h"

class Fits;

// The kernel and its geometry for one FWHM and image width (indices
// 0-based, box position (u, v) at index v * nbox + u).
struct findKernel {
    double radius = 0, radsq = 0, sigsq = 0;
    int nhalf = 0, nbox = 0, ir = 0;
    int maskPixels = 0;            // mask positions, the centre included
    std::vector<float> c;          // nbox x nbox: the zero-sum kernel, 0 outside the mask
    std::vector<unsigned char> mask; // nbox x nbox, 1 inside radsq (centre included)
    std::vector<float> c1;         // nbox: the one-dimensional kernel
    std::vector<float> dd, dd2, w; // nbox - 1
    double sumc = 0;               // sum of w
    double relativeError = 0;      // sqrt of the summed squared kernel values
    std::vector<txint64> neighbours; // flat image offsets of the mask without its centre
};
findKernel makeFindKernel(double fwhm, txint64 naxis1);

// Re-creates result as R4 5 x nstars: x, y (1-based), flux (the convolved
// height at the peak), sharpness, roundness; rows in flat-index order of the
// peak pixels. The statistics lines are printed always, the table only with
// print. roundlim and sharplim give the lower and upper cut in elements 0
// and 1 (0 when missing). False after a message: not two-dimensional,
// FWHM not positive, image not larger than the kernel box, no maximum at or
// above hmin, or no source passing the screens. Candidates within the
// kernel's half-width of an edge are never considered.
bool find(const Fits &image, Fits &result, double hmin, double fwhm, const Fits &roundlim,
          const Fits &sharplim, bool print);

// The photometric zero point of a band letter ("u" .. "n"); any other text,
// "k" included, 2.8.
double photometricZeroPoint(const char *band);

// result becomes R8 3 x N for the N positions (2 x N): the aperture flux of
// radius `radius` (after moving to the brightest pixel within +-searchbox),
// the flux scaled by sum(10^(zp - 0.4 m)) / sum(f) over the reference stars
// (magnitude m below 20 and positive flux; magnitude i belongs to position
// i), and the calibrated magnitude. False with *message set when the
// positions are refused or no reference star qualifies.
bool calibratedPhotometry(Fits &result, const Fits &image, const Fits &positions,
                          const Fits &magnitudes, int searchbox, int radius, double zeroPoint,
                          const char **message);
