// Statistics of a 4096 x 4096 R4 image from N(100, 10) with 1 % NaN,
// against numpy on the same values, both in one run. Targets (ratios of
// the times):
//   getMedian        vs np.median(a[np.isfinite(a)])                  1.5
//   getQuantile(.995) vs np.quantile of the same                      1.5
//   getMedDev        vs np.median(np.abs(b - np.median(b)))           1.5
//   getStatistics    vs np.nanmin, np.nanmax and np.nansum together   1.2
//   histogramReverseIndices with 1000 bins vs histogram with them     3
// Usage: statistics [runs]
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Fits.h"
#include "bench_common.h"

using bench::timed;
using bench::Timing;

namespace {

// Results are stored here because a volatile write has to happen, which keeps the optimizer from
// dropping a timed call whose value is otherwise unused.
volatile double sink;

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    Fits a;
    if (!a.create(4096, 4096, Fits::R4)) return 1;
    // The fixed seed repeats the same image on each run of one build. The generator serves both
    // the 1 in 100 NaN draw and the normal values, so an extra draw anywhere shifts all later
    // elements.
    std::mt19937_64 rng(2);
    std::normal_distribution<float> normal(100.0f, 10.0f);
    for (txint64 i = 0; i < a.elementCount; ++i)
        a.r4data[i] = rng() % 100 == 0 ? std::nanf("") : normal(rng);

    char path[] = "/tmp/zzstatbenchXXXXXX";
    const int fd = mkstemp(path);
    // 4096 * 4096 * 4 = 67108864 bytes of bare values with no header, so the reading script has to
    // know the element type. A short write ends the benchmark.
    const long bytes = static_cast<long>(a.elementCount * 4);
    if (fd < 0 || write(fd, a.r4data, bytes) != bytes) return 1;
    close(fd);

    std::map<std::string, Timing> ours;
    ours["median"] = timed(runs, [&] { sink = a.getMedian(); });
    ours["quantile"] = timed(runs, [&] { sink = a.getQuantile(0.995); });
    ours["meddev"] = timed(runs, [&] { sink = a.getMedDev(); });
    ours["stats"] = timed(runs, [&] {
        double mn, mx, total, avg;
        a.getStatistics(&mn, &mx, &total, &avg);
        sink = total;
    });
    // Both histogram timings reuse h for their result. The range 50 to 150 in steps of 0.1 gives
    // (150 - 50) / 0.1 = 1000 bins, five standard deviations either side of the mean.
    Fits h;
    const Timing hist = timed(runs, [&] { histogram(h, a, 50, 150, 0.1); });
    const Timing reverse = timed(runs, [&] { histogramReverseIndices(h, a, 50, 150, 0.1); });

    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR +
                            "/statistics_numpy.py " + path + " " + std::to_string(runs);
    std::map<std::string, Timing> numpy;
    // The script has to report exactly four timings, one per row below; adding a row means
    // changing this count too.
    const bool ran = bench::peerTimings(cmd, &numpy) && numpy.size() == 4;
    // The script opens the file by name, so it is removed only after the script ends, and before
    // the check so that a failed run also cleans up.
    unlink(path);
    if (!ran) {
        std::fprintf(stderr, "the numpy side did not run\n");
        return 1;
    }

    // The key has to match in both maps, since operator[] would quietly insert a default entry for
    // an unknown one.
    struct Row {
        const char *key, *ours, *theirs;
        double target;
    } rows[] = {
        {"median", "getMedian", "np.median(finite)", 1.5},
        {"quantile", "getQuantile(0.995)", "np.quantile(finite)", 1.5},
        {"meddev", "getMedDev", "np.median(abs(b-med))", 1.5},
        {"stats", "getStatistics", "nanmin+nanmax+nansum", 1.2},
    };
    std::printf("%d runs, best / median seconds\n", runs);
    for (const Row &r : rows) {
        const Timing o = ours[r.key], p = numpy[r.key];
        std::printf("%-20s %.4f / %.4f   %-22s %.4f / %.4f   ratio %.2f / %.2f (target %.1f)\n",
                    r.ours, o.best, o.median, r.theirs, p.best, p.median, o.best / p.best,
                    o.median / p.median, r.target);
    }
    // The baseline here is the plain histogram timed above, not numpy. Targets are only printed,
    // so a missed one leaves the exit status at 0.
    std::printf("%-20s %.4f / %.4f   %-22s %.4f / %.4f   ratio %.2f / %.2f (target 3.0)\n",
                "reverse indices", reverse.best, reverse.median, "histogram (ours)", hist.best,
                hist.median, reverse.best / hist.best, reverse.median / hist.median);
    return 0;
}
