// Voronoi adaptive binning. The searches of the method (smallest pair
// distance, nearest unbinned pixel, nearest bin generator) go through a
// 2-d tree whose ties fall to the lowest id, so the bins are exactly those
// of scanning every candidate in pixel order. Sums run in the order the
// pixels joined a bin (accretion) or in pixel order (generators, values).
#include "voronoi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "Fits.h"
#include "txOutput.h"

// ---- The point tree -------------------------------------------------------------------

void VoronoiPointTree::build(const double *x, const double *y, int n, const std::vector<int> *ids) {
    x_ = x;
    y_ = y;
    // A tree rebuilt over as many ids clears only the entries it had.
    if (position_.size() == static_cast<size_t>(n)) {
        for (int id : order_) position_[static_cast<size_t>(id)] = -1;
    } else {
        position_.assign(static_cast<size_t>(n), -1);
    }
    order_.clear();
    if (ids) {
        order_ = *ids;
    } else {
        order_.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) order_[static_cast<size_t>(i)] = i;
    }
    const size_t m = order_.size();
    parent_.assign(m, -1);
    count_.assign(m, 0);
    on_.assign(m, 1);
    box_.assign(m, Box{0, 0, 0, 0});
    left_.assign(m, -1);
    right_.assign(m, -1);
    reach_.clear();
    reachMax_.clear();
    rootPosition_ = buildRange(0, static_cast<int>(m), 0, -1);
    for (size_t p = 0; p < m; ++p) position_[static_cast<size_t>(order_[p])] = static_cast<int>(p);
}

int VoronoiPointTree::buildRange(int lo, int hi, int depth, int parent) {
    if (lo >= hi) return -1;
    const int mid = lo + (hi - lo) / 2;
    const double *key = depth % 2 == 0 ? x_ : y_;
    std::nth_element(order_.begin() + lo, order_.begin() + mid, order_.begin() + hi,
                     [key](int a, int b) { return key[a] < key[b] || (key[a] == key[b] && a < b); });
    parent_[static_cast<size_t>(mid)] = parent;
    left_[static_cast<size_t>(mid)] = buildRange(lo, mid, depth + 1, mid);
    right_[static_cast<size_t>(mid)] = buildRange(mid + 1, hi, depth + 1, mid);
    count_[static_cast<size_t>(mid)] = hi - lo;
    refit(mid);
    return mid;
}

// The box of a node from its own point (when on) and its children's boxes
// (when they hold any point that is on).
void VoronoiPointTree::refit(int position) {
    const size_t p = static_cast<size_t>(position);
    bool any = false;
    Box b{0, 0, 0, 0};
    auto add = [&](const Box &c) {
        if (!any) {
            b = c;
            any = true;
            return;
        }
        b.x0 = std::min(b.x0, c.x0);
        b.x1 = std::max(b.x1, c.x1);
        b.y0 = std::min(b.y0, c.y0);
        b.y1 = std::max(b.y1, c.y1);
    };
    if (on_[p]) {
        const int id = order_[p];
        add(Box{x_[id], x_[id], y_[id], y_[id]});
    }
    for (int child : {left_[p], right_[p]})
        if (child >= 0 && count_[static_cast<size_t>(child)] > 0) add(box_[static_cast<size_t>(child)]);
    box_[p] = b;
    if (reach_.empty()) return;
    double r = on_[p] ? reach_[p] : -1.0;
    for (int child : {left_[p], right_[p]})
        if (child >= 0 && count_[static_cast<size_t>(child)] > 0)
            r = std::max(r, reachMax_[static_cast<size_t>(child)]);
    reachMax_[p] = r;
}

void VoronoiPointTree::setReach(int id, double squaredReach) {
    const int position = position_[static_cast<size_t>(id)];
    if (position < 0) return;
    if (reach_.empty()) {
        reach_.assign(order_.size(), -1.0);
        reachMax_.assign(order_.size(), -1.0);
    }
    reach_[static_cast<size_t>(position)] = squaredReach;
    for (int p = position; p >= 0; p = parent_[static_cast<size_t>(p)]) refit(p);
}

void VoronoiPointTree::reaching(double qx, double qy, std::vector<int> &out) const {
    if (!reach_.empty()) collectReaching(rootPosition_, qx, qy, out);
}

void VoronoiPointTree::collectReaching(int position, double qx, double qy, std::vector<int> &out) const {
    if (position < 0) return;
    const size_t m = static_cast<size_t>(position);
    if (count_[m] == 0) return;
    const Box &b = box_[m];
    const double bx = qx < b.x0 ? b.x0 - qx : (qx > b.x1 ? qx - b.x1 : 0.0);
    const double by = qy < b.y0 ? b.y0 - qy : (qy > b.y1 ? qy - b.y1 : 0.0);
    if (bx * bx + by * by > reachMax_[m]) return;
    if (on_[m]) {
        const int id = order_[m];
        const double dx = x_[id] - qx, dy = y_[id] - qy;
        if (dx * dx + dy * dy <= reach_[m]) out.push_back(id);
    }
    collectReaching(left_[m], qx, qy, out);
    collectReaching(right_[m], qx, qy, out);
}

// Switching a point changes the counts and the boxes of the nodes above it.
void VoronoiPointTree::adjust(int position, int delta) {
    for (int p = position; p >= 0; p = parent_[static_cast<size_t>(p)]) {
        count_[static_cast<size_t>(p)] += delta;
        refit(p);
    }
}

void VoronoiPointTree::remove(int id) {
    const int p = position_[static_cast<size_t>(id)];
    if (p < 0 || !on_[static_cast<size_t>(p)]) return;
    on_[static_cast<size_t>(p)] = 0;
    adjust(p, -1);
}

void VoronoiPointTree::insert(int id) {
    const int p = position_[static_cast<size_t>(id)];
    if (p < 0 || on_[static_cast<size_t>(p)]) return;
    on_[static_cast<size_t>(p)] = 1;
    adjust(p, 1);
}

void VoronoiPointTree::moved(int id) {
    for (int p = position_[static_cast<size_t>(id)]; p >= 0; p = parent_[static_cast<size_t>(p)])
        refit(p);
}

void VoronoiPointTree::search(int lo, int hi, int depth, double qx, double qy, double &best,
                              int &bestId) const {
    if (lo >= hi) return;
    const int mid = lo + (hi - lo) / 2;
    const size_t m = static_cast<size_t>(mid);
    if (count_[m] == 0) return;
    // A lower bound of the squared distance of every point that is on in
    // the subtree; equal distances are still looked at, for the lower ids.
    const Box &b = box_[m];
    const double bx = qx < b.x0 ? b.x0 - qx : (qx > b.x1 ? qx - b.x1 : 0.0);
    const double by = qy < b.y0 ? b.y0 - qy : (qy > b.y1 ? qy - b.y1 : 0.0);
    if (bx * bx + by * by > best) return;
    const int id = order_[m];
    if (on_[m]) {
        const double dx = x_[id] - qx, dy = y_[id] - qy;
        const double d = dx * dx + dy * dy;
        if (d < best || (d == best && id < bestId)) {
            best = d;
            bestId = id;
        }
    }
    const double split = depth % 2 == 0 ? x_[id] : y_[id];
    const double q = depth % 2 == 0 ? qx : qy;
    if (q < split) {
        search(lo, mid, depth + 1, qx, qy, best, bestId);
        search(mid + 1, hi, depth + 1, qx, qy, best, bestId);
    } else {
        search(mid + 1, hi, depth + 1, qx, qy, best, bestId);
        search(lo, mid, depth + 1, qx, qy, best, bestId);
    }
}

int VoronoiPointTree::nearestBelow(double qx, double qy, double bound, int boundId) const {
    if (rootPosition_ < 0 || count_[static_cast<size_t>(rootPosition_)] == 0) return boundId;
    double best = bound;
    int bestId = boundId;
    search(0, static_cast<int>(order_.size()), 0, qx, qy, best, bestId);
    return bestId;
}

int VoronoiPointTree::nearest(double qx, double qy) const {
    if (rootPosition_ < 0 || count_[static_cast<size_t>(rootPosition_)] == 0) return -1;
    double best = std::numeric_limits<double>::infinity();
    int bestId = -1;
    search(0, static_cast<int>(order_.size()), 0, qx, qy, best, bestId);
    if (bestId >= 0) return bestId;
    // A non-numeric query is at no distance from anything: a scan in id
    // order then keeps its first candidate.
    for (size_t p = 0; p < order_.size(); ++p)
        if (on_[p] && (bestId < 0 || order_[p] < bestId)) bestId = order_[p];
    return bestId;
}

// ---- The binning --------------------------------------------------------------------------

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int lloydPassLimit = 1000;

struct Selection {
    std::vector<double> x, y, s, e;
    std::vector<txint64> flat;
    int n() const { return static_cast<int>(x.size()); }
};

void select(const Fits &signal, const Fits &noise, Selection &sel) {
    const txint64 n1 = std::max<txint64>(1, signal.axisLength(1));
    signal.withValueReader([&](auto readSignal) {
        for (txint64 i = 0; i < signal.elementCount; ++i) {
            const double e = noise.valueAt(i);
            if (!(e > 0.0)) continue;
            sel.x.push_back(static_cast<double>(static_cast<int32_t>(i % n1)));
            sel.y.push_back(static_cast<double>(static_cast<int32_t>(i / n1)));
            sel.s.push_back(readSignal(i));
            sel.e.push_back(e);
            sel.flat.push_back(i);
        }
    });
}

double smallestDistance(const Selection &sel, VoronoiPointTree &tree) {
    double smallest = 1e30;
    const int n = sel.n();
    if (n < 2) return std::sqrt(smallest);
    for (int p = 0; p < n; ++p) {
        tree.remove(p);
        const int q = tree.nearest(sel.x[static_cast<size_t>(p)], sel.y[static_cast<size_t>(p)]);
        tree.insert(p);
        const double dx = sel.x[static_cast<size_t>(q)] - sel.x[static_cast<size_t>(p)];
        const double dy = sel.y[static_cast<size_t>(q)] - sel.y[static_cast<size_t>(p)];
        smallest = std::min(smallest, dx * dx + dy * dy);
    }
    return std::sqrt(smallest);
}

// Bin accretion; cls receives the 1-based bin numbers with the pixels of
// bins that missed 0.8 targetSN at 0.
void accrete(const Selection &sel, double targetSN, std::vector<int> &cls) {
    const int n = sel.n();
    const std::vector<double> &x = sel.x, &y = sel.y, &s = sel.s, &e = sel.e;
    auto at = [](int p) { return static_cast<size_t>(p); };

    VoronoiPointTree unbinned;
    unbinned.build(x.data(), y.data(), n);
    const double pixelsize = smallestDistance(sel, unbinned);

    std::vector<double> sn(static_cast<size_t>(n));
    int below = 0;
    double sumSquares = 0.0;
    int first = 0;
    for (int p = 0; p < n; ++p) {
        sn[at(p)] = s[at(p)] / e[at(p)];
        if (sn[at(p)] < targetSN) ++below;
        sumSquares += sn[at(p)] * sn[at(p)];
        if (sn[at(p)] > sn[at(first)]) first = p;
    }
    const double rest = sumSquares / (targetSN * targetSN) + 0.5;
    const double estimateValue = (n - below) + (rest < 1e9 ? std::floor(rest) : 1e9);
    const int estimate =
        estimateValue < static_cast<double>(INT_MAX) ? static_cast<int>(estimateValue) : INT_MAX;

    cls.assign(static_cast<size_t>(n), 0);
    std::vector<char> good(static_cast<size_t>(n), 0);
    std::vector<int> bin;
    double allSx = 0.0, allSy = 0.0, allS = 0.0; // over every binned pixel
    int left = n;
    int current = first;
    double snCurrent = sn[at(current)];
    for (int ind = 1; ind <= n; ++ind) {
        // The estimate is the total while it holds; past it, the most bins
        // there can still be: this one and one for every other unbinned
        // pixel.
        tx_output("Bin: %i / %i\n", ind, ind <= estimate ? estimate : ind - 1 + left);
        bin.clear();
        double sumX = 0.0, sumY = 0.0, sumS = 0.0, sumE2 = 0.0, sumSx = 0.0, sumSy = 0.0;
        auto take = [&](int p) {
            cls[at(p)] = ind;
            unbinned.remove(p);
            --left;
            bin.push_back(p);
            sumX += x[at(p)];
            sumY += y[at(p)];
            sumS += s[at(p)];
            sumE2 += e[at(p)] * e[at(p)];
            sumSx += s[at(p)] * x[at(p)];
            sumSy += s[at(p)] * y[at(p)];
            allSx += s[at(p)] * x[at(p)];
            allSy += s[at(p)] * y[at(p)];
            allS += s[at(p)];
        };
        take(current);
        double cx = x[at(current)], cy = y[at(current)];
        // A bin that starts on the last unbinned pixel has nothing to test
        // and is judged as it stands; a bin that took the last pixel while
        // growing is not flagged.
        if (left == 0 && snCurrent > 0.8 * targetSN) good[at(current)] = 1;
        while (left > 0) {
            const int candidate = unbinned.nearest(cx, cy);
            const double px = x[at(candidate)], py = y[at(candidate)];
            const double m = static_cast<double>(bin.size() + 1);
            const double meanX = (sumX + px) / m, meanY = (sumY + py) / m;
            double closest = std::numeric_limits<double>::infinity();
            double dx = px - meanX, dy = py - meanY;
            double farthest = dx * dx + dy * dy;
            for (int q : bin) {
                dx = x[at(q)] - px;
                dy = y[at(q)] - py;
                closest = std::min(closest, dx * dx + dy * dy);
                dx = x[at(q)] - meanX;
                dy = y[at(q)] - meanY;
                farthest = std::max(farthest, dx * dx + dy * dy);
            }
            const double mindist = std::sqrt(closest);
            const double roundness = std::sqrt(farthest) / (std::sqrt(m / kPi) * pixelsize) - 1.0;
            const double snNew =
                (sumS + s[at(candidate)]) / std::sqrt(sumE2 + e[at(candidate)] * e[at(candidate)]);
            if (mindist > 1.2 * pixelsize || roundness > 0.3 ||
                std::fabs(snNew - targetSN) > std::fabs(snCurrent - targetSN)) {
                if (snCurrent > 0.8 * targetSN)
                    for (int q : bin) good[at(q)] = 1;
                break;
            }
            take(candidate);
            snCurrent = snNew;
            cx = sumSx / sumS;
            cy = sumSy / sumS;
        }
        if (left == 0) break;
        current = unbinned.nearest(allSx / allS, allSy / allS);
        snCurrent = sn[at(current)];
    }
    for (int p = 0; p < n; ++p)
        if (!good[at(p)]) cls[at(p)] = 0;
}

// Nearest generator of every pixel (0-based, lowest index on ties; a
// generator at a non-numeric position is never nearest).
void nearestNodes(const Selection &sel, const std::vector<double> &xn,
                  const std::vector<double> &yn, std::vector<int> &out) {
    std::vector<int> finite;
    for (size_t k = 0; k < xn.size(); ++k)
        if (std::isfinite(xn[k]) && std::isfinite(yn[k])) finite.push_back(static_cast<int>(k));
    VoronoiPointTree tree;
    tree.build(xn.data(), yn.data(), static_cast<int>(xn.size()), &finite);
    out.resize(sel.x.size());
    for (size_t p = 0; p < sel.x.size(); ++p) {
        const int k = tree.nearest(sel.x[p], sel.y[p]);
        out[p] = k < 0 ? 0 : k;
    }
}

// Weighted centroids of the classes 0 .. count - 1 in pixel order; owned
// receives the pixel count of each.
void centroids(const Selection &sel, const std::vector<int> &cls, const std::vector<double> &w,
               int count, std::vector<double> &xn, std::vector<double> &yn,
               std::vector<int> &owned) {
    std::vector<double> sx(static_cast<size_t>(count), 0.0), sy(sx), sw(sx);
    owned.assign(static_cast<size_t>(count), 0);
    for (size_t p = 0; p < cls.size(); ++p) {
        const size_t k = static_cast<size_t>(cls[p]);
        sx[k] += w[p] * sel.x[p];
        sy[k] += w[p] * sel.y[p];
        sw[k] += w[p];
        ++owned[k];
    }
    xn.resize(static_cast<size_t>(count));
    yn.resize(static_cast<size_t>(count));
    for (size_t k = 0; k < static_cast<size_t>(count); ++k) {
        if (!owned[k]) continue;
        xn[k] = sx[k] / sw[k];
        yn[k] = sy[k] / sw[k];
    }
}

// Reassignment and the Lloyd iteration; cls comes in with the good bin
// numbers (0 for the rest) and leaves with the final 0-based classes.
void relax(const Selection &sel, std::vector<int> &cls) {
    const int n = sel.n();
    tx_output("Reassign bad bins...\n");
    int largest = 0;
    for (int c : cls) largest = std::max(largest, c);
    std::vector<int> nodeOfClass(static_cast<size_t>(largest) + 1, -1);
    for (int c : cls)
        if (c > 0) nodeOfClass[static_cast<size_t>(c)] = 0;
    int goodCount = 0;
    for (size_t c = 1; c < nodeOfClass.size(); ++c)
        if (nodeOfClass[c] == 0) nodeOfClass[c] = goodCount++;

    // Classes as node indices; the unassigned pixels are handed out by the
    // s-weighted centroids of the good bins.
    std::vector<int> node(static_cast<size_t>(n));
    std::vector<int> goodPixels, badPixels;
    for (int p = 0; p < n; ++p) {
        const int c = cls[static_cast<size_t>(p)];
        node[static_cast<size_t>(p)] = c > 0 ? nodeOfClass[static_cast<size_t>(c)] : -1;
        (c > 0 ? goodPixels : badPixels).push_back(p);
    }
    std::vector<double> xn, yn;
    std::vector<int> owned;
    {
        Selection good;
        std::vector<int> goodNodes;
        std::vector<double> w;
        for (int p : goodPixels) {
            good.x.push_back(sel.x[static_cast<size_t>(p)]);
            good.y.push_back(sel.y[static_cast<size_t>(p)]);
            goodNodes.push_back(node[static_cast<size_t>(p)]);
            w.push_back(sel.s[static_cast<size_t>(p)]);
        }
        centroids(good, goodNodes, w, goodCount, xn, yn, owned);
    }
    {
        Selection bad;
        for (int p : badPixels) {
            bad.x.push_back(sel.x[static_cast<size_t>(p)]);
            bad.y.push_back(sel.y[static_cast<size_t>(p)]);
        }
        std::vector<int> nearest;
        nearestNodes(bad, xn, yn, nearest);
        for (size_t i = 0; i < badPixels.size(); ++i)
            node[static_cast<size_t>(badPixels[i])] = nearest[i];
    }
    centroids(sel, node, sel.s, goodCount, xn, yn, owned);
    tx_output("%i good bins.\n", goodCount);

    tx_output("Modified Lloyd algorithm...\n");
    std::vector<double> dens2(static_cast<size_t>(n));
    for (size_t p = 0; p < dens2.size(); ++p) {
        const double r = sel.s[p] / sel.e[p];
        dens2[p] = r * r;
    }
    const size_t g = static_cast<size_t>(goodCount);
    // The generators stay in one tree whose boxes follow them.
    VoronoiPointTree all;
    all.build(xn.data(), yn.data(), goodCount);
    // The nearest generator in `tree` of pixel p, bounded by its own
    // generator a where a is now.
    auto nearestFrom = [&](const VoronoiPointTree &tree, int p, int a) {
        const size_t pp = static_cast<size_t>(p);
        const double px = sel.x[pp], py = sel.y[pp];
        if (a >= 0 && all.contains(a)) {
            const double ax = xn[static_cast<size_t>(a)] - px, ay = yn[static_cast<size_t>(a)] - py;
            return tree.nearestBelow(px, py, ax * ax + ay * ay, a);
        }
        const int k = tree.nearest(px, py);
        return k < 0 ? 0 : k;
    };
    for (int p = 0; p < n; ++p) node[static_cast<size_t>(p)] = nearestFrom(all, p, node[static_cast<size_t>(p)]);

    // The pixels of every generator, in pixel order: a generator's weighted
    // centroid summed over them is bit for bit the sum of a loop over all
    // pixels, so a pass only recomputes the generators whose pixels changed,
    // and only the generators that moved can take pixels from the others.
    std::vector<std::vector<int>> members(g), joiners(g);
    for (int p = 0; p < n; ++p) members[static_cast<size_t>(node[static_cast<size_t>(p)])].push_back(p);
    // The reach of a generator over its pixels, squared, from where it is;
    // the tree keeps four times it (with room for rounding), the squared
    // distance within which a moved generator can take one of its pixels.
    auto updateReach = [&](size_t a) {
        double r = 0.0;
        for (int p : members[a]) {
            const double dx = xn[a] - sel.x[static_cast<size_t>(p)], dy = yn[a] - sel.y[static_cast<size_t>(p)];
            r = std::max(r, dx * dx + dy * dy);
        }
        all.setReach(static_cast<int>(a), 4.0 * r * (1.0 + 1e-9) + 1e-9);
    };
    for (size_t a = 0; a < g; ++a) updateReach(a);
    int nonFinite = 0;
    for (size_t k = 0; k < g; ++k) nonFinite += !(std::isfinite(xn[k]) && std::isfinite(yn[k]));

    std::vector<int> changed(g), movedIds;
    for (size_t k = 0; k < g; ++k) changed[k] = static_cast<int>(k);
    std::vector<char> moved(g, 0), mark(g, 0), check(g, 0);
    VoronoiPointTree movedTree;
    std::vector<int> near, checked;
    std::vector<std::pair<int, int>> reassigned; // (pixel, generator)
    std::vector<double> oldX, oldY;
    int iter = 0; // passes done
    for (;;) {
        if (iter > 0) {
            // A pixel whose generator did not move can only change to one
            // that did: the others are where they were when it was assigned.
            // A generator a that did not move keeps its pixels unless a moved
            // one comes within twice a's reach (a pixel p can only change to
            // m when |p - m| <= |p - a| <= reach(a)).
            std::vector<int> movedIn;
            for (int k : movedIds)
                if (all.contains(k)) movedIn.push_back(k);
            movedTree.build(xn.data(), yn.data(), goodCount, &movedIn);
            reassigned.clear();
            for (int k : movedIds)
                for (int p : members[static_cast<size_t>(k)]) {
                    const int to = nearestFrom(all, p, k);
                    if (to != k) reassigned.emplace_back(p, to);
                }
            // The generators that did not move but have a moved one within
            // twice their reach.
            near.clear();
            for (int m : movedIn) all.reaching(xn[static_cast<size_t>(m)], yn[static_cast<size_t>(m)], near);
            checked.clear();
            for (int a : near)
                if (!moved[static_cast<size_t>(a)] && !check[static_cast<size_t>(a)]) {
                    check[static_cast<size_t>(a)] = 1;
                    checked.push_back(a);
                }
            for (int checkedId : checked) {
                const size_t a = static_cast<size_t>(checkedId);
                check[a] = 0;
                for (int p : members[a]) {
                    const size_t pp = static_cast<size_t>(p);
                    const double ax = xn[a] - sel.x[pp], ay = yn[a] - sel.y[pp];
                    const int to = movedTree.nearestBelow(sel.x[pp], sel.y[pp], ax * ax + ay * ay, checkedId);
                    if (to != checkedId) reassigned.emplace_back(p, to);
                }
            }
            // The generators that lost or gained pixels, in index order.
            changed.clear();
            for (const auto &r : reassigned) {
                const size_t from = static_cast<size_t>(node[static_cast<size_t>(r.first)]);
                const size_t to = static_cast<size_t>(r.second);
                node[static_cast<size_t>(r.first)] = r.second;
                joiners[to].push_back(r.first);
                for (size_t k : {from, to})
                    if (!mark[k]) {
                        mark[k] = 1;
                        changed.push_back(static_cast<int>(k));
                    }
            }
            std::sort(changed.begin(), changed.end());
            for (int k : changed) {
                const size_t kk = static_cast<size_t>(k);
                mark[kk] = 0;
                std::vector<int> &list = members[kk];
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [&](int p) { return node[static_cast<size_t>(p)] != k; }),
                           list.end());
                const size_t kept = list.size();
                std::sort(joiners[kk].begin(), joiners[kk].end());
                list.insert(list.end(), joiners[kk].begin(), joiners[kk].end());
                std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
                joiners[kk].clear();
                updateReach(kk);
            }
            // The generators that moved have their reach from where they are now.
            for (int k : movedIds) updateReach(static_cast<size_t>(k));
        }

        // The new positions of the generators whose pixels changed; those
        // without pixels stay put.
        for (int k : movedIds) moved[static_cast<size_t>(k)] = 0;
        movedIds.clear();
        oldX.clear();
        oldY.clear();
        double diff = 0.0;
        for (int k : changed) {
            const size_t kk = static_cast<size_t>(k);
            oldX.push_back(xn[kk]);
            oldY.push_back(yn[kk]);
            if (members[kk].empty()) continue;
            double sx = 0.0, sy = 0.0, sw = 0.0;
            for (int p : members[kk]) {
                const size_t pp = static_cast<size_t>(p);
                sx += dens2[pp] * sel.x[pp];
                sy += dens2[pp] * sel.y[pp];
                sw += dens2[pp];
            }
            const double nx = sx / sw, ny = sy / sw;
            const double dx = nx - xn[kk], dy = ny - yn[kk];
            diff += dx * dx + dy * dy;
            if (nx == xn[kk] && ny == yn[kk]) continue;
            nonFinite -= !(std::isfinite(xn[kk]) && std::isfinite(yn[kk]));
            xn[kk] = nx;
            yn[kk] = ny;
            moved[kk] = 1;
            movedIds.push_back(k);
            if (std::isfinite(nx) && std::isfinite(ny)) {
                all.insert(k);
                all.moved(k);
            } else {
                ++nonFinite;
                all.remove(k);
            }
        }
        if (nonFinite > 0) {
            // A generator at a non-numeric position: the displacement summed
            // over all of them, as it stands.
            std::vector<double> fromX(xn), fromY(yn);
            for (size_t i = 0; i < changed.size(); ++i) {
                fromX[static_cast<size_t>(changed[i])] = oldX[i];
                fromY[static_cast<size_t>(changed[i])] = oldY[i];
            }
            diff = 0.0;
            for (size_t k = 0; k < g; ++k) {
                const double dx = xn[k] - fromX[k], dy = yn[k] - fromY[k];
                diff += dx * dx + dy * dy;
            }
        }
        ++iter;
        tx_output("Iter:  %i,  Diff:  %f\n", iter, diff);
        if (diff == 0.0) break;
        if (!std::isfinite(diff) || iter >= lloydPassLimit) {
            tx_output("voronoi: Lloyd iteration stopped after %i passes\n", iter);
            break;
        }
    }
    owned.assign(g, 0);
    for (size_t k = 0; k < g; ++k) owned[k] = static_cast<int>(members[k].size());
    std::vector<double> keptX, keptY;
    for (size_t k = 0; k < xn.size(); ++k) {
        if (!owned[k]) continue;
        keptX.push_back(xn[k]);
        keptY.push_back(yn[k]);
    }
    tx_output("%i iterations.\n", iter);
    nearestNodes(sel, keptX, keptY, cls);
}

// One binned plane: value(class) at every selected pixel of a zero-filled
// R8 array; T(i) reads the plane's value at flat index i.
template <typename Read>
void fillPlane(Fits &plane, const Selection &sel, const std::vector<int> &cls, int bins, bool map,
               Read T) {
    std::vector<double> value(static_cast<size_t>(bins), 0.0);
    if (map) {
        for (int m = 0; m < bins; ++m) value[static_cast<size_t>(m)] = m;
    } else {
        std::vector<double> sum(static_cast<size_t>(bins), 0.0);
        std::vector<int> count(static_cast<size_t>(bins), 0);
        for (size_t p = 0; p < cls.size(); ++p) {
            sum[static_cast<size_t>(cls[p])] += T(sel.flat[p]);
            ++count[static_cast<size_t>(cls[p])];
        }
        for (size_t m = 0; m < value.size(); ++m) value[m] = sum[m] / count[m];
    }
    std::fill(plane.r8data, plane.r8data + plane.elementCount, 0.0);
    for (size_t p = 0; p < cls.size(); ++p)
        plane.r8data[sel.flat[p]] = value[static_cast<size_t>(cls[p])];
}

} // namespace

bool voronoi(const Fits &signal, const Fits &noise, const Fits &target, double targetSN,
             Fits &result, int map) {
    if (!(targetSN > 0.0) || !std::isfinite(targetSN)) {
        tx_output("voronoi: target S/N must be positive\n");
        return false;
    }
    Selection sel;
    select(signal, noise, sel);
    if (sel.n() == 0) {
        tx_output("voronoi: no pixel with positive noise\n");
        return false;
    }

    tx_output("Bin-accretion...\n");
    std::vector<int> cls;
    accrete(sel, targetSN, cls);
    int largest = 0;
    for (int c : cls) largest = std::max(largest, c);
    tx_output("%i initial bins.\n", largest);
    if (largest == 0) {
        tx_output("voronoi: no bin reaches 0.8 times the target S/N\n");
        return false;
    }
    relax(sel, cls);

    int bins = 0;
    for (int c : cls) bins = std::max(bins, c + 1);
    Fits plane;
    if (!plane.copy(signal) || !plane.setType(Fits::R8)) return false;

    const bool cube = target.axisLength(3) > 1;
    if (!cube) {
        fillPlane(plane, sel, cls, bins, map != 0,
                  [&target](txint64 i) { return target.valueAt(i); });
        return result.copy(plane);
    }
    if (!result.copy(target)) return false;
    const txint64 planeSize = target.axisLength(1) * target.axisLength(2);
    for (txint64 z = 0; z < target.axisLength(3); ++z) {
        const txint64 offset = z * planeSize;
        fillPlane(plane, sel, cls, bins, map != 0, [&](txint64 i) {
            return i < planeSize ? target.valueAt(offset + i) : 0.0;
        });
        if (!result.setRange(plane, 1, static_cast<int>(target.axisLength(1)), 1,
                             static_cast<int>(target.axisLength(2)), static_cast<int>(z + 1),
                             static_cast<int>(z + 1)))
            return false;
    }
    return true;
}
