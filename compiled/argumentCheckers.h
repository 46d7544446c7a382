#pragma once
// The argument checkers of the entry points: they compare the type codes of
// the arguments with the masks of the built-in's row in the function or
// procedure registry and throw davaveTypeException on the first mismatch
// ("First argument is of wrong type\n", ...) or for a name the registry
// does not hold ("Unknown procedure\n", "Unknown function\n"). Only the
// type codes count, never the values or the number of arguments. The
// checkers only read the registries, which interpreter start fills.
#include <cstdint>
#include <string>

#include "davaveType.h"
#include "txString.h"

// Row of the built-in procedure `name` (the last row of that exact name).
int procedureIndex(const txString &name);
// Row of the built-in function `name` (the last row of that exact name); it
// is also left in functionIndexSlot.
int functionIndex(txString name);
// The row the last functionIndex found; -1 while a look-up runs or failed.
extern int32_t functionIndexSlot;

void checkProcedureArguments(const txString &name, davaveType &a1);
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2);
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3);
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4);
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5);
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6);
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7);
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8);
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8, davaveType &a9);
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8, davaveType &a9, davaveType &a10);
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8, davaveType &a9, davaveType &a10, davaveType &a11);
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8, davaveType &a9, davaveType &a10, davaveType &a11,
                             davaveType &a12);
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8, davaveType &a9, davaveType &a10, davaveType &a11,
                             davaveType &a12, davaveType &a13);
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8, davaveType &a9, davaveType &a10, davaveType &a11,
                             davaveType &a12, davaveType &a13, davaveType &a14);

void checkFunctionArguments(txString name, davaveType &a1);
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2);
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3);
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4);
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5);
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6);
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7);
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                            davaveType &a8);
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                            davaveType &a8, davaveType &a9);
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                            davaveType &a8, davaveType &a9, davaveType &a10);
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                            davaveType &a8, davaveType &a9, davaveType &a10, davaveType &a11);
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                            davaveType &a8, davaveType &a9, davaveType &a10, davaveType &a11,
                            davaveType &a12);

// A result value holding a new empty temporary array.
davaveType newArrayResult();

// A real that an entry point takes as an integer, through the one checked
// conversion (int32FromReal): the value truncated toward zero, or a
// davaveTypeException "<name>: Argument <position> is not a finite number"
// (or "... is out of range").
int32_t integerOfRealArgument(const char *name, int position, double value);

// A refusal text of the checks the built-ins share (integerArguments.h,
// pgplotBounds.h), thrown as the davaveTypeException "<name>: <refusal>";
// nothing when it is empty.
void refuseIf(const char *name, const std::string &refusal);

// A result of a function entry of n1 x n2 x n3 elements of `bytes` bytes
// whose size comes from the user's numbers, within the bound the built-ins
// apply, through their check (resultSizeAllowed): otherwise the call fails
// as the built-in's call fails, with its lines ("<name>: size n1 x n2 needs
// 16 GB, more than tmpmem or the free memory allows", then "<name>: Error
// processing function.").
void requireResultSize(const char *name, txint64 n1, txint64 n2, txint64 n3, int bytes);

// A model image of n1 x n2 single-precision reals: a length below 1 (0,
// a negative one, a real beyond 32 bits) fails the call as the
// interpreter's model functions fail it ("<name>: Error processing
// function."), a size beyond the bound of one result is refused as
// requireResultSize refuses it.
void requireModelImageSize(const char *name, txint64 n1, txint64 n2);

// Every PGPLOT routine that draws, sets or asks the state of a device runs
// only while one is open (giza itself would draw after saying there is
// none): otherwise a davaveTypeException "<name>: No PGPLOT device open".
void requirePgplotDevice(const char *name);
