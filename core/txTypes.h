#pragma once
// Basic integer types shared by the data library, the interpreter and
// generated user code.
#include <cstdint>

typedef int64_t txint64;

// a * b into out when the product fits in 64 bits; false (out untouched)
// when it overflows. Every size computed from outside input (header
// values, array dimensions) is multiplied with it.
inline bool multiplyWithin(txint64 a, txint64 b, txint64 &out) {
    txint64 product;
    if (__builtin_mul_overflow(a, b, &product)) return false;
    out = product;
    return true;
}
