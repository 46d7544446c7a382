#pragma once
// Function entry points for model cubes of velocity maps, spectral
// resampling, single FITS extensions and Voronoi binning. Each checks its
// arguments against its built-in's registry row; a failing operation prints
// its own reason and the entry returns its result as it stands, without
// throwing.
#include "davaveType.h"
#include "txString.h"

// In place on templ: every spectrum of the cube templ becomes the Gaussian
// B exp(-4 ln 2 (x - x0)^2 / fwhm^2) of the parameters [A, B, x0, fwhm]
// that fit holds along its third axis at the same (x, y), over the world
// coordinates of templ's third axis; the constant A is left out. The
// result shares templ's array.
davaveType davaveFunction_evalvelmap(davaveType fit, davaveType templ);
// In place on the spectrum: resampled by a cubic spline onto xstart ..
// xend in steps of xdelta, over its world x values or over xvalues; the
// result shares the spectrum's array.
davaveType davaveFunction_rebin1d(davaveType spectrum, davaveType xstart, davaveType xend,
                                  davaveType xdelta);
davaveType davaveFunction_rebin1d(davaveType spectrum, davaveType xstart, davaveType xend,
                                  davaveType xdelta, davaveType xvalues);
// Extension `extension` of the file (its number, or its EXTNAME in any
// case), or the box x1..x2, y1..y2, z1..z2 of it (1-based; 0 for both
// bounds of an axis is the whole axis), as a new temporary array; a table
// extension gives its columns as readfitsbintable does. An extension
// number below 1, or a name no extension has, reads the primary data. An
// empty array after the reader's message when the file cannot be read.
davaveType davaveFunction_readfitsextension(davaveType filename, davaveType extension);
davaveType davaveFunction_readfitsextension(davaveType filename, davaveType extension,
                                            davaveType x1, davaveType x2);
davaveType davaveFunction_readfitsextension(davaveType filename, davaveType extension,
                                            davaveType x1, davaveType x2, davaveType y1,
                                            davaveType y2);
davaveType davaveFunction_readfitsextension(davaveType filename, davaveType extension,
                                            davaveType x1, davaveType x2, davaveType y1,
                                            davaveType y2, davaveType z1, davaveType z2);
// Voronoi binning to the target S/N with the arrays in the order of the
// built-in voronoi(signal, noise, target, targetSN): X is the signal map,
// `signal` the noise map and `noise` the array whose values are binned. A
// new temporary array; with the option "map" the map of bin numbers.
davaveType davaveFunction_voronoi(davaveType X, davaveType signal, davaveType noise,
                                  davaveType targetSN, txString option = "");

