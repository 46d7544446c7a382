// Bodies of the built-in functions that ask the system or the interpreter:
// files and directories, the environment, variables and the index base.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#include "Fits.h"
#include "directoryListing.h"
#include "davaveType.h"
#include "functionDispatcher.h"
#include "procedureDispatcher.h"
#include "safeFile.h"
#include "temporaries.h"
#include "txOutput.h"
#include "txString.h"
#include "txStringList.h"
#include "variables.h"

// The file search and the sort of the compiled-code library; weak, so that
// findfile reports itself missing until that library is linked.
davaveType davaveFunction_findfile(davaveType pattern) __attribute__((weak));
davaveType davaveFunction_sort(davaveType x, txString option) __attribute__((weak));

FILE *openRegularFile(const char *name) {
    // Anything but a regular file (directory, device, pipe) is refused,
    // without an open that could wait for a writer.
    return openStreamForReading(name);
}

long long fileSizeOf(const char *name) {
    FILE *f = openRegularFile(name);
    if (!f) return -1;
    long long size = -1;
    if (fseeko(f, 0, SEEK_END) == 0) size = static_cast<long long>(ftello(f));
    std::fclose(f);
    return size;
}

bool functionFileexists(builtinFunctionCall &call) {
    const txString *name = call.args[0].svalue;
    if (!name) return invalidFunctionArgument(call);
    FILE *f = openRegularFile(name->c_str());
    const bool exists = f != nullptr;
    if (f) std::fclose(f);
    setIntegerResult(call, exists ? 1 : 0);
    return true;
}

bool functionFilesize(builtinFunctionCall &call) {
    const txString *name = call.args[0].svalue;
    if (!name) return invalidFunctionArgument(call);
    const long long size = fileSizeOf(name->c_str());
    // Files of 2 GB and more do not fit the integer: a real then.
    if (size <= INT32_MAX)
        setIntegerResult(call, static_cast<int32_t>(size));
    else
        setRealResult(call, static_cast<double>(size));
    return true;
}

bool functionDir(builtinFunctionCall &call) {
    txString pattern("*");
    if (call.argumentCount > 0 && call.args[0].svalue && !call.args[0].svalue->empty())
        pattern = *call.args[0].svalue;
    txStringList *list = newTempStringList();
    *list = directoryListing(pattern, call.optionMask == 1);
    setStringListResult(call, list);
    return true;
}

bool functionFindfile(builtinFunctionCall &call) {
    if (!davaveFunction_findfile || !davaveFunction_sort) {
        tx_output("Function %s not implemented.\n", call.name);
        return false;
    }
    const davaveType found = davaveFunction_findfile(call.values[0]);
    if (found.type == typeUnknown) return false;
    if (found.type != typeStrarr || !found.arrvalue) {
        setValueResult(call, found);
        return true;
    }
    // Ordered by the index vector of the sort (1-based; below 2 the first).
    const davaveType order = davaveFunction_sort(found, txString(""));
    const txStringList &names = *found.arrvalue;
    txStringList *sorted = newTempStringList();
    if (order.type == typeFits && order.fvalue && !names.empty()) {
        const Fits &indices = *order.fvalue;
        for (txint64 i = 0; i < indices.elementCount; ++i) {
            const long long k = static_cast<long long>(indices.valueAt(i));
            const long long at = k < 2 ? 0 : std::min<long long>(k - 1, names.count() - 1);
            sorted->append(names[static_cast<size_t>(at)]);
        }
    } else {
        *sorted = names;
    }
    setStringListResult(call, sorted);
    return true;
}

bool functionPwd(builtinFunctionCall &call) {
    setStringResult(call, newTempStringCopy(currentDirectory()));
    return true;
}

bool functionGetenv(builtinFunctionCall &call) {
    const txString *name = call.args[0].svalue;
    if (!name) return invalidFunctionArgument(call);
    const char *value = std::getenv(name->c_str());
    setStringResult(call, newTempStringFromChars(value ? value : ""));
    return true;
}

bool functionIsvariable(builtinFunctionCall &call) {
    const txString *name = call.args[0].svalue;
    if (!name) return invalidFunctionArgument(call);
    setIntegerResult(call, lookupVariable(*name) >= 0 ? 1 : 0);
    return true;
}

bool functionIndexbase(builtinFunctionCall &call) {
    setIntegerResult(call, indexBase);
    return true;
}
