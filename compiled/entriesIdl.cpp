// Entry points of IDL's operators and functions for routines translated
// from IDL: element by element over numbers and arrays, with IDL's integer
// rules, truth values, 0-based indices and "nothing found" results.
#include "entriesIdl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "Fits.h"
#include "entryResults.h"
#include "intWrap.h"
#include "subscripts.h"
#include "txComplex.h"
#include "txStringList.h"

using namespace entry;

namespace {

[[noreturn]] void refuse(const std::string &message) {
    throw davaveTypeException((message + "\n").c_str());
}

bool isStringArray(const davaveType &v) { return v.type == typeStrarr && v.arrvalue; }

bool isIntegerArray(const Fits &f) {
    return f.isIntegerType() && f.bscale == 1.0 && f.bzero == 0.0;
}

// A number or an array read element by element as doubles.
struct operand {
    const Fits *array = nullptr;
    const double *reals = nullptr; // the elements of an R8 array
    double number = 0.0;
    bool integer = false;
    txint64 count = 1;
    double at(txint64 i) const { return reals ? reals[i] : array ? array->valueAt(i) : number; }
};

operand operandOf(const davaveType &v, const char *what) {
    operand o;
    if (v.type == typeCon) {
        o.number = v.lvalue;
        o.integer = true;
    } else if (v.type == typeDbl) {
        o.number = v.dvalue;
    } else if (isArray(v)) {
        o.array = v.fvalue;
        if (v.fvalue->bitpix == Fits::R8) o.reals = v.fvalue->r8data;
        o.integer = isIntegerArray(*v.fvalue);
        o.count = v.fvalue->elementCount;
    } else if (v.type == typeUnknown) {
        refuse(std::string(what) + ": Variable is undefined.");
    } else {
        refuse(std::string(what) + ": Wrong argument type.");
    }
    return o;
}

// A new temporary vector of count elements of the type, its elements to be
// written by the caller: a copy of one made before of that length and type,
// whose header was built once (a literal evaluated pass after pass would
// build the same header every time, which costs more than its elements).
Fits *newVector(txint64 count, int type) {
    struct prototype {
        txint64 count;
        int type;
        Fits array;
    };
    // The few lengths a routine's literals have; the interpreter runs one
    // statement at a time.
    static std::vector<std::unique_ptr<prototype>> made;
    const prototype *p = nullptr;
    for (const auto &m : made)
        if (m->count == count && m->type == type) p = m.get();
    if (!p && made.size() < 32) {
        auto m = std::make_unique<prototype>();
        m->count = count;
        m->type = type;
        if (m->array.create(count, 1, type)) {
            made.push_back(std::move(m));
            p = made.back().get();
        }
    }
    Fits *f = newTempFits();
    const bool done = p ? f->copyLayout(p->array) : f->create(count, 1, type);
    if (!done) {
        freeTempFits(f);
        refuse("Could not allocate enough memory");
    }
    return f;
}

// A new temporary array of the type shaped like the source (or a vector of
// count elements without a source).
Fits *newArrayLike(const Fits *shape, txint64 count, int type) {
    Fits *f = newTempFits();
    const bool made =
        shape && shape->elementCount == count
            ? f->create(shape->naxis[1], shape->axisLength(2), shape->axisLength(3), type)
            : f->create(count, 1, type);
    if (!made) {
        freeTempFits(f);
        refuse("Could not allocate enough memory");
    }
    return f;
}

// result = f(a, b) element by element. Two numbers give a number (an
// integer when integerResult); otherwise an array as long as the shorter
// array operand, I4 when integerResult, else R8.
template <typename F>
davaveType elementwise(const davaveType &left, const davaveType &right, const char *what,
                       bool integerResult, F f) {
    const operand a = operandOf(left, what), b = operandOf(right, what);
    if (!a.array && !b.array) {
        const double v = f(a.number, b.number);
        return integerResult ? davaveType(static_cast<int>(v)) : davaveType(v);
    }
    txint64 n = a.array ? a.count : b.count;
    if (a.array && b.array && b.count < n) n = b.count;
    const Fits *shape = a.array && a.count == n ? a.array : b.array;
    Fits *out = newArrayLike(shape, n, integerResult ? Fits::I4 : Fits::R8);
    if (integerResult) {
        int32_t *p = out->i4data;
        for (txint64 i = 0; i < n; ++i) p[i] = static_cast<int32_t>(f(a.at(i), b.at(i)));
    } else {
        double *p = out->r8data;
        for (txint64 i = 0; i < n; ++i) p[i] = f(a.at(i), b.at(i));
    }
    return arrayValue(out);
}

bool bothIntegers(const davaveType &a, const davaveType &b) {
    const bool ia = a.type == typeCon || (isArray(a) && isIntegerArray(*a.fvalue));
    const bool ib = b.type == typeCon || (isArray(b) && isIntegerArray(*b.fvalue));
    return ia && ib;
}

// Truncation of a double holding an integer quotient or a real into 32 bits.
double truncatedValue(double v) { return static_cast<double>(truncated(std::trunc(v))); }

double integerPower(double base, double exponent) {
    const int64_t b = static_cast<int64_t>(base);
    int64_t e = static_cast<int64_t>(exponent);
    if (e < 0) {
        // Only 1 and -1 have integer reciprocals.
        if (b == 1) return 1;
        if (b == -1) return (e % 2 == 0) ? 1 : -1;
        if (b == 0) refuse("Program caused arithmetic error: Integer divide by 0");
        return 0;
    }
    uint32_t result = 1, factor = static_cast<uint32_t>(b);
    while (e > 0) {
        if (e & 1) result *= factor;
        factor *= factor;
        e >>= 1;
    }
    return static_cast<int32_t>(result);
}

int compareCode(const char *op) {
    if (!op) return -1;
    if (std::strcmp(op, "==") == 0) return 0;
    if (std::strcmp(op, "!=") == 0) return 1;
    if (std::strcmp(op, "<") == 0) return 2;
    if (std::strcmp(op, "<=") == 0) return 3;
    if (std::strcmp(op, ">") == 0) return 4;
    if (std::strcmp(op, ">=") == 0) return 5;
    return -1;
}

template <typename T> bool holds(int code, const T &a, const T &b) {
    switch (code) {
    case 0:
        return a == b;
    case 1:
        return !(a == b);
    case 2:
        return a < b;
    case 3:
        return a <= b;
    case 4:
        return a > b;
    default:
        return a >= b;
    }
}

bool truthOf(double v, bool integer) {
    return integer ? (static_cast<int64_t>(v) & 1) != 0 : v != 0.0;
}

// A real as IDL reads a string as a number: leading blanks, then the
// longest number; no number reads as 0.
double numberFromText(const txString &s) {
    const char *p = s.c_str();
    char *end = nullptr;
    const double v = std::strtod(p, &end);
    return end == p ? 0.0 : v;
}

// The converted value of a for double, float, fix, long, floor, ceil and
// round: numbers and strings give a number, arrays a new array of the
// type (I4 for integer results).
template <typename F>
davaveType converted(const davaveType &a, const char *what, int arrayType, bool integerResult,
                     F f) {
    if (isString(a)) {
        const double v = f(numberFromText(*a.svalue));
        return integerResult ? davaveType(static_cast<int>(v)) : davaveType(v);
    }
    const operand o = operandOf(a, what);
    if (!o.array) {
        const double v = f(o.number);
        return integerResult ? davaveType(static_cast<int>(v)) : davaveType(v);
    }
    Fits *out = newArrayLike(o.array, o.count, arrayType);
    for (txint64 i = 0; i < o.count; ++i) {
        const double v = f(o.at(i));
        switch (arrayType) {
        case Fits::I4:
            out->i4data[i] = static_cast<int32_t>(v);
            break;
        case Fits::R4:
            out->r4data[i] = static_cast<float>(v);
            break;
        default:
            out->r8data[i] = v;
            break;
        }
    }
    return arrayValue(out);
}

// A 0-based position from an index under the index base; real indices
// are truncated as IDL truncates them. An index beyond any array (an
// infinity, or past 2^62) stands at +-2^62, NaN below the first element:
// out of range alone, clipped in an index array.
txint64 positionOf(double index) {
    constexpr double farthest = 4611686018427387904.0; // 2^62
    const double t = std::trunc(index);
    const double at = t == t ? std::max(-farthest, std::min(farthest, t)) : -farthest;
    return static_cast<txint64>(at) - indexBase;
}

[[noreturn]] void outOfRange() {
    refuse("Attempt to subscript an array with an index that is out of range.");
}

// The 0-based position of a scalar subscript along a run of `count`
// elements: a negative index counts from the end (-1 the last), as IDL's
// scalar subscripts and range bounds do. The caller checks the range.
txint64 scalarPosition(double index, txint64 count) {
    const txint64 at = positionOf(index);
    return at < 0 ? at + count : at;
}

// The position of an element of an index array, clipped to the array as
// IDL clips index arrays: below the first element the first, past the end
// the last (of `count` elements).
txint64 clippedPosition(double index, txint64 count) {
    const txint64 at = positionOf(index);
    if (at < 0 || count < 1) return 0;
    return at >= count ? count - 1 : at;
}

// The bounds of a subscript of v with one pair (low, high) per axis, a
// whole axis -1, -1: the pairs beyond v's axes are dropped when each
// names the only element of such an axis (0, 0:0 or *), as IDL allows;
// any other index there is out of range.
std::vector<davaveType> ownAxes(const davaveType &v, std::vector<davaveType> bounds) {
    const size_t axes = isArray(v) ? static_cast<size_t>(std::max<txint64>(v.fvalue->naxis[0], 1)) : 0;
    while (bounds.size() / 2 > std::max<size_t>(axes, 1)) {
        const davaveType &lo = bounds[bounds.size() - 2], &hi = bounds.back();
        if (!lo.isReal() || !hi.isReal()) refuse("subscript: Wrong argument type.");
        const bool whole = lo.toDouble() == -1 && hi.toDouble() == -1;
        if (!whole && (positionOf(lo.toDouble()) != 0 || positionOf(hi.toDouble()) != 0))
            outOfRange();
        bounds.resize(bounds.size() - 2);
    }
    return bounds;
}

// Stores the value at a 0-based storage position of the array.
void storeAt(Fits &f, txint64 position, double value) {
    const txint64 n1 = f.naxis[1], n2 = f.axisLength(2);
    if (position < 0 || position >= f.elementCount) outOfRange();
    // The common types directly; integers are truncated toward zero (and
    // wrap) as setValue stores them.
    switch (f.bitpix) {
    case Fits::R8:
        f.r8data[position] = value;
        return;
    case Fits::R4:
        f.r4data[position] = static_cast<float>(value);
        return;
    case Fits::I4:
        if (isIntegerArray(f) && value > -9.2e18 && value < 9.2e18) {
            f.i4data[position] =
                static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value)));
            return;
        }
        break;
    default:
        break;
    }
    const txint64 x = position % n1, y = (position / n1) % n2, z = position / (n1 * n2);
    f.setValue(value, static_cast<int>(x + 1), static_cast<int>(y + 1), static_cast<int>(z + 1));
}

int typeOfCode(int code) {
    switch (code) {
    case Fits::I1:
    case Fits::I2:
    case Fits::I4:
    case Fits::R4:
    case Fits::R8:
        return code;
    default:
        refuse("idlarray: Wrong element type.");
    }
}

txint64 lengthOf(const davaveType &n) {
    if (!n.isReal()) refuse("Array dimensions must be numbers.");
    const txint64 v = static_cast<txint64>(n.toDouble());
    if (v < 1) refuse("Array dimensions must be greater than 0.");
    return v;
}

} // namespace

davaveType davaveFunction_idlwhere(davaveType mask) {
    const operand m = operandOf(mask, "where");
    txint64 found = 0;
    for (txint64 i = 0; i < m.count; ++i)
        if (m.at(i) != 0.0) ++found;
    if (found == 0) return davaveType(-1);
    Fits *out = newArrayLike(nullptr, found, Fits::I4);
    int32_t *p = out->i4data;
    for (txint64 i = 0, k = 0; i < m.count; ++i)
        if (m.at(i) != 0.0) p[k++] = static_cast<int32_t>(i + indexBase);
    return arrayValue(out);
}

davaveType davaveFunction_idlwhere(davaveType mask, davaveType &count) {
    const davaveType result = davaveFunction_idlwhere(mask);
    count = davaveType(result.type == typeFits ? static_cast<int>(result.fvalue->elementCount) : 0);
    return result;
}

davaveType davaveFunction_idladd(davaveType a, davaveType b) {
    const bool textA = isString(a) || isStringArray(a), textB = isString(b) || isStringArray(b);
    if (textA || textB) {
        if (!textA || !textB) refuse("+: Unable to join a string and a number.");
        if (isString(a) && isString(b)) return stringValue(*a.svalue + *b.svalue);
        // Joined element by element: a string goes with every element of a
        // string array, two string arrays give as many as the shorter has.
        const txint64 na = isString(a) ? -1 : static_cast<txint64>(a.arrvalue->size());
        const txint64 nb = isString(b) ? -1 : static_cast<txint64>(b.arrvalue->size());
        const txint64 n = na < 0 ? nb : nb < 0 ? na : std::min(na, nb);
        davaveType r;
        r.type = typeStrarr;
        r.arrvalue = newTempStringList();
        for (txint64 i = 0; i < n; ++i)
            r.arrvalue->push_back((na < 0 ? *a.svalue : (*a.arrvalue)[static_cast<size_t>(i)]) +
                                  (nb < 0 ? *b.svalue : (*b.arrvalue)[static_cast<size_t>(i)]));
        return r;
    }
    if (bothIntegers(a, b))
        return elementwise(a, b, "+", true, [](double x, double y) {
            return static_cast<double>(wrapAdd(static_cast<int32_t>(x), static_cast<int32_t>(y)));
        });
    return elementwise(a, b, "+", false, [](double x, double y) { return x + y; });
}

davaveType davaveFunction_idlsubtract(davaveType a, davaveType b) {
    if (bothIntegers(a, b))
        return elementwise(a, b, "-", true, [](double x, double y) {
            return static_cast<double>(wrapSub(static_cast<int32_t>(x), static_cast<int32_t>(y)));
        });
    return elementwise(a, b, "-", false, [](double x, double y) { return x - y; });
}

davaveType davaveFunction_idlmultiply(davaveType a, davaveType b) {
    if (bothIntegers(a, b))
        return elementwise(a, b, "*", true, [](double x, double y) {
            return static_cast<double>(wrapMul(static_cast<int32_t>(x), static_cast<int32_t>(y)));
        });
    return elementwise(a, b, "*", false, [](double x, double y) { return x * y; });
}

davaveType davaveFunction_idlnegate(davaveType a) {
    return davaveFunction_idlsubtract(davaveType(0), a);
}

davaveType davaveFunction_idlmath(const char *name, davaveType a) {
    using fn = double (*)(double);
    static const struct {
        const char *name;
        fn f;
    } table[] = {
        {"sin", [](double x) { return std::sin(x); }},
        {"cos", [](double x) { return std::cos(x); }},
        {"tan", [](double x) { return std::tan(x); }},
        {"asin", [](double x) { return std::asin(x); }},
        {"acos", [](double x) { return std::acos(x); }},
        {"atan", [](double x) { return std::atan(x); }},
        {"sinh", [](double x) { return std::sinh(x); }},
        {"cosh", [](double x) { return std::cosh(x); }},
        {"tanh", [](double x) { return std::tanh(x); }},
        {"exp", [](double x) { return std::exp(x); }},
        {"sqrt", [](double x) { return std::sqrt(x); }},
        {"abs", [](double x) { return std::fabs(x); }},
        {"alog", [](double x) { return std::log(x); }},
        {"alog10", [](double x) { return std::log10(x); }},
    };
    const std::string n = name ? name : "";
    for (const auto &t : table)
        if (n == t.name) {
            const fn f = t.f;
            const bool integer = n == "abs" && bothIntegers(a, davaveType(0));
            return elementwise(a, davaveType(0), name, integer,
                               [f](double x, double) { return f(x); });
        }
    refuse(n + ": no such function.");
}

davaveType davaveFunction_idlatan2(davaveType y, davaveType x) {
    return elementwise(y, x, "atan", false, [](double a, double b) { return std::atan2(a, b); });
}

davaveType davaveFunction_idldivide(davaveType a, davaveType b) {
    if (bothIntegers(a, b))
        return elementwise(a, b, "/", true, [](double x, double y) {
            if (y == 0.0) refuse("Program caused arithmetic error: Integer divide by 0");
            return truncatedValue(x / y);
        });
    if (isNumber(a) && isNumber(b)) return davaveType(numberOf(a) / numberOf(b));
    if ((isNumber(a) || isArray(a)) && (isNumber(b) || isArray(b)))
        return elementwise(a, b, "/", false, [](double x, double y) { return x / y; });
    return a / b;
}

davaveType davaveFunction_idlpower(davaveType a, davaveType b) {
    if (bothIntegers(a, b)) return elementwise(a, b, "^", true, integerPower);
    return elementwise(a, b, "^", false, [](double x, double y) { return std::pow(x, y); });
}

davaveType davaveFunction_idlmod(davaveType a, davaveType b) {
    if (bothIntegers(a, b))
        return elementwise(a, b, "mod", true, [](double x, double y) {
            if (y == 0.0) refuse("Program caused arithmetic error: Integer divide by 0");
            return std::fmod(x, y);
        });
    return elementwise(a, b, "mod", false, [](double x, double y) { return std::fmod(x, y); });
}

davaveType davaveFunction_idlmax(davaveType a, davaveType b) {
    // IDL's > takes the other operand where one is NaN in the same way as
    // the comparison a > b ? a : b.
    return elementwise(a, b, ">", bothIntegers(a, b),
                       [](double x, double y) { return x > y ? x : y; });
}

davaveType davaveFunction_idlmin(davaveType a, davaveType b) {
    return elementwise(a, b, "<", bothIntegers(a, b),
                       [](double x, double y) { return x < y ? x : y; });
}

davaveType davaveFunction_idlcompare(davaveType a, const char *op, davaveType b) {
    const int code = compareCode(op);
    if (code < 0) refuse("comparison: Wrong operator.");
    if (isString(a) && isString(b))
        return davaveType(holds<std::string>(code, *a.svalue, *b.svalue) ? 1 : 0);
    if ((isStringArray(a) || isString(a)) && (isStringArray(b) || isString(b))) {
        // Texts element by element: a string array and a string, or two
        // string arrays as far as the shorter goes.
        const txint64 na = isString(a) ? -1 : static_cast<txint64>(a.arrvalue->size());
        const txint64 nb = isString(b) ? -1 : static_cast<txint64>(b.arrvalue->size());
        const txint64 n = na < 0 ? nb : nb < 0 ? na : std::min(na, nb);
        auto text = [](const davaveType &v, txint64 i) -> const std::string & {
            return isString(v) ? *v.svalue : (*v.arrvalue)[static_cast<size_t>(i)];
        };
        Fits *out = newArrayLike(nullptr, n, Fits::I4);
        for (txint64 i = 0; i < n; ++i)
            out->i4data[i] = holds<std::string>(code, text(a, i), text(b, i)) ? 1 : 0;
        return arrayValue(out);
    }
    return elementwise(a, b, "comparison", true,
                       [code](double x, double y) { return holds(code, x, y) ? 1.0 : 0.0; });
}

davaveType davaveFunction_idland(davaveType a, davaveType b) {
    if (bothIntegers(a, b))
        return elementwise(a, b, "and", true, [](double x, double y) {
            return static_cast<double>(static_cast<int32_t>(x) & static_cast<int32_t>(y));
        });
    return elementwise(a, b, "and", false, [](double x, double y) { return x != 0.0 ? y : 0.0; });
}

davaveType davaveFunction_idlor(davaveType a, davaveType b) {
    if (bothIntegers(a, b))
        return elementwise(a, b, "or", true, [](double x, double y) {
            return static_cast<double>(static_cast<int32_t>(x) | static_cast<int32_t>(y));
        });
    return elementwise(a, b, "or", false, [](double x, double y) { return x != 0.0 ? x : y; });
}

davaveType davaveFunction_idlnot(davaveType a) {
    if (isString(a)) return davaveType(a.svalue->empty() ? 1 : 0);
    return elementwise(a, davaveType(0), "~", true,
                       [](double x, double) { return x == 0.0 ? 1.0 : 0.0; });
}

davaveType davaveFunction_idltruth(davaveType a) {
    if (isString(a)) return davaveType(a.svalue->empty() ? 0 : 1);
    if (isComplex(a)) return davaveType(a.cvalue->abs() != 0.0 ? 1 : 0);
    const operand o = operandOf(a, "condition");
    if (o.count != 1) refuse("Expression must be a scalar or 1 element array in this context.");
    return davaveType(truthOf(o.at(0), o.integer) ? 1 : 0);
}

namespace {

// The lengths of the first three axes of a number (1 x 1 x 1) or an
// array (a vector of n is n x 1 x 1), and its axis count.
struct extent {
    txint64 n[3] = {1, 1, 1};
    int axes = 0;
};

extent extentOf(const operand &o) {
    extent e;
    if (!o.array) return e;
    e.n[0] = o.array->naxis[1];
    e.n[1] = o.array->axisLength(2);
    e.n[2] = o.array->axisLength(3);
    e.axes = o.array->naxis[0];
    return e;
}

bool isText(const davaveType &v) { return isString(v) || v.type == typeStrarr; }

// [a, b] (axis 0) or [[a], [b]] (axis 1) of IDL: the two are joined along
// the axis; their other axes must agree. Two numbers or vectors give a
// vector. The result is I4 when both are integers, else R8.
davaveType joined(const davaveType &a, const davaveType &b, int axis) {
    if (isText(a) || isText(b)) {
        if (!(isText(a) && isText(b))) refuse("Unable to join strings and numbers in a bracketed list.");
        davaveType r;
        r.initappend(&a);
        r.append(&b);
        return r;
    }
    const operand x = operandOf(a, "[]"), y = operandOf(b, "[]");
    const extent ex = extentOf(x), ey = extentOf(y);
    for (int k = 0; k < 3; ++k)
        if (k != axis && ex.n[k] != ey.n[k])
            refuse("Unable to concatenate variables because the dimensions do not agree.");
    extent out = ex;
    out.n[axis] = ex.n[axis] + ey.n[axis];
    const bool integer = x.integer && y.integer;
    const int type = integer ? Fits::I4 : Fits::R8;
    Fits *f = newTempFits();
    const bool vector = out.n[1] == 1 && out.n[2] == 1;
    const bool made = vector ? f->create(out.n[0], 1, type)
                             : f->create(out.n[0], out.n[1], out.n[2], type);
    if (!made) {
        freeTempFits(f);
        refuse("Could not allocate enough memory");
    }
    // Storage order: axis 0 fastest. An element of the result comes from
    // the first operand below its length along the axis, else from the
    // second.
    txint64 i = 0;
    for (txint64 z = 0; z < out.n[2]; ++z)
        for (txint64 yy = 0; yy < out.n[1]; ++yy)
            for (txint64 xx = 0; xx < out.n[0]; ++xx, ++i) {
                txint64 c[3] = {xx, yy, z};
                const bool first = c[axis] < ex.n[axis];
                if (!first) c[axis] -= ex.n[axis];
                const extent &e = first ? ex : ey;
                const txint64 at = c[0] + e.n[0] * (c[1] + e.n[1] * c[2]);
                const double v = first ? x.at(at) : y.at(at);
                if (integer)
                    f->i4data[i] = static_cast<int32_t>(v);
                else
                    f->r8data[i] = v;
            }
    return arrayValue(f);
}

} // namespace

davaveType davaveFunction_idlconcat(davaveType a) {
    if (isText(a)) {
        davaveType r;
        r.initappend(&a);
        return r;
    }
    // One item keeps its shape; a number becomes a vector of one element.
    const operand x = operandOf(a, "[]");
    if (x.array) return davaveFunction_idlcopy(a);
    Fits *f = newVector(1, x.integer ? Fits::I4 : Fits::R8);
    if (x.integer)
        f->i4data[0] = static_cast<int32_t>(x.number);
    else
        f->r8data[0] = x.number;
    return arrayValue(f);
}

davaveType davaveFunction_idlconcat(davaveType a, davaveType b) {
    if ((a.type == typeCon || a.type == typeDbl) && (b.type == typeCon || b.type == typeDbl))
        return davaveFunction_idlconcatlist({a, b});
    return joined(a, b, 0);
}

davaveType davaveFunction_idlconcatlist(std::initializer_list<davaveType> items) {
    // Numbers only, the usual literal: the vector the joins give (integers
    // when every item is one, else 64-bit reals), filled in one pass.
    bool numbers = items.size() > 0, integers = true;
    for (const davaveType &v : items) {
        numbers = numbers && (v.type == typeCon || v.type == typeDbl);
        integers = integers && v.type == typeCon;
    }
    if (numbers) {
        Fits *f = newVector(static_cast<txint64>(items.size()), integers ? Fits::I4 : Fits::R8);
        txint64 i = 0;
        for (const davaveType &v : items) {
            if (integers)
                f->i4data[i++] = v.lvalue;
            else
                f->r8data[i++] = v.type == typeCon ? static_cast<double>(v.lvalue) : v.dvalue;
        }
        return arrayValue(f);
    }
    const davaveType *p = items.begin();
    if (items.size() == 1) return davaveFunction_idlconcat(*p);
    davaveType out = joined(p[0], p[1], 0);
    for (size_t k = 2; k < items.size(); ++k) out = joined(out, p[k], 0);
    return out;
}

davaveType davaveFunction_idlconcatrows(davaveType a, davaveType b) { return joined(a, b, 1); }

davaveType davaveFunction_idlmatrixproduct(davaveType a, davaveType b) {
    const operand x = operandOf(a, "#"), y = operandOf(b, "#");
    const extent ex = extentOf(x), ey = extentOf(y);
    if (ex.n[2] > 1 || ey.n[2] > 1) refuse("#: Operands of more than two axes.");
    // The operands as columns x rows.
    txint64 a0 = ex.n[0], a1 = ex.n[1], b0 = ey.n[0], b1 = ey.n[1];
    const bool vectorA = ex.axes < 2, vectorB = ey.axes < 2;
    if (vectorA && !vectorB && b0 == a0) {
        a1 = a0;
        a0 = 1;
    }
    if (vectorB && (vectorA || a1 != b0)) {
        b1 = b0;
        b0 = 1;
    }
    if (a1 != b0) refuse("#: Operands of matrix multiply have incompatible dimensions.");
    const bool integer = x.integer && y.integer;
    const int type = integer ? Fits::I4 : Fits::R8;
    Fits *f = newTempFits();
    if (!(b1 == 1 ? f->create(a0, 1, type) : f->create(a0, b1, type))) {
        freeTempFits(f);
        refuse("Could not allocate enough memory");
    }
    // Integers wrap in 32 bits, as IDL's long products and sums do.
    for (txint64 j = 0; j < b1; ++j)
        for (txint64 i = 0; i < a0; ++i) {
            double sum = 0.0;
            int32_t whole = 0;
            for (txint64 k = 0; k < a1; ++k) {
                const double u = x.at(i + a0 * k), w = y.at(k + b0 * j);
                if (integer)
                    whole = wrapAdd(whole, wrapMul(static_cast<int32_t>(u), static_cast<int32_t>(w)));
                else
                    sum += u * w;
            }
            if (integer)
                f->i4data[i + a0 * j] = whole;
            else
                f->r8data[i + a0 * j] = sum;
        }
    return arrayValue(f);
}

namespace {

// A new string array of the given items of a string array.
davaveType stringsAt(const txStringList &items, const std::vector<txint64> &positions) {
    davaveType r;
    r.type = typeStrarr;
    r.arrvalue = newTempStringList();
    for (txint64 p : positions) r.arrvalue->push_back(items[static_cast<size_t>(p)]);
    return r;
}

// v[index] of a string array: a number gives the string at the index, an
// index array the strings it lists, clipped as for numbers.
davaveType stringElement(const davaveType &v, const davaveType &index) {
    const txStringList &items = *v.arrvalue;
    const txint64 n = static_cast<txint64>(items.size());
    if (index.isReal()) {
        const txint64 at = scalarPosition(index.toDouble(), n);
        if (at < 0 || at >= n) outOfRange();
        return stringValue(items[static_cast<size_t>(at)]);
    }
    if (!isArray(index) || n < 1) refuse("subscript: Wrong argument type.");
    std::vector<txint64> positions;
    const Fits &list = *index.fvalue;
    for (txint64 i = 0; i < list.elementCount; ++i) {
        positions.push_back(clippedPosition(list.valueAt(i), n));
    }
    return stringsAt(items, positions);
}

} // namespace

davaveType davaveFunction_idlelement(davaveType v, davaveType index) {
    if (isStringArray(v)) return stringElement(v, index);
    if (index.isReal()) {
        if (v.type == typeCon || v.type == typeDbl || isString(v) || isComplex(v)) {
            if (scalarPosition(index.toDouble(), 1) != 0) outOfRange();
            return v;
        }
        if (!isArray(v)) refuse("subscript: Wrong argument type.");
        const txint64 at = scalarPosition(index.toDouble(), v.fvalue->elementCount);
        if (at < 0 || at >= v.fvalue->elementCount) outOfRange();
        const Fits &f = *v.fvalue;
        if (isIntegerArray(f)) return davaveType(static_cast<int>(f.valueAt(at)));
        return davaveType(f.valueAt(at));
    }
    if (!isArray(index)) refuse("subscript: Wrong argument type.");
    const Fits &list = *index.fvalue;
    const txint64 n = list.elementCount;
    if (v.type == typeCon || v.type == typeDbl) {
        // A number is an array of one element.
        Fits *out = newArrayLike(&list, n, v.type == typeCon ? Fits::I4 : Fits::R8);
        for (txint64 i = 0; i < n; ++i) {
            if (v.type == typeCon)
                out->i4data[i] = v.lvalue;
            else
                out->r8data[i] = v.dvalue;
        }
        return arrayValue(out);
    }
    if (!isArray(v)) refuse("subscript: Wrong argument type.");
    const Fits &f = *v.fvalue;
    const int type =
        f.bitpix == Fits::C16 || (!isIntegerArray(f) && f.isIntegerType()) ? Fits::R8 : f.bitpix;
    Fits *out = newArrayLike(&list, n, type);
    for (txint64 i = 0; i < n; ++i) storeAt(*out, i, f.valueAt(clippedPosition(list.valueAt(i), f.elementCount)));
    return arrayValue(out);
}

namespace {

// The storage position, under the index base, of the element v[i, j, k]
// given by numbers; subscripts beyond v's axes must be 0.
davaveType elementIndex(const davaveType &v, const std::vector<davaveType> &indices) {
    std::vector<davaveType> pairs;
    for (const davaveType &d : indices) {
        if (!d.isReal()) refuse("subscript: Wrong argument type.");
        pairs.push_back(d);
        pairs.push_back(d);
    }
    const std::vector<davaveType> own = ownAxes(v, pairs);
    if (!isArray(v)) {
        if (scalarPosition(own[0].toDouble(), 1) != 0) outOfRange();
        return davaveType(static_cast<int>(indexBase));
    }
    const Fits &f = *v.fvalue;
    txint64 at = 0, stride = 1;
    for (size_t k = 0; k < own.size(); k += 2) {
        const txint64 n = f.axisLength(static_cast<int>(k / 2 + 1));
        const txint64 p = scalarPosition(own[k].toDouble(), n);
        if (p < 0 || p >= n) outOfRange();
        at += p * stride;
        stride *= n;
    }
    return davaveType(static_cast<int>(at + indexBase));
}

} // namespace

davaveType davaveFunction_idlelement(davaveType v, davaveType i, davaveType j) {
    return davaveFunction_idlelement(v, elementIndex(v, {i, j}));
}

davaveType davaveFunction_idlelement(davaveType v, davaveType i, davaveType j, davaveType k) {
    return davaveFunction_idlelement(v, elementIndex(v, {i, j, k}));
}

namespace {

// One subscript of an array of more than one axis counts its elements in
// storage order, as IDL does: the 0-based first and last position of the
// range (a whole axis -1, -1 is every element).
void flatBounds(const Fits &f, const davaveType &x1, const davaveType &x2, txint64 &lo,
                txint64 &hi) {
    if (!x1.isReal() || !x2.isReal()) refuse("subscript: Wrong argument type.");
    if (x1.toDouble() == -1 && x2.toDouble() == -1) {
        lo = 0;
        hi = f.elementCount - 1;
        return;
    }
    lo = scalarPosition(x1.toDouble(), f.elementCount);
    hi = scalarPosition(x2.toDouble(), f.elementCount);
    if (lo < 0 || hi < lo || hi >= f.elementCount) outOfRange();
}

bool hasAxes(const davaveType &v) { return isArray(v) && v.fvalue->naxis[0] > 1; }

} // namespace

davaveType davaveFunction_idlrange(davaveType v, davaveType x1, davaveType x2) {
    if (isStringArray(v)) {
        // The strings of the range, as a string array.
        if (!x1.isReal() || !x2.isReal()) refuse("subscript: Wrong argument type.");
        const txint64 n = static_cast<txint64>(v.arrvalue->size());
        const bool whole = x1.toDouble() == -1 && x2.toDouble() == -1;
        const txint64 lo = whole ? 0 : scalarPosition(x1.toDouble(), n);
        const txint64 hi = whole ? n - 1 : scalarPosition(x2.toDouble(), n);
        if (lo < 0 || hi < lo || hi >= n) outOfRange();
        std::vector<txint64> positions;
        for (txint64 p = lo; p <= hi; ++p) positions.push_back(p);
        return stringsAt(*v.arrvalue, positions);
    }
    if (hasAxes(v)) {
        // The part of the elements in storage order, as a vector.
        txint64 lo = 0, hi = 0;
        flatBounds(*v.fvalue, x1, x2, lo, hi);
        davaveType flat = davaveFunction_idlcopy(v);
        flat.fvalue->reshape(flat.fvalue->elementCount, 1, 1);
        return davaveFunction_idlrange(flat, davaveType(static_cast<int>(lo + indexBase)),
                                       davaveType(static_cast<int>(hi + indexBase)));
    }
    return davaveFunction_idlrange(v, x1, x2, davaveType(-1), davaveType(-1));
}

davaveType davaveFunction_idlrange(davaveType v, davaveType x1, davaveType x2, davaveType y1,
                                   davaveType y2) {
    // A third axis left out is its first plane, as IDL takes it.
    const davaveType first(static_cast<int>(indexBase));
    return davaveFunction_idlrange(v, x1, x2, y1, y2, first, first);
}

namespace {

// The bounds of a range of the array v, one pair per axis of v: a whole
// axis stays -1, -1; any other pair becomes the checked positions, written
// under the index base, a negative bound counted from the end of its axis.
// A pair outside the axis or with its low bound above its high bound is
// out of range, as in IDL (no clipping as Davave's own ranges clip).
std::vector<davaveType> checkedBounds(const davaveType &v, std::vector<davaveType> b) {
    const Fits &f = *v.fvalue;
    for (size_t k = 0; k + 1 < b.size(); k += 2) {
        if (!b[k].isReal() || !b[k + 1].isReal()) refuse("subscript: Wrong argument type.");
        if (b[k].toDouble() == -1 && b[k + 1].toDouble() == -1) continue;
        const txint64 n = f.axisLength(static_cast<int>(k / 2 + 1));
        const txint64 lo = scalarPosition(b[k].toDouble(), n);
        const txint64 hi = scalarPosition(b[k + 1].toDouble(), n);
        if (lo < 0 || hi < lo || hi >= n) outOfRange();
        b[k] = davaveType(static_cast<int>(lo + indexBase));
        b[k + 1] = davaveType(static_cast<int>(hi + indexBase));
    }
    return b;
}

} // namespace

davaveType davaveFunction_idlrange(davaveType v, davaveType x1, davaveType x2, davaveType y1,
                                   davaveType y2, davaveType z1, davaveType z2) {
    std::vector<davaveType> b = ownAxes(v, {x1, x2, y1, y2, z1, z2});
    // A number subscripted by its only element.
    if (!isArray(v)) {
        if (scalarPosition(b[0].toDouble(), 1) != 0 && b[0].toDouble() != -1) outOfRange();
        return v;
    }
    b = checkedBounds(v, b);
    const davaveType part = b.size() == 2   ? extractrange(v, b[0], b[1])
                            : b.size() == 4 ? extractrange(v, b[0], b[1], b[2], b[3])
                                            : extractrange(v, b[0], b[1], b[2], b[3], b[4], b[5]);
    // A range gives an array in IDL, also of one element, shaped by the
    // counts along the axes (a column of a matrix stays 1 x n).
    if (part.type == typeCon || part.type == typeDbl) return davaveFunction_idlconcat(part);
    if (isArray(part)) {
        txint64 n[3] = {1, 1, 1};
        for (size_t k = 0; k < b.size(); k += 2) {
            const bool whole = b[k].toDouble() == -1 && b[k + 1].toDouble() == -1;
            n[k / 2] = whole ? v.fvalue->axisLength(static_cast<int>(k / 2 + 1))
                             : positionOf(b[k + 1].toDouble()) - positionOf(b[k].toDouble()) + 1;
        }
        if (n[0] * n[1] * n[2] == part.fvalue->elementCount &&
            (part.fvalue->naxis[1] != n[0] || part.fvalue->axisLength(2) != n[1]))
            part.fvalue->reshape(n[0], n[1], n[2]);
    }
    return part;
}

namespace {

// A bound as setrange reads it: written under the index base.
davaveType writtenBound(const davaveType &bound, const davaveType &other) {
    if (bound.isReal() && other.isReal() && bound.toDouble() == -1 && other.toDouble() == -1)
        return bound;
    if (!bound.isReal()) refuse("subscript: Wrong argument type.");
    return davaveType(static_cast<int>(positionOf(bound.toDouble()) + indexBase));
}

} // namespace

void davaveProcedure_idlsetrange(davaveType &v, davaveType x1, davaveType x2, davaveType value) {
    if (hasAxes(v)) {
        // The elements in storage order: a number fills the range, an array
        // of as many elements is stored element by element.
        Fits &f = *v.fvalue;
        txint64 lo = 0, hi = 0;
        flatBounds(f, x1, x2, lo, hi);
        const operand o = operandOf(value, "subscript");
        if (o.array && o.count != hi - lo + 1)
            refuse("Array subscript must have same size as source expression.");
        for (txint64 p = lo; p <= hi; ++p) storeAt(f, p, o.at(p - lo));
        return;
    }
    davaveProcedure_idlsetrange(v, x1, x2, davaveType(-1), davaveType(-1), value);
}

void davaveProcedure_idlsetrange(davaveType &v, davaveType x1, davaveType x2, davaveType y1,
                                 davaveType y2, davaveType value) {
    // A third axis left out is its first plane, as IDL takes it.
    const davaveType first(static_cast<int>(indexBase));
    davaveProcedure_idlsetrange(v, x1, x2, y1, y2, first, first, value);
}

void davaveProcedure_idlsetrange(davaveType &v, davaveType x1, davaveType x2, davaveType y1,
                                 davaveType y2, davaveType z1, davaveType z2, davaveType value) {
    const std::vector<davaveType> b = ownAxes(v, {x1, x2, y1, y2, z1, z2});
    if (isArray(v)) {
        // The box element by element in storage order, each stored in the
        // array's own type (an integer array truncates, as IDL stores): a
        // number fills the box, an array of as many elements is stored in
        // order.
        const std::vector<davaveType> one = checkedBounds(v, b);
        Fits &f = *v.fvalue;
        txint64 lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        for (size_t k = 0; k < one.size(); k += 2) {
            const int axis = static_cast<int>(k / 2);
            const bool whole = one[k].toDouble() == -1 && one[k + 1].toDouble() == -1;
            lo[axis] = whole ? 0 : positionOf(one[k].toDouble());
            hi[axis] = whole ? f.axisLength(axis + 1) - 1 : positionOf(one[k + 1].toDouble());
        }
        const operand o = operandOf(value, "subscript");
        const txint64 count = (hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1);
        if (o.array && o.count != count)
            refuse("Array subscript must have same size as source expression.");
        const txint64 n1 = f.naxis[1], n2 = f.axisLength(2);
        txint64 i = 0;
        for (txint64 z = lo[2]; z <= hi[2]; ++z)
            for (txint64 y = lo[1]; y <= hi[1]; ++y)
                for (txint64 x = lo[0]; x <= hi[0]; ++x, ++i)
                    storeAt(f, x + n1 * (y + n2 * z), o.array ? o.at(i) : o.number);
        return;
    }
    std::vector<davaveType> one;
    for (size_t k = 0; k < b.size(); k += 2) {
        one.push_back(writtenBound(b[k], b[k + 1]));
        one.push_back(writtenBound(b[k + 1], b[k]));
    }
    if (one.size() == 2)
        v.setrange(one[0], one[1], value);
    else if (one.size() == 4)
        v.setrange(one[0], one[1], one[2], one[3], value);
    else
        v.setrange(one[0], one[1], one[2], one[3], one[4], one[5], value);
}

davaveType davaveFunction_idlcopy(davaveType a) {
    if (isArray(a)) {
        Fits *f = newTempFits();
        if (!f->copy(*a.fvalue)) {
            freeTempFits(f);
            refuse("Could not allocate enough memory");
        }
        return arrayValue(f);
    }
    if (isString(a)) return stringValue(*a.svalue);
    if (a.type == typeStrarr && a.arrvalue) {
        davaveType r;
        r.type = typeStrarr;
        r.arrvalue = newTempStringListCopy(*a.arrvalue);
        return r;
    }
    return a;
}

void davaveProcedure_idlsetelement(davaveType &v, davaveType index, davaveType value) {
    if (isStringArray(v)) {
        // A string, or the strings of a string array one after another,
        // at the index or at the positions an index array lists (clipped).
        if (!isString(value) && !isStringArray(value))
            refuse("subscript: Unable to store a number in a string array.");
        txStringList &items = *v.arrvalue;
        const txint64 n = static_cast<txint64>(items.size());
        auto textAt = [&value](txint64 k) -> const txString & {
            return isString(value) ? *value.svalue : (*value.arrvalue)[static_cast<size_t>(k)];
        };
        const txint64 given = isString(value) ? 1 : static_cast<txint64>(value.arrvalue->size());
        if (index.isReal()) {
            const txint64 at = scalarPosition(index.toDouble(), n);
            if (at < 0 || at + given > n) outOfRange();
            for (txint64 k = 0; k < given; ++k) items[static_cast<size_t>(at + k)] = textAt(k);
            return;
        }
        if (!isArray(index) || n < 1) refuse("subscript: Wrong argument type.");
        const Fits &list = *index.fvalue;
        if (isStringArray(value) && given != list.elementCount)
            refuse("Array subscript must have same size as source expression.");
        for (txint64 i = 0; i < list.elementCount; ++i)
            items[static_cast<size_t>(clippedPosition(list.valueAt(i), n))] =
                textAt(isString(value) ? 0 : i);
        return;
    }
    if (v.type == typeCon || v.type == typeDbl) {
        // A number takes the index 0 only, and keeps its type.
        // An index array is clipped to that one element.
        const bool zero = index.isReal() ? scalarPosition(index.toDouble(), 1) == 0 : isArray(index);
        if (!zero) outOfRange();
        const operand o = operandOf(value, "subscript");
        const double x = o.at(0);
        if (v.type == typeCon)
            v.lvalue = static_cast<int32_t>(x);
        else
            v.dvalue = x;
        return;
    }
    if (!isArray(v)) refuse("subscript: Wrong argument type.");
    Fits &f = *v.fvalue;
    const operand o = operandOf(value, "subscript");
    if (index.isReal()) {
        const txint64 at = scalarPosition(index.toDouble(), f.elementCount);
        if (at < 0 || at + o.count > f.elementCount) outOfRange();
        for (txint64 i = 0; i < o.count; ++i) storeAt(f, at + i, o.at(i));
        return;
    }
    if (!isArray(index)) refuse("subscript: Wrong argument type.");
    const Fits &list = *index.fvalue;
    if (o.array && o.count < list.elementCount)
        refuse("Array subscript must have the same size as the source expression.");
    for (txint64 i = 0; i < list.elementCount; ++i)
        storeAt(f, clippedPosition(list.valueAt(i), f.elementCount), o.array ? o.at(i) : o.number);
}

void davaveProcedure_idlsetelement(davaveType &v, davaveType i, davaveType j, davaveType value) {
    davaveProcedure_idlsetelement(v, elementIndex(v, {i, j}), value);
}

void davaveProcedure_idlsetelement(davaveType &v, davaveType i, davaveType j, davaveType k,
                                   davaveType value) {
    davaveProcedure_idlsetelement(v, elementIndex(v, {i, j, k}), value);
}

davaveType davaveFunction_idltotal(davaveType a) {
    const operand o = operandOf(a, "total");
    if (!o.array) return davaveType(o.number);
    double sum = 0.0;
    o.array->forEachValue([&sum](double v) { sum += v; });
    return davaveType(sum);
}

davaveType davaveFunction_idlextreme(int largest, davaveType a) {
    const operand o = operandOf(a, largest ? "max" : "min");
    if (o.count < 1) refuse("Array has no elements.");
    double best = o.at(0);
    if (o.array)
        o.array->forEachValue([&best, largest](double v) {
            if (largest ? v > best : v < best) best = v;
        });
    return o.integer ? davaveType(static_cast<int>(best)) : davaveType(best);
}

davaveType davaveFunction_idlsize(davaveType a) {
    std::vector<int32_t> v;
    switch (a.type) {
    case typeUnknown:
        v = {0, 0, 0};
        break;
    case typeCon:
        v = {0, 3, 1};
        break;
    case typeDbl:
        v = {0, 5, 1};
        break;
    case typeCom:
        v = {0, 6, 1};
        break;
    case typeStr:
        v = {0, 7, 1};
        break;
    case typeStrarr:
        if (!a.arrvalue) refuse("size: Wrong argument type.");
        v = {1, static_cast<int32_t>(a.arrvalue->count()), 7,
             static_cast<int32_t>(a.arrvalue->count())};
        break;
    default: {
        if (!isArray(a)) refuse("size: Wrong argument type.");
        const Fits &f = *a.fvalue;
        int code = 0;
        switch (f.bitpix) {
        case Fits::I1:
            code = 1;
            break;
        case Fits::I2:
            code = 2;
            break;
        case Fits::I4:
            code = 3;
            break;
        case Fits::R4:
            code = 4;
            break;
        case Fits::R8:
            code = 5;
            break;
        default:
            code = 6;
            break;
        }
        // Scaled integers read as reals.
        if (f.isIntegerType() && !isIntegerArray(f)) code = 5;
        const int axes = static_cast<int>(f.naxis[0]);
        v.push_back(axes);
        for (int k = 1; k <= axes; ++k) v.push_back(static_cast<int32_t>(f.naxis[k]));
        v.push_back(code);
        v.push_back(static_cast<int32_t>(f.elementCount));
    }
    }
    Fits *out = newArrayLike(nullptr, static_cast<txint64>(v.size()), Fits::I4);
    for (size_t i = 0; i < v.size(); ++i) out->i4data[i] = v[i];
    return arrayValue(out);
}

void davaveProcedure_idlmessage(davaveType text) {
    refuse("% " + std::string(isString(text) ? text.svalue->c_str() : "message"));
}

davaveType davaveFunction_idldouble(davaveType a) {
    return converted(a, "double", Fits::R8, false, [](double x) { return x; });
}

davaveType davaveFunction_idlfloat(davaveType a) {
    return converted(a, "float", Fits::R4, false, [](double x) { return x; });
}

davaveType davaveFunction_idlfix(davaveType a) {
    return converted(a, "fix", Fits::I4, true, truncatedValue);
}

davaveType davaveFunction_idlbound(davaveType a) {
    const davaveType t = davaveFunction_idlfix(a);
    if (t.isReal() && t.toDouble() < 0) return davaveType(t.toDouble() - 0.5);
    return t;
}

davaveType davaveFunction_idlfloor(davaveType a) {
    return converted(a, "floor", Fits::I4, true,
                     [](double x) { return truncatedValue(std::floor(x)); });
}

davaveType davaveFunction_idlceil(davaveType a) {
    return converted(a, "ceil", Fits::I4, true,
                     [](double x) { return truncatedValue(std::ceil(x)); });
}

davaveType davaveFunction_idlround(davaveType a) {
    return converted(a, "round", Fits::I4, true,
                     [](double x) { return truncatedValue(std::round(x)); });
}

davaveType davaveFunction_idlkeywordset(davaveType a) {
    switch (a.type) {
    case typeUnknown:
        return davaveType(0);
    case typeCon:
        return davaveType(a.lvalue != 0 ? 1 : 0);
    case typeDbl:
        return davaveType(a.dvalue != 0.0 ? 1 : 0);
    case typeStr:
        return davaveType(a.svalue && !a.svalue->empty() ? 1 : 0);
    case typeStrarr:
        // An array of one element counts as its element.
        if (a.arrvalue && a.arrvalue->size() == 1) return davaveType(a.arrvalue->front().empty() ? 0 : 1);
        return davaveType(1);
    default:
        if (isArray(a) && a.fvalue->elementCount == 1) return davaveType(a.fvalue->valueAt(0) != 0.0 ? 1 : 0);
        return davaveType(1);
    }
}

davaveType davaveFunction_idlnelements(davaveType a) {
    if (a.type == typeUnknown) return davaveType(0);
    if (isString(a)) return davaveType(1);
    if (a.type == typeStrarr && a.arrvalue)
        return davaveType(static_cast<int>(a.arrvalue->count()));
    if (isArray(a)) return davaveType(static_cast<int>(a.fvalue->elementCount));
    return davaveType(1);
}

davaveType davaveFunction_idlarray(int type, davaveType n1) {
    Fits *f = newTempFits();
    if (!f->create(lengthOf(n1), 1, typeOfCode(type))) {
        freeTempFits(f);
        refuse("Could not allocate enough memory");
    }
    return arrayValue(f);
}

davaveType davaveFunction_idlarray(int type, davaveType n1, davaveType n2) {
    Fits *f = newTempFits();
    if (!f->create(lengthOf(n1), lengthOf(n2), typeOfCode(type))) {
        freeTempFits(f);
        refuse("Could not allocate enough memory");
    }
    return arrayValue(f);
}

davaveType davaveFunction_idlarray(int type, davaveType n1, davaveType n2, davaveType n3) {
    Fits *f = newTempFits();
    if (!f->create(lengthOf(n1), lengthOf(n2), lengthOf(n3), typeOfCode(type))) {
        freeTempFits(f);
        refuse("Could not allocate enough memory");
    }
    return arrayValue(f);
}

davaveType davaveFunction_idlindgen(int type, davaveType n) {
    const davaveType a = davaveFunction_idlarray(type, n);
    Fits &f = *a.fvalue;
    for (txint64 i = 0; i < f.elementCount; ++i) storeAt(f, i, static_cast<double>(i));
    return a;
}
