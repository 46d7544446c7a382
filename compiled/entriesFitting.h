#pragma once
// Julian dates and the array reshaper of the compiled-code library (the
// fits and the star-list transforms of this family are declared in
// entryPoints.h).
#include "davaveType.h"

// The Julian day number (an integer) and the day fraction (a real) of a
// calendar date and time (CJulianDay::setDate); the shorter forms take
// hour, minute and second 0.
davaveType davaveFunction_jdnumber(davaveType day, davaveType month, davaveType year,
                                   davaveType hour, davaveType minute, davaveType second);
davaveType davaveFunction_jdnumber(davaveType day, davaveType month, davaveType year,
                                   davaveType hour, davaveType minute);
davaveType davaveFunction_jdnumber(davaveType day, davaveType month, davaveType year,
                                   davaveType hour);
davaveType davaveFunction_jdnumber(davaveType day, davaveType month, davaveType year);
davaveType davaveFunction_jdfraction(davaveType day, davaveType month, davaveType year,
                                     davaveType hour, davaveType minute, davaveType second);
davaveType davaveFunction_jdfraction(davaveType day, davaveType month, davaveType year,
                                     davaveType hour, davaveType minute);
davaveType davaveFunction_jdfraction(davaveType day, davaveType month, davaveType year,
                                     davaveType hour);
davaveType davaveFunction_jdfraction(davaveType day, davaveType month, davaveType year);

// X's own array reshaped (the result shares it): without lengths its axes
// of length 1 removed; with lengths (each at least 1, their product X's
// element count, else "reform: must have the same number of elements as
// the original array\n" is thrown) one axis per length given, the data not
// moved. A value that is no array comes back as it is.
davaveType davaveFunction_reform(davaveType X);
davaveType davaveFunction_reform(davaveType X, davaveType n1);
davaveType davaveFunction_reform(davaveType X, davaveType n1, davaveType n2);
davaveType davaveFunction_reform(davaveType X, davaveType n1, davaveType n2, davaveType n3);
