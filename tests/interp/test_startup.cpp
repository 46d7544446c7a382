// Interpreter start, the input lines with their flags, normalization, and
// interrupts.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "console_process.h"
#include "console_runner.h"
#include "console_sink.h"
#include "davave_thread.h"
#include "interpreterMain.h"
#include "temporaries.h"
#include "txString.h"
#include "variables.h"

namespace {

// Binary mode keeps "\r\n" and a missing last newline as written. The caller removes the file; the
// process id keeps parallel runs apart.
std::string tempScript(const char *stem, const std::string &text) {
    const std::string path = zz::testPath("zzstart_") + stem + "_" + std::to_string(getpid());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A new empty directory, removed with its files at the end.
class TempDirectory {
public:
    TempDirectory() {
        std::string patternText = zz::testPath("zzstartdirXXXXXX");
        // mkdtemp replaces the X characters in place, so it needs a writable buffer and not the
        // string's constant text.
        char *pattern = &patternText[0];
        if (mkdtemp(pattern)) path_ = pattern;
    }
    // rmdir removes just an empty directory, so the files go first. Files not made through write()
    // are unknown here and would keep the directory in place.
    ~TempDirectory() {
        for (const std::string &file : files_) std::remove(file.c_str());
        if (!path_.empty()) rmdir(path_.c_str());
    }
    const std::string &path() const { return path_; }
    // The name is recorded for the destructor as soon as the file has been written.
    void write(const std::string &name, const std::string &text) {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << text;
        files_.push_back(file);
    }

private:
    // Stays empty when the directory could not be created; the destructor then leaves rmdir out,
    // and tests can check for it.
    std::string path_;
    std::vector<std::string> files_;
};

// Sets (or, with null, unsets) an environment variable for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const char *value) : name_(name) {
        // The old value is copied into a string at once, because the pointer from getenv may no
        // longer hold it after setenv or unsetenv.
        const char *old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::string old_;
    // Tells a variable that was unset from one that was set to an empty string; old_ is empty in
    // both cases, but they are restored differently.
    bool had_ = false;
};

// The console lines after the 14 start-up lines, empty ones ignored.
std::vector<std::string> afterStartup(const ConsoleRun &run) {
    std::vector<std::string> lines;
    // With 14 lines or fewer the loop does not run and the result is empty, so a failed start
    // shows up as missing output.
    for (size_t i = 14; i < run.lines.size(); ++i)
        if (!run.lines[i].empty()) lines.push_back(run.lines[i]);
    return lines;
}

} // namespace

TEST(Startup, FourteenLinesThenTheInput) {
    // DAVAVE is unset and HOME does not exist, so no startup script can add lines to the output.
    const ConsoleRun run = runConsole("", "env -u DAVAVE HOME=/nonexistent-home");
    EXPECT_EQ(run.status, 0);
    // Must hold before the fixed indexes below are used. They count from 0, so lines[13] is the
    // last start-up line.
    ASSERT_EQ(run.lines.size(), 14u) << run.output;
    EXPECT_NE(run.lines[4].find("3.2 RC1"), std::string::npos);
    EXPECT_EQ(run.lines[5], "Rev. 1118 ");
    EXPECT_EQ(run.lines[8], " ");
    EXPECT_EQ(run.lines[9], "For basic information, type \"help\" at the DAVAVE> prompt.");
    EXPECT_EQ(run.lines[11], "230 functions registered.");
    EXPECT_EQ(run.lines[12], "99 procedures registered.");
    EXPECT_EQ(run.lines[13], "126 pgplot procedures registered.");

    // The input's output follows at once: the start-up statement printed
    // nothing and echoed nothing.
    const ConsoleRun input =
        runConsole("print 5\nprint \"x\"\n", "env -u DAVAVE HOME=/nonexistent-home");
    EXPECT_EQ(input.status, 0);
    // Fourteen start-up lines plus two of output. The total also catches stray empty lines, which
    // afterStartup leaves out.
    EXPECT_EQ(input.lines.size(), 16u) << input.output;
    EXPECT_EQ(afterStartup(input), (std::vector<std::string>{"5", "x"})) << input.output;
}

// startup.davave runs from $DAVAVE, else from $HOME, before the input; its
// lines are not echoed.
TEST(Startup, StartupScriptRunsFirstAndUnechoed) {
    TempDirectory dir;
    ASSERT_FALSE(dir.path().empty());
    // The variable outlives the script: "print started + 1" in the input can give 2 only if the
    // script ran first and in the same session.
    dir.write("startup.davave", "print \"hi\"\nstarted = 1\n");
    const std::string d = dir.path();
    // DAVAVE works with and without a closing slash. HOME is used when DAVAVE is unset and also
    // when it is set but empty.
    const std::string environments[] = {
        "env DAVAVE=" + d + " HOME=/nonexistent-home",
        "env DAVAVE=" + d + "/ HOME=/nonexistent-home",
        "env -u DAVAVE HOME=" + d,
        "env DAVAVE= HOME=" + d,
    };
    for (const std::string &environment : environments) {
        const ConsoleRun run = runConsole("print started + 1\n", environment);
        EXPECT_EQ(run.status, 0) << environment;
        // If the script were echoed, its own text would stand before "hi".
        EXPECT_EQ(afterStartup(run), (std::vector<std::string>{"hi", "2"})) << environment << "\n"
                                                                            << run.output;
    }
    // Lines of scripts run later are echoed ("echo 1" ran after start-up).
    const ConsoleRun later =
        runConsole("@" + d + "/startup.davave\n", "env -u DAVAVE HOME=/nonexistent-home");
    // Each script line is echoed before it runs, so the print statement comes before its output,
    // and the assignment leaves just its echo.
    EXPECT_EQ(afterStartup(later), (std::vector<std::string>{"print \"hi\"", "hi", "started = 1"}))
        << later.output;
}

// Runs the interpreter inside the test process, so its variables and flags can be looked at after
// it has returned.
TEST(Startup, PredefinedVariablesAndFlags) {
    TempDirectory home; // no startup.davave
    ScopedEnvironment noDavave("DAVAVE", nullptr);
    // Declared after the directory and so destroyed before it: HOME is restored while the
    // directory still exists.
    ScopedEnvironment emptyHome("HOME", home.path().c_str());
    CapturedConsole console;
    // Queued beforehand, because interpreterMain would otherwise wait for a command after
    // start-up.
    appendCommand(QStringLiteral("exit"));
    EXPECT_EQ(interpreterMain(), 0);
    struct Row {
        const char *name;
        nodeEnum type;
        double value;
    };
    // The order matters, since the index in this table is also the row in the variable table.
    const Row rows[] = {
        {"c", typeDbl, 299792458.0},
        {"pi", typeDbl, 3.141592653589793},
        {"e", typeDbl, 2.718281828459045},
        {"naxis1", typeCon, 256},
        {"naxis2", typeCon, 256},
        {"plotdevice", typeStr, 0},
        {"method", typeCon, 0},
        {"tmpmem", typeCon, 20971520},
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(variableName(i), rows[i].name);
        const conValue &v = variableRow(i);
        EXPECT_EQ(v.type, rows[i].type) << rows[i].name;
        // The type decides which field holds the value. The string row gives 0 here, matching its
        // table entry, and its text is checked separately below.
        const double value = v.type == typeDbl ? v.dvalue : v.type == typeCon ? v.lvalue : 0.0;
        EXPECT_EQ(value, rows[i].value) << rows[i].name;
    }
    ASSERT_EQ(variableRow(5).type, typeStr);
    EXPECT_EQ(*variableRow(5).svalue, "/WINDOWS");
    // No variables beyond the eight in the table may be left, for example by the start-up
    // statement.
    EXPECT_EQ(globalVariableCount, 8);
    EXPECT_NE(randomGenerator, nullptr);
    // The start-up statement and "echo 1" ran; neither printed anything.
    EXPECT_EQ(echoOffFlag.load(), 0);
    EXPECT_EQ(console.texts().size(), 14) << console.texts().join("\n").toStdString();
    // The locals of the start-up statement are gone.
    EXPECT_EQ(lookupVariable("startup_"), -1);
    EXPECT_TRUE(pendingLines.empty());
}

// A semicolon is added at the end, or before a final run of closing braces, unless one is there
// already: "f(x) }}" becomes "f(x) ;}}". A line that ends in "{" stays open. Braces inside quotes
// do not count, the other kind of quote inside a literal does not end it, and neither does an
// escaped quote.
TEST(Startup, NormalizeStatement) {
    const std::pair<const char *, const char *> cases[] = {
        {"a = 1", "a = 1;"},
        {"x = 1 \t", "x = 1;"},
        {"if (a) { b = 1 }", "if (a) { b = 1 ;}"},
        {"{ a = 1; }", "{ a = 1; }"},
        {"while (i < 3) {", "while (i < 3) {"},
        {"f(x) }}", "f(x) ;}}"},
        {"s = \"}\"", "s = \"}\";"},
        {"@scr.dav", "run \"scr.dav\";"},
        {"{ s = \"don't\" }", "{ s = \"don't\" ;}"},
        {"{ s = 'a\"b' }", "{ s = 'a\"b' ;}"},
        {"{ s = \"a\\\"}\" }", "{ s = \"a\\\"}\" ;}"},
        {"}", "}"},
        {"", ";"},
        {"a\nb", "a b;"},
        {"x;", "x;"},
        {"{ }", "{ ;}"},
    };
    for (const auto &c : cases) EXPECT_EQ(normalizeStatement(c.first), c.second) << c.first;
}

// Works below the scanner, on readInputLine itself, so the lines are compared after normalization
// but before any tokens are made.
class InputLineTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // The command queue is not emptied here. A test has to take all the lines it queues, or they
    // would reach the next one.
    static void reset() {
        discardCurrentInputLine();
        closeAllScripts();
        pendingLines.clear();
        breakFlag = 0;
        operationInterruptFlag = 0;
        statementFailedFlag = 0;
        echoOffFlag = 1;
        interruptSeenFlag = 0;
    }
    // One whole line as the scanner receives it, however many pieces.
    static std::string nextLine(int pieceSize = 8192) {
        std::string line;
        std::vector<char> buffer(static_cast<size_t>(pieceSize) + 1);
        while (line.empty() || line.back() != '\n') {
            // Returns the number of bytes delivered, which may be part of a line, or 0 at the end
            // of the input.
            const int n = readInputLine(buffer.data(), pieceSize);
            EXPECT_GT(n, 0);
            // The expectation above does not stop the loop, and a closed queue returns 0 each
            // time, so without this the loop would never end.
            if (n <= 0) break;
            line.append(buffer.data(), static_cast<size_t>(n));
        }
        return line;
    }
    CapturedConsole console;
};

// Pending lines come before queued ones. A backslash at the end joins the next line with a blank
// in its place: "a = 1 " and "+ 2" give two blanks before the plus. The percent signs must come
// through as plain text.
TEST_F(InputLineTest, PendingLinesJoinAndEcho) {
    pendingLines.append("a = 1 \\");
    pendingLines.append("+ 2");
    pendingLines.append("print \"%d\"");
    appendCommand(QStringLiteral("queued %s"));
    EXPECT_EQ(nextLine(), "a = 1  + 2;\n");
    // Switched on after the joined line has been read, so that one is missing from the echoed
    // texts below.
    echoOffFlag = 0;
    EXPECT_EQ(nextLine(), "print \"%d\";\n");
    EXPECT_EQ(nextLine(), "queued %s;\n");
    // Pending lines are echoed literally; queued lines never.
    EXPECT_EQ(console.texts(), QStringList{"print \"%d\""});
}

// The line has 20008 characters with its semicolon and newline, so pieces of 100 need more than
// two hundred reads. The semicolon must appear at the end of the line and not after a piece.
TEST_F(InputLineTest, LongLinesArriveWhole) {
    const std::string line = "s = \"" + std::string(20000, 'z') + "\"";
    appendCommand(QString::fromStdString(line));
    EXPECT_EQ(nextLine(100), line + ";\n");
}

// The carriage return is dropped together with the newline. The end of the script is delivered as
// the word EOF, without a semicolon.
TEST_F(InputLineTest, ScriptLinesThenEOF) {
    const std::string path = tempScript("lines", "a=1\r\nb=2\nc=3");
    ASSERT_TRUE(openScript(path.c_str()));
    echoOffFlag = 0;
    EXPECT_EQ(nextLine(), "a=1;\n");
    EXPECT_EQ(nextLine(), "b=2;\n");
    EXPECT_EQ(nextLine(), "c=3;\n");
    EXPECT_EQ(nextLine(), "EOF\n");
    // The last line has no newline and is not echoed.
    EXPECT_EQ(console.texts(), (QStringList{"a=1", "b=2"}));
    std::remove(path.c_str());
}

TEST_F(InputLineTest, FailedStatementAndBreakCloseScripts) {
    struct Case {
        int failed, brk;
        bool scriptOpen;
        QStringList messages;
        // True only when neither flag is set. Either flag drops the pending line and closes the
        // script; with both set, the message for the failed statement is the one given.
        bool pendingKept;
    };
    const Case cases[] = {
        {1, 0, true, {"parse error executing script."}, false},
        {1, 0, false, {}, false},
        {0, 1, true, {"script aborted."}, false},
        {0, 1, false, {}, false},
        {1, 1, true, {"parse error executing script."}, false},
        {0, 0, true, {}, true},
    };
    const std::string path = tempScript("flags", "fromscript\n");
    for (const Case &c : cases) {
        reset();
        console.clear();
        if (c.scriptOpen) {
            ASSERT_TRUE(openScript(path.c_str()));
        }
        pendingLines.append("pending");
        statementFailedFlag = c.failed;
        breakFlag = c.brk;
        // Queued just where the pending line will be dropped. In the other case it would stay in
        // the queue and reach a later test.
        if (!c.pendingKept) appendCommand(QStringLiteral("queued"));
        EXPECT_EQ(nextLine(), c.pendingKept ? "pending;\n" : "queued;\n");
        EXPECT_EQ(console.texts(), c.messages);
        // The pending line is taken before the script's, so the script is still open when no flag
        // was set.
        EXPECT_EQ(scriptDepth(), c.pendingKept ? 1 : 0);
        EXPECT_EQ(breakFlag.load(), 0);
    }
    std::remove(path.c_str());
}

// A closed queue ends the input once every line is taken; pending lines and
// scripts still come first.
TEST_F(InputLineTest, ClosedQueueEndsTheInput) {
    appendCommand(QStringLiteral("last"));
    // Closing refuses further waiting but keeps what is already queued, so "last" can still be
    // read.
    closeCommandQueue();
    pendingLines.append("pending");
    EXPECT_EQ(nextLine(), "pending;\n");
    EXPECT_EQ(nextLine(), "last;\n");
    char buffer[16];
    // Read twice to show that the end of the input is lasting and not reported just once.
    EXPECT_EQ(readInputLine(buffer, sizeof buffer), 0);
    EXPECT_EQ(readInputLine(buffer, sizeof buffer), 0);
    const std::string path = tempScript("closed", "from script\n");
    ASSERT_TRUE(openScript(path.c_str()));
    EXPECT_EQ(nextLine(), "from script;\n");
    EXPECT_EQ(nextLine(), "EOF\n");
    closeAllScripts();
    // With no script and a closed queue this must return an empty line at once and not wait for
    // typing.
    EXPECT_EQ(readUserInputLine(), "");
    // reset() does not reopen the queue, so a later test in the same process would find its input
    // ended.
    reopenCommandQueue();
    appendCommand(QStringLiteral("again"));
    EXPECT_EQ(nextLine(), "again;\n");
    std::remove(path.c_str());
}

// The line comes back as typed, without the semicolon that readInputLine adds. At the end of a
// script the result is empty and not the word EOF; the queue is used once the scripts are closed.
TEST_F(InputLineTest, ReadUserInputLine) {
    const std::string path = tempScript("read", "first line\n");
    ASSERT_TRUE(openScript(path.c_str()));
    EXPECT_EQ(readUserInputLine(), "first line");
    EXPECT_EQ(readUserInputLine(), "");
    closeAllScripts();
    appendCommand(QStringLiteral("typed"));
    EXPECT_EQ(readUserInputLine(), "typed");
    std::remove(path.c_str());
}

// Opening the same file again takes a new level each time. A refused open must leave the depth as
// it was, and closing gives back one level.
TEST_F(InputLineTest, ScriptDepthIsBounded) {
    const std::string path = tempScript("depth", "");
    for (int i = 0; i < maxScriptDepth; ++i) ASSERT_TRUE(openScript(path.c_str()));
    EXPECT_FALSE(openScript(path.c_str()));
    EXPECT_FALSE(openScript("/nonexistent/script.dav"));
    EXPECT_EQ(scriptDepth(), maxScriptDepth);
    closeCurrentScript();
    EXPECT_EQ(scriptDepth(), maxScriptDepth - 1);
    std::remove(path.c_str());
}

TEST_F(InputLineTest, SignalOnlySetsFlags) {
    // Has to come before raise: the default action of SIGINT would end the test process.
    installInterruptHandler();
    ASSERT_EQ(raise(SIGINT), 0);
    // raise returns after the handler has run in this thread, so the flags can be checked straight
    // away.
    EXPECT_EQ(breakFlag.load(), 1);
    EXPECT_EQ(operationInterruptFlag.load(), 1);
    EXPECT_TRUE(console.texts().isEmpty());
    // Reported once, when the next line is read; the break flag is cleared.
    appendCommand(QStringLiteral("x"));
    EXPECT_EQ(nextLine(), "x;\n");
    EXPECT_EQ(console.texts(), QStringList{"Interrupt encountered."});
    EXPECT_EQ(breakFlag.load(), 0);
    // The read above has already reported the interrupt, so nothing is left to report.
    EXPECT_FALSE(reportInterrupt());
}

// The exit queued after the input is swallowed by an open body or comment;
// the closed queue still ends the interpreter, and the unfinished text goes.
TEST(Startup, InputEndingInsideABodyOrCommentEndsTheInterpreter) {
    TempDirectory home;
    ScopedEnvironment noDavave("DAVAVE", nullptr);
    ScopedEnvironment emptyHome("HOME", home.path().c_str());
    CapturedConsole console;
    // One text leaves a function body open and the other a comment, so both the assignment and the
    // exit that follow become part of it.
    const char *const unfinished[] = {"function f, x {", "/* x = 1"};
    for (const char *text : unfinished) {
        appendCommand(QString::fromUtf8(text));
        appendCommand(QStringLiteral("x = 1"));
        appendCommand(QStringLiteral("exit"));
        // With the exit word swallowed, the closed queue is what lets interpreterMain return.
        closeCommandQueue();
        EXPECT_EQ(interpreterMain(), 0) << text;
        reopenCommandQueue();
        // Shows that the queued assignment was taken as part of the unfinished text and not run.
        EXPECT_EQ(lookupVariable("x"), -1) << text;
        // Nothing of it is left open: the next run reads its lines afresh.
        appendCommand(QStringLiteral("y = 2"));
        appendCommand(QStringLiteral("exit"));
        EXPECT_EQ(interpreterMain(), 0);
        const int32_t y = lookupVariable("y");
        ASSERT_GE(y, 0) << text;
        EXPECT_EQ(peekVariableRow(y).lvalue, 2);
    }
}

// Uses a process of its own, so that a real signal can reach an interpreter that is waiting for
// input.
TEST(Startup, IdleConsoleReportsAnInterruptAndGoesOn) {
    ConsoleProcess console;
    ASSERT_GT(console.pid(), 0);
    ASSERT_TRUE(console.waitFor("126 pgplot procedures registered."));
    // The handler is installed just after that line; once a line has run,
    // the interpreter is surely idle in the queue poll with it.
    console.send("print 1");
    ASSERT_TRUE(console.waitFor("1"));
    ASSERT_EQ(kill(console.pid(), SIGINT), 0);
    EXPECT_TRUE(console.waitFor("Interrupt encountered."));
    console.send("debug");
    // The output of debug shows that the interpreter still takes commands after the interrupt.
    EXPECT_TRUE(console.waitFor("Number of txComplex:"));
    EXPECT_EQ(console.exitStatus(), 0);
}
