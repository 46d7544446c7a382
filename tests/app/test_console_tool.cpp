#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_runner.h"

namespace {

const std::string environment = "env -u DAVAVE HOME=/nonexistent-home";
// Banner, registration counts: printed before the first input line is read.
constexpr size_t startupLines = 14;

std::vector<std::string> afterStartup(const ConsoleRun &run) {
    if (run.lines.size() < startupLines) return {};
    return {run.lines.begin() + startupLines, run.lines.end()};
}

} // namespace

TEST(ConsoleTool, EmptyInputPrintsTheStartupAndExits) {
    ConsoleRun run = runConsole("", environment);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), startupLines) << run.output;
    EXPECT_EQ(run.lines[13], "126 pgplot procedures registered.");
}

TEST(ConsoleTool, ScansEachLineAndExits) {
    ConsoleRun run = runConsole("print \"%d %s\"\nx == 1\nexit\nfoo bar\n", environment);
    EXPECT_EQ(run.status, 0);
    // Text from the user is never used as a format; nothing runs after exit.
    EXPECT_EQ(afterStartup(run),
              std::vector<std::string>{"x: no such variable; assuming filename."})
        << run.output;
}

TEST(ConsoleTool, ReadsAScriptFileArgument) {
    char path[] = "/tmp/zzscriptXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "a = 1\r\nfoo bar\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    FILE *p = popen(
        (environment + " " ZZ_BINARY_DIR "/bin/davave-console " + path + " </dev/null").c_str(),
        "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) output.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    unlink(path);
    const size_t tail = output.find("126 pgplot procedures registered.\n");
    ASSERT_NE(tail, std::string::npos) << output;
    EXPECT_EQ(output.substr(tail + 34),
              "foo: Unknown procedure.\nbar: no such variable; assuming filename.\n");
}

TEST(ConsoleTool, ShellOutputStaysInPlace) {
    ConsoleRun run = runConsole("$\n!echo hi\n$\n", environment);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(afterStartup(run),
              (std::vector<std::string>{"$: Unknown character", "hi", "$: Unknown character"}));
}

TEST(ConsoleTool, EOFWordEndsLikeExit) {
    ConsoleRun run = runConsole("EOF\n$\n", environment);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(afterStartup(run).empty()) << run.output;
}

TEST(ConsoleTool, GermanLocaleChangesNothing) {
    const std::string script = "x = 2.5\ndebug\n";
    ConsoleRun c = runConsole(script, environment);
    ConsoleRun de = runConsole(script, environment + " LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8");
    EXPECT_EQ(de.status, 0);
    EXPECT_EQ(de.lines, c.lines);
    EXPECT_EQ(afterStartup(de).size(), 2u);
}
