// Allocation and conversion speed of Fits against numpy, both in one run:
//   create(4096, 4096, -32) and writing every element
//       against np.full((4096, 4096), 1.0, np.float32)    (target <= 1.2x)
//   setType(-64) of that array
//       against a.astype(np.float64)                        (target <= 1.5x)
// Usage: fits_alloc [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Fits.h"
#include "bench_common.h"

using bench::seconds;
using bench::summarize;
using bench::Timing;

namespace {

volatile float sink;

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const txint64 n1 = 4096, n2 = 4096;

    // Each measurement gets a new array, as numpy makes a new one; the two
    // are timed in separate loops, like the numpy side.
    std::vector<double> createTimes, convertTimes;
    for (int r = 0; r < runs; ++r) {
        Fits *f = new Fits;
        const double t0 = seconds();
        if (!f->create(n1, n2, Fits::R4)) return 1;
        float *p = f->r4data;
        const txint64 n = f->elementCount;
        for (txint64 i = 0; i < n; ++i) p[i] = 1.0f;
        const double t1 = seconds();
        sink = p[n - 1];
        createTimes.push_back(t1 - t0);
        delete f;
    }
    for (int r = 0; r < runs; ++r) {
        Fits *f = new Fits;
        if (!f->create(n1, n2, Fits::R4)) return 1;
        const txint64 n = f->elementCount;
        for (txint64 i = 0; i < n; ++i) f->r4data[i] = 1.0f;
        const double t0 = seconds();
        if (!f->setType(Fits::R8)) return 1;
        const double t1 = seconds();
        sink = static_cast<float>(f->r8data[n - 1]);
        convertTimes.push_back(t1 - t0);
        delete f;
    }
    const Timing create = summarize(createTimes), convert = summarize(convertTimes);

    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR +
                            "/fits_alloc_numpy.py " + std::to_string(runs);
    std::map<std::string, Timing> numpy;
    const bool ran = bench::peerTimings(cmd, &numpy);
    const Timing full = numpy["full"], astype = numpy["astype"];
    if (!ran || full.best <= 0 || astype.best <= 0) {
        std::fprintf(stderr, "the numpy side did not run\n");
        return 1;
    }

    std::printf("%d runs, best / median seconds\n", runs);
    std::printf("create(4096,4096,-32)+fill  %.6f / %.6f   numpy full    %.6f / %.6f   ratio %.2f "
                "/ %.2f (target 1.2)\n",
                create.best, create.median, full.best, full.median, create.best / full.best,
                create.median / full.median);
    std::printf("setType(-64)                %.6f / %.6f   numpy astype  %.6f / %.6f   ratio %.2f "
                "/ %.2f (target 1.5)\n",
                convert.best, convert.median, astype.best, astype.median,
                convert.best / astype.best, convert.median / astype.median);
    return 0;
}
