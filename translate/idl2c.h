#pragma once
// Shared between the scanner and the grammar of the IDL translator and its
// driver.
#include "codeGenerator.h"
#include "txString.h"

int idl2c_lex();
int idl2c_parse();
void idl2c_error(const char *message);

// The routine whose header the scanner read last.
extern routineHeader idl2cCurrent;

// Ends the line of the characters the scanner copied to the standard
// output, if any.
void idl2cEndEchoLine();
// Back to normal text at block depth 0 with no routine open.
void idl2cResetScanner();
// Makes a copy of the text the scanner's input; release with
// idl2cReleaseInput.
void idl2cSetInput(const char *text);
void idl2cReleaseInput();
