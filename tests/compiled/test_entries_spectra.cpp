// The entry points of the spectrum correlations, long slits and cuts: they
// give what the operations give, refuse argument types outside their
// masks, and return a failed operation's result without throwing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "Fits.h"
#include "builtinRegistry.h"
#include "crossCorrelation.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "longslit.h"
#include "temporaries.h"

namespace {

// Compares spectrum and slit entry points with direct calls of the operations they wrap, on small
// synthetic data, and requires bit-identical arrays. The test's own Fits objects are lent to the
// entry points through a thin wrapper, while one result object is refilled by each direct call
// before the entry point's result is compared with it. Functions must be registered before the
// first call, which the suite's setup does if the registry is still empty.
class SpectrumEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
    }
};

// The value only points at the caller's array, with no copy made, so f must outlive it and every
// result that may refer to it.
davaveType arrayValue(Fits &f) {
    davaveType v;
    v.type = typeFits;
    v.fvalue = &f;
    return v;
}

// Compares raw bytes: 0.0 and -0.0 count as different and equal NaN patterns as equal. Type and
// element count are tested first, which keeps memcmp within both buffers; axis lengths are not
// compared.
bool sameData(const Fits &a, const Fits &b) {
    return a.bitpix == b.bitpix && a.elementCount == b.elementCount &&
           std::memcmp(a.dataBuffer, b.dataBuffer,
                       static_cast<size_t>(a.elementCount) * a.bytesPerPixel) == 0;
}

TEST_F(SpectrumEntries, SameAsTheOperations) {
    // A sloped spectrum with two lines and noise, so that the continuum
    // keeps points.
    Fits s, cube, image;
    ASSERT_TRUE(s.create(60, 1, Fits::R8));
    ASSERT_TRUE(cube.create(4, 3, 60, Fits::R4));
    ASSERT_TRUE(image.create(12, 9, Fits::R4));
    // The fixed seed gives the same noise on each run.
    std::mt19937 gen(4);
    std::normal_distribution<double> noise(0.0, 0.02);
    for (int k = 0; k < 60; ++k) {
        // Before noise, the line centre at k = 20 is 1.0 + 0.2 - 0.3 = 0.9, against 1.2 for the
        // slope alone.
        const double v = 1.0 + 0.01 * k - 0.3 * std::exp(-0.5 * (k - 20) * (k - 20) / 2.0) -
                         0.3 * std::exp(-0.5 * (k - 40) * (k - 40) / 2.0) + noise(gen);
        s.r8data[k] = v;
        // Each plane holds 4 x 3 = 12 pixels, so pixel p of plane k is at p + 12 k. Pixel p
        // carries the spectrum scaled by 1 + p.
        for (int p = 0; p < 12; ++p) cube.r4data[p + 12 * k] = static_cast<float>(v * (1 + p));
    }
    for (txint64 i = 0; i < image.elementCount; ++i) image.r4data[i] = static_cast<float>(i % 11);
    Fits want;
    // The entry point below gets no third argument and must match the operation called with 3,
    // which pins its default.
    ASSERT_TRUE(fxcor(want, s, s, 3));
    EXPECT_TRUE(sameData(*davaveFunction_fxcor(arrayValue(s), arrayValue(s)).fvalue, want));
    ASSERT_TRUE(correlmap(want, cube, s));
    EXPECT_TRUE(sameData(*davaveFunction_correlmap(arrayValue(cube), arrayValue(s)).fvalue, want));
    ASSERT_TRUE(longslit(want, cube, 2, 2, 30.0, 2));
    EXPECT_TRUE(sameData(*davaveFunction_longslit(arrayValue(cube), davaveType(2), davaveType(2),
                                                  davaveType(30), davaveType(2))
                              .fvalue,
                         want));
    ASSERT_TRUE(twodcut(want, image, 6, 5, 90.0, 3));
    EXPECT_TRUE(sameData(*davaveFunction_twodcut(arrayValue(image), davaveType(6), davaveType(5),
                                                 davaveType(90.0), davaveType(3))
                              .fvalue,
                         want));
    // A failed cut comes back as the empty result.
    davaveType failed;
    EXPECT_NO_THROW(failed = davaveFunction_twodcut(arrayValue(image), davaveType(12), davaveType(5),
                                                    davaveType(0.0), davaveType(3)));
    ASSERT_EQ(failed.type, typeFits);
    EXPECT_TRUE(failed.fvalue != nullptr);
}

TEST_F(SpectrumEntries, RefusesTypesOutsideTheMasks) {
    Fits image;
    ASSERT_TRUE(image.create(12, 9, Fits::R4));
    // Starts empty, so a call that throws nothing fails the comparison too.
    std::string reason;
    try {
        davaveFunction_twodcut(davaveType(3), davaveType(6), davaveType(5), davaveType(0.0),
                               davaveType(3));
    } catch (const davaveTypeException &e) {
        reason = e.reason();
    }
    EXPECT_EQ(reason, "First argument is of wrong type\n");
}

} // namespace
