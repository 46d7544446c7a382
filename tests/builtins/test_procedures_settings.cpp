// The environment, the current directory, the shell, scripts and the global
// switches of the language.
#include "test_procedures_harness.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "txOutput.h"

namespace {

// Calls the console's system and language procedures by name through call() and checks their
// result, their printed lines or the global state they change. That state (working directory,
// pendingLines, indexBase and the debug, break and echo flags) belongs to the process and outlives
// a test. SetUp therefore saves the directory and empties the queue, and TearDown puts everything
// back before the base class cleans up. The file helpers move exact bytes to and from disk for the
// dir, exec and run tests.
class Settings : public ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        char buffer[PATH_MAX];
        // A fatal failure here also skips the test body, so no test moves away from a directory
        // that could not be recorded.
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        startDirectory_ = buffer;
        pendingLines.clear();
    }
    void TearDown() override {
        ASSERT_EQ(chdir(startDirectory_.c_str()), 0);
        pendingLines.clear();
        indexBase = 1;
        debugFlag = 0;
        // The break test leaves its request set, and it would otherwise still be pending in the
        // next test.
        breakFlag.store(0);
        echoOffFlag.store(0);
        ProcedureTest::TearDown();
    }
    static void writeFile(const std::string &path, const std::string &text) {
        // Binary mode keeps CR LF as written, and the stream closes on return, so the file is
        // complete when the caller goes on.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    static std::string readFile(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        // A file that cannot be opened yields an empty string, which then fails the caller's
        // comparison.
        s << in.rdbuf();
        return s.str();
    }
    std::string startDirectory_;
};

TEST_F(Settings, CdChangesTheDirectoryAndPwdPrintsIt) {
    const std::string dir = acceptanceDirectory();
    CapturedConsole console;
    EXPECT_TRUE(call("cd", {stringNode(dir.c_str())}));
    EXPECT_TRUE(call("pwd", {}));
    EXPECT_FALSE(call("cd", {stringNode("/nonexistent")}));
    // The second pwd shows that the refused cd left the directory unchanged.
    EXPECT_TRUE(call("pwd", {}));
    EXPECT_EQ(consoleLines(console),
              QStringList({dir.c_str(), "/nonexistent: no such directory", dir.c_str()}));
}

TEST_F(Settings, DirListsMatchingNamesSortedByName) {
    const std::string dir = acceptanceDirectory() + "/dirlist";
    // The result is not checked: if the directory already exists, mkdir fails and the files are
    // simply rewritten.
    mkdir(dir.c_str(), 0755);
    // Created out of order, so a sorted listing cannot come from the order of creation.
    for (const char *name : {"c.fits", "a.fits", "notes.txt", "b.fits"})
        writeFile(dir + "/" + name, "x");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    CapturedConsole console;
    EXPECT_TRUE(call("dir", {stringNode("*.fits")}));
    EXPECT_EQ(consoleLines(console), QStringList({"a.fits", "b.fits", "c.fits"}));
    console.clear();
    EXPECT_TRUE(call("dir", {}));
    EXPECT_EQ(consoleLines(console), QStringList({"a.fits", "b.fits", "c.fits", "notes.txt"}));
}

TEST_F(Settings, SetenvReachesTheShellOfExec) {
    const std::string out = acceptanceDirectory() + "/env.txt";
    // Removes an earlier result, so the text read below can only come from this exec.
    std::remove(out.c_str());
    EXPECT_TRUE(call("setenv", {stringNode("ZZ_T"), stringNode("abc")}));
    ASSERT_NE(getenv("ZZ_T"), nullptr);
    EXPECT_STREQ(getenv("ZZ_T"), "abc");
    // The shell expands $ZZ_T, so the value must reach the child process; the file is read right
    // after the call, so exec has to wait for it.
    EXPECT_TRUE(call("exec", {stringNode(("echo $ZZ_T > " + out).c_str())}));
    EXPECT_EQ(readFile(out), "abc\n");
    // Sleeping for no time or a negative time returns at once.
    EXPECT_TRUE(call("sleep", {intNode(0)}));
    EXPECT_TRUE(call("sleep", {intNode(-3)}));
}

TEST_F(Settings, SwitchesOfTheLanguage) {
    struct switchCase {
        const char *procedure;
        int32_t argument; // -1000: none
        // A function rather than a value, so the global is read after the call and not when the
        // table is built.
        int (*read)();
        int expected;
    };
    // The rows share state and run in order: indexBase goes from 1 to 5, 0, 1 and -2, so a
    // procedure that did nothing would fail its row. echo is inverted: argument 0 sets echoOffFlag
    // to 1, and 7 clears it.
    const switchCase cases[] = {
        {"setindexbase", 5, [] { return static_cast<int>(indexBase); }, 5},
        {"cnotation", -1000, [] { return static_cast<int>(indexBase); }, 0},
        {"fortrannotation", -1000, [] { return static_cast<int>(indexBase); }, 1},
        {"setindexbase", -2, [] { return static_cast<int>(indexBase); }, -2},
        {"echo", 0, [] { return echoOffFlag.load(); }, 1},
        {"echo", 7, [] { return echoOffFlag.load(); }, 0},
        {"debug", 3, [] { return debugFlag; }, 3},
        {"debug", 0, [] { return debugFlag; }, 0},
        {"break", -1000, [] { return breakFlag.load(); }, davaveBreakRequested},
    };
    for (const switchCase &c : cases) {
        std::vector<parseNode *> args;
        if (c.argument != -1000) args.push_back(intNode(c.argument));
        EXPECT_TRUE(call(c.procedure, args)) << c.procedure;
        EXPECT_EQ(c.read(), c.expected) << c.procedure << " " << c.argument;
    }
}

TEST_F(Settings, RunPutsTheScriptsLinesInFrontOfThePendingLines) {
    const std::string script = acceptanceDirectory() + "/lines.davave";
    // CR LF line ends, an empty line, and a last line without a newline.
    writeFile(script, "x = 1\r\n\ny = 2\nprint y");
    // Queued before run, so its place at the end shows that the script went in front.
    pendingLines.append("later");
    EXPECT_TRUE(call("run", {stringNode(script.c_str())}));
    txStringList expected;
    // The CR is gone, the empty line keeps its own entry, and the unterminated last line still
    // counts.
    for (const char *line : {"x = 1", "", "y = 2", "print y", "later"}) expected.append(line);
    EXPECT_EQ(pendingLines, expected);
}

TEST_F(Settings, RunRefusesMissingFilesAndDirectories) {
    const std::string dir = acceptanceDirectory();
    pendingLines.append("later");
    CapturedConsole console;
    EXPECT_FALSE(call("run", {stringNode("/nonexistent/x.davave")}));
    EXPECT_FALSE(call("run", {stringNode(dir.c_str())}));
    EXPECT_EQ(consoleLines(console),
              QStringList({"Could not open file /nonexistent/x.davave for reading",
                           QString::fromStdString("Could not open file " + dir +
                                                  " for reading (a directory)")}));
    // Still only "later": a refused run neither adds lines nor drops waiting ones.
    EXPECT_EQ(pendingLines.count(), 1);
}

} // namespace
