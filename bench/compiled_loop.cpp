// compiled_loop: user routines run interpreted and after `compile`, through
// davave-console, side by side in one run. Four tasks:
//   scalar   function loopsum, n { x = 0 ; for (i = 1; i <= n; i++) x = x + i ;
//            loopsum = x }, once with x = 0 and once with x = 0.0
//   elements for (i = 1; i <= n; i++) s = s + a[i] over an array of 10^6
//   windows  for (i = 1; i <= n; i++) s = s + total(a[i:i+w-1]) with
//            n = 80,000 passes and w = 800 (a 3.2 KB sub-array each pass)
//   chain    c = a*2 + b on 2048 x 2048 arrays, inside a compiled routine
//            against the same statement typed at the console
// Each script prints "t0" before the timed call (or statements) and "t1"
// after it; the time between the two lines arriving (the console flushes
// each line) is divided by the passes, so start-up, definitions and the
// compiler stay outside. The rounds run every script in turn; each script's
// best run counts. Every run checks its result in the script itself and
// prints a marker only when it holds. The windows task also reports the
// console's peak resident memory (VmHWM of the console process, read while
// it still runs after the script).
//
// Usage: compiled_loop [rounds [scale [console]]]
//   (defaults 3, 1.0, the console tool of this build; scale multiplies the
//   interpreted passes). The CPUs are the caller's: run it under taskset -c
//   LIST for a given set, without for all.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.h"

namespace {

// One run of the console tool in `dir` with the script on its standard
// input, which stays open until the script's last line ("--end--") has
// been printed: the console is then still alive, and its peak resident
// size (VmHWM, the console alone: the compiler is a process of its own) is
// read before it is let go. The seconds are those between the printed
// lines "t0" and "t1" (the console flushes every line), so start-up,
// definitions and the compiler stay outside. -1 when it could not be run.
double run(const std::string &dir, const std::string &console, const std::string &script,
           std::string *output, long *peakKilobytes) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[1]);
        close(out[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        unsetenv("DAVAVE");
        setenv("HOME", "/nonexistent-home", 1);
        // compile's private folder goes below the bench folder.
        setenv("TMPDIR", dir.c_str(), 1);
        execl(console.c_str(), "davave-console", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    const std::string text = script + "print \"--end--\"\n";
    const bool written =
        write(in[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    output->clear();
    std::string pending;
    double t0 = -1, t1 = -1;
    char buf[4096];
    ssize_t n;
    bool ended = false;
    while (written && !ended && (n = read(out[0], buf, sizeof buf)) > 0) {
        const double now = bench::seconds();
        pending.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
            const std::string line = pending.substr(0, nl);
            *output += line + "\n";
            if (line == "t0") t0 = now;
            if (line == "t1") t1 = now;
            if (line == "--end--") ended = true;
        }
    }
    *peakKilobytes = -1;
    if (ended) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.compare(0, 6, "VmHWM:") == 0) *peakKilobytes = std::atol(line.c_str() + 6);
    }
    close(in[1]);
    while (read(out[0], buf, sizeof buf) > 0) {
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return ended && t0 >= 0 && t1 >= t0 ? t1 - t0 : -1;
}

int markers(const std::string &out) {
    int count = 0;
    for (size_t at = out.find("check-ok"); at != std::string::npos;
         at = out.find("check-ok", at + 1))
        ++count;
    return count;
}

// One side of a task: its script, the passes timed between "t0" and "t1",
// the best time and the peak memory over the rounds.
struct Side {
    std::string text;
    double passes = 1;
    std::vector<double> seconds;
    long peak = 0;
};

struct Task {
    std::string name;
    Side interpreted, compiled;
    std::string target;
};

// Routine files the compiled side compiles and the interpreted side reads
// with run.
struct RoutineFile {
    const char *name;
    const char *text;
};
const RoutineFile routineFiles[] = {
    {"loopint.davave",
     "function loopint, n { x = 0 ; for (i = 1; i <= n; i++) x = x + i ; loopint = x }\n"},
    {"loopreal.davave",
     "function loopreal, n { x = 0.0 ; for (i = 1; i <= n; i++) x = x + i ; loopreal = x }\n"},
    {"elements.davave",
     "function elements, a, n {\n  s = 0.0\n  for (i = 1; i <= n; i++) s = s + a[i]\n"
     "  elements = s\n}\n"},
    {"windows.davave", "function windows, a, n, w {\n  s = 0.0\n"
                       "  for (i = 1; i <= n; i++) s = s + total(a[i:i+w-1])\n  windows = s\n}\n"},
    {"chain.davave", "function chain, a, b, k {\n  for (i = 1; i <= k; i++) c = a*2 + b\n"
                     "  chain = c\n}\n"},
};

std::string check(const std::string &condition) {
    return "if (" + condition + ") print \"check-ok\"\n";
}

// head reads the routine (run or compile), prepare makes the data, then the
// timed call and the check of its result.
Side side(const std::string &head, const std::string &prepare, const std::string &call,
          double passes, const std::string &condition) {
    Side s;
    s.text = head + prepare + "print \"t0\"\ny = " + call + "\nprint \"t1\"\n" + check(condition);
    s.passes = passes;
    return s;
}

// n (n + 1) / 2 as the loop leaves it: a real, or for x = 0 an integer that
// wraps in 32 bits (as the interpreter's integers do).
std::string triangle(long n, bool integer) {
    const long sum = n * (n + 1) / 2;
    if (!integer) return std::to_string(sum) + ".0";
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(sum)));
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
    const std::string console = argc > 3 ? argv[3] : ZZ_CONSOLE_PATH;

    char dir[] = "/tmp/zzbench_compiledXXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("compiled_loop: mkdtemp");
        return 2;
    }
    for (const RoutineFile &f : routineFiles) {
        const std::string path = std::string(dir) + "/" + f.name;
        if (!bench::writeRaw(path, f.text, std::string(f.text).size())) {
            std::fprintf(stderr, "compiled_loop: cannot write %s\n", path.c_str());
            return 2;
        }
    }
    const auto runFile = [](const char *f) { return std::string("run \"") + f + "\"\n"; };
    const auto compileFile = [](const char *f) { return std::string("compile \"") + f + "\"\n"; };

    const long scalarCompiled = 30000000;
    const long scalarInterpreted = static_cast<long>(1000000 * scale);
    const long elements = 1000000;
    const long elementsInterpreted = static_cast<long>(200000 * scale);
    const long windowPasses = 80000;
    const std::string windowArray = "a = floatarray(80800) + 1\n";
    const std::string chainArrays =
        "a = floatarray(2048, 2048) + 1\nb = floatarray(2048, 2048) + 2\n";
    const int chainRepeats = 20;

    std::vector<Task> tasks;
    for (const char *kind : {"loopint", "loopreal"}) {
        const std::string file = std::string(kind) + ".davave";
        const bool integer = kind[4] == 'i';
        Task t;
        t.name = std::string("scalar loop, x = ") + (integer ? "0" : "0.0");
        t.interpreted = side(runFile(file.c_str()), "",
                             std::string(kind) + "(" + std::to_string(scalarInterpreted) + ")",
                             scalarInterpreted, "y == " + triangle(scalarInterpreted, integer));
        t.compiled = side(compileFile(file.c_str()), "",
                          std::string(kind) + "(" + std::to_string(scalarCompiled) + ")",
                          scalarCompiled, "y == " + triangle(scalarCompiled, integer));
        t.target = "compiled >= 20 x faster";
        tasks.push_back(t);
    }
    {
        const std::string prepare = "a = floatarray(" + std::to_string(elements) + ") + 1\n";
        Task t;
        t.name = "s = s + a[i] over 10^6 elements";
        t.interpreted =
            side(runFile("elements.davave"), prepare,
                 "elements(a, " + std::to_string(elementsInterpreted) + ")", elementsInterpreted,
                 "y == " + std::to_string(elementsInterpreted) + ".0");
        t.compiled = side(compileFile("elements.davave"), prepare,
                          "elements(a, " + std::to_string(elements) + ")", elements,
                          "y == " + std::to_string(elements) + ".0");
        t.target = "compiled >= 10 x faster";
        tasks.push_back(t);
    }
    {
        Task t;
        t.name = "s = s + total(a[i:i+799]), 80,000 passes";
        const std::string call = "windows(a, " + std::to_string(windowPasses) + ", 800)";
        const std::string ok = "y == " + std::to_string(windowPasses * 800) + ".0";
        t.interpreted = side(runFile("windows.davave"), windowArray, call, windowPasses, ok);
        t.compiled = side(compileFile("windows.davave"), windowArray, call, windowPasses, ok);
        t.target = "compiled >= 2 x faster";
        tasks.push_back(t);
    }
    {
        Task t;
        t.name = "c = a*2 + b on 2048 x 2048";
        std::string repeated;
        for (int i = 0; i < chainRepeats; ++i) repeated += "c = a*2 + b\n";
        const std::string ok = check("total(c) == 4.0 * 2048 * 2048");
        t.interpreted.text = chainArrays + "print \"t0\"\n" + repeated + "print \"t1\"\n" + ok;
        t.interpreted.passes = chainRepeats;
        t.compiled = side(compileFile("chain.davave"), chainArrays,
                          "chain(a, b, " + std::to_string(chainRepeats) + ")", chainRepeats,
                          "total(y) == 4.0 * 2048 * 2048");
        t.target = "compiled within 1.2 x the console";
        tasks.push_back(t);
    }

    bool ok = true;
    for (int r = 0; r < rounds && ok; ++r)
        for (Task &t : tasks)
            for (Side *s : {&t.interpreted, &t.compiled}) {
                std::string out;
                long peak = 0;
                const double seconds = run(dir, console, s->text, &out, &peak);
                if (seconds < 0 || markers(out) != 1) {
                    std::fprintf(stderr, "compiled_loop: %s gave a wrong result or failed:\n%s\n",
                                 t.name.c_str(), out.c_str());
                    ok = false;
                    break;
                }
                s->seconds.push_back(seconds);
                if (peak > s->peak) s->peak = peak;
            }
    for (const RoutineFile &f : routineFiles)
        std::remove((std::string(dir) + "/" + f.name).c_str());
    if (std::system(("rm -rf " + std::string(dir)).c_str()) != 0) ok = false;
    if (!ok) return 1;

    std::printf("interpreted (run) against compiled (compile), %d rounds in turn, best per pass\n",
                rounds);
    std::printf("  %-42s %13s %13s %8s  %s\n", "task", "interpreted", "compiled", "ratio",
                "target");
    for (const Task &t : tasks) {
        const double i = bench::summarize(t.interpreted.seconds).best / t.interpreted.passes;
        const double c = bench::summarize(t.compiled.seconds).best / t.compiled.passes;
        const bool ms = i > 1e-3;
        const double f = ms ? 1e3 : i > 1e-6 ? 1e6 : 1e9;
        const char *unit = ms ? "ms" : i > 1e-6 ? "us" : "ns";
        std::printf("  %-42s %10.3f %s %10.3f %s %8.2f  %s\n", t.name.c_str(), i * f, unit, c * f,
                    unit, i / c, t.target.c_str());
    }
    for (const Task &t : tasks)
        if (t.name.rfind("s = s + total", 0) == 0)
            std::printf(
                "windows task, the console's peak resident memory (VmHWM): interpreted %.1f MB, "
                "compiled %.1f MB\n",
                t.interpreted.peak / 1024.0, t.compiled.peak / 1024.0);
    return 0;
}
