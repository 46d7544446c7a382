#include <gtest/gtest.h>
#include "test_dir.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console_runner.h"
#include "test_paths.h"

namespace {

// No startup.davave anywhere. The generous time limit only turns a hang into
// a failure (status 124); it measures nothing.
const std::string environment = "timeout 120 env -u DAVAVE HOME=/nonexistent-home";
// Banner and registration counts: printed before the first input line is read.
constexpr size_t startupLines = 14;

std::vector<std::string> afterStartup(const ConsoleRun &run) {
    if (run.lines.size() < startupLines) return {};
    return {run.lines.begin() + startupLines, run.lines.end()};
}

using Lines = std::vector<std::string>;

} // namespace

TEST(ConsoleTool, EmptyInputPrintsTheStartupAndExits) {
    ConsoleRun run = runConsole("", environment);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), startupLines) << run.output;
    EXPECT_EQ(run.lines[13], "126 pgplot procedures registered.");
}

TEST(ConsoleTool, RunsEachLineUntilExit) {
    ConsoleRun run = runConsole("print \"%d %s\"\nx == 1\nexit\nprint 2\n", environment);
    EXPECT_EQ(run.status, 0);
    // Text from the user is never used as a format; a comparison is no
    // statement; nothing runs after exit.
    EXPECT_EQ(afterStartup(run),
              (Lines{"%d %s", "x: no such variable; assuming filename.", "syntax error at '==' (column 3)"}))
        << run.output;
}

TEST(ConsoleTool, ReadsAScriptFileArgument) {
    std::string pathText = zz::testPath("zzscriptXXXXXX");
    char *path = &pathText[0];
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "a = 1\r\nprint a + 1\nprint \"last line without newline\"";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    FILE *p = popen(
        (environment + " " + ZZ_BINARY_DIR + "/bin/davave-console " + path + " </dev/null").c_str(),
        "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) output.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    unlink(path);
    const std::string tail = "126 pgplot procedures registered.\n";
    const size_t at = output.find(tail);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.substr(at + tail.size()), "2\nlast line without newline\n");
}

TEST(ConsoleTool, ShellOutputStaysInPlace) {
    ConsoleRun run = runConsole("print 1\n!echo hi\nprint 2\n$\n", environment);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(afterStartup(run), (Lines{"1", "hi", "2", "$: Unknown character"}));
}

TEST(ConsoleTool, EOFWordEndsLikeExit) {
    ConsoleRun run = runConsole("print 1\nEOF\nprint 2\n", environment);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(afterStartup(run), Lines{"1"}) << run.output;
}

TEST(ConsoleTool, GermanLocaleChangesNothing) {
    const std::string script = "x = 2.5\nprint x\nprint x * 2 + 0.25\ndebug\n";
    ConsoleRun c = runConsole(script, environment);
    ConsoleRun de = runConsole(script, environment + " LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8");
    EXPECT_EQ(de.status, 0);
    EXPECT_EQ(de.lines, c.lines);
    const Lines lines = afterStartup(de);
    ASSERT_EQ(lines.size(), 4u) << de.output;
    EXPECT_EQ(lines[0], "   2.5");
    EXPECT_EQ(lines[1], "  5.25");
}

// The "exit" that the tool queues after the input is taken into an open
// definition body or comment; the tool still ends when its input ends, and
// the unfinished text is dropped.
TEST(ConsoleTool, EndsWhenTheInputEndsInsideABodyOrComment) {
    struct Case {
        const char *script;
        Lines expected;
    };
    const Case cases[] = {
        {"function f, x {\n",
         {"Unterminated definition of function f: '{' left open at the end of the input"}},
        {"print 1\nfunction f, x { f = x\nprint 2\n",
         {"1", "Unterminated definition of function f: '{' left open at the end of the input"}},
        {"procedure p, v {\n v = 1;\n",
         {"Unterminated definition of procedure p: '{' left open at the end of the input"}},
        {"print 1\n/*\nprint 2\n",
         {"1", "Unterminated comment: '/*' left open at the end of the input"}},
        {"print 1\n/* a */ print 3\n/* b\n",
         {"1", "3", "Unterminated comment: '/*' left open at the end of the input"}},
        {"print 1\n{\nprint 2\n",
         {"1", "Unterminated block: '{' left open at the end of the input"}},
    };
    for (const Case &c : cases) {
        const ConsoleRun run = runConsole(c.script, environment);
        EXPECT_EQ(run.status, 0) << c.script;
        EXPECT_EQ(afterStartup(run), c.expected) << c.script << run.output;
    }
}

TEST(ConsoleTool, HelpSaysWhereThePagesGoOrGivesTheirAddress) {
    // A home of its own whose settings name the documentation location.
    const std::string home = zz::newTestDir("home");
    const std::string docs = home + "/docs";
    ASSERT_EQ(system(("mkdir -p " + home + "/.config/Zizuziv " + docs).c_str()), 0);
    {
        std::ofstream conf(home + "/.config/Zizuziv/zizuziv.conf");
        conf << "[gui]\nhelppath=" << docs << "\n";
    }
    const std::string env = "timeout 120 env -u DAVAVE HOME=" + home + " XDG_CONFIG_HOME=" + home +
                            "/.config";
    const std::string intro = "no help pages installed: they go into " + docs +
                              "/ (Documentation location of Options -> Preferences)";
    ConsoleRun run = runConsole("help\nhelp procedures\n", env);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(afterStartup(run), (Lines{intro, "no help available for procedures"})) << run.output;

    // Installed pages: the console names the page it would open.
    std::ofstream(docs + "/index.html") << "<html></html>\n";
    run = runConsole("help\n", env);
    EXPECT_EQ(afterStartup(run), (Lines{"file://" + docs + "/index.html"})) << run.output;
}

// With no documentation location set, the console finds the pages made
// beside it and prints them as text; a name that is nothing says so.
TEST(ConsoleTool, HelpPrintsThePagesAsText) {
    const std::string home = zz::newTestDir("home");
    const std::string env = "timeout 120 env -u DAVAVE HOME=" + home + " XDG_CONFIG_HOME=" + home;
    const struct {
        const char *command;
        const char *first;
        const char *within;
    } cases[] = {
        {"help median", "median (function)", "  result = median(arg1[, arg2])"},
        {"help pgline", "pgline (procedure)", "  pgline arg1, arg2, arg3"},
        {"help functions", "Davave functions", "  median"},
        {"help procedures", "Davave procedures", "  writefits"},
        {"help pgplot", "PGPLOT procedures", "  pgline"},
        {"help", "Davave", "Scripts"},
    };
    for (const auto &c : cases) {
        const ConsoleRun run = runConsole(std::string(c.command) + "\n", env);
        const Lines lines = afterStartup(run);
        ASSERT_FALSE(lines.empty()) << c.command;
        EXPECT_EQ(lines[0], c.first) << c.command;
        bool within = false;
        for (const std::string &line : lines) within = within || line.rfind(c.within, 0) == 0;
        EXPECT_TRUE(within) << c.command << " lacks " << c.within << "\n" << run.output;
    }
    const ConsoleRun run = runConsole("help nosuchname\n", env);
    EXPECT_EQ(afterStartup(run), Lines{"No help available for nosuchname"});
}

TEST(ConsoleTool, LeavesTheSettingsFileAsItIs) {
    const std::string home = zz::newTestDir("home");
    ASSERT_EQ(system(("mkdir -p " + home + "/Zizuziv").c_str()), 0);
    const std::string conf = home + "/Zizuziv/zizuziv.conf";
    // Keys in an order, spacing and with a key of its own that a rewrite
    // would not keep.
    const std::string text = "[gui]\nwidth=1234\nhelppath=/nowhere/\n\n[mine]\nkept = yes\n";
    std::ofstream(conf) << text;
    const ConsoleRun run =
        runConsole("print 1\n", "timeout 120 env -u DAVAVE HOME=" + home + " XDG_CONFIG_HOME=" + home);
    EXPECT_EQ(afterStartup(run), Lines{"1"}) << run.output;
    std::ifstream in(conf);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, text);
}

// A script whose third line fails: the run stops there, says so, and the
// lines after it do not run; a script run from a script stops the outer one
// too; a script whose last line fails has nothing left to name.
TEST(ConsoleTool, AScriptThatFailsSaysWhereItStopped) {
    const std::string dir = zz::newTestDir("scripts");
    std::ofstream(dir + "/five.davave") << "print 1\nprint 2\nprint nosuch(3)\nprint 4\nprint 5\n";
    std::ofstream(dir + "/outer.davave") << "print 0\n@five.davave\nprint 6\n";
    std::ofstream(dir + "/last.davave") << "print 1\nx = readfits(\"none.fits\")\n";
    const std::string env = "cd " + dir + " && " + environment;
    const std::string stop = "script stopped at line 3 of five.davave: the lines after it were not run.";
    ConsoleRun run = runConsole("echo 0\n@five.davave\nprint 7\n", env);
    EXPECT_EQ(afterStartup(run), (Lines{"1", "2", "nosuch: Unknown function", stop, "7"})) << run.output;
    run = runConsole("echo 0\nrun \"outer.davave\"\n", env);
    EXPECT_EQ(afterStartup(run), (Lines{"0", "1", "2", "nosuch: Unknown function", stop})) << run.output;
    // An include after a statement reads the file itself, line by line.
    run = runConsole("echo 0\nprint 0 ; @five.davave\nprint 6\n", env);
    EXPECT_EQ(afterStartup(run), (Lines{"0", "1", "2", "nosuch: Unknown function",
                                        "parse error executing script.", stop, "6"}))
        << run.output;
    run = runConsole("echo 0\n@last.davave\nprint 7\n", env);
    const Lines lines = afterStartup(run);
    ASSERT_FALSE(lines.empty()) << run.output;
    EXPECT_EQ(lines.front(), "1");
    EXPECT_EQ(lines.back(), "7");
    for (const std::string &line : lines) EXPECT_EQ(line.find("script stopped"), std::string::npos) << line;
}
