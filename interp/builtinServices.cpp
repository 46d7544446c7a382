/*
 * Holds the one table of function pointers through which the interpreter reaches the built-in
 * library. The table starts filled with stubs, so a call made before installation gets a neutral
 * answer instead of jumping through a null pointer.
 */
#include "builtinServices.h"

namespace {

void registerNothing() {}
int32_t countNone() { return 0; }
int noId(const char *) { return -1; }
int noFunction(const char *) { return 0; }
int noProcedure(const char *) { return noProcedureId; }
txString noName(int) { return txString(); }
parseNode *optionIgnored(parseNode *call, char *) { return call; }
int noClash(const txString &) { return 0; }
bool noOutput(int, int) { return false; }

// Entries match the fields by position, and neighbours share signatures, so a swapped pair would
// still compile.
builtinServices installed = {&registerNothing, &registerNothing, &countNone, &countNone,
                             &countNone,       &noFunction,      &noProcedure, &noId,
                             &noId,            &noName,          &noName,    &optionIgnored,
                             &optionIgnored,   &noClash,         &noClash,   &noOutput,
                             &noOutput};

} // namespace

void installBuiltinServices(const builtinServices &services) { installed = services; }

const builtinServices &builtins() { return installed; }
