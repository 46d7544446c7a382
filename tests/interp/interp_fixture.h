#pragma once
// Puts the interpreter's global state (variable table, protected list,
// pools, scope) back to the start before and after each test.
#include <gtest/gtest.h>

#include <cstdint>

#include "Fits.h"
#include "davaveNodes.h"
#include "parseNodes.h"
#include "temporaries.h"
#include "variables.h"

class InterpState : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset() {
        scopeNumber = 0;
        globalVariableCount = 8;
        initVariableTable();
        initProtectedTemporaries(100);
        clearStatementVariables();
        // Nothing holds anything now, so every temporary goes.
        collectTemporaries();
    }

    // A registered temporary array of n1 x n2 reals holding 0, 1, 2, ...
    static Fits *makeArray(txint64 n1, txint64 n2, float offset = 0.0f) {
        Fits *f = newTempFits();
        EXPECT_TRUE(f->create(n1, n2, Fits::R4));
        for (txint64 i = 0; i < f->elementCount; ++i) f->r4data[i] = offset + static_cast<float>(i);
        return f;
    }

    static conValue fitsValue(Fits *f) {
        conValue v{};
        v.type = typeFits;
        v.fvalue = f;
        return v;
    }
    static conValue intValue(int32_t n) {
        conValue v{};
        v.type = typeCon;
        v.lvalue = n;
        return v;
    }
    static conValue stringValue(txString *s) {
        conValue v{};
        v.type = typeStr;
        v.svalue = s;
        return v;
    }
};
