#include "compiledEntry.h"

#include "davaveType.h"
#include "temporaries.h"

std::vector<compiledEntry> compiledFunctions;
std::vector<compiledEntry> compiledProcedures;

namespace {

using slotCallerFunction = void (*)(davaveType *, davaveType *, int);

// The record of that name compiled for count arguments, or for more when
// its routine counts the arguments passed (a routine translated from IDL,
// whose missing trailing parameters are undefined); null when there is
// none or count is beyond the twenty slots.
const compiledEntry *findEntry(const std::vector<compiledEntry> &table, const txString &name,
                               int count) {
    if (count < 0 || count >= compiledEntryPointCount) return nullptr;
    for (const compiledEntry &e : table)
        if (e.name == name)
            return e.argumentCount == count ||
                           (count < e.argumentCount &&
                            e.declaration.find("int _np = ") != std::string::npos)
                       ? &e
                       : nullptr;
    return nullptr;
}

void callEntry(const compiledEntry &e, davaveType *args, int count, davaveType *result) {
    if (!e.moduleHandle || !e.entryPoints[e.argumentCount] || !e.slotCaller) {
        const txString message = ">>> " + e.name + ": its compiled library is not loaded.\n";
        throw davaveTypeException(message.c_str());
    }
    try {
        reinterpret_cast<slotCallerFunction>(e.slotCaller)(args, result, count);
    } catch (const davaveInterrupted &) {
        // The routines' frames are gone; the interpreter reports the
        // interrupt when the statement ends.
        *result = davaveType();
    }
}

} // namespace

davaveType callCompiledFunction(const txString &name, int count, davaveType *args) {
    davaveType result;
    if (const compiledEntry *e = findEntry(compiledFunctions, name, count))
        callEntry(*e, args, count, &result);
    if (result.type == typeFits && result.fvalue) registerTempFits(result.fvalue);
    return result;
}

void callCompiledProcedure(const txString &name, int count, davaveType *args) {
    davaveType unused;
    if (const compiledEntry *e = findEntry(compiledProcedures, name, count))
        callEntry(*e, args, count, &unused);
}

void appendCompiledFunctionForTest(const char *name) {
    compiledEntry e;
    e.name = name;
    compiledFunctions.push_back(e);
}

void appendCompiledProcedureForTest(const char *name) {
    compiledEntry e;
    e.name = name;
    compiledProcedures.push_back(e);
}
