// The PGPLOT functions of the language, through the device router.
#include "funcPgplot.h"

#include <cpgplot.h>

#include <cmath>

#include "davaveType.h"
#include "evaluator.h"
#include "pgplotBounds.h"
#include "pgplotRouter.h"
#include "temporaries.h"
#include "txOutput.h"
#include "txString.h"
#include "variables.h"

namespace {

double numberOf(const conValue &v) {
    if (v.type == typeCon) return v.lvalue;
    if (v.type & typeDbl) return v.dvalue;
    return 0.0;
}

// x and y become reals and are announced; the key becomes a new
// one-character string in the output variable.
void storeCursorResults(builtinFunctionCall &call, int xPosition, float x, float y, char key) {
    for (int k = 0; k < 2; ++k) {
        const int32_t index = call.variableIndex(xPosition + k);
        if (index < 0 || index >= variableSlotCount()) continue;
        storeVariable(index, makeRealValue(k == 0 ? x : y));
        notifyVariableChanged(index);
    }
    // No key (a device without a cursor) leaves an empty text.
    storeOutputArgument(call, xPosition + 2,
                        makeStringValue(newTempStringCopy(txString(key ? std::string(1, key) : std::string()))));
}

} // namespace

bool functionPgband(builtinFunctionCall &call) {
    float x = static_cast<float>(numberOf(call.value(4)));
    float y = static_cast<float>(numberOf(call.value(5)));
    char key = 0;
    const int status = pgRouterBand(call.args[0].lvalue, call.args[1].lvalue,
                                    static_cast<float>(numberOf(call.args[2])),
                                    static_cast<float>(numberOf(call.args[3])), &x, &y, &key);
    storeCursorResults(call, 4, x, y, key);
    setIntegerResult(call, status);
    pgRouterAfterCall();
    return true;
}

bool functionPgcurs(builtinFunctionCall &call) {
    float x = static_cast<float>(numberOf(call.value(0)));
    float y = static_cast<float>(numberOf(call.value(1)));
    char key = 0;
    const int status = pgRouterCursor(&x, &y, &key);
    storeCursorResults(call, 0, x, y, key);
    setIntegerResult(call, status);
    pgRouterAfterCall();
    return true;
}

bool functionPgbeg(builtinFunctionCall &call) {
    const txString *device = call.args[1].svalue;
    setIntegerResult(call, pgRouterBegin(call.args[0].lvalue, device ? device->c_str() : "",
                                         call.args[2].lvalue, call.args[3].lvalue));
    pgRouterAfterCall();
    return true;
}

bool functionPgopen(builtinFunctionCall &call) {
    const txString *device = call.args[0].svalue;
    setIntegerResult(call, pgRouterOpen(device ? device->c_str() : ""));
    pgRouterAfterCall();
    return true;
}

bool functionPgrnd(builtinFunctionCall &call) {
    int nsub = 0;
    // giza takes the logarithm and then the integer part: a value that is
    // not finite as a single-precision real has no round number.
    const std::string refusal = pgNumberRefusal(1, true, numberOf(call.args[0]));
    if (!refusal.empty()) {
        tx_output("%s: %s\n", call.name, refusal.c_str());
        return false;
    }
    const float x = static_cast<float>(numberOf(call.args[0]));
    const float r = cpgrnd(x, &nsub);
    storeOutputArgument(call, 1, makeIntegerValue(nsub));
    setRealResult(call, r);
    return true;
}
