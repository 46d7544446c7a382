// compile through the console: Davave routines translated, built with the
// C++ compiler, loaded and called like built-ins; and its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "builtinRegistry.h"
#include "codeGenerator.h"
#include "compiledEntry.h"
#include "console_process.h"
#include "console_runner.h"
#include "console_scratch.h"
#include "console_sink.h"
#include "entriesCompile.h"
#include "interpreterMain.h"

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

// The directory of the library that a compiler command line builds ("-o
// <directory>/<name>.so").
std::string buildDirectoryOf(const std::string &command) {
    const size_t o = command.find(" -o ");
    if (o == std::string::npos) return "";
    const size_t end = command.find(' ', o + 4);
    const std::string library = command.substr(o + 4, end - o - 4);
    return library.substr(0, library.rfind('/'));
}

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
    EXPECT_EQ(lines[0].rfind("g++ -shared -fPIC -fpermissive -DTXQT -O2 twice.cpp -o ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("twice.so "), std::string::npos);
    EXPECT_NE(lines[0].find("/Zizuziv.so "), std::string::npos);
    EXPECT_EQ(lines[1], "Compiled function twice");
    EXPECT_EQ(lines[2].rfind("g++ -shared -fPIC -fpermissive -DTXQT -O2 addone.cpp -o ", 0), 0u);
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
    // The source and the library were made in the process's private build
    // directory, not in the working directory, and that directory went with
    // the process.
    EXPECT_EQ(access((dir_ + "/twice.cpp").c_str(), F_OK), -1);
    const std::string directory = buildDirectoryOf(lines[0]);
    EXPECT_NE(directory.find("/zizuziv-compile-"), std::string::npos) << lines[0];
    EXPECT_EQ(access(directory.c_str(), F_OK), -1) << directory;
}

// Arithmetic, comparisons and steps of plain numbers in compiled code (the
// value class does them inline there) print what the interpreter prints
// for the same procedure: integers wrap in 32 bits, integer division gives
// a real, a zero divisor an infinity, NaN is unequal to itself.
TEST_F(CompileConsole, NumberLoopPrintsWhatTheInterpreterPrints) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    const std::string body = ", n {\n"
                             "  s = 0\n"
                             "  for (i = 1; i <= n; i++) s = s + i * 65536\n"
                             "  print s\n"
                             "  d = 7 / 2\n"
                             "  print d\n"
                             "  z = -1 / 0\n"
                             "  print z\n"
                             "  q = 0.0\n"
                             "  q += n\n"
                             "  q -= 0.5\n"
                             "  q *= 4\n"
                             "  q /= 3\n"
                             "  print q\n"
                             "  k = 2147483647\n"
                             "  k++\n"
                             "  print k\n"
                             "  m = -k\n"
                             "  print m\n"
                             "  k--\n"
                             "  print k\n"
                             "  c = 0\n"
                             "  if (z < -1e308) c = c + 1\n"
                             "  w = z - z\n"
                             "  if (w != w) c = c + 10\n"
                             "  if (m < 0) c = c + 100\n"
                             "  if (n == 100000) c = c + 1000\n"
                             "  if (n >= 100000.0) c = c + 10000\n"
                             "  print c\n"
                             "}\n";
    writeFile("nums.davave", "procedure cnums" + body);
    const std::vector<std::string> lines = run("procedure inums" + body +
                                               "compile \"nums.davave\"\n"
                                               "print \"--compiled--\"\n"
                                               "cnums, 100000\n"
                                               "print \"--interpreted--\"\n"
                                               "inums, 100000\n");
    const std::vector<std::string> values = {"-1253048320", "   3.5",      "  -inf",
                                             "133333",      "-2147483648", "-2147483648",
                                             "2147483647",  "11111"};
    std::vector<std::string> expected = {"--compiled--", "Executing selfmade procedure # 0"};
    expected.insert(expected.end(), values.begin(), values.end());
    expected.push_back("--interpreted--");
    expected.insert(expected.end(), values.begin(), values.end());
    const auto start = std::find(lines.begin(), lines.end(), "--compiled--");
    EXPECT_EQ(std::vector<std::string>(start, lines.end()), expected) << joined(lines);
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

// A process as /proc shows it.
struct processInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    std::string name;
};

std::vector<processInfo> processes() {
    std::vector<processInfo> all;
    DIR *d = opendir("/proc");
    if (!d) return all;
    while (const dirent *e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
        std::string stat;
        if (!std::getline(f, stat)) continue;
        // pid (name) state parent group ...; the name may hold blanks.
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        processInfo p;
        p.pid = std::atoi(stat.c_str());
        p.name = stat.substr(open + 1, close - open - 1);
        char state;
        int parent, group;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &group) != 3) continue;
        p.parent = parent;
        p.group = group;
        all.push_back(p);
    }
    closedir(d);
    return all;
}

// The process group of the compiler that the console started: the group of
// its child (the g++ driver) once the compiler proper (cc1plus) runs in it; 0 when that
// does not happen within a long while (a hang, not a timing check).
pid_t compilerGroupOf(pid_t console) {
    for (int i = 0; i < 30000; ++i) {
        const std::vector<processInfo> all = processes();
        for (const processInfo &driver : all) {
            // The driver's name is that of the installed binary (g++-12 ...).
            if (driver.parent != console) continue;
            for (const processInfo &p : all)
                if (p.group == driver.pid && p.name == "cc1plus") return driver.pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

int membersOfGroup(pid_t group) {
    int n = 0;
    for (const processInfo &p : processes())
        if (p.group == group) ++n;
    return n;
}

// A compile that would keep the compiler busy for many minutes is ended by
// the interrupt as soon as it arrives: the console reports it, goes on with
// the next line, and no process of the compiler is left.
TEST_F(CompileConsole, InterruptEndsTheCompilerAndTheConsoleGoesOn) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    // 20,000 terms keep g++ -O2 busy for far longer than the test takes
    // (thousands already do); the translation takes a moment.
    std::string sum = "x*1";
    for (int i = 2; i <= 20000; ++i) sum += " + x*" + std::to_string(i);
    writeFile("big.davave", "function big, x {\n  big = " + sum + "\n}\n");

    ConsoleProcess console(dir_);
    ASSERT_GT(console.pid(), 0);
    ASSERT_TRUE(console.waitFor("126 pgplot procedures registered."));
    console.send("print 1");
    ASSERT_TRUE(console.waitFor("1"));
    console.send("compile \"big.davave\"");
    ASSERT_TRUE(console.waitFor("g++ "));
    const std::string directory = buildDirectoryOf(console.matched());
    struct stat st {};
    ASSERT_EQ(stat(directory.c_str(), &st), 0) << console.matched();
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(access((directory + "/big.cpp").c_str(), F_OK), 0);

    const pid_t group = compilerGroupOf(console.pid());
    if (group <= 0) kill(console.pid(), SIGKILL);
    ASSERT_GT(group, 0) << "the compiler did not start";
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(console.pid(), SIGINT), 0);
    EXPECT_TRUE(console.waitFor("Interrupt encountered."));
    console.send("print \"after\"");
    std::vector<std::string> between;
    EXPECT_TRUE(console.waitFor("after", &between));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    // Left alone, the compiler would run for many minutes.
    EXPECT_LT(seconds, 60.0);
    std::fprintf(stderr, "back at the prompt %.3f s after the interrupt\n", seconds);
    EXPECT_EQ(membersOfGroup(group), 0);
    // Nothing was registered, and the command printed nothing more.
    EXPECT_TRUE(between.empty()) << joined(between);
    console.send("y = big(1)");
    EXPECT_TRUE(console.waitFor("big: Unknown function"));
    EXPECT_EQ(console.exitStatus(), 0);
}

// An interrupt that arrives while a routine is translated ends the command
// there, for either translator: no compiler runs (its command line would be
// printed first) and nothing is left listed for a later command.
TEST(CompileInterrupt, InterruptDuringTheTranslationStartsNoCompiler) {
    if (functionRegistry.empty()) registerFunctions();
    if (procedureRegistry.empty()) registerProcedures();
    struct routineFile {
        const char *name;
        const char *text;
        const char *option;
    };
    const routineFile files[] = {
        {"stop.davave", "function stopped, x {\n  stopped = x + 1\n}\n", ""},
        {"stop.pro", "function stopped, x\n  return, x + 1\nend\n", "idl"},
    };
    for (const routineFile &f : files) {
        const std::string path = zz::testPath(f.name);
        std::ofstream(path) << f.text;
        CapturedConsole console;
        // What SIGINT does: the handler sets the interrupt flags.
        interruptHandler(SIGINT);
        davaveProcedure_compile(davaveType(path.c_str()), f.option);
        breakFlag = 0;
        operationInterruptFlag = 0;
        EXPECT_EQ(console.texts().join("\n").toStdString(), "Interrupt encountered.") << f.name;
        EXPECT_TRUE(translatedRoutines.empty()) << f.name;
        EXPECT_TRUE(compiledFunctions.empty()) << f.name;
    }
}

// A source file that cannot be written stops that routine: no compiler
// runs for it.
TEST_F(CompileConsole, NoCompilerAfterTheSourceCannotBeWritten) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    writeFile("one.davave", "function one, x {\n  one = 1\n}\n");
    writeFile("two.davave", "function two, x {\n  two = 2\n}\n");
    ConsoleProcess console(dir_);
    ASSERT_GT(console.pid(), 0);
    console.send("compile \"one.davave\"");
    ASSERT_TRUE(console.waitFor("g++ "));
    const std::string directory = buildDirectoryOf(console.matched());
    ASSERT_TRUE(console.waitFor("Compiled function one"));
    // A dangling link where the source of "two" goes: it cannot be created.
    ASSERT_EQ(symlink((dir_ + "/missing/two.cpp").c_str(), (directory + "/two.cpp").c_str()), 0)
        << directory;
    console.send("compile \"two.davave\"");
    console.send("print \"--mark--\"");
    std::vector<std::string> lines;
    ASSERT_TRUE(console.waitFor("--mark--", &lines));
    EXPECT_EQ(lines, std::vector<std::string>{">>> Error creating cpp-file."}) << joined(lines);
    console.send("y = two(1)");
    EXPECT_TRUE(console.waitFor("two: Unknown function"));
    EXPECT_EQ(console.exitStatus(), 0);
}

} // namespace
