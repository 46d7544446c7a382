// Comparisons of values, building arrays element by element (append,
// initappend, CREATE), and the range operations: the setters, the in-place
// range arithmetic, extractrange and createrange.
//
// The setters take 1-based bounds as they are; the range arithmetic and
// extractrange read theirs under the index base. In-place changes of an
// array or a string list happen under the write side of the data lock.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Fits.h"
#include "davaveType.h"
#include "memoryBound.h"
#include "davave_thread.h"
#include "reindex.h"
#include "subscripts.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txString.h"
#include "txStringList.h"

namespace {

bool isMatrix(const davaveType &v) { return v.type == typeFits && v.fvalue; }
bool isString(const davaveType &v) { return v.type == typeStr && v.svalue; }

// The translator writes `*` as the pair -1, -1: the whole axis.
bool wholeAxis(const davaveType &lo, const davaveType &hi) {
    return lo.type == typeCon && hi.type == typeCon && lo.lvalue == -1 && hi.lvalue == -1;
}

// ---- Bounds -------------------------------------------------------------------

// A bound is integral when it is an integer or a real holding a whole
// number within the 32-bit range.
bool integral(const davaveType &v) { return v.isInt(); }

// A written bound of a partial assignment or of the range arithmetic: an
// integer, or a real truncated toward zero, as the interpreter reads the
// bounds of an assignment; false for anything else.
bool assignedBound(const davaveType &v, int32_t &out) {
    if (v.type == typeCon) {
        out = v.lvalue;
        return true;
    }
    if (v.type == typeDbl) {
        out = pinToInt32(std::trunc(v.dvalue));
        return true;
    }
    return false;
}

// How a real bound becomes a position: a single subscript of an array and
// every subscript of a string or string array truncate toward zero; the
// bounds of one pair per axis round to the nearest, halves away from zero.
enum class realRule { truncate, round };

// A written number counted from 1 under the index base, as the interpreter
// counts it; false for anything but a number.
bool countedBound(const davaveType &v, realRule rule, int32_t &out) {
    if (v.type == typeCon) {
        out = pinToInt32(static_cast<double>(v.lvalue) + baseShift());
        return true;
    }
    if (v.type == typeDbl) {
        out = pinToInt32(rule == realRule::truncate ? std::trunc(v.dvalue) + baseShift()
                                                    : std::round(v.dvalue + baseShift()));
        return true;
    }
    return false;
}

davaveType realValue(double d) {
    davaveType v;
    v.type = typeDbl;
    v.dvalue = d;
    return v;
}

davaveType arrayValue(Fits *f) {
    davaveType v;
    v.type = typeFits;
    v.fvalue = f;
    return v;
}

// A new temporary array holding the 1-based box of source; typeUnknown
// (after the array routine's message) when the box does not fit.
davaveType extractBox(const Fits &source, int x1, int x2, int y1, int y2, int z1, int z2) {
    Fits *f = newTempFits();
    if (source.extractSubArray(*f, x1, x2, y1, y2, z1, z2)) return arrayValue(f);
    freeTempFits(f);
    return davaveType();
}

// ---- Range setters and range arithmetic --------------------------------------

[[noreturn]] void refuseSetRange() {
    throw davaveTypeException("Wrong argument for setting range.\n");
}

// A partial assignment changes only its own value: an array that something
// else holds too (another variable, another value of a compiled routine) is
// copied for it first.
void ownArray(davaveType &self) {
    if (!isReferencedBesides(self.fvalue, &self)) return;
    Fits *copy = newTempFits();
    if (!copy->copy(*self.fvalue)) {
        freeTempFits(copy);
        throw davaveTypeException("Failed allocating memory\n");
    }
    self.fvalue = copy;
}

// The box setter of two and three axes (z1 = z2 = 1 for two); the bounds
// count under the index base, as those of a read do. `*` (-1, -1) is a
// whole axis, and the z bounds of two axes are the first plane already.
void setBox(davaveType &self, const davaveType *bounds[6], int pairs, const davaveType &value) {
    if (!isMatrix(self)) refuseSetRange();
    int b[6];
    for (int i = 0; i < 6; ++i) {
        const bool whole = wholeAxis(*bounds[i & ~1], *bounds[i | 1]);
        // Real bounds of the box round as those of its read do.
        const bool counted = !whole && i < 2 * pairs;
        if (!(counted ? countedBound(*bounds[i], realRule::round, b[i])
                      : assignedBound(*bounds[i], b[i])))
            refuseSetRange();
    }
    if (pairs != self.fvalue->naxis[0]) throw davaveTypeException("Wrong number of axes\n");
    if (!value.isReal() && !isMatrix(value))
        throw davaveTypeException("invalid argument for setting range\n");
    ownArray(self);
    DataWriteLocker lock(&dataLock());
    if (value.isReal())
        self.fvalue->setRange(value.toDouble(), b[0], b[1], b[2], b[3], b[4], b[5]);
    else
        self.fvalue->setRange(*value.fvalue, b[0], b[1], b[2], b[3], b[4], b[5]);
}

enum RangeOp { rangeAdd, rangeSub, rangeMul, rangeDiv };

bool applyRange(Fits &a, RangeOp op, double n, int count, const int *bounds) {
    switch (op) {
    case rangeAdd:
        return a.addRange(n, count, bounds);
    case rangeSub:
        return a.subRange(n, count, bounds);
    case rangeMul:
        return a.mulRange(n, count, bounds);
    default:
        return a.divRange(n, count, bounds);
    }
}

bool applyRange(Fits &a, RangeOp op, const Fits &other, int count, const int *bounds) {
    switch (op) {
    case rangeAdd:
        return a.addRange(other, count, bounds);
    case rangeSub:
        return a.subRange(other, count, bounds);
    case rangeMul:
        return a.mulRange(other, count, bounds);
    default:
        return a.divRange(other, count, bounds);
    }
}

// The checked bounds (count of them 2, 4 or 6) go to the array routine; a
// range that does not fit the array stops the statement, as in the
// interpreter.
void changeRange(davaveType &self, RangeOp op, const davaveType *const *bounds, int count,
                 const davaveType &value) {
    // The 1-based bounds under the index base; the real bounds of a box
    // (two or more pairs) round as a read of the box does, those of one
    // pair are truncated.
    const realRule rule = count > 2 ? realRule::round : realRule::truncate;
    int b[6];
    for (int i = 0; i < count; ++i)
        if (!countedBound(*bounds[i], rule, b[i])) b[i] = pinToInt32(baseShift());
    ownArray(self);
    bool changed;
    {
        DataWriteLocker lock(&dataLock());
        changed = value.isReal() ? applyRange(*self.fvalue, op, value.toDouble(), count, b)
                                 : applyRange(*self.fvalue, op, *value.fvalue, count, b);
    }
    if (!changed)
        throw davaveTypeException(value.isReal() ? "Error adding constant to range\n"
                                                 : "Error adding array to range\n");
}

// += on part of a string array appends the text to each string of the part;
// its bounds count from 1 in both notations, as in the interpreter.
void appendToStrings(davaveType &self, RangeOp op, const davaveType &x, const davaveType &y,
                     const davaveType &value) {
    if (op != rangeAdd) throw davaveTypeException("Invalid operator for strings\n");
    const txint64 count = self.arrvalue->count();
    int32_t lower = 1, upper = pinToInt32(count);
    if (!wholeAxis(x, y) && (!assignedBound(x, lower) || !assignedBound(y, upper)))
        throw davaveTypeException("Invalid index specifier\n");
    if (lower < 1 || upper > count || lower > upper)
        throw davaveTypeException("Value out of bounds\n");
    if (!isString(value)) throw davaveTypeException("Argument is not a string\n");
    const txString text = *value.svalue;
    if (isReferencedBesides(self.arrvalue, &self))
        self.arrvalue = newTempStringListCopy(*self.arrvalue);
    DataWriteLocker lock(&dataLock());
    for (int32_t i = lower; i <= upper; ++i) (*self.arrvalue)[static_cast<size_t>(i - 1)] += text;
}

void changeRange1(davaveType &self, RangeOp op, const davaveType &x, const davaveType &y,
                  const davaveType &value) {
    if (self.type == typeStrarr && self.arrvalue) return appendToStrings(self, op, x, y, value);
    if (!isMatrix(self) || !davaveTypeGeneral::isNumber(x) || !davaveTypeGeneral::isNumber(y) ||
        !(value.isReal() || isMatrix(value)))
        throw davaveTypeException("Wrong argument for adding range.\n");
    const davaveType *bounds[] = {&x, &y};
    changeRange(self, op, bounds, 2, value);
}

void changeRangeN(davaveType &self, RangeOp op, const davaveType *const *bounds, int count,
                  const davaveType &value) {
    if (!isMatrix(self)) throw davaveTypeException("1Wrong argument for adding range.\n");
    for (int i = 0; i < count; ++i)
        if (!davaveTypeGeneral::isNumber(*bounds[i]))
            throw davaveTypeException("2Wrong argument for adding range.\n");
    if (!(value.isReal() || isMatrix(value)))
        throw davaveTypeException("3Wrong argument for adding range.\n");
    changeRange(self, op, bounds, count, value);
}

// ---- Partial assignment of strings, string arrays and numbers ------------------------

[[noreturn]] void refuseAssignment(const char *text) { throw davaveTypeException(text); }

// The written bounds of a part of a string or string array of `length`;
// `*` is the whole of it.
void assignedSpan(const davaveType &x1, const davaveType &x2, txint64 length, int32_t &lower,
                  int32_t &upper) {
    if (wholeAxis(x1, x2)) {
        lower = 1;
        upper = pinToInt32(length);
        return;
    }
    if (!assignedBound(x1, lower) || !assignedBound(x2, upper))
        refuseAssignment("Wrong arg type to access single elements\n");
}

// A part of a string replaced: the removed span ends at the string's end,
// and a lower bound one past the end appends.
void assignString(davaveType &self, const davaveType &x1, const davaveType &x2,
                  const davaveType &value) {
    if (isMatrix(x1)) refuseAssignment("Wrong arg type to access single elements\n");
    if (!isString(value)) refuseAssignment("Argument is not a string\n");
    const txint64 length = static_cast<txint64>(self.svalue->size());
    int32_t lower, upper;
    assignedSpan(x1, x2, length, lower, upper);
    if (upper == 0) upper = lower; // a * on an empty string
    if (lower < 1) refuseAssignment("Setting range: Index <= 0 not allowed for string variable\n");
    if (lower > length + 1) refuseAssignment("Value out of range\n");
    const txint64 last = std::min<txint64>(upper, length);
    const txint64 removed = last >= lower ? last - lower + 1 : 0;
    const std::string text = *value.svalue; // the value may be this string
    if (isReferencedBesides(self.svalue, &self)) self.svalue = newTempStringCopy(*self.svalue);
    DataWriteLocker lock(&dataLock());
    static_cast<std::string &>(*self.svalue)
        .replace(static_cast<size_t>(lower - 1), static_cast<size_t>(removed), text);
}

void assignStringArray(davaveType &self, const davaveType &x1, const davaveType &x2,
                       const davaveType &value) {
    const txint64 count = self.arrvalue->count();
    std::vector<size_t> positions;
    if (isMatrix(x1)) {
        if (!isString(value)) refuseAssignment("Argument is not a string\n");
        // Every position is checked before anything changes.
        bool inside = true;
        x1.fvalue->forEachValue([&](double v) {
            const double p = std::trunc(v);
            if (p >= 1.0 && p <= static_cast<double>(count))
                positions.push_back(static_cast<size_t>(p) - 1);
            else
                inside = false;
        });
        if (!inside) refuseAssignment("Value out of range\n");
    } else {
        int32_t lower, upper;
        assignedSpan(x1, x2, count, lower, upper);
        if (lower < 1)
            refuseAssignment("Setting range: Index <= 0 not allowed for string array variable\n");
        if (!isString(value)) refuseAssignment("Argument is not a string\n");
        if (lower > upper || upper > count) refuseAssignment("Value out of range\n");
        for (int32_t i = lower; i <= upper; ++i) positions.push_back(static_cast<size_t>(i - 1));
    }
    const txString text = *value.svalue;
    if (isReferencedBesides(self.arrvalue, &self))
        self.arrvalue = newTempStringListCopy(*self.arrvalue);
    DataWriteLocker lock(&dataLock());
    for (size_t p : positions) (*self.arrvalue)[p] = text;
}

// A number takes a value only at the index base itself (1 as written).
void assignNumber(davaveType &self, const davaveType &x1, const davaveType &x2,
                  const davaveType &value) {
    int32_t lower = 0, upper = 0;
    const bool single = wholeAxis(x1, x2) || (assignedBound(x1, lower) &&
                                              assignedBound(x2, upper) && lower == 1 && upper == 1);
    if (!single) refuseAssignment("Variable needs to be an array in this context\n");
    if (value.isReal()) {
        self = value;
        return;
    }
    if (value.type == typeCom && value.cvalue) {
        // A complex number of its own, as the interpreter stores it.
        self = value;
        self.cvalue = newTempComplexCopy(*value.cvalue);
        return;
    }
    // A one-element array gives its element, as reading it would.
    if (!isMatrix(value) || value.fvalue->elementCount != 1)
        refuseAssignment("Argument is not a number\n");
    self = realValue(value.fvalue->valueAt(0));
}

} // namespace

// ---- Comparisons ------------------------------------------------------------------

namespace {

bool isComplex(const davaveType &v) { return v.type == typeCom && v.cvalue; }

// The text a number compares by beside a string: the interpreter's text of it.
const txString *comparedText(const davaveType &v) {
    switch (v.type) {
    case typeStr:
        return v.svalue;
    case typeCon:
        return newTempStringFromInt(v.lvalue);
    case typeDbl:
        return newTempStringFromReal(v.dvalue);
    case typeCom:
        return v.cvalue ? newTempStringFromComplex(*v.cvalue) : nullptr;
    default:
        return nullptr;
    }
}

txComplex complexOf(const davaveType &v) {
    return isComplex(v) ? *v.cvalue : txComplex(v.toDouble(), 0.0);
}

} // namespace

// Any pair of values, as the interpreter's relational operators compare
// them (the header's inline operators compare two plain numbers
// themselves, alike): a string with a string, a number or a complex number
// by their texts; a complex number with a number or a complex number only
// for equality. Any other pair has no truth value.
bool davaveTypeGeneral::compare(relation rel, const davaveType &left, const davaveType &right) {
    if (isString(left) || isString(right)) {
        const txString *l = comparedText(left), *r = comparedText(right);
        if (l && r) return holds(rel, std::strcmp(l->c_str(), r->c_str()), 0);
    } else if ((isComplex(left) || isComplex(right)) && (left.isReal() || isComplex(left)) &&
               (right.isReal() || isComplex(right))) {
        if (rel != equal && rel != unequal)
            throw davaveTypeException("Operator not applicable to complex numbers\n");
        const bool same = complexOf(left) == complexOf(right);
        return rel == equal ? same : !same;
    } else if (left.isReal() && right.isReal()) {
        if (left.type == typeCon && right.type == typeCon)
            return holds(rel, left.lvalue, right.lvalue);
        // IEEE comparison: with a NaN only != holds.
        return holds(rel, left.toDouble(), right.toDouble());
    }
    throw davaveTypeException("Wrong argument for conditional statement\n");
}

// ---- Appending ----------------------------------------------------------------------

void davaveType::append(const davaveType *v) {
    if (!v) return;
    switch (type) {
    case typeUnknown:
        if (v->isReal()) {
            Fits *f = newTempFits();
            if (!f->create(1, 1, Fits::R8)) {
                freeTempFits(f);
                return;
            }
            f->r8data[0] = v->toDouble();
            *this = arrayValue(f);
        } else if (isString(*v)) {
            txStringList *list = newTempStringList();
            list->append(*v->svalue);
            type = typeStrarr;
            arrvalue = list;
        } else if (isMatrix(*v)) {
            const Fits &source = *v->fvalue;
            Fits *f = newTempFits();
            if (!f->create(source.axisLength(1), source.axisLength(2), source.axisLength(3),
                           Fits::R4)) {
                freeTempFits(f);
                return;
            }
            // A vector fills the first row; more rows do not fit that box, and
            // the array routine's size message leaves the array zero.
            f->setRange(source, 1, static_cast<int>(source.axisLength(1)), 1, 1, 1, 1);
            *this = arrayValue(f);
        }
        return;

    case typeFits: {
        if (!fvalue) return;
        Fits &a = *fvalue;
        if (v->isReal()) {
            const double number = v->toDouble();
            DataWriteLocker lock(&dataLock());
            if (!a.resize(a.elementCount + 1, -1, -1)) return;
            a.setValue(number, static_cast<int>(a.axisLength(1)), static_cast<int>(a.axisLength(2)),
                       static_cast<int>(a.axisLength(3)));
        } else if (isMatrix(*v)) {
            // Appending an array to itself reads a copy taken before the resize.
            Fits ownCopy;
            const Fits *source = v->fvalue;
            if (source == fvalue) {
                if (!ownCopy.copy(a)) return;
                source = &ownCopy;
            }
            const txint64 rows = a.axisLength(2), f = source->axisLength(1);
            DataWriteLocker lock(&dataLock());
            if (!a.resize(std::max(a.axisLength(1), f), rows + 1, -1)) return;
            a.setRange(*source, 1, static_cast<int>(f), static_cast<int>(rows + 1),
                       static_cast<int>(rows + 1), 1, 1);
        } else {
            throw davaveTypeException("First element of array/vector was a number. Can't append "
                                      "another type afterwards!\n");
        }
        return;
    }

    case typeStrarr:
        if (!arrvalue) return;
        if (!isString(*v))
            throw davaveTypeException("First element of array/vector was a string. Can't append "
                                      "another type afterwards!\n");
        {
            const txString text = *v->svalue;
            DataWriteLocker lock(&dataLock());
            arrvalue->append(text);
        }
        return;

    default:
        return;
    }
}

void davaveType::initappend(const davaveType *v) {
    if (!v) {
        initialize();
        return;
    }
    // v may be this value itself.
    const davaveType first = *v;
    initialize();
    append(&first);
}

davaveType CREATE(int nops, ...) {
    davaveType result;
    va_list args;
    // A list of numbers only, the usual literal, is the vector of 64-bit
    // reals that appending them one by one gives, made in one allocation.
    va_start(args, nops);
    bool numbers = nops > 0;
    for (int i = 0; i < nops && numbers; ++i) {
        const davaveType *v = va_arg(args, davaveType *);
        numbers = v && v->isReal();
    }
    va_end(args);
    if (numbers) {
        Fits *f = newTempFits();
        if (!f->create(nops, 1, Fits::R8)) {
            freeTempFits(f);
            return result;
        }
        va_start(args, nops);
        for (int i = 0; i < nops; ++i) f->r8data[i] = va_arg(args, davaveType *)->toDouble();
        va_end(args);
        return arrayValue(f);
    }
    va_start(args, nops);
    try {
        for (int i = 0; i < nops; ++i) result.append(va_arg(args, davaveType *));
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return result;
}

// ---- Range setters -------------------------------------------------------------------

void davaveType::setrange(const davaveType &x, const davaveType &value) { setrange(x, x, value); }

void davaveType::setrange(const davaveType &x1, const davaveType &x2, const davaveType &value) {
    switch (type) {
    case typeStr:
        if (!svalue) refuseSetRange();
        return assignString(*this, x1, x2, value);
    case typeStrarr:
        if (!arrvalue) refuseSetRange();
        return assignStringArray(*this, x1, x2, value);
    case typeCon:
    case typeDbl:
    case typeCom:
        return assignNumber(*this, x1, x2, value);
    default:
        break;
    }
    if (!isMatrix(*this)) refuseSetRange();
    if (!value.isReal() && !isMatrix(value))
        throw davaveTypeException("invalid argument for setting range\n");
    if (isMatrix(x1)) {
        // An index array: the listed 1-based flat indices get the number.
        if (!value.isReal()) throw davaveTypeException("invalid argument for setting range\n");
        ownArray(*this);
        // Positions that are the target itself are read from a copy.
        Fits positions;
        const Fits *indices = x1.fvalue;
        if (indices == fvalue) {
            if (!positions.copy(*indices)) refuseSetRange();
            indices = &positions;
        }
        DataWriteLocker lock(&dataLock());
        fvalue->setAtIndices(value.toDouble(), *indices);
        return;
    }
    // Flat positions under the index base, as a read counts them; `*` is
    // every element.
    int32_t i1, i2;
    if (wholeAxis(x1, x2)) {
        i1 = 1;
        i2 = pinToInt32(fvalue->elementCount);
    } else if (!assignedBound(x1, i1) || !assignedBound(x2, i2)) {
        throw davaveTypeException("Wrong arg type to access single elements\n");
    } else {
        i1 = pinToInt32(static_cast<double>(i1) + baseShift());
        i2 = pinToInt32(static_cast<double>(i2) + baseShift());
    }
    // A range that does not fit leaves the array as it was, after the
    // array routine's message, and the routine goes on, as in the
    // interpreter.
    ownArray(*this);
    DataWriteLocker lock(&dataLock());
    if (value.isReal())
        fvalue->setRawRange(value.toDouble(), i1, i2);
    else
        fvalue->setRange(*value.fvalue, i1, i2, 1, 1, 1, 1);
}

void davaveType::setrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                          const davaveType &y2, const davaveType &value) {
    const davaveType one(1);
    const davaveType *bounds[6] = {&x1, &x2, &y1, &y2, &one, &one};
    setBox(*this, bounds, 2, value);
}

void davaveType::setrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                          const davaveType &y2, const davaveType &z1, const davaveType &z2,
                          const davaveType &value) {
    const davaveType *bounds[6] = {&x1, &x2, &y1, &y2, &z1, &z2};
    setBox(*this, bounds, 3, value);
}

// ---- Range arithmetic -------------------------------------------------------------------

#define ZZ_RANGE_FAMILY(name, op)                                                                  \
    void davaveType::name(const davaveType &x, const davaveType &y, const davaveType &value) {     \
        changeRange1(*this, op, x, y, value);                                                      \
    }                                                                                              \
    void davaveType::name(const davaveType &x1, const davaveType &x2, const davaveType &y1,        \
                          const davaveType &y2, const davaveType &value) {                         \
        const davaveType *bounds[] = {&x1, &x2, &y1, &y2};                                         \
        changeRangeN(*this, op, bounds, 4, value);                                                 \
    }                                                                                              \
    void davaveType::name(const davaveType &x1, const davaveType &x2, const davaveType &y1,        \
                          const davaveType &y2, const davaveType &z1, const davaveType &z2,        \
                          const davaveType &value) {                                               \
        const davaveType *bounds[] = {&x1, &x2, &y1, &y2, &z1, &z2};                               \
        changeRangeN(*this, op, bounds, 6, value);                                                 \
    }

ZZ_RANGE_FAMILY(addrange, rangeAdd)
ZZ_RANGE_FAMILY(subrange, rangeSub)
ZZ_RANGE_FAMILY(mulrange, rangeMul)
ZZ_RANGE_FAMILY(divrange, rangeDiv)

#undef ZZ_RANGE_FAMILY

// ---- extractrange and createrange -----------------------------------------------------

namespace {

// A read that cannot be made stops the statement with the interpreter's
// text for it.
[[noreturn]] void refuseSubscript(const char *text) {
    throw davaveTypeException((std::string(text) + "\n").c_str());
}

// A read whose array routine has printed its own reason already: no value
// (an exception would print its empty reason as a line of its own).
davaveType failedSubscript() { return davaveType(); }

// A single written subscript, a[i], reaches extractrange as the pair i, i.
bool samePosition(const davaveType &lo, const davaveType &hi) {
    if (lo.type != hi.type) return false;
    switch (lo.type) {
    case typeCon:
        return lo.lvalue == hi.lvalue;
    case typeDbl:
        return lo.dvalue == hi.dvalue;
    case typeFits:
        return lo.fvalue == hi.fvalue;
    default:
        return false;
    }
}

// One element as a number: a real, or for complex data a complex number
// when the imaginary part is not negligible.
davaveType elementValue(const Fits &a, txint64 index) {
    if (a.bitpix == Fits::C16) {
        const txComplex &z = a.cdata[index];
        if (std::fabs(z.imag()) < 1e-10) return realValue(z.real());
        davaveType v;
        v.type = typeCom;
        v.cvalue = newTempComplex(z.real(), z.imag());
        return v;
    }
    return realValue(a.valueAt(index));
}

davaveType stringValue(txString *s) {
    davaveType v;
    v.type = typeStr;
    v.svalue = s;
    return v;
}

davaveType stringListValue(txStringList *list) {
    davaveType v;
    v.type = typeStrarr;
    v.arrvalue = list;
    return v;
}

// The 1-based span [first, last] of a string or string array of `length`:
// truncated bounds, inside and in order.
void textSpan(const davaveType &lo, const davaveType &hi, txint64 length, int32_t &first,
              int32_t &last) {
    if (!countedBound(lo, realRule::truncate, first) || !countedBound(hi, realRule::truncate, last))
        refuseSubscript("Wrong arg type to access single elements");
    if (first < 1 || first > last || last > length) refuseSubscript("Value out of range");
}

davaveType readString(const txString &text, const davaveType &lo, const davaveType &hi) {
    if (wholeAxis(lo, hi)) return stringValue(newTempStringCopy(text));
    if (isMatrix(lo)) {
        txString *copy = newTempStringCopy(text);
        if (!reindexString(*copy, *lo.fvalue)) return failedSubscript();
        return stringValue(copy);
    }
    int32_t first, last;
    textSpan(lo, hi, static_cast<txint64>(text.size()), first, last);
    txString *part = newTempString();
    part->assign(text, static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
    return stringValue(part);
}

davaveType readStringList(const txStringList &list, const davaveType &lo, const davaveType &hi) {
    if (wholeAxis(lo, hi)) return stringListValue(newTempStringListCopy(list));
    if (isMatrix(lo)) {
        txStringList *copy = newTempStringListCopy(list);
        if (!reindexStringArray(*copy, *lo.fvalue)) return failedSubscript();
        return stringListValue(copy);
    }
    int32_t first, last;
    textSpan(lo, hi, list.count(), first, last);
    if (first == last) return stringValue(newTempStringCopy(list[static_cast<size_t>(first - 1)]));
    txStringList *part = newTempStringList();
    part->assign(list.begin() + (first - 1), list.begin() + last);
    return stringListValue(part);
}

// A number read with a subscript: only the index base itself, as written,
// addresses it.
davaveType readNumber(const davaveType &arg, const davaveType &lo, const davaveType &hi) {
    if (wholeAxis(lo, hi)) return arg;
    const auto atBase = [](const davaveType &v) {
        if (v.type == typeCon) return v.lvalue == indexBase;
        return v.type == typeDbl && pinToInt32(std::trunc(v.dvalue)) == indexBase;
    };
    if (!atBase(lo) || !atBase(hi))
        refuseSubscript("Wrong number of arguments to access single number");
    return arg;
}

// A member of a FITS list, counted from 0 in both notations, as a copy.
davaveType readListMember(const davaveTypeList &list, const davaveType &lo, const davaveType &hi) {
    if (!samePosition(lo, hi) || (lo.type != typeCon && lo.type != typeDbl))
        refuseSubscript("Wrong number of arguments to access member of FITS list");
    const int32_t position = lo.type == typeCon ? lo.lvalue : pinToInt32(std::trunc(lo.dvalue));
    if (position < 0 || static_cast<size_t>(position) >= list.size())
        refuseSubscript("Value out of range");
    const davaveType *member = list[static_cast<size_t>(position)];
    davaveType copy;
    if (!member || !copy.deep_copy(*member)) return failedSubscript();
    registerTempPayload(copy);
    return copy;
}

// The elements lo .. hi (bounds as the interpreter rounds them) in
// storage order, as a vector.
davaveType flatRange(const Fits &a, const davaveType &lo, const davaveType &hi) {
    int32_t first, last;
    if (!countedBound(lo, realRule::round, first) || !countedBound(hi, realRule::round, last))
        refuseSubscript("Wrong arg type to access single elements");
    if (first < 1 || last < 1) refuseSubscript("Value out of range");
    if (first > last) refuseSubscript("invalid range");
    if (last > a.elementCount) refuseSubscript("Value out of range");
    const davaveType positions = createrange(davaveType(first), davaveType(last));
    Fits *f = newTempFits();
    if (isMatrix(positions) && a.extractRange(*f, *positions.fvalue)) return arrayValue(f);
    freeTempFits(f);
    return failedSubscript();
}

struct axisSpan {
    int32_t lo = 1, hi = 1;
};

// The read of an array with one pair of bounds per written axis (written
// holds 2 * pairs bounds), checked as the interpreter checks them.
davaveType readArray(const Fits &a, const davaveType *const *written, int pairs) {
    if (pairs > a.naxis[0]) refuseSubscript("Too many arguments to access subset of fits array");
    if (pairs == 1) {
        const davaveType &lo = *written[0], &hi = *written[1];
        if (wholeAxis(lo, hi)) {
            Fits *f = newTempFits();
            if (!f->copy(a)) {
                freeTempFits(f);
                refuseSubscript("Failed allocating memory");
            }
            return arrayValue(f);
        }
        // A single subscript is a position in storage order, or the list of
        // positions of an index array.
        if (samePosition(lo, hi) && isMatrix(lo)) {
            Fits *f = newTempFits();
            if (a.extractRange(*f, *lo.fvalue)) return arrayValue(f);
            freeTempFits(f);
            return failedSubscript();
        }
        int32_t at;
        if (samePosition(lo, hi) && countedBound(lo, realRule::truncate, at)) {
            if (at < 1 || at > a.elementCount) refuseSubscript("Index out of range");
            return elementValue(a, at - 1);
        }
    }
    // One range on an array of more axes: under index base 0 (the routines
    // translated from IDL run under it, Davave routines under base 1) it
    // is IDL's range of positions in storage order; Davave refuses it.
    if (pairs == 1 && a.naxis[0] > 1 && indexBase == 0)
        return flatRange(a, *written[0], *written[1]);
    if (pairs != a.naxis[0]) refuseSubscript("Wrong number of axes");

    axisSpan axes[3];
    int indexedAxis = -1, indexedCount = 0;
    const Fits *indices = nullptr;
    for (int k = 0; k < pairs; ++k) {
        const davaveType &lo = *written[2 * k], &hi = *written[2 * k + 1];
        if (wholeAxis(lo, hi)) {
            axes[k].hi = pinToInt32(a.axisLength(k + 1));
            continue;
        }
        if (isMatrix(lo) || isMatrix(hi)) {
            // An index array stands alone for its axis.
            if (!isMatrix(lo) || !samePosition(lo, hi))
                refuseSubscript("Cannot extract a range this way");
            indexedAxis = k;
            indices = lo.fvalue;
            ++indexedCount;
            continue;
        }
        for (const auto &[bound, to] :
             {std::pair<const davaveType *, int32_t *>{&lo, &axes[k].lo}, {&hi, &axes[k].hi}}) {
            if (!countedBound(*bound, realRule::round, *to))
                refuseSubscript("Wrong arg type to access single elements");
            if (*to < 1) refuseSubscript("Value out of range");
        }
    }
    bool single = true;
    for (int k = 0; k < pairs; ++k) {
        if (k == indexedAxis) continue;
        if (axes[k].lo > axes[k].hi) refuseSubscript("invalid range");
        if (axes[k].hi > a.axisLength(k + 1)) refuseSubscript("Value out of range");
        single = single && axes[k].lo == axes[k].hi;
    }
    if (indexedCount > 1) refuseSubscript("Cannot extract a range this way");
    if (indexedAxis < 0 && single)
        return elementValue(a, a.pixelIndex1(axes[0].lo, axes[1].lo, axes[2].lo));
    if (indexedAxis >= 0 && !single) refuseSubscript("Cannot extract a range this way");
    if (indexedAxis >= 0) axes[indexedAxis].lo = axes[indexedAxis].hi = -1;
    davaveType box =
        extractBox(a, axes[0].lo, axes[0].hi, axes[1].lo, axes[1].hi, axes[2].lo, axes[2].hi);
    if (!isMatrix(box)) return failedSubscript();
    if (indexedAxis >= 0 && !box.fvalue->reindex(*indices)) {
        freeTempFits(box.fvalue);
        return failedSubscript();
    }
    return box;
}

// The reads of every kind of value; `written` holds 2 * pairs bounds.
davaveType readSubscript(const davaveType &arg, const davaveType *const *written, int pairs) {
    switch (arg.type) {
    case typeFits:
        if (!arg.fvalue) break;
        return readArray(*arg.fvalue, written, pairs);
    case typeStr:
        if (!arg.svalue) break;
        if (pairs > 1) refuseSubscript("Too many arguments to access subset of string");
        return readString(*arg.svalue, *written[0], *written[1]);
    case typeStrarr:
        if (!arg.arrvalue) break;
        if (pairs > 1) refuseSubscript("Too many arguments to access subset of stringarray");
        return readStringList(*arg.arrvalue, *written[0], *written[1]);
    case typeCon:
    case typeDbl:
    case typeCom:
        if (pairs > 1) refuseSubscript("Wrong number of arguments to access single number");
        return readNumber(arg, *written[0], *written[1]);
    case typeTxArr:
        if (!arg.txarrvalue) break;
        if (pairs > 1) refuseSubscript("Wrong number of arguments to access member of FITS list");
        return readListMember(*arg.txarrvalue, *written[0], *written[1]);
    default:
        break;
    }
    refuseSubscript("Wrong arg type to access subset");
}

} // namespace

davaveType extractrange(const davaveType &arg, const davaveType &x1, const davaveType &x2) {
    // The common a[i] of a loop, an integer position in an array, straight
    // to its element.
    if (arg.type == typeFits && arg.fvalue && x1.type == typeCon && x2.type == typeCon &&
        x1.lvalue == x2.lvalue && x1.lvalue != -1) {
        const Fits &a = *arg.fvalue;
        const txint64 at = static_cast<txint64>(x1.lvalue) + 1 - indexBase;
        if (at < 1 || at > a.elementCount) refuseSubscript("Index out of range");
        if (a.bitpix != Fits::C16) return realValue(a.valueAt(at - 1));
    }
    const davaveType *written[] = {&x1, &x2};
    return readSubscript(arg, written, 1);
}

davaveType extractrange(const davaveType &arg, const davaveType &x1, const davaveType &x2,
                        const davaveType &y1, const davaveType &y2) {
    const davaveType *written[] = {&x1, &x2, &y1, &y2};
    return readSubscript(arg, written, 2);
}

davaveType extractrange(const davaveType &arg, const davaveType &x1, const davaveType &x2,
                        const davaveType &y1, const davaveType &y2, const davaveType &z1,
                        const davaveType &z2) {
    const davaveType *written[] = {&x1, &x2, &y1, &y2, &z1, &z2};
    return readSubscript(arg, written, 3);
}

davaveType createrange(const davaveType &start, const davaveType &end) {
    if (!integral(start)) throw davaveTypeException("createrange: First argument must be integer.");
    if (!integral(end)) throw davaveTypeException("createrange: Second argument must be integer.");
    const txint64 from = start.toInt(), to = end.toInt();
    // Counting down when the end lies below the start, as [5:2] does.
    const txint64 stepBy = to >= from ? 1 : -1;
    const txint64 count = (to - from) * stepBy + 1;
    // The bound the interpreter's [a:b] keeps, with its text; a range that
    // cannot be made fails the statement.
    if (!rangeLengthAllowed(static_cast<double>(count), 4))
        throw davaveTypeException("Could not allocate enough memory");
    Fits *f = newTempFits();
    if (!f->create(count, 1, Fits::I4)) {
        freeTempFits(f);
        throw davaveTypeException("");
    }
    // Filled a block at a time, so that an interrupt ends a range of
    // billions of elements at once.
    int32_t *p = f->i4data;
    constexpr txint64 block = txint64(1) << 20;
    for (txint64 at = 0; at < count; at += block) {
        if (at > 0 && davaveInterruptPending()) {
            freeTempFits(f);
            throw davaveInterrupted();
        }
        const txint64 end = std::min(count, at + block);
        for (txint64 i = at; i < end; ++i) p[i] = static_cast<int32_t>(from + i * stepBy);
    }
    return arrayValue(f);
}
