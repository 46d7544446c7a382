// avg(c, /z) of R4 cubes at 128³, 256³ and 512³ (1 % NaN, some infinities):
// collapse_avg along the third axis against a plain C loop that sums the
// planes into a double accumulator with a NaN test and counts (the same
// result), and against numpy's np.nanmean(c, axis=0, dtype=np.float64) on a
// cube with the infinities turned into NaN. Each is timed in turn once per
// round, rounds interleaved; medians.
// Usage: avg_axis [rounds (5)] [largest side (512)] [scratch directory ($TMPDIR or /tmp)]
// Targets: <= 1.2 x the plain loop, <= 1.0 x numpy.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Fits.h"
#include "bench_common.h"

#include "collapse.h"
#include "collapseSums.h"

namespace {

// Sums and finite counts, planes in storage order, then the division.
__attribute__((noinline)) void plainLoop(const float *c, double *acc, int *count, long plane,
                                         long planes) {
    std::fill(acc, acc + plane, 0.0);
    std::fill(count, count + plane, 0);
    for (long z = 0; z < planes; ++z) {
        const float *p = c + z * plane;
        for (long i = 0; i < plane; ++i) {
            const bool finite = std::fabs(p[i]) <= std::numeric_limits<float>::max();
            acc[i] += finite ? p[i] : 0.0;
            count[i] += finite;
        }
    }
    for (long i = 0; i < plane; ++i) acc[i] /= count[i];
}

const char *isaName(collapseSums::Isa i) {
    switch (i) {
    case collapseSums::Isa::avx512: return "AVX-512";
    case collapseSums::Isa::avx2: return "AVX2";
    default: return "baseline";
    }
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const long largestSide = argc > 2 ? std::atol(argv[2]) : 512;
    const char *tmp = std::getenv("TMPDIR");
    const std::string scratch = argc > 3 ? argv[3] : (tmp ? tmp : "/tmp");
    std::printf("avg(c, /z) of an R4 cube (%s build); %d interleaved rounds, medians of processor time\n",
                isaName(collapseSums::isaInUse()), rounds);
    std::printf("%-6s %10s %10s %7s %10s %7s %6s\n", "side", "ours ms", "loop ms", "ratio", "numpy ms",
                "ratio", "same");
    for (long n = 128; n <= largestSide; n *= 2) {
        Fits c;
        if (!c.create(n, n, n, Fits::R4)) return 1;
        std::mt19937 rng(static_cast<unsigned>(n));
        std::uniform_real_distribution<float> u(0.0f, 100.0f);
        std::uniform_int_distribution<int> pick(0, 999);
        for (txint64 i = 0; i < c.elementCount; ++i) {
            const int p = pick(rng);
            c.r4data[i] = p < 10 ? std::nanf("") : (p == 10 ? std::numeric_limits<float>::infinity() : u(rng));
        }
        // numpy's nanmean leaves out NaN only: the infinities become NaN
        // in its copy, so that both compute the same means.
        std::vector<float> forNumpy(c.r4data, c.r4data + c.elementCount);
        for (float &v : forNumpy)
            if (std::isinf(v)) v = std::nanf("");
        const std::string raw = scratch + "/zz_avg_axis_" + std::to_string(getpid()) + ".raw";
        if (!bench::writeRaw(raw, forNumpy.data(), forNumpy.size())) return 1;
        forNumpy = std::vector<float>();
        const long plane = n * n;
        std::vector<double> acc(static_cast<size_t>(plane));
        std::vector<int> count(static_cast<size_t>(plane));
        std::vector<double> ours, loop, peer;
        Fits r;
        collapse_avg(r, c, 3); // untimed, as the peers' first calls
        plainLoop(c.r4data, acc.data(), count.data(), plane, n);
        for (int k = 0; k < rounds; ++k) {
            double t0 = bench::cpuSeconds();
            collapse_avg(r, c, 3);
            ours.push_back(bench::cpuSeconds() - t0);
            t0 = bench::cpuSeconds();
            plainLoop(c.r4data, acc.data(), count.data(), plane, n);
            loop.push_back(bench::cpuSeconds() - t0);
            std::map<std::string, bench::Timing> t;
            const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR + "/avg_axis_numpy.py " +
                                    raw + " " + std::to_string(n) + " 1";
            if (!bench::peerTimings(cmd, &t) || !t.count("nanmean")) {
                std::fprintf(stderr, "the numpy side did not run\n");
                unlink(raw.c_str());
                return 1;
            }
            peer.push_back(t["nanmean"].best);
        }
        unlink(raw.c_str());
        const bool same = std::memcmp(r.r8data, acc.data(), static_cast<size_t>(plane) * sizeof(double)) == 0 ||
                          [&] {
                              for (long i = 0; i < plane; ++i)
                                  if (std::fabs(r.r8data[i] - acc[static_cast<size_t>(i)]) >
                                      1e-12 * std::fabs(acc[static_cast<size_t>(i)]))
                                      return false;
                              return true;
                          }();
        const double o = bench::median(ours), l = bench::median(loop), p = bench::median(peer);
        std::printf("%-6ld %10.2f %10.2f %7.2f %10.2f %7.2f %6s\n", n, o * 1e3, l * 1e3, o / l, p * 1e3, o / p,
                    same ? "yes" : "NO");
        std::fflush(stdout);
    }
    std::printf("targets: <= 1.2 x the plain loop, <= 1.0 x numpy\n");
    return 0;
}
