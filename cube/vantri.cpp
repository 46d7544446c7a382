// Slitlet realignment of the 1024 x 1024 raw frames of the 32-slitlet
// integral-field spectrometer: each slitlet of 32 columns moved along the
// rows by its whole-pixel offset, reordered into its place on the sky and
// written as a 32 x 32 x N cube, and the inverse. Every result element is
// read straight from its source element, so one call is linear in the
// frame size.
#include "raw3d.h"

#include <cstring>

#include "Fits.h"
#include "txOutput.h"

namespace {

constexpr int width = 1024;
constexpr int strips = 32;

struct setting {
    int margin;
    int offsets[strips];
};

const setting settingK = {56, {0, 16, 1, 17, 2, 18, 2, 18, 3, 19, 4, 19, 4, 19, 4, 40,
                               56, 19, 4, 19, 4, 19, 3, 18, 3, 18, 2, 17, 1, 16, 0, 15}};
const setting settingHK = {60, {0, 18, 0, 18, 0, 18, 1, 18, 0, 18, 1, 18, 1, 18, 1, 42,
                                60, 18, 1, 18, 1, 18, 1, 18, 0, 18, 0, 18, 0, 18, 0, 18}};

const setting &settingOf(int mode) { return mode == 2 ? settingHK : settingK; }

// The 0-based sky slot of slitlet k: q(k) - 1.
int slotOf(int k) {
    const int i = (k % 16) / 2;
    if (k < 16) return k % 2 == 0 ? 8 + i : 7 - i;
    return k % 2 == 0 ? 31 - i : 16 + i;
}

bool hasFrameWidth(const Fits &frame) {
    if (frame.naxis[0] >= 1 && frame.naxis[1] == width) return true;
    tx_output("vantri: frame must have 1024 columns.\n");
    return false;
}

// Copies 32 elements from element `from` on as R4 values (R4 straight
// from its view).
struct reader {
    const Fits &f;
    void copy32(float *to, txint64 from) const {
        if (f.bitpix == Fits::R4)
            std::memcpy(to, f.r4data + from, 32 * sizeof(float));
        else
            for (int i = 0; i < 32; ++i) to[i] = static_cast<float>(f.valueAt(from + i));
    }
};

// The array to build the result in: the result itself, or a scratch array
// when the result is the source.
struct target {
    Fits scratch;
    Fits &result;
    const bool aliased;
    target(const Fits &source, Fits &r) : result(r), aliased(&source == &r) {}
    Fits &array() { return aliased ? scratch : result; }
    bool finish() { return !aliased || result.copy(scratch); }
};

} // namespace

bool vantri_shift(const Fits &frame, Fits &result, int mode) {
    if (!hasFrameWidth(frame)) return false;
    const setting &s = settingOf(mode);
    const txint64 rows = frame.axisLength(2), planes = frame.axisLength(3);
    const txint64 outRows = rows + s.margin;
    const bool wide = frame.bitpix == Fits::R8;
    target place(frame, result);
    Fits &out = place.array();
    if (!out.create(width, outRows, planes, wide ? Fits::R8 : Fits::R4)) return false;
    out.copyHeader(frame);
    out.updateHeader();
    const reader read{frame};
    for (txint64 z = 0; z < planes; ++z)
        for (int k = 0; k < strips; ++k) {
            // Row r of the slitlet lands on row r + margin - offset.
            const txint64 move = s.margin - s.offsets[k];
            for (txint64 r = 0; r < rows; ++r) {
                const txint64 from = width * (r + rows * z) + 32 * k;
                const txint64 to = width * (r + move + outRows * z) + 32 * k;
                if (wide)
                    std::memcpy(out.r8data + to, frame.r8data + from, 32 * sizeof(double));
                else
                    read.copy32(out.r4data + to, from);
            }
        }
    // The reference pixel follows the whole-frame move by the margin.
    if (out.hasWcs()) {
        out.setFloatKey("CRPIX1", out.getCRPIX(1));
        out.setFloatKey("CRPIX2", out.getCRPIX(2) + s.margin);
        out.setFloatKey("CRPIX3", out.getCRPIX(3));
    }
    return place.finish();
}

bool vantri_cube(const Fits &frame, Fits &cube, int mode) {
    if (!hasFrameWidth(frame)) return false;
    const setting &s = settingOf(mode);
    const txint64 rows = frame.axisLength(2), depth = rows + s.margin;
    target place(frame, cube);
    Fits &out = place.array();
    if (!out.create(32, 32, depth, Fits::R4)) return false;
    const reader read{frame};
    float *c = out.r4data;
    for (int k = 0; k < strips; ++k) {
        const txint64 move = s.margin - s.offsets[k];
        const int slot = slotOf(k);
        // Plane z of spaxel (i, slot) is row z - move of the slitlet's
        // column i; the planes outside the slitlet's rows stay 0.
        for (txint64 r = 0; r < rows; ++r) {
            float *to = c + 1024 * (r + move) + 32 * slot;
            const txint64 from = width * r + 32 * k;
            read.copy32(to, from);
        }
    }
    return place.finish();
}

bool vantri_uncube(const Fits &cube, Fits &frame, int mode) {
    if (cube.naxis[1] != 32 || cube.axisLength(2) != 32) {
        tx_output("vantri: cube must be 32 x 32.\n");
        return false;
    }
    const setting &s = settingOf(mode);
    const txint64 depth = cube.axisLength(3), rows = depth - s.margin;
    if (rows < 1) {
        tx_output("vantri: cube must have more planes than the margin.\n");
        return false;
    }
    target place(cube, frame);
    Fits &out = place.array();
    if (!out.create(width, rows, Fits::R4)) return false;
    const reader read{cube};
    float *f = out.r4data;
    for (int k = 0; k < strips; ++k) {
        const txint64 move = s.margin - s.offsets[k];
        const int slot = slotOf(k);
        // Row r of the slitlet comes from plane r + move; planes past the
        // cube leave 0.
        for (txint64 r = 0; r < rows && r + move < depth; ++r) {
            const txint64 from = 1024 * (r + move) + 32 * slot;
            float *to = f + width * r + 32 * k;
            read.copy32(to, from);
        }
    }
    return place.finish();
}

int vantri_dpixapply(Fits &frame, const Fits &dpl, int method, int boxsize, bool repair) {
    Fits cube, cubeList;
    if (!vantri_cube(frame, cube, 1) || !vantri_cube(dpl, cubeList, 1)) return VantriNotRearranged;
    if (repair && !cube.dpixapply(cubeList, method, boxsize)) return VantriRepairFailed;
    return vantri_uncube(cube, frame, 1) ? VantriRepaired : VantriRepairFailed;
}
