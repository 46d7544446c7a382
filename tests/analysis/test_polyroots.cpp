// Roots of polynomials (Fits::polyroots) and the evaluation of Gaussian fit
// vectors (evalgaussfit, evalgaussfit_at).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "Fits.h"
#include "evalgaussfit.h"
#include "polynomialDerivative.h"

namespace {

void fill(Fits &f, const std::vector<double> &values, txint64 n2 = 1) {
    ASSERT_TRUE(f.create(static_cast<txint64>(values.size()) / n2, n2, Fits::R8));
    std::copy(values.begin(), values.end(), f.r8data);
}

std::vector<std::complex<double>> rootsIn(const Fits &r) {
    std::vector<std::complex<double>> out;
    for (txint64 k = 0; k < r.elementCount; ++k) {
        if (r.bitpix == Fits::C16)
            out.emplace_back(r.r8data[2 * k], r.r8data[2 * k + 1]);
        else
            out.emplace_back(r.r8data[k], 0.0);
    }
    std::sort(out.begin(), out.end(), [](auto a, auto b) {
        return a.real() != b.real() ? a.real() < b.real() : a.imag() < b.imag();
    });
    return out;
}

TEST(Polyroots, RealAndComplexRoots) {
    struct rootCase {
        std::vector<double> coefficients;
        int derivative;
        int returned;
        int bitpix;
        std::vector<std::complex<double>> roots; // ascending by real, then imaginary part
    };
    const rootCase cases[] = {
        {{2, -3, 1}, 0, 3, Fits::R8, {{1, 0}, {2, 0}}},
        {{-1, 0, 1}, 0, 3, Fits::R8, {{-1, 0}, {1, 0}}},
        {{1, 0, 1}, 0, 3, Fits::C16, {{0, -1}, {0, 1}}},
        // (x - 1)(x - 2)(x - 3)(x^2 + 4): two real roots and a pair.
        {{-24, 44, -30, 15, -6, 1}, 0, 6, Fits::C16, {{0, -2}, {0, 2}, {1, 0}, {2, 0}, {3, 0}}},
        // The derivative of 1 + x^2 is 2x, with the single root 0.
        {{1, 0, 1}, 1, 2, Fits::R8, {{0, 0}}},
        // x^3 - 3x: the second derivative 6x.
        {{0, -3, 0, 1}, 2, 2, Fits::R8, {{0, 0}}},
        // A negative order takes no derivative.
        {{2, -3, 1}, -1, 3, Fits::R8, {{1, 0}, {2, 0}}},
    };
    for (const rootCase &c : cases) {
        Fits p, r;
        fill(p, c.coefficients);
        ASSERT_EQ(p.polyroots(r, c.derivative), c.returned);
        EXPECT_EQ(r.bitpix, c.bitpix);
        EXPECT_EQ(r.naxis[0], 1);
        const auto roots = rootsIn(r);
        ASSERT_EQ(roots.size(), c.roots.size());
        for (size_t k = 0; k < roots.size(); ++k) {
            EXPECT_NEAR(roots[k].real(), c.roots[k].real(), 1e-9);
            EXPECT_NEAR(roots[k].imag(), c.roots[k].imag(), 1e-9);
        }
    }
}

TEST(Polyroots, FailuresLeaveTheResultAlone) {
    struct failure {
        std::vector<double> coefficients;
        int derivative;
    };
    const failure cases[] = {
        {{1, 0, 1, 0}, 0}, // highest coefficient 0
        {{5}, 0},          // a constant has no roots
        {{1, 2, 3}, 3},    // every term differentiated away
        {{1, 2, 3}, 4},    // more derivatives than coefficients
        {{1, 2, 3}, 2},    // a constant remains
    };
    for (const failure &c : cases) {
        Fits p, r;
        fill(p, c.coefficients);
        fill(r, {7, 8, 9});
        EXPECT_EQ(p.polyroots(r, c.derivative), -1);
        EXPECT_EQ(r.elementCount, 3);
        EXPECT_EQ(r.r8data[0], 7.0);
    }
}

// The derivative in one go gives the bits of d passes of a[k - 1] = k a[k]
// (what poly and polyroots took), also where the products leave the range
// of doubles, and a derivative of an order in the tens of thousands of a
// long polynomial is quick (its coefficients overflow after a few factors).
TEST(PolynomialDerivative, GivesTheBitsOfRepeatedPasses) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> ramp(3000);
    for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = (k % 7 == 3 ? -1.0 : 1.0) / (1.0 + k);
    std::vector<double> tiny(400, 4.9e-324);
    tiny[17] = 0.0;
    tiny[18] = -0.0;
    const struct {
        std::vector<double> a;
        size_t d;
    } cases[] = {
        {{1, 2, 3, 4}, 0},
        {{1, 2, 3, 4}, 1},
        {{1, 2, 3, 4}, 3},
        {{1, 2, 3, 4}, 4},
        {{5, nan, 1, inf}, 1},
        {{5, nan, 1, -inf, 2}, 2},
        {{0.1, 1e300, -3e-310, 7.7, 1e-5, 2.5}, 2},
        {ramp, 1},
        {ramp, 170},
        {ramp, 2000},
        {tiny, 150},
        {tiny, 399},
    };
    for (const auto &c : cases) {
        std::vector<double> want = c.a;
        for (size_t pass = 0; pass < c.d; ++pass) {
            for (size_t k = 1; k < want.size(); ++k) want[k - 1] = static_cast<double>(k) * want[k];
            want.pop_back();
        }
        std::vector<double> got = c.a;
        differentiatePolynomial(got, c.d);
        ASSERT_EQ(got.size(), want.size()) << c.a.size() << " " << c.d;
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0)
            << c.a.size() << " coefficients, derivative " << c.d;
    }
    std::vector<double> ones(90000, 1.0);
    differentiatePolynomial(ones, 65536);
    ASSERT_EQ(ones.size(), 90000u - 65536u);
    EXPECT_TRUE(std::isinf(ones.front()) && std::isinf(ones.back()));
}

TEST(Polyroots, IntegerCoefficientsAreScaled) {
    // The coefficients 2, -3, 1 as scaled 16-bit data.
    Fits p, r;
    ASSERT_TRUE(p.create(3, 1, Fits::I2));
    p.bscale = 0.5;
    p.bzero = 1.0;
    p.i2data[0] = 2;  // 2
    p.i2data[1] = -8; // -3
    p.i2data[2] = 0;  // 1
    ASSERT_EQ(p.polyroots(r, 0), 3);
    const auto roots = rootsIn(r);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_NEAR(roots[0].real(), 1.0, 1e-12);
    EXPECT_NEAR(roots[1].real(), 2.0, 1e-12);
}

TEST(Evalgaussfit, PointsAndVectors) {
    Fits fit;
    fill(fit, {1, 2, 3, 2});
    EXPECT_DOUBLE_EQ(evalgaussfit_at(3.0, fit), 3.0);
    EXPECT_DOUBLE_EQ(evalgaussfit_at(4.0, fit), 2.0);
    // Only the first axis of a 2-D x is evaluated; result may be x itself.
    Fits x;
    fill(x, {3, 4, 2, 9, 9, 9}, 2);
    evalgaussfit(x, x, fit);
    ASSERT_EQ(x.bitpix, Fits::R8);
    ASSERT_EQ(x.naxis[0], 1);
    ASSERT_EQ(x.elementCount, 3);
    EXPECT_DOUBLE_EQ(x.r8data[0], 3.0);
    EXPECT_DOUBLE_EQ(x.r8data[1], 2.0);
    EXPECT_DOUBLE_EQ(x.r8data[2], 2.0);
}

TEST(Evalgaussfit, ShortAndFitResultVectors) {
    struct fitCase {
        std::vector<double> fit;
        double x;
        double expected; // NaN: not a number
    };
    const fitCase cases[] = {
        // [A, B]: centre and width 0, so A away from 0 and NaN at 0.
        {{5, 1}, 1.0, 5.0},
        {{5, 1}, 0.0, NAN},
        {{0, 1, 3, 0}, 2.0, 0.0},
        // Parameters followed by their errors: the errors are not used.
        {{0, 1, 3, 2, 0.1, 0.2, 0.3, 0.4}, 4.0, 0.5},
    };
    for (const fitCase &c : cases) {
        Fits fit;
        fill(fit, c.fit);
        const double v = evalgaussfit_at(c.x, fit);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(v));
        } else {
            EXPECT_DOUBLE_EQ(v, c.expected);
        }
    }
}

} // namespace
