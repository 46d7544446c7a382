#include "scriptPreprocess.h"

#include <algorithm>
#include <cctype>
#include <cstring>

void stripComments(char *text, commentKind kind) {
    if (!text) return;
    char *p = text;
    if (kind == commentKind::block) {
        while ((p = std::strstr(p, "/*")) != nullptr) {
            // "/*/" closes itself: the end is searched from the opening "/".
            char *end = std::strstr(p + 1, "*/");
            // A comment left open runs to the end of the text.
            char *last = end ? end + 1 : p + std::strlen(p) - 1;
            for (char *q = p; q <= last; ++q) *q = ' ';
            if (!end) break;
            p = end;
        }
        return;
    }
    const char *marker = kind == commentKind::line ? "//" : ";";
    while ((p = std::strstr(p, marker)) != nullptr) {
        char *q = p;
        while (*q != '\0' && *q != '\n') *q++ = ' ';
    }
}

void stripComments(txString &text, commentKind kind) {
    if (!text.empty()) stripComments(&text[0], kind);
}

namespace {

bool sameIgnoringCase(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Replaces the first occurrence of word (compared without regard to letter
// case) by the replacement, again and again until none is left: a
// replacement that forms a new occurrence with the text before or after it
// is replaced in turn. One pass: the text is read into the result character
// by character, an occurrence is taken off the result's end as soon as its
// last character arrives (the first occurrence is the one that ends first),
// and the replacement is read next, before the rest of the text.
void replaceAll(txString &text, const char *word, const char *replacement) {
    const size_t n = std::strlen(word);
    if (n == 0) return;
    std::string reversed(replacement);
    std::reverse(reversed.begin(), reversed.end());
    txString out;
    out.reserve(text.size());
    std::string pending; // replacement characters still to read, the next last
    size_t next = 0;
    while (!pending.empty() || next < text.size()) {
        char c;
        if (!pending.empty()) {
            c = pending.back();
            pending.pop_back();
        } else {
            c = text[next++];
        }
        out += c;
        if (out.size() < n || !sameIgnoringCase(c, word[n - 1])) continue;
        const size_t at = out.size() - n;
        size_t k = 0;
        while (k < n && sameIgnoringCase(out[at + k], word[k])) ++k;
        if (k < n) continue;
        out.resize(at);
        pending += reversed;
    }
    text = std::move(out);
}

} // namespace

void translateIdlWords(txString &text) {
    static const char *const words[][2] = {
        {"on_error", "print"},   {"n_elements", "nelements"}, {"n_params()", "nparams"},
        {"fltarr", "floatarray"}, {"!radeg", "(180/pi())"},   {"!dpi", "pi()"},
        {"alog10", "log"},        {"alog", "ln"},
    };
    for (const auto &w : words) replaceAll(text, w[0], w[1]);
}

txString extractWord(const txString &text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '=') ++j;
    return text.substr(i, j - i);
}

txString leadingWord(const txString &text) {
    size_t j = 0;
    while (j < text.size() && text[j] != ' ' && text[j] != '=') ++j;
    return text.substr(0, j);
}

txString splitComparison(const txString &text) {
    // The comparison that stands outside every parenthesis and text: the
    // "=" of an argument's temporary inside a call is none.
    size_t op = std::string::npos;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size() && op == std::string::npos; ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (depth == 0 && std::strchr("<=>!", c)) {
            op = i;
        }
    }
    if (op == std::string::npos) return txString();
    txString out = text.substr(0, op);
    out += ", \"";
    out += text[op];
    if (op + 1 < text.size() && text[op + 1] == '=') {
        out += "=\", ";
        out += text.substr(op + 2);
    } else {
        out += "\", ";
        out += text.substr(op + 1);
    }
    return out;
}
