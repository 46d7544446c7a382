#pragma once
// What the console tests of the cube built-ins share: a fixture directory
// written once per test program by a Python script (astropy, numpy), and the
// console lines of a script run after loading some of its files.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console_runner.h"

namespace cubeConsole {

using Lines = std::vector<std::string>;

inline Lines operator+(Lines a, const Lines &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Lines failed(const char *name) {
    return {std::string(name) + ": ", "Error processing function."};
}

// A new directory in the test's private directory (named after `stem`) in which `script` has been
// run with the directory as its argument; empty when that failed.
inline std::string makeFixtures(const char *stem, const char *script) {
    std::string pattern = zz::testPath("") + stem + "XXXXXX";
    if (!mkdtemp(pattern.data())) return std::string();
    std::ofstream(pattern + "/make.py") << script;
    if (std::system((ZZ_PYTHON3 " " + pattern + "/make.py " + pattern).c_str()) != 0)
        return std::string();
    return pattern;
}

// Console lines after the banner of a run of the script, with the named
// fixtures loaded first (v = readfits("dir/v.fits")); "@" in the script
// stands for the fixture directory.
inline Lines consoleLinesIn(const std::string &dir, const std::vector<const char *> &loaded,
                            std::string script) {
    EXPECT_FALSE(dir.empty()) << "fixtures could not be made";
    for (size_t at = script.find('@'); at != std::string::npos; at = script.find('@', at))
        script.replace(at, 1, dir);
    std::string prelude;
    for (const char *v : loaded)
        prelude += std::string(v) + " = readfits(\"" + dir + "/" + v + ".fits\")\n";
    const ConsoleRun run =
        runConsole(prelude + "print \"--start--\"\n" + script, "env -u DAVAVE HOME=/nonexistent");
    bool seen;
    Lines out = linesAfterStart(run, &seen);
    EXPECT_TRUE(seen) << run.output;
    return out;
}

} // namespace cubeConsole
