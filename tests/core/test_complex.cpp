/*
 * Checks txComplex arithmetic and functions against GSL, against values worked out by hand, and
 * against its own count of live objects. The comparison with GSL goes through expectSame, which
 * looks at raw bytes and so also relies on the memory layout that the first test pins down.
 * Hand-worked cases use gtest's ordinary equality or a small tolerance instead. Tests of the live
 * count measure from the value found at their start, so objects alive elsewhere do not disturb
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <gsl/gsl_complex_math.h>

#include "txComplex.h"

namespace {

const double nan_ = std::numeric_limits<double>::quiet_NaN();

// Bitwise equality, so that results are GSL's to the last bit.
void expectSame(const txComplex &z, gsl_complex g, const char *what) {
    // Stricter than ==: 0 and -0 differ here, while NaNs with identical bits match. The two parts
    // must be the first 16 bytes of txComplex.
    EXPECT_EQ(std::memcmp(&z, &g, sizeof g), 0)
        << what << ": (" << z.real() << ", " << z.imag() << ") vs (" << GSL_REAL(g) << ", "
        << GSL_IMAG(g) << ")";
}

} // namespace

TEST(Complex, LayoutMatchesArrayElements) {
    // Two doubles, real part first, as in a C16 array element.
    const double pair[2] = {1.5, -2.25};
    txComplex z;
    // The cast to void * keeps the compiler from warning about raw bytes written into a class with
    // its own constructors.
    std::memcpy(static_cast<void *>(&z), pair, sizeof pair);
    EXPECT_EQ(z.real(), 1.5);
    EXPECT_EQ(z.imag(), -2.25);
}

TEST(Complex, RealAndImaginaryAreStrict) {
    struct Case {
        double re, im;
        bool real, imaginary;
    };
    // A part of 1e-11 passes for zero, one of exactly 1e-10 does not. Zero counts as real only,
    // and (0, 1e-10) is neither, its imaginary part being too large for a real and too small for
    // an imaginary number.
    const Case cases[] = {
        {1, 1e-11, true, false},  {1e-11, 2, false, true},  {0, 0, true, false},
        {0, 1e-10, false, false}, {1e-10, 1, false, false}, {0, -3, false, true},
    };
    for (const Case &c : cases) {
        const txComplex z(c.re, c.im);
        EXPECT_EQ(z.isReal(), c.real) << c.re << "," << c.im;
        EXPECT_EQ(z.isImaginary(), c.imaginary) << c.re << "," << c.im;
    }
}

TEST(Complex, ArithmeticWithReals) {
    struct Case {
        txComplex got;
        double re, im;
    };
    const txComplex one(1, 0), i(0, 1), z(1, 2);
    const Case cases[] = {
        {2.0 / one, 2, 0}, {1.0 / i, 0, -1}, {5.0 - z, 4, -2}, {z - 5.0, -4, 2},  {z + 1.0, 2, 2},
        {1.0 + z, 2, 2},   {z * 2.0, 2, 4},  {2.0 * z, 2, 4},  {z / 2.0, 0.5, 1}, {-z, -1, -2},
        {z * i, -2, 1},    {z + i, 1, 3},    {z - i, 1, 1},    {z / i, 2, -1},
    };
    // Equality of doubles lets a zero of either sign pass, as in 1 / i = (0, -1).
    for (const Case &c : cases) {
        EXPECT_EQ(c.got.real(), c.re);
        EXPECT_EQ(c.got.imag(), c.im);
    }
}

TEST(Complex, ResultsAreGslsToTheLastBit) {
    const txComplex a(0.3, -1.7), b(-2.9, 0.11);
    const gsl_complex ga = a.toGsl(), gb = b.toGsl();
    expectSame(a / b, gsl_complex_div(ga, gb), "div");
    expectSame(a * b, gsl_complex_mul(ga, gb), "mul");
    expectSame(0.7 / b, gsl_complex_div(gsl_complex_rect(0.7, 0), gb), "real/complex");
    expectSame(0.7 - b, gsl_complex_add_real(gsl_complex_mul_real(gb, -1), 0.7), "real-complex");
    expectSame(complexSqrt(a), gsl_complex_sqrt(ga), "sqrt");
    expectSame(complexLog(b), gsl_complex_log(gb), "log");
    expectSame(complexAtanh(a), gsl_complex_arctanh(ga), "atanh");
    expectSame(complexAcos(b), gsl_complex_arccos(gb), "acos");
    expectSame(complexPow(a, b), gsl_complex_pow(ga, gb), "pow");
    // The integer exponent must match GSL's real power; repeated multiplication could round
    // differently in the last bit.
    expectSame(complexPow(a, 3), gsl_complex_pow_real(ga, 3.0), "pow int");
    expectSame(complexPow(1.3, b), gsl_complex_pow(gsl_complex_rect(1.3, 0), gb), "real pow");
    expectSame(complexPolar(2, 0.5), gsl_complex_polar(2, 0.5), "polar");
    expectSame(complexConj(a), gsl_complex_conjugate(ga), "conj");
    EXPECT_EQ(complexAbs(a), gsl_complex_abs(ga));
    EXPECT_EQ(a.abs(), gsl_complex_abs(ga));
    EXPECT_EQ(complexAbsSquared(a), gsl_complex_abs2(ga));

    txComplex c = a;
    c /= b;
    expectSame(c, gsl_complex_div(ga, gb), "/=");
    // Each compound operator overwrites c, so it is set back to a before the next.
    c = a;
    c *= b;
    expectSame(c, gsl_complex_mul(ga, gb), "*=");
    c = a;
    c += b;
    expectSame(c, gsl_complex_add(ga, gb), "+=");
    c = a;
    c -= b;
    expectSame(c, gsl_complex_sub(ga, gb), "-=");
}

TEST(Complex, Functions) {
    // The principal root, not -2: modulus 2 at angle pi/3 gives (1, sqrt 3). Written 1 / 3, the
    // exponent would be integer 0.
    const txComplex r = complexPow(txComplex(-8, 0), 1 / 3.0);
    EXPECT_NEAR(r.real(), 1.0, 1e-12);
    EXPECT_NEAR(r.imag(), 1.7320508075688772, 1e-12);
    EXPECT_EQ(complexArg(txComplex(-1, 0)), M_PI);
    const txComplex e = complexExp(txComplex(0, M_PI));
    EXPECT_NEAR(e.real(), -1.0, 1e-15);
    // M_PI is rounded, so its sine is about 1.2e-16 rather than 0.
    EXPECT_NEAR(e.imag(), 0.0, 1e-15);
}

TEST(Complex, Comparisons) {
    const txComplex n(nan_, 0);
    EXPECT_FALSE(n == n);
    EXPECT_TRUE(n != n);
    EXPECT_FALSE(n == nan_);
    EXPECT_TRUE(n != nan_);
    EXPECT_TRUE(txComplex(3, 0) == 3.0);
    EXPECT_TRUE(3.0 == txComplex(3, 0));
    // Equality with a real is exact, unlike isReal, which lets 1e-11 pass.
    EXPECT_FALSE(txComplex(3, 1e-300) == 3.0);
    EXPECT_TRUE(txComplex(3, 1e-300) != 3.0);
    EXPECT_TRUE(3.0 != txComplex(3, 1e-300));
    EXPECT_TRUE(txComplex(1, 2) == txComplex(1, 2));
    EXPECT_TRUE(txComplex(1, 2) != txComplex(1, 2.0000001));
    EXPECT_TRUE(txComplex(1, 2) != txComplex(0, 2));
}

TEST(Complex, LiveCount) {
    const int32_t start = txComplex::liveCount();
    txComplex *a = new txComplex(1, 2);
    txComplex *b = new txComplex(*a);
    txComplex *c = new txComplex();
    delete b;
    EXPECT_EQ(txComplex::liveCount(), start + 2);
    *c = *a;
    *c += *a;
    *c /= *a;
    EXPECT_EQ(txComplex::liveCount(), start + 2);
    {
        // The temporaries of the product and the root are gone by the end of this statement,
        // leaving d as the one addition.
        txComplex d = *a * *c + complexSqrt(*a);
        EXPECT_EQ(txComplex::liveCount(), start + 3);
    }
    EXPECT_EQ(txComplex::liveCount(), start + 2);
    complexPow(2.0, *a);
    EXPECT_EQ(txComplex::liveCount(), start + 2);
    delete a;
    delete c;
    EXPECT_EQ(txComplex::liveCount(), start);
}

TEST(Complex, UncountedHelpers) {
    const int32_t start = txComplex::liveCount();
    const gsl_complex a = complexRect(1, 2), b = complexRect(3, -1);
    // (1 + 2i)(3 - i) = 3 + 2 + (6 - 1)i = 5 + 5i, held in plain gsl_complex values that leave the
    // live count alone.
    const gsl_complex m = complexMul(a, b);
    EXPECT_EQ(GSL_REAL(m), 5);
    EXPECT_EQ(GSL_IMAG(m), 5);
    const gsl_complex r = complexDiv(complexRect(1, 0), complexRect(0, 2));
    EXPECT_EQ(GSL_REAL(r), 0);
    EXPECT_EQ(GSL_IMAG(r), -0.5);
    const gsl_complex s = complexMulReal(a, -2);
    EXPECT_EQ(GSL_REAL(s), -2);
    EXPECT_EQ(GSL_IMAG(s), -4);
    EXPECT_EQ(txComplex::liveCount(), start);
}
