#pragma once
// Adaptive binning of a two-dimensional map to a target signal-to-noise
// ratio: bins grown by accretion around high-S/N pixels, pixels of bins
// that missed the target handed to the nearest good bin, and the bin
// generators moved by a modified Lloyd iteration (weighted by (s / e)^2)
// until they stop.
#include <cstddef>
#include <vector>

class Fits;

// Bins `signal` with `noise` (pixels with noise > 0 take part, read flat at
// the signal's flat indices) to targetSN. result: with map set the bin
// numbers (0-based); else every selected pixel holds the mean of `target`
// over its bin. A target with NAXIS3 > 1 gives a copy of the target with
// every plane binned (integer targets become R4); otherwise an R8 array of
// the signal's shape and header. Unselected pixels are 0. Prints the stage
// lines. False, after a "voronoi: ..." line, for a target S/N that is not
// positive, no selected pixel, no bin reaching 0.8 targetSN, or a target
// plane whose size differs from the signal's.
bool voronoi(const Fits &signal, const Fits &noise, const Fits &target, double targetSN,
             Fits &result, int map);

// Nearest-point searches over a fixed set of points (a 2-d tree with
// bounding boxes). Points can be switched off and on again. The nearest
// point is the one with the smallest squared distance dx * dx + dy * dy,
// the lowest id among equals: exactly what a scan in id order finds.
class VoronoiPointTree {
public:
    // Points x[id], y[id] for the ids given (all 0 .. n - 1 when ids is
    // null); all switched on.
    void build(const double *x, const double *y, int n, const std::vector<int> *ids = nullptr);
    void remove(int id);
    void insert(int id);
    // The caller has changed the coordinates of point id: the boxes above
    // it are brought up to date (the tree stays exact, if less balanced).
    void moved(int id);
    // The nearest switched-on point, or -1 when there is none.
    int nearest(double qx, double qy) const;
    // The nearest switched-on point that beats a known one (squared
    // distance `bound`, id boundId): closer, or as close with a lower id;
    // boundId when none does. Far points are never looked at.
    int nearestBelow(double qx, double qy, double bound, int boundId) const;
    // Every switched-on point id with a reach set by setReach that covers
    // the query (squared distance <= its reach) is appended to out.
    // Subtrees whose largest reach cannot cover the query are passed over.
    void setReach(int id, double squaredReach);
    void reaching(double qx, double qy, std::vector<int> &out) const;
    // Whether point id is in the tree and switched on.
    bool contains(int id) const {
        const int p = id >= 0 && id < static_cast<int>(position_.size()) ? position_[static_cast<size_t>(id)] : -1;
        return p >= 0 && on_[static_cast<size_t>(p)];
    }
    // Switched-on points.
    int size() const { return rootPosition_ < 0 ? 0 : count_[static_cast<size_t>(rootPosition_)]; }

private:
    struct Box {
        double x0, x1, y0, y1;
    };
    const double *x_ = nullptr, *y_ = nullptr;
    std::vector<int> order_;    // point ids in tree order
    std::vector<int> position_; // position of an id in order_ (-1 when absent)
    std::vector<int> parent_;   // position of the parent node, -1 at the root
    std::vector<int> count_;    // switched-on points below a node, itself included
    std::vector<char> on_;      // per position
    std::vector<Box> box_;      // per position: bounds of the switched-on points below
    std::vector<int> left_, right_; // child positions, -1 when none
    // Per position, once setReach was called: the point's reach (-1 when
    // none) and the largest reach of the switched-on points below.
    std::vector<double> reach_, reachMax_;
    int rootPosition_ = -1;

    int buildRange(int lo, int hi, int depth, int parent);
    void search(int lo, int hi, int depth, double qx, double qy, double &best, int &bestId) const;
    void adjust(int position, int delta);
    void refit(int position);
    void collectReaching(int position, double qx, double qy, std::vector<int> &out) const;
};
