// Built-in function calls typed as lines of the console tool, the way a
// user meets them: the messages of failed calls, output positions, and
// results shown by print.
#include <algorithm>
#include <gtest/gtest.h>
#include "test_dir.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "console_runner.h"

namespace {

using Lines = std::vector<std::string>;

// Runs the console tool as a separate process and compares its printed lines with expected ones.
// Each test hands a script to afterMarker, which prints a marker line first, runs the tool under
// the environment below and returns only the lines after the marker. The env command drops
// variables that could change results, such as ZZ_UNSET, which one test reads back as empty, and
// points HOME at a directory that is not meant to exist.
const char *const environment = "env -u DAVAVE -u GSL_RNG_TYPE -u GSL_RNG_SEED -u ZZ_UNSET "
                                "HOME=/nonexistent-home";

// The console lines after a marker printed first, so that the banner and
// the start-up lines are left out.
Lines afterMarker(const std::string &script, const std::string &prefix = "") {
    // The prefix has to stand before env: a "cd dir && " is a shell command, which env could not
    // run as a program.
    const ConsoleRun run = runConsole("print \"--start--\"\n" + script, prefix + environment);
    bool seen;
    Lines out = linesAfterStart(run, &seen);
    // An ASSERT cannot be used in a function that returns a value, so a lost marker is recorded
    // with the whole output and the lines are still returned.
    EXPECT_TRUE(seen) << run.output;
    return out;
}

TEST(FunctionConsole, FailedCallsPrintTheirLines) {
    EXPECT_EQ(afterMarker("x = strlen()\n"), (Lines{"strlen: ", "Too few arguments for function",
                                                    "strlen: ", "Error processing function."}));
    EXPECT_EQ(afterMarker("x = strlen(\"a\", \"b\")\n"),
              (Lines{"strlen: ", "Too many arguments for function",
                     "strlen: ", "Error processing function."}));
    EXPECT_EQ(afterMarker("x = strlen(3)\n"),
              (Lines{"strlen: Argument 1", " is of wrong type", "strlen: ", "Error processing function."}));
    EXPECT_EQ(afterMarker("x = sin(\"/nonexistent.fits\")\n"),
              (Lines{"Could not open file for reading: /nonexistent.fits (no such file)",
                     "sin: ", "Error processing function."}));
    EXPECT_EQ(afterMarker("x = bessel(1.0, 3, 0)\n"),
              (Lines{"Bessel: illegal argument", "bessel: ", "Error processing function."}));
    // The assignment among the arguments runs but is not counted: strlen still sees one argument
    // and gives 2, and q holds 9 afterwards.
    EXPECT_EQ(afterMarker("print strlen(\"ab\", q = 9)\nprint q\n"), (Lines{"2", "9"}));
    // One real value meets a text conversion, a width taken from a further argument, no conversion
    // at all, and two conversions.
    for (const char *format : {"%s", "%*d", "none", "%f %f"}) {
        EXPECT_EQ(afterMarker(std::string("x = sprintf(\"") + format + "\", 1.0)\n"),
                  (Lines{"sprintf: Invalid format", "sprintf: ", "Error processing function."}))
            << format;
    }
}

// A variable at an output position is reset (or made) before the call's
// checks, so a failed call leaves it reading 0, whatever it held.
TEST(FunctionConsole, AFailedCallResetsOrCreatesTheOutputVariable) {
    // The first call has the right count but no array in first place; the second has one argument
    // too many. Both must clear g.
    const Lines out = afterMarker("g = 5\nr = polyfit(1, 2, g)\nprint g\n"
                                  "g = 5\nr = polyfit(1, 2, g, 4)\nprint g\n");
    ASSERT_FALSE(out.empty());
    // The last line shows only the second print, so a 5 left over from the first call is looked
    // for in the whole output.
    EXPECT_EQ(std::count(out.begin(), out.end(), "5"), 0);
    EXPECT_EQ(out.back(), "0");
    const Lines made = afterMarker("r = polyfit(1, 2, zz)\nprint isvariable(\"zz\")\nprint zz\n");
    ASSERT_GE(made.size(), 2u);
    EXPECT_EQ(made[made.size() - 2], "1");
    EXPECT_EQ(made.back(), "0");
}

TEST(FunctionConsole, ResultsShownByPrint) {
    // Seeding twice with 42 gives equal numbers, hence the difference 0. 0.9999999 hours are
    // 3599.99964 seconds, which round to 3600.000 and carry into the hour. A longitude of 15
    // degrees takes one hour off the sidereal time.
    const Lines out = afterMarker("print sin(30, /deg)\n"
                                  "print asin(2, /deg)\n"
                                  "print log(-10)\n"
                                  "print int(1e10)\n"
                                  "print abs(-3), abs(-3.0)\n"
                                  "print conj(complex(3, 1))\n"
                                  "x = random(42)\ny = random(42)\nprint x\nprint x - y\n"
                                  "print string(-1.51, /deg), string(0.9999999, /time)\n"
                                  "print sprintf(\"100%% of %d\", 3)\n"
                                  "print calday(2451545.0), dayofweek(1, 1, 2000)\n"
                                  "print lmst(2451545.0, 15.0)\n"
                                  "print getenv(\"ZZ_UNSET\")\n"
                                  "print indexbase()\n");
    EXPECT_EQ(out, (Lines{"   0.5", "90-75.456129i", "1+1.364376i", " 1e+10", "3", "     3",
                          "3-i", "0.37454", "     0", "-1d30'36.000\"", "01:00:00.000", "100% of 3",
                          "01.01.2000 12:00:00.0", "Saturday", "17.6974", "", "1"}));
}

TEST(FunctionConsole, ListingsFromTheCurrentDirectory) {
    std::string patternText = zz::testPath("zzfuncconXXXXXX");
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer.
    char *pattern = &patternText[0];
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // The files are made out of order to show that the listing is sorted. The link leads back to
    // its own directory, so a recursive walk that followed it would list the files again.
    ASSERT_EQ(std::system(
                  ("cd '" + dir + "' && touch c.fits a.fits b.fits notes.txt && " + "ln -s . loop")
                      .c_str()),
              0);
    const Lines out = afterMarker("print dir(\"*.fits\")\nprint dir(\"*.fits\", /recursive)\n"
                                  "print fileexists(\"/tmp\")\n",
                                  "cd '" + dir + "' && ");
    // The final 0 is for /tmp: a directory does not count as an existing file.
    EXPECT_EQ(out, (Lines{"a.fits", "b.fits", "c.fits", "a.fits", "b.fits", "c.fits", "0"}));
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

} // namespace
