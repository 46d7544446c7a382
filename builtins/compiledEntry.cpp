#include "compiledEntry.h"

std::vector<compiledEntry> compiledFunctions;
std::vector<compiledEntry> compiledProcedures;

void appendCompiledFunctionForTest(const char *name) {
    compiledEntry e;
    e.name = name;
    compiledFunctions.push_back(e);
}

void appendCompiledProcedureForTest(const char *name) {
    compiledEntry e;
    e.name = name;
    compiledProcedures.push_back(e);
}
