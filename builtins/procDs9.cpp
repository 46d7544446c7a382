// The ds9 link's built-ins: sao, imexa, saomarkpoint, saoclear and
// saomarklabel, the functions saomark and markpos. The work, and every
// message about a missing ds9, is the entry points'; their exceptions are
// printed by the dispatchers' handlers.
#include "ds9Builtins.h"

#include "davaveType.h"
#include "entryPoints.h"
#include "evaluator.h"
#include "functionDispatcher.h"
#include "procedureDispatcher.h"

namespace {

// Numbers reach procedure bodies as reals: a whole one becomes an integer
// again for the entry points.
davaveType integerArgument(const procedureArguments &args, int k) {
    davaveType v(args.value(k));
    makeIntegerIfExact(v);
    return v;
}

} // namespace

bool procedureSao(procedureArguments &args) {
    // /log and /zscale are options 0 and 1; zscale counts only without log.
    const txString scale = args.option(0) ? "log" : "";
    const txString limits = args.option(1) && !args.option(0) ? "zscale" : "";
    if (args.count >= 3)
        davaveProcedure_sao(davaveType(args.value(1)), davaveType(args.value(2)),
                            davaveType(args.value(3)), scale, limits);
    else
        davaveProcedure_sao(davaveType(args.value(1)), scale, limits);
    return true;
}

bool procedureImexa(procedureArguments &args) {
    davaveProcedure_imexa(davaveType(args.value(1)));
    return true;
}

bool procedureSaomarkpoint(procedureArguments &args) {
    davaveProcedure_saomarkpoint(integerArgument(args, 1), integerArgument(args, 2),
                                 integerArgument(args, 3), integerArgument(args, 4));
    if (args.count > 4) yyerror("Colour is not supported anymore!");
    return true;
}

bool procedureSaoclear(procedureArguments &) {
    davaveProcedure_saoclear();
    return true;
}

bool procedureSaomarklabel(procedureArguments &args) {
    davaveProcedure_saomarklabel(integerArgument(args, 1), integerArgument(args, 2),
                                 davaveType(args.value(3)));
    if (args.count > 3) yyerror("Size, type and colour are not supported anymore!");
    return true;
}

bool functionSaomark(builtinFunctionCall &call) {
    const davaveType marks = davaveFunction_saomark();
    if (marks.type == typeUnknown) return false;
    setValueResult(call, marks);
    return true;
}

bool functionMarkpos(builtinFunctionCall &call) {
    // /nocenter is the row's only option.
    const txString option = call.optionMask & 1 ? "nocenter" : "";
    davaveType positions;
    if (call.argumentCount > 1) {
        davaveType radius = call.values[1];
        makeIntegerIfExact(radius);
        positions = davaveFunction_markpos(call.values[0], radius, option);
    } else {
        positions = davaveFunction_markpos(call.values[0], option);
    }
    if (positions.type == typeUnknown) return false;
    setValueResult(call, positions);
    return true;
}
