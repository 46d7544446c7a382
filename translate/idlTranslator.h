#pragma once
// The translator of IDL programs for compile /idl: every function and
// procedure of the file becomes one generated C++ file in the current
// directory and one entry of translatedRoutines (codeGenerator.h).
#include "txString.h"

// 0 when the text was processed, -1 when the file cannot be opened or
// read; a refused construct comes out as a davaveTypeException after its
// console line "line N: ...". With echo the cleaned text the scanner reads
// is written to the standard output before and after the translation.
int translateIdlFile(const txString &path, bool echo = false);

// The line of the file the last refusal named, 0 when it named none.
int idlRefusedLine();
// The line of the header of the routine of that name in the file last
// translated, 0 when it has none.
int idlRoutineLine(const txString &name);
