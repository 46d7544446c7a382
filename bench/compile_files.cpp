// compile_files: how long `compile` of a file of Davave routines takes
// beyond `run` of the same file (which only stores the routines), through
// davave-console, for files of 1, 10 and 50 routines of two kinds:
//   plain  a few statements (arithmetic, a condition, a built-in call)
//   loop   the same with a counting loop (the compiled loop's typed forms
//          make each routine larger for the C++ compiler)
// Each console run starts afresh (its private build folder and the
// precompiled header copied into it included), runs the file's first
// routine to check that the routines work, and ends. The rounds run run and
// compile in turn; each command's best run counts.
//
// Usage: compile_files [rounds [console]]
//   (defaults 3 and the console tool of this build). The CPUs are the
//   caller's: run it under taskset -c N for one core.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.h"

namespace {

std::string routines(int count, bool loop) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "function r" + n + ", x, y {\n  a = x * " + n + " + y\n";
        text += "  if a > 10 {\n    a = a - 1\n  }\n";
        if (loop) text += "  for k = 1, 3 {\n    a = a + k\n  }\n";
        text += "  r" + n + " = sqrt(a) + total([1, 2, 3])\n}\n";
    }
    return text;
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string console = argc > 2 ? argv[2] : ZZ_CONSOLE_PATH;
    char pattern[] = "/tmp/zzbench_compileXXXXXX";
    const char *dir = mkdtemp(pattern);
    if (!dir) return 2;
    const std::string folder = dir;
    const std::string command = "cd '" + folder + "' && TMPDIR='" + folder +
                                "' HOME=/nonexistent-home DAVAVE=/nonexistent-davave '" +
                                console + "' 2>&1";
    std::printf("%-6s %9s %10s %12s %12s\n", "kind", "routines", "run s", "compile s",
                "beyond run s");
    int failed = 0;
    for (const bool loop : {false, true}) {
        for (const int count : {1, 10, 50}) {
            const std::string file = std::string(loop ? "loop" : "plain") + std::to_string(count) +
                                     ".davave";
            std::ofstream(folder + "/" + file) << routines(count, loop);
            // r0(2, 1): sqrt(1) + 6, or sqrt(1 + 6) + 6 with the loop.
            const std::string expected = loop ? "8.64575\n" : " 7\n";
            const std::string check = "print r0(2, 1)\n";
            double runBest = 1e30, compileBest = 1e30;
            std::string output;
            for (int r = 0; r < rounds; ++r) {
                const double a = bench::timedRun(command, "run \"" + file + "\"\n" + check, &output);
                if (a >= 0 && a < runBest) runBest = a;
                const double b =
                    bench::timedRun(command, "compile \"" + file + "\"\n" + check, &output);
                if (output.find("Compiled function r" + std::to_string(count - 1)) ==
                        std::string::npos ||
                    output.find(expected) == std::string::npos) {
                    std::fprintf(stderr, "compile_files: %s did not compile and run:\n%s\n",
                                 file.c_str(), output.c_str());
                    ++failed;
                    break;
                }
                if (b >= 0 && b < compileBest) compileBest = b;
            }
            std::printf("%-6s %9d %10.2f %12.2f %12.2f\n", loop ? "loop" : "plain", count, runBest,
                        compileBest, compileBest - runBest);
            std::fflush(stdout);
        }
    }
    std::string clean = "rm -rf '" + folder + "'";
    if (std::system(clean.c_str()) != 0) return 2;
    return failed ? 1 : 0;
}
