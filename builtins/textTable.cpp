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

// Blanks and tabs around a field are not part of it (nor vertical tabs and
// form feeds); a tab that is the separator is kept, since it separates.
inline bool isFieldBlank(char c, char separator) {
    return (c == ' ' || c == '\t' || c == '\v' || c == '\f') && c != separator;
}

// The first character of the line after its leading blanks, NUL for a
// blank line.
char firstCharacter(const char *p, const char *end) {
    while (p < end && isFieldBlank(*p, '\0')) ++p;
    return p < end ? *p : '\0';
}

// Cuts a line into fields and calls f(begin, end) for each, the blanks
// around the field left out; returns the number of fields. A blank line
// has none. With the blank separator a run of blanks and tabs between two
// fields separates them once and each tab after the first in it adds an
// empty field; blanks and tabs at either end of the line make no field.
// With any other separator every separator ends a field, so n separators
// make n + 1 fields.
template <typename F> txint64 forEachField(const char *p, const char *end, char separator, F &&f) {
    txint64 n = 0;
    if (firstCharacter(p, end) == '\0') return 0;
    if (separator == ' ') {
        while (isFieldBlank(*p, '\0')) ++p;
        while (p < end) {
            const char *begin = p;
            while (p < end && !isFieldBlank(*p, '\0')) ++p;
            f(begin, p);
            ++n;
            int tabs = 0;
            for (; p < end && isFieldBlank(*p, '\0'); ++p) tabs += *p == '\t';
            if (p == end) break;
            for (int k = 1; k < tabs; ++k, ++n) f(p, p);
        }
        return n;
    }
    for (;;) {
        const char *stop = static_cast<const char *>(std::memchr(p, separator, size_t(end - p)));
        if (!stop) stop = end;
        const char *begin = p, *last = stop;
        while (begin < last && isFieldBlank(*begin, separator)) ++begin;
        while (last > begin && isFieldBlank(last[-1], separator)) --last;
        f(begin, last);
        ++n;
        if (stop == end) break;
        p = stop + 1;
    }
    return n;
}

// Whether all of the NUL-terminated text [field, end) is one number as
// strtod reads it in the "C" locale, and its value. Fields that begin with
// a digit or a point (after an optional sign) take std::from_chars, which
// rounds as strtod does and is several times faster; the rest ("inf",
// "nan", hexadecimal, overflow) goes to strtod itself.
bool readWholeNumber(const char *field, const char *end, locale_t cLocale, double &value) {
    const bool sign = *field == '+' || *field == '-';
    const char *digits = field + sign;
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const bool plain = ((digits[0] >= '0' && digits[0] <= '9') || digits[0] == '.') && !hex;
    if (plain) {
        // from_chars takes a minus sign but no plus sign.
        const char *p = *field == '+' ? digits : field;
        const std::from_chars_result r = std::from_chars(p, end, value);
        if (r.ec == std::errc()) return r.ptr == end;
        if (r.ec == std::errc::invalid_argument) return false;
    }
    char *parsed = nullptr;
    value = strtod_l(field, &parsed, cLocale);
    return parsed == end;
}

enum class fieldKind { number, empty, notNumber };

// The value of one field [begin, end) of a writable line: a number when
// all of it is one, also with the exponent letter D or d of Fortran and
// IDL ("1.0D+03"), which is read as E.
fieldKind readField(char *begin, char *end, locale_t cLocale, double &value) {
    if (begin == end) return fieldKind::empty;
    const char kept = *end;
    *end = '\0';
    bool number = readWholeNumber(begin, end, cLocale, value);
    if (!number) {
        char *d = begin;
        while (d < end && *d != 'D' && *d != 'd') ++d;
        if (d < end) {
            const char letter = *d;
            *d = 'E';
            number = readWholeNumber(begin, end, cLocale, value);
            *d = letter;
        }
    }
    *end = kept;
    return number ? fieldKind::number : fieldKind::notNumber;
}

// Passes over the skipped lines, then over the lines without data (blank,
// or a comment when there is a comment character); true with the first
// line that holds data.
bool firstDataLine(lineWalker &walker, const importSettings &s, const char *&begin, txint64 &n) {
    for (txint64 i = 0; i < s.skip; ++i)
        if (!walker.next(begin, n)) return false;
    while (walker.next(begin, n)) {
        const char c = firstCharacter(begin, begin + n);
        if (c != '\0' && !(s.comment && c == s.comment)) return true;
    }
    return false;
}

// At most this much of a field that is not a number is quoted.
constexpr size_t quotedField = 40;

// Whether a byte is a control character that plain text does not hold:
// all below a blank but tab, line feed, vertical tab, form feed, carriage
// return, escape (terminal colours) and SUB (the end mark of old DOS
// files), and DEL.
inline bool isStrayControl(unsigned char c) {
    constexpr unsigned textControls = (1u << '\t') | (1u << '\n') | (1u << '\v') | (1u << '\f') |
                                      (1u << '\r') | (1u << 0x1a) | (1u << 0x1b);
    return c == 0x7f || (c < 0x20 && !(textControls & (1u << c)));
}

} // namespace

bool readNumberTable(const char *text, txint64 length, importSettings s, Fits &array) {
    const txint64 lines = countLines(text, length);
    const txint64 rows = lines > s.skip ? lines - s.skip : 0;
    const char *begin;
    txint64 n;
    if (s.columns <= 0) {
        s.columns = 1;
        lineWalker first(text, length);
        if (firstDataLine(first, s, begin, n))
            s.columns = std::max<txint64>(
                1, forEachField(begin, begin + n, s.separator, [](const char *, const char *) {}));
    }
    tx_output("File is %i x %i\n", static_cast<int>(s.columns), static_cast<int>(rows));
    if (!array.create(s.columns, std::max<txint64>(rows, 1), Fits::R8)) return false;

    const locale_t cLocale = cNumericLocale();
    // At most 100 intermediate progress steps: each is a queued signal.
    const txint64 step = lines / 100 + 1;
    notifyProgress(static_cast<int>(-lines), "");
    lineWalker walker(text, length);
    for (txint64 i = 0; i < s.skip && walker.next(begin, n); ++i) {
    }
    // A writable copy of the line, reused from line to line.
    std::string line;
    // The fields that are not numbers and the lines that are cut: how many,
    // and the first of each (line numbers of the file, from 1).
    txint64 notNumbers = 0, badLine = 0, badColumn = 0;
    std::string badText;
    txint64 cutLines = 0, cutLine = 0, cutLost = 0;
    txint64 row = 0;
    for (txint64 index = s.skip; row < rows && walker.next(begin, n); ++index, ++row) {
        if (index > 0 && index % step == 0) notifyProgress(static_cast<int>(index), "importing...");
        double *values = array.r8data + row * s.columns;
        txint64 c = 0;
        const char first = firstCharacter(begin, begin + n);
        if (first != '\0' && !(s.comment && first == s.comment)) {
            line.assign(begin, static_cast<size_t>(n));
            line.push_back('\0');
            char *const base = &line[0];
            const txint64 fields =
                forEachField(base, base + n, s.separator, [&](const char *fb, const char *fe) {
                    if (c < s.columns) {
                        char *b = base + (fb - base), *e = base + (fe - base);
                        double v = 0.0;
                        const fieldKind kind = readField(b, e, cLocale, v);
                        values[c] = kind == fieldKind::number ? v : s.missing;
                        if (kind == fieldKind::notNumber && notNumbers++ == 0) {
                            badLine = index + 1;
                            badColumn = c + 1;
                            const size_t length = static_cast<size_t>(e - b);
                            badText.assign(b, std::min(length, quotedField));
                            if (length > quotedField) badText += "...";
                        }
                    }
                    ++c;
                });
            if (fields > s.columns && cutLines++ == 0) {
                cutLine = index + 1;
                cutLost = fields - s.columns;
            }
            c = std::min(c, s.columns);
        }
        for (; c < s.columns; ++c) values[c] = s.missing;
    }
    notifyProgress(static_cast<int>(lines), "");
    const auto ll = [](txint64 v) { return static_cast<long long>(v); };
    if (notNumbers == 1)
        tx_output("import: 1 field is not a number, at line %lli, column %lli: '%s'\n", ll(badLine),
                  ll(badColumn), badText.c_str());
    else if (notNumbers > 1)
        tx_output(
            "import: %lli fields are not numbers, the first at line %lli, column %lli: '%s'\n",
            ll(notNumbers), ll(badLine), ll(badColumn), badText.c_str());
    if (cutLines == 1) {
        if (cutLost == 1)
            tx_output("import: line %lli has more fields than the %lli columns: its last field is "
                      "dropped\n",
                      ll(cutLine), ll(s.columns));
        else
            tx_output("import: line %lli has more fields than the %lli columns: its last %lli "
                      "fields are dropped\n",
                      ll(cutLine), ll(s.columns), ll(cutLost));
    } else if (cutLines > 1)
        tx_output("import: %lli lines have more fields than the %lli columns and are cut, the "
                  "first at line %lli, which loses %lli %s\n",
                  ll(cutLines), ll(s.columns), ll(cutLine), ll(cutLost),
                  cutLost == 1 ? "field" : "fields");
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

textFileStatus readTextFile(const char *name, std::string &data, const char **reason) {
    const textFileStatus status = readWholeFile(name, data);
    if (status != textFileStatus::ok) return status;
    // A NUL byte never belongs to text (UTF-16 and binary files hold them);
    // nor do control characters beyond one byte in a hundred.
    if (std::memchr(data.data(), '\0', data.size())) {
        if (reason) *reason = "it holds NUL bytes";
        return textFileStatus::notText;
    }
    size_t controls = 0;
    for (const char c : data) controls += isStrayControl(static_cast<unsigned char>(c));
    if (controls > data.size() / 100) {
        if (reason) *reason = "it holds control characters";
        return textFileStatus::notText;
    }
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) data.erase(0, 3);
    return textFileStatus::ok;
}

txint64 countTextLines(const char *text, txint64 length) { return countLines(text, length); }

bool firstDataLineStartsNumber(const char *text, txint64 length, const importSettings &s) {
    lineWalker walker(text, length);
    const char *begin;
    txint64 n;
    if (!firstDataLine(walker, s, begin, n)) return false;
    const char c = firstCharacter(begin, begin + n);
    return (c >= '0' && c <= '9') || c == '-' || c == '.';
}
