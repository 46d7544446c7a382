#pragma once
// User-defined functions and procedures.
//
// The scanner stores each definition as text in the definition store
// (definitionStore.h) and expands every call into further source text that
// it pushes back into its own input: the arguments are assigned to locals
// named for the definition's scope, the body follows, and results and
// by-reference arguments are copied back. While the scanner reads the text
// of definition number K (position + 1 in the store) the scope number is K,
// so every variable name gets the suffix "_K_"; the scope markers "\xA7n;"
// in the text switch it.
#include <cstdint>
#include <string>
#include <vector>

#include "txString.h"

// Incremented by each function-call expansion and by each expansion that
// takes a nested scope, reset after each top-level statement: it keeps the
// result variables and the nested scopes of several calls apart.
extern int32_t expansionCounter;

// Longest expansion text that is pushed back (characters).
constexpr int maxExpansionLength = 8192;
// Deepest nesting of expansions; a deeper one is a recursive call.
constexpr int maxExpansionDepth = 64;
// Deepest nesting of expansions of one definition inside itself.
constexpr int maxSameExpansionDepth = 8;
// The byte that starts a scope marker.
constexpr char scopeMarker = '\xA7';
// Put before the body of an expansion: the scanner reads it as the start of
// a routine body, which a return inside ends.
constexpr const char *routineBodyMarker = "\xA7:";
// The scope numbers of calls made while another call of the same definition
// is open start above every definition's number.
constexpr int firstNestedScope = 1 << 24;

enum class definitionKind { function, procedure };

// ---- Defining ----------------------------------------------------------------

// "function NAME" / "procedure NAME": a new name is appended to the store
// (the other kind gets empty entries at that position); an existing one
// keeps its position and loses its parameters and body.
void beginDefinition(definitionKind kind, const txString &name);
// A parameter name read in the header.
void addDefinitionParameter(const txString &name);
// Appends one character to the body. Returns true when the body is
// complete: its braces outside quoted literals balance. The definition has
// then been stored ("Stored function f") or, on a clash with a built-in or
// compiled name, rejected and removed.
bool addDefinitionBodyChar(char c);
// True while the body being read stands inside a quoted literal.
bool definitionInLiteral();
// Forgets a definition whose body is still being read (scanner reset); the
// entry keeps what it has.
void abandonDefinition();
// "function NAME" or "procedure NAME" while a definition's body is being
// read; empty otherwise.
txString openDefinitionTitle();

// ---- Calling -----------------------------------------------------------------

// The argument texts of a call: split at commas outside parentheses,
// brackets and quoted literals, blanks outside literals removed, empty
// parts dropped.
std::vector<txString> splitArguments(const txString &text);
// The same text split at those commas only, each piece as written (empty
// pieces kept).
std::vector<txString> splitArgumentPieces(const txString &text);
// The argument text as the value of a parameter assignment, which the
// expansion writes in scope 0: for a caller scope D > 0 it stands between
// the scope markers of D and of 0, so that every name in it is read in the
// caller's scope (its locals, the predefined variables as globals, user
// calls expanded from D); unchanged at D = 0.
txString renameArgument(const txString &text, int callerScope);
// The expansion text of stored definition index called from scope
// callerScope with these arguments, its locals in scope (K = index + 1 when
// 0); a function call increments expansionCounter and creates its result
// variable NAME_K_.
txString buildExpansion(definitionKind kind, int index, const std::vector<txString> &arguments,
                        int callerScope, int scope = 0);
// The row of the variable NAME_K_ that the result variable NAME_K_C_ of a
// function call (this row) takes its value from; -1 when there is none.
int32_t resultSourceRow(int32_t resultRow);

// Called by the scanner after "name(" of a user function: reads the
// arguments up to the matching ")" and pushes the expansion back. False
// when the call was dropped (too many arguments, too long an expansion):
// its text is consumed and the scanner gives the parser a value that fails
// in its place, so the rest of the statement fails as after a failed call.
// Also false for a call whose line ends before its ")": the rest of the
// line is read again after a "(" (a syntax error), the next line stays a
// line of its own.
bool expandUserFunctionCall(int index);
// Called by the scanner after "name(" of a name that is no function: reads
// the arguments as those of a dropped user function call are read, so that
// the call fails in its place instead of its arguments being read as a
// list of their own.
void skipUnknownCallArguments();
// Called by the scanner for a user procedure: reads the arguments up to the
// next ";" (or, written before "(", up to the matching ")") and pushes the
// expansion and a ";" back. A "}" that closes a block the call stands in
// ends the arguments too and is read again after the call, expanded or
// dropped.
void expandUserProcedure(int index, bool parenthesized);
