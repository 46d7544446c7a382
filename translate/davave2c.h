#pragma once
// Shared between the scanner and the grammar of the Davave-script
// translator and its driver.
#include "codeGenerator.h"
#include "txString.h"

#include <vector>

int davave2c_lex();
int davave2c_parse();
void davave2c_error(const char *message);

// The routine whose header the scanner read last.
using davave2cRoutine = routineHeader;
extern davave2cRoutine davave2cCurrent;

// Back to normal text at block depth 0 (before each translation).
void davave2cResetScanner();
// Makes a copy of the text the scanner's input; release with
// davave2cReleaseInput.
void davave2cSetInput(const char *text);
void davave2cReleaseInput();

// The script's lines as written (from 1), and for each line of the
// scanner's input the script line it came from; the driver fills both.
void davave2cSetScriptLines(const txString &script, std::vector<int> sourceLineOfInputLine);
// The script line of a line of the scanner's input (0 when unknown).
int davave2cScriptLine(int inputLine);
// The text of a script line, blanks at its ends taken off; empty when unknown.
txString davave2cScriptText(int line);
// Notes a construct of the open routine, at a line of the scanner's input,
// as not translated: the routine gets no file, and compile says which
// file, line, routine and construct (the first one of the routine counts).
void davave2cNotTranslated(const txString &construct, int inputLine);

// Thrown by the parser's error routine for a statement of a routine that
// does not parse: that routine is not translated (its refusal says which
// statement), the others are. The driver skips the rest of the routine and
// parses on.
struct routineSyntaxError {};
// Reads the tokens up to the end of the open routine (nothing when the
// token that failed ended it).
void davave2cSkipRoutine();
