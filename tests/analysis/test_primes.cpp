// The first n primes: the small cases, agreement with a sieve over a
// longer run, and the refused counts that leave the result untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Fits.h"
#include "primes.h"

namespace {

// Compares primes() with short literal lists and with a sieve computed here, and checks that a
// refused call leaves its Fits alone. elements copies i4data into a vector so that whole sequences
// compare at once; it is meant for I4 results.
std::vector<int32_t> elements(const Fits &f) {
    return std::vector<int32_t>(f.i4data, f.i4data + f.elementCount);
}

TEST(Primes, FirstFew) {
    struct Case {
        int n;
        std::vector<int32_t> expected;
    } const cases[] = {{1, {2}},
                       {2, {2, 3}},
                       {6, {2, 3, 5, 7, 11, 13}},
                       {11, {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31}}};
    for (const Case &c : cases) {
        Fits f;
        ASSERT_TRUE(primes(c.n, f)) << c.n;
        EXPECT_EQ(f.bitpix, Fits::I4);
        EXPECT_EQ(f.naxis[0], 1);
        EXPECT_EQ(elements(f), c.expected) << c.n;
    }
}

TEST(Primes, AgreeWithASieve) {
    // The 5000th prime is 48611.
    constexpr int limit = 48612;
    std::vector<bool> composite(limit, false);
    std::vector<int32_t> sieve;
    for (int k = 2; k < limit; ++k) {
        if (composite[k]) continue;
        sieve.push_back(k);
        // Multiples below k * k are already marked through a smaller prime factor. The index is
        // 64-bit because 48611 * 48611 is about 2.36e9, above the range of int.
        for (int64_t j = int64_t(k) * k; j < limit; j += k) composite[size_t(j)] = true;
    }
    ASSERT_EQ(sieve.size(), 5000u);
    Fits f;
    ASSERT_TRUE(primes(5000, f));
    EXPECT_EQ(elements(f), sieve);
}

TEST(Primes, CountsBelowOneLeaveTheResult) {
    for (int n : {0, -1, -1000}) {
        Fits f;
        // R8 differs from the I4 of a successful call, so a rebuilt result would show.
        ASSERT_TRUE(f.create(3, 1, Fits::R8));
        f.r8data[0] = 7.5;
        EXPECT_FALSE(primes(n, f)) << n;
        EXPECT_EQ(f.bitpix, Fits::R8);
        EXPECT_EQ(f.elementCount, 3);
        EXPECT_EQ(f.r8data[0], 7.5);
    }
}

} // namespace
