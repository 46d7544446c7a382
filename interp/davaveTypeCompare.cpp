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

#include "Fits.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "subscripts.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txString.h"
#include "txStringList.h"

namespace {

bool isMatrix(const davaveType &v) { return v.type == typeFits && v.fvalue; }
bool isString(const davaveType &v) { return v.type == typeStr && v.svalue; }

// ---- Bounds -------------------------------------------------------------------

// A bound is integral when it is an integer or a real holding a whole
// number within the 32-bit range.
bool integral(const davaveType &v) { return v.isInt(); }

// The 1-based bounds of the range arithmetic: index base 0 counts from 0.
int rangeBound(const davaveType &v) {
    const txint64 bound = static_cast<txint64>(v.toInt()) + (indexBase == 0 ? 1 : 0);
    return static_cast<int>(std::min<txint64>(bound, INT32_MAX));
}

// A bound of extractrange as an integer: reals rounded half up (truncated
// after adding 0.5), anything else 0.
int32_t extractBound(const davaveType &v) {
    if (v.type == typeCon) return v.lvalue;
    if (v.type == typeDbl) return davaveType(v.dvalue + 0.5).toInt();
    return 0;
}

// One axis of extractrange: ordered, and 0-based from here on.
struct Span {
    txint64 lo, hi;
};

Span extractSpan(const davaveType &a, const davaveType &b) {
    txint64 lo = extractBound(a), hi = extractBound(b);
    if (lo > hi) std::swap(lo, hi);
    if (indexBase == 1) {
        --lo;
        --hi;
    }
    return {lo, hi};
}

// A 0-based box as 1-based int bounds for the array routines (values
// beyond the int range become an impossible bound, which they refuse).
int toBound(txint64 v) {
    return static_cast<int>(std::clamp<txint64>(v, INT32_MIN + 1, INT32_MAX));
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

// One element at 0-based coordinates as a real; 0 outside the array.
double elementAt(const Fits &a, txint64 x, txint64 y, txint64 z) {
    if (x < 0 || y < 0 || z < 0 || x >= a.axisLength(1) || y >= a.axisLength(2) ||
        z >= a.axisLength(3))
        return 0.0;
    return a.valueAt(a.pixelIndex(x, y, z));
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

// The box setter of two and three axes (z1 = z2 = 1 for two).
void setBox(davaveType &self, const davaveType *bounds[6], const davaveType &value) {
    if (!isMatrix(self)) refuseSetRange();
    for (int i = 0; i < 6; ++i)
        if (!integral(*bounds[i])) refuseSetRange();
    int b[6];
    for (int i = 0; i < 6; ++i) b[i] = bounds[i]->toInt();
    if (value.isReal() || isMatrix(value)) ownArray(self);
    if (value.isReal()) {
        DataWriteLocker lock(&dataLock());
        self.fvalue->setRange(value.toDouble(), b[0], b[1], b[2], b[3], b[4], b[5]);
    } else if (isMatrix(value)) {
        DataWriteLocker lock(&dataLock());
        self.fvalue->setRange(*value.fvalue, b[0], b[1], b[2], b[3], b[4], b[5]);
    } else {
        refuseSetRange();
    }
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
// range that does not fit the array is refused there without a message.
void changeRange(davaveType &self, RangeOp op, const davaveType *const *bounds, int count,
                 const davaveType &value) {
    int b[6];
    for (int i = 0; i < count; ++i) b[i] = rangeBound(*bounds[i]);
    ownArray(self);
    DataWriteLocker lock(&dataLock());
    if (value.isReal())
        applyRange(*self.fvalue, op, value.toDouble(), count, b);
    else
        applyRange(*self.fvalue, op, *value.fvalue, count, b);
}

void changeRange1(davaveType &self, RangeOp op, const davaveType &x, const davaveType &y,
                  const davaveType &value) {
    if (!isMatrix(self) || !integral(x) || !integral(y) || !(value.isReal() || isMatrix(value)))
        throw davaveTypeException("Wrong argument for adding range.\n");
    const davaveType *bounds[] = {&x, &y};
    changeRange(self, op, bounds, 2, value);
}

void changeRangeN(davaveType &self, RangeOp op, const davaveType *const *bounds, int count,
                  const davaveType &value) {
    if (!isMatrix(self)) throw davaveTypeException("1Wrong argument for adding range.\n");
    for (int i = 0; i < count; ++i)
        if (!integral(*bounds[i])) throw davaveTypeException("2Wrong argument for adding range.\n");
    if (!(value.isReal() || isMatrix(value)))
        throw davaveTypeException("3Wrong argument for adding range.\n");
    changeRange(self, op, bounds, count, value);
}

} // namespace

// ---- Comparisons ------------------------------------------------------------------

// Any pair of values; the header's inline operators compare two plain
// numbers themselves, alike.
bool davaveTypeGeneral::compare(relation rel, const davaveType &left, const davaveType &right) {
    if (!left.isReal()) {
        if (rel == equal) throw davaveTypeException("Wrong argument for '==' operator\n");
        return false;
    }
    if (!right.isReal()) return true;
    if (left.type == typeCon && right.type == typeCon) return holds(rel, left.lvalue, right.lvalue);
    // IEEE comparison: with a NaN only != holds.
    return holds(rel, left.toDouble(), right.toDouble());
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
    if (!isMatrix(*this)) refuseSetRange();
    if (!(integral(x1) || isMatrix(x1)) || !(integral(x2) || isMatrix(x2))) refuseSetRange();
    ownArray(*this);
    Fits &a = *fvalue;
    if (isMatrix(x1)) {
        // An index array: the listed 1-based flat indices get the number.
        if (!value.isReal()) refuseSetRange();
        DataWriteLocker lock(&dataLock());
        a.setAtIndices(value.toDouble(), *x1.fvalue);
        return;
    }
    const int i1 = x1.toInt(), i2 = isMatrix(x2) ? 0 : x2.toInt();
    if (i1 == i2 && i1 == -1) {
        // The whole first axis.
        DataWriteLocker lock(&dataLock());
        if (isMatrix(value))
            a.setRange(*value.fvalue, -1, -1, 1, 1, 1, 1);
        else
            a.setRange(value.toDouble(), -1, -1, 1, 1, 1, 1);
    } else if (i1 == i2) {
        if (!value.isReal()) refuseSetRange();
        DataWriteLocker lock(&dataLock());
        a.setValue(value.toDouble(), i1, 1, 1);
    } else if (value.isReal()) {
        DataWriteLocker lock(&dataLock());
        a.setRawRange(value.toDouble(), i1, i2);
    } else if (isMatrix(value) && value.fvalue->elementCount == static_cast<txint64>(i2) - i1 + 1) {
        DataWriteLocker lock(&dataLock());
        a.setRange(*value.fvalue, i1, i2, 1, 1, 1, 1);
    } else {
        refuseSetRange();
    }
}

void davaveType::setrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                          const davaveType &y2, const davaveType &value) {
    const davaveType one(1);
    const davaveType *bounds[6] = {&x1, &x2, &y1, &y2, &one, &one};
    setBox(*this, bounds, value);
}

void davaveType::setrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                          const davaveType &y2, const davaveType &z1, const davaveType &z2,
                          const davaveType &value) {
    const davaveType *bounds[6] = {&x1, &x2, &y1, &y2, &z1, &z2};
    setBox(*this, bounds, value);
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

davaveType extractrange(const davaveType &arg, const davaveType &x1, const davaveType &x2) {
    const Span s = extractSpan(x1, x2);
    switch (arg.type) {
    case typeCon:
    case typeDbl:
    case typeCom:
        return s.lo == 0 && s.hi == 0 ? arg : davaveType();

    case typeStr: {
        if (!arg.svalue) return davaveType();
        const txString &text = *arg.svalue;
        txString *part = newTempString();
        const txint64 length = static_cast<txint64>(text.size());
        if (s.lo < 0)
            *part = text;
        else if (s.lo < length)
            part->assign(text, static_cast<size_t>(s.lo),
                         static_cast<size_t>(std::min(s.hi, length - 1) - s.lo + 1));
        davaveType v;
        v.type = typeStr;
        v.svalue = part;
        return v;
    }

    case typeFits: {
        if (!arg.fvalue) return davaveType();
        const Fits &a = *arg.fvalue;
        if (isMatrix(x1)) {
            Fits *f = newTempFits();
            if (a.extractRange(*f, *x1.fvalue)) return arrayValue(f);
            freeTempFits(f);
            return davaveType();
        }
        if (s.lo < 0 || s.lo != s.hi)
            return extractBox(a, toBound(s.lo + 1), toBound(s.hi + 1), 1, 1, 1, 1);
        return realValue(a.valueAt(s.lo));
    }

    case typeStrarr: {
        if (!arg.arrvalue) return davaveType();
        const txStringList &list = *arg.arrvalue;
        const txint64 count = list.count();
        davaveType v;
        if (s.lo < 0) {
            v.type = typeStrarr;
            v.arrvalue = newTempStringListCopy(list);
        } else if (s.lo != s.hi) {
            txStringList *part = newTempStringList();
            for (txint64 i = s.lo; i <= s.hi && i < count; ++i) part->append(list[i]);
            v.type = typeStrarr;
            v.arrvalue = part;
        } else if (s.lo < count) {
            v.type = typeStr;
            v.svalue = newTempStringCopy(list[s.lo]);
        }
        // A single index beyond the list gives no value.
        return v;
    }

    default:
        return davaveType();
    }
}

namespace {

// The two- and three-axis forms (z spans 0 .. 0 for two axes).
davaveType extractBoxRange(const davaveType &arg, const Span (&axes)[3]) {
    const Fits &a = *arg.fvalue;
    bool single = true;
    for (const Span &s : axes) single = single && s.lo == s.hi && s.lo >= 0;
    if (single) return realValue(elementAt(a, axes[0].lo, axes[1].lo, axes[2].lo));
    return extractBox(a, toBound(axes[0].lo + 1), toBound(axes[0].hi + 1), toBound(axes[1].lo + 1),
                      toBound(axes[1].hi + 1), toBound(axes[2].lo + 1), toBound(axes[2].hi + 1));
}

[[noreturn]] void refuseExtract() {
    throw davaveTypeException("extractrange: Wrong argument type.");
}

} // namespace

davaveType extractrange(const davaveType &arg, const davaveType &x1, const davaveType &x2,
                        const davaveType &y1, const davaveType &y2) {
    if (!isMatrix(arg)) refuseExtract();
    const Span axes[3] = {extractSpan(x1, x2), extractSpan(y1, y2), {0, 0}};
    return extractBoxRange(arg, axes);
}

davaveType extractrange(const davaveType &arg, const davaveType &x1, const davaveType &x2,
                        const davaveType &y1, const davaveType &y2, const davaveType &z1,
                        const davaveType &z2) {
    if (!isMatrix(arg)) refuseExtract();
    const Span axes[3] = {extractSpan(x1, x2), extractSpan(y1, y2), extractSpan(z1, z2)};
    return extractBoxRange(arg, axes);
}

davaveType createrange(const davaveType &start, const davaveType &end) {
    if (!integral(start)) throw davaveTypeException("createrange: First argument must be integer.");
    if (!integral(end)) throw davaveTypeException("createrange: Second argument must be integer.");
    const txint64 from = start.toInt(), to = end.toInt();
    // Counting down when the end lies below the start, as [5:2] does.
    const txint64 stepBy = to >= from ? 1 : -1;
    const txint64 count = (to - from) * stepBy + 1;
    Fits *f = newTempFits();
    if (!f->create(count, 1, Fits::I4)) {
        freeTempFits(f);
        return davaveType();
    }
    int32_t *p = f->i4data;
    for (txint64 i = 0; i < count; ++i) p[i] = static_cast<int32_t>(from + i * stepBy);
    return arrayValue(f);
}
