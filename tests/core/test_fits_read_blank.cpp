// Integer data with BLANK read piecewise: every plane of a cube, through a
// plain and a gzip stream, gives what the read of that plane as a box
// gives and what astropy gives (the physical values, NaN at the blank
// elements), for BITPIX 8, 16, 32 and 64 with and without BSCALE/BZERO.
// The cubes are written by astropy in the test's private directory.
#include "test_dir.h"
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Fits.h"
#include "python_runner.h"
#include "saved_doubles.h"

namespace {

// Cubes of 5 x 4 x 3 whose planes 1 and 3 hold blank elements and plane 2
// none; each with astropy's values (scaled, NaN at blanks) as raw doubles.
const char *const kMakeCubes = R"PY(
import gzip, os, shutil
import numpy as np
from astropy.io import fits
d = os.path.join('{tmp}', 'blank_cubes')
os.makedirs(d, exist_ok=True)
rng = np.random.default_rng(11)
cases = [(8, np.uint8, 255), (16, np.int16, -32768), (32, np.int32, -2147483647),
         (64, np.int64, -9223372036854775808)]
for bitpix, dtype, blank in cases:
    raw = rng.integers(0, 100, size=(3, 4, 5)).astype(dtype)
    raw[0, 1, 2] = raw[0, 3, 4] = raw[2, 0, 0] = blank
    for scaled in (0, 1):
        hdu = fits.PrimaryHDU(raw)
        hdu.header['BLANK'] = blank
        if scaled:
            hdu.header['BSCALE'] = 0.5
            hdu.header['BZERO'] = 10.0
        name = os.path.join(d, 'b%d_%d.fits' % (bitpix, scaled))
        hdu.writeto(name, overwrite=True)
        with fits.open(name, do_not_scale_image_data=True) as h:
            assert np.array_equal(h[0].data, raw) and h[0].header['BLANK'] == blank
        want = np.where(raw == blank, np.nan, raw * (0.5 if scaled else 1.0) + (10.0 if scaled else 0.0))
        if scaled:
            # astropy's own scaled data agree (it makes blanks NaN only when scaling).
            with fits.open(name) as h:
                assert np.array_equal(h[0].data.astype(np.float64), want, equal_nan=True)
        want.astype('<f8').tofile(name + '.f64')
        with open(name, 'rb') as src, gzip.open(name + '.gz', 'wb') as dst:
            shutil.copyfileobj(src, dst)
print('ok')
)PY";

const std::string &cubeDir() {
    static const std::string dir = [] {
        const std::string out = runPython(kMakeCubes);
        EXPECT_EQ(out, "ok\n") << out;
        return zz::testPath("blank_cubes");
    }();
    return dir;
}

std::vector<double> expected(const std::string &name) {
    return zz::savedDoubles(name + ".f64");
}

// Values of the array against want[first ..]: equal, NaN at the same places.
::testing::AssertionResult sameValues(const Fits &f, const std::vector<double> &want,
                                      size_t first) {
    if (first + static_cast<size_t>(f.elementCount) > want.size())
        return ::testing::AssertionFailure() << f.elementCount << " values, too many";
    for (txint64 i = 0; i < f.elementCount; ++i) {
        const double got = f.valueAt(i), w = want[first + static_cast<size_t>(i)];
        if (std::isnan(got) != std::isnan(w) || (!std::isnan(w) && got != w))
            return ::testing::AssertionFailure() << "element " << i << ": " << got << " != " << w;
    }
    return ::testing::AssertionSuccess();
}

struct BlankCase {
    int bitpix;
    int realType; // the type of a plane with blank elements
};

TEST(FitsBlankPlanes, PlanesGiveAstropysValuesWithNaNAtBlanks) {
    const BlankCase cases[] = {{8, Fits::R4}, {16, Fits::R4}, {32, Fits::R8}, {64, Fits::R8}};
    const int planes = 3, plane = 20;
    for (const BlankCase &c : cases)
        for (int scaled : {0, 1})
            for (const char *suffix : {"", ".gz"}) {
                const std::string base = cubeDir() + "/b" + std::to_string(c.bitpix) + "_" +
                                         std::to_string(scaled) + ".fits";
                const std::string name = base + suffix;
                SCOPED_TRACE(name);
                const std::vector<double> want = expected(base);
                ASSERT_EQ(want.size(), size_t(planes * plane));
                Fits f;
                ASSERT_TRUE(f.openFile(name.c_str()));
                ASSERT_GT(f.readHeader(), 0);
                ASSERT_TRUE(f.parseHeader());
                // Plane 2 has no blank element: it keeps the file's integer
                // type, read between and after planes that do. The last
                // plane comes twice: the first read of a blank plane must
                // not change how the next reads see the file.
                for (int k : {1, 2, 3, 3, 2, 1}) {
                    SCOPED_TRACE(k);
                    ASSERT_TRUE(f.readPlane(k));
                    EXPECT_EQ(f.naxis[0], 2);
                    EXPECT_TRUE(sameValues(f, want, size_t((k - 1) * plane)));
                    const int type = k == 2 ? (c.bitpix == 64 ? Fits::R8 : c.bitpix) : c.realType;
                    EXPECT_EQ(f.bitpix, type);
                    if (type < 0) {
                        EXPECT_EQ(f.findCard("BLANK"), nullptr) << "BLANK kept with reals";
                    }
                    // The plane read as a box of the file is the same array.
                    if (*suffix) continue;
                    Fits box;
                    ASSERT_TRUE(box.ReadFits(name.c_str(), 0, 0, 0, 0, k, k));
                    EXPECT_EQ(box.bitpix, f.bitpix);
                    EXPECT_TRUE(sameValues(box, want, size_t((k - 1) * plane)));
                }
                EXPECT_TRUE(f.closeFile());
                // And the whole cube.
                Fits whole;
                ASSERT_TRUE(whole.ReadFits(name.c_str()));
                EXPECT_EQ(whole.bitpix, c.realType);
                EXPECT_TRUE(sameValues(whole, want, 0));
            }
}

// The rows of a cube read block by block, as the file medians read them:
// the header parsed again before each block, every block has the values of
// the box.
TEST(FitsBlankPlanes, BlocksOfRowsGiveTheValuesOfTheBox) {
    for (int bitpix : {16, 32}) {
        const std::string name = cubeDir() + "/b" + std::to_string(bitpix) + "_1.fits";
        SCOPED_TRACE(name);
        const std::vector<double> want = expected(name);
        Fits f;
        ASSERT_TRUE(f.openFile(name.c_str()));
        const txint64 start = f.readHeader();
        ASSERT_GT(start, 0);
        for (int y = 1; y <= 4; ++y) {
            SCOPED_TRACE(y);
            ASSERT_GE(f.seekFile(start, SEEK_SET), 0);
            ASSERT_TRUE(f.parseHeader());
            ASSERT_TRUE(f.readData(1, 5, y, y, 1, 3));
            std::vector<double> rowWant;
            for (int z = 0; z < 3; ++z)
                for (int x = 0; x < 5; ++x)
                    rowWant.push_back(want[size_t(z * 20 + (y - 1) * 5 + x)]);
            EXPECT_TRUE(sameValues(f, rowWant, 0));
        }
        f.closeFile();
    }
}

} // namespace
