// Every mathematical function of arrays on a table of awkward values (normal
// numbers, signed zeros, subnormals, huge arguments, NaN, the infinities,
// negative arguments of the logarithms and the root), on R8 and R4 arrays
// long enough for whole vector blocks and a tail: R8 results equal the C
// library's (bit for bit), R4 results lie within one unit in the last
// place of numpy's value in double rounded to single precision, and
// arrays leaving the real domain become the complex values numpy gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Fits.h"
#include "FitsMathFrom.h"
#include "numpy_peer.h"
#include "txNumeric.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// The same digits stand in the numpy expressions that oracle() builds, so both references scale an
// angle by an identical factor.
const double kToDegrees = 57.29577951308232;

// Steps between two floats in the order of their values (NaN equals NaN).
int64_t ulpsApart(float a, float b) {
    // A NaN on one side only gives the largest distance, so it fails whatever limit the caller
    // sets.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
    // Bit patterns of negative floats grow away from zero, so they are mirrored to make the
    // integers rise with the value. The smallest negative subnormal, INT32_MIN + 1, becomes -1,
    // and -0.0, which is INT32_MIN itself, becomes 0 like +0.0. The two zeros are therefore 0
    // steps apart, and infinity is one step past the largest finite float.
    auto ordered = [](float f) {
        int32_t i;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? int64_t(INT32_MIN) - i : int64_t(i);
    };
    return std::llabs(ordered(a) - ordered(b));
}

// Stricter than ==, since 0.0 and -0.0 differ here, but looser for NaN, where sign and payload are
// ignored.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The value sets. Each is padded with random values of its domain to 203
// elements: 25 blocks of 8 and a tail of 3.
enum class Domain { All, Unit, OpenUnit, FromOne, Positive, NotNegative, Negative };

// Gives the awkward values first and the random padding after them. The generator is seeded from
// the domain alone, so repeated calls return the same vector, and the R8, R4, radian and degree
// runs of one function see the same points.
std::vector<double> valuesOf(Domain d) {
    std::vector<double> v;
    switch (d) {
    case Domain::All:
        // Several entries sit at limits of the exponential: 88.72 still fits a float, 89.5
        // overflows a float but not a double, 710 overflows a double, and -745 ends in the
        // subnormals of a double. 1e-40 is subnormal only in single precision, while 1e-310 is
        // subnormal in double and becomes 0 as a float.
        v = {0.5, -0.5, 1, -1, 2.5, -3.75, 10, -100, 1e5, -1e5, 1e30, -1e30, 3e38, -3e38,
             0.0, -0.0, 1e-40, -1e-40, 1e-310, -1e-310, kNaN, kInf, -kInf, 88.72, -88.72, 89.5, 710, -745};
        break;
    case Domain::Unit:
        v = {0.0, -0.0, 1e-40, -1e-40, 1e-310, 1, -1, 0.5, -0.5, 0.999999, -0.999999, 1e-8, kNaN};
        break;
    case Domain::OpenUnit:
        // Both ends are left out because the formula of atanh divides by 1 - x. 0.99999994 rounds
        // to the largest float below 1, so it stays inside the interval on R4 arrays too.
        v = {0.0, -0.0, 1e-40, -1e-40, 1e-310, 0.5, -0.5, 0.999, -0.999, 0.99999994, 1e-8, kNaN};
        break;
    case Domain::FromOne:
        // 1.0000001 becomes 1 + 2^-23 in single precision, the first float above 1, so it does not
        // fall back onto the end of the domain.
        v = {1, 1.0000001, 1.5, 2, 10, 1e5, 1e30, 3e38, kInf, kNaN};
        break;
    case Domain::Positive:
        // Zero is absent because a logarithm of an array holding 0 leaves the real type, which the
        // table test does not accept.
        v = {1e-40, 1e-45, 1e-310, 1e-30, 0.5, 1, 2, 10, 100, 1000, 1e5, 1e30, 3e38, kInf, kNaN};
        break;
    case Domain::NotNegative:
        // The table test expects arrays with -0.0 and -infinity to keep their real type: the root
        // of -infinity is NaN and its power 0.3 is +infinity.
        v = {0.0, -0.0, 1e-40, 1e-45, 1e-310, 0.25, 2, 1e30, 3e38, kInf, kNaN, -kInf};
        break;
    case Domain::Negative:
        // Zero, positive values and NaN are mixed in, so the complex results are checked for them
        // as well as for negative elements.
        v = {-1, -0.5, -1e-40, -1e30, 0.0, 2, 100, kNaN};
        break;
    }
    std::mt19937 gen(static_cast<unsigned>(d) + 7);
    while (v.size() < 203) {
        const double u = std::uniform_real_distribution<double>(-1, 1)(gen);
        // The scale factors keep the padding inside the domain and, for R4, inside the normal
        // floats: exp(u * 80) runs from about 1.8e-35 to 5.5e34.
        switch (d) {
        case Domain::All: v.push_back(u * 30); break;
        case Domain::Unit:
        case Domain::OpenUnit: v.push_back(u * 0.99); break;
        // Runs from about 1 + 2e-9 to 4.9e8. The lowest of these round to exactly 1 in single
        // precision, where acosh is 0.
        case Domain::FromOne: v.push_back(1 + std::exp(u * 20)); break;
        case Domain::Positive:
        case Domain::NotNegative: v.push_back(std::exp(u * 80)); break;
        case Domain::Negative: v.push_back(u * 50); break;
        }
    }
    return v;
}

// Tells which side of the function the degrees apply to. With None the function takes no angle
// flag, and runs() makes no degree run for it.
enum class Angle { Input, Result, None };

// One row ties the member under test to two independent references: a C++ function for the bitwise
// R8 check and a numpy expression for both types. The bool passed to call is true for radians.
struct Function {
    // More than a label: oracle() looks for the prefix "pow " and pastes the rest of the name into
    // the Python program as the exponent, so that rest must be a valid number.
    const char *name;
    Domain domain;
    Angle angle;
    std::function<bool(Fits &, bool)> call;
    std::function<double(double)> c; // the C library's function (R8 today)
    // For rows with Angle::Input the argument must be written exactly as "(x)", because oracle()
    // finds that text to put the degree conversion in.
    const char *numpy;               // the same in numpy, of x (float64)
};

// The table is static because runs() keeps pointers to its rows; a vector returned by value would
// leave them dangling.
const std::vector<Function> &functions() {
    using std::function;
    static const std::vector<Function> table = {
        {"sin", Domain::All, Angle::Input, [](Fits &a, bool r) { return a.sin(r); }, [](double x) { return std::sin(x); }, "np.sin(x)"},
        {"cos", Domain::All, Angle::Input, [](Fits &a, bool r) { return a.cos(r); }, [](double x) { return std::cos(x); }, "np.cos(x)"},
        {"tan", Domain::All, Angle::Input, [](Fits &a, bool r) { return a.tan(r); }, [](double x) { return std::tan(x); }, "np.tan(x)"},
        {"sinh", Domain::All, Angle::Input, [](Fits &a, bool r) { return a.sinh(r); }, [](double x) { return std::sinh(x); }, "np.sinh(x)"},
        {"cosh", Domain::All, Angle::Input, [](Fits &a, bool r) { return a.cosh(r); }, [](double x) { return std::cosh(x); }, "np.cosh(x)"},
        {"tanh", Domain::All, Angle::Input, [](Fits &a, bool r) { return a.tanh(r); }, [](double x) { return std::tanh(x); }, "np.tanh(x)"},
        {"asin", Domain::Unit, Angle::Result, [](Fits &a, bool r) { return a.asin(r); }, [](double x) { return std::asin(x); }, "np.arcsin(x)"},
        {"acos", Domain::Unit, Angle::Result, [](Fits &a, bool r) { return a.acos(r); }, [](double x) { return std::acos(x); }, "np.arccos(x)"},
        {"atan", Domain::All, Angle::Result, [](Fits &a, bool r) { return a.atan(r); }, [](double x) { return std::atan(x); }, "np.arctan(x)"},
        // The inverse hyperbolic functions are the logarithmic formulas
        // (asinh odd, from its positive half).
        {"asinh", Domain::All, Angle::Result, [](Fits &a, bool r) { return a.asinh(r); }, asinh_log,
         "np.where(x < 0, -np.log(np.sqrt(x * x + 1) - x), np.log(np.sqrt(x * x + 1) + x))"},
        {"acosh", Domain::FromOne, Angle::Result, [](Fits &a, bool r) { return a.acosh(r); }, acosh_log,
         "np.log(np.sqrt(x * x - 1) + x)"},
        {"atanh", Domain::OpenUnit, Angle::Result, [](Fits &a, bool r) { return a.atanh(r); }, atanh_log,
         "0.5 * np.log((x + 1) / (1 - x))"},
        {"exp", Domain::All, Angle::None, [](Fits &a, bool) { return a.exp(); }, [](double x) { return std::exp(x); }, "np.exp(x)"},
        {"ln", Domain::Positive, Angle::None, [](Fits &a, bool) { return a.ln(); }, [](double x) { return std::log(x); }, "np.log(x)"},
        {"log", Domain::Positive, Angle::None, [](Fits &a, bool) { return a.log(10.0); },
         [](double x) { return std::log(x) / std::log(10.0); }, "np.log(x) / np.log(10.0)"},
        {"log 2.5", Domain::Positive, Angle::None, [](Fits &a, bool) { return a.log(2.5); },
         [](double x) { return std::log(x) / std::log(2.5); }, "np.log(x) / np.log(2.5)"},
        {"sqrt", Domain::NotNegative, Angle::None, [](Fits &a, bool) { return a.sqrt(); }, [](double x) { return std::sqrt(x); }, "np.sqrt(x)"},
        {"abs", Domain::All, Angle::None, [](Fits &a, bool) { return a.abs(); }, [](double x) { return std::fabs(x); }, "np.abs(x)"},
        // Powers of an array by a number (single-precision exponent).
        {"pow 2.5", Domain::All, Angle::None, [](Fits &a, bool) { return a.pow(2.5); }, [](double x) { return std::pow(x, 2.5); }, "np.power(x, 2.5)"},
        {"pow 3", Domain::All, Angle::None, [](Fits &a, bool) { return a.pow(3.0); }, [](double x) { return std::pow(x, 3.0); }, "np.power(x, 3.0)"},
        {"pow -2", Domain::All, Angle::None, [](Fits &a, bool) { return a.pow(-2.0); }, [](double x) { return std::pow(x, -2.0); }, "np.power(x, -2.0)"},
        {"pow 0", Domain::All, Angle::None, [](Fits &a, bool) { return a.pow(0.0); }, [](double x) { return std::pow(x, 0.0); }, "np.power(x, 0.0)"},
        {"pow 0.3", Domain::NotNegative, Angle::None, [](Fits &a, bool) { return a.pow(0.3); },
         [](double x) { return std::pow(x, 0.3); }, "np.power(x, 0.3)"},
    };
    return table;
}

// One run of the table test: a row of functions() with an element type, an angle unit and its own
// copy of the input values.
struct Table {
    const Function *fn;
    bool radians;
    int type;
    std::vector<double> in; // as the array holds them
};

// Builds the numpy expression for one run. The conversion of the result comes last, since it must
// wrap the whole expression, whatever the earlier steps made of it.
std::string oracle(const Table &r) {
    std::string e = r.fn->numpy;
    if (r.fn->angle == Angle::Input && !r.radians) {
        // The argument in degrees: x * pi, then / 180.
        std::string::size_type at;
        while ((at = e.find("(x)")) != std::string::npos) e.replace(at, 3, "(x * np.pi / 180)");
    }
    // Of the exponents in the table only 0.3 changes in single precision, to about 0.300000012. At
    // x = 3e38 that shifts the power by about 1 part in a million, many float steps more than the
    // single one allowed.
    if (r.type == Fits::R4 && std::string(r.fn->name).rfind("pow ", 0) == 0) {
        // The exponent as the single-precision number the array uses.
        const std::string exponent = std::string(r.fn->name).substr(4);
        e = "np.power(x, np.float64(np.float32(" + exponent + ")))";
    }
    // In R4 the result is rounded once before the multiplication and once after it. The expression
    // repeats both roundings, because a product formed in double and rounded once could differ by
    // more than the permitted step.
    if (r.fn->angle == Angle::Result && !r.radians) {
        // Degrees: the finished array times 57.29577951308232, for R4 in
        // single precision.
        e = r.type == Fits::R4 ? "np.float32(" + e + ").astype(np.float32) * np.float32(57.29577951308232)"
                               : "(" + e + ") * 57.29577951308232";
    }
    return e;
}

// The order of this list is a contract: the test numbers its input files by it and reads numpy's
// concatenated results back in the same order.
std::vector<Table> runs() {
    std::vector<Table> all;
    for (const Function &fn : functions())
        for (int type : {Fits::R8, Fits::R4})
            for (bool radians : {true, false}) {
                // These functions have no angle, so a second run would only repeat the first.
                if (fn.angle == Angle::None && !radians) continue;
                // For R4 the values are rounded to float and widened again below, so numpy
                // receives exactly the argument that the array holds and the input rounding does
                // not count as an error of the function.
                Table r{&fn, radians, type, valuesOf(fn.domain)};
                // A double subnormal is 0 in single precision: the
                // logarithms' positive set takes the least float instead.
                if (type == Fits::R4)
                    for (double &x : r.in)
                        x = fn.domain == Domain::Positive && x > 0 && static_cast<float>(x) == 0.0f
                                ? double(std::numeric_limits<float>::denorm_min())
                                : static_cast<float>(x);
                all.push_back(r);
            }
    return all;
}

// Copies the raw doubles in the machine's byte order, as np.fromfile with float64 reads them. The
// explicit length matters, since the bytes contain zeros.
std::string rawOf(const std::vector<double> &v) {
    return std::string(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(double));
}

} // namespace

// All runs go through a single numpy program: first the inputs and expressions are gathered, then
// numpy is called once, and only then are the arrays computed and compared.
TEST(FitsMathTable, R8AsTheCLibraryR4WithinAnUlpOfNumpy) {
    const std::vector<Table> all = runs();
    std::string program = "np.seterr(all='ignore')\nouts = []\n";
    std::vector<std::string> inputs;
    for (size_t i = 0; i < all.size(); ++i) {
        inputs.push_back(rawOf(all[i].in));
        program += "x = np.fromfile(IN[" + std::to_string(i) + "], dtype=np.float64)\n";
        // Converting to float64 gives the pieces one type for the concatenation; the R4 degree
        // results, already float32, widen without change.
        program += "outs.append(np.asarray(" + oracle(all[i]) + ", dtype=np.float64))\n";
    }
    program += "np.concatenate(outs).tofile(OUT)\n";
    const std::vector<double> want = numpyValues(program, inputs);
    size_t at = 0;
    for (const Table &r : all) at += r.in.size();
    // Checked before the comparison, because the loops below index want without any other bound.
    ASSERT_EQ(want.size(), at) << "the numpy peer failed";

    at = 0;
    for (const Table &r : all) {
        Fits a;
        ASSERT_TRUE(a.create(static_cast<txint64>(r.in.size()), 1, r.type));
        for (size_t i = 0; i < r.in.size(); ++i) {
            if (r.type == Fits::R8)
                a.r8data[i] = r.in[i];
            else
                a.r4data[i] = static_cast<float>(r.in[i]);
        }
        ASSERT_TRUE(r.fn->call(a, r.radians)) << r.fn->name;
        // The comparison reads r8data or r4data according to the run's type, so an array that
        // turned complex has to stop the test here.
        ASSERT_EQ(a.bitpix, r.type) << r.fn->name << " left the real line";
        const bool degIn = !r.radians && r.fn->angle == Angle::Input;
        const bool degOut = !r.radians && r.fn->angle == Angle::Result;
        // The index at is not reset between runs: it moves through the joined numpy results in
        // step with the elements.
        for (size_t i = 0; i < r.in.size(); ++i, ++at) {
            const double x = r.in[i];
            const std::string where = std::string(r.fn->name) + (r.type == Fits::R4 ? " R4" : " R8") +
                                      (r.radians ? "" : " degrees") + " x " + std::to_string(x) + " (" +
                                      std::to_string(i) + ")";
            if (r.type == Fits::R8) {
                // Multiplying before dividing matters for the bitwise check, since x * (pi / 180)
                // can round differently. oracle() writes the same order for numpy.
                const double arg = degIn ? x * txPI / 180.0 : x;
                const double c = degOut ? r.fn->c(arg) * kToDegrees : r.fn->c(arg);
                EXPECT_TRUE(sameBits(a.r8data[i], c)) << where << ": " << a.r8data[i] << " against " << c;
                // numpy's double functions agree to a few units of double.
                if (std::isfinite(c))
                    EXPECT_NEAR(a.r8data[i], want[at], 1e-14 * std::fabs(c) + 1e-300) << where;
                else
                    EXPECT_TRUE(sameBits(a.r8data[i], want[at])) << where;
            } else {
                // Values beyond the float range become infinity here: exp(89.5) is about 7.4e38,
                // so the R4 array is expected to hold infinity or its neighbour, the largest
                // float.
                const float w = static_cast<float>(want[at]);
                EXPECT_LE(ulpsApart(a.r4data[i], w), 1)
                    << where << ": " << a.r4data[i] << " against numpy's " << w;
            }
        }
    }
}

// Arrays with negative values (or 0 for the logarithms) become complex;
// numpy's complex functions give the same principal values.
TEST(FitsMathTable, NegativeArgumentsOfLogarithmsAndRootAreComplex) {
    struct Case {
        const char *name;
        std::function<bool(Fits &)> call;
        const char *numpy; // of z, complex128
    };
    // The numpy expression for log sets the value at zero to -infinity with a zero imaginary part,
    // apart from the complex division. The ln row has no such exception; its real part at zero is
    // tested separately below.
    const std::vector<Case> cases = {
        {"ln", [](Fits &a) { return a.ln(); }, "np.log(z)"},
        {"log", [](Fits &a) { return a.log(10.0); }, "np.where(z == 0, -np.inf, np.log(z) / np.log(10.0))"},
        {"sqrt", [](Fits &a) { return a.sqrt(); }, "np.sqrt(z)"},
    };
    const std::vector<double> in = valuesOf(Domain::Negative);
    for (int type : {Fits::R8, Fits::R4}) {
        // As in the table test, R4 inputs are rounded first so that numpy and the array start from
        // the same numbers.
        std::vector<double> held = in;
        if (type == Fits::R4)
            for (double &x : held) x = static_cast<float>(x);
        for (const Case &c : cases) {
            // The program writes real and imaginary parts alternately, the layout in which the
            // complex array is read below, hence two doubles for each input.
            const std::vector<double> want =
                numpyValues(std::string("np.seterr(all='ignore')\nz = np.fromfile(IN[0]).astype(complex)\nw = ") + c.numpy +
                                "\nnp.stack([w.real, w.imag], -1).ravel().tofile(OUT)\n",
                            {rawOf(held)});
            ASSERT_EQ(want.size(), 2 * held.size()) << "the numpy peer failed";
            Fits a;
            ASSERT_TRUE(a.create(static_cast<txint64>(held.size()), 1, type));
            for (size_t i = 0; i < held.size(); ++i) {
                if (type == Fits::R8)
                    a.r8data[i] = held[i];
                else
                    a.r4data[i] = static_cast<float>(held[i]);
            }
            ASSERT_TRUE(c.call(a)) << c.name;
            // An R4 source is also expected to end in the double complex type, so one reading loop
            // and one tolerance serve both source types.
            ASSERT_EQ(a.bitpix, Fits::C16) << c.name;
            for (size_t i = 0; i < held.size(); ++i)
                for (int part = 0; part < 2; ++part) {
                    // The complex elements are read as a flat run of doubles: element i has its
                    // real part at 2i and its imaginary part at 2i + 1.
                    const double g = a.r8data[2 * i + part], w = want[2 * i + part];
                    // The complex logarithm of 0 has a NaN real part.
                    if (std::string(c.name) == "ln" && held[i] == 0.0 && part == 0) {
                        EXPECT_TRUE(std::isnan(g)) << c.name;
                        continue;
                    }
                    // Infinities and NaN need an exact match, as a difference of them is no usable
                    // distance. For finite parts the tolerance is absolute below 1 and relative
                    // above: ln(-1) has real part 0, allowed 1e-14, and imaginary part pi, allowed
                    // about 3.1e-14.
                    if (!std::isfinite(w))
                        EXPECT_TRUE(sameBits(g, w)) << c.name << " x " << held[i] << " part " << part << ": " << g;
                    else
                        EXPECT_NEAR(g, w, 1e-14 * std::max(1.0, std::fabs(w)))
                            << c.name << " x " << held[i] << " part " << part;
                }
        }
    }
}

// The built-ins read a variable's R4 array straight into their result: the
// same values as the member on a copy, the source untouched, and a source
// outside the real domain left to the member (which makes it complex).
TEST(FitsMathTable, ReadingIntoANewArrayEqualsTheMember) {
    // Pairs a kind of arrayMathFrom with the member that must give the same result, and with the
    // domain in which both stay real.
    struct Case {
        ArrayMath kind;
        Domain domain;
        std::function<bool(Fits &, bool)> member;
    };
    const std::vector<Case> cases = {
        {ArrayMath::Sin, Domain::All, [](Fits &a, bool r) { return a.sin(r); }},
        {ArrayMath::Cos, Domain::All, [](Fits &a, bool r) { return a.cos(r); }},
        {ArrayMath::Tan, Domain::All, [](Fits &a, bool r) { return a.tan(r); }},
        {ArrayMath::Sinh, Domain::All, [](Fits &a, bool r) { return a.sinh(r); }},
        {ArrayMath::Cosh, Domain::All, [](Fits &a, bool r) { return a.cosh(r); }},
        {ArrayMath::Tanh, Domain::All, [](Fits &a, bool r) { return a.tanh(r); }},
        {ArrayMath::Asin, Domain::Unit, [](Fits &a, bool r) { return a.asin(r); }},
        {ArrayMath::Acos, Domain::Unit, [](Fits &a, bool r) { return a.acos(r); }},
        {ArrayMath::Atan, Domain::All, [](Fits &a, bool r) { return a.atan(r); }},
        {ArrayMath::Asinh, Domain::All, [](Fits &a, bool r) { return a.asinh(r); }},
        {ArrayMath::Acosh, Domain::FromOne, [](Fits &a, bool r) { return a.acosh(r); }},
        {ArrayMath::Atanh, Domain::OpenUnit, [](Fits &a, bool r) { return a.atanh(r); }},
        {ArrayMath::Exp, Domain::All, [](Fits &a, bool) { return a.exp(); }},
        {ArrayMath::Ln, Domain::Positive, [](Fits &a, bool) { return a.ln(); }},
        {ArrayMath::Log, Domain::Positive, [](Fits &a, bool) { return a.log(10.0); }},
        {ArrayMath::Sqrt, Domain::NotNegative, [](Fits &a, bool) { return a.sqrt(); }},
    };
    for (const Case &c : cases)
        for (bool radians : {true, false})
            for (bool inside : {true, false}) {
                // Outside: one value beyond the domain far into the array.
                std::vector<double> v = valuesOf(c.domain);
                for (int repeat = 0; repeat < 60; ++repeat) v.insert(v.end(), v.begin(), v.begin() + 203);
                // 1e-310 would become 0 as a float and push the logarithms out of their domain
                // even in the pass meant to stay inside, so it is replaced by 1.
                for (double &x : v)
                    if (static_cast<float>(x) == 0.0f && x != 0.0 && c.domain == Domain::Positive) x = 1.0;
                // The array has 61 * 203 = 12383 elements and the stray value lands at index
                // 12283, so a check of only the first blocks would miss it. For Domain::All -2 is
                // an ordinary argument, and that pass expects a real result again.
                if (!inside) v[v.size() - 100] = c.domain == Domain::FromOne ? 0.5 : -2.0;
                Fits source;
                ASSERT_TRUE(source.create(static_cast<txint64>(v.size()), 1, Fits::R4));
                for (size_t i = 0; i < v.size(); ++i) source.r4data[i] = static_cast<float>(v[i]);
                Fits before, result, member;
                // Both copies are taken before the call under test: one to prove the source
                // unchanged, the other because the member overwrites its own array.
                ASSERT_TRUE(before.copy(source) && member.copy(source));
                // The last argument is the natural logarithm of 10, to match a.log(10.0) in the
                // Log row. The return value is expected to be 1 when the result was filled and 0
                // when the source was left to the member.
                const int done = arrayMathFrom(result, source, c.kind, radians, std::log(10.0));
                ASSERT_TRUE(c.member(member, radians));
                // Compares bytes, so even a changed zero sign or NaN payload would show. It stands
                // before the branch for outside values, so a declined source is covered too.
                EXPECT_EQ(std::memcmp(source.r4data, before.r4data, v.size() * sizeof(float)), 0)
                    << static_cast<int>(c.kind) << " changed its source";
                const bool real = member.bitpix == Fits::R4;
                if (!inside && (c.domain != Domain::All)) {
                    EXPECT_EQ(done, 0) << static_cast<int>(c.kind);
                    EXPECT_FALSE(real) << static_cast<int>(c.kind);
                    continue;
                }
                ASSERT_TRUE(real);
                ASSERT_EQ(done, 1) << static_cast<int>(c.kind) << " radians " << radians;
                ASSERT_EQ(result.bitpix, Fits::R4);
                ASSERT_EQ(result.elementCount, source.elementCount);
                // Zero steps are allowed here, unlike against numpy: both ways must give the same
                // float, with NaN matching NaN.
                for (size_t i = 0; i < v.size(); ++i)
                    ASSERT_EQ(ulpsApart(result.r4data[i], member.r4data[i]), 0)
                        << static_cast<int>(c.kind) << " radians " << radians << " x " << v[i];
            }
}

// A dense sweep of sine, cosine and tangent of R4 arrays: a million random
// arguments over several ranges (within an angle of a quadrant, the common
// range of the float-lane kernel, beyond it, up to 2^20 and past it, and
// right beside multiples of pi/2, where the reduced argument cancels), each
// within one ulp of numpy's float64 function rounded to float32; in
// degrees too.
TEST(FitsMathTable, DenseSweepOfTheTrigonometricFunctionsOfR4) {
    // The fixed seed makes a failing argument reproducible from run to run.
    std::mt19937 gen(125);
    std::vector<double> in;
    // 8192 and 8300, like 1048576 and 1.2e6, are close pairs, so arguments fall on both sides of
    // each limit.
    const double ranges[] = {1.0, 10.0, 100.0, 8192.0, 8300.0, 1048576.0, 1.2e6, 1e30};
    for (double range : ranges)
        for (int i = 0; i < 100000; ++i) {
            const double u = std::uniform_real_distribution<double>(-1, 1)(gen);
            // For the 1e30 range the magnitude is spread by exponent, from 1 to e^69, about
            // 9.2e29; a uniform draw would put nearly all values in the top decade or two.
            in.push_back(static_cast<float>(range > 1e7 ? std::copysign(std::exp(std::fabs(u) * 69), u) : u * range));
        }
    // Floats next to k pi/2 for k up to 2^14, and tiny ones.
    for (int i = 0; i < 200000; ++i) {
        const double k = std::floor(std::uniform_real_distribution<double>(-16384, 16384)(gen));
        float x = static_cast<float>(k * txPI / 2);
        const int steps = static_cast<int>(std::uniform_int_distribution<int>(-3, 3)(gen));
        // The arguments are floats, so each step moves to the adjacent float. With steps = -3 the
        // value ends three floats below the one nearest to k pi/2.
        for (int s = 0; s < std::abs(steps); ++s) x = std::nextafter(x, steps > 0 ? HUGE_VALF : -HUGE_VALF);
        // One value in twenty is replaced by a tiny one. As i is then a multiple of 20, the
        // exponent is -140 or -120: k * 2^-140 is at most 2^-126 in size, the edge of the
        // subnormals, while k * 2^-120 is normal unless k is 0. Both are exact in float, as k
        // needs at most 14 bits.
        in.push_back(i % 20 == 0 ? static_cast<float>(std::ldexp(k, -140 + i % 40)) : x);
    }
    struct Case {
        const char *name, *numpy;
        std::function<bool(Fits &, bool)> call;
    };
    const std::vector<Case> cases = {
        {"sin", "np.sin", [](Fits &a, bool r) { return a.sin(r); }},
        {"cos", "np.cos", [](Fits &a, bool r) { return a.cos(r); }},
        {"tan", "np.tan", [](Fits &a, bool r) { return a.tan(r); }},
    };
    std::string program = "outs = []\nx = np.fromfile(IN[0], dtype=np.float64)\n";
    // Radians come before degrees for each function, the same order as the loop that reads the
    // results; swapping one alone would compare against the wrong unit.
    for (const Case &c : cases)
        for (const char *arg : {"x", "x * np.pi / 180"})
            program += std::string("outs.append(") + c.numpy + "(" + arg + "))\n";
    program += "np.concatenate(outs).tofile(OUT)\n";
    const std::vector<double> want = numpyValues(program, {rawOf(in)});
    ASSERT_EQ(want.size(), in.size() * cases.size() * 2) << "the numpy peer failed";
    size_t at = 0;
    for (const Case &c : cases)
        for (bool radians : {true, false}) {
            // A fresh array for each pass, since the call replaces the arguments with the results.
            Fits a;
            ASSERT_TRUE(a.create(static_cast<txint64>(in.size()), 1, Fits::R4));
            for (size_t i = 0; i < in.size(); ++i) a.r4data[i] = static_cast<float>(in[i]);
            ASSERT_TRUE(c.call(a, radians));
            ASSERT_EQ(a.bitpix, Fits::R4);
            int failures = 0;
            for (size_t i = 0; i < in.size(); ++i, ++at) {
                const float w = static_cast<float>(want[at]);
                // The count goes up for each miss but only the first ten are printed, so a broken
                // kernel does not flood the log with a million lines. Hexfloat shows the argument
                // exactly, ready to be pasted into a single-value test.
                if (ulpsApart(a.r4data[i], w) > 1 && ++failures <= 10)
                    ADD_FAILURE() << c.name << (radians ? "" : " degrees") << " of " << std::hexfloat << in[i]
                                  << ": " << a.r4data[i] << " against numpy's " << w;
            }
            EXPECT_EQ(failures, 0) << c.name << (radians ? "" : " degrees");
        }
}
