// Complex parts of Fits arrays and matrix inversion.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Fits.h"
#include "console_sink.h"

namespace {

// Stores v as the raw values of an array of nx columns, or of a single row when nx is negative.
// The row count is n / nx in whole numbers, so v.size() must be a multiple of nx: 6 values with nx
// = 2 give 3 rows. A type other than I2 and R4 is filled through r8data, so the one remaining type
// to pass is R8. A failed ASSERT_TRUE returns from this helper only; the calling test goes on.
void makeReal(Fits &f, int type, const std::vector<double> &v, txint64 nx = -1, double bscale = 1) {
    const txint64 n = static_cast<txint64>(v.size());
    ASSERT_TRUE(f.create(nx < 0 ? n : nx, nx < 0 ? 1 : n / nx, type));
    for (txint64 i = 0; i < n; ++i) {
        if (type == Fits::I2)
            f.i2data[i] = static_cast<int16_t>(v[i]);
        else if (type == Fits::R4)
            f.r4data[i] = static_cast<float>(v[i]);
        else
            f.r8data[i] = v[i];
    }
    // Set after the fill and not divided out of it: raw 1 and 2 with a bscale of 2 stand for 2 and
    // 4.
    f.bscale = bscale;
}

// Gives one row of C16 elements, each pair being (real, imaginary).
void makeComplexArray(Fits &f, const std::vector<std::pair<double, double>> &z) {
    ASSERT_TRUE(f.create(static_cast<txint64>(z.size()), 1, Fits::C16));
    for (size_t i = 0; i < z.size(); ++i) f.cdata[i].set(z[i].first, z[i].second);
}

// A message has to match as a whole, but others may have been captured before or after it.
bool printed(const CapturedConsole &console, const char *text) {
    for (const QString &t : console.texts())
        if (t == text) return true;
    return false;
}

} // namespace

TEST(FitsComplex, MakeComplexAndPolar) {
    Fits re, im, z;
    // The raw 1 and 2 count as 2 and 4, which shows that makeComplex applies the scale of its
    // inputs.
    makeReal(re, Fits::I2, {1, 2}, -1, 2);
    makeReal(im, Fits::R4, {3, 4});
    re.setStringKey("OBJECT", "real");
    ASSERT_TRUE(z.makeComplex(re, im));
    EXPECT_EQ(z.bitpix, Fits::C16);
    EXPECT_EQ(z.cdata[0].real(), 2);
    EXPECT_EQ(z.cdata[0].imag(), 3);
    EXPECT_EQ(z.cdata[1].real(), 4);
    EXPECT_EQ(z.cdata[1].imag(), 4);
    // Only re was given an OBJECT card, so finding it in z shows that the header follows the real
    // part.
    txString object;
    EXPECT_TRUE(z.getStringKey("OBJECT", object));
    EXPECT_EQ(object, "real");

    // Counts that differ: false, and this array is left as it was.
    Fits three;
    makeReal(three, Fits::R8, {1, 2, 3});
    EXPECT_FALSE(z.makeComplex(re, three));
    EXPECT_FALSE(z.makePolar(three, re));
    EXPECT_EQ(z.bitpix, Fits::C16);
    EXPECT_EQ(z.elementCount, 2);
    EXPECT_EQ(z.cdata[1].imag(), 4);

    // A complex imaginary-part array contributes its modulus.
    Fits cz;
    makeComplexArray(cz, {{3, 4}, {0, 1}});
    ASSERT_TRUE(z.makeComplex(re, cz));
    EXPECT_EQ(z.cdata[0].imag(), 5);

    Fits a, p, polar;
    makeReal(a, Fits::R8, {2});
    // cos(M_PI / 2) is not exactly zero in double precision, hence the tolerance on the real part.
    makeReal(p, Fits::R8, {M_PI / 2});
    ASSERT_TRUE(polar.makePolar(a, p));
    EXPECT_NEAR(polar.cdata[0].real(), 0, 1e-15);
    EXPECT_NEAR(polar.cdata[0].imag(), 2, 1e-15);
}

TEST(FitsComplex, MakeComplexFromItself) {
    Fits a, b;
    makeReal(a, Fits::R8, {-1, 2});
    makeReal(b, Fits::R8, {5, 6});
    // The result replaces an array that is also the imaginary input, so -1 and 2 must be read
    // before a's storage is given up.
    ASSERT_TRUE(a.makeComplex(b, a));
    EXPECT_EQ(a.cdata[0].real(), 5);
    EXPECT_EQ(a.cdata[0].imag(), -1);
    EXPECT_EQ(a.cdata[1].imag(), 2);
}

TEST(FitsComplex, Phase) {
    struct Case {
        // Equal lo and hi name the expected phase itself; otherwise the phase must lie strictly
        // between them. For (-1, -0.5) it is about -2.68, between -M_PI and -M_PI / 2. Zero is
        // expected to give M_PI / 2, where atan2 would give 0.
        double re, im, lo, hi;
    } cases[] = {
        {1, 1, M_PI / 4, M_PI / 4},    {-1, 0, M_PI, M_PI},
        {-1, -0.5, -M_PI, -M_PI / 2},  {0, -3, -M_PI / 2, -M_PI / 2},
        {0, 0, M_PI / 2, M_PI / 2},    {1e-31, -1, -M_PI / 2, -M_PI / 2},
        {2, -2, -M_PI / 4, -M_PI / 4},
    };
    std::vector<std::pair<double, double>> z;
    for (const Case &c : cases) z.push_back({c.re, c.im});
    Fits f;
    makeComplexArray(f, z);
    ASSERT_TRUE(f.arg());
    EXPECT_EQ(f.bitpix, Fits::R8);
    // The buffer shrinks with the type: seven phases take 56 bytes, where the complex values took
    // 112.
    EXPECT_EQ(f.allocatedBytes, static_cast<txint64>(8 * z.size()));
    for (size_t i = 0; i < z.size(); ++i) {
        const Case &c = cases[i];
        if (c.lo == c.hi) {
            EXPECT_DOUBLE_EQ(f.r8data[i], c.lo) << c.re << "," << c.im;
        } else {
            EXPECT_GT(f.r8data[i], c.lo) << c.re << "," << c.im;
            EXPECT_LT(f.r8data[i], c.hi) << c.re << "," << c.im;
        }
    }
}

TEST(FitsComplex, PartsAndConjugate) {
    Fits r4;
    makeReal(r4, Fits::R4, {1.5, -2});
    // On a real array these calls succeed and change nothing: imagPart does not give zeros, and
    // absComplex keeps the sign of -2. They run one after another on the same array, so a change
    // made by one would still show after the next.
    for (bool (Fits::*op)() :
         {&Fits::imagPart, &Fits::realPart, &Fits::absComplex, &Fits::arg, &Fits::conj}) {
        EXPECT_TRUE((r4.*op)());
        EXPECT_EQ(r4.bitpix, Fits::R4);
        EXPECT_EQ(r4.r4data[0], 1.5f);
        EXPECT_EQ(r4.r4data[1], -2.0f);
    }

    struct Case {
        bool (Fits::*op)();
        double want0, want1;
    } cases[] = {
        {&Fits::imagPart, 2, 0},
        {&Fits::realPart, 1, 3},
        {&Fits::absComplex, std::sqrt(5.0), 3},
    };
    for (const Case &c : cases) {
        Fits z;
        makeComplexArray(z, {{1, 2}, {3, 0}});
        z.bscale = 1;
        EXPECT_TRUE((z.*c.op)());
        EXPECT_EQ(z.bitpix, Fits::R8);
        // Two doubles are left of two 16-byte complex elements.
        EXPECT_EQ(z.allocatedBytes, 16);
        EXPECT_EQ(z.r8data[0], c.want0);
        EXPECT_EQ(z.r8data[1], c.want1);
    }
    Fits m;
    makeComplexArray(m, {{3, 4}});
    ASSERT_TRUE(m.absComplex());
    EXPECT_EQ(m.r8data[0], 5);

    Fits z;
    makeComplexArray(z, {{1, 2}, {1, 0}});
    ASSERT_TRUE(z.conj());
    EXPECT_EQ(z.bitpix, Fits::C16);
    EXPECT_EQ(z.cdata[0].imag(), -2);
    EXPECT_EQ(z.cdata[1].imag(), 0);
    // -0.0 compares equal to 0, so only the sign bit shows that conj negated the zero as well.
    EXPECT_TRUE(std::signbit(z.cdata[1].imag()));
}

TEST(FitsComplex, InvertSmallMatrices) {
    struct Case {
        // Elements run along x first. For {1, 2, 3, 4} the determinant is 1 * 4 - 2 * 3 = -2,
        // which gives {4, -2, -3, 1} / -2 = {-2, 1, 1.5, -0.5}.
        std::vector<double> in, out;
    } cases[] = {
        {{2, 0, 0, 4}, {0.5, 0, 0, 0.25}},
        {{1, 2, 3, 4}, {-2, 1, 1.5, -0.5}},
        {{5}, {0.2}},
    };
    for (const Case &c : cases) {
        Fits f;
        makeReal(f, Fits::I2, c.in, c.in.size() == 1 ? 1 : 2);
        ASSERT_TRUE(f.invert());
        // The input is I2, but inverses such as 0.5 need a real type.
        EXPECT_EQ(f.bitpix, Fits::R8);
        for (size_t i = 0; i < c.out.size(); ++i) EXPECT_NEAR(f.r8data[i], c.out[i], 1e-15) << i;
    }
}

TEST(FitsComplex, InverseTimesMatrixIsIdentity) {
    const int n = 6;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> a(n * n);
    // The fixed seed repeats the same matrix from run to run, and the 4 added on the diagonal
    // pulls it away from being singular.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) a[x + n * y] = u(rng) + (x == y ? 4.0 : 0.0);
    Fits f;
    makeReal(f, Fits::R8, a, n);
    // The inverse overwrites f, so the product below takes the original matrix from a.
    ASSERT_TRUE(f.invert());
    // Entry (x, y) is element x + n y; the product's entry (x, y) is the
    // sum over k of A(x, k) * inverse(k, y).
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double s = 0;
            for (int k = 0; k < n; ++k) s += a[x + n * k] * f.r8data[k + n * y];
            EXPECT_NEAR(s, x == y ? 1.0 : 0.0, 1e-12) << x << "," << y;
        }
}

TEST(FitsComplex, InvertRefusesNonSquareAndSingular) {
    CapturedConsole console;
    Fits rect;
    makeReal(rect, Fits::I2, {1, 2, 3, 4, 5, 6}, 2);
    EXPECT_FALSE(rect.invert());
    EXPECT_TRUE(printed(console, "invert: Not a square matrix"));
    // A matrix refused for its shape keeps its type, unlike the singular one below.
    EXPECT_EQ(rect.bitpix, Fits::I2);

    // No interpreter runs in this program: GSL's own handler would abort it.
    console.clear();
    Fits singular;
    // The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0.
    makeReal(singular, Fits::R4, {1, 2, 2, 4}, 2);
    EXPECT_FALSE(singular.invert());
    EXPECT_TRUE(printed(console, "invert: Singular matrix"));
    // By the time the matrix proves singular it has become R8, but its elements still hold the
    // input and not a half-finished factorisation.
    EXPECT_EQ(singular.bitpix, Fits::R8);
    EXPECT_EQ(singular.r8data[0], 1);
    EXPECT_EQ(singular.r8data[1], 2);
    EXPECT_EQ(singular.r8data[2], 2);
    EXPECT_EQ(singular.r8data[3], 4);
}
