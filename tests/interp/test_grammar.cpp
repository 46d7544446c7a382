// The grammar: precedence, conditions, syntax errors and their recovery,
// the stack limit, and the look-ahead of if; partly through the console
// tool, partly by running the interpreter on the test thread.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <atomic>
#include <thread>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console_runner.h"
#include "console_sink.h"
#include "davave_thread.h"
#include "evaluator.h"
#include "interp_harness.h"
#include "interpreterMain.h"
#include "variables.h"

namespace {

const char *const consoleEnv = "env -u DAVAVE HOME=/nonexistent-home";

// The console lines of a run after those of a run without input (the
// start-up lines), empty lines left out.
// Lines in `echoed` (script lines that echo prints) are left out as well.
std::vector<std::string> consoleMessages(const std::string &script,
                                         const std::vector<std::string> &echoed = {}) {
    static const size_t startupLines = runConsole("", consoleEnv).lines.size();
    const ConsoleRun run = runConsole(script, consoleEnv);
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> out;
    for (size_t i = startupLines; i < run.lines.size(); ++i) {
        const std::string &line = run.lines[i];
        if (line.empty()) continue;
        bool echo = false;
        for (const std::string &e : echoed) echo = echo || line == e;
        if (!echo) out.push_back(line);
    }
    return out;
}

// The console texts of the lines, empty ones left out.
QStringList runLines(const std::vector<std::string> &lines) {
    return interpHarness::runLines(lines, interpHarness::emptyTexts::drop);
}

int32_t integerVariable(const char *name, int32_t missing = -999) {
    const int32_t index = lookupVariable(name);
    if (index < 0 || variableRow(index).type != typeCon) return missing;
    return variableRow(index).lvalue;
}

std::string deepParentheses(int depth) {
    return "x = " + std::string(static_cast<size_t>(depth), '(') + "1" +
           std::string(static_cast<size_t>(depth), ')');
}

TEST(Grammar, PrecedenceAndGrouping) {
    struct Case {
        const char *line;
        const char *name;
        int32_t value;
    };
    const Case cases[] = {
        // The last operand of ?: extends as far as it can.
        {"a = 1 > 0 ? 0 : 1 OR 1", "a", 0},
        // AND and OR are one level, grouping from the left.
        {"b = 1 OR 1 AND 0", "b", 0},
        {"c = 0 AND 1 OR 1", "c", 1},
        // Comparisons bind tighter than AND and OR.
        {"d = 1 < 2 AND 2 < 1 OR 3 > 2", "d", 1},
        // ! applies to the nearest condition.
        {"e = !(1 < 2) OR 1 < 2", "e", 1},
        // Unary minus, nested parentheses.
        {"f = -(-(3))", "f", 3},
        // A chained assignment.
        {"g = h = 4", "h", 4},
    };
    for (const Case &c : cases) {
        runLines({c.line});
        EXPECT_EQ(integerVariable(c.name), c.value) << c.line;
    }
}

TEST(Grammar, ArithmeticPrecedence) {
    struct Case {
        const char *line;
        const char *name;
        double value;
    };
    const Case cases[] = {
        {"p = -2^2", "p", 4},       {"q = 2^3^2", "q", 64},       {"r = 2 + 3 * 4 % 5", "r", 4},
        {"s = 10 - 4 - 3", "s", 3}, {"t = 2 * 3 ^ 2", "t", 18},   {"u = 12 / 2 / 3", "u", 2},
        {"v = -3 + 5", "v", 2},     {"w = (2 + 3) * 4", "w", 20},
    };
    for (const Case &c : cases) {
        runLines({c.line});
        const int32_t index = lookupVariable(c.name);
        ASSERT_GE(index, 0) << c.line;
        const conValue &v = variableRow(index);
        const double value = v.type == typeDbl ? v.dvalue : v.type == typeCon ? v.lvalue : -999;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST(Grammar, ElseBelongsToTheNearestIf) {
    runLines({"v = 0", "if 1 > 0 if 0 > 1 v = 1; else v = 2"});
    EXPECT_EQ(integerVariable("v"), 2);
    runLines({"v = 0", "if 0 > 1 if 1 > 0 v = 1; else v = 2"});
    EXPECT_EQ(integerVariable("v"), 0);
    runLines({"v = 0", "if (1 < 0) { v = 1 } else { v = 3 }"});
    EXPECT_EQ(integerVariable("v"), 3);
}

namespace {
bool reportsSyntaxError(const QStringList &texts) {
    for (const QString &t : texts)
        if (t.startsWith("syntax error")) return true;
    return false;
}
} // namespace

TEST(Grammar, SyntaxErrorsAreSkipped) {
    QStringList texts = runLines({"a = (1", "b = 2"});
    EXPECT_TRUE(reportsSyntaxError(texts));
    EXPECT_EQ(integerVariable("b"), 2);

    texts = runLines({"if 1 < 2 < 3 j = 1", "k = 5"});
    EXPECT_TRUE(reportsSyntaxError(texts));
    EXPECT_EQ(integerVariable("j"), -999);
    EXPECT_EQ(integerVariable("k"), 5);

    // A line with a syntax error runs none of its statements: not those
    // before the error, not those of a block around it.
    texts = runLines({"{ a = (1; b = 2; c = 3 }", "d = 4"});
    EXPECT_TRUE(reportsSyntaxError(texts));
    EXPECT_EQ(integerVariable("b"), -999);
    EXPECT_EQ(integerVariable("c"), -999);
    EXPECT_EQ(integerVariable("d"), 4);
    texts = runLines({"e = 1; f = 2 +* 3; g = 3", "h = 4"});
    EXPECT_TRUE(reportsSyntaxError(texts));
    EXPECT_EQ(integerVariable("e"), -999);
    EXPECT_EQ(integerVariable("g"), -999);
    EXPECT_EQ(integerVariable("h"), 4);
}

// debug is a statement of its own: the counts print when its line runs,
// and a line where it stands wrongly prints only the syntax error.
TEST(Grammar, DebugPrintsTheObjectCounts) {
    QStringList texts = runLines({"debug"}, interpHarness::emptyTexts::drop);
    ASSERT_GE(texts.size(), 2);
    EXPECT_TRUE(texts[texts.size() - 2].startsWith("Number of txComplex:\t"));
    EXPECT_TRUE(texts.back().startsWith("Number of Fits:\t"));
    texts = runLines({"debug \"x\""}, interpHarness::emptyTexts::drop);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.back().toStdString(),
              "syntax error at '\"x\"' (column 7): `debug` takes a whole number (debug 1, debug 0) or stands alone");
    for (const QString &t : texts) EXPECT_FALSE(t.startsWith("Number of")) << t.toStdString();
}

TEST(Grammar, StackOverflowEndsOnlyTheLine) {
    const QStringList texts = runLines({deepParentheses(600), "y = 2"});
    EXPECT_TRUE(texts.contains("yacc stack overflow"));
    EXPECT_FALSE(texts.contains("syntax error"));
    EXPECT_EQ(integerVariable("y"), 2);
    // Nesting that fits is parsed as usual.
    runLines({deepParentheses(100)});
    EXPECT_EQ(integerVariable("x"), 1);
}

TEST(Grammar, RefusedRecursionDropsTheStatement) {
    const QStringList texts = runLines({"function f, x { f = f(x) }", "y = f(1)", "z = 3"});
    bool refused = false;
    for (const QString &t : texts) refused = refused || t.contains("recursive calls");
    EXPECT_TRUE(refused) << texts.join('\n').toStdString();
    EXPECT_FALSE(texts.contains("syntax error"));
    EXPECT_EQ(integerVariable("y"), -999);
    EXPECT_EQ(integerVariable("z"), 3);
}

TEST(Grammar, ConsoleMessages) {
    mkdir(zz::testPath("acc").c_str(), 0755);
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {{"a = (1", "b = 2"}, {"syntax error at end of line (column 7)"}},
        {{"if 1 < 2 < 3 j = 1"}, {"syntax error at 'j' (column 14)"}},
        {{deepParentheses(600), "y = 2"}, {"yacc stack overflow"}},
        {{"v = 7", "v = [1, \"a\"]"}, {"Wrong argument type to set an array"}},
        {{"tmpmem = 0", "tmpmem = \"a\"", "tmpmem = 3e10"},
         {"Variable tmpmem must be >= 1", "Variable tmpmem must be of integer type",
          "Variable tmpmem must be of integer type"}},
        {{"buffer1 = 5"}, {"Variable buffer1 must be of FITS type"}},
        {{"if 2.5 j = 1"}, {"Wrong argument for conditional statement"}},
        {{"for i = \"a\", 3 j = 1", "g = 1"}, {"IDL type loops must have integer arguments"}},
        {{"s2 = \"ab\"", "s2 -= \"a\""}, {"Invalid operator for strings"}},
        {{zz::inTestDir("'{tmp}/acc/w2.fits' = \"x\"")}, {"Don't know how to write this to a fits file"}},
        // An if without else runs once the next token is read: the first
        // token of the next line is scanned (with its message) before the
        // then-part runs. The unknown procedure is said once; its line
        // runs nothing, the line before is not held back by it.
        {{"if (1 > 0) v = [1, \"a\"]", "zzmarker 1"},
         {"zzmarker: Unknown procedure.", "Wrong argument type to set an array"}},
    };
    for (const Case &c : cases) {
        std::string script;
        for (const std::string &l : c.lines) script += l + "\n";
        EXPECT_EQ(consoleMessages(script), c.messages) << script;
    }
}

TEST(Grammar, ScriptFailureStopsTheScript) {
    mkdir(zz::testPath("acc").c_str(), 0755);
    FILE *f = std::fopen(zz::testPath("acc/fail.dav").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("v = [1, \"a\"]\nw = 1\n", f);
    std::fclose(f);
    EXPECT_EQ(consoleMessages(";@{tmp}/acc/fail.dav\n", {"v = [1, \"a\"]", "w = 1"}),
              (std::vector<std::string>{"Wrong argument type to set an array",
                                        "parse error executing script.",
                                        zz::inTestDir("script stopped at line 1 of {tmp}/acc/fail.dav: the "
                                                      "lines after it were not run.")}));
    EXPECT_EQ(consoleMessages("v = [1, \"a\"]\nw = 1\n"),
              (std::vector<std::string>{"Wrong argument type to set an array"}));
}

TEST(Grammar, PrintedResults) {
    EXPECT_EQ(consoleMessages("x = 5\nx /= 2\nprint x\n"), (std::vector<std::string>{"   2.5"}));
    EXPECT_EQ(consoleMessages("if (1 > 0) b = 1\nprint b\n"), (std::vector<std::string>{"1"}));
    const std::vector<std::string> block = consoleMessages("print [1, 3:6]\n");
    const auto has = [&block](const char *line) {
        for (const std::string &l : block)
            if (l == line) return true;
        return false;
    };
    EXPECT_TRUE(has("number of pixels  :               5")) << block.size();
    EXPECT_TRUE(has("total   value     :              19"));

    mkdir(zz::testPath("acc").c_str(), 0755);
    FILE *f = std::fopen(zz::testPath("acc/printfail.dav").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("print\nw = 1\n", f);
    std::fclose(f);
    const std::vector<std::string> messages =
        consoleMessages(";@{tmp}/acc/printfail.dav\nprint w\n", {"print", "w = 1"});
    // The call's complaint, then the script stops: w is never assigned, so
    // the last line takes it for a file name.
    size_t complaint = messages.size();
    for (size_t i = 0; i < messages.size() && complaint == messages.size(); ++i)
        if (messages[i].find("Too few arguments for subroutine") != std::string::npos)
            complaint = i;
    ASSERT_LT(complaint + 1, messages.size());
    EXPECT_EQ(messages[complaint + 1], "parse error executing script.");
    bool fileName = false;
    for (const std::string &m : messages)
        fileName = fileName || m == "w: no such variable; assuming filename.";
    EXPECT_TRUE(fileName);
}

TEST(Grammar, InterruptEndsAnEndlessLoop) {
    // SIGINT reaches the interpreter's handler once the loop runs; the loop
    // ends and the next line runs.
    std::atomic<bool> stop{false};
    std::thread interrupter([&stop] {
        while (!stop.load() && loopDepth.load() == 0) std::this_thread::yield();
        if (!stop.load()) kill(getpid(), SIGINT);
    });
    const QStringList texts = runLines({"k = 0", "while (k >= 0) k++", "after = 1"});
    stop = true;
    interrupter.join();
    EXPECT_TRUE(texts.contains("Interrupt encountered.")) << texts.join('\n').toStdString();
    EXPECT_EQ(integerVariable("after"), 1);
    EXPECT_GT(integerVariable("k"), 0);
    EXPECT_EQ(loopDepth.load(), 0);
}

} // namespace
