// Reading FITS files into Fits arrays: the plain and gzip streams, the
// primary and extension headers (the walk over the header-data units),
// parsing the structural keys, reading the data whole, as a box or plane by
// plane, and counting, naming and finding extensions.
//
// A damaged or hostile file must give a message and false, never a crash or
// partial data: every byte count is computed in 64 bits with an overflow
// check, a plain file's size is compared with what the header claims before
// anything is allocated, and every failure closes the file.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#ifndef _LARGEFILE64_SOURCE
#define _LARGEFILE64_SOURCE 1
#endif

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Fits.h"
#include "davave_thread.h"
#include "safeFile.h"
#include "txOutput.h"
#include "txStringList.h"

// The axis a world-coordinate card describes (FitsHeader.cpp), or 0.
int worldCardAxis(const char *card);

namespace {

constexpr txint64 kBlock = Fits::headerBlockBytes;
constexpr int kCard = Fits::cardBytes;

const char kNotFits[] = "Specified file is not in valid fits format!\n";
const char kShortHeader[] = "Premature end of fits header!\n";
const char kShortData[] = "Premature end of data";
const char kCannotOpen[] = "Could not open file for reading";
const char kNoPlane[] = "Cannot acces cube image";

// Whole arrays from this many bytes on are read in 100 pieces with progress.
constexpr txint64 kProgressBytes = 1000000;
// Largest single request to fread or gzread (gzread takes an int).
constexpr txint64 kMaxPiece = txint64(1) << 30;
// Highest NAXIS a header may carry (FITS allows 999 axes).
constexpr int kMaxAxes = 999;
// Longest header accepted: 20000 blocks, 720000 cards (57.6 MB).
constexpr txint64 kMaxHeaderBlocks = 20000;

bool mul64(txint64 a, txint64 b, txint64 &out) { return multiplyWithin(a, b, out); }
bool add64(txint64 a, txint64 b, txint64 &out) { return !__builtin_add_overflow(a, b, &out); }

// The reader's message for a file it cannot open: the name and why.
void reportCannotOpen(const char *name, const std::string &why) {
    // "img.fits[2]" names an extension on the command line only; in a
    // string the brackets are part of the name. Said when the file without
    // them exists.
    const std::string text(name);
    const size_t open = text.rfind('[');
    if (why == "no such file" && open != std::string::npos && open > 0 && text.back() == ']' &&
        access(text.substr(0, open).c_str(), F_OK) == 0) {
        const std::string file = text.substr(0, open);
        const std::string inside = text.substr(open + 1, text.size() - open - 2);
        tx_output("%s: %s (no such file: in a string the brackets are part of the name; "
                  "readfitsextension(\"%s\", %s) reads extension %s of %s)\n",
                  kCannotOpen, name, file.c_str(), inside.c_str(), inside.c_str(), file.c_str());
        return;
    }
    if (!*name) {
        tx_output("%s: no file name given (the name is empty)\n", kCannotOpen);
        return;
    }
    tx_output("%s: %s (%s)\n", kCannotOpen, name, why.c_str());
}

// For a gzip stream whose read came up short: when zlib found the
// compressed data damaged or ending inside the stream, one line saying so
// (the sizes the data would have then mean nothing) and true.
bool reportCorruptCompression(Fits &f) {
    if (!f.gzipped || !f.gzHandle) return false;
    int error = Z_OK;
    const char *text = gzerror(f.gzHandle, &error);
    if (error != Z_DATA_ERROR && error != Z_BUF_ERROR) return false;
    // zlib's text, without the "<fd:N>: " it puts before it for a stream
    // opened on a descriptor.
    std::string why = text ? text : "";
    if (why.rfind("<fd:", 0) == 0 && why.find(">: ") != std::string::npos)
        why.erase(0, why.find(">: ") + 3);
    tx_output("file %s: the compressed data %s (%s)\n", f.streamName.c_str(),
              error == Z_BUF_ERROR ? "are cut short" : "are corrupt", why.c_str());
    return true;
}

bool streamOpen(const Fits &f) {
    return f.gzipped ? f.gzHandle != nullptr : f.fileHandle != nullptr;
}

// True when one of the 36 cards of the block is the END card.
bool blockHasEnd(const char *block) {
    for (int c = 0; c < int(kBlock / kCard); ++c)
        if (std::memcmp(block + c * kCard, "END     ", 8) == 0) return true;
    return false;
}

// Makes `text` the array's header (headerLength = its size, a NUL after it).
// NUL bytes become blanks, so the header is plain text throughout.
bool installHeader(Fits &f, std::string &text) {
    std::replace(text.begin(), text.end(), '\0', ' ');
    char *h = static_cast<char *>(std::realloc(f.headerText, text.size() + 1));
    if (!h) {
        tx_output("%s\n", "Could not allocate enough memory");
        return false;
    }
    std::memcpy(h, text.data(), text.size());
    h[text.size()] = '\0';
    f.headerText = h;
    f.headerLength = static_cast<txint64>(text.size());
    return true;
}

// Reads 2880-byte blocks into `text` (which already holds `text.size()`
// bytes, a multiple of 2880) until a block holding END has been read. Only
// each newly read block is searched. A header without END that runs on for
// more than kMaxHeaderBlocks (a stream of blanks, say) is refused.
bool readBlocksToEnd(Fits &f, std::string &text, bool quiet, bool *cutShort = nullptr) {
    if (!text.empty() && blockHasEnd(text.data() + text.size() - kBlock)) return true;
    for (;;) {
        const size_t at = text.size();
        if (at >= size_t(kMaxHeaderBlocks * kBlock)) {
            if (!quiet) tx_output("%s", kNotFits);
            return false;
        }
        text.resize(at + size_t(kBlock));
        if (f.readBytes(&text[at], kBlock) != kBlock) {
            if (!quiet && !reportCorruptCompression(f)) tx_output("%s", kShortHeader);
            if (cutShort) *cutShort = true;
            return false;
        }
        if (blockHasEnd(text.data() + at)) return true;
    }
}

// Reads the primary header from the stream's current position: "SIMPLE"
// must stand within the first 80 bytes, at position `skipped`; the header is
// read from there. Returns the header length, or -1 after a message.
txint64 readPrimaryHeader(Fits &f, txint64 &skipped) {
    const txint64 start = f.tellFile();
    std::string text(size_t(kBlock), ' ');
    const txint64 got = f.readBytes(&text[0], kBlock);
    const txint64 head = std::min<txint64>(got, kCard);
    txint64 k = -1;
    for (txint64 i = 0; i + 6 <= head; ++i) {
        if (std::memcmp(text.data() + i, "SIMPLE", 6) == 0) {
            k = i;
            break;
        }
    }
    if (k < 0) {
        if (got != kBlock && reportCorruptCompression(f)) return -1;
        tx_output("%s", kNotFits);
        return -1;
    }
    if (k > 0) {
        // Junk before "SIMPLE": the header is read again from there.
        if (start < 0 || f.seekFile(start + k, SEEK_SET) == -1) {
            tx_output("%s", kShortHeader);
            return -1;
        }
        text.clear();
    } else if (got != kBlock) {
        if (!reportCorruptCompression(f)) tx_output("%s", kShortHeader);
        return -1;
    }
    if (!readBlocksToEnd(f, text, false) || !installHeader(f, text)) return -1;
    skipped = k;
    return f.headerLength;
}

// Size in bytes of the data of the HDU whose header the array holds:
// |BITPIX|/8 x GCOUNT x (PCOUNT + NAXIS1 x ... x NAXISn), rounded up to
// 2880; 0 for NAXIS 0. `axesEmpty` tells whether the axes hold no element.
// False for a header that cannot describe a size (negative or overflowing
// values, NAXIS above 999).
bool hduDataBytes(const Fits &f, txint64 &bytes, bool *axesEmpty = nullptr,
                  txint64 *unpadded = nullptr) {
    bytes = 0;
    if (unpadded) *unpadded = 0;
    int bitpix = 0, axes = 0, pcount = 0, gcount = 1;
    f.getIntKey("BITPIX", bitpix);
    f.getIntKey("NAXIS", axes);
    f.getIntKey("PCOUNT", pcount);
    f.getIntKey("GCOUNT", gcount);
    if (axes < 0 || axes > kMaxAxes || pcount < 0 || gcount < 0) return false;
    txint64 product = axes > 0 ? 1 : 0;
    char key[16];
    // Random groups: NAXIS1 is 0 and each of the GCOUNT groups holds PCOUNT
    // parameters and NAXIS2 x ... x NAXISn elements.
    txString groups;
    const bool grouped = f.getStringKey("GROUPS", groups) && groups == "T";
    for (int i = 1; i <= axes; ++i) {
        int n = 0;
        std::snprintf(key, sizeof key, "NAXIS%d", i);
        f.getIntKey(key, n);
        if (grouped && i == 1 && n == 0) continue;
        if (n < 0 || !mul64(product, n, product)) return false;
    }
    if (axesEmpty) *axesEmpty = product == 0;
    if (axes == 0) return true;
    const txint64 width = (bitpix < 0 ? -txint64(bitpix) : txint64(bitpix)) / 8;
    txint64 total;
    if (!add64(product, pcount, total) || !mul64(total, gcount, total) ||
        !mul64(total, width, total))
        return false;
    if (unpadded) *unpadded = total;
    if (!add64(total, kBlock - 1, total)) return false;
    bytes = total / kBlock * kBlock;
    return true;
}

// Walks the header-data units: reads the primary header from the file's
// start, then the headers of extensions 1, 2, ... into the array, calling
// visit(i) after each (a false result stops the walk there). Stops at
// extension `last`. Returns the header length of the extension the walk
// stopped at, -1 when an extension is missing or damaged (the messages of
// the extension headers only when not quiet).
// Where the extension headers of the plain file last walked start, so that
// reading extension after extension of one file (readfitsall) does not walk
// from the start each time. The file is known by its device, inode, size
// and modification time: a changed file is walked afresh.
struct extensionIndex {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified = {0, 0};
    // positions[i]: the file offset of extension i's header (index 0 unused).
    std::vector<txint64> positions;
};
std::mutex extensionIndexMutex;
extensionIndex lastExtensionIndex;

bool sameFile(const extensionIndex &index, const struct stat &st) {
    return index.size == st.st_size && index.device == st.st_dev && index.inode == st.st_ino &&
           index.modified.tv_sec == st.st_mtim.tv_sec &&
           index.modified.tv_nsec == st.st_mtim.tv_nsec;
}

// The identity of the open plain file; false for a compressed stream.
bool fileIdentity(const Fits &f, struct stat &st) {
    return !f.gzipped && f.fileHandle && fstat(fileno(f.fileHandle), &st) == 0;
}

// The known start of the nearest extension header at or before `last`.
int knownExtensionStart(const struct stat &st, int last, txint64 &position) {
    std::lock_guard<std::mutex> lock(extensionIndexMutex);
    const extensionIndex &index = lastExtensionIndex;
    if (!sameFile(index, st) || index.positions.size() < 2) return 0;
    const int known = std::min<int>(last, static_cast<int>(index.positions.size()) - 1);
    position = index.positions[static_cast<size_t>(known)];
    return known;
}

// Notes where extension i's header starts.
void noteExtensionStart(const struct stat &st, int i, txint64 position) {
    std::lock_guard<std::mutex> lock(extensionIndexMutex);
    extensionIndex &index = lastExtensionIndex;
    if (!sameFile(index, st)) {
        index = extensionIndex();
        index.device = st.st_dev;
        index.inode = st.st_ino;
        index.size = st.st_size;
        index.modified = st.st_mtim;
    }
    if (static_cast<size_t>(i) == index.positions.size() + (index.positions.empty() ? 1 : 0)) {
        if (index.positions.empty()) index.positions.push_back(0);
        index.positions.push_back(position);
    }
}

txint64 walkExtensions(Fits &f, int last, bool quiet, const std::function<bool(int)> &visit) {
    if (last < 1 || !streamOpen(f)) return -1;
    struct stat st;
    const bool indexed = fileIdentity(f, st);
    txint64 size = 0, position = 0;
    // Where the data of the unit before `position` end unpadded, as its
    // header says; 0 when not known.
    txint64 dataEnd = 0, unpadded = 0;
    int first = 1;
    // Straight to a known extension when nothing before it is to be visited.
    const int known = indexed && !visit ? knownExtensionStart(st, last, position) : 0;
    if (known > 0) {
        first = known;
    } else {
        if (f.seekFile(0, SEEK_SET) == -1) {
            tx_output("%s", kNotFits);
            return -1;
        }
        txint64 skipped = 0;
        const txint64 primary = readPrimaryHeader(f, skipped);
        if (primary < 0) return -1;
        if (!hduDataBytes(f, size, nullptr, &unpadded) ||
            !add64(skipped + primary, size, position)) {
            if (!quiet) tx_output("%s", kNotFits);
            return -1;
        }
        dataEnd = skipped + primary + unpadded;
    }
    for (int i = first;; ++i) {
        if (indexed) noteExtensionStart(st, i, position);
        if (f.seekFile(position, SEEK_SET) == -1 || f.tellFile() != position) {
            if (!quiet) {
                tx_output("Could not seek file position %lli\n", static_cast<long long>(position));
                tx_output("File position is %lli\n", static_cast<long long>(f.tellFile()));
            }
            return -1;
        }
        std::string text(size_t(kBlock), ' ');
        const txint64 got = f.readBytes(&text[0], kBlock);
        const size_t head = size_t(std::min<txint64>(std::max<txint64>(got, 0), kCard));
        if (std::string(text.data(), head).find("XTENSION") == std::string::npos) {
            // The file ends where extension i would begin (or only zero or
            // blank padding follows): a valid file with fewer extensions
            // than asked for. Anything else there is no FITS.
            const bool padding =
                got <= 0 || std::all_of(text.begin(), text.begin() + std::ptrdiff_t(got),
                                        [](char c) { return c == '\0' || c == ' '; });
            // A plain file that ends before the data of its last unit do is
            // cut short there, and extension i may have followed.
            struct stat now;
            if (!quiet && got <= 0 && dataEnd > 0 && !f.gzipped && f.fileHandle &&
                fstat(fileno(f.fileHandle), &now) == 0 && txint64(now.st_size) < dataEnd) {
                tx_output("No extension %d in %s: the file is cut short in the data of HDU %d "
                          "(they end at byte %lld, the file holds %lld bytes)\n",
                          last, f.streamName.c_str(), i - 1, static_cast<long long>(dataEnd),
                          static_cast<long long>(now.st_size));
                return -1;
            }
            if (!quiet && padding)
                tx_output("No extension %d in %s: the file has %d extension%s\n", last,
                          f.streamName.c_str(), i - 1, i - 1 == 1 ? "" : "s");
            else if (!quiet)
                tx_output("%s", kNotFits);
            return -1;
        }
        // A header that begins but is cut short by the end of the file is
        // damage, not the end of the extensions: the quiet callers (the
        // counts, look-ups and listings) say so too, naming the extension,
        // rather than give a shorter list as if the file ended there.
        bool cutShort = got != kBlock;
        if (!cutShort && !readBlocksToEnd(f, text, true, &cutShort)) {
            if (!cutShort && !quiet) tx_output("%s", kNotFits);
            if (!cutShort) return -1;
        }
        if (cutShort) {
            if (!quiet)
                tx_output("%s", kShortHeader);
            else
                tx_output("Premature end of fits header of extension %d in %s\n", i,
                          f.streamName.c_str());
            return -1;
        }
        if (!installHeader(f, text)) return -1;
        const txint64 length = f.headerLength;
        if (i == last || (visit && !visit(i))) return length;
        if (!hduDataBytes(f, size, nullptr, &unpadded) || !add64(position, length, position) ||
            !add64(position, unpadded, dataEnd) || !add64(position, size, position)) {
            if (!quiet) tx_output("%s", kNotFits);
            return -1;
        }
    }
}

// EXTNAME of the header the array holds, trailing white space removed;
// false without one.
bool extensionName(const Fits &f, txString &name) {
    if (!f.getStringKey("EXTNAME", name)) return false;
    size_t end = name.size();
    while (end > 0 && std::strchr(" \t\r\n\v\f", name[end - 1])) --end;
    name.resize(end);
    return true;
}

// ---- Data ------------------------------------------------------------------

// One axis of a requested box: both bounds 0 (the whole axis) or
// 1 <= lo <= hi. Returns the message when the pair is not acceptable.
const char *boundsProblem(int lo, int hi, txint64 length) {
    if (hi < lo || (lo < 1 && hi != 0)) return "Reading partial data: Wrong arguments.\n";
    if (hi > length) return "Reading partial data: Arguments out of bounds.\n";
    return nullptr;
}

// The line for a unit whose data the file holds only in part: the file
// and HDU, the bytes of data the header promises (without the padding) and
// the bytes the file holds from the start of the data on.
void reportShortData(const Fits &f, txint64 held) {
    txint64 size = 0, promised = 0;
    hduDataBytes(f, size, nullptr, &promised);
    tx_output("file %s, HDU %d: the header promises %lld bytes of data, the file holds %lld\n",
              f.streamName.c_str(), f.streamHdu, static_cast<long long>(promised),
              static_cast<long long>(std::max<txint64>(held, 0)));
}

// Bytes a gzip stream holds from the uncompressed position `start` to its
// end (inflated and counted: only a read that has already come up short
// asks), or -1 when that cannot be found.
txint64 gzipBytesFrom(Fits &f, txint64 start) {
    if (!f.gzipped || !f.gzHandle || gzseek64(f.gzHandle, start, SEEK_SET) != start) return -1;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[1 << 16]);
    if (!buffer) return -1;
    txint64 held = 0;
    int got;
    while ((got = gzread(f.gzHandle, buffer.get(), 1 << 16)) > 0) held += got;
    return got < 0 && held == 0 ? -1 : held;
}

// Plain files: false after the short-data line when the file ends before
// byte `end`; the data begin at `start`. The size of a gzip stream is not
// known in advance; its reads find out.
bool fileHolds(Fits &f, txint64 start, txint64 end) {
    if (f.gzipped || !f.fileHandle) return true;
    struct stat st;
    if (fstat(fileno(f.fileHandle), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    if (static_cast<txint64>(st.st_size) >= end) return true;
    reportShortData(f, static_cast<txint64>(st.st_size) - start);
    return false;
}

// How the elements read from the file (big-endian, type fileBitpix) become
// the array's: byte order, 64-bit integers to R8 through BSCALE and BZERO,
// scaled real data scaled (the array keeps no scaling for real types), and
// the camera offset corrected where it applies. Decided once per read, then
// applied piece by piece while the bytes just read are still in the cache.
struct ReadConversion {
    int code = 0;
    double scale = 1.0, zero = 0.0;
    bool scaleReals = false;
    bool offset = false;
    // 64-bit integers become R8 here: a BLANK value among them becomes NaN.
    bool blank = false;
    int64_t blankValue = 0;
    // BSCALE 1 with BZERO 2^63 is the unsigned 64-bit convention: the value
    // is the stored bits with the sign bit flipped, taken as unsigned. Done
    // in integers, it is exact up to 2^53 and rounded once beyond (a double
    // through raw + 2^63 would round every value to a multiple of 1024).
    bool unsigned64 = false;

    explicit ReadConversion(const Fits &f)
        : code(f.fileBitpix), scale(f.bscale), zero(f.bzero),
          scaleReals((code == Fits::R4 || code == Fits::R8) && (scale != 1.0 || zero != 0.0)),
          offset(f.needsOffsetCorrection()), blank(code == 64 && f.fileHasBlank),
          blankValue(f.fileBlank),
          unsigned64(code == 64 && scale == 1.0 && zero == 9223372036854775808.0) {}

    // Converts `count` whole elements at p in place.
    void apply(unsigned char *p, txint64 count) const {
        Fits::swapByteOrder(p, code, count);
        if (unsigned64) {
            constexpr uint64_t sign = uint64_t(1) << 63;
            for (txint64 i = 0; i < count; ++i) {
                uint64_t u;
                std::memcpy(&u, p + 8 * i, 8);
                const double d = blank && static_cast<int64_t>(u) == blankValue
                                     ? std::numeric_limits<double>::quiet_NaN()
                                     : static_cast<double>(u ^ sign);
                std::memcpy(p + 8 * i, &d, 8);
            }
        } else if (code == 64) {
            for (txint64 i = 0; i < count; ++i) {
                int64_t v;
                std::memcpy(&v, p + 8 * i, 8);
                const double d = blank && v == blankValue ? std::numeric_limits<double>::quiet_NaN()
                                                          : static_cast<double>(v) * scale + zero;
                std::memcpy(p + 8 * i, &d, 8);
            }
        } else if (scaleReals && code == Fits::R4) {
            float *r = reinterpret_cast<float *>(p);
            for (txint64 i = 0; i < count; ++i) r[i] = static_cast<float>(r[i] * scale + zero);
        } else if (scaleReals) {
            double *r = reinterpret_cast<double *>(p);
            for (txint64 i = 0; i < count; ++i) r[i] = r[i] * scale + zero;
        }
        if (offset) {
            int16_t *v = reinterpret_cast<int16_t *>(p);
            for (txint64 i = 0; i < count; ++i)
                v[i] = static_cast<int16_t>(static_cast<uint16_t>(v[i]) - 0x7FFFu);
        }
    }

    // The array's type and scaling once the elements are converted; the
    // undefined elements of integer data (those storing the unit's BLANK)
    // become NaN, the data then real (FITS 4.0, 4.4.2.5): every reader of
    // image data, whole or piecewise, gives the same values.
    bool finish(Fits &f) const {
        if (code == 64) {
            f.bitpix = Fits::R8;
            // The blanks are NaN now; the card no longer applies.
            f.deleteKey("BLANK");
        }
        if (code < 0 || code == 64) {
            f.bscale = 1.0;
            f.bzero = 0.0;
        }
        if (offset) {
            f.bscale = 1.0;
            f.bzero = 32767.0;
        }
        if (code <= 0 || code == 64 || !f.fileHasBlank) return true;
        if (!f.markBlankElements(f.fileBlank)) return false;
        // No element was blank: the data stay integers, and the room set
        // aside for the widened elements goes.
        const txint64 used = f.elementCount * (std::abs(f.bitpix) / 8);
        return !f.isIntegerType() || used <= 0 || f.allocatedBytes <= used ||
               f.allocateMemory(used);
    }

    // Bytes of the block for `count` elements read: 8- and 16-bit data with
    // a BLANK become R4 when an element is blank, which they do in place in
    // a block sized for that at once, so that the array neither grows into
    // fresh pages nor leaves a block of a size no other read asks for.
    txint64 blockBytes(const Fits &f, txint64 count, txint64 bytes) const {
        if ((code != Fits::I1 && code != Fits::I2) || !f.fileHasBlank) return bytes;
        txint64 widened = 0;
        return mul64(count, 4, widened) ? widened : bytes;
    }
};

// The BLANK of the header just read, kept for the reads of its data. Only
// image data have undefined elements marked so; a table's bytes are left
// as they are.
void takeBlank(Fits &f, bool image) {
    f.fileBlank = 0;
    f.fileHasBlank = image && f.getInt64Key("BLANK", f.fileBlank);
}

// Reads from the stream with skips accumulated and done as one relative
// seek right before the next read.
class SkippingReader {
public:
    explicit SkippingReader(Fits &f) : f_(f) {}
    void skip(txint64 bytes) { pending_ += bytes; }
    bool seekPending() {
        const bool ok = pending_ <= 0 || f_.seekFile(pending_, SEEK_CUR) != -1;
        pending_ = 0;
        return ok;
    }
    bool read(void *to, txint64 bytes) { return seekPending() && f_.readBytes(to, bytes) == bytes; }

private:
    Fits &f_;
    txint64 pending_ = 0;
};

// The buffer of a gzip stream, and the least request that zlib inflates
// straight into the caller's memory (twice its buffer).
constexpr unsigned kGzipBuffer = 128 * 1024;
constexpr txint64 kGzipDirect = 2 * txint64(kGzipBuffer);
// Pieces of a gzip stream: large enough to be inflated in place, small
// enough to be converted while they are still in the cache.
constexpr txint64 kGzipPiece = 4 * txint64(kGzipBuffer);

// Reads consecutive bytes into one block and converts every element as soon
// as it is complete, in pieces small enough to stay in the cache.
class ConvertingReader {
public:
    ConvertingReader(Fits &f, const ReadConversion &conversion, unsigned char *block, int width)
        : f_(f), conversion_(conversion), block_(block), width_(width) {}
    bool read(txint64 bytes) {
        constexpr txint64 kPiece = 256 * 1024;
        while (bytes > 0) {
            txint64 n = std::min(bytes, kPiece);
            if (f_.gzipped) {
                // zlib inflates a request of at least twice its buffer
                // straight into the block; a smaller one would go through
                // its buffer and be copied. So the pieces are larger, and
                // a short rest joins the piece before it.
                n = std::min(bytes, kGzipPiece);
                if (bytes - n < kGzipDirect) n = bytes;
            }
            if (f_.readBytes(block_ + filled_, n) != n) return false;
            filled_ += n;
            bytes -= n;
            const txint64 whole = filled_ / width_;
            conversion_.apply(block_ + converted_ * width_, whole - converted_);
            converted_ = whole;
        }
        return true;
    }

private:
    Fits &f_;
    const ReadConversion &conversion_;
    unsigned char *block_;
    txint64 width_;
    txint64 filled_ = 0, converted_ = 0;
};

// The whole array in one piece, or in 100 pieces with progress.
// A gzip stream whose hundredths are too small to be inflated in place is
// read in pieces of its own size, and the hundredths each piece completes
// are reported after it.
bool readWholeData(ConvertingReader &in, txint64 total, bool gzipped) {
    if (total < kProgressBytes) return in.read(total);
    const txint64 piece = total / 100;
    notifyProgress(-100, "");
    if (gzipped && piece < kGzipDirect) {
        int reported = 0;
        for (txint64 done = 0; done < total;) {
            const txint64 n = total - done < kGzipPiece + kGzipDirect ? total - done : kGzipPiece;
            if (!in.read(n)) {
                notifyProgress(0, "");
                return false;
            }
            done += n;
            while (reported < 100 && (reported + 1 == 100 ? done == total
                                                          : done >= (reported + 1) * piece)) {
                ++reported;
                notifyProgress(reported, reported < 100 ? "reading file..." : "");
            }
        }
        return true;
    }
    for (int i = 1; i <= 100; ++i) {
        if (!in.read(i < 100 ? piece : total - 99 * piece)) {
            notifyProgress(0, "");
            return false;
        }
        notifyProgress(i, i < 100 ? "reading file..." : "");
    }
    return true;
}

// Plain files from this size on are read by several threads at once: the
// copy out of the page cache and the byte swap then run on several cores.
constexpr txint64 kParallelBytes = txint64(16) << 20;
constexpr txint64 kParallelPiece = txint64(8) << 20;

// Reads `total` bytes at the absolute position `offset` of the file `fd`
// into `out` with several threads, each converting the pieces it reads.
// With `progress`, the work is cut into 100 pieces and reported in order as
// readWholeData reports it. False when the file ends early.
bool parallelRead(int fd, txint64 offset, unsigned char *out, txint64 total, txint64 width,
                  const ReadConversion &conversion, bool progress) {
    const txint64 pieces = progress ? 100 : std::max<txint64>(1, total / kParallelPiece);
    const txint64 step = total / pieces / width * width;
    auto begin = [&](txint64 i) { return i < pieces ? i * step : total; };
    std::atomic<txint64> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<char> done(static_cast<size_t>(pieces), 0);

    auto work = [&] {
        constexpr txint64 kChunk = txint64(1) << 20;
        for (txint64 i; (i = next++) < pieces && !failed;) {
            for (txint64 at = begin(i), end = begin(i + 1); at < end && !failed;) {
                const txint64 n = std::min(kChunk, end - at);
                txint64 got = 0;
                while (got < n) {
                    const ssize_t r = pread(fd, out + at + got, static_cast<size_t>(n - got),
                                            static_cast<off_t>(offset + at + got));
                    if (r <= 0) break;
                    got += r;
                }
                if (got != n) {
                    failed = true;
                    break;
                }
                conversion.apply(out + at, n / width);
                at += n;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                done[static_cast<size_t>(i)] = 1;
            }
            finished.notify_all();
        }
        finished.notify_all();
    };

    const txint64 cores = std::max<unsigned>(1, std::thread::hardware_concurrency());
    const txint64 count =
        std::min<txint64>({8, cores, pieces, std::max<txint64>(1, total / (txint64(16) << 20))});
    // With progress this thread only reports; otherwise it reads as well.
    std::vector<std::thread> threads;
    for (txint64 t = progress ? 0 : 1; t < count; ++t) threads.emplace_back(work);
    if (progress) {
        notifyProgress(-100, "");
        for (txint64 i = 0; i < pieces; ++i) {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&] { return done[static_cast<size_t>(i)] || failed; });
            if (failed) break;
            lock.unlock();
            notifyProgress(int(i + 1), i + 1 < 100 ? "reading file..." : "");
        }
        if (failed) next = pieces; // the remaining pieces are not read
    } else {
        work();
    }
    for (std::thread &t : threads) t.join();
    if (failed && progress) notifyProgress(0, "");
    return !failed;
}

// Why the HDU whose header the array holds cannot be read by the image and
// binary-table rules, or null when it can: random-groups data (their
// groups and parameters are no image) and tile-compressed images (a binary
// table of compressed tiles, whose columns are no image either).
bool logicalKeyIsTrue(const Fits &f, const char *key) {
    txString value;
    return f.getStringKey(key, value) && value == "T";
}

const char *unreadableKind(const Fits &f, int extension) {
    if (extension == 0 && logicalKeyIsTrue(f, "GROUPS"))
        return "ReadFits: random-groups data (GROUPS = T) are not read";
    if (extension > 0 && f.extensionKind == Fits::ExtBinTable && logicalKeyIsTrue(f, "ZIMAGE"))
        return "ReadFits: tile-compressed images (ZIMAGE = T) are not read";
    return nullptr;
}

// A table extension's data are NAXIS2 rows of NAXIS1 bytes, whatever else
// its header says about axes: the array becomes I1, NAXIS1 x NAXIS2, with
// both lengths read in 64 bits (a row count beyond 32 bits is kept as it is
// and then found to be more than the file holds). False after a message for
// a table header that describes no such rows.
bool takeTableShape(Fits &f) {
    int axes = 0, code = 0;
    txint64 n1 = 0, n2 = 0, count = 0;
    f.getIntKey("NAXIS", axes);
    f.getIntKey("BITPIX", code);
    if (code != Fits::I1) {
        tx_output("Table extension with BITPIX = %i (a table has 8)\n", code);
        return false;
    }
    if (axes < 2 || !f.getInt64Key("NAXIS1", n1) || !f.getInt64Key("NAXIS2", n2) || n1 < 0 ||
        n2 < 0) {
        tx_output("%s\n", "Table extension without valid NAXIS1 and NAXIS2");
        return false;
    }
    if (!mul64(n1, n2, count)) {
        tx_output("%s\n", kShortData);
        return false;
    }
    f.naxis[0] = 2;
    f.naxis[1] = n1;
    f.naxis[2] = n2;
    f.naxis[3] = 1;
    f.elementCount = count;
    return true;
}

// The CTYPE, CUNIT, CRPIX, CRVAL and CDELT cards of axes beyond the unit's
// NAXIS (a 1-D spectrum's second axis), as read: dropping the axes of
// length 1 deletes such cards of the axes past the new axis count, but
// these describe no axis the reader drops, so they are put back as read.
std::vector<std::string> cardsBeyondAxes(const Fits &f) {
    std::vector<std::string> kept;
    int axes = 0;
    if (!f.getIntKey("NAXIS", axes)) return kept;
    const txint64 end = f.findEndCard();
    for (txint64 c = 1; c < end; ++c) {
        const char *card = f.headerText + c * Fits::cardBytes;
        if (worldCardAxis(card) <= axes) continue;
        for (const char *prefix : {"CTYPE", "CUNIT", "CRPIX", "CRVAL", "CDELT"})
            if (std::memcmp(card, prefix, 5) == 0) kept.emplace_back(card, Fits::cardBytes);
    }
    return kept;
}

void restoreCards(Fits &f, const std::vector<std::string> &cards) {
    for (const std::string &card : cards) {
        std::string key = card.substr(0, 8);
        key.erase(key.find_last_not_of(' ') + 1);
        if (!f.findCard(key.c_str())) f.insertCard(card.c_str());
    }
}

// Reads the unit; `parsed` tells whether parsing its header began.
bool readFitsUnit(Fits &f, const char *name, int extension, const int box[6], bool &parsed) {
    if (!f.openFile(name)) return false;
    const txint64 offset = extension == 0 ? f.readHeader() : f.readExtensionHeader(extension);
    if (offset < 0) return false; // the header readers have closed the file
    f.dataOffset = offset;
    if (const char *refusal = unreadableKind(f, extension)) {
        tx_output("%s\n", refusal);
        f.closeFile();
        return false;
    }
    parsed = true;
    if (!f.parseHeader()) {
        f.closeFile();
        return false;
    }
    const bool table = extension > 0 && (f.extensionKind == Fits::ExtTable ||
                                         f.extensionKind == Fits::ExtBinTable);
    if (table && !takeTableShape(f)) {
        f.closeFile();
        return false;
    }
    const txint64 width = std::abs(f.fileBitpix) / 8;
    txint64 size = 0;
    bool empty = false;
    // A table of no rows (or rows of no bytes) is a unit without data.
    if (table)
        empty = f.elementCount == 0;
    else if (!hduDataBytes(f, size, &empty))
        empty = false;
    txint64 selected[3];
    bool given[3];
    for (int a = 0; a < 3; ++a) {
        given[a] = box[2 * a] != 0 || box[2 * a + 1] != 0;
        selected[a] = given[a] ? txint64(box[2 * a + 1]) - box[2 * a] + 1
                      : empty  ? 1
                               : f.naxis[a + 1];
        if (selected[a] < 1) {
            tx_named("readfits", "the box %lli:%lli of axis %i is empty: its end must not be below its start\n",
                     static_cast<long long>(box[2 * a]), static_cast<long long>(box[2 * a + 1]), a + 1);
            f.closeFile();
            return false;
        }
    }
    if (empty) {
        // A unit without data (NAXIS 0 or an axis of length 0) gives the
        // data-less result: one element holding 0, of shape 1 x 1, whatever
        // lengths the header declares.
        for (int a = 0; a < 3; ++a)
            if (const char *problem = boundsProblem(box[2 * a], box[2 * a + 1], 1)) {
                tx_output("%s", problem);
                f.closeFile();
                return false;
            }
        f.naxis[0] = 2;
        for (int a = 1; a <= 3; ++a) f.naxis[a] = 1;
        f.extensionKind = Fits::ExtPrimary;
        // The element is a plain 0, not a scaled stored 0.
        f.bscale = 1.0;
        f.bzero = 0.0;
        if (!f.allocateMemory(width)) {
            f.closeFile();
            return false;
        }
        std::memset(f.dataBuffer, 0, static_cast<size_t>(f.allocatedBytes));
    } else if (!f.readData(box[0], box[1], box[2], box[3], box[4], box[5])) {
        return false; // readData has closed the file
    }
    const bool wcs = f.hasWcs();
    for (int a = 0; a < 3; ++a) {
        if (!given[a] || empty) continue;
        f.naxis[a + 1] = selected[a];
        if (wcs && box[2 * a] > 1) {
            char key[16];
            std::snprintf(key, sizeof key, "CRPIX%d", a + 1);
            f.setFloatKey(key, f.getCRPIX(a + 1) - (box[2 * a] - 1));
        }
    }
    // A table stays NAXIS1 bytes by NAXIS2 rows, also for rows of one byte
    // or a single row: its columns are found by that shape.
    if (!table || empty) {
        const std::vector<std::string> beyond = cardsBeyondAxes(f);
        f.removeDegenerateAxes();
        restoreCards(f, beyond);
    }
    f.closeFile();
    f.fileName = name;
    if (extension > 0) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ", ext #%d", extension);
        f.fileName += suffix;
    }
    f.hduNumber = extension;
    return true;
}

// Common part of both ReadFits forms; extension 0 is the primary HDU. Once
// the header has begun to change the array's shape and type, a failure
// leaves it empty (no axes, no elements), never with lengths or a type that
// its data block does not hold.
bool readFitsFile(Fits &f, const char *name, int extension, const int box[6]) {
    bool parsed = false;
    if (readFitsUnit(f, name, extension, box, parsed)) return true;
    if (parsed) {
        f.closeFile();
        f.initialize();
    }
    return false;
}

} // namespace

// ---- Streams -------------------------------------------------------------------

bool Fits::openFile(const char *name) {
    if (fileHandle || gzHandle) closeFile();
    gzipped = false;
    if (!name) {
        tx_output("%s\n", kCannotOpen);
        return false;
    }
    streamName = name;
    streamHdu = 0;
    // The name is looked at before it is opened: a named pipe, a socket, a
    // device or a directory is refused without an open that could wait.
    std::string path(name), why;
    int fd = openFileForReading(path.c_str(), &why);
    if (fd < 0 && why == "no such file") {
        // Only a missing file is looked for with ".gz"; the reason given
        // is the one of the name as given.
        std::string gzWhy;
        path += ".gz";
        fd = openFileForReading(path.c_str(), &gzWhy);
    }
    if (fd < 0) {
        reportCannotOpen(name, why);
        return false;
    }
    unsigned char magic[2];
    ssize_t got;
    while ((got = ::pread(fd, magic, 2, 0)) < 0 && errno == EINTR) {
    }
    if (got != 2) {
        ::close(fd);
        reportCannotOpen(name, got < 0 ? std::strerror(errno) : "shorter than 2 bytes");
        return false;
    }
    if (magic[0] == 0x1F && magic[1] == 0x8B) {
        // The gzip stream reads the descriptor already open, never the name
        // again.
        gzFile g = gzdopen(fd, "rb");
        if (!g) {
            ::close(fd);
            reportCannotOpen(name, "the gzip stream cannot be opened");
            return false;
        }
        // Fewer, larger reads of the compressed stream; data pieces of
        // twice this size or more are inflated straight into the array.
        gzbuffer(g, kGzipBuffer);
        gzHandle = g;
        gzipped = true;
        fileOpen = true;
        return true;
    }
    FILE *f = fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        reportCannotOpen(name, std::strerror(errno));
        return false;
    }
    fileHandle = f;
    fileOpen = true;
    return true;
}

txint64 Fits::seekFile(txint64 offset, int origin) {
    if (gzipped) return gzHandle ? gzseek64(gzHandle, offset, origin) : -1;
    if (!fileHandle) return -1;
    return fseeko(fileHandle, static_cast<off_t>(offset), origin);
}

txint64 Fits::tellFile() {
    if (gzipped) return gzHandle ? gztell64(gzHandle) : -1;
    return fileHandle ? ftello(fileHandle) : -1;
}

txint64 Fits::readBytes(void *buffer, txint64 count) {
    unsigned char *p = static_cast<unsigned char *>(buffer);
    txint64 done = 0;
    while (done < count) {
        const txint64 want = std::min(count - done, kMaxPiece);
        txint64 got = 0;
        if (gzipped) {
            if (!gzHandle) break;
            const int r = gzread(gzHandle, p + done, static_cast<unsigned>(want));
            got = r > 0 ? r : 0;
        } else {
            if (!fileHandle) break;
            got = static_cast<txint64>(
                std::fread(p + done, 1, static_cast<size_t>(want), fileHandle));
        }
        if (got <= 0) break;
        done += got;
    }
    return done;
}

bool Fits::closeFile() {
    bool ok = true;
    if (gzHandle) {
        ok = gzclose(gzHandle) == Z_OK;
        gzHandle = nullptr;
    }
    if (fileHandle) {
        if (!fileOpen && !gzipped) {
            // Opened for writing: padded to a whole block and closed.
            ok = finishWrittenFile() && ok;
        } else {
            ok = std::fclose(fileHandle) == 0 && ok;
        }
        fileHandle = nullptr;
    }
    fileOpen = false;
    gzipped = false;
    return ok;
}

// ---- Headers ---------------------------------------------------------------------

txint64 Fits::readHeader() {
    if (!streamOpen(*this)) return -1;
    txint64 skipped = 0;
    const txint64 length = readPrimaryHeader(*this, skipped);
    if (length < 0) {
        closeFile();
        return -1;
    }
    streamHdu = 0;
    int axes = -1;
    if (getIntKey("NAXIS", axes) && axes == 0) extensionKind = ExtPrimary;
    takeBlank(*this, true);
    dataOffset = length + skipped;
    return dataOffset;
}

txint64 Fits::readExtensionHeader(int n, bool quiet) {
    if (n < 1 || !streamOpen(*this)) return -1;
    const txint64 length = walkExtensions(*this, n, quiet, nullptr);
    if (length < 0) {
        closeFile();
        return -1;
    }
    streamHdu = n;
    extensionKind = ExtPrimary;
    txString kind;
    if (getStringKey("XTENSION", kind)) {
        if (kind.size() >= 5 && strncasecmp(kind.c_str(), "IMAGE", 5) == 0)
            extensionKind = ExtImage;
        else if (kind.size() >= 5 && strncasecmp(kind.c_str(), "TABLE", 5) == 0)
            extensionKind = ExtTable;
        else if (kind.size() >= 8 && strncasecmp(kind.c_str(), "BINTABLE", 8) == 0)
            extensionKind = ExtBinTable;
    }
    // The first card becomes SIMPLE, so the header reads like a primary one.
    std::memset(headerText, ' ', kCard);
    std::memcpy(headerText, "SIMPLE  =                    T", 30);
    takeBlank(*this, extensionKind != ExtTable && extensionKind != ExtBinTable);
    dataOffset = length;
    return length;
}

bool Fits::parseHeader() {
    int code = 0;
    if (!getIntKey("BITPIX", code)) {
        tx_output("%s", kNotFits);
        return false;
    }
    if (code != I1 && code != I2 && code != I4 && code != 64 && code != R4 && code != R8 &&
        code != C16) {
        tx_output("Unsupported BITPIX value %i\n", code);
        return false;
    }
    int axes = 0;
    if (!getIntKey("NAXIS", axes)) {
        tx_output("%s", kNotFits);
        return false;
    }
    if (axes < 0 || axes > kMaxAxes) {
        tx_output("Invalid NAXIS value %i\n", axes);
        return false;
    }
    txint64 length[4] = {0, 1, 1, 1};
    bool zeroAxis = false;
    char key[16];
    for (int i = 1; i <= axes; ++i) {
        int n = 1;
        std::snprintf(key, sizeof key, "NAXIS%d", i);
        if (!getIntKey(key, n)) continue;
        if (n < 0) {
            tx_output("Invalid NAXIS%i value %lli\n", i, static_cast<long long>(n));
            return false;
        }
        if (n == 0) zeroAxis = true;
        if (i <= 3 && n > 1) length[i] = n;
    }
    // An axis of length 0 leaves the unit without data, whatever the other
    // lengths say: it has the shape of a unit with NAXIS 0.
    if (zeroAxis) length[1] = length[2] = length[3] = 1;
    double scale = 1.0, zero = 0.0;
    getFloatKey("BSCALE", scale);
    getFloatKey("BZERO", zero);
    if (scale == 0.0) {
        scale = 1.0;
        zero = 0.0;
    }
    // 64-bit integers are held as R8 once read.
    bitpix = code == 64 ? R8 : code;
    fileBitpix = code;
    bytesPerPixel = static_cast<unsigned short>(std::abs(bitpix) / 8);
    bscale = scale;
    bzero = zero;
    // 1-D data and NAXIS 0 are read as 2-D, and only the first cube of more
    // axes; the readers drop axes of length 1 afterwards.
    if (length[3] < 2) {
        axes = 2;
        length[3] = 1;
    } else if (axes > 3) {
        axes = 3;
    }
    // A shape whose element or byte count does not fit in 64 bits cannot
    // stand for data of any file.
    txint64 count = 0, bytes = 0;
    if (!mul64(length[1], length[2], count) || !mul64(count, length[3], count) ||
        !mul64(count, bytesPerPixel, bytes)) {
        tx_output("%s\n", kShortData);
        return false;
    }
    naxis[0] = axes;
    for (int i = 1; i <= 3; ++i) naxis[i] = length[i];
    elementCount = count;
    takeProjectionCode();
    return true;
}

bool Fits::needsOffsetCorrection() const {
    txString text;
    if (!getStringKey("INSTRUME", text) || text.compare(0, 5, "KELDO") != 0 || text.size() < 5)
        return false;
    int code = 0;
    if (!getIntKey("BITPIX", code) || code != 16) return false;
    if (!getStringKey("IMAGETYP", text) || text != "INTEGER ") return false;
    double v;
    return !getFloatKey("BSCALE", v) && !getFloatKey("BZERO", v);
}

// ---- Data ---------------------------------------------------------------------------

bool Fits::readData(int x1, int x2, int y1, int y2, int z1, int z2) {
    if (!streamOpen(*this)) return false;
    const int box[6] = {x1, x2, y1, y2, z1, z2};
    const txint64 n1 = naxis[1], n2 = naxis[2], n3 = naxis[3];
    const txint64 lengths[3] = {n1, n2, n3};
    for (int a = 0; a < 3; ++a) {
        if (const char *problem = boundsProblem(box[2 * a], box[2 * a + 1], lengths[a])) {
            tx_output("%s", problem);
            closeFile();
            return false;
        }
    }
    txint64 lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        const bool whole = box[2 * a] == 0 && box[2 * a + 1] == 0;
        lo[a] = whole ? 1 : box[2 * a];
        hi[a] = whole ? lengths[a] : box[2 * a + 1];
    }
    const txint64 b = std::abs(fileBitpix) / 8;
    // Bytes of the selection, and the offset just past its last byte in
    // the file's data.
    txint64 count = 0, bytes = 0, row = 0, plane = 0, end = 0, t = 0;
    const bool sized = mul64(hi[0] - lo[0] + 1, hi[1] - lo[1] + 1, count) &&
                       mul64(count, hi[2] - lo[2] + 1, count) && mul64(count, b, bytes) &&
                       mul64(n1, b, row) && mul64(row, n2, plane) && mul64(hi[2] - 1, plane, end) &&
                       mul64(hi[1] - 1, row, t) && add64(end, t, end) && add64(end, hi[0] * b, end);
    const txint64 start = tellFile();
    if (!sized || start < 0 || !add64(start, end, end)) {
        tx_output("%s\n", kShortData);
        closeFile();
        return false;
    }
    const ReadConversion conversion(*this);
    // An array that holds a block of exactly the unwidened size (its read
    // before found no blank element) reads into it again: the next rows of
    // such a file most likely hold none either.
    txint64 blockSize = conversion.blockBytes(*this, count, bytes);
    if (dataBuffer && allocatedBytes == bytes) blockSize = bytes;
    // Every byte of the block is read: its old contents need not be kept.
    if (!fileHolds(*this, start, end) || !allocateUninitialized(blockSize)) {
        closeFile();
        return false;
    }
    elementCount = count;
    unsigned char *out = static_cast<unsigned char *>(dataBuffer);
    ConvertingReader whole(*this, conversion, out, static_cast<int>(b));
    bool ok = true;
    bool converted = true;
    const bool xWhole = lo[0] == 1 && hi[0] == n1;
    const bool yWhole = lo[1] == 1 && hi[1] == n2;
    bool allZero = true;
    for (int v : box) allZero = allZero && v == 0;
    SkippingReader in(*this);
    if ((allZero || (xWhole && yWhole)) && !gzipped && bytes >= kParallelBytes) {
        // Contiguous bytes of a plain file: read in parallel at absolute
        // positions, then the stream is set after them.
        const txint64 at = start + (lo[2] - 1) * plane;
        ok = parallelRead(fileno(fileHandle), at, out, bytes, b, conversion, allZero) &&
             seekFile(at + bytes, SEEK_SET) != -1;
    } else if (allZero) {
        ok = readWholeData(whole, bytes, gzipped);
    } else if (xWhole && yWhole) {
        in.skip((lo[2] - 1) * plane);
        ok = in.seekPending() && whole.read(bytes);
    } else {
        // Per plane: the span from the first selected byte of row y1 to the
        // last selected byte of row y2; the x cut takes each row's part.
        converted = false;
        const txint64 sx = (hi[0] - lo[0] + 1) * b;
        const txint64 span = (hi[1] - lo[1]) * row + sx;
        std::unique_ptr<unsigned char[]> buffer;
        if (!xWhole) {
            buffer.reset(new (std::nothrow) unsigned char[static_cast<size_t>(span)]);
            if (!buffer) {
                tx_output("%s\n", "Read partial: Could not allocate memory");
                closeFile();
                return false;
            }
        }
        in.skip((lo[2] - 1) * plane);
        for (txint64 z = lo[2]; ok && z <= hi[2]; ++z) {
            in.skip((lo[1] - 1) * row + (lo[0] - 1) * b);
            if (xWhole) {
                ok = in.read(out, span);
                out += span;
            } else {
                ok = in.read(buffer.get(), span);
                for (txint64 y = 0; ok && y <= hi[1] - lo[1]; ++y) {
                    std::memcpy(out, buffer.get() + y * row, static_cast<size_t>(sx));
                    out += sx;
                }
            }
            in.skip(plane - (lo[1] - 1) * row - (lo[0] - 1) * b - span);
        }
    }
    if (!ok) {
        // A gzip stream that ends early: how much of the data it holds.
        const txint64 held = reportCorruptCompression(*this) ? -2 : gzipBytesFrom(*this, start);
        txint64 size = 0, promised = 0;
        if (held == -2) {
            // Said above.
        } else if (held >= 0 && hduDataBytes(*this, size, nullptr, &promised) && held < promised)
            reportShortData(*this, held);
        else
            tx_output("%s\n", kShortData);
        closeFile();
        return false;
    }
    if (!converted) conversion.apply(static_cast<unsigned char *>(dataBuffer), count);
    if (!conversion.finish(*this)) {
        closeFile();
        return false;
    }
    return true;
}

bool Fits::ReadFits(const char *name, int x1, int x2, int y1, int y2, int z1, int z2) {
    const int box[6] = {x1, x2, y1, y2, z1, z2};
    return readFitsFile(*this, name, 0, box);
}

bool Fits::ReadFits(const char *name, int extension, int x1, int x2, int y1, int y2, int z1,
                    int z2) {
    const int box[6] = {x1, x2, y1, y2, z1, z2};
    if (extension < 1) {
        tx_output("%s", kNotFits);
        return false;
    }
    return readFitsFile(*this, name, extension, box);
}

bool Fits::readPlane(int k) {
    if (!streamOpen(*this)) {
        tx_output("%s\n", kNoPlane);
        return false;
    }
    if (!parseHeader()) {
        closeFile();
        return false;
    }
    const txint64 n1 = naxis[1], n2 = naxis[2], n3 = naxis[3];
    const txint64 b = std::abs(fileBitpix) / 8;
    txint64 plane = 0, start = 0, end = 0, size = 0;
    bool empty = false;
    // A unit without data has no plane to read.
    if (!hduDataBytes(*this, size, &empty)) empty = true;
    if (empty || k < 1 || k > n3 || !mul64(n1 * b, n2, plane) || !mul64(k - 1, plane, start) ||
        !add64(start, dataOffset, start) || !add64(start, plane, end)) {
        tx_output("%s\n", kNoPlane);
        closeFile();
        return false;
    }
    // Refused before the plane is allocated when the file is too short.
    if (!fileHolds(*this, dataOffset, end)) {
        closeFile();
        return false;
    }
    if (!reshape(n1, n2)) {
        closeFile();
        return false;
    }
    if (seekFile(start, SEEK_SET) == -1) {
        tx_output("%s\n", kNoPlane);
        closeFile();
        return false;
    }
    const ReadConversion conversion(*this);
    const txint64 got = readBytes(dataBuffer, plane);
    if (got != plane) {
        if (!reportCorruptCompression(*this)) reportShortData(*this, start - dataOffset + got);
        closeFile();
        return false;
    }
    conversion.apply(static_cast<unsigned char *>(dataBuffer), n1 * n2);
    if (!conversion.finish(*this)) {
        closeFile();
        return false;
    }
    return true;
}

// ---- Extensions ------------------------------------------------------------------------

int Fits::countExtensions(const char *name) {
    Fits f;
    if (!f.openFile(name)) return -1;
    int count = 0;
    walkExtensions(f, INT_MAX, true, [&count](int) {
        ++count;
        return true;
    });
    f.closeFile();
    return count;
}

bool Fits::lastHduEnd(const char *name, txint64 &dataEnd, txint64 &paddedEnd) {
    dataEnd = paddedEnd = -1;
    Fits f;
    if (!f.openFile(name)) return false;
    // Where the data of the unit whose header was just read end, from the
    // position `start` of those data on.
    const auto note = [&](txint64 start) {
        txint64 padded = 0, unpadded = 0;
        if (start < 0 || !hduDataBytes(f, padded, nullptr, &unpadded) ||
            !add64(start, unpadded, dataEnd) || !add64(start, padded, paddedEnd))
            dataEnd = paddedEnd = -1;
        return dataEnd >= 0;
    };
    txint64 skipped = 0;
    const txint64 primary = f.seekFile(0, SEEK_SET) == -1 ? -1 : readPrimaryHeader(f, skipped);
    bool ok = primary >= 0 && note(skipped + primary);
    if (ok)
        walkExtensions(f, INT_MAX, true, [&](int) {
            ok = note(f.tellFile());
            return ok;
        });
    f.closeFile();
    return ok;
}

int Fits::findExtension(const char *name, const char *extname) {
    Fits f;
    if (!f.openFile(name)) return -1;
    int found = -1;
    int numbered = -1;
    const char *wanted = extname ? extname : "";
    walkExtensions(f, INT_MAX, true, [&](int i) {
        txString text;
        if (extensionName(f, text)) {
            if (strcasecmp(text.c_str(), wanted) == 0) {
                found = i;
                return false;
            }
        } else if (numbered < 0 && txString::number(i) == wanted) {
            // An unnamed extension goes by its number in the list of
            // names, so that entry finds it again; a real EXTNAME equal to
            // that text, anywhere in the file, still comes first.
            numbered = i;
        }
        return true;
    });
    f.closeFile();
    return found > 0 ? found : numbered;
}

txStringList Fits::listExtensionNames(const char *name) {
    txStringList names;
    names.setFileName("");
    names.setColumnName("");
    Fits f;
    if (!f.openFile(name)) return names;
    walkExtensions(f, INT_MAX, true, [&](int i) {
        txString text;
        if (!extensionName(f, text)) text = txString::number(i);
        names.append(text);
        return true;
    });
    f.closeFile();
    return names;
}

bool readFitsFromPrompt(const char *prompt, Fits &array) {
    char word[256];
    for (;;) {
        tx_output("%s", prompt ? prompt : "");
        if (std::scanf("%255s", word) != 1) return false;
        if (std::strcmp(word, "none") == 0 || std::strcmp(word, "NONE") == 0)
            return array.create(0, 0, Fits::R4);
        if (array.ReadFits(word)) return true;
    }
}
