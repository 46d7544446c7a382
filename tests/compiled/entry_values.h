#pragma once
// What the entry-point tests share: the registries filled once per suite, an
// array as an argument value, and equality of two arrays' stored data.
#include <gtest/gtest.h>

#include <cstring>

#include "Fits.h"
#include "builtinRegistry.h"
#include "davaveType.h"

class EntryPointTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
    }
};

inline davaveType arrayValue(Fits &f) {
    davaveType v;
    v.type = typeFits;
    v.fvalue = &f;
    return v;
}

inline bool sameData(const Fits &a, const Fits &b) {
    return a.bitpix == b.bitpix && a.elementCount == b.elementCount &&
           std::memcmp(a.dataBuffer, b.dataBuffer, static_cast<size_t>(a.elementCount) * a.bytesPerPixel) == 0;
}
