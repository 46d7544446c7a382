#include "idlTranslator.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "codeGenerator.h"
#include "davaveType.h"
#include "idl2c.h"
#include "interpreterMain.h"
#include "scriptPreprocess.h"
#include "scriptTranslator.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

// The generator and the scanner start the next translation clean.
void abandonIdlRoutine() {
    abandonRoutine(idl2cCurrent);
    idl2cResetScanner();
}

// The program text as the scanner reads it, one line per line of the file
// (so the scanner's line numbers are the file's): IDL comments (";" to the
// line end, outside string literals) blanked, letters outside string
// literals in lower case (IDL reads names and keywords without regard to
// case), and a line ended by "$" (blanks or a comment may follow) joined
// with the next one, the line feed moving behind the joined statement.
// masked is the same text with the characters inside string literals made
// blanks, for the search of constructs.
void prepareText(const txString &source, txString &text, txString &masked) {
    text.clear();
    masked.clear();
    char quote = 0;
    int pendingLines = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n') {
            // A literal left open ends at the line end.
            quote = 0;
            for (int k = 0; k <= pendingLines; ++k) {
                text += '\n';
                masked += '\n';
            }
            pendingLines = 0;
            continue;
        }
        if (quote) {
            text += c;
            masked += c == quote ? c : ' ';
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            text += c;
            masked += c;
            continue;
        }
        if (c == ';') {
            // A comment: blanks up to the line end.
            while (i + 1 < source.size() && source[i + 1] != '\n') ++i;
            continue;
        }
        if (c == '$') {
            size_t j = i + 1;
            while (j < source.size() && source[j] == ' ') ++j;
            if (j >= source.size() || source[j] == '\n' || source[j] == ';') {
                // Continued: the rest of the line (a comment) and its line
                // feed go.
                while (j < source.size() && source[j] != '\n') ++j;
                text += ' ';
                masked += ' ';
                if (j < source.size()) ++pendingLines;
                i = j;
                continue;
            }
        }
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        text += lower;
        masked += lower;
    }
}

bool isWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// The words of a masked line, numbers skipped.
std::vector<std::pair<size_t, txString>> wordsOf(const txString &line) {
    std::vector<std::pair<size_t, txString>> words;
    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < line.size() &&
             std::isdigit(static_cast<unsigned char>(line[i + 1])))) {
            // A number with its exponent and type letters.
            while (i < line.size() &&
                   (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '.' ||
                    ((line[i] == '+' || line[i] == '-') &&
                     (line[i - 1] == 'e' || line[i - 1] == 'd'))))
                ++i;
            continue;
        }
        if (isWordStart(c)) {
            const size_t start = i;
            while (i < line.size() && isWordCharacter(line[i])) ++i;
            words.emplace_back(start, line.substr(start, i - start));
            continue;
        }
        ++i;
    }
    return words;
}

size_t skipBlanks(const txString &s, size_t i) {
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

// The construct of a masked line that the translator does not take, or
// an empty text.
txString untranslatedConstruct(const txString &line) {
    static const struct {
        const char *word, *message;
    } reserved[] = {
        {"case", "CASE is not translated"},
        {"endcase", "CASE is not translated"},
        {"switch", "SWITCH is not translated"},
        {"endswitch", "SWITCH is not translated"},
        {"repeat", "REPEAT is not translated"},
        {"endrep", "REPEAT is not translated"},
        {"until", "REPEAT is not translated"},
        {"goto", "GOTO is not translated"},
        {"common", "COMMON blocks are not translated"},
        {"not", "NOT is not translated"},
        {"xor", "XOR is not translated"},
        {"ptr_new", "pointers are not translated"},
        {"ptrarr", "pointers are not translated"},
        {"ptr_free", "pointers are not translated"},
        {"ptr_valid", "pointers are not translated"},
        {"obj_new", "objects are not translated"},
        {"obj_destroy", "objects are not translated"},
        {"obj_valid", "objects are not translated"},
        {"self", "objects are not translated"},
        {"create_struct", "structures are not translated"},
    };
    const txString code = line;
    const size_t first = skipBlanks(code, 0);
    if (first < code.size() && code[first] == '@') return "include files (@) are not translated";
    if (first < code.size() && code[first] == '.') return "executive commands are not translated";
    const std::vector<std::pair<size_t, txString>> words = wordsOf(code);
    for (const auto &w : words) {
        for (const auto &r : reserved)
            if (w.second == r.word) return r.message;
        if (w.second.find('$') != std::string::npos) return "names with $ are not translated";
    }
    // A label "name:" at the start of the line.
    if (!words.empty() && words[0].first == first) {
        const size_t after = skipBlanks(code, first + words[0].second.size());
        if (after < code.size() && code[after] == ':' &&
            (after + 1 >= code.size() || code[after + 1] != '='))
            return "labels are not translated";
    }
    if (code.find('{') != std::string::npos || code.find('}') != std::string::npos)
        return "structures are not translated";
    if (code.find("->") != std::string::npos) return "objects are not translated";
    if (code.find("##") != std::string::npos) return "the ## operator is not translated";
    for (const auto &w : words) {
        // A tag of a structure: a name directly followed by "." and a letter.
        const size_t end = w.first + w.second.size();
        if (end + 1 < code.size() && code[end] == '.' && isWordStart(code[end + 1]))
            return "structures are not translated";
    }
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] != '*') continue;
        // A pointer is dereferenced where a "*" starts an operand.
        size_t before = i;
        while (before > 0 && code[before - 1] == ' ') --before;
        const char b = before == 0 ? '=' : code[before - 1];
        const size_t after = skipBlanks(code, i + 1);
        const char a = after < code.size() ? code[after] : ' ';
        if ((b == '=' || b == '(' || b == ',' || b == '&' || b == '[') &&
            (isWordStart(a) || a == '('))
            return "pointers are not translated";
    }
    return "";
}

// Statements that change nothing in this translation: error handling and
// compiler options, and the declaration of functions defined elsewhere.
bool isIgnoredStatement(const txString &line) {
    const std::vector<std::pair<size_t, txString>> words = wordsOf(line);
    if (words.empty() || words[0].first != skipBlanks(line, 0)) return false;
    const txString &w = words[0].second;
    return w == "on_error" || w == "compile_opt" || w == "forward_function" || w == "on_ioerror";
}

// The header of a routine on a masked line: its kind (1 function, 2
// procedure, 0 none) and name.
int routineHeaderOf(const txString &line, txString &name) {
    const std::vector<std::pair<size_t, txString>> words = wordsOf(line);
    if (words.size() < 2 || words[0].first != skipBlanks(line, 0)) return 0;
    if (words[0].second != "function" && words[0].second != "pro") return 0;
    name = words[1].second;
    return words[0].second == "function" ? 1 : 2;
}

// Takes the routines this translation listed off the list again and
// removes their files: a file that is refused leaves no routine behind.
void dropRoutinesFrom(size_t first) {
    while (translatedRoutines.size() > first) {
        const txString file = generatedSourceDirectory() + translatedRoutines.back().name + ".cpp";
        std::remove(file.c_str());
        translatedRoutines.pop_back();
    }
}

// The header lines of the routines of the file last translated.
std::vector<std::pair<txString, int>> headerLines;

} // namespace

int idlRoutineLine(const txString &name) {
    for (const auto &h : headerLines)
        if (h.first == name) return h.second;
    return 0;
}

int translateIdlFile(const txString &path, bool echo) {
    headerLines.clear();
    // The routines' record names this file in compile's messages.
    generator.sourceFile = path;
    txString raw;
    if (!readSourceText(path, raw)) {
        tx_output(">>> Could not open script-file for reading\n");
        return -1;
    }
    // A carriage return and line feed end one line, as a carriage return
    // or a line feed alone does; tabs are blanks.
    txString source;
    source.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            source += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            source += c == '\t' ? ' ' : c;
        }
    }
    txString text, masked;
    prepareText(source, text, masked);

    const txStringList lines = txStringList::split('\n', text);
    const txStringList maskedLines = txStringList::split('\n', masked);
    std::vector<txString> sourceLines, functions, procedures;
    txString cleaned;
    for (size_t i = 0; i < lines.size(); ++i) {
        const txString &code = i < maskedLines.size() ? maskedLines[i] : lines[i];
        sourceLines.push_back(lines[i]);
        txString name;
        const int kind = routineHeaderOf(code, name);
        if (kind != 0) headerLines.emplace_back(name, static_cast<int>(i + 1));
        if (kind == 1) functions.push_back(name);
        if (kind == 2) procedures.push_back(name);
        if (kind != 0 && code.find('=') != std::string::npos) {
            idlSetSource(sourceLines, functions, procedures);
            idlRefuseAt(static_cast<int>(i + 1), "keyword parameters are not translated");
        }
        const txString construct = untranslatedConstruct(code);
        if (!construct.empty()) {
            idlSetSource(sourceLines, functions, procedures);
            idlRefuseAt(static_cast<int>(i + 1), construct);
        }
        cleaned += isIgnoredStatement(code) ? txString(";") : normalizeStatement(lines[i] + "   ");
        cleaned += '\n';
    }
    if (cleaned.size() <= 1) return 0;
    idlSetSource(sourceLines, functions, procedures);

    // The cleaned text, before and after the translation, on the standard
    // output when asked for: what the scanner read, for whoever debugs a
    // translation.
    if (echo) {
        std::printf("idl2c ==> %s\n", cleaned.c_str());
        std::fflush(stdout);
    }
    idl2cResetScanner();
    clearRoutineState();
    const size_t before = translatedRoutines.size();
    idl2cSetInput(cleaned.c_str());
    try {
        idl2c_parse();
        // A routine left open at the end of the text.
        if (idl2cCurrent.open)
            idlRefuseAt(idl2cHeaderLine(), "the routine " + idl2cCurrent.name + " has no END");
    } catch (...) {
        // A refused construct or an interrupt: no routine of the file stays.
        idl2cReleaseInput();
        releaseParserTexts();
        idl2cEndEchoLine();
        abandonIdlRoutine();
        dropRoutinesFrom(before);
        throw;
    }
    idl2cReleaseInput();
    releaseParserTexts();
    idl2cEndEchoLine();
    if (echo) {
        std::printf("idl2c ==> %s\n", cleaned.c_str());
        std::fflush(stdout);
    }
    return 0;
}
