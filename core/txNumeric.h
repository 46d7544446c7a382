#pragma once
// Small numeric helpers shared by the whole program: rounding, the
// positive fractional part, the float comparison for qsort, trigonometry in
// degrees, the square, the program's inverse hyperbolic functions, a sleep
// in seconds and two C-string copies.
#include <clocale>
#include <cmath>
#include <cstdint>

#include "txTypes.h"

// The value of pi used by the degree helpers.
constexpr double txPI = 3.141592653589793;

// The value truncated toward zero to 64 bits; NaN and values whose
// magnitude is 2^63 or more give INT64_MIN (whose low 32 bits are 0).
// Integer conversions of doubles go through this instead of a plain cast,
// which is undefined behaviour for those values.
txint64 truncToInt64(double value);

// A real taken as a 32-bit integer where the user gave the number: the
// value truncated toward zero into *out when it is finite and within the
// 32-bit range, and null; otherwise *out is left alone and the returned
// text says why ("is not a finite number", "is out of range"), to follow
// "<name>: Argument <k> " in a message. Every built-in that turns a user's
// real into an integer goes through this.
const char *int32FromReal(double value, int32_t *out);

// The value a real is formatted with wherever the program writes it as text
// (print, string(), printf and sprintf, complex texts, export, FITS cards):
// a NaN with its sign bit cleared, so that every NaN is spelled "nan"
// ("NAN" for an upper-case conversion) whatever made it. The C library
// writes "-nan" for a NaN whose sign bit is set, and 0.0/0.0 on x86 makes
// just that one; the sign of a NaN carries no meaning. Other values,
// infinities and -0 included, are returned unchanged.
inline double realForText(double value) { return std::isnan(value) ? std::fabs(value) : value; }

// Nearest integer, halves away from zero: truncate, then add or subtract 1
// when the remainder is 0.5 or more in magnitude. NaN and values outside the
// 64-bit range give 0; other values outside the 32-bit range keep the low
// 32 bits of the 64-bit result.
int32_t nint(double value);

// value - trunc(value), moved into [0, 1) by adding 1 when negative.
double positive_frac(double value);

// qsort comparator for arrays of float: -1, 1 or 0. It gives 0 whenever a
// NaN is involved, so it is not a strict weak order: never use it (or the
// idea of it) with std::sort.
int compareFloats(const void *a, const void *b);

double cosd(double degrees);
double sind(double degrees);
double radiansToDegrees(double radians);
double degreesToRadians(double degrees);
inline double sqr(double x) { return x * x; }

// The middle of two floats as the median of an even count takes it: their
// sum in single precision, halved. A sum that overflows although both are
// finite (two values beyond half the largest float) is formed in double,
// where the middle is still a float.
inline float floatMidpoint(float a, float b) {
    const float sum = a + b;
    if (std::isinf(sum) && std::isfinite(a) && std::isfinite(b))
        return static_cast<float>((static_cast<double>(a) + b) / 2.0);
    return static_cast<float>(sum / 2.0);
}

// The program's inverse hyperbolic sine, cosine and tangent. These names
// are deliberate: defining asinh/acosh/atanh themselves would replace the C
// library's functions for the whole process.
double asinh_log(double x); // ln(sqrt(x*x + 1) + x), odd: -asinh_log(-x) for x < 0
double acosh_log(double x); // ln(sqrt(x*x - 1) + x), NaN below 1
double atanh_log(double x); // 0.5 * ln((x + 1) / (1 - x))

// Sleeps the calling thread for that many seconds; returns 0.
int sleepSeconds(int32_t seconds);

// Copies into a malloc'ed block of strlen + 10 bytes (room for a suffix
// such as ".gz"); the caller frees it with free(). Null when the allocation
// fails or the argument is null.
char *strdupWithRoom(const char *s);
// Copies into a malloc'ed block of strlen + 1 bytes; free() it. Null when
// the allocation fails or the argument is null.
char *duplicateString(const char *s);

// The "C" numeric locale, created once for the process. Text that holds
// numbers (FITS cards, console output, dates) is made under it whatever the
// process locale is.
locale_t cNumericLocale();

// Switches the calling thread to the "C" numeric locale while it lives.
class CNumericLocaleScope {
public:
    CNumericLocaleScope() : previous(uselocale(cNumericLocale())) {}
    ~CNumericLocaleScope() { uselocale(previous); }
    CNumericLocaleScope(const CNumericLocaleScope &) = delete;
    CNumericLocaleScope &operator=(const CNumericLocaleScope &) = delete;

private:
    locale_t previous;
};
