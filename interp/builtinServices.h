#pragma once
// What the interpreter asks of the built-in library: registration, name and
// id lookups, the names behind ids, the "/name" options of calls and the
// name clashes of new definitions. The built-in library fills this table
// when it is loaded (before any statement runs); the interpreter calls only
// through it, so the two libraries form layers, not a circle. The two
// dispatch calls are installed apart (installBuiltinDispatchers).
#include "txString.h"

#include <cstdint>

struct parseNode;

// The procedure id that names no procedure (function ids use 0).
constexpr int noProcedureId = -10000;

struct builtinServices {
    // Fill the registries; called once at start.
    void (*registerFunctions)();
    void (*registerProcedures)();
    // The numbers of built-in functions and procedures registered.
    int32_t (*functionCount)();
    int32_t (*procedureCount)(); // PGPLOT's included
    int32_t (*pgplotProcedureCount)();
    // The id of a function or procedure name (built-in, compiled or user).
    int (*lookupFunctionId)(const char *name);
    int (*lookupProcedureId)(const char *name);
    // The position of a stored user definition, or -1.
    int (*findUserFunction)(const char *name);
    int (*findUserProcedure)(const char *name);
    // The name behind an id; empty when it names nothing.
    txString (*functionNameOfId)(int id);
    txString (*procedureNameOfId)(int id);
    // Sets the bit of a "/name" option on a call node (frees the option text).
    parseNode *(*setFunctionOption)(parseNode *call, char *option);
    parseNode *(*setProcedureOption)(parseNode *call, char *option);
    // Whether a new user definition's name clashes with a built-in one.
    int (*checkUserFunctionName)(const txString &name);
    int (*checkUserProcedureName)(const txString &name);
    // Whether argument `position` (from 0) of built-in function `id` is an
    // output argument, where the function stores a result into the
    // variable named there.
    bool (*isOutputArgument)(int id, int position);
    // The same for argument `position` of built-in procedure `id`.
    bool (*isProcedureOutputArgument)(int id, int position);
};

// Installs the table (the built-in library, at load time).
void installBuiltinServices(const builtinServices &services);
// The installed table; until one is installed every entry answers "none".
const builtinServices &builtins();
