// Median along the third axis of a 512 x 512 x 512 R4 cube without NaN:
// CubeMedian against numpy's np.median(c, axis=0) on the same values, in
// one run (the even-count rule of both: the mean of the two middle values).
// Usage: cube_median [runs] [edge length, 512 by default]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "Fits.h"
#include "bench_common.h"
#include "cubeStats.h"

using bench::timed;
using bench::Timing;

namespace {
volatile float sink;
}

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const long n = argc > 2 ? std::max(2, std::atoi(argv[2])) : 512;
    Fits c;
    if (!c.create(n, n, n, Fits::R4)) return 1;
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (txint64 i = 0; i < c.elementCount; ++i) c.r4data[i] = u(rng);
    Fits r;
    const Timing ours = timed(runs, [&] {
        CubeMedian(r, c);
        sink = r.r4data[3];
    });
    char path[] = "/tmp/zz_cube_medianXXXXXX";
    const int fd = mkstemp(path);
    const long bytes = static_cast<long>(c.elementCount * 4);
    if (fd < 0 || write(fd, c.r4data, bytes) != bytes) return 1;
    close(fd);
    std::map<std::string, Timing> numpy;
    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR +
                            "/cube_median_numpy.py " + path + " " + std::to_string(n) + " " +
                            std::to_string(runs);
    const bool ran = bench::peerTimings(cmd, &numpy) && numpy.count("median0");
    unlink(path);
    if (!ran) {
        std::fprintf(stderr, "the numpy side did not run\n");
        return 1;
    }
    std::printf("%d runs of %ld^3, best / median seconds\n", runs, n);
    std::printf("CubeMedian              %.4f / %.4f\n", ours.best, ours.median);
    std::printf("np.median(c, axis=0)    %.4f / %.4f   ratio %.2f\n", numpy["median0"].best,
                numpy["median0"].median, ours.best / numpy["median0"].best);
    return 0;
}
