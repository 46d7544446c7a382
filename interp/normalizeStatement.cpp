// The normalization of one input line before the scanner reads it.
#include "interpreterMain.h"

txString normalizeStatement(const txString &line) {
    txString text(line);
    for (char &c : text)
        if (c == '\n') c = ' ';
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    text.resize(end);

    // A "}" outside literals that does not follow ";" or "}" (blanks and
    // tabs between do not count) gets a ";" in front of it, so the last
    // statement of a block needs no ";" of its own.
    txString out;
    out.reserve(text.size() + 8);
    quoteTracker quotes;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quotes.outside(c) && c == '}' && i > 0) {
            size_t j = out.size();
            while (j > 0 && (out[j - 1] == ' ' || out[j - 1] == '\t')) --j;
            const char before = j > 0 ? out[j - 1] : ' ';
            if (before != ';' && before != '}') out += ';';
        }
        out += c;
    }
    if (out.empty() || (out.back() != '}' && out.back() != ';' && out.back() != '{')) out += ';';

    // An indented "@name" is seen too (other lines keep their indentation,
    // which the texts of stored definitions hold).
    const size_t first = out.find_first_not_of(" \t\n\v\f\r");
    if (first != std::string::npos && first > 0 && out[first] == '@') out.erase(0, first);

    // "@name" runs the script file name.
    if (out[0] == '@') {
        out.replace(0, 1, "run \"");
        const size_t semi = out.find(';');
        if (semi != std::string::npos) out.replace(semi, 1, "\";");
    }
    return out;
}
