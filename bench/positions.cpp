// Speed of the position searches and profiles against numpy, in one run:
//   getMaxPos on a 4096 x 4096 R4 image      against np.nanargmax  (<= 1.5x)
//   getMaxPos with z on 2048 x 2048 x 32     against np.nanargmax  (<= 1.5x)
//   radialProfile at the centre of 4096^2    against np.bincount of
//                                            np.ceil(d) with weights (<= 1.5x)
//   ellipticalProfile, step 1, on 2048^2     against our radialProfile on
//                                            the same image          (<= 5x)
// Usage: positions [runs]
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

// Normal deviates with one NaN in 1000.
bool fillRandom(Fits &f, txint64 n1, txint64 n2, txint64 n3) {
    if (!f.create(n1, n2, n3, Fits::R4)) return false;
    std::mt19937 gen(1);
    std::normal_distribution<float> d;
    for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = d(gen);
    for (txint64 i = 17; i < f.elementCount; i += 1000) f.r4data[i] = NAN;
    return true;
}

volatile double sink;

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    Fits image, cube, small, result;
    if (!fillRandom(image, 4096, 4096, 1) || !fillRandom(cube, 2048, 2048, 32) ||
        !fillRandom(small, 2048, 2048, 1))
        return 1;
    int x, y, z;
    auto maxPos = timed(runs, [&] { sink = image.getMaxPos(&x, &y); });
    auto maxPosZ = timed(runs, [&] { sink = cube.getMaxPos(&x, &y, &z); });
    auto radial = timed(runs, [&] { radialProfile(image, result, 2048, 2048); });
    auto radialSmall = timed(runs, [&] { radialProfile(small, result, 1024, 1024); });
    auto elliptical =
        timed(runs, [&] { ellipticalProfile(small, result, 1024, 1024, 30.0, 0.7, 1.0); });

    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR +
                            "/positions_numpy.py " + std::to_string(runs);
    std::map<std::string, Timing> numpy;
    bench::peerTimings(cmd, &numpy);
    const Timing npMax = numpy["nanargmax"], npMaxZ = numpy["nanargmax3d"],
                 npRadial = numpy["bincount"];

    auto row = [](const char *what, Timing ours, Timing peer, double target) {
        std::printf("%-34s ours %8.2f ms  peer %8.2f ms  ratio %.2f (target <= %.1f)\n", what,
                    ours.best * 1e3, peer.best * 1e3, peer.best > 0 ? ours.best / peer.best : 0.0,
                    target);
    };
    std::printf("best of %d runs\n", runs);
    row("getMaxPos 4096^2 / nanargmax", maxPos, npMax, 1.5);
    row("getMaxPos z 2048^2x32 / nanargmax", maxPosZ, npMaxZ, 1.5);
    row("radialProfile 4096^2 / bincount", radial, npRadial, 1.5);
    row("ellipticalProfile / radialProfile", elliptical, radialSmall, 5.0);
    return 0;
}
