// Entry points for velocity-map model cubes, spectral resampling, FITS
// extensions and Voronoi binning: in place where they say so, as the
// built-ins of the same names give it, the extension reader against a file
// astropy wrote, and the argument checks.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_runner.h"
#include "console_sink.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "entry_values.h"
#include "python_runner.h"
#include "readfitsbintable.h"
#include "temporaries.h"

namespace {

using SpectraFitsEntries = EntryPointTest;
using entryvalues::copyOf;
using entryvalues::thrown;

// Tests entry points that model, resample and bin data or read FITS extensions and tables, against
// three references: a formula worked out in the test, the interpreter's output for the same
// expression, and files written by astropy. Inputs pass through a temporary folder when the
// console or Python has to share them, so files are written before the other program runs and the
// folder is removed last. Some functions overwrite an argument; tests therefore lend their own
// array when they check for that, and pass copies when the original is needed again.
davaveType text(const std::string &s) {
    davaveType v;
    v.type = typeStr;
    v.svalue = newTempStringCopy(txString(s.c_str()));
    return v;
}

// mkdtemp needs a writable buffer ending in a null character, hence the vector; the returned
// string is a copy that outlives it. The check is an EXPECT because gtest's ASSERT macros work
// only in functions returning void.
std::string newFolder(const char *stem) {
    std::string pattern = zz::testPath("") + stem + "XXXXXX";
    std::vector<char> d(pattern.begin(), pattern.end());
    d.push_back('\0');
    EXPECT_NE(mkdtemp(d.data()), nullptr);
    return d.data();
}

void removeFolder(const std::string &dir) { std::system(("rm -rf '" + dir + "'").c_str()); }

// A cube of 5 x 4 spectra of 30 elements on the grid 100 + 0.5 (i - 1).
void spectralCube(Fits &c) {
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(c.create(5, 4, 30, Fits::R4));
    // The fill of 7 lies far from any model value, which is at most 1, so an element that was not
    // overwritten is noticed.
    for (txint64 i = 0; i < c.elementCount; ++i) c.r4data[i] = 7.0f;
    c.setFloatKey("CRPIX3", 1.0);
    c.setFloatKey("CRVAL3", 100.0);
    c.setFloatKey("CDELT3", 0.5);
}

// Gaussian parameters [c, 1, x0, w] per spaxel.
void gaussParameters(Fits &p) {
    ASSERT_TRUE(p.create(5, 4, 4, Fits::R8));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // Each parameter fills one plane of 5 x 4 = 20 pixels, so parameter n of pixel i is at
            // i + 20 n.
            const int i = x + 5 * y;
            p.r8data[i] = 3.0 + x;              // constant, left out
            p.r8data[i + 20] = 1.0;             // peak
            // The centres run from 103 to 103 + 2.8 + 1.2 = 107, well inside the grid, which ends
            // at 100 + 0.5 * 29 = 114.5.
            p.r8data[i + 40] = 103.0 + 0.7 * x + 0.4 * y; // centre
            p.r8data[i + 60] = 1.5 + 0.25 * y;  // fwhm
        }
}

TEST_F(SpectraFitsEntries, ModelCubeOverwritesTheTemplate) {
    CapturedConsole console;
    Fits cube, fit;
    spectralCube(cube);
    gaussParameters(fit);
    const davaveType r = davaveFunction_evalvelmap(arrayValue(fit), arrayValue(cube));
    // The result is the template's own array, so the values are read from cube directly below.
    EXPECT_EQ(r.fvalue, &cube);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            for (int z = 0; z < 30; ++z) {
                const int i = x + 5 * y;
                const double lambda = 100.0 + 0.5 * z, x0 = fit.r8data[i + 40], w = fit.r8data[i + 60];
                // The width is a full width at half maximum: at a distance of w / 2 the exponent
                // is -ln 2 and the value 0.5. The constant of 3 to 7 is not added, so a model that
                // included it would fail at once.
                const double want = std::exp(-4 * std::log(2.0) * (lambda - x0) * (lambda - x0) / (w * w));
                // The cube stores 32-bit reals, so the comparison with the double result needs a
                // tolerance.
                EXPECT_NEAR(cube.r4data[i + 20 * z], want, 1e-6) << x << " " << y << " " << z;
            }
}

// rebin1d changes the spectrum in place as the built-in resamples it;
// voronoi gives the built-in's binning and bin map.
TEST_F(SpectraFitsEntries, GiveWhatTheBuiltinsGive) {
    CapturedConsole console;
    const std::string dir = newFolder("zzspecfitsentries");
    Fits s, xv, sig, noise, target, cube, fit;
    ASSERT_TRUE(s.create(40, 1, Fits::R8) && xv.create(40, 1, Fits::R8));
    for (int i = 0; i < 40; ++i) {
        s.r8data[i] = std::sin(0.3 * i) + 0.02 * i * i;
        // The quadratic term makes the spacing grow along the axis, so the case that passes xv
        // cannot be met by a linear grid from the header.
        xv.r8data[i] = 2.0 + 0.25 * i + 0.002 * i * i;
    }
    // Element i lies at 2 + 0.25 i, which ends at 11.75 and so covers both ranges resampled below.
    s.setFloatKey("CRPIX1", 1.0);
    s.setFloatKey("CRVAL1", 2.0);
    s.setFloatKey("CDELT1", 0.25);
    ASSERT_TRUE(sig.create(16, 14, Fits::R8) && noise.create(16, 14, Fits::R8) && target.create(16, 14, Fits::R8));
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 16; ++x) {
            const int i = x + 16 * y;
            sig.r8data[i] = 40.0 * std::exp(-((x - 7.5) * (x - 7.5) + (y - 6) * (y - 6)) / 20.0) + 1.0;
            noise.r8data[i] = 1.0 + 0.05 * x;
            target.r8data[i] = x + 0.1 * y;
        }
    spectralCube(cube);
    gaussParameters(fit);
    // Each array is saved under the name its variable has in the script, so one list of names
    // serves files, variables and expressions.
    for (const auto &f : {std::make_pair(&s, "s"), std::make_pair(&xv, "xv"), std::make_pair(&sig, "sig"),
                          std::make_pair(&noise, "noise"), std::make_pair(&target, "target"),
                          std::make_pair(&cube, "cube"), std::make_pair(&fit, "fit")})
        ASSERT_TRUE(f.first->WriteFITS((dir + "/" + f.second + ".fits").c_str()));
    // Each case pairs the interpreter's expression with the matching direct call. The entry points
    // get copies, because a resampling in place would alter s for the cases after it.
    const struct {
        const char *expression;
        std::function<davaveType()> entry;
    } cases[] = {
        {"rebin1d(s, 3, 9, 0.5)", [&] { return davaveFunction_rebin1d(copyOf(s), davaveType(3), davaveType(9), davaveType(0.5)); }},
        {"rebin1d(s, 2.5, 6.5, 0.2, xv)",
         [&] { return davaveFunction_rebin1d(copyOf(s), davaveType(2.5), davaveType(6.5), davaveType(0.2), copyOf(xv)); }},
        {"voronoi(sig, noise, target, 12)",
         [&] { return davaveFunction_voronoi(copyOf(sig), copyOf(noise), copyOf(target), davaveType(12)); }},
        {"voronoi(sig, noise, target, 12.5, /map)",
         [&] { return davaveFunction_voronoi(copyOf(sig), copyOf(noise), copyOf(target), davaveType(12.5), "map"); }},
        {"evalvelmap(fit, cube)", [&] { return davaveFunction_evalvelmap(copyOf(fit), copyOf(cube)); }},
    };
    // All inputs are read and all expressions evaluated in a single console run; the result of
    // case i goes to r<i>.fits, and the loop below finds it by that index.
    std::string script;
    for (const char *name : {"s", "xv", "sig", "noise", "target", "cube", "fit"})
        script += std::string(name) + " = readfits(\"" + dir + "/" + name + ".fits\")\n";
    const size_t n = sizeof cases / sizeof cases[0];
    for (size_t i = 0; i < n; ++i)
        script += std::string("v = ") + cases[i].expression + "\nwritefits \"" + dir + "/r" + std::to_string(i) +
                  ".fits\", v\n";
    const ConsoleRun run = runConsole(script);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].expression);
        Fits builtin;
        // A file that cannot be read usually means that the script failed, so the console's output
        // is attached to the message.
        ASSERT_TRUE(builtin.ReadFits((dir + "/r" + std::to_string(i) + ".fits").c_str())) << run.output;
        const davaveType r = cases[i].entry();
        ASSERT_EQ(r.type, typeFits);
        EXPECT_EQ(r.fvalue->naxis[0], builtin.naxis[0]);
        EXPECT_EQ(r.fvalue->axisLength(1), builtin.axisLength(1));
        EXPECT_EQ(r.fvalue->axisLength(2), builtin.axisLength(2));
        // The comparison covers the data themselves; the checks before it cover the number of axes
        // and the first two lengths.
        EXPECT_TRUE(sameData(*r.fvalue, builtin));
    }
    // In place on the spectrum's own array, with its grid rewritten.
    Fits t;
    // A copy is resampled, and the returned pointer shows that the work was done in that very
    // object.
    ASSERT_TRUE(t.copy(s));
    const davaveType r = davaveFunction_rebin1d(arrayValue(t), davaveType(3), davaveType(9), davaveType(0.5));
    EXPECT_EQ(r.fvalue, &t);
    double crval = 0, cdelt = 0;
    EXPECT_TRUE(t.getFloatKey("CRVAL1", crval) && t.getFloatKey("CDELT1", cdelt));
    // The header must follow the data: the first element now lies at 3 and the step is 0.5, as the
    // call asked, in place of 2 and 0.25.
    EXPECT_DOUBLE_EQ(crval, 3.0);
    EXPECT_DOUBLE_EQ(cdelt, 0.5);
    removeFolder(dir);
}

TEST_F(SpectraFitsEntries, OneExtensionOfAFile) {
    CapturedConsole console;
    const std::string dir = newFolder("zzextentries");
    const std::string file = dir + "/mef.fits";
    // Every pixel value encodes its own 0-based position, so a single value tells which pixel was
    // read. The table is the third extension after the primary array.
    const std::string out = runPython(
        "import numpy as np\nfrom astropy.io import fits\n"
        "y, x = np.mgrid[0:4, 0:5]\np = fits.PrimaryHDU((x + 10 * y).astype(np.int16))\n"
        "y, x = np.mgrid[0:6, 0:30]\ne1 = fits.ImageHDU((100 * y + x).astype(np.float32), name='Sci')\n"
        "y, x = np.mgrid[0:3, 0:8]\ne2 = fits.ImageHDU(-(x + 8.0 * y), name='ERR')\n"
        "t = fits.BinTableHDU.from_columns([fits.Column(name='A', format='D', array=[1.0, 2.0, 3.0])], name='TAB')\n"
        "fits.HDUList([p, e1, e2, t]).writeto('" + file + "')\nprint('written')\n");
    // The script prints this word last, so its presence means that the file is complete.
    ASSERT_NE(out.find("written"), std::string::npos) << out;
    const davaveType F = text(file);
    // Value at 1-based (x, y) of what a call read.
    auto at = [](const davaveType &v, int x, int y) {
        // Turns 1-based coordinates into the flat index: for (4, 3) in a row length of 8 this is 3
        // + 8 * 2 = 19.
        return v.fvalue->valueAt((x - 1) + v.fvalue->axisLength(1) * (y - 1));
    };
    const davaveType e2 = davaveFunction_readfitsextension(F, davaveType(2));
    ASSERT_EQ(e2.type, typeFits);
    EXPECT_EQ(e2.fvalue->axisLength(1), 8);
    EXPECT_EQ(e2.fvalue->axisLength(2), 3);
    // Pixel (4, 3) has x = 3 and y = 2 counted from 0, which gives -(3 + 8 * 2) = -19.
    EXPECT_EQ(at(e2, 4, 3), -(3 + 16.0));
    // No such extension: refused with the interpreter's line, as the
    // interpreter's readfitsextension refuses it.
    for (const davaveType &which : {davaveType(0), davaveType(-3), text("nothing")})
        EXPECT_THROW(davaveFunction_readfitsextension(F, which), davaveTypeException);
    // The extension is named Sci in the script, so finding it as "sci" needs a match that ignores
    // case. Its last pixel holds 100 * 5 + 29 = 529.
    const davaveType sci = davaveFunction_readfitsextension(F, text("sci"));
    EXPECT_EQ(sci.fvalue->axisLength(1), 30);
    EXPECT_EQ(at(sci, 30, 6), 529.0);
    // Columns 10 to 20 of every row of the first extension.
    const davaveType cols = davaveFunction_readfitsextension(F, davaveType(1), davaveType(10), davaveType(20));
    // Both limits count, 20 - 10 + 1 = 11 columns. Column 10 has x = 9, so the corners hold 9 and
    // 500 + 19 = 519.
    EXPECT_EQ(cols.fvalue->axisLength(1), 11);
    EXPECT_EQ(cols.fvalue->axisLength(2), 6);
    EXPECT_EQ(at(cols, 1, 1), 9.0);
    EXPECT_EQ(at(cols, 11, 6), 519.0);
    const davaveType box = davaveFunction_readfitsextension(F, text("ERR"), davaveType(2), davaveType(4),
                                                            davaveType(2), davaveType(3));
    EXPECT_EQ(box.fvalue->axisLength(1), 3);
    EXPECT_EQ(box.fvalue->axisLength(2), 2);
    // The box starts at column 2 and row 2, which is x = 1 and y = 1 from 0, hence -(1 + 8).
    EXPECT_EQ(at(box, 1, 1), -(1 + 8.0));
    // A table extension gives its columns as readfitsbintable does.
    const davaveType table = davaveFunction_readfitsextension(F, davaveType(3));
    const davaveType columns = davaveFunction_readfitsbintable(F, davaveType(3), davaveType(0));
    EXPECT_EQ(table.type, columns.type);
    EXPECT_NE(table.type, typeUnknown);
    // A missing file: the reader's message, and the call fails as the
    // interpreter's does.
    EXPECT_THROW(davaveFunction_readfitsextension(text(dir + "/none.fits"), davaveType(1)),
                 davaveTypeException);
    // The reader must have reported the missing file on the console as well as thrown.
    EXPECT_FALSE(console.texts().isEmpty());

    // The built-in reads the same extension through the same routine.
    bool seen = false;
    // Only what follows the start marker is examined, which keeps start-up output out of the
    // comparison.
    const std::vector<std::string> lines = linesAfterStart(
        runConsole("print \"--start--\"\nv = readfitsextension(\"" + file +
                   "\", \"sci\", 10, 20)\nprint naxis1(v), naxis2(v), min(v), max(v)\n"),
        &seen);
    ASSERT_TRUE(seen);
    std::string printed;
    for (const std::string &line : lines) {
        // Splitting into words and joining them with single spaces makes the check independent of
        // how the console pads or breaks the line.
        std::istringstream words(line);
        for (std::string w; words >> w;) printed += w + " ";
    }
    // For columns 10 to 20 over six rows, the smallest value is 9 and the largest 519, the same
    // corners as read above.
    EXPECT_EQ(printed, "11 6 9 519 ");
    removeFolder(dir);
}

TEST_F(SpectraFitsEntries, TableColumnsWithoutNames) {
    // TTYPEn is optional: a table whose column 2 has no name, and one with
    // no names at all, give all their TFIELDS columns (astropy's values of
    // the named original), by number and as the list of column 0.
    const std::string dir = newFolder("zzunnamed");
    // The name cards are overwritten by COMMENT cards of the same 80 bytes, so the header keeps
    // its length and the table data stay where they were. Values are printed column by column from
    // the named file, three rows for each of A, B and C.
    const std::string out = runPython(
        "import numpy as np\nfrom astropy.io import fits\n"
        "t = fits.BinTableHDU.from_columns([\n"
        "    fits.Column(name='A', format='J', array=np.array([4, -5, 6], dtype=np.int32)),\n"
        "    fits.Column(name='B', format='E', array=np.array([0.5, 1.5, -2.5], dtype=np.float32)),\n"
        "    fits.Column(name='C', format='D', array=np.array([1e300, -0.25, 7.0]))])\n"
        "fits.HDUList([fits.PrimaryHDU(), t]).writeto('" + dir + "/named.fits')\n"
        "raw = open('" + dir + "/named.fits', 'rb').read()\n"
        "def unnamed(data, ks):\n"
        "    for k in ks:\n"
        "        at = data.index(b'TTYPE%d  =' % k)\n"
        "        data = data[:at] + b'COMMENT'.ljust(80) + data[at + 80:]\n"
        "    return data\n"
        "open('" + dir + "/gap.fits', 'wb').write(unnamed(raw, [2]))\n"
        "open('" + dir + "/none.fits', 'wb').write(unnamed(raw, [1, 2, 3]))\n"
        "d = fits.getdata('" + dir + "/named.fits', 1)\n"
        "print(' '.join(repr(float(v)) for k in 'ABC' for v in d[k]))\n");
    std::vector<double> want;
    {
        std::istringstream words(out);
        for (double v; words >> v;) want.push_back(v);
    }
    // Three columns of three rows; fewer numbers mean that the Python run failed, and the column
    // slices below would run past the end.
    ASSERT_EQ(want.size(), 9u) << out;
    auto values = [](const Fits &f) {
        std::vector<double> v;
        for (txint64 i = 0; i < f.elementCount; ++i) v.push_back(f.valueAt(i));
        return v;
    };
    for (const char *name : {"gap.fits", "none.fits"}) {
        SCOPED_TRACE(name);
        const davaveType F = text(dir + "/" + name);
        const davaveType all = davaveFunction_readfitsbintable(F, davaveType(1), davaveType(0));
        ASSERT_EQ(all.type, typeTxArr);
        ASSERT_EQ(all.txarrvalue->size(), 3u);
        for (int k = 1; k <= 3; ++k) {
            // Column k takes the entries from 3 (k - 1) up to but not including 3 k: for k = 2
            // these are 3 to 5, or 0.5, 1.5 and -2.5.
            const std::vector<double> column(want.begin() + 3 * (k - 1), want.begin() + 3 * k);
            const davaveType one = davaveFunction_readfitsbintable(F, davaveType(1), davaveType(k));
            ASSERT_EQ(one.type, typeFits) << k;
            EXPECT_EQ(values(*one.fvalue), column) << k;
            // Columns count from 1 but list elements from 0, so column k must be element k - 1
            // even when a column before it has no name.
            const davaveType *element = (*all.txarrvalue)[size_t(k - 1)];
            ASSERT_EQ(element->type, typeFits) << k;
            EXPECT_EQ(values(*element->fvalue), column) << k;
        }
        // The table has three columns, so number 4 must be refused, with or without names in the
        // header.
        EXPECT_THROW(davaveFunction_readfitsbintable(F, davaveType(1), davaveType(4)),
                     davaveTypeException);
    }
    // The names list an unnamed column as the empty name, so that entry k
    // names column k; a name after the unnamed column is found.
    auto names = [](const davaveType &v) {
        EXPECT_EQ(v.type, typeStrarr);
        return std::vector<std::string>(v.arrvalue->begin(), v.arrvalue->end());
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(davaveFunction_listtablecolumns(text(dir + "/gap.fits"), text("1"))),
              (Names{"A", "", "C"}));
    EXPECT_EQ(names(davaveFunction_listtablecolumns(text(dir + "/none.fits"), text("1"))),
              (Names{"", "", ""}));
    // The lower-case "c" must find column C, and its values are the last three, which shows that
    // the unnamed column before it was still counted.
    const davaveType c =
        davaveFunction_readfitsbintable(text(dir + "/gap.fits"), davaveType(1), text("c"));
    ASSERT_EQ(c.type, typeFits);
    EXPECT_EQ(values(*c.fvalue), std::vector<double>(want.begin() + 6, want.end()));
    removeFolder(dir);
}

// The variables have fixed roles: X is a valid array, whole and real are numbers and name is a
// string. Each call puts one or more of them where the type is not allowed, and the message names
// the position. In the voronoi call with two whole numbers only the third argument is reported,
// since the fourth may be a number.
TEST_F(SpectraFitsEntries, ArgumentChecks) {
    Fits a;
    ASSERT_TRUE(a.create(4, 4, Fits::R4));
    const davaveType X = arrayValue(a), whole(1), real(1.5), name("f.fits");
    const struct {
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {[&] { davaveFunction_evalvelmap(whole, X); }, "First argument is of wrong type\n"},
        {[&] { davaveFunction_evalvelmap(X, whole); }, "Second argument is of wrong type\n"},
        {[&] { davaveFunction_rebin1d(X, name, whole, whole); }, "Second argument is of wrong type\n"},
        {[&] { davaveFunction_rebin1d(X, whole, whole, whole, whole); }, "Fifth argument is of wrong type\n"},
        // readfitsextension is checked as the interpreter checks it: its
        // lines are printed and the call fails without a further text.
        {[&] { davaveFunction_readfitsextension(whole, whole); }, ""},
        {[&] { davaveFunction_readfitsextension(name, real); }, ""},
        {[&] { davaveFunction_readfitsextension(name, whole, real, whole); }, ""},
        {[&] { davaveFunction_readfitsextension(name, whole, whole, whole, whole, whole, whole, real); },
         ""},
        {[&] { davaveFunction_voronoi(X, X, whole, whole); }, "Third argument is of wrong type\n"},
        {[&] { davaveFunction_voronoi(X, X, X, name, "map"); }, "Forth argument is of wrong type\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(thrown(c.call), c.message) << c.message;
}

} // namespace
