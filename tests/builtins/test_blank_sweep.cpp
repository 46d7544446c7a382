// Blank (NaN) pixels are missing values in every built-in that takes an
// image: each registered built-in with an array argument is either called
// here (with arguments that make sense for it) or listed with the reason it
// is left out, and a built-in added to the tables without either fails
// the listing test.
//
// Every call runs on three versions of its input (a 24 x 24 image, a
// 16 x 16 x 12 cube or a spectrum of 64 values, smooth fields with
// sources): without blanks, with one NaN pixel, and with a NaN block at an
// edge. The output of a blanked input must not be wholly NaN, and must
// equal the output without blanks where the blanks do not reach:
//   local   outside the built-in's reach (in input pixels, through the
//           scale between the input's and the output's axis lengths and
//           the shift the call makes), within the tolerance times the
//           largest value of the output without blanks;
//   few     all but a few elements (the factor times the blank count);
//   near    every element within the tolerance (relative, with a floor of
//           1e-6 of the largest value): statistics and profiles;
//   fit     a fit's parameters (the first row) within the tolerance, and
//           their errors finite, positive and within a factor of 2 (fewer
//           points, larger errors).
#include "test_dir.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Fits.h"
#include "builtinRegistry.h"
#include "console_runner.h"
#include "davaveNodes.h"

namespace {

// Picks the branch compare() takes. All four kinds first pass the shape test and the wholly-NaN
// test there. They differ in what happens next: local skips elements by position, few counts
// differences, near looks at each element, and fit treats the first row and the later rows
// differently.
enum class Check { local, few, near, fit };

// One call. `call` is Davave text in which @ stands for the blanked input
// (the other arguments are the prelude's variables); it leaves its output
// in r. For local: reach in input pixels, shift (dx, dy) of the output.
struct blankCase {
    // Together with function this is the key the listing test looks up in the registries. Several
    // rows may share a name, for instance to try other arguments or keywords, because the test
    // gathers the pairs in a set.
    const char *name;
    bool function;
    // Also the key into the map of inputs and the first half of the script's variable name, as in
    // img_one. The absorption inputs "aspec" and "scube" are used the same way, so a new kind
    // needs an entry in that map and, unless the image's blank positions suit it, a branch in
    // blanksOf().
    const char *input; // "img", "cube" or "spec"
    // May hold several statements separated by newlines. Calls that give a single number wrap it
    // with r = [r], so the file written afterwards holds an array of one element.
    const char *call;
    Check check;
    // The near and fit checks do not read it. For few it is multiplied by the number of blanked
    // pixels: a reach of 9 on an image allows 9 differing elements for the single blank and 135
    // for the edge block of 15 pixels.
    double reach; // local: pixels; few: elements per blank
    // For local and few this is a fraction of the largest finite magnitude in the output without
    // blanks, the same bound for every element. For near and fit it is a fraction of the element's
    // own expected value, plus the small floor. Zero therefore means exact equality in the first
    // two and the floor alone in near.
    double tolerance;
    // Subtracted from an output position to find the input position it came from. With a shift of
    // (2, -1), output pixel (7, 5) maps back to input pixel (5, 6), 0-based, which is the single
    // blank of the image.
    double dx = 0.0, dy = 0.0;
    // The operation is cyclic (Fourier transforms): a blank at one edge
    // reaches the opposite one.
    bool cyclic = false;
};

// Shorthand for the function field of both tables. The procedure rows change their argument in
// place, so their calls first copy the input to r and then work on r, which leaves the input
// variable intact for later cases.
constexpr bool F = true, P = false;

// A row's index is part of the names of its result files, and the sweep walks the table twice with
// the same index: once to write the script and once to read the results. Rows can be added or
// moved freely as long as both loops run over the same table.
const blankCase blankCases[] = {
    // Element by element.
    {"sin", F, "img", "r = sin(@ / 100)", Check::local, 0, 1e-6},
    {"cos", F, "img", "r = cos(@ / 100)", Check::local, 0, 1e-6},
    {"tan", F, "img", "r = tan(@ / 1000)", Check::local, 0, 1e-6},
    {"sinh", F, "img", "r = sinh(@ / 100)", Check::local, 0, 1e-6},
    {"cosh", F, "img", "r = cosh(@ / 100)", Check::local, 0, 1e-6},
    {"tanh", F, "img", "r = tanh(@ / 100)", Check::local, 0, 1e-6},
    {"asin", F, "img", "r = asin(@ / 1000)", Check::local, 0, 1e-6},
    {"acos", F, "img", "r = acos(@ / 1000)", Check::local, 0, 1e-6},
    {"atan", F, "img", "r = atan(@, 50)", Check::local, 0, 1e-6},
    {"asinh", F, "img", "r = asinh(@)", Check::local, 0, 1e-6},
    {"acosh", F, "img", "r = acosh(@)", Check::local, 0, 1e-6},
    {"atanh", F, "img", "r = atanh(@ / 1000)", Check::local, 0, 1e-6},
    {"exp", F, "img", "r = exp(@ / 100)", Check::local, 0, 1e-6},
    {"log", F, "img", "r = log(@)", Check::local, 0, 1e-6},
    {"ln", F, "img", "r = ln(@)", Check::local, 0, 1e-6},
    {"sqrt", F, "img", "r = sqrt(@)", Check::local, 0, 1e-6},
    {"abs", F, "img", "r = abs(@ - 200)", Check::local, 0, 1e-6},
    {"rad2deg", F, "img", "r = rad2deg(@)", Check::local, 0, 1e-6},
    {"deg2rad", F, "img", "r = deg2rad(@)", Check::local, 0, 1e-6},
    {"real", F, "img", "r = real(complex(@, @))", Check::local, 0, 1e-6},
    {"imag", F, "img", "r = imag(complex(@, @ * 2))", Check::local, 0, 1e-6},
    {"arg", F, "img", "r = arg(complex(@, @ * 0 + 100))", Check::local, 0, 1e-6},
    {"complex", F, "img", "r = abs(complex(@, @ * 0 + 3))", Check::local, 0, 1e-6},
    {"polar", F, "img", "r = real(polar(@, @ * 0 + 0.5))", Check::local, 0, 1e-6},
    {"conj", F, "img", "r = imag(conj(complex(@, @)))", Check::local, 0, 1e-6},
    {"gauss", F, "img", "r = gauss(@ / 100 - 2)", Check::local, 0, 1e-6},
    {"poly", F, "img", "r = poly(@ / 100, [1, 2, 3])", Check::local, 0, 1e-6},
    {"clip", F, "img", "r = clip(@, 105, 300)", Check::local, 0, 1e-6},
    {"clip", P, "img", "r = @\nclip r, 105, 300", Check::local, 0, 1e-6},
    {"norm", F, "img", "r = norm(@)", Check::local, 0, 1e-6},
    {"norm", P, "img", "r = @\nnorm r", Check::local, 0, 1e-6},
    {"cblank", F, "img", "r = cblank(@, -1)", Check::local, 0, 1e-6},
    {"cblank", P, "img", "r = @\ncblank r", Check::local, 0, 1e-6},
    {"setbitpix", F, "img", "r = setbitpix(@, -64)", Check::local, 0, 1e-6},
    {"setbitpix", P, "img", "r = @\nsetbitpix r, -64", Check::local, 0, 1e-6},
    {"evalgaussfit", F, "spec", "r = evalgaussfit(@ / 10, [1, 5, 4, 2])", Check::local, 0, 1e-6},
    // Statistics, positions and profiles.
    {"min", F, "img", "r = min(@)\nr = [r]", Check::near, 0, 1e-6},
    {"max", F, "img", "r = max(@)\nr = [r]", Check::near, 0, 1e-6},
    {"avg", F, "img", "r = avg(@)\nr = [r]", Check::near, 0, 0.02},
    {"total", F, "img", "r = total(@, /x)", Check::few, 1, 1e-6},
    {"median", F, "img", "r = median(@)\nr = [r]", Check::near, 0, 0.02},
    {"stddev", F, "img", "r = stddev(@)\nr = [r]", Check::near, 0, 0.05},
    {"variance", F, "img", "r = variance(@)\nr = [r]", Check::near, 0, 0.1},
    {"meddev", F, "img", "r = meddev(@)\nr = [r]", Check::near, 0, 0.05},
    {"meandev", F, "img", "r = meandev(@)\nr = [r]", Check::near, 0, 0.05},
    {"quantile", F, "img", "r = quantile(@, 0.3)\nr = [r]", Check::near, 0, 0.02},
    {"histogram", F, "img", "r = histogram(@, 90, 420, 10)", Check::few, 1, 0},
    {"xmax", F, "img", "r = xmax(@)\nr = [r]", Check::near, 0, 0},
    {"ymax", F, "img", "r = ymax(@)\nr = [r]", Check::near, 0, 0},
    {"xmin", F, "img", "r = xmin(@)\nr = [r]", Check::near, 0, 0},
    {"ymin", F, "img", "r = ymin(@)\nr = [r]", Check::near, 0, 0},
    {"xcen", F, "img", "r = xcen(@)\nr = [r]", Check::near, 0, 0.02},
    {"ycen", F, "img", "r = ycen(@)\nr = [r]", Check::near, 0, 0.02},
    {"nelements", F, "img", "r = nelements(@)\nr = [r]", Check::near, 0, 0},
    {"naxis", F, "img", "r = naxis(@)\nr = [r]", Check::near, 0, 0},
    {"naxis1", F, "img", "r = naxis1(@)\nr = [r]", Check::near, 0, 0},
    {"naxis2", F, "img", "r = naxis2(@)\nr = [r]", Check::near, 0, 0},
    {"naxis3", F, "cube", "r = naxis3(@)\nr = [r]", Check::near, 0, 0},
    {"getbitpix", F, "img", "r = getbitpix(@)\nr = [r]", Check::near, 0, 0},
    {"where", F, "img", "r = where(@ > 250)", Check::near, 0, 0},
    {"fwhm", F, "img", "r = fwhm(@, 9, 15, 4)\nr = [r]", Check::near, 0, 1e-6},
    {"fwhm", F, "img", "r = fwhm(@, 5, 7, 3)\nr = [r]", Check::near, 0, 1},
    {"centroids", F, "img", "r = centroids(@, pos, 3)", Check::near, 0, 1e-6},
    {"maxima", F, "img", "r = maxima(@, pos, 3)", Check::near, 0, 0},
    {"photometry", F, "img", "r = photometry(@, pos, [12, 13], 2, 4)", Check::near, 0, 1e-6},
    {"interpolate", F, "img", "r = interpolate(@, 15.3, 10.6)\nr = [r]", Check::near, 0, 1e-9},
    {"interpolate", F, "img", "r = interpolate(@, 6.6, 8.3)\nr = [r]", Check::near, 0, 1},
    {"radialprofile", F, "img", "r = radialprofile(@, 12, 12)", Check::near, 0, 0.05},
    {"ellipticalprofile", F, "img", "r = ellipticalprofile(@, 12, 12, 30, 0.7, 2)", Check::near, 0,
     0.05},
    {"find", F, "img", "r = find(@, 20, 3)", Check::near, 0, 1e-6},
    {"psf", F, "img", "r = psf(@, pos)", Check::few, 4, 0.01},
    {"twodcut", F, "img", "r = twodcut(@, 12, 12, 0, 3)", Check::near, 0, 1e-6},
    {"twodcut", F, "img", "r = twodcut(@, 12, 12, 30, 3)", Check::few, 3, 1e-4},
    {"collapse", F, "img", "r = collapse(@, 2)", Check::few, 1, 1e-6},
    // Geometry and resampling.
    {"shift", F, "img", "r = shift(@, 2, -1)", Check::local, 0, 1e-6, 2, -1},
    {"shift", F, "img", "r = shift(@, 2.3, -1.4)", Check::local, 1, 1e-6, 2.3, -1.4},
    {"shift", F, "img", "r = shift(@, 2.3, -1.4, /fft)", Check::local, 2, 2e-3, 2.3, -1.4, true},
    {"shift", F, "img", "r = shift(@, 2.3, -1.4, /poly3)", Check::local, 2, 1e-6, 2.3, -1.4},
    {"shift", P, "img", "r = @\nshift r, 0.4, 0.3, 1", Check::local, 2, 2e-3, 0.4, 0.3, true},
    {"rotate", F, "img", "r = rotate(@, 30)", Check::few, 9, 1e-5},
    {"rotate", P, "img", "r = @\nrotate r, 90", Check::few, 1, 1e-6},
    {"flip", F, "img", "r = flip(@, 1)", Check::few, 1, 0},
    {"flip", P, "img", "r = @\nflip r, 2", Check::few, 1, 0},
    {"reass", F, "img", "r = reass(@)", Check::few, 1, 0},
    {"reass", P, "img", "r = @\nreass r", Check::few, 1, 0},
    {"center", F, "img", "r = center(@)", Check::few, 1, 0},
    {"center", P, "img", "r = @\ncenter r", Check::few, 1, 0},
    {"transpose", F, "img", "r = transpose(@)", Check::few, 1, 0},
    {"reform", F, "img", "r = reform(@, 576)", Check::few, 1, 0},
    {"swapaxes", P, "cube", "r = @\nswapaxes r, 3, 1, 2", Check::few, 1, 0},
    {"enlarge", F, "img", "r = enlarge(@, 2, 2)", Check::local, 1, 1e-6},
    {"enlarge", P, "img", "r = @\nenlarge r, 2, 1", Check::few, 30, 1e-3},
    {"magnify", F, "img", "r = magnify(@, 2)", Check::local, 1, 1e-6},
    {"magnify", F, "img", "r = magnify(@, 2, 3)", Check::local, 6, 1e-5, 0, 0, true},
    {"rebin", F, "img", "r = rebin(@, 12, 12)", Check::local, 1, 1e-6},
    {"rebin", P, "img", "r = @\nrebin r, 48, 48", Check::local, 2, 1e-5},
    {"shrink", F, "img", "r = shrink(@, 2)", Check::local, 1, 1e-6},
    {"shrink", P, "img", "r = @\nshrink r, 3", Check::local, 2, 1e-6},
    {"resize", F, "img", "r = resize(@, 30, 20)", Check::few, 1, 0},
    {"resize", P, "img", "r = @\nresize r, 20, 30", Check::few, 1, 0},
    {"bezier", F, "img", "r = bezier(@)", Check::local, 2, 1e-5},
    {"bezier1d", F, "spec", "r = bezier1d(@, spmask)", Check::few, 64, 1},
    {"interpol", F, "spec", "r = interpol(@, spx, spx + 0.25)", Check::local, 6, 1e-4},
    {"rebin1d", F, "spec", "r = rebin1d(@, 1, 64, 0.5)", Check::local, 6, 1e-4},
    {"dpixcreate", F, "img", "r = dpixcreate(@, 50)", Check::few, 9, 0},
    {"dpixapply", F, "img", "r = dpixapply(@, dpl)", Check::local, 2, 1e-6},
    // Filters and deconvolutions.
    {"smooth", F, "img", "r = smooth(@, 2.5)", Check::local, 7, 1e-5, 0, 0, true},
    {"smooth", P, "img", "r = @\nsmooth r, 2.5", Check::local, 7, 1e-5, 0, 0, true},
    {"boxcar", F, "img", "r = boxcar(@, 2)", Check::local, 2, 1e-6},
    {"boxcar", F, "img", "r = boxcar(@, 2, /median)", Check::local, 2, 1e-6},
    {"boxcar", P, "img", "r = @\nboxcar r, 1, /maximum", Check::local, 1, 1e-6},
    {"convolve", F, "img", "r = convolve(@, k5)", Check::local, 2, 1e-6},
    {"convolve", F, "img", "r = convolve(@, beam)", Check::local, 8, 1e-4, 0, 0, true},
    {"convolve", F, "img", "r = convolve(@, sharpen)", Check::local, 1, 1e-6},
    {"wien", F, "img", "r = wien(@, beam, 0.05)", Check::local, 8, 2e-2, 0, 0, true},
    {"wien", F, "img", "r = wien(@, beam, 0.05, /old)", Check::local, 8, 2e-2, 0, 0, true},
    {"wien", P, "img", "r = @\nwien r, beam, 0.05", Check::local, 8, 2e-2, 0, 0, true},
    {"lucy", F, "img", "r = lucy(@, beam, 5)", Check::local, 10, 2e-2, 0, 0, true},
    {"lucy", F, "img", "r = lucy(@, beam, 5, 3e-6, /old)", Check::local, 10, 2e-2, 0, 0, true},
    {"lucy", P, "img", "r = @\nlucy r, beam, 5", Check::local, 10, 2e-2, 0, 0, true},
    {"maxentropy", F, "img", "r = maxentropy(@, beam, 5)", Check::local, 10, 2e-2, 0, 0, true},
    {"clean", F, "img", "r = clean(@, beam, 10, 0.5)", Check::local, 0, 1e-6},
    // Cubes.
    {"cubeavg", F, "cube", "r = cubeavg(@)", Check::local, 0, 1e-6},
    {"cubemedian", F, "cube", "r = cubemedian(@)", Check::local, 0, 1e-6},
    {"cubequantile", F, "cube", "r = cubequantile(@, 0.25)", Check::local, 0, 1e-6},
    {"cubeminimum", F, "cube", "r = cubeminimum(@)", Check::local, 0, 1e-6},
    {"cubemaximum", F, "cube", "r = cubemaximum(@)", Check::local, 0, 1e-6},
    {"collapse", F, "cube", "r = collapse(@, 3)", Check::local, 0, 0.2},
    {"3dexpand", F, "cube", "r = 3dexpand(@)", Check::near, 0, 0.02},
    {"3dspec", F, "cube", "r = 3dspec(@, 9, 9)", Check::near, 0, 1e-6},
    {"3dspec", F, "cube", "r = 3dspec(@, 7, 8, 3)", Check::near, 0, 0.05},
    {"velmap", F, "cube", "r = velmap(@, 6, 3)", Check::local, 0, 1e-6},
    {"velmap", F, "cube", "r = velmap(@, 6, 3, /centroid)", Check::local, 0, 1e-6},
    {"evalvelmap", F, "cube", "r = evalvelmap(vmap, @)", Check::few, 1, 1e-6},
    {"longslit", F, "cube", "r = longslit(@, 8, 8, 30, 3)", Check::few, 12, 1e-4},
    {"correlmap", F, "scube", "r = correlmap(@, template)", Check::local, 0, 1e-4},
    {"fxcor", F, "aspec", "r = fxcor(template, @)", Check::few, 1, 0.05},
    // The frames move by up to 4 pixels onto the star.
    {"ssa", F, "cube", "r = ssa(@, 8, 8, 0, 0, 0, 0)", Check::local, 4, 1e-6},
    {"voronoi", F, "img", "r = voronoi(@, sqrt(abs(@)), @, 30)", Check::few, 30, 0.05},
    // Fits.
    {"polyfit", F, "spec", "r = polyfit(@ * 0 + mpoly, 2)", Check::fit, 0, 0.02},
    {"polyfitxy", F, "spec", "r = polyfitxy(spx, @ * 0 + mpoly, 2)", Check::fit, 0, 0.02},
    {"polyfitxyerr", F, "spec", "r = polyfitxyerr(spx, @ * 0 + mpoly, 2, spe)", Check::fit, 0,
     0.02},
    {"polyfit2d", F, "img", "r = polyfit2d(@ * 0 + plane, 2)", Check::fit, 0, 0.1},
    {"polyfit2derr", F, "img", "r = polyfit2derr(@ * 0 + plane, 2, ones)", Check::fit, 0, 0.1},
    {"straightlinefit", F, "spec", "r = straightlinefit(spx, @ * 0 + mline, spe * 0.1, spe * 0.1)",
     Check::fit, 0, 0.1},
    {"gaussfit", F, "spec", "r = gaussfit(spx, @ * 0 + mgauss, spe, [10, 50, 31, 2])", Check::fit,
     0, 0.1},
    {"multigaussfit", F, "spec", "r = multigaussfit(spx, @ * 0 + mgauss, spe, [10, 0, 50, 31, 2])",
     Check::fit, 0, 0.1},
    {"sincfit", F, "spec", "r = sincfit(spx, @ * 0 + msinc, spe, [10, 50, 31, 3])", Check::fit, 0,
     0.1},
    {"sinfit", F, "spec", "r = sinfit(spx, @ * 0 + msin, spe, [20, 5, 0.3])", Check::fit, 0, 0.1},
    {"sersicfit", F, "spec", "r = sersicfit(65 - spx, @ * 0 + msersic, spe, [10, 80, 20, 1])",
     Check::fit, 0, 0.1},
    {"gauss2dfit", F, "img", "r = gauss2dfit(@, ones, [100, 300, 9, 15, 3, 4, 0.5])", Check::fit, 0,
     0.1},
    {"gauss2dsimplefit", F, "img", "r = gauss2dsimplefit(@, 9, 15, 5)", Check::fit, 0, 0.1},
    {"multigauss2dfit", F, "img", "r = multigauss2dfit(@, ones, [100, 3, 300, 9, 15, 200, 18, 8])",
     Check::fit, 0, 0.1},
    {"sersic2dfit", F, "img", "r = sersic2dfit(@, ones, [100, 800, 2, 9, 15, 0.5, 0.7, -1])",
     Check::fit, 0, 0.1},
    {"sersic2dsimplefit", F, "img", "r = sersic2dsimplefit(@, 9, 15, 5)", Check::fit, 0, 0.1},
    {"sersic2dsmoothfit", F, "img",
     "r = sersic2dsmoothfit(@, ones, 2, [100, 800, 2, 9, 15, 30, 0.7, -1])", Check::fit, 0, 0.1},
    {"sersic2dsmoothsimplefit", F, "img", "r = sersic2dsmoothsimplefit(@, ones, 9, 15, 5, 2)",
     Check::fit, 0, 0.1},
    {"test2dfit", F, "img", "r = test2dfit(@, ones, [100, 300, 9, 15, 3, 4, 30])", Check::fit, 0,
     0.1},
};

// Built-ins with an array argument that take no image, or whose work is
// not a computation on pixels, with the reason.
struct leftOut {
    // The name and the kind together must not appear in blankCases. The same name may stand in
    // both tables with different kinds: the function 3dexpand is called, while the procedure
    // 3dexpand is left out.
    const char *name;
    bool function;
    const char *reason;
};

// Only built-ins with an array argument have to be here. Names starting with "pg" and the surface
// procedures are skipped by the listing test before it looks at this table, so they need no row.
const leftOut leftOutBuiltins[] = {
    {"fft", F, "a transform keeps the arithmetic of NaN"},
    {"fft", P, "a transform keeps the arithmetic of NaN"},
    {"correl", F, "a transform keeps the arithmetic of NaN"},
    {"correl", P, "a transform keeps the arithmetic of NaN"},
    {"header", F, "reads the header"},
    {"getfitskey", F, "reads the header"},
    {"bintablecol", F, "reads a table column"},
    {"list", F, "builds a list of values"},
    {"sort", F, "orders values: a missing one moves every later one"},
    {"invert", F, "inverts a matrix"},
    {"polyroots", F, "takes polynomial coefficients"},
    {"identifylines", F, "takes lists of line positions"},
    {"transform", F, "takes position lists (the fit sweep covers them)"},
    {"transmatrix", F, "takes position lists (the fit sweep covers them)"},
    {"transcoords", F, "takes position lists (the fit sweep covers them)"},
    {"transpoly", F, "takes position lists (the fit sweep covers them)"},
    {"ssaselect", F, "takes a table of frame measurements"},
    {"wsa", F, "its frames come from a file; the arrays are its tables"},
    {"swsa", F, "its frames come from a file; the arrays are its tables"},
    {"wsastat", F, "its frames come from a file; the arrays are its tables"},
    {"sssa", F, "its frames come from a file; the arrays are its tables"},
    {"ssastat", F, "its frames come from a file; the arrays are its tables"},
    {"mosaic", F, "its images come from files (the mosaic tests cover blanks)"},
    {"markpos", F, "waits for positions marked on the display"},
    {"3dmerge", F, "the spectrometer's raw frames: rows interleaved as they are"},
    {"3dmerge", P, "the spectrometer's raw frames: rows interleaved as they are"},
    {"3dmegacal", F, "the spectrometer's calibration lamp frames"},
    {"3dmegacal", P, "the spectrometer's calibration lamp frames"},
    {"3dcal", F, "the spectrometer's raw frames and wavelength map"},
    {"3dcal", P, "the spectrometer's raw frames and wavelength map"},
    {"3dcubin", F, "the spectrometer's raw frames"},
    {"3dcubin", P, "the spectrometer's raw frames"},
    {"3dnorm", F, "the spectrometer's cubes and a factor file"},
    {"3dexpand", P, "a procedure name must start with a letter: the function form is called"},
    {"3dnorm", P, "the spectrometer's cubes and a factor file"},
    {"vantricube", F, "moves the columns of a raw frame as they are"},
    {"vantriuncube", F, "moves the columns of a cube as they are"},
    {"vantrishift", F, "moves the columns of a raw frame as they are"},
    // Procedures that draw, write files, change headers or only print.
    {"writefits", P, "writes a file"},
    {"writebmp", P, "writes a file"},
    {"export", P, "writes a file"},
    {"contour", P, "draws"},
    {"display", P, "draws"},
    {"spec3d", P, "draws"},
    {"plot", P, "draws"},
    {"sao", P, "sends the image to the display program"},
    {"ssaplot", P, "draws"},
    {"brisko", P, "draws"},
    {"surface", P, "draws"},
    {"imexa", P, "draws and waits for keys"},
    {"shade", P, "draws"},
    {"radialplot", P, "draws"},
    {"view", P, "shows the variable"},
    {"centroid", P, "prints the centroid (the centroid is that of the positive pixels)"},
    {"limits", P, "prints the bounding box of the non-zero pixels"},
    {"setfitskey", P, "changes the header"},
    {"setwcs", P, "changes the header"},
    {"copyheader", P, "changes the header"},
    {"setfitstype", P, "changes the kind of the file unit"},
    {"swapbytes", P, "reinterprets the stored bytes"},
    {"cirrange", P, "reduces angles"},
    {"free", P, "frees variables"},
};

// The surface-plot kit: every procedure starting "sb" or "col" draws.
bool drawsSurface(const std::string &name) {
    // rfind with position 0 is a prefix test. Only "sb" is matched as a prefix; the three "col"
    // names are matched whole, so any other procedure starting with "col" that takes an array
    // still needs a row in one of the tables.
    return name.rfind("sb", 0) == 0 || name == "colint" || name == "coltab" || name == "colsrf";
}

// Fixtures: a field of 100 with a ripple and two sources; a cube of a
// continuum and a line whose strength varies over the field; a spectrum
// with a line.
Fits image() {
    Fits f;
    f.create(24, 24, Fits::R4);
    // The sources are centred on (8, 14) and (17, 7) counted from 0, which are (9, 15) and (18, 8)
    // in the calls and in the position list, where counting starts at 1. Values stay between about
    // 98 and 402. The element-wise calls rely on that range: acosh and log need large enough
    // arguments, and asin, acos and atanh get the values divided by 1000 to stay below 1.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            f.r4data[x + 24 * y] = static_cast<float>(
                100.0 +
                300.0 * std::exp(-((x - 8) * (x - 8) / 6.0 + (y - 14) * (y - 14) / 12.0 +
                                   (x - 8) * (y - 14) / 20.0)) +
                200.0 * std::exp(-((x - 17) * (x - 17) + (y - 7) * (y - 7)) / 6.0) +
                2.0 * std::sin(0.9 * x) * std::cos(0.7 * y));
    return f;
}

// The line's centre drifts with x, from plane 6 at x = 0 to plane 6.75 at x = 15, counting planes
// from 1. The velocity-map calls pass 6 and 3 to match this centre and the width of the line, so a
// change here has to be carried over to them.
Fits cube() {
    Fits f;
    f.create(16, 16, 12, Fits::R4);
    for (int z = 0; z < 12; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Strength of the line over the field, 1 at (8, 8) counted from 0 and falling off
                // in all directions. This is the pixel (9, 9) that one of the 3dspec calls reads.
                const double source = std::exp(-((x - 8) * (x - 8) + (y - 8) * (y - 8)) / 20.0);
                // Profile along the planes, 3 planes wide at half height: 1.5 planes from the
                // centre the exponent is -2.7726 * 2.25 / 9 = -0.693, which gives 0.5.
                const double line = std::exp(-2.772588722239781 * (z + 1 - 6.0 - 0.05 * x) *
                                             (z + 1 - 6.0 - 0.05 * x) / 9.0);
                // x runs fastest, then y, then z, the order that blanked() and compare() also use.
                // The continuum climbs by 0.5 per plane, from 10 in the first to 15.5 in the last,
                // and the ripple adds at most 0.3 either way.
                f.r4data[x + 16 * (y + 16 * z)] = static_cast<float>(
                    10.0 + 0.5 * z + 40.0 * source * line + 0.3 * std::sin(1.3 * x + 0.4 * y + z));
            }
    return f;
}

// The line peaks at position 31 counted from 1, that is at i = 30, where the value is 10 + 1.5 +
// 50 plus a ripple of at most 0.5. All values stay above 9. The 1-D fits do not fit these numbers:
// they take only the blanks from this input and add a model of their own.
Fits spectrum() {
    Fits f;
    f.create(64, 1, Fits::R4);
    f.reshape(64, 1);
    for (int i = 0; i < 64; ++i)
        f.r4data[i] = static_cast<float>(10.0 + 0.05 * i +
                                         50.0 * std::exp(-(i + 1 - 31.0) * (i + 1 - 31.0) / 8.0) +
                                         0.5 * std::sin(1.7 * i));
    return f;
}

// Absorption spectra on a sloped continuum, as the correlations take them:
// one of 64 values, and a 6 x 6 x 64 cube of them shifted across the field.
// A noise of values in [-0.5, 0.5) made from the element number alone.
double noise(unsigned n) {
    // Unsigned 64-bit arithmetic wraps around by definition, so the same element number gives the
    // same value in every run. The fixtures, and with them the tolerances in the table, stay
    // reproducible without a seeded generator.
    uint64_t z = n + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The shift keeps the upper 53 bits, which a double holds exactly. Dividing by 2 to the power
    // 53 gives a value from 0 up to but not including 1, and the subtraction centres it on zero.
    return static_cast<double>(z >> 11) / 9007199254740992.0 - 0.5;
}

// x counts from 1. Two dips of depth 0.3 lie at 20 + shift and 44 + shift on a continuum that
// rises by 0.002 per step. The noise adds at most 0.05 either way, and n has to differ between the
// elements of one fixture, or they would share the same noise.
double absorption(double x, double shift, unsigned n) {
    return 1.0 + 0.002 * x - 0.3 * std::exp(-0.5 * std::pow((x - 20 - shift) / 1.5, 2)) -
           0.3 * std::exp(-0.5 * std::pow((x - 44 - shift) / 1.5, 2)) + 0.1 * noise(n);
}

// Serves twice: as the input "aspec" with its blanked versions, and, in the clean version, as the
// template that both correlation calls compare against. Its shift of 0 is what the shifts in the
// cube are measured from.
Fits absorptionSpectrum() {
    Fits f;
    f.create(64, 1, Fits::R4);
    f.reshape(64, 1);
    for (int i = 0; i < 64; ++i)
        f.r4data[i] = static_cast<float>(absorption(i + 1, 0.0, static_cast<unsigned>(i)));
    return f;
}

// Each pixel of the field holds one spectrum along z. The shift runs from -1.0 at x = 0, y = 5 to
// 1.5 at x = 5, y = 0, so the correlation map has a different value to find across the field. The
// element number feeds the noise, which makes it differ from pixel to pixel.
Fits absorptionCube() {
    Fits f;
    f.create(6, 6, 64, Fits::R4);
    for (int z = 0; z < 64; ++z)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                f.r4data[x + 6 * (y + 6 * z)] = static_cast<float>(absorption(
                    z + 1, 0.3 * x - 0.2 * y, static_cast<unsigned>(x + 6 * (y + 6 * z))));
    return f;
}

// A plane with a ripple, for the surface fits.
Fits plane() {
    Fits f;
    f.create(24, 24, Fits::R4);
    // Apart from the ripple, the surface is a polynomial of second degree because of its x * y
    // term, so the degree 2 fits can follow it. The ripple of up to 0.2 cannot be followed and
    // leaves residuals for the fit to work with.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            f.r4data[x + 24 * y] = static_cast<float>(50.0 + 0.5 * x + 0.3 * y - 0.01 * x * y +
                                                      0.2 * std::sin(1.9 * x + 1.1 * y));
    return f;
}

// The blanked versions: one NaN pixel, and a block at an edge (x 1 to 3,
// y 10 to 14 of an image, x 1 to 2 and y 3 to 4 of the small cube, through
// every plane of a cube; the first four values of a spectrum). 0-based
// positions.
struct blankSet {
    // Each entry is x, y, z counted from 0; axes the input lacks stay 0. The size of this list is
    // the blank count that the few check multiplies by its factor, so a position must not be
    // entered twice.
    std::vector<std::array<int, 3>> at;
};

// Groups the two inputs with a single axis, which share their blank positions: only the first
// coordinate is set for them.
bool spectral(const std::string &input) { return input == "spec" || input == "aspec"; }

// Called once to make the input and again to judge the output, so it must give the same positions
// for the same arguments. Any variant other than "one" and "edge", "clean" included, gives an
// empty list.
blankSet blanksOf(const std::string &input, const std::string &variant) {
    blankSet b;
    // A single position inside the field. In the cubes it lies in one plane only, so calls that
    // combine the planes still have good values at the same x and y.
    if (variant == "one") {
        if (spectral(input))
            b.at.push_back({12, 0, 0});
        else if (input == "cube")
            b.at.push_back({5, 6, 4});
        else if (input == "scube")
            b.at.push_back({2, 3, 30});
        else
            b.at.push_back({5, 6, 0});
    } else if (variant == "edge") {
        // The blocks touch the first column or the first values, which tests how a built-in treats
        // blanks at a border; for cyclic operations they also reach round to the far side. Their
        // sizes are 4 for a spectrum, 256 for the small cube, 15 for the image and 180 for the
        // large cube.
        if (spectral(input)) {
            for (int i = 0; i < 4; ++i) b.at.push_back({i, 0, 0});
        } else if (input == "scube") {
            // The limit is the number of planes absorptionCube() creates, and the two have to
            // change together. Every plane is blanked, so these four pixels of the field have no
            // good value left at all.
            for (int z = 0; z < 64; ++z)
                for (int y = 2; y <= 3; ++y)
                    for (int x = 0; x <= 1; ++x) b.at.push_back({x, y, z});
        } else {
            // 12 is the number of planes cube() creates. With every plane blanked there is nothing
            // to average at these pixels, so a map made from the cube may be blank there and must
            // be right elsewhere.
            const int planes = input == "cube" ? 12 : 1;
            for (int z = 0; z < planes; ++z)
                for (int y = 9; y <= 13; ++y)
                    for (int x = 0; x <= 2; ++x) b.at.push_back({x, y, z});
        }
    }
    return b;
}

Fits blanked(const Fits &clean, const blankSet &b) {
    Fits f;
    // Works on a copy, because the same clean fixture serves all three variants and is later
    // passed to compare(). The values are set through r4data, so the fixture has to be of type R4,
    // as all of them here are.
    f.copy(clean);
    for (const auto &p : b.at)
        f.r4data[p[0] + f.naxis[1] * (p[1] + f.axisLength(2) * p[2])] =
            std::numeric_limits<float>::quiet_NaN();
    return f;
}

// These names become part of the script's variables and of the file names. "clean" goes through
// the same steps as the others, so its output is made in the same way and serves as the reference
// for the other two.
const char *const variants[] = {"clean", "one", "edge"};

// The call as one line, for messages.
std::string shown(const blankCase &c) {
    std::string text = std::string(c.function ? "" : "procedure ") + c.name + ": " + c.call;
    for (char &ch : text)
        if (ch == '\n') ch = ';';
    return text;
}

// The call's text with @ as the input variable.
std::string callFor(const blankCase &c, const std::string &variable) {
    // The search goes on from the place just replaced. That ends because the variable names
    // contain no @. With img_one, "r = real(complex(@, @))" becomes "r = real(complex(img_one,
    // img_one))".
    std::string text = c.call;
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
        text.replace(at, 1, variable);
    return text;
}

// What the output is compared by, for one case and variant.
struct verdict {
    // Starts as passed; compare() clears it at a mismatch and puts the explanation in why, which
    // stays empty otherwise.
    bool ok = true;
    std::string why;
};

// Ignores NaN and infinities, so the blanks or a stray infinity cannot spoil the scale. An output
// that is all zero or has no finite value gives 1, which keeps the bounds built from it from
// shrinking to zero.
double largest(const Fits &f) {
    double m = 0.0;
    for (txint64 i = 0; i < f.elementCount; ++i) {
        const double v = f.valueAt(i);
        if (std::isfinite(v)) m = std::max(m, std::fabs(v));
    }
    return m > 0.0 ? m : 1.0;
}

bool anyFinite(const Fits &f) {
    for (txint64 i = 0; i < f.elementCount; ++i)
        if (std::isfinite(f.valueAt(i))) return true;
    return false;
}

// NaN equals only NaN, and an infinity only one of the same sign. These cases must come before the
// subtraction, since infinity minus infinity is NaN and would compare as different. With a bound
// of 0 the finite values must be equal.
bool sameValue(double a, double b, double bound) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b)) return a == b;
    return std::fabs(a - b) <= bound;
}

// want is the output without blanks, got the output of a blanked input, and b the positions
// blanked in it. The clean input is passed for its axis lengths only, which the local check needs
// to map output elements back to input pixels. All branches but few stop at the first mismatch, so
// the message names that element.
verdict compare(const blankCase &c, const Fits &in, const Fits &want, const Fits &got,
                const blankSet &b) {
    verdict v;
    std::ostringstream why;
    // Has to come first: the loops below read got with the element count and the first axis length
    // of want. It also catches results whose length depends on the data, such as a list of found
    // sources or selected pixels that gained or lost an entry.
    if (got.elementCount != want.elementCount || got.naxis[1] != want.naxis[1]) {
        why << "shape " << got.naxis[1] << " x " << got.axisLength(2) << " x " << got.axisLength(3)
            << ", without blanks " << want.naxis[1] << " x " << want.axisLength(2) << " x "
            << want.axisLength(3);
        v.ok = false;
        v.why = why.str();
        return v;
    }
    // Applies only if the output without blanks has a finite value. It comes before the separate
    // checks because the local check skips the elements near a blank and few allows a number of
    // differences; a result lost completely is reported here in plain words.
    if (anyFinite(want) && !anyFinite(got)) {
        v.ok = false;
        v.why = "the output is wholly NaN";
        return v;
    }
    // Taken from the output without blanks, so that a wildly wrong value in the other output
    // cannot widen its own tolerance.
    const double scale = largest(want);
    const txint64 n = want.elementCount;
    // Used where an output element cannot be traced back to an input position by a simple scale
    // and shift, as after a flip, a rotation or a sum along an axis. NaN against a finite value
    // counts as a difference, so blanks that are passed on use up the allowance too.
    if (c.check == Check::few) {
        txint64 differ = 0;
        for (txint64 i = 0; i < n; ++i)
            if (!sameValue(got.valueAt(i), want.valueAt(i), c.tolerance * scale)) ++differ;
        // For the cut at 30 degrees, with a factor of 3, this gives 3 elements for the single
        // blank and 45 for the block of 15. The count is judged after the whole loop, so the
        // message shows the full number.
        const double allowed = c.reach * static_cast<double>(b.at.size());
        if (static_cast<double>(differ) > allowed) {
            why << differ << " elements differ, at most " << allowed << " may";
            v.ok = false;
        }
    } else if (c.check == Check::fit) {
        // Length of one row. Elements before p are the parameters and everything from p on is
        // taken as their errors.
        const txint64 p = want.naxis[1];
        for (txint64 i = 0; i < n && v.ok; ++i) {
            const double a = got.valueAt(i), w = want.valueAt(i);
            // A parameter of 50 with tolerance 0.1 may move by 5 plus the floor. An error of 0.2
            // may become anything from 0.1 to 0.4, while an error of exactly 0 must stay 0, since
            // a ratio to zero says nothing. The finite test comes first, so a NaN or infinite
            // error fails.
            if (i < p ? !sameValue(a, w, c.tolerance * std::fabs(w) + 1e-6 * scale)
                      : !(w == 0.0 ? a == 0.0
                                   : std::isfinite(a) && a > 0.0 && a <= 2.0 * w && a >= 0.5 * w)) {
                why << (i < p ? "parameter " : "error of parameter ") << i % p + 1 << " is " << a
                    << ", without blanks " << w;
                v.ok = false;
            }
        }
    } else if (c.check == Check::near) {
        // The floor keeps expected values near zero from demanding an exact match. With a
        // tolerance of 0 only the floor is left: for a peak position of 9 the bound is 0.000009,
        // so a position one pixel off fails.
        for (txint64 i = 0; i < n && v.ok; ++i) {
            const double a = got.valueAt(i), w = want.valueAt(i);
            if (!sameValue(a, w, c.tolerance * std::fabs(w) + 1e-6 * scale)) {
                why << "element " << i << " is " << a << ", without blanks " << w;
                v.ok = false;
            }
        }
    } else {
        // Axis lengths of the output, used both to split the running index into a position and to
        // scale that position to the input.
        const txint64 m1 = want.naxis[1], m2 = want.axisLength(2), m3 = want.axisLength(3);
        // Kept as doubles because the ratios to the output lengths must not be cut to whole
        // numbers: an image of 24 pixels enlarged to 48 has a ratio of 0.5, not 0.
        const double n1 = static_cast<double>(in.naxis[1]),
                     n2 = static_cast<double>(in.axisLength(2)),
                     n3 = static_cast<double>(in.axisLength(3));
        // Distance along z counts only if input and output both have planes and equally many of
        // them. Otherwise, as for the average of a cube, a blank in any plane is taken to reach
        // the output at its x and y whatever the plane.
        const bool planes = want.naxis[0] >= 3 && in.naxis[0] >= 3 && m3 == in.axisLength(3);
        for (txint64 i = 0; i < n && v.ok; ++i) {
            // Undoes the storage order: with 24 columns, element 149 is X = 5, Y = 6. The half
            // pixels in the next step make the scaling run from pixel centre to pixel centre.
            // After shrinking 24 columns to 12, output column 3 maps to 3.5 * 2 - 0.5 = 6.5,
            // midway between the input columns 6 and 7 it covers.
            const txint64 X = i % m1, Y = (i / m1) % m2, Z = i / (m1 * m2);
            // The output element's place in input pixels.
            const double x = (X + 0.5) * n1 / m1 - 0.5 - c.dx, y = (Y + 0.5) * n2 / m2 - 0.5 - c.dy,
                         z = (Z + 0.5) * n3 / m3 - 0.5;
            // Starts at infinity so that the first blank always replaces it; with no blanks at
            // all, every element would be compared.
            double distance = std::numeric_limits<double>::infinity();
            // For cyclic operations the way round the edge counts if it is shorter: columns 23 and
            // 0 of 24 are 1 apart, not 23.
            const auto apart = [&](double a, double b, double length) {
                const double d = std::fabs(a - b);
                return c.cyclic ? std::min(d, length - d) : d;
            };
            for (const auto &p : b.at) {
                // The distance is the larger of the separations along the axes, so the reach
                // describes a square around the blank, not a circle. The y axis is left out for
                // inputs that have only one axis.
                double d =
                    std::max(apart(x, p[0], n1), in.naxis[0] >= 2 ? apart(y, p[1], n2) : 0.0);
                if (planes) d = std::max(d, apart(z, p[2], n3));
                distance = std::min(distance, d);
            }
            // Half the size of an output pixel in input pixels, and at least half a pixel. With
            // equal sizes and a reach of 0, only the blanked pixel itself is skipped and its
            // neighbour at distance 1 is compared. After shrinking by 2 the slack is 1, which
            // covers the 0.5 between an output pixel's centre and the input pixels it is made of.
            const double slack = std::max({n1 / m1, n2 / m2, 1.0}) / 2.0;
            // Elements within reach are not judged at all: they may be NaN, filled in or changed.
            if (distance <= c.reach + slack) continue;
            const double a = got.valueAt(i), w = want.valueAt(i);
            if (!sameValue(a, w, c.tolerance * scale)) {
                // Positions are printed counting from 1, as in the language, while the distance is
                // in input pixels.
                why << "element (" << X + 1 << ", " << Y + 1 << ", " << Z + 1 << "), " << distance
                    << " pixels from a blank, is " << a << ", without blanks " << w;
                v.ok = false;
            }
        }
    }
    v.why = why.str();
    return v;
}

class BlankSweep : public ::testing::Test {
protected:
    // Both tests need the built-in tables filled in this process, apart from the console run. The
    // registries are global, so the tests for empty ones keep the built-ins from being registered
    // twice when another suite of the same program has filled them already.
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
};

// Every built-in with an array argument is called or left out with its
// reason; every name listed is a registered built-in of that kind.
TEST_F(BlankSweep, EveryBuiltinTakingAnArrayIsCalledOrLeftOut) {
    // Pairs of name and kind, because a function and a procedure of the same name are separate
    // built-ins and each needs its own row.
    std::set<std::pair<std::string, bool>> named;
    for (const blankCase &c : blankCases) named.insert({c.name, c.function});
    for (const leftOut &l : leftOutBuiltins) {
        // Checked before the insertion, which would otherwise make the pair count as present. A
        // row repeated within the second table is reported here as well.
        EXPECT_EQ(named.count({l.name, l.function}), 0u)
            << l.name << " is both called and left out";
        named.insert({l.name, l.function});
    }
    for (const bool function : {true, false}) {
        const std::vector<builtinEntry> &registry = function ? functionRegistry : procedureRegistry;
        for (size_t row = 0; row < registry.size(); ++row) {
            const builtinEntry &e = registry[row];
            const std::string name = e.name;
            // Rows without a name, the plotting calls starting with "pg" and the surface
            // procedures need no entry in the tables. The surface names are excused only as
            // procedures; a function with such a name would still be checked.
            if (name.empty() || name.rfind("pg", 0) == 0 || (!function && drawsSurface(name)))
                continue;
            bool takesArray = false;
            // One argument that accepts an array is enough, optional arguments included, since the
            // loop runs to the maximum and not to the least number. It stops at
            // builtinMaxArguments even if an entry states a larger maximum.
            for (int k = 0; k < e.maximum && k < builtinMaxArguments; ++k)
                takesArray |= (e.masks[k] & typeFits) != 0;
            if (!takesArray) continue;
            EXPECT_EQ(named.count({name, function}), 1u)
                << (function ? "function " : "procedure ") << name
                << " takes an array: call it or say why not";
        }
    }
    // The opposite direction: a name misspelt here, or one whose built-in was renamed or removed,
    // fails instead of silently covering nothing. No names are excused in this pass.
    for (const auto &entry : named) {
        const std::vector<builtinEntry> &registry =
            entry.second ? functionRegistry : procedureRegistry;
        bool found = false;
        for (const builtinEntry &e : registry) found |= std::string(e.name) == entry.first;
        EXPECT_TRUE(found) << entry.first << " is no registered "
                           << (entry.second ? "function" : "procedure");
    }
}

// Runs in three stages. The inputs are written as FITS files, one script makes every call on every
// variant and saves each result, and the saved results are read back and compared here. All calls
// share one console run, so the variables set up at the start must not be changed by a case, and a
// call that ends the console early costs all the results after it.
TEST_F(BlankSweep, BlanksReachOnlyTheirNeighbourhood) {
    const std::string dir = zz::newTestDir("blanksweep");
    ASSERT_FALSE(dir.empty());
    // The keys must match the input names in the table of cases and those tested in blanksOf().
    // The clean fixtures stay in memory because compare() needs their axis lengths after the run.
    const std::map<std::string, Fits> inputs = {{"img", image()},
                                                {"cube", cube()},
                                                {"spec", spectrum()},
                                                {"aspec", absorptionSpectrum()},
                                                {"scube", absorptionCube()}};
    std::ostringstream script;
    script << "echo 0\n";
    // Defines one script variable for each input and variant, such as cube_edge, under the same
    // name that the calls are given further down. These have to come before the other arguments,
    // two of which are made from aspec_clean and cube_clean.
    for (const auto &in : inputs)
        for (const char *v : variants) {
            Fits f = blanked(in.second, blanksOf(in.first, v));
            const std::string path = dir + "/" + in.first + "_" + v + ".fits";
            ASSERT_TRUE(f.WriteFITS(path.c_str())) << path;
            script << in.first << "_" << v << " = readfits(\"" << path << "\")\n";
        }
    {
        // Has no blanked versions of its own. The surface fits take "@ * 0 + plane": a good pixel
        // gives 0 and leaves the plane's value, while a NaN pixel stays NaN, so the plane gets the
        // blanks of the image.
        Fits f = plane();
        const std::string path = dir + "/plane.fits";
        ASSERT_TRUE(f.WriteFITS(path.c_str())) << path;
        script << "plane = readfits(\"" << path << "\")\n";
    }
    // The other arguments: a beam peaked on (13, 13), kernels, positions,
    // errors, a template spectrum, a dead-pixel list and a velocity map.
    script << "naxis1 = 24\nnaxis2 = 24\nbeam = gauss(13, 13, 2.5)\n"
              "naxis1 = 5\nnaxis2 = 5\nk5 = gauss(3, 3, 2)\n"
              "sharpen = fits(3, 3) - 0.125\nsharpen[2, 2] = 2\n"
              "ones = fits(24, 24) + 1\n"
              "pos = fits(2, 2)\npos[1, 1] = 9\npos[2, 1] = 15\npos[1, 2] = 18\npos[2, 2] = 8\n"
              "spx = [1:64] * 1.0\nspe = fits(64) + 1\n"
              "spmask = fits(64)\nspmask[20:24] = 2\n"
              "template = aspec_clean\n"
              // Models the 1-D fits fit, with a ripple: data made as
              // "@ * 0 + model" keep the blanks of the input.
              "ripple = 0.05 * sin(1.7 * spx)\n"
              "mpoly = 3 + 0.5 * spx - 0.01 * spx * spx + ripple\n"
              "mline = 2 + 0.3 * spx + ripple\n"
              "mgauss = 10 + 50 * gauss((spx - 31) / 3) + ripple\n"
              "msin = 20 + 5 * sin(spx + 0.4) + ripple\n"
              "msinc = 10 + 50 * sin((spx - 31.3) / 3) / ((spx - 31.3) / 3) + ripple\n"
              "msersic = 10 + 80 * exp(-1.6721 * (65 - spx) / 20 - 1) + ripple\n"
              "dpl = fits(24, 24)\ndpl[10, 10] = 1\n"
              "vmap = velmap(cube_clean, 6, 3)\n";
    for (size_t k = 0; k < sizeof blankCases / sizeof blankCases[0]; ++k) {
        const blankCase &c = blankCases[k];
        for (const char *v : variants) {
            // r is reset before each call, so that a call that fails and sets nothing cannot have
            // the previous case's result saved under its own name.
            script << "r = 0\n" << callFor(c, std::string(c.input) + "_" + v) << "\n";
            script << "writefits \"" << dir << "/r" << k << "_" << v << ".fits\", r\n";
        }
    }
    // DAVAVE is removed from the environment and HOME points elsewhere, so that the settings of
    // whoever runs the test do not change the results.
    const ConsoleRun run = runConsole(script.str(), "env -u DAVAVE HOME=/nonexistent-home");
    ASSERT_EQ(run.status, 0) << run.output;
    // Counts alongside the reported failures, which do not stop the loop, so that every case is
    // judged and the console's output is printed once at the end instead of with each message.
    int failures = 0;
    for (size_t k = 0; k < sizeof blankCases / sizeof blankCases[0]; ++k) {
        const blankCase &c = blankCases[k];
        Fits want;
        const std::string cleanPath = dir + "/r" + std::to_string(k) + "_clean.fits";
        // Without a reference neither variant can be judged, so the case counts as one failure and
        // both comparisons are skipped.
        if (!want.ReadFits(cleanPath.c_str())) {
            ADD_FAILURE() << shown(c) << ": no output without blanks";
            ++failures;
            continue;
        }
        for (const char *v : {"one", "edge"}) {
            Fits got;
            const std::string path = dir + "/r" + std::to_string(k) + "_" + v + ".fits";
            if (!got.ReadFits(path.c_str())) {
                ADD_FAILURE() << shown(c) << " (" << v << "): no output";
                ++failures;
                continue;
            }
            // The blank positions are worked out again from the same input and variant names that
            // made the file. at() throws for an input name missing from the map, so a misspelt one
            // does not pass unnoticed.
            const verdict d = compare(c, inputs.at(c.input), want, got, blanksOf(c.input, v));
            if (!d.ok) {
                ADD_FAILURE() << shown(c) << " (" << v << "): " << d.why;
                ++failures;
            }
        }
    }
    // The console's own messages usually tell why an output is missing. Setting the variable to
    // any value prints them after a run without failures too.
    if (failures || std::getenv("ZZ_BLANK_SWEEP_SHOW"))
        std::fprintf(stderr, "%s\n", run.output.c_str());
}

} // namespace
