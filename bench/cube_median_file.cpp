// CubeMedianFile on an R4 cube file of edge n (1024 by default: 4 GiB) with
// a memory budget of 64 MiB: the growth of the peak resident set over the
// process's baseline (bound: the budget + the result + the gathering
// buffers + 16 MiB), and the time against numpy's median over the same row
// blocks of an astropy memmap of the file (target 1.5).
// Usage: cube_median_file [edge length] [scratch directory, /tmp by default]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Fits.h"
#include "bench_common.h"
#include "cubeStats.h"
#include "davave_thread.h"

namespace {

long peakKilobytes() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Writes the cube a plane at a time, so that the writer never holds it.
bool writeCube(const std::string &name, long n) {
    Fits header;
    if (!header.create(n, n, 1, Fits::R4)) return false;
    header.setIntKey("NAXIS", 3);
    header.setIntKey("NAXIS3", static_cast<int>(n));
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f || !header.writeHeader(f)) return false;
    for (long z = 0; z < n; ++z) {
        for (txint64 i = 0; i < header.elementCount; ++i)
            header.r4data[i] = static_cast<float>((i * 2654435761u + z * 40503u) % 100000) / 1000.0f;
        Fits::swapByteOrder(header.r4data, Fits::R4, header.elementCount);
        if (std::fwrite(header.r4data, 4, static_cast<size_t>(header.elementCount), f) !=
            static_cast<size_t>(header.elementCount))
            return false;
    }
    const long bytes = 4 * n * n * n;
    const long pad = (2880 - bytes % 2880) % 2880;
    for (long i = 0; i < pad; ++i) std::fputc(0, f);
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char **argv) {
    const long n = argc > 1 ? std::max(8, std::atoi(argv[1])) : 1024;
    const std::string scratch = argc > 2 ? argv[2] : "/tmp";
    const std::string file = scratch + "/zz_cube_median_file.fits";
    if (!writeCube(file, n)) return 1;
    const int32_t budget = 64 << 20;
    memoryBudget = budget;
    const long base = peakKilobytes();
    Fits r;
    const double t0 = bench::seconds();
    const bool ok = CubeMedianFile(r, file.c_str(), 1, 0);
    const double ours = bench::seconds() - t0;
    const long grown = peakKilobytes() - base;
    std::map<std::string, bench::Timing> numpy;
    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR +
                            "/cube_median_file_numpy.py " + file + " " + std::to_string(budget);
    const bool ran = bench::peerTimings(cmd, &numpy) && numpy.count("blocks");
    unlink(file.c_str());
    if (!ok || !ran) {
        std::fprintf(stderr, "a side did not run\n");
        return 1;
    }
    const long resultKb = 4 * n * n / 1024;
    std::printf("edge %ld, budget %d MiB\n", n, budget >> 20);
    std::printf("CubeMedianFile            %.3f s, peak RSS grew by %ld kB (bound %ld kB + buffers)\n",
                ours, grown, budget / 1024 + resultKb + 16 * 1024);
    std::printf("numpy over memmap blocks  %.3f s   ratio %.2f (target 1.5)\n", numpy["blocks"].best,
                ours / numpy["blocks"].best);
    return 0;
}
