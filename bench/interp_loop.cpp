// interp_loop: the time of a counting loop of one million passes in the
// language, run through davave-console:
//     s = 0.0
//     for i=1,1000000 s += i
// A run with no input gives the start-up time, which is taken off. The
// loop's result is checked through the script itself: a wrong sum makes the
// last statement fail with a message that the benchmark looks for.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_common.h"

int main(int argc, char **argv) {
    const std::string console =
        "env -u DAVAVE HOME=/nonexistent-home " + std::string(argc > 1 ? argv[1] : ZZ_CONSOLE_PATH);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string out;
    const double startup = bench::bestRun(console, "", runs, &out);
    // 1 + 2 + ... + 1000000 = 500000500000; the if fails the last statement
    // with its message when the sum differs.
    const std::string script = "s = 0.0\n"
                               "for i=1,1000000 s += i\n"
                               "if s == 500000500000.0 ok = 1; else ok = [1, \"wrong sum\"]\n";
    const double total = bench::bestRun(console, script, runs, &out);
    if (out.find("Wrong argument type to set an array") != std::string::npos) {
        std::printf("interp_loop: the loop gave a wrong sum\n");
        return 1;
    }
    std::printf("davave-console start-up          %8.3f s\n", startup);
    std::printf("davave-console start-up and loop %8.3f s\n", total);
    std::printf("loop of 1000000 passes           %8.3f s (%.0f ns per pass)\n", total - startup,
                (total - startup) * 1e3);
    std::printf("GDL: not run (no IDL-like program is installed or run here)\n");
    return 0;
}
