// Entry points of the mathematical functions, the statistics, the operators
// and the shared routines of the library: results by argument type, the
// shared (in-place) arrays and the messages of refused arguments. Numbers are
// compared with numpy and with the built-ins of the same names.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "console_runner.h"
#include "entryPoints.h"
#include "entry_values.h"
#include "python_runner.h"

using namespace entryvalues;

namespace {

// TearDown runs after each test body, also when an ASSERT has ended it early. So
// collectTemporaries comes once per test, after the last use of the values held in its tables, and
// not between two entries.
class MathEntries : public EntryPointTest {
protected:
    void TearDown() override { collectTemporaries(); }
};

// The type decides which numbers count: typeCon compares re as a 32-bit integer, typeDbl compares
// re, typeCom compares re and im. For other types the numbers are not looked at.
struct Expect {
    nodeEnum type;
    double re;
    double im;
};

// The type is asserted first because the fields read below depend on it; cvalue, for one, is
// dereferenced just for typeCom. A failed ASSERT leaves this helper but not the calling test, so
// the loop over the table goes on, and what tells which case failed.
void expectValue(const davaveType &v, const Expect &e, const std::string &what) {
    ASSERT_EQ(v.type, e.type) << what;
    if (e.type == typeCon) {
        EXPECT_EQ(v.lvalue, static_cast<int32_t>(e.re)) << what;
    }
    if (e.type == typeDbl) {
        // NaN compares unequal to itself, so an expected NaN needs its own test; "int nan" and
        // "min 2 nan" come through here.
        if (std::isnan(e.re)) {
            EXPECT_TRUE(std::isnan(v.dvalue)) << what;
        } else {
            // This accepts a distance of up to four units in the last place, and equal infinities
            // such as the -HUGE_VAL of "log 0". The 2.9999999999999996 expected of "log 1000" is
            // one unit below 3, so the exact digits are checked by the text comparison in
            // EntriesAgreeWithTheBuiltins.
            EXPECT_DOUBLE_EQ(v.dvalue, e.re) << what;
        }
    }
    if (e.type == typeCom) {
        // An absolute tolerance is used because one part may be expected to be 0, as the real part
        // of ln(-1) is. Near 0 a distance in last places would refuse harmless rounding.
        EXPECT_NEAR(v.cvalue->real(), e.re, 1e-12) << what;
        EXPECT_NEAR(v.cvalue->imag(), e.im, 1e-12) << what;
    }
}

TEST_F(MathEntries, NumbersByTypeAndOption) {
    // deg is 180 / pi, the degrees in one radian; it turns the expected asin(1) of pi / 2 into 90
    // degrees.
    const double pi = 3.141592653589793, deg = 57.29577951308232;
    // The C++ type of the constructor argument matters: i1 holds an integer and r1 a real of the
    // same size, and entries such as bessel and min treat the two differently.
    const davaveType i30(30), i1(1), i2(2), r1(1.0), z34 = complexNumber(3, 4);
    // The entries run while this array is being filled, before the first comparison. An entry that
    // throws therefore ends the whole test, which is why refused arguments have a test of their
    // own with deferred calls.
    struct Case {
        const char *what;
        // The result type may depend on the value as well as on the argument type. asin(2),
        // log(-100) and sqrt(-4) have no real result and come back as typeCom; int(1e10) and
        // abs(INT32_MIN) do not fit 32 bits and come back as typeDbl, while abs(-INT32_MAX) still
        // fits and stays typeCon.
        davaveType value;
        // Some expectations fix a convention: the option is case-sensitive, so "DEG" leaves 30 in
        // radians; round takes halves away from zero, -2.5 to -3; int cuts towards zero, -3.9 to
        // -3; frac drops the sign, -2.75 to 0.75; sign(0) is 1. For log(-100) the real part is
        // log10(100) = 2 and the imaginary part pi / ln(10).
        Expect expected;
    } cases[] = {
        {"sin 30 deg", davaveFunction_sin(i30, "deg"), {typeDbl, 0.49999999999999994, 0}},
        {"sin 30 rad", davaveFunction_sin(i30, "rad"), {typeDbl, std::sin(30.0), 0}},
        {"sin 30 DEG", davaveFunction_sin(i30, "DEG"), {typeDbl, std::sin(30.0), 0}},
        {"sinh 90 deg", davaveFunction_sinh(davaveType(90), "deg"), {typeDbl, std::sinh(pi / 2), 0}},
        {"asin 1", davaveFunction_asin(i1), {typeDbl, 1.5707963267948966, 0}},
        {"asin 1 deg", davaveFunction_asin(i1, "deg"), {typeDbl, 1.5707963267948966 * deg, 0}},
        {"asin 2", davaveFunction_asin(i2), {typeCom, 1.5707963267948966, -1.3169578969248166}},
        {"atan 1 1 deg", davaveFunction_atan(r1, r1, "deg"), {typeDbl, 45.0, 0}},
        {"acosh 0.5", davaveFunction_acosh(davaveType(0.5)), {typeCom, 0, 1.0471975511965976}},
        {"acosh 2", davaveFunction_acosh(davaveType(2.0)), {typeDbl, 1.3169578969248166, 0}},
        {"atanh -3", davaveFunction_atanh(davaveType(-3)), {typeCom, -0.34657359027997264, 1.5707963267948966}},
        {"atanh 0.5", davaveFunction_atanh(davaveType(0.5)), {typeDbl, 0.5493061443340549, 0}},
        {"log 100", davaveFunction_log(davaveType(100)), {typeDbl, 2.0, 0}},
        {"log 1000", davaveFunction_log(davaveType(1000)), {typeDbl, 2.9999999999999996, 0}},
        {"log 0", davaveFunction_log(davaveType(0)), {typeDbl, -HUGE_VAL, 0}},
        {"log -100", davaveFunction_log(davaveType(-100)), {typeCom, 2.0, pi / 2.302585092994046}},
        {"log 8 base 2", davaveFunction_log(davaveType(8), i2), {typeDbl, 3.0, 0}},
        {"ln -1", davaveFunction_ln(davaveType(-1)), {typeCom, 0, pi}},
        {"sqrt -4", davaveFunction_sqrt(davaveType(-4)), {typeCom, 0, 2}},
        {"exp 1", davaveFunction_exp(i1), {typeDbl, std::exp(1.0), 0}},
        {"erf 0.5", davaveFunction_erf(davaveType(0.5)), {typeDbl, 0.5204998778130465, 0}},
        {"int 3.9 text", davaveFunction_int(davaveType("3.9")), {typeCon, 3, 0}},
        {"int -3.9", davaveFunction_int(davaveType(-3.9)), {typeCon, -3, 0}},
        {"int 1e10", davaveFunction_int(davaveType(1e10)), {typeDbl, 1e10, 0}},
        {"int -3e9", davaveFunction_int(davaveType(-3000000000.5)), {typeDbl, -3e9, 0}},
        {"int nan", davaveFunction_int(davaveType(NAN)), {typeDbl, NAN, 0}},
        {"round 2.5", davaveFunction_round(davaveType(2.5)), {typeCon, 3, 0}},
        {"round -2.5", davaveFunction_round(davaveType(-2.5)), {typeCon, -3, 0}},
        {"round 3e9", davaveFunction_round(davaveType(3000000000.75)), {typeDbl, 3000000001.0, 0}},
        {"frac -2.75", davaveFunction_frac(davaveType(-2.75)), {typeDbl, 0.75, 0}},
        {"sign 0", davaveFunction_sign(davaveType(0)), {typeCon, 1, 0}},
        {"sign -0.5", davaveFunction_sign(davaveType(-0.5)), {typeCon, -1, 0}},
        {"abs min int", davaveFunction_abs(davaveType(INT32_MIN)), {typeDbl, 2147483648.0, 0}},
        {"abs -max int", davaveFunction_abs(davaveType(-INT32_MAX)), {typeCon, 2147483647.0, 0}},
        {"abs 3+4i", davaveFunction_abs(z34), {typeDbl, 5, 0}},
        {"float 3+4i", davaveFunction_float(z34), {typeDbl, 3, 0}},
        {"float 2.5e1", davaveFunction_float(davaveType("2.5e1")), {typeDbl, 25, 0}},
        {"rad2deg pi", davaveFunction_rad2deg(davaveType(pi)), {typeDbl, 180, 0}},
        {"deg2rad 3+4i", davaveFunction_deg2rad(z34), {typeCom, 3 * pi / 180, 4 * pi / 180}},
        {"strlen abc", davaveFunction_strlen(davaveType("abc")), {typeCon, 3, 0}},
        {"bessel j0(1)", davaveFunction_bessel(r1, i1, davaveType(0)), {typeDbl, 0.7651976865579666, 0}},
        {"bessel y1(1)", davaveFunction_bessel(r1, i2, i1), {typeDbl, ::y1(1.0), 0}},
    };
    for (const Case &c : cases) expectValue(c.value, c.expected, c.what);
}

TEST_F(MathEntries, RefusedArgumentsThrowTheirMessages) {
    // The calls below capture these by reference, which works because they are run before this
    // body returns.
    const davaveType text("4"), a = array({1, 2}), n(2), r(1.0);
    struct Case {
        // The call is stored and not made here, so that its exception is raised inside thrown and
        // one refusal does not keep the other cases from running.
        std::function<void()> call;
        // Each bessel case has one bad argument, so the message belongs to one check: order -1
        // with a valid kind 2, kind 3 with a valid order 2, and an order of 1.0, refused for being
        // a real although it is a whole number.
        const char *message;
    } cases[] = {
        // A text names a FITS file, as in the interpreter: one that is not
        // there fails the call with the reader's and the failure lines.
        {[&] { davaveFunction_sqrt(text); }, ""},
        {[&] { davaveFunction_sin(text); }, ""},
        {[&] { davaveFunction_atan(a, n); }, "atan: Wrong argument type."},
        {[&] { davaveFunction_log(text, n); }, "log: Wrong argument type."},
        {[&] { davaveFunction_erf(a); }, "erf: Wrong argument type."},
        {[&] { davaveFunction_strlen(n); }, "First argument is of wrong type\n"},
        {[&] { davaveFunction_frac(text); }, "First argument is of wrong type\n"},
        {[&] { davaveFunction_bessel(r, n, davaveType(-1)); }, "bessel: Order must be >= 0."},
        {[&] { davaveFunction_bessel(r, davaveType(3), n); }, "bessel: Kind must be either 1 or 2."},
        {[&] { davaveFunction_bessel(r, n, r); }, "bessel: Wrong argument type."},
    };
    for (const Case &c : cases) EXPECT_EQ(thrown(c.call), c.message);
}

// The array members run in place on the argument's own array; numpy gives
// the values.
TEST_F(MathEntries, ArraysChangeInPlaceAsNumpyComputes) {
    // The Python program below and the reversed array given to atan repeat these four numbers;
    // change them together. All functions in the table are real at each of them, which arcsin, for
    // example, would not be at 2.0.
    const std::vector<double> x = {0.1, 0.5, 0.9, 2.0};
    struct Case {
        const char *numpy;
        // Lambdas without captures convert to this plain pointer and fix the options and second
        // operands. The second argument of atan can be an option or another operand, so the
        // degrees case spells out txString.
        davaveType (*entry)(const davaveType &);
    } cases[] = {
        {"np.sin(x)", [](const davaveType &a) { return davaveFunction_sin(a); }},
        {"np.cos(np.radians(x))", [](const davaveType &a) { return davaveFunction_cos(a, "deg"); }},
        {"np.degrees(np.arctan(x))", [](const davaveType &a) { return davaveFunction_atan(a, txString("deg")); }},
        {"np.tanh(x)", [](const davaveType &a) { return davaveFunction_tanh(a); }},
        {"np.arcsinh(x)", [](const davaveType &a) { return davaveFunction_asinh(a); }},
        {"np.exp(x)", [](const davaveType &a) { return davaveFunction_exp(a); }},
        {"np.log10(x)", [](const davaveType &a) { return davaveFunction_log(a); }},
        {"np.log(x)/np.log(3)", [](const davaveType &a) { return davaveFunction_log(a, davaveType(3)); }},
        {"np.sqrt(x)", [](const davaveType &a) { return davaveFunction_sqrt(a); }},
        {"np.degrees(x)", [](const davaveType &a) { return davaveFunction_rad2deg(a); }},
        {"np.arctan2(x, x[::-1])",
         [](const davaveType &a) { return davaveFunction_atan(a, array({2.0, 0.9, 0.5, 0.1})); }},
    };
    std::string program = "import numpy as np\nx = np.array([0.1, 0.5, 0.9, 2.0])\n";
    // One Python run serves the whole table and prints one line per case, in table order. repr
    // gives enough digits to read back the same double.
    for (const Case &c : cases) program += "print(' '.join(repr(float(v)) for v in " + std::string(c.numpy) + "))\n";
    std::istringstream lines(runPython(program));
    for (const Case &c : cases) {
        // The entry overwrites its argument, so each case needs a new array; a shared one would
        // feed the sines of x to the next function.
        davaveType a = array(x);
        // The pointer is taken before the call, to show afterwards that the result holds the very
        // same Fits object and not a copy.
        Fits *own = a.fvalue;
        const davaveType result = c.entry(a);
        EXPECT_EQ(result.fvalue, own) << c.numpy;
        std::string line;
        // Reading a whole line per case keeps the cases in step: a result with too few values
        // leaves its surplus numbers here instead of shifting them into the next case.
        std::getline(lines, line);
        std::istringstream numbers(line);
        for (double v : valuesOf(result)) {
            // If the line has run out of numbers, the extraction leaves NaN in place, and
            // EXPECT_NEAR fails on it; surplus result values are thus noticed.
            double expected = NAN;
            numbers >> expected;
            // The tolerance is absolute up to 1 and relative above it: np.degrees(2.0) is about
            // 114.59, which allows about 1.15e-10.
            EXPECT_NEAR(v, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << c.numpy;
        }
    }
}

// The built-ins of the same names print what the entry points give.
TEST_F(MathEntries, EntriesAgreeWithTheBuiltins) {
    struct Case {
        const char *expression;
        davaveType value;
    } cases[] = {
        {"sin(30, /deg)", davaveFunction_sin(davaveType(30), "deg")},
        {"acos(0.25, /deg)", davaveFunction_acos(davaveType(0.25), "deg")},
        {"atan(1.0, 2.0)", davaveFunction_atan(davaveType(1.0), davaveType(2.0))},
        {"log(1000)", davaveFunction_log(davaveType(1000))},
        {"ln(7.5)", davaveFunction_ln(davaveType(7.5))},
        {"erf(0.3)", davaveFunction_erf(davaveType(0.3))},
        {"frac(-2.75)", davaveFunction_frac(davaveType(-2.75))},
        {"bessel(2.5, 2, 3)", davaveFunction_bessel(davaveType(2.5), davaveType(2), davaveType(3))},
        {"deg2rad(45)", davaveFunction_deg2rad(davaveType(45))},
        {"median([4, 1, 3, 2])", davaveFunction_median(array({4, 1, 3, 2}))},
        {"variance([1, 2, 3, 7])", davaveFunction_variance(array({1, 2, 3, 7}))},
        {"avg([1, 2, 0, 7], 0)", davaveFunction_avg(array({1, 2, 0, 7}), davaveType(0))},
        {"2 ^ 0.5", davaveFunction_pow(davaveType(2), davaveType(0.5))},
        {"-7.5 % 2", davaveFunction_modulo(davaveType(-7.5), davaveType(2))},
    };
    // The marker separates the script's own output from whatever the console prints before it;
    // linesAfterStart reports through seen whether it turned up.
    std::string script = "print \"--start--\"\n";
    // Each case assigns and prints one line, so line i of the output belongs to cases[i].
    // Seventeen significant digits tell any two different doubles apart, which makes the text
    // comparison below an exact one.
    for (const Case &c : cases)
        script += std::string("v = ") + c.expression + "\nprintf \"%.17g\", v\n";
    bool seen = false;
    const std::vector<std::string> lines = linesAfterStart(runConsole(script), &seen);
    ASSERT_TRUE(seen);
    // This has to be an ASSERT: the loop uses the line number as index into cases, and surplus
    // lines would lead it past the end.
    ASSERT_EQ(lines.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < lines.size(); ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", cases[i].value.toDouble());
        EXPECT_EQ(lines[i], text) << cases[i].expression;
    }
}

TEST_F(MathEntries, StatisticsAgreeWithNumpy) {
    // The value 5 occurs three times, so ignoring it leaves 9 of the 12 elements: the sum falls
    // from 42 to 27 and the mean from 3.5 to 3. An ignored value that was merely counted as 0
    // would give a mean of 2.25 and be noticed.
    const std::vector<double> x = {3, -1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 0};
    // ddof=1 divides by n - 1, the convention of stddev and variance here. The order of the
    // printed values must match the results array below, since they are paired by position.
    const std::string out = runPython(
        "import numpy as np\nx = np.array([3,-1,4,1,5,9,2,6,5,3,5,0], dtype=float)\n"
        "k = x[x != 5]\n"
        "for v in [x.mean(), x.sum(), np.median(x.astype(np.float32)), x.std(ddof=1), x.var(ddof=1),\n"
        "          k.mean(), k.sum(), np.median(k), k.std(ddof=1), k.var(ddof=1), k.min(), k.max()]:\n"
        "    print(repr(float(v)))\n");
    std::istringstream numbers(out);
    // The second argument of array is the number of rows, so this is an image of 4 columns and 3
    // rows; the statistics run over all its elements.
    const davaveType a = array(x, 3), five(5);
    const davaveType results[] = {
        davaveFunction_avg(a),           davaveFunction_total(a),         davaveFunction_median(a),
        davaveFunction_stddev(a),        davaveFunction_variance(a),      davaveFunction_avg(a, five),
        davaveFunction_total(a, five),   davaveFunction_median(a, five),  davaveFunction_stddev(a, five),
        davaveFunction_variance(a, five), davaveFunction_min(a, five),    davaveFunction_max(a, five),
    };
    for (const davaveType &r : results) {
        double expected = NAN;
        numbers >> expected;
        // Statistics of an array are real even when the value is whole, and min and max are no
        // exception.
        EXPECT_EQ(r.type, typeDbl);
        EXPECT_NEAR(r.dvalue, expected, 1e-12 * std::max(1.0, std::fabs(expected)));
    }
}

TEST_F(MathEntries, ExtremesQueriesAndCounts) {
    // The largest element at column 2 of row 3, also in C notation.
    davaveType image = array({0, 1, 0, 2, 0, 3, 4, 9, -5}, 3, Fits::I2);
    // The rows of image are (0, 1, 0), (2, 0, 3) and (4, 9, -5), and positions count from 1: the 9
    // is at column 2 of row 3, the -5 at column 3 of row 3.
    struct Case {
        const char *what;
        davaveType value;
        // One real operand makes the result real even if the integer wins, as in "max 3 2.5". With
        // nothing left to count, avg and median give 0. The variance of 1, 2, 3 is (1 + 0 + 1) / 2
        // = 1, and 5000 values in 50 rows make naxis1 100.
        Expect expected;
    } cases[] = {
        {"min 3", davaveFunction_min(davaveType(3)), {typeCon, 3, 0}},
        {"min 2.5", davaveFunction_min(davaveType(2.5)), {typeDbl, 2.5, 0}},
        {"min 3 7", davaveFunction_min(davaveType(3), davaveType(7)), {typeCon, 3, 0}},
        {"max 2.5 4", davaveFunction_max(davaveType(2.5), davaveType(4)), {typeDbl, 4, 0}},
        // An integer with a real second operand: the real extreme, not cut
        // to an integer (NaN is no integer either).
        {"min 3 2.5", davaveFunction_min(davaveType(3), davaveType(2.5)), {typeDbl, 2.5, 0}},
        {"max 3 3.5", davaveFunction_max(davaveType(3), davaveType(3.5)), {typeDbl, 3.5, 0}},
        {"max 3 2.5", davaveFunction_max(davaveType(3), davaveType(2.5)), {typeDbl, 3, 0}},
        {"min 2 nan", davaveFunction_min(davaveType(2), davaveType(NAN)), {typeDbl, NAN, 0}},
        {"min ignoring 0", davaveFunction_min(array({0, 5, 2}), davaveType(0)), {typeDbl, 2, 0}},
        {"max of I2", davaveFunction_max(image), {typeDbl, 9, 0}},
        {"avg all ignored", davaveFunction_avg(array({4, 4}), davaveType(4.0)), {typeDbl, 0, 0}},
        {"median even", davaveFunction_median(array({1, 2, 3, 4})), {typeDbl, 2.5, 0}},
        {"median none finite", davaveFunction_median(array({NAN, NAN})), {typeDbl, 0, 0}},
        {"variance", davaveFunction_variance(array({1, 2, 3})), {typeDbl, 1, 0}},
        {"stddev", davaveFunction_stddev(array({1, 2, 3})), {typeDbl, 1, 0}},
        {"naxis 5", davaveFunction_naxis(davaveType(5)), {typeCon, 0, 0}},
        {"naxis1", davaveFunction_naxis1(array(std::vector<double>(5000), 50)), {typeCon, 100, 0}},
        {"naxis2", davaveFunction_naxis2(array(std::vector<double>(5000), 50)), {typeCon, 50, 0}},
        {"xmax", davaveFunction_xmax(image), {typeCon, 2, 0}},
        {"ymax", davaveFunction_ymax(image), {typeCon, 3, 0}},
        {"xmin", davaveFunction_xmin(image), {typeCon, 3, 0}},
        {"ymin", davaveFunction_ymin(image), {typeCon, 3, 0}},
        {"nelements hello", davaveFunction_nelements(davaveType("hello")), {typeCon, 5, 0}},
        {"nelements 42", davaveFunction_nelements(davaveType(42)), {typeCon, 1, 0}},
        {"nelements array", davaveFunction_nelements(array(std::vector<double>(200), 20)), {typeCon, 200, 0}},
        {"nelements strings", davaveFunction_nelements(strings({"a", "b", "c"})), {typeCon, 3, 0}},
    };
    for (const Case &c : cases) expectValue(c.value, c.expected, c.what);
    // Refused as the interpreter refuses them, with its lines.
    EXPECT_EQ(thrown([] { davaveFunction_min(davaveType("a")); }), "");
    EXPECT_EQ(thrown([] { davaveFunction_max(complexNumber(1, 1), davaveType(1)); }),
              "");
    // A plain number is refused by avg, although min and max accept one. The message names the
    // argument at fault, as the next check shows for the second.
    EXPECT_EQ(thrown([] { davaveFunction_avg(davaveType(1)); }), "First argument is of wrong type\n");
    EXPECT_EQ(thrown([] { davaveFunction_avg(array({1}), davaveType("x")); }),
              "Second argument is of wrong type\n");
    // The star is symmetric about its peak of 5 at column 3, row 3, so both centre coordinates
    // must come out as 3.0, counted from 1.
    davaveType star = array({0, 0, 0, 0, 0, 0, 1, 2, 1, 0, 0, 2, 5, 2, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0}, 5);
    // Leaving out the fourth argument must give the same width as passing 5.
    EXPECT_DOUBLE_EQ(davaveFunction_fwhm(star, davaveType(3), davaveType(3)).dvalue,
                     davaveFunction_fwhm(star, davaveType(3), davaveType(3), davaveType(5)).dvalue);
    EXPECT_DOUBLE_EQ(davaveFunction_xcen(star).dvalue, 3.0);
    EXPECT_DOUBLE_EQ(davaveFunction_ycen(star).dvalue, 3.0);
}

TEST_F(MathEntries, OperatorsByOperandTypes) {
    // The remainder takes the sign of the left operand: 7 mod -3 is 1 and -7 mod 3 is -1. A
    // divisor of 0 gives 0 for integers and reals alike. INT32_MIN mod -1 is listed because the
    // plain C++ % overflows on it; the entry gives 0.
    struct Case {
        const char *what;
        davaveType value;
        Expect expected;
    } cases[] = {
        {"pow 2 3", davaveFunction_pow(davaveType(2), davaveType(3)), {typeDbl, 8, 0}},
        {"7 mod -3", davaveFunction_modulo(davaveType(7), davaveType(-3)), {typeCon, 1, 0}},
        {"-7 mod 3", davaveFunction_modulo(davaveType(-7), davaveType(3)), {typeCon, -1, 0}},
        {"7 mod 0", davaveFunction_modulo(davaveType(7), davaveType(0)), {typeCon, 0, 0}},
        {"min int mod -1", davaveFunction_modulo(davaveType(INT32_MIN), davaveType(-1)), {typeCon, 0, 0}},
        {"7.5 mod 2", davaveFunction_modulo(davaveType(7.5), davaveType(2)), {typeDbl, 1.5, 0}},
        {"-7.5 mod 2.0", davaveFunction_modulo(davaveType(-7.5), davaveType(2.0)), {typeDbl, -1.5, 0}},
        {"7.5 mod 0.0", davaveFunction_modulo(davaveType(7.5), davaveType(0.0)), {typeDbl, 0, 0}},
        {"1e300 mod 7", davaveFunction_modulo(davaveType(1e300), davaveType(7)),
         {typeDbl, std::fmod(1e300, 7.0), 0}},
        {"5 mod inf", davaveFunction_modulo(davaveType(5), davaveType(HUGE_VAL)), {typeDbl, 5, 0}},
        {"matrixmul 5", davaveFunction_matrixmul(davaveType(5), array({1})), {typeUnknown, 0, 0}},
    };
    // This loop includes "matrixmul 5", whose result is typeUnknown and carries no number; the
    // next loop leaves it out and compares the values of the rest.
    for (const Case &c : cases) EXPECT_EQ(c.value.type, c.expected.type) << c.what;
    for (const Case &c : cases)
        if (c.expected.type != typeUnknown) expectValue(c.value, c.expected, c.what);

    // The wording depends on the left operand: a real one gives "pow operator", an integer one
    // "power operator". Both texts are kept apart on purpose by these two checks.
    EXPECT_EQ(thrown([] { davaveFunction_pow(davaveType(2.0), davaveType("a")); }),
              "Wrong arguments to pow operator\n");
    EXPECT_EQ(thrown([] { davaveFunction_pow(davaveType(2), davaveType("a")); }),
              "Wrong arguments to power operator\n");
    EXPECT_EQ(thrown([] { davaveFunction_modulo(davaveType("a"), davaveType(2)); }),
              "Wrong arguments to modulo operator\n");
    EXPECT_EQ(thrown([] { davaveFunction_matrixmul(array({1}), davaveType("a")); }),
              "Cannot do matrix multiplication with this type\n");

    // Arrays are converted and changed in place, also before a refusal.
    davaveType shorts = array({4, 9, 16}, 1, Fits::I2);
    // The roots 2, 3, 4 are written into shorts itself, whose elements change from I2 to R4. A
    // caller that still needs the original numbers has to copy them first.
    const davaveType roots = davaveFunction_pow(shorts, davaveType(0.5));
    EXPECT_EQ(roots.fvalue, shorts.fvalue);
    EXPECT_EQ(shorts.fvalue->bitpix, Fits::R4);
    EXPECT_EQ(valuesOf(shorts), (std::vector<double>{2, 3, 4}));
    davaveType doubles = array({1.5, -2.5});
    // The return value is dropped because the argument holds the result; a divisor of 0 sets each
    // element to 0, as for single numbers.
    davaveFunction_modulo(doubles, davaveType(0));
    EXPECT_EQ(doubles.fvalue->bitpix, Fits::R4);
    EXPECT_EQ(valuesOf(doubles), (std::vector<double>{0, 0}));
    davaveType refused = array({1, 2}, 1, Fits::I4);
    // The conversion to R4 comes before the check of the second operand, so after this exception
    // the array is no longer I4.
    EXPECT_NE(thrown([&] { davaveFunction_modulo(refused, davaveType("x")); }), "");
    EXPECT_EQ(refused.fvalue->bitpix, Fits::R4);

    // The product against numpy; a mismatch leaves the left array alone.
    davaveType left = array({1, 2, 3, 4, 5, 6}, 2), right = array({1, 0, 2, 1, 0, 3, -1, 2}, 4);
    // left has 3 columns and 2 rows, right has 2 columns and 4 rows. The rows of left must equal
    // the columns of right, and the product has the columns of left and the rows of right, 3 by 4.
    // It replaces the contents and the axes of left.
    davaveType product = davaveFunction_matrixmul(left, right);
    EXPECT_EQ(product.fvalue, left.fvalue);
    EXPECT_EQ(left.fvalue->bitpix, Fits::R8);
    EXPECT_EQ(left.fvalue->naxis[1], 3);
    EXPECT_EQ(left.fvalue->naxis[2], 4);
    // numpy names rows first, so the same product is written r @ l, (4, 2) by (2, 3). Its second
    // row is 2 * (1, 2, 3) + 1 * (4, 5, 6) = (6, 9, 12). ravel goes row by row, the order in which
    // valuesOf lists the elements.
    const std::string expected = runPython(
        "import numpy as np\nl = np.array([[1,2,3],[4,5,6]]); r = np.array([[1,0],[2,1],[0,3],[-1,2]])\n"
        "print(' '.join(str(int(v)) for v in (r @ l).ravel()))\n");
    std::string got;
    // The factors are whole numbers, so the products are too, and the cast to int loses nothing.
    for (double v : valuesOf(left)) got += (got.empty() ? "" : " ") + std::to_string(static_cast<int>(v));
    EXPECT_EQ(got + "\n", expected);
    // The names give columns by rows: 2 by 3 and 2 by 4. The 3 rows of the left do not equal the 2
    // columns of the right, so there is no product.
    davaveType twoByThree = array({1, 2, 3, 4, 5, 6}, 3), twoByFour = array(std::vector<double>(8), 4);
    // Sizes that do not match: the product's message, the array as it was,
    // and the call fails as the interpreter's operator does.
    EXPECT_THROW(davaveFunction_matrixmul(twoByThree, twoByFour), davaveTypeException);
    EXPECT_EQ(valuesOf(twoByThree), (std::vector<double>{1, 2, 3, 4, 5, 6}));

    const davaveType source = array({1, 5, 3});
    // where returns positions counted from 1, not values: in (1, 5, 3) the elements above 2 are
    // the second and the third.
    EXPECT_EQ(valuesOf(davaveFunction_where(source, ">", davaveType(2))), (std::vector<double>{2, 3}));
    // The operator "=!" selects the element equal to 5, at position 2.
    EXPECT_EQ(valuesOf(davaveFunction_where(source, "=!", davaveType(5))), (std::vector<double>{2}));
    // The form with a fourth argument also hands back the number of matches, as an integer value.
    davaveType count;
    // Nothing matched: the empty list and a count of 0, as the interpreter's where.
    EXPECT_EQ(valuesOf(davaveFunction_where(source, ">=", davaveType(6), count)), (std::vector<double>{}));
    EXPECT_EQ(count.type, typeCon);
    EXPECT_EQ(count.lvalue, 0);
    EXPECT_EQ(thrown([&] { davaveFunction_where(source, ">", davaveType("2")); }),
              "where: Wrong argument type.");
}

TEST_F(MathEntries, SharedRoutinesOfTheLibrary) {
    // A real becomes an integer if it equals its integer field: 3.0 with 3 turns into typeCon,
    // while 3.5 with 3 and NaN with 0 stay real.
    struct Case {
        double dvalue;
        int32_t lvalue;
        nodeEnum type;
    } cases[] = {{3.0, 3, typeCon}, {3.5, 3, typeDbl}, {NAN, 0, typeDbl}};
    for (const Case &c : cases) {
        davaveType v(c.dvalue);
        // The integer field is filled by hand so that each case fixes both numbers.
        v.lvalue = c.lvalue;
        makeIntegerIfExact(v);
        EXPECT_EQ(v.type, c.type) << c.dvalue;
        if (c.type == typeCon) {
            EXPECT_EQ(v.dvalue, 0.0);
        }
        conValue record = v.toConValue();
        // v may have become typeCon with a dvalue of 0 by now, so the record gets its type and
        // real number back before the second overload is tried on the same case.
        record.type = typeDbl;
        record.dvalue = c.dvalue;
        makeIntegerIfExact(record);
        EXPECT_EQ(record.type, c.type) << c.dvalue;
    }
    EXPECT_STREQ(interpreterRevision(), "Rev. 1118 ");

    // The sorts publish their target for the comparators.
    Fits order;
    // The literal is split because a hex escape takes in every hex digit that follows; unsplit,
    // the final a would become part of the escape.
    const txString word("b\xe9" "a");
    // The sort has to come before the direct calls below: the comparator gets pointers to two
    // indices and looks the characters up in the string that the sort published.
    ASSERT_TRUE(sortIndicesOfString(order, word, false));
    int a = 0, b = 2;
    EXPECT_GT(compareStringCharacters(&a, &b), 0);
    a = 1;
    // Byte 0xe9 sorts before 'a': as a signed char it is -23, below 97, whereas as an unsigned 233
    // it would come after.
    EXPECT_LT(compareStringCharacters(&a, &b), 0);
    txStringList list;
    list.append("pear");
    list.append("apple");
    // The list sort publishes its own target, for the other comparator; the indices 0 and 1 then
    // stand for "pear" and "apple".
    ASSERT_TRUE(sortIndicesOfStringArray(order, list, false));
    a = 0, b = 1;
    EXPECT_GT(compareStringArrayElements(&a, &b), 0);

    // The ranged reader asks again for a value out of range and for a line
    // without a number.
    std::string pathText = zz::testPath("zzreadintXXXXXX");
    // mkstemp writes the final name over the X characters, so it needs a writable buffer. path
    // points into pathText, which must not be resized while path is in use.
    char *path = &pathText[0];
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The integer reader refuses 7 as above 5 and drops the rest of that line, refuses x as no
    // number, and accepts 3. The last line is left for the pair of floats.
    const std::string input = "7 rest of line\nx\n3\n2.5 4.5\n";
    ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fd);
    // The readers take no stream argument, so the standard input of the process itself is pointed
    // at the file.
    ASSERT_TRUE(std::freopen(path, "r", stdin));
    testing::internal::CaptureStdout();
    const int value = readIntInRange(1, 5);
    float x = 0, y = 0;
    readFloatPair(&x, &y);
    // Pushes out what stdio may still hold in its buffer before the captured text is fetched.
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The readers are done; POSIX lets the name go while stdin still has the file open.
    unlink(path);
    EXPECT_EQ(value, 3);
    // One message for 7 and one for x; the accepted 3 and the float pair print nothing.
    EXPECT_EQ(printed, "BAD VALUE - REENTER CHOICE\nBAD VALUE - REENTER CHOICE\n");
    EXPECT_FLOAT_EQ(x, 2.5f);
    EXPECT_FLOAT_EQ(y, 4.5f);
}

} // namespace
