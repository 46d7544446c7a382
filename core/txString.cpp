/*
 * Implements the string class as thin layers over std::string calls. Signed positions and lengths
 * are cast to unsigned sizes before use, so the standard clipping and range exceptions apply.
 * Number conversions and case mapping go through the C numeric locale helpers. Some operations
 * change the text in place while others build a new one, and the blank-handling methods share a
 * single test.
 */
#include "txString.h"

#include <cctype>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "txNumeric.h"

namespace {

// Codes 9 to 13 are TAB to CR; unlike isspace, the answer does not depend on the locale.
inline bool isTrimSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

} // namespace

txString txString::mid(txint64 begin, txint64 length) const {
    return txString(substr(static_cast<size_type>(begin), static_cast<size_type>(length)));
}

// A length of -1 casts to the largest size, so it returns the whole text, as does any length not
// below the size.
txString txString::left(const txint64 length) const {
    if (static_cast<size_type>(length) >= size()) return *this;
    return txString(substr(0, static_cast<size_type>(length)));
}

txString txString::right(const txint64 length) const {
    if (static_cast<size_type>(length) >= size()) return *this;
    return txString(substr(size() - static_cast<size_type>(length)));
}

// A len reaching past the end is cut there, but a pos beyond the size throws std::out_of_range.
txString &txString::remove(txint64 pos, txint64 len) {
    erase(static_cast<size_type>(pos), static_cast<size_type>(len));
    return *this;
}

// Can only shorten: a length above the current size throws instead of padding.
void txString::truncate(txint64 length) { erase(static_cast<size_type>(length)); }

txString txString::number(const long number) {
    txString s;
    s.setNum(number);
    return s;
}

void txString::setNum(const double d) {
    char buf[64];
    {
        // The decimal point printed by %g follows the locale, so the scope must enclose the call.
        CNumericLocaleScope c;
        snprintf(buf, sizeof buf, "%g", realForText(d));
    }
    assign(buf);
}

void txString::setNum(const long n) {
    char buf[32];
    snprintf(buf, sizeof buf, "%li", n);
    assign(buf);
}

void txString::sprintf(const char *format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    // Output beyond 1023 characters is cut off; vsnprintf still ends the buffer with a NUL.
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    assign(buf);
}

float txString::toFloat(bool *ok) const {
    const char *begin = c_str();
    char *end = nullptr;
    double d;
    {
        CNumericLocaleScope c;
        d = strtod(begin, &end);
    }
    // One converted character suffices: "12abc" gives 12 with ok true, while "abc" gives 0 with ok
    // false.
    if (ok) *ok = end != begin;
    return static_cast<float>(d);
}

double txString::toDouble() const {
    CNumericLocaleScope c;
    return atof(c_str());
}

txString txString::upper() const {
    txString s(*this);
    // The cast to unsigned char matters: a negative char is not a valid argument here.
    for (char &c : s) c = static_cast<char>(toupper_l(static_cast<unsigned char>(c), cNumericLocale()));
    return s;
}

txString txString::lower() const {
    txString s(*this);
    for (char &c : s) c = static_cast<char>(tolower_l(static_cast<unsigned char>(c), cNumericLocale()));
    return s;
}

txString txString::stripWhiteSpace() const {
    size_type b = 0, e = size();
    while (b < e && isTrimSpace((*this)[b])) ++b;
    while (e > b && isTrimSpace((*this)[e - 1])) --e;
    return txString(substr(b, e - b));
}

// Mode 0 trims the end, 1 the start, 2 both; other modes change nothing.
txString &txString::strtrim(int mode) {
    if (mode == 0 || mode == 2) {
        size_type e = size();
        while (e > 0 && isTrimSpace((*this)[e - 1])) --e;
        erase(e);
    }
    if (mode == 1 || mode == 2) {
        size_type b = 0;
        while (b < size() && isTrimSpace((*this)[b])) ++b;
        erase(0, b);
    }
    return *this;
}

// Stripping first leaves only inner runs, each reduced to one blank: " a \t b " becomes "a b".
txString txString::simplifyWhiteSpace() const {
    txString stripped = stripWhiteSpace();
    txString out;
    out.reserve(stripped.size());
    bool lastBlank = false;
    for (char c : stripped) {
        if (isTrimSpace(c)) {
            if (!lastBlank) out.push_back(' ');
            lastBlank = true;
        } else {
            out.push_back(c);
            lastBlank = false;
        }
    }
    return out;
}

int txString::contains(const char c) const {
    int n = 0;
    for (char x : *this)
        if (x == c) ++n;
    return n;
}

int txString::contains(const char *s) const {
    size_type len = s ? std::char_traits<char>::length(s) : 0;
    if (len == 0) return 0;
    int n = 0;
    // Stepping by len counts occurrences without overlap: "aa" is found once in "aaa".
    for (size_type p = find(s, 0, len); p != npos; p = find(s, p + len, len)) ++n;
    return n;
}

long txString::strpos(const txString &s, const bool caseSensitive) const {
    // The empty text occurs at the start of every text, the empty one too.
    size_type p = caseSensitive ? find(s) : lower().find(s.lower());
    return p == npos ? -1 : static_cast<long>(p);
}

txString &txString::replace(txint64 pos, txint64 len, const char *s) {
    std::string::replace(static_cast<size_type>(pos), static_cast<size_type>(len), s);
    return *this;
}

// An empty before would match everywhere without advancing, hence the early return. Replacing "X"
// by "XX" in "aXb" gives "aXXb". This text stays unchanged until the final assign, so either
// argument may be this same object.
txString &txString::replace(const txString &before, const txString &after) {
    if (before.empty()) return *this;
    size_type p = find(before);
    if (p == npos) return *this;
    // One pass over the original text: inserted text is never searched.
    std::string out;
    out.reserve(size());
    size_type from = 0;
    for (; p != npos; p = find(before, from)) {
        out.append(*this, from, p - from);
        out.append(after);
        from = p + before.size();
    }
    out.append(*this, from, npos);
    assign(std::move(out));
    return *this;
}
