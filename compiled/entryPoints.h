#pragma once
// Entry points of the compiled-code library for sorting, the version text,
// extension and column listings, element types, number tests, Gaussian
// deviates, polynomials, Gaussian fit evaluation, line identification, the
// file search and the angle wrap. Each checks its arguments against the
// registry row of its built-in first (argumentCheckers.h) and reports a
// failure by throwing davaveTypeException; options arrive as the option's
// name without the slash, or the empty text. The interpreter's dispatchers
// call most of them for the built-ins of the same names.
#include "davaveType.h"
#include "txString.h"
#include "entriesCompile.h"

// ---- Strings, files and the version -------------------------------------------

// 1-based indices that order an array (by element value, NaN last), the
// characters of a string (by signed code) or the strings of a string array
// (byte-wise), as a new temporary one-axis I4 array; descending with the
// option "reverse". Any other type gives an empty array.
davaveType davaveFunction_sort(davaveType X, txString option = "");
// The title text with the revision, ending in the version "3.2 RC1".
davaveType davaveFunction_version();
// One string per extension of the file: its EXTNAME, else its number; an
// empty string array when the file cannot be opened.
davaveType davaveFunction_listfitsextensions(davaveType fname);
// TTYPE1, TTYPE2, ... of one extension, named by EXTNAME (any case) or by
// number; an empty string array when the file or extension is missing.
davaveType davaveFunction_listtablecolumns(davaveType fname, davaveType ext);

// ---- Numbers -----------------------------------------------------------------------

// The array's element type code (8, 16, 32, -32, -64, -128).
davaveType davaveFunction_getbitpix(davaveType x);
// Integer 1 when a real (either part of a complex number) is not a number,
// respectively infinite; 0 otherwise, integers included.
davaveType davaveFunction_isnan(davaveType x);
davaveType davaveFunction_isinf(davaveType x);
// A normal deviate of standard deviation sigma from the interpreter's
// generator; with a seed the generator is first replaced by a new one
// seeded with it.
davaveType davaveFunction_randomg(davaveType sigma);
davaveType davaveFunction_randomg(davaveType sigma, davaveType seed);

// ---- Polynomials, Gaussian fits and lines ---------------------------------------------

// The polynomial c[0] + c[1] x + ... (or its derivative-th derivative) at x:
// a real for a number; for an array the array itself, converted to R8 in
// place with every element replaced by the value there (the result shares
// it). A complex x is refused ("poly: Wrong argument type.").
davaveType davaveFunction_poly(davaveType x, davaveType c);
davaveType davaveFunction_poly(davaveType x, davaveType c, davaveType derivative);
// The roots as a new temporary array (Fits::polyroots); "polyroots failed"
// when there are none to be had.
davaveType davaveFunction_polyroots(davaveType polynomial);
davaveType davaveFunction_polyroots(davaveType polynomial, davaveType derivative);
// The Gaussian [A, B, x0, fwhm] at x: a real for a number; for an array the
// array itself, replaced by the R8 values at its first NAXIS1 elements.
davaveType davaveFunction_evalgaussfit(davaveType x, davaveType fit);
// Converts both arrays to R8 in place and returns identifyLines' new array
// of (position, wavelength) pairs.
davaveType davaveFunction_identifylines(davaveType peaks, davaveType lines, davaveType min_disp,
                                        davaveType max_disp, davaveType tolerance);
// Relative paths of the files below the current directory whose names
// match the wildcard pattern, as a new temporary string array.
davaveType davaveFunction_findfile(davaveType pattern);

// ---- Model images --------------------------------------------------------------------

// A new temporary R4 image of naxis1 x naxis2 holding the Sersic profile
// exp(-bn (r / Re)^(1/n) - 1), bn = 1.9992 n - 0.3271, centred on the
// 1-based (x0, y0), axis ratio q, turned by angle degrees.
davaveType davaveFunction_sersic2d(davaveType naxis1, davaveType naxis2, davaveType Re,
                                   davaveType x0, davaveType y0, davaveType angle, davaveType q,
                                   davaveType n);

// ---- Fits ---------------------------------------------------------------------------

// Weighted polynomial fits (polyfit_weighted) as new temporary (N + 1) x 2
// R8 arrays, coefficients then errors: polyfit fits X against x = 0 .. n - 1
// with unit errors, polyfitxy Y against X, polyfitxyerr with the errors of
// an array (its values, 0 where it is shorter) or one number for every
// point. A negative degree throws "<name>: degree must be 0 or more". The
// chi-square argument becomes a real holding the plain chi-square.
davaveType davaveFunction_polyfit(davaveType X, davaveType N);
davaveType davaveFunction_polyfit(davaveType X, davaveType N, davaveType &chisq);
davaveType davaveFunction_polyfitxy(davaveType X, davaveType Y, davaveType N);
davaveType davaveFunction_polyfitxy(davaveType X, davaveType Y, davaveType N, davaveType &CHISQ);
davaveType davaveFunction_polyfitxyerr(davaveType X, davaveType Y, davaveType N,
                                       davaveType error);
davaveType davaveFunction_polyfitxyerr(davaveType X, davaveType Y, davaveType N, davaveType error,
                                       davaveType &CHISQ);
// Polynomial surfaces of a two-axis image over its 1-based columns and rows
// (polyfit2d), with unit errors or the errors of an array of the image's
// size (or one number); "ERROR: Data must be two dimensional!", "ERROR: Data
// and errors don't have the same size!".
davaveType davaveFunction_polyfit2d(davaveType &image, davaveType &degree, davaveType &chisq);
davaveType davaveFunction_polyfit2derr(davaveType &image, davaveType &degree, davaveType &errors,
                                       davaveType &chisq);
// Model fits from a new temporary copy of the estimate, which becomes the
// p x 2 result (fits1d.h); the chi-square argument becomes a real holding
// the reduced chi-square. sinfit takes an estimate of 3 elements (with
// offset) or 2 (without) and throws "sinfit: estimate must have 2 or 3
// elements" for any other.
davaveType davaveFunction_gaussfit(davaveType X, davaveType Y, davaveType errors,
                                   davaveType estimate);
davaveType davaveFunction_gaussfit(davaveType X, davaveType Y, davaveType errors,
                                   davaveType estimate, davaveType &CHISQ);
davaveType davaveFunction_multigaussfit(davaveType X, davaveType Y, davaveType errors,
                                        davaveType estimate, davaveType &chisq);
davaveType davaveFunction_sincfit(davaveType X, davaveType Y, davaveType errors,
                                  davaveType estimate);
davaveType davaveFunction_sincfit(davaveType X, davaveType Y, davaveType errors,
                                  davaveType estimate, davaveType &chisq);
davaveType davaveFunction_sinfit(davaveType X, davaveType Y, davaveType errors,
                                 davaveType estimate);
davaveType davaveFunction_sinfit(davaveType X, davaveType Y, davaveType errors,
                                 davaveType estimate, davaveType &chisqIndex);
davaveType davaveFunction_sersicfit(davaveType X, davaveType Y, davaveType error,
                                    davaveType estimate, davaveType &chisq);
// Image fits from a new temporary copy of the estimate (fits2d.h):
// gauss2dfit 7 x 2 with the angle in degrees, multigauss2dfit (3N + 2) x 2
// with N = (element count of the estimate - 2) / 3, sersic2dfit 8 x 2 (7 x 2
// with a negative estimate element 7, the index held). The chi-square
// argument becomes a real holding the reduced chi-square.
davaveType davaveFunction_gauss2dfit(davaveType image, davaveType errors, davaveType estimate);
davaveType davaveFunction_gauss2dfit(davaveType image, davaveType errors, davaveType estimate,
                                     davaveType &CHISQ);
davaveType davaveFunction_multigauss2dfit(davaveType image, davaveType errors,
                                          davaveType estimate);
davaveType davaveFunction_multigauss2dfit(davaveType image, davaveType errors, davaveType estimate,
                                          davaveType &chisq);
davaveType davaveFunction_sersic2dfit(davaveType image, davaveType errors, davaveType estimate,
                                      davaveType &chisq);
// Fits in a window about a pixel (fits2d.h) as new temporary arrays, the
// centre in image coordinates; x, y and width are rounded by adding 0.5 and
// truncating. gauss2dsimplefit throws "gauss2dsimplefit: the window
// half-width must be at least 2" below 2. sersic2dsimplefit holds the index
// at a fixed_n of 0 or more and fits it for a negative one.
davaveType davaveFunction_gauss2dsimplefit(davaveType image, davaveType x, davaveType y,
                                           davaveType width);
davaveType davaveFunction_gauss2dsimplefit(davaveType image, davaveType x, davaveType y,
                                           davaveType width, davaveType &chisqIndex);
davaveType davaveFunction_sersic2dsimplefit(davaveType image, davaveType x, davaveType y,
                                            davaveType width, davaveType &chisq,
                                            davaveType fixed_n);

// ---- Transformations between star lists ---------------------------------------------

// Fits the polynomial that carries refstars onto imstars (sources with a
// coordinate -1 left out; 3 terms for "linear", 10 for "cubic" with more than
// 10 sources, else up to 6), prints it unless an option is "silent", and
// transforms the master list in place (converted to R8; the result shares
// it). The longer form gives the residual norms back as reals.
davaveType davaveFunction_transcoords(davaveType masterlist, davaveType refstars,
                                      davaveType imstars, txString option1 = "",
                                      txString option2 = "");
davaveType davaveFunction_transcoords(davaveType masterlist, davaveType refstars,
                                      davaveType imstars, davaveType &xerror,
                                      davaveType &yerror, txString option1 = "",
                                      txString option2 = "");
// The quadratic (or, with "linear", linear) solution as a new 2 x 6 R8
// array: 1, x, y, xy, x^2, y^2 for x', then for y'.
davaveType davaveFunction_transmatrix(davaveType refstars, davaveType imstars,
                                      txString option = "");
davaveType davaveFunction_transmatrix(davaveType refstars, davaveType imstars,
                                      davaveType &xerrors, davaveType &yerrors,
                                      txString option = "");
// Applies a 2 x 6 matrix of that layout to the list in place (R8).
davaveType davaveFunction_transform(davaveType coords, davaveType trans);
// The quadratic solution with the errors of its coefficients (errors: an x
// and a y error per source) as a new 4 x 6 R8 array: row k for term k,
// columns x' coefficient, y' coefficient, x' error, y' error.
davaveType davaveFunction_transpoly(davaveType ref, davaveType im, davaveType errors);

// ---- Star positions ------------------------------------------------------------------

// The positions refined by centroids of X within radius (core centroids),
// as a new temporary array.
davaveType davaveFunction_centroids(davaveType X, davaveType positions, davaveType radius);
// A new copy of the positions moved to the brightest pixel within radius:
// in a circle for "circle" or "", in a box for "box"; any other option
// returns the copy unrefined.
davaveType davaveFunction_maxima(davaveType X, davaveType positions, davaveType radius,
                                 txString option = "");
// The star finder's table of accepted stars (5 x n: x, y, flux, sharpness,
// roundness) as a new temporary array, empty when the finder fails (its
// messages are printed). The report is printed for the empty option only.
// The shorter forms take roundlim [-1, 1] and sharplim [0.2, 1] (R4).
davaveType davaveFunction_find(davaveType image, davaveType hmin, davaveType fwhm,
                               davaveType roundlim, davaveType sharplim, txString option = "");
davaveType davaveFunction_find(davaveType image, davaveType hmin, davaveType fwhm,
                               davaveType roundlim, txString option = "");
davaveType davaveFunction_find(davaveType image, davaveType hmin, davaveType fwhm,
                               txString option = "");
// Aperture fluxes at the positions (radius, recentred within +-searchbox),
// calibrated against the reference magnitudes of the band ("u" .. "n"; any
// other text 2.8): a new R8 array of 3 columns (flux, calibrated flux,
// magnitude) by one row per position. Throws when no reference star is
// brighter than magnitude 20 with a positive flux.
davaveType davaveFunction_photometry(davaveType X, davaveType poslist, davaveType reflist,
                                     davaveType searchbox, davaveType radius,
                                     txString option = "k");

// ---- Procedures ----------------------------------------------------------------------

// Wraps an angle into one turn: [0, 360), or [0, 2 pi) with the option
// "rad". A number becomes a real; an array is converted to R4 in place and
// wrapped element by element (every value sharing it sees the change).
void davaveProcedure_cirrange(davaveType &value, txString option = "");

// ---- Cubes and image stacks ----------------------------------------------------------

// The per-pixel average of planes first .. last (1-based; a last plane below
// the first means to the end) of a cube (an array), of the cube in a FITS
// file (read a plane at a time) or of a string array of file names (every
// plane of every file; first and last unused), as a new temporary array.
// The one-argument form takes planes 1 .. 0 (all). With two arguments the
// second is a reject value that no average takes. A failed average prints
// its reason and returns the result as it stands, without throwing.
davaveType davaveFunction_cubeavg(davaveType X);
davaveType davaveFunction_cubeavg(davaveType X, davaveType reject);
davaveType davaveFunction_cubeavg(davaveType X, davaveType val, davaveType value);
// The per-pixel minimum and maximum over the planes of a cube, in its
// element type, as a new temporary array (a cube of one plane is copied).
davaveType davaveFunction_cubeminimum(davaveType X);
davaveType davaveFunction_cubemaximum(davaveType X);
// The per-pixel median over planes first .. last of a cube (an array: the
// range clamped to the cube as cubeavg clamps it) or of a FITS file's cube
// (read in blocks of rows within the memory budget), as a new temporary
// array; the one-argument form takes planes 1 .. 0; with two arguments the
// second is a reject value. A failed median returns the result as it
// stands, without throwing.
davaveType davaveFunction_cubemedian(davaveType X);
davaveType davaveFunction_cubemedian(davaveType X, davaveType reject);
davaveType davaveFunction_cubemedian(davaveType X, davaveType val, davaveType value);

// ---- Deconvolution ------------------------------------------------------------------

// In place: the result shares the first argument's array, which the member
// changes (a failing member prints its reason and leaves the array as it
// stands; the call then fails as the interpreter's does). wien: quick_wien by the PSF with the factor
// (1.0 when not given; a complex factor counts as 0). lucy: Richardson-Lucy
// with niter iterations, threshold 3e-6 when not given. maxentropy: n
// iterations; mask is accepted and has no effect.
davaveType davaveFunction_wien(davaveType arg, davaveType psf);
davaveType davaveFunction_wien(davaveType arg, davaveType psf, davaveType factor);
davaveType davaveFunction_lucy(davaveType arg, davaveType psf, davaveType niter);
davaveType davaveFunction_lucy(davaveType arg, davaveType psf, davaveType niter, davaveType thresh);
davaveType davaveFunction_maxentropy(davaveType X, davaveType PSF, davaveType n);
davaveType davaveFunction_maxentropy(davaveType X, davaveType PSF, davaveType n, davaveType mask);
// CLEAN in place: IMAGE becomes the component map after N iterations with
// the gain; with SUB, SUB becomes a new temporary array holding the residual.
// A PSF of other axis lengths than IMAGE's fails the call.
davaveType davaveFunction_clean(davaveType IMAGE, davaveType PSF, davaveType N, davaveType GAIN);
davaveType davaveFunction_clean(davaveType IMAGE, davaveType PSF, davaveType N, davaveType GAIN,
                                davaveType &SUB);

// ---- Cube spectra, list mosaics and velocity maps ---------------------------------

// New temporary R4 spectra of a cube. (X, Y): Y a weight image, element z
// the mean of plane z times Y (an integer Y throws "3dspec: Wrong argument
// type."). (X, x, y [, r1 [, r2]], option): spectrum3d of pixel (x, y), or
// of the aperture r1 with the sky annulus up to r2; option "average",
// "median", else the sum. The three-argument form is the pixel's spectrum.
davaveType davaveFunction_3dspec(davaveType X, davaveType Y);
davaveType davaveFunction_3dspec(davaveType X, davaveType xcenter, davaveType ycenter);
davaveType davaveFunction_3dspec(davaveType X, davaveType xcenter, davaveType ycenter, davaveType r1,
                                 txString option = "");
davaveType davaveFunction_3dspec(davaveType X, davaveType xcenter, davaveType ycenter, davaveType r1,
                                 davaveType r2, txString option = "");
// The mosaic of the list file X names (Fits::mosaic) as a new temporary
// array; a string array throws "mosaic: Wrong argument type.".
davaveType davaveFunction_mosaic(davaveType X);
// The velocity map of a cube as a new temporary array: method 1 for the
// option "centroid", else the Gaussian fit; threshold 0.0 when not given.
davaveType davaveFunction_velmap(davaveType cube, davaveType center, davaveType fwhm, davaveType threshold,
                                 txString option = "");
davaveType davaveFunction_velmap(davaveType cube, davaveType center, davaveType fwhm, txString option = "");
// A literal option text names the option, not a threshold.
davaveType davaveFunction_velmap(davaveType cube, davaveType center, davaveType fwhm, const char *option);

// The reduction steps of the 256-element integral-field spectrometer: each
// changes X's array in place and returns its shallow clone; a failed step
// prints its reason and returns X as the step left it. 3dmerge without a
// tweak merges with tweak 0.
davaveType davaveFunction_3dmerge(davaveType X, davaveType Y);
davaveType davaveFunction_3dmerge(davaveType X, davaveType Y, davaveType tweak);
davaveType davaveFunction_3dmegacal(davaveType X, davaveType run, davaveType band);
davaveType davaveFunction_3dcal(davaveType X, davaveType Y);
davaveType davaveFunction_3dcubin(davaveType X, davaveType year, davaveType band, davaveType scale);
davaveType davaveFunction_3dexpand(davaveType X);
davaveType davaveFunction_3dnorm(davaveType X, davaveType Y);
// The slitlet realignment of the 32-slitlet spectrometer into a new array:
// option "K" mode 1, "HK" mode 2, anything else mode 0.
davaveType davaveFunction_vantricube(davaveType X, txString option = "");
davaveType davaveFunction_vantriuncube(davaveType X, txString option = "");
davaveType davaveFunction_vantrishift(davaveType X, txString option = "");

// Shift-and-add of the frames of a cube (an array), of a FITS file's cube
// (read a plane at a time) or of the files of a string array (resize when
// the option is not empty), as a new temporary array; sky, flat, dpl and
// mask are arrays or an integer meaning none. A failed call prints its
// reason and returns the result as it stands.
davaveType davaveFunction_ssa(davaveType X, davaveType xcen, davaveType ycen, davaveType sky,
                              davaveType flat, davaveType dpl, davaveType mask,
                              txString resize = "");
davaveType davaveFunction_ssa(davaveType X, davaveType xcen, davaveType ycen, davaveType sky,
                              davaveType flat, davaveType dpl, davaveType mask,
                              davaveType method, txString resize = "");
// The 7-column table of a FITS file's frames (Fits::ssastat), method 0 when
// not given.
davaveType davaveFunction_ssastat(davaveType X, davaveType xcenter, davaveType ycenter,
                                  davaveType sky, davaveType flat, davaveType dpl,
                                  davaveType mask);
davaveType davaveFunction_ssastat(davaveType X, davaveType xcenter, davaveType ycenter,
                                  davaveType sky, davaveType flat, davaveType dpl,
                                  davaveType mask, davaveType method);
// The frames the table accepts, moved by its shifts (Fits::sssa, on a copy
// of the table).
davaveType davaveFunction_sssa(davaveType X, davaveType stats, davaveType sky, davaveType flat,
                               davaveType dpl, davaveType mask);
davaveType davaveFunction_sssa(davaveType X, davaveType stats, davaveType sky, davaveType flat,
                               davaveType dpl, davaveType mask, davaveType method);
// Clears the flags of the rows of the caller's table that fail the limits
// (maximum shift, minimum minimum, maximum and flux, maximum fwhm); the
// result shares the table.
davaveType davaveFunction_ssaselect(davaveType X, davaveType x1, davaveType x2, davaveType x3,
                                    davaveType x4, davaveType x5);
// Weighted shift-and-add of a FITS file's speckle frames (Fits::wsa), for
// the frames flags selects (swsa), and the speckle counts (wsastat), each
// with and without bigmask, as new temporary arrays.
davaveType davaveFunction_wsa(davaveType X, davaveType xcenter, davaveType ycenter,
                              davaveType threshold, davaveType speckles, davaveType smooth,
                              davaveType sky, davaveType flat, davaveType dpl, davaveType mask);
davaveType davaveFunction_wsa(davaveType X, davaveType xcenter, davaveType ycenter,
                              davaveType threshold, davaveType speckles, davaveType smooth,
                              davaveType sky, davaveType flat, davaveType dpl, davaveType mask,
                              davaveType bigmask);
davaveType davaveFunction_swsa(davaveType X, davaveType flags, davaveType xcenter,
                               davaveType ycenter, davaveType threshold, davaveType speckles,
                               davaveType smooth, davaveType sky, davaveType flat, davaveType dpl,
                               davaveType mask);
davaveType davaveFunction_swsa(davaveType X, davaveType flags, davaveType xcenter,
                               davaveType ycenter, davaveType threshold, davaveType speckles,
                               davaveType smooth, davaveType sky, davaveType flat, davaveType dpl,
                               davaveType mask, davaveType bigmask);
davaveType davaveFunction_wsastat(davaveType X, davaveType xcenter, davaveType ycenter,
                                  davaveType threshold, davaveType speckles, davaveType smooth,
                                  davaveType sky, davaveType flat, davaveType dpl,
                                  davaveType mask);
davaveType davaveFunction_wsastat(davaveType X, davaveType xcenter, davaveType ycenter,
                                  davaveType threshold, davaveType speckles, davaveType smooth,
                                  davaveType sky, davaveType flat, davaveType dpl,
                                  davaveType mask, davaveType bigmask);

// ---- Spectra: cross-correlation, long slits and cuts ----------------------------------

// The cross-correlation of the spectrum with the template on their common
// grid, both continua removed (fxcor with flags 3), as a new temporary array.
davaveType davaveFunction_fxcor(davaveType templ, davaveType spectrum);
// The R4 map of the correlation maxima of every spectrum of the cube with the
// template (progress under "correlmap"), as a new temporary array.
davaveType davaveFunction_correlmap(davaveType cube, davaveType templ);
// The pseudo long slit through the cube at (x, y), position angle theta in
// degrees, width pixels wide, as a new temporary array.
davaveType davaveFunction_longslit(davaveType cube, davaveType x, davaveType y, davaveType theta,
                                   davaveType width);
// The profile through the image at (nr1, nr2), position angle nr3 in
// degrees, summed across nr4 pixels, as a new temporary array.
davaveType davaveFunction_twodcut(davaveType X, davaveType nr1, davaveType nr2, davaveType nr3,
                                  davaveType nr4);
// (A failed operation prints its reason and the entry returns the result as
// it stands, without throwing.)
#include "entriesConventions.h"
#include "entriesMath.h"
#include "entriesStats.h"
#include "entriesOperators.h"
#include "entriesValues.h"
#include "entriesCreate.h"
#include "entriesText.h"
#include "entriesNumbers.h"
#include "entriesInPlace.h"
#include "entriesControl.h"
#include "entriesOutput.h"
#include "entriesPgplot.h"
#include "entriesDs9.h"
#include "entriesImageInPlace.h"
#include "entriesCubeSpectra.h"
#include "entriesAnalysis.h"
#include "entriesTransforms.h"
#include "entriesTextTable.h"
#include "entriesFitting.h"
#include "entriesFileLists.h"
#include "entriesPlotting.h"
#include "entriesMeasure.h"
#include "entriesSurface.h"
