// correlmap of a 100 x 100 x 2000 R4 cube against a numpy/scipy reference
// doing the same steps per spaxel (normalise, natural-spline resampling
// onto the common grid, the straight line and the quadratic continuum
// fits, correlation by FFT, the largest value), in one run on one core.
// Target: at most 1.0 x the reference's time.
// Usage: correlmap [runs] [scratch directory, /tmp by default]
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "Fits.h"
#include "bench_common.h"
#include "crossCorrelation.h"

using bench::timed;
using bench::Timing;

namespace {

volatile float sink;

// Continuum 1 + 1e-4 k, two absorption lines moved by `shift` pixels.
double spectrum(double k, double shift) {
    const double a = (k - 700.0 - shift) / 3.0, b = (k - 1300.0 - shift) / 4.0;
    return 1.0 + 1e-4 * k - 0.4 * std::exp(-0.5 * a * a) - 0.3 * std::exp(-0.5 * b * b);
}

bool writeRaw(const std::string &path, const Fits &f) {
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(f.r4data, 4, static_cast<size_t>(f.elementCount), out) ==
                    static_cast<size_t>(f.elementCount);
    return std::fclose(out) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const std::string scratch = argc > 2 ? argv[2] : "/tmp";
    const long n1 = 100, n2 = 100, n3 = 2000;
    Fits cube, templ;
    if (!cube.create(n1, n2, n3, Fits::R4) || !templ.create(n3, 1, Fits::R4)) return 1;
    for (Fits *f : {&cube, &templ}) {
        const int axis = f == &cube ? 3 : 1;
        const std::string k = std::to_string(axis);
        f->setFloatKey(("CRVAL" + k).c_str(), 6000.0);
        f->setFloatKey(("CDELT" + k).c_str(), 0.5);
        f->setFloatKey(("CRPIX" + k).c_str(), 1.0);
    }
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    for (long k = 0; k < n3; ++k) templ.r4data[k] = static_cast<float>(spectrum(k + 1.0, 0.0)) + noise(rng);
    for (long y = 0; y < n2; ++y)
        for (long x = 0; x < n1; ++x) {
            const double shift = static_cast<double>((x + 2 * y) % 9) - 4.0;
            for (long k = 0; k < n3; ++k)
                cube.r4data[x + n1 * (y + n2 * k)] = static_cast<float>(spectrum(k + 1.0, shift)) + noise(rng);
        }

    Fits map;
    const Timing ours = timed(runs, [&] {
        correlmap(map, cube, templ);
        sink = map.r4data[7];
    });

    const std::string cubeRaw = scratch + "/zz_correlmap_cube.raw", templRaw = scratch + "/zz_correlmap_templ.raw";
    if (!writeRaw(cubeRaw, cube) || !writeRaw(templRaw, templ)) return 1;
    std::map<std::string, Timing> peer;
    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR + "/correlmap_numpy.py " + cubeRaw + " " +
                            templRaw + " " + std::to_string(runs) + " " + std::to_string(map.r4data[0]);
    const bool ran = bench::peerTimings(cmd, &peer) && peer.count("correlmap");
    unlink(cubeRaw.c_str());
    unlink(templRaw.c_str());
    if (!ran) {
        std::fprintf(stderr, "the numpy side did not run\n");
        return 1;
    }
    std::printf("%d runs, best / median seconds\n", runs);
    std::printf("correlmap 100x100x2000  %.3f / %.3f\n", ours.best, ours.median);
    std::printf("numpy/scipy reference   %.3f / %.3f   ratio %.2f (target 1.0)\n", peer["correlmap"].best,
                peer["correlmap"].median, ours.best / peer["correlmap"].best);
    return 0;
}
