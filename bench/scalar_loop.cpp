// scalar_loop: the interpreter's scalar loops beside GDL and CPython, in
// one run, every program pinned to the same CPU and the three interleaved:
//   console   x = 0; for (i = 1; i <= n; i++) x = x + 1
//   function  the same loop inside a user function, y = cnt(n)
//   array     s = 0.0; for i = 1, n { s = s + a[i] }, a of n elements
// with n = 10^6. GDL runs `for i = 1L, n do x = x + 1` (at its prompt and in
// a function) and `for i = 0L, n - 1 do s = s + a[i]`; CPython the loops in
// a function, over range() and over a list.
//
// Every program is measured the same way: one run with n passes and one
// with 0 passes (the same script otherwise: start-up, set-up and parsing
// alike), and the loop's time is the difference. Both the CPU time of the
// process (user + system, from the children's resource usage) and the
// elapsed time are taken; the CPU time is the figure that a loaded machine
// disturbs least. Each run prints its result, which is checked, so a loop
// that does less than it should is reported, not timed. Usage:
//   scalar_loop [cpu] [runs]      (defaults: the last CPU, 5 runs of each)
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.h"

namespace {

constexpr int passes = 1000000;

double cpuSecondsOfChildren() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct Timing {
    double elapsed = -1, cpu = -1;
    std::string output;
};

// One run of the command with the script on its standard input.
Timing run(const std::string &command, const std::string &script) {
    Timing t;
    const double cpu0 = cpuSecondsOfChildren();
    t.elapsed = bench::timedRun(command, script, &t.output);
    t.cpu = cpuSecondsOfChildren() - cpu0;
    return t;
}

std::string writeTemp(const std::string &text, const char *suffix) {
    std::string path = "/tmp/zzbench_loopXXXXXX";
    path += suffix;
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = mkstemps(name.data(), static_cast<int>(std::char_traits<char>::length(suffix)));
    if (fd < 0) return "";
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok ? std::string(name.data()) : "";
}

// Replaces every "@N" in the text by the pass count.
std::string withPasses(std::string text, long n) {
    const std::string count = std::to_string(n);
    for (size_t at; (at = text.find("@N")) != std::string::npos;) text.replace(at, 2, count);
    return text;
}

// The last number the output prints ("R <value>" for the peers, the last
// line for ours).
double lastNumber(const std::string &output, const char *tag) {
    size_t at = tag ? output.rfind(tag) : output.find_last_not_of("\n ");
    if (at == std::string::npos) return -1e300;
    if (tag) {
        at += std::char_traits<char>::length(tag);
    } else {
        while (at > 0 && output[at - 1] != '\n') --at;
    }
    return std::strtod(output.c_str() + at, nullptr);
}

struct Program {
    const char *name;
    std::string command; // run with the script on standard input
    std::string script;  // "@N" stands for the pass count
    const char *tag;     // what precedes the result, null: the last line
};

struct Task {
    const char *name;
    Program ours, gdl, python;
    double expected; // per pass
};

struct Figures {
    std::vector<double> cpu, elapsed;
    bool failed = false;
};

void measure(const Program &p, double expected, Figures &f) {
    const Timing full = run(p.command, withPasses(p.script, passes));
    const Timing none = run(p.command, withPasses(p.script, 0));
    const double result = lastNumber(full.output, p.tag);
    if (result != expected * passes || lastNumber(none.output, p.tag) != 0.0) {
        std::printf("%s: wrong result (%g, expected %g):\n%s\n", p.name, result, expected * passes,
                    full.output.c_str());
        f.failed = true;
        return;
    }
    f.cpu.push_back(full.cpu - none.cpu);
    f.elapsed.push_back(full.elapsed - none.elapsed);
}

double median(const std::vector<double> &v) { return v.empty() ? -1 : bench::median(v); }

} // namespace

int main(int argc, char **argv) {
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    const int cpu = argc > 1 ? std::atoi(argv[1]) : static_cast<int>(cpus > 0 ? cpus - 1 : 0);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string pin = "taskset -c " + std::to_string(cpu) + " ";
    const std::string console =
        pin + "env -u DAVAVE HOME=/nonexistent-home " ZZ_CONSOLE_PATH " 2>&1";
    const std::string gdl = pin + ZZ_GDL " -quiet 2>&1";

    const std::string gdlFile = writeTemp("function cnt, n\n"
                                          "  x = 0L\n"
                                          "  for i = 1L, n do x = x + 1\n"
                                          "  return, x\n"
                                          "end\n",
                                          ".pro");
    const std::string pyFunctions = "def cnt(n):\n"
                                    "    x = 0\n"
                                    "    for i in range(1, n + 1):\n"
                                    "        x = x + 1\n"
                                    "    return x\n"
                                    "def total(a, n):\n"
                                    "    s = 0.0\n"
                                    "    for i in range(n):\n"
                                    "        s = s + a[i]\n"
                                    "    return s\n";
    const std::string python = pin + "/usr/bin/python3 - 2>&1";

    const std::vector<Task> tasks = {
        {"console loop",
         {"ours", console, "x = 0\nfor (i = 1; i <= @N; i++) x = x + 1\nprint x\n", nullptr},
         {"GDL", gdl, "x = 0L\nfor i = 1L, @NL do x = x + 1\nprint, 'R', x\nexit\n", "R"},
         {"CPython", python, pyFunctions + "print('R', cnt(@N))\n", "R"},
         1.0},
        {"loop in a function",
         {"ours", console,
          "function cnt, n { x = 0; for (i = 1; i <= n; i++) x = x + 1; cnt = x; }\n"
          "y = cnt(@N)\nprint y\n",
          nullptr},
         {"GDL", gdl, ".compile '" + gdlFile + "'\nprint, 'R', cnt(@NL)\nexit\n", "R"},
         {"CPython", python, pyFunctions + "print('R', cnt(@N))\n", "R"},
         1.0},
        {"sum of a[i]",
         {"ours", console,
          "n = " + std::to_string(passes) +
              "\na = fits(n) + 1.5\ns = 0.0\nfor i = 1, @N { s = s + a[i] }\nprint s\n",
          nullptr},
         {"GDL", gdl,
          "a = fltarr(" + std::to_string(passes) +
              ") + 1.5\ns = 0.0d\nfor i = 0L, @NL - 1L do s = s + a[i]\nprint, 'R', s, "
              "format='(A,F12.1)'\nexit\n",
          "R"},
         {"CPython", python,
          pyFunctions + "a = [1.5] * " + std::to_string(passes) + "\nprint('R', total(a, @N))\n",
          "R"},
         1.5},
    };

    std::printf("scalar_loop: %d passes, CPU %d, %d interleaved runs of each program;\n"
                "the loop's time is a run of %d passes minus a run of 0 passes\n",
                passes, cpu, runs, passes);
    bool failed = false;
    for (const Task &task : tasks) {
        Figures ours, peerG, peerP;
        for (int r = 0; r < runs; ++r) {
            measure(task.ours, task.expected, ours);
            measure(task.gdl, task.expected, peerG);
            measure(task.python, task.expected, peerP);
        }
        failed = failed || ours.failed;
        const double o = median(ours.cpu), g = median(peerG.cpu), p = median(peerP.cpu);
        const double oe = median(ours.elapsed), ge = median(peerG.elapsed),
                     pe = median(peerP.elapsed);
        std::printf("%-19s CPU time: ours %6.1f ms (%5.1f ns/pass)  GDL %6.1f ms  CPython %6.1f "
                    "ms  ours/GDL %5.2f  ours/CPython %5.2f\n",
                    task.name, o * 1e3, o * 1e9 / passes, g * 1e3, p * 1e3, o / g, o / p);
        std::printf("%-19s elapsed:  ours %6.1f ms                  GDL %6.1f ms  CPython %6.1f "
                    "ms  ours/GDL %5.2f  ours/CPython %5.2f\n",
                    "", oe * 1e3, ge * 1e3, pe * 1e3, oe / ge, oe / pe);
        if (peerG.failed || peerP.failed)
            std::printf("%-19s (a peer run gave a wrong result; its figure counts the others)\n",
                        "");
    }
    unlink(gdlFile.c_str());
    std::printf("targets: console and function loop <= 0.70 x GDL and <= 1.00 x CPython; "
                "sum of a[i] <= 1.00 x CPython\n");
    return failed ? 1 : 0;
}
