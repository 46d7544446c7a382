#include "scriptTranslator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "codeGenerator.h"
#include "davave2c.h"
#include "davaveType.h"
#include "interpreterMain.h"
#include "safeFile.h"
#include "scriptPreprocess.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

// The whole file as text; false when it cannot be opened or read.
bool readWholeFile(const txString &path, txString &text) {
    FILE *f = openStreamForReading(path.c_str());
    if (!f) return false;
    text.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The text stops at its first NUL byte, as a C text would.
void cutAtNul(txString &text) {
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
}

// The generator and the scanner start the next translation clean.
void abandonScriptRoutine() {
    abandonRoutine(davave2cCurrent);
    davave2cResetScanner();
}

} // namespace

bool readSourceText(const txString &path, txString &text) {
    if (!readWholeFile(path, text)) return false;
    cutAtNul(text);
    return true;
}

bool readScriptText(const txString &path, txString &text) {
    if (!readSourceText(path, text)) {
        tx_output(">>> Could not open script-file for reading\n");
        return false;
    }
    for (char &c : text) {
        if (c == '\r') c = '\n';
        else if (c == '\t') c = ' ';
    }
    return true;
}

int translateScriptFile(const txString &path) {
    txString raw;
    if (!readSourceText(path, raw)) {
        tx_output(">>> Could not open script-file for reading\n");
        return -1;
    }
    txString text = raw;
    for (char &c : text) {
        if (c == '\r')
            c = '\n';
        else if (c == '\t')
            c = ' ';
    }
    // The script line of every position: a carriage return, a line feed or
    // the pair of them ends a line.
    std::vector<int> lineAt(text.size() + 1, 1);
    for (size_t i = 0, line = 1; i < raw.size(); ++i) {
        lineAt[i] = static_cast<int>(line);
        if (raw[i] == '\r' || (raw[i] == '\n' && !(i > 0 && raw[i - 1] == '\r'))) ++line;
        lineAt[i + 1] = static_cast<int>(line);
    }
    // Continuation lines join; the word "eq" outside string literals becomes
    // "==" (not the "eq" inside a name such as freq, nor inside a text).
    const auto wordCharacter = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    };
    char quote = 0;
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == '\\' && text[i + 1] != '\n')
                ++i;
            else if (c == quote || c == '\n')
                quote = 0;
            continue;
        }
        if (c == '\\' && text[i + 1] == '\n') {
            text[i] = text[i + 1] = ' ';
            if (text[i + 2] == '\n') text[i + 2] = ' ';
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == 'e' && text[i + 1] == 'q' && (i == 0 || !wordCharacter(text[i - 1])) &&
                   !wordCharacter(text[i + 2])) {
            text[i] = text[i + 1] = '=';
        }
    }
    stripComments(text, commentKind::block);
    stripComments(text, commentKind::line);

    // Each line of the scanner's input knows the script line it starts on.
    txString cleaned;
    std::vector<int> sourceOfInputLine = {0};
    size_t start = 0;
    for (const txString &line : txStringList::split('\n', text)) {
        const txString normalized = normalizeStatement(line);
        const int at = lineAt[std::min(start, text.size())];
        sourceOfInputLine.push_back(at);
        for (char c : normalized)
            if (c == '\n') sourceOfInputLine.push_back(at);
        cleaned += normalized;
        cleaned += '\n';
        start += line.size() + 1;
    }
    davave2cSetScriptLines(raw, sourceOfInputLine);
    generator.sourceFile = path;

    davave2cResetScanner();
    clearRoutineState();
    davave2cSetInput(cleaned.c_str());
    try {
        for (;;) {
            try {
                davave2c_parse();
                break;
            } catch (const routineSyntaxError &) {
                // That routine is left out, said in one line; the parse goes
                // on after it.
                davave2cSkipRoutine();
                tx_output("%s\n", davave2cCurrent.refusal.c_str());
                abandonRoutine(davave2cCurrent);
            }
        }
    } catch (...) {
        // A syntax error or an interrupt.
        davave2cReleaseInput();
        releaseParserTexts();
        abandonScriptRoutine();
        throw;
    }
    davave2cReleaseInput();
    releaseParserTexts();
    // A routine left open at the end of the text has no file.
    if (davave2cCurrent.open) abandonScriptRoutine();
    return 0;
}

int countParameters(const txString &list) {
    if (list.size() <= 2) return 0;
    int n = 1;
    for (char c : list)
        if (c == ',') ++n;
    return n;
}

void importCppFile(const txString &path) {
    // The routines' record names this file in compile's messages.
    generator.sourceFile = path;
    txString text;
    if (!readSourceText(path, text)) return;
    for (char &c : text)
        if (c == '\r') c = '\n';

    txStringList lines = txStringList::split('\n', text);
    for (txString &line : lines) line = line.simplifyWhiteSpace();
    std::vector<size_t> starts;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].compare(0, 6, "extern") == 0) starts.push_back(i);
    starts.push_back(lines.size());

    for (size_t s = 0; s + 1 < starts.size(); ++s) {
        const txString &head = lines[starts[s]];
        // extern "C" <declaration> {
        if (head.size() < 13 || head.compare(0, 11, "extern \"C\" ") != 0) continue;
        const txString declaration = head.substr(11, head.size() - 13);
        const size_t open = declaration.find('(');
        const size_t close = declaration.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        const int count = countParameters(declaration.substr(open, close - open + 1));
        txString name;
        int kind = 0;
        if (declaration.size() > 4 && declaration.compare(0, 5, "void ") == 0) {
            kind = 2;
            name = declaration.substr(5, open - 5);
        } else if (declaration.size() > 10 && declaration.compare(0, 11, "davaveType ") == 0) {
            kind = 1;
            name = declaration.substr(11, open - 11);
        }
        name = name.stripWhiteSpace();
        // Only a routine with a plain C name is written: the name becomes a
        // file name and the exported symbol.
        if (kind == 0 || !isPlainName(name)) continue;
        addTranslatedRoutine(kind, count, name, declaration);
        txString body;
        for (size_t i = starts[s]; i < starts[s + 1]; ++i) body += lines[i] + "\n";
        writeCppFile(name, body);
    }
}
