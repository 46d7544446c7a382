// Fuzz target of the language: the input is split into lines, which are
// queued and run by the interpreter exactly as console input lines are
// (scanner, parser, evaluator, the built-in dispatch and the built-ins).
//
// Left out, so that a run neither changes the machine nor blocks:
// - the shell escape and every other command run by the C library's
//   system() while an input runs (the target defines system() itself,
//   which takes precedence over the C library's in this executable; outside
//   an input it hands the command on, since libFuzzer's -fork and -jobs
//   modes start their worker processes through it), and chdir();
// - include files ("@") and FITS file constants ('name'): the characters
//   are dropped from the input;
// - every writer of a file in the data library (the FITS, IMAGE-extension,
//   BMP and cube-merge writers): the target defines them itself, so that
//   also the language's own value writer (a name the scanner takes for a
//   file name, such as x.fits, followed by "=" and a value) writes nothing;
// - the built-ins that run programs, change the directory, write or read
//   files, open devices or windows, or wait for input (hostileExclusions
//   lists them with the reason): the dispatchers refuse them through the
//   registry's call filter.
// A watchdog raises the interrupt flags every few milliseconds once an input
// has run for more than a second (ZZ_FUZZ_DEADLINE_MS milliseconds when
// set), so endless loops end.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <QString>

#include "Fits.h"
#include "builtinCallFilter.h"
#include "davave_thread.h"
#include "hostile_exclusions.h"
#include "interpreterMain.h"
#include "txOutput.h"

namespace {
// Set while the interpreter runs an input.
std::atomic<bool> runningInput{false};
} // namespace

extern "C" int system(const char *command) {
    if (runningInput.load()) return -1;
    using systemFunction = int (*)(const char *);
    static const auto real = reinterpret_cast<systemFunction>(dlsym(RTLD_NEXT, "system"));
    return real ? real(command) : -1;
}
extern "C" int chdir(const char *) { return -1; }

// The data library's file writers, refused. Calls from the other libraries
// reach these definitions (the executable's symbols are found first);
// nothing else in the program creates a file that these inputs can name.
bool Fits::WriteFITS(const char *, const char *) {
    tx_output("%s", "Fits::WriteFITS: not available here\n");
    return false;
}
bool Fits::writeFitsFile(const char *, Fits *const *, size_t, const char *) {
    tx_output("%s", "Fits::writeFitsFile: not available here\n");
    return false;
}
bool Fits::writeImageExtension(const char *, std::string *) {
    tx_output("%s", "Fits::writeImageExtension: not available here\n");
    return false;
}
bool Fits::WriteBMP(const char *) const {
    tx_output("%s", "Fits::WriteBMP: not available here\n");
    return false;
}
bool Fits::WriteBMP(const char *, const Fits &, const Fits &, const Fits &) {
    tx_output("%s", "Fits::WriteBMP: not available here\n");
    return false;
}
bool Fits::CubeMerge(const char *, const txStringList &) {
    tx_output("%s", "Fits::CubeMerge: not available here\n");
    return false;
}

namespace {

int deadlineMs() {
    const char *ms = std::getenv("ZZ_FUZZ_DEADLINE_MS");
    return ms && std::atoi(ms) > 0 ? std::atoi(ms) : 1000;
}

// Raises the interrupt flags while the current input has run too long.
class Watchdog {
public:
    Watchdog() : thread_([this] { loop(); }) {}
    void begin() {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = std::chrono::steady_clock::now();
        running_ = true;
        wake_.notify_one();
    }
    void end() {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }

private:
    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait_for(lock, std::chrono::milliseconds(5));
            if (!running_) continue;
            if (std::chrono::steady_clock::now() - started_ > deadline_) {
                breakFlag.store(1);
                operationInterruptFlag.store(1);
            }
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::chrono::steady_clock::time_point started_;
    bool running_ = false;
    const std::chrono::milliseconds deadline_{deadlineMs()};
    std::thread thread_;
};

bool refused(bool function, const char *name) {
    return isHostileCallExcluded(function, name);
}

void setUp() {
    // No start-up script is found. (The working directory stays the one
    // libFuzzer was started in: it reads its corpus by relative names.)
    setenv("DAVAVE", "/nonexistent-davave-dir", 1);
    setenv("HOME", "/nonexistent-home", 1);
    builtinCallFilter = refused;
    installConsoleSink([](const QString &) {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = (setUp(), true);
    // Never destroyed: its thread runs until the process ends.
    static Watchdog &watchdog = *new Watchdog;
    static_cast<void>(ready);

    reopenCommandQueue();
    std::string line;
    for (size_t i = 0; i <= size; ++i) {
        const char c = i < size ? static_cast<char>(data[i]) : '\n';
        if (c == '\n') {
            appendCommand(QString::fromLatin1(line.data(), static_cast<int>(line.size())));
            line.clear();
        } else if (c != '@' && c != '\'' && c != '\0') {
            line += c;
        }
    }
    appendCommand(QStringLiteral("exit"));
    closeCommandQueue();

    runningInput.store(true);
    watchdog.begin();
    interpreterMain();
    watchdog.end();
    runningInput.store(false);
    breakFlag.store(0);
    operationInterruptFlag.store(0);
    return 0;
}
