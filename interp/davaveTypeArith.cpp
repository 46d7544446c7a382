// Arithmetic of the value class: unary operators, increment and decrement,
// and the four binary operators in their new-value and in-place forms.
//
// The operators dispatch on the pair of operand kinds. A result that takes
// the type of an operand with a payload shares that payload, and the
// operation changes it in place; nothing is copied. FITS-file operands are
// read whole into a new temporary array (or, on the right of a matrix,
// into a local array). In-place changes of arrays and string lists happen
// under the write side of the data lock, since the viewer may be painting
// the array of a variable that shares the payload.
#include <cstdint>
#include <string>


#include "Fits.h"
#include "complexText.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "intWrap.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txOutput.h"
#include "txString.h"
#include "txStringList.h"

namespace {

// Operand categories of the operator tables.
enum Kind { kInt, kReal, kStr, kCom, kMat, kFile, kStrarr, kOther };

// A value whose payload pointer is missing counts as "other".
Kind kindOf(const davaveType &v) {
    switch (v.type) {
    case typeCon:
        return kInt;
    case typeDbl:
        return kReal;
    case typeStr:
        return v.svalue ? kStr : kOther;
    case typeCom:
        return v.cvalue ? kCom : kOther;
    case typeFits:
        return v.fvalue ? kMat : kOther;
    case typeFitsFile:
        return v.ffvalue ? kFile : kOther;
    case typeStrarr:
        return v.arrvalue ? kStrarr : kOther;
    default:
        return kOther;
    }
}

bool isNumber(Kind k) { return k == kInt || k == kReal; }

// The operand as the messages name it.
const char *noun(Kind k) {
    switch (k) {
    case kInt:
        return "an integer number";
    case kReal:
        return "a real number";
    case kStr:
        return "a string";
    case kCom:
        return "a complex number";
    case kMat:
        return "a matrix";
    case kFile:
        return "a FITS file";
    case kStrarr:
        return "a string array";
    default:
        return "this type";
    }
}

enum Op { opAdd, opSub, opMul, opDiv };

const char opSymbol[] = {'+', '-', '*', '/'};

[[noreturn]] void refuse(const std::string &text) { throw davaveTypeException(text.c_str()); }

[[noreturn]] void refuseOperator(Op op, bool inPlace) {
    std::string text = "Invalid arguments to operator '";
    text += opSymbol[op];
    if (inPlace) text += '=';
    refuse(text + "'\n");
}

// Whether the table has a result for the pair (complex plus matrix counts:
// it prints instead of throwing).
bool supported(Op op, Kind l, Kind r) {
    const bool numeric = isNumber(r) || r == kCom;
    switch (l) {
    case kInt:
    case kReal:
        return numeric || r == kMat || r == kFile || (op == opAdd && r == kStr);
    case kStr:
        return op == opAdd && (numeric || r == kStr || r == kStrarr);
    case kCom:
        return numeric || (op == opAdd && (r == kStr || r == kMat));
    case kMat:
    case kFile:
        return isNumber(r) || r == kMat || r == kFile;
    case kStrarr:
        return op == opAdd && (r == kStr || r == kStrarr);
    default:
        return false;
    }
}

// The text of a refused pair (left operand not "other").
std::string refusalText(Op op, Kind l, Kind r) {
    const std::string left = noun(l), right = noun(r);
    switch (op) {
    case opAdd:
        if (l == kInt && r == kStrarr) return "Cannot add a string array to a number\n";
        if (l == kInt && r == kOther) return "The arguments do not match\n";
        return "Cannot add " + right + " to " + left + "\n";
    case opSub:
        if (l == kStr || l == kStrarr) return "Cannot subtract anything from " + left + "\n";
        return "Cannot subtract " + right + " from " + left + "\n";
    case opMul:
        if (l == kStr || l == kStrarr) return "Cannot multiply anything to " + left + "\n";
        return "Cannot multiply " + right + " to " + left + "\n";
    case opDiv:
        if (l == kStr || l == kStrarr) return "Cannot divide " + left + " by anything\n";
        return "Cannot divide " + left + " by " + right + "\n";
    }
    return std::string();
}

int32_t integerResult(Op op, int32_t a, int32_t b) {
    switch (op) {
    case opAdd:
        return wrapAdd(a, b);
    case opSub:
        return wrapSub(a, b);
    default:
        return wrapMul(a, b);
    }
}

double realResult(Op op, double a, double b) {
    switch (op) {
    case opAdd:
        return a + b;
    case opSub:
        return a - b;
    case opMul:
        return a * b;
    default:
        return a / b;
    }
}

void applyComplex(txComplex &z, Op op, const txComplex &w) {
    switch (op) {
    case opAdd:
        z += w;
        break;
    case opSub:
        z -= w;
        break;
    case opMul:
        z *= w;
        break;
    case opDiv:
        z /= w;
        break;
    }
}

// array op= n
void arrayWithNumber(Fits &a, Op op, double n) {
    DataWriteLocker lock(&dataLock());
    switch (op) {
    case opAdd:
        a += n;
        break;
    case opSub:
        a -= n;
        break;
    case opMul:
        a *= n;
        break;
    case opDiv:
        a /= n;
        break;
    }
}

// array op= other array, element-wise
void arrayWithArray(Fits &a, Op op, const Fits &b) {
    DataWriteLocker lock(&dataLock());
    switch (op) {
    case opAdd:
        a += b;
        break;
    case opSub:
        a -= b;
        break;
    case opMul:
        a *= b;
        break;
    case opDiv:
        a /= b;
        break;
    }
}

// array := n op array: subtraction negates first, division takes the
// reciprocal first (near-zero divisors give 0), then the number is applied.
void numberWithArray(double n, Op op, Fits &a) {
    DataWriteLocker lock(&dataLock());
    switch (op) {
    case opAdd:
        a += n;
        break;
    case opSub:
        a *= -1.0;
        a += n;
        break;
    case opMul:
        a *= n;
        break;
    case opDiv:
        a.reciprocal();
        a *= n;
        break;
    }
}

// The whole primary array of the named file into a new temporary; null,
// after the reader's message, when it cannot be read.
Fits *readTempFits(const davaveType &file) {
    Fits *f = newTempFits();
    if (f->ReadFits(file.ffvalue->c_str())) return f;
    freeTempFits(f);
    return nullptr;
}

void setArray(davaveType &result, Fits *f) {
    result.type = typeFits;
    result.fvalue = f;
}

// The array of a matrix operand on the right combined with `a`; a FITS
// file is read into a local array first. False when that read fails.
bool applyRightArray(Fits &a, Op op, const davaveType &right, Kind r) {
    if (r == kMat) {
        arrayWithArray(a, op, *right.fvalue);
        return true;
    }
    Fits local;
    if (!local.ReadFits(right.ffvalue->c_str())) return false;
    arrayWithArray(a, op, local);
    return true;
}

// result := left op right for a supported pair; `result` starts as the
// default value (new-value forms) or as this value (in-place forms).
// False when complex plus matrix has printed its message: the new-value
// form then returns typeUnknown, the in-place form stays unchanged.
bool compute(Op op, davaveType &result, const davaveType &left, const davaveType &right) {
    const Kind l = kindOf(left), r = kindOf(right);
    if (l == kOther) refuseOperator(op, false);
    if (!supported(op, l, r)) refuse(refusalText(op, l, r));

    switch (l) {
    case kInt:
    case kReal: {
        const double n = left.toDouble();
        switch (r) {
        case kInt:
        case kReal:
            if (op != opDiv && l == kInt && r == kInt) {
                result.type = typeCon;
                result.lvalue = integerResult(op, left.lvalue, right.lvalue);
            } else {
                result.type = typeDbl;
                result.dvalue = realResult(op, n, right.toDouble());
            }
            return true;
        case kStr: {
            txString *s =
                l == kInt ? newTempStringFromInt(left.lvalue) : newTempStringFromReal(left.dvalue);
            *s += *right.svalue;
            result.type = typeStr;
            result.svalue = s;
            return true;
        }
        case kCom:
            if (op == opDiv && l == kInt) {
                const txComplex q = n / *right.cvalue;
                result.type = typeCom;
                result.cvalue = newTempComplex(q.real(), q.imag());
                return true;
            }
            result = right;
            if (op == opSub)
                *result.cvalue = n - *result.cvalue;
            else if (op == opDiv)
                *result.cvalue = n / *result.cvalue;
            else
                applyComplex(*result.cvalue, op, txComplex(n, 0.0));
            return true;
        case kMat:
            result = right;
            numberWithArray(n, op, *result.fvalue);
            return true;
        case kFile: {
            Fits *f = readTempFits(right);
            if (!f) {
                result.type = typeUnknown;
                return true;
            }
            numberWithArray(n, op, *f);
            setArray(result, f);
            return true;
        }
        default:
            return true;
        }
    }

    case kStr:
        switch (r) {
        case kInt:
        case kReal: {
            txString text;
            if (r == kInt)
                text.setNum(static_cast<long>(right.lvalue));
            else
                text.setNum(right.dvalue);
            result = left;
            *result.svalue += text;
            return true;
        }
        case kStr:
            result = left;
            *result.svalue += *right.svalue;
            return true;
        case kCom:
            result = left;
            *result.svalue += formatComplex(*right.cvalue);
            return true;
        case kStrarr: {
            result = right;
            DataWriteLocker lock(&dataLock());
            result.arrvalue->prepend(*left.svalue);
            return true;
        }
        default:
            return true;
        }

    case kCom:
        switch (r) {
        case kInt:
        case kReal:
            result = left;
            applyComplex(*result.cvalue, op, txComplex(right.toDouble(), 0.0));
            return true;
        case kCom:
            result = left;
            applyComplex(*result.cvalue, op, *right.cvalue);
            return true;
        case kStr: {
            txString *s = newTempStringFromComplex(*left.cvalue);
            *s += *right.svalue;
            result.type = typeStr;
            result.svalue = s;
            return true;
        }
        case kMat:
            tx_output("Cannot add a matrix to a complex number\n");
            return false;
        default:
            return true;
        }

    case kMat:
        if (isNumber(r)) {
            result = left;
            arrayWithNumber(*result.fvalue, op, right.toDouble());
        } else if (!applyRightArray(*left.fvalue, op, right, r)) {
            result.type = typeUnknown;
        } else {
            result = left;
        }
        return true;

    case kFile: {
        Fits *f = readTempFits(left);
        if (!f) {
            result.type = typeUnknown;
            return true;
        }
        if (isNumber(r)) {
            arrayWithNumber(*f, op, right.toDouble());
        } else if (!applyRightArray(*f, op, right, r)) {
            freeTempFits(f);
            result.type = typeUnknown;
            return true;
        }
        setArray(result, f);
        return true;
    }

    case kStrarr: {
        result = left;
        DataWriteLocker lock(&dataLock());
        if (r == kStr)
            result.arrvalue->append(*right.svalue);
        else
            result.arrvalue->append(*right.arrvalue);
        return true;
    }

    default:
        return true;
    }
}

davaveType binary(Op op, const davaveType &left, const davaveType &right) {
    davaveType result;
    compute(op, result, left, right);
    return result;
}

// The in-place forms: a FITS file or an unsupported value on the left is
// refused with the operator's own text; otherwise this value becomes the
// result of the table (and stays as it was when the result was refused).
davaveType &inPlace(Op op, davaveType &self, const davaveType &right) {
    const Kind l = kindOf(self);
    if (l == kOther || l == kFile) refuseOperator(op, true);
    davaveType result = self;
    if (compute(op, result, self, right)) self = result;
    return self;
}

} // namespace

davaveType &davaveType::operator+() { return *this; }

// The general paths of the operators that the header defines inline for
// plain numbers.
davaveType davaveTypeGeneral::negated(const davaveType &value) {
    davaveType result = value;
    switch (kindOf(value)) {
    case kInt:
        result.lvalue = wrapSub(0, value.lvalue);
        break;
    case kReal:
        result.dvalue = -value.dvalue;
        break;
    case kCom:
        *result.cvalue *= txComplex(-1.0, 0.0);
        break;
    case kMat:
        arrayWithNumber(*result.fvalue, opMul, -1.0);
        break;
    case kFile:
        // An unreadable file gives no value, as in the binary operators.
        if (Fits *f = readTempFits(value)) {
            *f *= -1.0;
            setArray(result, f);
        } else {
            result = davaveType();
        }
        break;
    default:
        break;
    }
    return result;
}

// +1 or -1 in place; refused for every other kind than numbers, complex
// numbers and matrices.
void davaveTypeGeneral::step(davaveType &v, int delta) {
    switch (kindOf(v)) {
    case kInt:
        v.lvalue = wrapAdd(v.lvalue, delta);
        break;
    case kReal:
        v.dvalue += delta;
        break;
    case kCom:
        *v.cvalue += txComplex(delta, 0.0);
        break;
    case kMat:
        arrayWithNumber(*v.fvalue, opAdd, delta);
        break;
    default:
        refuse(delta > 0 ? "Cannot increment this type of variable\n"
                         : "Cannot decrement this type of variable\n");
    }
}

davaveType &davaveTypeGeneral::addTo(davaveType &self, const davaveType &right) {
    return inPlace(opAdd, self, right);
}
davaveType &davaveTypeGeneral::subtractFrom(davaveType &self, const davaveType &right) {
    return inPlace(opSub, self, right);
}
davaveType &davaveTypeGeneral::multiplyBy(davaveType &self, const davaveType &right) {
    return inPlace(opMul, self, right);
}
davaveType &davaveTypeGeneral::divideBy(davaveType &self, const davaveType &right) {
    return inPlace(opDiv, self, right);
}

davaveType davaveTypeGeneral::add(const davaveType &left, const davaveType &right) {
    return binary(opAdd, left, right);
}
davaveType davaveTypeGeneral::subtract(const davaveType &left, const davaveType &right) {
    return binary(opSub, left, right);
}
davaveType davaveTypeGeneral::multiply(const davaveType &left, const davaveType &right) {
    return binary(opMul, left, right);
}
davaveType davaveTypeGeneral::divide(const davaveType &left, const davaveType &right) {
    return binary(opDiv, left, right);
}
