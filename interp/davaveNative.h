#pragma once
// Plain-number loops of compiled user code. The translator gives a loop
// whose condition, step and body use only numbers (variables holding
// integers or reals, numeric literals, + - * /, comparisons, and single
// elements of arrays read by one subscript) a second form that runs on C++
// numbers in registers: each variable of the loop is read once, as an
// integer or a real, the loop runs, and the variables are written back.
// These are the types and operators of that form; each gives exactly what
// the value class gives for the same pair of plain numbers (integers wrap
// in 32 bits, two integers divide as reals, comparisons of two integers
// are integer comparisons, everything else is computed in double), so the
// second form prints and leaves what the general one does.
//
// The general form stays behind it: a loop whose variables do not all hold
// numbers when it starts, or whose types would change from pass to pass,
// runs the general form from its condition; an element read outside its
// array, or an interrupt, writes the variables back and goes on in the
// general form at the statement it reached, which then says what it says.
#include <cstdint>
#include <type_traits>

#include "davaveType.h"
#include "intWrap.h"

namespace davaveNative {

// An integer of the language: 32 bits, wrapping.
struct Int {
    int32_t v;
};

inline Int operator+(Int a, Int b) { return {wrapAdd(a.v, b.v)}; }
inline Int operator-(Int a, Int b) { return {wrapSub(a.v, b.v)}; }
inline Int operator*(Int a, Int b) { return {wrapMul(a.v, b.v)}; }
inline double operator/(Int a, Int b) {
    return static_cast<double>(a.v) / static_cast<double>(b.v);
}
inline Int operator-(Int a) { return {wrapSub(0, a.v)}; }

inline double real(Int a) { return static_cast<double>(a.v); }
inline double real(double a) { return a; }

// An integer with a real: the integer as a real.
inline double operator+(Int a, double b) { return real(a) + b; }
inline double operator-(Int a, double b) { return real(a) - b; }
inline double operator*(Int a, double b) { return real(a) * b; }
inline double operator/(Int a, double b) { return real(a) / b; }
inline double operator+(double a, Int b) { return a + real(b); }
inline double operator-(double a, Int b) { return a - real(b); }
inline double operator*(double a, Int b) { return a * real(b); }
inline double operator/(double a, Int b) { return a / real(b); }

inline bool operator<(Int a, Int b) { return a.v < b.v; }
inline bool operator<=(Int a, Int b) { return a.v <= b.v; }
inline bool operator>(Int a, Int b) { return a.v > b.v; }
inline bool operator>=(Int a, Int b) { return a.v >= b.v; }
inline bool operator==(Int a, Int b) { return a.v == b.v; }
inline bool operator!=(Int a, Int b) { return a.v != b.v; }
inline bool operator<(Int a, double b) { return real(a) < b; }
inline bool operator<=(Int a, double b) { return real(a) <= b; }
inline bool operator>(Int a, double b) { return real(a) > b; }
inline bool operator>=(Int a, double b) { return real(a) >= b; }
inline bool operator==(Int a, double b) { return real(a) == b; }
inline bool operator!=(Int a, double b) { return real(a) != b; }
inline bool operator<(double a, Int b) { return a < real(b); }
inline bool operator<=(double a, Int b) { return a <= real(b); }
inline bool operator>(double a, Int b) { return a > real(b); }
inline bool operator>=(double a, Int b) { return a >= real(b); }
inline bool operator==(double a, Int b) { return a == real(b); }
inline bool operator!=(double a, Int b) { return a != real(b); }

// x /= e: two integers keep an exact quotient, as the value class's /= does;
// an inexact one sets bad (the general form then makes x a real). Any
// other pair divides as /.
inline Int quotient(Int a, Int b, bool &bad) {
    if (exactQuotient(a.v, b.v)) return {a.v / b.v};
    bad = true;
    return a;
}
inline double quotient(Int a, double b, bool &) { return real(a) / b; }
inline double quotient(double a, Int b, bool &) { return a / real(b); }
inline double quotient(double a, double b, bool &) { return a / b; }

// ++ and -- of either kind.
inline void step(Int &a, int delta) { a.v = wrapAdd(a.v, delta); }
inline void step(double &a, int delta) { a += delta; }

// The value a plain assignment of the number leaves.
inline davaveType value(Int a) { return davaveType(static_cast<int>(a.v)); }
inline davaveType value(double a) { return davaveType(a); }

// Calls f with the variable's number as an Int or a double; -1 (the
// general form) for any other value.
template <typename F> inline int with(const davaveType &v, F &&f) {
    if (v.type == typeCon) return f(Int{v.lvalue});
    if (v.type == typeDbl) return f(v.dvalue);
    return -1;
}

// The elements of an array that a loop reads by one subscript, as the
// general form reads a single element: the physical value (integers scaled
// by bscale and bzero, I1 unsigned), at the 0-based position the index
// gives under the index base.
struct view {
    const void *data = nullptr;
    int kind = 0; // 1 I1, 2 I2, 4 I4, -4 R4, -8 R8
    txint64 count = 0;
    double bscale = 1.0, bzero = 0.0;
    // The index base: position = subscript - shift.
    txint64 shift = 1;
};
// Fills the view of an array value of a real or integer element type;
// false for anything else (complex arrays among them).
bool viewOf(const davaveType &array, view &v);

// The element at an integer subscript; outside the array, bad is set and
// the result is 0 (the statement is then left to the general form).
inline double element(const view &a, Int index, bool &bad) {
    const txint64 at = static_cast<txint64>(index.v) - a.shift;
    if (at < 0 || at >= a.count) {
        bad = true;
        return 0.0;
    }
    switch (a.kind) {
    case 1:
        return static_cast<const uint8_t *>(a.data)[at] * a.bscale + a.bzero;
    case 2:
        return static_cast<const int16_t *>(a.data)[at] * a.bscale + a.bzero;
    case 4:
        return static_cast<const int32_t *>(a.data)[at] * a.bscale + a.bzero;
    case -4:
        return static_cast<const float *>(a.data)[at];
    default:
        return static_cast<const double *>(a.data)[at];
    }
}
// A real subscript is left to the general form, which rounds it.
inline double element(const view &, double, bool &bad) {
    bad = true;
    return 0.0;
}

// Counting loops (for v = start, limit) run as the interpreter runs them:
// a real start is truncated to an integer; a start or a limit that is no
// integer then gives "IDL type loops must have integer arguments" and no
// pass (false); the pass with v at the largest integer is the last.
bool countingStart(davaveType &v, const davaveType &limit);
inline bool lastCount(Int v) { return v.v == INT32_MAX; }
inline bool lastCount(double) { return false; }
inline bool lastCount(const davaveType &v) { return v.type == typeCon && v.lvalue == INT32_MAX; }

// Whether an interrupt asks the running command to stop.
inline bool interrupted() { return breakFlag.load(std::memory_order_relaxed) != 0; }

} // namespace davaveNative
