// Voronoi adaptive binning: the console built-in on maps written by astropy,
// compared with a numpy transcription that scans every candidate
// (voronoi_reference.py); the tree searches against the literal scans of
// voronoi_literal.h; the invariants of the bins and the guards.
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "Fits.h"
#include "console_runner.h"
#include "fixture_console.h"
#include "console_sink.h"
#include "voronoi.h"
#include "voronoi_literal.h"
#include "test_paths.h"

namespace {

using Lines = std::vector<std::string>;

// Runs a shell command and returns its stdout and stderr as one string. The exit status is dropped
// and a failed popen gives an empty string, so a caller has to judge success by the text or by the
// files the command leaves.
std::string run(const std::string &cmd) {
    std::string out;
    if (FILE *p = popen((cmd + " 2>&1").c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        // pclose waits for the command to end, so the files it writes are complete before the
        // caller reads them.
        pclose(p);
    }
    return out;
}

// Maps written once per test program:
//   g-s, g-e  60 x 60, pixel S/N from 50 at the centre to 0.5 at the corners
//             (noise 2, 5 % scatter), three pixels with noise 0 or below
//   u-s, u-e  10 x 10, s = 100, e = 1
//   c.fits    60 x 60 x 5 I2 cube, BSCALE 2, BZERO 10, plane k = k * g-s / 4
//   z-s, z-e  20 x 20 gradient with a 4 x 4 group of signal 0 near the edge
//   n-s       z-s with one pixel not a number
//   w-s, w-e  10 x 10, s = 1, e = 1 (no bin reaches 0.8 x 20)
const std::string &directory() {
    // The static builds the directory on the first call and shares it between the tests, which
    // also write their results into it. All random draws come from one generator in sequence, so a
    // map that draws numbers before z-s would change z-s too. The bad noise values are set after
    // the signal is computed, and the NaN goes in after z-s is written, so only n-s holds it.
    static const std::string made = makeFixtureDirectory("zz_voronoi", R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
w = lambda n, a: fits.PrimaryHDU(a).writeto(d + '/' + n + '.fits')
rng = np.random.default_rng(3)
def gradient(n):
    yy, xx = np.mgrid[0:n, 0:n]
    c = (n - 1) / 2
    r = np.hypot(xx - c, yy - c) / np.hypot(c, c)
    noise = np.full((n, n), 2.0)
    return 50 * (0.5 / 50) ** r * noise * (1 + 0.05 * rng.standard_normal((n, n))), noise
s, e = gradient(60)
e[5, 7] = 0; e[40, 2] = 0; e[59, 59] = -1
w('g-s', s); w('g-e', e)
w('u-s', np.full((10, 10), 100.0)); w('u-e', np.ones((10, 10)))
cube = np.array([k * s / 4 for k in range(5)])
h = fits.PrimaryHDU(np.round((cube - 10) / 2).astype(np.int16))
h.header['BSCALE'] = 2.0; h.header['BZERO'] = 10.0; h.header['OBJECT'] = 'cube'
h.writeto(d + '/c.fits')
s, e = gradient(20)
s[0:4, 8:12] = 0
w('z-s', s); w('z-e', e)
s[10, 10] = np.nan
w('n-s', s)
w('w-s', np.ones((10, 10))); w('w-e', np.ones((10, 10)))
)");
    return made;
}

// Scripts name their files as @/name. This is the directory numpy() reads from, so what a script
// writes can be checked afterwards.
Lines console(const std::string &script) { return fixtureConsole(directory(), "", script); }

// Puts a prelude before the program: d is the fixture directory and r(name) reads the data of one
// file in it. The result is whatever the program prints, which the tests compare as text.
std::string numpy(const std::string &program) {
    return runFixturePython(directory(), "import sys\nimport numpy as np\nfrom astropy.io import fits\n"
                                         "d = sys.argv[1]\n"
                                         "r = lambda n: fits.getdata(d + '/' + n + '.fits')\n" +
                                             program);
}

// Each pixel has S/N 100 / 1 = 100, twice the target of 50, so each is a bin of its own. The mean
// over one pixel is that pixel, which makes the summed difference from the input exactly 0.
TEST(VoronoiConsole, UniformMapKeepsEveryPixel) {
    const Lines out = console(R"(s = readfits("@/u-s.fits")
e = readfits("@/u-e.fits")
b = voronoi(s, e, s, 50)
print total(abs(b - s))
)");
    Lines want{"Bin-accretion..."};
    // The total of 500 is an estimate printed with each bin; the accretion ends at 100 without
    // reaching it.
    for (int i = 1; i <= 100; ++i) want.push_back("Bin: " + std::to_string(i) + " / 500");
    // With one pixel per bin the generators already sit on their pixels, so the first Lloyd pass
    // moves nothing and the iteration ends with a difference of 0.
    for (const char *l : {"100 initial bins.", "Reassign bad bins...", "100 good bins.",
                          "Modified Lloyd algorithm...", "Iter:  1,  Diff:  0.000000",
                          "1 iterations.", "     0"})
        want.push_back(l);
    EXPECT_EQ(out, want);
}

// The same binning is requested twice: with /map the result holds the bin number of each pixel,
// without it the bin mean of the third argument. Bin numbers must agree with the reference
// exactly, the means to 1e-12.
TEST(VoronoiConsole, GradientMapMatchesLiteralReference) {
    const Lines out = console(R"(s = readfits("@/g-s.fits")
e = readfits("@/g-e.fits")
m = voronoi(s, e, s, 20, /map)
writefits "@/our-map.fits", m
b = voronoi(s, e, s, 20)
writefits "@/our-bin.fits", b
)");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "Bin-accretion...");
    // The reference has to run before the numpy program below, which reads the ref-map and ref-bin
    // files it leaves. Its output is kept only to be shown when the comparison fails.
    const std::string ref = run(ZZ_PYTHON3 " " + ZZ_SOURCE_DIR +
                                "/tests/analysis/voronoi_reference.py " +
                                directory() + "/g-s.fits " + directory() + "/g-e.fits 20 " +
                                directory() + "/ref");
    // The last line before the map's own run ends is "<passes> iterations.".
    EXPECT_EQ(numpy(R"(m, b = r('our-map'), r('our-bin')
rm, rb = r('ref-map'), r('ref-bin')
s, e = r('g-s'), r('g-e')
sel = e > 0
print(m.dtype.name, m.shape, int((m != rm).sum()), bool(np.allclose(b, rb, rtol=0, atol=1e-12)))
print(bool((m[~sel] == 0).all() and (b[~sel] == 0).all()))
cls = m[sel].astype(int)
nb = cls.max() + 1
count = np.bincount(cls, minlength=nb)
print(bool((count > 0).all()))
sn = np.bincount(cls, s[sel], nb) / np.sqrt(np.bincount(cls, e[sel] ** 2, nb))
print(abs(np.median(sn) / 20 - 1) < 0.1)
)"),
              "float64 (60, 60) 0 True\nTrue\nTrue\nTrue\n")
        << ref;
}

// The bins depend on signal and noise alone, so the one map written here serves to predict both
// other results. A cube is averaged plane by plane with the same bins.
TEST(VoronoiConsole, CubeAndImageTargets) {
    const Lines out = console(R"(s = readfits("@/g-s.fits")
e = readfits("@/g-e.fits")
c = readfits("@/c.fits")
m = voronoi(s, e, s, 20, /map)
writefits "@/cm.fits", m
r = voronoi(s, e, c, 20)
writefits "@/cr.fits", r
i = voronoi(s, e, s * 2, 20)
writefits "@/ci.fits", i
)");
    ASSERT_FALSE(out.empty());
    // mean[cls] spreads each bin mean back over its pixels, and pixels without positive noise stay
    // 0. The scaled I2 cube comes back as 32-bit floats, hence the wider tolerance than for the
    // 64-bit image. OBJECT shows that the header of the target is carried over.
    EXPECT_EQ(numpy(R"(m = r('cm'); sel = r('g-e') > 0
cls = m[sel].astype(int)
hd = fits.getheader(d + '/cr.fits')
cube = r('cr'); src = r('c').astype(float)
print(hd['BITPIX'], cube.shape, hd['OBJECT'])
ok = True
for k in range(5):
    plane = src[k]
    want = np.zeros_like(plane)
    mean = np.bincount(cls, plane[sel]) / np.bincount(cls)
    want[sel] = mean[cls]
    ok &= bool(np.allclose(cube[k], want, rtol=1e-6, atol=1e-3))
print(ok)
hi = fits.getheader(d + '/ci.fits')
i = r('ci')
want = np.zeros(i.shape)
want[sel] = (np.bincount(cls, 2 * r('g-s')[sel]) / np.bincount(cls))[cls]
print(hi['BITPIX'], i.shape, bool(np.allclose(i, want, rtol=1e-12, atol=1e-12)))
)"),
              "-32 (5, 60, 60) cube\nTrue\n-64 (60, 60) True\n");
}

// The printed markers split the output into three parts. A refusal prints its own message first
// and then the two lines in failed.
TEST(VoronoiConsole, Guards) {
    const Lines out = console(R"(s = readfits("@/g-s.fits")
e = readfits("@/g-e.fits")
w = readfits("@/w-s.fits")
x = voronoi(s, 0 * s, s, 20)
print "--weak--"
x = voronoi(w, readfits("@/w-e.fits"), w, 20)
print "--zero--"
x = voronoi(s, e, s, 0)
x = voronoi(s, e, s, -3)
)");
    const Lines failed{"voronoi: ", "Error processing function."};
    ASSERT_GE(out.size(), 3u);
    // With the noise zero everywhere the refusal comes before any progress line, so these are the
    // very first lines.
    EXPECT_EQ(Lines(out.begin(), out.begin() + 3),
              (Lines{"voronoi: no pixel with positive noise", failed[0], failed[1]}));
    size_t k = 3;
    ASSERT_EQ(out[k], "--weak--");
    while (k < out.size() && out[k] != "--zero--") ++k;
    ASSERT_LT(k, out.size());
    // All 100 pixels together reach only 100 / sqrt(100) = 10, below 0.8 x 20 = 16. Progress lines
    // come first here, so the expected four are counted back from the marker.
    EXPECT_EQ(Lines(out.begin() + static_cast<long>(k) - 4, out.begin() + static_cast<long>(k)),
              (Lines{"0 initial bins.", "voronoi: no bin reaches 0.8 times the target S/N",
                     failed[0], failed[1]}));
    // A target of 0 or below is refused before the accretion starts, so nothing but the two
    // refusals may follow the marker.
    EXPECT_EQ(Lines(out.begin() + static_cast<long>(k) + 1, out.end()),
              (Lines{"voronoi: target S/N must be positive", failed[0], failed[1],
                     "voronoi: target S/N must be positive", failed[0], failed[1]}));
}

TEST(VoronoiConsole, IterationEndsOnZeroAndNonNumericSignal) {
    const Lines out = console(R"(s = readfits("@/z-s.fits")
e = readfits("@/z-e.fits")
m = voronoi(s, e, s, 8, /map)
print "--nan--"
m = voronoi(readfits("@/n-s.fits"), e, s, 8, /map)
print naxis1(m)
)");
    // Gathers the closing lines of the Lloyd iteration up to the given marker, joined by | so that
    // one search can tell a complete line from a part.
    auto last = [&](const std::string &before) {
        std::string found;
        for (const std::string &l : out) {
            if (l == before) break;
            if (l.find("iterations.") != std::string::npos ||
                l.rfind("voronoi: Lloyd", 0) == 0)
                found += l + "|";
        }
        return found;
    };
    const std::string zero = last("--nan--");
    // Only the end of the iteration is required; the number of passes is left open.
    EXPECT_NE(zero.find(" iterations.|"), std::string::npos) << zero;
    // A non-numeric generator stops the iteration after its pass.
    Lines tail;
    bool in = false;
    for (const std::string &l : out) {
        // The flag is raised after this test, so the marker itself is not collected. Both the
        // Bin-accretion heading and the counted Bin lines are skipped.
        if (in && l.rfind("Bin", 0) != 0) tail.push_back(l);
        if (l == "--nan--") in = true;
    }
    ASSERT_GE(tail.size(), 4u);
    // NaN compares false with any limit, so the stop needs its own message after the first pass.
    // The 20 printed last shows that the call still returned a map of full width.
    EXPECT_EQ(Lines(tail.end() - 4, tail.end()),
              (Lines{"Iter:  1,  Diff:  nan", "voronoi: Lloyd iteration stopped after 1 passes",
                     "1 iterations.", "20"}));
}

TEST(VoronoiConsole, ProgressCountsStayTrue) {
    // Pixels of S/N 1 and a target of 4: the estimate of 6 bins is passed,
    // and the Lloyd passes are counted from 1.
    const Lines out = console("w = fits(10, 10) + 1\nx = voronoi(w, w, w, 4)\n");
    int bins = 0, passes = 0;
    std::string last;
    for (const std::string &l : out) {
        int i = 0, total = 0;
        double diff = 0;
        // A blank in the format matches any run of blanks, so the padded numbers are read too. The
        // Bin-accretion heading fails at the colon and falls through.
        if (std::sscanf(l.c_str(), "Bin: %d / %d", &i, &total) == 2) {
            EXPECT_EQ(i, ++bins) << l;
            EXPECT_LE(i, total) << l;
            // A bin of n such pixels has S/N sqrt(n), so the target of 4 takes 16 pixels and 100 /
            // 16 gives the 6. From bin 7 on the total has to grow with the count, which the check
            // i <= total demands.
            if (i <= 6) {
                EXPECT_EQ(total, 6) << l;
            }
        } else if (std::sscanf(l.c_str(), "Iter: %d, Diff: %lf", &i, &diff) == 2) {
            EXPECT_EQ(i, ++passes) << l;
        } else if (l.find(" iterations.") != std::string::npos) {
            last = l;
        }
    }
    EXPECT_GT(bins, 6);
    EXPECT_GE(passes, 1);
    EXPECT_EQ(last, std::to_string(passes) + " iterations.");
}

// ---- The tree searches against the literal scans -------------------------------------------

TEST(VoronoiTree, EquidistantNodesGoToTheLowerIndex) {
    // Three nodes on a line and on a circle around the query points.
    const std::vector<double> xn{2.0, 0.0, 1.0}, yn{1.0, 1.0, 2.0};
    VoronoiPointTree tree;
    tree.build(xn.data(), yn.data(), 3);
    EXPECT_EQ(tree.nearest(1.0, 1.0), 0); // all three at distance 1
    EXPECT_EQ(tree.nearest(0.5, 1.5), 1); // nodes 1 and 2 at the same distance
    EXPECT_EQ(tree.nearest(1.5, 1.5), 0); // nodes 0 and 2
    tree.remove(0);
    EXPECT_EQ(tree.nearest(1.0, 1.0), 1);
    tree.remove(1);
    tree.remove(2);
    // An empty tree answers -1. Removed nodes keep their index, so insert(2) brings back the same
    // point, and a NaN query still gets the one node that is left.
    EXPECT_EQ(tree.nearest(1.0, 1.0), -1);
    tree.insert(2);
    EXPECT_EQ(tree.nearest(std::nan(""), 0.0), 2);
}

// The 400 points fall on 31 x 31 integer positions, so several can share one place, and the
// queries reach 5 units beyond the grid. Integers and halves are exact in a double, so ties are
// true ties.
TEST(VoronoiTree, NearestMatchesScanOnGrids) {
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> coord(0, 30);
    std::uniform_real_distribution<double> query(-5.0, 35.0);
    std::vector<double> x, y;
    for (int i = 0; i < 400; ++i) {
        x.push_back(coord(gen));
        y.push_back(coord(gen));
    }
    VoronoiPointTree tree;
    tree.build(x.data(), y.data(), 400);
    std::vector<char> on(400, 1);
    for (int round = 0; round < 2000; ++round) {
        if (round % 5 == 0) {
            const int id = static_cast<int>(gen() % 400);
            on[static_cast<size_t>(id)] ? tree.remove(id) : tree.insert(id);
            on[static_cast<size_t>(id)] ^= 1;
        }
        // Half-integer queries make many exact ties.
        const double qx = round % 2 ? std::round(query(gen) * 2) / 2 : query(gen);
        const double qy = round % 2 ? std::round(query(gen) * 2) / 2 : query(gen);
        int want = -1;
        double best = 0;
        for (int i = 0; i < 400; ++i) {
            if (!on[static_cast<size_t>(i)]) continue;
            const double d = (x[i] - qx) * (x[i] - qx) + (y[i] - qy) * (y[i] - qy);
            // The strict comparison keeps the first of several equal distances, which is the
            // lowest-index rule the tree has to follow.
            if (want < 0 || d < best) {
                want = i;
                best = d;
            }
        }
        ASSERT_EQ(tree.nearest(qx, qy), want) << qx << " " << qy;
    }
}

// The points whose reach covers a query, while points are switched off,
// moved and given new reaches, against a scan.
TEST(VoronoiTree, ReachingMatchesScan) {
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> coord(0.0, 30.0), reachOf(0.0, 40.0);
    const int n = 300;
    // reach is compared with squared distances, so a value of 40 covers a radius of about 6.3. The
    // start value -1 stands for a point that covers nothing, not even its own place.
    std::vector<double> x(n), y(n), reach(n, -1.0);
    for (int i = 0; i < n; ++i) {
        x[static_cast<size_t>(i)] = coord(gen);
        y[static_cast<size_t>(i)] = coord(gen);
    }
    VoronoiPointTree tree;
    // The tree gets pointers to these arrays and moved() is told only an index, so coordinates are
    // changed in place and the vectors must not be resized while the tree is in use.
    tree.build(x.data(), y.data(), n);
    std::vector<char> on(n, 1);
    for (int i = 0; i < n; i += 2) {
        reach[static_cast<size_t>(i)] = i % 6 == 0 ? 0.0 : reachOf(gen);
        tree.setReach(i, reach[static_cast<size_t>(i)]);
    }
    for (int round = 0; round < 1000; ++round) {
        const int id = static_cast<int>(gen() % n);
        const size_t k = static_cast<size_t>(id);
        // Each round makes one of three changes. The index is drawn without regard to on, so
        // switched-off points are moved and given reaches too, and must show the new state once
        // they are inserted again.
        if (round % 3 == 0) {
            on[k] ? tree.remove(id) : tree.insert(id);
            on[k] ^= 1;
        } else if (round % 3 == 1) {
            x[k] += coord(gen) / 10 - 1.5;
            y[k] += coord(gen) / 10 - 1.5;
            tree.moved(id);
        } else {
            reach[k] = reachOf(gen);
            tree.setReach(id, reach[k]);
        }
        // Queries on points themselves meet the reach 0.
        const double qx = round % 2 ? x[static_cast<size_t>(gen() % n)] : coord(gen);
        const double qy = round % 2 ? y[static_cast<size_t>(gen() % n)] : coord(gen);
        std::vector<int> want, got;
        for (int i = 0; i < n; ++i) {
            const size_t j = static_cast<size_t>(i);
            const double d = (x[j] - qx) * (x[j] - qx) + (y[j] - qy) * (y[j] - qy);
            if (on[j] && reach[j] >= 0 && d <= reach[j]) want.push_back(i);
        }
        tree.reaching(qx, qy, got);
        // The tree may report in any order, while the scan collects ascending indices. Comparing
        // whole vectors also catches a point reported twice.
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, want) << round;
    }
}

// The program's classes of a map, through the operation itself.
std::vector<int> programClasses(const std::vector<double> &s, const std::vector<double> &e, int n1,
                                int n2, double targetSN) {
    // Returns the bin number of each pixel with positive noise, in storage order, or an empty
    // vector when the operation refuses. Skipping the other pixels matches the lists that the
    // literal version is given.
    Fits sig, noi, out;
    EXPECT_TRUE(sig.create(n1, n2, Fits::R8));
    EXPECT_TRUE(noi.create(n1, n2, Fits::R8));
    std::copy(s.begin(), s.end(), sig.r8data);
    std::copy(e.begin(), e.end(), noi.r8data);
    if (!voronoi(sig, noi, sig, targetSN, out, 1)) return {};
    std::vector<int> cls;
    for (txint64 i = 0; i < out.elementCount; ++i)
        if (e[static_cast<size_t>(i)] > 0) cls.push_back(static_cast<int>(out.r8data[i]));
    return cls;
}

TEST(VoronoiTree, BinsEqualLiteralScans) {
    std::mt19937 gen(11);
    std::normal_distribution<double> normal;
    // The target of 200 lies far above the peak S/N of about 40, so single pixels never suffice.
    // holes is the fraction of pixels with noise 0, up to 60 %.
    struct Case { int n1, n2; double target, holes; } const cases[] = {
        {30, 20, 10, 0.0}, {25, 25, 30, 0.2}, {40, 12, 5, 0.6}, {16, 16, 200, 0.0},
        {64, 48, 12, 0.05}};
    for (const Case &c : cases) {
        std::vector<double> s, e, x, y, ss, ee;
        for (int j = 0; j < c.n2; ++j)
            for (int i = 0; i < c.n1; ++i) {
                const double r = std::hypot(i - c.n1 / 3.0, j - c.n2 / 2.0);
                const double noise = (gen() % 1000) / 1000.0 < c.holes ? 0.0 : 1.0 + 0.1 * normal(gen);
                s.push_back(40.0 * std::exp(-r / 6.0) + normal(gen) * 0.3);
                e.push_back(noise);
                // Only usable pixels go to the literal version, in the same row-by-row order as
                // programClasses() returns them, so the two results can be compared element by
                // element.
                if (noise > 0) {
                    x.push_back(i);
                    y.push_back(j);
                    ss.push_back(s.back());
                    ee.push_back(noise);
                }
            }
        CapturedConsole quiet;
        const std::vector<int> ours = programClasses(s, e, c.n1, c.n2, c.target);
        const std::vector<int> literal = voronoiLiteral::classes(x, y, ss, ee, c.target);
        // programClasses() gives an empty vector on failure, so an empty reference could match a
        // failed run.
        ASSERT_FALSE(literal.empty());
        EXPECT_EQ(ours, literal) << c.n1 << " x " << c.n2 << " target " << c.target;
    }
}

} // namespace
