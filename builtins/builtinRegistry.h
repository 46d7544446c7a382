#pragma once
// The registries of built-in functions and procedures, filled once at
// interpreter start from the static tables, and the resolution of names to
// the ids that the scanner stores in call nodes and the dispatchers switch on.
//
// Function ids: 1 .. builtinFunctionCount name the built-in of row id - 1;
// builtinFunctionCount + 1 + j names compiled function j; ~k names stored
// user function k; 0 means no function has the name.
// Procedure ids: 0 .. builtinProcedureCount - 1 name the built-in of that
// row; builtinProcedureCount + 1 + j names compiled procedure j; ~k names
// stored user procedure k; noProcedureId means no procedure has the name.
//
// All name comparisons are exact and case-sensitive.
#include <cstdint>
#include <vector>

#include "builtinServices.h" // noProcedureId

#include "builtinTables.h"
#include "txString.h"
#include "txStringList.h"

class builtinEntry {
public:
    // Copies all 20 masks and exactly optionCount option names.
    builtinEntry(const char *name, int32_t minimum, int32_t maximum, const int32_t *masks,
                 int32_t optionCount, const char *const *optionNames);

    txString name;
    int32_t minimum;
    int32_t maximum;
    int32_t masks[builtinMaxArguments];
    int32_t optionCount;
    // Option i sets bit i of a call node's optionMask.
    txStringList options;
};

extern std::vector<builtinEntry> functionRegistry;
extern std::vector<builtinEntry> procedureRegistry;
// Sizes of the registries once they are filled; every lookup of the
// built-ins is bounded by these counts.
extern int32_t builtinFunctionCount;
extern int32_t builtinProcedureCount;

// The first procedure rows are the PGPLOT calls; interpreter start reports
// the others separately.
constexpr int32_t pgplotProcedureCount = 126;

// Fill the registries from the static tables (capacity for 300 entries is
// reserved first) and set the counts. A repeated call rebuilds the registry
// rather than appending the rows a second time.
void registerFunctions();
void registerProcedures();


// The function name an alias stands for, else name itself.
const char *resolveAlias(const char *name);

// Index of the first stored user function (procedure) with that name, else -1.
int findUserFunction(const char *name);
int findUserProcedure(const char *name);

int lookupFunctionId(const char *name);
// No alias table applies to procedures.
int lookupProcedureId(const char *name);

// Clash test before a function is compiled: -1 built-in function, -2 user
// function, -3 compiled procedure, else 0.
int checkCompiledFunctionName(const txString &name);
// Clash test before a user function is stored: -1 built-in function,
// -2 compiled function, else 0.
int checkUserFunctionName(const txString &name);
// Clash test before a procedure is compiled: -1 built-in procedure, -2 user
// procedure, -3 compiled function, else 0.
int checkCompiledProcedureName(const txString &name);
// Clash test before a user procedure is stored: -1 built-in procedure,
// -2 compiled procedure, else 0.
int checkUserProcedureName(const txString &name);

// The registry entry of a built-in id, or null when the id names no
// built-in (compiled, user-defined or unknown).
const builtinEntry *builtinFunctionEntry(int id);
const builtinEntry *builtinProcedureEntry(int id);

// The name behind any function or procedure id: built-in, compiled or
// stored user definition; empty when the id names nothing.
txString functionNameOfId(int id);
txString procedureNameOfId(int id);
