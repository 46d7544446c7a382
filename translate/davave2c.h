#pragma once
// Shared between the scanner and the grammar of the Davave-script
// translator and its driver.
#include "codeGenerator.h"
#include "txString.h"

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
