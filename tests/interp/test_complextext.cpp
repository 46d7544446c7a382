// The canonical texts of complex numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "complexText.h"
#include "interp_fixture.h"
#include "temporaries.h"
#include "txComplex.h"

namespace {

// One row per value, with the text expected from each formatter. The full form keeps up to six
// decimals and the short form up to two, so a third reads 0.333333 and 0.33.
struct ComplexTextCase {
    double re, im;
    const char *full;  // formatComplex
    const char *brief; // formatComplexShort
};

// Trailing zeros are dropped, a zero part is left out unless both are zero, and an imaginary part
// of 1 or -1 loses its digit: 2+1i reads "2+i".
const ComplexTextCase complexTextCases[] = {
    {3, -1, "3-i", "3-i"},
    {0, 2.5, "2.5i", "2.5i"},
    {1.5, 0, "1.5", "1.5"},
    {0, 0, "0", "0"},
    {2, 1, "2+i", "2+i"},
    {1.0 / 3.0, 0, "0.333333", "0.33"},
    {1, 1.7320508075688772, "1+1.732051i", "1+1.73i"},
    {0, -1, "-i", "-i"},
    {-2, -0.5, "-2-0.5i", "-2-0.5i"},
    {100, 10, "100+10i", "100+10i"},
    // Parts below 1e-10 are left out; 1e-10 itself counts.
    {5, 5e-11, "5", "5"},
    {5e-11, 3, "3i", "3i"},
    {1e-10, 3, "0+3i", "0+3i"},
    // The short form rounds an imaginary part to 1 before the "i" rule.
    {0, 0.999, "0.999i", "i"},
    {0, 1.0004, "1.0004i", "i"},
};

TEST(ComplexText, CanonicalTexts) {
    for (const ComplexTextCase &c : complexTextCases) {
        const txComplex z(c.re, c.im);
        EXPECT_EQ(std::string(formatComplex(z)), c.full) << c.re << " " << c.im;
        EXPECT_EQ(std::string(formatComplexShort(z)), c.brief) << c.re << " " << c.im;
    }
}

TEST(ComplexText, NonFiniteParts) {
    EXPECT_EQ(std::string(formatComplex(txComplex(INFINITY, 0))), "inf");
    EXPECT_EQ(std::string(formatComplex(txComplex(1, -INFINITY))), "1-infi");
}

// Both results are held before either is compared; a buffer shared between calls would make the
// first read "3+4i".
TEST(ComplexText, EachCallReturnsItsOwnText) {
    const txString a = formatComplex(txComplex(1, 2));
    const txString b = formatComplex(txComplex(3, 4));
    EXPECT_EQ(std::string(a), "1+2i");
    EXPECT_EQ(std::string(b), "3+4i");
}

class ComplexTextTemporaries : public InterpState {};

TEST_F(ComplexTextTemporaries, TemporaryStringHoldsTheCanonicalText) {
    // The pool is counted relative to its level at the start. The sweep frees the string, so it
    // must be read before collectTemporaries.
    const int32_t before = tempPoolUsed(poolStrings);
    txString *s = newTempStringFromComplex(txComplex(3, -1));
    EXPECT_EQ(std::string(*s), "3-i");
    EXPECT_EQ(tempPoolUsed(poolStrings), before + 1);
    collectTemporaries();
    EXPECT_EQ(tempPoolUsed(poolStrings), before);
}

} // namespace
