// Roots of polynomials (Fits::polyroots) and the evaluation of Gaussian fit
// vectors (evalgaussfit, evalgaussfit_at).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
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

TEST(Polyroots, TheInterruptEndsALongDifferentiation) {
    // 90000 coefficients differentiated 65536 times take seconds: the
    // interrupt ends the work before the solver and leaves the result.
    Fits p, r;
    ASSERT_TRUE(p.create(90000, 1, Fits::R8));
    for (long k = 0; k < p.elementCount; ++k) p.r8data[k] = 1.0;
    fill(r, {7, 8, 9});
    operationInterruptFlag = 1;
    const int returned = p.polyroots(r, 65536);
    operationInterruptFlag = 0;
    EXPECT_EQ(returned, -1);
    EXPECT_EQ(r.elementCount, 3);
    EXPECT_EQ(r.r8data[0], 7.0);
}

TEST(Polyroots, DerivativesOfTheCoefficientsAndTheInterrupt) {
    // 1 + 2x + 3x^2 + 4x^3: once 2 + 6x + 12x^2, twice 6 + 24x.
    std::vector<double> a = {1, 2, 3, 4};
    ASSERT_TRUE(differentiatePolynomial(a, 2));
    EXPECT_EQ(a, (std::vector<double>{6, 24}));
    // More passes than terms leave nothing.
    a = {1, 2};
    ASSERT_TRUE(differentiatePolynomial(a, 5));
    EXPECT_TRUE(a.empty());
    // Under the interrupt no pass runs (poly and polyroots stop on it).
    a = std::vector<double>(90000, 1.0);
    operationInterruptFlag = 1;
    const bool done = differentiatePolynomial(a, 65536);
    operationInterruptFlag = 0;
    EXPECT_FALSE(done);
    EXPECT_EQ(a.size(), 90000u);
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
