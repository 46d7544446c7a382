#pragma once
// The interpreter's state put back around each test, with the builders and
// readers of values the value-class tests share.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Fits.h"
#include "davaveType.h"
#include "interp_fixture.h"
#include "txStringList.h"

class DavaveValueTest : public InterpState {
protected:
    static davaveType stringArray(std::initializer_list<const char *> items) {
        txStringList list;
        for (const char *s : items) list.append(s);
        davaveType v;
        v = list;
        return v;
    }
    static std::vector<double> values(const davaveType &v) {
        std::vector<double> out;
        if (v.type != typeFits || !v.fvalue) return out;
        for (txint64 i = 0; i < v.fvalue->elementCount; ++i) out.push_back(v.fvalue->valueAt(i));
        return out;
    }
    // The text thrown by f, or "(nothing thrown)".
    static std::string thrown(const std::function<void()> &f) {
        try {
            f();
        } catch (davaveTypeException e) {
            return e.reason();
        }
        return "(nothing thrown)";
    }
};
