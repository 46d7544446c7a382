// The cube operations that read a FITS file plane by plane or in blocks of
// rows, on integer cubes with BLANK, BSCALE and BZERO: each gives what it
// gives for astropy's physical values of the same cube written as reals
// (NaN at the blank elements), and the file median what numpy gives.
#include "test_dir.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Fits.h"
#include "cubeStats.h"
#include "davave_thread.h"
#include "python_runner.h"

namespace {

// i16.fits and i32.fits: 6 x 10 x 7 integer cubes with BLANK (blanks in
// several planes, pixel (4, 5) blank in all of them, plane 1 with
// blanks), BSCALE 0.5 and BZERO 10; r4.fits and r8.fits: astropy's
// physical values of them as reals. med.f32: numpy's median over planes
// of those values with the blanks left out (0 where every plane is blank).
const char *const kMakeCubes = R"PY(
import os
import warnings
import numpy as np
from astropy.io import fits
warnings.simplefilter('ignore')
d = os.path.join('{tmp}', 'blank_cube_ops')
os.makedirs(d, exist_ok=True)
rng = np.random.default_rng(3)
for bits, dtype, blank, real in ((16, np.int16, -32768, np.float32),
                                 (32, np.int32, -2147483647, np.float64)):
    raw = rng.integers(-50, 200, size=(7, 10, 6)).astype(dtype)
    raw[rng.random(raw.shape) < 0.1] = blank
    raw[0, 2, 1] = blank
    raw[:, 4, 3] = blank
    hdu = fits.PrimaryHDU(raw)
    hdu.header['BLANK'] = blank
    hdu.header['BSCALE'] = 0.5
    hdu.header['BZERO'] = 10.0
    hdu.writeto(os.path.join(d, 'i%d.fits' % bits))
    with fits.open(os.path.join(d, 'i%d.fits' % bits)) as h:
        phys = h[0].data.astype(real)
    assert np.array_equal(phys, np.where(raw == blank, np.nan, raw * 0.5 + 10.0), equal_nan=True)
    fits.PrimaryHDU(phys).writeto(os.path.join(d, 'r%d.fits' % (bits * 2)))
    med = np.nan_to_num(np.nanmedian(phys.astype(np.float32), axis=0), nan=0.0)
    med.astype('<f4').tofile(os.path.join(d, 'med%d.f32' % bits))
print('ok')
)PY";

const std::string &dir() {
    static const std::string made = [] {
        const std::string out = runPython(kMakeCubes);
        EXPECT_EQ(out, "ok\n") << out;
        return zz::testPath("blank_cube_ops");
    }();
    return made;
}

// Equal values, NaN at the same places.
::testing::AssertionResult sameArrays(const Fits &got, const Fits &want) {
    if (got.elementCount != want.elementCount || got.naxis[1] != want.naxis[1])
        return ::testing::AssertionFailure() << "shapes differ";
    for (txint64 i = 0; i < got.elementCount; ++i) {
        const double a = got.valueAt(i), b = want.valueAt(i);
        if (std::isnan(a) != std::isnan(b) || (!std::isnan(a) && a != b))
            return ::testing::AssertionFailure() << "element " << i << ": " << a << " != " << b;
    }
    return ::testing::AssertionSuccess();
}

// The memory budget for the test's duration: the file medians then read
// the 10 rows two at a time.
class BlankCubeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = memoryBudget.load();
        memoryBudget.store(1000);
    }
    void TearDown() override { memoryBudget.store(saved_); }
    int32_t saved_ = 0;
};

TEST_F(BlankCubeFiles, OperationsSeeTheBlanksAsNaN) {
    using op = std::function<bool(Fits &, const char *)>;
    const struct {
        const char *what;
        op run;
    } ops[] = {
        {"cube_avg_file", [](Fits &r, const char *n) { return cube_avg_file(n, r, 1, 0); }},
        {"cube_avg_file 2..5", [](Fits &r, const char *n) { return cube_avg_file(n, r, 2, 5); }},
        {"cube_avg_file_ignore",
         [](Fits &r, const char *n) { return cube_avg_file_ignore(n, r, 10.0); }},
        {"CubeMedianFile", [](Fits &r, const char *n) { return CubeMedianFile(r, n, 1, 0); }},
        {"CubeMedianFile 3..6", [](Fits &r, const char *n) { return CubeMedianFile(r, n, 3, 6); }},
        {"CubeMedianFileIgnore",
         [](Fits &r, const char *n) { return CubeMedianFileIgnore(r, n, 10.0); }},
        {"CubeQuantileFile", [](Fits &r, const char *n) { return CubeQuantileFile(r, n, 0.3); }},
        {"ssaFile",
         [](Fits &r, const char *n) {
             return r.ssaFile(n, 3, 5, 0, nullptr, nullptr, nullptr, nullptr);
         }},
    };
    for (const char *pair : {"16", "32"}) {
        const std::string ints = dir() + "/i" + pair + ".fits";
        const std::string reals = dir() + (pair[0] == '1' ? "/r32.fits" : "/r64.fits");
        for (const auto &o : ops) {
            SCOPED_TRACE(std::string(o.what) + " " + ints);
            Fits fromInts, fromReals;
            ASSERT_TRUE(o.run(fromInts, ints.c_str()));
            ASSERT_TRUE(o.run(fromReals, reals.c_str()));
            EXPECT_TRUE(sameArrays(fromInts, fromReals));
        }
        // numpy's nanmedian: pixel (4, 5), blank in every plane, gives 0
        // as the median in memory does.
        Fits median;
        ASSERT_TRUE(CubeMedianFile(median, ints.c_str(), 1, 0));
        std::vector<float> want(60);
        std::ifstream(dir() + "/med" + pair + ".f32", std::ios::binary)
            .read(reinterpret_cast<char *>(want.data()), 240);
        Fits numpy;
        ASSERT_TRUE(numpy.create(6, 10, Fits::R4));
        for (int i = 0; i < 60; ++i) numpy.r4data[i] = want[size_t(i)];
        EXPECT_EQ(median.valueAt(4 * 6 + 3), 0.0);
        EXPECT_TRUE(sameArrays(median, numpy)) << pair;
    }
}

} // namespace
