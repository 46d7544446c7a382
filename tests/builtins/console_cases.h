#pragma once
// The console tables of hostile calls: a case is typed after its setup and
// a marker, with a print after it; the run must exit 0 without a sanitizer
// report, print the expected lines right after the call and still answer
// the print. The console is the one of this test's own build, so a
// sanitizer build runs the tables under the sanitizers.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "console_runner.h"

struct ConsoleCase {
    const char *what;
    // Lines typed before the call under test.
    const char *setup;
    // The call itself.
    const char *call;
    // Lines expected right after the call (results printed by the script or
    // the call's own message), in this order; further lines may follow.
    std::vector<std::string> expected;
};

// The case's name stands for it in the test's output.
inline void PrintTo(const ConsoleCase &c, std::ostream *os) { *os << c.what; }

inline bool sanitizerReported(const std::string &output) {
    return output.find("Sanitizer") != std::string::npos ||
           output.find("runtime error:") != std::string::npos;
}

// Runs the case and checks what every case must show.
inline ConsoleRun runConsoleCase(const ConsoleCase &c) {
    const std::string script =
        std::string(c.setup) + "\nprint \"--start--\"\n" + c.call + "\nprint 1+1\n";
    // What the start-up libraries leave allocated at exit is no finding of
    // these calls: leak reports are left out.
    const ConsoleRun run =
        runConsole(script, "env -u DAVAVE HOME=/nonexistent-home ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(sanitizerReported(run.output)) << run.output;
    bool seen = false;
    const std::vector<std::string> out = linesAfterStart(run, &seen);
    EXPECT_TRUE(seen) << run.output;
    if (!seen || out.size() < c.expected.size() + 1) {
        ADD_FAILURE() << "too few lines after the call\n" << run.output;
        return run;
    }
    const std::vector<std::string> head(out.begin(),
                                        out.begin() + static_cast<long>(c.expected.size()));
    EXPECT_EQ(head, c.expected) << run.output;
    // The print after the call: the last line of the run.
    EXPECT_EQ(out.back(), "2") << run.output;
    return run;
}

// The case's description with every character other than a letter or a
// digit replaced by '_'.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case> &info) {
    std::string name;
    for (const char *p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}
