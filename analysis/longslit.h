#pragma once
// Pseudo long slits through cubes and profiles through images at any
// position angle.
//
// A plane of N1 x N2 is laid into a square of S = max(int(1.5 N1),
// int(1.5 N2)) pixels, moved by ((S - N1) div 2, (S - N2) div 2) so that the
// 1-based point (x, y) sits at (x', y'), turned by theta degrees about
// (x', y') (Fits::rotate, no quarter-turn shortcut) and summed across a slit
// of w columns around column x': for odd w the columns x' - k .. x' + k
// (k = w div 2), for even w the columns x' - k + 1 .. x' + k - 1 and half of
// the columns x' - k and x' + k. Columns outside the square add nothing.
class Fits;

// result := R4, NAXIS3 x S: column z the slit through plane z, axis 1 the
// cube's third axis (its world-coordinate cards moved to axis 1), axis 2
// the position along the slit. Progress (-NAXIS3, "longslit"), then z
// before plane z. False for fewer than 2 planes, a width below 1
// ("longslit: width must be at least 1") or failed memory.
bool longslit(Fits &result, const Fits &cube, int x, int y, double theta, int width);

// result := the profile through a 2-D image. At exactly 0 or 180 degrees
// the sum of the columns x - k .. x + k along the rows (collapse_total code
// 1; one column as it is), at 90 or 270 the sum of the rows y - k .. y + k
// along the columns (code 2); even widths take the outer column or row at
// half weight; 180 and 270 are mirrored. Any other angle: the slit of the
// square as R4 vector of S, CRVAL1 = CRPIX1 = 1 and CDELT1 the mean pixel
// increment. False for an image with fewer than 2 rows or more than 2 axes,
// a width below 1 ("twodcut: width must be at least 1"), and a quarter-angle
// cut past the image's edge ("twodcut: the cut leaves the image").
bool twodcut(Fits &result, const Fits &image, int x, int y, double theta, int width);
