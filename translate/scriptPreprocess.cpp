#include "scriptPreprocess.h"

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

// The position of the first occurrence of word, compared without regard to
// letter case; npos when there is none.
size_t findIgnoringCase(const txString &text, const char *word) {
    const size_t n = std::strlen(word);
    if (n == 0 || text.size() < n) return std::string::npos;
    for (size_t i = 0; i + n <= text.size(); ++i) {
        size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                            std::tolower(static_cast<unsigned char>(word[k])))
            ++k;
        if (k == n) return i;
    }
    return std::string::npos;
}

} // namespace

void translateIdlWords(txString &text) {
    static const char *const words[][2] = {
        {"on_error", "print"},   {"n_elements", "nelements"}, {"n_params()", "nparams"},
        {"fltarr", "floatarray"}, {"!radeg", "(180/pi())"},   {"!dpi", "pi()"},
        {"alog10", "log"},        {"alog", "ln"},
    };
    for (const auto &w : words) {
        const size_t n = std::strlen(w[0]);
        size_t at;
        while ((at = findIgnoringCase(text, w[0])) != std::string::npos) text.std::string::replace(at, n, w[1]);
    }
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
    const size_t op = text.find_first_of("<=>!");
    if (op == std::string::npos) return text;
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
