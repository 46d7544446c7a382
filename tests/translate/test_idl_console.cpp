// compile /idl through the console: IDL routines written by the test are
// translated, built with the C++ compiler, loaded and called like
// built-ins, and the translator's messages reach the console.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "console_runner.h"
#include "console_scratch.h"
#include "text_lines.h"

namespace {

class IdlConsole : public ConsoleScratchTest {
protected:
    // Runs the script in the scratch directory, which is also the
    // temporary directory the compiled libraries go to.
    ConsoleRun run(const std::string &script) {
        return runConsole("print \"--start--\"\n" + script,
                          "cd '" + dir_ + "' && TMPDIR='" + dir_ + "'");
    }
    // The console lines after the first line that equals marker.
    static std::vector<std::string> after(const ConsoleRun &r, const std::string &marker) {
        std::vector<std::string> out;
        bool seen = false;
        for (const std::string &line : r.lines) {
            if (seen) out.push_back(line);
            if (line == marker) seen = true;
        }
        return out;
    }
    static bool has(const ConsoleRun &r, const std::string &line) {
        for (const std::string &l : r.lines)
            if (l == line) return true;
        return false;
    }
};

using zz::joined;

// The messages of compile /idl; nothing is built.
TEST_F(IdlConsole, MessagesWithoutBuilding) {
    writeFile("clash.pro", "function sin, x\n  sin = x\nend\n");
    writeFile("bad.pro", "pro broken, x\n  y = z + 1\nend\n");
    const ConsoleRun r = run("compile \"nothere.pro\", /idl\n"
                             "print \"--1--\"\n"
                             "compile \"clash.pro\", /idl\n"
                             "print \"--2--\"\n"
                             "compile \"bad.pro\", /idl\n"
                             "print \"--3--\"\n");
    std::vector<std::string> messages;
    for (const std::string &line : after(r, "--start--"))
        if (line.rfind(">>>", 0) == 0 || line.rfind("line ", 0) == 0 || line.rfind("--", 0) == 0)
            messages.push_back(line);
    // The clash and the refusal name the file and the line; the last line
    // names IDL.
    const std::vector<std::string> expected = {
        ">>> File nothere.pro doesn't exist!",
        "--1--",
        ">>> \"sin\" exists already as builtin function! (IDL file clash.pro, line 1)",
        "--2--",
        "line 2: \"y = z + 1\" is not translated",
        ">>> Parsing IDL file bad.pro failed at line 2.",
        "--3--",
    };
    EXPECT_EQ(messages, expected) << r.output;
    // The cleaned program text is not shown unless asked for.
    for (const std::string &line : r.lines) EXPECT_EQ(line.find("idl2c ==> "), std::string::npos);
    EXPECT_EQ(access((dir_ + "/broken.cpp").c_str(), F_OK), -1);
}

TEST_F(IdlConsole, CompiledRoutinesRunAsBuiltins) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    writeFile("m.pro", "; loops, blocks, subscripts and calls, counted from 0; keywords\n"
                       "; and names in any case\n"
                       "function idlsum, v\n"
                       "  s = 0\n"
                       "  for i = 0, n_elements(v) - 1 do begin\n"
                       "    s = s + v[i]   ; element by element\n"
                       "  endfor\n"
                       "  return, s\n"
                       "end\n"
                       "\n"
                       "PRO idlscale, v, f\n"
                       "  if f GT 1 THEN BEGIN\n"
                       "    v = v * f\n"
                       "  ENDIF else BEGIN\n"
                       "    v = v + 100\n"
                       "  ENDELSE\n"
                       "  if f gt 1 then print, 'scaled' else print, 'moved'\n"
                       "END\n"
                       "\n"
                       "function idlgrid, nx, ny\n"
                       "  g = fltarr(nx, ny)\n"
                       "  for j = 0, ny - 1 do begin\n"
                       "    for i = 0, nx - 1 do g[i, j] = i + 10 * j\n"
                       "  endfor\n"
                       "  c = g[1:2, 1]\n"
                       "  return, total(c) + g[0, 0] + g[2, 0] * $\n"
                       "     1000\n"
                       "end\n"
                       "\n"
                       "function idlpos, v\n"
                       "  w = where(v gt 2, cnt)\n"
                       "  big = max(v) & v[w] = 0\n"
                       "  idlpos = cnt * 10000 + total(w) * 1000 + total(v) * 10 + big\n"
                       "  return, idlpos\n"
                       "end\n"
                       "\n"
                       "function idltwice, v\n"
                       "  k = 0\n"
                       "  while (k lt 7) do begin\n"
                       "    k += 2\n"
                       "  end\n"
                       "  return, k * 100 + 2 * idlsum(v + 1)\n"
                       "end\n");
    const ConsoleRun r = run("compile \"m.pro\", /idl\n"
                             "print \"--ran--\"\n"
                             "a = [1, 2, 3, 4]\n"
                             "print idlsum(a)\n"
                             "b = 5\n"
                             "idlscale, b, 3\n"
                             "print b\n"
                             "idlscale, b, 0\n"
                             "print b\n"
                             "print idlgrid(3, 2)\n"
                             // The caller's array is passed by reference:
                             // each call gets an array of its own.
                             "print idlpos([1, 4, 3, 2])\n"
                             "print idltwice([1, 2, 3, 4])\n");
    for (const char *name : {"function idlsum", "procedure idlscale", "function idlgrid",
                             "function idlpos", "function idltwice"})
        EXPECT_TRUE(has(r, std::string("Compiled ") + name)) << name << "\n" << r.output;
    // Each call announces itself; keep the results.
    std::vector<std::string> results;
    for (const std::string &line : after(r, "--ran--"))
        if (line.rfind("Executing selfmade", 0) != 0) results.push_back(line);
    // GDL gives 10, scaled, 15, moved, 115, 2023, 23034, 828.
    const std::vector<std::string> expected = {
        "    10", "scaled",
        "15", // 5 * 3, through the reference
        "moved",
        "115",    // 15 + 100
        "  2023", // (11 + 12) + 0 + 2 * 1000
        " 23034", // two above 2, where gives 1 and 2; 1 + 0 + 0 + 2; the largest 4
        "   828", // 8 * 100 + 2 * (2 + 3 + 4 + 5)
    };
    EXPECT_EQ(results, expected) << joined(results) << r.output;
}

} // namespace

namespace {

// A compile that succeeds says only what it compiled; /verbose adds the
// cleaned text the translation read and the compiler's command line.
TEST_F(IdlConsole, SuccessPrintsOnlyWhatWasCompiledUnlessVerbose) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    writeFile("q.pro", "function quiet, x\n  return, x + 1\nend\n");
    writeFile("q.davave", "function dquiet, x {\n  dquiet = x + 1\n}\n");
    const ConsoleRun r = run("compile \"q.pro\", /idl\n"
                             "compile \"q.davave\"\n"
                             "print \"--verbose--\"\n"
                             "compile \"q.pro\", /idl, /verbose\n"
                             "print \"--end--\"\n");
    std::vector<std::string> quiet, verbose;
    bool inVerbose = false;
    for (const std::string &line : after(r, "--start--")) {
        if (line == "--verbose--") {
            inVerbose = true;
            continue;
        }
        if (line == "--end--") break;
        (inVerbose ? verbose : quiet).push_back(line);
    }
    EXPECT_EQ(quiet, (std::vector<std::string>{"Compiled function quiet", "Compiled function dquiet"}))
        << r.output;
    ASSERT_FALSE(verbose.empty()) << r.output;
    EXPECT_EQ(verbose.front(), "idl2c ==> function quiet, x;") << r.output;
    EXPECT_TRUE(has(r, "Compiled function quiet")) << r.output;
    bool command = false;
    for (const std::string &line : verbose)
        if (line.rfind("g++ -shared ", 0) == 0 && line.find(" quiet.cpp ") != std::string::npos)
            command = true;
    EXPECT_TRUE(command) << joined(verbose);
    EXPECT_EQ(verbose.back(), "Compiled function quiet") << joined(verbose);
}

} // namespace
