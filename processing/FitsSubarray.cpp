// Cutting arrays: boxes copied out with their header and world
// coordinates, axes of length 1 dropped with their coordinate keys
// renumbered away, elements gathered by a list of flat indices, and a line
// reordered by such a list.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "Fits.h"
#include "txOutput.h"

namespace {

// Rounds an index value to the nearest integer, halves away from zero. Every
// double has an answer: NaN gives 0 and values beyond the 64-bit range give
// its ends, all of them positions outside any array.
inline txint64 roundIndex(double v) {
    constexpr double beyond = 9223372036854775808.0; // 2^63
    if (std::isnan(v)) return 0;
    if (v >= beyond) return std::numeric_limits<txint64>::max();
    if (v < -beyond) return std::numeric_limits<txint64>::min();
    return static_cast<txint64>(std::round(v));
}

// result[i] = source[index(i)] for the stored elements of type T.
template <typename T> void gather(const Fits &source, const Fits &indices, Fits &result) {
    const T *from = static_cast<const T *>(source.dataBuffer);
    T *to = static_cast<T *>(result.dataBuffer);
    txint64 i = 0;
    indices.forEachValue([&](double v) { to[i++] = from[roundIndex(v) - 1]; });
}

struct ComplexPair {
    double re, im;
};

// The axes (bit a - 1 for axis a) that removeDegenerateAxes drops: those of
// length 1 before the last longer axis, unless the array is one element.
int droppedAxesMask(const Fits &f) {
    const int count = static_cast<int>(std::min<txint64>(f.naxis[0], 3));
    if (count < 1 || f.elementCount == 1) return 0;
    int last = 0;
    for (int i = 1; i <= count; ++i)
        if (f.naxis[i] > 1) last = i;
    int mask = 0;
    for (int i = 1; i < last; ++i)
        if (f.naxis[i] <= 1) mask |= 1 << (i - 1);
    return mask;
}

// The header of the last cut made on this thread and what it was made from:
// a script that pulls spectra or boxes out of one array in a loop over
// positions cuts the same header each time, and that header work (its copy,
// the world-coordinate tests, the renumbering of the dropped axes) costs
// more than the elements of a spectrum. The result header depends only on
// the source's header text, projection code, axis count and type, the
// cut's lengths and the first pixels of the axes that stay.
struct CutMemo {
    std::string source;
    char sourceProjection[9] = {};
    txint64 sourceAxes = 0;
    int bitpix = 0;
    txint64 size[3] = {0, 0, 0};
    int first[3] = {0, 0, 0};
    std::string header;
    char projection[9] = {};
    txint64 axes[4] = {0, 0, 0, 0};
    bool valid = false;

    bool matches(const Fits &from, size_t bytes, txint64 sx, txint64 sy, txint64 sz,
                 const int *kept) const {
        return valid && from.naxis[0] == sourceAxes && from.bitpix == bitpix && size[0] == sx &&
               size[1] == sy && size[2] == sz && first[0] == kept[0] && first[1] == kept[1] &&
               first[2] == kept[2] && source.size() == bytes &&
               std::memcmp(sourceProjection, from.projectionCode, sizeof sourceProjection) == 0 &&
               std::memcmp(source.data(), from.headerText, bytes) == 0;
    }
    void keep(const Fits &from, size_t bytes, txint64 sx, txint64 sy, txint64 sz, const int *kept,
              const Fits &made) {
        valid = false;
        if (!made.headerText || made.headerLength <= 0) return;
        try {
            source.assign(from.headerText, bytes);
            header.assign(made.headerText, static_cast<size_t>(made.headerLength));
        } catch (const std::bad_alloc &) {
            return;
        }
        std::memcpy(sourceProjection, from.projectionCode, sizeof sourceProjection);
        sourceAxes = from.naxis[0];
        bitpix = from.bitpix;
        size[0] = sx;
        size[1] = sy;
        size[2] = sz;
        for (int a = 0; a < 3; ++a) first[a] = kept[a];
        std::memcpy(projection, made.projectionCode, sizeof projection);
        for (int j = 0; j <= 3; ++j) axes[j] = made.naxis[j];
        valid = true;
    }
};

CutMemo &cutMemo() {
    thread_local CutMemo memo;
    return memo;
}

} // namespace

bool Fits::extractSubArray(Fits &result, int x1, int x2, int y1, int y2, int z1, int z2) const {
    if (&result == this) {
        Fits cut;
        return extractSubArray(cut, x1, x2, y1, y2, z1, z2) && result.copy(cut);
    }
    if (!normalizeBox(x1, x2, y1, y2, z1, z2)) return false;
    if (x1 == 1 && y1 == 1 && z1 == 1 && x2 == naxis[1] && y2 == axisLength(2) &&
        z2 == axisLength(3))
        return result.copy(*this);

    const txint64 sx = x2 - x1 + 1, sy = y2 - y1 + 1, sz = z2 - z1 + 1;
    // The result is shaped as create shapes it, but its block is not cleared
    // (every element is written below) and it gets no header of its own: it
    // takes this array's header.
    if (!result.takeShape(sx, sy, sz, bitpix, leaveContents)) return false;
    if (isIntegerType()) {
        result.bscale = bscale;
        result.bzero = bzero;
    }
    const txint64 width = std::abs(bitpix) / 8;
    const txint64 n1 = naxis[1], n2 = axisLength(2);
    const char *from = static_cast<const char *>(dataBuffer);
    char *to = static_cast<char *>(result.dataBuffer);
    if (sx == 1) {
        // A column or a line along the third axis: one element per row,
        // gathered by its width rather than with a copy call each.
        const txint64 start = (x1 - 1) + n1 * ((y1 - 1) + n2 * (z1 - 1));
        const auto gatherColumn = [&](auto tag) {
            using T = decltype(tag);
            const T *src = reinterpret_cast<const T *>(from) + start;
            T *dst = reinterpret_cast<T *>(to);
            const txint64 plane = n1 * n2;
            if (sy == 1) {
                // A line along the third axis: its reads, a plane apart, are
                // independent of each other.
                for (txint64 k = 0; k < sz; ++k) dst[k] = src[k * plane];
                return;
            }
            for (txint64 k = 0; k < sz; ++k, src += plane)
                for (txint64 j = 0; j < sy; ++j) *dst++ = src[j * n1];
        };
        switch (width) {
        case 1: gatherColumn(uint8_t{}); break;
        case 2: gatherColumn(uint16_t{}); break;
        case 4: gatherColumn(uint32_t{}); break;
        case 8: gatherColumn(uint64_t{}); break;
        default: gatherColumn(ComplexPair{}); break;
        }
    } else {
        for (txint64 k = 0; k < sz; ++k)
            for (txint64 j = 0; j < sy; ++j) {
                const txint64 at = (x1 - 1) + n1 * ((y1 - 1 + j) + n2 * (z1 - 1 + k));
                std::memcpy(to, from + at * width, static_cast<size_t>(sx * width));
                to += sx * width;
            }
    }

    // The header: the one made last for a cut of this header to these
    // lengths from the same first pixels (of the axes that stay) is taken
    // as it is.
    CutMemo &memo = cutMemo();
    const int dropped = droppedAxesMask(result);
    const int first[] = {x1, y1, z1};
    int kept[3];
    for (int a = 0; a < 3; ++a) kept[a] = dropped & (1 << a) ? 0 : first[a];
    const size_t sourceBytes = headerText && headerLength > 0 ? static_cast<size_t>(headerLength) : 0;
    if (sourceBytes > 0 && memo.matches(*this, sourceBytes, sx, sy, sz, kept)) {
        if (!result.resizeHeader(static_cast<txint64>(memo.header.size()))) return false;
        std::memcpy(result.headerText, memo.header.data(), memo.header.size());
        std::memcpy(result.projectionCode, memo.projection, sizeof projectionCode);
        for (int j = 0; j <= 3; ++j) result.naxis[j] = memo.axes[j];
        return true;
    }

    // copyHeader, with the world-coordinate keys of this header read once
    // for the projection code and for the result (whose header is then the
    // same text).
    const int wcs = wcsAxisMask();
    bool resultWcs = false;
    bool headerCopied = result.copyHeaderText(*this);
    if (headerCopied) {
        if (wcs & countedAxesMask())
            std::memcpy(result.projectionCode, projectionCode, sizeof projectionCode);
        resultWcs = (wcs & result.countedAxesMask()) != 0;
    } else {
        resultWcs = result.hasWcs();
    }
    if (resultWcs) {
        // A reference pixel the header lacks is written only when the box
        // moves it. An axis cut from its first pixel keeps its card as it
        // is, and one the cut leaves of length 1 before a longer one goes
        // below with its cards.
        static const char *const keys[] = {"CRPIX1", "CRPIX2", "CRPIX3"};
        for (int a = 0; a < 3; ++a)
            if (first[a] != 1 && !(dropped & (1 << a)))
                result.setFloatKey(keys[a], result.getCRPIX(a + 1) - (first[a] - 1));
    }
    result.removeDegenerateAxes();
    if (headerCopied && sourceBytes > 0) memo.keep(*this, sourceBytes, sx, sy, sz, kept, result);
    return true;
}

void Fits::removeDegenerateAxes() {
    const int count = static_cast<int>(std::min<txint64>(naxis[0], 3));
    if (count < 1 || elementCount == 1) return;
    // Axes of length 1 before the last longer axis go; those after it stay
    // as world axes beyond the array's axes (a FITS reader gives such an
    // axis its one pixel, 1), so their cards keep their meaning as they are.
    int last = 0;
    for (int i = 1; i <= count; ++i)
        if (naxis[i] > 1) last = i;
    if (last == 0) return;
    const int dropped = droppedAxesMask(*this);
    int newAxis[3] = {0, 0, 0};
    txint64 length[4] = {0, 1, 1, 1};
    int kept = 0;
    for (int i = 1; i <= count; ++i) {
        if (dropped & (1 << (i - 1))) continue;
        newAxis[i - 1] = ++kept;
        length[kept] = naxis[i];
    }
    const int axes = last - (count - kept);
    if (kept == count && axes == count) return;
    if (kept < count) renumberWorldAxes(newAxis, count);
    for (int j = 1; j <= 3; ++j) naxis[j] = length[j];
    naxis[0] = axes;
    // The projection code follows the first axis, as the reader takes it.
    takeProjectionCode();
}

bool Fits::extractRange(Fits &result, const Fits &indices) const {
    if (&result == this || &result == &indices) {
        Fits gathered;
        return extractRange(gathered, indices) && result.copy(gathered);
    }
    const char *message = "indices out of range\n";
    if (indices.elementCount < 1) {
        tx_named("subscript", "%s", message);
        return false;
    }
    double lo = 0.0, hi = 0.0;
    indices.getMinMax(&lo, &hi);
    // getMinMax passes over non-finite values; they name no element.
    bool finite = std::isfinite(lo) && std::isfinite(hi);
    if (finite) indices.forEachValue([&finite](double v) { finite = finite && std::isfinite(v); });
    if (!finite || roundIndex(lo) < 1 || roundIndex(hi) > elementCount) {
        tx_named("subscript", "%s", message);
        return false;
    }
    if (!result.create(indices.elementCount, 1, bitpix)) return false;
    if (isIntegerType()) {
        result.bscale = bscale;
        result.bzero = bzero;
    }
    switch (bitpix) {
    case I1:
        gather<uint8_t>(*this, indices, result);
        break;
    case I2:
        gather<int16_t>(*this, indices, result);
        break;
    case I4:
    case R4:
        gather<int32_t>(*this, indices, result);
        break;
    case R8:
        gather<int64_t>(*this, indices, result);
        break;
    case C16:
        gather<ComplexPair>(*this, indices, result);
        break;
    default:
        return false;
    }
    return true;
}

bool Fits::reindex(const Fits &indices) {
    if (indices.elementCount > elementCount) {
        tx_named("subscript", "%s", "too many indices.\n");
        return false;
    }
    Fits line;
    if (!line.copy(*this)) return false;
    // Positions are read and written in flat order. Elements are copied as
    // stored (complex values whole); a position outside the line gives 0.
    const txint64 width = std::abs(bitpix) / 8;
    const char *from = static_cast<const char *>(line.dataBuffer);
    char *to = static_cast<char *>(dataBuffer);
    const txint64 n1 = naxis[1] > 0 ? naxis[1] : 1, n2 = axisLength(2);
    txint64 i = 0;
    indices.forEachValue([&](double v) {
        const txint64 p = std::isfinite(v) && std::fabs(v) < 9.0e18 ? roundIndex(v) : 0;
        if (p >= 1 && p <= line.elementCount) {
            std::memcpy(to + i * width, from + (p - 1) * width, static_cast<size_t>(width));
        } else {
            setValue(0.0, static_cast<int>(i % n1 + 1), static_cast<int>(i / n1 % n2 + 1),
                     static_cast<int>(i / n1 / n2 + 1));
        }
        ++i;
    });
    return resize(indices.elementCount, -1, -1);
}
