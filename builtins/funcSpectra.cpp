// Bodies of the built-in functions on spectra and cubes of spectra:
// evalvelmap.
#include "Fits.h"
#include "evalvelmap.h"
#include "functionDispatcher.h"
#include "temporaries.h"

bool functionEvalvelmap(builtinFunctionCall &call) {
    const Fits *parameters = call.value(0).fvalue;
    const Fits *cube = call.value(1).fvalue;
    if (!parameters || !cube) return invalidFunctionArgument(call);
    Fits *result = newTempFits();
    if (!evalvelmap(*result, *parameters, *cube)) return false;
    setArrayResult(call, result);
    return true;
}
