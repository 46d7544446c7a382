#include "compiledEntry.h"

#include <cctype>
#include <initializer_list>
#include <vector>

#include "davaveType.h"
#include "temporaries.h"

std::vector<compiledEntry> compiledFunctions;
std::vector<compiledEntry> compiledProcedures;

namespace {

using slotCallerFunction = void (*)(davaveType *, davaveType *, int);

// The record of that name; null when there is none or count is beyond the
// twenty slots.
const compiledEntry *findEntry(const std::vector<compiledEntry> &table, const txString &name,
                               int count) {
    if (count < 0 || count >= compiledEntryPointCount) return nullptr;
    for (const compiledEntry &e : table)
        if (e.name == name) return &e;
    return nullptr;
}

// The parameter names of a declaration "type name(davaveType &a, davaveType
// &b)" joined by blanks, as the interpreter lists a routine's parameters.
txString parameterList(const txString &declaration) {
    txString out;
    const size_t open = declaration.find('('), close = declaration.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open) return out;
    const txString inside = declaration.substr(open + 1, close - open - 1);
    size_t start = 0;
    while (start <= inside.size()) {
        size_t end = inside.find(',', start);
        if (end == std::string::npos) end = inside.size();
        size_t last = end;
        while (last > start && !(std::isalnum(static_cast<unsigned char>(inside[last - 1])) ||
                                 inside[last - 1] == '_'))
            --last;
        size_t first = last;
        while (first > start && (std::isalnum(static_cast<unsigned char>(inside[first - 1])) ||
                                 inside[first - 1] == '_'))
            --first;
        if (last > first) out += (out.empty() ? "" : " ") + inside.substr(first, last - first);
        start = end + 1;
    }
    return out;
}

// The compiled routines running on the interpreter thread, innermost last.
std::vector<const compiledEntry *> openEntries;

// Thrown where a compiled routine calls one that is still running. It is no
// davaveTypeException, so the statements of the routines in between do not
// take it as their own failure: it ends every open routine, and the
// outermost call reports it once, as the interpreter refuses such a call.
struct recursionRefused {
    txString message;
};

struct openEntry {
    explicit openEntry(const compiledEntry &e) { openEntries.push_back(&e); }
    ~openEntry() { openEntries.pop_back(); }
    openEntry(const openEntry &) = delete;
    openEntry &operator=(const openEntry &) = delete;
};

bool isFunctionEntry(const compiledEntry &e) {
    for (const compiledEntry &f : compiledFunctions)
        if (&f == &e) return true;
    return false;
}

void callEntry(const compiledEntry &e, int count, davaveType *args, davaveType *result) {
    if (count > e.argumentCount) {
        const txString message = e.name + ": Too many arguments - must be at most " +
                                 txString::number(static_cast<long>(e.argumentCount)) + ": " +
                                 parameterList(e.declaration) + "\n";
        throw tooManyArguments(message.c_str());
    }
    if (!e.moduleHandle || !e.entryPoints[e.argumentCount] || !e.slotCaller) {
        const txString message = ">>> " + e.name + ": its compiled library is not loaded.\n";
        throw davaveTypeException(message.c_str());
    }
    // The parameters the call leaves out, as the interpreter sets them.
    for (int k = count; k < e.argumentCount; ++k) args[k] = e.idl ? davaveType() : davaveType(0);
    // The interpreter refuses recursive calls; a compiled routine that calls
    // itself through others would otherwise run until the stack is gone.
    for (const compiledEntry *open : openEntries)
        if (open == &e)
            throw recursionRefused{txString(isFunctionEntry(e) ? "Function " : "Procedure ") +
                                   e.name + ": recursive calls are not supported\n"};
    try {
        const openEntry running(e);
        // The slot caller hands the routine its slots and the count, which
        // the routine has as nparams (N_params).
        reinterpret_cast<slotCallerFunction>(e.slotCaller)(args, result, count);
    } catch (const recursionRefused &refused) {
        if (!openEntries.empty()) throw;
        *result = davaveType();
        throw callRefused(refused.message.c_str());
    } catch (const davaveInterrupted &) {
        // The routines' frames are gone; the interpreter reports the
        // interrupt when the statement ends.
        *result = davaveType();
    }
}

// Slots for a call from compiled code: a copy of each argument, written
// back after the call, as the interpreter writes back its variables.
struct slotCopies {
    explicit slotCopies(std::initializer_list<davaveType *> args) : pointers(args) {
        for (size_t k = 0; k < pointers.size() && k < static_cast<size_t>(compiledEntryPointCount - 1); ++k)
            slots[k] = *pointers[k];
    }
    void writeBack() {
        for (size_t k = 0; k < pointers.size() && k < static_cast<size_t>(compiledEntryPointCount - 1); ++k)
            *pointers[k] = slots[k];
    }
    int count() const { return static_cast<int>(pointers.size()); }
    std::vector<davaveType *> pointers;
    davaveType slots[compiledEntryPointCount - 1];
};

// The call of a function's entry (none: no call); an array result becomes
// an interpreter temporary.
davaveType callFunctionEntry(const compiledEntry *e, int count, davaveType *args) {
    davaveType result;
    if (e) callEntry(*e, count, args, &result);
    if (result.type == typeFits && result.fvalue) registerTempFits(result.fvalue);
    return result;
}

} // namespace

davaveType callCompiledFunction(const txString &name, int count, davaveType *args) {
    return callFunctionEntry(findEntry(compiledFunctions, name, count), count, args);
}

void callCompiledProcedure(const txString &name, int count, davaveType *args) {
    davaveType unused;
    if (const compiledEntry *e = findEntry(compiledProcedures, name, count))
        callEntry(*e, count, args, &unused);
}

namespace {

// A call from compiled code of a routine that is no built-in: the same rules
// as a call from the interpreter; a name that no compiled routine has is
// reported as the interpreter reports it.
[[noreturn]] void unknownRoutine(const char *name, bool function) {
    const txString message = txString(name) + (function ? ": Unknown function\n" : ": Unknown procedure\n");
    throw davaveTypeException(message.c_str());
}

} // namespace

davaveType davaveCallFunction(const char *name, std::initializer_list<davaveType *> args) {
    const compiledEntry *e = findEntry(compiledFunctions, name, static_cast<int>(args.size()));
    if (!e) unknownRoutine(name, true);
    slotCopies slots(args);
    davaveType result = callFunctionEntry(e, slots.count(), slots.slots);
    slots.writeBack();
    return result;
}

void davaveCallProcedure(const char *name, std::initializer_list<davaveType *> args) {
    const compiledEntry *e = findEntry(compiledProcedures, name, static_cast<int>(args.size()));
    if (!e) unknownRoutine(name, false);
    slotCopies slots(args);
    davaveType unused;
    callEntry(*e, slots.count(), slots.slots, &unused);
    slots.writeBack();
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
