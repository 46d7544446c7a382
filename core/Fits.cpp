// Storage of Fits arrays: the data block, element types and their
// conversion, creation, re-shaping and copying.
#include "Fits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "blockPool.h"
#include "memoryBound.h"
#include "txOutput.h"

std::atomic<long> Fits::liveFitsCount{0};

namespace {

// Blocks of at least this size are 2 MiB-aligned mappings of the block pool
// (blockPool.h); smaller ones come from malloc.
constexpr txint64 kHugeBlock = blockPool::kPoolGranule;
// No block is larger (an exabyte): sizes beyond it come only from broken
// input, and the rounding of larger ones would overflow.
constexpr txint64 maxArrayBytes = txint64(1) << 60;

txint64 roundToHuge(txint64 n) { return blockPool::roundedLength(n); }

// ---- Element conversion ---------------------------------------------------

struct ComplexPair {
    double re, im;
};

// Physical value of a stored element as a double.
inline double physicalOf(uint8_t v, double s, double z) { return v * s + z; }
inline double physicalOf(int16_t v, double s, double z) { return v * s + z; }
inline double physicalOf(int32_t v, double s, double z) { return v * s + z; }
inline double physicalOf(float v, double, double) { return v; }
inline double physicalOf(double v, double, double) { return v; }
inline double physicalOf(const ComplexPair &v, double, double) { return v.re; }

// (v - z) / s truncated toward zero to 64 bits; NaN and |q| >= 2^63 give
// INT64_MIN, whose low bits are all 0. Integer targets keep the low bits.
inline int64_t truncatedQuotient(double v, double s, double z) {
    const double q = (v - z) / s;
    if (!(std::fabs(q) < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(q);
}

inline void storeTo(uint8_t &out, double v, double s, double z) {
    out = static_cast<uint8_t>(static_cast<uint64_t>(truncatedQuotient(v, s, z)));
}
inline void storeTo(int16_t &out, double v, double s, double z) {
    out = static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint64_t>(truncatedQuotient(v, s, z))));
}
inline void storeTo(int32_t &out, double v, double s, double z) {
    out = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint64_t>(truncatedQuotient(v, s, z))));
}
inline void storeTo(float &out, double v, double, double) { out = static_cast<float>(v); }
inline void storeTo(double &out, double v, double, double) { out = v; }
inline void storeTo(ComplexPair &out, double v, double, double) { out = ComplexPair{v, 0.0}; }

// Elements per chunk: each chunk of the source is first copied to a small
// buffer on the stack, so converting in place never reads an element that
// the conversion has already overwritten, whatever order the compiler
// chooses inside the chunk.
constexpr txint64 kChunk = 2048;

// The stored value that marks a blank (undefined) integer element, and
// whether the conversion at hand turns such elements into NaN: only an
// integer source with a BLANK card going to a real or complex type.
struct BlankMark {
    bool active = false;
    int64_t value = 0;
};

template <typename Src, typename Dst>
void convertChunk(const Src *in, Dst *out, txint64 n, double oldS, double oldZ, double newS,
                  double newZ, const BlankMark &blank) {
    if constexpr (std::is_integral_v<Src>) {
        // A blank value outside the source type's range marks no element.
        if (blank.active && blank.value >= std::numeric_limits<Src>::min() &&
            blank.value <= std::numeric_limits<Src>::max()) {
            // The value of every element is computed and the blank ones
            // then replaced by a select, a form the compiler vectorises.
            const double nan = std::numeric_limits<double>::quiet_NaN();
            const Src marked = static_cast<Src>(blank.value);
            for (txint64 i = 0; i < n; ++i) {
                const double v = physicalOf(in[i], oldS, oldZ);
                storeTo(out[i], in[i] == marked ? nan : v, newS, newZ);
            }
            return;
        }
    }
    for (txint64 i = 0; i < n; ++i) storeTo(out[i], physicalOf(in[i], oldS, oldZ), newS, newZ);
}

// Converts `count` elements of type Src at `block` into Dst in the same
// block: from the last element when Dst is wider, else from the first.
template <typename Src, typename Dst>
void convertInPlace(void *block, txint64 count, double oldS, double oldZ, double newS, double newZ,
                    const BlankMark &blank) {
    Src tmp[kChunk];
    char *base = static_cast<char *>(block);
    if (sizeof(Dst) > sizeof(Src)) {
        txint64 end = count;
        while (end > 0) {
            const txint64 begin = end > kChunk ? end - kChunk : 0;
            const txint64 n = end - begin;
            std::memcpy(tmp, base + begin * sizeof(Src), static_cast<size_t>(n) * sizeof(Src));
            convertChunk(tmp, reinterpret_cast<Dst *>(base) + begin, n, oldS, oldZ, newS, newZ,
                         blank);
            end = begin;
        }
    } else {
        for (txint64 begin = 0; begin < count; begin += kChunk) {
            const txint64 n = count - begin < kChunk ? count - begin : kChunk;
            std::memcpy(tmp, base + begin * sizeof(Src), static_cast<size_t>(n) * sizeof(Src));
            convertChunk(tmp, reinterpret_cast<Dst *>(base) + begin, n, oldS, oldZ, newS, newZ,
                         blank);
        }
    }
}

template <typename Src>
bool convertFrom(int to, void *block, txint64 count, double oldS, double oldZ, double newS,
                 double newZ, const BlankMark &blank) {
    switch (to) {
    case Fits::I1:
        convertInPlace<Src, uint8_t>(block, count, oldS, oldZ, newS, newZ, blank);
        return true;
    case Fits::I2:
        convertInPlace<Src, int16_t>(block, count, oldS, oldZ, newS, newZ, blank);
        return true;
    case Fits::I4:
        convertInPlace<Src, int32_t>(block, count, oldS, oldZ, newS, newZ, blank);
        return true;
    case Fits::R4:
        convertInPlace<Src, float>(block, count, oldS, oldZ, newS, newZ, blank);
        return true;
    case Fits::R8:
        convertInPlace<Src, double>(block, count, oldS, oldZ, newS, newZ, blank);
        return true;
    case Fits::C16:
        convertInPlace<Src, ComplexPair>(block, count, oldS, oldZ, newS, newZ, blank);
        return true;
    }
    return false;
}

bool convertElements(int from, int to, void *block, txint64 count, double oldS, double oldZ,
                     double newS, double newZ, const BlankMark &blank) {
    switch (from) {
    case Fits::I1:
        return convertFrom<uint8_t>(to, block, count, oldS, oldZ, newS, newZ, blank);
    case Fits::I2:
        return convertFrom<int16_t>(to, block, count, oldS, oldZ, newS, newZ, blank);
    case Fits::I4:
        return convertFrom<int32_t>(to, block, count, oldS, oldZ, newS, newZ, blank);
    case Fits::R4:
        return convertFrom<float>(to, block, count, oldS, oldZ, newS, newZ, blank);
    case Fits::R8:
        return convertFrom<double>(to, block, count, oldS, oldZ, newS, newZ, blank);
    case Fits::C16:
        return convertFrom<ComplexPair>(to, block, count, oldS, oldZ, newS, newZ, blank);
    }
    return false;
}

bool isKnownBitpix(int code) {
    return code == Fits::I1 || code == Fits::I2 || code == Fits::I4 || code == Fits::R4 ||
           code == Fits::R8 || code == Fits::C16;
}

} // namespace

// ---- Lifecycle ----------------------------------------------------------------

Fits::Fits()
    : dataBuffer(nullptr), fileHandle(nullptr), gzHandle(nullptr), dataOffset(0), streamHdu(0),
      fileBitpix(R4), fileHasBlank(false), fileBlank(0), fileOpen(false), gzipped(false), headerText(nullptr),
      headerLength(0), hduNumber(-1), columnNumber(-1), dataMapped_(false), mappedBytes_(0) {
    initialize();
    newHeader();
    ++liveFitsCount;
}

Fits::Fits(const Fits &source) : Fits() {
    tx_output("WARNING --- Dangerous contructor for class Fits\n");
    copy(source);
}

Fits::~Fits() {
    closeFile();
    releaseData();
    std::free(headerText);
    headerText = nullptr;
    --liveFitsCount;
}

void Fits::initialize() {
    releaseData();
    elementCount = 0;
    for (txint64 &n : naxis) n = 0;
    bitpix = R4;
    fileBitpix = R4;
    bytesPerPixel = 0;
    bscale = 1.0;
    bzero = 0.0;
    extensionKind = ExtNone;
    projectionCode[0] = '\0';
    fileName.clear();
    columnName.clear();
}

void Fits::setDataPointers() {
    r4data = static_cast<float *>(dataBuffer);
    r8data = static_cast<double *>(dataBuffer);
    i1data = static_cast<uint8_t *>(dataBuffer);
    i2data = static_cast<int16_t *>(dataBuffer);
    i4data = static_cast<int32_t *>(dataBuffer);
    cdata = static_cast<txComplex *>(dataBuffer);
}

void Fits::releaseData() {
    if (dataBuffer) {
        if (dataMapped_)
            blockPool::give(dataBuffer, mappedBytes_);
        else
            std::free(dataBuffer);
    }
    dataBuffer = nullptr;
    dataMapped_ = false;
    mappedBytes_ = 0;
    allocatedBytes = 0;
    setDataPointers();
}

void Fits::swapBlock(Fits &other) {
    std::swap(dataBuffer, other.dataBuffer);
    std::swap(dataMapped_, other.dataMapped_);
    std::swap(mappedBytes_, other.mappedBytes_);
    std::swap(allocatedBytes, other.allocatedBytes);
    setDataPointers();
    other.setDataPointers();
}

// ---- Allocation -----------------------------------------------------------------

bool Fits::allocateMemory(txint64 bytes) { return sizeBlock(bytes, keepContents); }

bool Fits::allocateUninitialized(txint64 bytes) { return sizeBlock(bytes, leaveContents); }

bool Fits::sizeBlock(txint64 bytes, BlockFill fill) {
    bytesPerPixel = static_cast<unsigned short>(std::abs(bitpix) / 8);
    // An array without axes has no elements. A shape whose element count
    // or byte count does not fit in 64 bits cannot be held: refused before
    // anything is allocated.
    txint64 count = naxis[0] > 0 ? 1 : 0;
    bool fits = true;
    for (txint64 i = 1; i <= naxis[0] && i <= 3; ++i) fits = fits && multiplyWithin(count, naxis[i], count);
    txint64 wanted = 0;
    if (bytes > 0) {
        count = bytesPerPixel ? bytes / bytesPerPixel : 0;
        wanted = bytes;
        fits = true;
        // A block for an array without axes: one axis of that many elements,
        // so the lengths still multiply to the element count.
        if (naxis[0] <= 0) {
            naxis[0] = 1;
            naxis[1] = count;
            naxis[2] = naxis[3] = 1;
        }
    } else {
        fits = fits && multiplyWithin(count, bytesPerPixel, wanted);
    }
    // A block larger than the memory the system can still give would be
    // mapped and then zeroed page by page until the machine swaps.
    if (!fits || wanted > maxArrayBytes || !blockWithinMemory(wanted)) {
        initialize();
        tx_output("%s\n", "Could not allocate enough memory");
        return false;
    }
    elementCount = count;
    // An empty array still gets a small block, so the views are never null
    // once an array was created.
    if (wanted <= 0) wanted = 16;

    if (fill != keepContents && dataBuffer) {
        // The contents need not survive: a block that holds the size as it
        // is serves, any other goes back (to the pool) before a new one is
        // taken, so nothing is copied or moved.
        const bool sameMapping =
            dataMapped_ && wanted >= kHugeBlock && roundToHuge(wanted) == mappedBytes_;
        const bool sameHeap = !dataMapped_ && wanted == allocatedBytes;
        if (sameMapping || sameHeap) {
            allocatedBytes = wanted;
            if (fill == zeroContents) std::memset(dataBuffer, 0, static_cast<size_t>(wanted));
            return true;
        }
        releaseData();
    }
    if (wanted == allocatedBytes && dataBuffer) return true;

    const txint64 oldBytes = dataBuffer ? allocatedBytes : 0;
    void *block = nullptr;
    bool mapped = false;
    txint64 mapLen = 0;
    // Bytes from `oldBytes` up to `staleEnd` may hold old contents and are
    // cleared (unless the caller leaves them); bytes beyond it are zero
    // already.
    txint64 staleEnd = oldBytes;

    if (wanted >= kHugeBlock) {
        mapLen = roundToHuge(wanted);
        mapped = true;
        if (dataBuffer && dataMapped_) {
            block = blockPool::resize(dataBuffer, mappedBytes_, mapLen);
            // Should the kernel refuse to shrink, the larger block serves.
            if (!block && mapLen < mappedBytes_) {
                block = dataBuffer;
                mapLen = mappedBytes_;
            }
            staleEnd = std::min(mappedBytes_, mapLen);
        } else {
            bool zeroed = false;
            block = blockPool::take(mapLen, &zeroed);
            if (!zeroed) staleEnd = wanted;
            if (block && dataBuffer) {
                std::memcpy(block, dataBuffer, static_cast<size_t>(std::min(oldBytes, wanted)));
                std::free(dataBuffer);
            }
        }
    } else if (dataBuffer && dataMapped_) {
        block = std::malloc(static_cast<size_t>(wanted));
        if (block) {
            std::memcpy(block, dataBuffer, static_cast<size_t>(std::min(oldBytes, wanted)));
            blockPool::give(dataBuffer, mappedBytes_);
        }
        staleEnd = wanted;
    } else if (!dataBuffer && fill != leaveContents) {
        block = std::calloc(1, static_cast<size_t>(wanted));
    } else {
        block = std::realloc(dataBuffer, static_cast<size_t>(wanted));
        staleEnd = wanted;
    }

    if (!block) {
        initialize();
        tx_output("%s\n", "Could not allocate enough memory");
        return false;
    }

    dataBuffer = block;
    dataMapped_ = mapped;
    mappedBytes_ = mapLen;
    allocatedBytes = wanted;
    if (wanted > oldBytes && fill != leaveContents) {
        const txint64 clearEnd = std::min(staleEnd, wanted);
        if (clearEnd > oldBytes)
            std::memset(static_cast<char *>(block) + oldBytes, 0,
                        static_cast<size_t>(clearEnd - oldBytes));
    }
    setDataPointers();
    return true;
}

// ---- Element types ----------------------------------------------------------------

namespace {

// Converts every element of f to newBitpix; blank integer elements become
// NaN as `blank` says.
bool changeType(Fits &f, int newBitpix, double newBscale, double newBzero, const BlankMark &blank) {
    if (!isKnownBitpix(newBitpix) || !isKnownBitpix(f.bitpix)) return false;
    const int oldBitpix = f.bitpix;
    const int oldWidth = std::abs(oldBitpix) / 8;
    const int newWidth = std::abs(newBitpix) / 8;
    const txint64 count = f.elementCount;
    f.bitpix = newBitpix;
    // The block is sized for the elements at hand (the shape's count unless
    // a reader gave the array a byte count of its own).
    const txint64 newBytes = count > 0 ? count * newWidth : 0;
    if (newWidth > oldWidth && !f.allocateMemory(newBytes)) return false;
    if (f.dataBuffer && count > 0)
        convertElements(oldBitpix, newBitpix, f.dataBuffer, count, f.bscale, f.bzero, newBscale,
                        newBzero, blank);
    // The blank elements are NaN now; the card no longer applies.
    if (blank.active) f.deleteKey("BLANK");
    if (newBitpix > 0) {
        f.bscale = newBscale;
        f.bzero = newBzero;
    } else {
        f.bscale = 1.0;
        f.bzero = 0.0;
    }
    if (newWidth < oldWidth && !f.allocateMemory(newBytes)) return false;
    f.bytesPerPixel = static_cast<unsigned short>(newWidth);
    return true;
}

// Whether one of the n elements equals the blank value. Whole blocks of a
// fixed length are tested with an accumulator of the element's own type,
// a form the compiler vectorises at -O2 (ten times faster on 16-bit planes
// than a bool accumulator over the whole run), and the search ends at the
// first block with a blank.
template <typename T> bool holdsValue(const T *v, txint64 n, txint64 blank) {
    if (blank < std::numeric_limits<T>::min() || blank > std::numeric_limits<T>::max())
        return false;
    const T b = static_cast<T>(blank);
    constexpr txint64 kBlock = 4096;
    txint64 start = 0;
    for (; start + kBlock <= n; start += kBlock) {
        const T *p = v + start;
        T hit = 0;
        for (txint64 i = 0; i < kBlock; ++i) hit |= static_cast<T>(p[i] == b);
        if (hit) return true;
    }
    T hit = 0;
    for (; start < n; ++start) hit |= static_cast<T>(v[start] == b);
    return hit != 0;
}

} // namespace

bool Fits::setType(int newBitpix, double newBscale, double newBzero) {
    if (newBitpix == bitpix) return true;
    // Blank integer elements (the header's BLANK value) become NaN in a real
    // or complex array.
    BlankMark blank;
    int blankValue = 0;
    if (bitpix > 0 && newBitpix < 0 && getIntKey("BLANK", blankValue)) {
        blank.active = true;
        blank.value = blankValue;
    }
    return changeType(*this, newBitpix, newBscale, newBzero, blank);
}

bool Fits::markBlankElements(txint64 blank, bool inDouble) {
    bool found = false;
    if (bitpix == I1)
        found = holdsValue(i1data, elementCount, blank);
    else if (bitpix == I2)
        found = holdsValue(i2data, elementCount, blank);
    else if (bitpix == I4)
        found = holdsValue(i4data, elementCount, blank);
    if (!found) return true;
    BlankMark mark;
    mark.active = true;
    mark.value = blank;
    return changeType(*this, bitpix == I4 || inDouble ? R8 : R4, 1.0, 0.0, mark);
}

// ---- Creation and shape ----------------------------------------------------------

bool Fits::create(txint64 n1, txint64 n2, int type) { return create(n1, n2, 1, type); }

bool Fits::create(txint64 n1, txint64 n2, txint64 n3, int type) {
    // The old contents are not kept: a block of another size goes back to
    // the pool first, and a fresh mapping needs no clearing.
    if (!takeShape(n1, n2, n3, type, zeroContents)) return false;
    newHeader();
    updateHeader();
    return true;
}

bool Fits::takeShape(txint64 n1, txint64 n2, txint64 n3, int type, BlockFill fill) {
    if (n1 < 0) n1 = 0;
    bitpix = type;
    naxis[0] = n3 >= 2 ? 3 : (n2 >= 2 ? 2 : 1);
    naxis[1] = n1;
    naxis[2] = n2 < 1 ? 1 : n2;
    naxis[3] = n3 < 1 ? 1 : n3;
    extensionKind = ExtImage;
    projectionCode[0] = '\0';
    bscale = 1.0;
    bzero = 0.0;
    return sizeBlock(0, fill);
}

bool Fits::reshape(txint64 n1, txint64 n2) { return reshape(n1, n2, 1); }

bool Fits::reshape(txint64 n1, txint64 n2, txint64 n3) {
    fileName.clear();
    hduNumber = -1;
    columnNumber = -1;
    naxis[0] = n3 >= 2 ? 3 : (n2 >= 2 ? 2 : 1);
    naxis[1] = n1 < 0 ? 0 : n1;
    naxis[2] = n2 < 1 ? 1 : n2;
    naxis[3] = n3 < 1 ? 1 : n3;
    return allocateMemory(0);
}

// ---- Copies ------------------------------------------------------------------------

bool Fits::copy(const Fits &source) {
    if (&source == this) return true;
    if (!copyLayout(source)) return false;
    const txint64 bytes =
        std::min(elementCount * bytesPerPixel, std::min(allocatedBytes, source.allocatedBytes));
    if (bytes > 0 && source.dataBuffer)
        std::memcpy(dataBuffer, source.dataBuffer, static_cast<size_t>(bytes));
    return true;
}

bool Fits::copyLayout(const Fits &source, int type) {
    if (&source == this) return true;
    const bool retyped = (type == R4 || type == R8) && type != source.bitpix;
    fileName = source.fileName;
    hduNumber = source.hduNumber;
    columnNumber = source.columnNumber;
    for (int i = 0; i < 4; ++i) naxis[i] = source.naxis[i];
    elementCount = source.elementCount;
    bitpix = retyped ? type : source.bitpix;
    extensionKind = source.extensionKind;
    bytesPerPixel = retyped ? static_cast<unsigned short>(std::abs(type) / 8) : source.bytesPerPixel;
    const txint64 bytes = source.elementCount * (std::abs(bitpix) / 8);
    if (!allocateUninitialized(bytes > 0 ? bytes : 0)) return false;
    std::memcpy(projectionCode, source.projectionCode, sizeof projectionCode);
    projectionCode[sizeof projectionCode - 1] = '\0';
    columnName = source.columnName;
    bscale = retyped ? 1.0 : source.bscale;
    bzero = retyped ? 0.0 : source.bzero;
    setDataPointers();
    // The projection code is the source's already: the header text alone
    // (copyHeader would parse the source's header for its WCS only to copy
    // the same code again).
    copyHeaderText(source);
    return true;
}

void Fits::copyHeader(const Fits &source) {
    if (&source == this) return;
    if (!copyHeaderText(source)) return;
    if (source.hasWcs()) std::memcpy(projectionCode, source.projectionCode, sizeof projectionCode);
}

bool Fits::copyHeaderText(const Fits &source) {
    if (source.headerText && source.headerLength > 0) {
        // A header of the same length takes the text in place.
        if (!headerText || headerLength != source.headerLength) {
            char *text =
                static_cast<char *>(std::malloc(static_cast<size_t>(source.headerLength + 1)));
            if (!text) {
                tx_output("%s\n", "Could not allocate enough memory");
                return false;
            }
            std::free(headerText);
            headerText = text;
            headerLength = source.headerLength;
        }
        std::memcpy(headerText, source.headerText, static_cast<size_t>(source.headerLength));
        headerText[source.headerLength] = '\0';
    } else {
        newHeader();
    }
    return true;
}
