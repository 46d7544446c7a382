#pragma once
// The stored user-defined functions and procedures, as the scanner keeps them.
// Every definition takes the same position in the lists of both kinds (the
// other kind gets an empty entry there), so position + 1 is a scope number
// unique among all definitions.
#include "txStringList.h"

struct userDefinitionStore {
    txStringList functionNames;
    txStringList procedureNames;
    // Parameter names separated by single blanks once a definition is complete.
    txStringList functionParameters;
    txStringList procedureParameters;
    // The text from the opening "{" to its matching "}", newlines dropped.
    txStringList functionBodies;
    txStringList procedureBodies;
};

extern userDefinitionStore definitionStore;
