// compiled_loop: a user function with a counting loop, run interpreted and
// after `compile`, through davave-console:
//     function loopsum, n {
//       x = 0.0
//       for (i = 1; i <= n; i++) x = x + i
//       loopsum = x
//     }
// The compiled function is called `calls` times with n = 30,000,000; the
// interpreted one (a stored function of the same text) once with fewer
// passes. Each side has a baseline run, the same script with n = 1, which
// holds the start-up, the definition and for the compiled side the compiler
// run; it is taken off, and the rest divided by the passes. The rounds run
// the four scripts in turn (baseline and loop of each side); each script's
// best run counts (the compiler's time varies more than a loop's on a
// loaded machine), the medians are printed beside. Every run checks the
// sum in the script itself (n (n + 1) / 2, exact in a real) and prints a
// marker only when it holds.
//
// Usage: compiled_loop [rounds [interpreted passes [compiled calls [console]]]]
//   (defaults 5, 3000000, 10, the console tool of this build). The CPUs are the caller's: run it under
//   taskset -c LIST for a given set, without for all.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.h"

namespace {

const char *const source = "function loopsum, n {\n"
                           "  x = 0.0\n"
                           "  for (i = 1; i <= n; i++) x = x + i\n"
                           "  loopsum = x\n"
                           "}\n";

// The script's calls of loopsum(n), each checked against n (n + 1) / 2.
std::string calls(long n, int count) {
    char check[160];
    std::snprintf(check, sizeof check, "if (y == %ld.0) print \"sum-ok\"\n", n * (n + 1) / 2);
    std::string s;
    for (int i = 0; i < count; ++i) s += "y = loopsum(" + std::to_string(n) + ")\n" + check;
    return s;
}

// Occurrences of the marker in the output.
int markers(const std::string &out) {
    int count = 0;
    for (size_t at = out.find("sum-ok"); at != std::string::npos; at = out.find("sum-ok", at + 1))
        ++count;
    return count;
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const long interpretedPasses = argc > 2 ? std::atol(argv[2]) : 3000000;
    const int compiledCalls = argc > 3 ? std::atoi(argv[3]) : 10;
    const long compiledPasses = 30000000;

    char dir[] = "/tmp/zzbench_compiledXXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("compiled_loop: mkdtemp");
        return 2;
    }
    const std::string file = std::string(dir) + "/loopsum.davave";
    if (!bench::writeRaw(file, source, std::string(source).size())) {
        std::fprintf(stderr, "compiled_loop: cannot write %s\n", file.c_str());
        rmdir(dir);
        return 2;
    }
    const std::string console = "cd " + std::string(dir) + " && env -u DAVAVE HOME=/nonexistent-home " +
                                std::string(argc > 4 ? argv[4] : ZZ_CONSOLE_PATH);
    // The interpreted side defines the function as a stored one from the
    // same lines, the compiled side compiles the file.
    const std::string define = source;
    const std::string compile = "compile \"loopsum.davave\"\n";

    struct Script {
        const char *what;
        std::string text;
        int expected;
        std::vector<double> seconds;
    };
    Script scripts[] = {
        {"interpreted baseline", define + calls(1, 1), 1, {}},
        {"interpreted loop", define + calls(interpretedPasses, 1), 1, {}},
        {"compiled baseline", compile + calls(1, compiledCalls), compiledCalls, {}},
        {"compiled loop", compile + calls(compiledPasses, compiledCalls), compiledCalls, {}},
    };
    bool ok = true;
    for (int r = 0; r < rounds && ok; ++r)
        for (Script &s : scripts) {
            std::string out;
            const double t = bench::timedRun(console, s.text, &out);
            if (t < 0 || markers(out) != s.expected) {
                std::fprintf(stderr, "compiled_loop: %s gave a wrong sum or failed:\n%s\n", s.what,
                             out.c_str());
                ok = false;
                break;
            }
            s.seconds.push_back(t);
        }
    std::remove(file.c_str());
    // What the compiler left in the working directory, if anything.
    std::remove((std::string(dir) + "/loopsum.cpp").c_str());
    rmdir(dir);
    if (!ok) return 1;

    bench::Timing t[4];
    for (int i = 0; i < 4; ++i) t[i] = bench::summarize(scripts[i].seconds);
    const double ni = (t[1].best - t[0].best) / static_cast<double>(interpretedPasses - 1) * 1e9;
    const double nc =
        (t[3].best - t[2].best) / (static_cast<double>(compiledPasses - 1) * compiledCalls) * 1e9;
    std::printf("for (i = 1; i <= n; i++) x = x + i, %d rounds in turn\n", rounds);
    std::printf("  %-22s %8s %8s\n", "script", "best s", "median s");
    for (int i = 0; i < 4; ++i)
        std::printf("  %-22s %8.3f %8.3f\n", scripts[i].what, t[i].best, t[i].median);
    std::printf("interpreted, %ld passes        %8.2f ns per pass\n", interpretedPasses, ni);
    std::printf("compiled, %d x %ld passes  %8.2f ns per pass\n", compiledCalls, compiledPasses, nc);
    std::printf("interpreted / compiled         %8.1f (target >= 20)\n", ni / nc);
    return 0;
}
