// The fit entry points of the compiled-code library, called as generated
// code calls them, and their agreement with the built-ins of the same names.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Fits.h"
#include "builtinRegistry.h"
#include "console_runner.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "temporaries.h"

namespace {

// Calls the compiled-code fit functions directly and checks their coefficients, chi-square, result
// shapes and refusal texts. Inputs go through array() into temporary Fits objects, results come
// back through valuesOf() as plain doubles, and thrown() turns a refusal into its text. The last
// test stands outside the fixture: a child console runs a script, and the FITS files it wrote must
// hold the same doubles as the entry points return. Registries are filled before the calls, and
// collectTemporaries() runs after the last use of an array.
class FitEntries : public ::testing::Test {
protected:
    // The registries outlast a test suite, so each is filled just when it is still empty.
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void TearDown() override { collectTemporaries(); }

    static davaveType array(const std::vector<double> &values) {
        davaveType v;
        v.type = typeFits;
        v.fvalue = newTempFits();
        EXPECT_TRUE(v.fvalue->create(static_cast<txint64>(values.size()), 1, Fits::R8));
        for (size_t i = 0; i < values.size(); ++i) v.fvalue->r8data[i] = values[i];
        return v;
    }
    static std::vector<double> valuesOf(const davaveType &v) {
        std::vector<double> out;
        // A result that is no array gives an empty vector, so a size check fails instead of a null
        // pointer being followed.
        if (v.type == typeFits && v.fvalue)
            v.fvalue->forEachValue([&](double x) { out.push_back(x); });
        return out;
    }
    static std::string thrown(const std::function<void()> &call) {
        // An empty string means the call returned; exceptions of another type pass through and
        // fail the test.
        try {
            call();
        } catch (const davaveTypeException &e) {
            return e.reason();
        }
        return "";
    }
};

// The array a console script wrote with writefits to `file`.
std::vector<double> writtenByConsole(const std::string &script, const std::string &file) {
    // With DAVAVE unset and HOME pointing elsewhere, the child does not pick up the caller's own
    // setup through them.
    runConsole(script, "env -u DAVAVE HOME=/nonexistent");
    Fits f;
    std::vector<double> out;
    // An unreadable file gives an empty vector, which then fails the comparison with the fitted
    // values.
    if (!f.ReadFits(file.c_str())) return out;
    f.forEachValue([&](double x) { out.push_back(x); });
    return out;
}

} // namespace

TEST_F(FitEntries, PolyfitCountsFromZero) {
    // Starts as the integer 7, so the checks below show that the call replaced both type and
    // value.
    davaveType chisq(7);
    // Positions count 0, 1, 2, so 1, 3, 5 is 1 + 2x; counting from 1 would give a constant term of
    // -1.
    const davaveType r = davaveFunction_polyfit(array({1, 3, 5}), davaveType(1), chisq);
    ASSERT_EQ(r.type, typeFits);
    ASSERT_EQ(r.fvalue->naxis[1], 2);
    ASSERT_EQ(r.fvalue->naxis[2], 2);
    EXPECT_NEAR(r.fvalue->r8data[0], 1.0, 1e-12);
    EXPECT_NEAR(r.fvalue->r8data[1], 2.0, 1e-12);
    EXPECT_EQ(chisq.type, typeDbl);
    EXPECT_LT(chisq.dvalue, 1e-20);
    EXPECT_EQ(valuesOf(davaveFunction_polyfit(array({1, 3, 5}), davaveType(1))), valuesOf(r));
    EXPECT_EQ(thrown([&] { davaveFunction_polyfit(array({1, 3, 5}), davaveType(-1)); }),
              "polyfit: degree must be 0 or more");
    // An integer and a real error give the same fit.
    const davaveType x = array({0, 1, 2, 3, 4}), y = array({1, 2.5, 2.9, 4.2, 5.1});
    EXPECT_EQ(valuesOf(davaveFunction_polyfitxyerr(x, y, davaveType(1), davaveType(2))),
              valuesOf(davaveFunction_polyfitxyerr(x, y, davaveType(1), davaveType(2.0))));
}

TEST_F(FitEntries, SurfaceFitsCheckTheirImages) {
    davaveType image;
    image.type = typeFits;
    image.fvalue = newTempFits();
    ASSERT_TRUE(image.fvalue->create(4, 3, Fits::R8));
    // Pixel positions count from 1 here: i = 5 is x = 2, y = 2 and holds 2 + 2 - 1 = 3.
    for (int i = 0; i < 12; ++i) image.fvalue->r8data[i] = 2 + (i % 4 + 1) - 0.5 * (i / 4 + 1);
    davaveType degree(1), chisq;
    const davaveType r = davaveFunction_polyfit2d(image, degree, chisq);
    ASSERT_EQ(valuesOf(r).size(), 6u);
    EXPECT_NEAR(r.fvalue->r8data[0], 2.0, 1e-12);
    EXPECT_NEAR(r.fvalue->r8data[1], 1.0, 1e-12);
    EXPECT_NEAR(r.fvalue->r8data[2], -0.5, 1e-12);
    EXPECT_EQ(chisq.type, typeDbl);
    // Three values in one row are no image, and four errors cannot match the 12 pixels.
    davaveType vector = array({1, 2, 3}), small = array({1, 1, 1, 1});
    EXPECT_EQ(thrown([&] { davaveFunction_polyfit2d(vector, degree, chisq); }),
              "ERROR: Data must be two dimensional!");
    EXPECT_EQ(thrown([&] { davaveFunction_polyfit2derr(image, degree, small, chisq); }),
              "ERROR: Data and errors don't have the same size!");
}

TEST_F(FitEntries, ModelFitsCopyTheEstimate) {
    std::vector<double> xs, ys;
    for (int i = 0; i < 60; ++i) {
        xs.push_back(i * 0.5);
        // Offset 0.5, height 3, centre 13.7 and full width 3 at half height: 1.5 from the centre
        // the exponent is -0.693, which halves the peak.
        ys.push_back(0.5 + 3 * std::exp(-2.772588722239781 * (i * 0.5 - 13.7) * (i * 0.5 - 13.7) / 9) +
                     0.01 * std::sin(i));
    }
    const davaveType x = array(xs), y = array(ys), e = array(std::vector<double>(xs.size(), 0.1));
    const davaveType estimate = array({0.4, 2.5, 13, 2.5});
    davaveType chisq;
    const davaveType r = davaveFunction_gaussfit(x, y, e, estimate, chisq);
    // A const davaveType does not protect the array behind its pointer, so the values themselves
    // are compared.
    EXPECT_EQ(valuesOf(estimate), (std::vector<double>{0.4, 2.5, 13, 2.5}));
    ASSERT_EQ(valuesOf(r).size(), 8u);
    EXPECT_NEAR(r.fvalue->r8data[2], 13.7, 1e-2);
    EXPECT_EQ(chisq.type, typeDbl);
    EXPECT_EQ(valuesOf(davaveFunction_gaussfit(x, y, e, estimate)), valuesOf(r));
    EXPECT_EQ(thrown([&] { davaveFunction_sinfit(x, y, e, array({1, 2, 3, 4})); }),
              "sinfit: estimate must have 2 or 3 elements");
    EXPECT_EQ(valuesOf(davaveFunction_sinfit(x, y, e, array({1, 0.5}))).size(), 4u);
}

TEST(FitEntriesConsole, BuiltinsGiveTheEntryPointArrays) {
    // mkdtemp overwrites the six trailing X in place, so it needs this writable buffer.
    std::string dirText = zz::testPath("zzfitentryXXXXXX");
    char *dir = &dirText[0];
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    const std::vector<double> poly =
        writtenByConsole("p = polyfit([1, 3, 5, 6, 11], 2)\nwritefits \"" + d + "/p.fits\", p\n",
                         d + "/p.fits");
    const std::vector<double> gauss = writtenByConsole(
        "x = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]\ny = [1, 1.1, 1.6, 3.2, 4.9, 4.1, 2.2, 1.3, 1, 1]\n"
        "e = x * 0 + 0.1\ng = gaussfit(x, y, e, [1, 3, 4.5, 2])\nwritefits \"" + d + "/g.fits\", g\n",
        d + "/g.fits");
    // Both arrays are already in memory, so the files can go before the comparisons.
    std::system(("rm -rf " + d).c_str());
    if (functionRegistry.empty()) registerFunctions();
    if (procedureRegistry.empty()) registerProcedures();
    auto arrayOf = [](const std::vector<double> &v) {
        davaveType a;
        a.type = typeFits;
        a.fvalue = newTempFits();
        a.fvalue->create(static_cast<txint64>(v.size()), 1, Fits::R8);
        for (size_t i = 0; i < v.size(); ++i) a.fvalue->r8data[i] = v[i];
        return a;
    };
    auto valuesOf = [](const davaveType &v) {
        std::vector<double> out;
        v.fvalue->forEachValue([&](double x) { out.push_back(x); });
        return out;
    };
    // The comparison is exact, so the file has to carry the doubles without rounding.
    EXPECT_EQ(valuesOf(davaveFunction_polyfit(arrayOf({1, 3, 5, 6, 11}), davaveType(2))), poly);
    const davaveType x = arrayOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const davaveType y = arrayOf({1, 1.1, 1.6, 3.2, 4.9, 4.1, 2.2, 1.3, 1, 1});
    const davaveType e = arrayOf(std::vector<double>(10, 0.1));
    EXPECT_EQ(valuesOf(davaveFunction_gaussfit(x, y, e, arrayOf({1, 3, 4.5, 2}))), gauss);
    collectTemporaries();
}
