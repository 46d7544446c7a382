#pragma once
// The collapse family: an array of up to three axes reduced along one axis
// or a pair of axes to one statistic per line of values. The axis code
// (CollapseAxis) names the collapsed axes by their digits: 1, 2, 3, 12, 13
// or 23. The result is re-created as R8 with the remaining axes (NAXIS2 x
// NAXIS3 for code 1, NAXIS1 x NAXIS3 for 2, NAXIS1 x NAXIS2 for 3, NAXIS3
// for 12, NAXIS2 for 13, NAXIS1 for 23) and the input's header with its
// world-coordinate cards moved to the new axis numbers.
//
// Values: integers scaled and always counted; R4 and R8 as stored and
// counted when finite. The ignore members also leave out values equal to
// the ignore value (compared as doubles; NaN leaves out nothing). Lines
// without counted values: sum 0, mean NaN, variance -0 (one value: NaN),
// min, max, median and median deviation 0.
//
// Each returns false after a message for an invalid code ("collapse: axis
// code must be 1, 2, 3, 12, 13 or 23."), leaving the result untouched, and
// for complex input ("collapse: complex arrays are not supported."); false
// too when memory fails.
#include "Fits.h"

using CollapseAxis = int;

bool collapse_total(Fits &result, const Fits &input, CollapseAxis code);
bool collapse_total_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore);
bool collapse_avg(Fits &result, const Fits &input, CollapseAxis code);
bool collapse_avg_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore);
// Sample variance (count - 1) around the line's mean; stddev its root.
bool collapse_variance(Fits &result, const Fits &input, CollapseAxis code);
bool collapse_variance_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore);
bool collapse_stddev(Fits &result, const Fits &input, CollapseAxis code);
bool collapse_stddev_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore);
// The first (finite) value of a line starts the extreme without the ignore
// test; later values replace it only when strictly beyond it (and, for the
// ignore members, unequal to the ignore value).
bool collapse_min(Fits &result, const Fits &input, CollapseAxis code);
bool collapse_min_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore);
bool collapse_max(Fits &result, const Fits &input, CollapseAxis code);
bool collapse_max_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore);
// Medians in double precision (the mean of the two middle values for an
// even count); the median deviation is the median of |value - median|.
bool collapse_median(Fits &result, const Fits &input, CollapseAxis code);
bool collapse_median_ignore(Fits &result, const Fits &input, CollapseAxis code, double ignore);
bool collapse_meddev(Fits &result, const Fits &input, CollapseAxis code);
