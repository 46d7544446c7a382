#pragma once
// Entry points that make new arrays: zero-filled arrays of a size and
// element type, the primary array of a FITS file, and model images (new
// temporary arrays; positions are 1-based pixels). gauss of one value and
// setbitpix change their array argument in place and share it.
#include "davaveType.h"

// R4 (fits, floatarray), I1, I2, I4, R8 and C16 arrays of x (x y, x y z)
// elements.
davaveType davaveFunction_fits(davaveType x);
davaveType davaveFunction_fits(davaveType x, davaveType y);
davaveType davaveFunction_fits(davaveType x, davaveType y, davaveType z);
davaveType davaveFunction_bytearray(davaveType x);
davaveType davaveFunction_bytearray(davaveType x, davaveType y);
davaveType davaveFunction_bytearray(davaveType x, davaveType y, davaveType z);
davaveType davaveFunction_shortarray(davaveType x);
davaveType davaveFunction_shortarray(davaveType x, davaveType y);
davaveType davaveFunction_shortarray(davaveType x, davaveType y, davaveType z);
davaveType davaveFunction_longarray(davaveType x);
davaveType davaveFunction_longarray(davaveType x, davaveType y);
davaveType davaveFunction_longarray(davaveType x, davaveType y, davaveType z);
davaveType davaveFunction_floatarray(davaveType x);
davaveType davaveFunction_floatarray(davaveType x, davaveType y);
davaveType davaveFunction_floatarray(davaveType x, davaveType y, davaveType z);
davaveType davaveFunction_doublearray(davaveType x);
davaveType davaveFunction_doublearray(davaveType x, davaveType y);
davaveType davaveFunction_doublearray(davaveType x, davaveType y, davaveType z);
davaveType davaveFunction_complexarray(davaveType x);
davaveType davaveFunction_complexarray(davaveType x, davaveType y);
davaveType davaveFunction_complexarray(davaveType x, davaveType y, davaveType z);
// "readfits: Could not read file." when the file is no readable FITS file.
// The whole primary array, or the box x1:x2 (, y1:y2 (, z1:z2)) of it.
davaveType davaveFunction_readfits(davaveType arg);
davaveType davaveFunction_readfits(davaveType arg, davaveType x1, davaveType x2);
davaveType davaveFunction_readfits(davaveType arg, davaveType x1, davaveType x2, davaveType y1,
                                   davaveType y2);
davaveType davaveFunction_readfits(davaveType arg, davaveType x1, davaveType x2, davaveType y1,
                                   davaveType y2, davaveType z1, davaveType z2);
// A list of the arrays and string arrays given, as the built-in makes it.
davaveType davaveFunction_list(davaveType a1);
davaveType davaveFunction_list(davaveType a1, davaveType a2);
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3);
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4);
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4,
                               davaveType a5);
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4,
                               davaveType a5, davaveType a6);
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4,
                               davaveType a5, davaveType a6, davaveType a7);
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4,
                               davaveType a5, davaveType a6, davaveType a7, davaveType a8);
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4,
                               davaveType a5, davaveType a6, davaveType a7, davaveType a8,
                               davaveType a9);
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4,
                               davaveType a5, davaveType a6, davaveType a7, davaveType a8,
                               davaveType a9, davaveType a10);

// exp(-4 ln 2 x^2) of a number (a real), or of every element of an array
// (converted to R8 in place); any other value comes back unchanged.
davaveType davaveFunction_gauss(davaveType x);
// R4 Gaussian of peak 1: circular, elliptical, turned by angle degrees.
davaveType davaveFunction_gauss(davaveType x, davaveType y, davaveType fwhm1, davaveType naxis1,
                                davaveType naxis2);
davaveType davaveFunction_gauss(davaveType x, davaveType y, davaveType fwhm1, davaveType fwhm2,
                                davaveType naxis1, davaveType naxis2);
davaveType davaveFunction_gauss(davaveType x, davaveType y, davaveType fwhm1, davaveType fwhm2,
                                davaveType angle, davaveType naxis1, davaveType naxis2);
// I1 masks.
davaveType davaveFunction_circle(davaveType x, davaveType y, davaveType radius, davaveType naxis1,
                                 davaveType naxis2);
davaveType davaveFunction_ellipse(davaveType x, davaveType y, davaveType radius1,
                                  davaveType naxis1, davaveType naxis2);
davaveType davaveFunction_ellipse(davaveType x, davaveType y, davaveType radius1,
                                  davaveType radius2, davaveType naxis1, davaveType naxis2);
davaveType davaveFunction_ellipse(davaveType x, davaveType y, davaveType radius1,
                                  davaveType radius2, davaveType angle, davaveType naxis1,
                                  davaveType naxis2);
davaveType davaveFunction_rect(davaveType x, davaveType y, davaveType width, davaveType height,
                               davaveType naxis1, davaveType naxis2);
// 1 at the rounded position; with a factor, read back as that factor.
davaveType davaveFunction_delta(davaveType x, davaveType y, davaveType naxis1, davaveType naxis2);
davaveType davaveFunction_delta(davaveType x, davaveType y, davaveType factor, davaveType naxis1,
                                davaveType naxis2);
// R4 images.
davaveType davaveFunction_cosbell(davaveType x, davaveType y, davaveType radius1,
                                  davaveType radius2, davaveType naxis1, davaveType naxis2);
davaveType davaveFunction_chinhat(davaveType x, davaveType y, davaveType radius, davaveType naxis1,
                                  davaveType naxis2);
// Diameter in metres, pixel scale in arcseconds, wavelength in micrometres.
davaveType davaveFunction_airy(davaveType diameter, davaveType pixelscale, davaveType wavelength,
                               davaveType naxis1, davaveType naxis2);

// Converts X's array in place to the element type with the scaling.
davaveType davaveFunction_setbitpix(davaveType X, davaveType bitpix);
davaveType davaveFunction_setbitpix(davaveType X, davaveType bitpix, davaveType bscale);
davaveType davaveFunction_setbitpix(davaveType X, davaveType bitpix, davaveType bscale,
                                    davaveType bzero);
