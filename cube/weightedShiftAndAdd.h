#pragma once
// Weighted shift-and-add of speckle frames: the speckle search that both
// Fits::wsa and Fits::wsastat run on every frame.
class Fits;

// Fills speckleMap (R4, the image's size) with v / W at the speckles of
// image, the local maxima (no strictly brighter pixel of the 3 x 3
// neighbourhood) above threshold * W inside the mask's bounding box (its
// border rows and columns never searched), v the value of the image times
// mask, smoothed with FWHM smooth when that is not 0, and W its largest
// finite value. While more than maxSpeckles are found the FWHM grows by 3;
// once it exceeds the larger axis length the search gives up with a
// message. The map is then shifted by whole pixels (zero fill) so that
// (xcenter, ycenter) lands on (NAXIS1/2 + 1, NAXIS2/2 + 1). Returns the
// number of speckles; 0 on any failure and, the map untouched, for
// maxSpeckles 0 or below.
int findSpeckles(const Fits &image, Fits &speckleMap, const Fits &mask, int xcenter, int ycenter,
                 int maxSpeckles, float threshold, int smooth);

// Called, when set, with the FWHM of every attempt of findSpeckles.
extern void (*findSpecklesAttempt)(int fwhm);
