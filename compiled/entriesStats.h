#pragma once
// Entry points that reduce an array to one number or report a property of
// a value. Statistics are reals over the whole array; the second argument
// of the two-argument forms is a value that the statistic leaves out (min
// and max of a number take it as a second operand instead). Positions and
// centroids are 1-based pixels of the first plane, whatever the index base.
#include <cstdint>

#include "davaveType.h"

class Fits;

// An axis query of an array: axis 0 the axis count, 1 to 3 that axis's
// length, 0 for an axis the array does not have and for no array. The
// interpreter's naxis family shares it.
int32_t arrayAxis(const Fits *f, int axis);

davaveType davaveFunction_min(davaveType arg);
davaveType davaveFunction_min(davaveType arg, davaveType arg1);
davaveType davaveFunction_max(davaveType arg);
davaveType davaveFunction_max(davaveType arg, davaveType arg1);
davaveType davaveFunction_avg(davaveType arg);
davaveType davaveFunction_avg(davaveType arg, davaveType arg1);
davaveType davaveFunction_total(davaveType arg);
davaveType davaveFunction_total(davaveType arg, davaveType arg1);
// In single precision, over the finite elements.
davaveType davaveFunction_median(davaveType arg);
davaveType davaveFunction_median(davaveType arg, davaveType arg1);
davaveType davaveFunction_stddev(davaveType X);
davaveType davaveFunction_stddev(davaveType X, davaveType ignore);
davaveType davaveFunction_variance(davaveType X);
davaveType davaveFunction_variance(davaveType X, davaveType ignore);
davaveType davaveFunction_meddev(davaveType X);
// With an axis option (x, y, z, xy, xz, yz), as the interpreter gives them:
// the array collapsed along those axes (with the value to leave out, in the
// forms with one more argument).
davaveType davaveFunction_min(davaveType arg, txString option);
davaveType davaveFunction_min(davaveType arg, davaveType arg1, txString option);
davaveType davaveFunction_max(davaveType arg, txString option);
davaveType davaveFunction_max(davaveType arg, davaveType arg1, txString option);
davaveType davaveFunction_avg(davaveType arg, txString option);
davaveType davaveFunction_avg(davaveType arg, davaveType arg1, txString option);
davaveType davaveFunction_total(davaveType arg, txString option);
davaveType davaveFunction_total(davaveType arg, davaveType arg1, txString option);
davaveType davaveFunction_median(davaveType arg, txString option);
davaveType davaveFunction_median(davaveType arg, davaveType arg1, txString option);
davaveType davaveFunction_stddev(davaveType X, txString option);
davaveType davaveFunction_stddev(davaveType X, davaveType ignore, txString option);
davaveType davaveFunction_variance(davaveType X, txString option);
davaveType davaveFunction_variance(davaveType X, davaveType ignore, txString option);
davaveType davaveFunction_meddev(davaveType X, txString option);
// Axis count and lengths as the array stores them; 0 without an array.
davaveType davaveFunction_naxis(davaveType arg);
davaveType davaveFunction_naxis1(davaveType arg);
davaveType davaveFunction_naxis2(davaveType arg);
davaveType davaveFunction_naxis3(davaveType arg);
davaveType davaveFunction_xmax(davaveType arg);
davaveType davaveFunction_ymax(davaveType arg);
davaveType davaveFunction_xmin(davaveType arg);
davaveType davaveFunction_ymin(davaveType arg);
davaveType davaveFunction_xcen(davaveType arg);
davaveType davaveFunction_ycen(davaveType arg);
// Of the source at the 1-based pixel, within the radius (5 when not given).
davaveType davaveFunction_fwhm(davaveType X, davaveType xcenter, davaveType ycenter);
davaveType davaveFunction_fwhm(davaveType X, davaveType xcenter, davaveType ycenter,
                               davaveType radius);
// Elements of an array, strings of a string array, bytes of a string; 1
// for any other value (a value a script routine never set fails, without a
// line).
davaveType davaveFunction_nelements(davaveType arg);
