// The binary operators of the language on evaluated values: + - * / % #
// (binaryOperator), the power ^ (powerOperator), the comparisons of complex
// numbers and arrays, and the size agreement of two array operands.
//
// A payload that a variable holds is never changed: an operand that is to
// be changed in place goes through copyValueUnshared, which copies it only
// when something holds it, so temporaries are worked in place and a chain
// such as a*2 + b allocates one new array. A FITS file named as an operand
// is read either into a new temporary that becomes the result or, when the
// other operand is the array being changed, into a scratch array that goes
// when the operation ends.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Fits.h"
#include "complexText.h"
#include "davaveTokens.h"
#include "evaluator.h"
#include "intWrap.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txOutput.h"
#include "txString.h"
#include "txStringList.h"

namespace {

// ---- Operand kinds and their words in messages ------------------------------------------------

enum Kind { kInt, kReal, kCom, kStr, kArr, kFile, kStrarr, kOther };

constexpr unsigned bit(Kind k) { return 1u << k; }
constexpr unsigned numberKinds = bit(kInt) | bit(kReal) | bit(kCom);
constexpr unsigned arrayKinds = bit(kArr) | bit(kFile);

Kind kindOf(const conValue &v) {
    switch (v.type) {
    case typeCon:
        return kInt;
    case typeDbl:
        return kReal;
    case typeCom:
        return kCom;
    case typeStr:
        return kStr;
    case typeFits:
        return kArr;
    case typeFitsFile:
        return kFile;
    case typeStrarr:
        return kStrarr;
    default:
        return kOther;
    }
}

bool isNumber(Kind k) { return (numberKinds & bit(k)) != 0; }
bool isArray(Kind k) { return (arrayKinds & bit(k)) != 0; }

const char *word(Kind k) {
    switch (k) {
    case kInt:
        return "an integer number";
    case kReal:
        return "a real number";
    case kCom:
        return "a complex number";
    case kStr:
        return "a string";
    case kArr:
        return "a matrix";
    case kFile:
        return "a FITS file";
    case kStrarr:
        return "a string array";
    default:
        return "this type";
    }
}

// The right operands that + - * / accept for a left operand.
unsigned acceptedRights(int op, Kind left) {
    const unsigned text = op == '+' ? bit(kStr) : 0u;
    switch (left) {
    case kInt:
    case kReal:
        return numberKinds | arrayKinds | text;
    case kCom:
        return numberKinds | bit(kArr) | text;
    case kStr:
        return op == '+' ? numberKinds | bit(kStr) | bit(kStrarr) : 0u;
    case kArr:
        return numberKinds | arrayKinds;
    case kFile:
        return bit(kInt) | bit(kReal) | arrayKinds;
    case kStrarr:
        return op == '+' ? bit(kStr) | bit(kStrarr) : 0u;
    default:
        return 0u;
    }
}

// The one message of a refused pair.
void refusePair(int op, Kind left, Kind right) {
    if (left == kOther) {
        tx_output("Invalid arguments to operator '%c'\n", op);
        return;
    }
    const bool text = left == kStr || left == kStrarr;
    switch (op) {
    case '+':
        tx_output("Cannot add %s to %s\n", word(right), word(left));
        break;
    case '-':
        if (text)
            tx_output("Cannot subtract anything from %s\n", word(left));
        else
            tx_output("Cannot subtract %s from %s\n", word(right), word(left));
        break;
    case '*':
        if (text)
            tx_output("Cannot multiply anything to %s\n", word(left));
        else
            tx_output("Cannot multiply %s to %s\n", word(right), word(left));
        break;
    case '/':
        if (text)
            tx_output("Cannot divide %s by anything\n", word(left));
        else
            tx_output("Cannot divide %s by %s\n", word(left), word(right));
        break;
    }
}

// ---- Values
// ----------------------------------------------------------------------------------------

conValue complexValue(const txComplex &z) {
    conValue v{};
    v.type = typeCom;
    v.cvalue = newTempComplex(z.real(), z.imag());
    return v;
}

double realOf(const conValue &v) { return v.type == typeCon ? v.lvalue : v.dvalue; }

txComplex complexOf(const conValue &v) {
    return v.type == typeCom ? *v.cvalue : txComplex(realOf(v), 0.0);
}

// The text of a number as the string operators append it.
txString numberText(const conValue &v) {
    txString s;
    if (v.type == typeCon)
        s.setNum(static_cast<long>(v.lvalue));
    else if (v.type == typeDbl)
        s.setNum(v.dvalue);
    else
        s = formatComplex(*v.cvalue);
    return s;
}

// A new temporary string holding the text of a number.
txString *newTempNumberText(const conValue &v) {
    if (v.type == typeCon) return newTempStringFromInt(static_cast<long>(v.lvalue));
    if (v.type == typeDbl) return newTempStringFromReal(v.dvalue);
    return newTempStringFromComplex(*v.cvalue);
}

// Length of a 1-based axis, 1 beyond the axis count.
inline txint64 lengthOf(const Fits &a, int axis) {
    return axis <= a.naxis[0] && axis <= 3 ? a.naxis[axis] : 1;
}

bool sameShape(const Fits &a, const Fits &b) {
    return a.naxis[0] == b.naxis[0] && lengthOf(a, 1) == lengthOf(b, 1) &&
           lengthOf(a, 2) == lengthOf(b, 2) && lengthOf(a, 3) == lengthOf(b, 3);
}

// NAXIS1 and NAXIS2 agree: the size rule of comparisons and of array ^ array.
bool samePlane(const Fits &a, const Fits &b) {
    return lengthOf(a, 1) == lengthOf(b, 1) && lengthOf(a, 2) == lengthOf(b, 2);
}

// The scratch read of a FITS-file operand.
bool readScratch(Fits &scratch, const conValue &file) {
    return readFitsFile(scratch, file.ffvalue ? file.ffvalue->c_str() : "");
}

// ---- Numbers
// -----------------------------------------------------------------------------------------

// Integers wrap in 32 bits: computed unsigned, so without overflow.

void applyComplex(txComplex &z, int op, const txComplex &w) {
    switch (op) {
    case '+':
        z += w;
        break;
    case '-':
        z -= w;
        break;
    case '*':
        z *= w;
        break;
    case '/':
        z /= w;
        break;
    }
}

conValue &numberArithmetic(conValue &result, int op, const conValue &l, const conValue &r) {
    if (l.type == typeCon && r.type == typeCon) {
        const int32_t a = l.lvalue, b = r.lvalue;
        switch (op) {
        case '+':
            return result = makeIntegerValue(wrapAdd(a, b));
        case '-':
            return result = makeIntegerValue(wrapSub(a, b));
        case '*':
            return result = makeIntegerValue(wrapMul(a, b));
        default:
            return result =
                       makeRealValue(static_cast<double>(l.lvalue) / static_cast<double>(r.lvalue));
        }
    }
    if (l.type == typeCom) {
        conValue z{};
        if (!copyValueUnshared(l, z)) return result;
        applyComplex(*z.cvalue, op, complexOf(r));
        return result = z;
    }
    if (r.type == typeCom) {
        const double x = realOf(l);
        if (op == '/') return result = complexValue(x / *r.cvalue);
        conValue z{};
        if (!copyValueUnshared(r, z)) return result;
        txComplex &c = *z.cvalue;
        switch (op) {
        case '+':
            c += txComplex(x, 0.0);
            break;
        case '-':
            c = x - c;
            break;
        case '*':
            c *= txComplex(x, 0.0);
            break;
        }
        return result = z;
    }
    const double a = realOf(l), b = realOf(r);
    switch (op) {
    case '+':
        return result = makeRealValue(a + b);
    case '-':
        return result = makeRealValue(a - b);
    case '*':
        return result = makeRealValue(a * b);
    default:
        return result = makeRealValue(a / b);
    }
}

// ---- Strings and string arrays (+ only) ---------------------------------------------------------

} // namespace

bool appendText(conValue &v, const conValue &r) {
    const Kind kl = kindOf(v), kr = kindOf(r);
    if (kl == kStr) {
        if (kr == kStr) {
            *v.svalue += *r.svalue; // r may be v's string itself
            return true;
        }
        if (!isNumber(kr)) return false;
        *v.svalue += numberText(r);
        return true;
    }
    if (kl != kStrarr) return false;
    if (kr == kStr) {
        v.arrvalue->append(*r.svalue);
    } else if (kr != kStrarr) {
        return false;
    } else if (v.arrvalue == r.arrvalue) {
        const txStringList tail(*r.arrvalue);
        v.arrvalue->append(tail);
    } else {
        v.arrvalue->append(*r.arrvalue);
    }
    return true;
}

namespace {

conValue &textSum(conValue &result, const conValue &l, const conValue &r) {
    const Kind kl = kindOf(l), kr = kindOf(r);
    conValue v{};
    if (isNumber(kl)) { // number + string
        v.type = typeStr;
        v.svalue = newTempNumberText(l);
        *v.svalue += *r.svalue;
        return result = v;
    }
    if (kl == kStr && kr == kStrarr) {
        if (!copyValueUnshared(r, v)) return result;
        v.arrvalue->prepend(*l.svalue);
        return result = v;
    }
    if (!copyValueUnshared(l, v)) return result;
    appendText(v, r);
    return result = v;
}

// ---- Arrays
// --------------------------------------------------------------------------------------------

// a op= number (an integer passed as a double, a complex number in its
// own form).
bool applyNumber(Fits &a, int op, const conValue &n) {
    if (n.type == typeCom) {
        const txComplex &z = *n.cvalue;
        switch (op) {
        case '+':
            return a += z;
        case '-':
            return a -= z;
        case '*':
            return a *= z;
        default:
            return a /= z;
        }
    }
    const double x = realOf(n);
    switch (op) {
    case '+':
        return a += x;
    case '-':
        return a -= x;
    case '*':
        return a *= x;
    default:
        return a /= x;
    }
}

// a op= b; a shape pair that no rule of the array operators combines is
// reported rather than handed back unchanged as if it had worked.
bool applyArray(Fits &a, int op, const Fits &b) {
    bool ok = false;
    switch (op) {
    case '+':
        ok = a += b;
        break;
    case '-':
        ok = a -= b;
        break;
    case '*':
        ok = a *= b;
        break;
    default:
        ok = a /= b;
        break;
    }
    if (!ok) tx_output("The two arrays do not match in size\n");
    return ok;
}

// The element type of a / b as Fits::operator/=(Fits) settles it: I4 data
// count as R8, the other integers as R4, then the wider of the two (C16 <
// R8 < R4 in code order).
int quotientType(const Fits &a, const Fits &b) {
    return std::min(a.exactRealType(), b.exactRealType());
}

// b[i] := a[i] / b[i] for two arrays of the same shape, with the element
// and type rules of a /= b, so that the quotient does not depend on which
// operand happens to be the temporary (x / 0 is an infinity either way).
bool divideInto(Fits &b, const Fits &a) {
    const bool divisorComplex = b.bitpix == Fits::C16;
    const int type = quotientType(a, b);
    if (!b.setType(type)) return false;
    const txint64 n = std::min(a.elementCount, b.elementCount);
    if (type == Fits::R4) {
        float *d = b.r4data;
        a.withValueReader([&](auto read) {
            for (txint64 i = 0; i < n; ++i) {
                // The dividend as an R4 array holds it; float division.
                const float x = static_cast<float>(read(i));
                d[i] = x / d[i];
            }
        });
    } else if (type == Fits::R8) {
        double *d = b.r8data;
        a.withValueReader([&](auto read) {
            for (txint64 i = 0; i < n; ++i) d[i] = read(i) / d[i];
        });
    } else if (type == Fits::C16) {
        double *d = b.r8data;
        if (a.bitpix == Fits::C16 && !divisorComplex) {
            // A complex dividend over a real divisor: both parts divided.
            const double *s = a.r8data;
            for (txint64 i = 0; i < n; ++i) {
                const double v = d[2 * i];
                d[2 * i] = s[2 * i] / v;
                d[2 * i + 1] = s[2 * i + 1] / v;
            }
        } else if (a.bitpix == Fits::C16) {
            const double *s = a.r8data;
            for (txint64 i = 0; i < n; ++i) {
                const gsl_complex q = complexDiv(complexRect(s[2 * i], s[2 * i + 1]),
                                                 complexRect(d[2 * i], d[2 * i + 1]));
                d[2 * i] = GSL_REAL(q);
                d[2 * i + 1] = GSL_IMAG(q);
            }
        } else {
            a.withValueReader([&](auto read) {
                for (txint64 i = 0; i < n; ++i) {
                    const gsl_complex q =
                        complexDiv(complexRect(read(i), 0.0), complexRect(d[2 * i], d[2 * i + 1]));
                    d[2 * i] = GSL_REAL(q);
                    d[2 * i + 1] = GSL_IMAG(q);
                }
            });
        }
    }
    return true;
}

// Array with array, both in memory: of equal shape, a temporary operand is
// changed in place (the left one first); otherwise the left one is copied.
conValue &arrayWithArray(conValue &result, int op, const conValue &l, const conValue &r) {
    Fits &a = *l.fvalue;
    Fits &b = *r.fvalue;
    if (sameShape(a, b) && isReferenced(&a) && !isReferenced(&b)) {
        bool ok = false;
        switch (op) {
        case '+':
            ok = b += a;
            break;
        case '-':
            ok = (b *= -1.0) && (b += a);
            break;
        case '*':
            ok = b *= a;
            break;
        default:
            ok = divideInto(b, a);
            break;
        }
        if (!ok) return result;
        return result = r;
    }
    if (isReferenced(&a)) {
        // A held left operand: the result is written from both in one pass
        // instead of copying the left one first and then working the copy.
        Fits *t = newTempFits();
        if (t->setFromArrayOp(a, op, b)) return result = makeFitsValue(t);
        freeTempFits(t);
    }
    conValue target{};
    if (!copyValueUnshared(l, target)) return result;
    if (!applyArray(*target.fvalue, op, b)) return result;
    return result = target;
}

// A number (left) with an array or FITS file (right).
conValue &numberWithArray(conValue &result, int op, const conValue &l, const conValue &r) {
    conValue target = r;
    if (l.type != typeCom && r.type == typeFits && r.fvalue && isReferenced(r.fvalue) &&
        (op == '+' || op == '*')) {
        // x + a and x * a are a + x and a * x: one pass from the held array.
        Fits *t = newTempFits();
        if (!t->setFromScalarOp(*r.fvalue, op, realOf(l))) {
            freeTempFits(t);
            return result;
        }
        target.fvalue = t;
        return result = target;
    }
    if (r.type == typeFitsFile) {
        if (!readFitsOperand(target)) return result;
    } else if (!copyValueUnshared(r, target)) {
        return result;
    }
    Fits &a = *target.fvalue;
    bool ok = true;
    if (l.type == typeCom) {
        const txComplex z = *l.cvalue;
        switch (op) {
        case '+':
            ok = a += z;
            break;
        case '*':
            ok = a *= z;
            break;
        default: {
            // z - e and z / e for every element e, as complex elements.
            if (!a.setType(Fits::C16)) return result;
            double *d = a.r8data;
            const double zr = z.real(), zi = z.imag();
            const gsl_complex zg = complexRect(zr, zi);
            for (txint64 i = 0; i < a.elementCount; ++i) {
                if (op == '-') {
                    d[2 * i] = zr - d[2 * i];
                    d[2 * i + 1] = zi - d[2 * i + 1];
                } else {
                    const gsl_complex q = complexDiv(zg, complexRect(d[2 * i], d[2 * i + 1]));
                    d[2 * i] = GSL_REAL(q);
                    d[2 * i + 1] = GSL_IMAG(q);
                }
            }
            break;
        }
        }
    } else {
        const double x = realOf(l);
        switch (op) {
        case '+':
            ok = a += x;
            break;
        case '-':
            ok = (a *= -1.0) && (a += x);
            break;
        case '*':
            ok = a *= x;
            break;
        default:
            // 1 / e with elements below 1e-30 in magnitude giving 0.
            a.reciprocal();
            ok = a *= x;
            break;
        }
    }
    if (!ok) return result;
    return result = target;
}

// An array or FITS file (left) with a number, an array or a FITS file.
conValue &arrayWithAny(conValue &result, int op, const conValue &l, const conValue &r) {
    conValue left = l;
    if (!readFitsOperand(left)) return result;
    if (r.type == typeFits) return arrayWithArray(result, op, left, r);
    conValue target{};
    if (r.type == typeFitsFile) {
        Fits scratch;
        if (!readScratch(scratch, r)) return result;
        if (!copyValueUnshared(left, target)) return result;
        if (!applyArray(*target.fvalue, op, scratch)) return result;
        return result = target;
    }
    if (r.type != typeCom && left.type == typeFits && left.fvalue && isReferenced(left.fvalue) &&
        (op == '+' || op == '-' || op == '*' || op == '/')) {
        // A held array: the result is written from it in one pass instead of
        // copying it first and then working the copy.
        Fits *t = newTempFits();
        if (!t->setFromScalarOp(*left.fvalue, op, realOf(r))) {
            freeTempFits(t);
            return result;
        }
        target.type = typeFits;
        target.fvalue = t;
        return result = target;
    }
    if (!copyValueUnshared(left, target)) return result;
    if (!applyNumber(*target.fvalue, op, r)) return result;
    return result = target;
}

conValue &arithmetic(conValue &result, int op, const conValue &l, const conValue &r) {
    const Kind kl = kindOf(l), kr = kindOf(r);
    if ((acceptedRights(op, kl) & bit(kr)) == 0) {
        refusePair(op, kl, kr);
        return result;
    }
    if (isNumber(kl) && isNumber(kr)) return numberArithmetic(result, op, l, r);
    if (kl == kStr || kr == kStr || kl == kStrarr) return textSum(result, l, r);
    if (isNumber(kl)) return numberWithArray(result, op, l, r);
    return arrayWithAny(result, op, l, r);
}

// ---- Modulo
// ------------------------------------------------------------------------------------------------

conValue &arrayModulo(conValue &result, const conValue &l, double b) {
    Fits &a = *l.fvalue;
    if (!isReferenced(&a)) {
        if (!a.setType(Fits::R4)) return result;
        float *d = a.r4data;
        for (txint64 i = 0; i < a.elementCount; ++i)
            d[i] = static_cast<float>(realRemainder(d[i], b));
        return result = l;
    }
    // The values come from the variable's array as they are, the copy only
    // receives them as R4.
    Fits *copy = newTempFits();
    if (!copy->copy(a) || !copy->setType(Fits::R4)) return result;
    float *d = copy->r4data;
    const txint64 n = std::min(a.elementCount, copy->elementCount);
    a.withValueReader([&](auto read) {
        for (txint64 i = 0; i < n; ++i) d[i] = static_cast<float>(realRemainder(read(i), b));
    });
    return result = makeFitsValue(copy);
}

conValue &modulo(conValue &result, const conValue &l, const conValue &r) {
    const Kind kl = kindOf(l), kr = kindOf(r);
    if (kl != kInt && kl != kReal && kl != kArr) {
        yyerror("Wrong arguments to modulo operator\n");
        return result;
    }
    if (kr != kInt && kr != kReal) {
        tx_output("Wrong arguments to modulo operator\n");
        return result;
    }
    if (kl == kArr) return arrayModulo(result, l, realOf(r));
    if (kl == kInt && kr == kInt) {
        // x % 0 is 0, and so is x % -1 (INT_MIN % -1 would trap).
        const int32_t b = r.lvalue;
        return result = makeIntegerValue(b == 0 || b == -1 ? 0 : l.lvalue % b);
    }
    return result = makeRealValue(realRemainder(realOf(l), realOf(r)));
}

// ---- Matrix product
// ------------------------------------------------------------------------------------

conValue &matrixProduct(conValue &result, const conValue &l, const conValue &r) {
    const Kind kl = kindOf(l), kr = kindOf(r);
    if (!isArray(kl)) {
        tx_output("Invalid arguments to operator '#'\n");
        return result;
    }
    if (kr != kInt && kr != kReal && !isArray(kr)) {
        tx_output("Cannot do matrix multiplication with this type\n");
        return result;
    }
    conValue left = l;
    if (!readFitsOperand(left)) return result;
    conValue target{};
    if (!isArray(kr)) {
        if (!copyValueUnshared(left, target) || !(*target.fvalue *= realOf(r))) return result;
        return result = target;
    }
    Fits scratch;
    const Fits *other = r.fvalue;
    if (kr == kFile) {
        if (!readScratch(scratch, r)) return result;
        other = &scratch;
    }
    if (!copyValueUnshared(left, target) || !target.fvalue->matrix_mul(*other)) return result;
    return result = target;
}

// ---- Power
// -----------------------------------------------------------------------------------------------

conValue &realPower(conValue &result, double a, double b) {
    const double p = std::pow(a, b);
    // Only a negative base with a fractional exponent has no real power
    // (pow gives NaN from two numbers); its principal complex value is the
    // result. An overflow, 0 to a negative power, an infinite or a NaN
    // operand keep the real result of pow (inf, -inf or NaN).
    if (!std::isnan(p) || std::isnan(a) || std::isnan(b)) return result = makeRealValue(p);
    return result = complexValue(complexPow(txComplex(a, 0.0), txComplex(b, 0.0)));
}

// Both operands arrays with the same NAXIS1 and NAXIS2: left[i] ^ right[i].
conValue &arrayPowerArray(conValue &result, const conValue &l, const conValue &r) {
    Fits *a = l.fvalue;
    Fits *b = r.fvalue;
    if (!samePlane(*a, *b)) {
        yyerror("The two FITS do not match in size");
        return result;
    }
    const bool complex = a->bitpix == Fits::C16 || b->bitpix == Fits::C16;
    conValue target{};
    bool targetIsLeft = true;
    if (!isReferenced(a)) {
        target = l;
    } else if (!isReferenced(b)) {
        target = r;
        targetIsLeft = false;
    } else if (!copyValueUnshared(l, target)) {
        return result;
    }
    Fits &t = *target.fvalue;
    const Fits &o = targetIsLeft ? *b : *a;
    if (!t.setType(complex ? Fits::C16 : Fits::R8)) return result;
    // o is read only now: when it is the target itself it was converted too.
    const txint64 n = std::min(t.elementCount, o.elementCount);
    if (complex) {
        txComplex *d = t.cdata;
        if (o.bitpix == Fits::C16) {
            const txComplex *s = o.cdata;
            for (txint64 i = 0; i < n; ++i)
                d[i] = targetIsLeft ? complexPow(d[i], s[i]) : complexPow(s[i], d[i]);
        } else {
            o.withValueReader([&](auto read) {
                for (txint64 i = 0; i < n; ++i) {
                    const txComplex s(read(i), 0.0);
                    d[i] = targetIsLeft ? complexPow(d[i], s) : complexPow(s, d[i]);
                }
            });
        }
    } else {
        double *d = t.r8data;
        o.withValueReader([&](auto read) {
            if (targetIsLeft)
                for (txint64 i = 0; i < n; ++i) d[i] = std::pow(d[i], read(i));
            else
                for (txint64 i = 0; i < n; ++i) d[i] = std::pow(read(i), d[i]);
        });
    }
    return result = target;
}

conValue &arrayPower(conValue &result, const conValue &l, const conValue &r) {
    conValue target{};
    if (l.type == typeFits && r.type == typeFits) return arrayPowerArray(result, l, r);
    if (l.type == typeFits && r.type == typeDbl) {
        if (!copyValueUnshared(l, target)) return result;
        target.fvalue->pow(static_cast<float>(r.dvalue));
        return result = target;
    }
    if (l.type == typeFits && r.type == typeCom) {
        if (!copyValueUnshared(l, target) || !target.fvalue->setType(Fits::C16)) return result;
        Fits &t = *target.fvalue;
        const txComplex w = *r.cvalue;
        for (txint64 i = 0; i < t.elementCount; ++i) t.cdata[i] = complexPow(t.cdata[i], w);
        return result = target;
    }
    if (l.type == typeDbl && r.type == typeFits) {
        if (!copyValueUnshared(r, target)) return result;
        Fits &t = *target.fvalue;
        const double x = l.dvalue;
        if (t.bitpix == Fits::C16) {
            for (txint64 i = 0; i < t.elementCount; ++i) t.cdata[i] = complexPow(x, t.cdata[i]);
        } else {
            if (!t.setType(Fits::R8)) return result;
            double *d = t.r8data;
            for (txint64 i = 0; i < t.elementCount; ++i) d[i] = std::pow(x, d[i]);
        }
        return result = target;
    }
    yyerror("invalid operation to fits");
    return result;
}

// The mask operations of one relational operator: array with array, array
// with a number, and a number with an array (v < a is a > v, and so on).
using ArrayCompare = bool (*)(Fits &, const Fits &, const Fits &);
using ScalarCompare = bool (*)(Fits &, const Fits &, double);
struct CompareForms {
    int32_t code;
    ArrayCompare arrays;
    ScalarCompare scalar;
    ScalarCompare mirrored;
};

const CompareForms compareTable[] = {
    {'<', Fits::compareLT, Fits::compareScalarLT, Fits::compareScalarGT},
    {'>', Fits::compareGT, Fits::compareScalarGT, Fits::compareScalarLT},
    {EQ, Fits::compareEQ, Fits::compareScalarEQ, Fits::compareScalarEQ},
    {NE, Fits::compareNE, Fits::compareScalarNE, Fits::compareScalarNE},
    {GE, Fits::compareGE, Fits::compareScalarGE, Fits::compareScalarLE},
    {LE, Fits::compareLE, Fits::compareScalarLE, Fits::compareScalarGE},
};

const CompareForms *compareForms(int32_t code) {
    for (const CompareForms &f : compareTable)
        if (f.code == code) return &f;
    return nullptr;
}

} // namespace

// ---- Entry points
// ------------------------------------------------------------------------------------------

conValue &binaryOperator(conValue &result, conValue &left, int op, conValue &right) {
    // The operands are taken as records first: result may be one of them.
    const conValue l = left, r = right;
    result = makeFailedValue();
    switch (op) {
    case '+':
    case '-':
    case '*':
    case '/':
        return arithmetic(result, op, l, r);
    case '%':
        return modulo(result, l, r);
    case '#':
        return matrixProduct(result, l, r);
    default:
        tx_output("Invalid operator '%c'\n", static_cast<char>(op));
        return result;
    }
}

conValue &powerOperator(conValue &result, conValue &left, conValue &right) {
    conValue l = left, r = right;
    result = makeFailedValue();
    if (l.type == typeUnknown || r.type == typeUnknown) return result;
    if (!readFitsOperand(l) || !readFitsOperand(r)) return result;
    switch (promoteTypes(l, r)) {
    case typeCon:
        return realPower(result, static_cast<double>(l.lvalue), static_cast<double>(r.lvalue));
    case typeDbl:
        return realPower(result, l.dvalue, r.dvalue);
    case typeCom:
        if (l.type != typeCom || r.type != typeCom) return result;
        return result = complexValue(complexPow(*l.cvalue, *r.cvalue));
    case typeStr:
        yyerror("Invalid operator for strings");
        return result;
    case typeFits:
        return arrayPower(result, l, r);
    default:
        return result;
    }
}

conValue &compareComplexOrArrays(conValue &result, int32_t code, conValue &left, conValue &right,
                                 nodeEnum common) {
    const conValue l = left, r = right;
    result = makeFailedValue();
    if (common == typeCom) {
        if (code != EQ && code != NE) {
            yyerror("Operator not applicable to complex numbers");
            return result;
        }
        if (l.type != typeCom || r.type != typeCom) return result;
        const bool holds = code == EQ ? *l.cvalue == *r.cvalue : *l.cvalue != *r.cvalue;
        return result = makeIntegerValue(holds ? 1 : 0);
    }
    if (common != typeFits) return result;
    if (l.type == typeFits && r.type == typeFits && !samePlane(*l.fvalue, *r.fvalue)) {
        yyerror("The two FITS do not match in size");
        return result;
    }
    Fits *mask = newTempFits();
    bool ok = true;
    const CompareForms *forms = compareForms(code);
    if (!forms) {
        ok = false;
    } else if (l.type == typeFits && r.type == typeFits) {
        ok = forms->arrays(*mask, *l.fvalue, *r.fvalue);
    } else if (l.type == typeFits && r.type == typeDbl) {
        ok = forms->scalar(*mask, *l.fvalue, r.dvalue);
    } else if (l.type == typeDbl && r.type == typeFits) {
        ok = forms->mirrored(*mask, *r.fvalue, l.dvalue);
    }
    // An array with a string or a complex number: the empty new array.
    if (!ok) return result;
    return result = makeFitsValue(mask);
}

namespace {

// The axis count and NAXIS1..3 of an array, or of a FITS file's header
// (absent keys 0). False when the header cannot be read.
bool operandShape(const conValue &v, int shape[4]) {
    shape[0] = shape[1] = shape[2] = shape[3] = 0;
    if (v.type == typeFits) {
        for (int k = 0; k < 4; ++k) shape[k] = static_cast<int>(v.fvalue->naxis[k]);
        return true;
    }
    Fits header;
    if (!v.ffvalue || !header.openFile(v.ffvalue->c_str()) || header.readHeader() < 0) return false;
    header.closeFile();
    header.getIntKey("NAXIS", shape[0]);
    header.getIntKey("NAXIS1", shape[1]);
    header.getIntKey("NAXIS2", shape[2]);
    header.getIntKey("NAXIS3", shape[3]);
    return true;
}

} // namespace

bool sameArraySize(const conValue &a, const conValue &b) {
    const auto arrayLike = [](const conValue &v) {
        return v.type == typeFits || v.type == typeFitsFile;
    };
    if (!arrayLike(a) || !arrayLike(b)) return true;
    int sa[4], sb[4];
    // Both headers are read, and an unreadable one fails the test whichever
    // side it is on.
    const bool readA = operandShape(a, sa);
    const bool readB = operandShape(b, sb);
    bool agree = readA && readB && sa[0] == sb[0];
    for (int k = 1; agree && k <= sa[0] && k <= 3; ++k) agree = sa[k] == sb[k];
    if (!agree) tx_output("The two arrays do not match in size\n");
    return agree;
}
