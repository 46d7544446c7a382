#pragma once
// Entry points of the mathematical and conversion functions. A real or
// integer argument gives a real, a complex one a new temporary complex
// value, an array is changed in place and shared with the result. The
// trigonometric and hyperbolic members take the option "deg": the forward
// ones then read degrees, the inverse ones give degrees. Refused types
// throw "<name>: Wrong argument type.".
#include "davaveType.h"
#include "txString.h"

davaveType davaveFunction_sin(davaveType arg, txString option = "");
davaveType davaveFunction_cos(davaveType arg, txString option = "");
davaveType davaveFunction_tan(davaveType arg, txString option = "");
davaveType davaveFunction_sinh(davaveType arg, txString option = "");
davaveType davaveFunction_cosh(davaveType arg, txString option = "");
davaveType davaveFunction_tanh(davaveType arg, txString option = "");
// A real outside the real domain gives the complex value.
davaveType davaveFunction_asin(davaveType arg, txString option = "");
davaveType davaveFunction_acos(davaveType arg, txString option = "");
davaveType davaveFunction_atan(davaveType arg, txString option = "");
// atan2(arg, arg2): two numbers, or two arrays.
davaveType davaveFunction_atan(davaveType arg, davaveType arg2, txString option = "");
davaveType davaveFunction_asinh(davaveType arg, txString option = "");
davaveType davaveFunction_acosh(davaveType arg, txString option = "");
davaveType davaveFunction_atanh(davaveType arg, txString option = "");
davaveType davaveFunction_exp(davaveType arg);
// Decimal logarithm (ln x / ln 10), or to the base; negative values give
// complex results.
davaveType davaveFunction_log(davaveType arg);
davaveType davaveFunction_log(davaveType arg, davaveType base);
davaveType davaveFunction_ln(davaveType arg);
davaveType davaveFunction_sqrt(davaveType arg);
davaveType davaveFunction_erf(davaveType arg);
// Bessel function of the first (kind 1) or second (kind 2) kind of an
// integer order of 0 or more.
davaveType davaveFunction_bessel(davaveType arg, davaveType kind, davaveType order);
// Integers: truncated toward zero (a string is read as a number first),
// rounded with halves away from zero.
davaveType davaveFunction_int(davaveType arg);
davaveType davaveFunction_round(davaveType arg);
davaveType davaveFunction_frac(davaveType arg);
davaveType davaveFunction_abs(davaveType arg);
// -1 below 0, else 1.
davaveType davaveFunction_sign(davaveType arg);
davaveType davaveFunction_rad2deg(davaveType arg);
davaveType davaveFunction_deg2rad(davaveType arg);
// A real: a number, a complex number's real part, a string read as a number.
davaveType davaveFunction_float(davaveType arg);
davaveType davaveFunction_strlen(davaveType arg);
