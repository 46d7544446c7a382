#include "idlTranslator.h"

#include <cstdio>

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

// A "$" at the end of a line (blanks may follow it) continues the
// statement on the next line: the "$" and the line end become blanks.
void joinContinuationLines(txString &text) {
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] != '$') continue;
        size_t j = i + 1;
        while (j < text.size() && text[j] == ' ') ++j;
        if (j >= text.size() || text[j] != '\n') continue;
        text[i] = ' ';
        text[j] = ' ';
        // A carriage return and line feed gave two line feeds.
        if (j + 1 < text.size() && text[j + 1] == '\n') text[j + 1] = ' ';
    }
}

} // namespace

int translateIdlFile(const txString &path) {
    txString text;
    if (!readScriptText(path, text)) return -1;
    joinContinuationLines(text);
    stripComments(text, commentKind::semicolon);
    translateIdlWords(text);

    txString cleaned;
    for (const txString &line : txStringList::split('\n', text)) {
        cleaned += normalizeStatement(line + "   ");
        cleaned += '\n';
    }
    if (cleaned.size() <= 1) return 0;

    // The cleaned text, before and after the translation, on the standard
    // output: what the scanner read, for whoever debugs a translation.
    std::printf("idl2c ==> %s\n", cleaned.c_str());
    std::fflush(stdout);
    idl2cResetScanner();
    clearRoutineState();
    idl2cSetInput(cleaned.c_str());
    try {
        idl2c_parse();
    } catch (...) {
        // A syntax error or an interrupt.
        idl2cReleaseInput();
        releaseParserTexts();
        idl2cEndEchoLine();
        abandonIdlRoutine();
        throw;
    }
    idl2cReleaseInput();
    releaseParserTexts();
    // A routine left open at the end of the text has no file.
    if (idl2cCurrent.open) abandonIdlRoutine();
    idl2cEndEchoLine();
    std::printf("idl2c ==> %s\n", cleaned.c_str());
    std::fflush(stdout);
    return 0;
}
