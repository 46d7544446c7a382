// User functions and procedures mean what they say: a parameter is the
// routine's own whatever its name, a call of a function inside the
// arguments of another call of it keeps both calls apart, return ends a
// routine, the word operators compare after names, "&name" is a parameter,
// a function without a result says so, and no message shows an internal
// name. Each is run at the console and inside routines two levels deep.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "console_runner.h"

namespace {

using Lines = std::vector<std::string>;

const char *const environment = "env -u DAVAVE HOME=/nonexistent-home";

// The console lines after the marker "--start--", without the lines that
// announce stored definitions, each without blanks at its ends (a real is
// printed right-aligned).
Lines afterMarker(const std::string &script) {
    const ConsoleRun run = runConsole("print \"--start--\"\n" + script, environment);
    bool seen;
    Lines out;
    for (std::string line : linesAfterStart(run, &seen)) {
        if (line.rfind("Stored ", 0) == 0) continue;
        const size_t first = line.find_first_not_of(' ');
        line = first == std::string::npos ? std::string() : line.substr(first);
        line.erase(line.find_last_not_of(' ') + 1);
        out.push_back(line);
    }
    EXPECT_TRUE(seen) << run.output;
    return out;
}

// A generated name (x_1_, f_3_2_) anywhere in the text.
bool showsScopedName(const std::string &text) {
    static const std::regex scoped("[A-Za-z][A-Za-z0-9_]*_[0-9]+_");
    return std::regex_search(text, scoped);
}

// The routines a new user writes first.
const char *const definitions = "function quad, a, b, c, x {\n"
                                "  quad = a*x^2 + b*x + c\n"
                                "}\n"
                                "function ecc, a, e {\n"
                                "  ecc = a * (1 - e)\n"
                                "}\n"
                                "function f, x, y, z {\n"
                                "  f = x + 10*y + 100*z\n"
                                "}\n"
                                "procedure check, x {\n"
                                "  if (x < 0) {\n"
                                "    print \"negative\"\n"
                                "    return\n"
                                "  }\n"
                                "  print \"ok\"\n"
                                "}\n"
                                "function ge2, n {\n"
                                "  ge2 = 0\n"
                                "  if (n GE 2) ge2 = 1\n"
                                "}\n"
                                "procedure dbl, &a {\n"
                                "  a = a * 2\n"
                                "}\n"
                                "function nores, x {\n"
                                "  y = x\n"
                                "}\n";

// The calls, one statement a line, and what each prints.
struct Call {
    const char *statement;
    Lines printed;
};
const std::vector<Call> calls = {
    {"print quad(1, 2, 3, 10)", {"123"}},
    {"print ecc(10, 0.5)", {"5"}},
    {"print f(4, 3, f(2, 2, 2))", {"22234"}},
    {"print f(f(2, 2, 2), 3, 4)", {"652"}},
    {"print f(f(1, 1, f(1, 1, 1)), 0, 0)", {"11111"}},
    {"check -1", {"negative"}},
    {"check 1", {"ok"}},
    {"print ge2(1)", {"0"}},
    {"print ge2(2)", {"1"}},
    {"x = 2", {}},
    {"if (x eq 2) print \"two\"", {"two"}},
    {"x = 4", {}},
    {"dbl x", {}},
    {"print x", {"8"}},
    {"print nores(2)", {"nores: the function gave no result"}},
    {"print sprintf(\"%.2f\", 3)", {"3.00"}},
};

std::string callLines() {
    std::string text;
    for (const Call &c : calls) text += std::string(c.statement) + "\n";
    return text;
}

} // namespace

TEST(UserRoutines, TheFirstRoutinesMeanWhatTheySay) {
    // The same calls at the console, in a procedure called from a
    // procedure, and in a function called from a function; the routines
    // around them have parameters named like predefined variables.
    std::string script = definitions;
    script += "procedure inner, c {\n" + callLines() + "}\n";
    script += "procedure outer, e {\n  inner 7\n}\n";
    script += "function innerf, pi {\n" + callLines() + "  innerf = 1\n}\n";
    script += "function outerf, method {\n  outerf = innerf(3)\n}\n";
    script += "print \"== console\"\n" + callLines();
    script += "print \"== procedures\"\nouter 9\n";
    script += "print \"== functions\"\ny = outerf(5)\n";
    script += "print \"== globals\"\nprint c\nprint e\nprint pi\n";
    const Lines all = afterMarker(script);
    const std::map<std::string, Lines> shown = sectionsOf(all);

    Lines expected;
    for (const Call &c : calls) expected.insert(expected.end(), c.printed.begin(), c.printed.end());
    for (const char *where : {"console", "procedures", "functions"}) {
        ASSERT_TRUE(shown.count(where)) << where;
        EXPECT_EQ(shown.at(where), expected) << where;
    }
    EXPECT_EQ(shown.at("globals"), (Lines{"2.99792e+08", "2.71828", "3.14159"}));
    for (const std::string &line : all) EXPECT_FALSE(showsScopedName(line)) << line;
}

// Every predefined name works as a parameter, assigned or only read, and
// the global of that name is left as it was; an assignment to such a name
// that is no parameter reaches the global.
TEST(UserRoutines, ParametersNamedLikePredefinedVariablesAreTheRoutinesOwn) {
    const char *const names[] = {"c",         "pi",     "e",     "naxis1",
                                 "naxis2",    "method", "tmpmem", "plotdevice"};
    std::string script;
    for (const char *name : names) {
        const std::string n = name;
        script += "print \"== " + n + "\"\n";
        script += "print " + n + "\n";
        script += "function get, " + n + " {\n  get = " + n + "\n}\n";
        script += "procedure set, " + n + " {\n  " + n + " = 41\n  print " + n + " + 1\n}\n";
        script += "procedure deeper, d {\n  print get(d)\n  set 0\n}\n";
        script += "print get(7)\n";
        script += "set 0\n";
        script += "deeper 8\n";
        script += "print " + n + "\n";
    }
    const std::map<std::string, Lines> shown = sectionsOf(afterMarker(script));
    for (const char *name : names) {
        ASSERT_TRUE(shown.count(name)) << name;
        const Lines &lines = shown.at(name);
        ASSERT_EQ(lines.size(), 6u) << name;
        EXPECT_EQ(lines[1], "7") << name;
        EXPECT_EQ(lines[2], "42") << name;
        EXPECT_EQ(lines[3], "8") << name;
        EXPECT_EQ(lines[4], "42") << name;
        EXPECT_EQ(lines[5], lines[0]) << name << ": the global changed";
    }

    const Lines reached = afterMarker("procedure setc {\n  c = 5\n}\n"
                                      "procedure setboth, d {\n  setc\n  pi = d\n}\n"
                                      "function q, a, b, c, x {\n  q = c\n}\n"
                                      "print q(1, 2, 3, 10)\nprint c\n"
                                      "setc\nprint c\n"
                                      "setboth 4\nprint pi\n");
    EXPECT_EQ(reached, (Lines{"3", "2.99792e+08", "5", "4"}));
}

// A function called in the arguments of a call of the same function, or in
// a routine called there, gives what the calls give one at a time.
TEST(UserRoutines, NestedCallsOfOneFunctionKeepTheirOwnParameters) {
    const char *const setup = "function f, x, y, z {\n  w = x\n  f = w + 10*y + 100*z\n}\n"
                              "function g, v {\n  g = f(v, v, v)\n}\n"
                              "function h, v {\n  h = f(v, g(v), 0) - v\n}\n";
    struct Case {
        const char *expression;
        const char *value;
    };
    const Case cases[] = {
        {"f(4, 3, f(2, 2, 2))", "22234"},
        {"f(f(2, 2, 2), 3, 4)", "652"},
        {"f(1, f(2, f(3, 0, 0), 0), 0)", "321"},
        {"f(1, g(2), 3)", "2521"},
        {"f(g(1), g(1), 0)", "1221"},
        {"f(h(1), 0, 0)", "1110"},
        {"f(1, 2, 3) + f(f(1, 2, 3), 0, 0)", "642"},
    };
    std::string script = setup;
    script += "procedure inner, d {\n";
    for (const Case &c : cases) script += std::string("  print ") + c.expression + "\n";
    script += "}\nprocedure outer, d {\n  inner 0\n}\n";
    script += "print \"== console\"\n";
    for (const Case &c : cases) script += std::string("print ") + c.expression + "\n";
    script += "print \"== routines\"\nouter 0\n";
    const std::map<std::string, Lines> shown = sectionsOf(afterMarker(script));
    Lines expected;
    for (const Case &c : cases) expected.push_back(c.value);
    EXPECT_EQ(shown.at("console"), expected);
    EXPECT_EQ(shown.at("routines"), expected);
}

// return ends the routine at once wherever it stands; a function keeps the
// result it had; the caller goes on.
TEST(UserRoutines, ReturnEndsTheRoutine) {
    const char *const setup =
        "function first, n {\n  first = -1\n  for i = 1, 10 {\n    if (i ge n) {\n"
        "      first = i\n      return\n    }\n  }\n  first = 99\n}\n"
        "function upto, n {\n  k = 0\n  while (k < 100) {\n    k++\n    upto = k\n"
        "    if (k == n) return\n  }\n}\n"
        "function loop3, n {\n  loop3 = 0\n  for (j = 1; j <= 5; j++) {\n"
        "    loop3 = loop3 + j\n    if (j == n) return\n  }\n}\n"
        "procedure say, n {\n  if (n > 0) {\n    { print \"deep\"\n      return }\n"
        "  }\n  print \"shallow\"\n}\n"
        "function early, n {\n  early = n\n  return\n  early = 0\n}\n";
    struct Case {
        const char *statement;
        Lines printed;
    };
    const Case cases[] = {
        {"print first(3)", {"3"}},   {"print first(30)", {"99"}}, {"print upto(4)", {"4"}},
        {"print loop3(3)", {"6"}},   {"print loop3(9)", {"15"}},  {"say 1", {"deep"}},
        {"say 0", {"shallow"}},      {"print early(5)", {"5"}},
        {"print first(2) + upto(2)", {"4"}},
    };
    std::string script = setup;
    script += "procedure inner, d {\n";
    for (const Case &c : cases) script += std::string("  ") + c.statement + "\n";
    script += "  print \"inner goes on\"\n}\nprocedure outer, d {\n  inner 0\n"
              "  print \"outer goes on\"\n}\n";
    script += "print \"== console\"\n";
    for (const Case &c : cases) script += std::string(c.statement) + "\n";
    script += "print \"== routines\"\nouter 0\n";
    script += "print \"== top level\"\nreturn\nprint \"next\"\n";
    const std::map<std::string, Lines> shown = sectionsOf(afterMarker(script));
    Lines expected;
    for (const Case &c : cases) expected.insert(expected.end(), c.printed.begin(), c.printed.end());
    EXPECT_EQ(shown.at("console"), expected);
    expected.push_back("inner goes on");
    expected.push_back("outer goes on");
    EXPECT_EQ(shown.at("routines"), expected);
    EXPECT_EQ(shown.at("top level"), (Lines{"return: not inside a function or procedure", "next"}));
}

// Each word operator, in either case, after a name, a subscript, a call and
// a closing parenthesis, in a condition and in an assignment, gives what its
// symbol gives: at the console and in a procedure called from a procedure.
TEST(UserRoutines, WordOperatorsAfterNamesAreTheSymbols) {
    struct Operator {
        const char *word;
        const char *symbol;
    };
    const Operator operators[] = {
        {"eq", "=="}, {"ne", "!="}, {"lt", "<"},   {"le", "<="},
        {"gt", ">"},  {"ge", ">="}, {"and", "&&"}, {"or", "||"},
    };
    // The left operands as written after each kind of text; u and v are the
    // values compared.
    const char *const lefts[] = {"u", "u2", "a[2]", "abs(u)", "(u)"};
    const int pairs[][2] = {{2, 3}, {3, 3}, {4, 3}, {0, 1}, {1, 0}, {1, 1}, {0, 0}};
    const char *const setup = "a = [9, u, 9]; u2 = u;";
    // One procedure per operator and form (word, upper-case word, symbol),
    // each running every left operand three ways.
    std::string script, console, calls;
    int procedure = 0;
    std::vector<std::string> bodies;
    for (const Operator &o : operators) {
        std::string upper = o.word;
        for (char &ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (const std::string &op : {std::string(o.word), upper, std::string(o.symbol)}) {
            std::string body;
            for (const char *left : lefts) {
                const std::string e = std::string(left) + " " + op + " v";
                body += "if (" + e + ") print 1 else print 0\n";
                body += "r = " + e + "; print r\n";
                body += "if ((" + std::string(left) + ") " + op + " v) print 1 else print 0\n";
            }
            script += "procedure w" + std::to_string(procedure++) + ", u, v {\n" + setup + "\n" +
                      body + "}\n";
            bodies.push_back(body);
        }
    }
    for (const auto &p : pairs) {
        const std::string u = std::to_string(p[0]), v = std::to_string(p[1]);
        for (size_t k = 0; k < bodies.size(); ++k) {
            console += "u = " + u + "; v = " + v + "; " + setup + "\n" + bodies[k];
            calls += "  w" + std::to_string(k) + " " + u + ", " + v + "\n";
        }
    }
    script += "procedure around, d {\n" + calls + "}\n";
    script += "print \"== console\"\n" + console + "print \"== routines\"\naround 0\n";
    const std::map<std::string, Lines> shown = sectionsOf(afterMarker(script));
    const Lines &atConsole = shown.at("console");
    // Each operator and pair gives three blocks of lines in a row: the word,
    // the upper-case word, the symbol.
    const size_t block = 3 * (sizeof lefts / sizeof *lefts);
    ASSERT_EQ(atConsole.size(), 3 * block * (sizeof operators / sizeof *operators) *
                                    (sizeof pairs / sizeof *pairs));
    for (size_t i = 0; i < atConsole.size(); i += 3 * block) {
        for (size_t k = 0; k < block; ++k) {
            const std::string &symbol = atConsole[i + 2 * block + k];
            EXPECT_TRUE(symbol == "0" || symbol == "1") << "line " << i + 2 * block + k;
            EXPECT_EQ(atConsole[i + k], symbol) << "word, line " << i + k;
            EXPECT_EQ(atConsole[i + block + k], symbol) << "upper case, line " << i + block + k;
        }
    }
    EXPECT_EQ(shown.at("routines"), atConsole);
}

// A procedure named before a word that is no word operator followed by a
// blank is still called with it.
TEST(UserRoutines, ProcedureCallsBeforeWordsStayCalls) {
    const Lines lines = afterMarker("ge1 = 5\norbit = 6\nandx = 7\nprint ge1\nprint orbit\n"
                                    "print andx\nprocedure show, v {\n  print v\n}\n"
                                    "show orbit\nshow ge1 + 1\n");
    EXPECT_EQ(lines, (Lines{"5", "6", "7", "6", "6"}));
}

// A function whose body never gives its name a value fails the statement
// with one line; so does one that gives it only on a branch not taken.
TEST(UserRoutines, AFunctionWithoutAResultSaysSo) {
    const Lines lines = afterMarker("function nores, x {\n  y = x\n}\n"
                                    "function half, x {\n  if (x > 0) half = x / 2\n}\n"
                                    "procedure p, d {\n  r = nores(1)\n  print \"p goes on\"\n}\n"
                                    "print nores(2)\nt = 1\nt = half(-1) + 1\nprint t\n"
                                    "print half(4)\np 0\nprint half(4) + half(-1)\n"
                                    "for i = 1, 2 print half(2 - i)\n");
    EXPECT_EQ(
        lines,
        (Lines{"nores: the function gave no result", "half: the function gave no result", "1", "2",
               "nores: the function gave no result", "p goes on",
               "half: the function gave no result", "0.5", "half: the function gave no result"}));
}

// The expansion form typed with a variable of the user's own runs its
// statement and gives the variable as it stands: it neither clears the
// variable nor reports a function without a result.
TEST(UserRoutines, TheTypedExpansionFormKeepsTheUsersVariable) {
    EXPECT_EQ(afterMarker("m = 3\ny = %{ print 1 }% m\nprint y\nprint m\nx = %{ m = 4 }% m\nprint x\n"),
              (Lines{"1", "3", "3", "4"}));
}

// A message about a routine's own variable names it as the user wrote it.
TEST(UserRoutines, MessagesNameVariablesAsWritten) {
    const Lines lines = afterMarker("procedure p, s {\n  s[0] = \"x\"\n}\n"
                                    "p [\"a\", \"b\"]\n");
    ASSERT_FALSE(lines.empty());
    for (const std::string &line : lines) EXPECT_FALSE(showsScopedName(line)) << line;
    EXPECT_NE(lines[0].find("variable s"), std::string::npos) << lines[0];
}

// A user routine takes no options: a "/name" after a comma is warned of as
// for a built-in without options and dropped, where the call is read (a
// call in a routine's body when that routine is called); the call runs with
// its other arguments. A slash inside an expression or a literal is no
// option.
TEST(UserRoutines, OptionsOfUserRoutinesAreWarnedOfAndDropped) {
    const Lines lines =
        afterMarker("procedure opt, k {\n  print k\n}\n"
                    "function two, a, b {\n  two = a + b\n}\n"
                    "procedure outer, x {\n  print \"outer\"\n  opt x, /here\n}\n"
                    "opt 3, /values\nprint two(1, /y, 2)\nopt \"a, /b\", /c\nprint two(6, 4 /2)\n"
                    "outer 7\nprint \"end\"\n");
    EXPECT_EQ(lines, (Lines{"WARNING - Procedure opt does not support options [/values].", "3",
                            "WARNING - Function two does not support options [/y].", "3",
                            "WARNING - Procedure opt does not support options [/c].", "a, /b",
                            "8", "WARNING - Procedure opt does not support options [/here].",
                            "outer", "7", "end"}));
}

// A call of a function that does not exist fails its statement, as a
// dropped call does: its arguments are not read as a list of their own
// (print would print them) and the next statement runs.
TEST(UserRoutines, AnUnknownFunctionFailsItsStatement) {
    const Lines lines = afterMarker("a = [1, 2, 3]\nx = 7\nprint percentile(a, 0.5)\n"
                                    "print total(a), nosuch(a), 3\nx = nosuch(3) + 1\nprint x\n"
                                    "print \"next\"\n");
    EXPECT_EQ(lines, (Lines{"percentile: Unknown function", "nosuch: Unknown function",
                            "nosuch: Unknown function", "7", "next"}));
}

// A routine with an empty body runs and the session goes on: the lines
// after the call run as before.
TEST(UserRoutines, AnEmptyRoutineLeavesTheSessionAsItWas) {
    const Lines lines = afterMarker("procedure empty {\n}\nfunction nothing, a {\n}\nempty\n"
                                    "print 1\ny = nothing(2)\nprint 2\n{}\nif (1) {} else print 3\n"
                                    "print 4\n");
    EXPECT_EQ(lines, (Lines{"1", "nothing: the function gave no result", "2", "4"}));
}
