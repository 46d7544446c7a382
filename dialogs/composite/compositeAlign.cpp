/*
 * Converts between the pixel positions of an array and its world coordinates, and finds the part
 * of the world that several images share. An alignmentFrame scales angles to degrees in toWorld,
 * toPixel inverts that by iteration, and sharedRegion chains the two to carry a grid of each
 * further image into the pixels of the first. A frame keeps a reference to its array and reads it
 * again at each conversion; only the units, the turn and the axis lengths are copied.
 */
#include "compositeAlign.h"

#include <algorithm>
#include <cmath>

alignmentFrame::alignmentFrame(const Fits &array) : array_(array) {
    const double u1 = array.angleUnitDegrees(1), u2 = array.angleUnitDegrees(2);
    // An axis in a unit that is no angle keeps its own unit.
    unit1_ = u1 > 0 ? u1 : 1.0;
    unit2_ = u2 > 0 ? u2 : 1.0;
    if (array.projectionCode[0] == '-' && u1 > 0) turn_ = 360.0;
    n1_ = array.naxis[0] >= 1 ? static_cast<double>(array.naxis[1]) : 0.0;
    n2_ = static_cast<double>(array.axisLength(2));
}

bool alignmentFrame::usable() const {
    const double s = pixelScale();
    return array_.hasWcs() && n1_ >= 1 && n2_ >= 1 && std::isfinite(s) && s > 0;
}

double alignmentFrame::pixelScale() const {
    double m[2][2];
    array_.linearMatrix(m);
    return std::hypot(m[0][0] * unit1_, m[1][0] * unit2_);
}

double alignmentFrame::difference1(double a, double b) const {
    const double d = a - b;
    // The remainder lies within half a turn either way: 359 - 1 = 358 becomes -2 on a celestial
    // map.
    return turn_ > 0 ? std::remainder(d, turn_) : d;
}

bool alignmentFrame::toWorld(double x, double y, double &u, double &v) const {
    double a = 0, b = 0;
    if (array_.pixelToWorld(x, y, a, b) != 0) return false;
    u = a * unit1_;
    v = b * unit2_;
    return std::isfinite(u) && std::isfinite(v);
}

bool alignmentFrame::toPixel(double u, double v, double &x, double &y) const {
    // Newton's method on toWorld, from the linear estimate around the
    // reference pixel; the derivatives are differences over one pixel.
    double m[2][2];
    array_.linearMatrix(m);
    const double a = m[0][0] * unit1_, b = m[0][1] * unit1_, c = m[1][0] * unit2_,
                 d = m[1][1] * unit2_;
    const double det = a * d - b * c;
    double px = array_.getCRPIX(1), py = array_.getCRPIX(2);
    // With a singular matrix the search starts at the reference pixel itself.
    if (det != 0 && std::isfinite(det)) {
        const double du = difference1(u, array_.getCRVAL(1) * unit1_);
        const double dv = v - array_.getCRVAL(2) * unit2_;
        px += (d * du - b * dv) / det;
        py += (-c * du + a * dv) / det;
    }
    for (int step = 0; step < 60; ++step) {
        double u0, v0, ux, vx, uy, vy;
        if (!toWorld(px, py, u0, v0) || !toWorld(px + 1, py, ux, vx) || !toWorld(px, py + 1, uy, vy))
            return false;
        // The longitude derivatives go through difference1 as well, or two neighbouring pixels on
        // either side of the 360/0 line would show a step of nearly a full turn and throw the
        // search off.
        const double j11 = difference1(ux, u0), j21 = vx - v0, j12 = difference1(uy, u0), j22 = vy - v0;
        const double jd = j11 * j22 - j12 * j21;
        if (jd == 0 || !std::isfinite(jd)) return false;
        const double ru = difference1(u, u0), rv = v - v0;
        const double sx = (j22 * ru - j12 * rv) / jd, sy = (-j21 * ru + j11 * rv) / jd;
        px += sx;
        py += sy;
        if (!std::isfinite(px) || !std::isfinite(py)) return false;
        // x and y are written only here, so they keep their old values when the search fails.
        if (std::fabs(sx) + std::fabs(sy) < 1e-7) {
            x = px;
            y = py;
            return true;
        }
    }
    return false;
}

bool sharedRegion(const std::vector<const alignmentFrame *> &frames, double box[4]) {
    if (frames.empty()) return false;
    const alignmentFrame &reference = *frames[0];
    box[0] = 0.5;
    box[1] = reference.width() + 0.5;
    box[2] = 0.5;
    box[3] = reference.height() + 0.5;
    // Each other image's extent in the reference's pixels: the bounding box
    // of a grid of its positions, edges included.
    constexpr int grid = 8;
    for (size_t k = 1; k < frames.size(); ++k) {
        const alignmentFrame &f = *frames[k];
        double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
        for (int i = 0; i <= grid; ++i)
            for (int j = 0; j <= grid; ++j) {
                const double x = 0.5 + f.width() * i / grid, y = 0.5 + f.height() * j / grid;
                double u, v, rx, ry;
                // Positions that do not convert are skipped; when none does, lo stays above hi and
                // the test after the loops returns false.
                if (!f.toWorld(x, y, u, v) || !reference.toPixel(u, v, rx, ry)) continue;
                lo[0] = std::min(lo[0], rx);
                hi[0] = std::max(hi[0], rx);
                lo[1] = std::min(lo[1], ry);
                hi[1] = std::max(hi[1], ry);
            }
        if (!(lo[0] <= hi[0]) || !(lo[1] <= hi[1])) return false;
        box[0] = std::max(box[0], lo[0]);
        box[1] = std::min(box[1], hi[0]);
        box[2] = std::max(box[2], lo[1]);
        box[3] = std::min(box[3], hi[1]);
    }
    // Strict tests: images that merely touch along an edge share nothing.
    return box[0] < box[1] && box[2] < box[3];
}
