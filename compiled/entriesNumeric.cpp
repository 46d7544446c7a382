// Entry points for element types, number tests and Gaussian deviates.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include <cmath>

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include "Fits.h"
#include "interpreterMain.h"
#include "txComplex.h"

namespace {

// Applies a test of reals to a real, or to both parts of a complex number.
template <typename Test> davaveType testNumber(const davaveType &x, Test test) {
    // Stays false for types other than real and complex, and for a complex number without a value,
    // so these give 0.
    bool hit = false;
    if (x.type == typeDbl) {
        hit = test(x.dvalue);
    } else if (x.type == typeCom && x.cvalue) {
        // One part is enough: 1 + i NaN counts as NaN.
        hit = test(x.cvalue->real()) || test(x.cvalue->imag());
    }
    return davaveType(hit ? 1 : 0);
}

// Draws from the shared randomGenerator, which is created on first use and then kept, so later
// calls continue the same sequence. The deviates have mean 0 and standard deviation sigma.
double gaussianDeviate(const davaveType &sigma) {
    if (!randomGenerator) randomGenerator = gsl_rng_alloc(gsl_rng_default);
    if (!randomGenerator) throw davaveTypeException("randomg: Failed allocating memory");
    return gsl_ran_gaussian(randomGenerator, sigma.toDouble());
}

} // namespace

davaveType davaveFunction_getbitpix(davaveType x) {
    checkFunctionArguments(txString("getbitpix"), x);
    // The array pointer is tested as well, because it is dereferenced next.
    if (!x.fvalue) throw davaveTypeException("getbitpix: Wrong argument type.");
    return davaveType(x.fvalue->getType());
}

davaveType davaveFunction_isnan(davaveType x) {
    checkFunctionArguments(txString("isnan"), x);
    return testNumber(x, [](double v) { return std::isnan(v); });
}

davaveType davaveFunction_isinf(davaveType x) {
    checkFunctionArguments(txString("isinf"), x);
    return testNumber(x, [](double v) { return std::isinf(v); });
}

davaveType davaveFunction_randomg(davaveType sigma) {
    checkFunctionArguments(txString("randomg"), sigma);
    return davaveType(gaussianDeviate(sigma));
}

davaveType davaveFunction_randomg(davaveType sigma, davaveType seed) {
    checkFunctionArguments(txString("randomg"), sigma, seed);
    // The order matters: GSL reads gsl_rng_default_seed only when it allocates a generator.
    // Freeing the old one and clearing the pointer makes gaussianDeviate allocate anew with this
    // seed, so the same seed and sigma repeat the same first deviate. Without the null it would
    // draw from freed memory.
    if (randomGenerator) gsl_rng_free(randomGenerator);
    randomGenerator = nullptr;
    // A negative seed is widened with its sign and then wraps to a large unsigned value.
    gsl_rng_default_seed = static_cast<unsigned long>(static_cast<long>(seed.toInt()));
    return davaveType(gaussianDeviate(sigma));
}
