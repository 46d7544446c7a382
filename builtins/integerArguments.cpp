/*
 * Checks numbers and result sizes before memory is taken for them. For sizes, resultSizeRefusal
 * works out a byte count in double, bytesRefusal compares it with resultByteLimit(), and
 * resultSizeAllowed and bytesAllowed print the text, where an empty string means permission. The
 * integer checks print their own line and leave *out untouched on refusal.
 */
#include "integerArguments.h"

#include <cmath>
#include <cstdio>
#include <new>

#include <unistd.h>

#include "memoryBound.h"
#include "temporaries.h"
#include "txStringList.h"

bool boundedIntegerOf(const char *name, int position, double value, txint64 low, txint64 high,
                      int32_t *out) {
    if (!std::isfinite(value)) {
        tx_output("%s: Argument %i is not a finite number\n", name, position);
        return false;
    }
    const double t = std::trunc(value);
    // The range applies after truncation: with 1 .. 10, 10.9 passes as 10 but 0.9 becomes 0 and is
    // refused. The 32-bit limits hold even when high is larger, because the cast below is
    // undefined outside them.
    if (!(t >= static_cast<double>(low) && t <= static_cast<double>(high)) || t < -2147483648.0 ||
        t > 2147483647.0) {
        tx_output("%s: Argument %i must be between %lld and %lld\n", name, position,
                  static_cast<long long>(low), static_cast<long long>(high));
        return false;
    }
    if (out) *out = static_cast<int32_t>(t);
    return true;
}

bool wholeArgumentOf(const char *name, int position, const conValue &value, txint64 low,
                     txint64 high, int32_t *out) {
    // A value of another type stays 0, so it is refused wherever low is above 0.
    double v = 0.0;
    if (value.type == typeCon)
        v = value.lvalue;
    else if (value.type == typeDbl)
        v = value.dvalue;
    return boundedIntegerOf(name, position, v, low, high, out);
}

std::string bytesRefusal(const char *what, double bytes) {
    // Staying under 9.0e18, just below 2^63, keeps the cast to txint64 defined. NaN fails both
    // comparisons and is refused, shown as INT64_MAX.
    if (bytes <= static_cast<double>(resultByteLimit()) && bytes < 9.0e18) return {};
    char amount[32];
    formatByteCount(bytes < 9.0e18 ? static_cast<txint64>(bytes) : INT64_MAX, amount,
                    sizeof amount);
    return std::string(what) + " needs " + amount + ", more than tmpmem or the free memory allows";
}

bool bytesAllowed(const char *name, const char *what, double bytes) {
    const std::string refusal = bytesRefusal(what, bytes);
    if (refusal.empty()) return true;
    tx_output("%s: %s\n", name, refusal.c_str());
    return false;
}

std::string resultSizeRefusal(txint64 n1, txint64 n2, txint64 n3, int bytes) {
    const txint64 lengths[3] = {n1 < 1 ? 1 : n1, n2 < 1 ? 1 : n2, n3 < 1 ? 1 : n3};
    // Multiplied in double, since three large lengths could overflow txint64.
    const double wanted = static_cast<double>(lengths[0]) * static_cast<double>(lengths[1]) *
                          static_cast<double>(lengths[2]) * static_cast<double>(bytes);
    char size[96];
    if (lengths[2] > 1)
        std::snprintf(size, sizeof size, "size %lld x %lld x %lld",
                      static_cast<long long>(lengths[0]), static_cast<long long>(lengths[1]),
                      static_cast<long long>(lengths[2]));
    else
        std::snprintf(size, sizeof size, "size %lld x %lld", static_cast<long long>(lengths[0]),
                      static_cast<long long>(lengths[1]));
    return bytesRefusal(size, wanted);
}

bool resultSizeAllowed(const char *name, txint64 n1, txint64 n2, txint64 n3, int bytes) {
    const std::string refusal = resultSizeRefusal(n1, n2, n3, bytes);
    if (refusal.empty()) return true;
    tx_output("%s: %s\n", name, refusal.c_str());
    return false;
}

bool createdSizeAllowed(const char *name, txint64 n1, txint64 n2, txint64 n3, int bytes) {
    const double wanted = static_cast<double>(n1) * static_cast<double>(n2) *
                          static_cast<double>(n3) * static_cast<double>(bytes);
    // True does not promise memory: 2^20 x 2^20 x 2^20 single bytes, about 1.153e18, skips the
    // limit, so the caller must still check the allocation.
    return wanted >= 1.15e18 || resultSizeAllowed(name, n1, n2, n3, bytes);
}

txStringList *newStringListOfSize(long count) {
    // A list larger than the machine's memory is refused before it is asked
    // for: its empty strings alone would take that much.
    const double bytes = double(count) * double(sizeof(txString));
    const double physical = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE));
    // If one sysconf call fails with -1, physical is negative and the test is skipped.
    if (count > 0 && physical > 0 && bytes > physical) return nullptr;
    try {
        return newTempStringListOfSize(count);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

bool everyAxisAtLeastOne(const char *name, txint64 n1, txint64 n2, txint64 n3) {
    const txint64 n[3] = {n1, n2, n3};
    // Stops at the first short axis: 5 x 0 x -1 reports axis 2 with length 0.
    for (int k = 0; k < 3; ++k)
        if (n[k] < 1) {
            tx_output("%s: axis %i has length %lli; every axis needs at least 1\n", name, k + 1,
                      static_cast<long long>(n[k]));
            return false;
        }
    return true;
}
