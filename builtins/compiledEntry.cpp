#include "compiledEntry.h"

#include "davaveType.h"
#include "temporaries.h"

std::vector<compiledEntry> compiledFunctions;
std::vector<compiledEntry> compiledProcedures;

namespace {

using slotCallerFunction = void (*)(davaveType *, davaveType *);

// The record of that name compiled for count arguments; null when there is
// none or count is beyond the twenty slots.
const compiledEntry *findEntry(const std::vector<compiledEntry> &table, const txString &name,
                               int count) {
    if (count < 0 || count >= compiledEntryPointCount) return nullptr;
    for (const compiledEntry &e : table)
        if (e.name == name) return e.argumentCount == count ? &e : nullptr;
    return nullptr;
}

void callEntry(const compiledEntry &e, davaveType *args, davaveType *result) {
    if (!e.moduleHandle || !e.entryPoints[e.argumentCount] || !e.slotCaller) {
        const txString message = ">>> " + e.name + ": its compiled library is not loaded.\n";
        throw davaveTypeException(message.c_str());
    }
    try {
        reinterpret_cast<slotCallerFunction>(e.slotCaller)(args, result);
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
        callEntry(*e, args, &result);
    if (result.type == typeFits && result.fvalue) registerTempFits(result.fvalue);
    return result;
}

void callCompiledProcedure(const txString &name, int count, davaveType *args) {
    davaveType unused;
    if (const compiledEntry *e = findEntry(compiledProcedures, name, count))
        callEntry(*e, args, &unused);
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
