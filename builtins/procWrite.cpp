// The procedures that write files: writefits (FITS files and IMAGE
// extensions), export (text), writebmp (BMP pictures) and cubemerge (files
// stacked into one cube on disk).
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "Fits.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "evaluator.h"
#include "fitsFileBuiltins.h"
#include "functionDispatcher.h"
#include "procedureDispatcher.h"
#include "safeFile.h"
#include "txNumeric.h"
#include "txOutput.h"
#include "txStringList.h"
#include "writefits.h"

namespace {

const char *fileNameArgument(const procedureArguments &args) {
    const txString *name = args.S(1);
    return name ? name->c_str() : "";
}

// Collects the text of an export and hands it to the stream in large
// pieces; remembers whether any write failed.
class exportWriter {
public:
    explicit exportWriter(FILE *stream) : stream_(stream) { text_.reserve(pieceBytes + 1024); }
    ~exportWriter() { flush(); }
    void append(const char *data, size_t n) {
        text_.append(data, n);
        if (text_.size() >= pieceBytes) flush();
    }
    void append(char c) { append(&c, 1); }
    // Whether the operation interrupt has come: polled between values,
    // since one array can take minutes to format.
    bool interrupted() {
        if (++sincePoll_ < pollEvery) return interrupted_;
        sincePoll_ = 0;
        interrupted_ = interrupted_ || operationInterruptFlag.load(std::memory_order_relaxed) != 0;
        return interrupted_;
    }
    // Whether a poll found the interrupt.
    bool stopped() const { return interrupted_; }
    // One value with the number format; the text may be of any length.
    void appendNumber(const char *format, double number) {
        const double value = realForText(number);
        const int n = std::snprintf(number_, sizeof number_, format, value);
        if (n < 0) {
            failed_ = true;
            error_ = errno;
        } else if (static_cast<size_t>(n) < sizeof number_) {
            append(number_, static_cast<size_t>(n));
        } else {
            std::string longer(static_cast<size_t>(n) + 1, '\0');
            std::snprintf(&longer[0], longer.size(), format, value);
            append(longer.data(), static_cast<size_t>(n));
        }
    }
    // One value with the fewest digits that read back to it (as a float
    // or as a double), and a blank.
    template <typename T> void appendShortest(T value) {
        if (std::isnan(value)) value = std::fabs(value);
        const std::to_chars_result r = std::to_chars(number_, number_ + sizeof number_ - 1, value);
        *r.ptr = ' ';
        append(number_, static_cast<size_t>(r.ptr + 1 - number_));
    }
    void flush() {
        if (!text_.empty() && !failed_ &&
            std::fwrite(text_.data(), 1, text_.size(), stream_) != text_.size()) {
            failed_ = true;
            error_ = errno;
        }
        text_.clear();
    }
    bool failed() const { return failed_; }
    // The system's error of the failed write.
    int error() const { return error_; }

private:
    static constexpr size_t pieceBytes = 1 << 16;
    static constexpr int pollEvery = 256;
    FILE *stream_;
    std::string text_;
    char number_[512];
    bool failed_ = false;
    int error_ = 0;
    bool interrupted_ = false;
    int sincePoll_ = pollEvery;
};

// The values of an array row by row: each value written by put(out,
// value), a line feed after each row of axis 1, the planes one after the
// other. Stops at the operation interrupt.
template <typename Put> void exportRows(exportWriter &out, const Fits &array, Put &&put) {
    const txint64 n1 = array.naxis[0] >= 1 ? array.naxis[1] : 0;
    if (n1 <= 0 || array.elementCount <= 0) return;
    const txint64 rows = array.elementCount / n1;
    array.withValueReader([&](auto read) {
        txint64 i = 0;
        for (txint64 r = 0; r < rows; ++r) {
            for (txint64 x = 0; x < n1; ++x) {
                if (out.interrupted()) return;
                put(read(i++));
            }
            out.append('\n');
        }
    });
}

// Each value with the format, or, with no format, in its shortest exact
// form: an R4 element as a float, everything else as a double.
void exportArray(exportWriter &out, const Fits &array, const char *format) {
    if (format)
        exportRows(out, array, [&](double v) { out.appendNumber(format, v); });
    else if (array.bitpix == Fits::R4)
        exportRows(out, array, [&](double v) { out.appendShortest(static_cast<float>(v)); });
    else
        exportRows(out, array, [&](double v) { out.appendShortest(v); });
}

} // namespace

bool procedureWritefits(procedureArguments &args) {
    // The writers turn the array's elements big-endian in place while they
    // write it; the viewer may be drawing that array, so it waits meanwhile.
    DataWriteLocker lock(&dataLock());
    return writeFitsValue(davaveType(args.value(1)), davaveType(args.value(2)),
                          txString(args.option(0) ? "ext" : ""));
}

const char *exportDecimalsRefusal() { return "Number of decimals above 1023"; }

exportResult exportValue(const char *name, const conValue &data, int decimals,
                         std::string *failure) {
    // The format of printf's limit: beyond it the C library would pad each
    // value to any length asked, at any cost in time and memory.
    static_assert(numericFormatMaximumField == 1023, "the refusal names the limit");
    if (decimals > numericFormatMaximumField) return exportTooManyDecimals;
    replacingFile file(name);
    if (!file.isOpen()) {
        if (failure)
            *failure = std::string("Could not open file ") + name + " for writing: " +
                       file.reason() + previousFileNote(file.targetExisted());
        return exportNotOpened;
    }
    bool interrupted = false;
    {
        exportWriter out(file.stream());
        if (data.type == typeStrarr && data.arrvalue) {
            for (const txString &line : *data.arrvalue) {
                out.append(line.data(), line.size());
                out.append('\n');
            }
        } else if (data.type == typeFits && data.fvalue) {
            // A negative count of decimals is taken as none.
            char format[32];
            if (decimals != exportShortest)
                std::snprintf(format, sizeof format, "%%.%if ", std::max(decimals, 0));
            CNumericLocaleScope cLocale;
            exportArray(out, *data.fvalue, decimals == exportShortest ? nullptr : format);
            interrupted = out.stopped();
        }
        out.flush();
        if (out.failed()) file.fail(out.error());
    }
    if (interrupted) {
        // The old file stays as it was.
        file.abandon();
        return exportInterrupted;
    }
    if (!file.commit()) {
        if (failure)
            *failure = std::string("Could not write file ") + name + ": " + file.reason() +
                       previousFileNote(file.targetExisted());
        return exportNotWritten;
    }
    return exportWritten;
}

bool procedureExport(procedureArguments &args) {
    const char *name = fileNameArgument(args);
    std::string failure;
    switch (exportValue(name, args.value(2),
                        args.count >= 3 ? std::max(0, static_cast<int>(args.N(3)))
                                        : exportShortest,
                        &failure)) {
    case exportNotOpened:
    case exportNotWritten:
        tx_output("export: %s\n", failure.c_str());
        return false;
    case exportTooManyDecimals:
        tx_output("export: %s\n", exportDecimalsRefusal());
        return false;
    case exportInterrupted:
        // The interrupt is reported when the statement ends.
        return false;
    default:
        return true;
    }
}

bool procedureWritebmp(procedureArguments &args) {
    if (args.count == 3) {
        yyerror("writebmp: must be either one or three fits");
        return false;
    }
    for (int k = 2; k <= args.count; ++k)
        if (!args.A(k)) return false;
    const char *name = fileNameArgument(args);
    if (args.count == 2) return args.A(2)->WriteBMP(name);
    return Fits::WriteBMP(name, *args.A(2), *args.A(3), *args.A(4));
}

bool procedureCubemerge(procedureArguments &args) {
    const txStringList *inputs = args.T(2);
    if (!inputs) return false;
    return Fits::CubeMerge(fileNameArgument(args), *inputs);
}
