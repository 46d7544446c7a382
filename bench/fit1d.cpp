// Speed of gaussfit on the velocity-map case against a Python fitter in one
// run, one core: 10,000 Gaussian spectra of 200 samples, each fitted from the
// same start. The peer is scipy.optimize.curve_fit with an analytic Jacobian
// in a Python loop; without scipy, fit1d_scipy.py falls back on a plain numpy
// Levenberg-Marquardt loop and says so. Target: ours <= 0.1 x the peer.
// Prints fits per second of both and the largest parameter difference.
// Usage: fit1d [spectra]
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
#include "fits1d.h"

int main(int argc, char **argv) {
    const int spectra = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int samples = 200;
    std::mt19937_64 generator(42);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::uniform_real_distribution<double> shift(-3.0, 3.0), height(8.0, 12.0);
    std::vector<double> data(static_cast<size_t>(spectra) * samples);
    for (int k = 0; k < spectra; ++k) {
        const double c = 100.0 + shift(generator), b = height(generator);
        for (int i = 0; i < samples; ++i)
            data[static_cast<size_t>(k) * samples + i] =
                2.0 + b * std::exp(-2.772588722239781 * (i - c) * (i - c) / (6.2 * 6.2)) +
                noise(generator);
    }
    const double start[4] = {1.0, 9.0, 99.0, 5.0};

    Fits x, y, e, fit;
    x.create(samples, 1, Fits::R8);
    y.create(samples, 1, Fits::R8);
    e.create(samples, 1, Fits::R8);
    for (int i = 0; i < samples; ++i) {
        x.r8data[i] = i;
        e.r8data[i] = 0.1;
    }
    std::vector<double> ours(static_cast<size_t>(spectra) * 4);
    const double t0 = bench::seconds();
    for (int k = 0; k < spectra; ++k) {
        std::copy_n(&data[static_cast<size_t>(k) * samples], samples, y.r8data);
        fit.create(4, 1, Fits::R8);
        std::copy_n(start, 4, fit.r8data);
        gaussfit(fit, x, y, e);
        std::copy_n(fit.r8data, 4, &ours[static_cast<size_t>(k) * 4]);
    }
    const double oursSeconds = bench::seconds() - t0;

    char dir[] = "/tmp/zzfit1dXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string in = std::string(dir) + "/spectra.f64", out = std::string(dir) + "/fits.f64";
    if (!bench::writeRaw(in, data.data(), data.size())) return 1;
    const std::string cmd = "taskset -c 0 /usr/bin/python3 " ZZ_BENCH_DIR "/fit1d_scipy.py " + in +
                            " " + out + " " + std::to_string(spectra) + " " +
                            std::to_string(samples);
    std::string peerText;
    bench::timedRun(cmd, "", &peerText);
    char peerName[64] = "";
    double peerSeconds = -1;
    std::sscanf(peerText.c_str(), "%63s %lf", peerName, &peerSeconds);
    std::vector<double> theirs(ours.size(), NAN);
    if (!bench::readRaw(out, theirs.data(), theirs.size())) theirs.assign(ours.size(), NAN);
    std::system((std::string("rm -rf ") + dir).c_str());
    double largest = 0.0;
    for (size_t i = 0; i < ours.size(); ++i)
        largest = std::max(largest, std::fabs(ours[i] - theirs[i]) / std::max(1.0, std::fabs(theirs[i])));

    std::printf("%d spectra of %d samples\n", spectra, samples);
    std::printf("gaussfit            %10.0f fits/s  (%.3f s)\n", spectra / oursSeconds, oursSeconds);
    std::printf("%-19s %10.0f fits/s  (%.3f s)\n", peerName, spectra / peerSeconds, peerSeconds);
    std::printf("ratio ours/peer %.4f (target <= 0.1); largest parameter difference %.3g\n",
                oursSeconds / peerSeconds, largest);
    return 0;
}
