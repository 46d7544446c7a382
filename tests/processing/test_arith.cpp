// Arithmetic of arrays with numbers, complex numbers, real powers and other
// arrays. References are computed from the stated formulas in IEEE float
// and double; fixtures are small arrays built from their coordinates.
#include <gtest/gtest.h>

#include <gsl/gsl_complex.h>
#include <gsl/gsl_complex_math.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_sink.h"

namespace {

// Checks the arithmetic of Fits arrays by building small inputs, applying one operator, and
// comparing the element type, scaling, elements and, in a few tests, console output with
// separately computed references. The builders below fill an R8 or C16 array and, for other types,
// let setType convert it, so integer fixtures go through the same scaling as other conversions.
// Most comparisons are exact, by value or by bytes; a tolerance appears only among the powers. The
// builders assert inside void functions, so a failure there ends the builder and not the test that
// called it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A one-axis array of `type` holding `values`; integer types store
// (v - zero) / scale truncated, as setType does.
void makeArray(Fits &f, int type, const std::vector<double> &values, double scale = 1.0,
               double zero = 0.0) {
    // The values go in as doubles first, so that setType alone does the scaling and truncation.
    // With scale 2 and zero 10, the list 12, 14, 16 is stored as 1, 2, 3.
    ASSERT_TRUE(f.create(static_cast<txint64>(values.size()), 1, Fits::R8));
    for (size_t i = 0; i < values.size(); ++i) f.r8data[i] = values[i];
    ASSERT_TRUE(f.setType(type, scale, zero));
}

// A C16 array holding (re, im) pairs.
void makeComplex(Fits &f, const std::vector<std::pair<double, double>> &values) {
    // The two parts of element i lie next to each other in r8data, at 2i and 2i + 1, so n pairs
    // fill 2n doubles. No setType follows, because the array is created in its final type.
    ASSERT_TRUE(f.create(static_cast<txint64>(values.size()), 1, Fits::C16));
    for (size_t i = 0; i < values.size(); ++i) {
        f.r8data[2 * i] = values[i].first;
        f.r8data[2 * i + 1] = values[i].second;
    }
}

// An array of `type` and shape n1 x n2 x n3 whose element (x, y, z) holds
// value(x, y, z).
void makeByCoordinates(Fits &f, int type, txint64 n1, txint64 n2, txint64 n3,
                       const std::function<double(txint64, txint64, txint64)> &value) {
    ASSERT_TRUE(f.create(n1, n2, n3, Fits::R8));
    // Positions come from pixelIndex and not from a running counter, so the fixture holds the
    // right value at each coordinate whatever the order of these loops.
    for (txint64 z = 0; z < n3; ++z)
        for (txint64 y = 0; y < n2; ++y)
            for (txint64 x = 0; x < n1; ++x) f.r8data[f.pixelIndex(x, y, z)] = value(x, y, z);
    ASSERT_TRUE(f.setType(type));
}

// Reads one part of a C16 element; i counts elements, not doubles. On an array of another type the
// doubled index would reach the wrong place or run past the end.
double re(const Fits &f, txint64 i) { return f.r8data[2 * i]; }
double im(const Fits &f, txint64 i) { return f.r8data[2 * i + 1]; }

// Whether b's data holds a's bytes (as many as a has).
bool sameBytes(const Fits &a, const Fits &b) {
    // A byte comparison lets a NaN match an identical NaN and tells -0 from 0, which == does not.
    // The length comes from a alone, so b must hold at least as many bytes; the tests compare type
    // and element count of two results before they call this.
    return std::memcmp(a.dataBuffer, b.dataBuffer, size_t(a.elementCount * a.bytesPerPixel)) == 0;
}

// Gives the bit pattern of a float, so that comparisons tell -0 from 0 and accept identical NaNs.
// The copy through memcpy is the well-defined way to read it; a pointer cast would break the
// aliasing rules.
uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The generator is seeded by the caller, so the same seed gives the same numbers in every run with
// the same standard library, and a failure at some index can be repeated.
std::vector<float> randomFloats(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    std::vector<float> v(n);
    for (float &x : v) x = dist(gen);
    return v;
}

} // namespace

// ---- Real numbers ------------------------------------------------------------

TEST(FitsArithScalar, ScaledIntegersChangeOnlyTheirScaling) {
    Fits a;
    // (12 - 10) / 2 = 1, so the stored integers are 1, 2, 3. The operators below must leave these
    // alone and move only bscale and bzero.
    makeArray(a, Fits::I2, {12, 14, 16}, 2, 10);
    ASSERT_EQ(a.i2data[0], 1);
    EXPECT_TRUE(a += 5.0);
    // Multiplication scales both fields: after the addition bzero is 15, so the factor 3 gives
    // bscale 2 * 3 = 6 and bzero 15 * 3 = 45. The first element then reads 1 * 6 + 45 = 51.
    EXPECT_TRUE(a *= 3.0);
    EXPECT_EQ(a.getType(), Fits::I2);
    EXPECT_EQ(a.bscale, 6.0);
    EXPECT_EQ(a.bzero, 45.0);
    const double expected[] = {51, 57, 63};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.i2data[i], i + 1);
        EXPECT_EQ(a.valueAt(i), expected[i]);
    }
    // Subtraction and division go the other way.
    EXPECT_TRUE(a -= 45.0);
    // The subtraction has already brought bzero to 0, so the division only has to take bscale from
    // 6 to 1. The values are then the stored integers themselves, hence 3 for the last.
    EXPECT_TRUE(a /= 6.0);
    EXPECT_EQ(a.bscale, 1.0);
    EXPECT_EQ(a.bzero, 0.0);
    EXPECT_EQ(a.valueAt(2), 3.0);
}

TEST(FitsArithScalar, IntegerTimesZeroStoresZeroWithNeutralScaling) {
    for (int type : {Fits::I1, Fits::I2, Fits::I4}) {
        Fits a;
        makeArray(a, type, {12, 14, 16}, 2, 10);
        // Scaling alone would leave bscale at 0 here. The test asks instead for neutral scaling,
        // and a value of 0 with bscale 1 and bzero 0 means that the stored integers themselves
        // were cleared.
        EXPECT_TRUE(a *= 0.0);
        EXPECT_EQ(a.getType(), type);
        EXPECT_EQ(a.bscale, 1.0);
        EXPECT_EQ(a.bzero, 0.0);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a.valueAt(i), 0.0) << type;
    }
}

TEST(FitsArithScalar, IntegerScalingThatCannotStandBecomesR4) {
    // Division by 0, a non-finite number, and a scale that underflows to 0:
    // the values are worked element by element in single precision.
    struct Case {
        const char *name;
        std::function<bool(Fits &)> op;
        std::vector<double> expected;
    };
    // The inputs are 1, 0, -1, so each row shows the IEEE result for a positive, a zero and a
    // negative element: 1 / 0 is infinity, 0 / 0 is NaN and -1 / 0 is minus infinity. Zero times
    // infinity is NaN as well.
    const std::vector<Case> cases = {
        {"/= 0", [](Fits &a) { return a /= 0.0; }, {kInf, kNaN, -kInf}},
        {"*= inf", [](Fits &a) { return a *= kInf; }, {kInf, kNaN, -kInf}},
        {"+= -inf", [](Fits &a) { return a += -kInf; }, {-kInf, -kInf, -kInf}},
        {"-= NaN", [](Fits &a) { return a -= kNaN; }, {kNaN, kNaN, kNaN}},
        {"bscale underflow",
         [](Fits &a) {
             // The product of the two factors would be 1e-600, far below the smallest double, so
             // the new bscale would be 0. Setting the field directly keeps the stored integers 1,
             // 0, -1.
             a.bscale = 1e-300;
             return a *= 1e-300;
         },
         {0, 0, -0.0}},
    };
    for (const Case &c : cases) {
        Fits a;
        makeArray(a, Fits::I2, {1, 0, -1});
        EXPECT_TRUE(c.op(a)) << c.name;
        EXPECT_EQ(a.getType(), Fits::R4) << c.name;
        EXPECT_EQ(a.bscale, 1.0);
        EXPECT_EQ(a.bzero, 0.0);
        for (int i = 0; i < 3; ++i) {
            // NaN is unequal even to itself, so it needs its own branch. In the other branch
            // infinities must agree in sign, while zeros of either sign count as equal.
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(a.r4data[i])) << c.name << " " << i;
            } else {
                EXPECT_EQ(a.r4data[i], c.expected[i]) << c.name << " " << i;
            }
        }
    }
}

TEST(FitsArithScalar, R4IsBitEqualToSinglePrecision) {
    // 1001 is 125 * 8 + 1, so a loop that works in blocks of eight, four or two also has a
    // remainder to handle, and the last element is compared too.
    const std::vector<float> v = randomFloats(1001, 7);
    struct Case {
        const char *name;
        std::function<bool(Fits &)> op;
        std::function<float(float)> ref;
    };
    // Each reference narrows the number to float before the operation. Working in double and
    // rounding at the end could differ in the last bit, because 0.1, 0.3 and 0.7 change when they
    // are narrowed.
    const std::vector<Case> cases = {
        {"+= 0.1", [](Fits &a) { return a += 0.1; }, [](float x) { return x + float(0.1); }},
        {"-= 0.1", [](Fits &a) { return a -= 0.1; }, [](float x) { return x - float(0.1); }},
        {"*= 0.3", [](Fits &a) { return a *= 0.3; }, [](float x) { return x * float(0.3); }},
        // Division, never multiplication by 1/3.
        {"/= 3", [](Fits &a) { return a /= 3.0; }, [](float x) { return x / float(3); }},
        {"/= 0.7", [](Fits &a) { return a /= 0.7; }, [](float x) { return x / float(0.7); }},
    };
    for (const Case &c : cases) {
        Fits a;
        ASSERT_TRUE(a.create(static_cast<txint64>(v.size()), 1, Fits::R4));
        // The floats are copied straight into the R4 buffer without a conversion, so the operator
        // starts from exactly the bits that the reference uses.
        std::memcpy(a.r4data, v.data(), v.size() * sizeof(float));
        EXPECT_TRUE(c.op(a));
        ASSERT_EQ(a.getType(), Fits::R4);
        for (size_t i = 0; i < v.size(); ++i)
            ASSERT_EQ(bitsOf(a.r4data[i]), bitsOf(c.ref(v[i]))) << c.name << " at " << i;
    }
}

TEST(FitsArithScalar, R8DividedByZero) {
    Fits a;
    makeArray(a, Fits::R8, {1, 0, -1});
    // A zero divisor is no error for floating elements: the operator returns true and each element
    // takes its IEEE quotient.
    EXPECT_TRUE(a /= 0.0);
    EXPECT_EQ(a.r8data[0], kInf);
    EXPECT_TRUE(std::isnan(a.r8data[1]));
    EXPECT_EQ(a.r8data[2], -kInf);
}

TEST(FitsArithScalar, ComplexElementsWithRealAndComplexNumbers) {
    struct Case {
        const char *name;
        std::function<bool(Fits &)> op;
        double re, im;
    };
    // The element is 2 + 3i. A real number added or subtracted touches only the real part. For the
    // complex factor, (2 + 3i)(1 - 1i) = 5 + 1i, and (2 + 3i) / (1 - 1i) = (2 + 3i)(1 + 1i) / 2 =
    // -0.5 + 2.5i.
    const std::vector<Case> cases = {
        {"+= 1.5", [](Fits &a) { return a += 1.5; }, 3.5, 3},
        {"-= 1.5", [](Fits &a) { return a -= 1.5; }, 0.5, 3},
        {"*= 2", [](Fits &a) { return a *= 2.0; }, 4, 6},
        {"/= 2", [](Fits &a) { return a /= 2.0; }, 1, 1.5},
        {"+= (1-1i)", [](Fits &a) { return a += txComplex(1, -1); }, 3, 2},
        {"-= (1-1i)", [](Fits &a) { return a -= txComplex(1, -1); }, 1, 4},
        {"*= (1-1i)", [](Fits &a) { return a *= txComplex(1, -1); }, 5, 1},
        {"/= (1-1i)", [](Fits &a) { return a /= txComplex(1, -1); }, -0.5, 2.5},
        {"/= (0+0i)", [](Fits &a) { return a /= txComplex(0, 0); }, kNaN, kNaN},
    };
    for (const Case &c : cases) {
        Fits a;
        makeComplex(a, {{2, 3}});
        EXPECT_TRUE(c.op(a)) << c.name;
        ASSERT_EQ(a.getType(), Fits::C16);
        if (std::isnan(c.re)) {
            EXPECT_TRUE(std::isnan(re(a, 0)) && std::isnan(im(a, 0))) << c.name;
        } else {
            EXPECT_EQ(re(a, 0), c.re) << c.name;
            EXPECT_EQ(im(a, 0), c.im) << c.name;
        }
    }
}

TEST(FitsArithScalar, ComplexNumberMakesEveryTypeC16) {
    for (int type : {Fits::I1, Fits::I2, Fits::I4, Fits::R4, Fits::R8}) {
        Fits a;
        // Positive type codes are the integers, and only these get a scaling. With scale 0.5 and
        // zero 1, the values 3 and 7 are stored as 4 and 12, so a conversion that forgot the
        // scaling would show up as 4 and 12 in the real parts.
        makeArray(a, type, {3, 7}, type > 0 ? 0.5 : 1.0, type > 0 ? 1.0 : 0.0);
        // The values have to be read before the operator runs, since it replaces the elements by
        // complex ones.
        const double v0 = a.valueAt(0), v1 = a.valueAt(1);
        // Adding a complex zero changes no value but still converts the array. The early return
        // for a real 0, tested below, does not apply to a complex operand.
        EXPECT_TRUE(a += txComplex(0, 0));
        EXPECT_EQ(a.getType(), Fits::C16);
        EXPECT_EQ(re(a, 0), v0);
        EXPECT_EQ(re(a, 1), v1);
        EXPECT_EQ(im(a, 0), 0.0);
        EXPECT_EQ(im(a, 1), 0.0);
    }
}

TEST(FitsArithScalar, ShortCutsComeBeforeTheTypeTest) {
    CapturedConsole console;
    Fits a;
    makeArray(a, Fits::R8, {1, 2});
    // With an element type that matches none of the known ones, success of the next four calls
    // shows that a neutral operand returns before the type is looked at.
    a.bitpix = 64; // no such element type
    EXPECT_TRUE(a += 0.0);
    EXPECT_TRUE(a -= 0.0);
    EXPECT_TRUE(a *= 1.0);
    EXPECT_TRUE(a /= 1.0);
    EXPECT_TRUE(console.texts().isEmpty());
    EXPECT_FALSE(a += 1.0);
    EXPECT_FALSE(a *= 2.0);
    // One message for each of the two refused calls; the four neutral calls before them added
    // none.
    ASSERT_EQ(console.texts().size(), 2);
    EXPECT_EQ(console.texts()[0].toStdString(), "BITPIX problem");
    console.clear();
    EXPECT_FALSE(a *= txComplex(1, 1));
    EXPECT_FALSE(a.pow(2.0));
    // The real type is put back before the end, and the second element is still 2: the refused
    // operations did not touch the data.
    a.bitpix = Fits::R8;
    EXPECT_EQ(a.r8data[1], 2.0);
}

// ---- Real powers -------------------------------------------------------------

// The one-pass form source op x gives exactly what a copy worked in place
// gives, byte for byte (NaN, infinities, -0, the identities and integer
// scaling included), and leaves the source alone.
TEST(FitsArithScalar, OnePassResultEqualsCopyThenInPlace) {
    // These go only to the R4 and R8 sources. 1e30 is within the range of float, so it stays
    // finite in both types.
    const std::vector<double> values = {1.5, -0.0, 0.0, -3.25, 1e30, kNaN, kInf, -kInf, 7.0};
    const struct {
        int type;
        double scale, zero;
    } types[] = {{Fits::R4, 1, 0}, {Fits::R8, 1, 0}, {Fits::I2, 2, 10}, {Fits::I4, 1, 0}};
    for (const auto &t : types) {
        for (int op : {'+', '-', '*', '/'}) {
            // 0 and 1 are the neutral operands of some operators and ordinary ones of others; 0
            // also brings in division by zero and the clearing of integers, and infinity forces
            // integer arrays to leave their type for several operators.
            for (double x : {0.0, 1.0, -2.5, 3.0, kInf}) {
                Fits source;
                if (t.type == Fits::R4 || t.type == Fits::R8) makeArray(source, t.type, values);
                else makeArray(source, t.type, {1, -4, 8, 100, 0, 3}, t.scale, t.zero);
                // A header value that no operator here should alter. Finding 5 in the result later
                // shows that the one-pass form brings the header along with the elements.
                source.setFloatKey("CRVAL1", 5.0);
                Fits before, expected, got;
                ASSERT_TRUE(before.copy(source));
                // The expected array is made by the in-place operator on a copy, so this test
                // checks that the two forms agree; the correctness of the in-place values is
                // tested elsewhere.
                ASSERT_TRUE(expected.copy(source));
                bool ok = false;
                switch (op) {
                case '+': ok = expected += x; break;
                case '-': ok = expected -= x; break;
                case '*': ok = expected *= x; break;
                default: ok = expected /= x; break;
                }
                const std::string what = std::to_string(t.type) + " " + char(op) + " " + std::to_string(x);
                // The return values are compared with each other and not with true, so both forms
                // must also agree on success.
                ASSERT_EQ(got.setFromScalarOp(source, op, x), ok) << what;
                // Type and element count must match before the bytes are compared, since sameBytes
                // takes its length from one array only. These are assertions for that reason.
                ASSERT_EQ(got.bitpix, expected.bitpix) << what;
                ASSERT_EQ(got.elementCount, expected.elementCount) << what;
                EXPECT_EQ(got.bscale, expected.bscale) << what;
                EXPECT_EQ(got.bzero, expected.bzero) << what;
                EXPECT_TRUE(sameBytes(got, expected))
                    << what;
                EXPECT_EQ(got.getCRVAL(1), 5.0) << what;
                // The copy taken before the operation shows that the source was only read.
                EXPECT_TRUE(sameBytes(source, before))
                    << what;
            }
        }
    }
}

// The one-pass form a op b of two arrays of one shape gives exactly what a
// copy of a worked in place with b gives, byte for byte, for every pair of
// real and integer element types (scaled integers, NaN, infinities, -0 and
// division by 0 included), with a's header, and leaves both alone.
TEST(FitsArithArrays, OnePassResultEqualsCopyThenInPlace) {
    // The right operand gets this list reversed, so special values meet different partners: at
    // index 2, 0.0 meets minus infinity, and at index 7 the two change sides.
    const std::vector<double> reals = {1.5, -0.0, 0.0, -3.25, 1e30, kNaN, kInf, -kInf, 7.0, 0.1};
    const std::vector<double> integers = {1, -4, 8, 100, 0, 3, -7, 12, 0, 5};
    const struct {
        int type;
        double scale, zero;
    } types[] = {{Fits::R4, 1, 0}, {Fits::R8, 1, 0}, {Fits::I1, 1, 0},
                 {Fits::I2, 2, 10}, {Fits::I4, 1, 0}, {Fits::I4, 0.1, -3}};
    for (const auto &ta : types)
        for (const auto &tb : types)
            for (int op : {'+', '-', '*', '/'}) {
                Fits a, b;
                // Real element types have negative codes. They get the list with NaN and
                // infinities, which the integer types could not store.
                const bool realA = ta.type < 0, realB = tb.type < 0;
                makeArray(a, ta.type, realA ? reals : integers, ta.scale, ta.zero);
                makeArray(b, tb.type, realB ? std::vector<double>(reals.rbegin(), reals.rend())
                                            : integers,
                          tb.scale, tb.zero);
                // Ten elements become 5 x 2, so that the result must also take over a shape of
                // more than one axis.
                ASSERT_TRUE(a.reshape(5, 2));
                ASSERT_TRUE(b.reshape(5, 2));
                a.setFloatKey("CRVAL1", 5.0);
                Fits beforeA, beforeB, expected, got;
                ASSERT_TRUE(beforeA.copy(a));
                ASSERT_TRUE(beforeB.copy(b));
                ASSERT_TRUE(expected.copy(a));
                switch (op) {
                case '+': ASSERT_TRUE(expected += b); break;
                case '-': ASSERT_TRUE(expected -= b); break;
                case '*': ASSERT_TRUE(expected *= b); break;
                default: ASSERT_TRUE(expected /= b); break;
                }
                const std::string what = std::to_string(ta.type) + " " + char(op) + " " +
                                         std::to_string(tb.type);
                ASSERT_TRUE(got.setFromArrayOp(a, op, b)) << what;
                ASSERT_EQ(got.bitpix, expected.bitpix) << what;
                // sameBytes multiplies by this field, so it has to agree as well before the bytes
                // are compared.
                ASSERT_EQ(got.bytesPerPixel, expected.bytesPerPixel) << what;
                // naxis[0] is the number of axes, and the lengths follow from naxis[1] on.
                ASSERT_EQ(got.naxis[0], 2) << what;
                ASSERT_EQ(got.naxis[1], 5) << what;
                ASSERT_EQ(got.elementCount, expected.elementCount) << what;
                EXPECT_EQ(got.bscale, expected.bscale) << what;
                EXPECT_EQ(got.bzero, expected.bzero) << what;
                EXPECT_TRUE(sameBytes(got, expected))
                    << what;
                EXPECT_EQ(got.getCRVAL(1), 5.0) << what;
                EXPECT_TRUE(sameBytes(a, beforeA))
                    << what;
                EXPECT_TRUE(sameBytes(b, beforeB))
                    << what;
            }
}

// The pairs the one-pass form leaves to the in-place rules are refused
// without a change: other shapes, complex elements, blank integers, and
// an operand that is the result itself.
TEST(FitsArithArrays, OnePassRefusesWhatItDoesNotTake) {
    Fits a, b, wide, complexArray, blanked, got;
    makeArray(a, Fits::R4, {1, 2, 3, 4, 5, 6});
    makeArray(b, Fits::R4, {6, 5, 4, 3, 2, 1});
    makeArray(wide, Fits::R4, {1, 2, 3, 4, 5, 6});
    // Six elements as in a, but in two axes, so an equal element count alone does not make the
    // shapes equal.
    ASSERT_TRUE(wide.reshape(3, 2));
    makeComplex(complexArray, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});
    makeArray(blanked, Fits::I2, {1, 2, 3, 4, 5, 6});
    // 3 is one of the stored values, so the array really contains a blank element and does not
    // merely carry the key.
    blanked.setIntKey("BLANK", 3);
    // A result that already has a type and shape of its own; R8 and four elements are looked for
    // again after the refusals, which shows that a refused call leaves it as it was.
    ASSERT_TRUE(got.create(2, 2, Fits::R8));
    EXPECT_FALSE(got.setFromArrayOp(a, '+', wide));
    EXPECT_FALSE(got.setFromArrayOp(a, '+', complexArray));
    EXPECT_FALSE(got.setFromArrayOp(complexArray, '*', a));
    EXPECT_FALSE(got.setFromArrayOp(blanked, '-', a));
    // Both operands are the result itself. Writing the result would overwrite what is still to be
    // read, so the one-pass form must turn this down.
    EXPECT_FALSE(got.setFromArrayOp(got, '+', got));
    EXPECT_EQ(got.bitpix, Fits::R8);
    EXPECT_EQ(got.elementCount, 4);
    // A blank integer on the right is read as its value, as the in-place
    // rules read it.
    EXPECT_TRUE(got.setFromArrayOp(a, '+', blanked));
}

TEST(FitsArithPow, TypesAndBranches) {
    struct Case {
        const char *name;
        int type;
        std::vector<double> in;
        float e;
        int resultType;
        std::vector<std::pair<double, double>> out; // value, or (re, im) for C16
    };
    // The result type depends on the values too. A finite negative element turns the array complex
    // for 0.5, 1/3 and -0.5, but under 1.5 it stays real and gives NaN. Minus infinity also stays
    // real, with infinity as its root. In the last case the zero stays 0 under a negative
    // exponent, since the array has become complex.
    const std::vector<Case> cases = {
        {"I1 ^ 0.5", Fits::I1, {4, 9}, 0.5f, Fits::R4, {{2, 0}, {3, 0}}},
        {"R8 ^ 0.5 negative", Fits::R8, {4, -4}, 0.5f, Fits::C16, {{2, 0}, {0, 2}}},
        {"R8 -8 ^ 1.5", Fits::R8, {-8}, 1.5f, Fits::R8, {{kNaN, 0}}},
        {"R8 -8 ^ 1/3", Fits::R8, {-8}, float(1.0 / 3), Fits::C16, {{1, 1.7320508075688772}}},
        {"R8 -inf ^ 0.5", Fits::R8, {-kInf, 4}, 0.5f, Fits::R8, {{kInf, 0}, {2, 0}}},
        {"R8 -8 ^ 0", Fits::R8, {-8, 0}, 0.0f, Fits::R8, {{1, 0}, {1, 0}}},
        {"R4 -4 ^ -0.5", Fits::R4, {-4, 0}, -0.5f, Fits::C16, {{0, -0.5}, {0, 0}}},
    };
    for (const Case &c : cases) {
        Fits a;
        makeArray(a, c.type, c.in);
        a.pow(c.e);
        ASSERT_EQ(a.getType(), c.resultType) << c.name;
        for (size_t i = 0; i < c.out.size(); ++i) {
            const double got = c.resultType == Fits::C16 ? re(a, i) : a.valueAt(i);
            // NaN and infinity need their own branches because the difference that a tolerance
            // test relies on is NaN for both.
            if (std::isnan(c.out[i].first)) {
                EXPECT_TRUE(std::isnan(got)) << c.name;
            } else if (std::isinf(c.out[i].first)) {
                EXPECT_EQ(got, c.out[i].first) << c.name;
            } else {
                EXPECT_NEAR(got, c.out[i].first, 1e-6) << c.name << " " << i;
            }
            if (c.resultType == Fits::C16) {
                EXPECT_NEAR(im(a, i), c.out[i].second, 1e-6) << c.name;
            }
        }
    }
}

TEST(FitsArithPow, ExactReferences) {
    // R8 with the C library's pow; R4 in double with the exponent in
    // single precision; the complex case is GSL's principal value of the
    // exponent as handed over (float widened: 1/3 arrives as 0.33333334).
    Fits r8, r4, c;
    // The three arrays take different paths: R8 sees the exponent 0.3 in full double precision, R4
    // sees it narrowed to float, and the third turns complex because of its negative element.
    makeArray(r8, Fits::R8, {2, 3.5, 1e-3});
    makeArray(r4, Fits::R4, {2, 3.5, 1e-3});
    makeArray(c, Fits::R8, {4, -4});
    r8.pow(0.3);
    r4.pow(0.3);
    c.pow(float(1.0 / 3));
    const double in[] = {2, 3.5, 1e-3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r8.r8data[i], std::pow(in[i], 0.3));
        EXPECT_EQ(r4.r4data[i], float(std::pow(double(float(in[i])), double(float(0.3)))));
    }
    const double e = float(1.0 / 3);
    // Pins the widened exponent, so that the references below start from the same number as the
    // array did and can be compared exactly.
    EXPECT_EQ(e, 0.3333333432674408);
    const gsl_complex z = gsl_complex_pow_real(gsl_complex_rect(-4, 0), e);
    EXPECT_EQ(re(c, 1), GSL_REAL(z));
    EXPECT_EQ(im(c, 1), GSL_IMAG(z));
    // The positive element of a complex result must still equal the real power to the last bit.
    EXPECT_EQ(re(c, 0), std::pow(4.0, e));
}

TEST(FitsArithPow, ComplexZero) {
    // 0 stays 0 under a real exponent, except 0^0 = 1.
    Fits a, b;
    // The second element checks the ordinary path beside the zero: the principal root of 2i is 1 +
    // 1i, because (1 + 1i)(1 + 1i) = 2i.
    makeComplex(a, {{0, 0}, {0, 2}});
    makeComplex(b, {{0, 0}, {0, 2}});
    EXPECT_TRUE(a.pow(0.5));
    EXPECT_EQ(re(a, 0), 0.0);
    EXPECT_EQ(im(a, 0), 0.0);
    EXPECT_NEAR(re(a, 1), 1.0, 1e-15);
    EXPECT_NEAR(im(a, 1), 1.0, 1e-15);
    EXPECT_TRUE(b.pow(0.0));
    EXPECT_EQ(re(b, 0), 1.0);
    EXPECT_EQ(re(b, 1), 1.0);
    EXPECT_EQ(im(b, 1), 0.0);
}

// ---- Arrays ------------------------------------------------------------------

TEST(FitsArithArrays, ResultTypeOfEveryPair) {
    // I2 stands here for an integer that combines to R4. I4 is not in the table and follows
    // another row: with R4 it gives R8, as the precision test below shows.
    const int types[] = {Fits::I2, Fits::R4, Fits::R8, Fits::C16};
    // Rows: this; columns: other.
    const int expected[4][4] = {
        {Fits::R4, Fits::R4, Fits::R8, Fits::C16},
        {Fits::R4, Fits::R4, Fits::R8, Fits::C16},
        {Fits::R8, Fits::R8, Fits::R8, Fits::C16},
        {Fits::C16, Fits::C16, Fits::C16, Fits::C16},
    };
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            Fits a, b;
            makeArray(a, types[i], {1, 2});
            makeArray(b, types[j], {3, 4});
            const int otherBefore = b.getType();
            EXPECT_TRUE(a += b);
            EXPECT_EQ(a.getType(), expected[i][j]) << types[i] << " + " << types[j];
            // The right operand must keep its own type even when the left one is converted.
            EXPECT_EQ(b.getType(), otherBefore);
            EXPECT_EQ(a.valueAt(0), 4.0);
            EXPECT_EQ(a.valueAt(1), 6.0);
        }
    }
}

TEST(FitsArithArrays, ShapeRules) {
    // Each coordinate has its own decimal digit, so element (3, 2, 1) holds 123 and a value taken
    // from a wrong position shows at once. The other two formulas ignore the axes they lack, so
    // they can be called with the coordinates of a larger array.
    auto cube = [](txint64 x, txint64 y, txint64 z) { return double(x + 10 * y + 100 * z); };
    auto image = [](txint64 x, txint64 y, txint64) { return double(x * y); };
    auto spectrum = [](txint64 x, txint64, txint64) { return double(x); };

    {
        SCOPED_TRACE("cube - image, every plane");
        Fits c, g;
        makeByCoordinates(c, Fits::R8, 10, 10, 5, cube);
        makeByCoordinates(g, Fits::R8, 10, 10, 1, image);
        EXPECT_TRUE(c -= g);
        for (txint64 z = 0; z < 5; ++z)
            for (txint64 y = 0; y < 10; ++y)
                for (txint64 x = 0; x < 10; ++x)
                    ASSERT_EQ(c.r8data[c.pixelIndex(x, y, z)], cube(x, y, z) - image(x, y, z));
    }
    {
        SCOPED_TRACE("image * spectrum, every row");
        Fits g, s;
        makeByCoordinates(g, Fits::R4, 10, 10, 1, image);
        makeByCoordinates(s, Fits::R4, 10, 1, 1, spectrum);
        // The one-axis array is applied to each row by x: at (3, 2) the image holds 6 and the
        // spectrum 3, which gives 18.
        EXPECT_TRUE(g *= s);
        for (txint64 y = 0; y < 10; ++y)
            for (txint64 x = 0; x < 10; ++x)
                ASSERT_EQ(g.r4data[g.pixelIndex(x, y, 0)], float(x * x * y));
    }
    {
        SCOPED_TRACE("10x8 + 6x12: the 6x8 corner");
        Fits a, b;
        makeByCoordinates(a, Fits::R8, 10, 8, 1, image);
        makeByCoordinates(b, Fits::R8, 6, 12, 1, image);
        // The overlap is the smaller length on each axis, min(10, 6) by min(8, 12). The left array
        // keeps its shape, and its elements with x of 6 or more keep their values, hence the
        // factor 1 in the check.
        EXPECT_TRUE(a += b);
        for (txint64 y = 0; y < 8; ++y)
            for (txint64 x = 0; x < 10; ++x)
                ASSERT_EQ(a.r8data[a.pixelIndex(x, y, 0)], (x < 6 ? 2.0 : 1.0) * double(x * y));
    }
    {
        SCOPED_TRACE("10x10 / 12x12: the whole smaller array");
        Fits a, b;
        makeByCoordinates(a, Fits::R8, 10, 10, 1, cube);
        makeByCoordinates(b, Fits::R8, 12, 12, 1,
                          [](txint64 x, txint64 y, txint64) { return double(1 + x + y); });
        EXPECT_TRUE(a /= b);
        for (txint64 y = 0; y < 10; ++y)
            for (txint64 x = 0; x < 10; ++x)
                ASSERT_EQ(a.r8data[a.pixelIndex(x, y, 0)], cube(x, y, 0) / double(1 + x + y));
    }
    {
        SCOPED_TRACE("image + cube: no rule");
        CapturedConsole console;
        Fits g, c;
        makeByCoordinates(g, Fits::I2, 10, 10, 1, image);
        makeByCoordinates(c, Fits::R8, 10, 10, 5, cube);
        // The left operand cannot grow to the cube's shape. The refusal has to come before any
        // conversion: type and values stay as they were, and nothing is printed.
        EXPECT_FALSE(g += c);
        EXPECT_EQ(g.getType(), Fits::I2);
        for (txint64 i = 0; i < g.elementCount; ++i)
            ASSERT_EQ(g.valueAt(i), image(i % 10, i / 10, 0));
        EXPECT_TRUE(console.texts().isEmpty());
    }
    {
        SCOPED_TRACE("12x12x1 keeping three axes with a 10x10 image: no rule");
        Fits a, g;
        makeByCoordinates(a, Fits::I2, 12, 12, 1, image);
        // Declares the third axis although its length is 1. The array then no longer counts as a
        // plain image, and the corner rule used for 10x10 with 12x12 does not apply.
        a.naxis[0] = 3;
        makeByCoordinates(g, Fits::R8, 10, 10, 1, image);
        EXPECT_FALSE(a *= g);
        EXPECT_EQ(a.getType(), Fits::I2);
    }
    {
        SCOPED_TRACE("R4 cube + C16 image");
        Fits c, g;
        makeByCoordinates(c, Fits::R4, 4, 3, 2, cube);
        makeByCoordinates(g, Fits::C16, 4, 3, 1, image);
        EXPECT_TRUE(c += g);
        EXPECT_EQ(c.getType(), Fits::C16);
        // Element (3, 2) of the second plane: 123 from the cube plus 3 * 2 = 6 from the image.
        EXPECT_EQ(re(c, c.pixelIndex(3, 2, 1)), cube(3, 2, 1) + 6);
    }
}

TEST(FitsArithArrays, ValuesOfEveryPairAndOperator) {
    // this 6 and other 4 (or, in C16, 6 + 1i and 4 + 2i), other scaled.
    struct Op {
        const char *name;
        std::function<bool(Fits &, const Fits &)> f;
        std::function<double(double, double)> ref;
    };
    const std::vector<Op> ops = {
        {"+", [](Fits &a, const Fits &b) { return a += b; },
         [](double x, double y) { return x + y; }},
        {"-", [](Fits &a, const Fits &b) { return a -= b; },
         [](double x, double y) { return x - y; }},
        {"*", [](Fits &a, const Fits &b) { return a *= b; },
         [](double x, double y) { return x * y; }},
        {"/", [](Fits &a, const Fits &b) { return a /= b; },
         [](double x, double y) { return x / y; }},
    };
    const int types[] = {Fits::I1, Fits::I2, Fits::I4, Fits::R4, Fits::R8};
    for (const Op &op : ops) {
        for (int ta : types) {
            for (int tb : types) {
                Fits a, b;
                makeArray(a, ta, {6, 6});
                // With scale 2 and zero -6, the value 5 gives (5 + 6) / 2 = 5.5, which is stored
                // as 5 and reads back as 5 * 2 - 6 = 4. Integer operands therefore count as 4 and
                // the unscaled real ones as 5, which the next line follows.
                makeArray(b, tb, {5, 5}, tb > 0 ? 2.0 : 1.0, tb > 0 ? -6.0 : 0.0);
                const double v = tb > 0 ? 4.0 : 5.0;
                ASSERT_TRUE(op.f(a, b));
                const double want = op.ref(6, v);
                // The result type decides the precision of the comparison: 6 / 5 has no exact
                // binary form, so an R4 result must match the rounded float, while an R8 result
                // must match the double.
                if (a.getType() == Fits::R4) {
                    EXPECT_EQ(a.r4data[1], float(want)) << ta << op.name << tb;
                } else {
                    EXPECT_EQ(a.valueAt(1), want) << ta << op.name << tb;
                }
            }
            // A real this with a C16 other.
            Fits a, c;
            makeArray(a, ta, {6});
            makeComplex(c, {{4, 2}});
            ASSERT_TRUE(op.f(a, c));
            ASSERT_EQ(a.getType(), Fits::C16);
            // The real left operand counts as 6 + 0i. One of the four conditions below applies for
            // each operator; the division gives 6 / (4 + 2i) = 1.2 - 0.6i.
            gsl_complex want = gsl_complex_rect(6, 0);
            const gsl_complex w = gsl_complex_rect(4, 2);
            if (op.name[0] == '+') want = gsl_complex_add(want, w);
            if (op.name[0] == '-') want = gsl_complex_sub(want, w);
            if (op.name[0] == '*') want = gsl_complex_mul(want, w);
            if (op.name[0] == '/') want = gsl_complex_div(want, w);
            EXPECT_EQ(re(a, 0), GSL_REAL(want)) << op.name;
            EXPECT_EQ(im(a, 0), GSL_IMAG(want)) << op.name;
        }
    }
}

TEST(FitsArithArrays, ComplexWithReal) {
    struct Case {
        const char *name;
        std::function<bool(Fits &, const Fits &)> f;
        double re, im;
    };
    // The element is 1 + 2i and the real operand 3. Sum and difference change the real part only,
    // while product and quotient act on both parts.
    const std::vector<Case> cases = {
        {"*", [](Fits &a, const Fits &b) { return a *= b; }, 3, 6},
        {"+", [](Fits &a, const Fits &b) { return a += b; }, 4, 2},
        {"-", [](Fits &a, const Fits &b) { return a -= b; }, -2, 2},
        {"/", [](Fits &a, const Fits &b) { return a /= b; }, 1.0 / 3, 2.0 / 3},
    };
    for (const Case &c : cases) {
        Fits a, b;
        makeComplex(a, {{1, 2}});
        makeArray(b, Fits::R8, {3});
        EXPECT_TRUE(c.f(a, b));
        EXPECT_EQ(re(a, 0), c.re) << c.name;
        EXPECT_EQ(im(a, 0), c.im) << c.name;
    }
}

TEST(FitsArithArrays, PrecisionOfTheElementOperation) {
    const std::vector<float> x = randomFloats(257, 3), y = randomFloats(257, 4);
    const txint64 n = static_cast<txint64>(x.size());
    {
        SCOPED_TRACE("R4 with R4 in single precision");
        Fits a, b;
        ASSERT_TRUE(a.create(n, 1, Fits::R4));
        ASSERT_TRUE(b.create(n, 1, Fits::R4));
        std::memcpy(a.r4data, x.data(), x.size() * 4);
        std::memcpy(b.r4data, y.data(), y.size() * 4);
        EXPECT_TRUE(a /= b);
        for (txint64 i = 0; i < n; ++i) ASSERT_EQ(bitsOf(a.r4data[i]), bitsOf(x[i] / y[i]));
    }
    {
        SCOPED_TRACE("R4 with scaled I4: R8, the stored value scaled in double");
        Fits a, b;
        ASSERT_TRUE(a.create(n, 1, Fits::R4));
        ASSERT_TRUE(b.create(n, 1, Fits::I4));
        // The scaling is set directly on the array, so the integers written below are the stored
        // ones and do not pass through a conversion.
        b.bscale = 0.1;
        b.bzero = 3.3;
        std::memcpy(a.r4data, x.data(), x.size() * 4);
        // 16777217 is 2^24 + 1, the first positive integer that a float cannot hold. A path
        // through single precision would lose the last digit and fail the exact comparison.
        for (txint64 i = 0; i < n; ++i) b.i4data[i] = 16777217 + 3 * static_cast<int32_t>(i);
        EXPECT_TRUE(a *= b);
        ASSERT_EQ(a.bitpix, Fits::R8);
        for (txint64 i = 0; i < n; ++i) {
            const double v = double(b.i4data[i]) * 0.1 + 3.3;
            ASSERT_EQ(a.r8data[i], double(x[i]) * v) << i;
        }
    }
    {
        SCOPED_TRACE("R8 with R4 in double");
        Fits a, b;
        ASSERT_TRUE(a.create(n, 1, Fits::R8));
        ASSERT_TRUE(b.create(n, 1, Fits::R4));
        // Dividing by 7 in double gives values with more digits than a float can carry, so any
        // rounding of the left operand to single precision would be seen.
        for (txint64 i = 0; i < n; ++i) a.r8data[i] = x[i] / 7.0;
        std::memcpy(b.r4data, y.data(), y.size() * 4);
        EXPECT_TRUE(a -= b);
        for (txint64 i = 0; i < n; ++i) ASSERT_EQ(a.r8data[i], x[i] / 7.0 - double(y[i]));
    }
    {
        SCOPED_TRACE("C16 / C16 through GSL's division");
        Fits a, b;
        ASSERT_TRUE(a.create(n, 1, Fits::C16));
        ASSERT_TRUE(b.create(n, 1, Fits::C16));
        for (txint64 i = 0; i < n; ++i) {
            a.r8data[2 * i] = x[i];
            a.r8data[2 * i + 1] = y[i];
            // The divisor's parts reach about 1e303, so the sum of their squares would overflow,
            // although the quotient itself, of magnitude about 1e-300, is an ordinary double. The
            // textbook formula fails here, and the check for finite results depends on these
            // sizes.
            b.r8data[2 * i] = y[i] * 1e300;
            b.r8data[2 * i + 1] = x[i] * 1e300;
        }
        EXPECT_TRUE(a /= b);
        for (txint64 i = 0; i < n; ++i) {
            const gsl_complex want = gsl_complex_div(gsl_complex_rect(x[i], y[i]),
                                                     gsl_complex_rect(y[i] * 1e300, x[i] * 1e300));
            ASSERT_EQ(re(a, i), GSL_REAL(want));
            ASSERT_EQ(im(a, i), GSL_IMAG(want));
            ASSERT_TRUE(std::isfinite(re(a, i)));
        }
    }
}

TEST(FitsArithArrays, ScaledIntegersAndDivisionByZero) {
    Fits a, b;
    // Stored as 5, 10, 15, since (11 - 1) / 2 = 5. The expected sums 12, 23, 34 use the scaled
    // values; adding the stored integers would give 6, 12, 18.
    makeArray(a, Fits::I2, {11, 21, 31}, 2, 1);
    makeArray(b, Fits::I2, {1, 2, 3});
    EXPECT_TRUE(a += b);
    EXPECT_EQ(a.getType(), Fits::R4);
    EXPECT_EQ(a.r4data[0], 12.0f);
    EXPECT_EQ(a.r4data[1], 23.0f);
    EXPECT_EQ(a.r4data[2], 34.0f);

    Fits r, z;
    makeArray(r, Fits::R8, {1, 0, -1});
    makeArray(z, Fits::R8, {0, 0, 0});
    // The same three IEEE results as for division by the number 0, here with the zeros coming from
    // an array.
    EXPECT_TRUE(r /= z);
    EXPECT_EQ(r.r8data[0], kInf);
    EXPECT_TRUE(std::isnan(r.r8data[1]));
    EXPECT_EQ(r.r8data[2], -kInf);
}

TEST(FitsArithArrays, SameObjectOnBothSides) {
    struct Case {
        const char *name;
        std::function<bool(Fits &)> f;
        double expected[3];
    };
    const std::vector<Case> cases = {
        {"a += a", [](Fits &a) { return a += a; }, {22, 42, 62}},
        {"a -= a", [](Fits &a) { return a -= a; }, {0, 0, 0}},
        {"a *= a", [](Fits &a) { return a *= a; }, {121, 441, 961}},
        {"a /= a", [](Fits &a) { return a /= a; }, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        Fits a;
        // Scaled integers make this case hard: the left operand is converted to R4, and as both
        // sides are one object, the right operand changes with it. Each element must still be
        // combined with its own original value, as in 11 + 11 = 22.
        makeArray(a, Fits::I2, {11, 21, 31}, 2, 1);
        EXPECT_TRUE(c.f(a)) << c.name;
        EXPECT_EQ(a.getType(), Fits::R4);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a.r4data[i], c.expected[i]) << c.name;
    }
}

TEST(FitsArithArrays, EmptyOverlapCombinesNothing) {
    CapturedConsole console;
    {
        Fits e, r;
        ASSERT_TRUE(e.create(0, 0, Fits::I4));
        makeArray(r, Fits::R8, {1, 2, 3});
        // No element is combined, yet the call succeeds and the type still follows the rule for
        // the pair, so the empty I4 array becomes an empty R8 one.
        EXPECT_TRUE(e += r);
        EXPECT_EQ(e.elementCount, 0);
        EXPECT_EQ(e.getType(), Fits::R8);
        // With the empty array on the right there is again no overlap, and the elements on the
        // left keep their values.
        EXPECT_TRUE(r -= e);
        EXPECT_EQ(r.getType(), Fits::R8);
        EXPECT_EQ(r.r8data[0], 1.0);
        EXPECT_EQ(r.r8data[1], 2.0);
        EXPECT_EQ(r.r8data[2], 3.0);
    }
    {
        // An image minus an empty one-axis array: the extra-axis rule with
        // nothing in other.
        Fits g, e;
        makeArray(g, Fits::R4, {1, 2});
        ASSERT_TRUE(e.create(0, 0, Fits::R4));
        e.naxis[0] = 0;
        EXPECT_TRUE(g *= e);
        EXPECT_EQ(g.r4data[1], 2.0f);
    }
    // The capture began before both blocks, so this covers each of the calls above: an empty
    // operand is not reported as a problem.
    EXPECT_TRUE(console.texts().isEmpty());
}
