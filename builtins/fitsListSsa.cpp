// Shift-and-add over a list of FITS files: every plane of every file in
// turn, aligned on its brightest pixel or centroid and averaged where the
// frames cover the result. Calibration arrays with three axes give one
// plane to each file.
#include <cmath>

#include "Fits.h"
#include "cubeStats.h"
#include "shiftAndAdd.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

// One calibration input for file f (0-based): plane f + 1 of a cube, else
// a copy; null stays null.
bool calibrationPlane(const Fits *source, int f, Fits &plane, const Fits *&used) {
    // Cleared first, so an absent source and a failed copy both leave null; on success it points
    // at the caller's plane, which must outlive its use.
    used = nullptr;
    if (!source) return true;
    bool ok;
    // File 0 gets plane 1 and file 4 gets plane 5; fitsFileCount has already matched the third
    // axis to the number of files.
    if (source->naxis[0] >= 3)
        ok = source->extractSubArray(plane, 1, static_cast<int>(source->naxis[1]), 1,
                                     static_cast<int>(source->axisLength(2)), f + 1, f + 1);
    else
        ok = plane.copy(*source);
    if (ok) used = &plane;
    return ok;
}

// An absent array or one with fewer than three axes passes, since the same image then serves every
// file. qssa checks all four arrays before it opens a file.
bool fitsFileCount(const Fits *a, txint64 files, const char *what) {
    if (!a || a->naxis[0] < 3 || a->axisLength(3) == files) return true;
    tx_named("qssa", "%s must have either one or the exact number of images.\n", what);
    return false;
}

} // namespace

// Sums the aligned frames into this array and their coverage into weights, and divides only at the
// end. A false return can leave the undivided sum in this array.
bool Fits::qssa(const txStringList &files, int xcenter, int ycenter, int method,
                const Fits *sky, const Fits *flat, const Fits *dpl, const Fits *mask,
                bool resize) {
    const txint64 nfiles = files.count();
    if (!fitsFileCount(sky, nfiles, "sky") || !fitsFileCount(flat, nfiles, "flat") ||
        !fitsFileCount(dpl, nfiles, "dpl") || !fitsFileCount(mask, nfiles, "mask"))
        return false;
    const bool polls = cubeReadsInterrupt();
    Fits frame, work, weights;
    Fits skyPlane, flatPlane, dplPlane, maskPlane;
    // Counts frames across all files, from 1, so that only the first plane taken sets the size of
    // the result.
    int image = 0;
    bool interrupted = false;
    for (txint64 f = 0; f < nfiles && !interrupted; ++f) {
        if (!frame.openFile(files[static_cast<size_t>(f)].c_str())) return false;
        if (frame.readHeader() < 0 || !frame.parseHeader()) {
            frame.closeFile();
            return false;
        }
        ssaCalibration cal;
        const Fits *m = nullptr;
        if (!calibrationPlane(sky, static_cast<int>(f), skyPlane, cal.sky) ||
            !calibrationPlane(flat, static_cast<int>(f), flatPlane, cal.flat) ||
            !calibrationPlane(dpl, static_cast<int>(f), dplPlane, cal.dpl) ||
            !calibrationPlane(mask, static_cast<int>(f), maskPlane, m)) {
            frame.closeFile();
            return false;
        }
        const int planes = static_cast<int>(frame.axisLength(3));
        for (int k = 1; k <= planes; ++k) {
            ++image;
            if (!frame.readPlane(k) || !calibrateFrame(frame, cal)) {
                frame.closeFile();
                return false;
            }
            const txint64 n1 = frame.naxis[1], n2 = frame.axisLength(2);
            if (image == 1) {
                // With resize set, frames of 256 by 256 go into a result of 512 by 512. The
                // parameter hides the member function, hence this->.
                if (!create(n1, n2, R4) || !weights.create(n1, n2, R4) ||
                    (resize && (!this->resize(2 * n1, 2 * n2, -1) ||
                                !weights.resize(2 * n1, 2 * n2, -1)))) {
                    frame.closeFile();
                    return false;
                }
            }
            ssaReference ref;
            // The reference is sought in a copy, so the frame to be added keeps its calibrated
            // values whatever the search does to its input.
            if (!work.copy(frame) || !findReference(work, method, m, ref)) {
                frame.closeFile();
                return false;
            }
            double dx, dy;
            if (method <= 1) {
                dx = xcenter - ref.x;
                dy = ycenter - ref.y;
                tx_output("Reading image no. %5i...    dx = %4i, dy = %4i\n", image,
                          static_cast<int>(dx), static_cast<int>(dy));
            } else {
                dx = xcenter - ref.cx;
                dy = ycenter - ref.cy;
                tx_output("Reading image no. %5i...    dx = %6.2f, dy = %6.2f\n", image, dx, dy);
            }
            // The weight of the frame: ones of its size, R4 for addAt.
            bool placed;
            // The frame keeps its own size here and is added at a whole-pixel offset into the
            // doubled result, so it needs no enlarging.
            if (method <= 1 && resize) {
                placed = work.create(n1, n2, R4) && work.fill(1.0) && frame.setType(R4) &&
                         addAt(frame, static_cast<int>(dx), static_cast<int>(dy)) &&
                         weights.addAt(work, static_cast<int>(dx), static_cast<int>(dy));
            } else {
                placed = work.fill(1.0);
                // The sums below need operands of the result's size. Enlarging before the shift
                // also gives pixels moved past the old edge room to land.
                if (placed && method >= 2 && resize)
                    placed = frame.resize(2 * n1, 2 * n2, -1) && work.resize(2 * n1, 2 * n2, -1);
                placed = placed && moveFrame(frame, method, dx, dy) &&
                         moveFrame(work, method, dx, dy) && (*this += frame) &&
                         (weights += work);
            }
            if (!placed) {
                frame.closeFile();
                return false;
            }
            // Asked only once the frame is in both sums, so a stopped run still ends in the
            // average of the frames taken so far.
            if (ssaStopped(polls, "SSA", image)) {
                interrupted = true;
                break;
            }
        }
        frame.closeFile();
    }
    if (weights.elementCount == 0) return true;
    // A pixel no frame reached has weight 0; with 1 instead it keeps its sum and is not divided by
    // zero. Where three whole frames sum to 12, the weight 3 gives 4.
    weights.replaceZeros(1.0);
    return *this /= weights;
}
