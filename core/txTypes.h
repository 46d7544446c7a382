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

// Marks a hot loop to be compiled twice, for AVX2 and for the baseline, with
// the choice made once at load time. Only gcc clones function templates;
// other compilers (clang builds the fuzz target) get the baseline alone, and
// so does a ThreadSanitizer build, whose runtime is not up yet when the
// loader picks the clones.
#if defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ZZ_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZZ_AVX2_CLONES
#endif

// Thread-local variables of the hot paths: the libraries are loaded at start,
// so the initial-exec model finds them at a fixed offset, without a call.
#if defined(__GNUC__)
#define ZZ_FAST_TLS __attribute__((tls_model("initial-exec")))
#else
#define ZZ_FAST_TLS
#endif
