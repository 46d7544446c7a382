// Shift-and-add of a cube file (Fits::ssaFile) with METHOD 0, 1, 2 and -3
// on 2000 frames of 256 x 256 I16 (by default), in frames per second beside
// numpy/scipy doing the same steps on the same file in the same run
// (bench/ssa_numpy.py: argmax, slicing shifts, ndimage.shift(order=1),
// ndimage.gaussian_filter). Target: at least the peer's frame rate.
// Usage: ssa [frames] [edge] [scratch directory]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Fits.h"
#include "bench_common.h"

int main(int argc, char **argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int edge = argc > 2 ? std::max(16, std::atoi(argv[2])) : 256;
    const std::string file = std::string(argc > 3 ? argv[3] : "/tmp") + "/zz_bench_ssa.fits";
    Fits cube;
    if (!cube.create(edge, edge, frames, Fits::I2)) return 1;
    for (int z = 0; z < frames; ++z) {
        const double cx = edge / 2 + 10 * std::sin(z * 0.7), cy = edge / 2 + 10 * std::cos(z * 1.3);
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x) {
                const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                cube.i2data[x + static_cast<txint64>(edge) * (y + static_cast<txint64>(edge) * z)] =
                    static_cast<int16_t>(1000 * std::exp(-r2 / 8) + (x * 7 + y * 13 + z) % 50);
            }
    }
    if (!cube.WriteFITS(file.c_str())) return 1;
    cube.create(1, 1, Fits::R4);
    std::map<std::string, bench::Timing> peer;
    const std::string command = "/usr/bin/python3 " ZZ_BENCH_DIR "/ssa_numpy.py " + file + " " +
                                std::to_string(edge / 2);
    const bool peerRan = bench::peerTimings(command, &peer);
    std::printf("ssa of %d frames of %d x %d I16 (frames per second)\n", frames, edge, edge);
    std::printf("%-8s %12s %12s %8s\n", "METHOD", "zizuziv", "numpy/scipy", "ratio");
    for (int method : {0, 1, 2, -3}) {
        Fits result;
        const bench::Timing t = bench::timed(1, [&] {
            result.ssaFile(file.c_str(), edge / 2, edge / 2, method, nullptr, nullptr, nullptr,
                           nullptr);
        });
        const double fps = frames / t.best;
        const auto p = peer.find("method" + std::to_string(method));
        const double peerFps = peerRan && p != peer.end() ? frames / p->second.best : 0.0;
        std::printf("%-8d %12.1f %12.1f %8.2f\n", method, fps, peerFps,
                    peerFps > 0 ? fps / peerFps : 0.0);
    }
    std::remove(file.c_str());
    return 0;
}
