// The compiled-code library's entry point for table columns: the argument
// check of the built-in, then the interpreter's table reader.
#include "argumentCheckers.h"
#include "entriesFileLists.h"
#include "readfitsbintable.h"

davaveType davaveFunction_readfitsbintable(davaveType fname, davaveType ext, davaveType col) {
    checkFunctionArguments(txString("readfitsbintable"), fname, ext, col);
    return readFitsTableValue(fname, ext, col);
}
