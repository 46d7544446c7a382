// Hands both built-in dispatchers, the lookups the interpreter needs and the
// help listing to the interpreter as soon as this library is loaded, before
// any statement can run.
#include "builtinOptions.h"
#include "builtinRegistry.h"
#include "builtinServices.h"
#include "evaluator.h"
#include "functionDispatcher.h"
#include "procedureDispatcher.h"
#include "scalarFunctions.h"

namespace {

struct dispatcherInstaller {
    dispatcherInstaller() {
        installBuiltinDispatchers(&callBuiltinFunction, &callBuiltinProcedure);
        installBuiltinServices({[] {
                                    registerFunctions();
                                    installScalarFunctions();
                                },
                                &registerProcedures,
                                [] { return builtinFunctionCount; },
                                [] { return builtinProcedureCount; },
                                [] { return pgplotProcedureCount; }, &lookupFunctionId,
                                &lookupProcedureId, &findUserFunction, &findUserProcedure,
                                &functionNameOfId, &procedureNameOfId, &setFunctionOption,
                                &setProcedureOption, &checkUserFunctionName,
                                &checkUserProcedureName, &isOutputArgumentPosition,
                                &isProcedureOutputPosition});
        installHelpHandler(&showHelp);
    }
};

const dispatcherInstaller installer;

} // namespace
