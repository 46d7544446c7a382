/*
 * Checks the numeric and C-string helpers at the points where they are easiest to break: halves,
 * the limits of 32 and 64 bits, NaN, infinities, cancellation and null pointers. Nearly all of it
 * is small tables or direct calls that share only the two constants below, so the tests do not
 * depend on each other's order. One test is different: it runs nm on the built core library and
 * reads the exported names, so it needs that library in the build tree and a shell that can find
 * nm.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <string>

#include "txNumeric.h"
#include "test_paths.h"

namespace {
const double nan_ = std::numeric_limits<double>::quiet_NaN();
const double inf_ = std::numeric_limits<double>::infinity();
} // namespace

TEST(Numeric, NintRoundsHalvesAwayFromZero) {
    struct Case {
        double in;
        int32_t out;
    };
    // For 3e9 the expected value is 3000000000 - 4294967296 = -1294967296. The row with
    // 4294967296.0 + 5.5 rounds to 2^32 + 6 first, and its low 32 bits are 6, so rounding comes
    // before the cut.
    const Case cases[] = {
        {0.5, 1},
        {-0.5, -1},
        {-0.49, 0},
        {2.5, 3},
        {-2.5, -3},
        {2.4999, 2},
        {0.0, 0},
        {1e9, 1000000000},
        {-1e9, -1000000000},
        // Outside 32 bits: the low 32 bits of the 64-bit result.
        {3e9, -1294967296},
        {4294967296.0 + 5.5, 6},
        // NaN, infinities and values beyond 64 bits give 0.
        {nan_, 0},
        {inf_, 0},
        {-inf_, 0},
        {1e19, 0},
        {-1e300, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(nint(c.in), c.out) << c.in;
}

TEST(Numeric, TruncToInt64) {
    EXPECT_EQ(truncToInt64(-2.9), -2);
    // 9.2e18 lies just under 2^63 (about 9.223e18), so it must still convert normally.
    EXPECT_EQ(truncToInt64(9.2e18), static_cast<txint64>(9.2e18));
    EXPECT_EQ(truncToInt64(nan_), std::numeric_limits<txint64>::min());
    // 2^63 is one past the largest value and gives the minimum, as NaN does. The next line reaches
    // the same number legitimately, so a caller cannot tell an out-of-range input from -2^63 by
    // the result.
    EXPECT_EQ(truncToInt64(9223372036854775808.0), std::numeric_limits<txint64>::min());
    EXPECT_EQ(truncToInt64(-9223372036854775808.0), std::numeric_limits<txint64>::min());
}

TEST(Numeric, PositiveFracLiesInUnitInterval) {
    struct Case {
        double in, out;
    };
    // The fraction is measured from the next lower integer: -2.75 lies 0.25 above -3. At 1e300 a
    // double has no fractional bits left, hence 0.
    const Case cases[] = {{2.75, 0.75}, {-2.75, 0.25}, {-2, 0},   {-0.25, 0.75},
                          {-3, 0},      {0, 0},        {1e300, 0}};
    for (const Case &c : cases) EXPECT_EQ(positive_frac(c.in), c.out) << c.in;
    // A remainder too small to survive adding 1 must not give 1.
    const double f = positive_frac(-1e-20);
    // 1 - 1e-20 rounds to exactly 1.0 in double, so the half-open interval needs its own handling
    // for tiny negative input.
    EXPECT_GE(f, 0.0);
    EXPECT_LT(f, 1.0);
}

TEST(Numeric, CompareFloatsSortsWithQsort) {
    float v[] = {3.f, -1.f, 2.5f, 0.f, -7.f, 2.5f};
    qsort(v, 6, sizeof(float), compareFloats);
    const float want[] = {-7.f, -1.f, 0.f, 2.5f, 2.5f, 3.f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], want[i]);
    const float a = 1.f, b = 2.f, n = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(compareFloats(&a, &b), -1);
    EXPECT_EQ(compareFloats(&b, &a), 1);
    EXPECT_EQ(compareFloats(&a, &a), 0);
    // NaN gives 0 against any side tested here, so an array must be free of NaN for qsort to see a
    // consistent order.
    EXPECT_EQ(compareFloats(&a, &n), 0);
    EXPECT_EQ(compareFloats(&n, &a), 0);
}

TEST(Numeric, DegreesAndSquare) {
    EXPECT_NEAR(cosd(60), 0.5, 1e-15);
    EXPECT_NEAR(sind(30), 0.5, 1e-15);
    EXPECT_NEAR(sind(-90), -1.0, 1e-15);
    EXPECT_DOUBLE_EQ(radiansToDegrees(txPI), 180.0);
    EXPECT_DOUBLE_EQ(degreesToRadians(90), txPI / 2);
    EXPECT_DOUBLE_EQ(radiansToDegrees(degreesToRadians(37.25)), 37.25);
    EXPECT_EQ(sqr(-3.0), 9.0);
}

TEST(Numeric, InverseHyperbolics) {
    // The plain formula cancels to ln(0) here.
    EXPECT_NEAR(asinh_log(-1e8), -19.11382792451231, 19.11382792451231 * 1e-13);
    for (double x : {0.5, 3.0, 1e10, 1e200}) {
        // The sum must be exactly zero, so both signs have to go through the same arithmetic. At
        // 1e200 the square overflows a double, which rules out squaring x directly.
        EXPECT_EQ(asinh_log(x) + asinh_log(-x), 0.0) << x;
        EXPECT_NEAR(asinh_log(x), std::asinh(x), std::fabs(std::asinh(x)) * 1e-14) << x;
    }
    EXPECT_EQ(asinh_log(0.0), 0.0);
    // acosh(1) is 0 and would make a purely relative tolerance zero; the added 1e-300 keeps the
    // bound positive there.
    for (double x : {1.0, 1.5, 10.0, 1e10, 1e200})
        EXPECT_NEAR(acosh_log(x), std::acosh(x), std::acosh(x) * 1e-14 + 1e-300) << x;
    for (double x : {-0.9, -0.5, 0.25, 0.75}) EXPECT_NEAR(atanh_log(x), std::atanh(x), 1e-14) << x;
    EXPECT_TRUE(std::isnan(acosh_log(0.5)));
    EXPECT_TRUE(std::isnan(acosh_log(-2.0)));
    EXPECT_EQ(atanh_log(1.0), inf_);
    EXPECT_EQ(atanh_log(-1.0), -inf_);
}

// Defining asinh, acosh or atanh in the library would replace the C
// library's functions for the whole process.
TEST(Numeric, CoreLibraryDefinesNoInverseHyperbolics) {
    const std::string lib = ZZ_BINARY_DIR + "/lib/libzzcore.so";
    // -D reads the dynamic symbol table and --defined-only drops imports, so merely calling the C
    // library's asinh does not count as defining it.
    const std::string cmd = "nm -D --defined-only '" + lib + "'";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[4096];
    int symbols = 0;
    while (fgets(line, sizeof line, p)) {
        ++symbols;
        // The width 4095 leaves room for the terminating NUL. Lines with fewer than three fields
        // are skipped but still counted in symbols.
        char name[4096] = "";
        // "address type name"
        if (sscanf(line, "%*s %*s %4095s", name) != 1) continue;
        std::string n(name);
        // A versioned symbol is printed as name@VERSION or name@@VERSION; cutting at the first @
        // leaves the bare name to compare.
        const size_t at = n.find('@');
        if (at != std::string::npos) n.erase(at);
        for (const char *bad : {"asinh", "acosh", "atanh", "asinhf", "acoshf", "atanhf"})
            EXPECT_NE(n, bad);
    }
    EXPECT_EQ(pclose(p), 0);
    // Without this check an empty listing would pass, since the loop would have compared nothing.
    EXPECT_GT(symbols, 0) << "nm gave no symbols for " << lib;
}

TEST(Numeric, StringCopies) {
    const char *text = "image.fits";
    char *a = strdupWithRoom(text);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, text);
    // The text has 10 characters, so at least 20 usable bytes are required; the suffix below needs
    // 14 with its NUL.
    EXPECT_GE(malloc_usable_size(a), strlen(text) + 10);
    // The room is there for a suffix.
    strcat(a, ".gz");
    EXPECT_STREQ(a, "image.fits.gz");
    free(a);

    char *b = duplicateString(text);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b, text);
    free(b);
    char *e = duplicateString("");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e, "");
    free(e);
    EXPECT_EQ(strdupWithRoom(nullptr), nullptr);
    EXPECT_EQ(duplicateString(nullptr), nullptr);
}

TEST(Numeric, SleepOfZeroReturnsAtOnce) {
    EXPECT_EQ(sleepSeconds(0), 0);
    EXPECT_EQ(sleepSeconds(-5), 0);
}
