// Entry points of complex parts, dates, texts, header keys and uniform
// random numbers.
#include "entriesValues.h"

#include <cmath>
#include <string>

#include <gsl/gsl_rng.h>

#include "CJulianDay.h"
#include "Fits.h"
#include "argumentCheckers.h"
#include "integerArguments.h"
#include "entryResults.h"
#include "functionDispatcher.h"
#include "interpreterMain.h"
#include "txOutput.h"
#include "txStringList.h"

using namespace entry;

namespace {

// This is 180 / pi, needed only by the "rad" option of davaveFunction_string, which turns radians
// into degrees before the text is made.
constexpr double degreesPerRadian = 57.29577951308232;

// The operation works on result.fvalue, the array that sharing(arg) hands over, and its bool is
// not examined: the result comes back whether or not the operation succeeded. This overload takes
// Fits members such as realPart and conj.
davaveType inPlace(const davaveType &arg, bool (Fits::*operation)()) {
    davaveType result = sharing(arg);
    (result.fvalue->*operation)();
    return result;
}

// The same for free functions, so that imaginaryPartsInPlace and phaseAnglesInPlace can also serve
// callers that do look at their bool.
davaveType inPlace(const davaveType &arg, bool (*operation)(Fits &)) {
    davaveType result = sharing(arg);
    operation(*result.fvalue);
    return result;
}

// The complex part operations of Fits leave real arrays alone.
bool realArrayToR8(Fits &array) { return array.bitpix == Fits::R8 || array.setType(Fits::R8); }

// A null from toString becomes the empty text.
davaveType calendarText(const CJulianDay &date) {
    char buffer[255];
    const char *text = date.toString(buffer, sizeof buffer);
    return stringValue(txString(text ? text : ""));
}

davaveType weekdayName(const CJulianDay &date) { return stringValue(txString(date.dayName())); }

// The Julian date whole + fraction; an exception, with the built-in's
// message, for one that names no day.
CJulianDay julianDate(const char *name, const davaveType &whole, const davaveType *fraction) {
    // The index p gives the argument number in the message: a NaN as jd_frac is reported as
    // argument 2. A null fraction is skipped, and so are integers, which are finite by nature.
    const davaveType *given[2] = {&whole, fraction};
    for (int p = 0; p < 2; ++p)
        if (given[p] && given[p]->type == typeDbl && !std::isfinite(given[p]->dvalue))
            throw davaveTypeException((std::string(name) + ": Argument " + std::to_string(p + 1) +
                                       " is not a finite number")
                                          .c_str());
    // This test comes after the finite test, so that NaN and infinity get their own message, and
    // before the construction, so that no CJulianDay is built from a date that holds refuses.
    if (!CJulianDay::holds(whole.toDouble(), fraction ? fraction->toDouble() : 0.0))
        throw davaveTypeException(
            (std::string(name) + ": The Julian date is out of range").c_str());
    // Near 2451545 a double moves in steps of 2^-31 day, about 0.04 ms. A fraction given
    // separately reaches CJulianDay without that rounding, the day number going in as an integer.
    return fraction ? CJulianDay(whole.toInt(), fraction->toDouble())
                    : CJulianDay(whole.toDouble());
}

// The header of extension `extension` (below 1: the primary one) of the
// file, read into `into`; empty when the file cannot be read.
void readFileHeader(Fits &into, const txString &file, int extension) {
    // A file that does not open leaves `into` as the caller constructed it, and nothing is thrown
    // here.
    if (!into.openFile(file.c_str())) return;
    const txint64 read = extension < 1 ? into.readHeader() : into.readExtensionHeader(extension);
    if (read >= 0) into.closeFile();
}

} // namespace

bool imaginaryPartsInPlace(Fits &array) {
    if (array.bitpix == Fits::C16) return array.imagPart();
    // The loop writes r8data, so the conversion must have succeeded first; a failed one returns
    // before any element is touched.
    if (!realArrayToR8(array)) return false;
    for (txint64 i = 0; i < array.elementCount; ++i) array.r8data[i] = 0.0;
    return true;
}

bool phaseAnglesInPlace(Fits &array) {
    if (array.bitpix == Fits::C16) return array.arg();
    if (!realArrayToR8(array)) return false;
    // With a zero imaginary part the angle depends on the sign alone: 5.0 gives 0, -5.0 gives pi,
    // and a NaN stays NaN.
    for (txint64 i = 0; i < array.elementCount; ++i) array.r8data[i] = std::atan2(0.0, array.r8data[i]);
    return true;
}

// The kind of number is kept: an integer gives an integer, a real or complex number a real. There
// is no registry check as in conj; a type that fits no branch ends in wrongType.
davaveType davaveFunction_real(davaveType arg) {
    if (arg.type == typeCon) return davaveType(static_cast<int>(arg.lvalue));
    if (arg.type == typeDbl) return davaveType(arg.dvalue);
    if (isComplex(arg)) return davaveType(arg.cvalue->real());
    if (isArray(arg)) return inPlace(arg, &Fits::realPart);
    wrongType("real");
}

// The zero follows the argument's kind: integer 0 for an integer, real 0.0 for a real.
davaveType davaveFunction_imag(davaveType arg) {
    if (arg.type == typeCon) return davaveType(0);
    if (arg.type == typeDbl) return davaveType(0.0);
    if (isComplex(arg)) return davaveType(arg.cvalue->imag());
    if (isArray(arg)) return inPlace(arg, &imaginaryPartsInPlace);
    wrongType("imag");
}

// A plain number is treated as a complex one with imaginary part 0.0, so 2 gives 0 and -2 gives
// pi.
davaveType davaveFunction_arg(davaveType arg) {
    if (isNumber(arg)) return davaveType(complexArg(txComplex(numberOf(arg), 0.0)));
    if (isComplex(arg)) return davaveType(complexArg(*arg.cvalue));
    if (isArray(arg)) return inPlace(arg, &phaseAnglesInPlace);
    wrongType("arg");
}

// Only complex numbers and arrays have a branch; an integer or real ends in wrongType unless the
// argument check has refused it already.
davaveType davaveFunction_conj(davaveType X) {
    checkFunctionArguments(txString("conj"), X);
    if (isComplex(X)) return complexValue(complexConj(*X.cvalue));
    if (isArray(X)) return inPlace(X, &Fits::conj);
    wrongType("conj");
}

// The time is taken as midnight. Julian dates begin at noon, so the result ends in .5: 1, 1, 2000
// gives 2451544.5.
davaveType davaveFunction_jd(davaveType day, davaveType month, davaveType year) {
    checkFunctionArguments(txString("jd"), day, month, year);
    return davaveType(
        CJulianDay::fromFields(day.toInt(), month.toInt(), year.toInt(), 0, 0, 0.0).toDouble());
}

davaveType davaveFunction_jd(davaveType day, davaveType month, davaveType year, davaveType hour) {
    checkFunctionArguments(txString("jd"), day, month, year, hour);
    return davaveType(
        CJulianDay::fromFields(day.toInt(), month.toInt(), year.toInt(), hour.toInt(), 0, 0.0)
            .toDouble());
}

davaveType davaveFunction_jd(davaveType day, davaveType month, davaveType year, davaveType hour,
                             davaveType minute) {
    checkFunctionArguments(txString("jd"), day, month, year, hour, minute);
    return davaveType(CJulianDay::fromFields(day.toInt(), month.toInt(), year.toInt(),
                                             hour.toInt(), minute.toInt(), 0.0)
                          .toDouble());
}

// Only the seconds can carry a fraction; day to minute pass through toInt, so half an hour has to
// be given as 30 minutes.
davaveType davaveFunction_jd(davaveType day, davaveType month, davaveType year, davaveType hour,
                             davaveType minute, davaveType second) {
    checkFunctionArguments(txString("jd"), day, month, year, hour, minute, second);
    return davaveType(CJulianDay::fromFields(day.toInt(), month.toInt(), year.toInt(),
                                             hour.toInt(), minute.toInt(), second.toDouble())
                          .toDouble());
}

// A single number carries day and time together: 2451545.0 is noon on 1 January 2000.
davaveType davaveFunction_calday(davaveType jd) {
    checkFunctionArguments(txString("calday"), jd);
    return calendarText(julianDate("calday", jd, nullptr));
}

// The two arguments add up: 2451545 and 0.25 name 18:00 on 1 January 2000.
davaveType davaveFunction_calday(davaveType jd, davaveType jd_frac) {
    checkFunctionArguments(txString("calday"), jd, jd_frac);
    return calendarText(julianDate("calday", jd, &jd_frac));
}

davaveType davaveFunction_dayofweek(davaveType jd) {
    checkFunctionArguments(txString("dayofweek"), jd);
    return weekdayName(julianDate("dayofweek", jd, nullptr));
}

davaveType davaveFunction_dayofweek(davaveType jd, davaveType jd_frac) {
    checkFunctionArguments(txString("dayofweek"), jd, jd_frac);
    return weekdayName(julianDate("dayofweek", jd, &jd_frac));
}

// The integer fields cannot be NaN or infinite, so this form goes straight to fromFields, at
// midnight, without julianDate's tests.
davaveType davaveFunction_dayofweek(davaveType day, davaveType month, davaveType year) {
    checkFunctionArguments(txString("dayofweek"), day, month, year);
    return weekdayName(CJulianDay::fromFields(day.toInt(), month.toInt(), year.toInt(), 0, 0, 0.0));
}

// svalue is dereferenced with no type test here, so the argument check has to come first.
davaveType davaveFunction_upper(davaveType arg) {
    checkFunctionArguments(txString("upper"), arg);
    return stringValue(arg.svalue->upper());
}

davaveType davaveFunction_lower(davaveType arg) {
    checkFunctionArguments(txString("lower"), arg);
    return stringValue(arg.svalue->lower());
}

davaveType davaveFunction_string(davaveType number) {
    checkFunctionArguments(txString("string"), number);
    txString text;
    switch (number.type) {
    case typeCon:
        text.setNum(static_cast<long>(number.lvalue));
        break;
    case typeDbl:
        // A real equal to its truncated value is written as an integer, so 3.0 gives "3" while 2.5
        // gives "2.5". A NaN equals nothing and takes the other branch.
        if (number.dvalue == static_cast<double>(truncated(number.dvalue)))
            text.setNum(static_cast<long>(truncated(number.dvalue)));
        else
            text.setNum(number.dvalue);
        break;
    case typeStr:
        text = *number.svalue;
        break;
    case typeCom: {
        // newTempStringFromComplex already supplies a temporary string, so it goes directly into
        // the result instead of through stringValue.
        davaveType result;
        result.type = typeStr;
        result.svalue = newTempStringFromComplex(*number.cvalue);
        return result;
    }
    // Other types leave the text empty.
    default:
        break;
    }
    return stringValue(text);
}

davaveType davaveFunction_string(davaveType number, txString option) {
    checkFunctionArguments(txString("string"), number);
    // A string has no sexagesimal form: it stays the text it is.
    if (option.empty() || !isNumber(number)) return davaveFunction_string(number);
    double v = numberOf(number);
    // After scaling, "rad" shares the degree form: pi / 2 gives the same text as 90 with "deg".
    if (option == "rad") v *= degreesPerRadian;
    txString text;
    if (option == "time")
        text = sexagesimalText(v, true);
    else if (option == "deg" || option == "rad")
        text = sexagesimalText(v, false);
    return stringValue(text);
}

davaveType davaveFunction_stringarray(davaveType X) {
    checkFunctionArguments(txString("stringarray"), X);
    davaveType result;
    result.type = typeStrarr;
    // A string becomes the single element; a number is the element count, so 3 gives three empty
    // strings.
    if (isString(X)) {
        result.arrvalue = newTempStringList();
        result.arrvalue->append(*X.svalue);
    } else {
        result.arrvalue = newStringListOfSize(X.toInt());
        if (!result.arrvalue) {
            tx_output("stringarray: Memory allocation error\n");
            entry::operationFailed("stringarray");
        }
    }
    return result;
}

davaveType davaveFunction_header(davaveType X) { return davaveFunction_header(X, davaveType(0)); }

davaveType davaveFunction_header(davaveType X, davaveType extension) {
    checkFunctionArguments(txString("header"), X, extension);
    // For an array the extension plays no part. updateHeader runs before the text is taken, so
    // that what it writes is in the result.
    if (isArray(X)) {
        X.fvalue->updateHeader();
        return stringValue(txString(X.fvalue->getHeader() ? X.fvalue->getHeader() : ""));
    }
    Fits file;
    if (X.ffvalue) readFileHeader(file, *X.ffvalue, extension.toInt());
    return stringValue(txString(file.getHeader() ? file.getHeader() : ""));
}

davaveType davaveFunction_getfitskey(davaveType X, davaveType key, txString option) {
    checkFunctionArguments(txString("getfitskey"), X, key);
    Fits file;
    // One pointer serves both cases, so the lookups below are written once: it stays on the local
    // object for a file and moves to the caller's own array, not a copy, for an array.
    const Fits *source = &file;
    if (isArray(X)) {
        X.fvalue->updateHeader();
        source = X.fvalue;
    } else if (X.ffvalue) {
        // Extension 0 means that keys are looked up in the primary header only.
        readFileHeader(file, *X.ffvalue, 0);
    }
    const char *name = key.svalue ? key.svalue->c_str() : "";
    txString text;
    const bool found = source->getStringKey(name, text);
    // This return stands before the test of found, which keeps a missing key silent with "text".
    if (option == "text") return stringValue(text);
    if (!found) {
        tx_output("%s: No such Fits key\n", name);
        return stringValue(txString());
    }
    int i = 0;
    double d = 0.0;
    // Both readings must succeed, otherwise the text is returned. Their comparison then picks the
    // kind: i = 2 with d = 2.0 gives the integer 2, i = 2 with d = 2.5 the real 2.5.
    if (source->getIntKey(name, i) && source->getFloatKey(name, d))
        return d == static_cast<double>(i) ? davaveType(i) : davaveType(d);
    return stringValue(text);
}

davaveType davaveFunction_random() {
    // The generator is made on first use and kept for later calls, so successive calls continue
    // one sequence. gsl_rng_alloc seeds it from gsl_rng_default_seed.
    if (!randomGenerator) randomGenerator = gsl_rng_alloc(gsl_rng_mt19937);
    if (!randomGenerator) throw davaveTypeException("random: Failed allocating memory");
    return davaveType(gsl_rng_uniform(randomGenerator));
}

davaveType davaveFunction_random(davaveType seed) {
    checkFunctionArguments(txString("random"), seed);
    if (randomGenerator) gsl_rng_free(randomGenerator);
    // The seed must be set before the allocation, which reads it. It is global to GSL and stays
    // set, so generators allocated later start from it too. A negative seed wraps: -1 becomes the
    // largest unsigned long.
    gsl_rng_default_seed = static_cast<unsigned long>(static_cast<long>(seed.toInt()));
    randomGenerator = gsl_rng_alloc(gsl_rng_mt19937);
    // Drawing through the unseeded form also covers a failed allocation: it finds the null
    // generator, tries once more and throws if that fails.
    return davaveFunction_random();
}
