// Weighted shift-and-add in the Fourier domain: every frame correlated with
// its speckle map, the correlations summed and divided by the summed
// amplitude spectra of the maps; and the count of speckles per frame.
#include "weightedShiftAndAdd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Fits.h"
#include "blankPixels.h"
#include "cubeStats.h"
#include "fftAdapter.h"
#include "shiftAndAdd.h"
#include "txOutput.h"

void (*findSpecklesAttempt)(int fwhm) = nullptr;

int findSpeckles(const Fits &image, Fits &speckleMap, const Fits &mask, int xcenter, int ycenter,
                 int maxSpeckles, float threshold, int smooth) {
    if (maxSpeckles <= 0) return 0;
    int x1, x2, y1, y2;
    mask.limits(&x1, &x2, &y1, &y2);
    const txint64 n1 = image.naxis[1], n2 = image.axisLength(2);
    if (!speckleMap.create(n1, n2, Fits::R4)) return 0;
    const int bound = static_cast<int>(std::max(n1, n2));
    const double limit = static_cast<double>(threshold);
    Fits work;
    int count = 0;
    for (int fwhm = smooth;; fwhm += 3) {
        if (fwhm > bound && fwhm != smooth) {
            tx_output("findSpeckles: could not reduce the speckles to %i.\n", maxSpeckles);
            return 0;
        }
        if (findSpecklesAttempt) findSpecklesAttempt(fwhm);
        if (!work.copy(image) || !(work *= mask)) return 0;
        if (fwhm != 0 && !work.smooth(fwhm)) return 0;
        std::fill(speckleMap.r4data, speckleMap.r4data + speckleMap.elementCount, 0.0f);
        const double W = work.getFiniteMax();
        count = 0;
        if (x1 + 1 >= x2) break;
        const int yEnd = std::min<int>(y2 - 1, static_cast<int>(n2));
        const int xEnd = std::min<int>(x2 - 1, static_cast<int>(n1));
        for (int x = x1 + 1; x <= xEnd; ++x)
            for (int y = y1 + 1; y <= yEnd; ++y) {
                const double v = work.valueAt((x - 1) + n1 * (y - 1));
                if (!(v > limit * W)) continue;
                int lx = x, ly = y;
                work.findLocalMax(lx, ly, 1);
                if (lx != x || ly != y) continue;
                ++count;
                speckleMap.r4data[(x - 1) + n1 * (y - 1)] = static_cast<float>(v / W);
            }
        if (count <= maxSpeckles) break;
    }
    if (!speckleMap.shiftPixels(n1 / 2 + 1 - xcenter, n2 / 2 + 1 - ycenter, Fits::ShiftZeroFill))
        return 0;
    return count;
}

namespace {

// The axis lengths of an array, as "16 x 16".
std::string sizeText(const Fits &f) {
    std::string text;
    for (int k = 1; k <= f.naxis[0]; ++k) {
        if (k > 1) text += " x ";
        text += std::to_string(f.naxis[k]);
    }
    return text.empty() ? std::string("0") : text;
}

// Whether every calibration input and mask combines with a frame of n1 x
// n2 as the frame loop uses it (the shape rules of the in-place operators
// and of dpixapply), tried once on a frame of zeros; one that does not is
// named with both sizes, as the loop would fail on it without a word of why.
bool inputsFitFrames(const char *label, txint64 n1, txint64 n2, const Fits *sky,
                     const Fits *flat, const Fits *dpl, const Fits *mask, const Fits *bigmask) {
    Fits probe;
    if (!probe.create(n1, n2, Fits::R4)) return false;
    struct input {
        const char *name;
        const Fits *array;
        bool combines;
    };
    const input inputs[] = {
        {"sky", sky, !sky || (probe -= *sky)},
        {"flat", flat, !flat || (probe *= *flat)},
        {"dpl", dpl,
         !dpl || (dpl->elementCount == probe.elementCount && dpl->axisLength(1) == n1 &&
                  dpl->axisLength(2) == n2 && dpl->axisLength(3) == 1)},
        {"mask", mask, !mask || (probe *= *mask)},
        {"bigmask", bigmask, !bigmask || (probe *= *bigmask)},
    };
    for (const input &i : inputs) {
        if (i.combines) continue;
        tx_output("%s: %s is %s, the frames are %s\n", label, i.name, sizeText(*i.array).c_str(),
                  sizeText(probe).c_str());
        return false;
    }
    return true;
}

// The driver shared by wsa and wsastat: the frames of the file that flags
// selects, calibrated and searched for speckles; perFrame(k, frame, map,
// count) gets each searched frame. False after a message.
template <typename F>
bool speckleFrames(const char *fileName, int xcenter, int ycenter, float threshold,
                   int speckles, int smooth, const Fits *sky, const Fits *flat, const Fits *dpl,
                   const Fits *mask, const Fits *bigmask, const Fits *flags, const char *label,
                   const char *stopped, int &frames, F &&perFrame) {
    if (!mask) return false;
    double mx, my;
    mask->centroid(&mx, &my);
    Fits frame;
    if (!frame.openFile(fileName)) return false;
    if (frame.readHeader() < 0 || !frame.parseHeader()) {
        frame.closeFile();
        return false;
    }
    const int n = static_cast<int>(frame.axisLength(3));
    frames = n;
    if (flags && flags->elementCount != n) {
        tx_named("wsa", "%s", "flags does not match in size\n");
        frame.closeFile();
        return false;
    }
    if (!inputsFitFrames(label, frame.naxis[1], frame.axisLength(2), sky, flat, dpl, mask,
                         bigmask)) {
        frame.closeFile();
        return false;
    }
    const ssaCalibration cal{sky, flat, dpl};
    const bool polls = cubeReadsInterrupt();
    Fits work, moved;
    for (int k = 1; k <= n; ++k) {
        if (!flags || flags->valueAt(k - 1) > 0) {
            if (!frame.readPlane(k) || !calibrateFrame(frame, cal)) {
                frame.closeFile();
                return false;
            }
            // A blank (NaN) pixel would spread through the transforms over
            // the whole result: it takes the estimate from its finite
            // neighbours.
            blank::fill(frame);
            const Fits *used = mask;
            if (bigmask) {
                double cx, cy;
                if (!work.copy(frame) || !(work *= *bigmask) || !moved.copy(*mask)) {
                    frame.closeFile();
                    return false;
                }
                work.centroid(&cx, &cy);
                // An infinite pixel makes the centroid NaN: no shift to
                // take from it.
                if (!std::isfinite(cx - mx) || !std::isfinite(cy - my)) {
                    tx_output("%s: the centroid of frame %i is not finite\n", label, k);
                    frame.closeFile();
                    return false;
                }
                if (!moved.shiftPixels(static_cast<txint64>(std::trunc(cx - mx)),
                                       static_cast<txint64>(std::trunc(cy - my)),
                                       Fits::ShiftZeroFill)) {
                    frame.closeFile();
                    return false;
                }
                used = &moved;
            }
            const int count =
                findSpeckles(frame, work, *used, xcenter, ycenter, speckles, threshold, smooth);
            tx_output("%s: Reading image no. %5i... number of speckles = %i\n", label, k, count);
            if (!perFrame(k, frame, work, count)) {
                frame.closeFile();
                return false;
            }
        }
        if (ssaStopped(polls, stopped, k)) break;
    }
    frame.closeFile();
    return true;
}

} // namespace

namespace {

// The Fourier-domain sums of wsa over frames of n1 x n2: the numerator
// sum of FT(frame) conj(FT(map)) and the denominator sum of |FT(map)|, the
// transforms unnormalised, in buffers that live for the whole call.
class fourierSums {
public:
    fourierSums(txint64 n1, txint64 n2)
        : lengths_{static_cast<int>(n2), static_cast<int>(n1)},
          plan_(2, lengths_, fftw2::forward, fftw2::estimate | fftw2::inPlace | fftw2::useWisdom),
          n_(n1 * n2), frame_(2 * n_), map_(2 * n_), denominator_(n_, 0.0) {}

    bool valid() const { return plan_.valid(); }
    const std::vector<double> &denominator() const { return denominator_; }

    // Adds one frame and its speckle map to numerator (C16 of the frame's
    // size).
    void add(const Fits &frame, const Fits &map, double *numerator) {
        load(frame, frame_);
        load(map, map_);
        plan_.executeInPlace(frame_.data());
        plan_.executeInPlace(map_.data());
        for (txint64 i = 0; i < n_; ++i) {
            const double a = frame_[2 * i], b = frame_[2 * i + 1];
            const double c = map_[2 * i], d = map_[2 * i + 1];
            numerator[2 * i] += a * c + b * d;
            numerator[2 * i + 1] += b * c - a * d;
            denominator_[i] += std::sqrt(c * c + d * d);
        }
    }

private:
    void load(const Fits &f, std::vector<double> &to) {
        double *z = to.data();
        const txint64 n = std::min(n_, f.elementCount);
        txint64 i = 0;
        f.forEachValue(
            [&](double v) {
                z[2 * i] = v;
                z[2 * i + 1] = 0.0;
                ++i;
            },
            n);
        std::fill(to.begin() + 2 * i, to.end(), 0.0);
    }

    int lengths_[2];
    fftw2::ComplexPlan plan_;
    txint64 n_;
    std::vector<double> frame_, map_, denominator_;
};

} // namespace

bool Fits::wsa(const char *fileName, int xcenter, int ycenter, float threshold, int speckles,
               int smooth, const Fits *sky, const Fits *flat, const Fits *dpl, const Fits *mask,
               const Fits *bigmask, const Fits *flags) {
    std::unique_ptr<fourierSums> sums;
    bool started = false;
    int frames = 0;
    // This array holds the numerator sum until the end.
    const bool read = speckleFrames(
        fileName, xcenter, ycenter, threshold, speckles, smooth, sky, flat, dpl, mask, bigmask,
        flags, "wsa", "WSA", frames, [&](int, Fits &frame, Fits &map, int count) {
            if (count <= 0) return true;
            if (!started) {
                const txint64 n1 = frame.naxis[1], n2 = frame.axisLength(2);
                if (!create(n1, n2, C16)) return false;
                copyHeader(frame);
                sums = std::make_unique<fourierSums>(n1, n2);
                if (!sums->valid()) return false;
                started = true;
            }
            sums->add(frame, map, r8data);
            return true;
        });
    if (!read) return false;
    if (!started) {
        tx_named("wsa", "%s", "no frame contributed.\n");
        return false;
    }
    // numerator / denominator, complex by real (0 / 0 stays NaN as the
    // element-wise division gives it).
    const std::vector<double> &den = sums->denominator();
    for (txint64 i = 0; i < elementCount; ++i) {
        r8data[2 * i] /= den[static_cast<size_t>(i)];
        r8data[2 * i + 1] /= den[static_cast<size_t>(i)];
    }
    sums.reset();
    return fft() && (*this /= static_cast<double>(static_cast<float>(elementCount))) && reass();
}

bool Fits::wsastat(const char *fileName, int xcenter, int ycenter, float threshold, int speckles,
                   int smooth, const Fits *sky, const Fits *flat, const Fits *dpl,
                   const Fits *mask, const Fits *bigmask, const Fits *flags) {
    // The vector is made once the number of frames is known, before the
    // first frame is searched.
    int frames = 0;
    bool made = false;
    return speckleFrames(fileName, xcenter, ycenter, threshold, speckles, smooth, sky, flat, dpl,
                         mask, bigmask, flags, "wsastat", "WSAstat",
                         frames, [&](int k, Fits &, Fits &, int count) {
                             if (!made) {
                                 if (!create(frames, 1, I2)) return false;
                                 made = true;
                             }
                             i2data[k - 1] = static_cast<int16_t>(count);
                             return true;
                         }) &&
           (made || create(frames, 1, I2));
}
