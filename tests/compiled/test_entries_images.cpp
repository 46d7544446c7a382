// Entry points that measure, transform and draw images (psf, histogram,
// meandev, collapse, magnify, convolve, invert, transpose, cblank, bezier,
// bezier1d, quickgauss, moffat): the same numbers as the built-ins of the
// same names on arrays written by numpy, the in-place sharing, the shorter
// forms' defaults and the argument checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Fits.h"
#include "builtinRegistry.h"
#include "console_sink.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "entry_values.h"
#include "fixture_console.h"
#include "temporaries.h"

namespace {

using Values = std::vector<double>;
using entryvalues::thrown;
using entryvalues::array;
using entryvalues::valuesOf;


// Common base of the image tests. The two registries are process-wide and are filled once for the
// suite, while temporaries are collected after each test, so an array value made in one test must
// not be kept for another.
class ImageEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Another suite in the same program may have filled the tables already, so each one is
        // filled only while it is empty.
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void TearDown() override { collectTemporaries(); }

    // Reads one pixel of the first plane by 1-based column and row, as the formulas in the tests
    // count. v must hold an array, since fvalue is used directly.
    static double at(const davaveType &v, txint64 x, txint64 y) {
        return v.fvalue->valueAt(v.fvalue->pixelIndex1(x, y, 1));
    }
};

// Inputs written by numpy, and the built-ins' results on them written by
// the console into the same directory.
const std::string &fixtures() {
    // The initialiser of the static runs on the first call only, so numpy and the console run once
    // per process however many tests ask. Callers get the directory name, or an empty string when
    // there is none, which the comparing tests assert against before they read anything.
    static const std::string made = [] {
        // numpy puts the row axis first, so reshape(2, 3) is read as 3 columns by 2 rows, and the
        // cube of size (4, 5, 6) has a first axis of 6. The helper g gives a round Gaussian of
        // full width f: at r = f / 2 the exponent is -ln 2, which is half the amplitude a.
        const std::string dir = makeFixtureDirectory("zz_imgentries", R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
def w(name, a): fits.PrimaryHDU(a).writeto(d + '/' + name + '.fits')
y, x = np.mgrid[1:29, 1:33].astype(float)
g = lambda x0, y0, a, f: a * np.exp(-4 * np.log(2) * ((x - x0) ** 2 + (y - y0) ** 2) / f ** 2)
w('img', (5 + g(10, 12, 500, 3) + g(20, 20, 300, 3.5)).astype(np.float32))
w('kern', (g(17, 15, 1, 2) / g(17, 15, 1, 2).sum()).astype(np.float32))
w('pos', np.array([[10.0, 12], [20, 20]]))
w('hist', np.array([1, 2, 2, 3, 7.5, 4, 4, 4, -1], dtype=np.float32))
w('blank', np.array([[1, np.nan, -np.inf, 4], [np.inf, 6, 7, np.nan]], dtype=np.float32))
rng = np.random.default_rng(5)
w('cube', rng.normal(size=(4, 5, 6)).astype(np.float32))
w('matrix', np.array([[2.0, 1, 0], [1, 3, 1], [0, 1, 4]]))
w('rect', np.arange(6, dtype=np.int16).reshape(2, 3))
w('line', np.sin(np.arange(30) / 4.0).astype(np.float32))
m = np.zeros(30, dtype=np.int16); m[[5, 6, 17, 25]] = 2
w('mask', m)
w('small', rng.normal(size=(6, 7)).astype(np.float32))
)");
        if (dir.empty()) return dir;
        // These results are the reference for the entry points. naxis1 and naxis2 are set before
        // the models because quickgauss and moffat get no size in their calls here; the tests pass
        // the same 24 and 20 as arguments.
        fixtureConsole(dir, "", R"(img = readfits("@/img.fits")
pos = readfits("@/pos.fits")
h = readfits("@/hist.fits")
c = readfits("@/cube.fits")
writefits "@/psf.fits", psf(img, pos)
writefits "@/psfmin.fits", psf(img, pos, /minimum)
writefits "@/psfavg.fits", psf(img, pos, /average)
writefits "@/hist1.fits", histogram(h)
writefits "@/hist2.fits", histogram(h, 2)
writefits "@/hist3.fits", histogram(h, 0, 6)
writefits "@/hist4.fits", histogram(h, 0, 8, 0.5)
writefits "@/histrev.fits", histogram(h, 1, 5, 1, /reverse)
writefits "@/meandev.fits", [meandev(h), meandev(h, 4)]
writefits "@/collapse3.fits", collapse(c, 3)
writefits "@/collapse12.fits", collapse(c, 12)
writefits "@/magnify.fits", magnify(img, 2)
writefits "@/magnifys.fits", magnify(img, 2, 3)
writefits "@/convolve.fits", convolve(img, readfits("@/kern.fits"))
writefits "@/invert.fits", invert(readfits("@/matrix.fits"))
writefits "@/transpose.fits", transpose(readfits("@/rect.fits"))
writefits "@/cblank.fits", cblank(readfits("@/blank.fits"), -1)
writefits "@/cblank0.fits", cblank(readfits("@/blank.fits"))
writefits "@/bezier.fits", bezier(readfits("@/small.fits"))
writefits "@/bezier0.fits", bezier(readfits("@/small.fits"), 0)
writefits "@/bezier1d.fits", bezier1d(readfits("@/line.fits"), readfits("@/mask.fits"))
naxis1 = 24
naxis2 = 20
writefits "@/quickgauss.fits", quickgauss(10.5, 9, 2.5, 2)
writefits "@/moffat.fits", moffat(12, 9.5, 2.5, 4, 6, 30)
writefits "@/moffat4.fits", moffat(12, 9.5, 2.5, 4)
)");
        return dir;
    }();
    return made;
}

Fits fixture(const std::string &name) {
    Fits f;
    EXPECT_TRUE(f.ReadFits((fixtures() + "/" + name + ".fits").c_str())) << name;
    return f;
}

// A new temporary array holding the fixture.
davaveType input(const std::string &name) {
    davaveType v;
    v.type = typeFits;
    // Each call takes a new array, so an entry that works in place cannot spoil the input of a
    // later check on the same file.
    v.fvalue = newTempFits();
    EXPECT_TRUE(v.fvalue->ReadFits((fixtures() + "/" + name + ".fits").c_str())) << name;
    return v;
}

// The entry point's array holds the built-in's elements, in its type.
void expectBuiltin(const davaveType &entry, const std::string &name) {
    const Fits builtin = fixture(name);
    // The ASSERT ends only this helper, before fvalue is used for a value that is no array; the
    // calling test goes on with its next check.
    ASSERT_EQ(entry.type, typeFits) << name;
    const Fits &e = *entry.fvalue;
    EXPECT_EQ(e.bitpix, builtin.bitpix) << name;
    // naxis[0] holds the number of axes and naxis[1] to naxis[3] their lengths, so a result with
    // the right elements in another shape fails.
    for (int k = 0; k <= 3; ++k) EXPECT_EQ(e.naxis[k], builtin.naxis[k]) << name << " axis " << k;
    Values a, b;
    e.forEachValue([&](double x) { a.push_back(x); });
    builtin.forEachValue([&](double x) { b.push_back(x); });
    ASSERT_EQ(a.size(), b.size()) << name;
    // Elements have to be exactly equal, with no tolerance. NaN is unequal to itself, so a pair of
    // NaNs is let through first; a NaN on one side only still fails.
    for (size_t i = 0; i < a.size(); ++i)
        if (!(std::isnan(a[i]) && std::isnan(b[i]))) {
            EXPECT_EQ(a[i], b[i]) << name << " element " << i;
        }
}

TEST_F(ImageEntries, MeasuresAgreeWithTheBuiltins) {
    ASSERT_FALSE(fixtures().empty());
    // One set of inputs serves all the calls below, which works only as long as these entries
    // leave their arguments alone.
    const davaveType img = input("img"), pos = input("pos"), h = input("hist");
    expectBuiltin(davaveFunction_psf(img, pos), "psf");
    expectBuiltin(davaveFunction_psf(img, pos, "median"), "psf");
    expectBuiltin(davaveFunction_psf(img, pos, "minimum"), "psfmin");
    expectBuiltin(davaveFunction_psf(img, pos, "average"), "psfavg");
    expectBuiltin(davaveFunction_histogram(h), "hist1");
    expectBuiltin(davaveFunction_histogram(h, davaveType(2)), "hist2");
    expectBuiltin(davaveFunction_histogram(h, davaveType(0), davaveType(6)), "hist3");
    expectBuiltin(davaveFunction_histogram(h, davaveType(0), davaveType(8), davaveType(0.5)), "hist4");
    expectBuiltin(davaveFunction_histogram(h, davaveType(1), davaveType(5), davaveType(1), "reverse"),
                  "histrev");
    // The console wrote both figures as one array of two, the plain one first.
    const Values meandev = valuesOf(input("meandev"));
    ASSERT_EQ(meandev.size(), 2u);
    const davaveType plain = davaveFunction_meandev(h), omitting = davaveFunction_meandev(h, davaveType(4));
    ASSERT_EQ(plain.type, typeDbl);
    EXPECT_EQ(plain.dvalue, meandev[0]);
    EXPECT_EQ(omitting.dvalue, meandev[1]);
    // sqrt(sum (v - mean)^2) / (n - 1), of all values and of those not 4.
    auto meanDeviation = [](const Values &v) {
        double mean = 0, sum = 0;
        for (double x : v) mean += x / v.size();
        for (double x : v) sum += (x - mean) * (x - mean);
        return std::sqrt(sum) / (v.size() - 1);
    };
    // kept drops the three 4s of the list, leaving 6 of 9 values, so the two means differ: 26.5 /
    // 9 = 2.944 against 14.5 / 6 = 2.417.
    Values all = valuesOf(h), kept;
    for (double x : all)
        if (x != 4) kept.push_back(x);
    EXPECT_NEAR(plain.dvalue, meanDeviation(all), 1e-6);
    EXPECT_NEAR(omitting.dvalue, meanDeviation(kept), 1e-6);
}

TEST_F(ImageEntries, TransformsAgreeWithTheBuiltinsInPlace) {
    ASSERT_FALSE(fixtures().empty());
    expectBuiltin(davaveFunction_collapse(input("cube"), davaveType(3)), "collapse3");
    expectBuiltin(davaveFunction_collapse(input("cube"), davaveType(12)), "collapse12");
    expectBuiltin(davaveFunction_bezier(input("small")), "bezier");
    expectBuiltin(davaveFunction_bezier(input("small"), davaveType(0)), "bezier0");
    expectBuiltin(davaveFunction_bezier1d(input("line"), input("mask")), "bezier1d");

    // The in-place members change the argument's own array.
    struct InPlace {
        // name is the reference file and the label in failures, input the file the argument is
        // read from; they are separate because several calls start from the same image.
        const char *name;
        // The argument is passed by value, so the pointer check below also relies on copies of a
        // davaveType sharing one fvalue.
        std::function<davaveType(davaveType)> call;
        const char *input;
    } const members[] = {
        {"magnify", [](davaveType a) { return davaveFunction_magnify(a, davaveType(2)); }, "img"},
        {"magnifys",
         [](davaveType a) { return davaveFunction_magnify(a, davaveType(2), davaveType(3)); }, "img"},
        {"convolve", [](davaveType a) { return davaveFunction_convolve(a, input("kern")); }, "img"},
        {"invert", [](davaveType a) { return davaveFunction_invert(a); }, "matrix"},
        {"transpose", [](davaveType a) { return davaveFunction_transpose(a); }, "rect"},
        {"cblank", [](davaveType a) { return davaveFunction_cblank(a, davaveType(-1)); }, "blank"},
        {"cblank0", [](davaveType a) { return davaveFunction_cblank(a); }, "blank"},
    };
    for (const InPlace &m : members) {
        const davaveType arg = input(m.input);
        const davaveType result = m.call(arg);
        // Equal elements would not show sharing, so the pointers themselves are compared; a call
        // that returned a new array would fail here even with the right numbers.
        EXPECT_EQ(result.fvalue, arg.fvalue) << m.name;
        expectBuiltin(result, m.name);
    }
}

TEST_F(ImageEntries, ModelsAgreeWithTheBuiltins) {
    ASSERT_FALSE(fixtures().empty());
    const davaveType n1(24), n2(20);
    expectBuiltin(davaveFunction_quickgauss(davaveType(10.5), davaveType(9), davaveType(2.5),
                                            davaveType(2), n1, n2),
                  "quickgauss");
    expectBuiltin(davaveFunction_moffat(davaveType(12), davaveType(9.5), davaveType(2.5), davaveType(4),
                                        davaveType(6), davaveType(30), n1, n2),
                  "moffat");
    // The short form has the sizes right after the fourth argument, so 24 and 20 must not be taken
    // for a second width and an angle.
    expectBuiltin(davaveFunction_moffat(davaveType(12), davaveType(9.5), davaveType(2.5), davaveType(4),
                                        n1, n2),
                  "moffat4");
}

TEST_F(ImageEntries, ModelImageValues) {
    // quickgauss(10, 10, 2, 1) on 20 x 20: 1 at the centre, 0.5 one FWHM/2
    // away, 0 beyond speed * FWHM.
    const davaveType g = davaveFunction_quickgauss(davaveType(10), davaveType(10), davaveType(2),
                                                   davaveType(1), davaveType(20), davaveType(20));
    ASSERT_EQ(g.fvalue->bitpix, Fits::R4);
    EXPECT_EQ(g.fvalue->axisLength(1), 20);
    EXPECT_FLOAT_EQ(at(g, 10, 10), 1.0f);
    EXPECT_FLOAT_EQ(at(g, 11, 10), 0.5f);
    // Two pixels out is exactly speed * FWHM = 1 * 2 and still belongs to the profile, where a
    // Gaussian of this width has 2^-4 = 0.0625. Three pixels out is beyond it and stays 0, along
    // both axes.
    EXPECT_GT(at(g, 12, 10), 0.0);
    EXPECT_EQ(at(g, 13, 10), 0.0);
    EXPECT_EQ(at(g, 10, 7), 0.0);

    // A missing or negative fwhm2 is fwhm1: the round profile.
    const davaveType round = davaveFunction_moffat(davaveType(6), davaveType(5.5), davaveType(2),
                                                   davaveType(3), davaveType(12), davaveType(10));
    const davaveType both = davaveFunction_moffat(davaveType(6), davaveType(5.5), davaveType(2),
                                                  davaveType(3), davaveType(3), davaveType(12),
                                                  davaveType(10));
    EXPECT_EQ(valuesOf(round), valuesOf(both));
    // The row centre 5.5 puts pixel (6, 6) half a pixel off, so r^2 = 0.25 and the value is 1 / (1
    // + 1 / 9)^2 = 0.81.
    EXPECT_FLOAT_EQ(at(round, 6, 6), static_cast<float>(1 / std::pow(1 + 4 * 0.25 / 9, 2)));

    // sersic2d(5, 5, 1, 3, 3, 0, 1, 1): exp(-1) at the centre, exp(-1.6721 - 1)
    // one pixel away.
    const davaveType s = davaveFunction_sersic2d(davaveType(5), davaveType(5), davaveType(1),
                                                 davaveType(3), davaveType(3), davaveType(0),
                                                 davaveType(1), davaveType(1));
    EXPECT_FLOAT_EQ(at(s, 3, 3), static_cast<float>(std::exp(-1.0)));
    EXPECT_FLOAT_EQ(at(s, 4, 3), static_cast<float>(std::exp(-1.6721 - 1)));

    // A length below 1 fails the call as the interpreter's moffat fails it:
    // its lines printed, then an exception without a text of its own.
    bool failed = false;
    // A try block instead of EXPECT_THROW, because the text is checked too: failed becomes true
    // only for a davaveTypeException whose reason() is empty, and stays false when nothing is
    // thrown.
    try {
        davaveFunction_moffat(davaveType(1), davaveType(1), davaveType(1), davaveType(1),
                              davaveType(0), davaveType(5));
    } catch (const davaveTypeException &e) {
        failed = *e.reason() == '\0';
    }
    EXPECT_TRUE(failed);
}

TEST_F(ImageEntries, InPlaceResultsReachTheCaller) {
    // magnify of [1, 2, 3, 4] by 2: blocks of value / 4, in the caller's array.
    const davaveType tiny = array({1, 2, 3, 4}, 2);
    // The return value is dropped here: the result has to be found in the caller's own value.
    davaveFunction_magnify(tiny, davaveType(2));
    EXPECT_EQ(tiny.fvalue->axisLength(1), 4);
    // Each value fills a 2 x 2 block with a quarter of itself, so the total stays 10, and rows 1
    // and 2 are equal, as are rows 3 and 4.
    EXPECT_EQ(valuesOf(tiny), (Values{0.25, 0.25, 0.5, 0.5, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1,
                                      0.75, 0.75, 1, 1}));

    // transpose of 3 x 2: (x, y) from (y, x).
    const davaveType r = array({1, 2, 3, 4, 5, 6}, 2);
    davaveFunction_transpose(r);
    // array() was given 2 rows, (1 2 3) and (4 5 6). Swapped, the rows are (1 4), (2 5) and (3 6),
    // and the axis lengths trade places with them.
    EXPECT_EQ(r.fvalue->axisLength(1), 2);
    EXPECT_EQ(r.fvalue->axisLength(2), 3);
    EXPECT_EQ(valuesOf(r), (Values{1, 4, 2, 5, 3, 6}));

    // cblank changes float arrays only.
    const davaveType ints = array({1, 2}, 1, Fits::I4);
    davaveFunction_cblank(ints, davaveType(9));
    EXPECT_EQ(valuesOf(ints), (Values{1, 2}));
    const davaveType floats = array({1, NAN}, 1, Fits::R4);
    davaveFunction_cblank(floats);
    EXPECT_EQ(valuesOf(floats), (Values{1, 0}));

    // Sizes that differ: the routine's message, the first array unchanged,
    // and the call fails as the interpreter's does.
    const davaveType a = array({1, 2, 3, 4}, 2), b = array({1, 2, 3, 4, 5, 6}, 2);
    CapturedConsole console;
    EXPECT_THROW(davaveFunction_convolve(a, b), davaveTypeException);
    EXPECT_EQ(valuesOf(a), (Values{1, 2, 3, 4}));
    EXPECT_TRUE(console.texts().join("").contains("The two images must be of exactly the same size"))
        << console.texts().join("").toStdString();
    // Drops the text of convolve, so the next check can only be met by what invert prints.
    console.clear();
    EXPECT_THROW(davaveFunction_invert(array({1, 2, 3, 4, 5, 6}, 2)), davaveTypeException);
    EXPECT_TRUE(console.texts().join("").contains("Not a square matrix"));
}

TEST_F(ImageEntries, HistogramForms) {
    const davaveType x = array({1, 2, 2, 3});
    const davaveType h = davaveFunction_histogram(x);
    EXPECT_EQ(h.fvalue->bitpix, Fits::I4);
    EXPECT_EQ(valuesOf(h), (Values{1, 2, 1}));
    // A bin size 0 counts as 1; an unknown option gives an empty array.
    EXPECT_EQ(valuesOf(davaveFunction_histogram(x, davaveType(1), davaveType(3), davaveType(0.0))),
              (Values{1, 2, 1}));
    // Options are matched with their case, so "Reverse" is unknown. No exception is raised; a
    // caller has to look at the size.
    EXPECT_EQ(valuesOf(davaveFunction_histogram(x, txString("Reverse"))).size(), 0u);
    // The reverse-index form: the 3 + 1 list starts, then the 1-based
    // element indices bin after bin.
    const Values rev = valuesOf(davaveFunction_histogram(x, txString("reverse")));
    // The indices begin at place 5, after the four list starts. Bin 1 is place 5, bin 2 places 6
    // and 7, bin 3 place 8, and the fourth start, 9, is one past the end. The size of a bin is the
    // difference of neighbouring starts: 6 - 5 = 1, 8 - 6 = 2, 9 - 8 = 1.
    EXPECT_EQ(rev, (Values{5, 6, 8, 9, 1, 2, 3, 4}));
    // A list without finite values has no limits: the call fails with the
    // interpreter's failure line.
    CapturedConsole console;
    EXPECT_THROW(davaveFunction_histogram(array({NAN, NAN})), davaveTypeException);
    EXPECT_TRUE(console.texts().join("").contains("histogram: "));
}

TEST_F(ImageEntries, PsfCentresAndNormalisesEachStar) {
    // A star at (10, 20) in 64 x 64 moves by (23, 13) to (33, 33).
    Values v(64 * 64);
    // x and y count from 1 as positions do, so the index takes 1 off each. The added x is a slope
    // across the image, which makes a wrong shift show in the values beside the star.
    for (int y = 1; y <= 64; ++y)
        for (int x = 1; x <= 64; ++x)
            v[(y - 1) * 64 + (x - 1)] = 1 + 200 * std::exp(-((x - 10) * (x - 10) + (y - 20) * (y - 20)) / 8.0) + x;
    const davaveType img = array(v, 64, Fits::R4);
    const davaveType pos = array({10, 20}, 1);
    // Read back from the float array, so that the quotient below uses the pixel the entry sees: 1
    // + 200 + 10 = 211.
    const double peak = at(img, 10, 20);
    // One star and "average": the stack is an image, a cube of one plane,
    // and the result is the normalised star.
    CapturedConsole console;
    for (const char *option : {"average", "other"}) {
        const davaveType p = davaveFunction_psf(img, pos, option);
        ASSERT_EQ(p.fvalue->axisLength(1), 64) << option;
        EXPECT_FLOAT_EQ(at(p, 33, 33), 1.0f) << option;
        // (40, 35) minus the shift (23, 13) is (17, 22), so this pixel is the image there divided
        // by the peak. It tests the shift and the division away from the centre.
        EXPECT_FLOAT_EQ(at(p, 40, 35), static_cast<float>(at(img, 17, 22) / peak)) << option;
        // (5, 5) would come from (-18, -8), outside the image.
        EXPECT_EQ(at(p, 5, 5), 0.0) << option; // zero fill
    }
    EXPECT_FALSE(console.texts().join("").contains("cube_avg: input image is no cube."));
    // Median of one star: the same normalised star.
    const davaveType m = davaveFunction_psf(img, pos);
    EXPECT_FLOAT_EQ(at(m, 33, 33), 1.0f);
    // Positions that are no array: no stars, a message and a failed call.
    console.clear();
    EXPECT_THROW(davaveFunction_psf(img, davaveType(3)), davaveTypeException);
    EXPECT_TRUE(console.texts().join("").contains("psf: "));
}

TEST_F(ImageEntries, ArgumentChecks) {
    const davaveType a = array({1, 2, 3, 4}, 2), s("text"), real(1.5);
    const davaveType one(1), n(10);
    struct Case {
        const char *call;
        std::function<void()> run;
        // Compared as a whole, line end and spelling included; the ordinal tells which argument
        // was refused.
        const char *message;
    } const cases[] = {
        {"psf(string)", [&] { davaveFunction_psf(s, a); }, "First argument is of wrong type\n"},
        {"histogram(a, string)", [&] { davaveFunction_histogram(a, s, one); },
         "Second argument is of wrong type\n"},
        {"histogram(a, 1, 2, string)", [&] { davaveFunction_histogram(a, one, n, s); },
         "Forth argument is of wrong type\n"},
        {"histogram(string)", [&] { davaveFunction_histogram(s); }, "First argument is of wrong type\n"},
        {"meandev(a, string)", [&] { davaveFunction_meandev(a, s); }, "Second argument is of wrong type\n"},
        {"meandev(1)", [&] { davaveFunction_meandev(one); }, "First argument is of wrong type\n"},
        {"collapse(a, real)", [&] { davaveFunction_collapse(a, real); }, "Second argument is of wrong type\n"},
        {"magnify(a, 2, string)", [&] { davaveFunction_magnify(a, one, s); }, "Third argument is of wrong type\n"},
        {"convolve(a, 1)", [&] { davaveFunction_convolve(a, one); }, "Second argument is of wrong type\n"},
        {"invert(1)", [&] { davaveFunction_invert(one); }, "First argument is of wrong type\n"},
        {"transpose(string)", [&] { davaveFunction_transpose(s); }, "First argument is of wrong type\n"},
        {"cblank(a, string)", [&] { davaveFunction_cblank(a, s); }, "Second argument is of wrong type\n"},
        {"cblank(1)", [&] { davaveFunction_cblank(one); }, "First argument is of wrong type\n"},
        {"bezier(a, real)", [&] { davaveFunction_bezier(a, real); }, "Second argument is of wrong type\n"},
        {"bezier1d(a, 1)", [&] { davaveFunction_bezier1d(a, one); }, "Second argument is of wrong type\n"},
        {"quickgauss(1, 1, 1, real)", [&] { davaveFunction_quickgauss(one, one, one, real, n, n); },
         "Forth argument is of wrong type\n"},
        {"moffat(string)", [&] { davaveFunction_moffat(s, one, one, one, n, n); },
         "First argument is of wrong type\n"},
    };
    // run is called inside thrown, which hands back the text of the exception; call only labels
    // the failing case.
    for (const Case &c : cases) EXPECT_EQ(thrown(c.run), c.message) << c.call;
    // The argument before the failing one was not changed.
    EXPECT_EQ(valuesOf(a), (Values{1, 2, 3, 4}));
}

} // namespace
