// Type promotion and the relational operators on integers, reals and
// strings. Complex numbers and arrays are compared by
// compareComplexOrArrays.
#include <cstring>

#include "Fits.h"
#include "davaveTokens.h"
#include "evaluator.h"
#include "numberCompare.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txOutput.h"
#include "txString.h"

namespace {

// The text of a number for rules 4 and 5; false for other types.
bool numberToText(conValue &v) {
    txString *text;
    switch (v.type) {
    case typeCon:
        text = newTempStringFromInt(v.lvalue);
        break;
    case typeDbl:
        text = newTempStringFromReal(v.dvalue);
        break;
    case typeCom:
        text = newTempStringFromComplex(*v.cvalue);
        break;
    default:
        return false;
    }
    v.type = typeStr;
    v.svalue = text;
    return true;
}

// An integer or real becomes a new temporary complex (imaginary part 0).
void numberToComplex(conValue &v) {
    if (v.type != typeCon && v.type != typeDbl) return;
    const double re = v.type == typeCon ? static_cast<double>(v.lvalue) : v.dvalue;
    v.type = typeCom;
    v.cvalue = newTempComplex(re, 0.0);
}

void integerToReal(conValue &v) {
    if (v.type != typeCon) return;
    v.type = typeDbl;
    v.dvalue = static_cast<double>(v.lvalue);
}

} // namespace

nodeEnum promoteTypes(conValue &a, conValue &b) {
    if (a.type == typeUnknown || b.type == typeUnknown) return typeUnknown;
    if (a.type == typeFits) {
        integerToReal(b);
        return typeFits;
    }
    if (b.type == typeFits) {
        integerToReal(a);
        return typeFits;
    }
    if (a.type == typeStr) {
        numberToText(b);
        return typeStr;
    }
    if (b.type == typeStr) {
        numberToText(a);
        return typeStr;
    }
    if (a.type == typeCom) {
        numberToComplex(b);
        return typeCom;
    }
    if (b.type == typeCom) {
        numberToComplex(a);
        return typeCom;
    }
    if (a.type == typeDbl) {
        integerToReal(b);
        return typeDbl;
    }
    if (b.type == typeDbl) {
        integerToReal(a);
        return typeDbl;
    }
    return typeCon;
}

conValue &relationalOperator(conValue &result, int32_t code, conValue &left, conValue &right) {
    if (left.type == typeUnknown || right.type == typeUnknown) return result = makeFailedValue();
    if (!readFitsOperand(left) || !readFitsOperand(right)) return result = makeFailedValue();
    const nodeEnum common = promoteTypes(left, right);
    switch (common) {
    case typeCon:
        // Also pairs the promotion leaves alone (string arrays, lists):
        // their integer fields are compared.
        return result = makeIntegerValue(compareNumbers(code, left.lvalue, right.lvalue) ? 1 : 0);
    case typeDbl:
        // C comparisons: with a NaN only != holds.
        return result = makeIntegerValue(compareNumbers(code, left.dvalue, right.dvalue) ? 1 : 0);
    case typeStr: {
        if (left.type != typeStr || right.type != typeStr) return result = makeFailedValue();
        const int order = std::strcmp(left.svalue->c_str(), right.svalue->c_str());
        return result = makeIntegerValue(compareNumbers(code, order, 0) ? 1 : 0);
    }
    case typeCom:
    case typeFits:
        return compareComplexOrArrays(result, code, left, right, common);
    default:
        return result = makeFailedValue();
    }
}

// ---- Fallbacks until the operators on complex numbers and arrays are in ----------------

__attribute__((weak)) conValue &compareComplexOrArrays(conValue &result, int32_t, conValue &,
                                                       conValue &, nodeEnum common) {
    yyerror(common == typeCom ? "Comparisons of complex numbers are not available yet"
                              : "Comparisons of arrays are not available yet");
    return result = makeFailedValue();
}

// The canonical text of a complex number is made beside formatComplex; this
// plain form serves until that is linked in.
__attribute__((weak)) txString *newTempStringFromComplex(const txComplex &value) {
    txString *text = newTempStringFromReal(value.real());
    txString imag;
    imag.setNum(value.imag());
    if (imag.empty() || imag[0] != '-') *text += '+';
    *text += imag;
    *text += 'i';
    return text;
}
