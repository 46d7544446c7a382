// Sizes, counts and positions at the ends of the ranges, typed at the
// console as a new user would: each call ends with a result or a line
// naming the built-in, the session goes on (a following print prints), no
// sanitizer reports (the console is the one of this test's own build, so a
// sanitizer build runs the table under them), and no console grows past
// 500 MB. And the long calls: started, sent SIGINT a second later, they
// come back with "Interrupt encountered." and the variables defined before
// them as they were.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console_cases.h"
#include "console_process.h"
#include "console_runner.h"
#include "test_dir.h"

namespace {

using SizeCase = ConsoleCase;

// A file of three frames, sky, flat and masks for the weighted
// shift-and-add.
#define FRAMES_SETUP                                                                               \
    "c = fits(16,16,3) + 1\nwritefits \"{tmp}/frames.fits\", c\n"                                   \
    "s = fits(16,16)\nf = fits(16,16) + 1\nm = fits(16,16) + 1"

const SizeCase sizeCases[] = {
    // A complex variable with an array on the right takes the plain
    // operator's complex array.
    {"complex plus array",
     "m = 1i",
     "m += fits(2,2)\nprint getbitpix(m)\nprint naxis1(m)",
     {"-128", "2"}},
    {"complex minus array", "m = 1i", "m -= fits(2,2)\nprint getbitpix(m)", {"-128"}},
    {"complex times array", "m = 1i", "m *= fits(2,2)\nprint getbitpix(m)", {"-128"}},
    {"complex by array", "m = 1i", "m /= fits(2,2) + 1\nprint getbitpix(m)", {"-128"}},
    {"complex plus literal array", "m = 1i", "m += [1,2]\nprint nelements(m)", {"2"}},
    {"complex plus complex array", "m = 1i", "m += complexarray(2,2)\nprint nelements(m)", {"4"}},
    {"real plus array", "x = 1.5", "x += [1,2]\nprint x[2]", {"   3.5"}},

    // Drawing with arguments giza cannot take.
    {"pghist widest bin count",
     "pgopen \"/NULL\"\na = [1,2,3]",
     "pghist 2, a, 2, 2, 2147483647, 2",
     {"pghist: Argument 5 must be between 1 and 200"}},
    {"pgaxis widest minor-tick count",
     "pgopen \"/NULL\"",
     "pgaxis \"ts\", 2, 2, 2, 2, 2, 2, 2, 2147483647, 2, 2, 2, 2, 2",
     {"pgaxis: Argument 9 asks for more than 100000 minor ticks"}},
    {"pgaxis many minor ticks",
     "pgopen \"/NULL\"",
     "pgaxis \"ts\", 0, 0, 1, 1, 0, 10, 1, 1000000, 2, 2, 2, 2, 2",
     {"pgaxis: Argument 9 asks for more than 100000 minor ticks"}},
    {"pgaxis a few minor ticks",
     "pgopen \"/NULL\"",
     "pgaxis \"ts\", 0, 0, 1, 1, 0, 10, 1, 5, 2, 2, 2, 2, 2\nprint 3",
     {"3"}},
    {"pgcirc infinite radius",
     "pgopen \"/NULL\"",
     "pgcirc 2, 2, 1e999",
     {"pgcirc: Argument 3 is not a finite number"}},
    {"pgcirc huge radius",
     "pgopen \"/NULL\"",
     "pgcirc 2, 2, 1e30",
     {"pgcirc: Argument 3 is too large a radius for the window"}},
    // cairo leaks the font of a height of some thousands.
    {"pgsch huge height", "pgopen \"/NULL\"", "pgsch 1073741824",
     {"pgsch: Argument 1 is too large a character height"}},
    {"pgsch large height", "pgopen \"/NULL\"", "pgsch 100\nprint 3", {"3"}},
    {"pgaxis NaN value",
     "pgopen \"/NULL\"",
     "pgaxis \"t\", 2, 2, 2, 2, 1e999-1e999, 1, 0, 2, 0.01, 0.01, 0.5, 1, 0",
     {"pgaxis: Argument 6 is not a finite number"}},
    {"pgaxis tiny step",
     "pgopen \"/NULL\"",
     "pgaxis \"N\", 0.1, 0.1, 0.9, 0.1, 0, 1, 1e-9, 2, 0.01, 0.01, 0.5, 1, 0",
     {"pgaxis: Argument 8 asks for more than 2000 major ticks"}},
    {"pgbox tiny step",
     "pgopen \"/NULL\"",
     "pgbox \"BCNST\", 1e-9, 0, \"BCNST\", 0, 0",
     {"pgbox: Argument 2 asks for more than 2000 major ticks"}},
    {"pgpixl widest array",
     "pgopen \"/NULL\"\na = fits(4,4)",
     "pgpixl a, 2147483647, 2, 1, 2147483647, 1, 2, 0, 1, 0, 1",
     {"pgpixl: Index range of 2147483647 x 2 cells beyond the 16 colours given"}},
    // A rectangle without area draws nothing (giza would leak cairo's
    // pattern for it, which a sanitizer build of this table reports).
    {"pgpixl onto a line",
     "pgopen \"/NULL\"\na = fits(4,4) + 1",
     "pgpixl a, 4, 4, 1, 2, 1, 2, 1, 1, 0, 1\npgend\nprint \"drawn\"",
     {"drawn"}},
    // The widest array drawn in part: only the cells drawn are made.
    {"pgpixl widest array, two cells",
     "pgopen \"/NULL\"\na = fits(4,4)",
     "pgpixl a, 2147483647, 2, 1, 2, 1, 2, 0, 1, 0, 1\nprint \"drawn\"",
     {"drawn"}},

    // Sizes from one number.
    {"find huge FWHM", "", "r = find(fits(16,16) + 1, 2, 1e10)", {"Input Image Size is 16 by 16"}},
    {"rebin widest",
     "a = fits(4,4)",
     "r = rebin(a, 2147483647, 2)",
     {"rebin: size 2147483647 x 2 needs 16 GB, more than tmpmem or the free memory allows",
      "rebin: ", "Error processing function."}},
    {"rebin procedure widest",
     "a = fits(4,4)",
     "rebin a, 2, 2147483647\nprint naxis1(a)",
     {"rebin: size 2 x 2147483647 needs 16 GB, more than tmpmem or the free memory allows", "4"}},
    {"rebin1d widest grid",
     "a = fits(4) + 1",
     "r = rebin1d(a, 2, 2147483647, 2)",
     {"rebin1d: size 1073741822 x 1 needs 8 GB, more than tmpmem or the free memory allows",
      "rebin1d: ", "Error processing function."}},
    // More decimals than any number format holds: refused at once, as
    // printf refuses the width.
    {"export widest decimals",
     "",
     "export \"{tmp}/wide.txt\", fits(2,2) + 1, 1073741824\nprint 3",
     {"export: Number of decimals above 1023", "3"}},
    {"export most decimals",
     "",
     "export \"{tmp}/most.txt\", [0.5], 1023\nprint 3",
     {"3"}},
    {"fits widest",
     "",
     "r = fits(2147483647, 2)",
     {"fits: size 2147483647 x 2 needs 16 GB, more than tmpmem or the free memory allows",
      "fits: ", "Error processing function."}},
    {"polyfit2d widest degree",
     "a = fits(8,8) + 1",
     "r = polyfit2d(a, 2147483647)",
     {"polyfit2d: degree 2147483647 needs 8 EB, more than tmpmem or the free memory allows",
      "polyfit2d: ", "Error processing function."}},
    {"polyfit widest degree",
     "a = fits(8) + 1",
     "r = polyfit(a, 2147483647)",
     {"polyfit: degree 2147483647 needs 8 EB, more than tmpmem or the free memory allows",
      "polyfit: ", "Error processing function."}},
    {"dpixapply widest box",
     "a = fits(8,8) + 1\na[4,4] = 50\nd = fits(8,8)\nd[4,4] = 1",
     "r = dpixapply(a, d, 2147483647)\nprint r[4,4]",
     {"     1"}},

    // Subscripts and ranges at the ends of the reals and of 32 bits.
    {"subscript list of the largest real", "a = [1, 2, 3]", "print a[[1.7e308]]",
     {"subscript: indices out of range"}},
    {"subscript list of the lowest real", "a = [1, 2, 3]", "print a[[-1.7e308]]",
     {"subscript: indices out of range"}},
    {"subscript list of NaN", "a = [1, 2, 3]", "print a[[1e999 - 1e999]]",
     {"subscript: indices out of range"}},
    {"range literal to the largest integer", "", "x = [1:2147483647]\nprint 3",
     {"Could not allocate enough memory", "3"}},
    {"bezier of ten million pixels", "", "r = bezier(fits(1, 10000000), 2)\nprint nelements(r)",
     {"1000"}},

    // Radii and widths far beyond the image: the loops and buffers hold to
    // the image.
    {"3dspec widest radius",
     "c = fits(3,3,5) + 1",
     "r = 3dspec(c, 2, 2, -1, 2147483647)\nprint nelements(r)",
     {"5"}},
    {"longslit widest slit",
     "",
     "r = longslit(fits(8,8,4) + 1, 4, 4, 0, 1073741823)\nprint naxis1(r)",
     {"4"}},

    // Centres and counts of the shift-and-add family.
    {"ssa NaN centre",
     "c = fits(16,16,3) + 1",
     "r = ssa(c, 1e999-1e999, 2, 0, 0, 0, 0)",
     {"ssa: Argument 2 is not a finite number", "ssa: ", "Error processing function."}},
    {"wsa widest centre",
     FRAMES_SETUP,
     "r = wsa(\"{tmp}/frames.fits\", 2147483647, 8, 0.5, 3, 2, s, f, s, m, m)",
     {"wsa: Argument 2 must be between -1073741824 and 1073741824",
      "wsa: ", "Error processing function."}},
    {"wsa widest smoothing",
     FRAMES_SETUP,
     "r = wsa(\"{tmp}/frames.fits\", 8, 8, 0.5, 3, 2147483647, s, f, s, m, m)",
     {"wsa: Argument 6 must be between 0 and 1073741824", "wsa: ", "Error processing function."}},
    {"wsa NaN in the mask",
     FRAMES_SETUP "\nm[3,3] = 1e999-1e999",
     "r = wsa(\"{tmp}/frames.fits\", 8, 8, 0.5, 3, 2, s, f, s, m, m)",
     // The blank pixel is left out of the smoothing: the flat frames keep
     // every pixel a maximum, as they do without it.
     {"findSpeckles: could not reduce the speckles to 3."}},
};

// The largest resident size of any child waited for so far, in bytes.
long childPeakBytes() {
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss * 1024L;
}

class HostileSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(HostileSizes, EndWithAResultOrOneLineAndTheSessionGoesOn) {
    // The peak of all children waited for so far: it speaks for this run
    // while no earlier child of this program (another test run in the same
    // process) went past the limit.
    constexpr long limit = 500L << 20;
    const long before = childPeakBytes();
    runConsoleCase(GetParam());
    if (before < limit) {
        EXPECT_LT(childPeakBytes(), limit);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileSizes, ::testing::ValuesIn(sizeCases), caseName<SizeCase>);

// ---- Long calls and the interrupt ------------------------------------------------------------

// Sends the setup lines, then the call after a marker in one statement
// (once the marker is out the call has begun: the interrupt flag is cleared
// only before a statement), and SIGINT delayMs after the marker. Tells
// whether the console said "Interrupt encountered." before the line after
// the call.
void interruptCall(ConsoleProcess &console, const std::string &setup, const char *call,
                   int delayMs, bool &interrupted) {
    interrupted = false;
    for (size_t at = 0; at < setup.size();) {
        const size_t nl = setup.find('\n', at);
        console.send(setup.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        at = nl == std::string::npos ? setup.size() : nl + 1;
    }
    console.send("{");
    console.send("print \"--go--\"");
    console.send(call);
    console.send("}");
    console.send("print \"--after--\"");
    ASSERT_TRUE(console.waitFor("--go--"));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ASSERT_EQ(kill(console.pid(), SIGINT), 0);
    std::vector<std::string> during;
    ASSERT_TRUE(console.waitFor("--after--", &during)) << "the call did not end after the interrupt";
    for (const std::string &line : during) interrupted = interrupted || line == "Interrupt encountered.";
}

struct LongCase {
    const char *what;
    const char *setup;
    const char *call;
};

const LongCase longCases[] = {
    {"dpixcreate many passes", "a = fits(300,300) + 1\na[150,150] = 100",
     "r = dpixcreate(a, 2, 2, 2147483647)"},
    {"polyroots 4500 coefficients", "a = fits(4500) + 1", "r = polyroots(a)"},
    {"multigauss2dfit 300 x 300",
     "naxis1 = 300\nnaxis2 = 300\na = gauss(150,150,5) + gauss(100,80,4)\ne = fits(300,300) + 1\n"
     "est = fits(152) + 1",
     "r = multigauss2dfit(a, e, est)"},
    {"lucy many iterations", "naxis1 = 64\nnaxis2 = 64\na = gauss(32,32,3)\nb = gauss(32,32,2)",
     "r = lucy(a, b, 2147483647)"},
    {"maxentropy many iterations",
     "naxis1 = 64\nnaxis2 = 64\na = gauss(32,32,3)\nb = gauss(32,32,2)",
     "r = maxentropy(a, b, 2147483647)"},
    {"poly of 90000 coefficients at 90000 points", "a = fits(300,300) + 1", "r = poly(a, a)"},
    {"contour with 90000 levels", "plotdevice = \"/NULL\"\na = fits(300,300) + 1", "contour a, a"},
    {"bezier of a large cube", "a = fits(10) + 1", "r = bezier(fits(200,200,200), 4)"},
    {"clean many iterations", "naxis1 = 64\nnaxis2 = 64\na = gauss(32,32,3)\nb = gauss(32,32,2)",
     "r = clean(a, b, 2147483647, 0.1)"},
    // The C library's recurrence runs for seconds at this order.
    {"bessel of the largest order", "a = fits(2) + 1", "r = bessel(1.5, 1, 2147483647)"},
};

void PrintTo(const LongCase &c, std::ostream *os) { *os << c.what; }

class LongCallInterrupt : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongCallInterrupt, EndsWithInterruptEncounteredAndKeepsTheVariables) {
    const LongCase &c = GetParam();
    // What the start-up libraries (and giza's fontconfig) leave allocated
    // at exit is no finding of these calls: leak reports are left out.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ConsoleProcess console;
    ASSERT_GT(console.pid(), 0);
    for (const char *line : {"keep = 12345", "kept = [1, 2, 3]"}) console.send(line);
    // As a user would: a second after the call started.
    bool interrupted = false;
    ASSERT_NO_FATAL_FAILURE(
        interruptCall(console, std::string(c.setup) + "\nt = total(a)", c.call, 1000, interrupted));
    EXPECT_TRUE(interrupted);
    // The variables defined before the call are as they were.
    console.send("print keep");
    ASSERT_TRUE(console.waitFor("12345"));
    console.send("print total(kept) == 6");
    ASSERT_TRUE(console.waitFor("1"));
    console.send("print total(a) == t");
    ASSERT_TRUE(console.waitFor("1"));
    console.send("print 1+1");
    ASSERT_TRUE(console.waitFor("2"));
    EXPECT_EQ(console.exitStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LongCallInterrupt, ::testing::ValuesIn(longCases),
                         caseName<LongCase>);

// ---- Interrupted results ---------------------------------------------------------------------

// Calls that build a result in steps whose count comes from the user's
// numbers, interrupted while they run: the interrupt is reported, and the
// result is not left half made: the variable assigned keeps its value and
// no file written in part stays behind.
struct ResultCase {
    const char *what;
    const char *setup;
    const char *call;
    // Printed after the interrupt, with the first line each must print.
    std::vector<std::pair<const char *, const char *>> checks;
    // A file of the call's directory that must not be there afterwards.
    const char *absentFile;
    // When the interrupt is sent after the call began: well within the
    // call's time on a fast idle machine.
    int delayMs;
};

const ResultCase resultCases[] = {
    // Four million values of 310 digits: some forty seconds of formatting.
    {"export of four million long numbers",
     "a = doublearray(2000,2000) + 1.7e308",
     "export \"long.txt\", a, 0",
     {{"print getbitpix(a)", "-64"}},
     "long.txt", 2000},
    // 2^28 points of a spline: a grid two gigabytes long (tmpmem lets it
    // be made whatever the free memory).
    {"rebin1d onto two gigabytes of points",
     "tmpmem = 2147483647\nr = [7, 8, 9]\ns = fits(1000) + 1",
     "r = rebin1d(s, 1, 1000, 999 / 268435455.0)",
     {{"print nelements(r)", "3"}, {"print total(r) == 24", "1"}},
     nullptr, 1000},
};

void PrintTo(const ResultCase &c, std::ostream *os) { *os << c.what; }

class InterruptedResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(InterruptedResult, IsReportedAndLeavesNothingHalfMade) {
    const ResultCase &c = GetParam();
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const std::string dir = zz::newTestDir("interrupted");
    ASSERT_FALSE(dir.empty());
    ConsoleProcess console(dir);
    ASSERT_GT(console.pid(), 0);
    bool interrupted = false;
    ASSERT_NO_FATAL_FAILURE(interruptCall(console, c.setup, c.call, c.delayMs, interrupted));
    EXPECT_TRUE(interrupted);
    for (const auto &check : c.checks) {
        console.send(check.first);
        std::vector<std::string> lines;
        console.send("print \"--checked--\"");
        ASSERT_TRUE(console.waitFor("--checked--", &lines));
        ASSERT_FALSE(lines.empty()) << check.first;
        EXPECT_EQ(lines.front(), check.second) << check.first;
    }
    if (c.absentFile) {
        struct stat status {};
        EXPECT_NE(stat((dir + "/" + c.absentFile).c_str(), &status), 0)
            << c.absentFile << " was left behind";
    }
    console.send("print 1+1");
    ASSERT_TRUE(console.waitFor("2"));
}

INSTANTIATE_TEST_SUITE_P(Table, InterruptedResult, ::testing::ValuesIn(resultCases),
                         caseName<ResultCase>);

} // namespace
