// Entry points for polynomials, Gaussian fit evaluation, line
// identification and the file search.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include <algorithm>
#include <vector>

#include "Fits.h"
#include "evalgaussfit.h"
#include "lineIdentification.h"
#include "polynomialDerivative.h"
#include "temporaries.h"
#include "txStringList.h"

namespace {

// Coefficients c[0], c[1], ... (lowest order first), read as valueAt reads
// them; differentiated `derivative` times when that is not negative.
std::vector<double> polynomialCoefficients(const Fits &c, int derivative) {
    // A negative order returns the values as read and skips the order check below, so an empty
    // array then gives an empty vector, which horner evaluates to 0.
    std::vector<double> a;
    a.reserve(static_cast<size_t>(c.elementCount));
    c.forEachValue([&](double v) { a.push_back(v); });
    if (derivative < 0) return a;
    // The size is cast to a signed type before 1 is subtracted, so no coefficients count as order
    // -1 instead of wrapping to a huge number. Three coefficients have order 2: derivative 2
    // passes and leaves a constant, derivative 3 throws. An empty array throws even for derivative
    // 0.
    if (static_cast<txint64>(a.size()) - 1 < derivative)
        throw davaveTypeException("poly: The order of the polynomial must be greater than the "
                                  "order of the derivative");
    differentiatePolynomial(a, static_cast<size_t>(derivative));
    return a;
}

// Horner's scheme from the highest coefficient down; 0 without any.
inline double horner(const std::vector<double> &a, double x) {
    if (a.empty()) return 0.0;
    double s = a.back();
    // The test runs before the decrement, so the unsigned index goes from size - 2 down to 0 and
    // stops without wrapping. For a = {1, 2, 3} and x = 2, s goes 3, 3 * 2 + 2 = 8, 8 * 2 + 1 =
    // 17.
    for (size_t k = a.size() - 1; k-- > 0;) s = s * x + a[k];
    return s;
}

davaveType evaluatePolynomial(const davaveType &x, const davaveType &c, int derivative) {
    if (!c.fvalue) throw davaveTypeException("poly: Wrong argument type.");
    // The coefficients are copied out before x is converted or overwritten, so x and c may be the
    // same array, and a derivative of too high an order throws while x is still unchanged.
    const std::vector<double> a = polynomialCoefficients(*c.fvalue, derivative);
    if (x.type == typeCon || x.type == typeDbl) return davaveType(horner(a, x.toDouble()));
    if (x.type != typeFits || !x.fvalue) throw davaveTypeException("poly: Wrong argument type.");
    davaveType result;
    // The clone refers to x's own array, so the values written through v below are the ones the
    // result returns.
    result.clone(x);
    Fits &values = *x.fvalue;
    // The loop reads and writes r8data directly, so the elements must first be plain 64-bit reals
    // with scale 1 and zero 0. The pointer is fetched only after this conversion.
    if (!values.setType(Fits::R8, 1.0, 0.0))
        throw davaveTypeException("poly: Failed allocating memory");
    double *v = values.r8data;
    // In blocks of points with the operation interrupt checked between
    // them: 300 x 300 points of a polynomial as long take seconds.
    const txint64 n = values.elementCount;
    for (txint64 start = 0; start < n; start += 4096) {
        // A relaxed load is enough because the flag is only polled and no other data depends on
        // it. An interrupt leaves the finished blocks evaluated and the later elements still
        // holding their x values.
        if (operationInterruptFlag.load(std::memory_order_relaxed) != 0)
            throw davaveTypeException("poly: interrupted");
        // The last block may be short: 10000 points run as 0 to 4095, 4096 to 8191 and 8192 to
        // 9999.
        const txint64 end = std::min(n, start + 4096);
        for (txint64 i = start; i < end; ++i) v[i] = horner(a, v[i]);
    }
    return result;
}

davaveType rootsOf(const davaveType &polynomial, int derivative) {
    if (!polynomial.fvalue) throw davaveTypeException("polyroots: Wrong argument type.");
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    if (polynomial.fvalue->polyroots(*result.fvalue, derivative) < 0) {
        // A negative return means failure. The temporary is released here because the throw leaves
        // no result to carry it.
        freeTempFits(result.fvalue);
        throw davaveTypeException("polyroots failed");
    }
    return result;
}

} // namespace

davaveType davaveFunction_poly(davaveType x, davaveType c) {
    checkFunctionArguments(txString("poly"), x, c);
    // The -1 asks for no differentiation at all, which also bypasses the order check.
    return evaluatePolynomial(x, c, -1);
}

davaveType davaveFunction_poly(davaveType x, davaveType c, davaveType derivative) {
    checkFunctionArguments(txString("poly"), x, c, derivative);
    const int n = derivative.toInt();
    // A negative order is raised to 0, so this form always goes through the order check: an empty
    // coefficient array throws here, while the two-argument form yields 0.
    return evaluatePolynomial(x, c, n < 0 ? 0 : n);
}

davaveType davaveFunction_polyroots(davaveType polynomial) {
    checkFunctionArguments(txString("polyroots"), polynomial);
    return rootsOf(polynomial, 0);
}

davaveType davaveFunction_polyroots(davaveType polynomial, davaveType derivative) {
    checkFunctionArguments(txString("polyroots"), polynomial, derivative);
    return rootsOf(polynomial, derivative.toInt());
}

davaveType davaveFunction_evalgaussfit(davaveType x, davaveType fit) {
    checkFunctionArguments(txString("evalgaussfit"), x, fit);
    if (!fit.fvalue) throw davaveTypeException("evalgaussfit: Wrong argument type.");
    if (x.type == typeCon || x.type == typeDbl)
        return davaveType(evalgaussfit_at(x.toDouble(), *fit.fvalue));
    if (x.type != typeFits || !x.fvalue)
        throw davaveTypeException("evalgaussfit: Wrong argument type.");
    davaveType result;
    result.clone(x);
    // The same array is passed as both the first and the second argument, and the result shares
    // it, so the fitted values replace the x values in place.
    evalgaussfit(*x.fvalue, *x.fvalue, *fit.fvalue);
    return result;
}

davaveType davaveFunction_identifylines(davaveType peaks, davaveType lines, davaveType min_disp,
                                        davaveType max_disp, davaveType tolerance) {
    checkFunctionArguments(txString("identifylines"), peaks, lines, min_disp, max_disp, tolerance);
    if (!peaks.fvalue || !lines.fvalue)
        throw davaveTypeException("identifylines: Wrong argument type.");
    // Both conversions act on the arrays that were passed in, not on copies, and come before the
    // matching.
    peaks.fvalue->setType(Fits::R8);
    lines.fvalue->setType(Fits::R8);
    davaveType result;
    result.type = typeFits;
    result.fvalue = identifyLines(*peaks.fvalue, *lines.fvalue, min_disp.toDouble(),
                                  max_disp.toDouble(), tolerance.toDouble());
    return result;
}

davaveType davaveFunction_findfile(davaveType pattern) {
    checkFunctionArguments(txString("findfile"), pattern);
    davaveType result;
    result.type = typeStrarr;
    result.arrvalue = newTempStringList();
    *result.arrvalue = findFilesRecursive(pattern.toString());
    return result;
}
