// The cube entry points: the one-argument forms take all planes, integer
// and real reject values agree, a string array averages its files and a
// one-plane cube's extreme is its copy; the correlations, slits and cuts
// give what their operations give.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "Fits.h"
#include "builtinRegistry.h"
#include "crossCorrelation.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "entry_values.h"
#include "longslit.h"
#include "temporaries.h"
#include "txStringList.h"

namespace {

using CubeEntries = EntryPointTest;

// A plane has 4 * 3 = 12 pixels, so the first pixel's values lie 12 elements apart: elements 0,
// 12, 24, 36 and 48 hold 0, 5, 3, 1 and 6 under i % 7. The sums and the maximum expected below are
// worked out from these five numbers.
TEST_F(CubeEntries, AveragesAndExtremes) {
    Fits c;
    ASSERT_TRUE(c.create(4, 3, 5, Fits::R4));
    for (txint64 i = 0; i < c.elementCount; ++i) c.r4data[i] = static_cast<float>(i % 7);
    const davaveType C = arrayValue(c);
    const davaveType all = davaveFunction_cubeavg(C);
    // An end plane of 0 stands for the last plane, so 1, 0 must give the same average as no range
    // at all.
    const davaveType range = davaveFunction_cubeavg(C, davaveType(1), davaveType(0));
    ASSERT_EQ(all.type, typeFits);
    EXPECT_TRUE(sameData(*all.fvalue, *range.fvalue));
    EXPECT_FLOAT_EQ(all.fvalue->r4data[0], (0 + 5 + 3 + 1 + 6) / 5.0f);
    // A single extra argument is the value to reject, not a plane number. Rejecting 0 drops plane
    // 1 at the first pixel, so the divisor falls from 5 to 4 and the average goes from 3 to 3.75.
    const davaveType i0 = davaveFunction_cubeavg(C, davaveType(0));
    const davaveType r0 = davaveFunction_cubeavg(C, davaveType(0.0));
    EXPECT_TRUE(sameData(*i0.fvalue, *r0.fvalue));
    EXPECT_FLOAT_EQ(i0.fvalue->r4data[0], (5 + 3 + 1 + 6) / 4.0f);
    // An image is a cube of one plane: its average is the image, as its
    // median is.
    Fits image;
    ASSERT_TRUE(image.create(4, 3, Fits::R4));
    image.r4data[5] = 7;
    const davaveType plane = davaveFunction_cubeavg(arrayValue(image));
    ASSERT_EQ(plane.type, typeFits);
    EXPECT_EQ(plane.fvalue->axisLength(1), 4);
    EXPECT_FLOAT_EQ(plane.fvalue->r4data[5], 7.0f);
    // A failed average fails the call, as the interpreter's does.
    Fits vector;
    ASSERT_TRUE(vector.create(3, 1, Fits::R4));
    EXPECT_THROW(davaveFunction_cubeavg(arrayValue(vector)), davaveTypeException);

    // With only one plane there is nothing to compare, so the minimum must hand back the same
    // pixels, the lone 17 among the zeros included.
    Fits one;
    ASSERT_TRUE(one.create(4, 3, 1, Fits::I2));
    one.i2data[5] = 17;
    const davaveType m = davaveFunction_cubeminimum(arrayValue(one));
    EXPECT_TRUE(sameData(*m.fvalue, one));
    const davaveType x = davaveFunction_cubemaximum(C);
    EXPECT_EQ(x.fvalue->r4data[0], 6.0f);
    // These results are temporaries that the caller has to release, and only after the last
    // comparison that reads them.
    for (const davaveType *t : {&all, &range, &i0, &r0, &m, &x}) freeTempFits(t->fvalue);
}

// The first pixel runs through 0, 9, 7, 5, 3, 1 over the six planes, with a median of 4. Planes 2
// to 5 leave 9, 7, 5, 3, whose median is the mean of 5 and 7, that is 6. The two calls therefore
// cannot agree by accident if the range is ignored.
TEST_F(CubeEntries, Medians) {
    Fits c;
    ASSERT_TRUE(c.create(3, 2, 6, Fits::R4));
    for (txint64 i = 0; i < c.elementCount; ++i) c.r4data[i] = static_cast<float>((i * 7) % 11);
    const davaveType C = arrayValue(c);
    // An array: planes 2 .. 5 as for its file below (they used to be
    // passed over silently, every plane taken).
    const davaveType all = davaveFunction_cubemedian(C);
    const davaveType some = davaveFunction_cubemedian(C, davaveType(2), davaveType(5));
    EXPECT_FALSE(sameData(*all.fvalue, *some.fvalue));
    EXPECT_FLOAT_EQ(some.fvalue->r4data[0], 6.0f);
    const davaveType i0 = davaveFunction_cubemedian(C, davaveType(0));
    const davaveType r0 = davaveFunction_cubemedian(C, davaveType(0.0));
    EXPECT_TRUE(sameData(*i0.fvalue, *r0.fvalue));
    // A file: planes 2 .. 5 only.
    std::string patternText = zz::testPath("zz_cube_entries_mXXXXXX");
    // mkdtemp replaces the X's in place, so it needs a writable buffer. The pointer refers into
    // patternText, which must stay alive and unchanged until the directory is removed.
    char *pattern = &patternText[0];
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string name = std::string(pattern) + "/c.fits";
    ASSERT_TRUE(c.WriteFITS(name.c_str()));
    davaveType file;
    file.type = typeFitsFile;
    txString text(name.c_str());
    // The value holds only a pointer to the name, so text has to outlive the call that opens the
    // file.
    file.ffvalue = &text;
    const davaveType planes = davaveFunction_cubemedian(file, davaveType(2), davaveType(5));
    // Pixel 1 holds planes 2 .. 5: elements 6, 12, 18, 24 -> 9, 7, 5, 3.
    EXPECT_FLOAT_EQ(planes.fvalue->r4data[0], 6.0f);
    EXPECT_TRUE(sameData(*some.fvalue, *planes.fvalue));
    for (const davaveType *t : {&all, &some, &i0, &r0, &planes}) freeTempFits(t->fvalue);
    std::system(("rm -rf " + std::string(pattern)).c_str());
}

// Three files filled with 1, 2 and 3 average to 2 at each of the 12 pixels, hence the sum of 24.
TEST_F(CubeEntries, StringArrayAveragesTheFiles) {
    std::string patternText = zz::testPath("zz_cube_entriesXXXXXX");
    char *pattern = &patternText[0];
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    txStringList names;
    for (int k = 1; k <= 3; ++k) {
        Fits f;
        ASSERT_TRUE(f.create(4, 3, Fits::R4));
        ASSERT_TRUE(f.fill(k));
        const std::string name = dir + "/a" + std::to_string(k) + ".fits";
        ASSERT_TRUE(f.WriteFITS(name.c_str()));
        names.append(name.c_str());
    }
    davaveType list;
    list.type = typeStrarr;
    list.arrvalue = &names;
    const davaveType r = davaveFunction_cubeavg(list);
    ASSERT_EQ(r.type, typeFits);
    EXPECT_FLOAT_EQ(static_cast<float>(r.fvalue->getSum(false)), 24.0f);
    // No pixel holds 7, so rejecting it must change nothing. This shows that the reject value is
    // accepted together with a list of files.
    const davaveType r7 = davaveFunction_cubeavg(list, davaveType(7));
    EXPECT_TRUE(sameData(*r.fvalue, *r7.fvalue));
    freeTempFits(r.fvalue);
    freeTempFits(r7.fvalue);
    std::system(("rm -rf " + dir).c_str());
}

TEST_F(CubeEntries, CorrelationsSlitsAndCutsAsTheOperations) {
    // A sloped spectrum with two lines and noise, so that the continuum
    // keeps points.
    Fits s, cube, image;
    ASSERT_TRUE(s.create(60, 1, Fits::R8));
    ASSERT_TRUE(cube.create(4, 3, 60, Fits::R4));
    ASSERT_TRUE(image.create(12, 9, Fits::R4));
    // The fixed seed gives the same noise on each run, so a failure can be reproduced.
    std::mt19937 gen(4);
    std::normal_distribution<double> noise(0.0, 0.02);
    for (int k = 0; k < 60; ++k) {
        const double v = 1.0 + 0.01 * k - 0.3 * std::exp(-0.5 * (k - 20) * (k - 20) / 2.0) -
                         0.3 * std::exp(-0.5 * (k - 40) * (k - 40) / 2.0) + noise(gen);
        s.r8data[k] = v;
        // Each of the 12 pixels gets the same spectrum scaled by 1 + p, stored plane by plane:
        // pixel p of plane k is element p + 12 * k.
        for (int p = 0; p < 12; ++p) cube.r4data[p + 12 * k] = static_cast<float>(v * (1 + p));
    }
    for (txint64 i = 0; i < image.elementCount; ++i) image.r4data[i] = static_cast<float>(i % 11);
    Fits want;
    // want is refilled by each operation in turn, so every comparison has to come before the next
    // operation. The 3 passed here is what the entry point must use when its caller leaves that
    // argument out.
    ASSERT_TRUE(fxcor(want, s, s, 3));
    EXPECT_TRUE(sameData(*davaveFunction_fxcor(arrayValue(s), arrayValue(s)).fvalue, want));
    ASSERT_TRUE(correlmap(want, cube, s));
    EXPECT_TRUE(sameData(*davaveFunction_correlmap(arrayValue(cube), arrayValue(s)).fvalue, want));
    ASSERT_TRUE(longslit(want, cube, 2, 2, 30.0, 2));
    // The angle goes in as the integer 30 while the operation gets 30.0; the entry point has to
    // convert it.
    EXPECT_TRUE(sameData(*davaveFunction_longslit(arrayValue(cube), davaveType(2), davaveType(2),
                                                  davaveType(30), davaveType(2))
                              .fvalue,
                         want));
    ASSERT_TRUE(twodcut(want, image, 6, 5, 90.0, 3));
    EXPECT_TRUE(sameData(*davaveFunction_twodcut(arrayValue(image), davaveType(6), davaveType(5),
                                                 davaveType(90.0), davaveType(3))
                              .fvalue,
                         want));
    // A failed cut fails the call, as the interpreter's does.
    EXPECT_THROW(davaveFunction_twodcut(arrayValue(image), davaveType(12), davaveType(5),
                                        davaveType(0.0), davaveType(3)),
                 davaveTypeException);
}

TEST_F(CubeEntries, CutRefusesTypesOutsideTheMasks) {
    Fits image;
    ASSERT_TRUE(image.create(12, 9, Fits::R4));
    std::string reason;
    // If nothing is thrown, reason stays empty and the comparison below fails, so a missing
    // refusal is caught as well as a wrong text.
    try {
        davaveFunction_twodcut(davaveType(3), davaveType(6), davaveType(5), davaveType(0.0),
                               davaveType(3));
    } catch (const davaveTypeException &e) {
        reason = e.reason();
    }
    EXPECT_EQ(reason, "First argument is of wrong type\n");
}

} // namespace

namespace {

// X[i, j] = i + 1000 j (0-based), Y = -X, both 256 x 256 R4.
void rawFrames(Fits &x, Fits &y) {
    // ASSERT_TRUE can only return from a void function, which is why the frames are filled through
    // references. A failure here leaves this helper but does not by itself stop the calling test.
    ASSERT_TRUE(x.create(256, 256, Fits::R4));
    ASSERT_TRUE(y.create(256, 256, Fits::R4));
    for (int i = 0; i < 256 * 256; ++i) {
        x.r4data[i] = static_cast<float>(i % 256 + 1000 * (i / 256));
        y.r4data[i] = -x.r4data[i];
    }
}

// The steps form a chain in which each works on what the one before left in x, so their order
// matters. The returned value points at the caller's own Fits, not at a temporary, and so is not
// released here.
TEST_F(CubeEntries, InstrumentStepsChangeTheCallersArray) {
    Fits x, y, x2, y2;
    rawFrames(x, y);
    rawFrames(x2, y2);
    const davaveType merged = davaveFunction_3dmerge(arrayValue(x), arrayValue(y));
    EXPECT_EQ(merged.fvalue, &x);
    ASSERT_EQ(x.naxis[2], 512);
    // Passing 0 as the third argument must equal leaving it out. The comparison has to come now,
    // since the next step overwrites x2 with the calibration map.
    davaveFunction_3dmerge(arrayValue(x2), arrayValue(y2), davaveType(0));
    EXPECT_TRUE(sameData(x, x2));

    // The step's printed output is captured and dropped to keep the test log readable. Each
    // capture must be ended before the next begins, as captures cannot be nested.
    testing::internal::CaptureStdout();
    const davaveType map = davaveFunction_3dmegacal(arrayValue(x2), davaveType("ls96"), davaveType("ks"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(map.fvalue, &x2);
    EXPECT_NEAR(x2.r4data[126 + 256 * 258], 2.09, 0.01);
    testing::internal::CaptureStdout();
    // x2 now holds the map, and x is resampled with it: its second axis grows from 512 to 600,
    // which becomes the third axis of the cube built below.
    const davaveType cal = davaveFunction_3dcal(arrayValue(x), arrayValue(x2));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cal.fvalue, &x);
    EXPECT_EQ(x.naxis[2], 600);

    testing::internal::CaptureStdout();
    const davaveType cube = davaveFunction_3dcubin(arrayValue(x), davaveType(96), davaveType("k"),
                                                   davaveType(0.25));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cube.fvalue, &x);
    EXPECT_EQ(x.naxis[3], 600);
    davaveFunction_3dexpand(arrayValue(x));
    EXPECT_EQ(x.r4data[5], x.r4data[200]);
    std::string factorsText = zz::testPath("zz_norm3dXXXXXX");
    char *factors = &factorsText[0];
    const int fd = mkstemp(factors);
    ASSERT_GE(fd, 0);
    // One line for each of the 600 steps along the spectral axis. write is unbuffered, so the
    // lines are in the file when the entry point opens it by name.
    for (int k = 0; k < 600; ++k) ASSERT_EQ(write(fd, "1 4\n", 4), 4);
    close(fd);
    // A hugely negative pixel is planted to show that the step sets it to 0.
    x.r4data[0] = -1e9f;
    const davaveType normed = davaveFunction_3dnorm(arrayValue(x), davaveType(factors));
    unlink(factors);
    EXPECT_EQ(normed.fvalue, &x);
    EXPECT_EQ(x.r4data[0], 0.0f);
    float top = 0;
    // Counted in rows of 256 pixels, this covers rows 100 to 599. As top starts at 0, only the
    // upper bound is tested.
    for (long i = 256 * 99; i < 256 * 599; ++i) top = std::max(top, x.r4data[i]);
    EXPECT_LE(top, 0.25f);

    Fits frame;
    ASSERT_TRUE(frame.create(1024, 64, Fits::R4));
    // The 65536 values are all different and small enough for a float to hold exactly, so a pixel
    // put in the wrong place shows up in the round trip.
    for (long i = 0; i < frame.elementCount; ++i) frame.r4data[i] = static_cast<float>(i);
    for (const char *option : {"", "K", "HK"}) {
        const davaveType c = davaveFunction_vantricube(arrayValue(frame), option);
        ASSERT_TRUE(c.fvalue);
        EXPECT_EQ(c.fvalue->naxis[3], std::strcmp(option, "HK") == 0 ? 124 : 120);
        // The cube must be undone with the option it was built with, as the number of planes
        // depends on it: 124 for HK, 120 for the other two.
        const davaveType back = davaveFunction_vantriuncube(c, option);
        EXPECT_TRUE(sameData(*back.fvalue, frame)) << option;
        // The shifted frame keeps the spectrum along its second axis, so that length must match
        // the cube's third.
        const davaveType s = davaveFunction_vantrishift(arrayValue(frame), option);
        EXPECT_EQ(s.fvalue->naxis[2], c.fvalue->naxis[3]);
    }
}

} // namespace
