#pragma once
// Cube spectra, mosaics, velocity maps and profiles from the language
// (funcCubeSpectra.cpp, fitsListMosaic.cpp).
struct builtinFunctionCall;
class Fits;
class txStringList;

// The mosaic of the listed files: file j read whole as R4 physical values,
// placed at (xshifts[j] - gx, yshifts[j] - gy) by the linear sub-pixel
// shift (gx, gy the smallest shifts or 0), scaled by scales[j] when scales
// are given, the overlaps averaged over a 2-D weight of the images' extents.
// 16 x 16 frames print "Dealing with 3D data" and lose column 16. A file
// that cannot be read after the first is skipped (after the reader's
// message). False for an unreadable first file, too few shifts or scales
// (with a message), or an image that cannot be resized.
bool mosaicFiles(Fits &result, const txStringList &names, const Fits &xshifts, const Fits &yshifts,
                 const Fits *scales);
// mosaicFiles with the shifts (and scales) first converted to R4 vectors;
// false when a conversion fails.
bool mosaicAtShifts(Fits &result, const txStringList &names, const Fits &xshifts, const Fits &yshifts,
                    const Fits *scales);

// True when mask can weight every plane of the cube element by element: it
// has the plane's NAXIS1 and NAXIS2 and one plane. Otherwise prints
// "3dspec: the mask must have the size of one plane of the cube" and is
// false: a smaller mask would leave the plane's other pixels in the
// spectrum unweighted, a cube of masks would weight no plane.
bool maskFitsPlanes(const Fits &cube, const Fits &mask);

bool function3dspec(builtinFunctionCall &call);
bool functionMosaic(builtinFunctionCall &call);
bool functionVelmap(builtinFunctionCall &call);
bool functionRadialprofile(builtinFunctionCall &call);
bool functionEllipticalprofile(builtinFunctionCall &call);
