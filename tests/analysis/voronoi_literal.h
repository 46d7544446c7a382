/*
 * Bins pixels in two stages that share the per-pixel labels. Accretion grows one bin at a time
 * from a seed until the next candidate would spoil its compactness, its shape or its
 * signal-to-noise, and bins that end too weak are dissolved. The centroids of the surviving bins
 * then become generators, and Lloyd passes reassign the pixels and recompute the centroids until
 * nothing moves. Ties go to the lowest index in each search, so the scan order is part of the
 * result.
 */
#pragma once
// The Voronoi binning with literal scans: every search looks at every
// candidate in order (all pairs for the pixel size, every unbinned pixel
// per accretion step, every generator per pixel). Sums run in the same
// order as the program's, so the final classes agree exactly. The tests
// and bench/voronoi compare the program's tree searches with it.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace voronoiLiteral {

// Final 0-based classes of the pixels (x, y, s, e) already selected (e > 0),
// in pixel order; empty when no bin reaches 0.8 targetSN. passes receives
// the number of Lloyd passes.
inline std::vector<int> classes(const std::vector<double> &x, const std::vector<double> &y,
                                const std::vector<double> &s, const std::vector<double> &e,
                                double targetSN, int *passes = nullptr) {
    const size_t n = x.size();
    const double inf = std::numeric_limits<double>::infinity();
    double smallest = 1e30;
    for (size_t p = 0; p < n; ++p)
        for (size_t q = p + 1; q < n; ++q) {
            const double dx = x[q] - x[p], dy = y[q] - y[p];
            smallest = std::fmin(smallest, dx * dx + dy * dy);
        }
    const double pixelsize = std::sqrt(smallest);
    std::vector<double> sn(n);
    size_t current = 0;
    for (size_t p = 0; p < n; ++p) {
        sn[p] = s[p] / e[p];
        if (sn[p] > sn[current]) current = p;
    }
    std::vector<int> cls(n, 0);
    std::vector<char> good(n, 0);
    // Returns n when no pixel is free, so callers check left first. The best == n test takes the
    // first free pixel even if its distance is NaN; without it, a NaN centre would give n while
    // pixels remain.
    auto nearestFree = [&](double cx, double cy) {
        size_t best = n;
        double bestD = inf;
        for (size_t p = 0; p < n; ++p) {
            if (cls[p]) continue;
            const double dx = x[p] - cx, dy = y[p] - cy, d = dx * dx + dy * dy;
            if (best == n || d < bestD) {
                best = p;
                bestD = d;
            }
        }
        return best;
    };
    double allSx = 0, allSy = 0, allS = 0;
    size_t left = n;
    double snCur = sn[current];
    // Each round bins at least its seed, so n rounds are enough.
    for (int ind = 1; ind <= static_cast<int>(n); ++ind) {
        std::vector<size_t> bin;
        // sx and sy are plain position sums for the roundness test; ssx and ssy are weighted by
        // signal and give the bin's centre.
        double sx = 0, sy = 0, ss = 0, se2 = 0, ssx = 0, ssy = 0;
        auto take = [&](size_t p) {
            cls[p] = ind;
            --left;
            bin.push_back(p);
            sx += x[p];
            sy += y[p];
            ss += s[p];
            se2 += e[p] * e[p];
            ssx += s[p] * x[p];
            ssy += s[p] * y[p];
            allSx += s[p] * x[p];
            allSy += s[p] * y[p];
            allS += s[p];
        };
        take(current);
        double cx = x[current], cy = y[current];
        // The loop below marks a bin good only when it refuses a candidate, so a bin seeded on the
        // last free pixel is judged here.
        if (left == 0 && snCur > 0.8 * targetSN) good[current] = 1;
        while (left > 0) {
            const size_t c = nearestFree(cx, cy);
            const double m = static_cast<double>(bin.size() + 1);
            const double mx = (sx + x[c]) / m, my = (sy + y[c]) / m;
            double mind = inf, maxd = (x[c] - mx) * (x[c] - mx) + (y[c] - my) * (y[c] - my);
            for (size_t q : bin) {
                mind = std::fmin(mind, (x[q] - x[c]) * (x[q] - x[c]) + (y[q] - y[c]) * (y[q] - y[c]));
                maxd = std::fmax(maxd, (x[q] - mx) * (x[q] - mx) + (y[q] - my) * (y[q] - my));
            }
            // Largest distance from the mean position over the radius of a circle with the area of
            // m pixels, less 1. On a unit grid a row of three gives 1 / 0.977 - 1 = 0.02 and
            // passes; a row of four gives 1.5 / 1.128 - 1 = 0.33 and is refused.
            const double rnd = std::sqrt(maxd) / (std::sqrt(m / 3.141592653589793) * pixelsize) - 1.0;
            const double snNew = (ss + s[c]) / std::sqrt(se2 + e[c] * e[c]);
            // On a square grid the 1.2 limit admits edge neighbours (1.0) but not diagonal ones
            // (1.41). With a target of 10 and a current value of 9, a new 10.5 is accepted and
            // 11.5 refused.
            if (std::sqrt(mind) > 1.2 * pixelsize || rnd > 0.3 ||
                std::fabs(snNew - targetSN) > std::fabs(snCur - targetSN)) {
                if (snCur > 0.8 * targetSN)
                    for (size_t q : bin) good[q] = 1;
                break;
            }
            take(c);
            snCur = snNew;
            cx = ssx / ss;
            cy = ssy / ss;
        }
        if (left == 0) break;
        // The next seed is the free pixel nearest the centroid of everything binned so far, weak
        // bins included.
        current = nearestFree(allSx / allS, allSy / allS);
        snCur = sn[current];
    }
    int largest = 0;
    for (size_t p = 0; p < n; ++p) {
        if (!good[p]) cls[p] = 0;
        largest = cls[p] > largest ? cls[p] : largest;
    }
    if (largest == 0) return {};

    // Closes the gaps left by dissolved bins: surviving classes 1, 3 and 4 become nodes 0, 1 and
    // 2.
    std::vector<int> nodeOf(static_cast<size_t>(largest) + 1, -1);
    for (int c : cls)
        if (c > 0) nodeOf[static_cast<size_t>(c)] = 0;
    int g = 0;
    for (size_t c = 1; c < nodeOf.size(); ++c)
        if (nodeOf[c] == 0) nodeOf[c] = g++;
    std::vector<int> node(n);
    for (size_t p = 0; p < n; ++p) node[p] = cls[p] > 0 ? nodeOf[static_cast<size_t>(cls[p])] : -1;
    std::vector<double> xn(static_cast<size_t>(g)), yn(static_cast<size_t>(g));
    std::vector<int> owned;
    auto centroid = [&](const std::vector<double> &w, bool all) {
        std::vector<double> a(static_cast<size_t>(g), 0.0), b(a), c(a);
        owned.assign(static_cast<size_t>(g), 0);
        for (size_t p = 0; p < n; ++p) {
            if (node[p] < 0 || (!all && cls[p] == 0)) continue;
            const size_t k = static_cast<size_t>(node[p]);
            a[k] += w[p] * x[p];
            b[k] += w[p] * y[p];
            c[k] += w[p];
            ++owned[k];
        }
        // A generator that owns no pixel keeps its old position, which avoids 0 / 0.
        for (size_t k = 0; k < static_cast<size_t>(g); ++k)
            if (owned[k]) {
                xn[k] = a[k] / c[k];
                yn[k] = b[k] / c[k];
            }
    };
    auto nearestNode = [&](double px, double py, const std::vector<double> &nx,
                           const std::vector<double> &ny) {
        int best = 0;
        double bestD = inf;
        for (size_t k = 0; k < nx.size(); ++k) {
            const double d = (px - nx[k]) * (px - nx[k]) + (py - ny[k]) * (py - ny[k]);
            if (d < bestD) {
                best = static_cast<int>(k);
                bestD = d;
            }
        }
        return best;
    };
    // The order matters: binned pixels alone place the generators, the leftover pixels join the
    // nearest one, and only then do all pixels count.
    centroid(s, false);
    for (size_t p = 0; p < n; ++p)
        if (cls[p] == 0) node[p] = nearestNode(x[p], y[p], xn, yn);
    centroid(s, true);

    std::vector<double> dens2(n);
    for (size_t p = 0; p < n; ++p) dens2[p] = (s[p] / e[p]) * (s[p] / e[p]);
    int pass = 0;
    for (;;) {
        const std::vector<double> ox = xn, oy = yn;
        for (size_t p = 0; p < n; ++p) node[p] = nearestNode(x[p], y[p], xn, yn);
        centroid(dens2, true);
        double diff = 0;
        for (size_t k = 0; k < xn.size(); ++k)
            diff += (xn[k] - ox[k]) * (xn[k] - ox[k]) + (yn[k] - oy[k]) * (yn[k] - oy[k]);
        ++pass;
        // Stops at an exact fixed point, with a cap of 1000 passes.
        if (diff == 0.0 || !std::isfinite(diff) || pass >= 1000) break;
    }
    if (passes) *passes = pass;
    // owned still holds the counts of the last pass; generators left empty are dropped and later
    // ones move down.
    std::vector<double> kx, ky;
    for (size_t k = 0; k < xn.size(); ++k)
        if (owned[k]) {
            kx.push_back(xn[k]);
            ky.push_back(yn[k]);
        }
    for (size_t p = 0; p < n; ++p) node[p] = nearestNode(x[p], y[p], kx, ky);
    return node;
}

} // namespace voronoiLiteral
