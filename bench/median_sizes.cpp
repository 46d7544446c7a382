// median(a) of square R4 images at 1024², 2048², 4096² and 8192² against
// numpy's np.median(a) on the same values (no NaN, so that both take every
// element), the two timed in turn once per round, rounds interleaved; and
// our cost per element at each size.
// Usage: median_sizes [rounds (5)] [largest side (8192)] [scratch directory ($TMPDIR or /tmp)]
// Targets: ratio <= 0.8 at every size; ns per element within 1.3x from the
// smallest size to the largest.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Fits.h"
#include "bench_common.h"

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const long largestSide = argc > 2 ? std::atol(argv[2]) : 8192;
    const char *tmp = std::getenv("TMPDIR");
    const std::string scratch = argc > 3 ? argv[3] : (tmp ? tmp : "/tmp");
    std::printf("median(a) of an R4 image against numpy np.median(a); %d interleaved rounds, medians of processor time\n",
                rounds);
    std::printf("%-6s %12s %12s %7s %12s %9s\n", "side", "ours ms", "numpy ms", "ratio", "ours ns/el",
                "same");
    double firstPerElement = 0, lastPerElement = 0;
    volatile double sink = 0;
    for (long side = 1024; side <= largestSide; side *= 2) {
        Fits a;
        if (!a.create(side, side, Fits::R4)) return 1;
        std::mt19937 rng(static_cast<unsigned>(side));
        std::normal_distribution<float> g(100.0f, 15.0f);
        for (txint64 i = 0; i < a.elementCount; ++i) a.r4data[i] = g(rng);
        const std::string raw = scratch + "/zz_median_sizes_" + std::to_string(getpid()) + ".raw";
        if (!bench::writeRaw(raw, a.r4data, static_cast<size_t>(a.elementCount))) return 1;
        std::vector<double> ours, peer;
        double ourValue = a.getMedian(), peerValue = 0; // one untimed call, as on the numpy side
        for (int r = 0; r < rounds; ++r) {
            const double t0 = bench::cpuSeconds();
            ourValue = a.getMedian();
            ours.push_back(bench::cpuSeconds() - t0);
            sink = sink + ourValue;
            std::map<std::string, bench::Timing> t;
            const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR +
                                    "/median_sizes_numpy.py " + raw + " 1";
            FILE *py = popen(cmd.c_str(), "r");
            if (!py) return 1;
            char line[256];
            while (std::fgets(line, sizeof line, py)) {
                double best, median, value;
                if (std::sscanf(line, "median %lf %lf %lf", &best, &median, &value) == 3) {
                    peer.push_back(best);
                    peerValue = value;
                }
            }
            if (pclose(py) != 0 || peer.size() != ours.size()) {
                std::fprintf(stderr, "the numpy side did not run\n");
                unlink(raw.c_str());
                return 1;
            }
        }
        unlink(raw.c_str());
        const double o = bench::median(ours), p = bench::median(peer);
        const double perElement = o / static_cast<double>(a.elementCount) * 1e9;
        if (side == 1024) firstPerElement = perElement;
        lastPerElement = perElement;
        std::printf("%-6ld %12.2f %12.2f %7.2f %12.3f %9s\n", side, o * 1e3, p * 1e3, o / p, perElement,
                    static_cast<float>(ourValue) == static_cast<float>(peerValue) ? "yes" : "NO");
        std::fflush(stdout);
    }
    std::printf("cost per element, largest / smallest size: %.2f (target <= 1.3); ratio target <= 0.8\n",
                lastPerElement / firstPerElement);
    return 0;
}
