// vantricube followed by vantriuncube of a 1024 x 1024 R4 frame (K
// setting) against a numpy version of the same index shuffle, in one run;
// target: at most 3 times numpy's time.
// Usage: vantri [runs]
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "Fits.h"
#include "bench_common.h"
#include "raw3d.h"

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    Fits frame;
    if (!frame.create(1024, 1024, Fits::R4)) return 1;
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> u(0, 1);
    for (long i = 0; i < frame.elementCount; ++i) frame.r4data[i] = u(gen);
    Fits cube, back;
    const bench::Timing ours = bench::timed(runs, [&] {
        vantri_cube(frame, cube, 1);
        vantri_uncube(cube, back, 1);
    });
    std::map<std::string, bench::Timing> numpy;
    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR + "/vantri_numpy.py " +
                            std::to_string(runs);
    if (!bench::peerTimings(cmd, &numpy) || !numpy.count("roundtrip")) {
        std::fprintf(stderr, "numpy peer failed\n");
        return 1;
    }
    const bench::Timing peer = numpy["roundtrip"];
    std::printf("vantricube + vantriuncube 1024x1024: %.4f s (median %.4f), numpy %.4f s "
                "(median %.4f), ratio %.2f (target <= 3)\n",
                ours.best, ours.median, peer.best, peer.median, ours.best / peer.best);
    return 0;
}
