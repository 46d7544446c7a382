// The text-table import, the Julian-date and reshape entry points, and the
// file, list and table entry points, called as generated code calls them
// and compared with the built-ins of the same names run in the console.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Fits.h"
#include "builtinRegistry.h"
#include "console_runner.h"
#include "console_sink.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "entry_values.h"
#include "temporaries.h"
#include "txStringList.h"

namespace {

using namespace entryvalues;

// Calls entry points directly and checks them in two ways: against values written out in the test,
// and against the same built-in run by a script in the console. Larger console results come back
// through FITS files in the scratch directory, smaller ones as printed lines.
class TableEntries : public EntryPointTest {
protected:
    static void SetUpTestSuite() {
        // A static method hides the base's rather than overriding it, so the base's set-up has to
        // be called by hand.
        EntryPointTest::SetUpTestSuite();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void SetUp() override {
        std::string patternText = zz::testPath("zztablesXXXXXX");
        // mkdtemp fills in the X's in place and therefore needs writable storage, which a string
        // literal would not give.
        char *pattern = &patternText[0];
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        collectTemporaries();
        std::system(("rm -rf " + dir_).c_str());
    }
    // Binary mode keeps the bytes exactly as given, which the cases with CR LF, NUL bytes or no
    // final newline depend on. The stream is a temporary that closes at the end of its statement,
    // so the content is on disk before the path is returned.
    std::string file(const std::string &name, const std::string &content) const {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string dir_;
};

// Anything but a string array gives an empty list, so callers that expect no strings check the
// type as well.
std::vector<std::string> stringsOf(const davaveType &v) {
    std::vector<std::string> out;
    if (v.type == typeStrarr && v.arrvalue)
        for (const txString &s : *v.arrvalue) out.push_back(s.c_str());
    return out;
}

// Runs the console on the script after a marker line and gives the lines
// it printed after the marker.
std::vector<std::string> consoleLines(const std::string &script) {
    bool seen = false;
    // Unsetting DAVAVE and pointing HOME at a directory that does not exist keeps the run from
    // depending on the tester's own environment. The marker lets whatever is printed at start-up
    // be cut off.
    const ConsoleRun run =
        runConsole("print \"--start--\"\n" + script, "env -u DAVAVE HOME=/nonexistent");
    return linesAfterStart(run, &seen);
}

TEST_F(TableEntries, ImportReadsNumbersAndText) {
    // n1 > 0 marks a case that must give numbers, with n1 columns and n2 rows; with n1 = 0 the
    // result must be a string array equal to lines.
    struct Case {
        const char *content;
        int columns; // -1: counted
        const char *option;
        std::vector<double> numbers; // with n1 x n2 below, or empty for text
        txint64 n1, n2;
        std::vector<std::string> lines;
    };
    const std::vector<double> table = {1, 2, 3, 4, 5, 6};
    // Without an option the first line decides between numbers and text: "# c" or "+1 2" there
    // gives text, while a later "abc" does not. The first line also sets the column count unless
    // one is passed. Short or blank lines are filled with 0, surplus fields are dropped, and a
    // field that is not wholly a number counts as 0: "12abc" gives 0, not 12.
    const Case cases[] = {
        {"1 2 3\n4 5 6\n", -1, "", table, 3, 2, {}},
        {"1 2 3\r\n4 5 6\r\n", -1, "", table, 3, 2, {}},
        {"1 2 3\n4 5 6", -1, "", table, 3, 2, {}},
        {" 1\t2   3\n4  5\t6 \n", -1, "", table, 3, 2, {}},
        // Each tab separates: two in a row enclose an empty field.
        {" 1\t2   3\n4  5\t\t6 \n", -1, "", {1, 2, 3, 4, 5, 0}, 3, 2, {}},
        {"-1 .5\n", -1, "", {-1, 0.5}, 2, 1, {}},
        {"1 2 3\n4\nabc 12abc\n", -1, "", {1, 2, 3, 4, 0, 0, 0, 0, 0}, 3, 3, {}},
        {"1 2 3\n4 5 6\n", 2, "", {1, 2, 4, 5}, 2, 2, {}},
        {"1 2\n\n3 4\n", -1, "", {1, 2, 0, 0, 3, 4}, 2, 3, {}},
        {"# c\n1 2\n", -1, "number", {0, 0, 1, 2}, 2, 2, {}},
        {"+1 2\n", -1, "number", {1, 2}, 2, 1, {}},
        // Fortran's and IDL's double exponent; a byte-order mark before a
        // numeric first line.
        {"1.0D+03 2.5d-2\n", -1, "", {1000, 0.025}, 2, 1, {}},
        {"\xEF\xBB\xBF" "1 2\n", -1, "", {1, 2}, 2, 1, {}},
        {"# c\n1 2\n", -1, "", {}, 0, 0, {"# c", "1 2"}},
        {"x 1\r\n\r\ny 2", -1, "", {}, 0, 0, {"x 1", "", "y 2"}},
        {"+1 2\n", -1, "", {}, 0, 0, {"+1 2"}},
        {"1 2\n\n3 4\n", -1, "text", {}, 0, 0, {"1 2", "", "3 4"}},
        {"", -1, "number", {}, 0, 0, {}},
        // Only the exact option name selects.
        {"# c\n", -1, "Number", {}, 0, 0, {"# c"}},
    };
    int k = 0;
    for (const Case &c : cases) {
        // The trace takes k before the next statement raises it, so a failure report and the file
        // tN.txt carry the same number.
        SCOPED_TRACE(k);
        const std::string path = file("t" + std::to_string(k++) + ".txt", c.content);
        // A fresh capture for each case, so the checks on printed text see this import alone.
        CapturedConsole console;
        // A negative count picks the form without a column argument, leaving the import to count
        // for itself.
        const davaveType r = c.columns < 0
                                 ? davaveFunction_import(davaveType(path.c_str()), txString(c.option))
                                 : davaveFunction_import(davaveType(path.c_str()),
                                                         davaveType(c.columns), txString(c.option));
        if (c.n1 > 0) {
            ASSERT_EQ(r.type, typeFits);
            // FITS writes 64-bit floating point as -64, so numbers arrive in double precision
            // whatever the text looked like.
            EXPECT_EQ(r.fvalue->bitpix, -64);
            EXPECT_EQ(r.fvalue->naxis[1], c.n1);
            EXPECT_EQ(r.fvalue->naxis[2], c.n2);
            EXPECT_EQ(valuesOf(r), c.numbers);
            // Columns come before rows: two lines of three numbers are reported as "File is 3 x
            // 2". A text import prints nothing, as the other branch checks.
            const QString expect = QString("File is %1 x %2").arg(c.n1).arg(c.n2);
            EXPECT_TRUE(console.texts().contains(expect)) << console.texts().join("|").toStdString();
        } else {
            ASSERT_EQ(r.type, typeStrarr);
            EXPECT_EQ(stringsOf(r), c.lines);
            EXPECT_TRUE(console.texts().isEmpty());
        }
    }
}

TEST_F(TableEntries, ImportAgreesWithTheBuiltIn) {
    // Mixes the less usual spellings: an exponent, a leading tab, hexadecimal, a bare decimal
    // point and a negative zero. The leading tab opens no empty field, since 4 is expected in the
    // first column of the second row.
    const std::string path = file("agree.txt", "1.5 -2e3 7\n\t4 5 6.25\n0x10 .5 -0\n");
    const std::string out = dir_ + "/agree.fits";
    // The built-in's array travels through a FITS file, which avoids the rounding that printed
    // numbers could bring.
    const std::vector<std::string> printed =
        consoleLines("a = import(\"" + path + "\")\nwritefits \"" + out + "\", a\n");
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed[0], "File is 3 x 3");
    Fits builtin;
    ASSERT_TRUE(builtin.ReadFits(out.c_str()));
    CapturedConsole console;
    const davaveType r = davaveFunction_import(davaveType(path.c_str()));
    ASSERT_EQ(r.type, typeFits);
    EXPECT_EQ(r.fvalue->naxis[1], builtin.naxis[1]);
    EXPECT_EQ(r.fvalue->naxis[2], builtin.naxis[2]);
    std::vector<double> expect;
    builtin.forEachValue([&](double x) { expect.push_back(x); });
    // Compares with ==, for which -0 and 0 are equal, so the sign of the last value is not tested.
    EXPECT_EQ(valuesOf(r), expect);
    // The values the text holds (0x10 read as strtod reads it).
    EXPECT_EQ(expect, (std::vector<double>{1.5, -2000, 7, 4, 5, 6.25, 16, 0.5, 0}));
}

TEST_F(TableEntries, ArgumentChecksAndFailures) {
    const std::string missing = dir_ + "/none.txt";
    const std::string table = file("a.txt", "1 2\n");
    // The explicit length of 5 keeps both NUL bytes; built from the literal alone, the string
    // would end after "1 2".
    const std::string binary = file("b.bin", std::string("1 2\0\0", 5));
    // Twelve elements, shared by the reform cases. Lengths -3 and -4 multiply to 12 and must still
    // be refused, so a check of the product alone would not be enough.
    davaveType vector = array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Each call is wrapped so that it runs inside thrown, which hands back the text of the
    // exception. The lambdas capture by reference and must not outlive this test's locals.
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {[&] { davaveFunction_import(davaveType(3)); }, "First argument is of wrong type\n"},
        {[&] { davaveFunction_import(davaveType(table.c_str()), davaveType("2")); },
         "Second argument is of wrong type\n"},
        {[&] { davaveFunction_import(davaveType(missing.c_str())); },
         "import: Could not open file " + missing + " for reading\n"},
        {[&] { davaveFunction_import(davaveType(dir_.c_str())); },
         "import: Could not open file " + dir_ + " for reading (a directory)\n"},
        {[&] { davaveFunction_import(davaveType(binary.c_str()), txString("text")); },
         "import: " + binary + " is not a text file: it holds NUL bytes\n"},
        {[&] { davaveFunction_jdnumber(davaveType(1), davaveType(1), davaveType("2000")); },
         "Third argument is of wrong type\n"},
        {[&] { davaveFunction_jdfraction(davaveType(1), davaveType(1), davaveType(2000), davaveType(1.5)); },
         "Forth argument is of wrong type\n"},
        {[&] { davaveFunction_reform(vector, davaveType(5)); },
         "reform: must have the same number of elements as the original array\n"},
        {[&] { davaveFunction_reform(vector, davaveType(-3), davaveType(-4)); },
         "reform: must have the same number of elements as the original array\n"},
        {[&] { davaveFunction_reform(vector, davaveType(2.5)); }, "Second argument is of wrong type\n"},
        {[&] { davaveFunction_strsplit(davaveType(1)); }, "First argument is of wrong type\n"},
        {[&] { davaveFunction_strsplit(davaveType("a"), davaveType(1)); },
         "Second argument is of wrong type\n"},
        {[&] { davaveFunction_dir(davaveType(1)); }, "First argument is of wrong type\n"},
        {[&] { davaveProcedure_dir(davaveType(1)); }, "First argument is of wrong type\n"},
        {[&] { davaveFunction_mosaic(strings({"a"}), davaveType(1), vector); },
         "Second argument is of wrong type\n"},
        {[&] { davaveFunction_mosaic(strings({"a"}), vector, vector, davaveType(2.0)); },
         "Forth argument is of wrong type\n"},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(k++);
        // The whole message has to match, including the closing newline and any path in it.
        EXPECT_EQ(thrown(c.call), c.message);
    }
    // The failed reshape left the array as it was.
    EXPECT_EQ(vector.fvalue->naxis[0], 1);
    // Still a single axis of 12: the lengths have to be checked before the shape is touched,
    // because reform works on the caller's array.
    EXPECT_EQ(vector.fvalue->naxis[1], 12);
}

TEST_F(TableEntries, JulianDatesMatchTheBuiltIns) {
    const davaveType d(14), m(7), y(2003);
    // Hour, minute and second may be left out and then count as 0; the calls further down check
    // the same for other numbers of arguments.
    EXPECT_EQ(davaveFunction_jdnumber(davaveType(1), davaveType(1), davaveType(2000)).lvalue,
              davaveFunction_jdnumber(davaveType(1), davaveType(1), davaveType(2000), davaveType(0),
                                      davaveType(0), davaveType(0))
                  .lvalue);
    // Only the seconds are given as a fraction here. A fractional hour is refused, as the argument
    // checks above show.
    const davaveType n = davaveFunction_jdnumber(d, m, y, davaveType(18), davaveType(30), davaveType(15.5));
    const davaveType f = davaveFunction_jdfraction(d, m, y, davaveType(18), davaveType(30), davaveType(15.5));
    // The day number is an integer and the fraction a double, so the two are read from different
    // members, lvalue and dvalue.
    ASSERT_EQ(n.type, typeCon);
    ASSERT_EQ(f.type, typeDbl);
    EXPECT_EQ(davaveFunction_jdfraction(d, m, y).dvalue,
              davaveFunction_jdfraction(d, m, y, davaveType(0), davaveType(0)).dvalue);
    EXPECT_EQ(davaveFunction_jdnumber(d, m, y, davaveType(18)).lvalue,
              davaveFunction_jdnumber(d, m, y, davaveType(18), davaveType(0), davaveType(0.0)).lvalue);
    const std::vector<std::string> printed =
        consoleLines("print jdnumber(14, 7, 2003, 18, 30, 15.5)\n"
                     "print jdfraction(14, 7, 2003, 18, 30, 15.5)\n"
                     "print jdnumber(1, 1, 2000)\n");
    // Stops the test here if a line is missing, as the checks below index into the list.
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0], std::to_string(n.lvalue));
    // The printed text may carry fewer digits than the double, hence a tolerance; the integer day
    // numbers are compared as exact strings.
    EXPECT_NEAR(std::stod(printed[1]), f.dvalue, 1e-6);
    EXPECT_EQ(printed[2],
              std::to_string(davaveFunction_jdnumber(davaveType(1), davaveType(1), davaveType(2000)).lvalue));
}

TEST_F(TableEntries, ReformSharesTheArray) {
    davaveType v = array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // The name serves as a mark: it has to survive the reshape along with the pixel values.
    v.fvalue->fileName = "kept.fits";
    const davaveType r = davaveFunction_reform(v, davaveType(3), davaveType(4));
    ASSERT_EQ(r.type, typeFits);
    // The same pointer, not an equal copy: reform changes the shape of the caller's array and
    // returns that array.
    EXPECT_EQ(r.fvalue, v.fvalue);
    // naxis[0] holds the number of axes and the lengths follow from index 1, so 3 x 4 reads 2, 3,
    // 4.
    EXPECT_EQ(v.fvalue->naxis[0], 2);
    EXPECT_EQ(v.fvalue->naxis[1], 3);
    EXPECT_EQ(v.fvalue->naxis[2], 4);
    EXPECT_EQ(std::string(v.fvalue->fileName.c_str()), "kept.fits");
    // The order of the elements in memory is untouched; only the axis lengths differ.
    EXPECT_EQ(valuesOf(r), valuesOf(array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})));
    // Trailing lengths of 1 stay axes; reform without lengths drops them.
    davaveFunction_reform(v, davaveType(12), davaveType(1), davaveType(1));
    EXPECT_EQ(v.fvalue->naxis[0], 3);
    const davaveType d = davaveFunction_reform(v);
    EXPECT_EQ(d.fvalue, v.fvalue);
    EXPECT_EQ(v.fvalue->naxis[0], 1);
    EXPECT_EQ(v.fvalue->naxis[1], 12);
    // A plain number has no axes to change and comes back with its type and value.
    const davaveType five = davaveFunction_reform(davaveType(5));
    EXPECT_EQ(five.type, typeCon);
    EXPECT_EQ(five.lvalue, 5);
}

TEST_F(TableEntries, StrsplitDirAndArrays) {
    // Two separators in a row enclose an empty string, which is kept.
    EXPECT_EQ(stringsOf(davaveFunction_strsplit(davaveType("a,,b"), davaveType(","))),
              (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(stringsOf(davaveFunction_strsplit(davaveType("one two"))),
              (std::vector<std::string>{"one", "two"}));
    // An empty separator acts like none given: the text is split at the blank and the comma stays.
    EXPECT_EQ(stringsOf(davaveFunction_strsplit(davaveType("a b,c"), davaveType(""))),
              (std::vector<std::string>{"a", "b,c"}));

    // Made in the order b, a, so that a listing in order of creation would not pass; sorted names
    // are expected.
    file("b.fits", "x");
    file("a.fits", "x");
    file("notes.txt", "x");
    ASSERT_EQ(std::system(("mkdir " + dir_ + "/sub && touch " + dir_ + "/sub/c.fits").c_str()), 0);
    char previous[4096];
    // The working directory belongs to the whole process, and TearDown deletes the one entered
    // here. All listings are therefore gathered first and compared only after the change back,
    // with no check in between that could leave the test early.
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    const std::vector<std::string> fitsNames =
        stringsOf(davaveFunction_dir(davaveType("*.fits")));
    const std::vector<std::string> all = stringsOf(davaveFunction_dir());
    // An empty pattern matches everything, directories included.
    const std::vector<std::string> everything = stringsOf(davaveFunction_dir(davaveType(""), "recursive"));
    const std::vector<std::string> recursive = stringsOf(davaveFunction_dir(davaveType("*.fits"), "recursive"));
    CapturedConsole console;
    // The procedure prints the names that the function would return, so its output is read from
    // the captured console.
    davaveProcedure_dir();
    const QStringList printedAll = console.texts();
    // Without this the second listing would still contain the four names of the first.
    console.clear();
    davaveProcedure_dir(davaveType("*.txt"));
    const QStringList printedText = console.texts();
    ASSERT_EQ(chdir(previous), 0);

    EXPECT_EQ(fitsNames, (std::vector<std::string>{"a.fits", "b.fits"}));
    EXPECT_EQ(all, (std::vector<std::string>{"a.fits", "b.fits", "notes.txt", "sub"}));
    EXPECT_EQ(everything,
              (std::vector<std::string>{"a.fits", "b.fits", "notes.txt", "sub", "sub/c.fits"}));
    // The pattern applies to the name within each directory: sub/c.fits is found although sub
    // itself does not match.
    EXPECT_EQ(recursive, (std::vector<std::string>{"a.fits", "b.fits", "sub/c.fits"}));
    EXPECT_EQ(printedAll, (QStringList{"a.fits", "b.fits", "notes.txt", "sub"}));
    EXPECT_EQ(printedText, QStringList{"notes.txt"});

    // The built-ins list the same.
    const std::vector<std::string> printed = consoleLines(
        "cd \"" + dir_ + "\"\nprint dir(\"*.fits\")\nprint dir(\"\", /recursive)\ndir\n");
    // The three listings one after the other: two names for *.fits, five for the recursive one and
    // four for the plain dir, eleven lines in all.
    std::vector<std::string> expect = {"a.fits", "b.fits", "a.fits", "b.fits", "notes.txt", "sub", "sub/c.fits",
                                       "a.fits", "b.fits", "notes.txt", "sub"};
    EXPECT_EQ(printed, expect);

    const davaveType z = newFitsOfSize(2, 3, 1, Fits::R4);
    ASSERT_EQ(z.type, typeFits);
    EXPECT_EQ(z.fvalue->bitpix, -32);
    // Six zeros for 2 x 3 x 1: a new array starts out cleared.
    EXPECT_EQ(valuesOf(z), std::vector<double>(6, 0.0));
}

TEST_F(TableEntries, MosaicAtShiftsMatchesTheBuiltIn) {
    Fits a, b;
    ASSERT_TRUE(a.create(4, 3, Fits::R4));
    // One input in floating point and one in 16-bit integers, so the mosaic has to combine
    // different pixel types.
    ASSERT_TRUE(b.create(4, 3, Fits::I2));
    for (txint64 i = 0; i < 12; ++i) {
        a.r4data[i] = static_cast<float>(i + 1);
        b.i2data[i] = static_cast<int16_t>(10 * (i + 1));
    }
    const std::string fa = dir_ + "/a.fits", fb = dir_ + "/b.fits";
    ASSERT_TRUE(a.WriteFITS(fa.c_str()));
    ASSERT_TRUE(b.WriteFITS(fb.c_str()));
    const davaveType names = strings({fa.c_str(), fb.c_str()});
    // The second image moves by 2.5 along x and 1 along y; the half pixel means that whole-pixel
    // copying is not enough.
    const davaveType xs = array({0, 2.5}), ys = array({0, 1});
    const davaveType r3 = davaveFunction_mosaic(names, xs, ys);
    const davaveType r4 = davaveFunction_mosaic(names, xs, ys, array({1, 0.5}));
    ASSERT_EQ(r3.type, typeFits);
    // Each input has 4 * 3 = 12 pixels, so the result must have grown to take in the shifted
    // image.
    ASSERT_GT(r3.fvalue->elementCount, 12);
    const std::string o3 = dir_ + "/m3.fits", o4 = dir_ + "/m4.fits";
    // The script repeats both calls with the same files and shifts, so that the results can be
    // compared bit for bit.
    consoleLines("n = [\"" + fa + "\", \"" + fb + "\"]\nxs = [0, 2.5]\n"
                 "writefits \"" + o3 + "\", mosaic(n, xs, [0, 1])\n"
                 "writefits \"" + o4 + "\", mosaic(n, xs, [0, 1], [1, 0.5])\n");
    Fits m3, m4;
    ASSERT_TRUE(m3.ReadFits(o3.c_str()));
    ASSERT_TRUE(m4.ReadFits(o4.c_str()));
    EXPECT_TRUE(sameData(*r3.fvalue, m3));
    EXPECT_TRUE(sameData(*r4.fvalue, m4));
    // Shows that the fourth argument has an effect; otherwise both comparisons above could pass
    // with it ignored.
    EXPECT_FALSE(sameData(m3, m4));
    // Shift arrays without data give an empty array.
    davaveType none;
    none.type = typeFits;
    const davaveType empty = davaveFunction_mosaic(names, none, ys);
    ASSERT_EQ(empty.type, typeFits);
    // Such input raises no exception: the result is still an array value, with no elements.
    EXPECT_EQ(empty.fvalue->elementCount, 0);
}

} // namespace
