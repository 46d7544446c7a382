// Shift-and-add of the frames of a FITS cube file or of a cube in memory,
// the statistics pass that measures every frame of a file, and the second
// pass that adds the frames a table accepts.
//
// Each driver holds the current frame, a work copy (first the search image
// of the reference position, then the frame's footprint of ones), the
// coverage image and the result: the file drivers keep one plane of the
// file in memory at a time.
#include "shiftAndAdd.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "blankPixels.h"
#include "cubeReaders.h"
#include "cubeStats.h"
#include "davave_thread.h"
#include "txOutput.h"

namespace {

// The width (FWHM) of the star in the box of half-size r around (x, y),
// 1-based, measured on the star itself above the sky. The sky is the
// median of the finite pixels on the box's edge (the star's wings fill the
// middle of a small box). A first width comes from the star's
// pixels: those above a fifth of the brightest pixel's height over the
// sky, connected to it (so that neither the sky's noise far out nor
// another source counts); their moments about their own centroid, for a
// Gaussian cut at the fraction f of its peak, are the whole Gaussian's
// times (1 - (1 + ln(1/f)) f) / (1 - f), and divided by it they give the
// whole star's width. The width is then refined by moments under a
// Gaussian weight of the width found so far, about the weighted centroid,
// until the two agree: for a Gaussian star of variance s^2 under a weight
// of variance w^2 the moments give s^2 w^2 / (s^2 + w^2), so s follows
// from each step and the weight has no hard edge on the pixel grid. A
// refinement that does not settle (a star of one or two pixels) leaves the
// first width. NaN when nothing rises above the sky; 0 for a star of one
// pixel.
double starWidth(const Fits &frame, int x, int y, int r) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const txint64 n1 = frame.axisLength(1);
    const txint64 x0 = static_cast<txint64>(x) - r, y0 = static_cast<txint64>(y) - r;
    const txint64 side = 2 * static_cast<txint64>(r) + 1;
    if (r < 0 || frame.elementCount == 0) return nan;
    std::vector<double> box(static_cast<size_t>(side * side));
    std::vector<double> finite; // the edge's
    finite.reserve(static_cast<size_t>(4 * side));
    size_t seed = 0;
    double brightest = nan;
    for (txint64 j = 0; j < side; ++j)
        for (txint64 i = 0; i < side; ++i) {
            const double v = frame.valueAt((x0 + i - 1) + n1 * (y0 + j - 1));
            const size_t k = static_cast<size_t>(i + side * j);
            box[k] = v;
            if (v != v) continue;
            if (i == 0 || j == 0 || i == side - 1 || j == side - 1) finite.push_back(v);
            if (!(v <= brightest)) {
                brightest = v;
                seed = k;
            }
        }
    if (finite.empty()) return nan;
    const auto middle = finite.begin() + static_cast<std::ptrdiff_t>(finite.size() / 2);
    std::nth_element(finite.begin(), middle, finite.end());
    double sky = *middle;
    if (finite.size() % 2 == 0) sky = 0.5 * (sky + *std::max_element(finite.begin(), middle));
    const double height = brightest - sky;
    if (!(height > 0.0) || !std::isfinite(height)) return nan;
    for (double &v : box) v -= sky;
    constexpr double fraction = 0.2;
    const double threshold = fraction * height;
    // The star's pixels, grown from the brightest one through its eight
    // neighbours.
    std::vector<char> member(box.size(), 0);
    std::vector<size_t> stack{seed}, star;
    member[seed] = 1;
    while (!stack.empty()) {
        const size_t k = stack.back();
        stack.pop_back();
        star.push_back(k);
        const txint64 i = static_cast<txint64>(k) % side, j = static_cast<txint64>(k) / side;
        for (txint64 dj = -1; dj <= 1; ++dj)
            for (txint64 di = -1; di <= 1; ++di) {
                const txint64 a = i + di, b = j + dj;
                if (a < 0 || b < 0 || a >= side || b >= side) continue;
                const size_t m = static_cast<size_t>(a + side * b);
                if (member[m] || !(box[m] > threshold)) continue;
                member[m] = 1;
                stack.push_back(m);
            }
    }
    const auto column = [side](size_t k) {
        return static_cast<double>(static_cast<txint64>(k) % side);
    };
    const auto row = [side](size_t k) {
        return static_cast<double>(static_cast<txint64>(k) / side);
    };
    double S = 0.0, Sx = 0.0, Sy = 0.0;
    for (size_t k : star) {
        S += box[k];
        Sx += box[k] * column(k);
        Sy += box[k] * row(k);
    }
    double cx = Sx / S, cy = Sy / S, Sr = 0.0;
    for (size_t k : star) {
        const double di = column(k) - cx, dj = row(k) - cy;
        Sr += box[k] * (di * di + dj * dj);
    }
    const double cut = (1.0 - (1.0 + std::log(1.0 / fraction)) * fraction) / (1.0 - fraction);
    const double variance = std::max(0.0, Sr / S) / (2.0 * cut);
    // FWHM = 2 sqrt(2 ln 2) s.
    constexpr double fwhmPerSigma = 2.3548200450309493;
    if (!(variance > 0.0)) return fwhmPerSigma * std::sqrt(variance);
    double w2 = variance;
    for (int step = 0; step < 50; ++step) {
        double W = 0.0, Wx = 0.0, Wy = 0.0;
        for (size_t k = 0; k < box.size(); ++k) {
            if (box[k] != box[k]) continue;
            const double di = column(k) - cx, dj = row(k) - cy;
            const double g = box[k] * std::exp(-(di * di + dj * dj) / (2.0 * w2));
            W += g;
            Wx += g * column(k);
            Wy += g * row(k);
        }
        if (!(W > 0.0)) break;
        const double nx = Wx / W, ny = Wy / W;
        double Wr = 0.0;
        for (size_t k = 0; k < box.size(); ++k) {
            if (box[k] != box[k]) continue;
            const double di = column(k) - cx, dj = row(k) - cy;
            const double ei = column(k) - nx, ej = row(k) - ny;
            Wr += box[k] * std::exp(-(di * di + dj * dj) / (2.0 * w2)) * (ei * ei + ej * ej);
        }
        const double s2 = 0.5 * Wr / W;
        if (!(s2 > 0.0) || !(s2 < w2)) break;
        const double next = s2 * w2 / (w2 - s2);
        cx = nx;
        cy = ny;
        if (std::fabs(next - w2) <= 1e-10 * w2) return fwhmPerSigma * std::sqrt(next);
        w2 = next;
    }
    return fwhmPerSigma * std::sqrt(variance);
}

} // namespace

bool calibrateFrame(Fits &frame, const ssaCalibration &c) {
    if (c.sky && !(frame -= *c.sky)) return false;
    if (c.flat && !(frame *= *c.flat)) return false;
    if (c.dpl && !frame.dpixapply(*c.dpl, 0, 1)) return false;
    return true;
}

bool findReference(Fits &work, int method, const Fits *mask, ssaReference &ref) {
    if (method <= 0) {
        if (method < 0 && !work.smooth(-static_cast<double>(method))) return false;
        if (mask)
            work.getMaxPosMasked(&ref.x, &ref.y, *mask);
        else
            work.getMaxPos(&ref.x, &ref.y);
        ref.cx = ref.x;
        ref.cy = ref.y;
        return true;
    }
    if (mask && !(work *= *mask)) return false;
    work.centroid(&ref.cx, &ref.cy);
    // An infinite pixel makes the centroid NaN: there is no position to
    // round (the conversion would be undefined).
    if (!std::isfinite(ref.cx) || !std::isfinite(ref.cy)) {
        tx_output("ssa: the centroid of a frame is not finite\n");
        return false;
    }
    ref.x = static_cast<int>(std::trunc(ref.cx + 0.5));
    ref.y = static_cast<int>(std::trunc(ref.cy + 0.5));
    if (method == 1) {
        ref.cx = ref.x;
        ref.cy = ref.y;
    }
    return true;
}

bool moveFrame(Fits &a, int method, double dx, double dy) {
    if (method <= 1)
        return a.shiftPixels(static_cast<txint64>(dx), static_cast<txint64>(dy),
                             Fits::ShiftZeroFill);
    return a.shift(static_cast<float>(dx), static_cast<float>(dy), 0);
}

bool ssaInterrupted(bool polls) {
    return polls && operationInterruptFlag.load(std::memory_order_relaxed) != 0;
}

bool ssaStopped(bool polls, const char *what, int k) {
    if (!ssaInterrupted(polls)) return false;
    tx_output("%s interrupted after %i images\n", what, k);
    return true;
}

namespace {

// What the frame loop of ssaFile and ssaCube is given.
struct ssaRun {
    int xcenter, ycenter, method;
    ssaCalibration cal;
    const Fits *mask;
};

// The state of one frame loop: coverage, footprint and the frames added.
class ssaAccumulator {
public:
    explicit ssaAccumulator(Fits &result) : result_(result) {}

    // Calibrates frame k, aligns it and its footprint and adds both.
    bool add(Fits &frame, int k, const ssaRun &run) {
        if (!calibrateFrame(frame, run.cal)) return false;
        if (k == 1 && !coverage_.create(frame.naxis[1], frame.axisLength(2), Fits::R4))
            return false;
        if (!work_.copy(frame)) return false;
        ssaReference ref;
        if (!findReference(work_, run.method, run.mask, ref)) return false;
        double dx, dy;
        if (run.method <= 1) {
            dx = run.xcenter - ref.x;
            dy = run.ycenter - ref.y;
            tx_output("Reading image no. %5i...    dx = %4i, dy = %4i\n", k,
                      static_cast<int>(dx), static_cast<int>(dy));
        } else {
            dx = run.xcenter - ref.cx;
            dy = run.ycenter - ref.cy;
            tx_output("Reading image no. %5i...    dx = %6.2f, dy = %6.2f\n", k, dx, dy);
        }
        if (!work_.fill(1.0)) return false;
        // A blank (NaN) pixel of a frame adds nothing and weighs nothing.
        Fits gaps;
        if (blank::takeOut(frame, work_, gaps)) {
            if (!moveFrame(gaps, run.method, dx, dy)) return false;
            if (blanks_.elementCount == 0 ? !blanks_.copy(gaps) : !(blanks_ += gaps)) return false;
        }
        if (!moveFrame(frame, run.method, dx, dy) || !moveFrame(work_, run.method, dx, dy))
            return false;
        if (!(coverage_ += work_)) return false;
        if (k == 1) return result_.copy(frame);
        return result_ += frame;
    }

    // The mean where the frames covered a pixel, 0 elsewhere.
    bool normalise() {
        if (coverage_.elementCount == 0) return true;
        blank::uncoveredBlanks(coverage_, blanks_);
        coverage_.replaceZeros(1.0);
        return result_ /= coverage_;
    }

private:
    Fits &result_;
    Fits work_;
    Fits coverage_;
    Fits blanks_; // the summed gaps of the frames' blanks
};

// Opens a file and reads and interprets its primary header; closed again
// on failure.
bool openFrames(Fits &frame, const char *name) {
    if (!frame.openFile(name)) return false;
    if (frame.readHeader() < 0 || !frame.parseHeader()) {
        frame.closeFile();
        return false;
    }
    return true;
}

int planesOf(const Fits &f) { return static_cast<int>(f.axisLength(3)); }

} // namespace

bool Fits::ssaFile(const char *fileName, int xcenter, int ycenter, int method, const Fits *sky,
                   const Fits *flat, const Fits *dpl, const Fits *mask) {
    Fits frame;
    if (!openFrames(frame, fileName)) return false;
    const ssaRun run{xcenter, ycenter, method, {sky, flat, dpl}, mask};
    const int n = planesOf(frame);
    const bool polls = cubeReadsInterrupt();
    ssaAccumulator acc(*this);
    for (int k = 1; k <= n; ++k) {
        if (!frame.readPlane(k) || !acc.add(frame, k, run)) {
            frame.closeFile();
            return false;
        }
        if (ssaStopped(polls, "SSA", k)) break;
    }
    frame.closeFile();
    return acc.normalise();
}

void Fits::ssaCube(const Fits &cube, int xcenter, int ycenter, int method, const Fits *sky,
                   const Fits *flat, const Fits *dpl, const Fits *mask) {
    const txint64 n1 = cube.naxis[1], n2 = cube.axisLength(2);
    const long n = static_cast<long>(cube.naxis[0] >= 3 ? cube.axisLength(3) : 1);
    if (cube.elementCount == 0) return;
    // The cube's header, made two-dimensional once, for every frame.
    Fits header;
    if (!header.create(n1, n2, R4)) return;
    header.copyHeader(cube);
    header.updateHeader();
    const ssaRun run{xcenter, ycenter, method, {sky, flat, dpl}, mask};
    const bool polls = cubeReadsInterrupt();
    ssaAccumulator acc(*this);
    Fits frame;
    for (long k = 1; k <= n; ++k) {
        if (!frame.create(n1, n2, R4)) return;
        frame.copyHeader(header);
        const txint64 base = (k - 1) * n1 * n2;
        float *out = frame.r4data;
        cubeReaders::withReader(cube, [&](const auto &read) {
            for (txint64 i = 0; i < n1 * n2; ++i) out[i] = static_cast<float>(read(base + i));
        });
        if (!acc.add(frame, static_cast<int>(k), run)) return;
        if (ssaInterrupted(polls)) {
            tx_output("SSA interrupted after %li images\n", k);
            break;
        }
    }
    acc.normalise();
}

bool Fits::addAt(const Fits &other, int xoff, int yoff) {
    if (bitpix != R4 || other.bitpix != R4) return false;
    const txint64 n1 = naxis[1], n2 = axisLength(2);
    const txint64 m1 = other.naxis[1], m2 = other.axisLength(2);
    if (elementCount == 0 || other.elementCount == 0) return true;
    const txint64 i0 = std::max<txint64>(0, -static_cast<txint64>(xoff));
    const txint64 i1 = std::min<txint64>(m1, n1 - xoff);
    const txint64 j0 = std::max<txint64>(0, -static_cast<txint64>(yoff));
    const txint64 j1 = std::min<txint64>(m2, n2 - yoff);
    for (txint64 j = j0; j < j1; ++j) {
        const float *s = other.r4data + j * m1;
        float *d = r4data + (j + yoff) * n1 + xoff;
        for (txint64 i = i0; i < i1; ++i) d[i] += s[i];
    }
    return true;
}

// ---- Statistics and selected sums ----------------------------------------------------

bool Fits::ssastat(const char *fileName, int xcenter, int ycenter, int method, const Fits *sky,
                   const Fits *flat, const Fits *dpl, const Fits *mask) {
    Fits frame;
    if (!openFrames(frame, fileName)) return false;
    const int n = planesOf(frame);
    if (!create(7, n, R4)) {
        frame.closeFile();
        return false;
    }
    const ssaCalibration cal{sky, flat, dpl};
    const bool polls = cubeReadsInterrupt();
    Fits work;
    for (int k = 1; k <= n; ++k) {
        if (!frame.readPlane(k) || !calibrateFrame(frame, cal)) {
            frame.closeFile();
            return false;
        }
        double mn, mx, flux, avg;
        frame.getMinMaxTotalAvg(&mn, &mx, &flux, &avg);
        ssaReference ref;
        if (!work.copy(frame) || !findReference(work, method, mask, ref)) {
            frame.closeFile();
            return false;
        }
        // The box of the width: at most 20 pixels each way, within the frame.
        const int x = ref.x, y = ref.y;
        const int n1 = static_cast<int>(frame.naxis[1]), n2 = static_cast<int>(frame.axisLength(2));
        int r = 20;
        if (x + r > n1) r = n1 - x;
        if (y + r > n2) r = n2 - y;
        if (x - r < 1) r = x - 1;
        if (y - r < 1) r = y - 1;
        const double fwhm = starWidth(frame, x, y, r);
        const double row[7] = {xcenter - ref.cx, ycenter - ref.cy, mn, mx, flux, fwhm, 1.0};
        float *t = r4data + static_cast<txint64>(k - 1) * 7;
        for (int c = 0; c < 7; ++c) t[c] = static_cast<float>(row[c]);
        tx_output("Frame %4i: sx=%.1f sy=%.1f min=%.1f max=%.1f flux=%.1f fwhm=%.1f\n", k,
                  static_cast<double>(t[0]), static_cast<double>(t[1]), mn, mx, flux, fwhm);
        if (ssaStopped(polls, "SSASTAT", k)) break;
    }
    frame.closeFile();
    return true;
}

bool Fits::sssa(const char *fileName, const Fits &stats, int method, const Fits *sky,
                const Fits *flat, const Fits *dpl, const Fits * /*mask*/) {
    Fits frame;
    if (!openFrames(frame, fileName)) return false;
    const int n = planesOf(frame);
    if (n != stats.axisLength(2)) {
        tx_output("%s", "Statistics don't fit given Fits cube.\n");
        frame.closeFile();
        return false;
    }
    const txint64 n1 = frame.naxis[1], n2 = frame.axisLength(2);
    Fits coverage, footprint, blanks;
    if (!coverage.create(n1, n2, R4) || !footprint.create(n1, n2, R4) || !create(n1, n2, R4)) {
        frame.closeFile();
        return false;
    }
    const ssaCalibration cal{sky, flat, dpl};
    const bool polls = cubeReadsInterrupt();
    const txint64 columns = stats.naxis[1];
    for (int k = 1; k <= n; ++k) {
        tx_output("Reading image no. %i...", k);
        if (!frame.readPlane(k)) {
            frame.closeFile();
            return false;
        }
        const txint64 row = static_cast<txint64>(k - 1) * columns;
        if (stats.valueAt(row + 6) != 1.0) {
            tx_output("%s", "rejected\n");
        } else {
            if (!calibrateFrame(frame, cal) || !footprint.fill(1.0)) {
                frame.closeFile();
                return false;
            }
            Fits gaps;
            const bool blanked = blank::takeOut(frame, footprint, gaps);
            const double sx = stats.valueAt(row), sy = stats.valueAt(row + 1);
            double dx, dy;
            if (method <= 1) {
                dx = method == 1 ? std::trunc(sx + 0.5) : std::trunc(sx);
                dy = method == 1 ? std::trunc(sy + 0.5) : std::trunc(sy);
                tx_output("    dx = %4i, dy = %4i\n", static_cast<int>(dx), static_cast<int>(dy));
            } else {
                dx = sx;
                dy = sy;
                tx_output("    dx = %f, dy = %f\n", dx, dy);
            }
            if (!moveFrame(frame, method, dx, dy) || !moveFrame(footprint, method, dx, dy) ||
                !(coverage += footprint) || !(*this += frame) ||
                (blanked &&
                 (!moveFrame(gaps, method, dx, dy) ||
                  (blanks.elementCount == 0 ? !blanks.copy(gaps) : !(blanks += gaps))))) {
                frame.closeFile();
                return false;
            }
        }
        if (ssaStopped(polls, "SSA", k)) break;
    }
    frame.closeFile();
    blank::uncoveredBlanks(coverage, blanks);
    return *this /= coverage;
}
