// Speed of gauss2dsimplefit on 64 x 64 cut-outs (window half-width 31, the
// object-fit tool's case) against scipy.optimize.curve_fit with the analytic
// Jacobian of the same elliptical Gaussian on the same window, in one run on
// one core: 200 seeded noisy stars. The peer starts from the cut-out's
// median, peak height and peak pixel with widths 4 and angle 0; ours makes
// its own start (smoothing, 1-D fits through the peak) inside the timing.
// Target: ours <= 0.5 x the peer. Prints fits per second of both and the
// largest centre difference.
// Usage: fit2d [stars]
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Fits.h"
#include "bench_common.h"
#include "fits2d.h"

int main(int argc, char **argv) {
    const int stars = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int n = 64;
    std::mt19937_64 generator(7);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::uniform_real_distribution<double> shift(-2.0, 2.0), width(3.0, 5.0), angle(0.0, 3.1);
    std::vector<double> data(static_cast<size_t>(stars) * n * n);
    for (int k = 0; k < stars; ++k) {
        const double x0 = 32.0 + shift(generator), y0 = 32.0 + shift(generator);
        const double f1 = width(generator), f2 = width(generator), a = angle(generator);
        const double c = std::cos(a), s = std::sin(a);
        for (int y = 1; y <= n; ++y)
            for (int x = 1; x <= n; ++x) {
                const double u = (x - x0) * c + (y - y0) * s, t = (y - y0) * c - (x - x0) * s;
                data[(static_cast<size_t>(k) * n + (y - 1)) * n + (x - 1)] =
                    10.0 + 100.0 * std::exp(-2.772588722239781 * (u * u / (f1 * f1) + t * t / (f2 * f2))) +
                    noise(generator);
            }
    }
    Fits img, fit;
    img.create(n, n, Fits::R8);
    std::vector<double> ours(static_cast<size_t>(stars) * 7);
    const double t0 = bench::seconds();
    for (int k = 0; k < stars; ++k) {
        std::copy_n(&data[static_cast<size_t>(k) * n * n], n * n, img.r8data);
        gauss2dsimplefit(fit, img, 32, 32, 31);
        std::copy_n(fit.r8data, 7, &ours[static_cast<size_t>(k) * 7]);
    }
    const double oursSeconds = bench::seconds() - t0;

    char dir[] = "/tmp/zzfit2dXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string in = std::string(dir) + "/stars.f64", out = std::string(dir) + "/fits.f64";
    if (!bench::writeRaw(in, data.data(), data.size())) return 1;
    const std::string cmd = "taskset -c 0 /usr/bin/python3 " ZZ_BENCH_DIR "/fit2d_scipy.py " + in +
                            " " + out + " " + std::to_string(stars) + " " + std::to_string(n);
    std::string peerText;
    bench::timedRun(cmd, "", &peerText);
    char peerName[64] = "";
    double peerSeconds = -1;
    std::sscanf(peerText.c_str(), "%63s %lf", peerName, &peerSeconds);
    std::vector<double> theirs(ours.size(), NAN);
    if (!bench::readRaw(out, theirs.data(), theirs.size())) theirs.assign(ours.size(), NAN);
    std::system((std::string("rm -rf ") + dir).c_str());
    double largest = 0.0;
    for (int k = 0; k < stars; ++k)
        for (int j = 2; j < 4; ++j)
            largest = std::max(largest, std::fabs(ours[k * 7 + j] - theirs[k * 7 + j]));

    std::printf("%d stars on %d x %d, window half-width 31\n", stars, n, n);
    std::printf("gauss2dsimplefit    %10.1f fits/s  (%.3f s)\n", stars / oursSeconds, oursSeconds);
    std::printf("%-19s %10.1f fits/s  (%.3f s)\n", peerName, stars / peerSeconds, peerSeconds);
    std::printf("ratio ours/peer %.4f (target <= 0.5); largest centre difference %.3g px\n",
                oursSeconds / peerSeconds, largest);
    return 0;
}
