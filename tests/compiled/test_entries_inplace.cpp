// The image entry points that work in place: each gives what the built-in of
// the same name gives (options and defaults mapped alike), changes the
// caller's array and returns a value sharing it; the figures the entries are
// known by; and the argument checks.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_runner.h"
#include "console_sink.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "entry_values.h"
#include "evaluator.h"
#include "temporaries.h"
#include "variables.h"

namespace {

using ImageInPlaceEntries = EntryPointTest;
using entryvalues::copyOf;
using entryvalues::thrown;

// A smooth image with a bright peak and a negative pit, and two spikes
// where it is large enough.
void fixtureImage(Fits &f, int n1, int n2, double phase) {
    ASSERT_TRUE(f.create(n1, n2, Fits::R4));
    for (int y = 0; y < n2; ++y)
        for (int x = 0; x < n1; ++x) {
            // Zero-based centre of the peak, at 40 % of the width and 60 % of the height: (9.6,
            // 12) for 24 x 20. The pit sits at the fixed place (3, 4) for any size.
            const double dx = x - 0.4 * n1, dy = y - 0.6 * n2;
            f.r4data[y * n1 + x] = static_cast<float>(
                std::exp(-(dx * dx + dy * dy) / 12.0) + 0.3 * std::sin(0.7 * x + phase) * std::cos(0.4 * y) -
                0.5 * std::exp(-((x - 3) * (x - 3) + (y - 4) * (y - 4)) / 3.0));
        }
    // The spikes are at fixed zero-based pixels, (17, 5) and (7, 11), so this condition keeps the
    // writes inside the array; images of 16 x 12 and 8 x 6 go without them. writeFixtures marks
    // the same places as dead pixels, so both have to move together.
    if (n1 > 17 && n2 > 11) {
        f.r4data[5 * n1 + 17] = 4.0f;
        f.r4data[11 * n1 + 7] = -3.0f;
    }
}

void fixtureCube(Fits &f) {
    ASSERT_TRUE(f.create(12, 10, 6, Fits::R4));
    for (txint64 i = 0; i < f.elementCount; ++i)
        f.r4data[i] = static_cast<float>(std::sin(0.37 * i) + 0.01 * i);
}

bool sameShape(const Fits &a, const Fits &b) {
    // naxis[0] is the number of axes, and only the lengths of those in use are compared, so
    // leftover lengths in unused axes do not matter.
    if (a.naxis[0] != b.naxis[0]) return false;
    for (int k = 1; k <= a.naxis[0]; ++k)
        if (a.naxis[k] != b.naxis[k]) return false;
    return true;
}

struct Fixtures {
    // The arrays stay in memory for the entry points, while the files in dir give the console the
    // same data.
    std::string dir;
    Fits x, y, cube, dpl;
};

// Writes the fixture files into a new folder of this run.
void writeFixtures(Fixtures &fx) {
    std::string dText = zz::testPath("zzinplaceentriesXXXXXX");
    // mkdtemp writes the final name over the six X in place, so it needs the string's own writable
    // buffer, and dir is taken from it only afterwards.
    char *d = &dText[0];
    ASSERT_TRUE(mkdtemp(d));
    fx.dir = d;
    fixtureImage(fx.x, 24, 20, 0.0);
    fixtureImage(fx.y, 24, 20, 1.3);
    fixtureCube(fx.cube);
    ASSERT_TRUE(fx.dpl.create(24, 20, Fits::I2));
    // 1 marks a dead pixel. The first two marks are the spikes of the image; the third lies in the
    // next row directly beside the second, so the repair meets two dead pixels that touch.
    fx.dpl.i2data[5 * 24 + 17] = 1;
    fx.dpl.i2data[11 * 24 + 7] = 1;
    fx.dpl.i2data[12 * 24 + 7] = 1;
    ASSERT_TRUE(fx.x.WriteFITS((fx.dir + "/x.fits").c_str()));
    ASSERT_TRUE(fx.y.WriteFITS((fx.dir + "/y.fits").c_str()));
    ASSERT_TRUE(fx.cube.WriteFITS((fx.dir + "/c.fits").c_str()));
    ASSERT_TRUE(fx.dpl.WriteFITS((fx.dir + "/d.fits").c_str()));
}

// Called as the last step of a test, so one that ends early on an ASSERT leaves its folder and
// files behind. The quotes keep a path with spaces one argument of the shell.
void removeFolder(const std::string &dir) {
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The built-in's expression over x, y, c (cube) and d (dead-pixel list),
// and the entry point's call on fresh copies of the same arrays.
struct Case {
    // expression is both the line the console evaluates and the label of a failure; entry has to
    // state the same call, with /name options given as plain words.
    const char *expression;
    std::function<davaveType(Fixtures &)> entry;
};

TEST_F(ImageInPlaceEntries, GiveWhatTheBuiltinsGive) {
    CapturedConsole console;
    Fixtures fx;
    writeFixtures(fx);
    // The entries change their argument, so each call gets a copy; with the fixtures themselves, a
    // case would start from what the ones before it left.
    auto X = [](Fixtures &f) { return copyOf(f.x); };
    auto Y = [](Fixtures &f) { return copyOf(f.y); };
    auto C = [](Fixtures &f) { return copyOf(f.cube); };
    auto D = [](Fixtures &f) { return copyOf(f.dpl); };
    // Some pairs check how arguments are mapped and not only the numbers: whole shifts passed as
    // reals, "Poly3" with a capital counting as no option at all, clip limits in reversed order,
    // and /z on an image without a third axis.
    const Case cases[] = {
        {"shift(x, 2, -1)", [&](Fixtures &f) { return davaveFunction_shift(X(f), davaveType(2), davaveType(-1)); }},
        {"shift(x, 2, -1, /wrap)", [&](Fixtures &f) { return davaveFunction_shift(X(f), davaveType(2), davaveType(-1), "wrap"); }},
        {"shift(x, 2, 1)", [&](Fixtures &f) { return davaveFunction_shift(X(f), davaveType(2.0), davaveType(1.0)); }},
        {"shift(x, 0.5, 0)", [&](Fixtures &f) { return davaveFunction_shift(X(f), davaveType(0.5), davaveType(0)); }},
        {"shift(x, 1.5, 0.25, /fft)", [&](Fixtures &f) { return davaveFunction_shift(X(f), davaveType(1.5), davaveType(0.25), "fft"); }},
        {"shift(x, 0.5, -0.75, /poly3)", [&](Fixtures &f) { return davaveFunction_shift(X(f), davaveType(0.5), davaveType(-0.75), "poly3"); }},
        {"shift(x, 0.5, 0.5)", [&](Fixtures &f) { return davaveFunction_shift(X(f), davaveType(0.5), davaveType(0.5), "Poly3"); }},
        {"rotate(x, 90)", [&](Fixtures &f) { return davaveFunction_rotate(X(f), davaveType(90)); }},
        {"rotate(x, 30, 10)", [&](Fixtures &f) { return davaveFunction_rotate(X(f), davaveType(30), davaveType(10)); }},
        {"rotate(x, -20.5, 10, 8.5)", [&](Fixtures &f) { return davaveFunction_rotate(X(f), davaveType(-20.5), davaveType(10), davaveType(8.5)); }},
        {"reass(x)", [&](Fixtures &f) { return davaveFunction_reass(X(f)); }},
        {"norm(x)", [&](Fixtures &f) { return davaveFunction_norm(X(f)); }},
        {"norm(x, /total)", [&](Fixtures &f) { return davaveFunction_norm(X(f), "total"); }},
        {"norm(x, /average)", [&](Fixtures &f) { return davaveFunction_norm(X(f), "average"); }},
        {"clip(x, 0.2, 0.6)", [&](Fixtures &f) { return davaveFunction_clip(X(f), davaveType(0.2), davaveType(0.6)); }},
        {"clip(x, 0.2, 0.6, -1)", [&](Fixtures &f) { return davaveFunction_clip(X(f), davaveType(0.2), davaveType(0.6), davaveType(-1)); }},
        {"clip(x, 0.6, 0.2, -1)", [&](Fixtures &f) { return davaveFunction_clip(X(f), davaveType(0.6), davaveType(0.2), davaveType(-1)); }},
        {"smooth(x, 3)", [&](Fixtures &f) { return davaveFunction_smooth(X(f), davaveType(3)); }},
        {"smooth(x, 2.5, /x)", [&](Fixtures &f) { return davaveFunction_smooth(X(f), davaveType(2.5), "x"); }},
        {"smooth(x, 2.5, /y)", [&](Fixtures &f) { return davaveFunction_smooth(X(f), davaveType(2.5), "y"); }},
        {"smooth(c, 2, /z)", [&](Fixtures &f) { return davaveFunction_smooth(C(f), davaveType(2), "z"); }},
        {"smooth(x, 3, /z)", [&](Fixtures &f) { return davaveFunction_smooth(X(f), davaveType(3), "z"); }},
        {"boxcar(x, 2)", [&](Fixtures &f) { return davaveFunction_boxcar(X(f), davaveType(2)); }},
        {"boxcar(x, 1, /median)", [&](Fixtures &f) { return davaveFunction_boxcar(X(f), davaveType(1), "median"); }},
        {"boxcar(x, 2, /minimum, /x)", [&](Fixtures &f) { return davaveFunction_boxcar(X(f), davaveType(2), "minimum", "x"); }},
        {"boxcar(x, 1, /maximum, /y)", [&](Fixtures &f) { return davaveFunction_boxcar(X(f), davaveType(1), "maximum", "y"); }},
        {"boxcar(c, 2, /median, /z)", [&](Fixtures &f) { return davaveFunction_boxcar(C(f), davaveType(2), "median", "z"); }},
        {"flip(x, 1)", [&](Fixtures &f) { return davaveFunction_flip(X(f), davaveType(1)); }},
        {"flip(c, 3)", [&](Fixtures &f) { return davaveFunction_flip(C(f), davaveType(3)); }},
        {"enlarge(x, 2)", [&](Fixtures &f) { return davaveFunction_enlarge(X(f), davaveType(2)); }},
        {"enlarge(x, 3, 1)", [&](Fixtures &f) { return davaveFunction_enlarge(X(f), davaveType(3), davaveType(1)); }},
        {"resize(x, 30, 12)", [&](Fixtures &f) { return davaveFunction_resize(X(f), davaveType(30), davaveType(12)); }},
        {"rebin(x, 12, 7)", [&](Fixtures &f) { return davaveFunction_rebin(X(f), davaveType(12), davaveType(7)); }},
        {"shrink(x, 2)", [&](Fixtures &f) { return davaveFunction_shrink(X(f), davaveType(2)); }},
        {"shrink(x, 3, 1)", [&](Fixtures &f) { return davaveFunction_shrink(X(f), davaveType(3), davaveType(1)); }},
        {"shrink(c, 2, 3)", [&](Fixtures &f) { return davaveFunction_shrink(C(f), davaveType(2), davaveType(3)); }},
        {"center(x)", [&](Fixtures &f) { return davaveFunction_center(X(f)); }},
        {"correl(x, y, /real)", [&](Fixtures &f) { return davaveFunction_correl(X(f), Y(f), "real"); }},
        {"correl(x, y)", [&](Fixtures &f) { return davaveFunction_correl(X(f), Y(f)); }},
        {"dpixcreate(x, 0.8)", [&](Fixtures &f) { return davaveFunction_dpixcreate(X(f), davaveType(0.8)); }},
        {"dpixcreate(x, 0.8, 2)", [&](Fixtures &f) { return davaveFunction_dpixcreate(X(f), davaveType(0.8), davaveType(2)); }},
        {"dpixcreate(x, 1, 2, 1)", [&](Fixtures &f) { return davaveFunction_dpixcreate(X(f), davaveType(1), davaveType(2), davaveType(1)); }},
        {"dpixapply(x, d)", [&](Fixtures &f) { return davaveFunction_dpixapply(X(f), D(f)); }},
        {"dpixapply(x, d, 2)", [&](Fixtures &f) { return davaveFunction_dpixapply(X(f), D(f), davaveType(2), "bezier"); }},
    };
    // The console reads each input once and uses it in many expressions, so the comparison assumes
    // that the built-ins leave x, y, c and d as they were.
    std::string script = "x = readfits(\"" + fx.dir + "/x.fits\")\ny = readfits(\"" + fx.dir +
                         "/y.fits\")\nc = readfits(\"" + fx.dir + "/c.fits\")\nd = readfits(\"" + fx.dir +
                         "/d.fits\")\n";
    const size_t n = sizeof cases / sizeof cases[0];
    for (size_t i = 0; i < n; ++i)
        script += std::string("v = ") + cases[i].expression + "\nwritefits \"" + fx.dir + "/r" +
                  std::to_string(i) + ".fits\", v\n";
    const ConsoleRun run = runConsole(script);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].expression);
        Fits builtin;
        ASSERT_TRUE(builtin.ReadFits((fx.dir + "/r" + std::to_string(i) + ".fits").c_str())) << run.output;
        const davaveType r = cases[i].entry(fx);
        ASSERT_EQ(r.type, typeFits);
        ASSERT_NE(r.fvalue, nullptr);
        EXPECT_TRUE(sameShape(*r.fvalue, builtin));
        EXPECT_TRUE(sameData(*r.fvalue, builtin));
    }
    removeFolder(fx.dir);
}

// The argument's own array changes; the result shares it.
TEST_F(ImageInPlaceEntries, TheCallersArrayChanges) {
    Fits a;
    fixtureImage(a, 16, 12, 0.5);
    Fits before;
    ASSERT_TRUE(before.copy(a));
    // The value only points at a, which is what the pointer checks below depend on, so a must
    // outlive X.
    const davaveType X = arrayValue(a);
    const davaveType kept = davaveFunction_shift(X, davaveType(1), davaveType(1));
    EXPECT_EQ(kept.fvalue, &a);
    // Zero-based (0, 0) moves to (1, 1), which is index 17 in rows of 16; the corner it left is
    // filled with 0, as this call has no "wrap".
    EXPECT_EQ(a.r4data[1 * 16 + 1], before.r4data[0]);
    EXPECT_EQ(a.r4data[0], 0.0f);
    // Every entry of the family hands back the argument's array.
    const std::vector<std::function<davaveType()>> calls = {
        [&] { return davaveFunction_rotate(X, davaveType(90)); },
        [&] { return davaveFunction_norm(X); },
        [&] { return davaveFunction_clip(X, davaveType(0), davaveType(1)); },
        [&] { return davaveFunction_smooth(X, davaveType(2)); },
        [&] { return davaveFunction_boxcar(X, davaveType(1)); },
        [&] { return davaveFunction_flip(X, davaveType(2)); },
        [&] { return davaveFunction_enlarge(X, davaveType(2)); },
        [&] { return davaveFunction_shrink(X, davaveType(2)); },
        [&] { return davaveFunction_resize(X, davaveType(10), davaveType(10)); },
        [&] { return davaveFunction_rebin(X, davaveType(8), davaveType(6)); },
        [&] { return davaveFunction_center(X); },
        [&] { return davaveFunction_reass(X); },
        [&] { return davaveFunction_fft(X); },
    };
    // The calls run in this order on the one array, each on what the one before left, so the size
    // changes along the way: the shrink by 2 takes back the enlarge by 2, then resize makes it 10
    // x 10 and rebin 8 x 6. fft stands last, as it turns a real array complex.
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i]().fvalue, &a) << i;
}

TEST_F(ImageInPlaceEntries, KnownFigures) {
    CapturedConsole console;
    using entryvalues::array;
    using entryvalues::valuesOf;
    // norm of [2, 4, 6] by its three rules, and of a constant array.
    auto near = [](const std::vector<double> &got, const std::vector<double> &want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
    };
    // The default is (v - min) / (max - min), so 4 gives (4 - 2) / (6 - 2) = 0.5; "total" divides
    // by the sum 12 and "average" by the mean 4.
    near(valuesOf(davaveFunction_norm(array({2, 4, 6}))), {0, 0.5, 1});
    near(valuesOf(davaveFunction_norm(array({2, 4, 6}), "total")), {1.0 / 6, 1.0 / 3, 0.5});
    near(valuesOf(davaveFunction_norm(array({2, 4, 6}), "average")), {0.5, 1, 1.5});
    near(valuesOf(davaveFunction_norm(array({2, 4, 6}), "Total")), {0, 0.5, 1});
    // A constant array has no range to divide by; the result is 1 everywhere instead of 0 / 0.
    near(valuesOf(davaveFunction_norm(array({3, 3, 3}))), {1, 1, 1});

    // clip of a 16-bit array: R4 clamped (low above high: only raised to
    // low); with a value the band between the limits, in either order,
    // replaced.
    const davaveType c = davaveFunction_clip(array({-5, 3, 12, 7}, 1, Fits::I2), davaveType(0), davaveType(10));
    EXPECT_EQ(c.fvalue->bitpix, Fits::R4);
    near(valuesOf(c), {0, 3, 10, 7});
    // With the limits the wrong way round only the lower one acts: -5 and 5 rise to 10, while 15
    // stays and is not cut to 0.
    near(valuesOf(davaveFunction_clip(array({-5, 5, 15}, 1, Fits::I2), davaveType(10), davaveType(0))), {10, 10, 15});
    // Both limits belong to the band: 0, 5 and 10 become -1, while -5 and 15 outside it stay.
    near(valuesOf(davaveFunction_clip(array({-5, 0, 5, 10, 15}), davaveType(0), davaveType(10), davaveType(-1))),
         {-5, -1, -1, -1, 15});
    near(valuesOf(davaveFunction_clip(array({-5, 0, 5, 10, 15}), davaveType(10), davaveType(0), davaveType(-1))),
         {-5, -1, -1, -1, 15});

    // fft forward then backward: n times the data, as R4.
    Fits f;
    fixtureImage(f, 8, 6, 0.2);
    Fits original;
    ASSERT_TRUE(original.copy(f));
    // The direction follows from the array: a real one is transformed to C16, and the second call
    // on that complex array goes back to R4. Neither step divides by the count, so the values
    // return 8 * 6 = 48 times as large.
    davaveFunction_fft(arrayValue(f));
    EXPECT_EQ(f.bitpix, Fits::C16);
    davaveFunction_fft(arrayValue(f));
    ASSERT_EQ(f.bitpix, Fits::R4);
    for (int i = 0; i < 48; ++i) EXPECT_NEAR(f.r4data[i], 48.0 * original.r4data[i], 1e-3) << i;

    // center: the maximum at (40, 60) of 100 x 100 moves to (51, 51), the
    // vacated border 0.
    Fits m;
    ASSERT_TRUE(m.create(100, 100, Fits::R4));
    for (txint64 i = 0; i < m.elementCount; ++i) m.r4data[i] = 1.0f;
    // Index 59 * 100 + 39 is column 40, row 60 counted from 1; the target (51, 51) is n / 2 + 1 on
    // both axes.
    m.r4data[59 * 100 + 39] = 9.0f;
    davaveFunction_center(arrayValue(m));
    EXPECT_EQ(m.r4data[50 * 100 + 50], 9.0f);
    // Moved by +11 columns and -9 rows: columns 1 .. 11 and rows 92 .. 100
    // came from outside.
    EXPECT_EQ(m.r4data[50 * 100 + 10], 0.0f);
    EXPECT_EQ(m.r4data[91 * 100 + 50], 0.0f);
    // The first column and the last row that did come from inside: column 12 from column 1, and
    // row 91 from row 100. With the two checks above they pin the edge of the filled border to one
    // pixel.
    EXPECT_EQ(m.r4data[50 * 100 + 11], 1.0f);
    EXPECT_EQ(m.r4data[90 * 100 + 50], 1.0f);

    // flip along an axis that does not exist: the message, the array kept.
    Fits g;
    fixtureImage(g, 6, 5, 0.0);
    Fits gBefore;
    ASSERT_TRUE(gBefore.copy(g));
    console.clear();
    // The call fails, as the interpreter's does, and the array stays.
    EXPECT_THROW(davaveFunction_flip(arrayValue(g), davaveType(4)), davaveTypeException);
    EXPECT_TRUE(sameData(g, gBefore));
    EXPECT_TRUE(console.texts().contains("Wrong axes specifier 4 for flip.")) << console.texts().join("|").toStdString();
}

// dpixapply takes the interpolation the variable method holds at the call.
TEST_F(ImageInPlaceEntries, DeadPixelRepairFollowsTheMethodVariable) {
    // The table outlives this test; it is set up only when it has no row for the method yet, so
    // that values stored earlier are not touched otherwise.
    if (variableSlotCount() <= methodVariableRow) initVariableTable();
    Fits img, list;
    fixtureImage(img, 20, 16, 0.0);
    ASSERT_TRUE(list.create(20, 16, Fits::I1));
    list.i1data[5 * 20 + 17] = 1;
    list.i1data[8 * 20 + 4] = 1;
    // 0 comes last, so the variable holds 0 when the loop ends and later tests in the same program
    // do not find another method.
    for (int method : {1, 2, 0}) {
        storeVariable(methodVariableRow, davaveType(method).toConValue());
        Fits expect, mine;
        ASSERT_TRUE(expect.copy(img) && mine.copy(img));
        // The expected array gets the method as an argument while the entry reads it from the
        // variable, so the two agree for each method only when the stored value is used. The last
        // argument, 2, is the same for both.
        ASSERT_TRUE(expect.dpixapply(list, method, 2));
        davaveFunction_dpixapply(arrayValue(mine), arrayValue(list), davaveType(2));
        EXPECT_TRUE(sameData(mine, expect)) << method;
    }
}

// The raw-frame repair: as the built-in's /vantrik gives it; a frame that
// cannot be rearranged throws and stays as it was.
TEST_F(ImageInPlaceEntries, RawFrameRepairInCubeSpace) {
    CapturedConsole console;
    std::string dText = zz::testPath("zzvantrikentryXXXXXX");
    char *d = &dText[0];
    ASSERT_TRUE(mkdtemp(d));
    const std::string dir = d;
    Fits frame, list;
    ASSERT_TRUE(frame.create(1024, 40, Fits::R4) && list.create(1024, 40, Fits::I2));
    // The background stays between 99 and about 111.3, so the 5000 written below stands far
    // outside it, and the final limit of 1000 tells a mended pixel from a dead one.
    for (txint64 i = 0; i < frame.elementCount; ++i)
        frame.r4data[i] = static_cast<float>(100 + (i % 1024) * 0.01 + std::sin(0.1 * i));
    for (txint64 i : {3000L, 17000L, 17001L, 30555L}) {
        frame.r4data[i] = 5000.0f;
        list.i2data[i] = 1;
    }
    ASSERT_TRUE(frame.WriteFITS((dir + "/f.fits").c_str()) && list.WriteFITS((dir + "/l.fits").c_str()));
    const ConsoleRun run = runConsole("f = readfits(\"" + dir + "/f.fits\")\nl = readfits(\"" + dir +
                                      "/l.fits\")\nv = dpixapply(f, l, /vantrik)\nwritefits \"" + dir +
                                      "/r.fits\", v\n");
    Fits builtin;
    ASSERT_TRUE(builtin.ReadFits((dir + "/r.fits").c_str())) << run.output;
    // The entry reads the method variable, which another test may have left changed, while the
    // console run has its own variables. 0 is stored here if the table has the row.
    if (variableSlotCount() > methodVariableRow) storeVariable(methodVariableRow, davaveType(0).toConValue());
    const davaveType r = davaveFunction_dpixapply(arrayValue(frame), arrayValue(list), txString("vantrik"));
    EXPECT_EQ(r.fvalue, &frame);
    EXPECT_TRUE(sameShape(frame, builtin));
    EXPECT_TRUE(sameData(frame, builtin));
    EXPECT_LT(frame.r4data[17000], 1000.0f);

    Fits small, smallList, smallBefore;
    fixtureImage(small, 20, 16, 0.0);
    ASSERT_TRUE(smallBefore.copy(small) && smallList.create(20, 16, Fits::I1));
    // A frame of 20 x 16 cannot be rearranged, so the entry throws; the comparison after it shows
    // that the array was not left half changed.
    EXPECT_EQ(thrown([&] { davaveFunction_dpixapply(arrayValue(small), arrayValue(smallList), txString("vantrik")); }),
              "dpixapply: Failed applying vantricube()\n");
    EXPECT_TRUE(sameData(small, smallBefore));
    removeFolder(dir);
}

// Arguments outside the registry masks: the ordinal message, before any
// work.
TEST_F(ImageInPlaceEntries, ArgumentChecks) {
    Fits a;
    fixtureImage(a, 8, 6, 0.0);
    Fits before;
    ASSERT_TRUE(before.copy(a));
    const davaveType X = arrayValue(a);
    const davaveType text("word"), real(1.5), whole(2);
    const struct {
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {[&] { davaveFunction_shift(text, whole, whole); }, "First argument is of wrong type\n"},
        {[&] { davaveFunction_shift(X, text, whole, "wrap"); }, "Second argument is of wrong type\n"},
        {[&] { davaveFunction_rotate(X, whole, text); }, "Third argument is of wrong type\n"},
        {[&] { davaveFunction_rotate(X, whole, whole, text); }, "Forth argument is of wrong type\n"},
        {[&] { davaveFunction_fft(whole); }, "First argument is of wrong type\n"},
        {[&] { davaveFunction_clip(X, whole, text, whole); }, "Third argument is of wrong type\n"},
        {[&] { davaveFunction_boxcar(X, real, "median"); }, "Second argument is of wrong type\n"},
        {[&] { davaveFunction_flip(X, real); }, "Second argument is of wrong type\n"},
        {[&] { davaveFunction_enlarge(X, whole, real); }, "Third argument is of wrong type\n"},
        {[&] { davaveFunction_resize(X, whole, real); }, "Third argument is of wrong type\n"},
        {[&] { davaveFunction_shrink(X, whole, real); }, "Third argument is of wrong type\n"},
        {[&] { davaveFunction_correl(X, whole); }, "Second argument is of wrong type\n"},
        {[&] { davaveFunction_dpixcreate(X, text); }, "Second argument is of wrong type\n"},
        {[&] { davaveFunction_dpixcreate(X, real, real); }, "Third argument is of wrong type\n"},
        {[&] { davaveFunction_dpixapply(X, whole); }, "Second argument is of wrong type\n"},
        {[&] { davaveFunction_dpixapply(X, X, real, "vantrik"); }, "Third argument is of wrong type\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(thrown(c.call), c.message) << c.message;
    // X is a valid first argument in most of the calls, so an entry that started its work before
    // it had checked the later arguments would show here.
    EXPECT_TRUE(sameData(a, before));
}

} // namespace

namespace {

// Compiled user code reaches these entries through the calls the
// translator writes (options as txString texts) and gets what the
// interpreted built-ins give.
TEST(ImageInPlaceCompiled, TranslatedCallsReachTheEntries) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    std::string dText = zz::testPath("zzinplacecompileXXXXXX");
    char *d = &dText[0];
    ASSERT_TRUE(mkdtemp(d));
    const std::string dir = d;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the console is started.
    std::ofstream(dir + "/chain.davave") << "function chain, x, l {\n"
                                            "  y = shift(x, 1, 0, /wrap)\n"
                                            "  y = boxcar(y, 1, /median, /x)\n"
                                            "  y = rotate(y, 90)\n"
                                            "  y = dpixapply(y, l)\n"
                                            "  y = smooth(y, 2, /y)\n"
                                            "  chain = norm(y, /total)\n"
                                            "}\n";
    // Used twice in the script: the entries work in place, so x and l are made anew before the
    // interpreted chain, and both sides start from the same arrays.
    const std::string make = "x = gauss(16, 16, 6, 9, 4) * 10 + circle(16, 16, 12, 4, 2)\n"
                             "l = rect(16, 16, 3, 5, 0, 0)\n";
    // The lines to compare begin after the --start-- mark, which leaves out whatever the compile
    // step prints. The interpreted expression nests the calls in the order in which chain makes
    // them, and the cd lets chain.davave be found by its bare name.
    const ConsoleRun run = runConsole(
        make + "compile \"chain.davave\"\nprint \"--start--\"\nc = chain(x, l)\n" + make +
            "v = norm(smooth(dpixapply(rotate(boxcar(shift(x, 1, 0, /wrap), 1, /median, /x), 90), l), 2, /y), /total)\n"
            "printf \"%.9g\", total(abs(c - v))\nprintf \"%.9g\", total(c)\nprintf \"%.9g\", max(c)\n",
        "cd '" + dir + "' &&");
    bool seen = false;
    const std::vector<std::string> lines = linesAfterStart(run, &seen);
    ASSERT_TRUE(seen) << run.output;
    // One line says that the function was executed and three come from printf; a further message
    // from the calls would change the count.
    ASSERT_EQ(lines.size(), 4u) << run.output;
    EXPECT_EQ(lines[0], "Executing selfmade function # 0");
    EXPECT_EQ(lines[1], "0") << run.output;
    // norm with /total divides by the sum, so the total is 1. Together with a maximum that is not
    // 0, this shows that the difference of 0 above is not that of two blank images.
    EXPECT_EQ(lines[2], "1") << run.output;
    EXPECT_NE(lines[3], "0") << run.output;
    removeFolder(dir);
}

} // namespace
