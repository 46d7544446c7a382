// Every registered function and procedure given the name of something that
// is not a regular file -- a named pipe, a directory, the device /dev/zero
// and a socket -- at every position that takes a text (and as the elements
// of a string array where one is taken), the other positions holding a
// plain value of their type: each call must end on its own, well within
// its bound, and the session go on. A reader or writer that opened such a
// name in a way that waits (a pipe waits for its other end for ever) or
// that read it to its end (a device has none) would hold up the call; the
// bound (20 s) then sends the interrupt, and the test fails naming the call
// (or ends the test program with its line, when the interrupt cannot end
// it either).
//
// Left out: the built-ins that run programs, change the working directory,
// wait for input or a click, open a PGPLOT device by the name given, or
// talk to windows and ds9 (as in the hostile sweep's exclusions), since
// they would wait or act for other reasons. The plotting procedures draw on
// plotdevice = "/NULL". ZZ_SWEEP_TRACE=1 prints every console text.
//
// The second sweep gives the same positions the name of an existing FITS
// file, under a file-size limit of one byte: whatever a call writes fails,
// and the file must be left as it was.
#include "test_dir.h"
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "builtinRegistry.h"
#include "call_watch.h"
#include "file_limits.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "hostile_exclusions.h"
#include "interpreterMain.h"

namespace {

// The exclusions that stay out here: the readers and writers of files
// (which the hostile sweep leaves out) are exactly what this sweep calls.
bool leftOut(bool function, const std::string &name) {
    const hostileExclusion *e = findHostileExclusion(function, name.c_str());
    if (!e) return false;
    const std::string reason = e->reason;
    const bool files = reason == "writes a file" || reason == "reads a file" ||
                       reason == "looks at the file system" || reason == "lists a directory" ||
                       reason == "searches the file system" || reason == "runs a script file" ||
                       reason == "runs the C++ compiler" ||
                       reason == "writes the picture buffer to a file";
    static const char *const plotting[] = {"plot",    "contour",    "display", "shade",
                                           "surface", "radialplot", "spec3d",  "ssaplot"};
    bool plots = false;
    for (const char *p : plotting) plots = plots || (!function && name == p);
    return !files && !plots;
}

const char *plainValueFor(int32_t mask) {
    if (mask & typeFits) return "vimg";
    if (mask & (typeCon | typeDbl)) return "v1";
    if (mask & typeStr) return "vtext";
    if (mask & typeStrarr) return "vlist";
    if (mask & typeCom) return "vc";
    return "v1";
}

std::string callLine(bool function, const std::string &name, const std::vector<std::string> &args) {
    std::string list;
    for (size_t i = 0; i < args.size(); ++i) list += (i ? ", " : "") + args[i];
    if (function) return "vr = " + name + "(" + list + ")";
    return args.empty() ? name : name + " " + list;
}

class SpecialFileSweep : public testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void SetUp() override {
        setenv("DAVAVE", "/nonexistent-davave-dir", 1);
        setenv("HOME", "/nonexistent-home", 1);
        dir_ = zz::newTestDir("specials");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(getcwd(saved_, sizeof saved_), saved_);
        // Relative names the calls may make land in a directory of their own.
        ASSERT_EQ(mkdir((dir_ + "/work").c_str(), 0755), 0);
        ASSERT_EQ(chdir((dir_ + "/work").c_str()), 0);
        ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0644), 0);
        ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0755), 0);
        socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = dir_ + "/socket";
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(saved_), 0);
        if (socket_ >= 0) close(socket_);
        const std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    std::string dir_;
    int socket_ = -1;
    char saved_[4096] = {};
};

TEST_P(SpecialFileSweep, EveryCallEndsOnItsOwn) {
    const bool function = GetParam();
    const std::vector<builtinEntry> &registry = function ? functionRegistry : procedureRegistry;
    const std::string names[] = {dir_ + "/pipe", dir_ + "/folder", "/dev/zero", dir_ + "/socket"};
    CallWatch watch("SpecialFileSweep", 20.0);
    const bool trace = std::getenv("ZZ_SWEEP_TRACE") != nullptr;
    int calls = 0;
    for (const std::string &special : names) {
        std::vector<std::string> lines = {
            "keep = 12345",
            "vimg = fits(16, 16) + 1",
            "v1 = 1",
            "vtext = \"text\"",
            "vlist = [\"a\", \"b\"]",
            "vc = complexarray(2, 2)",
            "vname = \"" + special + "\"",
            "vnames = [\"" + special + "\", \"" + special + "\"]",
            "pgopen \"/NULL\"",
            "plotdevice = \"/NULL\"",
        };
        for (const builtinEntry &entry : registry) {
            const std::string name = entry.name;
            if (name.empty() || leftOut(function, name)) continue;
            const int most = std::min(entry.maximum, builtinMaxArguments);
            for (int n = std::max(entry.minimum, 1); n <= most; ++n) {
                std::vector<std::string> plain;
                for (int i = 0; i < n; ++i) plain.push_back(plainValueFor(entry.masks[i]));
                for (int i = 0; i < n; ++i) {
                    const int32_t mask = entry.masks[i];
                    for (const char *value : {"vname", "vnames"}) {
                        const bool text = std::strcmp(value, "vname") == 0;
                        if (!(mask & (text ? typeStr : typeStrarr))) continue;
                        std::vector<std::string> args = plain;
                        args[static_cast<size_t>(i)] = value;
                        const std::string line = callLine(function, name, args);
                        lines.push_back("print \"<<" + line + ">>\"");
                        lines.push_back(line);
                        ++calls;
                    }
                }
            }
        }
        lines.push_back("print \"<<after>>\"");
        lines.push_back("print 1+1");
        lines.push_back("print keep");

        std::mutex textsMutex;
        QStringList texts;
        installConsoleSink([&](const QString &t) {
            QString text = t;
            while (text.endsWith('\n')) text.chop(1);
            watch.seen(text);
            if (trace) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            std::lock_guard<std::mutex> lock(textsMutex);
            texts.append(text);
        });
        reopenCommandQueue();
        for (const std::string &line : lines) appendCommand(QString::fromStdString(line));
        appendCommand(QStringLiteral("exit"));
        closeCommandQueue();
        const int status = interpreterMain();
        installConsoleSink({});
        ASSERT_EQ(status, 0) << special;
        breakFlag.store(0);
        operationInterruptFlag.store(0);
        interruptSeenFlag.store(0);
        const int after = texts.lastIndexOf(QStringLiteral("<<after>>"));
        ASSERT_GE(after, 0) << special << ": the statements after the calls did not run";
        ASSERT_GE(texts.size(), after + 2) << special;
        EXPECT_EQ(texts[after + 1], QStringLiteral("2")) << special;
    }
    EXPECT_EQ(watch.slowCalls(), std::vector<std::string>{});
    // None of the names was replaced or removed.
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(stat((dir_ + "/folder").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(stat((dir_ + "/socket").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_GT(calls, 100);
    std::fprintf(stderr, "%d calls\n", calls);
}

// Every function and procedure given the name of an existing file at each
// position that takes a text (or as a string array), with this process's
// files limited to one byte, so that no write of it can succeed: a built-in
// that writes the file must leave it as it was, byte for byte, with nothing
// new beside it. The scripts (run, compile) are left out with the others:
// they would run the file.
TEST_P(SpecialFileSweep, NoFailedWriteChangesTheFileItNames) {
    const bool function = GetParam();
    const std::vector<builtinEntry> &registry = function ? functionRegistry : procedureRegistry;
    const std::string folder = dir_ + "/files";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string target = folder + "/target.fits";
    // A FITS file of a primary array and one extension, so that every
    // reader and the appending writer take it.
    {
        installConsoleSink([](const QString &) {});
        reopenCommandQueue();
        appendCommand(QStringLiteral("a = fits(20, 20) + 3"));
        appendCommand(QString::fromStdString("writefits \"" + target + "\", list(a, a)"));
        appendCommand(QStringLiteral("exit"));
        closeCommandQueue();
        ASSERT_EQ(interpreterMain(), 0);
        installConsoleSink({});
    }
    std::string old;
    {
        std::ifstream in(target, std::ios::binary);
        old.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(old.size(), 2u * 2880 * 2);
    int calls = 0;
    std::set<std::string> writers;
    for (const builtinEntry &entry : registry) {
        const std::string name = entry.name;
        if (name.empty() || leftOut(function, name) || name == "run" || name == "compile") continue;
        std::vector<std::string> lines = {
            "vimg = fits(16, 16) + 1", "v1 = 1", "vtext = \"text\"", "vlist = [\"a\", \"b\"]",
            "vc = complexarray(2, 2)", "vname = \"" + target + "\"",
            "vnames = [\"" + target + "\", \"" + target + "\"]", "pgopen \"/NULL\"",
            "plotdevice = \"/NULL\"",
        };
        const int most = std::min(entry.maximum, builtinMaxArguments);
        int here = 0;
        for (int n = std::max(entry.minimum, 1); n <= most; ++n) {
            std::vector<std::string> plain;
            for (int i = 0; i < n; ++i) plain.push_back(plainValueFor(entry.masks[i]));
            for (int i = 0; i < n; ++i) {
                for (const char *value : {"vname", "vnames"}) {
                    const bool text = std::strcmp(value, "vname") == 0;
                    if (!(entry.masks[i] & (text ? typeStr : typeStrarr))) continue;
                    std::vector<std::string> args = plain;
                    args[static_cast<size_t>(i)] = value;
                    lines.push_back(callLine(function, name, args));
                    for (size_t o = 0; o < entry.options.size(); ++o)
                        lines.push_back(callLine(function, name, args) + ", /" +
                                        entry.options[o].c_str());
                    ++here;
                }
            }
        }
        if (here == 0) continue;
        calls += here;
        lines.push_back("pgend");
        std::mutex textsMutex;
        QString texts;
        installConsoleSink([&](const QString &t) {
            std::lock_guard<std::mutex> lock(textsMutex);
            texts += t;
        });
        reopenCommandQueue();
        for (const std::string &line : lines) appendCommand(QString::fromStdString(line));
        appendCommand(QStringLiteral("exit"));
        closeCommandQueue();
        int status;
        {
            zz::fileSizeLimit limit(1);
            ASSERT_TRUE(limit.isSet());
            status = interpreterMain();
        }
        installConsoleSink({});
        breakFlag.store(0);
        operationInterruptFlag.store(0);
        interruptSeenFlag.store(0);
        ASSERT_EQ(status, 0) << name;
        std::ifstream in(target, std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(now, old) << name << " changed the file";
        // The next built-ins are judged on the file as it was.
        if (now != old) zz::writeBytes(target, old);
        EXPECT_EQ(zz::directoryNames(folder), std::set<std::string>{"target.fits"}) << name;
        if (texts.contains(QStringLiteral("File too large"))) writers.insert(name);
    }
    EXPECT_GT(calls, 100);
    // The writers tried, and said why they could not.
    if (!function) {
        for (const char *writer : {"writefits", "export", "writebmp", "cubemerge"}) {
            EXPECT_EQ(writers.count(writer), 1u) << writer;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, SpecialFileSweep, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Functions" : "Procedures");
                         });

} // namespace
