// Weighted shift-and-add of a cube file (Fits::wsa) on 500 frames of
// 128 x 128 I16 (by default), SPECKLES 10, SMOOTH 0, in frames per second
// beside numpy doing the same steps in the same run (bench/wsa_numpy.py:
// ndimage.maximum_filter for the local maxima, np.fft.fft2 and ifft2).
// Target: at least the peer's frame rate.
// Usage: wsa [frames] [edge] [scratch directory]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Fits.h"
#include "bench_common.h"

int main(int argc, char **argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int edge = argc > 2 ? std::max(16, std::atoi(argv[2])) : 128;
    const std::string dir = argc > 3 ? argv[3] : "/tmp";
    const std::string file = dir + "/zz_bench_wsa.fits";
    Fits cube;
    if (!cube.create(edge, edge, frames, Fits::I2)) return 1;
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int z = 0; z < frames; ++z) {
        int16_t *p = cube.i2data + static_cast<txint64>(edge) * edge * z;
        for (int s = 0; s < 6; ++s) {
            const int x = edge / 2 - 12 + static_cast<int>(next() % 24);
            const int y = edge / 2 - 12 + static_cast<int>(next() % 24);
            p[x + edge * y] = static_cast<int16_t>(200 + next() % 800);
        }
    }
    if (!cube.WriteFITS(file.c_str())) return 1;
    cube.create(1, 1, Fits::R4);
    Fits mask;
    mask.create(edge, edge, Fits::R4);
    for (int y = edge / 4; y < 3 * edge / 4; ++y)
        for (int x = edge / 4; x < 3 * edge / 4; ++x) mask.r4data[x + edge * y] = 1.0f;
    const std::string maskFile = dir + "/zz_bench_wsa_mask.fits";
    if (!mask.WriteFITS(maskFile.c_str())) return 1;
    std::map<std::string, bench::Timing> peer;
    const bool peerRan = bench::peerTimings("/usr/bin/python3 " ZZ_BENCH_DIR "/wsa_numpy.py " +
                                                file + " " + maskFile + " " +
                                                std::to_string(edge / 2 + 1),
                                            &peer);
    Fits result;
    const bench::Timing t = bench::timed(1, [&] {
        result.wsa(file.c_str(), edge / 2 + 1, edge / 2 + 1, 0.5f, 10, 0, nullptr, nullptr,
                   nullptr, &mask, nullptr, nullptr);
    });
    const double fps = frames / t.best;
    const double peerFps = peerRan && peer.count("wsa") ? frames / peer["wsa"].best : 0.0;
    std::printf("wsa of %d frames of %d x %d I16, SPECKLES 10 (frames per second)\n", frames,
                edge, edge);
    std::printf("zizuziv %.1f   numpy %.1f   ratio %.2f\n", fps, peerFps,
                peerFps > 0 ? fps / peerFps : 0.0);
    std::remove(file.c_str());
    std::remove(maskFile.c_str());
    return 0;
}
