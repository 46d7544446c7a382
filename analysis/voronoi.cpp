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
    order_.clear();
    if (ids) {
        order_ = *ids;
    } else {
        order_.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) order_[static_cast<size_t>(i)] = i;
    }
    const size_t m = order_.size();
    position_.assign(static_cast<size_t>(n), -1);
    parent_.assign(m, -1);
    count_.assign(m, 0);
    on_.assign(m, 1);
    box_.assign(m, Box{0, 0, 0, 0});
    left_.assign(m, -1);
    right_.assign(m, -1);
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
        tx_output("Bin: %i / %i\n", ind, estimate);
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
    // The generators stay in one tree whose boxes follow them. A pixel
    // whose generator did not move can only change to a generator that
    // did: the others are where they were when it was assigned.
    VoronoiPointTree all;
    all.build(xn.data(), yn.data(), goodCount);
    std::vector<char> moved(static_cast<size_t>(goodCount), 1);
    std::vector<double> reach(static_cast<size_t>(goodCount), 0.0);
    bool firstPass = true;
    int iter = 1;
    for (;;) {
        const std::vector<double> oldX = xn, oldY = yn;
        std::vector<int> movedIds;
        for (int k = 0; k < goodCount; ++k)
            if (moved[static_cast<size_t>(k)] && all.contains(k)) movedIds.push_back(k);
        VoronoiPointTree movedTree;
        movedTree.build(xn.data(), yn.data(), goodCount, &movedIds);
        // A generator a that did not move keeps its pixels unless a moved
        // one comes within twice the reach of a's pixels (a pixel p can
        // only change to m when |p - m| <= |p - a| <= reach(a)).
        std::vector<char> check(static_cast<size_t>(goodCount), 1);
        if (!firstPass && !movedIds.empty()) {
            for (int a = 0; a < goodCount; ++a) {
                const size_t aa = static_cast<size_t>(a);
                if (moved[aa] || !all.contains(a)) continue;
                const int m = movedTree.nearest(xn[aa], yn[aa]);
                const double dx = xn[static_cast<size_t>(m)] - xn[aa];
                const double dy = yn[static_cast<size_t>(m)] - yn[aa];
                const double limit = 4.0 * reach[aa] * (1.0 + 1e-9) + 1e-9;
                check[aa] = dx * dx + dy * dy <= limit;
            }
        } else if (!firstPass) {
            std::fill(check.begin(), check.end(), 0);
        }
        for (int p = 0; p < n; ++p) {
            const size_t pp = static_cast<size_t>(p);
            const double px = sel.x[pp], py = sel.y[pp];
            const int a = node[pp];
            if (firstPass || moved[static_cast<size_t>(a)]) {
                // The pixel's own generator, where it is now, bounds the search.
                int k;
                if (a >= 0 && all.contains(a)) {
                    const double ax = xn[static_cast<size_t>(a)] - px;
                    const double ay = yn[static_cast<size_t>(a)] - py;
                    k = all.nearestBelow(px, py, ax * ax + ay * ay, a);
                } else {
                    k = all.nearest(px, py);
                }
                node[pp] = k < 0 ? 0 : k;
                continue;
            }
            if (!check[static_cast<size_t>(a)]) continue;
            const double ax = xn[static_cast<size_t>(a)] - px, ay = yn[static_cast<size_t>(a)] - py;
            node[pp] = movedTree.nearestBelow(px, py, ax * ax + ay * ay, a);
        }
        // The reach of every generator over its pixels, squared.
        std::fill(reach.begin(), reach.end(), 0.0);
        for (int p = 0; p < n; ++p) {
            const size_t pp = static_cast<size_t>(p);
            const size_t a = static_cast<size_t>(node[pp]);
            const double dx = xn[a] - sel.x[pp], dy = yn[a] - sel.y[pp];
            reach[a] = std::max(reach[a], dx * dx + dy * dy);
        }
        firstPass = false;
        std::vector<double> newX, newY;
        centroids(sel, node, dens2, goodCount, newX, newY, owned);
        for (size_t k = 0; k < xn.size(); ++k) {
            if (!owned[k]) continue;
            xn[k] = newX[k];
            yn[k] = newY[k];
        }
        double diff = 0.0;
        for (size_t k = 0; k < xn.size(); ++k) {
            const double dx = xn[k] - oldX[k], dy = yn[k] - oldY[k];
            diff += dx * dx + dy * dy;
            moved[k] = !(xn[k] == oldX[k] && yn[k] == oldY[k]);
            if (!moved[k]) continue;
            const int id = static_cast<int>(k);
            if (std::isfinite(xn[k]) && std::isfinite(yn[k])) {
                all.insert(id);
                all.moved(id);
            } else {
                all.remove(id);
            }
        }
        ++iter;
        tx_output("Iter:  %i,  Diff:  %f\n", iter, diff);
        if (diff == 0.0) break;
        if (!std::isfinite(diff) || iter - 1 >= lloydPassLimit) {
            tx_output("voronoi: Lloyd iteration stopped after %i passes\n", iter - 1);
            break;
        }
    }
    std::vector<double> keptX, keptY;
    for (size_t k = 0; k < xn.size(); ++k) {
        if (!owned[k]) continue;
        keptX.push_back(xn[k]);
        keptY.push_back(yn[k]);
    }
    tx_output("%i iterations.\n", iter - 1);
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
