// Whole-pixel shifts: zero-filling, cyclic, the two-axis entry with its
// modes, and the reassembly of Fourier transforms.
//
// Elements are moved as stored bytes (a C16 element as its 16 bytes), so
// one byte-level pass serves all six element types. Along axis 1 each line
// is contiguous; along axes 2 and 3 the lines of neighbouring x are moved
// together: blocks of whole rows (or planes) for the zero-filling shift, and
// chunks of several x gathered into a buffer for the cyclic one.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Fits.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

// The length of axis k, 1 beyond the axis count.
txint64 lengthOf(const Fits &f, int k) { return k <= f.naxis[0] ? f.axisLength(k) : 1; }

bool knownType(int bitpix) {
    return bitpix == Fits::I1 || bitpix == Fits::I2 || bitpix == Fits::I4 ||
           bitpix == Fits::R4 || bitpix == Fits::R8 || bitpix == Fits::C16;
}

// Bytes of one element.
size_t elementBytes(const Fits &f) {
    return f.bitpix == Fits::C16 ? 16 : static_cast<size_t>(f.bytesPerPixel);
}

// Non-negative remainder of d modulo n (n > 0).
txint64 positiveModulo(txint64 d, txint64 n) {
    const txint64 r = d % n;
    return r < 0 ? r + n : r;
}

void moveReferencePixels(Fits &f, txint64 dx, txint64 dy, txint64 dz, bool third) {
    if (!f.hasWcs()) return;
    f.setFloatKey("CRPIX1", f.getCRPIX(1) + static_cast<double>(dx));
    f.setFloatKey("CRPIX2", f.getCRPIX(2) + static_cast<double>(dy));
    if (third) f.setFloatKey("CRPIX3", f.getCRPIX(3) + static_cast<double>(dz));
}

// The data seen as `outer` blocks of `length` lines of `inner` bytes along
// the shifted axis: axis 1 is (rows, N1, element), axis 2 (planes, N2, row),
// axis 3 (1, N3, plane).
struct AxisLayout {
    txint64 outer, length;
    size_t inner;
};

AxisLayout layoutOf(const Fits &f, int axis) {
    const size_t e = elementBytes(f);
    const txint64 n1 = lengthOf(f, 1), n2 = lengthOf(f, 2), n3 = lengthOf(f, 3);
    switch (axis) {
    case 1:
        return {n2 * n3, n1, e};
    case 2:
        return {n3, n2, e * static_cast<size_t>(n1)};
    default:
        return {1, n3, e * static_cast<size_t>(n1 * n2)};
    }
}

// The stored bytes of the value 0 in f's element type and scaling: all zero
// bytes except for an integer array with an offset (BZERO 32768 of unsigned
// 16-bit data stores 0 as -32768).
struct ZeroElement {
    unsigned char bytes[16] = {};
    size_t size = 0;
    bool allZero = true;
};

ZeroElement zeroElementOf(const Fits &f) {
    ZeroElement z;
    z.size = elementBytes(f);
    z.allZero = !f.storedZeroElement(z.bytes);
    return z;
}

// Sets `bytes` bytes at p (a whole number of elements) to the value 0.
void clearElements(char *p, size_t bytes, const ZeroElement &zero) {
    if (zero.allZero) {
        std::memset(p, 0, bytes);
        return;
    }
    for (size_t i = 0; i + zero.size <= bytes; i += zero.size) std::memcpy(p + i, zero.bytes, zero.size);
}

// Zero-filling shift by d (0 < |d| < length) along one axis, in place.
void zeroShiftAxis(Fits &f, int axis, txint64 d, const ZeroElement &zero) {
    const AxisLayout L = layoutOf(f, axis);
    char *base = static_cast<char *>(f.dataBuffer);
    const size_t block = static_cast<size_t>(L.length) * L.inner;
    const size_t moved = static_cast<size_t>(L.length - (d < 0 ? -d : d)) * L.inner;
    const size_t cleared = block - moved;
    for (txint64 o = 0; o < L.outer; ++o) {
        char *b = base + static_cast<size_t>(o) * block;
        if (d > 0) {
            std::memmove(b + cleared, b, moved);
            clearElements(b, cleared, zero);
        } else {
            std::memmove(b, b + cleared, moved);
            clearElements(b + moved, cleared, zero);
        }
    }
}

// Cyclic shift by r (0 < r < length) along one axis, through `buffer`,
// which holds `length` lines of up to `chunk` bytes.
void cyclicShiftAxis(Fits &f, int axis, txint64 r, char *buffer, size_t chunk) {
    const AxisLayout L = layoutOf(f, axis);
    char *base = static_cast<char *>(f.dataBuffer);
    const size_t block = static_cast<size_t>(L.length) * L.inner;
    if (axis == 1) {
        // Lines are contiguous: copy each out and back in two pieces.
        const size_t e = L.inner;
        const size_t tail = static_cast<size_t>(r) * e;
        const size_t head = block - tail;
        for (txint64 o = 0; o < L.outer; ++o) {
            char *b = base + static_cast<size_t>(o) * block;
            std::memcpy(buffer, b, block);
            std::memcpy(b + tail, buffer, head);
            std::memcpy(b, buffer + head, tail);
        }
        return;
    }
    // Lines of neighbouring x side by side: gather `length` pieces of up to
    // `chunk` bytes, write them back rotated.
    for (txint64 o = 0; o < L.outer; ++o) {
        char *b = base + static_cast<size_t>(o) * block;
        for (size_t c0 = 0; c0 < L.inner; c0 += chunk) {
            const size_t w = std::min(chunk, L.inner - c0);
            for (txint64 l = 0; l < L.length; ++l)
                std::memcpy(buffer + static_cast<size_t>(l) * w, b + static_cast<size_t>(l) * L.inner + c0, w);
            for (txint64 l = 0; l < L.length; ++l) {
                txint64 from = l - r;
                if (from < 0) from += L.length;
                std::memcpy(b + static_cast<size_t>(l) * L.inner + c0,
                            buffer + static_cast<size_t>(from) * w, w);
            }
        }
    }
}

// Bytes of the gathering chunk for axes 2 and 3: about 1 MiB of buffer in
// all, at least one element.
size_t chunkBytes(const Fits &f, txint64 length, size_t inner) {
    const size_t e = elementBytes(f);
    size_t chunk = (size_t(1) << 20) / static_cast<size_t>(std::max<txint64>(length, 1));
    chunk = std::max(e, chunk / e * e);
    return std::min(chunk, inner);
}

} // namespace

bool Fits::storedZeroElement(unsigned char element[16]) const {
    std::memset(element, 0, 16);
    if (!isIntegerType() || bzero == 0.0) return false;
    // The conversion of the value setter: (0 - BZERO) / BSCALE truncated,
    // the low bits kept in the element's width.
    const uint64_t stored = static_cast<uint64_t>(truncToInt64(-bzero / bscale));
    if (bitpix == I1) {
        const uint8_t v = static_cast<uint8_t>(stored);
        std::memcpy(element, &v, sizeof v);
    } else if (bitpix == I2) {
        const uint16_t v = static_cast<uint16_t>(stored);
        std::memcpy(element, &v, sizeof v);
    } else {
        const uint32_t v = static_cast<uint32_t>(stored);
        std::memcpy(element, &v, sizeof v);
    }
    return stored != 0;
}

bool Fits::ishift(txint64 dx, txint64 dy, txint64 dz) {
    if (elementCount <= 0) return true;
    const txint64 n[4] = {0, lengthOf(*this, 1), lengthOf(*this, 2), lengthOf(*this, 3)};
    const txint64 d[4] = {0, dx, dy, dz};
    for (int k = 1; k <= 3; ++k) {
        const txint64 m = d[k] < 0 ? -d[k] : d[k];
        if (m >= n[k]) {
            fill(0.0);
            return true;
        }
    }
    if (knownType(bitpix)) {
        const ZeroElement zero = zeroElementOf(*this);
        for (int k = 1; k <= 3; ++k)
            if (d[k] != 0) zeroShiftAxis(*this, k, d[k], zero);
    }
    moveReferencePixels(*this, dx, dy, dz, true);
    return true;
}

bool Fits::wrap(txint64 dx, txint64 dy, txint64 dz) {
    if (elementCount <= 0) return true;
    const txint64 n[4] = {0, lengthOf(*this, 1), lengthOf(*this, 2), lengthOf(*this, 3)};
    const txint64 d[4] = {0, dx, dy, dz};
    txint64 r[4] = {0, 0, 0, 0};
    size_t need = 0;
    for (int k = 1; k <= 3; ++k) {
        r[k] = positiveModulo(d[k], n[k]);
        if (r[k] == 0) continue;
        const AxisLayout L = layoutOf(*this, k);
        const size_t bytes = k == 1 ? static_cast<size_t>(L.length) * L.inner
                                    : static_cast<size_t>(L.length) *
                                          chunkBytes(*this, L.length, L.inner);
        need = std::max(need, bytes);
    }
    if (need > 0 && knownType(bitpix)) {
        char *buffer = static_cast<char *>(std::malloc(need));
        if (!buffer) {
            tx_named("wrap", "Could not allocate memory\n");
            return false;
        }
        for (int k = 1; k <= 3; ++k) {
            if (r[k] == 0) continue;
            const AxisLayout L = layoutOf(*this, k);
            cyclicShiftAxis(*this, k, r[k], buffer, chunkBytes(*this, L.length, L.inner));
        }
        std::free(buffer);
    }
    moveReferencePixels(*this, dx, dy, dz, true);
    return true;
}

bool Fits::shiftPixels(txint64 dx, txint64 dy, int mode) {
    if (mode == ShiftCyclic) return wrap(dx, dy, 0);
    if (mode == ShiftZeroFill && elementCount > 0) {
        const txint64 n1 = lengthOf(*this, 1), n2 = lengthOf(*this, 2);
        const txint64 ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
        if (ax > n1 || ay > n2) {
            fill(0.0);
        } else if (knownType(bitpix)) {
            const ZeroElement zero = zeroElementOf(*this);
            if (ax == n1 || ay == n2) {
                // Every pixel is vacated.
                clearElements(static_cast<char *>(dataBuffer),
                              static_cast<size_t>(elementCount) * elementBytes(*this), zero);
            } else {
                if (ax > 0) zeroShiftAxis(*this, 1, dx, zero);
                if (ay > 0) zeroShiftAxis(*this, 2, dy, zero);
            }
        }
    }
    moveReferencePixels(*this, dx, dy, 0, false);
    return true;
}

bool Fits::reass() {
    if (elementCount <= 0) return true;
    const txint64 n1 = lengthOf(*this, 1), n2 = lengthOf(*this, 2), n3 = lengthOf(*this, 3);
    const txint64 s1 = n1 / 2 + n1 % 2;
    const txint64 s2 = n2 > 1 ? n2 / 2 + n2 % 2 : 0;
    const txint64 s3 = n3 > 1 ? n3 / 2 + n3 % 2 : 0;
    return wrap(s1, s2, s3);
}
