#include <gtest/gtest.h>

#include "console_runner.h"

TEST(ConsoleTool, EchoesEachLineAndExits) {
    ConsoleRun run = runConsole("print 1\nprint \"%d %s\"\n");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 2u) << run.output;
    EXPECT_EQ(run.lines[0], "print 1");
    EXPECT_EQ(run.lines[1], "print \"%d %s\"");
}

TEST(ConsoleTool, EmptyInputExits) {
    ConsoleRun run = runConsole("");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.lines.empty()) << run.output;
}

TEST(ConsoleTool, ReadsAScriptFileArgument) {
    char path[] = "/tmp/zzscriptXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "a = 1\r\nb = 2\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    FILE *p = popen(
        (std::string(ZZ_BINARY_DIR "/bin/davave-console ") + path + " </dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {0};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    EXPECT_EQ(pclose(p), 0);
    unlink(path);
    EXPECT_EQ(std::string(buf, n), "a = 1\nb = 2\n");
}

TEST(ConsoleTool, GermanLocaleChangesNothing) {
    ConsoleRun run = runConsole("x = 2.5\n", "LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0], "x = 2.5");
}
