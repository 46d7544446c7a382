#pragma once
// Reals that a built-in body takes as integers: each goes through the one
// checked conversion (int32FromReal), and a value that is not finite or
// lies outside the 32-bit range is refused with one console line naming
// the built-in and the argument ("pgpnts: Argument 4 is not a finite
// number"). The compiled-code entry points throw the same text instead.
#include <cstdint>
#include <vector>

#include "txNumeric.h"
#include "txOutput.h"

// value truncated toward zero into *out; false, with the line printed,
// when it cannot be.
inline bool integerArgumentOf(const char *name, int position, double value, int32_t *out) {
    const char *why = int32FromReal(value, out);
    if (!why) return true;
    tx_output("%s: Argument %i %s\n", name, position, why);
    return false;
}

// count values of the array at argument `position` truncated into out (0
// for positions past `available` values); false, with the line printed,
// at the first element that cannot be taken as an integer.
template <typename Real>
bool integerElementsOf(const char *name, int position, const Real *values, long available,
                       long count, std::vector<int> &out) {
    out.assign(static_cast<size_t>(count > 0 ? count : 0), 0);
    const long n = available < count ? available : count;
    for (long i = 0; i < n; ++i) {
        int32_t v = 0;
        if (const char *why = int32FromReal(static_cast<double>(values[i]), &v)) {
            tx_output("%s: Argument %i: element %li %s\n", name, position, i + 1, why);
            return false;
        }
        out[static_cast<size_t>(i)] = v;
    }
    return true;
}
