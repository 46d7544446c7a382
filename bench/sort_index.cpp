// sortIndex of 10^7 R4 values from N(0, 1) against numpy's
// np.argsort(a, kind='stable') of the same values, both in one run
// (target: at most 1.5 x numpy's time). The values go to the numpy side
// through a temporary file.
// Usage: sort_index [runs]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Fits.h"
#include "bench_common.h"

using bench::seconds;
using bench::summarize;
using bench::Timing;

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const txint64 n = 10000000;
    Fits data;
    if (!data.create(n, 1, Fits::R4)) return 1;
    std::mt19937_64 rng(1);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (txint64 i = 0; i < n; ++i) data.r4data[i] = normal(rng);

    char path[] = "/tmp/zzsortbenchXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, data.r4data, n * 4) != n * 4) return 1;
    close(fd);

    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        Fits result;
        const double t0 = seconds();
        if (!sortIndex(result, data, false)) return 1;
        times.push_back(seconds() - t0);
    }
    const Timing ours = summarize(times);

    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR +
                            "/sort_index_numpy.py " + path + " " + std::to_string(runs);
    std::map<std::string, Timing> peer;
    const bool ok = bench::peerTimings(cmd, &peer);
    const Timing numpy = peer["argsort"];
    const bool ran = ok && numpy.best > 0;
    unlink(path);
    if (!ran) {
        std::fprintf(stderr, "the numpy side did not run\n");
        return 1;
    }
    std::printf("%d runs, best / median seconds\n", runs);
    std::printf(
        "sortIndex 1e7 R4  %.4f / %.4f   numpy argsort stable  %.4f / %.4f   ratio %.2f / %.2f "
        "(target 1.5)\n",
        ours.best, ours.median, numpy.best, numpy.median, ours.best / numpy.best,
        ours.median / numpy.median);
    return 0;
}
