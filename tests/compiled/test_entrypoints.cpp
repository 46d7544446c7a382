// Entry points of the compiled-code library for sorting, the version text,
// listings, number tests, deviates, polynomials, Gaussian fits, line
// identification, the file search and the angle wrap, called as generated
// code calls them.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

using namespace entryvalues;

namespace {

// The path goes to the shell unquoted, so it must hold no spaces or shell characters. The callers
// pass directories made by mkdtemp.
void removeTree(const std::string &dir) { EXPECT_EQ(std::system(("rm -rf " + dir).c_str()), 0); }

// Fixture for direct calls of the entry points. The registries are filled once if they are still
// empty, and collectTemporaries runs after each test, so results are read inside the test body and
// not kept for a later test.
class LibraryEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void TearDown() override { collectTemporaries(); }

    static davaveType text(const char *s) { return davaveType(s); }
};

// The result lists positions counted from 1, not sorted values. For {3, 1, 2} the smallest value
// stands at 2, the next at 3 and the largest at 1, which gives {2, 3, 1}. A string is sorted by
// its characters: in "cab" the a is at 2, the b at 3 and the c at 1.
TEST_F(LibraryEntries, SortGivesOneBasedIndices) {
    struct sortCase {
        const char *what;
        davaveType value;
        const char *option;
        std::vector<double> expected;
    };
    const sortCase cases[] = {
        {"array", array({3, 1, 2}), "", {2, 3, 1}},
        {"array reversed", array({3, 1, 2}), "reverse", {1, 3, 2}},
        {"option is case-sensitive", array({3, 1, 2}), "Reverse", {2, 3, 1}},
        {"NaN last", array({2, NAN, 1}), "", {3, 1, 2}},
        {"scaled integers", array({30, -10, 20}, 1, Fits::I2), "", {2, 3, 1}},
        {"string", text("cab"), "", {2, 3, 1}},
        {"string reversed", text("bca"), "reverse", {2, 1, 3}},
        {"string array", strings({"b", "a", "c"}), "", {2, 1, 3}},
    };
    for (const sortCase &c : cases) {
        const davaveType r = davaveFunction_sort(c.value, c.option);
        // A fatal check, because the next lines go through fvalue, which is meaningful only for an
        // array result.
        ASSERT_EQ(r.type, typeFits) << c.what;
        // The indices come back as I4 whatever the input was: reals, scaled integers, a string or
        // a string array.
        EXPECT_EQ(r.fvalue->bitpix, Fits::I4) << c.what;
        EXPECT_EQ(valuesOf(r), c.expected) << c.what;
    }
    EXPECT_EQ(thrown([] { davaveFunction_sort(davaveType(3)); }),
              "First argument is of wrong type\n");
}

TEST_F(LibraryEntries, VersionNamesTheRevision) {
    const davaveType v = davaveFunction_version();
    ASSERT_EQ(v.type, typeStr);
    const std::string s = *v.svalue;
    EXPECT_NE(s.find("DAVAVE"), std::string::npos);
    // The blank after the number belongs to the match; without it a longer number that starts with
    // the same digits would pass.
    EXPECT_NE(s.find("Rev. 1118 "), std::string::npos);
    // size() is unsigned, so for a text shorter than seven characters the subtraction below would
    // wrap around and substr would throw.
    ASSERT_GE(s.size(), 7u);
    EXPECT_EQ(s.substr(s.size() - 7), "3.2 RC1");
}

TEST_F(LibraryEntries, NumberTestsAndElementTypes) {
    struct testCase {
        const char *what;
        davaveType value;
        // The expected results as integers, 1 for yes and 0 for no. A complex number counts as NaN
        // or infinite when either of its parts is, as the last two rows show with one part each.
        int nan, inf;
    };
    const testCase cases[] = {
        {"integer", davaveType(5), 0, 0},
        {"real", davaveType(2.5), 0, 0},
        {"NaN", davaveType(static_cast<double>(NAN)), 1, 0},
        {"-inf", davaveType(-static_cast<double>(INFINITY)), 0, 1},
        {"complex NaN imaginary", complexNumber(0, NAN), 1, 0},
        {"complex inf real", complexNumber(INFINITY, 1), 0, 1},
    };
    for (const testCase &c : cases) {
        const davaveType n = davaveFunction_isnan(c.value), i = davaveFunction_isinf(c.value);
        ASSERT_EQ(n.type, typeCon) << c.what;
        EXPECT_EQ(n.lvalue, c.nan) << c.what;
        EXPECT_EQ(i.lvalue, c.inf) << c.what;
    }
    EXPECT_EQ(thrown([] { davaveFunction_isnan(text("x")); }), "First argument is of wrong type\n");

    // The element type code passed to array() has to come back unchanged as an integer, for
    // integer, real and complex arrays alike.
    for (int code : {8, 16, 32, -32, -64, -128}) {
        const davaveType b = davaveFunction_getbitpix(array({1, 2}, 1, code));
        EXPECT_EQ(b.type, typeCon);
        EXPECT_EQ(b.lvalue, code);
    }
    EXPECT_EQ(thrown([] { davaveFunction_getbitpix(davaveType(1)); }),
              "First argument is of wrong type\n");
}

// The generator keeps its state between calls, so the order of the calls matters: a seeded call
// restarts the sequence and an unseeded one takes the next deviate. Another draw placed between
// these lines would shift the values compared.
TEST_F(LibraryEntries, SeededDeviatesRepeat) {
    const double first = davaveFunction_randomg(davaveType(1.0), davaveType(42)).dvalue;
    const double next = davaveFunction_randomg(davaveType(1.0)).dvalue;
    EXPECT_EQ(davaveFunction_randomg(davaveType(1.0), davaveType(42)).dvalue, first);
    // The unseeded form continues the seeded sequence.
    EXPECT_EQ(davaveFunction_randomg(davaveType(1.0)).dvalue, next);
    // Without this check a generator that returned one constant would pass the comparisons above.
    EXPECT_NE(first, next);
    // sigma scales the deviate.
    EXPECT_DOUBLE_EQ(davaveFunction_randomg(davaveType(3), davaveType(42)).dvalue, 3 * first);
}

// Coefficients run from the constant term upwards, and the optional third argument is the order of
// the derivative. For {1, 2, 3} at 2 the value is 1 + 2*2 + 3*4 = 17, the first derivative 2 + 6*2
// = 14 and the second 6.
TEST_F(LibraryEntries, PolynomialsOfNumbersAndArrays) {
    const davaveType c = array({1, 2, 3});
    EXPECT_DOUBLE_EQ(davaveFunction_poly(davaveType(2), c).dvalue, 17.0);
    EXPECT_DOUBLE_EQ(davaveFunction_poly(davaveType(2.0), c, davaveType(1)).dvalue, 14.0);
    EXPECT_DOUBLE_EQ(davaveFunction_poly(davaveType(2.0), c, davaveType(2)).dvalue, 6.0);
    // Three coefficients make a polynomial of order 2, so its third derivative is refused with an
    // exception instead of being returned as zero.
    EXPECT_EQ(thrown([&] { davaveFunction_poly(davaveType(2), c, davaveType(3)); }),
              "poly: The order of the polynomial must be greater than the order of the "
              "derivative");
    // A complex number gets poly's own message, whereas the string below gets the message that the
    // argument checkers use.
    EXPECT_EQ(thrown([&] { davaveFunction_poly(complexNumber(1, 1), c); }),
              "poly: Wrong argument type.");
    EXPECT_EQ(thrown([&] { davaveFunction_poly(text("x"), c); }),
              "First argument is of wrong type\n");

    // An array is replaced where it stands, as R8.
    const davaveType x = array({0, 1, 2}, 1, Fits::I4);
    // The coefficients {1, 0, 1} stand for 1 + x*x, which turns 0, 1, 2 into 1, 2, 5.
    const davaveType y = davaveFunction_poly(x, array({1, 0, 1}));
    ASSERT_EQ(y.type, typeFits);
    // The result and the argument share one Fits, so the old contents of x are gone after the
    // call, const or not. A caller that still needs them has to pass a copy.
    EXPECT_EQ(y.fvalue, x.fvalue);
    EXPECT_EQ(x.fvalue->bitpix, Fits::R8);
    EXPECT_EQ(valuesOf(x), (std::vector<double>{1, 2, 5}));
}

TEST_F(LibraryEntries, RootsAndTheirFailure) {
    // The coefficients stand for 2 - 3x + x*x, which is zero at 1 and 2.
    const davaveType real = davaveFunction_polyroots(array({2, -3, 1}));
    ASSERT_EQ(real.type, typeFits);
    EXPECT_EQ(real.fvalue->bitpix, Fits::R8);
    std::vector<double> r = valuesOf(real);
    // Sorting keeps the test independent of the order in which the roots are returned.
    std::sort(r.begin(), r.end());
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0], 1.0, 1e-12);
    EXPECT_NEAR(r[1], 2.0, 1e-12);

    // The roots of 1 + x*x are i and -i, so the result becomes a complex array, while the real
    // roots above came back as R8.
    const davaveType pair = davaveFunction_polyroots(array({1, 0, 1}));
    EXPECT_EQ(pair.fvalue->bitpix, Fits::C16);
    // The second argument asks for the roots of a derivative: 1 + x*x becomes 2x, whose single
    // root is 0.
    const davaveType derived = davaveFunction_polyroots(array({1, 0, 1}), davaveType(1));
    EXPECT_EQ(valuesOf(derived), std::vector<double>{0.0});

    // The coefficient of the highest power is zero here, and that counts as a failure; the
    // polynomial isn't reduced to the lower order.
    EXPECT_EQ(thrown([] { davaveFunction_polyroots(array({1, 0, 1, 0})); }), "polyroots failed");
    // A fifth derivative of a polynomial of order 2 leaves nothing to solve and fails in the same
    // way.
    EXPECT_EQ(thrown([] {
                  davaveFunction_polyroots(array({1, 0, 1}), davaveType(5));
              }),
              "polyroots failed");
    // The order of the derivative must be an integer value; a real is rejected by type.
    EXPECT_EQ(thrown([] {
                  davaveFunction_polyroots(array({1, 2}), davaveType(1.5));
              }),
              "Second argument is of wrong type\n");
}

// The four parameters are offset, height, centre and full width at half maximum. With {0, 1, 3, 2}
// the value at the centre 3 is 1.0, and at 4, half a width away, it is 0.5.
TEST_F(LibraryEntries, GaussianFitsOfNumbersAndArrays) {
    const davaveType fit = array({0, 1, 3, 2});
    EXPECT_DOUBLE_EQ(davaveFunction_evalgaussfit(davaveType(3), fit).dvalue, 1.0);
    EXPECT_DOUBLE_EQ(davaveFunction_evalgaussfit(davaveType(4.0), fit).dvalue, 0.5);
    // Four values go in as two rows and two come out: only the first row, 3 and 4, is evaluated.
    // The result replaces x in its own Fits, as R8.
    const davaveType x = array({3, 4, 2, 1}, 2, Fits::R4);
    const davaveType g = davaveFunction_evalgaussfit(x, fit);
    EXPECT_EQ(g.fvalue, x.fvalue);
    EXPECT_EQ(x.fvalue->bitpix, Fits::R8);
    EXPECT_EQ(valuesOf(x), (std::vector<double>{1.0, 0.5}));
    EXPECT_EQ(thrown([&] { davaveFunction_evalgaussfit(complexNumber(1, 0), fit); }),
              "First argument is of wrong type\n");
}

// The lines follow 4000 + 2 * peak, for example 12.5 and 4025, and the factor 2 lies between the
// limits 1.5 and 2.5, so all eight peaks find a partner.
TEST_F(LibraryEntries, LineIdentificationConvertsItsArrays) {
    const davaveType peaks = array({0, 5, 12.5, 15, 25, 30.5, 40, 50}, 1, Fits::R4);
    const davaveType lines = array({4000, 4010, 4025, 4030, 4050, 4061, 4080, 4100}, 1, Fits::I2);
    const davaveType r = davaveFunction_identifylines(peaks, lines, davaveType(1.5),
                                                      davaveType(2.5), davaveType(0.01));
    // Both arguments are converted to R8 where they stand, so the caller's R4 and I2 arrays are
    // changed by the call.
    EXPECT_EQ(peaks.fvalue->bitpix, Fits::R8);
    EXPECT_EQ(lines.fvalue->bitpix, Fits::R8);
    ASSERT_EQ(r.type, typeFits);
    // One row for each identified pair, with the peak and its line side by side.
    EXPECT_EQ(r.fvalue->naxis[1], 2);
    EXPECT_EQ(r.fvalue->naxis[2], 8);
    EXPECT_EQ(thrown([&] {
                  davaveFunction_identifylines(peaks, lines, davaveType(1.5), davaveType(2.5),
                                               text("x"));
              }),
              "Fifth argument is of wrong type\n");
}

TEST_F(LibraryEntries, FindfileWalksBelowTheCurrentDirectory) {
    std::string patternText = zz::testPath("zzfindfileXXXXXX");
    char *pattern = &patternText[0];
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    for (const char *name : {"/b.fits", "/a.fits", "/sub/c.fits", "/note.txt"}) {
        FILE *f = std::fopen((dir + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // A link back to the directory itself is listed, never followed.
    ASSERT_EQ(symlink(".", (dir + "/loop").c_str()), 0);
    // The search starts at the working directory, which belongs to the whole process, so the old
    // one is kept for going back.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const davaveType found = davaveFunction_findfile(text("*.fits"));
    // Following the link would lead back into the same directory and find loop again below itself;
    // the count of one further down rules that out. The same holds for the *.fits search, which
    // would list names under loop/.
    const davaveType links = davaveFunction_findfile(text("loop"));
    // The old directory is restored and the tree removed before the results are checked, so a
    // failed ASSERT below leaves neither a changed working directory nor files behind.
    ASSERT_EQ(chdir(previous), 0);
    removeTree(dir);

    ASSERT_EQ(found.type, typeStrarr);
    std::vector<std::string> names(found.arrvalue->begin(), found.arrvalue->end());
    // Directory entries come in no fixed order, so the names are sorted before the comparison.
    // They are relative to the start directory and carry no leading "./".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.fits", "b.fits", "sub/c.fits"}));
    ASSERT_EQ(links.arrvalue->count(), 1);
    EXPECT_EQ((*links.arrvalue)[0], "loop");
}

// Values are brought into the range from 0 up to, but not including, a full turn. Degrees are the
// default, and only the exact text "rad" selects radians, so "RAD" turns -1 into 359. For 1e12 the
// quotient is 2777777777, more than a signed 32-bit integer holds, and the remainder is 280.
TEST_F(LibraryEntries, CirrangeWrapsIntoOneTurn) {
    struct wrapCase {
        davaveType value;
        const char *option;
        double expected;
    };
    const wrapCase cases[] = {
        {davaveType(-30.0), "", 330.0},
        {davaveType(-30), "", 330.0},
        {davaveType(725.5), "deg", 5.5},
        // Far beyond a 32-bit quotient.
        {davaveType(1e12), "", 280.0},
        {davaveType(-1.0), "rad", 6.283185307179586 - 1.0},
        {davaveType(-1.0), "RAD", 359.0},
        // A remainder that rounds to a whole turn when the turn is added.
        {davaveType(-1e-14), "", 0.0},
        {davaveType(-1e-17), "rad", 0.0},
    };
    for (const wrapCase &c : cases) {
        // The procedure changes its argument in place, so it works on a copy of the constant row.
        davaveType v = c.value;
        davaveProcedure_cirrange(v, c.option);
        // An integer argument also ends up as a real, as the row with -30 shows.
        EXPECT_EQ(v.type, typeDbl);
        EXPECT_DOUBLE_EQ(v.dvalue, c.expected);
    }
    // The I4 array holds 720 for 720.5, which is why the third result is 0 and not 0.5.
    davaveType a = array({-30, 390, 720.5, -720}, 1, Fits::I4);
    Fits *own = a.fvalue;
    davaveProcedure_cirrange(a);
    // The array keeps its Fits object, but its elements change from I4 to R4.
    EXPECT_EQ(a.fvalue, own);
    EXPECT_EQ(own->bitpix, Fits::R4);
    EXPECT_EQ(valuesOf(a), (std::vector<double>{330, 30, 0, 0}));
    // In R4 the sum of -1e-6 and 360 rounds to 360 itself, a whole turn, so the result has to be
    // 0. The value -0.5 is large enough to give 359.5.
    davaveType tiny = array({-1e-6, 359.5, -0.5}, 1, Fits::R4);
    davaveProcedure_cirrange(tiny);
    EXPECT_EQ(valuesOf(tiny), (std::vector<double>{0, 359.5, 359.5}));
    davaveType s = text("x");
    EXPECT_EQ(thrown([&] { davaveProcedure_cirrange(s); }), "First argument is of wrong type\n");
}

TEST_F(LibraryEntries, ExtensionAndColumnListings) {
    std::string patternText = zz::testPath("zzlistingsXXXXXX");
    char *pattern = &patternText[0];
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string file = std::string(pattern) + "/mef.fits";
    {
        // Builds a file with a primary array and two image extensions, one without EXTNAME and one
        // named CAT. The order of the writes fixes the extension numbers.
        Fits primary, plain, named;
        ASSERT_TRUE(primary.create(2, 2, Fits::R4));
        ASSERT_TRUE(primary.WriteFITS(file.c_str()));
        ASSERT_TRUE(plain.create(2, 2, Fits::R4));
        // TTYPE keywords on an image extension are enough for the column listing, so no real table
        // has to be built.
        plain.setStringKey("TTYPE1", "X");
        ASSERT_TRUE(plain.writeImageExtension(file.c_str()));
        ASSERT_TRUE(named.create(2, 2, Fits::R4));
        named.setStringKey("EXTNAME", "CAT");
        named.setStringKey("TTYPE1", "ID");
        named.setStringKey("TTYPE2", "FLUX");
        named.setStringKey("TTYPE3", "NAME");
        ASSERT_TRUE(named.writeImageExtension(file.c_str()));
    }
    auto list = [](const davaveType &v) {
        EXPECT_EQ(v.type, typeStrarr);
        return std::vector<std::string>(v.arrvalue->begin(), v.arrvalue->end());
    };
    using names = std::vector<std::string>;
    // The primary array isn't listed. An extension without a name is listed by its number, counted
    // from 1 after the primary.
    EXPECT_EQ(list(davaveFunction_listfitsextensions(text(file.c_str()))), (names{"1", "CAT"}));
    EXPECT_EQ(list(davaveFunction_listfitsextensions(text("/nonexistent.fits"))), names{});
    // The name is matched without regard to case: "cat" finds CAT.
    EXPECT_EQ(list(davaveFunction_listtablecolumns(text(file.c_str()), text("cat"))),
              (names{"ID", "FLUX", "NAME"}));
    // The extension without EXTNAME goes by the entry the listing gives it.
    EXPECT_EQ(list(davaveFunction_listtablecolumns(text(file.c_str()), text("1"))),
              (names{"X"}));
    {
        // A missing extension gives the empty list and a line that names it;
        // a file that cannot be opened gives the reader's line once.
        CapturedConsole console;
        EXPECT_EQ(list(davaveFunction_listtablecolumns(text(file.c_str()), text("NOPE"))),
                  names{});
        // The second extension has a name, so the listing shows CAT for it and the number 2
        // doesn't find it.
        EXPECT_EQ(list(davaveFunction_listtablecolumns(text(file.c_str()), text("2"))),
                  names{});
        EXPECT_EQ(list(davaveFunction_listtablecolumns(text("/nonexistent.fits"), text("CAT"))),
                  names{});
        const QStringList texts = console.texts();
        // Three calls, three lines: this catches both a missing and a doubled message, and it
        // guards the indexing below.
        ASSERT_EQ(texts.size(), 3) << texts.join("|").toStdString();
        EXPECT_EQ(texts[0].toStdString(), "No extension named 'NOPE' in " + file);
        EXPECT_EQ(texts[1].toStdString(), "No extension named '2' in " + file);
        EXPECT_TRUE(texts[2].startsWith("Could not open file for reading"))
            << texts[2].toStdString();
    }
    // An extension number has to be given as text; an integer is rejected by type.
    EXPECT_EQ(thrown([&] { davaveFunction_listtablecolumns(text(file.c_str()), davaveType(2)); }),
              "Second argument is of wrong type\n");
    removeTree(pattern);
}

// What the console tool prints for a script after its start-up lines.
std::vector<std::string> consoleLines(const std::string &script) {
    // "exit" is appended directly, so the script must end with a newline or its last line would
    // run into it.
    const ConsoleRun run =
        runConsole("echo 0\n" + script + "exit\n", "DAVAVE=/nonexistent-davave-dir");
    std::vector<std::string> lines = run.lines;
    // Everything up to and including this line is start-up output and is dropped. The text
    // includes the number of procedures, so a change in that number has to be made here too.
    const auto start = std::find(lines.begin(), lines.end(), "126 pgplot procedures registered.");
    // ASSERT can't be used in a function that returns a value. The check below therefore keeps
    // start + 1 from going past the end when the line is missing, and all lines are returned.
    EXPECT_NE(start, lines.end()) << run.output;
    if (start != lines.end()) lines.erase(lines.begin(), start + 1);
    return lines;
}

// The built-ins that run these entry points, as the console tool shows them.
TEST(LibraryEntriesConsole, BuiltinsPrintTheEntryPointResults) {
    // One session runs all the statements, and a statement that fails doesn't end it, so the order
    // of the output follows the order of the script. The two seeded randomg calls must cancel to
    // 0.
    std::vector<std::string> lines = consoleLines("a = [[1, 2, 3], [4, 5, 6]]\n"
                                                  "setbitpix a, -32\n"
                                                  "print sort(\"bca\"), /values\n"
                                                  "print sort(\"bca\", /reverse), /values\n"
                                                  "print sort([2, float(\"nan\"), 1]), /values\n"
                                                  "print getbitpix(a)\n"
                                                  "print getbitpix(complex(a, a))\n"
                                                  "print isnan(5)\n"
                                                  "print isnan(complex(0, float(\"nan\")))\n"
                                                  "print isinf(float(\"-inf\"))\n"
                                                  "r1 = randomg(1.0, 42)\n"
                                                  "r2 = randomg(1.0, 42)\n"
                                                  "print r1 - r2\n"
                                                  "print poly(2, [1, 2, 3], 1)\n"
                                                  "print poly(2, [1, 2, 3], 3)\n"
                                                  "x = [0, 1, 2]\n"
                                                  "y = poly(x, [1, 0, 1])\n"
                                                  "print y, /values\n"
                                                  "print x, /values\n"
                                                  "print evalgaussfit(4, [0, 1, 3, 2])\n"
                                                  "print polyroots([1, 0, 1]), /values\n"
                                                  "print polyroots([1, 0, 1, 0])\n"
                                                  "print version()\n");
    ASSERT_FALSE(lines.empty());
    // The version text is printed last, so it can be taken off here and checked by its ending
    // alone.
    const std::string version = lines.back();
    lines.pop_back();
    // Each /values print is followed by an empty line, and a failing function gives three lines:
    // the message, the function's name and the general error. After y = poly(x, ...) the script
    // still prints 0, 1, 2 for x, although the entry point itself overwrites its argument.
    const std::vector<std::string> expected = {
        "     3\t     1\t     2\t",
        "",
        "     2\t     1\t     3\t",
        "",
        "     3\t     1\t     2\t",
        "",
        "-32",
        "-128",
        "0",
        "1",
        "1",
        "     0",
        "    14",
        "poly: The order of the polynomial must be greater than the order of the derivative",
        "poly: ",
        "Error processing function.",
        "     1\t     2\t     5\t",
        "",
        "     0\t     1\t     2\t",
        "",
        "   0.5",
        "i\t-i\t",
        "",
        "polyroots failed",
        "polyroots: ",
        "Error processing function."};
    EXPECT_EQ(lines, expected);
    ASSERT_GE(version.size(), 7u);
    EXPECT_EQ(version.substr(version.size() - 7), "3.2 RC1");
}

// identifylines pairs the peaks with lines; the caller's peak array keeps
// its element type (the built-in hands the entry point a copy).
TEST(LibraryEntriesConsole, LineIdentificationLeavesTheCallersArrays) {
    // Eight pairs of peak and line, then the element types of pk and ln, then two failures. Three
    // peaks are too few, and the 2 x 2 array is refused for its shape although it holds four
    // values.
    const std::vector<std::string> expected = {"     0\t  4000\t",
                                               "     5\t  4010\t",
                                               "  12.5\t  4025\t",
                                               "    15\t  4030\t",
                                               "    25\t  4050\t",
                                               "  30.5\t  4061\t",
                                               "    40\t  4080\t",
                                               "    50\t  4100\t",
                                               "",
                                               "-32",
                                               "-64",
                                               "ERROR: A minimum of 4 peaks must be provided!",
                                               "identifylines: ",
                                               "Error processing function.",
                                               "ERROR: peaks must be a one-dimensional Fits!",
                                               "identifylines: ",
                                               "Error processing function."};
    // pk is set to -32 first, so that a conversion of the caller's own array to R8 would show up
    // as -64 in the output.
    EXPECT_EQ(consoleLines("pk = [0, 5, 12.5, 15, 25, 30.5, 40, 50]\n"
                           "setbitpix pk, -32\n"
                           "ln = [4000, 4010, 4025, 4030, 4050, 4061, 4080, 4100]\n"
                           "r = identifylines(pk, ln, 1.5, 2.5, 0.01)\n"
                           "print r, /values\n"
                           "print getbitpix(pk)\n"
                           "print getbitpix(ln)\n"
                           "r = identifylines([1, 2, 3], ln, 1.5, 2.5, 0.01)\n"
                           "r = identifylines([[1, 2], [3, 4]], ln, 1.5, 2.5, 0.01)\n"),
              expected);
}

} // namespace
