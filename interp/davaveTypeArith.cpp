// Arithmetic of the value class: unary operators, increment and decrement,
// and the four binary operators in their new-value and in-place forms.
//
// The operators dispatch on the pair of operand kinds. They have value
// semantics: an operand's payload is changed only when nothing else holds
// it (no variable, no value of a running compiled routine, no constant) -
// a temporary of the same expression, as a*2 in a*2 + b - and otherwise
// the result gets a new payload. So `y = x * 2` leaves x alone, and a chain
// of operators makes one result array. The in-place forms (+= ... ++ --)
// change their own value's payload, unless something besides that value
// holds it, when the value gets a payload of its own first. FITS-file
// operands are read whole into a new temporary array (or, on the right of a
// matrix, into a local array). In-place changes of arrays and string lists
// happen under the write side of the data lock, since the viewer may be
// painting the array of a variable.
#include <cstdint>
#include <string>

#include "Fits.h"
#include "complexText.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "evaluator.h"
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

// An operand that was never given a value (a variable of a compiled script
// routine that a failed statement left unset) fails the statement without a
// line, as the interpreter's statement that reads a variable it does not
// have fails.
void refuseUnset(const davaveType &left, const davaveType &right) {
    davaveRefuseUnset(left);
    davaveRefuseUnset(right);
}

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

// array op= other array, element-wise; shapes that no rule combines are
// refused as the interpreter refuses them.
void arrayWithArray(Fits &a, Op op, const Fits &b) {
    DataWriteLocker lock(&dataLock());
    bool ok = false;
    switch (op) {
    case opAdd:
        ok = a += b;
        break;
    case opSub:
        ok = a -= b;
        break;
    case opMul:
        ok = a *= b;
        break;
    case opDiv:
        ok = a /= b;
        break;
    }
    if (!ok) refuse("The two arrays do not match in size\n");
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

// Whether an operand's payload may be changed for the result: nothing holds
// it, or (owner given: the value of an in-place form) nothing but owner.
bool mayChange(const void *payload, const davaveType *owner) {
    return owner ? !isReferencedBesides(payload, owner) : !isReferenced(payload);
}

// The operand's payload to work on: its own when it may change, else a new
// temporary copy.
txString *workString(const davaveType &v, const davaveType *owner) {
    return mayChange(v.svalue, owner) ? v.svalue : newTempStringCopy(*v.svalue);
}
txComplex *workComplex(const davaveType &v, const davaveType *owner) {
    return mayChange(v.cvalue, owner) ? v.cvalue : newTempComplexCopy(*v.cvalue);
}
txStringList *workStringList(const davaveType &v, const davaveType *owner) {
    return mayChange(v.arrvalue, owner) ? v.arrvalue : newTempStringListCopy(*v.arrvalue);
}
Fits *workArray(const davaveType &v, const davaveType *owner) {
    if (mayChange(v.fvalue, owner)) return v.fvalue;
    Fits *f = newTempFits();
    if (!f->copy(*v.fvalue)) {
        freeTempFits(f);
        refuse("Failed allocating memory\n");
    }
    return f;
}

// array op n for an array that must not change: written into a new
// temporary in one pass.
Fits *arrayFromScalar(const Fits &source, Op op, double n) {
    Fits *f = newTempFits();
    if (!f->setFromScalarOp(source, opSymbol[op], n)) {
        freeTempFits(f);
        refuse("Failed allocating memory\n");
    }
    return f;
}

// The result type of an operand with a new payload of the same kind.
davaveType withString(const davaveType &like, txString *s) {
    davaveType r = like;
    r.svalue = s;
    return r;
}
davaveType withComplex(const davaveType &like, txComplex *c) {
    davaveType r = like;
    r.cvalue = c;
    return r;
}
davaveType withStringList(const davaveType &like, txStringList *l) {
    davaveType r = like;
    r.arrvalue = l;
    return r;
}
davaveType withArray(const davaveType &like, Fits *f) {
    davaveType r = like;
    r.fvalue = f;
    return r;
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
// default value (new-value forms) or as this value (in-place forms, whose
// value is `owner`: its payload may change when nothing else holds it).
// False when complex plus matrix has printed its message: the new-value
// form then returns typeUnknown, the in-place form stays unchanged.
bool compute(Op op, davaveType &result, const davaveType &left, const davaveType &right,
             const davaveType *owner) {
    const Kind l = kindOf(left), r = kindOf(right);
    refuseUnset(left, right);
    if (l == kOther) refuseOperator(op, false);
    if ((l == kCom && r == kMat) || (l == kMat && r == kCom)) {
        // A complex number with an array, either way round: the
        // interpreter's operator, which gives a new complex array (its
        // refusal prints its own message). It works on the array it is
        // given, so it gets the operand itself only where that may change.
        davaveType array = l == kMat ? left : right;
        array.fvalue = workArray(array, l == kMat ? owner : nullptr);
        conValue a = (l == kMat ? array : left).toConValue();
        conValue b = (l == kMat ? right : array).toConValue(), out{};
        binaryOperator(out, a, opSymbol[op], b);
        if (out.type == typeUnknown) refuse("");
        result = davaveType(out);
        return true;
    }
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
            result = withComplex(right, workComplex(right, nullptr));
            if (op == opSub)
                *result.cvalue = n - *result.cvalue;
            else if (op == opDiv)
                *result.cvalue = n / *result.cvalue;
            else
                applyComplex(*result.cvalue, op, txComplex(n, 0.0));
            return true;
        case kMat:
            if (!mayChange(right.fvalue, nullptr) && (op == opAdd || op == opMul)) {
                // n + a and n * a are a + n and a * n: one pass from the held array.
                result = withArray(right, arrayFromScalar(*right.fvalue, op, n));
                return true;
            }
            result = withArray(right, workArray(right, nullptr));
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
            result = withString(left, workString(left, owner));
            *result.svalue += text;
            return true;
        }
        case kStr: {
            // Read before the left string changes: both may be one string.
            const txString tail = *right.svalue;
            result = withString(left, workString(left, owner));
            *result.svalue += tail;
            return true;
        }
        case kCom:
            result = withString(left, workString(left, owner));
            *result.svalue += formatComplex(*right.cvalue);
            return true;
        case kStrarr: {
            result = withStringList(right, workStringList(right, nullptr));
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
            result = withComplex(left, workComplex(left, owner));
            applyComplex(*result.cvalue, op, txComplex(right.toDouble(), 0.0));
            return true;
        case kCom: {
            const txComplex w = *right.cvalue;
            result = withComplex(left, workComplex(left, owner));
            applyComplex(*result.cvalue, op, w);
            return true;
        }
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
            if (mayChange(left.fvalue, owner)) {
                result = left;
                arrayWithNumber(*result.fvalue, op, right.toDouble());
            } else {
                result = withArray(left, arrayFromScalar(*left.fvalue, op, right.toDouble()));
            }
            return true;
        }
        if (r == kMat) {
            Fits *target = workArray(left, owner);
            arrayWithArray(*target, op, *right.fvalue);
            result = withArray(left, target);
            return true;
        }
        {
            // The file is read before the left array is copied or changed.
            Fits local;
            if (!local.ReadFits(right.ffvalue->c_str())) {
                result.type = typeUnknown;
                return true;
            }
            Fits *target = workArray(left, owner);
            arrayWithArray(*target, op, local);
            result = withArray(left, target);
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
        // Read before the left list changes: both may be one list.
        const txStringList tail = r == kStr ? txStringList() : *right.arrvalue;
        result = withStringList(left, workStringList(left, owner));
        DataWriteLocker lock(&dataLock());
        if (r == kStr)
            result.arrvalue->append(*right.svalue);
        else
            result.arrvalue->append(tail);
        return true;
    }

    default:
        return true;
    }
}

davaveType binary(Op op, const davaveType &left, const davaveType &right) {
    davaveType result;
    compute(op, result, left, right, nullptr);
    return result;
}

// A list with += takes an array or a string array as a new member of its
// own, as the interpreter's += does; any other value or operator is refused
// in the interpreter's words (which name the plain operator) and leaves the
// list as it was.
davaveType &appendToList(Op op, davaveType &self, const davaveType &right) {
    davaveRefuseUnset(right);
    const Kind r = kindOf(right);
    if (op != opAdd || (r != kMat && r != kStrarr)) refuseOperator(op, false);
    davaveType member;
    if (!member.deep_copy(right)) refuse("Failed allocating memory\n");
    davaveTypeList *list = mayChange(self.txarrvalue, &self) ? self.txarrvalue
                                                             : newTempListCopy(*self.txarrvalue);
    DataWriteLocker lock(&dataLock());
    list->push_back(new davaveType(member));
    self.txarrvalue = list;
    return self;
}

// The in-place forms: a FITS file or an unsupported value on the left is
// refused with the operator's own text; otherwise this value becomes the
// result of the table (and stays as it was when the result was refused).
davaveType &inPlace(Op op, davaveType &self, const davaveType &right) {
    if (self.type == typeTxArr && self.txarrvalue) return appendToList(op, self, right);
    const Kind l = kindOf(self);
    refuseUnset(self, right);
    if (l == kOther || l == kFile) refuseOperator(op, true);
    // Two integers keep an exact quotient, as the interpreter's /= does.
    if (op == opDiv && l == kInt && kindOf(right) == kInt &&
        exactQuotient(self.lvalue, right.lvalue)) {
        self.lvalue /= right.lvalue;
        return self;
    }
    davaveType result = self;
    if (compute(op, result, self, right, &self)) self = result;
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
        result.cvalue = workComplex(value, nullptr);
        *result.cvalue *= txComplex(-1.0, 0.0);
        break;
    case kMat:
        if (mayChange(value.fvalue, nullptr))
            arrayWithNumber(*result.fvalue, opMul, -1.0);
        else
            result.fvalue = arrayFromScalar(*value.fvalue, opMul, -1.0);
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
        // A string or any other value has no negative: no value, as the
        // interpreter's unary minus gives none.
        result = davaveType();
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
        v.cvalue = workComplex(v, &v);
        *v.cvalue += txComplex(delta, 0.0);
        break;
    case kMat:
        v.fvalue = workArray(v, &v);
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

namespace {

davaveType interpreterOperator(int op, const davaveType &left, const davaveType &right) {
    refuseUnset(left, right);
    conValue l = left.toConValue(), r = right.toConValue(), result{};
    if (op == '^')
        powerOperator(result, l, r);
    else
        binaryOperator(result, l, op, r);
    // The operator has said why it refused (sizes of a matrix product that
    // do not match, say): the statement fails, as the interpreter's does,
    // and its target keeps what it held.
    if (result.type == typeUnknown) throw davaveTypeException("");
    return davaveType(result);
}

} // namespace

davaveType davavePower(const davaveType &left, const davaveType &right) {
    return interpreterOperator('^', left, right);
}
davaveType davaveModulo(const davaveType &left, const davaveType &right) {
    return interpreterOperator('%', left, right);
}
davaveType davaveMatrixProduct(const davaveType &left, const davaveType &right) {
    return interpreterOperator('#', left, right);
}
