/*
 * Fills the function and procedure registries from static tables and translates between call names
 * and integer ids. A lookup tries built-ins first, then compiled entries, then user definitions,
 * and the sign and range of the id record which of the three matched. The reverse functions decode
 * the same ranges, so both directions have to change together. The registries must be filled
 * before lookups, since until then no built-in is found and the counts that offset compiled ids
 * are zero.
 */
#include "builtinRegistry.h"
#include "builtinCallFilter.h"

#include <algorithm>
#include <cstring>

#include "compiledEntry.h"
#include "definitionStore.h"

std::vector<builtinEntry> functionRegistry;
std::vector<builtinEntry> procedureRegistry;
int32_t builtinFunctionCount = 0;
bool (*builtinCallFilter)(bool, const char *) = nullptr;
int32_t builtinProcedureCount = 0;


// argMasks must hold builtinMaxArguments values whatever max is, because the whole array is
// copied.
builtinEntry::builtinEntry(const char *entryName, int32_t min, int32_t max, const int32_t *argMasks,
                           int32_t nOptions, const char *const *optionNames)
    : name(entryName), minimum(min), maximum(max), optionCount(nOptions) {
    std::copy(argMasks, argMasks + builtinMaxArguments, masks);
    // The append order fixes the option bits: setOption turns option i into bit i of the call's
    // mask.
    for (int32_t i = 0; i < nOptions; i++) options.append(optionNames[i]);
}

namespace {

constexpr size_t registryReserve = 300;

template <typename Row>
void fillRegistry(std::vector<builtinEntry> &registry, const Row *table, int32_t &count) {
    // Clearing keeps the capacity, so a refill that fits does not reallocate, but entry pointers
    // handed out earlier no longer refer to live entries.
    registry.clear();
    if (registry.capacity() < registryReserve) registry.reserve(registryReserve);
    // A row with an empty name ends the table; without it the loop would run past the end.
    for (const Row *row = table; row->name[0] != '\0'; row++)
        registry.emplace_back(row->name, row->minimum, row->maximum, row->masks, row->optionCount,
                              row->options);
    count = static_cast<int32_t>(registry.size());
}

// The searchable part of a registry: its first count entries, never more
// than it holds.
int32_t searchBound(const std::vector<builtinEntry> &registry, int32_t count) {
    return std::max(0, std::min(count, static_cast<int32_t>(registry.size())));
}

int findBuiltin(const std::vector<builtinEntry> &registry, int32_t count, const char *name) {
    const int32_t n = searchBound(registry, count);
    for (int32_t i = 0; i < n; i++)
        if (registry[i].name == name) return i;
    return -1;
}

int findCompiled(const std::vector<compiledEntry> &list, const char *name) {
    for (size_t j = 0; j < list.size(); j++)
        if (list[j].name == name) return static_cast<int>(j);
    return -1;
}

// Definitions of the other kind leave empty entries in a name list; an empty
// name therefore never counts as found.
int findDefinition(const txStringList &names, const char *name) {
    if (name[0] == '\0') return -1;
    const txint64 n = names.count();
    for (txint64 k = 0; k < n; k++)
        if (names[k] == name) return static_cast<int>(k);
    return -1;
}

} // namespace

void registerFunctions() {
    fillRegistry(functionRegistry, builtinFunctionTable, builtinFunctionCount);
}

void registerProcedures() {
    fillRegistry(procedureRegistry, builtinProcedureTable, builtinProcedureCount);
}

const char *resolveAlias(const char *name) {
    for (int32_t i = 0; i < builtinAliasCount; i++)
        if (std::strcmp(name, builtinAliasTable[i].alias) == 0) return builtinAliasTable[i].target;
    return name;
}

int findUserFunction(const char *name) {
    return findDefinition(definitionStore.functionNames, name);
}

int findUserProcedure(const char *name) {
    return findDefinition(definitionStore.procedureNames, name);
}

// Function ids keep 0 for "not found". With 200 built-ins, indices 0 to 199 become 1 to 200,
// compiled entry 0 becomes 201 and user definition 0 becomes ~0 = -1.
int lookupFunctionId(const char *name) {
    const char *target = resolveAlias(name);
    int i = findBuiltin(functionRegistry, builtinFunctionCount, target);
    if (i >= 0) return i + 1;
    int j = findCompiled(compiledFunctions, target);
    if (j >= 0) return builtinFunctionCount + 1 + j;
    // User definitions are searched by the name as written, not by the alias target.
    int k = findUserFunction(name);
    return k != -1 ? ~k : 0;
}

// Unlike function ids, built-in procedure ids start at 0, so a separate noProcedureId marks a
// miss. With 200 built-ins they are 0 to 199, compiled entry 0 gets 201, and 200 stays unassigned.
// Aliases are not applied here.
int lookupProcedureId(const char *name) {
    int i = findBuiltin(procedureRegistry, builtinProcedureCount, name);
    if (i >= 0) return i;
    int j = findCompiled(compiledProcedures, name);
    if (j >= 0) return builtinProcedureCount + 1 + j;
    int k = findUserProcedure(name);
    return k != -1 ? ~k : noProcedureId;
}

// Returns 0 if the name is free, -1 for a built-in, -2 for a user function and -3 for a compiled
// procedure. A compiled function of the same name is not reported.
int checkCompiledFunctionName(const txString &name) {
    if (findBuiltin(functionRegistry, builtinFunctionCount, resolveAlias(name.c_str())) >= 0)
        return -1;
    if (findUserFunction(name.c_str()) != -1) return -2;
    for (const compiledEntry &e : compiledProcedures)
        if (e.name == name) return -3;
    return 0;
}

// The alias is resolved first, so an alias of a built-in or compiled function is refused too;
// lookupFunctionId would find that target before the user's definition.
int checkUserFunctionName(const txString &name) {
    const char *target = resolveAlias(name.c_str());
    if (findBuiltin(functionRegistry, builtinFunctionCount, target) >= 0) return -1;
    if (findCompiled(compiledFunctions, target) >= 0) return -2;
    return 0;
}

int checkCompiledProcedureName(const txString &name) {
    if (findBuiltin(procedureRegistry, builtinProcedureCount, name.c_str()) >= 0) return -1;
    if (findUserProcedure(name.c_str()) != -1) return -2;
    for (const compiledEntry &e : compiledFunctions)
        if (e.name == name) return -3;
    return 0;
}

int checkUserProcedureName(const txString &name) {
    if (findBuiltin(procedureRegistry, builtinProcedureCount, name.c_str()) >= 0) return -1;
    for (const compiledEntry &e : compiledProcedures)
        if (e.name == name) return -2;
    return 0;
}

// The pointer refers into the registry vector and is valid only until the next registerFunctions
// call. Ids of compiled or user functions, and 0, give null.
const builtinEntry *builtinFunctionEntry(int id) {
    if (id < 1 || id > searchBound(functionRegistry, builtinFunctionCount)) return nullptr;
    return &functionRegistry[id - 1];
}

const builtinEntry *builtinProcedureEntry(int id) {
    if (id < 0 || id >= searchBound(procedureRegistry, builtinProcedureCount)) return nullptr;
    return &procedureRegistry[id];
}

namespace {

txString definitionName(const txStringList &names, int id) {
    // Complementing undoes the lookup's encoding: -1 gives index 0, -3 gives index 2.
    const txint64 k = ~static_cast<txint64>(id);
    return k < names.count() ? txString(names[k]) : txString();
}

txString compiledName(const std::vector<compiledEntry> &list, txint64 j) {
    return j >= 0 && j < static_cast<txint64>(list.size()) ? list[j].name : txString();
}

} // namespace

txString functionNameOfId(int id) {
    if (const builtinEntry *e = builtinFunctionEntry(id)) return e->name;
    if (id < 0) return definitionName(definitionStore.functionNames, id);
    if (id > builtinFunctionCount)
        return compiledName(compiledFunctions, static_cast<txint64>(id) - builtinFunctionCount - 1);
    return txString();
}

txString procedureNameOfId(int id) {
    if (const builtinEntry *e = builtinProcedureEntry(id)) return e->name;
    // noProcedureId is kept out of this branch so that a failed lookup is not decoded as a
    // definition index.
    if (id < 0 && id != noProcedureId) return definitionName(definitionStore.procedureNames, id);
    if (id > builtinProcedureCount)
        return compiledName(compiledProcedures,
                            static_cast<txint64>(id) - builtinProcedureCount - 1);
    return txString();
}
