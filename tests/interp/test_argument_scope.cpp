// The names in the arguments of a user call mean the caller's variables:
// a call made inside a user function or procedure reads that routine's
// locals in every part of its argument expressions (subscripts, operands,
// nested calls), the predefined variables stay global, and by-reference
// arguments still get the parameter's final value back. Each statement is
// run at the console and inside routines two and three user calls deep,
// with and without global variables of the same names; every run must
// print what the console statement prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "builtinRegistry.h"
#include "console_runner.h"
#include "console_sink.h"
#include "definitionStore.h"
#include "interp_fixture.h"
#include "interpreterMain.h"
#include "userFunctions.h"
#include "variables.h"

namespace {

using Lines = std::vector<std::string>;

const char *const environment = "env -u DAVAVE HOME=/nonexistent-home";

// The console lines after the marker "--start--", without the lines that
// announce stored definitions.
Lines afterMarker(const std::string &script) {
    const ConsoleRun run = runConsole("print \"--start--\"\n" + script, environment);
    bool seen;
    Lines out;
    for (const std::string &line : linesAfterStart(run, &seen))
        if (line.rfind("Stored ", 0) != 0) out.push_back(line);
    EXPECT_TRUE(seen) << run.output;
    return out;
}

// The helpers every case calls, defined before the cases run.
const char *const helpers = "function g, x { g = x + 1; }\n"
                            "function id, v { id = v; }\n"
                            "function inc, v { v = v + 1; inc = v * 100; }\n"
                            "procedure show, v, w { print v; print w; }\n"
                            "procedure bump, v { v = v + 10; }\n";

// The values the statement's own level gives its names, and different ones
// for the level around it and for the globals: an argument read in the
// wrong scope prints something else or fails.
const char *const ownValues = "k = 2; a = [[1,2,3],[4,5,6],[7,8,9]];";
const char *const outerValues = "k = 1; a = [[10,20,30],[40,50,60],[70,80,90]];";
const char *const globalValues = "k = 100\na = [[5,6],[7,8]]\n";

// The statements; each calls user routines with one argument expression.
const std::vector<std::string> statements = {
    "print id(a[k])",
    "print id(a[k:k+1])",
    "print id(a[*, k])",
    "print id(a[k, *])",
    "print id(2*k)",
    "print id(1+k)",
    "print id(k+1)",
    "print id(k+k)",
    "print id(-k)",
    "print id(k)",
    "print id(g(k))",
    "print id(a[g(k)])",
    "print id(g(a[k]))",
    "print id(g(g(k)) * k)",
    "print id(\"k\")",
    "print id(pi)",
    "print id(2*pi)",
    "print id(k) + id(2*k)",
    "show a[k], 10",
    "show 2*k, k",
    "show a[g(k)], \"k\"",
    "bump k; print k",
    "bump a; print a[k]",
    "print inc(k); print k",
    "print inc(k+0); print k",
};

// The script that runs every statement in every context. Routines first
// (with the globals of globalsFirst, if any), the console last.
std::string scopeScript(const std::string &globalsFirst) {
    std::string script = helpers + globalsFirst;
    for (size_t i = 0; i < statements.size(); ++i) {
        const std::string n = std::to_string(i);
        const std::string &s = statements[i];
        script += "procedure p2, d { " + std::string(ownValues) + " " + s + "; }\n";
        script += "procedure p3, d { " + std::string(outerValues) + " p2 0; print k; }\n";
        script += "function f2, d { " + std::string(ownValues) + " " + s + "; f2 = k; }\n";
        script += "function f3, d { " + std::string(outerValues) + " f3 = f2(0); print k; }\n";
        script += "print \"== " + n + " procedure\"\np2 0\n";
        script += "print \"== " + n + " procedure in procedure\"\np3 0\n";
        script += "print \"== " + n + " function\"\nz = f2(0)\n";
        script += "print \"== " + n + " function in function\"\nz = f3(0)\n";
        script += "print \"== " + n + " globals after\"\nprint k\n";
    }
    for (size_t i = 0; i < statements.size(); ++i) {
        script += "print \"== " + std::to_string(i) + " console\"\n";
        script += std::string(ownValues) + "\n" + statements[i] + "\n";
    }
    return script;
}

} // namespace

// The example of a user who met the fault: every call in the procedure
// reads the procedure's own k, with a global k and without one.
TEST(ArgumentScope, CallsInAProcedureReadItsLocals) {
    const std::string definitions = "function sq, x {\n"
                                    "  sq = x * x\n"
                                    "}\n"
                                    "procedure p1, a {\n"
                                    "  k = 3\n"
                                    "  print sq(a[k])\n"
                                    "  print sq(2*k)\n"
                                    "  print sq(k+1)\n"
                                    "  print sq(1+k)\n"
                                    "}\n";
    for (const std::string global : {"", "k = 100\n"}) {
        Lines out = afterMarker(definitions + global + "p1 [2.0, 3.0, 4.0]\n");
        // A real is printed right-aligned, an integer is not.
        for (std::string &line : out) line.erase(0, line.find_first_not_of(' '));
        EXPECT_EQ(out, (Lines{"16", "36", "16", "16"})) << global;
    }
}

TEST(ArgumentScope, EveryContextPrintsWhatTheConsolePrints) {
    const std::map<std::string, Lines> plain = sectionsOf(afterMarker(scopeScript("")));
    const std::map<std::string, Lines> shadowed = sectionsOf(afterMarker(scopeScript(globalValues)));
    for (size_t i = 0; i < statements.size(); ++i) {
        const std::string n = std::to_string(i);
        const std::string &s = statements[i];
        ASSERT_TRUE(plain.count(n + " console")) << s;
        const Lines &console = plain.at(n + " console");
        ASSERT_FALSE(console.empty()) << s;
        // A function returns its k, and the outer level prints its own k.
        Lines inFunction3 = console;
        inFunction3.push_back("1");
        Lines inProcedure3 = inFunction3;
        for (const auto *run : {&plain, &shadowed}) {
            const char *which = run == &plain ? " (no globals)" : " (globals k, a)";
            EXPECT_EQ(run->at(n + " procedure"), console) << s << which;
            EXPECT_EQ(run->at(n + " procedure in procedure"), inProcedure3) << s << which;
            EXPECT_EQ(run->at(n + " function"), console) << s << which;
            EXPECT_EQ(run->at(n + " function in function"), inFunction3) << s << which;
        }
        // The routines leave the globals alone.
        EXPECT_EQ(plain.at(n + " globals after"),
                  (Lines{"k: no such variable; assuming filename.",
                         "Could not open file for reading: k (no such file)"}))
            << s;
        EXPECT_EQ(shadowed.at(n + " globals after"), Lines{"100"}) << s;
    }
    // What the console itself prints for a few of them: a line each must
    // show (blanks around it aside; a real is printed right-aligned).
    const std::map<std::string, Lines> expected = {
        {"print id(a[k])", {"2"}},
        {"print id(a[*, k])", {"total   value     :              15"}},
        {"print id(a[k, *])", {"total   value     :              15"}},
        {"print id(2*k)", {"4"}},
        {"print id(-k)", {"-2"}},
        {"print id(a[g(k)])", {"3"}},
        {"print id(g(a[k]))", {"3"}},
        {"print id(\"k\")", {"k"}},
        {"show a[g(k)], \"k\"", {"3", "k"}},
        {"bump k; print k", {"12"}},
        {"print inc(k); print k", {"300", "3"}},
        {"print inc(k+0); print k", {"300", "2"}},
    };
    for (size_t i = 0; i < statements.size(); ++i) {
        const auto it = expected.find(statements[i]);
        if (it == expected.end()) continue;
        Lines shown;
        for (std::string line : plain.at(std::to_string(i) + " console")) {
            line.erase(0, line.find_first_not_of(' '));
            line.erase(line.find_last_not_of(' ') + 1);
            shown.push_back(line);
        }
        for (const std::string &line : it->second)
            EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end())
                << statements[i] << ": " << line;
    }
}

// The predefined variables are the globals inside routines and in their
// arguments, and no generated name outlives the statement.
class ArgumentScopeState : public InterpState {
protected:
    static void SetUpTestSuite() {
        registerFunctions();
        registerProcedures();
    }
    void SetUp() override {
        InterpState::SetUp();
        definitionStore = userDefinitionStore();
        abandonDefinition();
        expansionCounter = 0;
    }
    void TearDown() override {
        definitionStore = userDefinitionStore();
        InterpState::TearDown();
    }
    CapturedConsole console;
};

TEST_F(ArgumentScopeState, PredefinedVariablesStayGlobal) {
    const char *davave = getenv("DAVAVE");
    const std::string saved = davave ? davave : "";
    setenv("DAVAVE", "/nonexistent-davave-dir", 1); // no startup.davave
    for (const char *line :
         {"function twice, x { twice = 2 * x; }", "procedure setpi, v { pi = v; }",
          "procedure outer, d { k = 4; setpi twice(pi + k); r = pi; q = twice(pi); }", "pi = 1",
          "outer 0", "exit"})
        appendCommand(QString::fromUtf8(line));
    EXPECT_EQ(interpreterMain(), 0);
    if (davave)
        setenv("DAVAVE", saved.c_str(), 1);
    else
        unsetenv("DAVAVE");

    // pi + k read the global pi and outer's k: pi = 2 * (1 + 4).
    const int32_t pi = lookupVariable("pi");
    ASSERT_GE(pi, 0);
    ASSERT_LT(pi, globalVariableCount);
    EXPECT_EQ(peekVariableRow(pi).type, typeCon);
    EXPECT_EQ(peekVariableRow(pi).lvalue, 10);
    for (int32_t i = 0; i < variableSlotCount(); ++i) {
        const txString &name = variableName(i);
        EXPECT_TRUE(name.empty() || name.back() != '_') << name;
        EXPECT_NE(name, "k");
        EXPECT_NE(name, "r");
        EXPECT_NE(name, "q");
    }
}
