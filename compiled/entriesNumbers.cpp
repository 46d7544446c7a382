// Entry points of single numbers, complex numbers and small arrays.
#include "entriesNumbers.h"

#include <gsl/gsl_sf_gamma.h>

#include "Fits.h"
#include "argumentCheckers.h"
#include "entryResults.h"
#include "functionDispatcher.h"
#include "precession.h"
#include "primes.h"

using namespace entry;

namespace {

// complex and polar: two numbers of one type code, or two arrays.
davaveType complexOfPair(const char *name, davaveType &a, davaveType &b, bool polarForm) {
    checkFunctionArguments(txString(name), a, b);
    // The codes themselves must be equal; being two numbers is not enough, so an integer code
    // beside a real one throws.
    if (a.type != b.type)
        throw davaveTypeException((std::string(name) + ": Arguments must be of same type\n").c_str());
    // For arrays the result is a new temporary one, filled from both arguments.
    if (isArray(a) && isArray(b)) {
        davaveType result;
        result.type = typeFits;
        result.fvalue = newTempFits();
        if (polarForm)
            result.fvalue->makePolar(*a.fvalue, *b.fvalue);
        else
            result.fvalue->makeComplex(*a.fvalue, *b.fvalue);
        return result;
    }
    // In polar form x is the amplitude and y the angle: 2 and pi/2 give about 0 + 2i, where the
    // plain form gives 2 + 1.57i.
    const double x = numberOf(a), y = numberOf(b);
    return complexValue(polarForm ? complexPolar(x, y) : txComplex(x, y));
}

} // namespace

davaveType davaveFunction_complex(davaveType re, davaveType im) {
    return complexOfPair("complex", re, im, false);
}

davaveType davaveFunction_polar(davaveType ampl, davaveType arg) {
    return complexOfPair("polar", ampl, arg, true);
}

davaveType davaveFunction_gammp(davaveType a, davaveType x) {
    checkFunctionArguments(txString("gammp"), a, x);
    // GSL defines this for a above 0 and x of 0 or more. With a = 1 it equals 1 - exp(-x), so x =
    // 1 gives about 0.632.
    return davaveType(gsl_sf_gamma_inc_P(numberOf(a), numberOf(x)));
}

davaveType davaveFunction_ten(davaveType x, davaveType y, davaveType z) {
    checkFunctionArguments(txString("ten"), x, y, z);
    // For example 10, 30, 36 gives 10 + 0.5 + 0.01 = 10.51, and 0, -30, 0 gives -0.5.
    return davaveType(ten(numberOf(x), numberOf(y), numberOf(z)));
}

davaveType davaveFunction_primes(davaveType nr) {
    // The count is read straight from lvalue below, without conversion, so this check has to come
    // first.
    checkFunctionArguments(txString("primes"), nr);
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    // Below 1 there is nothing to fill: the array stays empty.
    primes(nr.lvalue, *result.fvalue);
    return result;
}

// Forwards a real 0, so both forms share one check and one calculation.
davaveType davaveFunction_lmst(davaveType jd) { return davaveFunction_lmst(jd, davaveType(0.0)); }

davaveType davaveFunction_lmst(davaveType jd, davaveType latitude) {
    checkFunctionArguments(txString("lmst"), jd, latitude);
    return davaveType(localMeanSiderealTime(numberOf(jd), numberOf(latitude)));
}

davaveType davaveFunction_pi() { return davaveType(3.141592653589793); }
