// The argument checkers of the entry points and the registry look-ups
// behind them.
#include "argumentCheckers.h"

#include "integerArguments.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>

#include "builtinRegistry.h"
#include "entryResults.h"
#include "pgplotRouter.h"
#include "txNumeric.h"
#include "temporaries.h"

// Checks the arguments of compiled entry points against the built-in registries and throws
// davaveTypeException when one does not fit. A checker overload gathers pointers to its arguments,
// the name is turned into a registry row through an index kept per thread, and the type masks of
// that row are then tested in argument order. A function look-up also leaves its row in this
// variable, -1 after a failed one, while a procedure look-up leaves nothing behind. The helpers at
// the end make array results and turn refusals about numbers, result sizes and the plot device
// into errors that carry the built-in's name.
int32_t functionIndexSlot = -1;

namespace {

// Indexed by the argument's position from 0, so the entry count must cover the longest checker
// overload: fourteen texts for the fourteen arguments of the largest procedure form.
const char *const ordinalMessages[] = {
    "First argument is of wrong type\n",      "Second argument is of wrong type\n",
    "Third argument is of wrong type\n",      "Forth argument is of wrong type\n",
    "Fifth argument is of wrong type\n",      "Sixth argument is of wrong type\n",
    "Seventh argument is of wrong type\n",    "Eighth argument is of wrong type\n",
    "Ninth argument is of wrong type\n",      "Tenth argument is of wrong type\n",
    "Eleventh argument is of wrong type\n",   "Twelfth argument is of wrong type\n",
    "Thirteenth argument is of wrong type\n", "Fourteenth argument is of wrong type\n",
};

// The last row of the registry whose name has exactly the bytes of name;
// -1 when none does.
int scanForLastRow(const std::vector<builtinEntry> &registry, const txString &name) {
    // The loop runs to the end without stopping at a match, so of several rows with one name the
    // highest wins: a name at rows 3 and 7 gives 7. The map in lastRowNamed follows the same rule,
    // and the two must stay in step.
    int row = -1;
    for (size_t i = 0; i < registry.size(); ++i) {
        const txString &candidate = registry[i].name;
        if (candidate.size() == name.size() &&
            std::memcmp(candidate.data(), name.data(), name.size()) == 0)
            row = static_cast<int>(i);
    }
    return row;
}

// The last row of each name of a registry, for the argument checks that
// every call of an entry point makes (a scan of the whole registry each
// time cost more than many a call's work). Built again when the registry
// was refilled (another block or size); each thread keeps its own.
struct RowsByName {
    // The address and size of the registry block the map was built from. The address serves only
    // for comparison and is never read through, so it may outlive the block it came from.
    const builtinEntry *rows = nullptr;
    size_t size = 0;
    // Keys are copies of the names, so a registry that is refilled or moved does not invalidate
    // them.
    std::unordered_map<std::string, int> last;
    // The row found last (a loop calls the same built-in pass after pass).
    int recent = -1;
};

// Tries the row found last, then the map, then a full scan. The first two results count only if
// the registry row still bears the name now, because names changed in place leave address and size
// as they were and cause no rebuild.
int lastRowNamed(const std::vector<builtinEntry> &registry, RowsByName &index,
                 const txString &name) {
    if (index.rows != registry.data() || index.size != registry.size()) {
        index.last.clear();
        // Rows are entered in ascending order and a later one overwrites an earlier one of the
        // same name, which leaves the last row in the map.
        for (size_t i = 0; i < registry.size(); ++i)
            index.last[registry[i].name] = static_cast<int>(i);
        // Recorded only after the map is complete: if filling it throws, the old address and size
        // remain and the next call builds it again.
        index.rows = registry.data();
        index.size = registry.size();
        // A row remembered from the former registry could lie beyond the end of a shorter new one,
        // and the test below uses it as a subscript at once.
        index.recent = -1;
    }
    if (index.recent >= 0 && registry[static_cast<size_t>(index.recent)].name == name)
        return index.recent;
    // A name found by the scan further down is not added to the map, so an unknown name costs a
    // full scan at every call.
    const auto found = index.last.find(name);
    if (found != index.last.end() && registry[static_cast<size_t>(found->second)].name == name)
        return index.recent = found->second;
    // Not known by that name when the index was made: the registry decides.
    return scanForLastRow(registry, name);
}

// This index is separate from the one for procedures, since a row number means something only
// within its own registry. Gives -1 for an unknown name; functionIndex turns that into an
// exception.
int lastFunctionRow(const txString &name) {
    thread_local RowsByName index;
    return lastRowNamed(functionRegistry, index, name);
}

int lastProcedureRow(const txString &name) {
    thread_local RowsByName index;
    return lastRowNamed(procedureRegistry, index, name);
}

// Arguments 1 .. n against the masks of the entry, in order; the first
// whose type code has no bit in common with its mask is thrown (a value a
// script routine never set fails without a line, davaveRefuseUnset).
void checkAgainst(const builtinEntry &entry, std::initializer_list<const davaveType *> args) {
    // Counts from 0 and picks both the mask and the message: the third argument is tested with
    // masks[2] and reported with ordinalMessages[2]. The number of arguments is not compared with
    // the entry's minimum or maximum here.
    int k = 0;
    for (const davaveType *a : args) {
        // Comes before the type test of the same argument, but a wrong type in an earlier argument
        // is still reported ahead of an unset later one.
        davaveRefuseUnset(*a);
        if ((static_cast<int32_t>(a->type) & entry.masks[k]) == 0)
            throw davaveTypeException(ordinalMessages[k]);
        ++k;
    }
}

// The subscript cannot be negative, because procedureIndex throws for an unknown name instead of
// returning -1.
void checkProcedure(const txString &name, std::initializer_list<const davaveType *> args) {
    checkAgainst(procedureRegistry[static_cast<size_t>(procedureIndex(name))], args);
}

// Goes through functionIndex, so each function check also updates functionIndexSlot, even when an
// argument is refused afterwards.
void checkFunction(const txString &name, std::initializer_list<const davaveType *> args) {
    checkAgainst(functionRegistry[static_cast<size_t>(functionIndex(name))], args);
}

} // namespace

int procedureIndex(const txString &name) {
    const int row = lastProcedureRow(name);
    if (row < 0) throw davaveTypeException("Unknown procedure\n");
    return row;
}

int functionIndex(txString name) {
    // Cleared first, so that the exception for an empty registry leaves -1 and not the row of an
    // earlier call.
    functionIndexSlot = -1;
    if (functionRegistry.empty()) throw davaveTypeException("Unknown function\n");
    functionIndexSlot = lastFunctionRow(name);
    if (functionIndexSlot < 0) throw davaveTypeException("Unknown function\n");
    return functionIndexSlot;
}

// ---- Procedures ----------------------------------------------------------------

void checkProcedureArguments(const txString &name, davaveType &a1) { checkProcedure(name, {&a1}); }
// The order in the braces decides which mask and which ordinal message belong to an argument, so
// it must follow the parameter order. The list holds addresses, and no argument is copied.
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2) {
    checkProcedure(name, {&a1, &a2});
}
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3) {
    checkProcedure(name, {&a1, &a2, &a3});
}
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4) {
    checkProcedure(name, {&a1, &a2, &a3, &a4});
}
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5) {
    checkProcedure(name, {&a1, &a2, &a3, &a4, &a5});
}
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6) {
    checkProcedure(name, {&a1, &a2, &a3, &a4, &a5, &a6});
}
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7) {
    checkProcedure(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7});
}
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8) {
    checkProcedure(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8});
}
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8, davaveType &a9) {
    checkProcedure(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9});
}
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8, davaveType &a9, davaveType &a10) {
    checkProcedure(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10});
}
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8, davaveType &a9, davaveType &a10, davaveType &a11) {
    checkProcedure(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11});
}
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8, davaveType &a9, davaveType &a10, davaveType &a11,
                             davaveType &a12) {
    checkProcedure(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12});
}
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8, davaveType &a9, davaveType &a10, davaveType &a11,
                             davaveType &a12, davaveType &a13) {
    checkProcedure(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13});
}
void checkProcedureArguments(const txString &name, davaveType &a1, davaveType &a2, davaveType &a3,
                             davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                             davaveType &a8, davaveType &a9, davaveType &a10, davaveType &a11,
                             davaveType &a12, davaveType &a13, davaveType &a14) {
    // A longer form would also need a fifteenth text in ordinalMessages, since checkAgainst uses
    // the position as a subscript without a bound.
    checkProcedure(name,
                   {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13, &a14});
}

// ---- Functions -------------------------------------------------------------------

void checkFunctionArguments(txString name, davaveType &a1) { checkFunction(name, {&a1}); }
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2) {
    checkFunction(name, {&a1, &a2});
}
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3) {
    checkFunction(name, {&a1, &a2, &a3});
}
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4) {
    checkFunction(name, {&a1, &a2, &a3, &a4});
}
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5) {
    checkFunction(name, {&a1, &a2, &a3, &a4, &a5});
}
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6) {
    checkFunction(name, {&a1, &a2, &a3, &a4, &a5, &a6});
}
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7) {
    checkFunction(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7});
}
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                            davaveType &a8) {
    checkFunction(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8});
}
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                            davaveType &a8, davaveType &a9) {
    checkFunction(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9});
}
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                            davaveType &a8, davaveType &a9, davaveType &a10) {
    checkFunction(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10});
}
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                            davaveType &a8, davaveType &a9, davaveType &a10, davaveType &a11) {
    checkFunction(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11});
}
void checkFunctionArguments(txString name, davaveType &a1, davaveType &a2, davaveType &a3,
                            davaveType &a4, davaveType &a5, davaveType &a6, davaveType &a7,
                            davaveType &a8, davaveType &a9, davaveType &a10, davaveType &a11,
                            davaveType &a12) {
    checkFunction(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12});
}

// The type code and the pointer are set together, since the code tells a reader which member of
// the value holds the result. The array comes from newTempFits and is not released here.
davaveType newArrayResult() {
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    return result;
}

int32_t integerOfRealArgument(const char *name, int position, double value) {
    int32_t n = 0;
    // A null return means that the value was converted; otherwise it is the reason, which is put
    // after the position as given: position 2 yields the name followed by ": Argument 2 " and the
    // reason.
    if (const char *why = int32FromReal(value, &n)) {
        const std::string text =
            std::string(name) + ": Argument " + std::to_string(position) + " " + why;
        throw davaveTypeException(text.c_str());
    }
    return n;
}

// An empty refusal means there is no objection and the call returns without effect, so a check
// that returns its complaint as a string can be passed in directly.
void refuseIf(const char *name, const std::string &refusal) {
    if (!refusal.empty()) throw davaveTypeException((std::string(name) + ": " + refusal).c_str());
}

void requireResultSize(const char *name, txint64 n1, txint64 n2, txint64 n3, int bytes) {
    entry::succeeded(resultSizeAllowed(name, n1, n2, n3, bytes), name);
}

void requireModelImageSize(const char *name, txint64 n1, txint64 n2) {
    // Tested before the size check, so a zero or negative side is reported as a failed operation
    // and not as a matter of size.
    if (n1 < 1 || n2 < 1) entry::operationFailed(name);
    // One plane at 4 bytes an element: a 512 x 512 image is asked for as 512 x 512 x 1, or 1048576
    // bytes.
    requireResultSize(name, n1, n2, 1, 4);
}

void requirePgplotDevice(const char *name) {
    // Called before the test for an open device, so the router receives the routine's name even
    // when the call is then refused.
    pgRouterRoutine(name);
    if (pgRouterIsOpen()) return;
    const std::string text = std::string(name) + ": " + pgNoDeviceText;
    throw davaveTypeException(text.c_str());
}
