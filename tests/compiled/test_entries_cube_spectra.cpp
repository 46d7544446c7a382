// Entry points for cube spectra, list-file mosaics and velocity maps: the
// shorter forms take the defaults of the longer ones, the weight-image form
// takes the mean of each weighted plane, and refused argument kinds throw.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Fits.h"
#include "builtinRegistry.h"
#include "console_sink.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "entry_values.h"
#include "spectrum3d.h"
#include "txStringList.h"
#include "velmap.h"

namespace {

using CubeSpectraEntries = EntryPointTest;



// Fills the cube with fmod(i * 7.3, 13), so neighbouring pixels differ (0, 7.3, 1.6, ...) and a
// spectrum read from the wrong pixel or plane shows up in a comparison. ASSERT_TRUE needs a
// function returning void, so the cube comes back through the reference.
void patternCube(Fits &c, int n1, int n2, int n3) {
    ASSERT_TRUE(c.create(n1, n2, n3, Fits::R4));
    for (txint64 i = 0; i < c.elementCount; ++i) c.r4data[i] = static_cast<float>(std::fmod(i * 7.3, 13.0));
}

// Checks the forms against each other or against a direct spectrum3d call, and two results by
// plain arithmetic, so that an error shared by two forms is still seen.
TEST_F(CubeSpectraEntries, SpectraFormsAndDefaults) {
    Fits c;
    patternCube(c, 20, 16, 5);
    const davaveType C = arrayValue(c);
    const davaveType a = davaveFunction_3dspec(C, davaveType(10), davaveType(12));
    const davaveType b = davaveFunction_3dspec(C, davaveType(10), davaveType(12), davaveType(0), davaveType(0), "sum");
    ASSERT_EQ(a.type, typeFits);
    EXPECT_TRUE(sameData(*a.fvalue, *b.fvalue));
    // Positions count from 1 and planes hold 20 * 16 = 320 pixels: pixel (10, 12) of the third
    // plane is 9 + 20 * 11 + 320 * 2 = 869. With both extents 0 the sum holds that one pixel.
    EXPECT_FLOAT_EQ(a.fvalue->r4data[2], c.r4data[9 + 20 * 11 + 320 * 2]);
    Fits direct;
    // The extents 1 and 2 differ, so passing them on in the wrong order could not go unnoticed.
    ASSERT_TRUE(spectrum3d(direct, c, 3, 3, 1, 2, SpectrumMedian));
    EXPECT_TRUE(sameData(*davaveFunction_3dspec(C, davaveType(3), davaveType(3), davaveType(1), davaveType(2), "median")
                              .fvalue,
                         direct));
    // The entry call gives one extent and then the option; the extent left out must count as 0.
    ASSERT_TRUE(spectrum3d(direct, c, 3, 3, 2, 0, SpectrumAverage));
    EXPECT_TRUE(sameData(*davaveFunction_3dspec(C, davaveType(3), davaveType(3), davaveType(2), txString("average")).fvalue, direct));
    // A weight image of ones: each plane's mean, whatever the option.
    Fits w;
    ASSERT_TRUE(w.create(20, 16, Fits::R4));
    for (txint64 i = 0; i < w.elementCount; ++i) w.r4data[i] = 1.0f;
    const davaveType m = davaveFunction_3dspec(C, arrayValue(w));
    ASSERT_EQ(m.fvalue->naxis[1], 5);
    for (int z = 0; z < 5; ++z) {
        // Summed in double, so the tolerance has to cover little more than the float rounding of
        // the result.
        double s = 0;
        for (int i = 0; i < 320; ++i) s += c.r4data[320 * z + i];
        EXPECT_NEAR(m.fvalue->r4data[z], s / 320, 1e-5) << z;
    }
    // The reason text is checked too, which EXPECT_THROW alone would not do.
    try {
        davaveFunction_3dspec(C, davaveType(3));
        FAIL() << "an integer weight was taken";
    } catch (const davaveTypeException &e) {
        EXPECT_STREQ(e.reason(), "3dspec: Wrong argument type.");
    }
}

TEST_F(CubeSpectraEntries, WeightImageOfAnotherSizeIsRefused) {
    // A weight smaller than a plane left the pixels beyond it unweighted in
    // the mean; a cube of weights weighted no plane. Both refuse the call
    // with the reason, as the interpreter's 3dspec does.
    Fits c;
    patternCube(c, 6, 5, 3);
    const davaveType C = arrayValue(c);
    // One weight too small on both axes, one a single row short, and one whose planes fit but
    // which has three of them.
    const struct {
        int n1, n2, n3;
    } shapes[] = {{3, 3, 1}, {6, 4, 1}, {6, 5, 3}};
    for (const auto &shape : shapes) {
        Fits w;
        ASSERT_TRUE(w.create(shape.n1, shape.n2, shape.n3, Fits::R4));
        // Made anew for each shape, so the message of an earlier refusal cannot satisfy the check.
        CapturedConsole console;
        EXPECT_THROW(davaveFunction_3dspec(C, arrayValue(w)), davaveTypeException) << shape.n1 << shape.n2;
        EXPECT_TRUE(console.texts().join("").contains("3dspec: the mask must have the size of one plane of the cube"))
            << console.texts().join("|").toStdString();
    }
}

TEST_F(CubeSpectraEntries, ListMosaicAndVelocityMaps) {
    CapturedConsole console;
    std::string dText = zz::testPath("zzspecentriesXXXXXX");
    // mkdtemp overwrites the X's in place and needs a writable buffer; the name is copied to dir
    // only afterwards.
    char *d = &dText[0];
    ASSERT_TRUE(mkdtemp(d));
    const std::string dir = d;
    Fits a, b;
    ASSERT_TRUE(a.create(30, 20, Fits::R4) && b.create(30, 20, Fits::R4));
    for (txint64 i = 0; i < a.elementCount; ++i) {
        a.r4data[i] = 1.0f + static_cast<float>(i % 5);
        b.r4data[i] = 7.0f;
    }
    ASSERT_TRUE(a.WriteFITS((dir + "/a.fits").c_str()) && b.WriteFITS((dir + "/b.fits").c_str()));
    const std::string list = dir + "/list.txt";
    // The temporary stream is closed at the end of this statement, so the list is complete on disk
    // before mosaic reads it.
    std::ofstream(list) << dir << "/a.fits 0 0\n" << dir << "/b.fits 6 -2 2\n";
    Fits expect;
    ASSERT_TRUE(expect.mosaic(list.c_str()));
    const davaveType mo = davaveFunction_mosaic(davaveType(list.c_str()));
    ASSERT_EQ(mo.type, typeFits);
    EXPECT_TRUE(sameData(*mo.fvalue, expect));
    txStringList names;
    // The file named here exists, so the refusal comes from the argument's kind and not from a
    // failed read.
    names.push_back(txString((dir + "/a.fits").c_str()));
    davaveType arr;
    arr = names;
    EXPECT_THROW(davaveFunction_mosaic(arr), davaveTypeException);
    std::system(("rm -rf " + dir).c_str());

    // A line cube: the "gauss" option is the default, the three-argument
    // form takes threshold 0.
    Fits cube;
    ASSERT_TRUE(cube.create(6, 5, 80, Fits::R4));
    for (int z = 1; z <= 80; ++z)
        for (int p = 0; p < 30; ++p) {
            // A Gaussian line with a full width at half maximum of 3 channels: at 1.5 channels
            // from its centre dz is 0.5 and the exponential gives 1/2. The centre moves from
            // channel 40 to 40.5 across the six columns, and the height p + 1 differs in each
            // pixel.
            const double dz = (z - 40.0 - 0.1 * (p % 6)) / 3.0;
            cube.r4data[(z - 1) * 30 + p] = static_cast<float>(1.0 + (p + 1) * std::exp(-4 * std::log(2.0) * dz * dz));
        }
    cube.setFloatKey("CRVAL3", 10.0);
    cube.setFloatKey("CRPIX3", 1.0);
    cube.setFloatKey("CDELT3", 0.25);
    const davaveType K = arrayValue(cube);
    // The line in axis units: channel 40 lies at 10 + 39 * 0.25 = 19.75, and 3 channels of 0.25
    // make the width 0.75.
    const double centre = 10.0 + 39 * 0.25, width = 0.75;
    const davaveType g1 = davaveFunction_velmap(K, davaveType(centre), davaveType(width), davaveType(0.0), txString("gauss"));
    const davaveType g0 = davaveFunction_velmap(K, davaveType(centre), davaveType(width), davaveType(0.0));
    const davaveType g3 = davaveFunction_velmap(K, davaveType(centre), davaveType(width));
    EXPECT_TRUE(sameData(*g1.fvalue, *g0.fvalue));
    EXPECT_TRUE(sameData(*g3.fvalue, *g0.fvalue));
    Fits thresholded;
    // No sample exceeds 1 + 30 = 31, so a threshold of 50 lies above the whole cube.
    ASSERT_TRUE(velmap(thresholded, cube, centre, width, 50.0, 0));
    EXPECT_TRUE(sameData(*davaveFunction_velmap(K, davaveType(centre), davaveType(width), davaveType(50.0)).fvalue,
                         thresholded));
    // Without this, the comparison above would also hold if the threshold had no effect at all.
    EXPECT_FALSE(sameData(thresholded, *g0.fvalue));
    Fits centroid;
    // The last argument selects the method: 1 matches the "centroid" option, 0 the default
    // "gauss". The entry call puts the option straight after the width, so its threshold must be
    // 0.
    ASSERT_TRUE(velmap(centroid, cube, centre, width, 0.0, 1));
    EXPECT_TRUE(sameData(*davaveFunction_velmap(K, davaveType(centre), davaveType(width), "centroid").fvalue, centroid));
}

} // namespace
