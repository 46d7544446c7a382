#pragma once
// Plain text passes over a script before it is scanned for translation into
// C++, and the small word helpers of the translators' scanners and parsers.
// The normalisation of one line into complete statements is the
// interpreter's normalizeStatement (interpreterMain.h), shared with them.
#include "txString.h"

enum class commentKind {
    block,     // from "/*" to "*/", line feeds included
    line,      // from "//" to the line end
    semicolon, // from ";" to the line end
};

// Overwrites every comment of one kind with blanks, in place: the length
// and the line feeds outside comments stay, so positions survive. A null
// text is ignored. String literals are not recognised.
void stripComments(char *text, commentKind kind);
void stripComments(txString &text, commentKind kind);

// Rewrites IDL words as their Davave equivalents, in place, without regard
// to letter case, word boundaries or literals (alog10 -> log, alog -> ln,
// fltarr -> floatarray, ...).
void translateIdlWords(txString &text);

// The first word after leading blanks and tabs, up to a blank, tab or "=".
txString extractWord(const txString &text);
// The characters from the start up to the first blank or "=".
txString leadingWord(const txString &text);
// "a<b" as the argument text `a, "<", b` (two-character operators kept),
// split at the comparison outside parentheses and texts; empty when there
// is none (a condition joined by && or ||).
txString splitComparison(const txString &text);
