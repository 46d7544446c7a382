// Console rows of numbers and messages: integer literals beyond 32 bits are
// reals; wrong arguments and wrong inputs are named with the built-in and
// the argument; a new name given as an output argument becomes a variable
// without a word about file names, while elsewhere the line stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_runner.h"

namespace {

using Lines = std::vector<std::string>;

struct Row {
    const char *script;
    Lines expected;
};

Lines consoleLines(const std::string &script) {
    const ConsoleRun run = runConsole("print \"--start--\"\n" + script, "env -u DAVAVE HOME=/nonexistent");
    bool seen = false;
    Lines out = linesAfterStart(run, &seen);
    EXPECT_TRUE(seen) << run.output;
    return out;
}

} // namespace

TEST(ClearMessages, ConsoleRows) {
    const Row rows[] = {
        // Literals: a real beyond 32 bits, in arithmetic too; within, as before.
        {"print 3000000000\n", {" 3e+09"}},
        {"x = 2147483648 + 1\nprint x - 2147483000\n", {"   649"}},
        {"print -2147483649 + 2147483000\n", {"  -649"}},
        {"print 2147483647\nprint 2147483647 - 1\n", {"2147483647", "2147483646"}},
        // Arguments of a wrong type name the built-in and the argument.
        {"a = fltarr(5, 5) + 1\nb = voronoi(a, 3, a, 3.5)\n",
         {"voronoi: Argument 2", " is of wrong type", "voronoi: ", "Error processing function."}},
        {"a = fltarr(5, 5) + 1\nb = isnan(a)\n",
         {"isnan: Argument 1", " is of wrong type", "isnan: ", "Error processing function."}},
        {"a = fltarr(5, 5) + 1\nb = longslit(a, 2, 2, 0, 1)\n",
         {"longslit: the first argument must be a cube (three axes, more than one plane)",
          "longslit: ", "Error processing function."}},
        // An image is a cube of one plane for cubeavg as for cubemedian.
        {"a = fltarr(3, 3) + 7\na[2, 2] = 1\nb = cubeavg(a)\nc = cubemedian(a)\n"
         "print total(abs(b - c)), b[2, 2]\n",
         {"     0", "     1"}},
        // A new output argument: no filename line; the value arrives.
        {"y = [1.0, 2, 3, 4, 5]\nr = polyfit(y, 1, chinew)\nprint isvariable(\"chinew\")\n", {"1"}},
        // Elsewhere the line stays.
        {"r = polyfit(nosuch, 1)\n",
         {"nosuch: no such variable; assuming filename.",
          "Could not open file for reading: nosuch (no such file)", "polyfit: ",
          "Error processing function."}},
    };
    for (const Row &row : rows) EXPECT_EQ(consoleLines(row.script), row.expected) << row.script;
}
