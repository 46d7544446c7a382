#pragma once
// The translators that compile calls: each writes one generated C++ file
// per routine into the current directory and lists the routines in
// translatedRoutines (codeGenerator.h).
#include "txString.h"

// The whole text of a source file, up to its first NUL byte; false when
// the file cannot be opened or read.
bool readSourceText(const txString &path, txString &text);
// The text of a script to translate: read as above (a file that cannot be
// read is reported on the console), carriage returns made line feeds and
// tabs blanks.
bool readScriptText(const txString &path, txString &text);

// A file of Davave functions and procedures. 0 when the text was processed,
// -1 when the file cannot be opened or read; a syntax error comes out as a
// davaveTypeException ("syntax error").
int translateScriptFile(const txString &path);

// Hand-written C++ routines: every line that begins with `extern "C" `
// starts a routine, written as a file of its own.
void importCppFile(const txString &path);

// 0 for "()" or "", else 1 plus the number of commas.
int countParameters(const txString &parameterList);
