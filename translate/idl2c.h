#pragma once
// Shared between the scanner and the grammar of the IDL translator and its
// driver.
#include <vector>

#include "codeGenerator.h"
#include "txString.h"

int idl2c_lex();
int idl2c_parse();
void idl2c_error(const char *message);

// The line of the source the scanner reads (1-based; the driver keeps one
// text line per source line).
extern int idl2clineno;

// The line of the header of the routine the scanner read last.
int idl2cHeaderLine();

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

// ---- The statements' code (idlCode.cpp) ---------------------------------

// Thrown (as a davaveTypeException holding the message) after the console
// line "line N: <message>": the construct at the scanner's line is not
// translated. Without a message the line's own text is named.
[[noreturn]] void idlRefuse(const char *message);
// The same for a line the driver found.
[[noreturn]] void idlRefuseAt(int line, const txString &message);

// Refuses a name that the generated C++ cannot use: a word of C++, or for
// a routine a function of the C library as well.
void idlCheckName(const txString &name, bool routine);

// The source lines (comments blanked, in lower case) for the messages, and
// the names of the file's functions and procedures, before the parse.
void idlSetSource(const std::vector<txString> &lines, const std::vector<txString> &functions,
                  const std::vector<txString> &procedures);

// A call as the grammar collects it: the name, then each argument text,
// each behind the character 0x1f. Gives the C++ call: an IDL function or
// procedure of the subset, a routine of the file defined above it, or a
// compiled routine; anything else is refused.
txString idlFunctionCall(const txString &call);
txString idlProcedureCall(const txString &call);
// value[subscript] and variable[subscript] = value, the subscript in the
// generator's marked form, with IDL's 0-based indices and index arrays.
txString idlSubscriptRead(const txString &value, const txString &marked);
txString idlSubscriptStore(const txString &variable, const txString &marked, const txString &value);
// A bracketed list [a, b, ...]: numbers and vectors are joined into one
// vector; a list of bracketed lists (rows) or of strings is built row by
// row.
txString idlConstructor(const txString &marked);
// The constant temporary of a string literal.
parserText idlStringConstant(const txString &text);
