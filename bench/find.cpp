// Speed of the star finder against photutils' DAOStarFinder in one run, one
// core: a 2048 x 2048 field of 2000 Gaussian stars (fwhm 3, peak 200 to 2000,
// sky 100, sigma 3), found with fwhm 3 (a 5 x 5 kernel) and fwhm 10 (13 x 13).
// Also times the convolution alone, to give its share. Target: ours <= 1.0 x
// photutils for both widths. Prints seconds, star counts and the ratios.
// Usage: find [runs]
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Fits.h"
#include "bench_common.h"
#include "find.h"
#include "txOutput.h"

int main(int argc, char **argv) {
    // atoi returns 0 for text that is not a number; max raises that to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int n = 2048, stars = 2000;
    std::mt19937_64 generator(11);
    // Centres stay 8 pixels inside the field, so the 17 x 17 stamps need no bounds check: the
    // largest truncated centre is 2039, and 2039 + 8 = 2047 is the last index.
    std::uniform_real_distribution<double> place(8.0, n - 8.0), peak(200.0, 2000.0);
    std::normal_distribution<double> noise(0.0, 3.0);
    Fits img;
    img.create(n, n, Fits::R4);
    std::vector<double> field(static_cast<size_t>(n) * n, 100.0);
    // Converts the full width at half maximum to sigma, 3 / 2.3548 = 1.274 pixels. The stamp
    // reaches at least 7 pixels, about 5.5 sigma, where even the brightest star adds less than
    // 0.001.
    const double s = 3.0 / 2.354820045;
    for (int k = 0; k < stars; ++k) {
        const double x0 = place(generator), y0 = place(generator), p = peak(generator);
        for (int y = static_cast<int>(y0) - 8; y <= static_cast<int>(y0) + 8; ++y)
            for (int x = static_cast<int>(x0) - 8; x <= static_cast<int>(x0) + 8; ++x)
                field[static_cast<size_t>(y) * n + x] +=
                    p * std::exp(-((x - x0) * (x - x0) + (y - y0) * (y - y0)) / (2 * s * s));
    }
    // Noise is added once per pixel after all stars are summed, so overlapping stamps do not raise
    // it.
    for (size_t i = 0; i < field.size(); ++i) img.r4data[i] = static_cast<float>(field[i] + noise(generator));

    char dir[] = "/tmp/zzfindXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string raw = std::string(dir) + "/field.f32";
    // The peer reads the same float values that find gets, noise included.
    if (!bench::writeRaw(raw, img.r4data, field.size())) return 1;

    Fits roundlim, sharplim, result;
    // The limits are passed as two-element images, lower value first.
    roundlim.create(2, 1, Fits::R4);
    roundlim.r4data[0] = -1.0f;
    roundlim.r4data[1] = 1.0f;
    sharplim.create(2, 1, Fits::R4);
    sharplim.r4data[0] = 0.2f;
    sharplim.r4data[1] = 1.0f;
    std::printf("%d x %d field, %d stars, best of %d\n", n, n, stars, runs);
    for (const double fwhm : {3.0, 10.0}) {
        // Serves only the separate convolution timing and the printed box size; find is given the
        // width itself.
        const findKernel k = makeFindKernel(fwhm, n);
        const bench::Timing ours = bench::timed(runs, [&] {
            find(img, result, 50.0, fwhm, roundlim, sharplim, false);
        });
        // Only a two-dimensional result is counted, by its second axis; any other shape counts as
        // no stars.
        const long found = result.naxis[0] == 2 ? static_cast<long>(result.naxis[2]) : 0;
        Fits kernel, h;
        kernel.create(k.nbox, k.nbox, Fits::R4);
        std::memcpy(kernel.r4data, k.c.data(), k.c.size() * sizeof(float));
        const bench::Timing conv = bench::timed(runs, [&] {
            // The copy restores the unfiltered field for each run and is part of the convolution
            // time.
            h.copy(img);
            h.convol(kernel);
        });
        const std::string cmd = "taskset -c 0 /usr/bin/python3 " ZZ_BENCH_DIR "/find_photutils.py " +
                                raw + " " + std::to_string(n) + " " + std::to_string(fwhm) + " " +
                                std::to_string(runs);
        std::string peerText;
        bench::timedRun(cmd, "", &peerText);
        // The -1 values remain if the peer's output cannot be parsed, which makes the printed
        // ratio negative.
        double peerSeconds = -1;
        long peerFound = -1;
        std::sscanf(peerText.c_str(), "%*s %lf %ld", &peerSeconds, &peerFound);
        std::printf("fwhm %4.1f (nbox %2d): find %.3f s (%ld stars), convolution %.3f s (%.0f %%), "
                    "DAOStarFinder %.3f s (%ld stars); ratio %.3f (target <= 1.0)\n",
                    fwhm, k.nbox, ours.best, found, conv.best, 100.0 * conv.best / ours.best,
                    peerSeconds, peerFound, ours.best / peerSeconds);
    }
    std::system((std::string("rm -rf ") + dir).c_str());
    return 0;
}
