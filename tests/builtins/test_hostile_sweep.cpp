// Every registered function and procedure called with hostile arguments:
// 0 up to its maximum + 1 arguments drawn from NaN, +inf, -inf, 2^31 - 1,
// -1, a complex array, a 1 x 1 array, a string array and the same array
// variable at several positions. Each call must end with a result or a
// message: the process survives (most useful in a -DZZ_SANITIZE=ON build,
// where any memory or undefined-behaviour fault ends it), the interpreter
// goes on and a variable set before the calls keeps its value.
//
// Left out: the built-ins of hostileExclusions (they run programs, touch
// the file system, open devices or windows, or wait for input).
//
// ZZ_SWEEP_TRACE=1 in the environment prints every call line to stderr
// before it runs, to find the call that ends the process. ZZ_SWEEP_DUMP=dir
// writes the lines of each built-in to a file in dir instead of running
// them (inputs for the language fuzz target of a sanitizer build).
#include "test_dir.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "builtinRegistry.h"
#include "console_sink.h"
#include "davave_thread.h"
#include "hostile_exclusions.h"
#include "interpreterMain.h"

namespace {

// The argument values, as variables set afresh before every call.
const char *const valueNames[] = {"hn", "hp", "hm", "hb", "h1", "hc", "ha", "hs", "hv"};
constexpr int valueCount = sizeof valueNames / sizeof valueNames[0];
const char *const valueSetters[] = {
    "hn = 1e999-1e999",       "hp = 1e999",    "hm = -1e999",
    "hb = 2147483647",        "h1 = -1",       "hc = complexarray(2,2)",
    "ha = fits(1,1)",         "hs = [\"a\", \"b\"]", "hv = fits(3,3)",
};

// The argument lists for n arguments: every argument the same value (the
// same variable at all positions), then the values rotated across the
// positions.
std::vector<std::vector<const char *>> argumentLists(int n) {
    std::vector<std::vector<const char *>> lists;
    if (n == 0) {
        lists.push_back({});
        return lists;
    }
    for (int v = 0; v < valueCount; ++v) lists.push_back(std::vector<const char *>(n, valueNames[v]));
    if (n > 1)
        for (int shift = 0; shift < valueCount; ++shift) {
            std::vector<const char *> args;
            for (int i = 0; i < n; ++i) args.push_back(valueNames[(i + shift) % valueCount]);
            lists.push_back(args);
        }
    return lists;
}

std::string callLine(bool function, const std::string &name,
                     const std::vector<const char *> &args) {
    std::string list;
    for (size_t i = 0; i < args.size(); ++i) list += (i ? ", " : "") + std::string(args[i]);
    if (function) return "hr = " + name + "(" + list + ")";
    return args.empty() ? name : name + " " + list;
}

struct sweepSlice {
    bool function;
    int slice;
};
constexpr int sliceCount = 6;

// The slice's name stands for it in the test listing (its padding bytes
// would be printed otherwise).
void PrintTo(const sweepSlice &s, std::ostream *os) {
    *os << (s.function ? "functions, slice " : "procedures, slice ") << s.slice;
}

std::string sliceName(const testing::TestParamInfo<sweepSlice> &info) {
    return std::string(info.param.function ? "Functions" : "Procedures") +
           std::to_string(info.param.slice);
}

class HostileSweep : public testing::TestWithParam<sweepSlice> {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void SetUp() override {
        setenv("DAVAVE", "/nonexistent-davave-dir", 1);
        setenv("HOME", "/nonexistent-home", 1);
        // String arguments name files in an empty private directory.
        dir_ = zz::newTestDir("sweep");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(getcwd(saved_, sizeof saved_), saved_);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(saved_), 0);
        const std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    std::string dir_;
    char saved_[4096] = {};
};

TEST_P(HostileSweep, EveryCallEndsAndTheSessionGoesOn) {
    const bool function = GetParam().function;
    const int slice = GetParam().slice;
    const bool trace = std::getenv("ZZ_SWEEP_TRACE") != nullptr;
    const std::vector<builtinEntry> &registry = function ? functionRegistry : procedureRegistry;
    int calls = 0;
    for (size_t row = static_cast<size_t>(slice); row < registry.size(); row += sliceCount) {
        const builtinEntry &entry = registry[row];
        const std::string name = entry.name;
        if (name.empty() || isHostileCallExcluded(function, name.c_str())) continue;
        std::vector<std::string> lines = {"keep = 12345"};
        const int most = std::min(entry.maximum + 1, builtinMaxArguments + 1);
        for (int n = 0; n <= most; ++n)
            for (const std::vector<const char *> &args : argumentLists(n)) {
                for (const char *setter : valueSetters) lines.push_back(setter);
                const std::string line = callLine(function, name, args);
                if (trace) lines.push_back("print \"<<" + line + ">>\"");
                lines.push_back(line);
                ++calls;
            }
        lines.push_back("print \"<<after>>\"");
        lines.push_back("print 1+1");
        lines.push_back("print keep");
        if (const char *dump = std::getenv("ZZ_SWEEP_DUMP")) {
            std::ofstream out(std::string(dump) + (function ? "/function-" : "/procedure-") + name);
            for (const std::string &line : lines) out << line << "\n";
            continue;
        }

        CapturedConsole console;
        if (trace)
            installConsoleSink([](const QString &t) {
                std::fputs(t.toLocal8Bit().constData(), stderr);
                std::fputc('\n', stderr);
            });
        reopenCommandQueue();
        for (const std::string &line : lines) appendCommand(QString::fromStdString(line));
        appendCommand(QStringLiteral("exit"));
        closeCommandQueue();
        ASSERT_EQ(interpreterMain(), 0) << name;
        breakFlag.store(0);
        operationInterruptFlag.store(0);
        if (trace) continue;

        QStringList texts = console.texts();
        for (QString &t : texts)
            while (t.endsWith('\n')) t.chop(1);
        const int after = texts.lastIndexOf(QStringLiteral("<<after>>"));
        ASSERT_GE(after, 0) << name << ": the statements after the calls did not run";
        ASSERT_GE(texts.size(), after + 3) << name;
        EXPECT_EQ(texts[after + 1], QStringLiteral("2")) << name;
        // free without an argument removes every variable.
        if (name != "free") {
            EXPECT_EQ(texts[after + 2], QStringLiteral("12345")) << name;
        }
    }
    EXPECT_GT(calls, 0);
    std::fprintf(stderr, "%d calls\n", calls);
}

// A misspelt name in the list would leave its built-in in the sweep and in
// the fuzz target unnoticed.
TEST(HostileExclusionList, NamesRegisteredBuiltins) {
    if (functionRegistry.empty()) registerFunctions();
    if (procedureRegistry.empty()) registerProcedures();
    for (const hostileExclusion &e : hostileExclusions) {
        const std::vector<builtinEntry> &registry = e.function ? functionRegistry : procedureRegistry;
        bool found = false;
        for (const builtinEntry &entry : registry) found = found || entry.name == e.name;
        EXPECT_TRUE(found) << (e.function ? "function " : "procedure ") << e.name;
    }
}

INSTANTIATE_TEST_SUITE_P(All, HostileSweep,
                         testing::Values(sweepSlice{true, 0}, sweepSlice{true, 1},
                                         sweepSlice{true, 2}, sweepSlice{true, 3},
                                         sweepSlice{true, 4}, sweepSlice{true, 5},
                                         sweepSlice{false, 0}, sweepSlice{false, 1},
                                         sweepSlice{false, 2}, sweepSlice{false, 3},
                                         sweepSlice{false, 4}, sweepSlice{false, 5}),
                         sliceName);

} // namespace
