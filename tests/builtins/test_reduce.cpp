// The reducing built-in functions as a user meets them at the console, on
// FITS files written by astropy at test time (reductions, positions, sizes
// of arrays and of files on disk, histograms), and the option table and
// failure paths through the dispatcher directly.
#include "test_functions_fixture.h"
#include "test_dir.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "Fits.h"
#include "console_runner.h"

namespace reduceFixtures {

// A temporary directory holding the FITS files of the console cases,
// written once per test program by astropy and checked with fitsverify:
//   s.fits R4 5 x 4, ((7x + 13y) mod 17) * 0.5 + 0.25, (3, 2) NaN, (4, 3) 99
//   i.fits I2 3 x 2 [[1, 2, 3], [4, 5, 6]], BSCALE 2, BZERO 100
//   g.fits R4 15 x 15 Gaussian of FWHM 3 centred at (8, 8)
//   c.fits R4 3 x 2 x 4 holding 0 .. 23
//   e.fits s.fits's data, then an R4 3 x 2 x 7 IMAGE extension
//   z.fits R4 [NaN, NaN, NaN]
//   m.fits R8 [[4, 7], [2, 6]]
// Empty when the files could not be made.
const std::string &directory() {
    static const std::string made = [] {
        std::string patternText = zz::testPath("zz_v_reduceXXXXXX");
        char *pattern = &patternText[0];
        if (!mkdtemp(pattern)) return std::string();
        const std::string dir = pattern;
        std::ofstream(dir + "/make.py") << R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
y, x = np.mgrid[1:5, 1:6]
s = (((7 * x + 13 * y) % 17) * 0.5 + 0.25).astype(np.float32)
s[1, 2] = np.nan
s[2, 3] = 99
fits.PrimaryHDU(s).writeto(d + '/s.fits')
h = fits.PrimaryHDU(np.array([[1, 2, 3], [4, 5, 6]], dtype=np.int16))
h.header['BSCALE'] = 2.0
h.header['BZERO'] = 100.0
h.writeto(d + '/i.fits')
gy, gx = np.mgrid[1:16, 1:16]
g = np.exp(-4 * np.log(2) * ((gx - 8.0) ** 2 + (gy - 8.0) ** 2) / 9).astype(np.float32)
fits.PrimaryHDU(g).writeto(d + '/g.fits')
fits.PrimaryHDU(np.arange(24, dtype=np.float32).reshape(4, 2, 3)).writeto(d + '/c.fits')
fits.HDUList([fits.PrimaryHDU(s),
              fits.ImageHDU(np.zeros((7, 2, 3), dtype=np.float32))]).writeto(d + '/e.fits')
fits.PrimaryHDU(np.full(3, np.nan, dtype=np.float32)).writeto(d + '/z.fits')
fits.PrimaryHDU(np.array([[4.0, 7.0], [2.0, 6.0]])).writeto(d + '/m.fits')
)";
        if (std::system((ZZ_PYTHON3 " " + dir + "/make.py " + dir).c_str()) != 0)
            return std::string();
        for (const char *name : {"s", "i", "g", "c", "e", "z", "m"}) {
            const std::string cmd =
                ZZ_FITSVERIFY " -q " + dir + "/" + name + ".fits | grep -q 'verification OK'";
            if (std::system(cmd.c_str()) != 0) return std::string();
        }
        return dir;
    }();
    return made;
}

// Console lines printed by the script after the banner: readfits loads
// the fixtures into a, i, g, c, z and m first; "@" in the script stands
// for the fixture directory.
std::vector<std::string> consoleLines(std::string script) {
    const std::string &dir = directory();
    EXPECT_FALSE(dir.empty()) << "fixtures could not be made";
    for (size_t at = script.find('@'); at != std::string::npos; at = script.find('@', at))
        script.replace(at, 1, dir);
    std::string prelude;
    for (const char *v : {"a=s", "i=i", "g=g", "c=c", "z=z", "m=m"})
        prelude += std::string(1, v[0]) + " = readfits(\"" + dir + "/" + (v + 2) + ".fits\")\n";
    const ConsoleRun run =
        runConsole(prelude + "print \"--start--\"\n" + script, "env -u DAVAVE HOME=/nonexistent");
    bool seen;
    std::vector<std::string> out = linesAfterStart(run, &seen);
    EXPECT_TRUE(seen) << run.output;
    return out;
}

} // namespace reduceFixtures

namespace {

using Lines = std::vector<std::string>;
using reduceFixtures::consoleLines;

const Lines failed(const char *name) {
    return {std::string(name) + ": ", "Error processing function."};
}

// A reason printed before the failure lines.
Lines failedWith(const std::string &reason, const char *name) {
    Lines out{reason};
    for (const std::string &l : failed(name)) out.push_back(l);
    return out;
}

// ---- At the console -------------------------------------------------------------------

TEST(ReduceConsole, ReductionsOfArraysAndNumbers) {
    struct Case {
        const char *expression;
        const char *shown;
    } const cases[] = {
        {"min(a)", "  0.25"},
        {"max(a)", "    99"},
        {"total(a)", " 173.5"},
        {"avg(a)", "9.13158"},
        {"median(a)", "  4.25"},
        {"meddev(a)", "     2"},
        {"quantile(a, 0.25)", "  2.25"},
        {"quantile(a, 0.9)", "  7.85"},
        {"quantile(a, 1.5)", "    99"},
        {"variance(a)", "479.072"},
        {"stddev(a)", "21.8877"},
        {"min(a, 0.25)", "  1.25"},
        {"max(a, 99)", "  8.25"},
        {"median(a, 99)", "     4"},
        {"avg(a, 99)", "4.13889"},
        {"total(a, 99)", "  74.5"},
        {"variance(a, 99)", "5.78105"},
        {"stddev(a, 99)", "2.40438"},
        {"total(i)", "   642"},
        {"avg(i)", "   107"},
        {"median(i)", "   107"},
        {"meandev(i)", "1.67332"},
        {"meandev(i, 112)", "1.58114"},
        {"min(3, 5)", "     3"},
        {"max(2)", "     2"},
        {"max(2, 7.5)", "   7.5"},
        {"total(4)", "     4"},
        {"min(7.5, 2)", "     2"},
        {"total(4, 2)", "     4"},
    };
    std::string script;
    Lines expected;
    for (const Case &c : cases) {
        script += std::string("print ") + c.expression + "\n";
        expected.push_back(c.shown);
    }
    const Lines out = consoleLines(script);
    ASSERT_EQ(out.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(out[k], expected[k]) << cases[k].expression;
}

TEST(ReduceConsole, AxisFormsCollapseTheArray) {
    EXPECT_EQ(consoleLines("m = avg(c, /z)\nprint total(m)\nprint naxis1(total(c, 2, /xz))\n"),
              (Lines{"    69", "3"}));
    // A failed collapse leaves no variable behind.
    Lines expected{"collapse: complex arrays are not supported."};
    for (const std::string &l : failed("total")) expected.push_back(l);
    expected.push_back("0");
    EXPECT_EQ(consoleLines("w = total(complex(c, c), /xz)\nprint isvariable(\"w\")\n"), expected);
}

TEST(ReduceConsole, PositionsAndSizes) {
    const Lines out = consoleLines("print xmax(a), ymax(a), xmin(a), ymin(a), xcen(a), ycen(a)\n"
                                   "print fwhm(g, 8, 8), fwhm(g, 8, 8, 2)\n"
                                   "print naxis(a), naxis1(a), naxis2(a), naxis3(a), naxis1(2.5)\n"
                                   "print naxis1(\"@/s.fits\"), naxis3(\"@/e.fits\")\n"
                                   "print naxis3(\"@/e.fits\", 1), naxis1(\"@/e.fits\", 1)\n"
                                   "print naxis(\"@/e.fits\", 0), naxis3(c), naxis(z)\n"
                                   "print nelements(a), nelements(\"abc\")\n"
                                   "print nelements(stringarray(4)), nelements(7)\n");
    EXPECT_EQ(out, (Lines{"4", "3", "3", "1", "3.49712", "2.81124", "2.99969", "2.62812",
                          "2", "5", "4", "0", "1",       "5",       "0",       "7",
                          "3", "2", "4", "1", "20",      "3",       "4",       "1"}));
}

TEST(ReduceConsole, FileSizesThatCannotBeRead) {
    // Extension 2 does not exist: the reader's message, then the failure.
    Lines out = consoleLines("x = naxis1(\"@/e.fits\", 2)\nprint isvariable(\"x\")\n");
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(Lines(out.end() - 3, out.end() - 1), failed("naxis1"));
    EXPECT_EQ(out.back(), "0");
    out = consoleLines("x = naxis(\"@/none.fits\")\n");
    EXPECT_EQ(out, (Lines{"Could not open file for reading: " + reduceFixtures::directory() +
                              "/none.fits (no such file)",
                          "naxis: ", "Error processing function."}));
    // A file that is no FITS file at all.
    out = consoleLines("x = naxis2(\"@/make.py\")\n");
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(Lines(out.end() - 2, out.end()), failed("naxis2"));
}

TEST(ReduceConsole, Histograms) {
    EXPECT_EQ(consoleLines("print histogram(a, 0, 10, 2), /values\n"),
              (Lines{"     5\t     4\t     4\t     4\t     1\t     0\t", ""}));
    EXPECT_EQ(consoleLines("print nelements(histogram(a)), nelements(histogram(a, 0))\n"),
              (Lines{"99", "100"}));
    // The reverse indices: 6 bin starts and a closing position, then one
    // place per element (NaN and 99 are listed nowhere and leave 0).
    EXPECT_EQ(consoleLines("r = histogram(a, 0, 10, 2, /reverse)\nprint nelements(r), r[1], "
                           "r[7], r[8]\n"),
              (Lines{"27", "     8", "    26", "     1"}));
    // Refused limits say why before the failure line.
    const std::string limits = "histogram: the limits are not finite numbers.",
                      order = "histogram: the maximum is below the minimum.",
                      bin = "histogram: the bin size is negative or not a finite number.";
    const std::pair<const char *, std::string> bad[] = {{"h = histogram(z)\n", limits},
                                                        {"h = histogram(a, 10, 0)\n", order},
                                                        {"h = histogram(a, 0, 10, -1)\n", bin},
                                                        {"h = histogram(z, 0)\n", limits}};
    for (const auto &b : bad)
        EXPECT_EQ(consoleLines(b.first), failedWith(b.second, "histogram")) << b.first;
}

// ---- Through the dispatcher ------------------------------------------------------------

TEST(ReduceOptions, OptionMasksGiveCollapseAxisCodes) {
    struct Case {
        int32_t mask;
        int32_t code;
    } const cases[] = {{1, 1}, {2, 2}, {4, 3},  {8, 12}, {16, 23}, {32, 13},
                       {3, 3}, {5, 3}, {31, 3}, {33, 3}, {63, 3},  {0, 0}};
    for (const Case &c : cases) EXPECT_EQ(collapseAxisOfOptions(c.mask), c.code) << c.mask;
}

class ReduceCalls : public FunctionCallTest {
protected:
    static Fits *values(const std::vector<float> &v) {
        Fits *f = newTempFits();
        EXPECT_TRUE(f->create(static_cast<txint64>(v.size()), 1, Fits::R4));
        for (size_t k = 0; k < v.size(); ++k) f->r4data[k] = v[k];
        return f;
    }
    int32_t arrayVariable(const char *name, Fits *f) { return newVariable(name, fitsValue(f)); }
};

TEST_F(ReduceCalls, QuantileOfNaNFails) {
    const int32_t v = arrayVariable("v", values({1, 2, 3}));
    CapturedConsole console;
    const conValue r = run("quantile", {var(v), real(std::nan(""))});
    EXPECT_EQ(r.type, typeUnknown);
    EXPECT_EQ(lines(console), failedWith("quantile: fraction is not a number.", "quantile"));
    EXPECT_EQ(shown(run("quantile", {var(v), real(-2.0)})), "     1");
}

TEST_F(ReduceCalls, HistogramLimitsAndBinSizes) {
    const int32_t v = arrayVariable("v", values({0.5f, 1.5f, 0.7f}));
    // Bin size 0 is taken as 1; min == max gives one closed bin.
    conValue r = run("histogram", {var(v), num(0), num(1), num(0)});
    ASSERT_EQ(r.type, typeFits);
    EXPECT_EQ(r.fvalue->elementCount, 2);
    EXPECT_EQ(r.fvalue->i4data[0], 2);
    r = run("histogram", {var(v), real(1.5), real(1.5)});
    ASSERT_EQ(r.type, typeFits);
    ASSERT_EQ(r.fvalue->elementCount, 1);
    EXPECT_EQ(r.fvalue->i4data[0], 1);
    r = run("histogram", {var(v), num(0), num(1), num(1), opt("reverse")});
    ASSERT_EQ(r.type, typeFits);
    const std::vector<int32_t> reverse(r.fvalue->i4data, r.fvalue->i4data + r.fvalue->elementCount);
    EXPECT_EQ(reverse, (std::vector<int32_t>{4, 6, 7, 1, 3, 2}));
    CapturedConsole console;
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -0.5}) {
        console.clear();
        EXPECT_EQ(run("histogram", {var(v), num(0), num(1), real(bad)}).type, typeUnknown);
        EXPECT_EQ(lines(console),
                  failedWith("histogram: the bin size is negative or not a finite number.",
                             "histogram"))
            << bad;
    }
}

TEST_F(ReduceCalls, SizesOfOtherValues) {
    // A value that is neither an array nor a file gives 1 for every size.
    for (const char *f : {"naxis", "naxis1", "naxis3"})
        EXPECT_EQ(shown(run(f, {str("abc")})), "<failed>") << "a string is a file name";
    EXPECT_EQ(shown(run("naxis2", {real(2.5)})), "1");
    // An empty array has no axes and no elements.
    const int32_t e = arrayVariable("e", newTempFits());
    EXPECT_EQ(shown(run("naxis", {var(e)})), "0");
    EXPECT_EQ(shown(run("naxis1", {var(e)})), "0");
    EXPECT_EQ(shown(run("nelements", {var(e)})), "0");
    EXPECT_EQ(shown(run("nelements", {str("")})), "0");
    EXPECT_EQ(shown(run("nelements", {real(1.5)})), "1");
}

TEST_F(ReduceCalls, ReductionsLeaveTheirArgumentAlone) {
    Fits *f = values({3, 1, 2});
    const int32_t v = arrayVariable("v", f);
    EXPECT_EQ(shown(run("median", {var(v)})), "     2");
    EXPECT_EQ(shown(run("median", {var(v), num(2)})), "     2");
    EXPECT_EQ(shown(run("meddev", {var(v)})), "     1");
    EXPECT_EQ(f->r4data[0], 3.0f);
    EXPECT_EQ(f->r4data[1], 1.0f);
    EXPECT_EQ(f->r4data[2], 2.0f);
}

} // namespace
