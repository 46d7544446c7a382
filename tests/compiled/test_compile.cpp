// compile through the console: Davave routines translated, built with the
// C++ compiler, loaded and called like built-ins; and its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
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
#include "differential_run.h"
#include "entriesCompile.h"
#include "entriesCreate.h"
#include "interpreterMain.h"
#include "temporaries.h"
#include "text_lines.h"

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

using zz::joined;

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
        // The file, the line, the routine and the statement.
        "bad.davave, line 2: p: the statement \"y = z + 1\" is not translated",
        "done",
    };
    EXPECT_EQ(lines, expected) << joined(lines);
}

// A construct the translator cannot take stops that routine before any
// compiler runs for it, in one line naming the file, line, routine and
// construct; the routines around it are built.
TEST_F(CompileConsole, UntranslatedConstructsStopOnlyTheirRoutine) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    writeFile("mixed.davave",
              "function before, x {\n  before = x + 1\n}\n"
              "function fact, n {\n  fact = 1\n  if (n > 1) fact = n * fact(n - 1)\n}\n"
              "function clip, b, lo, hi {\n  w = where(b > lo && b < hi)\n  clip = w\n}\n"
              "procedure opts, a {\n  before 3, /values\n}\n"
              "function after, x {\n  after = before(x) * 2\n}\n");
    const std::vector<std::string> lines = run("compile \"mixed.davave\"\nprint after(4)\n"
                                               "print fact(3)\n");
    std::vector<std::string> kept;
    for (const std::string &l : lines)
        if (l.rfind("g++ ", 0) != 0 && l.rfind("Executing selfmade", 0) != 0) kept.push_back(l);
    // The whole file is translated before the first routine is built; a
    // routine left out is unknown (what the interpreter makes of the rest
    // of the line follows).
    const std::vector<std::string> expected = {
        "mixed.davave, line 6: fact: a recursive call is not translated",
        "mixed.davave, line 9: clip: where of a joined condition is not translated",
        "mixed.davave, line 13: opts: an option of a user routine is not translated",
        "Compiled function before",
        "Compiled function after",
        "10",
        "fact: Unknown function",
    };
    ASSERT_GE(kept.size(), expected.size()) << joined(lines);
    kept.resize(expected.size());
    EXPECT_EQ(kept, expected) << joined(lines);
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
    // /verbose shows the compiler's command line.
    const std::vector<std::string> lines = run("compile \"f.davave\", /verbose\n"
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
    // One compiler run builds both routines of the file into one library,
    // linked against the product library.
    EXPECT_EQ(lines[0].rfind("g++ -shared -fPIC -fpermissive -DTXQT -O2 twice-unit.cpp -o ", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find("/twice-unit.so "), std::string::npos);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 12), "/Zizuziv.so ");
    const std::vector<std::string> rest(lines.begin() + 1, lines.end());
    const std::vector<std::string> expected = {
        "Compiled function twice",
        "Compiled procedure addone",
        "Executing selfmade function # 0",
        "42",
        "Executing selfmade procedure # 0", // calls twice through the dispatcher
        "103",
        // Compiled for one argument: two are refused as the interpreter
        // refuses them.
        "Executing selfmade function # 0",
        "twice: Too many arguments - must be at most 1: x",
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
    const std::vector<std::string> lines = run("compile \"a1.davave\", /verbose\n"
                                               "print inc(1)\n"
                                               "compile \"a2.davave\", /verbose\n"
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

// The routines of one file share one compiler run and one library. When
// one of them is compiled again from another file, the library is rebuilt
// with it: the IDL routine that calls it directly runs the new code, and a
// routine of a later library that calls that one sees it too. Compiling
// the first file again brings all back; one compiler line each time.
TEST_F(CompileConsole, RoutinesOfAFileShareALibraryAndAreReplacedInIt) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    writeFile("u.pro", "function f, x\n  return, x + 1\nend\n"
                       "function g, x\n  return, f(x) * 10\nend\n");
    writeFile("v.pro", "function f, x\n  return, x + 2\nend\n");
    writeFile("w.davave", "function h, x {\n  h = g(x) + 1\n}\n");
    const std::vector<std::string> lines = run("compile \"u.pro\", /idl, /verbose\n"
                                               "compile \"w.davave\"\n"
                                               "print f(1) + 1000 * g(1) + 1000000 * h(1)\n"
                                               "compile \"v.pro\", /idl, /verbose\n"
                                               "print f(1) + 1000 * g(1) + 1000000 * h(1)\n"
                                               "compile \"u.pro\", /idl\n"
                                               "print f(1) + 1000 * g(1) + 1000000 * h(1)\n");
    std::vector<std::string> commands, said;
    for (const std::string &l : lines) {
        if (l.rfind("g++ ", 0) == 0) commands.push_back(l);
        else if (l.rfind("Compiled ", 0) == 0 || l.rfind(">>>", 0) == 0 ||
                 (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))))
            said.push_back(l);
    }
    ASSERT_EQ(commands.size(), 2u) << joined(lines);
    EXPECT_NE(commands[0].find(" f-unit.cpp -o "), std::string::npos) << commands[0];
    EXPECT_EQ(commands[1], commands[0]);
    const std::vector<std::string> expected = {
        "Compiled function f", "Compiled function g", "Compiled function h", "21020002",
        "Compiled function f", "31030003",
        "Compiled function f", "Compiled function g", "21020002"};
    EXPECT_EQ(said, expected) << joined(lines);
}

// A routine compiled again that the C++ compiler refuses is named with its
// file, and only it is lost: the other routine of its library and the
// routine of a later library still run.
TEST_F(CompileConsole, ARefusedRoutineLeavesTheOthersOfItsLibraryRunning) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    writeFile("u.pro", "function f, x\n  return, x + 1\nend\n"
                       "function g, x\n  return, f(x) * 10\nend\n");
    writeFile("w.davave", "function h, x {\n  h = f(x) + 100\n}\n");
    writeFile("gbad.cpp", "extern \"C\" davaveType g(davaveType x) {\n"
                          "  return nosuchroutine(x);\n}\n");
    const std::vector<std::string> lines = run("compile \"u.pro\", /idl\n"
                                               "compile \"w.davave\"\n"
                                               "compile \"gbad.cpp\", /c\n"
                                               "print f(1) + 1000 * h(1)\n"
                                               "z = g(1)\n");
    std::vector<std::string> said;
    for (const std::string &l : lines)
        if (l.rfind("Compiled ", 0) == 0 || l.rfind(">>>", 0) == 0 ||
            (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))))
            said.push_back(l);
    const std::vector<std::string> expected = {
        "Compiled function f", "Compiled function g", "Compiled function h",
        ">>> Failed compiling g (from gbad.cpp): the C++ compiler refused it", "102002",
        ">>> g: its compiled library is not loaded."};
    EXPECT_EQ(said, expected) << joined(lines);
}

// Routines that call each other in a circle are refused when the circle
// closes, as the interpreter refuses recursive calls, however deep the
// call would have gone: no stack is exhausted, each refusal is said once,
// the caller's variables keep their values and the console goes on.
TEST_F(CompileConsole, CallsInACircleAreRefusedWithoutExhaustingTheStack) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    writeFile("circle.davave",
              "function ev, n {\n  if (n <= 0) {\n    ev = 1\n  } else {\n    ev = od(n - 1)\n  }\n}\n"
              "function od, n {\n  if (n <= 0) {\n    od = 0\n  } else {\n    od = ev(n - 1)\n  }\n}\n"
              "procedure down, n {\n  if (n > 0) {\n    up n - 1\n  }\n}\n"
              "procedure up, n {\n  down n\n}\n"
              "function outer, n {\n  outer = ev(n) + 10\n}\n");
    const std::vector<std::string> lines = run("compile \"circle.davave\"\n"
                                               "print ev(0)\n"
                                               "print od(10000000)\n"
                                               "k = 7\n"
                                               "k = outer(4)\n"
                                               "print k\n"
                                               "down 10000000\n"
                                               "print \"end\"\n");
    std::vector<std::string> said;
    for (const std::string &l : lines)
        if (l.rfind("Compiled ", 0) != 0 && l.rfind("Executing selfmade ", 0) != 0) said.push_back(l);
    const std::vector<std::string> expected = {
        "1",
        "Function od: recursive calls are not supported",
        "Function ev: recursive calls are not supported",
        "7",
        "Procedure down: recursive calls are not supported",
        "end",
    };
    EXPECT_EQ(said, expected) << joined(lines);
}

// A compiled routine runs with its own index base and gives the caller's
// back however it ends: a compiled IDL routine (counted from 0), and a
// routine that sets the base itself and then fails.
TEST_F(CompileConsole, CompiledRoutinesRestoreTheCallersIndexBase) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    writeFile("b.pro", "function idlfirst, v\n  return, v[0]\nend\n");
    writeFile("f.davave",
              "function failing, v {\n  cnotation\n  x = v + \"a\"\n  failing = 1\n}\n");
    const std::string after = "print v[1]\nv[3] = 99\nprint v, /values\nprint v[3]\n";
    const std::string start = "v = [10, 20, 30]\n";
    const std::vector<std::string> plain = run(start + after);
    const std::vector<std::string> idl =
        run("compile \"b.pro\", /idl\nprint \"--\"\n" + start + "print idlfirst(v)\n" + after);
    const std::vector<std::string> failed =
        run("compile \"f.davave\"\nprint \"--\"\n" + start + "y = failing(v)\n" + after);
    const auto tail = [](const std::vector<std::string> &lines, size_t n) {
        return std::vector<std::string>(lines.end() - static_cast<long>(std::min(n, lines.size())),
                                        lines.end());
    };
    ASSERT_GE(plain.size(), 3u) << joined(plain);
    EXPECT_EQ(tail(idl, plain.size()), plain) << joined(idl);
    EXPECT_EQ(tail(failed, plain.size()), plain) << joined(failed);
    // The IDL routine read the first element.
    EXPECT_NE(std::find(idl.begin(), idl.end(), "    10"), idl.end()) << joined(idl);
    EXPECT_NE(std::find(failed.begin(), failed.end(), "Cannot add a string to a matrix"),
              failed.end())
        << joined(failed);
}

// A routine that the C++ compiler refuses (hand-written C++ here: a Davave
// script's routines either compile or stop before the compiler): one line
// names the routine, the compiler's own text follows; nothing is
// registered.
TEST_F(CompileConsole, CompilerErrorsNameTheRoutine) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    writeFile("m.cpp", "extern \"C\" davaveType usesmissing(davaveType x) {\n"
                       "  return nosuchroutine(x);\n}\n");
    const std::vector<std::string> lines =
        run("compile \"m.cpp\", /c, /verbose\nprint \"--after--\"\nz = usesmissing(1)\n");
    ASSERT_GE(lines.size(), 4u) << joined(lines);
    EXPECT_EQ(lines[0].rfind("g++ ", 0), 0u) << joined(lines);
    EXPECT_EQ(lines[1].rfind(">>> Failed compiling usesmissing", 0), 0u) << joined(lines);
    const auto after = std::find(lines.begin(), lines.end(), "--after--");
    ASSERT_NE(after, lines.end()) << joined(lines);
    const std::string text = joined(std::vector<std::string>(lines.begin() + 2, after));
    EXPECT_NE(text.find("usesmissing.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find("nosuchroutine"), std::string::npos) << text;
    ASSERT_NE(after + 1, lines.end()) << joined(lines);
    EXPECT_EQ(after[1], "usesmissing: Unknown function") << joined(lines);
}

// A Davave routine calling a routine that does not exist says so when the
// call runs, as the interpreter says it; exit stops the routine before the
// compiler, and a C++ word as a variable name is a name like any other.
TEST_F(CompileConsole, UnknownRoutinesAndCppWords) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    writeFile("m.davave",
              "function usesmissing, x {\n  y = x + 1\n\n  usesmissing = nosuchroutine(y)\n}\n"
              "function word, x {\n  class = x\n  word = class\n}\n"
              "procedure leave, x {\n  print x\n  exit\n}\n");
    const std::vector<std::string> lines =
        run("compile \"m.davave\"\nprint \"--after--\"\nz = usesmissing(1)\nprint word(3)\n");
    std::vector<std::string> kept;
    for (const std::string &l : lines)
        if (l.rfind("g++ ", 0) != 0 && l.rfind("Executing selfmade", 0) != 0) kept.push_back(l);
    const std::vector<std::string> expected = {
        "m.davave, line 12: leave: exit is not translated",
        "Compiled function usesmissing",
        "Compiled function word",
        "--after--",
        "nosuchroutine: Unknown function",
        "3",
    };
    EXPECT_EQ(kept, expected) << joined(lines);
}

// A process as /proc shows it.
struct processInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    std::string name;
    bool zombie = false; // ended, not yet reaped by its parent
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
        p.zombie = state == 'Z';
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

// The processes of a group; ended ones still waiting for their parent
// count unless `running` asks for those that still run.
int membersOfGroup(pid_t group, bool running = false) {
    int n = 0;
    for (const processInfo &p : processes())
        if (p.group == group && !(running && p.zombie)) ++n;
    return n;
}

// The processes whose parent is `parent` and that still run.
int runningChildrenOf(pid_t parent) {
    int n = 0;
    for (const processInfo &p : processes())
        if (p.parent == parent && !p.zombie) ++n;
    return n;
}

// The entries of a directory other than "." and "..".
std::vector<std::string> entriesOf(const std::string &directory) {
    std::vector<std::string> names;
    if (DIR *d = opendir(directory.c_str())) {
        while (const dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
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
    console.send("compile \"big.davave\", /verbose");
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
    // The compiler runs with its temporaries in the compile's directory.
    EXPECT_EQ(access((directory + "/compiler-tmp").c_str(), F_OK), 0);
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
    // The compiler's own temporaries (cc*.s, cc*.o) went to a folder of the
    // compile's directory (its TMPDIR), which went with it: neither that
    // folder nor any file of the compiler is left in TMPDIR.
    EXPECT_EQ(access((directory + "/compiler-tmp").c_str(), F_OK), -1);
    std::vector<std::string> folders = {directory};
    // The test's own TMPDIR, which holds nothing but this test's files.
    if (const char *t = std::getenv("TMPDIR")) folders.push_back(t);
    for (const std::string &where : folders)
        if (DIR *d = opendir(where.c_str())) {
            while (const dirent *e = readdir(d))
                EXPECT_NE(std::string(e->d_name).rfind("cc", 0), 0u) << where << "/" << e->d_name;
            closedir(d);
        }
    // Nothing was registered, and the command printed nothing more.
    EXPECT_TRUE(between.empty()) << joined(between);
    console.send("y = big(1)");
    EXPECT_TRUE(console.waitFor("big: Unknown function"));
    EXPECT_EQ(console.exitStatus(), 0);
}

// A console killed while the compiler runs takes the compiler with it: no
// process of the compiler's group goes on running (ended ones may wait for
// whoever reaps orphans).
TEST_F(CompileConsole, AKilledConsoleLeavesNoCompilerRunning) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    std::string sum = "x*1";
    for (int i = 2; i <= 20000; ++i) sum += " + x*" + std::to_string(i);
    writeFile("big.davave", "function big, x {\n  big = " + sum + "\n}\n");

    ConsoleProcess console(dir_);
    ASSERT_GT(console.pid(), 0);
    console.send("compile \"big.davave\", /verbose");
    ASSERT_TRUE(console.waitFor("g++ "));
    const pid_t group = compilerGroupOf(console.pid());
    ASSERT_GT(group, 0) << "the compiler did not start";
    ASSERT_EQ(kill(console.pid(), SIGKILL), 0);
    EXPECT_EQ(console.exitStatus(), -1);
    // Waits for the group to end (a hang, not a timing check: left alone,
    // the compiler runs for many minutes).
    for (int i = 0; i < 30000 && membersOfGroup(group, true) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(membersOfGroup(group, true), 0);
}

// An interrupt in the translation of a long routine ends the command at
// once: the console answers the next line with its variables as they were,
// no compiler was started, and what the command wrote is gone from TMPDIR.
TEST_F(CompileConsole, InterruptInALongTranslationEndsItAndLeavesNothing) {
    std::string body;
    for (int i = 1; i <= 200000; ++i) body += "  s = s + x * " + std::to_string(i) + "\n";
    writeFile("long.davave", "function longone, x {\n  s = 0\n" + body + "  longone = s\n}\n");
    const char *tmp = std::getenv("TMPDIR");
    ASSERT_NE(tmp, nullptr) << "runs under tests/common/private-tmp";
    const std::vector<std::string> before = entriesOf(tmp);

    ConsoleProcess console(dir_);
    ASSERT_GT(console.pid(), 0);
    console.send("keep = 12345");
    // The marker and the compile run as one statement: once the marker is
    // out, the translation has begun.
    console.send("{");
    console.send("print \"--go--\"");
    console.send("compile \"long.davave\"");
    console.send("}");
    console.send("print \"--after--\"");
    ASSERT_TRUE(console.waitFor("--go--"));
    ASSERT_EQ(kill(console.pid(), SIGINT), 0);
    std::vector<std::string> during;
    ASSERT_TRUE(console.waitFor("--after--", &during)) << "the translation did not end";
    EXPECT_NE(std::find(during.begin(), during.end(), "Interrupt encountered."), during.end())
        << joined(during);
    for (const std::string &line : during) EXPECT_NE(line.rfind("g++ ", 0), 0u) << line;
    EXPECT_EQ(runningChildrenOf(console.pid()), 0);
    // What the command made in TMPDIR holds no file.
    for (const std::string &name : entriesOf(tmp)) {
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            EXPECT_TRUE(entriesOf(std::string(tmp) + "/" + name).empty()) << name;
        }
    }
    console.send("print keep");
    EXPECT_TRUE(console.waitFor("12345"));
    console.send("y = longone(1)");
    EXPECT_TRUE(console.waitFor("longone: Unknown function"));
    EXPECT_EQ(console.exitStatus(), 0);
    EXPECT_EQ(entriesOf(tmp), before);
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

// The loops of an IDL routine end each pass as a statement ends. The
// sub-array a pass makes is freed within the pass: the temporaries never
// number more than a few, however many passes run (the pool's slots only
// grow, so they show the most that were alive at once). A pending
// interrupt ends the loop at the end of the pass it is in; what the ended
// routine made is left to the sweep after the statement, which the
// interpreter runs and this test runs itself, and it frees all of it.
TEST(CompileIdlLoops, PassesFreeTheirTemporariesAndEndOnAnInterrupt) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    if (functionRegistry.empty()) registerFunctions();
    if (procedureRegistry.empty()) registerProcedures();
    const std::string path = zz::testPath("passes.pro");
    std::ofstream(path) << "function windows, n, w\n"
                           "  a = dindgen(n)\n"
                           "  s = 0d\n"
                           "  for i = 0, n - w do s = s + total(a[i:i+w-1])\n"
                           "  k = 0\n"
                           "  while k lt n do begin\n"
                           "    s = s + total(a[k:k+1])\n"
                           "    k = k + 2\n"
                           "  endwhile\n"
                           "  for i = n - w, 0, -1 do s = s - total(a[i:i+w-1])\n"
                           "  return, s\n"
                           "end\n"
                           "pro spinfor, k\n"
                           "  for i = 1, 3000000 do k = k + 1\n"
                           "end\n"
                           "pro spinwhile, k\n"
                           "  while k lt 3000000 do k = k + 1\n"
                           "end\n"
                           "pro spinarrays, k\n"
                           "  for i = 1, 3000000 do begin\n"
                           "    a = dindgen(100)\n"
                           "    k = k + 1\n"
                           "  endfor\n"
                           "end\n";
    {
        CapturedConsole console;
        davaveProcedure_compile(davaveType(path.c_str()), "idl");
        const std::string text = console.texts().join("\n").toStdString();
        ASSERT_NE(text.find("Compiled function windows"), std::string::npos) << text;
        ASSERT_NE(text.find("Compiled procedure spinarrays"), std::string::npos) << text;
    }
    // The file name's text went with the compile statement.
    collectTemporaries();
    const int32_t fitsUsed = tempPoolUsed(poolFits), stringsUsed = tempPoolUsed(poolStrings);
    const int n = 6000, w = 10;
    const int32_t before = tempPoolSlots(poolFits);
    davaveType args[2] = {davaveType(n), davaveType(w)};
    const davaveType s = callCompiledFunction("windows", 2, args);
    // The forward and backward window sums cancel; the while loop adds the
    // pairs, the sum of 0 .. n-1.
    EXPECT_DOUBLE_EQ(s.toDouble(), n * (n - 1) / 2.0);
    EXPECT_LT(tempPoolSlots(poolFits) - before, 50);

    struct spin {
        const char *name;
        int passes; // the passes run before the interrupt ends the loop
    };
    for (const spin &c : {spin{"spinfor", 1}, spin{"spinwhile", 0}, spin{"spinarrays", 1}}) {
        davaveType k[1] = {davaveType(0)};
        // The call ends there (the interpreter reports the interrupt when
        // its statement ends); left running, the loop would count to 3e6.
        breakFlag = 1;
        callCompiledProcedure(c.name, 1, k);
        breakFlag = 0;
        EXPECT_EQ(k[0].toInt(), c.passes) << c.name;
    }
    collectTemporaries();
    EXPECT_EQ(tempPoolUsed(poolFits), fitsUsed);
    EXPECT_EQ(tempPoolUsed(poolStrings), stringsUsed);
}

// Loops of Davave routines over plain numbers run on C++ numbers, and an
// interrupt still ends them where the general loop would end: a for loop
// after the pass it is in, a while loop before its next condition. The
// variables then hold what the passes run left in them.
TEST(CompileNativeLoops, AnInterruptEndsThemWhereTheGeneralFormWould) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    if (functionRegistry.empty()) registerFunctions();
    if (procedureRegistry.empty()) registerProcedures();
    const std::string path = zz::testPath("spins.davave");
    std::ofstream(path) << "procedure spinfor, k {\n  for (i = 1; i <= 300000000; i++) k = k + 2\n}\n"
                           "procedure spinwhile, k {\n  while (k < 300000000) k = k + 1\n}\n"
                           "procedure spinread, k, a {\n"
                           "  for (i = 1; i <= 300000000; i++) k = k + a[1]\n}\n";
    {
        CapturedConsole console;
        davaveProcedure_compile(davaveType(path.c_str()), "");
        const std::string text = console.texts().join("\n").toStdString();
        ASSERT_NE(text.find("Compiled procedure spinread"), std::string::npos) << text;
    }
    struct spin {
        const char *name;
        double passes;
    };
    davaveType a = davaveFunction_floatarray(davaveType(3));
    a = a + davaveType(0.5);
    for (const spin &c : {spin{"spinfor", 2}, spin{"spinwhile", 0}, spin{"spinread", 0.5}}) {
        davaveType args[2] = {davaveType(0.0), a};
        breakFlag = 1;
        callCompiledProcedure(c.name, c.name == std::string("spinread") ? 2 : 1, args);
        breakFlag = 0;
        EXPECT_EQ(args[0].toDouble(), c.passes) << c.name;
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
    console.send("compile \"one.davave\", /verbose");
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
    EXPECT_EQ(lines, std::vector<std::string>{
                         ">>> Error creating cpp-file of routine two: No such file or directory."})
        << joined(lines);
    console.send("y = two(1)");
    EXPECT_TRUE(console.waitFor("two: Unknown function"));
    EXPECT_EQ(console.exitStatus(), 0);
}

} // namespace

namespace {

// ---- The same routines run by the interpreter and compiled ----------------------------------

// Routines written to a file and console lines that call them and print.
struct DifferentialCase {
    const char *name;
    const char *routines;
    const char *calls;
    // The calls pass wrong argument counts on purpose (the interpreter
    // then speaks of arguments).
    bool wrongCounts = false;
};

const DifferentialCase differentialCases[] = {
    // An argument's array is the caller's: the routine leaves it as it was,
    // in its values and its element type.
    {"ScaledLeavesTheCallersArray", "function scaled, x {\n  y = x * 2\n  scaled = y\n}\n",
     "v = [1.0, 2.0, 3.0]\nw = scaled(v)\nprint total(v)\nprint total(w)\n"},
    {"TwoResultsFromOneArgument",
     "function scaled2, a {\n  b = a * 2\n  c = a + 1\n  scaled2 = c\n}\n",
     "v = [1.0, 2.0, 3.0]\nw = scaled2(v)\nprint w, /values\nprint v, /values\n"},
    {"PowerAndModuloKeepTheCallersType",
     "function powmod, x {\n  y = x ^ 2\n  z = x % 2\n  powmod = y + z\n}\n",
     "v = [1.5, 2.5, 3.5]\nw = powmod(v)\nprint w, /values\nprint v, /values\n"
     "print getbitpix(v)\nprint getbitpix(w)\n"},
    {"StringPlusMakesANewString",
     "procedure labels, n {\n  for i=1, n {\n    print \"item \" + i\n  }\n}\n",
     "labels 3\nlabels 2\n"},
    {"PaddingInALoop",
     "function pad, s, n {\n  r = s\n  for i=1, n {\n    r = \" \" + r\n  }\n  pad = \"[\" + r + "
     "\"]\"\n}\n",
     "print pad(\"abc\", 3)\nprint pad(\"abc\", 1)\n"},
    {"PrintWithSeveralValues",
     "procedure show2, x {\n  print \"value:\", x\n  print x, x * 2, \"end\"\n}\n",
     "show2 5\nshow2 2.5\n"},
    {"RoutineOnOneLine",
     "function loopf, n { x = 0 ; for (i = 1; i <= n; i++) x = x + i ; loopf = x }\n",
     "print loopf(100)\nprint loopf(0)\n"},
    {"IfElse", "function sgn, x {\n  if (x > 0) { sgn = 1 } else { sgn = -1 }\n}\n",
     "print sgn(3)\nprint sgn(-2.5)\n"},
    {"WhileLoop",
     "function collatz, start {\n  n = start\n  k = 0\n  while (n > 1) {\n"
     "    if (n % 2 == 0) { n = n / 2 } else { n = 3 * n + 1 }\n    k = k + 1\n  }\n"
     "  collatz = k\n}\n",
     "print collatz(27)\nprint collatz(1)\n"},
    {"RoutinesCallingRoutines",
     "function sq, x {\n  sq = x * x\n}\n"
     "function sumsq, a {\n  s = 0\n  for (i = 1; i <= nelements(a); i++) {\n    t = a[i]\n    s = "
     "s + sq(t)\n  }\n"
     "  sumsq = s\n}\n",
     "v = [1, 2, 3, 4]\nprint sumsq(v)\nprint v, /values\n"},
    {"RangeSubscript", "function window, a, i, w {\n  window = total(a[i:i+w-1])\n}\n",
     "v = [1.0, 2.0, 4.0, 8.0, 16.0]\nprint window(v, 2, 3)\nprint window(v, 1, 5)\n"},
    {"StarSubscript", "function rowsum, m {\n  c = m[*, 2]\n  rowsum = total(c)\n}\n",
     "m = floatarray(3, 2)\nm[2, 2] = 5\nm[3, 2] = 7\nm[1, 1] = 100\nprint rowsum(m)\nprint "
     "total(m)\n"},
    {"Where", "function countabove, a, lo {\n  w = where(a > lo)\n  countabove = nelements(w)\n}\n",
     "v = [1, 5, 2, 7, 3]\nprint countabove(v, 2)\nprint total(v)\n"},
    {"MedianAndSqrt", "function mixed, a {\n  mixed = median(a) + sqrt(a[1])\n}\n",
     "v = [9.0, 1.0, 4.0, 16.0, 25.0]\nprint mixed(v)\nprint v, /values\n"},
    {"SqrtOfTheCallersArray", "function roots, a {\n  roots = sqrt(a)\n}\n",
     "v = [4.0, 9.0, 16.0]\nr = roots(v)\nprint r, /values\nprint v, /values\n"},
    {"WritefitsAndReadfits",
     "procedure savedouble, name, a {\n  b = a * 2\n  writefits name, b\n}\n"
     "function filetotal, name {\n  f = readfits(name)\n  filetotal = total(f)\n}\n",
     "v = [1.5, 2.5, 3.5]\nsavedouble \"twice.fits\", v\nprint filetotal(\"twice.fits\")\n"
     "r = readfits(\"twice.fits\")\nprint r, /values\nprint v, /values\n"},
    {"StringGrowsInALoop",
     "function stars, n {\n  s = \"\"\n  for i=1, n {\n    s = s + \"*\"\n  }\n  stars = s\n}\n",
     "print stars(5)\nprint stars(2)\n"},
    {"NumberText", "function label, x {\n  label = \"x=\" + x\n}\n",
     "print label(2.5)\nprint label(7)\n"},
    {"IntegerArithmetic",
     "function arith, a, b {\n  print a / b\n  print a * b\n  print a - b\n  arith = a + b\n}\n",
     "print arith(7, 2)\nprint arith(2147483647, 1)\nprint arith(1.5, 4)\n"},
    {"NestedLoops",
     "function table, n {\n  s = 0\n  for i=1, n {\n    for j=1, n {\n      s = s + i * j\n    }\n "
     " }\n  table = s\n}\n",
     "print table(4)\n"},
    {"ElementAssignmentOnACopy",
     "function setfirst, a {\n  b = a\n  b[1] = 99\n  setfirst = total(b)\n}\n",
     "v = [1.0, 2.0, 3.0]\nprint setfirst(v)\nprint v, /values\n"},
    {"InPlaceSumOfArrays",
     "function accum, a {\n  s = a * 0\n  for i=1, 3 {\n    s += a\n  }\n  accum = s\n}\n",
     "v = [1.0, 2.0, 3.0]\nw = accum(v)\nprint w, /values\nprint v, /values\n"},
    {"UnaryMinus", "function negate, a {\n  negate = -a\n}\n",
     "v = [1.0, -2.0, 3.0]\nw = negate(v)\nprint w, /values\nprint v, /values\nprint negate(4)\n"},
    {"CountInALoop",
     "function below, a, lo {\n  n = 0\n  for (i = 1; i <= nelements(a); i++) {\n"
     "    if (a[i] < lo) n++\n  }\n  below = n\n}\n",
     "v = [5, 1, 7, 0, 3]\nprint below(v, 4)\n"},
    // A routine that assigns to its parameter changes the caller's variable
    // (a plain variable argument), and only a temporary for an expression.
    {"ParameterAssignedInTheRoutine", "procedure addto, v, n {\n  v = v + n\n}\n",
     "a = [1.0, 2.0]\naddto, a, 5\nprint a, /values\nk = 3\naddto, k, 4\nprint k\naddto, k + 1, "
     "4\nprint k\n"},
    {"SlidingTotals",
     "function slide, a, w {\n  s = 0\n  for (i = 1; i <= nelements(a) - w + 1; i++) s = s + "
     "total(a[i:i+w-1])\n"
     "  slide = s\n}\n",
     "v = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]\nprint slide(v, 3)\nprint v, /values\n"},
    {"RealLoop",
     "function loopr, n {\n  x = 0.0\n  for (i = 1; i <= n; i++) x = x + i\n  loopr = x\n}\n",
     "print loopr(1000)\n"},
    {"Normalised", "function norm01, a {\n  norm01 = (a - min(a)) / (max(a) - min(a))\n}\n",
     "v = [2.0, 4.0, 6.0, 10.0]\nw = norm01(v)\nprint w, /values\nprint v, /values\n"},
    {"ArrayExpressionChain", "function chain, a, b {\n  chain = a * 2 + b - a / 2\n}\n",
     "x = [2.0, 4.0]\ny = [10.0, 20.0]\nz = chain(x, y)\nprint z, /values\nprint x, /values\n"
     "print y, /values\n"},
    {"IndexBaseOfTheCaller", "function first, a {\n  first = a[1]\n}\n",
     "v = [10, 20, 30]\ncnotation\nprint first(v)\nprint v[1]\nfortrannotation\nprint v[1]\n"},
    {"ArrayStatistics", "function scaledcopy, a {\n  scaledcopy = a * 3\n}\n",
     "v = [1.0, 2.0, 3.0, 4.0]\nprint scaledcopy(v)\nprint v\n"},
    {"ProcedureOfTwoLoops",
     "procedure steps, n {\n  i = 0\n  while (i < n) {\n    i++\n    if (i == 2) { print \"two\" } "
     "else { print i }\n  }\n}\n",
     "steps 3\n"},
    // A subscript outside the value, a reversed range or one beyond the end
    // says what the interpreter says, never a 0 or a clipped part; partial
    // assignments likewise, and conditions compare strings as the
    // interpreter does.
    {"SubscriptsOutsideTheArray",
     "function el, a, i {\n  el = a[i]\n}\nfunction part, a, i, j {\n  part = "
     "total(a[i:j])\n}\nfunction at2, m, i, j {\n  at2 = m[i, j]\n}\n",
     "v = [1.0, 2.0, 3.0]\nprint el(v, 2)\nprint el(v, 5)\nprint el(v, 0)\nprint el(v, 2.7)\nprint "
     "part(v, 2, 3)\nprint part(v, 3, 1)\nprint part(v, 2, 9)\nprint part(v, 0, 2)\nprint part(v, "
     "1.5, 2.5)\nm = floatarray(3, 2)\nm[2, 2] = 5\nprint at2(m, 2, 2)\nprint at2(m, 4, 1)\nprint "
     "at2(m, 2, 0)\nprint at2(m, 2, 3)\nprint el(m, 5)\nprint el(m, 7)\nprint total(v)\n"},
    {"ThreeAxisSubscripts",
     "function c3, cb, i, j, k {\n  c3 = cb[i, j, k]\n}\nfunction c3r, cb, i, j {\n  c3r = "
     "total(cb[*, i:j, 2])\n}\nfunction c3s, cb {\n  c3s = total(cb[*, *, 2])\n}\nprocedure c3set, "
     "cb, i, j, k, x {\n  cb[i, j, k] = x\n}\n",
     "cb = floatarray(2, 3, 2)\nc3set cb, 1, 1, 1, 5\nc3set cb, 2, 3, 2, 7\nc3set cb, 3, 1, 1, "
     "9\nc3set cb, 1.6, 2, 2, 4\nprint total(cb)\nprint c3(cb, 2, 3, 2)\nprint c3(cb, 1.6, 2, "
     "2)\nprint c3(cb, 2, 4, 2)\nprint c3(cb, 2, 3, 3)\nprint c3(cb, 0, 1, 1)\nprint c3r(cb, 2, "
     "3)\nprint c3r(cb, 3, 2)\nprint c3r(cb, 1, 4)\nprint c3s(cb)\n"},
    {"SubscriptsOfStringsAndNumbers",
     "function sub, s, i, j {\n  sub = s[i:j]\n}\nfunction ch, s, i {\n  ch = s[i]\n}\n",
     "print sub(\"hello\", 2, 4)\nprint sub(\"hello\", 2, 9)\nprint sub(\"hello\", 3, 2)\nprint "
     "ch(\"hello\", 0)\nprint ch(\"hello\", 2.9)\nt = [\"a\", \"b\", \"c\"]\nprint ch(t, 2)\nprint "
     "ch(t, 5)\nprint sub(t, 3, 9)\nprint ch(t, 1.7)\nx = 5\nprint ch(x, 1)\n"},
    {"PartialAssignmentOutsideTheArray",
     "procedure set1, a, i, x {\n  a[i] = x\n}\nprocedure set2, a, i, j, x {\n  a[i:j] = "
     "x\n}\nprocedure add2, a, i, j, x {\n  a[i:j] += x\n}\n",
     "a = [1.0, 2.0, 3.0]\nset1 a, 7, 1\nset1 a, 0, 1\nset1 a, 2.7, 9\nprint a, /values\nb = [5.0, "
     "6.0]\nset2 a, 2, 9, b\nset2 a, 3, 2, b\nprint a, /values\nset2 a, 2, 5, 8\nadd2 a, 2, 5, "
     "1\nadd2 a, 1.5, 2, 1\nprint a, /values\nm = floatarray(3, 2)\nadd2 m, 1, 2, 1\nprint "
     "total(m)\ns = \"hello\"\nset1 s, 2, \"X\"\nset1 s, 9, \"X\"\nprint s\nt = [\"a\", "
     "\"b\"]\nset1 t, 5, \"z\"\nset1 t, 2, \"z\"\nprint t\n"},
    {"RangeArithmeticOnArraysAndStringArrays",
     "procedure addarr, a, b {\n  a[1:2] += b\n}\nprocedure setall, a, b {\n  a[*] = "
     "b\n}\nprocedure appendtext, t {\n  t[1] += \"x\"\n}\nprocedure incr, a, i {\n  "
     "a[i]++\n}\nprocedure mulr, a, i, j {\n  a[i:j] *= 3\n}\n",
     "a = [1.0, 2.0, 3.0]\naddarr a, [10.0, 20.0]\nprint a, /values\naddarr a, [10.0, 20.0, "
     "30.0]\nprint a, /values\nsetall a, [7.0, 8.0]\nprint a, /values\nsetall a, [7.0, 8.0, "
     "9.0]\nprint a, /values\nsetall a, 4\nprint a, /values\nt = [\"a\", \"b\"]\nappendtext "
     "t\nprint t\nincr a, 2\nprint a, /values\nmulr a, 2, 3\nmulr a, 0, 1\nprint a, /values\n"},
    {"ComparisonsOfStringsAndNumbers",
     "function order, a, b {\n  order = 0\n  if (a == b) { order = 1 }\n  if (a < b) { order = "
     "order + 10 }\n  if (a > b) { order = order + 100 }\n  if (a != b) { order = order + 1000 "
     "}\n}\n",
     "print order(\"abc\", \"abc\")\nprint order(\"abc\", \"abd\")\nprint order(\"x\", 1.5)\nprint "
     "order(1.5, \"x\")\nprint order(3, \"3\")\nprint order(2.5, 2.5)\nn = sqrt(-1)\nprint "
     "order(\"i\", n)\nz = 0.0 / 0.0\nprint order(z, z)\nprint order(z, 1)\n"},
    // where without a match gives the empty list; statistics of NaN, of a
    // number and of one element.
    {"WhereWithoutAMatchAndStatisticsOfEdges",
     "function nw, a, lo {\n  w = where(a > lo)\n  nw = nelements(w)\n}\nfunction tot, a {\n  tot "
     "= total(a)\n}\nfunction med, a {\n  med = median(a)\n}\nfunction sq, a {\n  sq = "
     "sqrt(a)\n}\n",
     "v = [1.0, 2.0, 3.0]\nprint nw(v, 5)\nprint nw(v, 1)\nn = [1.0, 0.0, 3.0] / 0.0\nprint n, "
     "/values\nprint tot(n)\nprint med(n)\nprint med([1.0])\nprint med([4.0, 1.0, 3.0, "
     "2.0])\nprint sq(-4.0)\nprint tot(5)\nprint tot(2.5)\ne = where(v > 5)\nprint tot(e)\nprint "
     "nelements(e)\n"},
    // The caller's variables keep what the routine did before its error; a
    // string has no negative.
    {"ParametersAfterAnErrorAndMinusOfAString",
     "procedure byref, v, k {\n  v = v + 1\n  k = k * 10\n  x = v[9]\n}\nfunction negs, s {\n  "
     "negs = -s\n}\n",
     "a = [1.0, 2.0, 3.0]\nk = 2\nbyref a, k\nprint a, /values\nprint k\nprint "
     "negs(\"abc\")\nprint negs(2)\n"},
    // A list grows by += with arrays and string arrays, its own members
    // copies (the caller's list and array stay as they were); every other
    // value or operator is refused in the interpreter's words.
    {"ListsGrowInARoutine",
     "function grow, a, n {\n  l = list(a)\n  for i = 1, n {\n    l += a * i\n  }\n"
     "  l += [\"t\"]\n  grow = l\n}\nfunction addone, l {\n  m = l\n  m += [9.0]\n  addone = m\n}\n"
     "procedure others, l {\n  l += 5\n  l += \"s\"\n  l -= [1.0]\n  l *= [\"a\"]\n  l += l\n"
     "  l += complex(1, 1)\n  print l\n}\nprocedure app, l {\n  l += [\"z\"]\n}\n",
     "x = [1.0, 2.0]\ng = grow(x, 3)\nprint g\nh = g[3]\nprint h, /values\nprint x, /values\n"
     "h2 = addone(g)\nprint h2\nprint g\napp g\nprint g\nq = list([1.0])\nothers q\nprint q\n"},
    // A new array of a size below 1 on any axis given fails, whatever its
    // element type; a size left out is 1.
    {"ArraySizesBelowOneFail",
     "function sized, n, m {\n  a = 7\n  if (nparams == 1) a = floatarray(n)\n"
     "  if (nparams == 2) a = fits(n, m)\n  sized = nelements(a)\n}\n"
     "function b3, n {\n  b3 = nelements(bytearray(4, 2, n))\n}\n"
     "function c2, n {\n  c2 = nelements(complexarray(n, 2))\n}\n",
     "print sized(-5)\nprint sized(0)\nprint sized(3)\nprint sized(3, 0)\nprint sized(3, -1)\n"
     "print sized(3, 2)\nprint b3(0)\nprint b3(2)\nprint c2(0)\nprint c2(1)\n"},
    {"CompiledProceduresChangeTheirCallersVariables",
     "procedure dbl, v {\n  v = v * 2\n}\nprocedure setone, v {\n  v[1] = 42\n}\nfunction useboth, "
     "a {\n  b = a\n  dbl b\n  setone b\n  d = a\n  dbl d + 1\n  useboth = total(b) + total(d) * "
     "1000\n}\n",
     "x = [1.0, 2.0, 3.0]\nprint useboth(x)\nprint x, /values\n"},
    {"NumbersInStrings",
     "function lab, x {\n  lab = \"v=\" + x\n}\nfunction labr, x {\n  labr = x + \"=v\"\n}\n",
     "print lab(1e-300)\nprint lab(0.0 / 0.0)\nprint lab(2147483648.0)\nprint lab(-0.0)\nprint "
     "lab(1.0 / 3.0)\nprint lab(123456.0)\nprint lab(1234567.0)\nprint lab(-7)\nn = "
     "sqrt(-2)\nprint lab(n)\nprint labr(2.5)\nprint labr(n)\nprint labr(7)\nprint lab(\"s\")\n"},
    // A NaN made in the routine, or handed to it, with either sign bit:
    // scalars, elements, statistics, texts and formats.
    {"NaNWhateverItsSignBit",
     "procedure nans, z {\n  x = 0.0 / 0.0\n  y = -x\n  print x, y, z, -z\n  v = [x, y, z]\n"
     "  print v, /values\n  print v\n  print string(x) + string(y)\n"
     "  print sprintf(\"%5.1f\", x), sprintf(\"%G\", y)\n  print complex(x, y)\n}\n",
     "nans 0.0 / 0.0\nnans -(0.0 / 0.0)\n"},
};

// Loops over plain numbers, which compiled code runs on C++ numbers: every
// way such a loop can start, change kind, read elements, end early or be
// handed back to the general form.
const DifferentialCase plainNumberLoopCases[] = {
    {"IntegersWrapIn32Bits",
     "function wrapsum, n {\n  x = 2147483000\n  for (i = 1; i <= n; i++) x = x + i * 3\n  wrapsum = "
     "x\n}\n",
     "print wrapsum(2000)\nprint wrapsum(0)\n"},
    {"AKindThatChangesLeavesTheLoopToTheGeneralForm",
     "function halves, n {\n  x = 0\n  for (i = 1; i <= n; i++) x = x + 0.5\n  halves = x\n}\n"
     "function ratios, n {\n  x = 0\n  for (i = 1; i <= n; i++) x = x + i / 2\n  ratios = x\n}\n",
     "print halves(3)\nprint ratios(5)\nprint halves(0)\n"},
    {"RealsIntegersAndDivision",
     "function mixed, n, f {\n  x = 1.0\n  k = 0\n  for (i = n; i > 0; i--) {\n    x = -x / i + "
     "f * 2\n    k += 3\n    k -= 1\n  }\n  mixed = x + k\n}\n",
     "print mixed(7, 0.25)\nprint mixed(3, 2)\nprint mixed(4, -1.5)\n"},
    {"ExactQuotientsStayIntegers",
     "function halving, n {\n  k = n\n  c = 0\n  while (k > 1) {\n    k /= 2\n    c++\n  }\n"
     "  halving = k * 1000 + c\n}\n"
     "function quotients, a, b {\n  a /= b\n  print a\n  quotients = a\n}\n",
     "print halving(64)\nprint halving(12)\nprint halving(2.5)\nprint quotients(12, 4)\n"
     "print quotients(12, 5)\nprint quotients(3, 0)\nprint quotients(-2147483647 - 1, -1)\n"},
    {"RealLoopVariableAndCompoundSteps",
     "function quarters, n {\n  k = 0\n  for (x = 0.5; x < n; x += 0.25) k++\n  quarters = k * "
     "100 + x\n}\n",
     "print quarters(3)\nprint quarters(2.6)\n"},
    {"ConditionsWithAndOrNot",
     "function firstover, lim, n {\n  x = 1\n  k = 0\n  while (x < lim && !(k >= n) || k == "
     "0) {\n    x = x * 3\n    k++\n  }\n  firstover = k * 1000 + x\n}\n",
     "print firstover(100, 50)\nprint firstover(100, 2)\nprint firstover(0.5, 9)\n"},
    {"ElementsOfEveryElementType",
     "function sumall, a, n {\n  s = 0.0\n  for (i = 1; i <= n; i++) s = s + a[i] * i\n  sumall "
     "= s\n}\n",
     "v = [1.5, -2.25, 3.0, 300.0]\nprint sumall(v, 4)\nprint sumall(setbitpix(v, -32), 4)\n"
     "print sumall(setbitpix(v, 32), 4)\nprint sumall(setbitpix(v, 16), 4)\n"
     "print sumall(setbitpix(v, 8), 4)\nm = floatarray(2, 3) + 2\nprint sumall(m, 6)\n"},
    {"RealSubscriptsGoToTheGeneralForm",
     "function picks, a, n {\n  s = 0.0\n  for (i = 1; i <= n; i++) s = s * 10 + a[i] + a[i * "
     "1.0]\n  picks = s\n}\n",
     "v = [1.0, 2.0, 3.0, 4.0]\nprint picks(v, 4)\n"},
    {"VariablesSetInEveryPass",
     "function passes, a, n {\n  s = 0.0\n  t = -1\n  u = -2\n  for (i = 1; i <= n; i++) {\n"
     "    t = a[i] * 2\n    u = t + i\n    s = s + u\n  }\n  passes = s * 10000 + t * 100 + "
     "u\n}\n",
     "v = [1.0, 2.0, 4.0]\nprint passes(v, 3)\nprint passes(v, 0)\nprint passes(v, 1)\n"},
    {"ElementReadInTheCondition",
     "function firstbig, a, lim {\n  i = 1\n  while (a[i] < lim) i++\n  firstbig = i\n}\n",
     "v = [1.0, 5.0, 2.0, 9.0]\nprint firstbig(v, 4)\nprint firstbig(v, 9)\n"},
    {"NonNumbersGoToTheGeneralForm",
     "function grow, s, n {\n  for (i = 1; i <= n; i++) s = s + i\n  grow = s\n}\n",
     "print grow(\"a\", 3)\nprint grow(10, 3)\nprint grow([1.0, 2.0], 2), /values\n"
     "print grow(complex(1, 1), 2)\n"},
    {"TheCallersVariableChanges", "procedure countup, v, n {\n  for i=1, n {\n    v = v + 2\n  }\n}\n",
     "k = 1\ncountup, k, 4\nprint k\nx = 0.5\ncountup, x, 2\nprint x\ncountup, k + 1, 3\nprint k\n"},
    {"NaNInConditionsAndSums",
     "function nancount, lim, n {\n  k = 0\n  x = 0.0\n  for (i = 1; i <= n; i++) {\n    x = x "
     "+ lim\n    k++\n  }\n  while (x > lim && k < 10) k++\n  nancount = k\n}\n",
     "print nancount(0.0 / 0.0, 3)\nprint nancount(1, 3)\n"},
    // A statement that fails prints its text and the routine goes on; a
    // loop whose start or condition fails ends; an if whose condition fails
    // takes neither branch.
    {"FailedStatementsLetTheRoutineGoOn",
     "procedure errs, a, n {\n  x = 1\n  y = a[9]\n  print \"after\"\n  for (i = 1; i <= n; i++) {\n"
     "    x = x + a[i]\n    print x\n  }\n  print \"loop done\"\n  k = 0\n  while (a[k + 4] > 0) "
     "k++\n  print k\n  if (a[7] > 0) { print \"then\" } else { print \"else\" }\n"
     "  for (i = a[9]; i <= 2; i++) print i\n  for (i = 1; a[i] > 0; i++) print i\n"
     "  print \"end\"\n}\n"
     "function inner, a {\n  inner = 5\n  q = a[10]\n  inner = 6\n}\n",
     "v = [1.0, 2.0, 3.0]\nerrs v, 5\ns = 1\ns = inner(v)\nprint s\n"},
    // A loop whose start fails runs from what its variable held; one whose
    // step fails ends there.
    {"FailedStartsAndSteps",
     "procedure steps, a {\n  i = 2\n  for (i = a[9]; i <= 3; i++) print i\n"
     "  for (i = 1; i <= 5; i += a[i]) print i\n  print \"end\"\n}\n",
     "v = [1.0, 2.0, 3.0]\nsteps v\n"},
    // Names and texts holding "eq" keep it.
    {"EqInNamesAndTexts",
     "function feq, x {\n  freq = x * 2\n  print \"eq\"\n  sequence = freq + 1\n"
     "  feq = sequence\n}\n",
     "print feq(2)\nprint feq(3)\n"},
    // A counting loop ends after the pass at the largest integer, and
    // starts from a real truncated.
    {"CountingLoopsToTheLargestInteger",
     "procedure counts, n {\n  k = 0\n  for i = n, 2147483647 {\n    k++\n  }\n  print k\n"
     "  print i\n  for j = 1.7, 3 {\n    print j\n  }\n}\n",
     "counts 2147483645\n"},
    {"InnerLoopsOfAGeneralLoop",
     "function grid, n {\n  s = 0\n  for i=1, n {\n    print i\n    for (j = 1; j <= i; j++) s = "
     "s + i * j\n  }\n  grid = s\n}\n",
     "print grid(3)\n"},
};

// Calls between routines, break, argument counts, conditions on plain
// values and the words the translator used to refuse.
const DifferentialCase callAndControlCases[] = {
    // break ends the loop after its pass; the routine goes on.
    {"BreakEndsTheLoopOnly",
     "function firstover, lim {\n  n = 0\n  for (i = 1; i <= 10; i++) {\n    n = n + 1\n"
     "    if (n * n > lim) break\n    print n\n  }\n  print \"loop left at \" + string(n)\n"
     "  firstover = n\n}\n"
     "procedure whilebreak, lim {\n  k = 0\n  while (k < 100) {\n    k++\n    if (k >= lim) break\n"
     "  }\n  print k\n  for j = 1, 5 {\n    if (j == 2) break\n    print j\n  }\n  print j\n}\n",
     "r = firstover(3)\nprint r\nwhilebreak 4\nprint \"after\"\n"},
    // Subscripts of an assignment count under the index base the routine
    // sets, as those of a read do.
    {"AssignmentsUnderIndexBaseZero",
     "procedure zeroset, k {\n  a = [1, 2, 3, 4]\n  b = fits(2, 3)\n  setindexbase 0\n  a[0] = 99\n"
     "  a[2:3] = k\n  b[1, 2] = 5\n  b[0:1, 0] = 8\n  print a[0], a[1], a[3], b[1, 2]\n"
     "  setindexbase 1\n  print a[1], a[2], a[3], a[4]\n  print b[1, 1], b[2, 1], b[2, 3], b[1, 3]\n}\n",
     "zeroset 6\nprint \"after\"\n"},
    // What a function called inside a routine leaves in a parameter reaches
    // the variable passed.
    {"OutputsOfCallsInsideRoutines",
     "function setout, k, out {\n  out = k * 2\n  setout = 1\n}\n"
     "procedure setproc, k, out {\n  out = k + 1\n}\n"
     "function useset, k {\n  o = 0\n  v = setout(k, o)\n  p = 0\n  setproc k, p\n"
     "  useset = o * 1000 + p + v\n}\n",
     "print useset(10)\no = 0\nv = setout(3, o)\nprint o\n"},
    // Operands and arguments are evaluated left to right.
    {"OperandsLeftToRight",
     "function say, x {\n  print x\n  say = x\n}\n"
     "function three, k {\n  three = say(1) + say(2) * say(3)\n}\n"
     "function pair, a, b {\n  pair = a * 10 + b\n}\n"
     "function args, k {\n  args = pair(say(4), say(5)) - say(6)\n}\n",
     "print three(0)\nprint args(0)\n"},
    // Fewer arguments leave the others 0, more are refused; nparams is the
    // count passed.
    {"WrongArgumentCounts",
     "function addxy, x, y {\n  addxy = x + y\n}\nprocedure show2, a, b {\n  print a\n  print b\n}\n"
     "function withdefault, a, f {\n  if (nparams < 2) f = 2\n  print nparams\n"
     "  withdefault = a * f\n}\n"
     "function inner, k {\n  inner = addxy(k) * 10 + withdefault(k)\n}\n",
     "print addxy(3)\nprint addxy(1, 2)\nshow2 5\nprint withdefault(3)\nprint withdefault(3, 5)\n"
     "print inner(4)\nshow2 1, 2, 3\nprint \"end\"\n",
     true},
    // Conditions on plain values, minus before a negative operand, a
    // parenthesis first in a procedure's argument, and pi.
    {"PlainConditionsMinusesAndPi",
     "function either, x, y {\n  if (x || y) { either = 1 } else { either = 0 }\n}\n"
     "function found1, found {\n  r = 0\n  if (found) { r = 5 }\n  found1 = r\n}\n"
     "procedure half, x, y {\n  print (x + y) / 2\n}\n"
     "function area, r {\n  area = pi * r * r\n}\n"
     "function minus2, x, y {\n  m2 = x - -4\n  minus2 = m2 * 100 + (x - -(y))\n}\n",
     "print either(0, 0)\nprint either(0, 2)\nprint either(1.5, 0)\nprint found1(0)\n"
     "print found1(3)\nprint found1(2.5)\nhalf 3, 4\nprint area(2)\nprint minus2(1, 2)\n"},
    // Fractions and rounding beyond 32 bits, integer-form imaginary
    // literals, and a condition of the wrong kind said once.
    {"LargeRealsImaginariesAndWrongConditions",
     "function fr, x {\n  fr = frac(x)\n}\nfunction rd, x {\n  rd = round(x)\n}\n"
     "function im, x, k {\n  im = x * 1i + 2i * k\n}\n"
     "function cond1, s {\n  r = 0\n  if (s) { r = 1 }\n  cond1 = r\n}\n",
     "print fr(3000000000.25)\nprint fr(-2147483658.0)\nprint rd(3000000000.75)\nprint rd(2.5)\n"
     "print im(3, 3)\nprint cond1(\"abc\")\nprint cond1(2)\n"},
    // A complex number with an array, either way round.
    {"ComplexNumbersWithArrays",
     "function cm, a {\n  b = a * complex(0.0, 2.0)\n  c = complex(0.0, 2.0) * a\n"
     "  d = a + complex(0.0, 2.0)\n  e = complex(1.0, 1.0) - a\n  f = complex(0.0, 2.0) / a\n"
     "  cm = total(imag(b)) * 1000 + total(imag(c)) * 100 + total(real(d)) + "
     "total(real(e)) + total(imag(f))\n}\n",
     "a = [1.0, 2.0, 4.0]\nprint cm(a)\nprint a, /values\n"},
    // A user routine takes no options: each one is warned of and dropped,
    // and the call runs with the arguments it has.
    // A built-in procedure's option where an overload with one more value
    // exists, and print's options after several values.
    {"OptionsOfBuiltinProcedures",
     "procedure sh, v {\n  shift v, 1, 0, /wrap\n  print \"x\", v, /values\n}\n",
     "a = [1, 2, 3]\nsh a\nprint a, /values\n"},
    {"OptionsOfUserRoutinesAreDropped",
     "procedure opt, k {\n  print \"in opt \" + string(k)\n}\n"
     "function fopt, k, m {\n  print nparams\n  fopt = k * 2\n}\n",
     "opt 3, /values\nprint fopt(2, /deg)\nopt 4, /a, /b2\ny = fopt(5, /x) + 1\nprint y\n"
     "print \"end\"\n"},
};

// Names users give: routines and variables named like functions and macros
// of the C and C++ libraries, like names of the generated code and like
// words of C++; bare returns in every kind of block; texts with quotes,
// backslashes and percent signs; deep nesting, a long line and twenty
// parameters.
const DifferentialCase nameCases[] = {
    {"RoutinesNamedAsLibraryFunctions",
     "function rand, x {\n  rand = x * 2\n}\nfunction time, a {\n  time = rand(a) + 1\n}\n"
     "function main, index, remove {\n  main = index * 10 + remove + nparams\n}\n"
     "procedure abort, malloc {\n  malloc = time(malloc) + main(1, 2)\n"
     "  print \"abort \" + string(malloc)\n}\n",
     "print rand(3)\nprint time(4)\nprint main(5, 6)\nprint main(7)\nm = 2\nabort m\nprint m\n"},
    {"VariablesNamedAsLibraryAndHeaderNames",
     "procedure vars, c, e, pi, i, n, std, x0, errno, stdin, j1, y0, gamma, max, min {\n"
     "  class = c + e + pi + i + n\n  new = std + x0 + errno + stdin\n"
     "  davaveType = j1 + y0 + gamma + max + min\n  tx_output = class * 100\n"
     "  CREATE = new * 10\n  NULL = davaveType\n  stdout = tx_output + CREATE + NULL\n"
     "  print stdout\n  print nparams\n}\n"
     "function predef, x {\n  predef = x * pi + c * 0 + e * 0\n}\n",
     "vars 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14\nvars 1, 2, 3\nprint predef(2)\n"},
    {"BareReturnInEveryKindOfBlock",
     "function retfor, n {\n  retfor = -1\n  for i = 1, 10 {\n    retfor = i\n"
     "    if (i == n) {\n      return\n    }\n  }\n  retfor = 0\n}\n"
     "function retwhile, n {\n  k = 0\n  while (k < 10) {\n    k++\n    retwhile = k\n"
     "    if (k >= n) return\n  }\n  retwhile = -5\n}\n"
     "function retcfor, n {\n  for (j = 0; j < 10; j++) {\n    retcfor = j\n"
     "    if (j == n) { return }\n  }\n  retcfor = -7\n}\n"
     "function retif, n {\n  if (n > 0) {\n    retif = 1\n    return\n  } else {\n"
     "    retif = 2\n    return\n  }\n  retif = 3\n}\n"
     "procedure pret, n {\n  print \"a\"\n  for i = 1, 3 {\n    print i\n    k = i\n"
     "    while (k > 1) {\n      print \"w\"\n      if (n > 0) {\n        { return }\n      }\n"
     "      k = 0\n    }\n  }\n  print \"b\"\n}\n",
     "print retfor(3)\nprint retfor(20)\nprint retwhile(3)\nprint retwhile(30)\nprint retcfor(4)\n"
     "print retcfor(40)\nprint retif(1)\nprint retif(-1)\npret 1\npret 0\n"},
    {"TextsWithQuotesBackslashesAndPercents",
     "procedure texts, x {\n  print \"quote \\\" inside\"\n  print \"back \\\\ slash\"\n"
     "  print \"percent %d %s %% \" + string(x)\n  print \"line \\n feed\"\n"
     "  print \"tab \\t here\"\n  print \"lone \\ back\"\n  print \"it's\"\n}\n",
     "texts 5\n"},
    {"LoopsInFunctionsInsideExpressions",
     "function sumto, n {\n  s = 0\n  for i = 1, n {\n    s = s + i\n  }\n  sumto = s\n}\n"
     "function twice, x {\n  twice = x * 2\n}\n"
     "function useloop, n {\n  useloop = sumto(n) * 2 + sumto(sumto(2)) + twice(twice(n))\n}\n",
     "print useloop(4)\nprint twice(twice(3))\nprint sumto(sumto(3))\n"},
    // A parameter named nparams or as its function, names that differ in
    // case only, and a name that begins as the generated names do.
    {"NamesThatCouldMeet",
     "function np, nparams {\n  np = nparams * 10\n}\nfunction same, same {\n  same = same + 1\n}\n"
     "function Up, a, A {\n  Up = a * 10 + A\n}\nprocedure pr, dv_x, x {\n  print dv_x + x\n}\n",
     "print np(4)\nprint np()\nprint same(2)\nprint Up(1, 2)\npr 3, 4\n"},
    // A function whose body gives its result no value says so.
    {"FunctionsWithoutAResult",
     "function nores, n {\n  x = n\n}\nfunction half, n {\n  if (n > 0) half = 1\n}\n"
     "function early, n {\n  if (n > 0) return\n  early = 5\n}\n"
     "function accum, n {\n  accum = 0\n  for i = 1, n {\n    accum = accum + i\n  }\n}\n",
     "print nores(1)\nz = nores(2)\nprint half(1)\nprint half(0)\nprint early(1)\nprint early(0)\n"
     "print accum(10)\nprint \"end\"\n"},
    // Digits beyond 32 bits are a real in a routine as at the console, not
    // an integer wrapped to -2147483648.
    {"DigitsBeyond32Bits",
     "function big, k {\n  big = 2147483648 + k\n  if (k > 1) big = 99999999999 * k\n}\n",
     "print big(0)\nprint big(1) - 2147483647\nprint big(2)\nprint 2147483647 + 0\n"},
};

// The case by its name in test messages.
void PrintTo(const DifferentialCase &c, std::ostream *os) { *os << c.name; }

class CompileDifferential : public ::testing::TestWithParam<DifferentialCase> {};

// The printed lines of one console that reads the routines by `first` (run
// or compile) and then makes the calls, in a scratch directory of its own;
// the lines of the routine machinery themselves (stored, compiled,
// executing) are left out.
std::vector<std::string> differentialRun(const DifferentialCase &c, const std::string &first,
                                         std::string *all) {
    const std::string dir = zz::newTestDir("differential");
    std::vector<std::string> out = differentialConsole(dir, c.routines, first, c.calls, all);
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << dir;
    return out;
}

TEST_P(CompileDifferential, PrintsWhatTheInterpreterPrints) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    const DifferentialCase &c = GetParam();
    std::string interpretedText, compiledText;
    const std::vector<std::string> interpreted = differentialRun(c, "run", &interpretedText);
    const std::vector<std::string> compiled = differentialRun(c, "compile", &compiledText);
    // Every routine of the file was built.
    size_t routines = 0;
    for (const char *p = c.routines; p;
         p = std::strchr(p, '\n') ? std::strchr(p, '\n') + 1 : nullptr)
        if (std::strncmp(p, "function ", 9) == 0 || std::strncmp(p, "procedure ", 10) == 0)
            ++routines;
    size_t built = 0;
    for (const char *word : {"Compiled function ", "Compiled procedure "})
        for (size_t at = compiledText.find(word); at != std::string::npos;
             at = compiledText.find(word, at + 1))
            ++built;
    EXPECT_EQ(built, routines) << compiledText;
    ASSERT_FALSE(interpreted.empty()) << interpretedText;
    // The scripts are good Davave: the interpreter reads and runs them.
    for (const std::string &line : interpreted) {
        EXPECT_EQ(line.find("syntax error"), std::string::npos) << interpretedText;
        EXPECT_EQ(line.find("Unknown"), std::string::npos) << interpretedText;
        EXPECT_EQ(line.find("no such variable"), std::string::npos) << interpretedText;
        // An operator's refusal speaks of its arguments too.
        if (!c.wrongCounts && line.rfind("Invalid arguments to operator ", 0) != 0) {
            EXPECT_EQ(line.find("arguments"), std::string::npos) << interpretedText;
        }
    }
    EXPECT_EQ(compiled, interpreted) << "interpreted:\n"
                                     << joined(interpreted) << "compiled:\n"
                                     << joined(compiled) << "console:\n"
                                     << compiledText;
}

// Loops over numbers drawn at random (a fixed sequence): integer and real
// literals at the edges of 32 bits, every operator and compound assignment,
// conditions with && and !, real steps (real subscripts), element reads
// from both ends in the bodies. The compiled routines print what the interpreted ones
// print, loop by loop. (Failing statements have rows of their own above.)
class RandomLoops {
public:
    explicit RandomLoops(uint32_t seed) : state(seed) {}

    std::string routines(int count, int loops) {
        std::string out;
        for (int r = 0; r < count; ++r) {
            out += "function rl" + std::to_string(r) + ", n, a {\n";
            for (int l = 0; l < loops; ++l) out += loop();
            out += "  rl" + std::to_string(r) + " = i\n}\n";
        }
        return out;
    }

private:
    uint32_t state;
    uint32_t next(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
    template <size_t N> const char *pick(const char *const (&from)[N]) { return from[next(N)]; }

    std::string literal() {
        static const char *const literals[] = {"0",   "1",   "2",    "3",    "7",   "100",
                                               "2147483647", "46341", "65536", "0.5", "1.5",
                                               "0.1", "3.25", "1e3", "1e-3", "2.5e1"};
        return pick(literals);
    }
    // Elements are read in the body only, where 1 <= i <= n <= 5 (both
    // sides of && are evaluated, so a condition would read past the end).
    std::string operand(bool elements) {
        static const char *const names[] = {"x", "y", "z", "i"};
        const uint32_t c = next(10);
        if (c < 4) return literal();
        if (c < 8 || !elements) return pick(names);
        return next(2) ? "a[i]" : "a[n - i + 1]";
    }
    std::string expression(bool elements = true, int depth = 0) {
        const uint32_t c = next(10);
        if (depth > 2 || c < 3) return operand(elements);
        if (c < 4) return "(-" + expression(elements, depth + 1) + ")";
        if (c < 5) return "(" + expression(elements, depth + 1) + ")";
        static const char *const ops[] = {"+", "-", "*", "/", "+", "*"};
        return expression(elements, depth + 1) + pick(ops) + expression(elements, depth + 1);
    }
    std::string condition() {
        static const char *const relations[] = {"<", ">", "<=", ">=", "==", "!="};
        const uint32_t c = next(4);
        const std::string base = "i <= n";
        if (c < 2) return base;
        const std::string extra =
            expression(false) + " " + pick(relations) + " " + expression(false);
        return c == 2 ? base + " && " + extra : base + " && !(" + extra + ")";
    }
    std::string loop() {
        static const char *const targets[] = {"x", "y", "z"};
        static const char *const assignments[] = {"=", "=", "+=", "-=", "*=", "/="};
        static const char *const steps[] = {"i++", "i++", "i += 2", "i += 0.5"};
        std::string out = "  x = " + literal() + "\n  y = " + literal() + "\n  z = " + literal() + "\n";
        const bool isWhile = next(4) == 0;
        const std::string step = pick(steps);
        out += isWhile ? "  i = 1\n  while (" + condition() + ") {\n"
                       : "  for (i = 1; " + condition() + "; " + step + ") {\n";
        for (uint32_t k = 0, n = 1 + next(3); k < n; ++k)
            out += std::string("    ") + pick(targets) + " " + pick(assignments) + " " +
                   expression() + "\n";
        if (next(3) == 0) out += std::string("    ") + pick(targets) + "++\n";
        if (isWhile) out += "    " + step + "\n";
        out += "  }\n  print x\n  print y\n  print z\n  print i\n";
        return out;
    }
};

// Each seed is a test of its own: one g++ run each.
class CompileRandomLoops : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CompileRandomLoops, PrintWhatTheInterpreterPrints) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    const int routines = 6;
    {
        const uint32_t seed = GetParam();
        const std::string text = RandomLoops(seed).routines(routines, 5);
        std::string calls = "a = [1.5, -2.0, 3.0, 4.0, 0.25]\n";
        for (int r = 0; r < routines; ++r)
            for (int n : {0, 3, 5})
                calls += "print rl" + std::to_string(r) + "(" + std::to_string(n) + ", a)\n";
        const DifferentialCase c{"random", text.c_str(), calls.c_str()};
        std::string interpretedText, compiledText;
        const std::vector<std::string> interpreted = differentialRun(c, "run", &interpretedText);
        const std::vector<std::string> compiled = differentialRun(c, "compile", &compiledText);
        ASSERT_GT(interpreted.size(), static_cast<size_t>(routines * 3)) << interpretedText;
        EXPECT_EQ(compiled, interpreted) << text << "interpreted:\n"
                                         << joined(interpreted) << "compiled:\n"
                                         << joined(compiled);
    }
}

// Whole routines drawn at random (a fixed sequence per seed): plain
// numbers and a small array, compound operators, ++ and --, the three loop
// forms with break, printing, strings built up, and calls of the routines
// drawn before, some with fewer or more arguments than they take.
class RandomRoutines {
public:
    explicit RandomRoutines(uint32_t seed) : state(seed * 2654435761u + 7u) {}

    std::string routines(int count) {
        std::string out;
        readsArray.clear();
        for (int r = 0; r < count; ++r) {
            const std::string name = "rr" + std::to_string(r);
            std::string body;
            for (uint32_t k = 0, m = 2 + next(3); k < m; ++k) body += statement(r, 1);
            out += "function " + name + ", n, a {\n  x = " + literal() + "\n  y = " + literal() +
                   "\n  s = \"" + name + "\"\n" + body + "  print s\n  " + name + " = x\n}\n";
            readsArray.push_back(body.find("a[") != std::string::npos ||
                                 body.find(", a)") != std::string::npos);
        }
        return out;
    }

private:
    uint32_t state;
    // Whether each routine drawn reads the array (it is then never called
    // without it: the interpreter goes on evaluating an expression after a
    // failed element read, where compiled code stops).
    std::vector<bool> readsArray;
    uint32_t next(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
    template <size_t N> const char *pick(const char *const (&from)[N]) { return from[next(N)]; }

    // A call of a routine drawn before, first in its statement's expression;
    // one that does not read the array now and then without it.
    std::string call(int routine) {
        const int callee = static_cast<int>(next(static_cast<uint32_t>(routine)));
        const std::string name = "rr" + std::to_string(callee);
        if (!readsArray[static_cast<size_t>(callee)] && next(3) == 0) return name + "(1)";
        return name + "(" + pick({"1", "2", "0"}) + ", a)";
    }

    std::string literal() {
        static const char *const literals[] = {"0", "1", "2", "3", "7", "-4", "0.5", "2.25", "10"};
        return pick(literals);
    }
    std::string operand(int) {
        const uint32_t c = next(12);
        if (c < 3) return literal();
        if (c < 8) return pick({"x", "y", "n", "x", "y"});
        if (c < 10) return std::string("a[") + pick({"1", "2", "3"}) + "]";
        return "x";
    }
    std::string expression(int routine, int depth = 0) {
        const uint32_t c = next(8);
        if (depth > 1 || c < 3) return operand(routine);
        if (c < 4) return "(" + expression(routine, depth + 1) + ")";
        return expression(routine, depth + 1) + " " + pick({"+", "-", "*", "+"}) + " " +
               expression(routine, depth + 1);
    }
    std::string condition(int routine) {
        return expression(routine, 1) + " " + pick({"<", ">", "<=", ">=", "==", "!="}) + " " +
               literal();
    }
    std::string statement(int routine, int depth) {
        const std::string in(2 * static_cast<size_t>(depth), ' ');
        const uint32_t c = next(depth > 1 ? 8 : 12);
        switch (c) {
        case 0:
            if (routine > 0)
                return in + pick({"x", "y"}) + " = " + call(routine) +
                       (next(2) ? " " + std::string(pick({"+", "-", "*"})) + " " + expression(routine) : "") +
                       "\n";
            return in + "x = x + 1\n";
        case 1: return in + pick({"x", "y"}) + " = " + expression(routine) + "\n";
        case 2: return in + pick({"x", "y"}) + " " + pick({"+=", "-=", "*="}) + " " + expression(routine) + "\n";
        case 3: return in + pick({"x++", "y--", "y++", "x--"}) + "\n";
        case 4: return in + "print " + expression(routine) + "\n";
        case 5: return in + "s = s + \",\" + " + pick({"x", "y", "n"}) + "\n";
        case 6: return in + "if (" + condition(routine) + ") " + pick({"x = x + 1", "print \"yes\"", "y = 0"}) + "\n";
        case 7:
            return in + "if (" + condition(routine) + ") { print x } else { y = y + " + literal() + " }\n";
        case 8:
        case 9:
        case 10:
        case 11: {
            // A loop, the counter printed after it.
            std::string body;
            for (uint32_t k = 0, m = 1 + next(2); k < m; ++k) body += statement(routine, depth + 1);
            if (next(3) == 0) body += in + "  if (" + condition(routine) + ") break\n";
            const uint32_t form = next(3);
            std::string out;
            if (form == 0)
                out = in + "for (i = 1; i <= n; i++) {\n" + body + in + "}\n";
            else if (form == 1)
                out = in + "for i = 1, n {\n" + body + in + "}\n";
            else
                out = in + "i = 0\n" + in + "while (i < n) {\n" + in + "  i++\n" + body + in + "}\n";
            return out + in + "print i\n";
        }
        }
        return "";
    }
};

// The seeds run, in four tests of one g++ run each: a fixed list, or
// ZZ_RANDOM_ROUTINE_SEEDS (a count of seeds from 1, shared among the four)
// for a longer run.
constexpr uint32_t randomRoutineShards = 4;
std::vector<uint32_t> randomRoutineSeeds(uint32_t shard) {
    std::vector<uint32_t> seeds = {3, 17, 41, 97};
    if (const char *n = std::getenv("ZZ_RANDOM_ROUTINE_SEEDS")) {
        seeds.clear();
        for (uint32_t k = 1, m = static_cast<uint32_t>(std::strtoul(n, nullptr, 10)); k <= m; ++k)
            seeds.push_back(k);
    }
    std::vector<uint32_t> mine;
    for (size_t k = shard; k < seeds.size(); k += randomRoutineShards) mine.push_back(seeds[k]);
    return mine;
}

class CompileRandomRoutines : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CompileRandomRoutines, PrintWhatTheInterpreterPrints) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    const int routines = 8;
    for (uint32_t seed : randomRoutineSeeds(GetParam())) {
        const std::string text = RandomRoutines(seed).routines(routines);
        std::string calls = "a = [1.5, -2, 3]\n";
        for (int r = 0; r < routines; ++r)
            for (int n : {0, 2, 4})
                calls += "print rr" + std::to_string(r) + "(" + std::to_string(n) + ", a)\n";
        calls += "print a, /values\n";
        const DifferentialCase c{"random", text.c_str(), calls.c_str(), true};
        std::string interpretedText, compiledText;
        const std::vector<std::string> interpreted = differentialRun(c, "run", &interpretedText);
        const std::vector<std::string> compiled = differentialRun(c, "compile", &compiledText);
        ASSERT_GT(interpreted.size(), static_cast<size_t>(routines * 3)) << interpretedText;
        EXPECT_EQ(compiled, interpreted) << "seed " << seed << "\n" << text << "interpreted:\n"
                                         << joined(interpreted) << "compiled:\n"
                                         << joined(compiled) << "console:\n" << compiledText;
    }
}

// Routines too big to write out: ifs nested 25 deep, a line of some 4000
// characters and 20 parameters (as many as a call can pass), called with
// all of them and with fewer.
TEST(CompileLargeRoutines, PrintWhatTheInterpreterPrints) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    std::string text = "procedure deepnest, x {\n";
    for (int k = 0; k < 25; ++k) text += "if (x > " + std::to_string(k) + ") {\n";
    text += "  print \"deep\"\n";
    for (int k = 0; k < 25; ++k) text += "}\n";
    text += "  y = x";
    for (int k = 1; k < 400; ++k) text += " + x * " + std::to_string(k);
    text += "\n  print y\n}\n";
    std::string parameters, sum = "0", all;
    for (int k = 1; k <= 20; ++k) {
        parameters += ", p" + std::to_string(k);
        sum += " + p" + std::to_string(k);
        all += (k > 1 ? ", " : "") + std::to_string(k * k);
    }
    text += "procedure twenty" + parameters + " {\n  s = " + sum + "\n  print s\n  print nparams\n"
            "  p20 = s\n}\n";
    const std::string calls = "deepnest 30\ndeepnest 3\ntwenty " + all +
                              "\ntwenty 1, 2\nq = 0\ntwenty 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, "
                              "15, 16, 17, 18, 19, q\nprint q\n";
    const DifferentialCase c{"large", text.c_str(), calls.c_str()};
    std::string interpretedText, compiledText;
    const std::vector<std::string> interpreted = differentialRun(c, "run", &interpretedText);
    const std::vector<std::string> compiled = differentialRun(c, "compile", &compiledText);
    EXPECT_NE(compiledText.find("Compiled procedure deepnest"), std::string::npos) << compiledText;
    EXPECT_NE(compiledText.find("Compiled procedure twenty"), std::string::npos) << compiledText;
    ASSERT_EQ(interpreted.size(), 10u) << interpretedText;
    EXPECT_EQ(compiled, interpreted) << "interpreted:\n"
                                     << joined(interpreted) << "compiled:\n"
                                     << joined(compiled);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CompileRandomLoops, ::testing::Values(11u, 29u));
INSTANTIATE_TEST_SUITE_P(Shards, CompileRandomRoutines, ::testing::Range(0u, randomRoutineShards));
INSTANTIATE_TEST_SUITE_P(Scripts, CompileDifferential, ::testing::ValuesIn(differentialCases),
                         [](const ::testing::TestParamInfo<DifferentialCase> &info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(CallsAndControl, CompileDifferential,
                         ::testing::ValuesIn(callAndControlCases),
                         [](const ::testing::TestParamInfo<DifferentialCase> &info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(Names, CompileDifferential, ::testing::ValuesIn(nameCases),
                         [](const ::testing::TestParamInfo<DifferentialCase> &info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(PlainNumberLoops, CompileDifferential,
                         ::testing::ValuesIn(plainNumberLoopCases),
                         [](const ::testing::TestParamInfo<DifferentialCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
