// Mirroring a Fits array along one axis, with the world-coordinate keys of
// that axis rewritten so the data keep their world positions.
#include "Fits.h"

#include <algorithm>
#include <cstdio>

#include "txOutput.h"

namespace {

// Exchanges element a with element b; an element is W values of T (C16 is
// two doubles), so whole elements move for every type.
template <typename T, int W> inline void swapElement(T *d, txint64 a, txint64 b) {
    for (int w = 0; w < W; ++w) std::swap(d[a * W + w], d[b * W + w]);
}

template <typename T, int W> void flipData(T *d, txint64 n1, txint64 n2, txint64 n3, int axis) {
    if (axis == 1) {
        for (txint64 line = 0; line < n2 * n3; ++line) {
            const txint64 base = line * n1;
            for (txint64 i = 0, j = n1 - 1; i < j; ++i, --j)
                swapElement<T, W>(d, base + i, base + j);
        }
    } else {
        // Axis 2 exchanges whole rows within each plane, axis 3 whole planes.
        const txint64 run = axis == 2 ? n1 : n1 * n2; // elements per exchanged block
        const txint64 len = axis == 2 ? n2 : n3;      // blocks along the axis
        const txint64 groups = axis == 2 ? n3 : 1;
        for (txint64 g = 0; g < groups; ++g) {
            T *base = d + g * run * len * W;
            for (txint64 i = 0, j = len - 1; i < j; ++i, --j)
                std::swap_ranges(base + i * run * W, base + (i + 1) * run * W, base + j * run * W);
        }
    }
}

// Key `name`, when present with a numeric value, becomes f(value).
template <typename F> void rewriteKey(Fits &a, const char *name, F f) {
    double v;
    if (a.getFloatKey(name, v)) a.setFloatKey(name, f(v));
}

} // namespace

void Fits::scalePixelSteps(const double factor[3]) {
    char key[32];
    // Row factors that CDELTi already applies to the PC terms of row i.
    double row[3] = {1.0, 1.0, 1.0};
    for (int j = 1; j <= 3; ++j) {
        if (factor[j - 1] == 1.0) continue;
        std::snprintf(key, sizeof key, "CDELT%d", j);
        double v;
        if (getFloatKey(key, v)) {
            setFloatKey(key, v * factor[j - 1]);
            row[j - 1] = factor[j - 1];
        }
    }
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            const double column = factor[j - 1];
            if (column != 1.0) {
                std::snprintf(key, sizeof key, "CD%d_%d", i, j);
                rewriteKey(*this, key, [column](double v) { return v * column; });
            }
            const double pc = column / row[i - 1];
            if (pc != 1.0) {
                std::snprintf(key, sizeof key, "PC%d_%d", i, j);
                rewriteKey(*this, key, [pc](double v) { return v * pc; });
            }
        }
}

bool Fits::flip(int axis) {
    if (axis < 1 || axis > naxis[0]) {
        tx_output("Wrong axes specifier %i for flip.\n", axis);
        return false;
    }
    const txint64 n1 = naxis[1], n2 = axisLength(2), n3 = axisLength(3);
    switch (bitpix) {
    case I1:
        flipData<uint8_t, 1>(i1data, n1, n2, n3, axis);
        break;
    case I2:
        flipData<int16_t, 1>(i2data, n1, n2, n3, axis);
        break;
    case I4:
        flipData<int32_t, 1>(i4data, n1, n2, n3, axis);
        break;
    case R4:
        flipData<float, 1>(r4data, n1, n2, n3, axis);
        break;
    case R8:
        flipData<double, 1>(r8data, n1, n2, n3, axis);
        break;
    case C16:
        flipData<double, 2>(r8data, n1, n2, n3, axis);
        break;
    }

    // Pixel p of the axis becomes length + 1 - p: the reference pixel is
    // mirrored and the steps along the axis change sign.
    char key[32];
    const double length = static_cast<double>(naxis[axis]);
    std::snprintf(key, sizeof key, "CRPIX%d", axis);
    rewriteKey(*this, key, [length](double v) { return length - v + 1.0; });
    double factor[3] = {1.0, 1.0, 1.0};
    factor[axis - 1] = -1.0;
    scalePixelSteps(factor);
    return true;
}
