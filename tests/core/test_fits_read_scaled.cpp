// Whole images of 8-, 16- and 32-bit integers read with and without
// BSCALE/BZERO and BLANK: the values and the NaN positions are astropy's,
// the type is the file's while no element is blank. And the memory of a
// console that reads a scaled 16-bit image with blanks into one variable
// again and again stays where the first read left it.
// The files are written by astropy in the test's private directory.
#include "test_dir.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_process.h"
#include "python_runner.h"
#include "saved_doubles.h"

namespace {

// Each case: a name, BITPIX, BSCALE and BZERO (none for 1, 0), BLANK (none
// when 0) and where it stands; the expected values (astropy's scaled data,
// NaN at the blanks) as raw doubles beside each file. One 16-bit case is
// large enough for the parallel read of plain files.
const char *const kMakeImages = R"PY(
import os
import numpy as np
from astropy.io import fits
d = os.path.join('{tmp}', 'scaled_images')
os.makedirs(d, exist_ok=True)
rng = np.random.default_rng(5)
# name, bitpix, dtype, shape, bscale, bzero, blank, blanks placed
cases = [
    ('i8', 8, np.uint8, (37, 53), 1.0, 0.0, None, False),
    ('i8s', 8, np.uint8, (37, 53), 0.25, -3.0, None, False),
    ('i8b', 8, np.uint8, (37, 53), 1.0, 0.0, 255, True),
    ('i8sb', 8, np.uint8, (37, 53), 0.25, -3.0, 7, True),
    ('i16', 16, np.int16, (61, 47), 1.0, 0.0, None, False),
    ('i16s', 16, np.int16, (61, 47), 0.01, 1000.0, None, False),
    ('i16b', 16, np.int16, (61, 47), 1.0, 0.0, -32768, True),
    ('i16sb', 16, np.int16, (61, 47), 0.01, 1000.0, -32768, True),
    ('i16sn', 16, np.int16, (61, 47), 0.01, 1000.0, -32768, False),
    ('i16big', 16, np.int16, (2100, 4096), 0.01, 1000.0, -32768, True),
    ('i32', 32, np.int32, (29, 31), 1.0, 0.0, None, False),
    ('i32s', 32, np.int32, (29, 31), 0.5, 7.0, None, False),
    ('i32sb', 32, np.int32, (29, 31), 0.5, 7.0, -2147483647, True),
]
for name, bitpix, dtype, shape, bscale, bzero, blank, placed in cases:
    info = np.iinfo(dtype)
    raw = rng.integers(max(info.min + 1, -30000), min(info.max, 30000), size=shape,
                       endpoint=False).astype(dtype)
    if blank is not None:
        raw[raw == blank] = blank + 1 if blank < info.max else blank - 1
    if placed:
        raw[0, 0] = raw[-1, -1] = blank
        raw[shape[0] // 2, 3] = blank
        raw.flat[rng.choice(raw.size, size=raw.size // 50, replace=False)] = blank
    hdu = fits.PrimaryHDU(raw)
    if blank is not None:
        hdu.header['BLANK'] = blank
    if bscale != 1.0 or bzero != 0.0:
        hdu.header['BSCALE'] = bscale
        hdu.header['BZERO'] = bzero
    path = os.path.join(d, name + '.fits')
    hdu.writeto(path, overwrite=True)
    with fits.open(path, do_not_scale_image_data=True) as h:
        assert np.array_equal(h[0].data, raw)
    want = raw.astype(np.float64) * bscale + bzero
    if blank is not None:
        want[raw == blank] = np.nan
    # astropy's scaled data: NaN at the same places (it makes blanks NaN
    # only when it scales), the values the same to its float32 rounding.
    if bscale != 1.0 or bzero != 0.0:
        with fits.open(path) as h:
            got = h[0].data.astype(np.float64)
        assert np.array_equal(np.isnan(got), np.isnan(want))
        ok = ~np.isnan(want)
        assert np.allclose(got[ok], want[ok], rtol=1e-6, atol=0)
    want.astype('<f8').tofile(path + '.f64')
print('ok')
)PY";

const std::string &imageDir() {
    static const std::string dir = [] {
        const std::string out = runPython(kMakeImages);
        EXPECT_EQ(out, "ok\n") << out;
        return zz::testPath("scaled_images");
    }();
    return dir;
}

std::vector<double> expected(const std::string &name) {
    return zz::savedDoubles(name + ".f64");
}

struct ScaledCase {
    const char *name;
    int type; // the array's type after the read
    bool single; // values held as floats: want rounded to float first
};

TEST(FitsScaledRead, ValuesAndBlankPositionsAreAstropys) {
    const ScaledCase cases[] = {
        {"i8", Fits::I1, false},       {"i8s", Fits::I1, false},     {"i8b", Fits::R4, true},
        {"i8sb", Fits::R4, true},      {"i16", Fits::I2, false},     {"i16s", Fits::I2, false},
        {"i16b", Fits::R4, true},      {"i16sb", Fits::R4, true},    {"i16sn", Fits::I2, false},
        {"i16big", Fits::R4, true},    {"i32", Fits::I4, false},     {"i32s", Fits::I4, false},
        {"i32sb", Fits::R8, false},
    };
    for (const ScaledCase &c : cases) {
        const std::string name = imageDir() + "/" + c.name + ".fits";
        SCOPED_TRACE(name);
        const std::vector<double> want = expected(name);
        ASSERT_FALSE(want.empty());
        // Twice into one array: the second read starts from the first's
        // block.
        Fits f;
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(f.ReadFits(name.c_str()));
            ASSERT_EQ(f.elementCount, static_cast<txint64>(want.size()));
            EXPECT_EQ(f.bitpix, c.type);
            EXPECT_GE(f.allocatedBytes, f.elementCount * f.bytesPerPixel);
            // No room beyond the elements is kept for integers that stayed.
            if (f.isIntegerType()) {
                EXPECT_EQ(f.allocatedBytes, f.elementCount * f.bytesPerPixel);
            }
            if (f.bitpix < 0) {
                EXPECT_EQ(f.findCard("BLANK"), nullptr);
            }
            txint64 wrong = 0, first = -1;
            for (txint64 i = 0; i < f.elementCount; ++i) {
                const double w = want[static_cast<size_t>(i)];
                const double expect = c.single && !std::isnan(w) ? double(float(w)) : w;
                const double got = f.valueAt(i);
                if (std::isnan(got) != std::isnan(expect) ||
                    (!std::isnan(expect) && got != expect)) {
                    if (first < 0) first = i;
                    ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0) << "first at " << first << ": " << f.valueAt(first);
        }
    }
}

// Resident kilobytes of a process (VmRSS or VmHWM of /proc/<pid>/status).
long statusKilobytes(pid_t pid, const char *field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
    return -1;
}

TEST(FitsScaledRead, RepeatedReadsIntoOneVariableKeepTheMemoryOfOne) {
    const std::string dir = zz::newTestDir("repeat");
    ASSERT_FALSE(dir.empty());
    const std::string made = runPython(
        "import numpy as np\n"
        "from astropy.io import fits\n"
        "rng = np.random.default_rng(3)\n"
        "raw = rng.integers(-20000, 20000, size=(2048, 2048)).astype(np.int16)\n"
        "raw.flat[rng.choice(raw.size, size=raw.size // 100, replace=False)] = -32768\n"
        "h = fits.PrimaryHDU(raw)\n"
        "h.header['BSCALE'] = 0.01\n"
        "h.header['BZERO'] = 1000.0\n"
        "h.header['BLANK'] = -32768\n"
        "h.writeto('" + dir + "/frame.fits')\n"
        "print('ok')\n");
    ASSERT_EQ(made, "ok\n") << made;

    ConsoleProcess console(dir);
    ASSERT_GT(console.pid(), 0);
    console.send("a = readfits(\"frame.fits\")");
    console.send("print \"--first--\"");
    ASSERT_TRUE(console.waitFor("--first--"));
    const long first = statusKilobytes(console.pid(), "VmRSS:");
    ASSERT_GT(first, 16 * 1024); // the 16 MiB of the array at least
    for (int i = 1; i < 20; ++i) console.send("a = readfits(\"frame.fits\")");
    console.send("print \"--twenty--\" + string(nelements(a))");
    ASSERT_TRUE(console.waitFor("--twenty--"));
    EXPECT_EQ(console.matched(), "--twenty--4194304");
    const long after = statusKilobytes(console.pid(), "VmRSS:");
    const long peak = statusKilobytes(console.pid(), "VmHWM:");
    // Two arrays live during a read (the variable's and the new one) and
    // one block may wait in the pool: the allocator's margin.
    EXPECT_LE(after, first * 3 / 2) << "first " << first << " kB, after " << after << " kB";
    EXPECT_LE(peak, first * 3 / 2) << "first " << first << " kB, peak " << peak << " kB";
    EXPECT_EQ(console.exitStatus(), 0);
}

} // namespace
