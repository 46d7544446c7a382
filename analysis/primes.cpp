// The first n prime numbers by trial division with the primes found so far.
#include "primes.h"

#include <cstdint>

#include "Fits.h"
#include "txOutput.h"

namespace {
// The number of primes below 2^31: the longest answer whose elements fit
// the 32-bit integers of the result.
constexpr int maxPrimeCount = 105097565;
} // namespace

bool primes(int n, Fits &result) {
    if (n < 1) return false;
    if (n > maxPrimeCount) {
        tx_output("primes: at most %d primes fit in 32-bit integers\n", maxPrimeCount);
        return false;
    }
    if (!result.create(n, 1, Fits::I4)) return false;
    int32_t *p = result.i4data;
    p[0] = 2;
    if (n == 1) return true;
    p[1] = 3;
    int found = 2;
    // Odd candidates from 5 on, divided by the stored primes from 3 up: a
    // divisor makes the candidate composite; a non-divisor c with
    // c >= b / c (integer quotient) proves it prime, since any factor
    // would be at most sqrt(b).
    for (int64_t b = 5; found < n; b += 2) {
        // Beyond this the primes no longer fit the vector's elements.
        if (b > INT32_MAX) return false;
        for (int k = 1; k < found; ++k) {
            const int64_t c = p[k];
            if (b % c == 0) break;
            if (c >= b / c) {
                p[found++] = static_cast<int32_t>(b);
                break;
            }
        }
    }
    return true;
}
