// Hostile arguments typed at the console: complex arrays where reals are
// meant, the same variable as image and beam, PGPLOT drawing with no
// device open, an estimate too short for a line, reals that are no
// integers, windows and widths at the ends of the int range. Each call
// ends with a result or a clear line, and the session goes on: a
// following print still prints. The console is the one of this test's own
// build, so a build with the sanitizers runs the same table under them;
// their reports would fail the case.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "console_cases.h"
#include "console_runner.h"

namespace {

using Lines = std::vector<std::string>;
using HostileCase = ConsoleCase;

const HostileCase hostileCases[] = {
    // A complex image or beam of the old Wiener filter is refused.
    {"complex image, procedure", "c = complexarray(2,2)\nd = fits(2,2)", "wien c, d, 2",
     {"wien: Cannot deconvolve a complex image."}},
    {"complex beam, procedure", "a = fits(4,4)\nb = complexarray(4,4)", "wien a, b, 2",
     {"wien: Cannot deconvolve a complex beam."}},
    {"complex image, function /old", "c = complexarray(2,2)\nd = fits(2,2)", "r = wien(c, d, 2, /old)",
     {"wien: Cannot deconvolve a complex image.", "wien: ", "Error processing function."}},
    // The quick filter takes complex arrays by their moduli.
    {"complex beam, quick function", "naxis1 = 16\nnaxis2 = 16\na = gauss(9,9,3)\nb = complexarray(16,16)",
     "r = wien(a, b + a)\nprint getbitpix(r)\nprint naxis1(r)", {"-32", "16"}},
    // Image and beam the same variable, as typed.
    {"same variable, zero image", "a = fits(4,4)", "wien a, a\nprint total(a)", {"     0"}},
    // The same variable as image and beam: the beam is copied before the
    // image is transformed, so both forms give the point at the beam's
    // centre and keep the total.
    {"same variable, procedure", "naxis1 = 16\nnaxis2 = 16\na = gauss(9,9,3)\nt = total(a)",
     "wien a, a, 0.01\nprint xmax(a)\nprint ymax(a)\nprint abs(total(a) - t) < 1e-3 * t", {"9", "9", "1"}},
    {"same variable, function /old", "naxis1 = 16\nnaxis2 = 16\na = gauss(9,9,3)",
     "r = wien(a, a, 0.01, /old)\nprint xmax(r)\nprint ymax(r)\nprint total(abs(a - gauss(9,9,3))) == 0",
     {"9", "9", "1"}},
    {"same variable, quick function", "naxis1 = 16\nnaxis2 = 16\na = gauss(9,9,3)",
     "r = wien(a, a, 0.01)\nprint xmax(r)\nprint ymax(r)", {"9", "9"}},

    // PGPLOT drawing, attribute and query routines with no device open.
    {"pgcirc without device", "", "pgcirc 1, 2, 3", {"pgcirc: No PGPLOT device open"}},
    {"pgline without device", "", "pgline 2, [1,2], [1,2]", {"pgline: No PGPLOT device open"}},
    {"pgsci without device", "", "pgsci 2", {"pgsci: No PGPLOT device open"}},
    {"pgenv without device", "", "pgenv 0, 1, 0, 1, 0, 0", {"pgenv: No PGPLOT device open"}},
    {"pgqci without device", "q = 7", "pgqci q\nprint q", {"pgqci: No PGPLOT device open", "7"}},
    {"brisko without device", "", "brisko fits(3,3), 3, 3, 1.0, 30.0", {"brisko: No PGPLOT device open"}},
    {"sbfcls without device", "", "sbfcls 1", {"sbfcls: No PGPLOT device open"}},
    {"pgcirc after the device closed", "pgopen \"/NULL\"\npgcirc 0.5, 0.5, 0.1\npgclos", "pgcirc 1, 2, 3",
     {"pgcirc: No PGPLOT device open"}},

    // An estimate that holds no whole line.
    {"multigaussfit short estimate", "", "r = multigaussfit(fits(10), fits(10), fits(10), [0])",
     {"multigaussfit: estimate must have at least 5 elements", "multigaussfit: ", "Error processing function."}},
    {"multigaussfit four values", "", "r = multigaussfit(fits(10), fits(10), fits(10), [0, 0, 1, 5])",
     {"multigaussfit: estimate must have at least 5 elements", "multigaussfit: ", "Error processing function."}},

    // Reals where an integer is taken.
    {"precess NaN", "", "precess 1, 2, 3, 1e999-1e999, 0, 0, 2000, 2010",
     {"precess: Argument 4 is not a finite number"}},
    {"precess infinite epoch", "", "precess 1, 2, 3, 4, 0, 0, 2000, 1e999",
     {"precess: Argument 8 is not a finite number"}},
    {"precess far epoch", "", "precess 1, 2, 3, 4, 0, 0, 2000, 1e300",
     {"precess: The precessed position is not finite"}},
    {"gauss2dsimplefit huge x", "", "r = gauss2dsimplefit(fits(5,5), 1e10, 2, 2)",
     {"gauss2dsimplefit: Argument 2 is out of range", "gauss2dsimplefit: ", "Error processing function."}},
    {"gauss2dsimplefit NaN width", "", "r = gauss2dsimplefit(fits(5,5), 2, 2, 1e999-1e999)",
     {"gauss2dsimplefit: Argument 4 is not a finite number", "gauss2dsimplefit: ", "Error processing function."}},
    {"sersic2dsimplefit huge x", "", "r = sersic2dsimplefit(fits(5,5), 1e10, 2, 2)",
     {"sersic2dsimplefit: Argument 2 is out of range", "sersic2dsimplefit: ", "Error processing function."}},
    {"sersic2dsimplefit infinite y", "", "r = sersic2dsimplefit(fits(5,5), 2, 1e999, 2)",
     {"sersic2dsimplefit: Argument 3 is not a finite number", "sersic2dsimplefit: ", "Error processing function."}},
    {"sbplan infinite vertex count", "e = [1,2,3]\nv = fits(9) + 1\nl = [1,1,1]\npgopen \"/NULL\"",
     "sbplan e, 1e999, v, 1, 1, l", {"sbplan: Argument 2 is not a finite number"}},
    {"sbplnt huge vertex count", "e = [1,2,3]\nv = fits(9) + 1\nl = [1,1,1]\npgopen \"/NULL\"",
     "sbplnt e, 1e10, v, 1, 1, l, 0", {"sbplnt: Argument 2 is out of range"}},
    {"pgpnts NaN symbol", "pgopen \"/NULL\"", "pgpnts 2, [1,2], [1,2], [1, 1e999-1e999], 2",
     {"pgpnts: Argument 4: element 2 is not a finite number"}},
    {"pgpixl NaN colour", "pgopen \"/NULL\"", "pgpixl [1e999-1e999, 1, 1, 1], 2, 2, 1, 2, 1, 2, 0, 1, 0, 1",
     {"pgpixl: Argument 1: element 1 is not a finite number"}},
    {"pgpixl huge colour", "pgopen \"/NULL\"", "pgpixl [1, 1, 1, 1e10], 2, 2, 1, 2, 1, 2, 0, 1, 0, 1",
     {"pgpixl: Argument 1: element 4 is out of range"}},

    // Sizes at the ends of the int range.
    {"boxcar median, widest half-width", "",
     "r = boxcar([5, 1, 4, 2, 3], 2147483647, /median)\nprint r[1]\nprint r[5]",
     {"     3", "     3"}},
    {"boxcar median image, widest half-width", "a = fits(3,3)\na[2,2] = 9",
     "r = boxcar(a, 2147483647, /median)\nprint total(r)", {"     0"}},
    {"sersic2dsmoothsimplefit negative half-width", "",
     "r = sersic2dsmoothsimplefit(fits(20,20), fits(20,20) + 1, 10, 10, -2147483647, 2)",
     {"sersic2dsmoothsimplefit: the box half-width must not be negative", "sersic2dsmoothsimplefit: ",
      "Error processing function."}},
    {"printf widest field", "", "printf \"%2147483647d\", 1", {"printf: Field width or precision above 1023"}},
    {"sprintf widest precision", "", "s = sprintf(\"%.2147483647f\", 1.5)",
     {"sprintf: Field width or precision above 1023", "sprintf: ", "Error processing function."}},
    {"printf widest allowed field", "", "s = sprintf(\"%1023d\", 7)\nprint strlen(s)", {"1023"}},
};

class HostileArguments : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArguments, EndWithAResultOrAMessageAndTheSessionGoesOn) {
    runConsoleCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, HostileArguments, ::testing::ValuesIn(hostileCases),
                         caseName<HostileCase>);

// A failing call resets the variables at its output positions, and creates
// one that a bare word names, before it checks the count and the types of
// its arguments.
TEST(FailingCallOutputs, AreResetOrCreatedBeforeTheChecks) {
    const ConsoleRun run = runConsole("nn = 9\nn2 = 5\nprint \"--start--\"\n"
                                      "q = polyfit(3, 2, nn)\nprint nn\n"
                                      "w = where([0,1], n2, 3)\nprint n2\n"
                                      "q = polyfit(3, 2, brandnew2)\nprint brandnew2\n"
                                      "print isvariable(\"brandnew2\")\n",
                                      "env -u DAVAVE HOME=/nonexistent-home ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(run.status, 0) << run.output;
    bool seen = false;
    const Lines out = linesAfterStart(run, &seen);
    ASSERT_TRUE(seen) << run.output;
    // The new name at the output position is made a variable: no file name
    // is assumed, so nothing is said about it.
    EXPECT_EQ(out, (Lines{"polyfit: Argument 1", " is of wrong type", "polyfit: ",
                          "Error processing function.", "0", "where: ",
                          "Too many arguments for function", "where: ", "Error processing function.", "0",
                          "polyfit: Argument 1", " is of wrong type", "polyfit: ",
                          "Error processing function.", "0", "1"}))
        << run.output;
}

} // namespace
