// The value class: conversions to and from the interpreter's record,
// readers, typed assignments, deep copies and file/table information.
#include "davaveType.h"

#include <cmath>
#include <cstring>

#include "Fits.h"
#include "interpreterMain.h"
#include "subscripts.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txOutput.h"
#include "txString.h"
#include "evaluator.h"
#include "variables.h"
#include "txStringList.h"
#include "variables.h"

// ---- Construction and the interpreter's record -------------------------------

davaveType::davaveType(const conValue &value) : davaveType() { fromConValue(value); }

davaveType::davaveType(const char *text) : davaveType() {
    type = typeStr;
    svalue = newTempStringFromChars(text);
}

// The record shares this value's pointers, so it is usable only as long as their targets live. A
// variable name is not carried: fromConValue drops it and it comes back null here.
conValue davaveType::toConValue() const {
    conValue v;
    v.type = type;
    v.lvalue = lvalue;
    v.dvalue = dvalue;
    v.cvalue = cvalue;
    v.svalue = svalue;
    v.fvalue = fvalue;
    v.ffvalue = ffvalue;
    v.arrvalue = arrvalue;
    v.txarrvalue = txarrvalue;
    v.name = nullptr;
    return v;
}

// Every payload field is taken over, whatever the type, so pointers that the type does not name
// may be stale and must not be followed.
davaveType &davaveType::fromConValue(const conValue &value) {
    type = value.type;
    lvalue = value.lvalue;
    dvalue = value.dvalue;
    cvalue = value.cvalue;
    svalue = value.svalue;
    arrvalue = value.arrvalue;
    fvalue = value.fvalue;
    ffvalue = value.ffvalue;
    txarrvalue = value.txarrvalue;
    return *this;
}

davaveType &davaveType::operator=(const conValue &value) { return fromConValue(value); }

// ---- Copies and resets ------------------------------------------------------

void davaveType::initialize() { *this = davaveType(); }

// Both copy and clone are plain assignments; deep_copy is the one that allocates a payload of its
// own.
void davaveType::copy(const davaveType &other) { *this = other; }

void davaveType::clone(const davaveType &other) { *this = other; }

// Payloads are made with new, not as temporaries, so the result does not depend on the release of
// temporaries at a statement's end. False leaves this value as typeUnknown.
bool davaveType::deep_copy(const davaveType &other) {
    // other may be this value itself: read it before resetting.
    const davaveType source = other;
    *this = davaveType();
    type = source.type;
    switch (source.type) {
    case typeCon:
        lvalue = source.lvalue;
        return true;
    case typeDbl:
        dvalue = source.dvalue;
        return true;
    case typeStr:
        if (!source.svalue) break;
        svalue = new txString(*source.svalue);
        return true;
    case typeCom:
        if (!source.cvalue) break;
        cvalue = new txComplex(*source.cvalue);
        return true;
    case typeFits: {
        if (!source.fvalue) break;
        Fits *copy = new Fits();
        if (!copy->copy(*source.fvalue)) {
            delete copy;
            break;
        }
        fvalue = copy;
        return true;
    }
    case typeFitsFile:
        if (!source.ffvalue) break;
        ffvalue = new txString(*source.ffvalue);
        return true;
    case typeStrarr:
        if (!source.arrvalue) break;
        arrvalue = new txStringList(*source.arrvalue);
        return true;
    case typeTxArr:
        if (!source.txarrvalue) break;
        txarrvalue = new davaveTypeList(*source.txarrvalue);
        return true;
    default:
        break;
    }
    // Each break above ends here: a null payload, an array that could not be copied, or a type
    // without a case. The type was set before the switch, so it must be taken back, or it would
    // name a payload that is null.
    type = typeUnknown;
    return false;
}

// ---- Readers ------------------------------------------------------------------

double davaveType::toDouble() const {
    // Other types read as 0.0 without an error, so a caller that must tell them from a real zero
    // asks isReal() first.
    switch (type) {
    case typeCon:
        return lvalue;
    case typeDbl:
        return dvalue;
    default:
        return 0.0;
    }
}

float davaveType::toFloat() { return static_cast<float>(toDouble()); }

int32_t davaveType::toInt() const {
    switch (type) {
    case typeCon:
        return lvalue;
    case typeDbl:
        // The range is tested before the cast because converting an out-of-range double is
        // undefined in C++. The cast truncates toward zero, so 2.9 gives 2 and -2.9 gives -2; a
        // value out of range gives INT32_MIN.
        return fitsInInt32(dvalue) ? static_cast<int32_t>(dvalue) : INT32_MIN;
    default:
        return 0;
    }
}

// Numbers are not formatted: anything but a string value gives an empty text.
txString davaveType::toString() {
    if (type == typeStr && svalue) return *svalue;
    return txString();
}

bool davaveType::isReal() const { return type == typeCon || type == typeDbl; }

// A real counts as an integer when it is whole and fits in 32 bits: 3.0 does, 3.5 does not, and
// neither does 3e9, though it is whole.
bool davaveType::isInt() const {
    if (type == typeCon) return true;
    if (type != typeDbl || !fitsInInt32(dvalue)) return false;
    return dvalue == static_cast<double>(static_cast<int32_t>(dvalue));
}

// ---- Typed assignments ----------------------------------------------------------

davaveType &davaveType::operator=(const txComplex &value) {
    // Only the type and its own field change in these assignments; the other fields keep what they
    // held, which is harmless because readers go by the type.
    type = typeCom;
    cvalue = newTempComplexCopy(value);
    return *this;
}

davaveType &davaveType::operator=(const Fits &value) {
    type = typeFits;
    fvalue = newTempFits();
    fvalue->copy(value);
    return *this;
}

davaveType &davaveType::operator=(const txString &value) {
    type = typeStr;
    svalue = newTempStringCopy(value);
    return *this;
}

davaveType &davaveType::operator=(const char *text) {
    type = typeStr;
    svalue = newTempStringFromChars(text);
    return *this;
}

davaveType &davaveType::operator=(const txStringList &value) {
    type = typeStrarr;
    arrvalue = newTempStringListCopy(value);
    return *this;
}

// ---- File and table information ---------------------------------------------

const char *davaveType::getFileName() const {
    switch (type) {
    case typeFits:
        if (fvalue) return fvalue->fileName.c_str();
        break;
    case typeStrarr:
        if (arrvalue) return arrvalue->getFileName();
        break;
    case typeTxArr:
        // A list answers with the name of its first element, so a list nested in first place is
        // followed down in turn. An empty list or a null first element falls through to "".
        if (txarrvalue && !txarrvalue->empty() && txarrvalue->front())
            return txarrvalue->front()->getFileName();
        break;
    default:
        break;
    }
    return "";
}

// Unlike getFileName, this returns null when there is no name to give, so callers must test the
// result before using it as text.
const char *davaveType::getColumnName() const {
    switch (type) {
    case typeFits:
        return fvalue ? fvalue->columnName.c_str() : nullptr;
    case typeStrarr:
        return arrvalue ? arrvalue->getColumnName() : nullptr;
    default:
        return nullptr;
    }
}

bool davaveType::showAsTable() {
    switch (type) {
    case typeStrarr:
        return arrvalue != nullptr;
    case typeFits:
        return fvalue && (fvalue->extensionKind == Fits::ExtTable ||
                          fvalue->extensionKind == Fits::ExtBinTable);
    case typeTxArr:
        return txarrvalue && txarrvalue->showAsTable();
    default:
        return false;
    }
}

namespace {
// Set while a routine translated from a Davave script runs (its innermost
// frame); the interpreter runs one statement at a time on one thread.
bool scriptRunning = false;
} // namespace

// The caller's index base and script flag are saved in the initializers, before the body
// overwrites them. A routine therefore starts with base 1 even if its caller had set 0.
davaveFrame::davaveFrame(davaveType *const *values, int count, bool script)
    : savedIndexBase(indexBase), savedScript(scriptRunning) {
    indexBase = 1;
    scriptRunning = script;
    pushCompiledFrame(values, count);
}

// Running in the destructor, this also restores the caller's state when an exception leaves the
// routine. Frames must end in the reverse order of their creation, since each puts back what it
// found.
davaveFrame::~davaveFrame() {
    popCompiledFrame();
    indexBase = savedIndexBase;
    scriptRunning = savedScript;
}

bool davaveScriptRunning() { return scriptRunning; }

// The empty reason makes davaveReport print nothing. Outside a script an unset value passes.
void davaveRefuseUnset(const davaveType &v) {
    if (scriptRunning && v.type == typeUnknown) throw davaveTypeException("");
}

// Only rows from 0 to globalVariableCount - 1 are accepted, so a name that resolves to a later row
// is reported as missing too.
davaveType davavePredefined(const char *name) {
    const int32_t row = lookupVariable(name);
    if (row < 0 || row >= globalVariableCount) {
        const txString message = txString(name) + ": no such variable\n";
        throw davaveTypeException(message.c_str());
    }
    return davaveType(peekVariableRow(row));
}

// An unknown name or an unset script value is refused before anything is stored. Listeners are
// notified after the store, so they find the new value, and the result is read back from the row
// after that.
davaveType davaveSetPredefined(const char *name, const davaveType &value) {
    const int32_t row = lookupVariable(name);
    if (row < 0 || row >= globalVariableCount) {
        const txString message = txString(name) + ": no such variable\n";
        throw davaveTypeException(message.c_str());
    }
    davaveRefuseUnset(value);
    // The variable keeps a copy of its own, as the interpreter's assignment
    // gives it.
    davaveType copy;
    if (!copy.deep_copy(value)) throw davaveTypeException("Failed allocating memory\n");
    storeVariable(row, copy.toConValue());
    notifyVariableChanged(row);
    return davaveType(peekVariableRow(row));
}

// A failure whose lines are printed already (a call made as the
// interpreter makes it) has an empty reason: nothing more is said.
void davaveReport(const davaveTypeException &e) {
    // The reason goes through "%s" so that a percent sign in it is printed as it stands.
    if (*e.reason()) tx_output("%s", e.reason());
}

void davaveReportCondition() { tx_output("Wrong argument for conditional statement\n"); }

namespace {
// davaveIsConditionReport recognises this failure by its exact text, so davaveTruth must throw
// this very string.
const char *const conditionReport = "Wrong argument for conditional statement\n";
} // namespace

bool davaveIsConditionReport(const davaveTypeException &e) {
    return std::strcmp(e.reason(), conditionReport) == 0;
}

// Only an integer can be a condition; a real such as 1.0 throws as well.
bool davaveTruth(const davaveType &value) {
    if (value.type == typeCon) return value.lvalue != 0;
    throw davaveTypeException(conditionReport);
}

// The flag is loaded once so that both comparisons see the same value even if it changes
// meanwhile. A flag equal to davaveBreakRequested does not count as an interrupt here.
bool davaveInterruptPending() {
    const int flag = breakFlag.load();
    return operationInterruptFlag.load() != 0 || (flag != 0 && flag != davaveBreakRequested);
}

// The interrupt test comes first, so an interrupted statement throws without reaching the release.
// Otherwise the frame's temporaries go here, and no pointer to one may be kept for the next
// statement.
void davaveStatementEndSlow() {
    if (davaveInterruptPending()) throw davaveInterrupted();
    releaseFrameTemporaries();
}
