#pragma once
// Entry points that take a value apart or turn it into another kind of
// value: complex parts, Julian dates and calendar texts, case and number
// texts, string arrays, FITS header text and keys, uniform random numbers.
// An array argument of real, imag, arg and conj is changed in place and
// shared with the result.
#include "davaveType.h"
#include "txString.h"

class Fits;

// The imaginary parts and the phase angles of an array's elements, in place,
// as 64-bit floats: a complex array by its elements, a real one as real
// numbers (imaginary parts 0, phases 0 or pi). False when the array cannot
// be converted. The interpreter's imag and arg share them.
bool imaginaryPartsInPlace(Fits &array);
bool phaseAnglesInPlace(Fits &array);

davaveType davaveFunction_real(davaveType arg);
davaveType davaveFunction_imag(davaveType arg);
// The phase angle in radians.
davaveType davaveFunction_arg(davaveType arg);
davaveType davaveFunction_conj(davaveType X);

// The Julian date of a calendar date and time (Gregorian from 15 October
// 1582 on, Julian before).
davaveType davaveFunction_jd(davaveType day, davaveType month, davaveType year);
davaveType davaveFunction_jd(davaveType day, davaveType month, davaveType year, davaveType hour);
davaveType davaveFunction_jd(davaveType day, davaveType month, davaveType year, davaveType hour,
                             davaveType minute);
davaveType davaveFunction_jd(davaveType day, davaveType month, davaveType year, davaveType hour,
                             davaveType minute, davaveType second);
// "dd.mm.yyyy hh:mm:ss.s" of a Julian date, or of a day number and fraction.
davaveType davaveFunction_calday(davaveType jd);
davaveType davaveFunction_calday(davaveType jd, davaveType jd_frac);
// The English weekday name; the empty text before Julian date 2361221.5.
davaveType davaveFunction_dayofweek(davaveType jd);
davaveType davaveFunction_dayofweek(davaveType jd, davaveType jd_frac);
davaveType davaveFunction_dayofweek(davaveType day, davaveType month, davaveType year);

davaveType davaveFunction_upper(davaveType arg);
davaveType davaveFunction_lower(davaveType arg);
// The number as text: whole reals without decimals, others "%g", complex
// numbers as the console writes them. With "time", "deg" or "rad" the
// sexagesimal forms 01:30:00.000 and 2d30'00.000".
davaveType davaveFunction_string(davaveType number);
davaveType davaveFunction_string(davaveType number, txString option);
// A list holding the string, or n empty strings.
davaveType davaveFunction_stringarray(davaveType X);
// The header cards of an array, or of extension `extension` (below 1: the
// primary header) of a FITS file.
davaveType davaveFunction_header(davaveType X);
davaveType davaveFunction_header(davaveType X, davaveType extension);
// The value of a header key: an integer or a real when it reads as one,
// else its text; with "text" always the text. A missing key prints
// "<key>: No such Fits key" (not with "text") and gives the empty text.
davaveType davaveFunction_getfitskey(davaveType X, davaveType key, txString option = "");
// The next uniform number in [0, 1) of the interpreter's generator; with a
// seed, the first one of a new mt19937 generator seeded with it.
davaveType davaveFunction_random();
davaveType davaveFunction_random(davaveType seed);
