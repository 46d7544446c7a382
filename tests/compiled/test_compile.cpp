// compile through the console: Davave routines translated, built with the
// C++ compiler, loaded and called like built-ins; and its messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "console_runner.h"
#include "console_scratch.h"

namespace {

class CompileConsole : public ConsoleScratchTest {
protected:
    // The console lines after the start marker, run in the scratch directory.
    std::vector<std::string> run(const std::string &script) {
        const ConsoleRun r = runConsole("print \"--start--\"\n" + script, "cd '" + dir_ + "' &&");
        bool seen = false;
        std::vector<std::string> lines = linesAfterStart(r, &seen);
        EXPECT_TRUE(seen) << r.output;
        return lines;
    }
};

std::string joined(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines) s += l + "\n";
    return s;
}

TEST_F(CompileConsole, MessagesWithoutBuilding) {
    writeFile("clash.davave", "function sin, x {\n  sin = x\n}\n");
    writeFile("bad.davave", "procedure p, x {\n  y = z + 1\n}\n");
    const std::vector<std::string> lines = run("compile \"nothere.davave\"\n"
                                               "compile \"nothere.davave\", /reset\n"
                                               "compile \"clash.davave\"\n"
                                               "compile \"bad.davave\"\n"
                                               "print \"done\"\n");
    const std::vector<std::string> expected = {
        ">>> File nothere.davave doesn't exist!",
        ">>> \"sin\" exists already as builtin function!",
        "syntax error",
        ">>> Parsing davave-script failed.",
        "done",
    };
    EXPECT_EQ(lines, expected) << joined(lines);
}

TEST_F(CompileConsole, CompiledFunctionAndProcedureRunAsBuiltins) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    writeFile("f.davave", "// doubles its argument\n"
                          "function twice, x {\n"
                          "  twice = 2 * x\n"
                          "}\n"
                          "procedure addone, &v, n {\n"
                          "  v = v + n  /* through the reference */\n"
                          "  if (n > 1) { v = v + twice(50) }\n"
                          "}\n");
    const std::vector<std::string> lines = run("compile \"f.davave\"\n"
                                               "y = twice(21)\n"
                                               "print y\n"
                                               "a = 1\n"
                                               "addone, a, 2\n"
                                               "print a\n"
                                               "z = twice(1, 2)\n"
                                               "compile \"f.davave\", /reset\n"
                                               "print \"reset\"\n"
                                               "w = twice(3)\n");
    ASSERT_GE(lines.size(), 10u) << joined(lines);
    // The compiler command names the earlier library after the product library.
    EXPECT_EQ(lines[0].rfind("g++ -shared -fPIC -fpermissive -DTXQT twice.cpp -o ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("twice.so "), std::string::npos);
    EXPECT_NE(lines[0].find("/Zizuziv.so "), std::string::npos);
    EXPECT_EQ(lines[1], "Compiled function twice");
    EXPECT_EQ(lines[2].rfind("g++ -shared -fPIC -fpermissive -DTXQT addone.cpp -o ", 0), 0u);
    EXPECT_NE(lines[2].find("/Zizuziv.so ") , std::string::npos);
    EXPECT_EQ(lines[2].substr(lines[2].size() - 10), "/twice.so ");
    const std::vector<std::string> rest(lines.begin() + 3, lines.end());
    const std::vector<std::string> expected = {
        "Compiled procedure addone",
        "Executing selfmade function # 0",
        "42",
        "Executing selfmade procedure # 0", // calls twice directly
        "103",
        // Compiled for one argument: two call nothing.
        "Executing selfmade function # 0",
        "reset",
        "twice: Unknown function",
    };
    ASSERT_GE(rest.size(), expected.size()) << joined(lines);
    EXPECT_EQ(std::vector<std::string>(rest.begin(), rest.begin() + expected.size()), expected)
        << joined(lines);
    EXPECT_EQ(access((dir_ + "/twice.cpp").c_str(), F_OK), 0);
}

// Compiling a name again replaces its record in place and loads the new code.
TEST_F(CompileConsole, RecompiledFunctionRunsItsNewCode) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    writeFile("a1.davave", "function inc, x {\n  inc = x + 1\n}\n");
    writeFile("a2.davave", "function inc, x {\n  inc = x + 2\n}\n");
    const std::vector<std::string> lines = run("compile \"a1.davave\"\n"
                                               "print inc(1)\n"
                                               "compile \"a2.davave\"\n"
                                               "print inc(1)\n");
    ASSERT_EQ(lines.size(), 8u) << joined(lines);
    // Both commands name no earlier library.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 12), "/Zizuziv.so ") << lines[0];
    EXPECT_EQ(lines[4], lines[0]);
    const std::vector<std::string> calls = {lines[1], lines[2], lines[3], lines[5], lines[6], lines[7]};
    const std::vector<std::string> expected = {"Compiled function inc", "Executing selfmade function # 0", "2",
                                               "Compiled function inc", "Executing selfmade function # 0", "3"};
    EXPECT_EQ(calls, expected) << joined(lines);
}

} // namespace
