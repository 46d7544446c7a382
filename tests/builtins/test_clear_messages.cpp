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

// A new user's mistakes: each line says what was wrong and where, and a
// faulty line runs nothing of itself (no line of output before or after
// its message).
TEST(ClearMessages, BeginnersMistakes) {
    const std::string loose = ": a value alone is no statement; print it (print ...) or give it a name (x = ...)";
    const Row rows[] = {
        {"print 7 mod 3\n", {"syntax error at 'mod' (column 9)"}},
        {"print 1; print 2 mod 3; print 4\n", {"syntax error at 'mod' (column 18)"}},
        {"mem, /all\n", {"syntax error at '/all' (column 6)"}},
        {"x = 1\n5 = x\n", {"syntax error at '5' (column 1)" + loose}},
        {"sqrt(4)\n", {"syntax error at 'sqrt' (column 1)" + loose}},
        {"print sqrt(4,)\n", {"syntax error at ')' (column 14)"}},
        {"x =\n", {"syntax error at end of line (column 4)"}},
        {"print 2 ** 3\n", {"syntax error at '*' (column 10)"}},
        {"else\n", {"syntax error at 'else' (column 1)"}},
        {"x = 0\nwhile x < 3 x++\nprint x\n",
         {"syntax error at 'while' (column 1): `while` needs its condition in parentheses", "0"}},
        {"for i = 1 to 3 do print i\n", {"syntax error at 'to' (column 11): Davave's `for` is `for i = 1, 3`"}},
        {"for i = 1, 3 print i\n", {"1", "2", "3"}},
        {"k++\n", {"syntax error at '++' (column 2): k has no value yet: give it one first, as in k = 0"}},
        {"s += 1\n", {"syntax error at '+=' (column 3): s has no value yet: give it one first, as in s = 0"}},
        {"a = 1; b = a +* 2\nprint isvariable(\"a\"), isvariable(\"b\")\n",
         {"syntax error at '*' (column 15)", "0", "0"}},
        {"debug \"x\"\n", {"syntax error at '\"x\"' (column 7): `debug` takes a whole number (debug 1, debug 0) or stands alone"}},
        {"foo 3; print 1\n", {"foo: Unknown procedure."}},
        {"help \"nosuchname\"\n", {"No help available for nosuchname"}},
        // Output arguments of procedures take new names, as those of functions do.
        {"a = fits(5, 5) + 1\ncentroid a, cx, cy\nprint cx, cy\n", {"     3", "     3"}},
        {"w = where([1, 0, 1] > 0, n)\nprint n\n", {"2"}},
        // Messages without internal names, with their reasons.
        {"r = fits(0, 3)\n", {"fits: axis 1 has length 0; every axis needs at least 1", "fits: ", "Error processing function."}},
        {"r = bytearray(3, -5)\n",
         {"bytearray: axis 2 has length -5; every axis needs at least 1", "bytearray: ", "Error processing function."}},
        {"r = smooth(fits(4, 4), -3)\n", {"smooth: FWHM must be positive", "smooth: ", "Error processing function."}},
        {"a = shift(fits(4, 4) + 1, 0.5, 0.5, /poly3)\nprint naxis1(a)\n", {"4"}},
        {"r = readfits(\"\")\n",
         {"Could not open file for reading: no file name given (the name is empty)", "readfits: ", "Error processing function."}},
        {"b = [[1, 2], [3, 4]] # [1, 2, 3]\n", {"matrix product (#): The 2 matrices do not match"}},
    };
    for (const Row &row : rows) EXPECT_EQ(consoleLines(row.script), row.expected) << row.script;
}
