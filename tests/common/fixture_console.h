#pragma once
// Test fixtures written at test time by a Python program (numpy, astropy)
// into a fresh directory, and console runs of scripts in which "@" stands
// for that directory.
#include "test_dir.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "console_runner.h"

// A new directory <prefix>XXXXXX in the test's private directory in which the tests' Python has run
// `program` with the directory as its argument; empty when that failed.
inline std::string makeFixtureDirectory(const std::string &prefix, const std::string &program) {
    const std::string pattern = zz::newTestDir(prefix);
    if (pattern.empty()) return std::string();
    std::ofstream(pattern + "/make.py") << program;
    if (std::system((ZZ_PYTHON3 " " + pattern + "/make.py " + pattern).c_str()) != 0)
        return std::string();
    return pattern;
}

// The console lines of prelude + script after the banner, "@" replaced by
// the fixture directory in both.
inline std::vector<std::string> fixtureConsole(const std::string &dir, std::string prelude,
                                               std::string script) {
    EXPECT_FALSE(dir.empty()) << "fixtures could not be made";
    for (std::string *text : {&prelude, &script})
        for (size_t at = text->find('@'); at != std::string::npos; at = text->find('@', at))
            text->replace(at, 1, dir);
    const ConsoleRun run =
        runConsole(prelude + "print \"--start--\"\n" + script, "env -u DAVAVE HOME=/nonexistent");
    bool seen;
    std::vector<std::string> out = linesAfterStart(run, &seen);
    EXPECT_TRUE(seen) << run.output;
    return out;
}

// What the tests' Python printed (standard output and error) running
// `program` with the fixture directory as its argument.
inline std::string runFixturePython(const std::string &dir, const std::string &program) {
    const std::string path = dir + "/check.py";
    std::ofstream(path) << program;
    std::string out;
    if (FILE *p = popen((ZZ_PYTHON3 " " + path + " " + dir + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}
