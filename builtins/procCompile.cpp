// The compile procedure: hands the file name and the first of its options
// /idl, /c, /reset to the compiled-code library, and /verbose, which has
// the translated text and the compiler's command line shown.
#include "davaveType.h"
#include "entryPoints.h"
#include "procedureDispatcher.h"

bool procedureCompile(procedureArguments &args) {
    // The row's options are idl, c and reset, in that order.
    const txString option = args.option(0)   ? "idl"
                            : args.option(1) ? "c"
                            : args.option(2) ? "reset"
                                             : "";
    davaveProcedure_compile(davaveType(args.value(1)), option, args.option(3) ? "verbose" : "");
    return true;
}
