// The deconvolution entry points work on the caller's array in place, take
// the built-in's defaults, refuse the shapes their members refuse, and CLEAN
// fills the residual result argument.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Fits.h"
#include "builtinRegistry.h"
#include "console_sink.h"
#include "davaveType.h"
#include "entriesImageInPlace.h"
#include "entryPoints.h"
#include "entry_values.h"

namespace {

using DeconvolveEntries = EntryPointTest;


void blob(Fits &f, int n, double cx, double cy, double w) {
    f.create(n, n, Fits::R4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            f.r4data[y * n + x] = static_cast<float>(std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / w) + 0.01);
}


TEST_F(DeconvolveEntries, InPlaceWithTheBuiltinDefaults) {
    CapturedConsole console;
    Fits m, b, expect;
    blob(b, 32, 16, 16, 4);
    // wien: quick_wien with 1.0; a complex factor counts as 0.
    blob(m, 32, 10, 20, 4);
    expect.copy(m);
    ASSERT_TRUE(expect.quick_wien(b, 1.0f));
    const davaveType w = davaveFunction_wien(arrayValue(m), arrayValue(b));
    EXPECT_EQ(w.fvalue, &m);
    EXPECT_TRUE(sameData(m, expect));
    // lucy: threshold 3e-6 when not given.
    blob(m, 32, 10, 20, 4);
    expect.copy(m);
    ASSERT_TRUE(expect.lucy(b, 4, 3e-6));
    davaveFunction_lucy(arrayValue(m), arrayValue(b), davaveType(4));
    EXPECT_TRUE(sameData(m, expect));
    blob(m, 32, 10, 20, 4);
    expect.copy(m);
    ASSERT_TRUE(expect.lucy(b, 2, 0.5));
    davaveFunction_lucy(arrayValue(m), arrayValue(b), davaveType(2), davaveType(0.5));
    EXPECT_TRUE(sameData(m, expect));
    // maxentropy: the mask argument has no effect.
    blob(m, 32, 10, 20, 4);
    expect.copy(m);
    ASSERT_TRUE(expect.maxentropy(b, 3));
    davaveFunction_maxentropy(arrayValue(m), arrayValue(b), davaveType(3), davaveType(7.0));
    EXPECT_TRUE(sameData(m, expect));
    // A failing member leaves the array and fails the call, as the
    // interpreter's does.
    Fits small;
    small.create(4, 4, Fits::R4);
    blob(m, 32, 10, 20, 4);
    expect.copy(m);
    EXPECT_THROW(davaveFunction_lucy(arrayValue(m), arrayValue(small), davaveType(2)),
                 davaveTypeException);
    EXPECT_TRUE(console.texts().contains("LUCY: Dirty map and beam do not match in size."));
}

// Shapes the members refuse fail the call with the member's reason and
// leave the caller's array, as the interpreter's calls do; so does correl of
// arrays it cannot pair.
TEST_F(DeconvolveEntries, RefusedShapesFailTheCallWithTheirReason) {
    CapturedConsole console;
    Fits line, m, psf, other, before;
    line.create(32, 1, Fits::R4);
    for (int i = 0; i < 32; ++i) line.r4data[i] = 1.0f + i;
    ASSERT_TRUE(before.copy(line));
    EXPECT_THROW(davaveFunction_wien(arrayValue(line), arrayValue(before)), davaveTypeException);
    EXPECT_TRUE(console.texts().contains("Can only wiener deconvolve 2- or 3-dimensional images."));
    EXPECT_TRUE(sameData(line, before));
    blob(m, 32, 10, 20, 4);
    blob(psf, 9, 4, 4, 2);
    ASSERT_TRUE(before.copy(m));
    EXPECT_THROW(davaveFunction_maxentropy(arrayValue(m), arrayValue(psf), davaveType(2)), davaveTypeException);
    EXPECT_TRUE(console.texts().contains("The two images do not match."));
    EXPECT_TRUE(sameData(m, before));
    davaveType sub(0);
    EXPECT_THROW(davaveFunction_clean(arrayValue(m), arrayValue(psf), davaveType(2), davaveType(1.0), sub),
                 davaveTypeException);
    EXPECT_THROW(davaveFunction_clean(arrayValue(m), arrayValue(psf), davaveType(2), davaveType(1.0)),
                 davaveTypeException);
    EXPECT_TRUE(console.texts().contains("clean: "));
    EXPECT_TRUE(sameData(m, before));
    other.create(50, 1, Fits::R4);
    EXPECT_THROW(davaveFunction_correl(arrayValue(m), arrayValue(other)), davaveTypeException);
    EXPECT_TRUE(console.texts().contains("The two arrays do not match in size."));
    EXPECT_THROW(davaveFunction_correl(arrayValue(m), arrayValue(other), "real"), davaveTypeException);
    EXPECT_TRUE(console.texts().contains("The two arrays do not have the same number of elements."));
    EXPECT_TRUE(sameData(m, before));
}

TEST_F(DeconvolveEntries, CleanLeavesTheResidualInTheResultArgument) {
    CapturedConsole console;
    Fits m, p;
    m.create(16, 16, Fits::R4);
    p.create(16, 16, Fits::R4);
    m.r4data[3 * 16 + 4] = 6.0f;
    m.r4data[10 * 16 + 12] = 2.0f;
    p.r4data[8 * 16 + 8] = 1.0f;
    davaveType sub(0);
    const davaveType c = davaveFunction_clean(arrayValue(m), arrayValue(p), davaveType(1), davaveType(1.0), sub);
    EXPECT_EQ(c.fvalue, &m);
    EXPECT_FLOAT_EQ(m.r4data[3 * 16 + 4], 6.0f);
    EXPECT_FLOAT_EQ(m.r4data[10 * 16 + 12], 0.0f);
    ASSERT_EQ(sub.type, typeFits);
    ASSERT_NE(sub.fvalue, nullptr);
    EXPECT_FLOAT_EQ(sub.fvalue->r4data[3 * 16 + 4], 0.0f);
    EXPECT_FLOAT_EQ(sub.fvalue->r4data[10 * 16 + 12], 2.0f);
    EXPECT_TRUE(console.texts().contains("clean: niter =     1: max = 6.000000 at [5,4]"));
}

} // namespace
