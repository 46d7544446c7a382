// Entry points of the mathematical and conversion functions.
#include "entriesMath.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <gsl/gsl_sf_erf.h>

#include "Fits.h"
#include "argumentCheckers.h"
#include "entryResults.h"
#include "functionDispatcher.h"
#include "txNumeric.h"

using namespace entry;

namespace {

// The factors must stay consistent with each other: 57.29577951308232 is 180 / pi and
// 0.017453292519943295 is pi / 180. Numbers and arrays use different ones of these constants, so a
// change to one alone would make their results drift apart.
constexpr double pi = 3.141592653589793;
constexpr double degreesPerRadian = 57.29577951308232;
constexpr double radiansPerDegree = 0.017453292519943295;
// Turns a natural logarithm into a decimal one by division: ln 100 = 4.60517, divided by 2.302585,
// gives 2.
constexpr double ln10 = 2.302585092994046;

// The word must match exactly; "DEG", "degrees" or an empty option all mean radians.
bool inDegrees(const txString &option) { return option == "deg"; }

// sin .. tanh: "deg" converts the argument to radians first.
template <double (*Real)(double), txComplex (*Complex)(const txComplex &),
          bool (Fits::*Array)(bool)>
davaveType forward(const char *name, const davaveType &arg, const txString &option) {
    // The type of the argument picks one of the three template functions: a number, a complex
    // number or an array; everything else goes to notTaken. The array member takes the flag the
    // other way round, true for radians, hence the !deg.
    const bool deg = inDegrees(option);
    if (isNumber(arg)) {
        double x = numberOf(arg);
        // The conversion happens before the function is applied: 30 becomes 0.5236, whose sine is
        // 0.5. The hyperbolic functions treat "deg" in the same way.
        if (deg) x = x * pi / 180.0;
        return davaveType(Real(x));
    }
    if (isComplex(arg)) {
        txComplex z = *arg.cvalue;
        if (deg) z = (z * pi) / 180.0;
        return complexValue(Complex(z));
    }
    if (isArray(arg)) {
        davaveType result = sharing(arg);
        (result.fvalue->*Array)(!deg);
        return result;
    }
    return notTaken(name, {arg}, {option});
}

// The inverse functions: a real inside the real domain gives a real, any
// other the complex value; "deg" multiplies the result out into degrees.
template <double (*Real)(double), bool (*InDomain)(double),
          txComplex (*Complex)(const txComplex &), bool (Fits::*Array)(bool)>
davaveType inverse(const char *name, const davaveType &arg, const txString &option) {
    // Here the unit concerns the result, not the argument, so the conversion follows the function.
    // As in forward, the array member is told true for radians.
    const bool deg = inDegrees(option);
    if (isNumber(arg)) {
        const double x = numberOf(arg);
        // Real is called only where InDomain holds. For asin, 0.5 gives 0.5236, or 30 with "deg";
        // 2 fails the test and goes on to the complex function, so the type of the result depends
        // on the value.
        if (InDomain(x)) return davaveType(deg ? Real(x) * degreesPerRadian : Real(x));
        txComplex z = Complex(txComplex(x, 0.0));
        // The factor is a real one, so both the real and the imaginary part are scaled.
        if (deg) z *= txComplex(degreesPerRadian, 0.0);
        return complexValue(z);
    }
    if (isComplex(arg)) {
        txComplex z = Complex(*arg.cvalue);
        if (deg) z *= txComplex(degreesPerRadian, 0.0);
        return complexValue(z);
    }
    if (isArray(arg)) {
        davaveType result = sharing(arg);
        (result.fvalue->*Array)(!deg);
        return result;
    }
    return notTaken(name, {arg}, {option});
}

// The limits -1 and 1 belong to the real domain of asin and acos. A NaN fails the comparison, as
// it does in atLeastOne and belowOne, and so takes the complex path.
bool withinOne(double x) { return std::fabs(x) <= 1.0; }
bool anywhere(double) { return true; }
bool atLeastOne(double x) { return x >= 1.0; }
// The limits are left out because atanh has no finite value at -1 and 1; these two arguments go to
// the complex function.
bool belowOne(double x) { return std::fabs(x) < 1.0; }
// The standard functions are overloaded for several types. These wrappers each have a single
// double signature, which can be given as a template argument.
double cAsin(double x) { return std::asin(x); }
double cAcos(double x) { return std::acos(x); }
double cAtan(double x) { return std::atan(x); }
double cSin(double x) { return std::sin(x); }
double cCos(double x) { return std::cos(x); }
double cTan(double x) { return std::tan(x); }
double cSinh(double x) { return std::sinh(x); }
double cCosh(double x) { return std::cosh(x); }
double cTanh(double x) { return std::tanh(x); }

// ln, sqrt: a negative real takes the complex function (a NaN stays real).
template <double (*Real)(double), txComplex (*Complex)(const txComplex &), bool (Fits::*Array)()>
davaveType realOrComplex(const char *name, const davaveType &arg) {
    if (isNumber(arg)) {
        const double x = numberOf(arg);
        // The value decides the type of the result: 4 gives a real square root, -4 a complex
        // value. Zero is not below zero and stays real, so ln of 0 is minus infinity.
        if (x < 0.0) return complexValue(Complex(txComplex(x, 0.0)));
        return davaveType(Real(x));
    }
    if (isComplex(arg)) return complexValue(Complex(*arg.cvalue));
    if (isArray(arg)) {
        davaveType result = sharing(arg);
        (result.fvalue->*Array)();
        return result;
    }
    return notTaken(name, {arg});
}

double cLog(double x) { return std::log(x); }
double cSqrt(double x) { return std::sqrt(x); }
double cExp(double x) { return std::exp(x); }

// rad2deg, deg2rad: x * a / b for numbers and complex numbers; the array
// is multiplied by the factor.
davaveType scaled(const char *name, const davaveType &arg, double a, double b, double factor) {
    // Multiplying by a and then dividing by b must mean the same as factor, which the array branch
    // uses: for rad2deg, 1 * 180 / pi = 57.2958. The last digits of the two ways may differ.
    if (isNumber(arg)) return davaveType(numberOf(arg) * a / b);
    if (isComplex(arg)) return complexValue((*arg.cvalue * a) / b);
    if (isArray(arg)) {
        davaveType result = sharing(arg);
        *result.fvalue *= factor;
        return result;
    }
    return notTaken(name, {arg});
}

} // namespace

davaveType davaveFunction_sin(davaveType arg, txString option) {
    // The three template arguments must name the same function, since the argument's type alone
    // decides which of them runs.
    return forward<cSin, complexSin, &Fits::sin>("sin", arg, option);
}
davaveType davaveFunction_cos(davaveType arg, txString option) {
    return forward<cCos, complexCos, &Fits::cos>("cos", arg, option);
}
davaveType davaveFunction_tan(davaveType arg, txString option) {
    return forward<cTan, complexTan, &Fits::tan>("tan", arg, option);
}
davaveType davaveFunction_sinh(davaveType arg, txString option) {
    return forward<cSinh, complexSinh, &Fits::sinh>("sinh", arg, option);
}
davaveType davaveFunction_cosh(davaveType arg, txString option) {
    return forward<cCosh, complexCosh, &Fits::cosh>("cosh", arg, option);
}
davaveType davaveFunction_tanh(davaveType arg, txString option) {
    return forward<cTanh, complexTanh, &Fits::tanh>("tanh", arg, option);
}

davaveType davaveFunction_asin(davaveType arg, txString option) {
    return inverse<cAsin, withinOne, complexAsin, &Fits::asin>("asin", arg, option);
}
davaveType davaveFunction_acos(davaveType arg, txString option) {
    return inverse<cAcos, withinOne, complexAcos, &Fits::acos>("acos", arg, option);
}
davaveType davaveFunction_atan(davaveType arg, txString option) {
    return inverse<cAtan, anywhere, complexAtan, &Fits::atan>("atan", arg, option);
}
davaveType davaveFunction_asinh(davaveType arg, txString option) {
    return inverse<asinh_log, anywhere, complexAsinh, &Fits::asinh>("asinh", arg, option);
}
davaveType davaveFunction_acosh(davaveType arg, txString option) {
    // The real formula serves 1 and above; 0.5, for example, gives a complex result.
    return inverse<acosh_log, atLeastOne, complexAcosh, &Fits::acosh>("acosh", arg, option);
}
davaveType davaveFunction_atanh(davaveType arg, txString option) {
    return inverse<atanh_log, belowOne, complexAtanh, &Fits::atanh>("atanh", arg, option);
}

davaveType davaveFunction_atan(davaveType arg, davaveType arg2, txString option) {
    // This stands before sharing, because the array branch overwrites the payload of the value it
    // returns.
    entry::own(arg);
    const bool deg = inDegrees(option);
    if (isNumber(arg) && isNumber(arg2)) {
        // The first argument is the ordinate and the second the abscissa, and both signs count: 1
        // and -1 give 135 degrees, where the quotient alone would give -45.
        const double a = std::atan2(numberOf(arg), numberOf(arg2));
        return davaveType(deg ? a * degreesPerRadian : a);
    }
    if (isArray(arg) && isArray(arg2)) {
        davaveType result = sharing(arg);
        // The result replaces the first array's data, and the second array supplies the abscissas.
        // A number paired with an array matches neither branch and is refused.
        result.fvalue->atan2(*arg2.fvalue, !deg);
        return result;
    }
    // No return follows, so this relies on wrongType not coming back; the same holds for the other
    // functions here that end with it.
    wrongType("atan");
}

davaveType davaveFunction_exp(davaveType arg) {
    entry::own(arg);
    // A real argument above about 709.78 exceeds the range of a double and gives infinity.
    if (isNumber(arg)) return davaveType(cExp(numberOf(arg)));
    if (isComplex(arg)) return complexValue(complexExp(*arg.cvalue));
    if (isArray(arg)) {
        davaveType result = sharing(arg);
        result.fvalue->exp();
        return result;
    }
    wrongType("exp");
}

davaveType davaveFunction_log(davaveType arg) {
    entry::own(arg);
    if (isNumber(arg)) {
        const double x = numberOf(arg);
        // A negative real is lifted to a complex number with imaginary part 0 so that it has a
        // logarithm at all. Zero takes the real line below and gives minus infinity.
        if (x < 0.0) return complexValue(complexLogToBase(txComplex(x, 0.0), txComplex(10.0, 0.0)));
        return davaveType(std::log(x) / ln10);
    }
    if (isComplex(arg))
        return complexValue(complexLogToBase(*arg.cvalue, txComplex(10.0, 0.0)));
    if (isArray(arg)) {
        davaveType result = sharing(arg);
        result.fvalue->log(10.0);
        return result;
    }
    wrongType("log");
}

davaveType davaveFunction_log(davaveType arg, davaveType base) {
    entry::own(arg);
    // The base is judged before the argument, so a string as base is refused whatever arg is.
    // After this line b can be filled from one of the two number kinds.
    if (!isNumber(base) && !isComplex(base)) wrongType("log");
    // A complex base takes the complex logarithm of every value; an array
    // has no complex logarithm to a complex base.
    const txComplex b = isComplex(base) ? *base.cvalue : txComplex(numberOf(base), 0.0);
    if (isNumber(arg)) {
        const double x = numberOf(arg);
        // A real result needs a real base and no negative number on either side: 8 to base 2 is
        // 2.0794 / 0.6931 = 3. A complex base counts as complex even when its imaginary part is 0.
        if (isComplex(base) || x < 0.0 || b.real() < 0.0)
            return complexValue(complexLogToBase(txComplex(x, 0.0), b));
        // Base 1 has logarithm 0, so the division gives an infinity, or NaN when x is 1 as well.
        return davaveType(std::log(x) / std::log(b.real()));
    }
    if (isComplex(arg)) return complexValue(complexLogToBase(*arg.cvalue, b));
    // An array with a complex base passes this test by and ends in wrongType.
    if (isArray(arg) && isNumber(base)) {
        davaveType result = sharing(arg);
        result.fvalue->log(b.real());
        return result;
    }
    wrongType("log");
}

davaveType davaveFunction_ln(davaveType arg) {
    return realOrComplex<cLog, complexLog, &Fits::ln>("ln", arg);
}

davaveType davaveFunction_sqrt(davaveType arg) {
    return realOrComplex<cSqrt, complexSqrt, &Fits::sqrt>("sqrt", arg);
}

davaveType davaveFunction_erf(davaveType arg) {
    if (isNumber(arg)) return davaveType(gsl_sf_erf(numberOf(arg)));
    wrongType("erf");
}

davaveType davaveFunction_bessel(davaveType arg, davaveType kind, davaveType order) {
    // Kind and order must be stored as integers: a real 1.0 is refused although its value is
    // whole. The argument itself may be an integer or a real.
    if (!isNumber(arg) || kind.type != typeCon || order.type != typeCon) wrongType("bessel");
    const double x = numberOf(arg);
    const int n = order.lvalue;
    if (n < 0) throw davaveTypeException("bessel: Order must be >= 0.");
    if (kind.lvalue != 1 && kind.lvalue != 2)
        throw davaveTypeException("bessel: Kind must be either 1 or 2.");
    double value;
    // The variable value has no content until besselValue fills it, so it is read only after a
    // true return.
    if (!besselValue(kind.lvalue, n, x, &value)) throw davaveTypeException("bessel: interrupted");
    return davaveType(value);
}

namespace {
// As the interpreter's int: an integer part beyond 32 bits (and inf or
// NaN) stays a real.
davaveType integerPart(double v) {
    // The range test follows the truncation, so 2147483647.9 still becomes the integer 2147483647.
    // The cast needs the test first, because converting an out-of-range double to int is
    // undefined. Truncation goes towards zero: -2.7 gives -2.
    const double t = std::trunc(v);
    if (fitsInInt32(t)) return davaveType(static_cast<int>(t));
    return davaveType(t);
}
} // namespace

davaveType davaveFunction_int(davaveType arg) {
    if (arg.type == typeCon) return davaveType(static_cast<int>(arg.lvalue));
    if (isNumber(arg)) return integerPart(numberOf(arg));
    // The text is read up to the first character that does not fit a number: "12abc" gives 12, and
    // "abc" gives 0 without an error.
    if (isString(arg)) return integerPart(std::atof(arg.svalue->c_str()));
    wrongType("int");
}

davaveType davaveFunction_round(davaveType arg) {
    if (arg.type == typeCon) return arg;
    // As the interpreter rounds: beyond 32 bits after rounding there is no
    // integer to give, and the rounded value stays a real.
    if (arg.type == typeDbl) {
        const double v = arg.dvalue;
        // The limits lie half a unit outside the integer range: 2147483647.4 still rounds to the
        // largest integer, while 2147483647.5 would round beyond it. The negated form also catches
        // NaN, for which both comparisons are false, before the cast to int.
        if (!(v > -2147483648.5 && v < 2147483647.5)) return davaveType(std::round(v));
        return davaveType(static_cast<int>(nint(v)));
    }
    wrongType("round");
}

davaveType davaveFunction_frac(davaveType arg) {
    checkFunctionArguments(txString("frac"), arg);
    // The fraction of any real, however large its integer part.
    const double x = numberOf(arg);
    // The sign is dropped: both 2.75 and -2.75 give 0.75. An infinite argument gives NaN, since
    // infinity minus infinity has no value.
    return davaveType(std::fabs(x - std::trunc(x)));
}

davaveType davaveFunction_abs(davaveType arg) {
    entry::own(arg);
    if (arg.type == typeCon) {
        // The magnitude of the most negative integer has no 32-bit integer:
        // it is given as a real, as round gives a value beyond 32 bits.
        if (arg.lvalue == INT32_MIN) return davaveType(2147483648.0);
        return davaveType(static_cast<int>(arg.lvalue < 0 ? -arg.lvalue : arg.lvalue));
    }
    if (arg.type == typeDbl) return davaveType(std::fabs(arg.dvalue));
    // A complex number gives its real modulus, so 3+4i becomes 5.
    if (isComplex(arg)) return davaveType(complexAbs(*arg.cvalue));
    if (isArray(arg)) {
        davaveType result = sharing(arg);
        result.fvalue->abs();
        return result;
    }
    wrongType("abs");
}

davaveType davaveFunction_sign(davaveType arg) {
    checkFunctionArguments(txString("sign"), arg);
    // The result is an integer and never 0: zero gives 1, and so does NaN, because its comparison
    // is false.
    return davaveType(numberOf(arg) < 0.0 ? -1 : 1);
}

davaveType davaveFunction_rad2deg(davaveType arg) {
    return scaled("rad2deg", arg, 180.0, pi, degreesPerRadian);
}

davaveType davaveFunction_deg2rad(davaveType arg) {
    // The same helper as for rad2deg with a and b exchanged and the inverse factor: 180 * pi / 180
    // = 3.14159.
    return scaled("deg2rad", arg, pi, 180.0, radiansPerDegree);
}

davaveType davaveFunction_float(davaveType arg) {
    if (isNumber(arg)) return davaveType(numberOf(arg));
    // The imaginary part is lost without a message; use abs for the modulus.
    if (isComplex(arg)) return davaveType(arg.cvalue->real());
    if (isString(arg)) return davaveType(std::atof(arg.svalue->c_str()));
    wrongType("float");
}

davaveType davaveFunction_strlen(davaveType arg) {
    checkFunctionArguments(txString("strlen"), arg);
    // A null string pointer counts as length 0.
    return davaveType(static_cast<int>(arg.svalue ? arg.svalue->size() : 0));
}
