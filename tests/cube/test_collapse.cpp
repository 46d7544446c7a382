// The collapse family: at the console through the axis options, per line
// (each line laid along every axis and pair of axes), against numpy's nan
// reductions, and the header rewrite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Fits.h"
#include "collapse.h"
#include "cube_console.h"

namespace {

using namespace cubeConsole;

// The fixture is made on the first call and kept in a function-local static, so Python runs once
// however many tests ask for it. A failed run leaves an empty string, which consoleLinesIn
// reports. numpy's shape (4, 2, 3) is 3 x 2 x 4 in FITS order, so the element at x, y, z (from 0)
// holds x + 3y + 6z.
const std::string &directory() {
    static const std::string made = makeFixtures("zz_cube_collapse", R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
fits.PrimaryHDU(np.arange(24, dtype=np.float32).reshape(4, 2, 3)).writeto(d + '/c.fits')
)");
    return made;
}

// The expected numbers follow from x + 3y + 6z. The mean along z is x + 3y + 9, which adds up to
// 69 over six positions. With 0 ignored, the first position averages 6, 12 and 18 to 12 instead of
// 9, hence 72. Along z the deviations from the mean are 9, 3, 3 and 9, so the variance is 180 / 3
// = 60. The 123 of max with both /x and /y is the sum of x + 3y + 18, the maxima along the third
// axis.
TEST(CollapseConsole, AxisOptionsAndCollapse) {
    // The output is compared as one list, so the order of the lines counts too. The two refusals
    // come last, each as its own message followed by the two lines of failed(); the second one
    // shows that the script goes on after the first.
    EXPECT_EQ(consoleLinesIn(directory(), {"c"},
                             "print total(avg(c, /z))\nprint naxis1(avg(c, /xz))\n"
                             "print naxis1(avg(c, /yz))\nprint getbitpix(avg(c, /z))\n"
                             "print total(max(c, /x, /y))\nprint median(c, /xy), /values\n"
                             "print variance(c, /z), /values\nprint min(c, /x), /values\n"
                             "print collapse(c, 12), /values\nprint total(avg(c, 0, /z))\n"
                             "x = collapse(c, 4)\nx = total(complex(c, c), /z)\n"),
              (Lines{"    69", "3", "2", "-64", "   123", "   2.5\t   8.5\t  14.5\t  20.5\t", "",
                     "    60\t    60\t    60\t", "    60\t    60\t    60\t", "", "     0\t     3\t",
                     "     6\t     9\t", "    12\t    15\t", "    18\t    21\t", "",
                     "    15\t    51\t    87\t   123\t", "", "    72",
                     "collapse: axis code must be 1, 2, 3, 12, 13 or 23."} +
               failed("collapse") + Lines{"collapse: complex arrays are not supported."} +
               failed("total")));
}

// ---- Lines --------------------------------------------------------------------------

using plainMember = bool (*)(Fits &, const Fits &, CollapseAxis);
using ignoreMember = bool (*)(Fits &, const Fits &, CollapseAxis, double);

// Looked up with at(), which throws on an unknown name. The numpy test builds its reference file
// names from the same strings.
const std::map<std::string, plainMember> plainMembers = {
    {"total", collapse_total},   {"avg", collapse_avg},      {"variance", collapse_variance},
    {"stddev", collapse_stddev}, {"min", collapse_min},      {"max", collapse_max},
    {"median", collapse_median}, {"meddev", collapse_meddev}};
// meddev has no entry here, so a case that sets `ignores` cannot name it: at() would throw.
const std::map<std::string, ignoreMember> ignoreMembers = {
    {"total", collapse_total_ignore},       {"avg", collapse_avg_ignore},
    {"variance", collapse_variance_ignore}, {"stddev", collapse_stddev_ignore},
    {"min", collapse_min_ignore},           {"max", collapse_max_ignore},
    {"median", collapse_median_ignore}};

// The line as an array with its values along the given axes (the first
// holding `split` values when two axes share the line).
Fits lineArray(int type, const std::vector<double> &v, double bscale, double bzero, int code,
               txint64 split) {
    // Index 0 stays unused, so that a digit of the axis code is directly an index.
    txint64 len[4] = {0, 1, 1, 1};
    const txint64 n = static_cast<txint64>(v.size());
    if (code < 10) {
        len[code] = n;
    } else {
        // Code 13 with four values and a split of 2 gives 2 x 1 x 2. The number of values must be
        // a multiple of split: the division drops a remainder, and the loop below would then write
        // past the array.
        len[code / 10] = split;
        len[code % 10] = n / split;
    }
    Fits f;
    // EXPECT_TRUE, because ASSERT_TRUE needs a function that returns void.
    EXPECT_TRUE(f.create(len[1], len[2], len[3], type));
    f.bscale = bscale;
    f.bzero = bzero;
    // The axes outside the code have length 1, so the line is contiguous in memory for each code
    // and i needs no stride. The values go in as stored numbers, before scaling: a stored 5 with
    // bzero 32768 stands for 32773.
    for (txint64 i = 0; i < n; ++i) {
        switch (type) {
        case Fits::I1:
            f.i1data[i] = static_cast<uint8_t>(v[i]);
            break;
        case Fits::I2:
            f.i2data[i] = static_cast<int16_t>(v[i]);
            break;
        case Fits::R4:
            f.r4data[i] = static_cast<float>(v[i]);
            break;
        case Fits::R8:
            f.r8data[i] = v[i];
            break;
        }
    }
    return f;
}

// A line with no counted value gives 0, except for avg, which gives NaN. The variance divides by n
// - 1: 1, 2, 3, 4 gives 5 / 3. meddev is the median distance from the median: 1, 2, 3, 4, 100 has
// median 3 and distances 2, 1, 0, 1, 97, hence 1.
TEST(CollapseLines, EveryAxisAndPair) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // `ignore` matters only when `ignores` is set, and a NaN in `want` asks for a NaN result. The
    // ignore value is compared with the scaled value in double precision: with bzero 32768,
    // ignoring 32768 drops the stored zeros and leaves 32773. 0.1f widened to double is not 0.1,
    // so nothing is dropped in that case, while 0.5 is exact in both types and leaves a mean of 1.
    struct Case {
        int type;
        std::vector<double> line;
        const char *member;
        bool ignores;
        double ignore;
        double want;
        double bscale = 1.0, bzero = 0.0;
    } const cases[] = {
        {Fits::I2, {1, 2, 3, 4}, "variance", false, 0, 5.0 / 3.0},
        {Fits::I2, {1, 2, 3, 4}, "stddev", false, 0, std::sqrt(5.0 / 3.0)},
        {Fits::I1, {7, 3, 9}, "min", false, 0, 3},
        {Fits::I1, {0, 5, 0, 7}, "min", true, 0, 5}, // an ignored first value too
        {Fits::I1, {6, 5, 1, 2}, "max", true, 6, 5},
        {Fits::I1, {0, 5, 0, 7}, "avg", true, 0, 6},
        {Fits::I1, {5, 0, 7}, "min", true, 0, 5},
        {Fits::R8, {nan, 2, -inf, 8, nan}, "max", false, 0, 8},
        {Fits::R4, {1, nan, 3, inf}, "total", false, 0, 4},
        {Fits::R4, {1, nan, 3, inf}, "avg", false, 0, 2},
        {Fits::R4, {nan, nan, nan, nan}, "total", false, 0, 0},
        {Fits::R4, {nan, nan, nan, nan}, "avg", false, 0, nan},
        {Fits::R4, {nan, nan, nan, nan}, "variance", false, 0, 0},
        {Fits::R4, {nan, nan, nan, nan}, "min", false, 0, 0},
        {Fits::R4, {nan, nan, nan, nan}, "max", false, 0, 0},
        {Fits::R4, {nan, nan, nan, nan}, "median", false, 0, 0},
        {Fits::R4, {nan, nan, nan, nan}, "meddev", false, 0, 0},
        {Fits::R8, {5, 1, 4, 2}, "median", false, 0, 3},
        {Fits::R8, {5, 1, 4, 2}, "median", true, 2, 4},
        {Fits::R8, {5, 1, 4}, "median", false, 0, 4},
        {Fits::R8, {1, 2, 3, 4, 100}, "meddev", false, 0, 1},
        {Fits::I1, {9, 9, 9}, "median", true, 9, 0},
        {Fits::I1, {9, 9, 9}, "max", true, 9, 0}, // nothing left: as a line without values
        {Fits::I1, {9, 9, 9}, "avg", true, 9, nan},
        {Fits::I2, {0, 0, 5}, "total", true, 32768, 32773, 1.0, 32768.0},
        {Fits::R4, {0.1f, 0.1f, 1}, "avg", true, 0.1, (2 * static_cast<double>(0.1f) + 1) / 3},
        {Fits::R4, {0.5, 0.5, 1}, "avg", true, 0.5, 1},
    };
    for (const Case &k : cases) {
        const txint64 n = static_cast<txint64>(k.line.size());
        std::vector<int> codes{1, 2, 3};
        // The pair codes lay the line out with a split of 2, which needs an even length. Four
        // values run under six codes, three or five values under the single axes only.
        if (n % 2 == 0) codes.insert(codes.end(), {12, 13, 23});
        for (int code : codes) {
            const Fits in = lineArray(k.type, k.line, k.bscale, k.bzero, code, 2);
            Fits r;
            const bool ok = k.ignores ? ignoreMembers.at(k.member)(r, in, code, k.ignore)
                                      : plainMembers.at(k.member)(r, in, code);
            ASSERT_TRUE(ok) << k.member << " " << code;
            // The result is double whatever the input type. Type and count are asserted before
            // r8data is read.
            ASSERT_EQ(r.bitpix, Fits::R8);
            ASSERT_EQ(r.elementCount, 1) << k.member << " " << code;
            // NaN is not near any number, itself included, so EXPECT_NEAR could not confirm it.
            if (std::isnan(k.want)) {
                EXPECT_TRUE(std::isnan(r.r8data[0])) << k.member << " " << code;
            } else {
                // The tolerance is relative, with a floor for small values: 32773 allows about
                // 3.3e-8, and 0 allows 1e-12.
                EXPECT_NEAR(r.r8data[0], k.want, 1e-12 * std::max(1.0, std::fabs(k.want)))
                    << k.member << " code " << code << " line " << k.line.size();
            }
        }
    }
}

TEST(CollapseLines, ShapesRefusalsAndTwoAxes) {
    Fits c;
    ASSERT_TRUE(c.create(100, 80, 5, Fits::R4));
    // The lengths of the result's first and second axes for each code. The remaining axes keep
    // their order, so code 2 leaves 100 and 5. A second length of 1 stands for a one-dimensional
    // result, whose naxis[0] must be 1.
    const std::map<int, std::pair<txint64, txint64>> shapes = {
        {1, {80, 5}}, {2, {100, 5}}, {3, {100, 80}}, {12, {5, 1}}, {13, {80, 1}}, {23, {100, 1}}};
    for (const auto &[code, shape] : shapes) {
        Fits r;
        ASSERT_TRUE(collapse_avg(r, c, code));
        EXPECT_EQ(r.naxis[1], shape.first) << code;
        EXPECT_EQ(r.axisLength(2), shape.second) << code;
        EXPECT_EQ(r.naxis[0], shape.second > 1 ? 2 : 1) << code;
    }
    // A 2-D image: row sums (code 1), column sums (code 2); code 4 refused.
    Fits image;
    ASSERT_TRUE(image.create(3, 2, Fits::I2));
    // The rows are 1 2 3 and 4 5 6, so the row sums are 6 and 15 and the column sums 5, 7 and 9.
    for (int i = 0; i < 6; ++i) image.i2data[i] = static_cast<int16_t>(i + 1);
    Fits r;
    ASSERT_TRUE(collapse_total(r, image, 1));
    ASSERT_EQ(r.elementCount, 2);
    EXPECT_EQ(r.r8data[0], 6.0);
    EXPECT_EQ(r.r8data[1], 15.0);
    ASSERT_TRUE(collapse_total(r, image, 2));
    ASSERT_EQ(r.elementCount, 3);
    EXPECT_EQ(r.r8data[0], 5.0);
    EXPECT_EQ(r.r8data[2], 9.0);
    EXPECT_FALSE(collapse_total(r, image, 4));
    // A refused call leaves r as it was, still with the three column sums.
    EXPECT_EQ(r.elementCount, 3);
    ASSERT_TRUE(collapse_total(r, image, 12));
    EXPECT_EQ(r.r8data[0], 21.0);
    // An image counts as a single plane, so a sum along the third axis returns its six values on
    // both axes, the last one still 6.
    ASSERT_TRUE(collapse_total(r, image, 3));
    EXPECT_EQ(r.r8data[5], 6.0);
    EXPECT_EQ(r.naxis[0], 2);
}

// ---- Against numpy ------------------------------------------------------------------------

TEST(CollapseNumpy, EveryMemberAndCode) {
    // This script makes no files; makeFixtures is called for its new directory, which takes the
    // raw arrays and ref.py.
    const std::string dir = makeFixtures("zz_cube_collapse_np", "import sys\n");
    ASSERT_FALSE(dir.empty());
    std::mt19937 gen(17);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    std::uniform_int_distribution<int> pick(0, 30), raw(-500, 500);
    Fits r4, i2;
    ASSERT_TRUE(r4.create(100, 80, 5, Fits::R4));
    ASSERT_TRUE(i2.create(100, 80, 5, Fits::I2));
    // With this scaling the stored -500 to 500 stand for -900 to 1100, so a member that left out
    // bscale or bzero would miss the reference.
    i2.bscale = 2.0;
    i2.bzero = 100.0;
    for (txint64 i = 0; i < r4.elementCount; ++i) {
        // Three of the 31 equally likely picks become NaN, +Inf or -Inf, about a tenth of the
        // values.
        const int k = pick(gen);
        r4.r4data[i] = k == 0   ? std::numeric_limits<float>::quiet_NaN()
                       : k == 1 ? std::numeric_limits<float>::infinity()
                       : k == 2 ? -std::numeric_limits<float>::infinity()
                                : u(gen);
        i2.i2data[i] = static_cast<int16_t>(raw(gen));
    }
    // Some all-NaN lines along the third axis.
    for (txint64 z = 0; z < 5; ++z) r4.r4data[7 + 100 * 3 + z * 8000] = std::nanf("");
    const char *names[] = {"total", "avg", "variance", "stddev", "min", "max", "median", "meddev"};
    const int codes[] = {1, 2, 3, 12, 13, 23};
    int cube = 0;
    for (const Fits *in : {&r4, &i2}) {
        // The scaled values are written as doubles, so numpy needs to know neither the stored type
        // nor the scaling.
        std::vector<double> values(static_cast<size_t>(in->elementCount));
        for (txint64 i = 0; i < in->elementCount; ++i)
            values[static_cast<size_t>(i)] = in->valueAt(i);
        const std::string raw = dir + "/c" + std::to_string(cube) + ".raw";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // Python opens it. ref.py below is written the same way.
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char *>(values.data()),
                   static_cast<std::streamsize>(values.size() * 8));
        // numpy lists the axes in reverse, x last, so code 1 reduces its axis 2 and code 12 its
        // axes 1 and 2. Infinities become NaN first because the nan functions skip NaN only.
        // np.where puts 0 where a line has no finite value; nansum gives 0 there by itself, and
        // nanmean keeps its NaN.
        std::ofstream(dir + "/ref.py")
            << "import numpy as np, warnings\n"
               "warnings.simplefilter('ignore')\n"
               "c = np.fromfile('"
            << raw
            << "').reshape(5, 80, 100)\n"
               "c[~np.isfinite(c)] = np.nan\n"
               "axes = {1: (2,), 2: (1,), 3: (0,), 12: (1, 2), 13: (0, 2), 23: (0, 1)}\n"
               "for code, a in axes.items():\n"
               "    n = np.sum(np.isfinite(c), axis=a)\n"
               "    med = np.nanmedian(c, axis=a)\n"
               "    md = np.expand_dims(med, a)\n"
               "    out = {'total': np.nansum(c, axis=a), 'avg': np.nanmean(c, axis=a),\n"
               "           'variance': np.where(n == 0, 0.0, np.nanvar(c, axis=a, ddof=1)),\n"
               "           'stddev': np.where(n == 0, 0.0, np.nanstd(c, axis=a, ddof=1)),\n"
               "           'min': np.where(n == 0, 0.0, np.nanmin(c, axis=a)),\n"
               "           'max': np.where(n == 0, 0.0, np.nanmax(c, axis=a)),\n"
               "           'median': np.where(n == 0, 0.0, med),\n"
               "           'meddev': np.where(n == 0, 0.0, np.nanmedian(np.abs(c - md), axis=a))}\n"
               "    for k, v in out.items():\n"
               "        np.asarray(v, dtype=np.float64).tofile('"
            << dir << "/%s_%d.raw' % (k, code))\n";
        ASSERT_EQ(std::system((ZZ_PYTHON3 " " + dir + "/ref.py").c_str()), 0);
        // The reference file names do not carry the cube number, so the second cube overwrites the
        // files of the first. The comparison has to stay inside the loop over the cubes.
        for (const char *name : names)
            for (int code : codes) {
                Fits r;
                ASSERT_TRUE(plainMembers.at(name)(r, *in, code));
                std::vector<double> want(static_cast<size_t>(r.elementCount));
                std::ifstream(dir + "/" + name + "_" + std::to_string(code) + ".raw",
                              std::ios::binary)
                    .read(reinterpret_cast<char *>(want.data()),
                          static_cast<std::streamsize>(want.size() * 8));
                // Mismatches are counted, so that a wrong member gives one message per code and
                // not up to 8000.
                int bad = 0;
                for (size_t i = 0; i < want.size(); ++i) {
                    const double a = r.r8data[i], b = want[i];
                    if (std::isnan(a) && std::isnan(b)) continue;
                    // If only one side is NaN this comparison is false, and the element counts as
                    // bad.
                    if (std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b))) continue;
                    ++bad;
                }
                EXPECT_EQ(bad, 0) << name << " code " << code << " cube " << cube;
            }
        ++cube;
    }
    // An ASSERT that fails returns before this line and leaves the directory with its files in
    // place.
    std::system(("rm -rf " + dir).c_str());
}

// ---- Headers --------------------------------------------------------------------------------

TEST(CollapseHeaders, CardsFollowTheRemainingAxes) {
    Fits c;
    ASSERT_TRUE(c.create(4, 3, 2, Fits::I2));
    const char *types[] = {"RA---TAN", "DEC--TAN", "WAVE"};
    // The numbers grow with the axis, so a value in the result tells which axis it came from: a
    // CRPIX1 of 20 can only be that of axis 2.
    for (int a = 1; a <= 3; ++a) {
        const std::string n = std::to_string(a);
        c.setStringKey(("CTYPE" + n).c_str(), types[a - 1]);
        c.setStringKey(("CUNIT" + n).c_str(), a == 3 ? "um" : "deg");
        c.setFloatKey(("CRPIX" + n).c_str(), 10.0 * a);
        c.setFloatKey(("CRVAL" + n).c_str(), 100.0 * a);
        c.setFloatKey(("CDELT" + n).c_str(), 0.5 * a);
    }
    c.setFloatKey("CD1_1", 0.25);
    c.setFloatKey("CD2_2", 0.75);
    c.setFloatKey("CROTA2", 3.0);
    c.bscale = 2.0;
    c.updateHeader();
    // v starts as NaN, which the checks below read as a missing card.
    auto number = [](const Fits &f, const char *key) {
        double v = std::nan("");
        f.getFloatKey(key, v);
        return v;
    };
    auto text = [](const Fits &f, const char *key) {
        txString t;
        return f.getStringKey(key, t) ? std::string(t.c_str()) : std::string("<none>");
    };
    Fits r;
    ASSERT_TRUE(collapse_total(r, c, 1));
    EXPECT_EQ(number(r, "CRPIX1"), 20.0);
    EXPECT_EQ(number(r, "CRVAL2"), 300.0);
    // Axis 2 takes its own cards to number 1: CD2_2 (which stands for its
    // increment) becomes CD1_1, CDELT2 CDELT1. Without RA beside it, Dec is
    // a linear axis of its plain name, and CROTA2, the rotation of the
    // pair, goes.
    EXPECT_EQ(number(r, "CD1_1"), 0.75);
    EXPECT_EQ(number(r, "CDELT1"), 1.0);
    // The CD term wins over CDELT1, which is 1.0 here.
    EXPECT_EQ(r.getCDELT(1), 0.75);
    EXPECT_TRUE(std::isnan(number(r, "CROTA1")));
    EXPECT_EQ(text(r, "CTYPE1"), "DEC");
    EXPECT_EQ(text(r, "CUNIT2"), "um");
    EXPECT_TRUE(std::isnan(number(r, "CD2_2")));
    EXPECT_TRUE(std::isnan(number(r, "CROTA2")));
    // The sums are already scaled values, so a BSCALE of 2 kept in the result would double them
    // for a reader.
    EXPECT_TRUE(std::isnan(number(r, "BSCALE")));
    EXPECT_EQ(number(r, "BITPIX"), -64);
    ASSERT_TRUE(collapse_total(r, c, 23));
    EXPECT_EQ(number(r, "CD1_1"), 0.25);
    EXPECT_EQ(text(r, "CTYPE1"), "RA");
    EXPECT_EQ(text(r, "CTYPE2"), "<none>");
    EXPECT_TRUE(std::isnan(number(r, "NAXIS2")));
    // Only axis 3 remains and becomes axis 1, with its increment 0.5 * 3 = 1.5.
    ASSERT_TRUE(collapse_total(r, c, 12));
    EXPECT_EQ(text(r, "CTYPE1"), "WAVE");
    EXPECT_EQ(number(r, "CDELT1"), 1.5);
    EXPECT_TRUE(std::isnan(number(r, "CRPIX2")));
    // An image, code 1: its second axis becomes the first; the image has
    // no third axis to fill the second, so the second has no cards.
    Fits image;
    ASSERT_TRUE(image.create(4, 3, Fits::R4));
    image.setFloatKey("CRPIX2", 7.0);
    image.setStringKey("CTYPE2", "LINEAR");
    ASSERT_TRUE(collapse_avg(r, image, 1));
    EXPECT_EQ(number(r, "CRPIX1"), 7.0);
    EXPECT_EQ(text(r, "CTYPE1"), "LINEAR");
    for (const char *key : {"CRPIX2", "CRVAL2", "CDELT2"}) EXPECT_TRUE(std::isnan(number(r, key))) << key;
    EXPECT_EQ(text(r, "CTYPE2"), "<none>");
    EXPECT_EQ(text(r, "CUNIT2"), "<none>");
    // The first axis's CD1_1 stays for code 2.
    image.setFloatKey("CD1_1", 0.5);
    ASSERT_TRUE(collapse_avg(r, image, 2));
    EXPECT_EQ(number(r, "CD1_1"), 0.5);
}

} // namespace
