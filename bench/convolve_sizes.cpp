// convolve(a, k) of a 2048² R4 image through the transform method, with a
// 15 x 15 Gaussian laid into a 2048² kernel array and with an image-sized
// kernel, against scipy.signal.fftconvolve(a, k, mode='same') with the
// 15 x 15 kernel and with the image-sized one (both float32, as the data
// are), and, for reference, a cyclic convolution through scipy.fft's real
// transforms (float64). Each is timed in turn once per round, rounds
// interleaved; medians.
// Usage: convolve_sizes [rounds (5)] [side (2048)] [scratch directory ($TMPDIR or /tmp)]
// Target: <= 1.0 x scipy.signal.fftconvolve.
#include <time.h>
#include <unistd.h>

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

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const long n = argc > 2 ? std::atol(argv[2]) : 2048;
    const char *tmp = std::getenv("TMPDIR");
    const std::string scratch = argc > 3 ? argv[3] : (tmp ? tmp : "/tmp");
    Fits image, small, wide;
    if (!image.create(n, n, Fits::R4) || !small.create(n, n, Fits::R4) || !wide.create(n, n, Fits::R4))
        return 1;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (txint64 i = 0; i < image.elementCount; ++i) image.r4data[i] = u(rng);
    // The 15 x 15 Gaussian centred on element n/2 (where the transform
    // method leaves features in place); the wide kernel covers the image.
    std::vector<float> k15(225);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
            const float v = std::exp(-((x - 7) * (x - 7) + (y - 7) * (y - 7)) / 8.0f);
            k15[static_cast<size_t>(x + 15 * y)] = v;
            small.r4data[(n / 2 - 7 + x) + n * (n / 2 - 7 + y)] = v;
        }
    for (long y = 0; y < n; ++y)
        for (long x = 0; x < n; ++x)
            wide.r4data[x + n * y] =
                std::exp(-static_cast<float>((x - n / 2) * (x - n / 2) + (y - n / 2) * (y - n / 2)) / (n * n / 16.0f));
    const std::string base = scratch + "/zz_convolve_sizes_" + std::to_string(getpid());
    if (!bench::writeRaw(base + ".image", image.r4data, static_cast<size_t>(image.elementCount)) ||
        !bench::writeRaw(base + ".k15", k15.data(), k15.size()) ||
        !bench::writeRaw(base + ".wide", wide.r4data, static_cast<size_t>(wide.elementCount)))
        return 1;
    std::map<std::string, std::vector<double>> t;
    volatile float sink = 0;
    const auto ours = [&](const Fits &kernel) {
        Fits a;
        a.copy(image);
        const double t0 = bench::cpuSeconds();
        a.convolve(kernel);
        const double dt = bench::cpuSeconds() - t0;
        sink = sink + a.r4data[7];
        return dt;
    };
    ours(small); // untimed: plans made, as the peers' first calls
    for (int r = 0; r < rounds; ++r) {
        t["ours15"].push_back(ours(small));
        t["oursWide"].push_back(ours(wide));
        std::map<std::string, bench::Timing> p;
        const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR + "/convolve_sizes_scipy.py " +
                                base + " " + std::to_string(n) + " 1";
        if (!bench::peerTimings(cmd, &p) || !p.count("fft15") || !p.count("fftWide") || !p.count("cyclic")) {
            std::fprintf(stderr, "the scipy side did not run\n");
            break;
        }
        t["scipy15"].push_back(p["fft15"].best);
        t["scipyWide"].push_back(p["fftWide"].best);
        t["cyclic"].push_back(p["cyclic"].best);
    }
    for (const char *s : {".image", ".k15", ".wide"}) unlink((base + s).c_str());
    if (t["scipy15"].empty()) return 1;
    std::printf("convolve of an R4 %ld² image; %d interleaved rounds, medians of processor time\n", n, rounds);
    std::printf("%-22s %10s %12s %7s %12s %7s\n", "case", "ours ms", "fftconvolve", "ratio", "cyclic f8 ms",
                "ratio");
    const double c = bench::median(t["cyclic"]);
    const double o15 = bench::median(t["ours15"]), s15 = bench::median(t["scipy15"]);
    const double ow = bench::median(t["oursWide"]), sw = bench::median(t["scipyWide"]);
    std::printf("%-22s %10.2f %12.2f %7.2f %12.2f %7.2f\n", "15x15 kernel", o15 * 1e3, s15 * 1e3, o15 / s15,
                c * 1e3, o15 / c);
    std::printf("%-22s %10.2f %12.2f %7.2f %12.2f %7.2f\n", "image-sized kernel", ow * 1e3, sw * 1e3, ow / sw,
                c * 1e3, ow / c);
    std::printf("target: <= 1.0 x scipy.signal.fftconvolve\n");
    return 0;
}
