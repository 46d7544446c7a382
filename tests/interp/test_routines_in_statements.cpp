// User routines inside larger statements, typed at the console as a new
// user would: a function that runs a loop of its own in the middle of an
// expression, and calls dropped for too many arguments followed by the
// rest of a statement. Each case ends with the right value or one message,
// then the next line runs (the print after every case answers). The
// console is the one of this test's own build, so a sanitizer build runs
// the tables under the sanitizers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../builtins/console_cases.h"

namespace {

// Routines whose bodies run loops of every kind; `v` is an array the
// statements compute with before and after the call.
const char *const loopRoutines =
    "function area, r {\n"
    "  s = 0\n"
    "  for i = 1, 3 {\n"
    "    s = s + r\n"
    "  }\n"
    "  area = s\n"
    "}\n"
    "function upto, n { k = 0; for (j = 0; j < n; j++) { k = k + 1 }; upto = k }\n"
    "function wh, n { k = 0; while (k < n) { k = k + 1 }; wh = k }\n"
    "function nest, n { k = 0; for i = 1, n { for j = 1, n { k = k + 1 } }; nest = k }\n"
    "function brk, n { k = 0; while (k < 100) { k = k + 1; if (k >= n) { break } }; brk = k }\n"
    "function word, n { t = \"\"; for i = 1, n { t = t + \"x\" }; word = t }\n"
    "procedure bump, x { for i = 1, 3 { x = x + 1 } }\n"
    "function viaproc, x { y = x; bump y; viaproc = y }\n"
    "v = [1.0, 2.0, 3.0]";

const ConsoleCase loopCases[] = {
    {"array arithmetic around a counting loop", loopRoutines,
     "w = v * 2 + area(1)\nprint total(w) == 21", {"1"}},
    {"array arithmetic around a for loop", loopRoutines,
     "w = (v + 1) * upto(2) - v\nprint total(w) == 12", {"1"}},
    {"array arithmetic around a while loop", loopRoutines,
     "w = v * 3 + wh(2) + v\nprint total(w) == 30", {"1"}},
    {"array arithmetic around nested loops", loopRoutines,
     "w = v / 2 + nest(3)\nprint total(w) == 30", {"1"}},
    {"array arithmetic around a loop ended by break", loopRoutines,
     "w = v * 2 + brk(4)\nprint total(w) == 24", {"1"}},
    {"array arithmetic around a procedure's loop", loopRoutines,
     "w = v * 2 + viaproc(1)\nprint total(w) == 24", {"1"}},
    {"two looping calls in one expression", loopRoutines,
     "w = v * area(1) + v * wh(2) + nest(2)\nprint total(w) == 42", {"1"}},
    {"strings around loops", loopRoutines,
     "s = \"ab\" + string(area(1)) + word(2) + \"cd\"\nprint s == \"ab3xxcd\"", {"1"}},
    {"string built by a loop between strings", loopRoutines,
     "s = \"ab\" + calday(2451545) + string(area(1))\nprint strlen(s) > 3", {"1"}},
    {"print with several values", loopRoutines, "print \"p\", area(2), word(3)",
     {"p", "6", "xxx"}},
    {"print of a date and a looping call", loopRoutines,
     "print calday(2451545) == calday(2451545), area(1)", {"1", "3"}},
    {"function arguments", loopRoutines,
     "print total(v * 2 + nest(2)) == 24\nprint total(sqrt(v * v) * wh(2)) == 12", {"1", "1"}},
    {"subscripts", loopRoutines,
     "print v[upto(2)] == 2\nx = (v * 2)[wh(3)]\nprint x == 6", {"1", "1"}},
    {"conditions", loopRoutines,
     "if (total(v * 2) + area(1) == 15) { print \"yes\" }", {"yes"}},
    {"a loop condition", loopRoutines,
     "n = 0\nwhile (n + wh(1) < total(v * 0 + 3)) { n = n + 1 }\nprint n", {"8"}},
    {"inside a loop of the statement itself", loopRoutines,
     "for q = 1, 2 { w = v * q + area(q) }\nprint total(w) == 30", {"1"}},
    {"a looping call inside a looping call", loopRoutines,
     "function outer, n, u { t = u * 2; for i = 1, n { t = t + area(1) }; outer = total(t) }\n"
     "print total(v * 0) + outer(2, v) + total(v * 0) == 30",
     {"Stored function outer", "1"}},
};

class LoopingRoutines : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(LoopingRoutines, GiveTheRightValueAndTheSessionGoesOn) { runConsoleCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, LoopingRoutines, ::testing::ValuesIn(loopCases),
                         caseName<ConsoleCase>);

// A function and a procedure of one parameter, and variables the dropped
// calls must leave as they are.
const char *const oneParameter = "function f2, x { f2 = 0 }\n"
                                 "procedure p1, x { x = 1 }\n"
                                 "a = 5\n"
                                 "m = 3";
// A function whose expansion is longer than 8192 characters, called.
const std::string tooLongCall =
    "function g, q { s = \"" + std::string(8200, 'x') + "\" }\na = g(1) % 3\nprint a";

#define F2_MESSAGE "f2: Too many arguments - must be at most 1: x"
#define P1_MESSAGE "p1: Too many arguments - must be at most 1: x"

const ConsoleCase droppedCases[] = {
    // The statement fails as after a failed call: a keeps its value.
    {"dropped call then percent", oneParameter, "a = f2(1, 2) % 3\nprint a", {F2_MESSAGE, "5"}},
    {"dropped call then plus", oneParameter, "a = f2(1, 2) + 3\nprint a", {F2_MESSAGE, "5"}},
    {"dropped call then minus", oneParameter, "a = f2(1, 2) - 3\nprint a", {F2_MESSAGE, "5"}},
    {"dropped call then times", oneParameter, "a = f2(1, 2) * 3\nprint a", {F2_MESSAGE, "5"}},
    {"dropped call then divided", oneParameter, "a = f2(1, 2) / 3\nprint a", {F2_MESSAGE, "5"}},
    {"dropped call then power", oneParameter, "a = f2(1, 2) ^ 3\nprint a", {F2_MESSAGE, "5"}},
    {"dropped call then matrix product", oneParameter, "a = f2(1, 2) # 3\nprint a", {F2_MESSAGE, "5"}},
    {"dropped call then a comparison", oneParameter, "a = f2(1, 2) >= 3\nprint a",
     {F2_MESSAGE, "5"}},
    {"dropped call then equals", oneParameter, "a = f2(1, 2) == 3\nprint a", {F2_MESSAGE, "5"}},
    {"dropped call then a subscript", oneParameter, "a = f2(1, 2)[1]\nprint a",
     {F2_MESSAGE, "Wrong arg type to access subset", "5"}},
    {"dropped call as an argument", oneParameter, "a = sqrt(f2(1, 2)) + 1\nprint a",
     {F2_MESSAGE, "5"}},
    {"dropped call in an array literal", oneParameter, "a = [1, f2(1, 2), 3]\nprint a",
     {F2_MESSAGE, "Wrong argument type to set an array", "5"}},
    {"dropped call printed", oneParameter, "print f2(1, 2), 3\nprint a", {F2_MESSAGE, "5"}},
    // And (&&) and or (||) of a failed value give a number, as after any
    // failed call: the statement ends and the next line runs.
    {"dropped call then and", oneParameter, "a = f2(1, 2) && 1\nprint \"next\"",
     {F2_MESSAGE, "next"}},
    {"dropped call then or", oneParameter, "a = f2(1, 2) || 1\nprint \"next\"",
     {F2_MESSAGE, "next"}},
    // Brackets and braces that do not belong there are the parser's error.
    {"dropped call then closing parenthesis", oneParameter, "a = f2(1, 2) )\nprint a",
     {F2_MESSAGE, "syntax error at ')' (column 14)", "5"}},
    {"dropped call then closing bracket", oneParameter, "a = f2(1, 2) ]\nprint a",
     {F2_MESSAGE, "syntax error at ']' (column 14)", "5"}},
    {"dropped call then closing brace", oneParameter, "a = f2(1, 2) }\nprint a",
     {F2_MESSAGE, "syntax error at '}' (column 14)", "5"}},
    {"dropped call then a lone percent", oneParameter, "a = f2(1, 2) %\nprint a",
     {F2_MESSAGE, "syntax error at end of line (column 15)", "5"}},
    {"dropped call then opening parenthesis", oneParameter, "a = f2(1, 2) (1)\nprint a",
     {F2_MESSAGE, "syntax error at '(' (column 14)", "5"}},
    {"dropped call in a one-line block", oneParameter, "{ a = f2(1, 2) % 3 }\nprint a",
     {F2_MESSAGE, "5"}},
    {"dropped call in a loop", oneParameter, "for k = 1, 2 { a = f2(1, 2) + 1 }\nprint a",
     {F2_MESSAGE, "5"}},
    {"dropped call in a condition", oneParameter, "if (f2(1, 2) > 0) { print \"yes\" }",
     {F2_MESSAGE, "Wrong argument for conditional statement"}},
    {"dropped function call too long to expand", oneParameter, tooLongCall.c_str(),
     {"Stored function g", "Function g is too long - max size is 8192 bytes", "5"}},
    // A procedure's call ends at the brace that closes its block.
    {"dropped procedure closing a loop's block", oneParameter,
     "for k = 1, 2 { p1 m, m }\nprint m", {P1_MESSAGE, "3"}},
    {"dropped procedure closing a one-line block", oneParameter, "{ p1 m, m }\nprint m",
     {P1_MESSAGE, "3"}},
    {"dropped procedure then a statement", oneParameter, "{ p1 m, m; print \"in\" }",
     {P1_MESSAGE, "in"}},
    {"dropped procedure in a loop with more", oneParameter,
     "for k = 1, 2 { p1 m, m; a = a + 1 }\nprint a", {P1_MESSAGE, "7"}},
    {"dropped procedure in a block of lines", oneParameter, "{ p1 m, m\nprint \"inside\"\n}",
     {P1_MESSAGE, "inside"}},
    {"dropped procedure in a while loop", oneParameter, "while (a < 0) { p1 m, m }\nprint m",
     {P1_MESSAGE, "3"}},
    {"dropped procedure in a for loop", oneParameter,
     "for (k = 0; k < 2; k++) { p1 m, m }\nprint m", {P1_MESSAGE, "3"}},
    {"dropped procedure in an expansion form", oneParameter, "x = %{ p1 m, m }% m\nprint x",
     {P1_MESSAGE, "3"}},
    {"dropped procedure then percent", oneParameter, "p1 m, m % 3\nprint m", {P1_MESSAGE, "3"}},
    {"dropped procedure in parentheses", oneParameter, "p1(m, m)\nprint m", {P1_MESSAGE, "3"}},
    {"dropped procedure in a function body", oneParameter,
     "function g3, x { p1 x, x; g3 = 2 }\nb = g3(1)\nprint b",
     {"Stored function g3", P1_MESSAGE, "2"}},
    // A call ends with its line.
    {"function call left open at the end of its line", oneParameter, "a = f2(1\nprint a",
     {"syntax error at '('", "5"}},
    {"procedure call left open at the end of its line", oneParameter, "p1(m\nprint m",
     {"syntax error at '('", "3"}},
    // The call that closes a block passes its variable as any call does.
    {"procedure closing a one-line block", oneParameter, "{ p1 m }\nprint m", {"1"}},
};

class DroppedCalls : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(DroppedCalls, PrintTheirMessageAndTheNextLineRuns) { runConsoleCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, DroppedCalls, ::testing::ValuesIn(droppedCases),
                         caseName<ConsoleCase>);

} // namespace
