#pragma once
// Helpers of the entry-point bodies: reading numbers by their type, the
// result forms (real, integer, complex, string, array sharing the
// argument's) and the message of a refused argument type.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "davaveType.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txString.h"

namespace entry {

inline bool isNumber(const davaveType &v) { return v.type == typeCon || v.type == typeDbl; }
inline double numberOf(const davaveType &v) { return v.type == typeCon ? v.lvalue : v.dvalue; }
inline bool isArray(const davaveType &v) { return v.type == typeFits && v.fvalue; }
inline bool isComplex(const davaveType &v) { return v.type == typeCom && v.cvalue; }
inline bool isString(const davaveType &v) { return v.type == typeStr && v.svalue; }

// Truncation toward zero into 32 bits; NaN and values beyond 32 bits give
// -2147483648 (what the C conversion gives on this machine).
inline int32_t truncated(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

inline davaveType complexValue(const txComplex &z) {
    davaveType r;
    r.type = typeCom;
    r.cvalue = newTempComplexCopy(z);
    return r;
}

// An array value holding f (no copy).
inline davaveType arrayValue(Fits *f) {
    davaveType r;
    r.type = typeFits;
    r.fvalue = f;
    return r;
}
inline davaveType stringValue(const txString &s) {
    davaveType r;
    r.type = typeStr;
    r.svalue = newTempStringCopy(s);
    return r;
}

// The argument's payload made the entry's own to change: an array, string
// or complex number that anything else holds (a variable, a value of a
// running compiled routine) is replaced in `arg` by a new temporary copy,
// so that the caller's data stay as they are. A temporary that nothing
// holds is used as it is.
void own(davaveType &arg);

// The result that an entry computes in its argument's payload: a shallow
// clone of the argument after own(), so the payload is the argument's when
// nothing else holds it, else a copy.
inline davaveType sharing(const davaveType &arg) {
    davaveType r;
    r.clone(arg);
    own(r);
    return r;
}

// A data operation of an entry that did not succeed (it has printed why):
// the call fails as the interpreter's call of the built-in fails, with the
// line "<name>: Error processing function.", so that the statement that
// made it stops (without a further line) and its target keeps what it held. Handing back the
// unchanged argument instead would pass a failure off as a result.
[[noreturn]] void operationFailed(const char *name);
inline void succeeded(bool ok, const char *name) {
    if (!ok) operationFailed(name);
}

// A check of the built-ins that printed its refusal (a size beyond the
// bound of one result, say): the statement stops as the interpreter's call
// of the built-in stops, without a further line.
inline void refusedUnless(bool ok) {
    if (!ok) throw davaveTypeException("");
}

// The call of the built-in function `name` made as the interpreter makes
// it, on these values and with these options (each the option's name, or
// empty): the interpreter's checks, body, messages and failure line. Its
// value; when it fails, the statement that made it stops without a further
// line. For the forms of a built-in that the entry families do not carry
// (axis options, boxes, lists), so that compiled code gives what the
// interpreter gives.
davaveType asInterpreted(const char *name, std::initializer_list<davaveType> values,
                         std::initializer_list<txString> options = {});

// A call of a value the entry itself does not take, made as the
// interpreter makes it: a value a script routine never set fails it without
// a line (davaveRefuseUnset); any
// other (a string naming a FITS file to read, say) gets the interpreter's
// reading, result or lines.
davaveType notTaken(const char *name, std::initializer_list<davaveType> values,
                    std::initializer_list<txString> options = {});

// "<name>: Wrong argument type." (no newline).
[[noreturn]] inline void wrongType(const char *name) {
    throw davaveTypeException((std::string(name) + ": Wrong argument type.").c_str());
}

// The number formatted by a format holding exactly the one numeric
// conversion it can feed; false, out untouched, for any other format.
bool formatNumber(txString &out, const char *format, const davaveType &X);

} // namespace entry
