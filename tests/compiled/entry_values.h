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

#include <functional>
#include <string>
#include <vector>

#include "temporaries.h"
#include "txComplex.h"
#include "txStringList.h"

// Values made for entry-point calls, and what the calls give back.
namespace entryvalues {

// A new temporary array of the values (n1 x n2), stored as `type`.
inline davaveType array(const std::vector<double> &values, txint64 n2 = 1, int type = Fits::R8) {
    davaveType v;
    v.type = typeFits;
    v.fvalue = newTempFits();
    const txint64 n1 = static_cast<txint64>(values.size()) / n2;
    EXPECT_TRUE(v.fvalue->create(n1, n2, Fits::R8));
    for (size_t i = 0; i < values.size(); ++i) v.fvalue->r8data[i] = values[i];
    if (type != Fits::R8) {
        EXPECT_TRUE(v.fvalue->setType(type));
    }
    return v;
}

inline davaveType complexNumber(double re, double im) {
    davaveType v;
    v.type = typeCom;
    v.cvalue = newTempComplex(re, im);
    return v;
}

inline davaveType strings(std::initializer_list<const char *> items) {
    davaveType v;
    v.type = typeStrarr;
    v.arrvalue = newTempStringList();
    for (const char *s : items) v.arrvalue->append(s);
    return v;
}

inline std::vector<double> valuesOf(const davaveType &v) {
    std::vector<double> out;
    if (v.type == typeFits && v.fvalue) v.fvalue->forEachValue([&](double x) { out.push_back(x); });
    return out;
}

// The message a call throws; "" when it returns normally.
inline std::string thrown(const std::function<void()> &call) {
    try {
        call();
    } catch (const davaveTypeException &e) {
        return e.reason();
    }
    return "";
}

// A new temporary copy of the array, as an argument value.
inline davaveType copyOf(const Fits &f) {
    davaveType v;
    v.type = typeFits;
    v.fvalue = newTempFits();
    EXPECT_TRUE(v.fvalue->copy(f));
    return v;
}

} // namespace entryvalues
