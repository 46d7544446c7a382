// Speed of the Gaussian model image against numpy, in one run:
//   gauss(1024, 1024, 40) on 2048 x 2048 (Fits::gauss, as the built-in
//   draws it)                against the same formula in numpy float32
//                            (target <= 1.5x)
// Usage: model_images [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Fits.h"
#include "bench_common.h"

using bench::timed;
using bench::Timing;

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Fits image;
    // The first drawing takes the storage; later ones reuse it, as numpy
    // reuses freed blocks.
    if (!image.gauss(2048, 2048, 1024.0f, 1024.0f, 40.0f, -1.0f, 0.0f)) return 1;
    const Timing ours =
        timed(runs, [&] { image.gauss(2048, 2048, 1024.0f, 1024.0f, 40.0f, -1.0f, 0.0f); });

    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR +
                            "/model_images_numpy.py " + std::to_string(runs);
    std::map<std::string, Timing> numpy;
    if (!bench::peerTimings(cmd, &numpy)) std::printf("numpy peer failed\n");
    const Timing peer = numpy["gauss"];
    std::printf("best of %d runs\n", runs);
    std::printf("%-34s ours %8.2f ms  peer %8.2f ms  ratio %.2f (target <= 1.5)\n",
                "gauss 2048^2 / numpy float32", ours.best * 1e3, peer.best * 1e3,
                peer.best > 0 ? ours.best / peer.best : 0.0);
    return 0;
}
