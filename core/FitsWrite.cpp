// Writing Fits arrays: FITS files (a primary HDU, or an IMAGE extension
// appended to a file) and 24-bit BMP pictures, plus the byte-order
// conversion that the readers share.
//
// The data are written straight from the array's own block: it is turned
// big-endian in place, written, and turned back, so no copy is made. Every
// count is 64-bit and written in a loop, because fwrite may write less than
// it was asked to.
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "Fits.h"
#include "safeFile.h"
#include "txNumeric.h"
#include "txOutput.h"

// The axis a world-coordinate card describes (FitsHeader.cpp), or 0.
int worldCardAxis(const char *card);

namespace {

constexpr int kCard = Fits::cardBytes;
constexpr txint64 kBlock = Fits::headerBlockBytes;

// ---- Byte order --------------------------------------------------------------

inline uint16_t byteSwap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t byteSwap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t byteSwap(uint64_t v) { return __builtin_bswap64(v); }

// Reverses the bytes of `count` words of type Word at p. The words go
// through memcpy, so the buffer needs no particular alignment; the loop
// compiles to vector shuffles (AVX2 where the processor has it).
template <typename Word> ZZ_AVX2_CLONES void reverseWords(unsigned char *p, txint64 count) {
    for (txint64 i = 0; i < count; ++i) {
        Word w;
        std::memcpy(&w, p + i * txint64(sizeof(Word)), sizeof(Word));
        w = byteSwap(w);
        std::memcpy(p + i * txint64(sizeof(Word)), &w, sizeof(Word));
    }
}

// ---- Streams -----------------------------------------------------------------

// Writes all n bytes, looping over short writes; false when the stream
// stops taking bytes.
bool writeAll(FILE *stream, const void *data, txint64 n) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    // Pieces of at most 1 GiB keep every single request well inside what
    // any C library handles in one call.
    constexpr txint64 kPiece = txint64(1) << 30;
    while (n > 0) {
        const size_t want = static_cast<size_t>(std::min(n, kPiece));
        const size_t done = std::fwrite(p, 1, want, stream);
        if (done == 0) return false;
        p += done;
        n -= static_cast<txint64>(done);
    }
    return true;
}

bool writeZeros(FILE *stream, txint64 n) {
    static const unsigned char zeros[kBlock] = {};
    while (n > 0) {
        const txint64 piece = std::min(n, kBlock);
        if (!writeAll(stream, zeros, piece)) return false;
        n -= piece;
    }
    return true;
}

// One 80-character card: the text padded with blanks.
std::string paddedCard(const char *text) {
    std::string card(text);
    card.resize(kCard, ' ');
    return card;
}

// The data-less primary HDU that starts a file holding only extensions, in
// the mandatory order and fixed format, then END and blank cards.
std::string minimalPrimaryHeader() {
    std::string h;
    h.reserve(static_cast<size_t>(kBlock));
    h += paddedCard("SIMPLE  =                    T / file does conform to FITS standard");
    h += paddedCard("BITPIX  =                    8 / number of bits per data pixel");
    h += paddedCard("NAXIS   =                    0 / number of data axes");
    h += paddedCard("EXTEND  =                    T / FITS dataset may contain extensions");
    h += paddedCard("END");
    h.resize(static_cast<size_t>(kBlock), ' ');
    return h;
}

// Moves the cards of `keys` (in that order) to just before card `position`
// of the cards ahead of END, keeping every other card in its order. Used
// to bring PCOUNT and GCOUNT right after NAXISn in an extension header.
void moveCardsTo(Fits &f, txint64 position, const char *const *keys, int nkeys) {
    const txint64 end = f.findEndCard();
    if (end < 0) return;
    std::vector<std::string> cards;
    cards.reserve(static_cast<size_t>(end));
    for (txint64 c = 0; c < end; ++c) cards.emplace_back(f.headerText + c * kCard, kCard);
    std::vector<std::string> moved;
    for (int k = 0; k < nkeys; ++k) {
        for (size_t c = 0; c < cards.size(); ++c) {
            if (Fits::cardHasKey(cards[c].c_str(), keys[k])) {
                moved.push_back(cards[c]);
                cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(c));
                break;
            }
        }
    }
    position = std::min<txint64>(std::max<txint64>(position, 0), txint64(cards.size()));
    cards.insert(cards.begin() + static_cast<std::ptrdiff_t>(position), moved.begin(), moved.end());
    for (size_t c = 0; c < cards.size(); ++c)
        std::memcpy(f.headerText + txint64(c) * kCard, cards[c].data(), kCard);
}

// Whether a card gives an axis a type or a place in the CD or PC matrix
// (also of an alternate description): what makes it an axis of the world
// coordinates, not only a reference value left behind by a cut.
bool describesAxis(const char *card) {
    return std::memcmp(card, "CTYPE", 5) == 0 ||
           (std::memcmp(card, "CD", 2) == 0 && card[2] >= '1' && card[2] <= '9') ||
           (std::memcmp(card, "PC", 2) == 0 && card[2] >= '1' && card[2] <= '9');
}

// The world-coordinate cards a header keeps in a written file, up to axis
// `limit`: every axis up to NAXIS or the declared WCSAXES, and beyond them
// every axis that a type or matrix card describes (a frequency and a Stokes
// axis kept with a 2-D cut-out, the second axis of a 1-D spectrum). Cards
// of other axes beyond NAXIS (reference values that a cut or a collapse
// left for an axis the array no longer has) are not written. When kept
// axes go beyond NAXIS and no WCSAXES declares them, `added` receives the
// WCSAXES card that does, for the place `position`: right after the
// structural cards, so before every world-coordinate card. Nothing else is
// added: a key the header lacks keeps the meaning FITS gives a missing key.
int keptWorldAxes(const Fits &f, txint64 first, txint64 end, std::vector<std::string> &added,
                  txint64 &position) {
    int axes = 0, declared = 0;
    f.getIntKey("NAXIS", axes);
    if (f.getIntKey("WCSAXES", declared)) return std::max(axes, declared);
    int described = 0;
    txint64 afterStructure = -1;
    for (txint64 c = first; c < end; ++c) {
        const char *card = f.headerText + c * kCard;
        const int axis = c > 0 ? worldCardAxis(card) : 0;
        if (axis > 0 && describesAxis(card)) described = std::max(described, axis);
        // The first card that is neither structural nor blank.
        const bool structural =
            c == 0 || Fits::cardHasKey(card, "BITPIX") || std::memcmp(card, "NAXIS", 5) == 0 ||
            Fits::cardHasKey(card, "PCOUNT") || Fits::cardHasKey(card, "GCOUNT") ||
            Fits::cardHasKey(card, "EXTEND") || card[0] == ' ';
        if (!structural && afterStructure < 0) afterStructure = c;
    }
    if (described <= axes) return axes;
    position = afterStructure < 0 ? end : afterStructure;
    char card[kCard + 1];
    std::snprintf(card, sizeof card, "WCSAXES = %20d / number of world coordinate axes",
                  described);
    added.push_back(paddedCard(card));
    return described;
}

// Writes cards first .. END of the header without the cards that carry
// one of `dropped`, the header closing up over them, and then blank cards
// up to a whole block. The array's own header is not changed: cards that
// belong to the other kind of HDU (PCOUNT and GCOUNT of an extension in a
// primary header, EXTEND of a primary header in an extension) stay in
// memory but never make the file invalid, and so do world-coordinate
// cards of axes the file does not keep (above). A declaring WCSAXES card
// is written in its place (see keptWorldAxes).
bool writeCardsWithout(FILE *stream, const Fits &f, txint64 first,
                       std::initializer_list<const char *> dropped, txint64 &written) {
    constexpr txint64 cardsPerBlock = kBlock / kCard;
    const txint64 cards = f.headerLength / kCard;
    const txint64 end = f.findEndCard();
    txint64 position = -1;
    std::vector<std::string> added;
    const int worldAxes = end >= 0 ? keptWorldAxes(f, first, end, added, position) : 999;
    // Without END the header goes as it stands.
    const txint64 last = end >= 0 ? end : cards - 1;
    std::string out;
    out.reserve(static_cast<size_t>((cards - first) * kCard + kBlock));
    for (txint64 c = first; c <= last; ++c) {
        const char *card = f.headerText + c * kCard;
        if (c == position)
            for (const std::string &a : added) out += a;
        bool drop = c > 0 && c != end && worldCardAxis(card) > worldAxes;
        for (const char *key : dropped) drop = drop || Fits::cardHasKey(card, key);
        if (!drop) out.append(card, kCard);
    }
    // Blank cards up to a whole block (the first card of an extension,
    // written apart, counts with the rest).
    const txint64 cardsOut = txint64(out.size()) / kCard + first;
    const txint64 whole = (cardsOut + cardsPerBlock - 1) / cardsPerBlock * cardsPerBlock;
    out.resize(static_cast<size_t>((whole - first) * kCard), ' ');
    written += txint64(out.size());
    return writeAll(stream, out.data(), txint64(out.size()));
}


// ---- BMP -----------------------------------------------------------------------

void put16(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *p, uint32_t v) {
    put16(p, v);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Low 8 bits of the value truncated toward zero, as setType truncates:
// NaN and values beyond the 64-bit range give 0.
inline unsigned char lowByte(double v) { return static_cast<unsigned char>(truncToInt64(v)); }

// Bytes of n elements of `a` from linear index `start` on; the type is
// dispatched once per row.
void rowBytes(const Fits &a, txint64 start, txint64 n, unsigned char *out) {
    const double s = a.bscale, z = a.bzero;
    switch (a.bitpix) {
    case Fits::I1:
        for (txint64 i = 0; i < n; ++i) out[i] = lowByte(a.i1data[start + i] * s + z);
        break;
    case Fits::I2:
        for (txint64 i = 0; i < n; ++i) out[i] = lowByte(a.i2data[start + i] * s + z);
        break;
    case Fits::I4:
        for (txint64 i = 0; i < n; ++i) out[i] = lowByte(a.i4data[start + i] * s + z);
        break;
    case Fits::R4:
        for (txint64 i = 0; i < n; ++i) out[i] = lowByte(a.r4data[start + i]);
        break;
    case Fits::R8:
        for (txint64 i = 0; i < n; ++i) out[i] = lowByte(a.r8data[start + i]);
        break;
    case Fits::C16:
        for (txint64 i = 0; i < n; ++i) out[i] = lowByte(a.cdata[start + i].abs());
        break;
    default:
        std::memset(out, 0, static_cast<size_t>(n));
        break;
    }
}

// Writes the picture of plane 1: `planes` holds one array (grey) or three
// (blue, green, red, in the order the bytes of a pixel are stored). The
// picture goes to a new file that replaces the old one only when complete.
bool writeBmpFile(const char *name, const Fits *const *planes, int nplanes) {
    const Fits &shape = *planes[0];
    const txint64 n1 = shape.naxis[0] >= 1 ? shape.naxis[1] : 0;
    const txint64 n2 = shape.naxis[0] >= 1 ? shape.axisLength(2) : 0;
    const txint64 pad = n1 % 4;
    const txint64 rowLength = 3 * n1 + pad;
    const txint64 imageBytes = rowLength * n2;

    replacingFile file(name);
    if (!file.isOpen()) {
        tx_output("writebmp: Could not open file %s for writing: %s%s\n", name ? name : "",
                  file.reason().c_str(), previousFileNote(file.targetExisted()));
        return false;
    }
    FILE *f = file.stream();

    unsigned char header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, static_cast<uint32_t>(54 + imageBytes));
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, static_cast<uint32_t>(n1));
    put32(header + 22, static_cast<uint32_t>(n2));
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 30, 0);
    put32(header + 34, static_cast<uint32_t>(imageBytes));
    put32(header + 38, 2834);
    put32(header + 42, 2834);
    bool ok = writeAll(f, header, sizeof header);

    std::vector<unsigned char> values(static_cast<size_t>(n1) * 3);
    std::vector<unsigned char> row(static_cast<size_t>(rowLength));
    for (txint64 y = 0; ok && y < n2; ++y) {
        for (int p = 0; p < nplanes; ++p) rowBytes(*planes[p], y * n1, n1, values.data() + p * n1);
        unsigned char *out = row.data();
        for (txint64 x = 0; x < n1; ++x) {
            for (int c = 0; c < 3; ++c)
                *out++ = values[static_cast<size_t>((nplanes == 1 ? 0 : c) * n1 + x)];
        }
        // The padding repeats the first bytes of the row's last pixel.
        for (txint64 k = 0; k < pad; ++k) *out++ = row[static_cast<size_t>(3 * (n1 - 1) + k)];
        ok = writeAll(f, row.data(), rowLength);
    }
    if (!ok) file.fail();
    if (!file.commit()) {
        tx_output("writebmp: Could not write file %s: %s%s\n", name, file.reason().c_str(),
                  previousFileNote(file.targetExisted()));
        return false;
    }
    return true;
}

} // namespace

// ---- Byte order --------------------------------------------------------------------

void Fits::swapByteOrder(void *buffer, int code, txint64 count) {
    if (!buffer || count <= 0) return;
    unsigned char *p = static_cast<unsigned char *>(buffer);
    switch (code) {
    case I2:
        reverseWords<uint16_t>(p, count);
        break;
    case I4:
    case R4:
        reverseWords<uint32_t>(p, count);
        break;
    case 64:
    case R8:
        reverseWords<uint64_t>(p, count);
        break;
    case C16:
        reverseWords<uint64_t>(p, 2 * count);
        break;
    default:
        break;
    }
}

// ---- FITS files ----------------------------------------------------------------------

bool Fits::writeHeader(FILE *stream) const {
    return stream && headerText && writeAll(stream, headerText, headerLength);
}

bool Fits::writeData(FILE *stream) {
    if (!stream) return false;
    const txint64 width = (bitpix < 0 ? -bitpix : bitpix) / 8;
    const txint64 bytes = elementCount * width;
    if (bytes <= 0) return true;
    if (!dataBuffer) return false;
    swapByteOrder(dataBuffer, bitpix, elementCount);
    const bool ok = writeAll(stream, dataBuffer, bytes);
    const int why = errno;
    swapByteOrder(dataBuffer, bitpix, elementCount);
    errno = why;
    return ok;
}

bool Fits::finishWrittenFile() {
    if (!fileHandle || fileOpen || gzipped) return false;
    FILE *f = fileHandle;
    fileHandle = nullptr;
    bool ok = fseeko(f, 0, SEEK_END) == 0;
    const off_t length = ok ? ftello(f) : -1;
    ok = ok && length >= 0;
    if (ok && length % kBlock != 0) ok = writeZeros(f, kBlock - length % kBlock);
    const bool closed = std::fclose(f) == 0;
    return ok && closed;
}

namespace {

// The file this process last wrote whole, as it stood when closed: a file
// that still stands so ends where its last unit ends, and the next unit
// appended to it needs no walk over its headers (which would make a run of
// appends to one file quadratic).
struct WrittenFile {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified = {};
};
std::mutex writtenFileMutex;
WrittenFile lastWrittenFile;

void noteWrittenFile(const char *name) {
    struct stat st;
    std::lock_guard<std::mutex> lock(writtenFileMutex);
    lastWrittenFile = WrittenFile();
    if (stat(name, &st) != 0) return;
    lastWrittenFile.device = st.st_dev;
    lastWrittenFile.inode = st.st_ino;
    lastWrittenFile.size = st.st_size;
    lastWrittenFile.modified = st.st_mtim;
}

bool isLastWrittenFile(const struct stat &st) {
    std::lock_guard<std::mutex> lock(writtenFileMutex);
    const WrittenFile &w = lastWrittenFile;
    return w.size == st.st_size && w.device == st.st_dev && w.inode == st.st_ino &&
           w.modified.tv_sec == st.st_mtim.tv_sec && w.modified.tv_nsec == st.st_mtim.tv_nsec;
}

} // namespace

std::string Fits::appendRefusal(const char *name) {
    if (!name) return "no file name";
    struct stat st;
    if (stat(name, &st) != 0) return ""; // a new file
    if (!S_ISREG(st.st_mode)) return notRegularFileKind(name);
    std::string why;
    FILE *probe = openStreamForReading(name, &why);
    if (!probe) return why;
    unsigned char magic[6] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, probe);
    const bool sized = fstat(fileno(probe), &st) == 0;
    std::fclose(probe);
    if (got >= 2 && magic[0] == 0x1F && magic[1] == 0x8B)
        return "the file is gzip-compressed (extensions are appended to uncompressed files only)";
    if (got != sizeof magic || std::memcmp(magic, "SIMPLE", sizeof magic) != 0 || !sized)
        return "not a FITS file";
    // A file this process has just written ends where its last unit ends:
    // no walk over its headers, which would make a run of appends to one
    // file quadratic.
    if (isLastWrittenFile(st)) return "";
    txint64 dataEnd = 0, paddedEnd = 0;
    if (!lastHduEnd(name, dataEnd, paddedEnd)) return "not a FITS file";
    const txint64 length = txint64(st.st_size);
    char text[160];
    if (length < dataEnd) {
        std::snprintf(text, sizeof text,
                      "the file is cut short (the data of its last HDU end at byte %lld, the file "
                      "holds %lld bytes)",
                      static_cast<long long>(dataEnd), static_cast<long long>(length));
        return text;
    }
    if (length > paddedEnd) {
        std::snprintf(text, sizeof text, "%lld bytes follow its last HDU, which ends at byte %lld",
                      static_cast<long long>(length - paddedEnd), static_cast<long long>(paddedEnd));
        return text;
    }
    return "";
}

namespace {

std::string whoPrefix(const char *who) {
    return who && *who ? std::string(who) + ": " : std::string();
}

// Zero bytes from `length` up to the next whole block.
bool padToBlock(FILE *stream, txint64 &length) {
    if (length % kBlock == 0) return true;
    const txint64 pad = kBlock - length % kBlock;
    if (!writeZeros(stream, pad)) return false;
    length += pad;
    return true;
}

// The array as the primary HDU at the start of the stream: header (the
// structural cards already synchronised), data, padding. `length` counts
// the bytes written.
bool writePrimaryUnit(Fits &f, FILE *stream, txint64 &length) {
    if (!writeCardsWithout(stream, f, 0, {"PCOUNT", "GCOUNT"}, length)) return false;
    if (!f.writeData(stream)) return false;
    length += f.elementCount * ((f.bitpix < 0 ? -f.bitpix : f.bitpix) / 8);
    return padToBlock(stream, length);
}

// The structural cards of an IMAGE extension in the array's own header:
// synchronised, then PCOUNT = 0 and GCOUNT = 1 right after NAXISn.
bool prepareExtensionHeader(Fits &f) {
    if (!f.updateHeader()) return false;
    const int axes = static_cast<int>(std::min<txint64>(std::max<txint64>(f.naxis[0], 0), 3));
    if (!f.setIntKey("PCOUNT", 0, "size of special data area") ||
        !f.setIntKey("GCOUNT", 1, "one data group (required keyword)"))
        return false;
    static const char *const counts[] = {"PCOUNT", "GCOUNT"};
    moveCardsTo(f, 3 + axes, counts, 2);
    return true;
}

// The array as an IMAGE extension after the `length` bytes the stream
// already holds: a data-less primary header first when it holds none, zero
// bytes up to a whole block when its end is not one; then the XTENSION
// card, the header from its second card, data and padding.
bool writeExtensionUnit(Fits &f, FILE *stream, txint64 &length) {
    if (length == 0) {
        const std::string primary = minimalPrimaryHeader();
        if (!writeAll(stream, primary.data(), txint64(primary.size()))) return false;
        length += txint64(primary.size());
    } else if (!padToBlock(stream, length)) {
        return false;
    }
    const std::string xtension = paddedCard("XTENSION= 'IMAGE   '");
    if (!writeAll(stream, xtension.data(), kCard)) return false;
    length += kCard;
    if (!writeCardsWithout(stream, f, 1, {"EXTEND"}, length)) return false;
    if (!f.writeData(stream)) return false;
    length += f.elementCount * ((f.bitpix < 0 ? -f.bitpix : f.bitpix) / 8);
    return padToBlock(stream, length);
}

} // namespace

bool Fits::WriteFITS(const char *name, const char *who) {
    Fits *self = this;
    return writeFitsFile(name, &self, 1, who);
}

bool Fits::writeFitsFile(const char *name, Fits *const *arrays, size_t count, const char *who) {
    const std::string prefix = whoPrefix(who);
    if (count == 0 || !arrays[0]) return false;
    for (size_t i = 0; i < count; ++i)
        if (arrays[i]->fileHandle || arrays[i]->gzHandle) arrays[i]->closeFile();
    replacingFile file(name);
    if (!file.isOpen()) {
        setLastWriteFailure(std::string("Could not open file for writing: ") + (name ? name : "") +
                            ": " + file.reason() + previousFileNote(file.targetExisted()));
        tx_output("%s%s\n", prefix.c_str(), lastWriteFailure().c_str());
        return false;
    }
    if (!arrays[0]->updateHeader()) {
        setLastWriteFailure(std::string("Could not write file ") + name);
        return false;
    }
    txint64 length = 0;
    bool ok = writePrimaryUnit(*arrays[0], file.stream(), length);
    for (size_t i = 1; ok && i < count; ++i)
        ok = prepareExtensionHeader(*arrays[i]) &&
             writeExtensionUnit(*arrays[i], file.stream(), length);
    if (!ok) file.fail();
    if (!file.commit()) {
        setLastWriteFailure(std::string("Could not write file ") + name + ": " + file.reason() +
                            previousFileNote(file.targetExisted()));
        tx_output("%s%s\n", prefix.c_str(), lastWriteFailure().c_str());
        return false;
    }
    noteWrittenFile(name);
    arrays[0]->fileName = name;
    return true;
}

bool Fits::writeImageExtension(const char *name, std::string *why) {
    if (!name) return false;
    // An existing file must be FITS and end where its headers say its last
    // unit ends: a file whose last data are cut short, or that holds more
    // after them, would bury the new unit where no reader looks. Such a
    // file is left as it is.
    const std::string refusal = appendRefusal(name);
    if (!refusal.empty()) {
        if (why) *why = refusal + "; the file is unchanged";
        return false;
    }
    if (!prepareExtensionHeader(*this)) return false;
    if (fileHandle || gzHandle) closeFile();

    struct stat st;
    if (stat(name, &st) != 0) {
        // A new file appears whole, or not at all.
        replacingFile file(name);
        txint64 length = 0;
        if (file.isOpen() && !writeExtensionUnit(*this, file.stream(), length)) file.fail();
        if (!file.commit()) {
            if (why) *why = file.reason();
            return false;
        }
    } else {
        // The file's old units stay as they are: an append that does not
        // finish is cut off again.
        appendingFile file(name);
        txint64 length = file.startLength();
        if (file.isOpen() && !writeExtensionUnit(*this, file.stream(), length)) file.fail();
        if (!file.commit()) {
            if (why) *why = file.reason() + "; the file is unchanged";
            return false;
        }
    }
    noteWrittenFile(name);
    return true;
}

// ---- BMP pictures ------------------------------------------------------------------------

bool Fits::WriteBMP(const char *name) const {
    const Fits *planes[] = {this};
    return writeBmpFile(name, planes, 1);
}

bool Fits::WriteBMP(const char *name, const Fits &red, const Fits &green, const Fits &blue) {
    for (int i = 1; i <= 3; ++i) {
        if (red.naxis[i] != green.naxis[i] || red.naxis[i] != blue.naxis[i]) {
            tx_output("%s", "writebmp: The arrays don't match in size\n");
            return false;
        }
    }
    const Fits *planes[] = {&blue, &green, &red};
    return writeBmpFile(name, planes, 3);
}

void Fits::noteOwnComplexForm(const char *name) {
    tx_output("Note: %s holds complex data as BITPIX -128, Zizuziv's own form, which other FITS "
              "readers do not read\n",
              name ? name : "");
}
