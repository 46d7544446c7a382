// Bodies of the mathematical built-in functions: trigonometric and
// hyperbolic functions and their inverses, logarithms, roots, special
// functions, rounding, angle and number conversions, complex parts and
// random numbers, on numbers, complex numbers and arrays.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include <gsl/gsl_rng.h>
#include <gsl/gsl_sf_erf.h>
#include <gsl/gsl_sf_gamma.h>

#include "Fits.h"
#include "FitsMathFrom.h"
#include "davaveType.h"
#include "entriesValues.h"
#include "evaluator.h"
#include "functionDispatcher.h"
#include "interpreterMain.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txNumeric.h"
#include "txOutput.h"
#include "workerWait.h"

// Entry points of the compiled-code library; weak, so that the built-ins
// report themselves missing until that library is linked.
davaveType davaveFunction_isnan(davaveType x) __attribute__((weak));
davaveType davaveFunction_isinf(davaveType x) __attribute__((weak));
davaveType davaveFunction_randomg(davaveType sigma) __attribute__((weak));
// The two overloads are separate weak symbols, so one may be linked without the other;
// functionRandomg tests the one it is about to call.
davaveType davaveFunction_randomg(davaveType sigma, davaveType seed) __attribute__((weak));

namespace {

// 180 divided by pi, used to convert inverse results and whole arrays; the forward functions
// convert single numbers with txPI instead.
constexpr double degreesPerRadian = 57.29577951308232;
constexpr double radiansPerDegree = 0.017453292519943295;
// The natural logarithm of 10, the divisor functionLog uses when no base is given.
constexpr double ln10 = 2.302585092994046;

bool isNumber(const conValue &v) { return v.type == typeCon || v.type == typeDbl; }

// The value of an integer or real argument (the dispatcher has filled
// dvalue for integers).
double numberOf(const conValue &v) { return v.type == typeCon ? v.lvalue : v.dvalue; }

// Degrees only when /deg is the only option named.
bool inDegrees(const builtinFunctionCall &call) { return call.optionMask == 2; }

void setComplex(builtinFunctionCall &call, const txComplex &z) {
    setComplexResult(call, z.real(), z.imag());
}

// A variable's R4 array read once by the vector kernel into a new
// temporary, as the result: 1 done, 0 not done here (the caller copies the
// array and works the copy in place), -1 no memory.
int heldArrayInto(builtinFunctionCall &call, ArrayMath kind, bool radians, double lnBase) {
    const Fits *source = call.value(0).fvalue;
    // An array that no variable holds returns 0 here, since it can be overwritten in place without
    // a second array.
    if (!source || !isReferenced(source)) return 0;
    Fits *into = newTempFits();
    const int done = arrayMathFrom(*into, *source, kind, radians, lnBase);
    // The new temporary either becomes the result or is freed at once, so after 0 or -1 the caller
    // has nothing to clean up.
    if (done > 0)
        setArrayResult(call, into);
    else
        freeTempFits(into);
    return done;
}

// The operation is a plain function pointer, so a lambda passed here cannot capture; whatever
// varies has to travel through flag.
bool inPlaceResult(builtinFunctionCall &call, bool (*operation)(Fits &, bool), bool flag) {
    Fits *array = workingArray(call, 0);
    if (!array || !operation(*array, flag)) return false;
    setArrayResult(call, array);
    return true;
}

bool arrayResult(builtinFunctionCall &call, bool (*operation)(Fits &, bool), bool flag, ArrayMath kind) {
    // Any nonzero answer ends the call: 1 as success, -1 as failure. Only 0 goes on to the working
    // copy, so a lack of memory is not followed by an attempt at another copy.
    if (const int done = heldArrayInto(call, kind, flag, 0.0)) return done > 0;
    return inPlaceResult(call, operation, flag);
}

// ---- sin .. tanh: /deg converts the argument ------------------------------------

template <double (*RealFunction)(double), txComplex (*ComplexFunction)(const txComplex &),
          bool (Fits::*ArrayFunction)(bool), ArrayMath Kind>
bool forwardFunction(builtinFunctionCall &call) {
    // The type of the argument selects the branch: a number gives a real, a complex number a
    // complex, an array an array. Numbers and complex values are converted to radians here, while
    // arrays are passed on unconverted with a flag that is true for radians.
    const bool degrees = inDegrees(call);
    const conValue &x = call.args[0];
    if (isNumber(x)) {
        double v = numberOf(x);
        // With /deg, 90 becomes 90 * pi / 180, about 1.5708, before the function is applied.
        if (degrees) v = v * txPI / 180.0;
        setRealResult(call, RealFunction(v));
        return true;
    }
    // A complex or array value with a null pointer matches no branch and ends as an invalid
    // argument.
    if (x.type == typeCom && x.cvalue) {
        txComplex z = *x.cvalue;
        if (degrees) z = z * txPI / 180.0;
        setComplex(call, ComplexFunction(z));
        return true;
    }
    if (x.type == typeFits && x.fvalue)
        return arrayResult(
            call, [](Fits &a, bool radians) { return (a.*ArrayFunction)(radians); }, !degrees, Kind);
    return invalidFunctionArgument(call);
}

// ---- asin .. atanh: /deg converts the result ---------------------------------------

void setInverseReal(builtinFunctionCall &call, double v) {
    // The conversion follows the function, the reverse of forwardFunction: asin(1) is about 1.5708
    // and becomes 90 with /deg.
    setRealResult(call, inDegrees(call) ? v * degreesPerRadian : v);
}

// The factor is real, so /deg scales the real and the imaginary part alike.
void setInverseComplex(builtinFunctionCall &call, const txComplex &z) {
    if (inDegrees(call))
        setComplex(call, z * txComplex(degreesPerRadian, 0.0));
    else
        setComplex(call, z);
}

// InDomain tells whether the real function applies; outside it the complex
// routine runs on (x, 0).
template <double (*RealFunction)(double), bool (*InDomain)(double),
          txComplex (*ComplexFunction)(const txComplex &), bool (Fits::*ArrayFunction)(bool),
          ArrayMath Kind>
bool inverseFunction(builtinFunctionCall &call) {
    // For a plain number the kind of result depends on its value: asin(0.5) is real, asin(2) is
    // computed from (2, 0) and set as a complex number. Arrays skip InDomain and leave such
    // elements to the array operation.
    const conValue &x = call.args[0];
    if (isNumber(x)) {
        const double v = numberOf(x);
        if (InDomain(v))
            setInverseReal(call, RealFunction(v));
        else
            setInverseComplex(call, ComplexFunction(txComplex(v, 0.0)));
        return true;
    }
    if (x.type == typeCom && x.cvalue) {
        setInverseComplex(call, ComplexFunction(*x.cvalue));
        return true;
    }
    if (x.type == typeFits && x.fvalue)
        return arrayResult(
            call, [](Fits &a, bool radians) { return (a.*ArrayFunction)(radians); },
            !inDegrees(call), Kind);
    return invalidFunctionArgument(call);
}

double realAsin(double x) { return std::asin(x); }
double realAcos(double x) { return std::acos(x); }
// The ends -1 and 1 belong to the domain of the real asin and acos. NaN fails the comparison and
// therefore takes the complex route.
bool withinUnit(double x) { return std::fabs(x) <= 1.0; }
// Unlike withinUnit this leaves out -1 and 1, where the real atanh is infinite; those two go to
// the complex routine.
bool insideUnit(double x) { return std::fabs(x) < 1.0; }
// With this test the complex routine is reached by complex arguments alone, as for asinh and exp.
bool anyReal(double) { return true; }
bool atLeastOne(double x) { return x >= 1.0; }

// ---- exp, ln, sqrt: no options -------------------------------------------------------

template <bool (Fits::*ArrayFunction)(), ArrayMath Kind> bool arrayFunction(builtinFunctionCall &call) {
    // These operations have no angle unit: the lambda drops the flag, and the kernel receives true
    // for radians.
    return arrayResult(
        call, [](Fits &a, bool) { return (a.*ArrayFunction)(); }, true, Kind);
}

// The overload without a Kind serves operations that have no vector kernel call here, such as abs
// and conj; a variable's array goes straight to workingArray.
template <bool (Fits::*ArrayFunction)()> bool arrayFunction(builtinFunctionCall &call) {
    return inPlaceResult(
        call, [](Fits &a, bool) { return (a.*ArrayFunction)(); }, true);
}

double realExp(double x) { return std::exp(x); }
double realLn(double x) { return std::log(x); }
double realSqrt(double x) { return std::sqrt(x); }
bool notNegative(double x) { return !(x < 0.0); }

template <double (*RealFunction)(double), bool (*InDomain)(double),
          txComplex (*ComplexFunction)(const txComplex &), bool (Fits::*ArrayFunction)(),
          ArrayMath Kind>
bool plainFunction(builtinFunctionCall &call) {
    // Follows the pattern of inverseFunction without a unit conversion: sqrt(4) is the real 2,
    // while sqrt(-4) is handed to complexSqrt as (-4, 0) and gives a complex result.
    const conValue &x = call.args[0];
    if (isNumber(x)) {
        const double v = numberOf(x);
        if (InDomain(v))
            setRealResult(call, RealFunction(v));
        else
            setComplex(call, ComplexFunction(txComplex(v, 0.0)));
        return true;
    }
    if (x.type == typeCom && x.cvalue) {
        setComplex(call, ComplexFunction(*x.cvalue));
        return true;
    }
    if (x.type == typeFits && x.fvalue) return arrayFunction<ArrayFunction, Kind>(call);
    return invalidFunctionArgument(call);
}

// ---- Library entry points ------------------------------------------------------------

bool missingEntryPoint(const builtinFunctionCall &call) {
    tx_output("Function %s not implemented.\n", call.name);
    return false;
}

bool entryPointResult(builtinFunctionCall &call, const davaveType &value) {
    // An unknown type is how an entry point's failure is recognised; it fails the call before a
    // result is set.
    if (value.type == typeUnknown) return false;
    setValueResult(call, value);
    return true;
}

} // namespace

// ---- Trigonometric and hyperbolic functions -------------------------------------------

bool functionSin(builtinFunctionCall &call) {
    // The parameter type of the template, double to double, picks the matching overload of
    // std::sin; the array member is chosen by its bool signature in the same way.
    return forwardFunction<std::sin, complexSin, &Fits::sin, ArrayMath::Sin>(call);
}
bool functionCos(builtinFunctionCall &call) {
    return forwardFunction<std::cos, complexCos, &Fits::cos, ArrayMath::Cos>(call);
}
bool functionTan(builtinFunctionCall &call) {
    return forwardFunction<std::tan, complexTan, &Fits::tan, ArrayMath::Tan>(call);
}
bool functionSinh(builtinFunctionCall &call) {
    return forwardFunction<std::sinh, complexSinh, &Fits::sinh, ArrayMath::Sinh>(call);
}
bool functionCosh(builtinFunctionCall &call) {
    return forwardFunction<std::cosh, complexCosh, &Fits::cosh, ArrayMath::Cosh>(call);
}
bool functionTanh(builtinFunctionCall &call) {
    return forwardFunction<std::tanh, complexTanh, &Fits::tanh, ArrayMath::Tanh>(call);
}

bool functionAsin(builtinFunctionCall &call) {
    // The domain test has to match the real function beside it, since it alone decides when a
    // number is passed to the complex routine.
    return inverseFunction<realAsin, withinUnit, complexAsin, &Fits::asin, ArrayMath::Asin>(call);
}
bool functionAcos(builtinFunctionCall &call) {
    return inverseFunction<realAcos, withinUnit, complexAcos, &Fits::acos, ArrayMath::Acos>(call);
}
bool functionAsinh(builtinFunctionCall &call) {
    return inverseFunction<asinh_log, anyReal, complexAsinh, &Fits::asinh, ArrayMath::Asinh>(call);
}
bool functionAcosh(builtinFunctionCall &call) {
    return inverseFunction<acosh_log, atLeastOne, complexAcosh, &Fits::acosh, ArrayMath::Acosh>(call);
}
bool functionAtanh(builtinFunctionCall &call) {
    return inverseFunction<atanh_log, insideUnit, complexAtanh, &Fits::atanh, ArrayMath::Atanh>(call);
}

// Has its own body instead of using inverseFunction because of the optional second argument, which
// turns the call into a two-argument arctangent for two numbers or two arrays.
bool functionAtan(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    if (x.type == typeFits && x.fvalue) {
        const bool radians = !inDegrees(call);
        if (call.argumentCount > 1 && call.args[1].type == typeFits && call.args[1].fvalue) {
            Fits *array = workingArray(call, 0);
            // The two-array form has no kernel path: it overwrites the working copy of the first
            // array and only reads the second.
            if (!array || !array->atan2(*call.args[1].fvalue, radians)) return false;
            setArrayResult(call, array);
            return true;
        }
        return arrayResult(
            call, [](Fits &a, bool r) { return a.atan(r); }, radians, ArrayMath::Atan);
    }
    if (x.type == typeCom && x.cvalue) {
        setInverseComplex(call, complexAtan(*x.cvalue));
        return true;
    }
    if (!isNumber(x)) return invalidFunctionArgument(call);
    if (call.argumentCount < 2) {
        setInverseReal(call, std::atan(numberOf(x)));
        return true;
    }
    if (!isNumber(call.args[1])) return invalidFunctionArgument(call);
    // The signs of both arguments fix the quadrant: atan(1, -1) is 3/4 pi, or 135 with /deg, where
    // the arctangent of the quotient -1 would give -45.
    setInverseReal(call, std::atan2(numberOf(x), numberOf(call.args[1])));
    return true;
}

// ---- Exponential, logarithms, roots ----------------------------------------------------

bool functionExp(builtinFunctionCall &call) {
    return plainFunction<realExp, anyReal, complexExp, &Fits::exp, ArrayMath::Exp>(call);
}
bool functionLn(builtinFunctionCall &call) {
    return plainFunction<realLn, notNegative, complexLog, &Fits::ln, ArrayMath::Ln>(call);
}
bool functionSqrt(builtinFunctionCall &call) {
    return plainFunction<realSqrt, notNegative, complexSqrt, &Fits::sqrt, ArrayMath::Sqrt>(call);
}

bool functionLog(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    const bool hasBase = call.argumentCount > 1;
    const conValue *base = hasBase ? &call.args[1] : nullptr;
    const bool complexBase = base && base->type == typeCom;
    // The base is checked before the value, so a base of the wrong type is refused whatever the
    // first argument is.
    if (base && !complexBase && !isNumber(*base)) return invalidFunctionArgument(call);
    if (complexBase && !base->cvalue) return invalidFunctionArgument(call);
    const double realBase = base && !complexBase ? numberOf(*base) : 10.0;
    // Filled for a real or missing base too, because a complex value always takes the complex
    // route; without a base it is (10, 0).
    const txComplex baseAsComplex = complexBase ? *base->cvalue : txComplex(realBase, 0.0);

    if (isNumber(x)) {
        const double v = numberOf(x);
        // A complex base, a negative value or a negative base each make the result complex, since
        // the real logarithm has no value for a negative number.
        if (complexBase || v < 0.0 || (hasBase && realBase < 0.0)) {
            setComplex(call, complexLogToBase(txComplex(v, 0.0), baseAsComplex));
        } else {
            // Change of base: log(8, 2) is ln 8 / ln 2 = 3, and without a base the divisor is ln
            // 10.
            setRealResult(call, std::log(v) / (hasBase ? std::log(realBase) : ln10));
        }
        return true;
    }
    if (x.type == typeCom && x.cvalue) {
        setComplex(call, complexLogToBase(*x.cvalue, baseAsComplex));
        return true;
    }
    if (x.type == typeFits && x.fvalue) {
        if (complexBase) return invalidFunctionArgument(call);
        // The kernel takes the logarithm of the base, whereas Fits::log below takes the base
        // itself; swapping the two would scale the result wrongly.
        if (const int done = heldArrayInto(call, ArrayMath::Log, true, std::log(realBase))) return done > 0;
        Fits *array = workingArray(call, 0);
        if (!array || !array->log(realBase)) return false;
        setArrayResult(call, array);
        return true;
    }
    return invalidFunctionArgument(call);
}

// ---- Special functions -----------------------------------------------------------------

bool functionErf(builtinFunctionCall &call) {
    if (!isNumber(call.args[0])) return invalidFunctionArgument(call);
    setRealResult(call, gsl_sf_erf(numberOf(call.args[0])));
    return true;
}

bool functionGammp(builtinFunctionCall &call) {
    if (!isNumber(call.args[0]) || !isNumber(call.args[1])) return invalidFunctionArgument(call);
    // The order matters: the first argument is the shape a and the second the upper limit x of the
    // regularised lower incomplete gamma function. For a = 1 it is 1 - exp(-x), so gammp(1, 1) is
    // about 0.632.
    setRealResult(call, gsl_sf_gamma_inc_P(numberOf(call.args[0]), numberOf(call.args[1])));
    return true;
}

bool functionBessel(builtinFunctionCall &call) {
    if (!isNumber(call.args[0])) return invalidFunctionArgument(call);
    const double x = numberOf(call.args[0]);
    // Kind and order are read as integers without a type test here, so they must arrive as
    // typeCon.
    const int32_t kind = call.args[1].lvalue;
    const int32_t order = call.args[2].lvalue;
    // Kind 1 selects the Bessel functions of the first kind (J) and 2 those of the second kind
    // (Y). The check has to come first because besselValue treats every kind other than 1 as Y.
    if ((kind != 1 && kind != 2) || order < 0) {
        yyerror("Bessel: illegal argument");
        return false;
    }
    double v;
    if (!besselValue(kind, order, x, &v)) return false;
    setRealResult(call, v);
    return true;
}

bool besselValue(int kind, int32_t order, double x, double *value) {
    // Captures by value, so the computation does not depend on this function's stack frame when it
    // is passed to runWhileWaitingForInterrupt.
    const auto at = [kind, order, x] {
        if (kind == 1) return order == 0 ? j0(x) : order == 1 ? j1(x) : jn(order, x);
        return order == 0 ? y0(x) : order == 1 ? y1(x) : yn(order, x);
    };
    // Below this order the recurrence takes a few milliseconds at most.
    constexpr int32_t quickOrder = 1 << 20;
    // Orders below 2^20 = 1048576 are computed directly in this call; larger ones go through the
    // interruptible wait, as their recurrence takes time in proportion to the order.
    if (order < quickOrder) {
        *value = at();
        return true;
    }
    // The lambda holds its own reference to the result, so the storage stays alive even if the
    // computation outlasts this function. The caller's value is written only after the wait has
    // returned true, and stays untouched otherwise.
    const auto result = std::make_shared<double>(0.0);
    if (!runWhileWaitingForInterrupt([result, at] { *result = at(); })) return false;
    *value = *result;
    return true;
}

// ---- Rounding and signs ----------------------------------------------------------------

// The integer part of a real; as round does, an integer part beyond 32 bits
// (and inf or NaN) has no integer to give and stays a real.
static void setIntegerPart(builtinFunctionCall &call, double v) {
    // Truncation goes towards zero, so -2.7 gives -2. The range test sees the truncated value,
    // which lets 2147483647.9 still become the integer 2147483647.
    const double t = std::trunc(v);
    if (fitsInInt32(t))
        setIntegerResult(call, static_cast<int32_t>(t));
    else
        setRealResult(call, t);
}

bool functionInt(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    if (x.type == typeCon) {
        setIntegerResult(call, x.lvalue);
    } else if (x.type == typeDbl) {
        setIntegerPart(call, x.dvalue);
    } else if (x.type == typeStr && x.svalue) {
        // A string is converted to a real first and then cut like one, so "3.9" gives 3.
        setIntegerPart(call, x.svalue->toDouble());
    } else {
        return invalidFunctionArgument(call);
    }
    return true;
}

bool functionRound(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    if (!isNumber(x)) return invalidFunctionArgument(call);
    if (x.type == typeCon) {
        setIntegerResult(call, x.lvalue);
        return true;
    }
    // The limits lie half a unit outside the integer range because rounding comes afterwards:
    // 2147483647.4 still rounds to 2147483647, while 2147483647.5 would round to 2147483648. NaN
    // fails both comparisons and stays a real.
    const double v = x.dvalue;
    // Beyond 32 bits after rounding there is no integer to give: the
    // rounded value stays a real (halves away from zero, as nint does).
    if (!(v > -2147483648.5 && v < 2147483647.5))
        setRealResult(call, std::round(v));
    else
        setIntegerResult(call, nint(v));
    return true;
}

bool functionFrac(builtinFunctionCall &call) {
    if (!isNumber(call.args[0])) return invalidFunctionArgument(call);
    const double v = numberOf(call.args[0]);
    // The sign is dropped: frac(-2.25) is 0.25. For an infinite argument the difference is inf -
    // inf, so the result is NaN.
    setRealResult(call, std::fabs(v - std::trunc(v)));
    return true;
}

bool functionAbs(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    switch (x.type) {
    case typeCon:
        // The magnitude of -2147483648 has no 32-bit integer: it is given as
        // a real, as round gives a value beyond 32 bits.
        if (x.lvalue == INT32_MIN)
            setRealResult(call, 2147483648.0);
        else
            setIntegerResult(call, x.lvalue < 0 ? -x.lvalue : x.lvalue);
        return true;
    case typeDbl:
        setRealResult(call, std::fabs(x.dvalue));
        return true;
    case typeCom:
        // Leaves the switch for the invalid-argument return at the end, as a null array does in
        // the next case.
        if (!x.cvalue) break;
        setRealResult(call, complexAbs(*x.cvalue));
        return true;
    case typeFits:
        if (!x.fvalue) break;
        // Uses the overload without a Kind, so a variable's array is copied and the copy is
        // changed in place.
        return arrayFunction<&Fits::abs>(call);
    default:
        break;
    }
    return invalidFunctionArgument(call);
}

bool functionSign(builtinFunctionCall &call) {
    if (!isNumber(call.args[0])) return invalidFunctionArgument(call);
    // The result is -1 or 1 and never 0: zero, negative zero and NaN all fail the comparison and
    // give 1.
    setIntegerResult(call, numberOf(call.args[0]) < 0.0 ? -1 : 1);
    return true;
}

// ---- Angle units -------------------------------------------------------------------------

bool functionRad2deg(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    if (isNumber(x)) {
        // A number is multiplied by 180 and divided by pi, while an array is multiplied by the
        // single rounded constant, so the two may differ in the last digits.
        setRealResult(call, 180.0 * numberOf(x) / txPI);
        return true;
    }
    if (x.type == typeCom && x.cvalue) {
        setComplex(call, *x.cvalue * 180.0 / txPI);
        return true;
    }
    if (x.type == typeFits && x.fvalue) {
        Fits *array = workingArray(call, 0);
        // The compound assignment doubles as the success test: a false outcome fails the call
        // before the array is set as the result.
        if (!array || !(*array *= degreesPerRadian)) return false;
        setArrayResult(call, array);
        return true;
    }
    return invalidFunctionArgument(call);
}

bool functionDeg2rad(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    if (isNumber(x)) {
        // Dividing first makes 180 give exactly txPI; the array branch multiplies by
        // radiansPerDegree and may differ in the last digits.
        setRealResult(call, numberOf(x) / 180.0 * txPI);
        return true;
    }
    if (x.type == typeCom && x.cvalue) {
        setComplex(call, *x.cvalue / 180.0 * txPI);
        return true;
    }
    if (x.type == typeFits && x.fvalue) {
        Fits *array = workingArray(call, 0);
        if (!array || !(*array *= radiansPerDegree)) return false;
        setArrayResult(call, array);
        return true;
    }
    return invalidFunctionArgument(call);
}

// ---- Number kinds and complex parts --------------------------------------------------------

bool functionFloat(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    if (isNumber(x)) {
        setRealResult(call, numberOf(x));
    } else if (x.type == typeStr && x.svalue) {
        setRealResult(call, x.svalue->toDouble());
    } else if (x.type == typeCom && x.cvalue) {
        // The imaginary part is dropped without a message. Arrays are not accepted here, in
        // contrast to functionReal.
        setRealResult(call, x.cvalue->real());
    } else {
        return invalidFunctionArgument(call);
    }
    return true;
}

bool functionReal(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    if (isNumber(x)) {
        setRealResult(call, numberOf(x));
        return true;
    }
    if (x.type == typeCom && x.cvalue) {
        setRealResult(call, x.cvalue->real());
        return true;
    }
    // Works on the working copy, so taking the real part of a variable's array leaves the variable
    // as it was.
    if (x.type == typeFits && x.fvalue) return arrayFunction<&Fits::realPart>(call);
    return invalidFunctionArgument(call);
}

bool functionImag(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    if (isNumber(x)) {
        // A plain number counts as complex with a zero imaginary part, so the answer is a real 0
        // and not an error.
        setRealResult(call, 0.0);
        return true;
    }
    if (x.type == typeCom && x.cvalue) {
        setRealResult(call, x.cvalue->imag());
        return true;
    }
    if (x.type == typeFits && x.fvalue) {
        Fits *array = workingArray(call, 0);
        if (!array || !imaginaryPartsInPlace(*array)) return false;
        setArrayResult(call, array);
        return true;
    }
    return invalidFunctionArgument(call);
}

bool functionArg(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    if (isNumber(x)) {
        // The number goes in as (x, 0), so its sign decides the angle: 0 for a positive number, pi
        // for a negative one. The option mask is not consulted, so there is no conversion to
        // degrees.
        setRealResult(call, complexArg(txComplex(numberOf(x), 0.0)));
        return true;
    }
    if (x.type == typeCom && x.cvalue) {
        setRealResult(call, complexArg(*x.cvalue));
        return true;
    }
    if (x.type == typeFits && x.fvalue) {
        Fits *array = workingArray(call, 0);
        if (!array || !phaseAnglesInPlace(*array)) return false;
        setArrayResult(call, array);
        return true;
    }
    return invalidFunctionArgument(call);
}

bool functionConj(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    // Plain numbers are refused here, although functionReal and functionImag accept them.
    if (x.type == typeCom && x.cvalue) {
        setComplex(call, complexConj(*x.cvalue));
        return true;
    }
    if (x.type == typeFits && x.fvalue) return arrayFunction<&Fits::conj>(call);
    return invalidFunctionArgument(call);
}

namespace {

// complex and polar: two numbers give one complex number, two arrays a new
// complex array; anything else prints "<name>: Arguments must be of same
// type".
bool combineParts(builtinFunctionCall &call, bool polar) {
    const conValue &a = call.args[0];
    const conValue &b = call.args[1];
    // Integers and reals may be mixed, as numberOf turns both into a double. A number paired with
    // an array matches neither branch and ends at the type message.
    if (isNumber(a) && isNumber(b)) {
        if (polar)
            setComplex(call, complexPolar(numberOf(a), numberOf(b)));
        else
            setComplexResult(call, numberOf(a), numberOf(b));
        return true;
    }
    if (a.type == typeFits && b.type == typeFits && a.fvalue && b.fvalue) {
        // The result is built in a new temporary, so both argument arrays are only read.
        Fits *array = newTempFits();
        const bool ok = polar ? array->makePolar(*a.fvalue, *b.fvalue)
                              : array->makeComplex(*a.fvalue, *b.fvalue);
        if (!ok) {
            freeTempFits(array);
            // The message is limited to differing element counts; when the operation fails for
            // another reason, the call fails without text from here.
            if (a.fvalue->elementCount != b.fvalue->elementCount)
                tx_output("%s: Arguments must have the same number of elements\n", call.name);
            return false;
        }
        setArrayResult(call, array);
        return true;
    }
    tx_output("%s: Arguments must be of same type\n", call.name);
    return false;
}

} // namespace

bool functionComplex(builtinFunctionCall &call) { return combineParts(call, false); }
bool functionPolar(builtinFunctionCall &call) { return combineParts(call, true); }

bool functionIsnan(builtinFunctionCall &call) {
    // Tests the address of the weak function, which is null when no definition is linked; calling
    // it then would jump to address zero.
    if (!davaveFunction_isnan) return missingEntryPoint(call);
    // The entry points take davaveType, so the argument comes from call.values and not from
    // call.args, which the other functions read.
    return entryPointResult(call, davaveFunction_isnan(call.values[0]));
}

bool functionIsinf(builtinFunctionCall &call) {
    if (!davaveFunction_isinf) return missingEntryPoint(call);
    return entryPointResult(call, davaveFunction_isinf(call.values[0]));
}

// ---- Constants and random numbers ------------------------------------------------------------

bool functionPi(builtinFunctionCall &call) {
    setRealResult(call, txPI);
    return true;
}

bool functionRandom(builtinFunctionCall &call) {
    if (call.argumentCount > 0) {
        // An argument restarts the sequence: the old generator is freed and its pointer cleared,
        // so that the allocation below runs again with the new seed. Calling random(5) twice
        // therefore returns the same number, and random() afterwards continues that sequence.
        if (randomGenerator) gsl_rng_free(randomGenerator);
        randomGenerator = nullptr;
        // Going through long extends the sign, so a negative seed maps to a large unsigned one; -1
        // becomes the largest unsigned long.
        gsl_rng_default_seed = static_cast<unsigned long>(static_cast<long>(call.args[0].lvalue));
    }
    // gsl_rng_alloc seeds the new generator from gsl_rng_default_seed, so the seed has to be
    // stored before this line. Without an argument an existing generator is kept and simply
    // advanced.
    if (!randomGenerator) randomGenerator = gsl_rng_alloc(gsl_rng_default);
    if (!randomGenerator) return false;
    // The number lies in the range from 0 to 1, with 0 possible and 1 excluded.
    setRealResult(call, gsl_rng_uniform(randomGenerator));
    return true;
}

bool functionRandomg(builtinFunctionCall &call) {
    if (call.argumentCount > 1) {
        // The cast selects one overload by its signature, since the bare name would be ambiguous;
        // its address is then tested for null as in functionIsnan.
        if (!static_cast<davaveType (*)(davaveType, davaveType)>(davaveFunction_randomg))
            return missingEntryPoint(call);
        return entryPointResult(call, davaveFunction_randomg(call.values[0], call.values[1]));
    }
    // The one-argument overload is tested separately, because finding the other one linked says
    // nothing about this one.
    if (!static_cast<davaveType (*)(davaveType)>(davaveFunction_randomg))
        return missingEntryPoint(call);
    return entryPointResult(call, davaveFunction_randomg(call.values[0]));
}
