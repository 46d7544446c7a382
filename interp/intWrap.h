#pragma once
// 32-bit integer arithmetic of the language: sums, differences and products
// wrap around instead of overflowing (computed unsigned, so without
// undefined behaviour).
#include <cmath>
#include <cstdint>

inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Whether a / b is an integer that 32 bits hold (b not 0, not the one
// quotient that overflows): the integer quotient of /=.
inline bool exactQuotient(int32_t a, int32_t b) {
    return b != 0 && !(a == INT32_MIN && b == -1) && a % b == 0;
}

// Whether a real converts to a 32-bit integer without undefined behaviour
// (truncated toward zero); NaN does not.
inline bool fitsInInt32(double d) { return d > -2147483649.0 && d < 2147483648.0; }

// The remainder of the modulo operator on reals: a - q * b with q = a / b
// truncated toward zero; 0 for b = 0. A quotient beyond 32 bits (or an
// infinite b) takes the exact remainder of fmod, which has the same sign
// rule, instead of losing every digit in q * b.
inline double realRemainder(double a, double b) {
    if (b == 0.0) return 0.0;
    const double q = std::trunc(a / b);
    if (std::isfinite(b) && fitsInInt32(q)) return a - q * b;
    return std::fmod(a, b);
}
