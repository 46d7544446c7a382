// Plane averages of a 512 x 512 x 512 R4 cube without NaN, in one run:
//   cube_avg(c, r, 1, 0)  vs a plain float loop over the planes in storage
//                         order (-O3 here), target 1.2, and vs numpy's
//                         c.mean(axis=0), target 1.0
//   cube_avg_file on a 2 GiB R4 file (1024 x 1024 x 512) vs the hot-cache
//                         read of that file by dd bs=8M, target 1.3
// Usage: cube_reduce [runs] [scratch directory, /tmp by default]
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
#include "cubeStats.h"

using bench::timed;
using bench::Timing;

namespace {

volatile float sink;

// The reference: float accumulators, planes in storage order, finite values
// only (the arithmetic of cube_avg), then the division.
void plainAverage(const float *c, float *acc, long plane, long planes) {
    std::fill(acc, acc + plane, 0.0f);
    for (long z = 0; z < planes; ++z) {
        const float *p = c + z * plane;
        for (long i = 0; i < plane; ++i) acc[i] += std::fabs(p[i]) <= 3.4e38f ? p[i] : 0.0f;
    }
    const float n = static_cast<float>(planes);
    for (long i = 0; i < plane; ++i) acc[i] /= n;
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string scratch = argc > 2 ? argv[2] : "/tmp";
    const long n = 512;
    Fits c;
    if (!c.create(n, n, n, Fits::R4)) return 1;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 100.0f);
    for (txint64 i = 0; i < c.elementCount; ++i) c.r4data[i] = u(rng);

    Fits r;
    const Timing ours = timed(runs, [&] {
        cube_avg(c, r, 1, 0);
        sink = r.r4data[7];
    });
    std::vector<float> acc(static_cast<size_t>(n * n));
    const Timing plain = timed(runs, [&] {
        plainAverage(c.r4data, acc.data(), n * n, n);
        sink = acc[7];
    });

    const std::string raw = scratch + "/zz_cube_reduce.raw";
    {
        FILE *f = std::fopen(raw.c_str(), "wb");
        if (!f || std::fwrite(c.r4data, 4, static_cast<size_t>(c.elementCount), f) !=
                      static_cast<size_t>(c.elementCount))
            return 1;
        std::fclose(f);
    }
    std::map<std::string, Timing> numpy;
    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR + "/cube_reduce_numpy.py " +
                            raw + " " + std::to_string(n) + " " + std::to_string(runs);
    const bool ran = bench::peerTimings(cmd, &numpy) && numpy.count("mean0");
    unlink(raw.c_str());
    if (!ran) {
        std::fprintf(stderr, "the numpy side did not run\n");
        return 1;
    }

    // The file: 1024 x 1024 x 512 R4, 2 GiB of data.
    const std::string file = scratch + "/zz_cube_reduce.fits";
    {
        Fits big;
        if (!big.create(1024, 1024, 512, Fits::R4)) return 1;
        for (txint64 i = 0; i < big.elementCount; ++i) big.r4data[i] = static_cast<float>(i % 1000);
        if (!big.WriteFITS(file.c_str())) return 1;
    }
    c.create(1, 1, Fits::R4);
    std::string out;
    const double dd = bench::bestRun("dd if=" + file + " of=/dev/null bs=8M 2>/dev/null", "", runs, &out);
    const Timing fileAvg = timed(runs, [&] {
        cube_avg_file(file.c_str(), r, 1, 0);
        sink = r.r4data[7];
    });
    unlink(file.c_str());

    std::printf("%d runs, best / median seconds\n", runs);
    std::printf("cube_avg 512^3          %.4f / %.4f\n", ours.best, ours.median);
    std::printf("plain float loop        %.4f / %.4f   ratio %.2f (target 1.2)\n", plain.best,
                plain.median, ours.best / plain.best);
    std::printf("numpy c.mean(axis=0)    %.4f / %.4f   ratio %.2f (target 1.0)\n",
                numpy["mean0"].best, numpy["mean0"].median, ours.best / numpy["mean0"].best);
    std::printf("cube_avg_file 2 GiB     %.4f / %.4f\n", fileAvg.best, fileAvg.median);
    std::printf("dd bs=8M (hot cache)    %.4f          ratio %.2f (target 1.3)\n", dd,
                fileAvg.best / dd);
    return 0;
}
