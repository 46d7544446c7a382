// Entry points of the operators: power, modulo, matrix product and where.
#include "entriesOperators.h"

#include <cmath>

#include "Fits.h"
#include "entriesStats.h"
#include "entryResults.h"
#include "intWrap.h"

using namespace entry;

// Applies power, modulo, matrix product and element search to operands whose type codes choose the
// path. Two numbers give a new number in pow and modulo, while a left array gives an array result.
// Those two and matrixmul call own on the left operand before working on it; moduloInPlace is the
// modulo without that step. The where forms instead fill a new temporary list from the array they
// search.
davaveType davaveFunction_pow(davaveType arg, davaveType arg1) {
    entry::own(arg);
    if (arg.type == typeDbl) {
        if (!isNumber(arg1)) throw davaveTypeException("Wrong arguments to pow operator\n");
        return davaveType(std::pow(arg.dvalue, numberOf(arg1)));
    }
    // An integer base is raised as a double, so the result is real: 2 to the power -1 gives 0.5.
    if (arg.type == typeCon && isNumber(arg1))
        return davaveType(std::pow(static_cast<double>(arg.lvalue), numberOf(arg1)));
    if (isArray(arg)) {
        davaveType result = sharing(arg);
        // The elements become R4 before the power is taken, so fractional results can be kept in
        // what was an integer array.
        result.fvalue->setType(Fits::R4, 1.0, 0.0);
        if (!isNumber(arg1)) throw davaveTypeException("Wrong arguments to power operator\n");
        result.fvalue->pow(numberOf(arg1));
        return result;
    }
    throw davaveTypeException("Wrong arguments to power operator\n");
}

davaveType davaveFunction_modulo(davaveType arg, davaveType arg1) {
    entry::own(arg);
    return moduloInPlace(arg, arg1);
}

davaveType moduloInPlace(davaveType arg, davaveType arg1) {
    if (arg.type == typeCon && arg1.type == typeCon) {
        // A divisor 0 and the one overflowing pair (INT32_MIN, -1) give 0.
        if (arg1.lvalue == 0 || arg1.lvalue == -1) return davaveType(0);
        // The remainder takes the sign of the dividend: -7 and 3 give -1, 7 and -3 give 1. The
        // divisor -1 caught above would leave 0 for every dividend anyway.
        return davaveType(static_cast<int>(arg.lvalue % arg1.lvalue));
    }
    // Two integers have already returned, so this serves pairs in which at least one operand is
    // not an integer.
    if (isNumber(arg) && isNumber(arg1))
        return davaveType(realRemainder(numberOf(arg), numberOf(arg1)));
    if (isArray(arg)) {
        davaveType result;
        result.clone(arg);
        Fits &f = *result.fvalue;
        // This must come before r4data is taken: the loop below reads and writes the elements as
        // floats.
        f.setType(Fits::R4, 1.0, 0.0);
        if (!isNumber(arg1)) throw davaveTypeException("Wrong arguments to modulo operator\n");
        const double t = numberOf(arg1);
        float *v = f.r4data;
        // The counter is 64 bits wide like elementCount. Each remainder is worked out in double
        // precision and rounded to float only when stored; an empty array passes through
        // untouched.
        for (txint64 k = 0; k < f.elementCount; ++k)
            v[k] = static_cast<float>(realRemainder(static_cast<double>(v[k]), t));
        return result;
    }
    throw davaveTypeException("Wrong arguments to modulo operator\n");
}

davaveType davaveFunction_matrixmul(davaveType arg, davaveType arg1) {
    entry::own(arg);
    // A left operand that is not an array gives a default value instead of an exception.
    if (!isArray(arg)) return davaveType();
    davaveType result = sharing(arg);
    if (isNumber(arg1)) {
        *result.fvalue *= numberOf(arg1);
    } else if (isArray(arg1)) {
        // Sizes that do not match: the product's message, and the call
        // fails as the interpreter's operator does.
        if (!result.fvalue->matrix_mul(*arg1.fvalue)) throw davaveTypeException("");
    } else if (arg1.type == typeFitsFile && arg1.ffvalue) {
        Fits right;
        // The file is loaded into a local array that lives just for the product. A failed read
        // returns a default value, whereas a product that fails throws.
        if (!right.ReadFits(arg1.ffvalue->c_str())) return davaveType();
        if (!result.fvalue->matrix_mul(right)) throw davaveTypeException("");
    } else {
        throw davaveTypeException("Cannot do matrix multiplication with this type\n");
    }
    return result;
}

davaveType davaveFunction_where(davaveType arg, const char *cmp, davaveType what) {
    // Both conditions are needed below: the array is dereferenced and the comparison value is read
    // as a double.
    if (!isArray(arg) || !what.isReal()) wrongType("where");
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    // A null cmp is passed on as an empty string. The count is kept because the list's length
    // alone cannot tell no match from one match.
    const int count =
        Fits::whereCompare(*result.fvalue, *arg.fvalue, cmp ? cmp : "", what.toDouble());
    // Nothing matched: the empty list, as the interpreter's where gives
    // (the array routine's list of one 0 would count as one match).
    if (count == 0 && result.fvalue->elementCount == 1 && !result.fvalue->create(0, 1, Fits::I4))
        throw davaveTypeException("Failed allocating memory\n");
    return result;
}

davaveType davaveFunction_where(davaveType arg, const char *cmp, davaveType what,
                                davaveType &elements) {
    // If the search throws, elements keeps its former value, since it is assigned only afterwards.
    const davaveType result = davaveFunction_where(arg, cmp, what);
    // The number of elements found (0 when none: the list is empty).
    elements = davaveType(static_cast<int>(result.fvalue->elementCount));
    return result;
}
