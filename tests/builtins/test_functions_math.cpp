// The mathematical built-in functions on numbers, complex numbers and
// arrays, shown as print shows their results.
#include "test_functions_fixture.h"

#include <cmath>

#include "Fits.h"
#include "txNumeric.h"

namespace {

using Lines = std::vector<std::string>;

// Calls the mathematical built-ins through the dispatcher and checks their results as print text,
// as exact or near values, or as array elements. Plain numbers go through a table of calls; arrays
// are built by the helpers here, bound to variables and passed by index, because a call node takes
// a variable and not an array pointer. The tests also check that calls leave their argument arrays
// unchanged and that the successful table calls print nothing.
class FunctionMath : public FunctionCallTest {
protected:
    // A registered temporary array holding the values, as R4 (or C16 with
    // the imaginary parts given).
    static Fits *array(const std::vector<double> &values, const std::vector<double> &imag = {}) {
        Fits *f = newTempFits();
        // The array is one row as long as the list. The presence of imaginary parts alone chooses
        // the complex type, so an imag list must be at least as long as values.
        EXPECT_TRUE(
            f->create(static_cast<txint64>(values.size()), 1, imag.empty() ? Fits::R4 : Fits::C16));
        for (size_t i = 0; i < values.size(); ++i) {
            if (imag.empty())
                f->r4data[i] = static_cast<float>(values[i]);
            else
                f->cdata[i].set(values[i], imag[i]);
        }
        return f;
    }
    int32_t arrayVariable(const char *name, Fits *f) {
        conValue v{};
        v.type = typeFits;
        v.fvalue = f;
        return newVariable(name, v);
    }
    static double element(const conValue &v, txint64 i) {
        EXPECT_EQ(v.type, typeFits);
        // The expectation above only records a wrong type and goes on, so this return keeps fvalue
        // from being read. NAN equals no number, so the caller's comparison fails as well.
        if (v.type != typeFits) return NAN;
        return v.fvalue->valueAt(i);
    }
};

struct Shown {
    const char *label;
    const char *function;
    // A function without captures instead of a ready list: the argument nodes are made only when
    // the row is run, and run then keeps the whole tree for TearDown to free.
    std::vector<callPiece> (*args)();
    // Padding tells the types apart: a real is at least six columns wide, so 3 as a real is "
    // 3" but as an integer "3".
    const char *expected;
};

TEST_F(FunctionMath, NumbersShowAsPrintShowsThem) {
    const Shown cases[] = {
        {"sin deg", "sin",
         [] {
             return std::vector<callPiece>{num(30), opt("deg")};
         },
         "   0.5"},
        {"sin rad deg", "sin",
         [] {
             // With both options given, the angle stays in radians: the sine of 30 radians is
             // -0.988032, not 0.5.
             return std::vector<callPiece>{num(30), opt("rad"), opt("deg")};
         },
         "-0.988032"},
        {"asin 2", "asin", [] { return std::vector<callPiece>{num(2)}; }, "1.570796-1.316958i"},
        {"asin 2 deg", "asin",
         [] {
             // Beyond 1 the arcsine turns complex, and the option scales both parts: 1.570796
             // gives 90 and 1.316958 gives 75.456129.
             return std::vector<callPiece>{num(2), opt("deg")};
         },
         "90-75.456129i"},
        {"asin 1 deg", "asin",
         [] {
             // At the edge of the real range the result is still a real, as the padding to six
             // columns shows.
             return std::vector<callPiece>{real(1.0), opt("deg")};
         },
         "    90"},
        {"acosh 0.5", "acosh", [] { return std::vector<callPiece>{real(0.5)}; }, "1.047198i"},
        {"atanh 0.5", "atanh", [] { return std::vector<callPiece>{real(0.5)}; }, "0.549306"},
        {"atan 1 0", "atan",
         [] {
             // With two arguments the first is the ordinate and the second the abscissa, so (1, 0)
             // points straight up, at pi/2, with no division by zero.
             return std::vector<callPiece>{num(1), num(0)};
         },
         "1.5708"},
        {"atan 1 deg", "atan",
         [] {
             // For the inverse functions the option converts the result, not the argument: pi/4
             // becomes 45.
             return std::vector<callPiece>{num(1), opt("deg")};
         },
         "    45"},
        {"log 8 2", "log",
         [] {
             // The second argument is the base, and 2 cubed is 8. With one argument the base is
             // 10, as the next row shows with 100 giving 2.
             return std::vector<callPiece>{num(8), num(2)};
         },
         "     3"},
        {"log 100", "log", [] { return std::vector<callPiece>{num(100)}; }, "     2"},
        {"log -10", "log", [] { return std::vector<callPiece>{num(-10)}; }, "1+1.364376i"},
        {"ln -1", "ln", [] { return std::vector<callPiece>{num(-1)}; }, "3.141593i"},
        {"sqrt -4", "sqrt", [] { return std::vector<callPiece>{num(-4)}; }, "2i"},
        {"sqrt 4", "sqrt", [] { return std::vector<callPiece>{num(4)}; }, "     2"},
        {"exp 0", "exp", [] { return std::vector<callPiece>{num(0)}; }, "     1"},
        {"round -2.5", "round", [] { return std::vector<callPiece>{real(-2.5)}; }, "-3"},
        {"round 2.5", "round", [] { return std::vector<callPiece>{real(2.5)}; }, "3"},
        {"round nan", "round", [] { return std::vector<callPiece>{real(NAN)}; }, "   nan"},
        {"round 3e9", "round", [] { return std::vector<callPiece>{real(3000000000.75)}; }, " 3e+09"},
        {"int string", "int", [] { return std::vector<callPiece>{str("3.9")}; }, "3"},
        {"int -2.7", "int", [] { return std::vector<callPiece>{real(-2.7)}; }, "-2"},
        // As round: an integer part beyond 32 bits, inf or NaN stays a real
        // (not -2147483648).
        {"int 1e10", "int", [] { return std::vector<callPiece>{real(1e10)}; }, " 1e+10"},
        {"int -3e9", "int", [] { return std::vector<callPiece>{real(-3000000000.5)}; }, "-3e+09"},
        {"int max", "int", [] { return std::vector<callPiece>{real(2147483647.9)}; }, "2147483647"},
        {"int min", "int", [] { return std::vector<callPiece>{real(-2147483648.9)}; }, "-2147483648"},
        {"int nan", "int", [] { return std::vector<callPiece>{real(NAN)}; }, "   nan"},
        {"int text 1e20", "int", [] { return std::vector<callPiece>{str("1e20")}; }, " 1e+20"},
        {"sign 0", "sign", [] { return std::vector<callPiece>{num(0)}; }, "1"},
        {"sign -0.1", "sign", [] { return std::vector<callPiece>{real(-0.1)}; }, "-1"},
        {"abs -3", "abs", [] { return std::vector<callPiece>{num(-3)}; }, "3"},
        {"abs -3.0", "abs", [] { return std::vector<callPiece>{real(-3.0)}; }, "     3"},
        {"abs min int", "abs", [] { return std::vector<callPiece>{num(INT32_MIN)}; },
         "2.14748e+09"},
        {"abs max int", "abs", [] { return std::vector<callPiece>{num(-INT32_MAX)}; },
         "2147483647"},
        {"frac -2.7", "frac", [] { return std::vector<callPiece>{real(-2.7)}; }, "   0.7"},
        {"arg -1.0", "arg", [] { return std::vector<callPiece>{real(-1.0)}; }, "3.14159"},
        {"imag 5", "imag", [] { return std::vector<callPiece>{real(5.0)}; }, "     0"},
        {"erf 0.5", "erf", [] { return std::vector<callPiece>{real(0.5)}; }, "0.5205"},
        {"gammp 1 1", "gammp",
         [] {
             // For a first argument of 1 the function is 1 - exp(-x), here 1 - 0.367879.
             return std::vector<callPiece>{num(1), num(1)};
         },
         "0.632121"},
        {"gammp outside", "gammp",
         [] {
             // A first argument outside the domain gives NaN as an ordinary result; the call does
             // not fail and prints no message.
             return std::vector<callPiece>{num(-1), num(1)};
         },
         "   nan"},
        {"bessel J0", "bessel",
         [] {
             // The second argument chooses the kind, 1 for J and 2 for Y, and the third is the
             // order.
             return std::vector<callPiece>{real(1.0), num(1), num(0)};
         },
         "0.765198"},
        {"bessel Y1", "bessel",
         [] {
             return std::vector<callPiece>{real(2.0), num(2), num(1)};
         },
         "-0.107032"},
        {"bessel J3", "bessel",
         [] {
             return std::vector<callPiece>{real(2.0), num(1), num(3)};
         },
         "0.128943"},
        {"conj", "conj",
         [] {
             // The inner call is an argument node of the outer one and is evaluated with it, so
             // only the outer tree is put on the list to be freed.
             return std::vector<callPiece>{nested(callNode("complex", {num(3), num(1)}))};
         },
         "3-i"},
        {"float string", "float", [] { return std::vector<callPiece>{str("2.5")}; }, "   2.5"},
        {"float complex", "float",
         [] {
             // Of a complex number the real part is kept and the imaginary part dropped, without a
             // message.
             return std::vector<callPiece>{nested(callNode("complex", {num(3), num(1)}))};
         },
         "     3"},
        {"polar", "polar",
         [] {
             // The cosine of a rounded pi/2 is not quite zero; the complex text leaves out so
             // small a real part.
             return std::vector<callPiece>{num(2), real(txPI / 2)};
         },
         "2i"},
        {"rad2deg", "rad2deg", [] { return std::vector<callPiece>{real(txPI)}; }, "   180"},
        {"deg2rad", "deg2rad", [] { return std::vector<callPiece>{num(180)}; }, "3.14159"},
        {"pi", "pi", [] { return std::vector<callPiece>{}; }, "3.14159"},
        {"sin complex", "sin",
         [] {
             // The sine of i is i times sinh(1), which is 1.175201.
             return std::vector<callPiece>{nested(callNode("complex", {num(0), num(1)}))};
         },
         "1.175201i"},
    };
    for (const Shown &c : cases) {
        // A new capture for each row, so that a message is charged to the call that printed it.
        CapturedConsole console;
        EXPECT_EQ(shown(run(c.function, c.args())), c.expected) << c.label;
        // The text after << is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(lines(console).empty()) << c.label << ": " << lines(console).front();
    }
}

TEST_F(FunctionMath, DegreesOnlyForTheDegOptionAlone) {
    // For cos the option converts the argument before the call; for acos below it converts the
    // result.
    EXPECT_DOUBLE_EQ(run("cos", {num(60), opt("deg")}).dvalue, std::cos(60 * txPI / 180));
    EXPECT_DOUBLE_EQ(run("cos", {num(60), opt("rad")}).dvalue, std::cos(60.0));
    EXPECT_DOUBLE_EQ(run("acos", {real(0.5), opt("deg")}).dvalue,
                     std::acos(0.5) * 57.29577951308232);
}

TEST_F(FunctionMath, ComplexAndPolarWantArgumentsOfOneKind) {
    Fits *a = array({1, 2});
    const int32_t v = arrayVariable("v", a);
    for (const char *f : {"complex", "polar"}) {
        CapturedConsole console;
        // A number beside an array passes the type check of each position, so the refusal is a
        // line of its own, followed by the usual closing lines.
        EXPECT_EQ(run(f, {num(1), var(v)}).type, typeUnknown);
        EXPECT_EQ(lines(console), (Lines{std::string(f) + ": Arguments must be of same type",
                                         std::string(f) + ": ", "Error processing function."}));
    }
}

TEST_F(FunctionMath, ArrayForms) {
    // The two lists pair up by position, giving 1+3i and -2+4i, which the checks below take apart
    // again.
    const int32_t re = arrayVariable("re", array({1, -2}));
    const int32_t im = arrayVariable("im", array({3, 4}));
    const conValue c = run("complex", {var(re), var(im)});
    ASSERT_EQ(c.type, typeFits);
    // The type must be certain before cdata is read, so this check ends the test when it fails.
    ASSERT_EQ(c.fvalue->bitpix, Fits::C16);
    EXPECT_EQ(c.fvalue->cdata[1].real(), -2.0);
    EXPECT_EQ(c.fvalue->cdata[1].imag(), 4.0);
    const int32_t z = arrayVariable("z", c.fvalue);

    // The real part comes back as R8, although the complex array was put together from R4 arrays.
    const conValue r = run("real", {var(z)});
    EXPECT_EQ(r.fvalue->bitpix, Fits::R8);
    EXPECT_EQ(element(r, 1), -2.0);
    EXPECT_EQ(element(run("imag", {var(z)}), 0), 3.0);
    EXPECT_DOUBLE_EQ(element(run("arg", {var(z)}), 0), std::atan2(3.0, 1.0));
    const conValue cj = run("conj", {var(z)});
    EXPECT_EQ(cj.fvalue->cdata[0].imag(), -3.0);
    // The variable's own array is not changed by any of them.
    EXPECT_EQ(variableRow(z).fvalue->bitpix, Fits::C16);
    // Checked after conj, which would have left -3 here had it worked in place.
    EXPECT_EQ(variableRow(z).fvalue->cdata[0].imag(), 3.0);

    // imag and arg of a real array give what they give for real numbers.
    const conValue i = run("imag", {var(re)});
    ASSERT_EQ(i.type, typeFits);
    EXPECT_EQ(i.fvalue->bitpix, Fits::R8);
    EXPECT_EQ(element(i, 0), 0.0);
    EXPECT_EQ(element(i, 1), 0.0);
    const conValue g = run("arg", {var(re)});
    EXPECT_EQ(element(g, 0), 0.0);
    // A negative real number lies on the negative axis, so -2 has the angle pi, while 1 has 0.
    EXPECT_DOUBLE_EQ(element(g, 1), txPI);
    // The results above are R8, so an R4 type here shows that re was not converted in place on the
    // way.
    EXPECT_EQ(variableRow(re).fvalue->bitpix, Fits::R4);
    EXPECT_EQ(variableRow(re).fvalue->r4data[1], -2.0f);

    // Element-wise functions of the array library.
    const conValue s = run("sin", {var(re), opt("deg")});
    // The input is single precision, hence the wide tolerance here and for rad2deg below, where
    // the value is near -114.6.
    EXPECT_NEAR(element(s, 0), std::sin(txPI / 180), 1e-7);
    const conValue d = run("rad2deg", {var(re)});
    EXPECT_NEAR(element(d, 1), -2 * 57.29577951308232, 1e-4);
    const conValue pol = run("polar", {var(im), var(re)});
    ASSERT_EQ(pol.fvalue->bitpix, Fits::C16);
    // Radius first, then angle: element 0 has radius 3 from im and angle 1 from re, so its real
    // part is 3 cos(1).
    EXPECT_NEAR(pol.fvalue->cdata[0].real(), 3 * std::cos(1.0), 1e-12);
}

TEST_F(FunctionMath, RandomReseedsTheGenerator) {
    const conValue x = run("random", {num(42)});
    const conValue y = run("random", {num(42)});
    EXPECT_EQ(shown(x), "0.37454");
    // The divisor is 2 to the power 32. A 32-bit integer divided by it is exact in a double, so
    // the comparison needs no tolerance.
    EXPECT_EQ(x.dvalue, 1608637542.0 / 4294967296.0);
    EXPECT_EQ(x.dvalue, y.dvalue);
    // Without a seed the generator is not set back to the start of the sequence for 42, so the
    // number differs from x.
    const conValue z = run("random", {});
    EXPECT_NE(z.dvalue, x.dvalue);
    EXPECT_GE(z.dvalue, 0.0);
    EXPECT_LT(z.dvalue, 1.0);
}

} // namespace
