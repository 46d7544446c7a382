// Compiled routines fed sizes a user mistypes: each size refusal that the
// console gives is given by the compiled routine with the same text, the
// statement fails and the session goes on; and compile itself in awkward
// surroundings (a relative TMPDIR, a refusing compiler, a routine name too
// long for a file name).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "console_runner.h"
#include "console_scratch.h"
#include "text_lines.h"

namespace {

bool haveCompiler() { return std::system("g++ --version >/dev/null 2>&1") == 0; }

using zz::joined;

class CompileHostile : public ConsoleScratchTest {
protected:
    // The console lines after the start marker, run in the scratch
    // directory (after `prefix`, shell words that set the environment).
    std::vector<std::string> run(const std::string &script, const std::string &prefix = "") {
        const ConsoleRun r =
            runConsole("print \"--start--\"\n" + script, "cd '" + dir_ + "' && " + prefix);
        bool seen = false;
        std::vector<std::string> lines = linesAfterStart(r, &seen);
        EXPECT_TRUE(seen) << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
        return lines;
    }
};

// The lines between the "--" markers, one text per marked statement; the
// compiled routine's call announcement left out.
std::vector<std::string> statementTexts(const std::vector<std::string> &lines) {
    std::vector<std::string> texts;
    std::string *current = nullptr;
    for (const std::string &line : lines) {
        if (line == "--") {
            texts.emplace_back();
            current = &texts.back();
        } else if (current && line.rfind("Executing selfmade", 0) != 0) {
            *current += (current->empty() ? "" : "\n") + line;
        }
    }
    return texts;
}

// Each size refusal of the console, made inside one compiled routine (one
// compiler run) with the size passed as its argument: the console's text,
// the statement fails (its target keeps its value) and the session answers
// after it.
TEST_F(CompileHostile, SizeRefusalsOfCompiledRoutinesAreTheConsoles) {
    if (!haveCompiler()) GTEST_SKIP() << "no C++ compiler";
    struct Case {
        const char *body;    // the routine's statement, of its argument n
        const char *console; // the same statement typed at the console
        const char *n;
    };
    const std::vector<Case> cases = {
        {"hz = rebin(fits(4,4), n, n)", "x = rebin(fits(4,4), 65536, 65536)", "65536"},
        {"hz = rebin(fits(4,4), n, 2)", "x = rebin(fits(4,4), 2147483647, 2)", "2147483647"},
        {"hz = magnify(fits(4,4), n)", "x = magnify(fits(4,4), 65536)", "65536"},
        {"hz = resize(fits(4,4), n, n)", "x = resize(fits(4,4), 65536, 65536)", "65536"},
        {"hz = enlarge(fits(4,4), n)", "x = enlarge(fits(4,4), 65536)", "65536"},
        {"a = fits(4,4)\n    rebin a, n, n",
         "a = fits(4,4)\nrebin a, 65536, 65536", "65536"},
        {"a = fits(4,4)\n    resize a, n, n",
         "a = fits(4,4)\nresize a, 65536, 65536", "65536"},
        {"hz = [1:n]", "x = [1:2147483647]", "2147483647"},
        {"hz = [n:1]", "x = [-2147483647-1:1]", "-2147483647-1"},
        {"hz = fits(n, n)", "x = fits(65536, 65536)", "65536"},
        {"hz = fits(n, 2)", "x = fits(2147483647, 2)", "2147483647"},
        {"hz = bytearray(n, n, 16)", "x = bytearray(65536, 65536, 16)", "65536"},
        {"hz = doublearray(n, n)", "x = doublearray(65536, 65536)", "65536"},
        {"hz = complexarray(n, 2)", "x = complexarray(2147483647, 2)", "2147483647"},
        {"hz = sersic2d(n, n, 2, 1, 1, 0, 1, 1)",
         "x = sersic2d(2, 1, 1, 0, 1, 1, naxis1 = 65536, naxis2 = 65536)", "65536"},
        {"hz = sersic2d(n, 2, 2, 1, 1, 0, 1, 1)",
         "x = sersic2d(2, 1, 1, 0, 1, 1, naxis1 = 2^31, naxis2 = 2)", "2^31"},
        {"hz = fits(n, n, n)", "x = fits(2147483647, 2147483647, 2147483647)", "2147483647"},
    };
    // Digits beyond 32 bits written in the routine are a real, as the
    // console reads them: the creators refuse the type (in the argument
    // checkers' words) and the statement fails.
    const std::vector<std::string> literals = {"hz = fits(2147483648)",
                                               "hz = bytearray(2147483648, 2147483648)",
                                               "hz = bytearray(2^31, 2^31)"};
    // A statement that fails leaves its target as it was (7) and the
    // routine goes on, as the console goes on to the next line.
    std::string routine = "function hz, k, n {\n  hz = 7\n";
    for (size_t i = 0; i < cases.size(); ++i)
        routine += "  if (k == " + std::to_string(i + 1) + ") {\n    " + cases[i].body + "\n  }\n";
    for (size_t i = 0; i < literals.size(); ++i)
        routine += "  if (k == " + std::to_string(cases.size() + i + 1) + ") {\n    " + literals[i] +
                   "\n  }\n";
    routine += "}\n";
    writeFile("hz.davave", routine);

    std::string typed, compiled = "compile \"hz.davave\"\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        typed += "x = 7\nprint \"--\"\n" + std::string(cases[i].console) + "\nprint x\n";
        compiled += "x = 7\nprint \"--\"\nx = hz(" + std::to_string(i + 1) + ", " + cases[i].n +
                    ")\nprint x\n";
    }
    for (size_t i = 0; i < literals.size(); ++i)
        compiled += "x = 7\nprint \"--\"\nx = hz(" + std::to_string(cases.size() + i + 1) +
                    ", 0)\nprint x\n";
    const std::vector<std::string> console = statementTexts(run(typed + "print \"--\"\n"));
    const std::vector<std::string> lines = run(compiled + "print \"--\"\nprint 1+1\n");
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0], "Compiled function hz") << joined(lines);
    const std::vector<std::string> routineTexts = statementTexts(lines);
    ASSERT_EQ(console.size(), cases.size() + 1) << joined(lines);
    ASSERT_EQ(routineTexts.size(), cases.size() + literals.size() + 1) << joined(lines);
    for (size_t i = 0; i < cases.size(); ++i) {
        // A refusal, and the target kept what it held.
        EXPECT_NE(console[i].find('\n'), std::string::npos) << cases[i].console;
        EXPECT_EQ(console[i].substr(console[i].rfind('\n') + 1), "7") << cases[i].console;
        EXPECT_EQ(routineTexts[i], console[i]) << cases[i].body;
    }
    for (size_t i = 0; i < literals.size(); ++i)
        EXPECT_EQ(routineTexts[cases.size() + i], "First argument is of wrong type\n7")
            << literals[i];
    EXPECT_EQ(routineTexts.back(), "2") << joined(lines);
}

// compile with a relative TMPDIR builds in a folder the compiler finds from
// where it runs, and the routine runs.
TEST_F(CompileHostile, ARelativeTmpdirCompilesAndRuns) {
    if (!haveCompiler()) GTEST_SKIP() << "no C++ compiler";
    ASSERT_EQ(mkdir((dir_ + "/tmp").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir_ + "/work").c_str(), 0700), 0);
    writeFile("work/twice.davave", "function twice, x {\n  twice = 2 * x\n}\n");
    const std::vector<std::string> lines =
        run("compile \"twice.davave\"\nprint twice(21)\n", "cd work && TMPDIR=../tmp ");
    const std::vector<std::string> expected = {"Compiled function twice",
                                               "Executing selfmade function # 0", "42"};
    EXPECT_EQ(lines, expected) << joined(lines);
}

// A compiler that refuses a Davave routine: with /verbose its first error
// line follows the line naming the routine (here a stand-in compiler first
// on PATH that refuses everything).
TEST_F(CompileHostile, ARefusedCompileShowsTheCompilersFirstErrorWithVerbose) {
    ASSERT_EQ(mkdir((dir_ + "/bin").c_str(), 0700), 0);
    writeFile("bin/g++", "#!/bin/sh\necho 'In file included from somewhere:'\n"
                         "echo 'once.cpp:12:3: error: stand-in compiler refuses' >&2\n"
                         "echo 'once.cpp:13:3: error: a second error' >&2\nexit 1\n");
    ASSERT_EQ(chmod((dir_ + "/bin/g++").c_str(), 0700), 0);
    writeFile("once.davave", "function once, x {\n  once = x\n}\n");
    const std::string path = "PATH='" + dir_ + "/bin':\"$PATH\" ";
    const std::vector<std::string> quiet = run("compile \"once.davave\"\n", path);
    ASSERT_EQ(quiet.size(), 1u) << joined(quiet);
    EXPECT_EQ(quiet[0].rfind(">>> Failed compiling once", 0), 0u) << joined(quiet);
    const std::vector<std::string> lines = run("compile \"once.davave\", /verbose\n", path);
    ASSERT_EQ(lines.size(), 3u) << joined(lines);
    EXPECT_EQ(lines[0].rfind("g++ ", 0), 0u) << joined(lines);
    EXPECT_EQ(lines[1].rfind(">>> Failed compiling once", 0), 0u) << joined(lines);
    EXPECT_EQ(lines[2], "once.cpp:12:3: error: stand-in compiler refuses") << joined(lines);
}

// A routine name too long for a file name: the message names the routine
// and says why, and no compiler runs for it.
TEST_F(CompileHostile, ANameTooLongForAFileNamesTheRoutine) {
    const std::string name(260, 'n');
    writeFile("long.davave", "function " + name + ", x {\n  " + name + " = x\n}\n");
    const std::vector<std::string> lines = run("compile \"long.davave\"\nprint 1+1\n");
    const std::vector<std::string> expected = {
        ">>> Error creating cpp-file of routine " + name + ": File name too long.", "2"};
    EXPECT_EQ(lines, expected) << joined(lines);
}

} // namespace
