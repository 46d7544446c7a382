// Speed of the position searches and profiles against numpy, in one run:
//   getMaxPos on a 4096 x 4096 R4 image      against np.nanargmax  (<= 1.5x)
//   getMaxPos with z on 2048 x 2048 x 32     against np.nanargmax  (<= 1.5x)
//   radialProfile at the centre of 4096^2    against np.bincount of
//                                            np.ceil(d) with weights (<= 1.5x)
//   ellipticalProfile, step 1, on 2048^2     against our radialProfile on
//                                            the same image          (<= 5x)
// Usage: positions [runs]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Fits.h"

namespace {

double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Best and median of `runs` timings of f.
template <typename F> std::pair<double, double> timed(int runs, F &&f) {
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        const double t0 = seconds();
        f();
        t.push_back(seconds() - t0);
    }
    std::sort(t.begin(), t.end());
    return {t.front(), t[t.size() / 2]};
}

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
    FILE *py = popen(cmd.c_str(), "r");
    std::pair<double, double> npMax{0, 0}, npMaxZ{0, 0}, npRadial{0, 0};
    char line[256];
    while (py && std::fgets(line, sizeof line, py)) {
        char name[32];
        double best, median;
        if (std::sscanf(line, "%31s %lf %lf", name, &best, &median) != 3) continue;
        const std::string n = name;
        if (n == "nanargmax") npMax = {best, median};
        if (n == "nanargmax3d") npMaxZ = {best, median};
        if (n == "bincount") npRadial = {best, median};
    }
    if (py) pclose(py);

    auto row = [](const char *what, std::pair<double, double> ours, std::pair<double, double> peer,
                  double target) {
        std::printf("%-34s ours %8.2f ms  peer %8.2f ms  ratio %.2f (target <= %.1f)\n", what,
                    ours.first * 1e3, peer.first * 1e3,
                    peer.first > 0 ? ours.first / peer.first : 0.0, target);
    };
    std::printf("best of %d runs\n", runs);
    row("getMaxPos 4096^2 / nanargmax", maxPos, npMax, 1.5);
    row("getMaxPos z 2048^2x32 / nanargmax", maxPosZ, npMaxZ, 1.5);
    row("radialProfile 4096^2 / bincount", radial, npRadial, 1.5);
    row("ellipticalProfile / radialProfile", elliptical, radialSmall, 5.0);
    return 0;
}
