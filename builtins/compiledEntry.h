#pragma once
// The functions and procedures loaded from compiled user code. The lists are
// empty until compiled code is loaded; their positions give the ids that
// follow the built-ins (see builtinRegistry.h).
#include <cstdint>
#include <vector>

#include "txString.h"

constexpr int compiledEntryPointCount = 21; // one per argument count 0 .. 20

struct compiledEntry {
    txString name;
    txString declaration;
    int32_t argumentCount = 0;
    int32_t libraryIndex = -1;
    void *moduleHandle = nullptr;
    // Entry point for each argument count, as looked up in the library.
    void *entryPoints[compiledEntryPointCount] = {};
};

extern std::vector<compiledEntry> compiledFunctions;
extern std::vector<compiledEntry> compiledProcedures;

// For tests, until compiled code can be loaded: append an entry that has a
// name and nothing else.
void appendCompiledFunctionForTest(const char *name);
void appendCompiledProcedureForTest(const char *name);
