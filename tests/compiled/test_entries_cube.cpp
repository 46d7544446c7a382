// The cube entry points: the one-argument forms take all planes, integer
// and real reject values agree, a string array averages its files and a
// one-plane cube's extreme is its copy; the correlations, slits and cuts
// give what their operations give.
#include <gtest/gtest.h>

#include <unistd.h>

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
#include "longslit.h"
#include "temporaries.h"
#include "txStringList.h"

namespace {

class CubeEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
    }
};

davaveType arrayValue(Fits &f) {
    davaveType v;
    v.type = typeFits;
    v.fvalue = &f;
    return v;
}

bool sameData(const Fits &a, const Fits &b) {
    return a.bitpix == b.bitpix && a.elementCount == b.elementCount &&
           std::memcmp(a.dataBuffer, b.dataBuffer,
                       static_cast<size_t>(a.elementCount) * a.bytesPerPixel) == 0;
}

TEST_F(CubeEntries, AveragesAndExtremes) {
    Fits c;
    ASSERT_TRUE(c.create(4, 3, 5, Fits::R4));
    for (txint64 i = 0; i < c.elementCount; ++i) c.r4data[i] = static_cast<float>(i % 7);
    const davaveType C = arrayValue(c);
    const davaveType all = davaveFunction_cubeavg(C);
    const davaveType range = davaveFunction_cubeavg(C, davaveType(1), davaveType(0));
    ASSERT_EQ(all.type, typeFits);
    EXPECT_TRUE(sameData(*all.fvalue, *range.fvalue));
    EXPECT_FLOAT_EQ(all.fvalue->r4data[0], (0 + 5 + 3 + 1 + 6) / 5.0f);
    const davaveType i0 = davaveFunction_cubeavg(C, davaveType(0));
    const davaveType r0 = davaveFunction_cubeavg(C, davaveType(0.0));
    EXPECT_TRUE(sameData(*i0.fvalue, *r0.fvalue));
    EXPECT_FLOAT_EQ(i0.fvalue->r4data[0], (5 + 3 + 1 + 6) / 4.0f);
    // A failed average returns its result without throwing.
    Fits image;
    ASSERT_TRUE(image.create(4, 3, Fits::R4));
    EXPECT_NO_THROW(davaveFunction_cubeavg(arrayValue(image)));

    Fits one;
    ASSERT_TRUE(one.create(4, 3, 1, Fits::I2));
    one.i2data[5] = 17;
    const davaveType m = davaveFunction_cubeminimum(arrayValue(one));
    EXPECT_TRUE(sameData(*m.fvalue, one));
    const davaveType x = davaveFunction_cubemaximum(C);
    EXPECT_EQ(x.fvalue->r4data[0], 6.0f);
    for (const davaveType *t : {&all, &range, &i0, &r0, &m, &x}) freeTempFits(t->fvalue);
}

TEST_F(CubeEntries, Medians) {
    Fits c;
    ASSERT_TRUE(c.create(3, 2, 6, Fits::R4));
    for (txint64 i = 0; i < c.elementCount; ++i) c.r4data[i] = static_cast<float>((i * 7) % 11);
    const davaveType C = arrayValue(c);
    // An array: every plane, whatever the plane arguments say.
    const davaveType all = davaveFunction_cubemedian(C);
    const davaveType some = davaveFunction_cubemedian(C, davaveType(2), davaveType(5));
    EXPECT_TRUE(sameData(*all.fvalue, *some.fvalue));
    const davaveType i0 = davaveFunction_cubemedian(C, davaveType(0));
    const davaveType r0 = davaveFunction_cubemedian(C, davaveType(0.0));
    EXPECT_TRUE(sameData(*i0.fvalue, *r0.fvalue));
    // A file: planes 2 .. 5 only.
    char pattern[] = "/tmp/zz_cube_entries_mXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string name = std::string(pattern) + "/c.fits";
    ASSERT_TRUE(c.WriteFITS(name.c_str()));
    davaveType file;
    file.type = typeFitsFile;
    txString text(name.c_str());
    file.ffvalue = &text;
    const davaveType planes = davaveFunction_cubemedian(file, davaveType(2), davaveType(5));
    // Pixel 1 holds planes 2 .. 5: elements 6, 12, 18, 24 -> 9, 7, 5, 3.
    EXPECT_FLOAT_EQ(planes.fvalue->r4data[0], 6.0f);
    for (const davaveType *t : {&all, &some, &i0, &r0, &planes}) freeTempFits(t->fvalue);
    std::system(("rm -rf " + std::string(pattern)).c_str());
}

TEST_F(CubeEntries, StringArrayAveragesTheFiles) {
    char pattern[] = "/tmp/zz_cube_entriesXXXXXX";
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
    std::mt19937 gen(4);
    std::normal_distribution<double> noise(0.0, 0.02);
    for (int k = 0; k < 60; ++k) {
        const double v = 1.0 + 0.01 * k - 0.3 * std::exp(-0.5 * (k - 20) * (k - 20) / 2.0) -
                         0.3 * std::exp(-0.5 * (k - 40) * (k - 40) / 2.0) + noise(gen);
        s.r8data[k] = v;
        for (int p = 0; p < 12; ++p) cube.r4data[p + 12 * k] = static_cast<float>(v * (1 + p));
    }
    for (txint64 i = 0; i < image.elementCount; ++i) image.r4data[i] = static_cast<float>(i % 11);
    Fits want;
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

TEST_F(CubeEntries, CutRefusesTypesOutsideTheMasks) {
    Fits image;
    ASSERT_TRUE(image.create(12, 9, Fits::R4));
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
