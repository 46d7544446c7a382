// Operations on lists of FITS files that work on the files rather than on
// arrays held in memory: the cube merge, which stacks files into one cube
// on disk a plane at a time, and the average of files, which holds one
// file's average besides the result.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Fits.h"
#include "cubeBuiltins.h"
#include "cubeStats.h"
#include "davave_thread.h"
#include "safeFile.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

// What every input of a merge must share, and its number of planes.
struct mergeShape {
    txint64 n1 = 0;
    txint64 n2 = 0;
    txint64 planes = 0;
    int bitpix = 0;
    double bscale = 1.0;
    double bzero = 0.0;
    // The BLANK of integer data: the cube keeps the first input's card, so
    // an input with another BLANK, or none, would change its values.
    bool hasBlank = false;
    txint64 blank = 0;

    bool matches(const mergeShape &other) const {
        return n1 == other.n1 && n2 == other.n2 && bitpix == other.bitpix &&
               bscale == other.bscale && bzero == other.bzero &&
               (bitpix < 0 || (hasBlank == other.hasBlank && (!hasBlank || blank == other.blank)));
    }
};

// The file a name opens: the name itself, else the name with ".gz" (as
// Fits::openFile tries them).
bool statOpenedFile(const char *name, struct stat &st) {
    if (stat(name, &st) == 0) return true;
    const std::string gz = std::string(name) + ".gz";
    return stat(gz.c_str(), &st) == 0;
}

// The input would be the output file: the same name, or the same file on
// disk under another spelling or through a link.
bool isOutputFile(const char *input, const char *output, const struct stat *outputStat) {
    if (std::strcmp(input, output) == 0) return true;
    struct stat st;
    return outputStat && statOpenedFile(input, st) && st.st_dev == outputStat->st_dev &&
           st.st_ino == outputStat->st_ino;
}

// Opens a file and reads and parses its primary header; the stream then
// stands at the data. False after the reader's message.
bool openInput(Fits &f, const char *name, mergeShape &shape) {
    if (!f.openFile(name) || f.readHeader() < 0) return false;
    if (!f.parseHeader()) {
        f.closeFile();
        return false;
    }
    shape.n1 = f.naxis[1];
    shape.n2 = f.naxis[2];
    shape.planes = f.naxis[3];
    shape.bitpix = f.fileBitpix;
    shape.bscale = f.bscale;
    shape.bzero = f.bzero;
    shape.hasBlank = f.fileHasBlank;
    shape.blank = f.fileBlank;
    return true;
}

bool reportMismatch() {
    tx_output("%s", "cubemerge: The input arrays do not match in size or type.\n");
    return false;
}

// Puts the structural cards first, in the order FITS requires (SIMPLE,
// BITPIX, NAXIS, NAXIS1 .. NAXIS3), the other cards after them in their
// order. The setters append a card that was missing (NAXIS3 of an image)
// just before END, where it would make the header invalid.
void orderStructuralCards(Fits &f) {
    const txint64 end = f.findEndCard();
    if (end < 0) return;
    const int card = Fits::cardBytes;
    std::vector<std::string> cards;
    cards.reserve(static_cast<size_t>(end));
    for (txint64 c = 0; c < end; ++c) cards.emplace_back(f.headerText + c * card, card);
    std::vector<std::string> ordered;
    for (const char *key : {"SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "NAXIS3"}) {
        for (size_t c = 0; c < cards.size(); ++c) {
            if (Fits::cardHasKey(cards[c].c_str(), key)) {
                ordered.push_back(cards[c]);
                cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(c));
                break;
            }
        }
    }
    ordered.insert(ordered.end(), cards.begin(), cards.end());
    for (size_t c = 0; c < ordered.size(); ++c)
        std::memcpy(f.headerText + static_cast<txint64>(c) * card, ordered[c].data(), card);
}

// The output header: the first input's, reshaped to the whole cube.
bool makeOutputHeader(Fits &f, const mergeShape &shape, txint64 planes) {
    if (planes > INT_MAX || shape.n1 > INT_MAX || shape.n2 > INT_MAX) return false;
    for (const char *key : {"NAXIS4", "NAXIS5", "NAXIS6", "NAXIS7", "NAXIS8", "NAXIS9"})
        f.deleteKey(key);
    if (!f.setIntKey("NAXIS", 3) || !f.setIntKey("NAXIS1", static_cast<int>(shape.n1)) ||
        !f.setIntKey("NAXIS2", static_cast<int>(shape.n2)) ||
        !f.setIntKey("NAXIS3", static_cast<int>(planes)))
        return false;
    orderStructuralCards(f);
    return true;
}

bool writeAll(FILE *stream, const void *data, txint64 n) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    while (n > 0) {
        const size_t done = std::fwrite(p, 1, static_cast<size_t>(n), stream);
        if (done == 0) return false;
        p += done;
        n -= static_cast<txint64>(done);
    }
    return true;
}

// Zero bytes to the next whole 2880-byte block after `written` bytes.
bool padToBlock(FILE *stream, txint64 written) {
    static const unsigned char zeros[Fits::headerBlockBytes] = {};
    const txint64 rest = written % Fits::headerBlockBytes;
    return rest == 0 || writeAll(stream, zeros, Fits::headerBlockBytes - rest);
}

// The line for a cube that could not be written, after the merge's name.
bool reportWriteFailure(const char *output, const replacingFile &file) {
    tx_output("cubemerge: Could not write file %s: %s%s\n", output, file.reason().c_str(),
              previousFileNote(file.targetExisted()));
    return false;
}

} // namespace

bool Fits::CubeMerge(const char *outputName, const txStringList &inputNames) {
    if (!outputName) return false;
    // 1. No input may be the output.
    struct stat outputStat;
    const bool outputExists = stat(outputName, &outputStat) == 0;
    for (const txString &input : inputNames) {
        if (isOutputFile(input.c_str(), outputName, outputExists ? &outputStat : nullptr)) {
            tx_output("%s", "cubemerge: One of the input names equals the output name.\n");
            return false;
        }
    }
    if (inputNames.empty()) {
        tx_output("%s", "cubemerge: No input files.\n");
        return false;
    }

    // 2. The shapes, and the number of planes of the cube.
    mergeShape first;
    txint64 planes = 0;
    for (size_t i = 0; i < inputNames.size(); ++i) {
        Fits f;
        mergeShape shape;
        if (!openInput(f, inputNames[i].c_str(), shape)) return false;
        f.closeFile();
        if (i == 0)
            first = shape;
        else if (!shape.matches(first))
            return reportMismatch();
        planes += shape.planes;
    }

    // 3. The one plane buffer.
    const txint64 width = std::abs(first.bitpix) / 8;
    txint64 planeBytes = 0;
    std::unique_ptr<unsigned char[]> plane;
    if (!__builtin_mul_overflow(first.n1, first.n2, &planeBytes) &&
        !__builtin_mul_overflow(planeBytes, width, &planeBytes) && planeBytes > 0 &&
        static_cast<unsigned long long>(planeBytes) <= SIZE_MAX)
        plane.reset(new (std::nothrow) unsigned char[static_cast<size_t>(planeBytes)]);
    if (!plane) {
        tx_output("%s", "cubemerge: Could not allocate memory.\n");
        return false;
    }

    // 4. The planes of every input, in order, into a new file beside the
    // output, which takes the output's name only when it is complete.
    std::unique_ptr<replacingFile> output;
    txint64 written = 0;
    for (size_t i = 0; i < inputNames.size(); ++i) {
        const char *name = inputNames[i].c_str();
        tx_output("adding %s to %s...\n", name, outputName);
        Fits f;
        mergeShape shape;
        if (!openInput(f, name, shape)) return false;
        // The file may have changed since the first pass.
        if (!shape.matches(first)) return reportMismatch();
        if (i == 0) {
            output.reset(new replacingFile(outputName));
            if (!output->isOpen()) {
                tx_output("cubemerge: Could not open file for writing: %s: %s%s\n", outputName,
                          output->reason().c_str(), previousFileNote(output->targetExisted()));
                return false;
            }
            if (!makeOutputHeader(f, first, planes)) {
                tx_output("%s", "cubemerge: Could not write data.\n");
                return false;
            }
            if (!writeAll(output->stream(), f.headerText, f.headerLength)) {
                output->fail();
                output->abandon();
                return reportWriteFailure(outputName, *output);
            }
            written = f.headerLength;
        }
        if (f.seekFile(f.dataOffset, SEEK_SET) == -1) {
            tx_output("%s", "cubemerge: Could not read data.\n");
            return false;
        }
        for (txint64 k = 0; k < shape.planes; ++k) {
            if (f.readBytes(plane.get(), planeBytes) != planeBytes) {
                tx_output("%s", "cubemerge: Could not read data.\n");
                return false;
            }
            if (!writeAll(output->stream(), plane.get(), planeBytes)) {
                output->fail();
                output->abandon();
                return reportWriteFailure(outputName, *output);
            }
            written += planeBytes;
        }
        f.closeFile();
    }

    // 5. Padding, and the finished cube takes the output's name.
    if (!padToBlock(output->stream(), written)) output->fail();
    if (!output->commit()) return reportWriteFailure(outputName, *output);
    return true;
}

bool averageFitsFiles(Fits &result, const txStringList &names) {
    if (names.count() == 0) return false;
    // A pixel blank in a file (no finite value in any of its planes) is
    // missing from that file: it is averaged over the files that hold it.
    Fits taken, files;
    if (!cube_avg_file(names[0].c_str(), result, 1, 0, &taken)) return false;
    if (!files.create(result.naxis[1], result.axisLength(2), Fits::I4)) return false;
    bool blanks = false;
    const auto count = [&] {
        for (txint64 j = 0; j < files.elementCount; ++j) {
            const bool holds = taken.i4data[j] > 0;
            files.i4data[j] += holds ? 1 : 0;
            blanks = blanks || !holds;
        }
    };
    count();
    const bool polls = cubeReadsInterrupt();
    txint64 added = 1;
    for (txint64 i = 1; i < names.count(); ++i) {
        Fits average;
        if (!cube_avg_file(names[static_cast<size_t>(i)].c_str(), average, 1, 0, &taken)) return false;
        if (average.naxis[1] != result.naxis[1] || average.axisLength(2) != result.axisLength(2))
            return false;
        if (!(result += average)) return false;
        count();
        ++added;
        if (polls && operationInterruptFlag.load(std::memory_order_relaxed) != 0) break;
    }
    if (!blanks) return added < 2 || (result /= static_cast<double>(static_cast<float>(added)));
    for (txint64 j = 0; j < result.elementCount; ++j) {
        const int32_t k = files.i4data[j];
        if (k < 2) continue;
        if (result.bitpix == Fits::R8)
            result.r8data[j] /= static_cast<double>(static_cast<float>(k));
        else
            result.r4data[j] /= static_cast<float>(k);
    }
    return true;
}
