// Voronoi binning of maps with a signal-to-noise gradient (pixel S/N from 50
// at the centre to 0.5 at the corners, target 20) of 100^2, 200^2 and 400^2
// pixels: the program's tree searches against the literal scans of every
// candidate (tests/analysis/voronoi_literal.h), in one run on one core, with
// the bins compared. Targets: at 200^2 at most 0.05 x the literal time, and
// a time growing no faster than n^1.3 (the fitted exponent is printed). The
// literal scans are O(n^2) and are skipped at 400^2 unless asked for.
// Usage: voronoi [runs] [--literal-all | --no-literal]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Fits.h"
#include "bench_common.h"
#include "voronoi.h"
#include "../tests/analysis/voronoi_literal.h"

namespace {

struct Map {
    Fits signal, noise;
    std::vector<double> x, y, s, e;
};

void makeMap(int n, Map &m) {
    m.signal.create(n, n, Fits::R8);
    m.noise.create(n, n, Fits::R8);
    std::mt19937 gen(3);
    std::normal_distribution<double> normal;
    const double c = (n - 1) / 2.0, rmax = std::hypot(c, c);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double r = std::hypot(i - c, j - c) / rmax;
            const double sn = 50.0 * std::pow(0.5 / 50.0, r);
            const double s = sn * 2.0 * (1.0 + 0.05 * normal(gen));
            m.signal.r8data[i + n * j] = s;
            m.noise.r8data[i + n * j] = 2.0;
            m.x.push_back(i);
            m.y.push_back(j);
            m.s.push_back(s);
            m.e.push_back(2.0);
        }
}

} // namespace

int main(int argc, char **argv) {
    int runs = 3;
    bool literalAll = false, literalNone = false;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--literal-all") == 0)
            literalAll = true;
        else if (std::strcmp(argv[a], "--no-literal") == 0)
            literalNone = true;
        else
            runs = std::max(1, std::atoi(argv[a]));
    }
    const int sizes[] = {100, 200, 400};
    double ours[3];
    std::printf("%10s %12s %12s %8s %s\n", "pixels", "ours (s)", "literal (s)", "ratio", "bins");
    for (int k = 0; k < 3; ++k) {
        Map m;
        makeMap(sizes[k], m);
        Fits result;
        const bench::Timing t = bench::timed(runs, [&] {
            if (!voronoi(m.signal, m.noise, m.signal, 20.0, result, 1)) std::exit(1);
        });
        ours[k] = t.best;
        const long n = static_cast<long>(m.x.size());
        if ((k < 2 || literalAll) && !literalNone) {
            std::vector<int> literal;
            const bench::Timing l = bench::timed(1, [&] {
                literal = voronoiLiteral::classes(m.x, m.y, m.s, m.e, 20.0);
            });
            bool same = static_cast<long>(literal.size()) == n;
            for (long p = 0; same && p < n; ++p)
                same = literal[static_cast<size_t>(p)] == static_cast<int>(result.r8data[p]);
            std::printf("%10ld %12.4f %12.4f %8.4f %s\n", n, t.best, l.best, t.best / l.best,
                        same ? "same" : "DIFFERENT");
        } else {
            std::printf("%10ld %12.4f %12s %8s\n", n, t.best, "-", "-");
        }
    }
    // Least-squares slope of log t against log n over the three sizes.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int k = 0; k < 3; ++k) {
        const double lx = std::log(double(sizes[k]) * sizes[k]), ly = std::log(ours[k]);
        sx += lx;
        sy += ly;
        sxx += lx * lx;
        sxy += lx * ly;
    }
    std::printf("fitted exponent of ours: %.3f\n", (3 * sxy - sx * sy) / (3 * sxx - sx * sx));
    return 0;
}
