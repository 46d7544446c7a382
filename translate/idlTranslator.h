#pragma once
// The translator of IDL programs for compile /idl: every function and
// procedure of the file becomes one generated C++ file in the current
// directory and one entry of translatedRoutines (codeGenerator.h).
#include "txString.h"

// 0 when the text was processed, -1 when the file cannot be opened or
// read; a syntax error comes out as a davaveTypeException ("syntax error").
int translateIdlFile(const txString &path);
