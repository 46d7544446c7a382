// long_input: the cost per line of a long script and per item of a long
// array literal, through davave-console, at two sizes each. Both should be
// linear: the cost per line (per item) at the larger size within 1.3 times
// that at the smaller one. The script is run twice, by `run` (its lines go
// in front of the pending lines) and by ";@" (the scanner reads the file),
// and the two are set side by side. The start-up time is taken off.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_common.h"

namespace {

std::string scriptOfLines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "x = " + std::to_string(i) + "\n";
    return text;
}

std::string literalOfItems(int n) {
    std::string text = "a = [";
    for (int i = 0; i < n; ++i) text += (i ? ",1" : "1");
    return text + "]\nprint nelements(a)\n";
}

} // namespace

int main(int argc, char **argv) {
    const std::string console =
        "env -u DAVAVE HOME=/nonexistent-home " + std::string(argc > 1 ? argv[1] : ZZ_CONSOLE_PATH);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string out;
    const double startup = bench::bestRun(console, "", runs, &out);
    std::printf("davave-console start-up %8.3f s\n", startup);

    const int sizes[2] = {10000, 100000};
    double perLine[2] = {0, 0}, perItem[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const int n = sizes[k];
        const std::string path = "/tmp/zzbench_lines_" + std::to_string(n) + ".davave";
        std::ofstream(path) << scriptOfLines(n);
        const double viaRun =
            bench::bestRun(console, "echo 0\nrun \"" + path + "\"\nprint x\n", runs, &out) - startup;
        if (out.find(std::to_string(n - 1)) == std::string::npos) {
            std::printf("long_input: run of %d lines did not finish\n", n);
            return 1;
        }
        const double viaInclude =
            bench::bestRun(console, "echo 0\n;@" + path + "\nprint x\n", runs, &out) - startup;
        std::remove(path.c_str());
        perLine[k] = viaRun / n;
        std::printf("run of %6d lines  %8.3f s  %9.0f lines/s   ;@ %8.3f s  run/;@ %.2f\n", n,
                    viaRun, n / viaRun, viaInclude, viaRun / viaInclude);

        const double literal = bench::bestRun(console, literalOfItems(n), runs, &out) - startup;
        if (out.find(std::to_string(n)) == std::string::npos) {
            std::printf("long_input: literal of %d items gave no count\n", n);
            return 1;
        }
        perItem[k] = literal / n;
        std::printf("literal of %6d items %8.3f s  %9.0f items/s\n", n, literal, n / literal);
    }
    std::printf("cost per line at 10^5 / at 10^4: %.2f (linear: at most 1.3)\n",
                perLine[1] / perLine[0]);
    std::printf("cost per item at 10^5 / at 10^4: %.2f (linear: at most 1.3)\n",
                perItem[1] / perItem[0]);
    return 0;
}
