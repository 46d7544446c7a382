// Star positions refined at the console (centroids, maxima) and through the
// entry points, against the core operations on images written by astropy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fits.h"
#include "builtinRegistry.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "fixture_console.h"
#include "temporaries.h"

namespace {

using Lines = std::vector<std::string>;

// img.fits: 40 x 40 R4, sky 10, Gaussian stars (peak 500, fwhm 3) at the
// 1-based pixel centres (10.3, 12.6) and (28.0, 25.4), a star of 300 at
// (10, 30) with one hot pixel of 900 at (14, 34); pos.fits the R8 2 x 3
// list (11, 12), (27, 26), (10, 30).
const std::string &directory() {
    // The static runs the Python program once, on the first call, so later calls reuse the same
    // directory. numpy indexes the row first and from zero: img[33, 13] is the pixel at x = 14, y
    // = 34.
    static const std::string made = makeFixtureDirectory("zz_stars", R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
y, x = np.mgrid[1:41, 1:41].astype(float)
g = lambda x0, y0, a: a * np.exp(-4 * np.log(2) * ((x - x0) ** 2 + (y - y0) ** 2) / 9)
img = 10 + g(10.3, 12.6, 500) + g(28.0, 25.4, 500) + g(10, 30, 300)
img[33, 13] = 900
fits.PrimaryHDU(img.astype(np.float32)).writeto(d + '/img.fits')
fits.PrimaryHDU(np.array([[11.0, 12], [27, 26], [10, 30]])).writeto(d + '/pos.fits')
)");
    return made;
}

// A failed read is recorded but does not end the test, since gtest's ASSERT macros need a function
// returning void; the caller still gets a Fits.
Fits readFixture(const char *name) {
    Fits f;
    EXPECT_TRUE(f.ReadFits((directory() + "/" + name).c_str()));
    return f;
}

TEST(StarPositions, CentroidsEqualTheCoreOperation) {
    const Lines out = fixtureConsole(directory(), "", R"(img = readfits("@/img.fits")
pos = readfits("@/pos.fits")
c = centroids(img, pos, 3)
writefits "@/c.fits", c
)");
    // The message is evaluated only when the check fails, so out[0] is not read from an empty
    // vector.
    EXPECT_TRUE(out.empty()) << out[0];
    const Fits img = readFixture("img.fits"), pos = readFixture("pos.fits"), c = readFixture("c.fits");
    Fits want;
    ASSERT_TRUE(centroids(img, want, pos, 3));
    ASSERT_EQ(c.elementCount, want.elementCount);
    for (txint64 i = 0; i < c.elementCount; ++i) EXPECT_EQ(c.valueAt(i), want.valueAt(i)) << i;
    // Values lie as x, y for each star. The guess (11, 12) is 0.7 and 0.6 away from (10.3, 12.6),
    // so a list returned unrefined would miss the tolerance of 0.2.
    EXPECT_NEAR(c.valueAt(0), 10.3, 0.2);
    EXPECT_NEAR(c.valueAt(1), 12.6, 0.2);
}

// The hot pixel (14, 34) is 4 away from the third guess (10, 30) along each axis, inside a box
// reaching 5, but its distance is sqrt(32), about 5.66, outside a circle of radius 5. Both
// switches together give a result with naxis 0.
TEST(StarPositions, MaximaBoxTakesTheCornerCircleDoesNot) {
    const Lines out = fixtureConsole(directory(), "", R"(img = readfits("@/img.fits")
pos = readfits("@/pos.fits")
b = maxima(img, pos, 5, /box)
c = maxima(img, pos, 5, /circle)
d = maxima(img, pos, 5)
print b[1, 3]
print b[2, 3]
print c[1, 3]
print c[2, 3]
print d[1, 3]
print c[1, 1]
print c[2, 1]
e = maxima(img, pos, 5, /box, /circle)
print naxis(e)
)");
    EXPECT_EQ(out, (Lines{"    14", "    34", "    10", "    30", "    10", "    10", "    13", "0"}));
}

class StarEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void TearDown() override { collectTemporaries(); }
    // Wraps a copy of f in a temporary, so the entry points work on their own data and the
    // original stays usable as the reference.
    static davaveType value(const Fits &f) {
        davaveType v;
        v.type = typeFits;
        v.fvalue = newTempFits();
        EXPECT_TRUE(v.fvalue->copy(f));
        return v;
    }
};

TEST_F(StarEntries, CentroidsAndMaxima) {
    const Fits img = readFixture("img.fits"), pos = readFixture("pos.fits");
    Fits want;
    ASSERT_TRUE(centroids(img, want, pos, 3));
    davaveType c = davaveFunction_centroids(value(img), value(pos), davaveType(3));
    ASSERT_EQ(c.fvalue->elementCount, want.elementCount);
    for (txint64 i = 0; i < want.elementCount; ++i) EXPECT_EQ(c.fvalue->valueAt(i), want.valueAt(i));

    davaveType p = value(pos);
    davaveType box = davaveFunction_maxima(value(img), p, davaveType(5), "box");
    EXPECT_NE(box.fvalue, p.fvalue);
    // Indices 4 and 5 are x and y of the third star: 2 * (3 - 1) = 4.
    EXPECT_EQ(box.fvalue->valueAt(4), 14.0);
    EXPECT_EQ(box.fvalue->valueAt(5), 34.0);
    davaveType circle = davaveFunction_maxima(value(img), p, davaveType(5));
    EXPECT_EQ(circle.fvalue->valueAt(4), 10.0);
    EXPECT_EQ(circle.fvalue->valueAt(5), 30.0);
    // An option that is neither box nor circle gives the positions back unrefined.
    davaveType other = davaveFunction_maxima(value(img), p, davaveType(5), "square");
    for (txint64 i = 0; i < 6; ++i) EXPECT_EQ(other.fvalue->valueAt(i), pos.valueAt(i));
    EXPECT_EQ(p.fvalue->valueAt(0), 11.0); // the caller's list is left alone
}

} // namespace
