// f = fft(a) and s = stddev(a) of square R4 images at 1024², 2048², 4096²
// (and 8192²) against numpy's np.fft.fft2(a) and a.std(ddof=1) on the same
// values, the two sides timed in turn once per round, rounds interleaved,
// medians of processor time. fft as the language runs it in a loop: a new
// array copied from a and transformed while the result before it lives,
// which is dropped afterwards.
// Usage: fft_stddev_sizes [rounds (5)] [largest side (4096)] [scratch directory ($TMPDIR or /tmp)]
// Targets: both ratios <= 1.0 at every size.
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Fits.h"
#include "bench_common.h"

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const long largestSide = argc > 2 ? std::atol(argv[2]) : 4096;
    const char *tmp = std::getenv("TMPDIR");
    const std::string scratch = argc > 3 ? argv[3] : (tmp ? tmp : "/tmp");
    std::printf("fft(a) against np.fft.fft2(a), stddev(a) against a.std(ddof=1), R4 images; "
                "%d interleaved rounds, medians of processor time\n",
                rounds);
    std::printf("%-6s %-7s %10s %10s %7s %12s\n", "side", "case", "ours ms", "numpy ms", "ratio",
                "agree");
    for (long side = 1024; side <= largestSide; side *= 2) {
        Fits a;
        if (!a.create(side, side, Fits::R4)) return 1;
        std::mt19937 rng(static_cast<unsigned>(side));
        std::normal_distribution<float> g(100.0f, 15.0f);
        for (txint64 i = 0; i < a.elementCount; ++i) a.r4data[i] = g(rng);
        const std::string raw = scratch + "/zz_fft_stddev_" + std::to_string(getpid()) + ".raw";
        if (!bench::writeRaw(raw, a.r4data, static_cast<size_t>(a.elementCount))) return 1;
        Fits *held = nullptr;
        auto transform = [&] {
            Fits *next = new Fits;
            if (!next->copy(a) || !next->fft()) std::exit(1);
            delete held;
            held = next;
        };
        transform(); // one untimed call of each, as on the numpy side
        double ourStd = a.getStdDev();
        std::vector<double> oursFft, oursStd, peerFft, peerStd;
        double peerStdValue = 0, peerRe = 0, peerIm = 0;
        for (int r = 0; r < rounds; ++r) {
            double t0 = bench::cpuSeconds();
            transform();
            oursFft.push_back(bench::cpuSeconds() - t0);
            t0 = bench::cpuSeconds();
            ourStd = a.getStdDev();
            oursStd.push_back(bench::cpuSeconds() - t0);
            const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR +
                                    "/fft_stddev_numpy.py " + raw + " " + std::to_string(side) +
                                    " 1";
            FILE *py = popen(cmd.c_str(), "r");
            if (!py) return 1;
            char line[256];
            while (std::fgets(line, sizeof line, py)) {
                double best, median, v1, v2;
                if (std::sscanf(line, "fft %lf %lf %lf %lf", &best, &median, &v1, &v2) == 4) {
                    peerFft.push_back(best);
                    peerRe = v1;
                    peerIm = v2;
                } else if (std::sscanf(line, "std %lf %lf %lf", &best, &median, &v1) == 3) {
                    peerStd.push_back(best);
                    peerStdValue = v1;
                }
            }
            if (pclose(py) != 0 || peerFft.size() != oursFft.size() ||
                peerStd.size() != oursStd.size()) {
                std::fprintf(stderr, "the numpy side did not run\n");
                unlink(raw.c_str());
                return 1;
            }
        }
        unlink(raw.c_str());
        // Element (3, 5) of the transform against numpy's [5, 3].
        const txint64 k = 3 + side * 5;
        const double re = held->cdata[k].real(), im = held->cdata[k].imag();
        const bool fftAgrees = std::fabs(re - peerRe) + std::fabs(im - peerIm) <=
                               1e-9 * (std::fabs(peerRe) + std::fabs(peerIm) + 1);
        const double relStd = std::fabs(ourStd - peerStdValue) / peerStdValue;
        double o = bench::median(oursFft), p = bench::median(peerFft);
        std::printf("%-6ld %-7s %10.2f %10.2f %7.2f %12s\n", side, "fft", o * 1e3, p * 1e3, o / p,
                    fftAgrees ? "yes" : "NO");
        o = bench::median(oursStd);
        p = bench::median(peerStd);
        char agree[32];
        std::snprintf(agree, sizeof agree, "%.1e rel", relStd);
        std::printf("%-6ld %-7s %10.2f %10.2f %7.2f %12s\n", side, "stddev", o * 1e3, p * 1e3,
                    o / p, agree);
        std::fflush(stdout);
        delete held;
    }
    std::printf("targets: ratio <= 1.0 for both at every size\n");
    return 0;
}
