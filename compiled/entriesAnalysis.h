#pragma once
// Entry points that measure images: the point-spread function of a star
// list, histograms and mean deviations. Arguments are checked against the
// built-in's registry row (the longest argument list for the shorter
// forms); a failing library routine prints its reason and the entry point
// returns the result as it stands.
#include "davaveType.h"
#include "txString.h"

// The stars of X at the positions (2 x n, 1-based), each centred at
// (NAXIS1 / 2 + 1, NAXIS2 / 2 + 1) by a whole-pixel shift with zero fill and
// divided by its value there, combined per pixel as a new temporary R4
// image: the median ("median" or ""), "average", "minimum" or "maximum";
// any other option gives the last normalised star. Only X is checked; a
// positions value that is not an array is a list of no stars.
davaveType davaveFunction_psf(davaveType X, davaveType positions, txString option = "");

// The counts of X in bins of binsize from min to max (the last bin closed;
// a bin size 0 counts as 1) as a new temporary I4 array; with "reverse" the
// counts followed by the reverse-index lists; any other option gives an
// empty array. The shorter forms take binsize 1.0, max the largest and min
// the smallest finite value of X.
davaveType davaveFunction_histogram(davaveType X, davaveType min, davaveType max,
                                    davaveType binsize, txString option = "");
davaveType davaveFunction_histogram(davaveType X, davaveType min, davaveType max,
                                    txString option = "");
davaveType davaveFunction_histogram(davaveType X, davaveType min, txString option = "");
davaveType davaveFunction_histogram(davaveType X, txString option = "");

// sqrt(sum of (v - mean)^2) / (n - 1) over the elements, as a real; with
// omit, over the elements that differ from it.
davaveType davaveFunction_meandev(davaveType X);
davaveType davaveFunction_meandev(davaveType X, davaveType omit);
