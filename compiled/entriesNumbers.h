#pragma once
// Entry points of single numbers, complex numbers and small arrays.
#include "davaveType.h"

// re + i im of two numbers or two arrays of the same type code;
// "complex: Arguments must be of same type\n" otherwise.
davaveType davaveFunction_complex(davaveType re, davaveType im);
// ampl (cos arg + i sin arg), arg in radians; "polar: ..." as complex.
davaveType davaveFunction_polar(davaveType ampl, davaveType arg);
// The regularised lower incomplete gamma function P(a, x).
davaveType davaveFunction_gammp(davaveType a, davaveType x);
// abs(x) + abs(y)/60 + abs(z)/3600, negative when any of the three is.
davaveType davaveFunction_ten(davaveType x, davaveType y, davaveType z);
// The first nr primes as an I4 vector; an empty array for nr below 1.
davaveType davaveFunction_primes(davaveType nr);
// Local mean sidereal time in hours at the longitude (degrees, west
// positive; 0 when not given).
davaveType davaveFunction_lmst(davaveType jd);
davaveType davaveFunction_lmst(davaveType jd, davaveType latitude);
davaveType davaveFunction_pi();
