// Every registered function and procedure called with hostile arguments:
// 0 up to its maximum + 1 arguments drawn from the integers 0, +-1,
// +-(2^31 - 1), -2^31, 2^30 and 65536, the reals NaN, +-inf, 1e-310,
// 1.7e308, -0.0, +-2^31 and 1e18, a text and a string array holding %s
// and %n, arrays of 1 x 1, 1 x 1 x 1 and 2 x 2 x 2 elements, a byte, a
// 16-bit and a complex array, an array with NaN and infinities, one of
// 300 x 300 and a 3 x 3 x 500 cube, and the same variable at several
// positions; further each of the sizes and counts 2^30, +-2^31, 1e18, NaN,
// +-inf and 2^31 - 1 alone at every position that takes a number, the
// others holding a 16 x 16 image, 1 or a text as their type asks. Each
// call must end with a result or a message: the process survives (most
// useful in a -DZZ_SANITIZE=ON build, where any memory or
// undefined-behaviour fault ends it), the interpreter goes on and a
// variable set before the calls keeps its value. The PGPLOT
// procedures draw on an open /NULL device and the plotting procedures
// (plot, contour, display, ...) with plotdevice = "/NULL", so giza sees
// the arguments that pass the checks.
//
// Every call has a bound: one still running after ZZ_SWEEP_BOUND seconds
// (5 by default) is sent the interrupt, as Ctrl-C sends it, and listed; one
// that the interrupt does not end within 10 s more (or the bound, when that
// is longer) ends the test program with its line.
//
// The test run takes a fixed sample of the argument lists (every seventh,
// each built-in a different share); ZZ_SWEEP_FULL=1 in the environment runs
// all of them.
//
// Left out: the built-ins of hostileExclusions (they run programs, touch
// the file system, open devices or windows, or wait for input), but for
// the plotting procedures on the /NULL device.
//
// HostileEntrySweep does the same for the entry points of the compiled-code
// library, called in this process as generated code calls them, with the
// same kinds of values made afresh for each call, and further an undefined
// value, an array without elements, the reals +-1e12, 2^31 and 1e18 and
// the integers 2^30 and -2^31, also in lists that
// the registry's argument masks admit at every position: each call returns
// or throws a davaveTypeException with a text (or ends by the interrupt);
// any other exception is a fault. The built-ins that the exclusions leave
// out are left out here too, the plotting procedures with them.
//
// ZZ_SWEEP_TRACE=1 in the environment prints every call line to stderr
// before it runs, to find the call that ends the process. ZZ_SWEEP_DUMP=dir
// writes the lines of each built-in to a file in dir instead of running
// them (inputs for the language fuzz target of a sanitizer build).
#include "test_dir.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "builtinRegistry.h"
#include "call_watch.h"
#include "Fits.h"
#include "davaveType.h"
#include "entriesPgplot.h"
#include "entry_sweep.h"
#include "davave_thread.h"
#include "hostile_exclusions.h"
#include "interpreterMain.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txStringList.h"

// In a sanitizer build the fontconfig caches that giza's text rendering
// starts are left out of the leak report (cmake/lsan_suppressions.cpp):
// they are no finding of the calls (the PGPLOT routines run in this process).

namespace {

// The argument values, as variables set afresh before every call.
struct sweepValue {
    const char *name;
    const char *setter;
};
const sweepValue sweepValues[] = {
    {"h0", "h0 = 0"},
    {"h1", "h1 = 1"},
    {"hm1", "hm1 = -1"},
    {"hb", "hb = 2147483647"},
    {"hbm", "hbm = -2147483647"},
    {"h64k", "h64k = 65536"},
    {"h30", "h30 = 1073741824"},
    {"hmin", "hmin = -2147483647 - 1"},
    {"h31", "h31 = 2147483648"},
    {"h31m", "h31m = -2147483648"},
    {"h18", "h18 = 1e18"},
    {"hn", "hn = 1e999-1e999"},
    {"hp", "hp = 1e999"},
    {"hm", "hm = -1e999"},
    {"hd", "hd = 1e-310"},
    {"hh", "hh = 1.7e308"},
    {"hz", "hz = -0.0"},
    {"hs", "hs = \"%s%n%x\""},
    {"hsa", "hsa = [\"%s\", \"%n\"]"},
    {"ha", "ha = fits(1,1)"},
    {"ha3", "ha3 = fits(1,1,1)"},
    {"hv", "hv = fits(2,2,2) + 1"},
    {"hby", "hby = bytearray(2,2)"},
    {"hi2", "hi2 = shortarray(3,3)"},
    {"hc", "hc = complexarray(2,2)"},
    {"hnan", "hnan = fits(3,3)\nhnan[1,1] = 1e999-1e999\nhnan[2,2] = 1e999\nhnan[3,3] = -1e999"},
    {"hbig", "hbig = fits(300,300) + 1"},
    {"hcube", "hcube = fits(3,3,500) + 1"},
    {"himg", "himg = fits(16,16) + 1"},
};
constexpr int valueCount = sizeof sweepValues / sizeof sweepValues[0];

// The sizes and counts beyond what any result can take, each put alone at
// every position that takes a number while the other positions hold a
// plain value of a type they admit, so that it reaches the work.
const char *const hostileCounts[] = {"h30", "hmin", "h31", "h31m", "h18", "hn", "hp", "hm", "hb"};

// A plain value for a position of that type mask.
const char *plainValueFor(int32_t mask) {
    if (mask & typeFits) return "himg";
    if (mask & (typeCon | typeDbl)) return "h1";
    if (mask & typeStr) return "hs";
    if (mask & typeStrarr) return "hsa";
    if (mask & typeCom) return "hc";
    return "h1";
}

// The lists of n arguments that put each hostile count at each position
// whose mask takes a number.
std::vector<std::vector<const char *>> countPositionLists(const builtinEntry &entry, int n) {
    std::vector<std::vector<const char *>> lists;
    std::vector<const char *> plain;
    for (int i = 0; i < n; ++i) plain.push_back(plainValueFor(entry.masks[i]));
    for (int i = 0; i < n; ++i) {
        if (!(entry.masks[i] & (typeCon | typeDbl))) continue;
        for (const char *count : hostileCounts) {
            std::vector<const char *> args = plain;
            args[static_cast<size_t>(i)] = count;
            lists.push_back(args);
        }
    }
    return lists;
}

// The argument lists for n arguments: every argument the same value (the
// same variable at all positions), then the values rotated across the
// positions.
std::vector<std::vector<const char *>> argumentLists(int n) {
    std::vector<std::vector<const char *>> lists;
    if (n == 0) {
        lists.push_back({});
        return lists;
    }
    for (int v = 0; v < valueCount; ++v)
        lists.push_back(std::vector<const char *>(n, sweepValues[v].name));
    if (n > 1)
        for (int shift = 0; shift < valueCount; ++shift) {
            std::vector<const char *> args;
            for (int i = 0; i < n; ++i) args.push_back(sweepValues[(i + shift) % valueCount].name);
            lists.push_back(args);
        }
    return lists;
}

// The built-ins that draw through giza: they run on an open /NULL device.
bool drawsWithGiza(bool function, const std::string &name) {
    if (function) return name.rfind("pg", 0) == 0;
    static const char *const surfaceKit[] = {"brisko", "colint", "coltab", "colsrf"};
    for (const char *s : surfaceKit)
        if (name == s) return true;
    return name.rfind("pg", 0) == 0 || name.rfind("sb", 0) == 0;
}

// The plotting procedures open the device plotdevice names: with
// plotdevice = "/NULL" they draw nowhere, so the sweep calls them although
// the exclusions leave them out of the fuzz target.
bool drawsOnThePlotDevice(bool function, const std::string &name) {
    static const char *const plotting[] = {"plot",    "contour",    "display", "shade",
                                           "surface", "radialplot", "spec3d",  "ssaplot"};
    if (function) return false;
    for (const char *p : plotting)
        if (name == p) return true;
    return false;
}

// The bound of one call in seconds.
double callBound() {
    const char *text = std::getenv("ZZ_SWEEP_BOUND");
    const double b = text ? std::atof(text) : 0.0;
    return b > 0.0 ? b : 5.0;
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
    const bool full = std::getenv("ZZ_SWEEP_FULL") != nullptr;
    const char *dump = std::getenv("ZZ_SWEEP_DUMP");
    const std::vector<builtinEntry> &registry = function ? functionRegistry : procedureRegistry;
    CallWatch watch("HostileSweep", callBound());
    int calls = 0;
    std::vector<std::string> slow;
    const auto began = std::chrono::steady_clock::now();
    for (size_t row = static_cast<size_t>(slice); row < registry.size(); row += sliceCount) {
        const builtinEntry &entry = registry[row];
        const std::string name = entry.name;
        const bool plotting = drawsOnThePlotDevice(function, name);
        if (name.empty() || (!plotting && isHostileCallExcluded(function, name.c_str()))) continue;
        const bool giza = plotting || drawsWithGiza(function, name);
        std::vector<std::string> lines = {"keep = 12345"};
        const int most = std::min(entry.maximum + 1, builtinMaxArguments + 1);
        int list = 0;
        for (int n = 0; n <= most; ++n) {
            std::vector<std::vector<const char *>> all = argumentLists(n);
            if (n >= entry.minimum && n <= entry.maximum && n <= builtinMaxArguments)
                for (std::vector<const char *> &args : countPositionLists(entry, n))
                    all.push_back(std::move(args));
            for (const std::vector<const char *> &args : all) {
                // The sample: every seventh list, shifted by the row.
                if (!full && !dump && (list++ + static_cast<int>(row)) % 7 != 0) continue;
                for (const sweepValue &v : sweepValues) lines.push_back(v.setter);
                if (plotting) {
                    lines.push_back("pgend");
                    lines.push_back("plotdevice = \"/NULL\"");
                } else if (giza) {
                    lines.push_back("pgend");
                    lines.push_back("pgopen \"/NULL\"");
                }
                const std::string line = callLine(function, name, args);
                lines.push_back("print \"<<" + line + ">>\"");
                lines.push_back(line);
                ++calls;
            }
        }
        if (giza) lines.push_back("pgend");
        lines.push_back("print \"<<after>>\"");
        lines.push_back("print 1+1");
        lines.push_back("print keep");
        if (dump) {
            std::ofstream out(std::string(dump) + (function ? "/function-" : "/procedure-") + name);
            for (const std::string &line : lines) out << line << "\n";
            continue;
        }

        std::mutex textsMutex;
        QStringList texts;
        installConsoleSink([&](const QString &t) {
            QString text = t;
            while (text.endsWith('\n')) text.chop(1);
            watch.seen(text);
            {
                std::lock_guard<std::mutex> lock(textsMutex);
                texts.append(text);
            }
            if (trace) {
                std::fputs(text.toLocal8Bit().constData(), stderr);
                std::fputc('\n', stderr);
            }
        });
        reopenCommandQueue();
        for (const std::string &line : lines) appendCommand(QString::fromStdString(line));
        appendCommand(QStringLiteral("exit"));
        closeCommandQueue();
        const int status = interpreterMain();
        installConsoleSink({});
        ASSERT_EQ(status, 0) << name;
        watch.ended();
        breakFlag.store(0);
        operationInterruptFlag.store(0);
        interruptSeenFlag.store(0);

        const int after = texts.lastIndexOf(QStringLiteral("<<after>>"));
        ASSERT_GE(after, 0) << name << ": the statements after the calls did not run";
        ASSERT_GE(texts.size(), after + 3) << name;
        EXPECT_EQ(texts[after + 1], QStringLiteral("2")) << name;
        // free without an argument removes every variable.
        if (name != "free") {
            EXPECT_EQ(texts[after + 2], QStringLiteral("12345")) << name;
        }
    }
    for (const std::string &s : watch.slowCalls())
        std::fprintf(stderr, "interrupted after the bound: %s\n", s.c_str());
    EXPECT_GT(calls, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::fprintf(stderr, "%d calls in %.1f s\n", calls, seconds);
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

// ---- The entry points of the compiled-code library ---------------------------------

// The values of the entry sweep, made afresh for every call.
constexpr int entryValueCount = 35;

Fits *newArray(txint64 n1, txint64 n2, txint64 n3, int type, double fill) {
    Fits *f = newTempFits();
    if (!(n3 == 1 ? f->create(n1, n2, Fits::R8) : f->create(n1, n2, n3, Fits::R8))) return f;
    for (txint64 k = 0; k < f->elementCount; ++k) f->r8data[k] = fill;
    if (type != Fits::R8) f->setType(type);
    return f;
}

davaveType arrayOf(Fits *f) {
    davaveType v;
    v.type = typeFits;
    v.fvalue = f;
    return v;
}

davaveType entryValue(int k) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    switch (k) {
    case 0: return davaveType(0);
    case 1: return davaveType(1);
    case 2: return davaveType(-1);
    case 3: return davaveType(2147483647);
    case 4: return davaveType(-2147483647);
    case 5: return davaveType(65536);
    case 6: return davaveType(nan);
    case 7: return davaveType(inf);
    case 8: return davaveType(-inf);
    case 9: return davaveType(1e-310);
    case 10: return davaveType(1.7e308);
    case 11: return davaveType(-0.0);
    case 12: return davaveType(1e12);
    case 13: return davaveType(-1e12);
    case 14: return davaveType("%s%n%x");
    case 15: return davaveType("");
    case 16: {
        davaveType v;
        v.type = typeStrarr;
        v.arrvalue = newTempStringList();
        v.arrvalue->append("%s");
        v.arrvalue->append("%n");
        return v;
    }
    case 17: {
        davaveType v;
        v.type = typeCom;
        v.cvalue = newTempComplex(nan, inf);
        return v;
    }
    case 18: return davaveType();
    case 19: return arrayOf(newTempFits());
    case 20: return arrayOf(newArray(1, 1, 1, Fits::R4, 0.0));
    case 21: {
        Fits *f = newTempFits();
        f->create(1, 1, 1, Fits::R4);
        return arrayOf(f);
    }
    case 22: return arrayOf(newArray(2, 2, 2, Fits::R4, 1.0));
    case 23: return arrayOf(newArray(2, 2, 1, Fits::I1, 0.0));
    case 24: return arrayOf(newArray(3, 3, 1, Fits::I2, 0.0));
    case 25: return arrayOf(newArray(2, 2, 1, Fits::C16, 0.0));
    case 26: {
        Fits *f = newArray(3, 3, 1, Fits::R8, 1.0);
        f->r8data[0] = nan;
        f->r8data[4] = inf;
        f->r8data[8] = -inf;
        return arrayOf(f);
    }
    case 27: return arrayOf(newArray(300, 300, 1, Fits::R4, 1.0));
    case 28: return arrayOf(newArray(3, 3, 500, Fits::R4, 1.0));
    case 29: return arrayOf(newArray(5, 1, 1, Fits::R8, -2.0));
    // Sizes and counts a user mistypes or an overflowing sum gives: within
    // 32 bits but a gigabyte or more as a length, and beyond 32 bits.
    case 31: return davaveType(1073741824);
    case 32: return davaveType(2147483648.0);
    case 33: return davaveType(-2147483647 - 1);
    case 34: return davaveType(1e18);
    default: {
        davaveType v;
        v.type = typeFitsFile;
        v.ffvalue = newTempString();
        *v.ffvalue = "%s.fits";
        return v;
    }
    }
}

const char *const entryValueNames[entryValueCount] = {
    "0",   "1",  "-1",   "2147483647", "-2147483647", "65536",  "NaN",   "inf",
    "-inf", "1e-310", "1.7e308", "-0.0", "1e12", "-1e12", "\"%s%n%x\"", "\"\"",
    "[\"%s\", \"%n\"]", "complex(NaN, inf)", "undefined", "empty array", "fits(1,1)",
    "fits(1,1,1)", "fits(2,2,2)+1", "bytearray(2,2)", "shortarray(3,3)", "complexarray(2,2)",
    "NaN and infinities", "fits(300,300)+1", "fits(3,3,500)+1", "[-2, -2, -2, -2, -2]",
    "file \"%s.fits\"", "2^30", "2^31", "-2^31", "1e18"};

// The argument lists of n values as indices into the values: every
// position the same value (one value shared by all), then the values
// rotated across the positions (a value of its own at each).
struct entryList {
    std::vector<int> values;
    bool shared;
};
std::vector<entryList> entryLists(int n) {
    std::vector<entryList> lists;
    if (n == 0) return {entryList{{}, true}};
    for (int v = 0; v < entryValueCount; ++v) lists.push_back({std::vector<int>(n, v), true});
    if (n > 1)
        for (int shift = 0; shift < entryValueCount; ++shift) {
            std::vector<int> values;
            for (int i = 0; i < n; ++i) values.push_back((i + shift) % entryValueCount);
            lists.push_back({values, false});
        }
    return lists;
}

// Further lists of n values that the registry row's argument masks admit
// (when the entry point has a row): position i takes, of the values its
// mask admits, the one at (shift + 5 i) in turn, so that the type checks
// pass and the values reach the work.
void addAdmittedLists(std::vector<entryList> &lists, const builtinEntry *row, int n) {
    if (!row || n == 0) return;
    static const std::vector<int> types = [] {
        std::vector<int> t;
        for (int v = 0; v < entryValueCount; ++v) t.push_back(entryValue(v).type);
        return t;
    }();
    std::vector<std::vector<int>> admitted(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int32_t mask = i < builtinMaxArguments ? row->masks[i] : 0;
        for (int v = 0; v < entryValueCount; ++v)
            if (types[static_cast<size_t>(v)] & mask) admitted[static_cast<size_t>(i)].push_back(v);
        if (admitted[static_cast<size_t>(i)].empty()) admitted[static_cast<size_t>(i)].push_back(18);
    }
    for (int shift = 0; shift < entryValueCount; ++shift) {
        std::vector<int> values;
        for (int i = 0; i < n; ++i) {
            const std::vector<int> &a = admitted[static_cast<size_t>(i)];
            values.push_back(a[static_cast<size_t>(shift + 5 * i) % a.size()]);
        }
        lists.push_back({values, false});
    }
}

// The registry row of an entry point's built-in, or null.
const builtinEntry *rowOf(const entrySweepCall &e) {
    for (const builtinEntry &row : e.function ? functionRegistry : procedureRegistry)
        if (row.name == e.name) return &row;
    return nullptr;
}

std::string entryCallText(const entrySweepCall &e, const entryList &list, const char *option) {
    std::string text = std::string(e.function ? "davaveFunction_" : "davaveProcedure_") + e.name + "(";
    for (size_t i = 0; i < list.values.size(); ++i)
        text += (i ? ", " : "") + std::string(entryValueNames[list.values[i]]);
    for (int i = 0; i < e.options; ++i)
        text += std::string(list.values.empty() && i == 0 ? "" : ", ") + "option \"" + option + "\"";
    return text + ")" + (list.shared && list.values.size() > 1 ? " (one value)" : "");
}

class HostileEntrySweep : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void SetUp() override {
        setenv("DAVAVE", "/nonexistent-davave-dir", 1);
        setenv("HOME", "/nonexistent-home", 1);
        dir_ = zz::newTestDir("entrysweep");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(getcwd(saved_, sizeof saved_), saved_);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        collectTemporaries();
        ASSERT_EQ(chdir(saved_), 0);
        const std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    std::string dir_;
    char saved_[4096] = {};
};

TEST_P(HostileEntrySweep, EveryCallReturnsOrThrowsItsMessage) {
    const int slice = GetParam();
    const bool trace = std::getenv("ZZ_SWEEP_TRACE") != nullptr;
    const bool full = std::getenv("ZZ_SWEEP_FULL") != nullptr;
    CallWatch watch("HostileSweep", callBound());
    // A call that fails as the interpreter's does prints its lines and
    // throws an exception with no text of its own: the lines it printed
    // count as its message.
    std::atomic<long> consoleTexts{0};
    installConsoleSink([trace, &consoleTexts](const QString &t) {
        ++consoleTexts;
        if (trace) std::fprintf(stderr, "%s\n", t.toLocal8Bit().constData());
    });
    int calls = 0;
    std::vector<std::string> faults;
    const auto began = std::chrono::steady_clock::now();
    for (int row = slice; row < entrySweepCallCount; row += sliceCount) {
        const entrySweepCall &e = entrySweepCalls[row];
        if (isHostileCallExcluded(e.function, e.name)) continue;
        const bool giza = drawsWithGiza(e.function, e.name);
        int listNumber = 0;
        std::vector<entryList> lists = entryLists(e.values);
        addAdmittedLists(lists, rowOf(e), e.values);
        for (const entryList &list : lists) {
            if (!full && (listNumber++ + row) % 7 != 0) continue;
            const char *option = (listNumber % 2) ? "%s%n" : "";
            std::vector<davaveType> a(static_cast<size_t>(e.values) + 1);
            for (int i = 0; i < e.values; ++i)
                a[static_cast<size_t>(i)] =
                    list.shared && i > 0 ? a[0] : entryValue(list.values[static_cast<size_t>(i)]);
            std::vector<txString> o(static_cast<size_t>(e.options) + 1, txString(option));
            if (giza) {
                davaveProcedure_pgend();
                davaveFunction_pgopen(davaveType("/NULL"));
            }
            const std::string text = entryCallText(e, list, option);
            if (trace) std::fprintf(stderr, "%s\n", text.c_str());
            watch.seen(QString::fromStdString("<<" + text + ">>"));
            ++calls;
            const long textsBefore = consoleTexts.load();
            try {
                e.call(a.data(), o.data());
            } catch (const davaveTypeException &x) {
                const char *reason = x.reason();
                if ((!reason || !*reason) && consoleTexts.load() == textsBefore)
                    faults.push_back(text + ": an exception without a text");
            } catch (const davaveInterrupted &) {
            } catch (const std::exception &x) {
                faults.push_back(text + ": " + x.what());
            } catch (...) {
                faults.push_back(text + ": an exception of another kind");
            }
            watch.ended();
            breakFlag.store(0);
            operationInterruptFlag.store(0);
            interruptSeenFlag.store(0);
            a.clear();
            wantSweep();
            collectTemporaries();
        }
        if (giza) davaveProcedure_pgend();
    }
    installConsoleSink({});
    for (const std::string &s : watch.slowCalls())
        std::fprintf(stderr, "interrupted after the bound: %s\n", s.c_str());
    for (const std::string &f : faults) ADD_FAILURE() << f;
    EXPECT_GT(calls, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::fprintf(stderr, "%d entry calls in %.1f s\n", calls, seconds);
}

INSTANTIATE_TEST_SUITE_P(All, HostileEntrySweep, testing::Range(0, sliceCount),
                         [](const testing::TestParamInfo<int> &info) {
                             return "Entries" + std::to_string(info.param);
                         });

} // namespace
