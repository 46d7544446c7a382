// The built-in functions that make arrays, string arrays and lists and
// change element types and shapes: at the console on astropy fixtures
// (lists written back and read by astropy), and through the dispatcher
// for element types, ownership and the variables left unchanged.
#include "test_functions_fixture.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Fits.h"
#include "davaveType.h"

// The fixtures of test_reduce.cpp.
namespace reduceFixtures {
const std::string &directory();
// An @ in a script stands for directory(): ListsWrittenAndReadByAstropy writes "@/l.fits" and then
// opens directory() + "/l.fits" from Python.
std::vector<std::string> consoleLines(std::string script);
} // namespace reduceFixtures

namespace {

using Lines = std::vector<std::string>;
using reduceFixtures::consoleLines;

// The two lines that close a failed call. A reason, where one is printed, comes before them, so
// tests put it in front with then().
Lines failed(const char *name) { return {std::string(name) + ": ", "Error processing function."}; }

// Lines joined with a given list in front of them.
Lines then(Lines first, const Lines &second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// What the tests' Python prints for a script.
std::string python(const std::string &script) {
    const std::string path = reduceFixtures::directory() + "/check.py";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Python is started on the file.
    std::ofstream(path) << "import numpy as np\nfrom astropy.io import fits\n" << script;
    std::string out;
    // Standard error joins the output, so a Python traceback shows up in the comparison that
    // fails. The exit status is not looked at.
    FILE *p = popen((ZZ_PYTHON3 " " + path + " 2>&1").c_str(), "r");
    char buffer[512];
    while (p && fgets(buffer, sizeof buffer, p)) out += buffer;
    if (p) pclose(p);
    return out;
}

// ---- At the console -------------------------------------------------------------------

TEST(CreateConsole, ShapesOfNewArrays) {
    // Each printed value comes out as a line of its own. A missing axis has length 0, and a last
    // axis of length 1 is dropped, so fits(4, 3, 1) has two axes; a first axis of length 1 stays,
    // as bytearray(1, 7) shows.
    EXPECT_EQ(consoleLines("print naxis(fits(10)), naxis1(fits(10)), naxis2(fits(10))\n"
                           "print naxis(fits(4, 3, 2)), naxis(fits(4, 3, 1))\n"
                           "print nelements(complexarray(2, 3, 4)), naxis2(bytearray(1, 7))\n"),
              (Lines{"1", "10", "0", "3", "2", "24", "7"}));
    // A size below 1 is refused with the axis and the reason.
    EXPECT_EQ(consoleLines("x = fits(0, 5)\n"),
              Lines({"fits: axis 1 has length 0; every axis needs at least 1", "fits: ", "Error processing function."}));
    EXPECT_EQ(consoleLines("x = fits(3, 3, -2)\n"),
              Lines({"fits: axis 3 has length -2; every axis needs at least 1", "fits: ", "Error processing function."}));
    EXPECT_EQ(consoleLines("x = shortarray(4, -1)\n"),
              Lines({"shortarray: axis 2 has length -1; every axis needs at least 1", "shortarray: ", "Error processing function."}));
    EXPECT_EQ(consoleLines("x = doublearray(0)\n"),
              Lines({"doublearray: axis 1 has length 0; every axis needs at least 1", "doublearray: ", "Error processing function."}));
}

// A name given to fits() is opened by the function that needs the pixels, so the failure is
// reported by avg and not by fits.
TEST(CreateConsole, FileNamesAreReadWhenUsed) {
    EXPECT_EQ(consoleLines("print max(fits(\"@/s.fits\"))\n"), (Lines{"    99"}));
    EXPECT_EQ(
        consoleLines("x = avg(fits(\"/nonexistent.fits\"))\n"),
        then({"Could not open file for reading: /nonexistent.fits (no such file)"}, failed("avg")));
}

TEST(CreateConsole, ConversionsLeaveTheVariable) {
    // Both conversions keep the total of 642, with and without scaling. r[6, 4] is the last of 24
    // elements and prints 23, while c still has its third axis of 4. Without sizes reform drops
    // axes of length 1, so 1 x 100 becomes one axis of 100, and a plain number comes back as it
    // is.
    EXPECT_EQ(consoleLines("b = setbitpix(i, -32)\nprint total(b), total(i)\n"
                           "b = setbitpix(i, 8, 0.5, 100)\nprint total(b)\n"
                           "r = reform(c, 6, 4)\n"
                           "print naxis(r), naxis1(r), naxis2(r), r[6, 4], naxis3(c)\n"
                           "print naxis(reform(c, 24))\n"
                           "print naxis(reform(fits(1, 100))), naxis1(reform(fits(1, 100)))\n"
                           "print reform(2.5)\n"),
              (Lines{"   642", "   642", "   642", "2", "6", "4", "    23", "4", "1", "1", "100",
                     "   2.5"}));
    EXPECT_EQ(consoleLines("x = setbitpix(i, 12)\n"),
              then({"setbitpix: Invalid bitpix."}, failed("setbitpix")));
    // c has 24 elements. 5 x 5 gives 25; -4 x -6 gives 24, so comparing the product alone would
    // accept it; a zero size gives 0; 65536 cubed is 2^48, which does not fit in 32 bits.
    for (const char *line : {"x = reform(c, 5, 5)\n", "x = reform(c, -4, -6)\n",
                             "x = reform(c, 2, 0, 12)\n", "x = reform(c, 65536, 65536, 65536)\n"})
        EXPECT_EQ(consoleLines(line),
                  then({"reform: must have the same number of elements as the original array"},
                       failed("reform")))
            << line;
    // m has the rows 4 7 and 2 6, determinant 10, so its inverse is 0.6 -0.7 and -0.2 0.4. Indices
    // are column, then row: m[1, 2] is still the 2 of the second row after the call.
    EXPECT_EQ(consoleLines("print invert(m), /values\nprint m[1, 2]\n"),
              (Lines{"   0.6\t  -0.7\t", "  -0.2\t   0.4\t", "", "     2"}));
    EXPECT_EQ(consoleLines("x = invert(c)\n"),
              then({"invert: Not a square matrix"}, failed("invert")));
}

TEST(CreateConsole, StringArraysAndPrimes) {
    // A number asks for that many empty strings, hence the two blank lines; a string gives an
    // array holding that string. The blank line at the end belongs to /values.
    EXPECT_EQ(consoleLines("print stringarray(2)\nprint stringarray(\"ab\")\n"
                           "print primes(6), /values\n"),
              (Lines{"", "", "ab", "     2\t     3\t     5\t     7\t    11\t    13\t", ""}));
    // A count below 1 fails without a line giving the reason.
    EXPECT_EQ(consoleLines("x = primes(0)\n"), failed("primes"));
    EXPECT_EQ(consoleLines("x = primes(-5)\n"), failed("primes"));
}

TEST(CreateConsole, ListsWrittenAndReadByAstropy) {
    const std::string dir = reduceFixtures::directory();
    ASSERT_FALSE(dir.empty());
    // The statement y = 1 makes the list live through one more statement before it is used.
    // Setting a[1, 1] to 0 after list(a, a) must not reach the list, which holds copies.
    EXPECT_EQ(consoleLines("l = list(fits(3), fits(4))\ny = 1\nprint l\n"
                           "writefits \"@/l.fits\", l\n"
                           "k = list(a, a)\na[1, 1] = 0\nwritefits \"@/k.fits\", k\n"),
              (Lines{"List with 2 elements"}));
    // Each list element becomes an HDU of its own, the first one the primary. data[0, 0] in numpy
    // is a[1, 1] at the console, and 1.75 is its value from before the assignment.
    EXPECT_EQ(python("h = fits.open('" + dir +
                     "/l.fits')\n"
                     "print(len(h), h[0].data.shape, h[1].data.shape)\n"
                     "k = fits.open('" +
                     dir +
                     "/k.fits')\n"
                     "print(len(k), k[0].data[0, 0], k[1].data[0, 0])\n"),
              "2 (3,) (4,)\n2 1.75 1.75\n");
    EXPECT_EQ(consoleLines("x = list(3)\n"), then({"list: Argument 1", " is of wrong type"}, failed("list")));
}

// ---- Through the dispatcher ------------------------------------------------------------

class CreateCalls : public FunctionCallTest {
protected:
    // A temporary n1 x n2 array counting 1, 2, 3 and so on, with the first axis running fastest.
    // setValue takes positions from 1: with n1 = 4, k = 5 puts the value 6 at column 2, row 2. The
    // flat index k is also what valueAt takes, so valueAt(k) is k + 1.
    static Fits *values(txint64 n1, txint64 n2, int type = Fits::R4) {
        Fits *f = newTempFits();
        EXPECT_TRUE(f->create(n1, n2, type));
        for (txint64 k = 0; k < f->elementCount; ++k)
            f->setValue(double(k + 1), int(k % n1) + 1, int(k / n1) + 1, 1);
        return f;
    }
    // Puts the array into a new variable and returns the number that var() and variableRow() take.
    // Tests keep the pointer f to see whether a call touched the variable's own array.
    int32_t arrayVariable(const char *name, Fits *f) { return newVariable(name, fitsValue(f)); }
};

TEST_F(CreateCalls, MakersGiveTheirElementTypes) {
    struct Case {
        const char *function;
        // The FITS code of the element type, negative for floating point. -128, for complex
        // elements, is this program's own code and not one of the FITS standard.
        int bitpix;
    } const cases[] = {{"fits", -32},         {"bytearray", 8},    {"shortarray", 16},
                       {"longarray", 32},     {"floatarray", -32}, {"doublearray", -64},
                       {"complexarray", -128}};
    for (const Case &c : cases) {
        const conValue r = run(c.function, {num(3), num(2)});
        ASSERT_EQ(r.type, typeFits) << c.function;
        EXPECT_EQ(r.fvalue->bitpix, c.bitpix) << c.function;
        EXPECT_EQ(r.fvalue->naxis[0], 2) << c.function;
        EXPECT_EQ(r.fvalue->elementCount, 6) << c.function;
        // New arrays start out filled with zeros, whatever their type.
        EXPECT_EQ(r.fvalue->getTotal(), 0.0) << c.function;
    }
}

TEST_F(CreateCalls, AFileNameIsNotRead) {
    const int32_t name =
        newVariable("name", stringValue(newTempStringFromChars("/nonexistent.fits")));
    // The file does not exist, so opening it would leave a message here; an empty console shows
    // that the call only passed the name on.
    CapturedConsole console;
    const conValue r = run("fits", {var(name)});
    EXPECT_TRUE(lines(console).empty());
    ASSERT_EQ(r.type, typeFitsFile);
    ASSERT_NE(r.ffvalue, nullptr);
    EXPECT_EQ(*r.ffvalue, "/nonexistent.fits");
    // A copy of its own: the variable's string stays the variable's.
    EXPECT_NE(r.ffvalue, variableRow(name).svalue);
}

TEST_F(CreateCalls, SetbitpixWorksOnACopyOfAVariable) {
    Fits *held = values(3, 1, Fits::I2);
    const int32_t v = arrayVariable("v", held);
    conValue r = run("setbitpix", {var(v), num(-64)});
    ASSERT_EQ(r.type, typeFits);
    EXPECT_NE(r.fvalue, held);
    EXPECT_EQ(r.fvalue->bitpix, -64);
    EXPECT_EQ(held->bitpix, 16);
    // Scaling: stored (value - bzero) / bscale.
    r = run("setbitpix", {var(v), num(16), real(0.5), num(1)});
    ASSERT_EQ(r.type, typeFits);
    EXPECT_EQ(r.fvalue->bitpix, 16);
    // The same type converts nothing, not even the scaling.
    EXPECT_EQ(r.fvalue->i2data[2], 3);
    r = run("setbitpix", {var(v), num(32), real(0.5), num(1)});
    ASSERT_EQ(r.type, typeFits);
    // The stored value is (3 - 1) / 0.5 = 4, and valueAt turns it back into 4 * 0.5 + 1 = 3.
    EXPECT_EQ(r.fvalue->i4data[2], 4);
    EXPECT_DOUBLE_EQ(r.fvalue->valueAt(2), 3.0);
    // A temporary argument is converted in place: no further array.
    const int32_t arrays = tempPoolUsed(poolFits);
    // The inner fits(3) adds one array to the pool. If setbitpix made a copy the count would rise
    // by two.
    r = run("setbitpix", {nested(callNode("fits", {num(3)})), num(8)});
    ASSERT_EQ(r.type, typeFits);
    EXPECT_EQ(r.fvalue->bitpix, 8);
    EXPECT_EQ(tempPoolUsed(poolFits), arrays + 1);
    CapturedConsole console;
    // 64 is a valid FITS code for 64-bit integers but is refused here like the others; -127 lies
    // next to the accepted -128.
    for (int code : {0, 12, 64, -16, 7, -127}) {
        // Without this the lines of earlier codes would still be there and the exact comparison
        // would fail from the second code on.
        console.clear();
        EXPECT_EQ(run("setbitpix", {var(v), num(code)}).type, typeUnknown) << code;
        EXPECT_EQ(lines(console), then({"setbitpix: Invalid bitpix."}, failed("setbitpix")));
    }
}

TEST_F(CreateCalls, ReformGivesOneAxisPerSize) {
    Fits *held = values(4, 6);
    const int32_t v = arrayVariable("v", held);
    // Sizes that are given are kept as they are: the last axis of length 1 stays, unlike in
    // fits(4, 3, 1), where it is dropped.
    conValue r = run("reform", {var(v), num(24), num(1)});
    ASSERT_EQ(r.type, typeFits);
    EXPECT_EQ(r.fvalue->naxis[0], 2);
    EXPECT_EQ(r.fvalue->naxis[1], 24);
    EXPECT_EQ(r.fvalue->naxis[2], 1);
    r = run("reform", {var(v), num(2), num(3), num(4)});
    ASSERT_EQ(r.type, typeFits);
    EXPECT_EQ(r.fvalue->naxis[0], 3);
    // The last element is still the last: a new shape leaves the order of the elements alone.
    EXPECT_EQ(r.fvalue->valueAt(23), 24.0);
    // The variable keeps its shape.
    EXPECT_EQ(held->naxis[0], 2);
    EXPECT_EQ(held->naxis[1], 4);
    EXPECT_EQ(held->naxis[2], 6);
    const int32_t z = newVariable("z", makeIntegerValue(7));
    r = run("reform", {var(z)});
    EXPECT_EQ(shown(r), "7");
}

TEST_F(CreateCalls, InvertFailsOnASingularMatrix) {
    Fits *held = values(2, 2);
    // Turns the second row from 3 4 into 2 4, twice the first row 1 2, so the determinant 1 * 4 -
    // 2 * 2 is 0.
    held->setValue(2.0, 1, 2, 1);
    held->setValue(4.0, 2, 2, 1);
    const int32_t v = arrayVariable("v", held);
    CapturedConsole console;
    EXPECT_EQ(run("invert", {var(v)}).type, typeUnknown);
    const Lines out = lines(console);
    // Stops the test before out.end() - 2 could point in front of the first line.
    ASSERT_GE(out.size(), 2u);
    // Only the closing lines are compared, which leaves the wording of the reason open.
    EXPECT_EQ(Lines(out.end() - 2, out.end()), failed("invert"));
    EXPECT_EQ(held->bitpix, -32);
    EXPECT_EQ(held->valueAt(3), 4.0);
}

TEST_F(CreateCalls, ListsCopyVariablesAndTakeTemporaries) {
    Fits *held = values(2, 1);
    const int32_t v = arrayVariable("v", held);
    // Counted once held belongs to the variable, so a later difference comes from the list call
    // alone.
    const int32_t before = tempPoolUsed(poolFits);
    const conValue r = run("list", {var(v), nested(callNode("fits", {num(5)})), var(v)});
    ASSERT_EQ(r.type, typeTxArr);
    const davaveTypeList &list = *r.txarrvalue;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_NE(list[0]->fvalue, held);
    EXPECT_NE(list[2]->fvalue, held);
    // The same variable given twice is copied twice, so a change to one element cannot show in the
    // other.
    EXPECT_NE(list[0]->fvalue, list[2]->fvalue);
    EXPECT_EQ(list[0]->fvalue->valueAt(1), 2.0);
    EXPECT_EQ(list[1]->fvalue->elementCount, 5);
    // The new array left the temporaries: the list owns it.
    EXPECT_EQ(tempPoolUsed(poolFits), before);
    // Held by a variable, the list and its arrays outlive a sweep.
    const int32_t l = newVariable("l", r);
    // Frees what is still temporary. Element 1 began as a temporary, so reading it afterwards
    // shows that the list had taken it over.
    collectTemporaries();
    EXPECT_EQ(variableRow(l).txarrvalue->at(1)->fvalue->elementCount, 5);
    EXPECT_EQ(held->valueAt(0), 1.0);
}

} // namespace
