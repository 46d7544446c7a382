// Hands both built-in dispatchers and the help listing to the evaluator as soon as this library
// is loaded, before any statement can run.
#include "evaluator.h"
#include "functionDispatcher.h"
#include "procedureDispatcher.h"

namespace {

struct dispatcherInstaller {
    dispatcherInstaller() {
        installBuiltinDispatchers(&callBuiltinFunction, &callBuiltinProcedure);
        installHelpHandler(&showHelp);
    }
};

const dispatcherInstaller installer;

} // namespace
