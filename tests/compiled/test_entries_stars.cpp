// The star entry points of the compiled-code library: the three forms of
// find and photometry's zero points and refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Fits.h"
#include "builtinRegistry.h"
#include "console_sink.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "temporaries.h"

namespace {

// The helpers build their inputs as temporaries, and the tests free nothing themselves: clean-up
// is left to TearDown. A value made in one test must therefore not be kept for another.
class StarEntryPoints : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void TearDown() override { collectTemporaries(); }

    // Gaussian stars (fwhm 3) on a flat sky.
    static davaveType field(const std::vector<std::vector<double>> &stars, double sky) {
        // Each star is given as x, y and peak height, with x and y counted from 1 as in the
        // positions the entry points take and return.
        davaveType v;
        v.type = typeFits;
        v.fvalue = newTempFits();
        EXPECT_TRUE(v.fvalue->create(48, 40, Fits::R4));
        // Converts the full width at half maximum to the Gaussian's sigma by dividing by 2 *
        // sqrt(2 * ln 2): 3 / 2.3548 is about 1.274 pixels.
        const double s = 3.0 / 2.354820045;
        for (int y = 1; y <= 40; ++y)
            for (int x = 1; x <= 48; ++x) {
                double value = sky;
                // Contributions add up, so overlapping stars blend. The sum is kept in double and
                // narrowed once, when it is stored.
                for (const auto &st : stars)
                    value += st[2] * std::exp(-((x - st[0]) * (x - st[0]) + (y - st[1]) * (y - st[1])) /
                                              (2 * s * s));
                // Turns one-based positions into an offset: x = 12, y = 14 is element 13 * 48 + 11
                // = 635.
                v.fvalue->r4data[(y - 1) * 48 + (x - 1)] = static_cast<float>(value);
            }
        return v;
    }
    // The first axis runs fastest, so {12, 14, 30, 25} as 2 x 2 holds the rows (12, 14) and (30,
    // 25). The list must not hold more than n1 * n2 values, as the loop is bounded by the list
    // alone.
    static davaveType array(const std::vector<double> &values, txint64 n1, txint64 n2) {
        davaveType v;
        v.type = typeFits;
        v.fvalue = newTempFits();
        EXPECT_TRUE(v.fvalue->create(n1, n2, Fits::R8));
        for (size_t i = 0; i < values.size(); ++i) v.fvalue->r8data[i] = values[i];
        return v;
    }
    // Any other type, or a missing array, gives an empty list, so the size checks in the tests
    // also catch a result of the wrong kind.
    static std::vector<double> valuesOf(const davaveType &v) {
        std::vector<double> out;
        if (v.type == typeFits && v.fvalue)
            v.fvalue->forEachValue([&](double x) { out.push_back(x); });
        return out;
    }
};

} // namespace

TEST_F(StarEntryPoints, FindForms) {
    // The centres lie between pixels on purpose: 12.3 and 25.2 are 0.3 and 0.2 from the nearest
    // whole pixel, so a position merely rounded to a pixel would miss the 0.15 tolerance.
    const davaveType img = field({{12.3, 14.6, 900}, {30.0, 25.2, 500}}, 50);
    CapturedConsole console;
    const davaveType full = davaveFunction_find(img, davaveType(30.0), davaveType(3.0),
                                                array({-1, 1}, 2, 1), array({0.2, 1}, 2, 1),
                                                txString(""));
    const QStringList texts = console.texts();
    EXPECT_TRUE(texts.join("").contains("   STAR      X        Y       FLUX      SHARP     ROUND"));
    const std::vector<double> table = valuesOf(full);
    // Two stars with five values each. Rows begin with x and y, so element 0 is the first star's x
    // and element 5 + 1 = 6 the second star's y.
    ASSERT_EQ(table.size(), 10u);
    EXPECT_NEAR(table[0], 12.3, 0.15);
    EXPECT_NEAR(table[6], 25.2, 0.15);
    // The shorter forms take the default cuts (sharplim's lower one in
    // single precision, which the table above shares within its rounding).
    EXPECT_EQ(valuesOf(davaveFunction_find(img, davaveType(30.0), davaveType(3.0),
                                           array({-1, 1}, 2, 1), txString(""))),
              table);
    EXPECT_EQ(valuesOf(davaveFunction_find(img, davaveType(30.0), davaveType(3.0), txString(""))),
              table);
    // Drops the text of the earlier calls, whose table heading would otherwise make the quiet
    // check fail.
    console.clear();
    EXPECT_EQ(valuesOf(davaveFunction_find(img, davaveType(30.0), davaveType(3.0),
                                           txString("quiet"))),
              table);
    const QString quiet = console.texts().join("");
    // The quiet option removes the printed table but keeps the summary count, and the returned
    // values stay the same.
    EXPECT_FALSE(quiet.contains("STAR")) << quiet.toStdString();
    EXPECT_TRUE(quiet.contains("2 local maxima located above threshold")) << quiet.toStdString();
}

TEST_F(StarEntryPoints, PhotometryZeroPointsAndRefusal) {
    const davaveType img = field({{12.0, 14.0, 900}, {30.0, 25.0, 500}}, 0);
    const davaveType pos = array({12, 14, 30, 25}, 2, 2);
    const davaveType mags = array({12.0, 13.0}, 2, 1);
    const std::vector<double> k =
        valuesOf(davaveFunction_photometry(img, pos, mags, davaveType(3L), davaveType(4L), "k"));
    const std::vector<double> q =
        valuesOf(davaveFunction_photometry(img, pos, mags, davaveType(3L), davaveType(4L), "q"));
    const std::vector<double> v =
        valuesOf(davaveFunction_photometry(img, pos, mags, davaveType(3L), davaveType(4L), "v"));
    // Three values per star, so the fluxes are elements 0 and 3; v[1] and v[5] below are the first
    // star's second value and the second star's third.
    ASSERT_EQ(k.size(), 6u);
    EXPECT_EQ(k, q);
    const double f0 = k[0], f1 = k[3];
    // Reference magnitudes become fluxes by 10^(3.581 - 0.4 m), and their sum is divided by the
    // sum of the measured fluxes. Magnitudes 12 and 13 give about 0.0604 + 0.0240 = 0.0844 over f0
    // + f1.
    const double scale = (std::pow(10.0, 3.581 - 0.4 * 12) + std::pow(10.0, 3.581 - 0.4 * 13)) / (f0 + f1);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[1], scale * f0, 1e-9 * scale * f0);
    // The inverse of the conversion above: a flux of 10^(3.581 - 4.8) gives back 4.8 / 0.4 = 12.
    EXPECT_NEAR(v[5], (3.581 - std::log10(scale * f1)) / 0.4, 1e-9);
    // The refusal's message and the interpreter's failure line.
    CapturedConsole console;
    // Larger magnitudes are fainter, so 21 and 22 both fall beyond the limit of 20 and no
    // reference star is left.
    EXPECT_THROW(davaveFunction_photometry(img, pos, array({21.0, 22.0}, 2, 1), davaveType(3L),
                                           davaveType(4L), "k"),
                 davaveTypeException);
    EXPECT_TRUE(console.texts().join("").contains(
        "photometry: No reference star brighter than magnitude 20 with a positive flux"));
}
