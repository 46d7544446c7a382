// The trigonometric and hyperbolic built-ins handed to the interpreter's
// scalar shortcut: on one integer or real argument without options their
// bodies give exactly the real function of the argument (see funcMath.cpp),
// so the interpreter may work such calls out without the dispatcher. A row
// is handed over only when the registry entry and the body table still say
// so (one argument, numbers accepted and not taken by reference, the body
// of the same name).
#include "scalarFunctions.h"

#include <cmath>
#include <cstring>

#include "builtinRegistry.h"
#include "evaluator.h"
#include "functionDispatcher.h"

namespace {

struct scalarFunctionName {
    const char *name;
    scalarRealFunction function;
};

double realSin(double x) { return std::sin(x); }
double realCos(double x) { return std::cos(x); }
double realTan(double x) { return std::tan(x); }
double realSinh(double x) { return std::sinh(x); }
double realCosh(double x) { return std::cosh(x); }
double realTanh(double x) { return std::tanh(x); }

const scalarFunctionName scalarFunctionNames[] = {
    {"sin", &realSin},   {"cos", &realCos},   {"tan", &realTan},
    {"sinh", &realSinh}, {"cosh", &realCosh}, {"tanh", &realTanh},
};

} // namespace

void installScalarFunctions() {
    for (const scalarFunctionName &row : scalarFunctionNames) {
        const int id = lookupFunctionId(row.name);
        const builtinEntry *entry = builtinFunctionEntry(id);
        const char *bodyName = functionBodyRowName(id);
        if (!entry || !bodyName || std::strcmp(bodyName, row.name) != 0) continue;
        const int32_t numbers = typeCon | typeDbl;
        if (entry->minimum > 1 || entry->maximum < 1 || (entry->masks[0] & numbers) != numbers ||
            (entry->masks[0] & typeId))
            continue;
        installScalarFunction(&callBuiltinFunction, id, row.function);
    }
}
