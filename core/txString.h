#pragma once
// txString: the one string class of the data library, the interpreter and
// the built-ins. It is std::string with added operations; positions count
// from 0. Positions and lengths are compared with the length as unsigned
// sizes, so a negative value behaves as a very large one.
#include <string>

#include "txTypes.h"

class txRegExp;

class txString : public std::string {
public:
    txString() = default;
    txString(const char *s) : std::string(s) {}
    txString(const std::string &s) : std::string(s) {}
    txString(std::string &&s) : std::string(std::move(s)) {}
    txString(const txString &) = default;
    txString(txString &&) = default;
    ~txString() = default;
    txString &operator=(const txString &) = default;
    txString &operator=(txString &&) = default;
    txString &operator=(const char *s) {
        std::string::operator=(s);
        return *this;
    }
    txString &operator=(const std::string &s) {
        std::string::operator=(s);
        return *this;
    }

    void operator+=(const txString &s) { append(s); }
    void operator+=(const std::string &s) { append(s); }
    void operator+=(const char *s) { append(s); }
    void operator+=(const char c) { push_back(c); }

    const char *to_c_str() const { return c_str(); }
    bool isEmpty() const { return empty(); }

    // Substrings and shortening. A begin position past the end throws
    // std::out_of_range (callers keep positions within the text).
    txString mid(txint64 begin, txint64 length) const;
    txString left(const txint64 length) const;
    txString right(const txint64 length) const;
    txString &remove(txint64 pos, txint64 len);
    void truncate(txint64 length);

    // Numbers.
    static txString number(const long number);
    void setNum(const double);
    void setNum(const long);
    void setNum(const int n) { setNum(static_cast<long>(n)); }
    void sprintf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    float toFloat(bool *ok = nullptr) const;
    double toDouble() const;

    // Case and white space (TAB, LF, VT, FF, CR and blank).
    txString upper() const;
    txString lower() const;
    txString stripWhiteSpace() const;
    txString &strtrim(int mode = 0);
    txString simplifyWhiteSpace() const;

    // Searching and replacing.
    int contains(const char c) const;
    int contains(const char *s) const;
    long strpos(const txString &s, const bool caseSensitive) const;
    txString &replace(txint64 pos, txint64 len, const char *s);
    txString &replace(const txString &before, const txString &after);
    // Replaces the matches of the regular expression whose text before
    // carries (see txRegExp); a pattern that does not compile changes nothing.
    txString &replace(const txRegExp &before, const txString &after);
};
