// Speed of the box filters against numpy, in one run on the same seeded
// 2048 x 2048 R4 image (normal deviates), best of `runs`:
//   boxcar r = 2 median   against np.median over 5 x 5 sliding windows
//   boxcar r = 2 average  against separable box sums (cumsum) / counts
//   boxcar r = 2 min, max against separable np.minimum / np.maximum of
//                         shifted views
//   boxcar r = 2 along axis 3 of 512 x 512 x 64 (average) against cumsum
//                         box sums along axis 0
//   dpixcreate of 2048 x 2048 (box 3, 3 passes) against three of our own
//                         median r = 3 plus average r = 1 pairs (the steps
//                         it is made of)
//   dpixcreate of a 128 x 128 x 64 cube (box 1) against numpy box sums of
//                         c v and v (v the mask of non-zero finite voxels)
//   lucy, one iteration, 1024 x 1024 and 2048 x 2048 (lucy1k, lucy2k), and
//                         quick_wien of 2048 x 2048 against the same mathematics
//                         with numpy.fft.rfft2 in float64
//   maxentropy, 20 iterations on 512 x 512, against the same iteration with
//                         numpy.fft.rfft2 in float64
// numpy works on one core; bench/run-image pins both sides to one CPU.
// Usage: image_bench [runs]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "Fits.h"
#include "bench_common.h"

using bench::timed;
using bench::Timing;

namespace {

bool fillRandom(Fits &f, txint64 n1, txint64 n2, txint64 n3) {
    if (!f.create(n1, n2, n3, Fits::R4)) return false;
    std::mt19937 gen(1);
    std::normal_distribution<float> d;
    for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = d(gen);
    return true;
}

// Times op on a fresh copy of source each run (the copy outside the time).
template <typename Op> Timing timedOnCopy(int runs, const Fits &source, Op op) {
    std::vector<double> t;
    Fits work;
    for (int r = 0; r < runs; ++r) {
        work.copy(source);
        const double t0 = bench::seconds();
        op(work);
        t.push_back(bench::seconds() - t0);
    }
    return bench::summarize(t);
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Fits image, cube;
    if (!fillRandom(image, 2048, 2048, 1) || !fillRandom(cube, 512, 512, 64)) return 1;
    std::map<std::string, Timing> ours;
    ours["median5"] = timedOnCopy(runs, image, [](Fits &a) { a.boxcar(2, 3, 0); });
    ours["average5"] = timedOnCopy(runs, image, [](Fits &a) { a.boxcar(2, 0, 0); });
    ours["minimum5"] = timedOnCopy(runs, image, [](Fits &a) { a.boxcar(2, 1, 0); });
    ours["maximum5"] = timedOnCopy(runs, image, [](Fits &a) { a.boxcar(2, 2, 0); });
    ours["average5z"] = timedOnCopy(runs, cube, [](Fits &a) { a.boxcar(2, 0, 3); });
    // Dead pixels: a few hot pixels in the image, the cube as it is.
    Fits hot;
    hot.copy(image);
    for (txint64 i = 1234; i < hot.elementCount; i += 40009) hot.r4data[i] = 1000.0f;
    Fits dcube;
    if (!fillRandom(dcube, 128, 128, 64)) return 1;
    ours["dpixcreate"] = timedOnCopy(runs, hot, [](Fits &a) { a.dpixcreate(5.0f, 3, 3); });
    const Timing pairs = timedOnCopy(runs, hot, [](Fits &a) {
        for (int pass = 0; pass < 3; ++pass) {
            Fits m;
            m.copy(a);
            m.boxcar(3, 3, 0);
            m.boxcar(1, 0, 0);
        }
    });
    ours["dpixcube"] = timedOnCopy(runs, dcube, [](Fits &a) { a.dpixcreate(1.0f, 1, 1); });

    // Deconvolution: |normal deviates| as the map, a Gaussian beam (FWHM 3)
    // peaking on the centre pixel.
    auto deconvInputs = [](Fits &m, Fits &b, txint64 n) {
        fillRandom(m, n, n, 1);
        for (txint64 i = 0; i < m.elementCount; ++i) m.r4data[i] = std::fabs(m.r4data[i]);
        b.create(n, n, 1, Fits::R4);
        for (txint64 y = 0; y < n; ++y)
            for (txint64 x = 0; x < n; ++x) {
                const double dx = static_cast<double>(x - n / 2), dy = static_cast<double>(y - n / 2);
                b.r4data[y * n + x] = static_cast<float>(std::exp(-2.772588722239781 / 9.0 * (dx * dx + dy * dy)));
            }
    };
    {
        Fits m, b;
        deconvInputs(m, b, 1024);
        ours["lucy1k"] = timedOnCopy(runs, m, [&b](Fits &a) { a.lucy(b, 1, 3e-6); });
        deconvInputs(m, b, 2048);
        ours["lucy2k"] = timedOnCopy(runs, m, [&b](Fits &a) { a.lucy(b, 1, 3e-6); });
        ours["wien2k"] = timedOnCopy(runs, m, [&b](Fits &a) { a.quick_wien(b, 0.01f); });
        deconvInputs(m, b, 512);
        ours["maxent512"] = timedOnCopy(runs, m, [&b](Fits &a) { a.maxentropy(b, 20); });
    }

    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR +
                            "/image_bench_numpy.py " + std::to_string(runs);
    std::map<std::string, Timing> numpy;
    if (!bench::peerTimings(cmd, &numpy)) std::printf("numpy peer failed\n");
    std::printf("best of %d runs\n", runs);
    numpy["dpixcreate"] = pairs;
    for (const auto &row : ours) {
        const Timing peer = numpy[row.first];
        std::printf("%-10s ours %9.2f ms  peer %9.2f ms  ratio %.3f\n", row.first.c_str(),
                    row.second.best * 1e3, peer.best * 1e3,
                    peer.best > 0 ? row.second.best / peer.best : 0.0);
    }
    return 0;
}
