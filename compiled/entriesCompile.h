#pragma once
// Compiling and loading user code: the compile procedure and the unloading
// of everything it loaded.
#include "davaveType.h"
#include "txString.h"

// compile "file" [, /idl | /c | /reset]: the option arrives as "idl", "c",
// "reset" or the empty text. Translates the file (a Davave script, or
// hand-written C++ with "c") into one generated C++ file per routine,
// builds each into a shared library in the temporary directory linked
// against the product library and the libraries compiled before it, loads
// it and registers the routine as a compiled function or procedure.
void davaveProcedure_compile(davaveType arg0, txString option1 = "");
// The same; option2 "verbose" shows the cleaned text an IDL translation
// reads and the compiler's command line of each routine, which are not
// shown otherwise.
void davaveProcedure_compile(davaveType arg0, txString option1, txString option2);

// Unloads every compiled library and empties both compiled-entry tables.
void resetCompiledCode();
