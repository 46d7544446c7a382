// Bodies of the built-in functions that make arrays, string arrays and
// lists, change an array's element type or shape, and invert a matrix.
// Every result is a new temporary, or an argument that is itself an
// unshared temporary: a variable's value never changes here.
#include <unistd.h>
#include <new>
#include <cstdint>
#include <vector>

#include "Fits.h"
#include "davaveType.h"
#include "evaluator.h"
#include "functionDispatcher.h"
#include "integerArguments.h"
#include "primes.h"
#include "temporaries.h"
#include "txOutput.h"
#include "txString.h"
#include "txStringList.h"

namespace {

double numberOf(const conValue &v) { return v.type == typeCon ? v.lvalue : v.dvalue; }

// A new temporary array of the element type with the sizes given as
// integer arguments from position first on (absent ones 1). Every given
// size must be at least 1.
bool createArray(builtinFunctionCall &call, int type, int first = 0) {
    txint64 n[3] = {1, 1, 1};
    for (int p = first; p < call.argumentCount && p - first < 3; ++p) {
        const conValue &v = call.value(p);
        if (v.type != typeCon) return invalidFunctionArgument(call);
        n[p - first] = v.lvalue;
    }
    const int width = (type < 0 ? -type : type) / 8;
    if (!everyAxisAtLeastOne(call.name, n[0], n[1], n[2])) return false;
    if (!createdSizeAllowed(call.name, n[0], n[1], n[2], width)) return false;
    Fits *array = newTempFits();
    if (!array->create(n[0], n[1], n[2], type)) return false;
    setArrayResult(call, array);
    return true;
}

// The argument's record copied so that it may change in place: a value a
// variable holds is copied, an unheld temporary is taken as it is.
bool unsharedArgument(builtinFunctionCall &call, int position) {
    return copyValueUnshared(call.value(position), *call.result);
}

bool isElementType(int code) {
    return code == Fits::I1 || code == Fits::I2 || code == Fits::I4 || code == Fits::R4 ||
           code == Fits::R8 || code == Fits::C16;
}

} // namespace

// ---- New arrays ------------------------------------------------------------------------

bool functionFits(builtinFunctionCall &call) {
    const conValue &x = call.value(0);
    if (x.type == typeStr) {
        // A file name, read when the value is used.
        if (!x.svalue) return invalidFunctionArgument(call);
        if (x.svalue->empty()) {
            tx_output("%s: the file name is empty\n", call.name);
            return false;
        }
        call.result->type = typeFitsFile;
        call.result->ffvalue = newTempStringCopy(*x.svalue);
        return true;
    }
    return createArray(call, Fits::R4);
}

bool functionBytearray(builtinFunctionCall &call) { return createArray(call, Fits::I1); }
bool functionShortarray(builtinFunctionCall &call) { return createArray(call, Fits::I2); }
bool functionLongarray(builtinFunctionCall &call) { return createArray(call, Fits::I4); }
bool functionFloatarray(builtinFunctionCall &call) { return createArray(call, Fits::R4); }
bool functionDoublearray(builtinFunctionCall &call) { return createArray(call, Fits::R8); }
bool functionComplexarray(builtinFunctionCall &call) { return createArray(call, Fits::C16); }

bool functionStringarray(builtinFunctionCall &call) {
    const conValue &x = call.value(0);
    if (x.type == typeStr) {
        if (!x.svalue) return invalidFunctionArgument(call);
        txStringList *list = newTempStringList();
        list->append(*x.svalue);
        setStringListResult(call, list);
        return true;
    }
    if (x.type != typeCon) return invalidFunctionArgument(call);
    txStringList *list = newStringListOfSize(x.lvalue);
    if (!list) {
        tx_output("stringarray: Memory allocation error\n");
        return false;
    }
    setStringListResult(call, list);
    return true;
}

bool functionPrimes(builtinFunctionCall &call) {
    Fits *array = newTempFits();
    if (!primes(call.value(0).lvalue, *array)) return false;
    setArrayResult(call, array);
    return true;
}

// ---- Conversions ------------------------------------------------------------------------

bool functionSetbitpix(builtinFunctionCall &call) {
    const int code = call.value(1).lvalue;
    if (!isElementType(code)) {
        tx_output("%s: Invalid bitpix.\n", call.name);
        return false;
    }
    const double bscale = call.argumentCount > 2 ? numberOf(call.value(2)) : 1.0;
    const double bzero = call.argumentCount > 3 ? numberOf(call.value(3)) : 0.0;
    if (!unsharedArgument(call, 0) || !call.result->fvalue) return false;
    return call.result->fvalue->setType(code, bscale, bzero);
}

bool functionReform(builtinFunctionCall &call) {
    const conValue &x = call.value(0);
    if (x.type != typeFits) return unsharedArgument(call, 0);
    if (!x.fvalue) return invalidFunctionArgument(call);
    if (call.argumentCount == 1) {
        if (!unsharedArgument(call, 0)) return false;
        call.result->fvalue->removeDegenerateAxes();
        return true;
    }
    // The sizes must be lengths whose product is the element count.
    const txint64 count = x.fvalue->elementCount;
    txint64 n[3] = {1, 1, 1};
    txint64 product = 1;
    bool fits = true;
    for (int p = 1; p < call.argumentCount && p <= 3; ++p) {
        const int32_t size = call.value(p).lvalue;
        // The product never exceeds the count, so it cannot overflow.
        if (size < 1 || size > count / product) {
            fits = false;
            break;
        }
        n[p - 1] = size;
        product *= size;
    }
    if (!fits || product != count) {
        tx_output("%s: must have the same number of elements as the original array\n", call.name);
        return false;
    }
    if (!unsharedArgument(call, 0)) return false;
    Fits *array = call.result->fvalue;
    if (!array->reshape(n[0], n[1], n[2])) return false;
    // One axis per size given, trailing lengths of 1 included.
    array->naxis[0] = call.argumentCount - 1;
    return true;
}

bool functionInvert(builtinFunctionCall &call) {
    if (!unsharedArgument(call, 0) || !call.result->fvalue) return false;
    return call.result->fvalue->invert();
}

// ---- Lists ----------------------------------------------------------------------------

bool functionList(builtinFunctionCall &call) {
    davaveTypeList *list = newTempList();
    // Objects this call has taken over already: an object given twice is
    // owned once and copied for its further places.
    std::vector<const void *> taken;
    for (int p = 0; p < call.argumentCount; ++p) {
        const conValue &v = call.value(p);
        const void *payload = v.type == typeFits     ? static_cast<const void *>(v.fvalue)
                              : v.type == typeStrarr ? static_cast<const void *>(v.arrvalue)
                                                     : nullptr;
        if (!payload) return invalidFunctionArgument(call);
        bool seen = false;
        for (const void *t : taken) seen = seen || t == payload;
        davaveType *element = new davaveType();
        if (seen || isReferenced(payload)) {
            if (!element->deep_copy(davaveType(v))) {
                delete element;
                return false;
            }
        } else {
            *element = davaveType(v);
            if (v.type == typeFits)
                unregisterTempFits(v.fvalue);
            else
                unregisterTempStringList(v.arrvalue);
            taken.push_back(payload);
        }
        list->push_back(element);
    }
    call.result->type = typeTxArr;
    call.result->txarrvalue = list;
    return true;
}
