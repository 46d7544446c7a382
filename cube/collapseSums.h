#pragma once
// The sums of the collapse family (total and mean along one axis or a pair
// of axes), compiled three times: for the baseline instruction set, for
// AVX2 and for AVX-512. The three builds run the same additions in the same
// order, so they give the same bits; the processor's best is chosen once,
// and a test can pin any of them.
#include <cstdint>

#include "txTypes.h"

namespace collapseSums {

enum class Isa { automatic = 0, baseline = 1, avx2 = 2, avx512 = 3 };

// What one sum or mean does.
struct Job {
    int bitpix = 0;           // the input's element type code
    const void *data = nullptr;
    double scale = 1.0, zero = 0.0; // applied to integer elements only
    txint64 n1 = 1, n2 = 1, n3 = 1;  // input axis lengths (absent axes 1)
    int code = 0;                    // 1, 2, 3, 12, 13 or 23
    bool ignoring = false;
    double ignore = 0.0;
    double *out = nullptr;      // the zero-filled result
    // For a mean: one zeroed counter per result element, and the division
    // by the count of the values of each line is made here.
    int64_t *missing = nullptr;
};

// Adds every counted value into its result element (integers always,
// floats when finite; values equal to the ignore value never) and, for a
// mean, divides by the count.
void run(const Job &job);

// Pins the build the sums run with; automatic is the best the processor
// has. False (nothing changed) when the processor lacks that build's
// instructions.
bool forceIsa(Isa isa);
bool isaAvailable(Isa isa);
Isa isaInUse();

} // namespace collapseSums
