#pragma once
// Registries filled once per test program; compiled entries and stored user
// definitions start empty in every test.
#include <gtest/gtest.h>

#include "builtinRegistry.h"
#include "compiledEntry.h"
#include "definitionStore.h"

class RegistryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void SetUp() override { clearExtras(); }
    void TearDown() override { clearExtras(); }

    static void clearExtras() {
        compiledFunctions.clear();
        compiledProcedures.clear();
        definitionStore = userDefinitionStore();
    }

    // Stores a user definition the way the scanner does: the other kind gets
    // an empty entry at the same position.
    static void storeUserFunction(const char *name) {
        definitionStore.functionNames.append(name);
        definitionStore.procedureNames.append("");
    }
    static void storeUserProcedure(const char *name) {
        definitionStore.procedureNames.append(name);
        definitionStore.functionNames.append("");
    }
};
