// Index boxes and resizing: the normaliser that turns a box with open
// bounds into exact 1-based bounds, and the resize that gives an array new
// axis lengths keeping the corner at its first element.
#include <algorithm>
#include <cstring>
#include <utility>

#include "Fits.h"
#include "txOutput.h"

namespace {

// One axis of a box with length n: open bounds filled in, reversed ones
// swapped.
void normalizePair(int &lo, int &hi, txint64 n) {
    if (lo >= 1 && hi < 1)
        hi = static_cast<int>(n);
    else if (lo < 1 && hi >= 1)
        lo = 1;
    else if (lo == -1 && hi == -1) {
        lo = 1;
        hi = static_cast<int>(n);
    }
    if (lo > hi) std::swap(lo, hi);
}

bool pairInside(int lo, int hi, txint64 n) { return lo >= 1 && hi >= 1 && lo <= n && hi <= n; }

bool knownType(int code) {
    return code == Fits::I1 || code == Fits::I2 || code == Fits::I4 || code == Fits::R4 ||
           code == Fits::R8 || code == Fits::C16;
}

} // namespace

bool Fits::normalizeBox(int &x1, int &x2, int &y1, int &y2, int &z1, int &z2) const {
    int b[6] = {x1, x2, y1, y2, z1, z2};
    bool inside = true;
    for (int a = 0; a < 3; ++a) {
        const txint64 n = axisLength(a + 1);
        normalizePair(b[2 * a], b[2 * a + 1], n);
        inside = inside && pairInside(b[2 * a], b[2 * a + 1], n);
    }
    if (!inside) {
        tx_output("[%i:%i, %i:%i, %i:%i] out of bounds.\n", b[0], b[1], b[2], b[3], b[4], b[5]);
        return false;
    }
    x1 = b[0];
    x2 = b[1];
    y1 = b[2];
    y2 = b[3];
    z1 = b[4];
    z2 = b[5];
    return true;
}

bool Fits::resize(txint64 n1, txint64 n2, txint64 n3) {
    if (n1 == naxis[1] && n2 == naxis[2] && n3 == naxis[3]) return true;
    if (!knownType(bitpix)) return false;
    // A negative element count would reach create otherwise.
    if (n1 < -1) {
        tx_named("resize", "invalid length %lli\n", static_cast<long long>(n1));
        return false;
    }
    if (n1 == -1) n1 = naxis[1];
    if (n2 == -1) n2 = naxis[2];
    if (n3 == -1) n3 = naxis[3];

    // The new block comes zero filled from create (for an integer array
    // with a BZERO it is filled with the stored form of 0); only the shared
    // corner is copied, row by row, as stored values.
    Fits grown;
    if (!grown.create(n1, n2, n3, bitpix)) return false;
    const txint64 width = std::abs(bitpix) / 8;
    unsigned char zero[16];
    if (storedZeroElement(zero)) {
        char *to = static_cast<char *>(grown.dataBuffer);
        for (txint64 i = 0; i < grown.elementCount; ++i) std::memcpy(to + i * width, zero, static_cast<size_t>(width));
    }
    const bool hasData = dataBuffer && elementCount > 0 && naxis[0] > 0;
    const txint64 oldN1 = naxis[1], oldN2 = axisLength(2), oldN3 = axisLength(3);
    const txint64 cx = hasData ? std::min(oldN1, grown.naxis[1]) : 0;
    const txint64 cy = hasData ? std::min(oldN2, grown.axisLength(2)) : 0;
    const txint64 cz = hasData ? std::min(oldN3, grown.axisLength(3)) : 0;
    if (cx > 0) {
        const char *from = static_cast<const char *>(dataBuffer);
        char *to = static_cast<char *>(grown.dataBuffer);
        for (txint64 z = 0; z < cz; ++z)
            for (txint64 y = 0; y < cy; ++y)
                std::memcpy(to + (grown.naxis[1] * (y + grown.axisLength(2) * z)) * width,
                            from + (oldN1 * (y + oldN2 * z)) * width,
                            static_cast<size_t>(cx * width));
    }

    // This array takes the new block; type, scaling, header and names stay.
    swapBlock(grown);
    for (int i = 0; i < 4; ++i) naxis[i] = grown.naxis[i];
    elementCount = grown.elementCount;
    bytesPerPixel = static_cast<unsigned short>(width);
    return true;
}
