// Speed of cube spectra on a 512 x 512 x 512 R4 cube against numpy in one
// run: spectrum3d of a single pixel against cube[:, y, x], and of the
// aperture r1 = 2 with the median against numpy's median over the same 13
// pixels of every plane. Best of `runs` (of 50 spectra each).
// Usage: cube_spectrum [runs]
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "Fits.h"
#include "bench_common.h"
#include "spectrum3d.h"

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    constexpr int n = 512, repeat = 50;
    Fits cube;
    if (!cube.create(n, n, n, Fits::R4)) return 1;
    std::mt19937 gen(1);
    std::normal_distribution<float> d;
    for (long i = 0; i < cube.elementCount; ++i) cube.r4data[i] = d(gen);
    cube.setFloatKey("CRVAL3", 2.1);
    cube.setFloatKey("CDELT3", 0.001);
    std::map<std::string, bench::Timing> ours;
    Fits s;
    ours["pixel"] = bench::timed(runs, [&] {
        for (int k = 0; k < repeat; ++k) spectrum3d(s, cube, 100 + k, 200 + k, 0, 0, SpectrumSum);
    });
    ours["median_r2"] = bench::timed(runs, [&] {
        for (int k = 0; k < repeat; ++k) spectrum3d(s, cube, 100 + k, 200 + k, 2, 0, SpectrumMedian);
    });
    std::map<std::string, bench::Timing> numpy;
    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR + "/cube_spectrum_numpy.py " +
                            std::to_string(runs);
    if (!bench::peerTimings(cmd, &numpy)) std::printf("numpy peer failed\n");
    std::printf("best of %d runs of %d spectra\n", runs, repeat);
    for (const auto &row : ours) {
        const bench::Timing peer = numpy[row.first];
        std::printf("%-10s ours %9.3f ms  numpy %9.3f ms  ratio %.3f\n", row.first.c_str(), row.second.best * 1e3,
                    peer.best * 1e3, peer.best > 0 ? row.second.best / peer.best : 0.0);
    }
    return 0;
}
