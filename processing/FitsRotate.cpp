// Rotation by any angle, and the replacement of blank (non-finite) and zero
// elements.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Fits.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

constexpr double radiansPerDegree = txPI / 180.0;

template <typename T> void replaceZeroStored(T *d, txint64 n, double s, double z, T stored) {
    for (txint64 i = 0; i < n; ++i)
        if (d[i] * s + z == 0.0) d[i] = stored;
}

} // namespace

void Fits::cblank(double value) {
    const txint64 n = elementCount;
    if (bitpix == R4) {
        const float v = static_cast<float>(value);
        for (txint64 i = 0; i < n; ++i)
            if (!std::isfinite(r4data[i])) r4data[i] = v;
    } else if (bitpix == R8) {
        for (txint64 i = 0; i < n; ++i)
            if (!std::isfinite(r8data[i])) r8data[i] = value;
    } else if (bitpix == C16) {
        for (txint64 i = 0; i < n; ++i) {
            double *p = r8data + 2 * i;
            if (!std::isfinite(p[0]) || !std::isfinite(p[1])) p[0] = p[1] = value;
        }
    }
}

void Fits::replaceZeros(double value) {
    const txint64 n = elementCount;
    // The stored form of value, truncated toward zero and kept to the
    // element's width (the low bits, as the type conversions keep them).
    const uint64_t stored = isIntegerType() ? static_cast<uint64_t>(truncToInt64((value - bzero) / bscale)) : 0;
    switch (bitpix) {
    case I1:
        replaceZeroStored(i1data, n, bscale, bzero, static_cast<uint8_t>(stored));
        break;
    case I2:
        replaceZeroStored(i2data, n, bscale, bzero, static_cast<int16_t>(static_cast<uint16_t>(stored)));
        break;
    case I4:
        replaceZeroStored(i4data, n, bscale, bzero, static_cast<int32_t>(static_cast<uint32_t>(stored)));
        break;
    case R4: {
        const float v = static_cast<float>(value);
        for (txint64 i = 0; i < n; ++i)
            if (r4data[i] == 0.0f) r4data[i] = v;
        break;
    }
    case R8:
        for (txint64 i = 0; i < n; ++i)
            if (r8data[i] == 0.0) r8data[i] = value;
        break;
    }
}

bool Fits::rotate(float angle, float xc, float yc, bool quarterTurns) {
    if (quarterTurns && (angle == 0.0f || angle == 90.0f || angle == 180.0f || angle == 270.0f))
        return rot90(*this, static_cast<int>(angle));
    if (!setType(R4, 1.0, 0.0)) return false;
    if (naxis[0] != 2) {
        tx_named("enlarge", "Only 2D images allowed\n");
        return false;
    }
    const txint64 n1 = naxis[1], n2 = naxis[2];
    const size_t count = static_cast<size_t>(n1 * n2);
    float *source = static_cast<float *>(std::malloc(count * sizeof(float)));
    float *weight = static_cast<float *>(std::calloc(count, sizeof(float)));
    // Output pixels that blank (non-finite) sub-pixels reached.
    unsigned char *blank = static_cast<unsigned char *>(std::calloc(count, 1));
    if (!source || !weight || !blank) {
        std::free(source);
        std::free(weight);
        std::free(blank);
        tx_named("rotate", "Could not allocate memory\n");
        return false;
    }
    std::memcpy(source, r4data, count * sizeof(float));
    std::memset(r4data, 0, count * sizeof(float));

    double cx = xc, cy = yc;
    if (xc == -1.0f && yc == -1.0f) {
        cx = static_cast<double>(n1 + 1) / 2.0;
        cy = static_cast<double>(n2 + 1) / 2.0;
    }
    const double t = static_cast<double>(angle) * radiansPerDegree;
    const double c = std::cos(t), s = std::sin(t);
    // Sub-pixel (X, Y) of the twice-enlarged image (1-based) has its centre
    // at u = (X + 0.5) / 2, v = (Y + 0.5) / 2 and a quarter of its pixel's
    // value; it goes to the pixel nearest to its turned centre. Visited in
    // the enlarged image's storage order, Y outer and X inner.
    const double du = 0.5 * c, dv = 0.5 * s; // change of u', v' per step in X
    for (txint64 Y = 1; Y <= 2 * n2; ++Y) {
        const double v = (static_cast<double>(Y) + 0.5) / 2.0;
        const double u1 = (1.0 + 0.5) / 2.0;
        const double ur = cx + c * (u1 - cx) - s * (v - cy) + 0.5;
        const double vr = cy + s * (u1 - cx) + c * (v - cy) + 0.5;
        const float *row = source + ((Y - 1) / 2) * n1;
        for (txint64 k = 0; k < 2 * n1; ++k) {
            const double up = ur + static_cast<double>(k) * du;
            const double vp = vr + static_cast<double>(k) * dv;
            const double fi = std::floor(up), fj = std::floor(vp);
            if (!(fi >= 1.0 && fi <= static_cast<double>(n1) && fj >= 1.0 &&
                  fj <= static_cast<double>(n2)))
                continue;
            const txint64 index = (static_cast<txint64>(fi) - 1) + n1 * (static_cast<txint64>(fj) - 1);
            const float value = row[k / 2];
            if (!std::isfinite(value)) {
                blank[index] = 1;
                continue;
            }
            r4data[index] += value * 0.25f;
            weight[index] += 0.25f;
        }
    }
    // Blank pixels are missing values: a pixel is the average of the finite
    // sub-pixels it received, blank (NaN) when it received blank ones only,
    // and 0 when nothing reached it (the corners the turn uncovers).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (size_t i = 0; i < count; ++i)
        r4data[i] = weight[i] > 0.0f ? r4data[i] / weight[i] : (blank[i] ? nan : 0.0f);
    std::free(source);
    std::free(weight);
    std::free(blank);
    rotateWcs(angle, cx, cy);
    return true;
}
