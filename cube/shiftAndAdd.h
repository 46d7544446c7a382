#pragma once
// The steps that every shift-and-add shares: the calibration of a frame,
// the reference position by METHOD code, the footprint and the shift of a
// frame and its footprint. The drivers (Fits::ssaFile, Fits::ssaCube,
// Fits::ssastat, Fits::sssa, Fits::qssa, Fits::wsa) are members of Fits.
#include "Fits.h"

// The optional calibration inputs of a frame; null means absent.
struct ssaCalibration {
    const Fits *sky = nullptr;
    const Fits *flat = nullptr;
    const Fits *dpl = nullptr;
};

// frame -= sky, frame *= flat, dead pixels of dpl replaced by their box
// average (dpixapply method 0, box 1), each when given, in this order.
bool calibrateFrame(Fits &frame, const ssaCalibration &c);

// A frame's reference position: (cx, cy) as found (whole numbers but for
// METHOD 2 and above) and the whole pixel (x, y) it rounds to.
struct ssaReference {
    double cx = 0.0, cy = 0.0;
    int x = 1, y = 1;
};

// Finds the reference position in work, a copy of the calibrated frame,
// which it changes: METHOD below 0 smooths it (FWHM -method) and then takes
// the brightest pixel as METHOD 0 does (within mask when given); METHOD 1
// and above multiply it by mask (when given) and take the centroid of its
// positive pixels, rounded as trunc(c + 0.5) into (x, y). False when the
// smoothing or product fails.
bool findReference(Fits &work, int method, const Fits *mask, ssaReference &ref);

// Moves an array by (dx, dy): whole pixels (zero fill, CRPIX moved with the
// data) for METHOD 1 and below, Fits::shift with linear interpolation (zero
// fill, CRPIX moved by the full shift; the array becomes R4) above.
bool moveFrame(Fits &a, int method, double dx, double dy);

// Whether the calling thread reads the operation interrupt flag (polls)
// and the flag is set now.
bool ssaInterrupted(bool polls);
// The same, printing "<what> interrupted after <k> images" when it is.
bool ssaStopped(bool polls, const char *what, int k);
