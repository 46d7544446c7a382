// Speed of the velocity map in Gaussian mode on a 64 x 64 x 400 line cube
// against the 4096 bare gaussfit calls on the same slices (the same start
// values and wavelength and error vectors), side by side in one run: the
// map's own work around the fits (slice reads, start values, the threshold
// image) should add next to nothing. Best of `runs`.
// Usage: velmap [runs]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "Fits.h"
#include "bench_common.h"
#include "davave_thread.h"
#include "fits1d.h"
#include "velmap.h"

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    constexpr int n1 = 64, n2 = 64, n3 = 400;
    const double crval = 5000.0, cdelt = 0.5, width = 1.5;
    Fits cube;
    if (!cube.create(n1, n2, n3, Fits::R4)) return 1;
    std::mt19937 gen(1);
    std::normal_distribution<double> noise(0.0, 0.05);
    for (int z = 1; z <= n3; ++z)
        for (int y = 1; y <= n2; ++y)
            for (int x = 1; x <= n1; ++x) {
                const double c = 200.0 + 0.05 * x - 0.03 * y, d = (z - c) / (width / cdelt);
                cube.r4data[(static_cast<long>(z - 1) * n2 + (y - 1)) * n1 + (x - 1)] =
                    static_cast<float>(1.0 + 5.0 * std::exp(-4.0 * std::log(2.0) * d * d) + noise(gen));
            }
    cube.setFloatKey("CRVAL3", crval);
    cube.setFloatKey("CRPIX3", 1.0);
    cube.setFloatKey("CDELT3", cdelt);
    const double centre = crval + 199.0 * cdelt;

    const bench::Timing map = bench::timed(runs, [&] {
        Fits result;
        velmap(result, cube, centre, width, 0.0, 0);
    });

    // The bare fits: the slice of the map (zc +- 5 fwhm in channels).
    const long zc = std::lround((centre - crval) / cdelt + 1.0), zw = std::lround(5.0 * width / cdelt);
    const long z1 = zc - zw, len = 2 * zw + 1;
    Fits x, errors, y, fit;
    x.create(len, 1, Fits::R8);
    errors.create(len, 1, Fits::R8);
    y.create(len, 1, Fits::R8);
    for (long i = 0; i < len; ++i) {
        x.r8data[i] = (z1 + i - 1.0) * cdelt + crval;
        errors.r8data[i] = 1.0;
    }
    const long plane = static_cast<long>(n1) * n2;
    const bench::Timing bare = bench::timed(runs, [&] {
        for (long p = 0; p < plane; ++p) {
            for (long i = 0; i < len; ++i) y.r8data[i] = cube.r4data[p + plane * (z1 - 1 + i)];
            fit.create(4, 1, Fits::R8);
            int mx = 1, my = 1;
            const double a = static_cast<float>(y.getMedian());
            const double peak = y.getMaxPos(&mx, &my);
            fit.r8data[0] = a;
            fit.r8data[1] = peak - a;
            fit.r8data[2] = x.r8data[mx - 1];
            fit.r8data[3] = width;
            gaussfit(fit, x, y, errors);
        }
    });
    std::printf("best of %d runs\n", runs);
    std::printf("velmap     %9.2f ms\nbare fits  %9.2f ms\nratio      %.3f\n", map.best * 1e3, bare.best * 1e3,
                map.best / bare.best);
    return 0;
}
