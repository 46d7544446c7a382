#pragma once
// Reals that a built-in body takes as integers: each goes through the one
// checked conversion (int32FromReal), and a value that is not finite or
// lies outside the 32-bit range is refused with one console line naming
// the built-in and the argument ("pgpnts: Argument 4 is not a finite
// number"). The compiled-code entry points throw the same text instead.
#include <cstdint>
#include <string>
#include <vector>

#include "davaveNodes.h"
#include "txNumeric.h"
#include "txOutput.h"
#include "txTypes.h"

// Sizes, counts, indices, degrees, iteration counts and pixel positions
// taken from the user's numbers go through boundedIntegerOf, and a result
// whose size follows from them through resultSizeAllowed, before any
// memory is taken.

// value (a real or an integer) truncated toward zero into *out when it is
// finite and, truncated, within low .. high; otherwise false with one line:
// "<name>: Argument <k> is not a finite number" or "<name>: Argument <k>
// must be between <low> and <high>" (<k> 1-based).
bool boundedIntegerOf(const char *name, int position, double value, txint64 low, txint64 high,
                      int32_t *out);

// The largest magnitude of a pixel position, centre, box size or count
// whose data is not known yet when the argument is taken: sums and
// differences of two such numbers stay within int.
constexpr txint64 pixelPositionLimit = txint64(1) << 30;

// An argument record (an integer or a real; any other type reads 0, as the
// unchecked conversion gave) through boundedIntegerOf.
bool wholeArgumentOf(const char *name, int position, const conValue &value, txint64 low,
                     txint64 high, int32_t *out);

// Whether a result of n1 x n2 x n3 elements of `bytes` bytes each may be
// made: false, with "<name>: size n1 x n2 [x n3] needs 16 GB, more than
// tmpmem or the free memory allows", when it would take more than
// resultByteLimit() (memoryBound.h) or its size does not fit in 64 bits.
// Lengths below 1 count as 1; n3 of 1 is left out of the message.
bool resultSizeAllowed(const char *name, txint64 n1, txint64 n2, txint64 n3, int bytes);

// Whether a new array of n1 x n2 x n3 elements (each at least 1) of `bytes`
// bytes, made by a creator (fits, bytearray, ...), may be made: as
// resultSizeAllowed, but a size beyond any address space is left to the
// storage, which refuses it with "Could not allocate enough memory".
bool createdSizeAllowed(const char *name, txint64 n1, txint64 n2, txint64 n3, int bytes);
// Whether every size of a new array is at least 1; else says which axis
// (counted from 1) is not: "NAME: axis k has length n; every axis needs at
// least 1".
bool everyAxisAtLeastOne(const char *name, txint64 n1, txint64 n2, txint64 n3);

// Whether `bytes` (a count in double, so that no product overflows) may be
// taken for one result: false, with "<name>: <what> needs 16 GB, more than
// tmpmem or the free memory allows", beyond resultByteLimit().
bool bytesAllowed(const char *name, const char *what, double bytes);

// The texts of the two refusals above without the name ("size n1 x n2 needs
// 16 GB, more than tmpmem or the free memory allows"), empty when the result
// may be made: the compiled-code entry points throw them.
std::string resultSizeRefusal(txint64 n1, txint64 n2, txint64 n3, int bytes);
std::string bytesRefusal(const char *what, double bytes);

// A new temporary list of count empty strings; null when it cannot be had
// (more than the machine's memory, or the allocation fails): the caller
// says "<name>: Memory allocation error".
class txStringList;
txStringList *newStringListOfSize(long count);

// value truncated toward zero into *out; false, with the line printed,
// when it cannot be.
inline bool integerArgumentOf(const char *name, int position, double value, int32_t *out) {
    const char *why = int32FromReal(value, out);
    if (!why) return true;
    tx_output("%s: Argument %i %s\n", name, position, why);
    return false;
}

// count values of the array at argument `position` truncated into out (0
// for positions past `available` values); the refusal without the name
// ("Argument 1: element 3 is not a finite number") at the first element
// that cannot be taken as an integer, else empty.
template <typename Real>
std::string integerElementsRefusal(int position, const Real *values, long available, long count,
                                   std::vector<int> &out) {
    out.assign(static_cast<size_t>(count > 0 ? count : 0), 0);
    const long n = available < count ? available : count;
    for (long i = 0; i < n; ++i) {
        int32_t v = 0;
        if (const char *why = int32FromReal(static_cast<double>(values[i]), &v))
            return "Argument " + std::to_string(position) + ": element " + std::to_string(i + 1) +
                   " " + why;
        out[static_cast<size_t>(i)] = v;
    }
    return {};
}

// The same; false, with the line printed, at the first element that
// cannot be taken as an integer.
template <typename Real>
bool integerElementsOf(const char *name, int position, const Real *values, long available,
                       long count, std::vector<int> &out) {
    const std::string refusal = integerElementsRefusal(position, values, available, count, out);
    if (refusal.empty()) return true;
    tx_output("%s: %s\n", name, refusal.c_str());
    return false;
}
