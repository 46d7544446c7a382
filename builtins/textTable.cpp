// Plain-text tables: the file read whole, its lines, and the numeric table
// of blank- (or otherwise) separated fields that the import built-in and
// the compiled-code library's import read.
#include "textTable.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "Fits.h"
#include "davave_thread.h"
#include "functionDispatcher.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

inline bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Walks the lines of a text as txStringList::splitLines cuts them: CR, LF,
// CR LF and LF CR each end one line, and a last line without a line break
// counts only when it is not empty. A text without CR (the common case) is
// cut with memchr.
class lineWalker {
public:
    lineWalker(const char *text, txint64 length)
        : p_(text), end_(text + length),
          hasCR_(std::memchr(text, '\r', static_cast<size_t>(length)) != nullptr) {}
    bool next(const char *&begin, txint64 &length) {
        if (p_ >= end_) return false;
        const char *q;
        if (!hasCR_) {
            q = static_cast<const char *>(std::memchr(p_, '\n', static_cast<size_t>(end_ - p_)));
            if (!q) q = end_;
        } else {
            q = p_;
            while (q < end_ && *q != '\n' && *q != '\r') ++q;
        }
        begin = p_;
        length = q - p_;
        if (q < end_) {
            const char other = *q == '\r' ? '\n' : '\r';
            ++q;
            if (q < end_ && *q == other) ++q;
        }
        p_ = q;
        return true;
    }
    // The lines still ahead.
    txint64 remaining() const {
        if (!hasCR_) {
            const txint64 breaks = std::count(p_, end_, '\n');
            return breaks + (p_ < end_ && end_[-1] != '\n');
        }
        lineWalker rest = *this;
        const char *begin;
        txint64 n, count = 0;
        while (rest.next(begin, n)) ++count;
        return count;
    }

private:
    const char *p_;
    const char *end_;
    bool hasCR_;
};

txint64 countLines(const char *text, txint64 length) {
    return lineWalker(text, length).remaining();
}

// The line as txString::simplifyWhiteSpace leaves it (no white space at
// either end, every inner run one blank), into a buffer that is reused
// from line to line.
void simplifyInto(std::string &out, const char *begin, txint64 length) {
    out.resize(static_cast<size_t>(length));
    char *o = &out[0];
    const char *p = begin, *end = begin + length;
    while (p < end && isWhite(*p)) ++p;
    while (p < end) {
        if (isWhite(*p)) {
            while (p < end && isWhite(*p)) ++p;
            if (p < end) *o++ = ' ';
            continue;
        }
        *o++ = *p++;
    }
    out.resize(static_cast<size_t>(o - out.data()));
}

// The value strtod reads at the start of the NUL-terminated field, in the
// "C" locale, and whether it read anything. Fields that begin with a digit
// or a point (after an optional sign) take std::from_chars, which rounds
// as strtod does and is several times faster; everything else (leading
// blanks, "inf", "nan", hexadecimal, overflow) goes to strtod itself.
bool readNumber(const char *field, const char *end, locale_t cLocale, double &value) {
    const bool sign = *field == '+' || *field == '-';
    const char *digits = field + sign;
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const bool plain = ((digits[0] >= '0' && digits[0] <= '9') || digits[0] == '.') && !hex;
    if (plain) {
        // from_chars takes a minus sign but no plus sign.
        const char *p = *field == '+' ? digits : field;
        const std::from_chars_result r = std::from_chars(p, end, value);
        if (r.ec == std::errc()) return true;
        if (r.ec == std::errc::invalid_argument) return false;
    }
    char *parsed = nullptr;
    value = strtod_l(field, &parsed, cLocale);
    return parsed != field;
}

} // namespace



bool readNumberTable(const char *text, txint64 length, importSettings s, Fits &array) {
    const txint64 lines = countLines(text, length);
    std::string line;
    lineWalker walker(text, length);
    const char *begin;
    txint64 n;
    for (txint64 i = 0; i < s.skip && walker.next(begin, n); ++i) {
    }
    if (s.columns <= 0) {
        s.columns = 1;
        lineWalker first = walker;
        if (first.next(begin, n)) {
            simplifyInto(line, begin, n);
            for (char c : line) s.columns += c == s.separator;
        }
    }
    tx_output("File is %i x %i\n", static_cast<int>(s.columns), static_cast<int>(lines));
    if (!array.create(s.columns, lines, Fits::R8)) return false;

    const locale_t cLocale = cNumericLocale();
    // At most 100 intermediate progress steps: each is a queued signal.
    const txint64 step = lines / 100 + 1;
    notifyProgress(static_cast<int>(-lines), "");
    txint64 rows = 0;
    for (txint64 index = s.skip; walker.next(begin, n); ++index) {
        if (index > 0 && index % step == 0) notifyProgress(static_cast<int>(index), "importing...");
        simplifyInto(line, begin, n);
        if (s.comment && !line.empty() && line[0] == s.comment) line.clear();
        double *row = array.r8data + rows * s.columns;
        // Fields end at every separator; the rest after the last one is a
        // field only when it is not empty.
        char *p = &line[0];
        char *const end = p + line.size();
        txint64 c = 0;
        while (c < s.columns && p < end) {
            char *fieldEnd = static_cast<char *>(std::memchr(p, s.separator, size_t(end - p)));
            if (!fieldEnd) fieldEnd = end;
            *fieldEnd = '\0';
            double v;
            row[c++] = readNumber(p, fieldEnd, cLocale, v) ? v : s.missing;
            p = fieldEnd + 1;
        }
        for (; c < s.columns; ++c) row[c] = s.missing;
        ++rows;
    }
    notifyProgress(static_cast<int>(lines), "");
    if (rows < lines && !array.reshape(s.columns, rows)) return false;
    return true;
}

textFileStatus readWholeFile(const char *name, std::string &data) {
    FILE *f = openRegularFile(name);
    if (!f) return textFileStatus::cannotOpen;
    textFileStatus status = textFileStatus::ok;
    try {
        // No more than the size at the open: a file that grows while it is
        // read cannot take the memory.
        struct stat st;
        const size_t size =
            fstat(fileno(f), &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
        data.resize(size);
        data.resize(std::fread(&data[0], 1, size, f));
        if (std::ferror(f)) status = textFileStatus::cannotRead;
    } catch (const std::bad_alloc &) {
        status = textFileStatus::noMemory;
    } catch (const std::length_error &) {
        status = textFileStatus::noMemory;
    }
    std::fclose(f);
    return status;
}

txint64 countTextLines(const char *text, txint64 length) { return countLines(text, length); }

bool firstLineStartsNumber(const std::string &data) {
    lineWalker walker(data.data(), static_cast<txint64>(data.size()));
    const char *begin;
    txint64 n;
    if (!walker.next(begin, n)) return false;
    std::string first;
    simplifyInto(first, begin, n);
    const char c = first.empty() ? '\0' : first[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '.';
}
