// Julian dates and the array reshaper.
#include "entriesFitting.h"

#include <cstdint>

#include "CJulianDay.h"
#include "Fits.h"
#include "argumentCheckers.h"

namespace {

// Only the second keeps its fractional part; the other five fields are read as integers. The day
// number and the day fraction both come from this one conversion, so for equal fields they belong
// together.
CJulianDay dateOf(const davaveType &day, const davaveType &month, const davaveType &year,
                  const davaveType &hour, const davaveType &minute, const davaveType &second) {
    return CJulianDay::fromFields(day.toInt(), month.toInt(), year.toInt(), hour.toInt(),
                                  minute.toInt(), second.toDouble());
}

// The result shares X's array: in place, as the caller's variable sees it.
davaveType sharingArray(const davaveType &X) {
    davaveType r;
    r.clone(X);
    return r;
}

davaveType reshaped(davaveType &X, int count, const davaveType *lengths) {
    if (X.type != typeFits || !X.fvalue) return sharingArray(X);
    Fits &array = *X.fvalue;
    // Axes without a given length stay 1, so reshape gets three lengths whatever the count, which
    // may be at most 3.
    txint64 n[3] = {1, 1, 1};
    txint64 product = 1;
    bool fits = true;
    for (int k = 0; k < count; ++k) {
        const txint64 size = lengths[k].toInt();
        // Each length at least 1; the product never passes the element count,
        // so it cannot overflow.
        if (size < 1 || size > array.elementCount / product) {
            fits = false;
            break;
        }
        n[k] = size;
        product *= size;
    }
    // Lengths can pass the loop and still be too few: 2 and 3 for 12 elements give 6 and are
    // refused here. Nothing has been written to the array up to this point, so a refused shape
    // leaves it as it was.
    if (!fits || product != array.elementCount)
        throw davaveTypeException(
            "reform: must have the same number of elements as the original array\n");
    // The file name, HDU and column survive the new shape.
    const txString fileName = array.fileName;
    const int hdu = array.hduNumber, column = array.columnNumber;
    if (!array.reshape(n[0], n[1], n[2])) throw davaveTypeException("reform: function aborted.");
    // The axis count follows the number of lengths given, not their values, so 12 elements
    // reshaped to 12, 1 keep two axes. It is set after reshape, which is handed three lengths in
    // every case.
    array.naxis[0] = count;
    array.fileName = fileName;
    array.hduNumber = hdu;
    array.columnNumber = column;
    return sharingArray(X);
}

} // namespace

davaveType davaveFunction_jdnumber(davaveType day, davaveType month, davaveType year,
                                   davaveType hour, davaveType minute, davaveType second) {
    checkFunctionArguments(txString("jdnumber"), day, month, year, hour, minute, second);
    // The cast selects an integer result, where jdfraction returns a real.
    return davaveType(static_cast<long>(dateOf(day, month, year, hour, minute, second).getDay()));
}

davaveType davaveFunction_jdfraction(davaveType day, davaveType month, davaveType year,
                                     davaveType hour, davaveType minute, davaveType second) {
    checkFunctionArguments(txString("jdfraction"), day, month, year, hour, minute, second);
    return davaveType(dateOf(day, month, year, hour, minute, second).getFraction());
}

// The shorter forms add a real second 0, then integer minute and hour 0.
#define JULIAN_DEFAULTS(NAME)                                                                      \
    davaveType davaveFunction_##NAME(davaveType day, davaveType month, davaveType year,            \
                                     davaveType hour, davaveType minute) {                         \
        return davaveFunction_##NAME(day, month, year, hour, minute, davaveType(0.0));             \
    }                                                                                              \
    davaveType davaveFunction_##NAME(davaveType day, davaveType month, davaveType year,            \
                                     davaveType hour) {                                            \
        return davaveFunction_##NAME(day, month, year, hour, davaveType(0));                       \
    }                                                                                              \
    davaveType davaveFunction_##NAME(davaveType day, davaveType month, davaveType year) {          \
        return davaveFunction_##NAME(day, month, year, davaveType(0));                             \
    }

// Each use defines three overloads that call one another, adding one argument at a time: three
// fields gain hour 0, then minute 0, then second 0.0, and end in the six-argument function. The
// arguments are therefore checked once, there, with the defaults already filled in.
JULIAN_DEFAULTS(jdnumber)
JULIAN_DEFAULTS(jdfraction)
#undef JULIAN_DEFAULTS

davaveType davaveFunction_reform(davaveType X) {
    checkFunctionArguments(txString("reform"), X);
    // A value that is no array has no axes to remove and must leave before fvalue is used.
    if (X.type != typeFits || !X.fvalue) return sharingArray(X);
    X.fvalue->removeDegenerateAxes();
    return sharingArray(X);
}

davaveType davaveFunction_reform(davaveType X, davaveType n1) {
    checkFunctionArguments(txString("reform"), X, n1);
    // The single length is passed by address as a list of one, so the count must be 1.
    return reshaped(X, 1, &n1);
}

davaveType davaveFunction_reform(davaveType X, davaveType n1, davaveType n2) {
    checkFunctionArguments(txString("reform"), X, n1, n2);
    // The lengths stand in axis order, the first being axis 1, and the count passed below must
    // match the number listed, since reshaped reads exactly that many unless one is refused.
    const davaveType lengths[] = {n1, n2};
    return reshaped(X, 2, lengths);
}

davaveType davaveFunction_reform(davaveType X, davaveType n1, davaveType n2, davaveType n3) {
    checkFunctionArguments(txString("reform"), X, n1, n2, n3);
    const davaveType lengths[] = {n1, n2, n3};
    return reshaped(X, 3, lengths);
}
