// Element-wise mathematical functions of arrays: exact agreement with the C
// library for R8 (R4 within one unit in the last place) in both angle units, the switch to complex values
// outside a function's real domain, and the complex branch.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "Fits.h"
#include "console_sink.h"
#include "txNumeric.h"

namespace {

using cplx = std::complex<double>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// The R8 results are compared for exact equality, so this must be the very factor the functions
// multiply by. Even a change in its last digits can fail the tests.
const double kToDegrees = 57.29577951308232;

// An array of `type` whose elements hold `values` (C16: as (v, 0)).
void fill(Fits &f, int type, const std::vector<double> &values) {
    // The values go in as doubles and setType converts them afterwards, so one loop serves every
    // target type. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.create(static_cast<txint64>(values.size()), 1, Fits::R8));
    for (size_t i = 0; i < values.size(); ++i) f.r8data[i] = values[i];
    ASSERT_TRUE(f.setType(type));
}

// Element i of a C16 array takes two doubles, the real part at 2i and the imaginary part at 2i +
// 1. It must not be called on another type, where the same indexes would hit other elements or run
// past the end.
cplx elementOf(const Fits &f, txint64 i) { return {f.r8data[2 * i], f.r8data[2 * i + 1]}; }

// Creates the array as C16 directly, because fill can only give elements with a zero imaginary
// part.
void fillComplex(Fits &f, const std::vector<cplx> &values) {
    ASSERT_TRUE(f.create(static_cast<txint64>(values.size()), 1, Fits::C16));
    for (size_t i = 0; i < values.size(); ++i) {
        f.r8data[2 * i] = values[i].real();
        f.r8data[2 * i + 1] = values[i].imag();
    }
}

// Tells where the choice between radians and degrees acts: on the argument (sin, tanh), on the
// result (asin, atanh) or nowhere (exp, sqrt).
enum class Angle { Input, Result, None };

// Pairs an array function with its scalar reference. The bool passed to call is true for radians,
// while f works in radians throughout, so the test converts degrees itself on the side that angle
// names.
struct RealFunction {
    const char *name;
    std::function<bool(Fits &, bool)> call;
    std::function<double(double)> f;
    Angle angle;
    double lo, hi; // inputs drawn from here: inside the real domain
};

const std::vector<RealFunction> &realFunctions() {
    static const std::vector<RealFunction> table = {
        {"sin", [](Fits &a, bool r) { return a.sin(r); }, [](double x) { return std::sin(x); },
         Angle::Input, -4, 4},
        {"cos", [](Fits &a, bool r) { return a.cos(r); }, [](double x) { return std::cos(x); },
         Angle::Input, -4, 4},
        {"tan", [](Fits &a, bool r) { return a.tan(r); }, [](double x) { return std::tan(x); },
         Angle::Input, -1.5, 1.5},
        {"sinh", [](Fits &a, bool r) { return a.sinh(r); }, [](double x) { return std::sinh(x); },
         Angle::Input, -4, 4},
        {"cosh", [](Fits &a, bool r) { return a.cosh(r); }, [](double x) { return std::cosh(x); },
         Angle::Input, -4, 4},
        {"tanh", [](Fits &a, bool r) { return a.tanh(r); }, [](double x) { return std::tanh(x); },
         Angle::Input, -4, 4},
        {"asin", [](Fits &a, bool r) { return a.asin(r); }, [](double x) { return std::asin(x); },
         Angle::Result, -1, 1},
        {"acos", [](Fits &a, bool r) { return a.acos(r); }, [](double x) { return std::acos(x); },
         Angle::Result, -1, 1},
        {"atan", [](Fits &a, bool r) { return a.atan(r); }, [](double x) { return std::atan(x); },
         Angle::Result, -20, 20},
        {"asinh", [](Fits &a, bool r) { return a.asinh(r); }, asinh_log, Angle::Result, -20, 20},
        {"acosh", [](Fits &a, bool r) { return a.acosh(r); }, acosh_log, Angle::Result, 1, 20},
        {"atanh", [](Fits &a, bool r) { return a.atanh(r); }, atanh_log, Angle::Result, -0.999,
         0.999},
        {"exp", [](Fits &a, bool) { return a.exp(); }, [](double x) { return std::exp(x); },
         Angle::None, -20, 20},
        {"ln", [](Fits &a, bool) { return a.ln(); }, [](double x) { return std::log(x); },
         Angle::None, 1e-3, 1e3},
        {"log 10", [](Fits &a, bool) { return a.log(10.0); },
         [](double x) { return std::log(x) / std::log(10.0); }, Angle::None, 1e-3, 1e3},
        {"log 2.5", [](Fits &a, bool) { return a.log(2.5); },
         [](double x) { return std::log(x) / std::log(2.5); }, Angle::None, 1e-3, 1e3},
        {"sqrt", [](Fits &a, bool) { return a.sqrt(); }, [](double x) { return std::sqrt(x); },
         Angle::None, 0, 1e4},
        {"abs", [](Fits &a, bool) { return a.abs(); }, [](double x) { return std::fabs(x); },
         Angle::None, -1e4, 1e4},
    };
    return table;
}

} // namespace

TEST(FitsMath, RealFunctionsMatchTheCLibrary) {
    // The fixed seed gives the same inputs on every run with a given standard library, so a
    // failure can be repeated.
    std::mt19937 gen(11);
    for (const RealFunction &fn : realFunctions()) {
        std::uniform_real_distribution<double> dist(fn.lo, fn.hi);
        std::vector<double> in(200);
        for (double &x : in) x = dist(gen);
        for (bool radians : {true, false}) {
            // Functions without an angle ignore the flag, so a second pass would only repeat the
            // first.
            if (fn.angle == Angle::None && !radians) continue;
            // Degrees: an input is converted as x * pi / 180, a result is
            // multiplied by 57.29577951308232 (R4: in single precision).
            const bool degIn = !radians && fn.angle == Angle::Input;
            const bool degOut = !radians && fn.angle == Angle::Result;
            Fits r8, r4;
            fill(r8, Fits::R8, in);
            fill(r4, Fits::R4, in);
            // The functions work in place and overwrite their input. The references below
            // therefore start from in, and each pass fills new arrays.
            ASSERT_TRUE(fn.call(r8, radians));
            ASSERT_TRUE(fn.call(r4, radians));
            // An unchanged type shows that no element was taken to be outside the real domain. It
            // also guards the reads of r8data and r4data that follow.
            ASSERT_EQ(r8.getType(), Fits::R8) << fn.name;
            ASSERT_EQ(r4.getType(), Fits::R4) << fn.name;
            for (size_t i = 0; i < in.size(); ++i) {
                // The product is formed before the division. Multiplying by a ready pi / 180 could
                // differ in the last bit and break the exact comparison.
                const double x8 = degIn ? in[i] * txPI / 180.0 : in[i];
                const double want8 = degOut ? fn.f(x8) * kToDegrees : fn.f(x8);
                ASSERT_EQ(r8.r8data[i], want8)
                    << fn.name << " radians " << radians << " x " << in[i];
                // The R4 array holds inputs already rounded to float, so the reference has to
                // start from the same rounded number, widened to double.
                const double x4 =
                    degIn ? double(float(in[i])) * txPI / 180.0 : double(float(in[i]));
                // R4: the vector kernels may be one unit in the last
                // place from the double function rounded.
                const float want4 = degOut ? float(fn.f(x4)) * float(kToDegrees) : float(fn.f(x4));
                // The allowance is the gap from the expected magnitude to the next float above it.
                // For a result of 1 that is 2^-23, about 1.2e-7. Both sides are subtracted as
                // doubles, so the check adds no rounding of its own.
                ASSERT_LE(std::fabs(double(r4.r4data[i]) - double(want4)),
                          double(std::nextafter(std::fabs(want4), INFINITY) - std::fabs(want4)))
                    << fn.name << " radians " << radians << " x " << in[i];
            }
        }
    }
}

TEST(FitsMath, TypesAndDomainEdges) {
    // Expected values are complex throughout, and a plain number stands for one with a zero
    // imaginary part. out may be shorter than in: for atanh of 0.5 and 1 only the first result is
    // checked, and the 1 is there to force the switch to C16.
    struct Case {
        const char *name;
        int type;
        std::vector<double> in;
        std::function<bool(Fits &)> call;
        int resultType;
        std::vector<cplx> out;
    };
    // One element outside the real domain makes the whole array C16, even from R4: asin of (0.5,
    // 2) stores 0.5 as (0.5236, 0). NaN alone does not cause the switch. Integer input gives R4
    // where the result stays real. At 0 the two logarithms differ: ln gives NaN and log to base 10
    // gives minus infinity. Base 1 divides ln 2 by 0, which yields infinity in an array that stays
    // R8.
    const std::vector<Case> cases = {
        {"sin(I2 90, deg)", Fits::I2, {90}, [](Fits &a) { return a.sin(false); }, Fits::R4, {1}},
        {"sinh(R8 180, deg)",
         Fits::R8,
         {180},
         [](Fits &a) { return a.sinh(false); },
         Fits::R8,
         {11.548739357257748}},
        {"asin(R8 1, deg)", Fits::R8, {1}, [](Fits &a) { return a.asin(false); }, Fits::R8, {90}},
        {"asin(R4 0.5 2)",
         Fits::R4,
         {0.5, 2},
         [](Fits &a) { return a.asin(true); },
         Fits::C16,
         {{0.5235987755982989, 0}, {1.5707963267948966, -1.3169578969248166}}},
        {"acos(R8 -2)",
         Fits::R8,
         {-2},
         [](Fits &a) { return a.acos(true); },
         Fits::C16,
         {{3.141592653589793, -1.3169578969248166}}},
        {"acosh(R8 0.5)",
         Fits::R8,
         {0.5},
         [](Fits &a) { return a.acosh(true); },
         Fits::C16,
         {{0, 1.0471975511965979}}},
        {"atanh(R8 1)",
         Fits::R8,
         {0.5, 1},
         [](Fits &a) { return a.atanh(true); },
         Fits::C16,
         {{0.5493061443340549, 0}}},
        {"sqrt(R8 -4)", Fits::R8, {-4}, [](Fits &a) { return a.sqrt(); }, Fits::C16, {{0, 2}}},
        {"sqrt(I2 4 9)", Fits::I2, {4, 9}, [](Fits &a) { return a.sqrt(); }, Fits::R4, {2, 3}},
        {"ln(R8 -1)",
         Fits::R8,
         {-1},
         [](Fits &a) { return a.ln(); },
         Fits::C16,
         {{0, 3.141592653589793}}},
        {"ln(R8 0 1)",
         Fits::R8,
         {0, 1},
         [](Fits &a) { return a.ln(); },
         Fits::C16,
         {{kNaN, 0}, {0, 0}}},
        {"log(R4 100 1000, 10)",
         Fits::R4,
         {100, 1000},
         [](Fits &a) { return a.log(10); },
         Fits::R4,
         {2, 3}},
        {"log(R8 0 100, 10)",
         Fits::R8,
         {0, 100},
         [](Fits &a) { return a.log(10); },
         Fits::C16,
         {{-kInf, 0}, {2, 0}}},
        {"abs(I1 3)", Fits::I1, {3}, [](Fits &a) { return a.abs(); }, Fits::R4, {3}},
        {"log(R8 NaN)",
         Fits::R8,
         {kNaN, kNaN},
         [](Fits &a) { return a.log(10); },
         Fits::R8,
         {kNaN, kNaN}},
        {"ln(R8 NaN)", Fits::R8, {kNaN}, [](Fits &a) { return a.ln(); }, Fits::R8, {kNaN}},
        {"sqrt(R8 NaN)", Fits::R8, {kNaN}, [](Fits &a) { return a.sqrt(); }, Fits::R8, {kNaN}},
        {"log base 1", Fits::R8, {2}, [](Fits &a) { return a.log(1); }, Fits::R8, {kInf}},
    };
    // Must exist before the first call, since the check after the loop asks that neither domain
    // edges nor NaN caused any console message.
    CapturedConsole console;
    for (const Case &c : cases) {
        Fits a;
        fill(a, c.type, c.in);
        ASSERT_TRUE(c.call(a)) << c.name;
        ASSERT_EQ(a.getType(), c.resultType) << c.name;
        for (size_t i = 0; i < c.out.size(); ++i) {
            // Real results get a zero imaginary part here, so both kinds of array pass through the
            // same comparison of two parts.
            const cplx got = a.getType() == Fits::C16 ? elementOf(a, i) : cplx(a.valueAt(i), 0);
            // The tolerance is absolute for values up to 1 and grows with larger ones: for the
            // expected 90 degrees in R8 it is 90 times 1e-12. R4 gets 1e-6 because a float carries
            // only about seven digits.
            const double tol = c.resultType == Fits::R4 ? 1e-6 : 1e-12;
            for (int part = 0; part < 2; ++part) {
                const double g = part ? got.imag() : got.real();
                const double w = part ? c.out[i].imag() : c.out[i].real();
                // A distance only makes sense between finite numbers. NaN equals nothing, itself
                // included, and infinity minus infinity is NaN, so both need a branch of their
                // own.
                if (std::isnan(w)) {
                    EXPECT_TRUE(std::isnan(g)) << c.name << " " << i << " part " << part;
                } else if (std::isinf(w)) {
                    EXPECT_EQ(g, w) << c.name << " " << i << " part " << part;
                } else {
                    EXPECT_NEAR(g, w, tol * std::max(1.0, std::fabs(w)))
                        << c.name << " " << i << " part " << part;
                }
            }
        }
    }
    EXPECT_TRUE(console.texts().isEmpty());
}

TEST(FitsMath, ComplexElements) {
    // Values off the branch cuts, against the C++ library's complex
    // functions (which share GSL's principal values there).
    const std::vector<cplx> in = {{0.3, 0.4}, {-1.2, 0.7}, {2.5, -1.5}, {-0.4, -2.2}};
    // call changes the whole array in place, and ref gives the expected value of one element from
    // its input. The inputs cover all four quadrants, so a wrong sign in either part is noticed.
    // Calls without an argument are matched with references in radians.
    struct Case {
        const char *name;
        std::function<bool(Fits &)> call;
        std::function<cplx(cplx)> ref;
    };
    const std::vector<Case> cases = {
        {"sin", [](Fits &a) { return a.sin(); }, [](cplx z) { return std::sin(z); }},
        {"cos", [](Fits &a) { return a.cos(); }, [](cplx z) { return std::cos(z); }},
        {"tan", [](Fits &a) { return a.tan(); }, [](cplx z) { return std::tan(z); }},
        {"sinh", [](Fits &a) { return a.sinh(); }, [](cplx z) { return std::sinh(z); }},
        {"cosh", [](Fits &a) { return a.cosh(); }, [](cplx z) { return std::cosh(z); }},
        {"tanh", [](Fits &a) { return a.tanh(); }, [](cplx z) { return std::tanh(z); }},
        {"asin", [](Fits &a) { return a.asin(); }, [](cplx z) { return std::asin(z); }},
        {"acos", [](Fits &a) { return a.acos(); }, [](cplx z) { return std::acos(z); }},
        {"atan", [](Fits &a) { return a.atan(); }, [](cplx z) { return std::atan(z); }},
        {"asinh", [](Fits &a) { return a.asinh(); }, [](cplx z) { return std::asinh(z); }},
        {"acosh", [](Fits &a) { return a.acosh(); }, [](cplx z) { return std::acosh(z); }},
        {"atanh", [](Fits &a) { return a.atanh(); }, [](cplx z) { return std::atanh(z); }},
        {"exp", [](Fits &a) { return a.exp(); }, [](cplx z) { return std::exp(z); }},
        {"ln", [](Fits &a) { return a.ln(); }, [](cplx z) { return std::log(z); }},
        {"log 10", [](Fits &a) { return a.log(10); },
         [](cplx z) { return std::log(z) / std::log(10.0); }},
        {"sqrt", [](Fits &a) { return a.sqrt(); }, [](cplx z) { return std::sqrt(z); }},
        // Degrees: direct functions scale both parts, inverse ones the result.
        {"sin deg", [](Fits &a) { return a.sin(false); },
         [](cplx z) { return std::sin(z * 0.017453292519943295); }},
        {"tanh deg", [](Fits &a) { return a.tanh(false); },
         [](cplx z) { return std::tanh(z * 0.017453292519943295); }},
        {"atan deg", [](Fits &a) { return a.atan(false); },
         [](cplx z) { return std::atan(z) * kToDegrees; }},
        {"atan2 of C16",
         [](Fits &a) {
             // x is left empty on purpose. The expected value is the plain arc tangent of the
             // element, so for a C16 array the second operand plays no part.
             Fits x;
             return a.atan2(x);
         },
         [](cplx z) { return std::atan(z); }},
    };
    for (const Case &c : cases) {
        Fits a;
        fillComplex(a, in);
        ASSERT_TRUE(c.call(a)) << c.name;
        ASSERT_EQ(a.getType(), Fits::C16) << c.name;
        for (size_t i = 0; i < in.size(); ++i) {
            // Computed from in, because a already holds the results.
            const cplx want = c.ref(in[i]);
            // The tolerance follows the modulus of the expected value, not each part. A small part
            // next to a large one loses digits to the large one and could not meet a limit of its
            // own size.
            EXPECT_NEAR(elementOf(a, i).real(), want.real(), 1e-13 * std::max(1.0, std::abs(want)))
                << c.name << " " << in[i];
            EXPECT_NEAR(elementOf(a, i).imag(), want.imag(), 1e-13 * std::max(1.0, std::abs(want)))
                << c.name << " " << in[i];
        }
    }
    // Checks tanh(1 + i) against fixed digits, so that this value does not depend on the standard
    // library's complex functions.
    Fits t;
    fillComplex(t, {{1, 1}});
    ASSERT_TRUE(t.tanh());
    EXPECT_NEAR(elementOf(t, 0).real(), 1.0839233273386946, 1e-14);
    EXPECT_NEAR(elementOf(t, 0).imag(), 0.2717525853195118, 1e-14);
}

TEST(FitsMath, AbsOfComplexGivesModuliAsR8) {
    Fits a;
    // Whole-number triples, 3-4-5 and 5-12-13, have exact moduli, so plain equality can be used.
    // The last element has no real part and a negative imaginary one, and its modulus must still
    // be positive.
    fillComplex(a, {{3, 4}, {-5, 12}, {0, -2}});
    ASSERT_TRUE(a.abs());
    EXPECT_EQ(a.getType(), Fits::R8);
    // Each modulus takes one double, so the results lie next to each other: element 1 is at
    // r8data[1], no longer at 2 and 3.
    EXPECT_EQ(a.r8data[0], 5.0);
    EXPECT_EQ(a.r8data[1], 13.0);
    EXPECT_EQ(a.r8data[2], 2.0);
}

// The array the method is called on supplies y and receives the result, while x is only passed in.
TEST(FitsMath, Atan2PairsByFlatIndex) {
    struct Case {
        const char *name;
        int yType, xType;
        std::vector<double> y, x;
        bool radians;
        std::vector<double> want;
    };
    const double h = 1.5707963267948966;
    // In the first case y has two elements and x only one, so the second y is paired with 0 and
    // atan2(1, 0) gives a quarter turn again. The quadrant case needs the signs of both operands:
    // (-1, -1) and (1, 1) have the same quotient but lie in opposite directions. The I2 case
    // rounds its expected values through float, as the results are stored in R4.
    const std::vector<Case> cases = {
        {"missing x counts 0", Fits::R8, Fits::R8, {1, 1}, {0}, true, {h, h}},
        {"degrees", Fits::R8, Fits::R8, {1, 1}, {0}, false, {h * kToDegrees, h * kToDegrees}},
        {"quadrants",
         Fits::R8,
         Fits::I2,
         {1, -1, 0, -1},
         {-1, -1, -1, 1},
         true,
         {std::atan2(1, -1), std::atan2(-1, -1), std::atan2(0, -1), std::atan2(-1, 1)}},
        {"I2 y becomes R4",
         Fits::I2,
         Fits::R8,
         {1, 2},
         {2, 1},
         true,
         {double(float(std::atan2(1, 2))), double(float(std::atan2(2, 1)))}},
    };
    for (const Case &c : cases) {
        Fits y, x;
        fill(y, c.yType, c.y);
        fill(x, c.xType, c.x);
        ASSERT_TRUE(y.atan2(x, c.radians)) << c.name;
        // FITS type codes are positive for integers and negative for floating point, so the sign
        // tells whether y was an integer array, whose result is expected in R4. The type of x has
        // no influence: an I2 x with an R8 y still gives R8.
        const bool r4 = c.yType > 0;
        EXPECT_EQ(y.getType(), r4 ? Fits::R4 : Fits::R8);
        for (size_t i = 0; i < c.want.size(); ++i) {
            // Both branches ask for exact equality, so the R4 results must equal the double atan2
            // rounded once to float.
            if (r4) {
                EXPECT_EQ(y.r4data[i], float(c.want[i])) << c.name << " " << i;
            } else {
                EXPECT_EQ(y.r8data[i], c.want[i]) << c.name << " " << i;
            }
        }
    }
}
