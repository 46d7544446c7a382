// Entry points that share their work with the interpreter's bodies: the
// complex parts of real arrays, the axis lengths an array does not have,
// boxcar's options in either position, and logarithms of negative numbers
// to a real base. Numbers checked against Python's cmath.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <cmath>
#include <string>
#include <vector>

#include "entryPoints.h"
#include "entry_values.h"

using namespace entryvalues;

namespace {

// Checks entry points on inputs where the result's type or shape is easily got wrong: real arrays
// asked for complex parts, axes that do not exist, options given in either position and logarithms
// of negative numbers. Functions are called directly and their returned values inspected; only
// boxcar is also tried as a procedure, against the function's result. Expected numbers are
// compared exactly, without a tolerance. Temporaries are collected after each test, so results are
// valid only within it.
class SharedBodies : public EntryPointTest {
protected:
    static void SetUpTestSuite() {
        EntryPointTest::SetUpTestSuite();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void TearDown() override { collectTemporaries(); }
};

TEST_F(SharedBodies, ImagAndArgOfARealArray) {
    const double pi = 3.141592653589793;
    for (int type : {Fits::R4, Fits::I2, Fits::R8}) {
        SCOPED_TRACE(type);
        davaveType x = array({2, -3, 0, 5}, 1, type);
        const davaveType im = davaveFunction_imag(x);
        ASSERT_EQ(im.type, typeFits);
        // The array object stays the same while its element type becomes 64-bit real, so a pointer
        // to the old data buffer should not be kept across the call.
        EXPECT_EQ(im.fvalue, x.fvalue) << "the argument's array is changed in place";
        EXPECT_EQ(im.fvalue->bitpix, Fits::R8);
        EXPECT_EQ(valuesOf(im), (std::vector<double>{0, 0, 0, 0}));
        // A new array is needed because imag has just overwritten x with zeros.
        davaveType y = array({2, -3, 0, 5}, 1, type);
        const davaveType phase = davaveFunction_arg(y);
        ASSERT_EQ(phase.type, typeFits);
        EXPECT_EQ(phase.fvalue->bitpix, Fits::R8);
        // The phase of a real number is 0, or pi when it is negative; zero counts as 0.
        EXPECT_EQ(valuesOf(phase), (std::vector<double>{0, pi, 0, 0}));
    }
    // A complex array keeps its own parts.
    davaveType z = array({1, 2}, 1);
    ASSERT_TRUE(z.fvalue->setType(Fits::C16));
    // As C16 the data are pairs of doubles, real part first, so index 1 is the imaginary part of
    // the first element. Its phase is atan2(-1, 1) = -pi / 4.
    z.fvalue->r8data[1] = -1.0; // (1, -1), (2, 0)
    const davaveType phase = davaveFunction_arg(z);
    EXPECT_EQ(valuesOf(phase), (std::vector<double>{-pi / 4, 0}));
}

TEST_F(SharedBodies, AxisLengthsOfAxesAnArrayLacks) {
    const davaveType line = array({1, 2, 3, 4, 5, 6}), image = array({1, 2, 3, 4, 5, 6}, 2);
    struct Case {
        const char *what;
        davaveType value;
        // A missing axis has length 0, not 1, and a plain number has no axes at all; the result is
        // a whole number in each case.
        int expected;
    } cases[] = {
        {"naxis of a line", davaveFunction_naxis(line), 1},
        {"naxis1 of a line", davaveFunction_naxis1(line), 6},
        {"naxis2 of a line", davaveFunction_naxis2(line), 0},
        {"naxis3 of a line", davaveFunction_naxis3(line), 0},
        {"naxis2 of an image", davaveFunction_naxis2(image), 2},
        {"naxis3 of an image", davaveFunction_naxis3(image), 0},
        {"naxis2 of a number", davaveFunction_naxis2(davaveType(3)), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.value.type, typeCon) << c.what;
        EXPECT_EQ(c.value.lvalue, c.expected) << c.what;
    }
}

TEST_F(SharedBodies, BoxcarReadsEachOptionInEitherPlace) {
    // A 4 x 3 image whose rows differ: along x the box changes values, along
    // y it changes them otherwise.
    const std::vector<double> v = {0.5, 1, 2.5, 4, 3, 2, 1.25, 7, 6, 5.5, 8, 9};
    // The array is built anew on every call, so no result depends on an earlier filtering.
    auto filtered = [&](const char *o1, const char *o2) {
        return valuesOf(davaveFunction_boxcar(array(v, 3), davaveType(1), o1, o2));
    };
    const std::vector<double> alongX = filtered("", "x"), alongY = filtered("", "y"),
                              medianX = filtered("median", "x");
    EXPECT_NE(alongX, alongY);
    // Without an axis option the box covers both axes, so the result must differ from the one
    // along x; otherwise an ignored option would go unnoticed.
    EXPECT_NE(alongX, filtered("", ""));
    EXPECT_EQ(filtered("x", ""), alongX);
    EXPECT_EQ(filtered("y", ""), alongY);
    EXPECT_EQ(filtered("x", "median"), medianX);
    EXPECT_EQ(filtered("median", ""), filtered("", "median"));
    // The procedure reads them alike.
    davaveType p = array(v, 3);
    davaveProcedure_boxcar(p, davaveType(1), "y");
    EXPECT_EQ(valuesOf(p), alongY);
}

TEST_F(SharedBodies, LogarithmsOfNegativeNumbersToARealBase) {
    struct Case {
        const char *what;
        davaveType value;
        double re, im;
    } cases[] = {
        {"log(-10)", davaveFunction_log(davaveType(-10)), 1.0, 1.3643763538418412},
        {"log(-2.5)", davaveFunction_log(davaveType(-2.5)), 0.3979400086720376, 1.3643763538418412},
        {"log(-8, 2)", davaveFunction_log(davaveType(-8), davaveType(2)), 3.0, 4.532360141827194},
        {"log(-10 + 0i)", davaveFunction_log(complexNumber(-10, 0)), 1.0, 1.3643763538418412},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(c.value.type, typeCom) << c.what;
        // The real part is the logarithm of the magnitude and the imaginary part is pi / ln(base):
        // log2(8) = 3 with pi / ln 2 = 4.532..., and pi / ln 10 = 1.364... for base 10.
        EXPECT_EQ(c.value.cvalue->real(), c.re) << c.what;
        EXPECT_EQ(c.value.cvalue->imag(), c.im) << c.what;
    }
}

} // namespace
