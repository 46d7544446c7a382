#pragma once
// The functions and procedures loaded from compiled user code, in order of
// first compilation; their positions give the ids that follow the
// built-ins (see builtinRegistry.h). compile fills them, /reset empties
// them; the dispatchers call the entries through callCompiledFunction and
// callCompiledProcedure.
#include <cstdint>
#include <vector>

#include "davaveType.h"
#include "txString.h"

constexpr int compiledEntryPointCount = 21; // one per argument count 0 .. 20

struct compiledEntry {
    txString name;        // bare name: exported symbol and file name stem
    txString declaration; // C++ declaration of the entry point
    int32_t argumentCount = 0;
    // Position of the entry's library in the order of first compilation,
    // over functions and procedures together.
    int32_t libraryIndex = -1;
    void *moduleHandle = nullptr; // none while unloaded
    // Entry point for each argument count, as looked up in the library;
    // only the slot of argumentCount is filled.
    void *entryPoints[compiledEntryPointCount] = {};
    // The library's caller of the entry point with argument slots:
    // void (davaveType *slots, davaveType *result, int count), count being
    // the number of arguments the call passed.
    void *slotCaller = nullptr;
    // Translated from IDL: a parameter the call leaves out is undefined
    // (IDL's optional trailing parameters), not 0 as in a Davave routine.
    bool idl = false;
};

extern std::vector<compiledEntry> compiledFunctions;
extern std::vector<compiledEntry> compiledProcedures;

// A call that the interpreter would refuse: its message is all that is said
// of it.
struct callRefused : davaveTypeException {
    using davaveTypeException::davaveTypeException;
};

// A call with more arguments than the routine has parameters.
struct tooManyArguments : callRefused {
    using callRefused::callRefused;
};

// Calls the compiled function of that name with args[0] .. args[count - 1],
// as an interpreted routine is called: fewer arguments than parameters
// leave the others 0 (undefined for a routine translated from IDL), and the
// routine's nparams is the count passed; more arguments than parameters
// make no call and throw "name: Too many arguments - must be at most N:
// parameters". args must hold as many slots as the routine has parameters
// (the dispatchers hand over twenty). A by-reference parameter works on its
// slot. typeUnknown when there is no such function; an array result becomes
// an interpreter temporary. Throws davaveTypeException when the entry's
// library is not loaded (a recompilation failed).
davaveType callCompiledFunction(const txString &name, int count, davaveType *args);
// The same for procedures; nothing when there is none.
void callCompiledProcedure(const txString &name, int count, davaveType *args);

// For tests: append an entry that has a name and nothing else.
void appendCompiledFunctionForTest(const char *name);
void appendCompiledProcedureForTest(const char *name);
