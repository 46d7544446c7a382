#include "builtinOptions.h"

#include <cstdlib>

#include "builtinRegistry.h"
#include "davaveNodes.h"
#include "txOutput.h"

namespace {

// kind is "Function" / "function" or "Procedure" / "procedure". Calls of
// compiled or user-defined code have no registry entry to check the name
// against, so their options are dropped with the "does not support" warning.
void setOption(parseNode *call, const char *option, const builtinEntry *entry, const txString &name,
               const char *Kind, const char *kind) {
    if (entry == nullptr || entry->optionCount == 0) {
        tx_output("WARNING - %s %s does not support options [/%s].\n", Kind, name.c_str(), option);
        return;
    }
    bool matched = false;
    int32_t bit = 1;
    const txint64 n = entry->options.count();
    for (txint64 i = 0; i < n; i++, bit <<= 1) {
        if (entry->options[i] == option) {
            call->call.optionMask |= bit;
            matched = true;
        }
    }
    if (!matched)
        tx_output("WARNING - Ignoring invalid option /%s for %s %s.\n", option, kind, name.c_str());
}

} // namespace

parseNode *setFunctionOption(parseNode *call, char *option) {
    if (call != nullptr && option != nullptr) {
        const int id = call->call.id;
        const builtinEntry *entry = builtinFunctionEntry(id);
        setOption(call, option, entry, entry ? entry->name : functionNameOfId(id), "Function",
                  "function");
    }
    std::free(option);
    return call;
}

parseNode *setProcedureOption(parseNode *call, char *option) {
    if (call != nullptr && option != nullptr) {
        const int id = call->call.id;
        const builtinEntry *entry = builtinProcedureEntry(id);
        setOption(call, option, entry, entry ? entry->name : procedureNameOfId(id), "Procedure",
                  "procedure");
    }
    std::free(option);
    return call;
}
