// Entry points for the polynomial fits and the one-dimensional model fits.
// The interpreter's bodies of the same built-ins call them, so a script and
// its compiled translation give the same numbers. Every chi-square argument
// is a result argument: it becomes a real holding the fit's chi-square.
#include "argumentCheckers.h"
#include "entryPoints.h"
#include "entryResults.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Fits.h"
#include "fits1d.h"
#include "fits2d.h"
#include "fitFrame.h"
#include "integerArguments.h"
#include "temporaries.h"
#include "txOutput.h"

namespace {

// Throws rather than returning null, so callers can use the reference at once. It refers to the
// argument's own array and is valid only as long as that array is.
const Fits &arrayOf(const davaveType &v, const char *name) {
    if (v.type != typeFits || !v.fvalue)
        throw davaveTypeException((txString(name) + ": Wrong argument type.").c_str());
    return *v.fvalue;
}

// Wraps the pointer without copying the array. The callers here pass arrays from newTempFits, so
// they must not free them afterwards.
davaveType arrayValue(Fits *f) {
    davaveType result;
    result.type = typeFits;
    result.fvalue = f;
    return result;
}

// Writes through the reference, so the caller's variable changes at once, even when the fit later
// throws.
void setChisq(davaveType &chisq, double value) {
    chisq.type = typeDbl;
    chisq.dvalue = value;
}

// A result argument's incoming value means nothing; it is a real from the
// start, so that the checks see the type it gets.
void resetChisq(davaveType &chisq) { setChisq(chisq, 0.0); }

// The linear system of a polynomial fit of `terms` coefficients over
// `points` values: its design matrix and covariance must fit in memory (a
// degree of 2^31 - 1 would ask for exabytes, and GSL's allocation does not
// fail lazily enough to be caught afterwards).
void requireLinearSystem(const char *name, double points, double terms, int degree) {
    // Counts 8 bytes per real for terms x points, terms x terms and two more vectors of terms.
    // 1000 points at degree 2 give 8 * 3 * (1000 + 3 + 2) = 24120 bytes. Points and terms are
    // doubles so that the product cannot overflow an integer for a huge degree.
    const std::string what = "degree " + std::to_string(degree);
    entry::succeeded(bytesAllowed(name, what.c_str(), 8.0 * terms * (points + terms + 2.0)), name);
}

// The weighted polynomial fit of y over x with the degree of N; a negative
// degree is refused.
davaveType polynomialFit(const char *name, const Fits &x, const Fits &y, const Fits &errors,
                         const davaveType &N, davaveType *chisq) {
    // The sign is tested before the degree is turned into a size_t below, where a negative number
    // would become a huge count of terms.
    const int degree = N.toInt();
    if (degree < 0) throw davaveTypeException((txString(name) + ": degree must be 0 or more").c_str());
    // Adding 1.0 makes the sum a double; with an integer 1 the largest degree would overflow. The
    // check comes before anything is sized by the degree.
    requireLinearSystem(name, static_cast<double>(x.elementCount), degree + 1.0, degree);
    Fits *result = newTempFits();
    // The points the fit uses are those with a finite y; one of them with an
    // x or an error that is not finite (or an error of 0) makes the whole
    // solution NaN, and fewer of them than coefficients, or fewer different
    // x values than coefficients (points piled on a few x), leave the
    // polynomial undetermined: each is said, and the result is NaN.
    const size_t terms = static_cast<size_t>(degree) + 1;
    // `used` counts the points with a finite y, and `unusable` those among them that cannot be
    // weighed or placed. A point is in both counts when it is unusable.
    size_t used = 0, unusable = 0;
    std::vector<double> distinct; // the first `terms` different x values
    for (txint64 i = 0; i < x.elementCount; ++i) {
        // A point without a finite y is left out entirely, so a NaN in its x or error does not
        // spoil the fit.
        if (!std::isfinite(y.valueAt(i))) continue;
        ++used;
        const double e = errors.valueAt(i), xi = x.valueAt(i);
        if (!std::isfinite(xi) || !std::isfinite(e) || e == 0.0) ++unusable;
        // The list stops growing at `terms` values, which is all the test below needs and which
        // bounds the search for each point. A NaN x equals nothing and is added each time, but
        // then `unusable` is above 0 and that branch is taken first.
        if (distinct.size() < terms &&
            std::find(distinct.begin(), distinct.end(), xi) == distinct.end())
            distinct.push_back(xi);
    }
    // Stays NaN in the three refused cases, so the chi-square agrees with the NaN coefficients;
    // only a fit that is run replaces it.
    double c = std::numeric_limits<double>::quiet_NaN();
    // The order of the tests picks the message. For degree 2 (3 terms) and x values 1, 1, 2, 2
    // with finite y and good errors, used is 4 and passes, but only 2 different x are found, so
    // the third message is printed.
    if (unusable > 0) {
        tx_output("%s: %zu of the points have an x or an error that is NaN, infinite or 0\n", name,
                  unusable);
        makeNanFitResult(*result, terms);
    } else if (used < terms) {
        tx_output("%s: %zu points with a finite value are too few for degree %i\n", name, used, degree);
        makeNanFitResult(*result, terms);
    } else if (distinct.size() < terms) {
        tx_output("%s: the points have only %zu different x %s, too few for degree %i\n", name,
                  distinct.size(), distinct.size() == 1 ? "value" : "values", degree);
        makeNanFitResult(*result, terms);
    } else {
        c = polyfit_weighted(*result, x, y, errors, degree);
    }
    // The pointer is null in the forms without a chi-square argument; the value is then dropped.
    if (chisq) setChisq(*chisq, c);
    return arrayValue(result);
}

// n bytes of 1: the unit errors of the unweighted fits.
Fits unitErrors(txint64 n) {
    // The I1 type has one byte per element, which is why a memset with 1 sets each element to the
    // number 1. It would not do so for a wider type.
    Fits e;
    if (!e.create(n, 1, Fits::I1)) throw davaveTypeException("Failed allocating memory");
    std::memset(e.i1data, 1, static_cast<size_t>(n));
    return e;
}

// The x values are the 0-based element numbers: 5 values are fitted over x = 0, 1, 2, 3, 4, and
// the coefficients hold for that scale. An array with several axes is taken as one run of elements
// in storage order.
davaveType polyfitBody(const davaveType &X, const davaveType &N, davaveType *chisq) {
    const Fits &y = arrayOf(X, "polyfit");
    const txint64 n = y.elementCount;
    Fits x;
    if (!x.create(n, 1, Fits::I4)) throw davaveTypeException("Failed allocating memory");
    for (txint64 i = 0; i < n; ++i) x.i4data[i] = static_cast<int32_t>(i);
    // The temporary error array lives until the whole call has returned, so the reference
    // polynomialFit holds to it stays valid.
    return polynomialFit("polyfit", x, y, unitErrors(n), N, chisq);
}

// X sets the number of points, and the unit errors are made to its length.
davaveType polyfitxyBody(const davaveType &X, const davaveType &Y, const davaveType &N,
                         davaveType *chisq) {
    const Fits &x = arrayOf(X, "polyfitxy");
    const Fits &y = arrayOf(Y, "polyfitxy");
    return polynomialFit("polyfitxy", x, y, unitErrors(x.elementCount), N, chisq);
}

// Brings both forms of the error to one R8 array with an element per point, so that polynomialFit
// need not tell them apart.
davaveType polyfitxyerrBody(const davaveType &X, const davaveType &Y, const davaveType &N,
                            const davaveType &error, davaveType *chisq) {
    const Fits &x = arrayOf(X, "polyfitxyerr");
    const Fits &y = arrayOf(Y, "polyfitxyerr");
    const txint64 n = x.elementCount;
    Fits e;
    if (!e.create(n, 1, Fits::R8)) throw davaveTypeException("Failed allocating memory");
    if (error.type == typeFits && error.fvalue) {
        for (txint64 i = 0; i < n; ++i) e.r8data[i] = error.fvalue->valueAt(i);
    } else {
        // A single number is the error of every point. If it is 0, each point with a finite y
        // counts as unusable, and the fit ends with the message and a NaN result.
        const double v = error.toDouble();
        for (txint64 i = 0; i < n; ++i) e.r8data[i] = v;
    }
    return polynomialFit("polyfitxyerr", x, y, e, N, chisq);
}

// The surface fit of every pixel: x and y the 1-based column and row.
davaveType surfaceFit(const char *name, const davaveType &image, const davaveType &degree,
                      const Fits &errors, davaveType &chisq) {
    // Callers run requireImage first. The loops below step over two axes while x and y are sized
    // by the element count, and the two agree only for a two-dimensional array.
    const Fits &z = arrayOf(image, name);
    // (d + 1)(d + 2) / 2 terms, a degree below 1 taken as 0.
    const double d = degree.toInt() < 1 ? 0.0 : degree.toInt();
    // The number of terms is worked out in doubles, as its square growth would overflow an int:
    // degree 3 gives 4 * 5 / 2 = 10 terms, degree 100000 about 5e9.
    requireLinearSystem(name, static_cast<double>(z.elementCount), (d + 1.0) * (d + 2.0) / 2.0,
                        degree.toInt());
    const txint64 n1 = z.naxis[1], n2 = z.naxis[2], n = z.elementCount;
    Fits x, y;
    if (!x.create(n, 1, Fits::I4) || !y.create(n, 1, Fits::I4))
        throw davaveTypeException("Failed allocating memory");
    // The running index i follows the storage order, with the column changing fastest. In an image
    // of 3 columns and 2 rows, i = 4 is k = 1, j = 1 and gets x = 2, y = 2.
    for (txint64 j = 0, i = 0; j < n2; ++j)
        for (txint64 k = 0; k < n1; ++k, ++i) {
            x.i4data[i] = static_cast<int32_t>(k + 1);
            y.i4data[i] = static_cast<int32_t>(j + 1);
        }
    Fits *result = newTempFits();
    // The pixels the fit uses are those with a finite value. One of them
    // with an error that is not finite, or 0, cannot be weighed; fewer of
    // them than terms, or in fewer columns or rows than the degree needs
    // (d + 1), leave the surface undetermined: each is said, and the result
    // is NaN.
    const int order = static_cast<int>(d);
    // The same count as an integer, for comparing with the pixels and sizing a NaN result; degree
    // 2 gives 3 * 4 / 2 = 6. The memory check above has already turned to the matching size.
    const size_t terms = (static_cast<size_t>(order) + 1) * (static_cast<size_t>(order) + 2) / 2;
    size_t used = 0, unusable = 0;
    // One flag per column and per row, set once a finite pixel is seen there, so that repeated
    // pixels do not raise the count.
    std::vector<char> column(static_cast<size_t>(n1), 0), row(static_cast<size_t>(n2), 0);
    for (txint64 j = 0, i = 0; j < n2; ++j)
        for (txint64 k = 0; k < n1; ++k, ++i) {
            // The error of a pixel without a finite value is not looked at, so masked pixels may
            // have errors of 0 or NaN.
            if (!std::isfinite(z.valueAt(i))) continue;
            ++used;
            const double e = errors.valueAt(i);
            if (!std::isfinite(e) || e == 0.0) ++unusable;
            // An unusable pixel is flagged too; this has no effect on the outcome, since
            // `unusable` is tested before the columns and rows.
            column[static_cast<size_t>(k)] = row[static_cast<size_t>(j)] = 1;
        }
    const auto count = [](const std::vector<char> &v) {
        return static_cast<size_t>(std::count(v.begin(), v.end(), 1));
    };
    const size_t columns = count(column), rows = count(row);
    const size_t needed = static_cast<size_t>(order) + 1;
    // The three refusals only print and then fall through to the NaN result at the end; the fit's
    // own branch returns by itself. A degree 2 fit to 2 full columns of 10 rows has 20 pixels for
    // 6 terms, but 2 columns where 3 are needed, so the third refusal applies.
    if (unusable > 0) {
        tx_output("%s: %zu of the pixels have an error that is NaN, infinite or 0\n", name,
                  unusable);
    } else if (used < terms) {
        tx_output("%s: %zu pixels with a finite value are too few for degree %i\n", name, used,
                  order);
    } else if (columns < needed || rows < needed) {
        tx_output(
            "%s: the pixels with a finite value lie in %zu %s and %zu %s, too few for degree %i\n",
            name, columns, columns == 1 ? "column" : "columns", rows, rows == 1 ? "row" : "rows",
            order);
    } else {
        setChisq(chisq, polyfit2d(*result, z, x, y, errors, degree.toInt()));
        return arrayValue(result);
    }
    // Reached only after a refusal. The result has as many terms as the fit would have had, and
    // the chi-square is overwritten because it still holds the 0 from the reset.
    makeNanFitResult(*result, terms);
    setChisq(chisq, std::numeric_limits<double>::quiet_NaN());
    return arrayValue(result);
}

// A value that is not an array is refused by arrayOf, so after this call the caller may use
// image.fvalue without a test of its own.
void requireImage(const davaveType &image, const char *name) {
    if (arrayOf(image, name).naxis[0] != 2)
        throw davaveTypeException("ERROR: Data must be two dimensional!");
}

// The model fits: a new temporary copy of the estimate is the start and
// becomes the result.
using modelFit = double (*)(Fits &, const Fits &, const Fits &, const Fits &);

// The fit routine overwrites its first argument, so it is given a copy and the caller's estimate
// keeps its values.
davaveType seededFit(const char *name, modelFit fit, const davaveType &X, const davaveType &Y,
                     const davaveType &errors, const davaveType &estimate, davaveType *chisq) {
    // All four arguments are checked before the temporary is made, so a wrong type throws with
    // nothing to release.
    const Fits &x = arrayOf(X, name), &y = arrayOf(Y, name), &e = arrayOf(errors, name);
    const Fits &start = arrayOf(estimate, name);
    Fits *result = newTempFits();
    // The temporary is given back before the throw, as no value holds it yet.
    if (!result->copy(start)) {
        freeTempFits(result);
        throw davaveTypeException("Failed allocating memory");
    }
    const double c = fit ? fit(*result, x, y, e) : 0.0;
    if (chisq) setChisq(*chisq, c);
    return arrayValue(result);
}

// The image fits: the same with an image and an error image; multigauss2dfit
// takes the number of sources from the estimate's length.
enum class imageModel { gauss, multigauss, sersic };

// Like seededFit, but without coordinate arrays, and the model is chosen by an enumerator because
// multigauss2dfit takes an extra argument and so does not match the modelFit signature.
davaveType imageFit(const char *name, imageModel model, const davaveType &image,
                    const davaveType &errors, const davaveType &estimate, davaveType *chisq) {
    const Fits &z = arrayOf(image, name), &e = arrayOf(errors, name);
    const Fits &start = arrayOf(estimate, name);
    Fits *result = newTempFits();
    if (!result->copy(start)) {
        freeTempFits(result);
        throw davaveTypeException("Failed allocating memory");
    }
    double c = 0.0;
    switch (model) {
    case imageModel::gauss: c = gauss2dfit(*result, z, e); break;
    case imageModel::multigauss:
        // Two elements are set aside and each source takes three: 5 elements give 1 source, 8 give
        // 2. The division drops a remainder, so 9 elements also give 2.
        c = multigauss2dfit(*result, z, e, static_cast<int>((start.elementCount - 2) / 3));
        break;
    case imageModel::sersic: c = sersic2dfit(*result, z, e); break;
    }
    if (chisq) setChisq(*chisq, c);
    return arrayValue(result);
}

// Number argument `position` of `name` rounded to a pixel: + 0.5,
// truncated toward zero; a value that gives no integer is refused.
int pixelOf(const char *name, int position, const davaveType &v) {
    // For example 12.4 becomes 12.9 and gives 12, while 12.5 becomes 13.0 and gives 13. Truncation
    // toward zero makes this differ from usual rounding below 0: -1.2 becomes -0.7 and gives 0.
    return integerOfRealArgument(name, position, v.toDouble() + 0.5);
}

davaveType gauss2dsimplefitBody(const davaveType &image, const davaveType &x, const davaveType &y,
                                const davaveType &width, davaveType *chisq) {
    const Fits &z = arrayOf(image, "gauss2dsimplefit");
    // The numbers 2, 3 and 4 are the places of x, y and width in the built-in's argument list,
    // with the image as 1; they must follow any change of that order.
    const int px = pixelOf("gauss2dsimplefit", 2, x), py = pixelOf("gauss2dsimplefit", 3, y);
    const int w = pixelOf("gauss2dsimplefit", 4, width);
    // The limit applies to the rounded width: 1.5 becomes 2 and is accepted, 1.4 becomes 1 and is
    // refused.
    if (w < 2)
        throw davaveTypeException("gauss2dsimplefit: the window half-width must be at least 2");
    Fits *result = newTempFits();
    const double c = gauss2dsimplefit(*result, z, px, py, w);
    if (chisq) setChisq(*chisq, c);
    return arrayValue(result);
}

// The length of the estimate chooses the model: 3 elements run sinfit, 2 run sinfit_nooffset.
// Other lengths are refused first, since the choice below would send them all to sinfit_nooffset.
davaveType sinfitBody(const davaveType &X, const davaveType &Y, const davaveType &errors,
                      const davaveType &estimate, davaveType *chisq) {
    const txint64 count = arrayOf(estimate, "sinfit").elementCount;
    if (count != 2 && count != 3)
        throw davaveTypeException("sinfit: estimate must have 2 or 3 elements");
    return seededFit("sinfit", count == 3 ? sinfit : sinfit_nooffset, X, Y, errors, estimate,
                     chisq);
}

} // namespace

// The form without a chi-square passes a null pointer, which polynomialFit takes as not wanted;
// the fit itself is the same.
davaveType davaveFunction_polyfit(davaveType X, davaveType N) {
    checkFunctionArguments(txString("polyfit"), X, N);
    return polyfitBody(X, N, nullptr);
}

// The chi-square is reset before the check and written again only at the end, so after an
// exception the caller's variable is a real 0, not its former value.
davaveType davaveFunction_polyfit(davaveType X, davaveType N, davaveType &chisq) {
    resetChisq(chisq);
    checkFunctionArguments(txString("polyfit"), X, N, chisq);
    return polyfitBody(X, N, &chisq);
}

davaveType davaveFunction_polyfitxy(davaveType X, davaveType Y, davaveType N) {
    checkFunctionArguments(txString("polyfitxy"), X, Y, N);
    return polyfitxyBody(X, Y, N, nullptr);
}

// CHISQ is a reference to the caller's variable, while the arrays and the degree come in by value;
// its address goes down to polynomialFit, which writes it.
davaveType davaveFunction_polyfitxy(davaveType X, davaveType Y, davaveType N, davaveType &CHISQ) {
    resetChisq(CHISQ);
    checkFunctionArguments(txString("polyfitxy"), X, Y, N, CHISQ);
    return polyfitxyBody(X, Y, N, &CHISQ);
}

davaveType davaveFunction_polyfitxyerr(davaveType X, davaveType Y, davaveType N,
                                       davaveType error) {
    checkFunctionArguments(txString("polyfitxyerr"), X, Y, N, error);
    return polyfitxyerrBody(X, Y, N, error, nullptr);
}

// The error may be an array or a single number here as in the shorter form; polyfitxyerrBody
// settles which.
davaveType davaveFunction_polyfitxyerr(davaveType X, davaveType Y, davaveType N, davaveType error,
                                       davaveType &CHISQ) {
    resetChisq(CHISQ);
    checkFunctionArguments(txString("polyfitxyerr"), X, Y, N, error, CHISQ);
    return polyfitxyerrBody(X, Y, N, error, &CHISQ);
}

// There is no form without a chi-square, so surfaceFit takes it by reference and needs no null
// test.
davaveType davaveFunction_polyfit2d(davaveType &image, davaveType &degree, davaveType &chisq) {
    resetChisq(chisq);
    checkFunctionArguments(txString("polyfit2d"), image, degree, chisq);
    // Has to come before the next line, which uses image.fvalue untested.
    requireImage(image, "polyfit2d");
    Fits ones = unitErrors(image.fvalue->elementCount);
    return surfaceFit("polyfit2d", image, degree, ones, chisq);
}

// Takes an error image or one number for all pixels. An error image is passed on as it is, without
// a copy.
davaveType davaveFunction_polyfit2derr(davaveType &image, davaveType &degree, davaveType &errors,
                                       davaveType &chisq) {
    resetChisq(chisq);
    checkFunctionArguments(txString("polyfit2derr"), image, degree, errors, chisq);
    requireImage(image, "polyfit2derr");
    const Fits &z = *image.fvalue;
    if (errors.type == typeFits && errors.fvalue) {
        const Fits &e = *errors.fvalue;
        // Both axes are compared, not just the element counts, because surfaceFit pairs errors and
        // pixels by one running index. A 20 x 10 error array has as many elements as a 10 x 20
        // image but would pair the wrong pixels.
        if (e.naxis[1] != z.naxis[1] || e.axisLength(2) != z.naxis[2])
            throw davaveTypeException("ERROR: Data and errors don't have the same size!");
        return surfaceFit("polyfit2derr", image, degree, e, chisq);
    }
    // A single row is enough for the spread-out number, since surfaceFit looks errors up by
    // running index and not by column and row.
    Fits e;
    if (!e.create(z.elementCount, 1, Fits::R8)) throw davaveTypeException("Failed allocating memory");
    const double v = errors.toDouble();
    for (txint64 i = 0; i < e.elementCount; ++i) e.r8data[i] = v;
    return surfaceFit("polyfit2derr", image, degree, e, chisq);
}

davaveType davaveFunction_gaussfit(davaveType X, davaveType Y, davaveType errors,
                                   davaveType estimate) {
    checkFunctionArguments(txString("gaussfit"), X, Y, errors, estimate);
    return seededFit("gaussfit", gaussfit, X, Y, errors, estimate, nullptr);
}

davaveType davaveFunction_gaussfit(davaveType X, davaveType Y, davaveType errors,
                                   davaveType estimate, davaveType &CHISQ) {
    resetChisq(CHISQ);
    checkFunctionArguments(txString("gaussfit"), X, Y, errors, estimate, CHISQ);
    return seededFit("gaussfit", gaussfit, X, Y, errors, estimate, &CHISQ);
}

// The estimate's length is tested here because seededFit knows nothing of the model's layout. With
// the two shared values and three per line, one line needs 5 elements and two lines need 8.
davaveType davaveFunction_multigaussfit(davaveType X, davaveType Y, davaveType errors,
                                        davaveType estimate, davaveType &chisq) {
    resetChisq(chisq);
    checkFunctionArguments(txString("multigaussfit"), X, Y, errors, estimate, chisq);
    // The offset, the slope and one line (height, centre, width) at least.
    if (arrayOf(estimate, "multigaussfit").axisLength(1) < multigaussMinimumEstimate)
        throw davaveTypeException("multigaussfit: estimate must have at least 5 elements");
    return seededFit("multigaussfit", multigaussfit, X, Y, errors, estimate, &chisq);
}

davaveType davaveFunction_sincfit(davaveType X, davaveType Y, davaveType errors,
                                  davaveType estimate) {
    checkFunctionArguments(txString("sincfit"), X, Y, errors, estimate);
    return seededFit("sincfit", sincfit, X, Y, errors, estimate, nullptr);
}

davaveType davaveFunction_sincfit(davaveType X, davaveType Y, davaveType errors,
                                  davaveType estimate, davaveType &chisq) {
    resetChisq(chisq);
    checkFunctionArguments(txString("sincfit"), X, Y, errors, estimate, chisq);
    return seededFit("sincfit", sincfit, X, Y, errors, estimate, &chisq);
}

// Goes through sinfitBody rather than straight to seededFit, because the model depends on the
// number of elements in the estimate.
davaveType davaveFunction_sinfit(davaveType X, davaveType Y, davaveType errors,
                                 davaveType estimate) {
    checkFunctionArguments(txString("sinfit"), X, Y, errors, estimate);
    return sinfitBody(X, Y, errors, estimate, nullptr);
}

davaveType davaveFunction_sinfit(davaveType X, davaveType Y, davaveType errors,
                                 davaveType estimate, davaveType &chisqIndex) {
    resetChisq(chisqIndex);
    checkFunctionArguments(txString("sinfit"), X, Y, errors, estimate, chisqIndex);
    return sinfitBody(X, Y, errors, estimate, &chisqIndex);
}

davaveType davaveFunction_sersicfit(davaveType X, davaveType Y, davaveType error,
                                    davaveType estimate, davaveType &chisq) {
    resetChisq(chisq);
    checkFunctionArguments(txString("sersicfit"), X, Y, error, estimate, chisq);
    return seededFit("sersicfit", sersicfit, X, Y, error, estimate, &chisq);
}

// The estimate is not changed; the fitted parameters come back in a new array of the same length.
davaveType davaveFunction_gauss2dfit(davaveType image, davaveType errors, davaveType estimate) {
    checkFunctionArguments(txString("gauss2dfit"), image, errors, estimate);
    return imageFit("gauss2dfit", imageModel::gauss, image, errors, estimate, nullptr);
}

davaveType davaveFunction_gauss2dfit(davaveType image, davaveType errors, davaveType estimate,
                                     davaveType &CHISQ) {
    resetChisq(CHISQ);
    checkFunctionArguments(txString("gauss2dfit"), image, errors, estimate, CHISQ);
    return imageFit("gauss2dfit", imageModel::gauss, image, errors, estimate, &CHISQ);
}

davaveType davaveFunction_multigauss2dfit(davaveType image, davaveType errors,
                                          davaveType estimate) {
    checkFunctionArguments(txString("multigauss2dfit"), image, errors, estimate);
    return imageFit("multigauss2dfit", imageModel::multigauss, image, errors, estimate, nullptr);
}

// The number of sources is not an argument: imageFit works it out from the estimate, so the
// estimate's length decides how many are fitted.
davaveType davaveFunction_multigauss2dfit(davaveType image, davaveType errors, davaveType estimate,
                                          davaveType &chisq) {
    resetChisq(chisq);
    checkFunctionArguments(txString("multigauss2dfit"), image, errors, estimate, chisq);
    return imageFit("multigauss2dfit", imageModel::multigauss, image, errors, estimate, &chisq);
}

davaveType davaveFunction_sersic2dfit(davaveType image, davaveType errors, davaveType estimate,
                                      davaveType &chisq) {
    resetChisq(chisq);
    checkFunctionArguments(txString("sersic2dfit"), image, errors, estimate, chisq);
    return imageFit("sersic2dfit", imageModel::sersic, image, errors, estimate, &chisq);
}

davaveType davaveFunction_gauss2dsimplefit(davaveType image, davaveType x, davaveType y,
                                           davaveType width) {
    checkFunctionArguments(txString("gauss2dsimplefit"), image, x, y, width);
    return gauss2dsimplefitBody(image, x, y, width, nullptr);
}

// The width is checked in the shared body after the reset, so a refused window leaves the
// chi-square at 0.
davaveType davaveFunction_gauss2dsimplefit(davaveType image, davaveType x, davaveType y,
                                           davaveType width, davaveType &chisqIndex) {
    resetChisq(chisqIndex);
    checkFunctionArguments(txString("gauss2dsimplefit"), image, x, y, width, chisqIndex);
    return gauss2dsimplefitBody(image, x, y, width, &chisqIndex);
}

// There is no estimate argument; the routine gets only the pixel position, the window and fixed_n.
// fixed_n is not among the arguments checked against the registry and is read as a real at the
// call.
davaveType davaveFunction_sersic2dsimplefit(davaveType image, davaveType x, davaveType y,
                                            davaveType width, davaveType &chisq,
                                            davaveType fixed_n) {
    resetChisq(chisq);
    checkFunctionArguments(txString("sersic2dsimplefit"), image, x, y, width, chisq);
    const Fits &z = arrayOf(image, "sersic2dsimplefit");
    // Position and width are rounded by the same rule as in gauss2dsimplefit, so equal arguments
    // select the same pixel in both. This is done before the temporary is made, so a refused
    // number leaves none behind.
    const int px = pixelOf("sersic2dsimplefit", 2, x), py = pixelOf("sersic2dsimplefit", 3, y);
    const int w = pixelOf("sersic2dsimplefit", 4, width);
    Fits *result = newTempFits();
    setChisq(chisq, sersic2dsimplefit(*result, z, px, py, w, fixed_n.toDouble()));
    return arrayValue(result);
}
