// Entry points for the transformations between star lists: transcoords and
// transmatrix (polynomial solutions, without the rotation model), transform
// (a 2 x 6 quadratic matrix applied in place) and transpoly (the quadratic
// solution with coefficient errors).
#include "argumentCheckers.h"
#include "entryPoints.h"

#include <limits>
#include <string>

#include "Fits.h"
#include "temporaries.h"
#include "transforms.h"
#include "txOutput.h"

namespace {

// Type and pointer are tested before the array is touched, so an argument of any type can be
// passed. An array without elements is refused even if its first axis is 2.
bool isTwoColumnList(const davaveType &v) {
    return v.type == typeFits && v.fvalue && v.fvalue->axisLength(1) == 2 &&
           v.fvalue->elementCount > 0;
}

[[noreturn]] void fail(const char *name, const char *text) {
    throw davaveTypeException((std::string(name) + ": " + text).c_str());
}

// Checks a to c of both transforms under the given name.
void checkReferenceLists(const char *name, const davaveType &refstars,
                         const davaveType &imstars) {
    // An empty or non-array reference list is reported as too few sources before any shape is
    // looked at. The two-column test that follows also proves both pointers non-null, which the
    // length comparison after it depends on.
    if (refstars.type != typeFits || !refstars.fvalue || refstars.fvalue->elementCount == 0)
        fail(name, "Must have at least 3 reference sources\n");
    if (!isTwoColumnList(refstars) || !isTwoColumnList(imstars))
        fail(name, "Input matrices are not of correct size: Must be 2xn\n");
    if (refstars.fvalue->axisLength(2) != imstars.fvalue->axisLength(2))
        fail(name, "The two reference lists do not contain the same number of sources\n");
}

// The polynomial solution both share. False when trans_matrix refused.
// Positions that do not determine it give NaN coefficients and residuals,
// after the reason; `undetermined` says so (nothing else is printed).
bool solvePairs(const char *name, const davaveType &refstars, const davaveType &imstars,
                bool linear, bool cubic, int &terms, TransCoefficients &c, double &errx,
                double &erry, bool &undetermined) {
    TransPairs pairs;
    collectTransPairs(*refstars.fvalue, *imstars.fvalue, nullptr, pairs);
    // The count comes from the pairs actually collected, not from the list length, so it is tested
    // for zero again here.
    const int m = pairs.count();
    if (m == 0) fail(name, "Must have at least 3 reference sources\n");
    // The number of terms is limited by the number of pairs. "linear" needs at least 3 pairs and
    // wins over "cubic", which needs at least 11; everything else gets one term per pair up to 6.
    // So 8 pairs with "cubic" are fitted with 6 terms, and 4 pairs without an option with 4.
    if (linear && m > 2) {
        terms = 3;
    } else if (cubic && m > 10) {
        terms = 10;
    } else {
        terms = m < 6 ? m : 6;
    }
    undetermined = false;
    // An undetermined solution still returns true: callers carry on with NaN coefficients, and
    // only the separate flag tells them not to print the matrix. False is kept for a refusal by
    // trans_matrix.
    if (const char *why = transUndetermined(pairs, terms, false)) {
        tx_output("%s: %s\n", name, why);
        undetermined = true;
        setNanTransCoefficients(c);
        errx = erry = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return trans_matrix(m, terms, pairs.x.data(), pairs.y.data(), pairs.xp.data(),
                        pairs.yp.data(), c.cx, c.cy, errx, erry) != 0;
}

davaveType transcoordsBody(davaveType masterlist, davaveType refstars, davaveType imstars,
                           const txString &option1, const txString &option2, double &errx,
                           double &erry, bool &fitted) {
    const char *name = "transcoords";
    // Becomes true only after the coefficients were applied, so each early return tells the caller
    // that errx and erry hold no residuals worth storing.
    fitted = false;
    davaveType result;
    result.clone(masterlist);
    checkReferenceLists(name, refstars, imstars);
    if (!isTwoColumnList(masterlist))
        fail(name, "The master coordinate list does not contain 2 coordinates per star\n");
    Fits &master = *masterlist.fvalue;
    // The list is made R8 before the solution is applied, so that transformed positions are stored
    // as 64-bit reals whatever type came in.
    if (!master.setType(Fits::R8, 1.0, 0.0)) return result;

    // Each keyword is accepted in either option slot, so their order does not matter and two of
    // them can be combined, for example "cubic" with "silent".
    const bool linear = option1 == "linear" || option2 == "linear";
    const bool cubic = option1 == "cubic" || option2 == "cubic";
    const bool silent = option1 == "silent" || option2 == "silent";
    int terms = 0;
    TransCoefficients c{};
    bool undetermined = false;
    // On a refusal the list has already been converted to R8, but its positions have not been
    // transformed.
    if (!solvePairs(name, refstars, imstars, linear, cubic, terms, c, errx, erry, undetermined))
        return result;
    if (!silent && !undetermined) printTransMatrix("x", "y", terms, c.cx, c.cy);
    // Also runs for an undetermined fit, where the NaN coefficients carry over to the positions,
    // and fitted is then set so that the residuals are reported as NaN too.
    applyTransCoefficients(master, terms, c.cx, c.cy);
    fitted = true;
    return result;
}

davaveType transmatrixBody(davaveType refstars, davaveType imstars, const txString &option,
                           double &errx, double &erry) {
    const char *name = "transmatrix";
    checkReferenceLists(name, refstars, imstars);
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    if (!result.fvalue->create(2, 6, Fits::R8)) return result;
    int terms = 0;
    TransCoefficients c{};
    bool undetermined = false;
    // Cubic is fixed to false, so at most 6 terms come back, which is all that the 2 x 6 result
    // can hold.
    if (!solvePairs(name, refstars, imstars, option == "linear", false, terms, c, errx, erry,
                    undetermined))
        return result;
    if (!undetermined) printTransMatrix("x", "y", terms, c.cx, c.cy);
    double *m = result.fvalue->r8data;
    // The first six elements take the x coefficients and the next six those of y, both rearranged
    // through transQuadraticOrder. davaveFunction_transform reads them back through the same
    // table, so the two loops must change together. Terms beyond a shorter fit start out as zero
    // in c.
    for (int k = 0; k < 6; ++k) {
        m[k] = c.cx[transQuadraticOrder[k]];
        m[6 + k] = c.cy[transQuadraticOrder[k]];
    }
    return result;
}

} // namespace

davaveType davaveFunction_transcoords(davaveType masterlist, davaveType refstars,
                                      davaveType imstars, txString option1, txString option2) {
    checkFunctionArguments(txString("transcoords"), masterlist, refstars, imstars);
    double errx = 0.0, erry = 0.0;
    bool fitted;
    // The residuals and the fitted flag are computed all the same, but this overload drops them.
    return transcoordsBody(masterlist, refstars, imstars, option1, option2, errx, erry, fitted);
}

davaveType davaveFunction_transcoords(davaveType masterlist, davaveType refstars,
                                      davaveType imstars, davaveType &xerror, davaveType &yerror,
                                      txString option1, txString option2) {
    // The result arguments take any value, an unset one too: only the lists
    // are checked.
    checkFunctionArguments(txString("transcoords"), masterlist, refstars, imstars);
    double errx = 0.0, erry = 0.0;
    bool fitted;
    davaveType result =
        transcoordsBody(masterlist, refstars, imstars, option1, option2, errx, erry, fitted);
    // Without a fit the caller's two variables keep their former values. An undetermined fit
    // counts as fitted and stores NaN.
    if (fitted) {
        xerror = errx;
        yerror = erry;
    }
    return result;
}

davaveType davaveFunction_transmatrix(davaveType refstars, davaveType imstars, txString option) {
    checkFunctionArguments(txString("transmatrix"), refstars, imstars);
    double errx = 0.0, erry = 0.0;
    return transmatrixBody(refstars, imstars, option, errx, erry);
}

davaveType davaveFunction_transmatrix(davaveType refstars, davaveType imstars,
                                      davaveType &xerrors, davaveType &yerrors, txString option) {
    checkFunctionArguments(txString("transmatrix"), refstars, imstars);
    double errx = 0.0, erry = 0.0;
    // The residuals are stored whether or not the fit succeeded.
    struct StoreOnExit {
        davaveType &x, &y;
        double &ex, &ey;
        ~StoreOnExit() {
            x = ex;
            y = ey;
        }
    } store{xerrors, yerrors, errx, erry};
    return transmatrixBody(refstars, imstars, option, errx, erry);
}

davaveType davaveFunction_transform(davaveType coords, davaveType trans) {
    checkFunctionArguments(txString("transform"), coords, trans);
    // The test of naxis[0] demands exactly two axes, so a 2 x 6 array with further axes is refused
    // as well.
    if (trans.type != typeFits || !trans.fvalue || trans.fvalue->axisLength(1) != 2 ||
        trans.fvalue->axisLength(2) != 6 || trans.fvalue->naxis[0] != 2)
        fail("transform", "Transformation matrix must be 2x6\n");
    if (!isTwoColumnList(coords))
        fail("transform", "The master coordinate list does not contain 2 coordinates per star\n");
    davaveType result;
    result.clone(coords);
    Fits &list = *coords.fvalue;
    if (!list.setType(Fits::R8, 1.0, 0.0)) return result;
    // Any element type of the matrix is read by value.
    double cx[10] = {}, cy[10] = {};
    for (int k = 0; k < 6; ++k) {
        cx[transQuadraticOrder[k]] = trans.fvalue->valueAt(k);
        cy[transQuadraticOrder[k]] = trans.fvalue->valueAt(6 + k);
    }
    applyTransCoefficients(list, 6, cx, cy);
    return result;
}

davaveType davaveFunction_transpoly(davaveType ref, davaveType im, davaveType errors) {
    checkFunctionArguments(txString("transpoly"), ref, im, errors);
    const char *name = "transpoly";
    // Only the reference list is checked for at least 6 sources here; the equal-length test below
    // extends that to the image list.
    if (ref.type != typeFits || !ref.fvalue || ref.fvalue->elementCount == 0 ||
        ref.fvalue->axisLength(2) < 6)
        fail(name, "Must have at least 6 reference sources.");
    if (!isTwoColumnList(ref) || !isTwoColumnList(im))
        fail(name, "Input matrices are not of correct size: Must be 2xn");
    if (im.fvalue->axisLength(2) != ref.fvalue->axisLength(2))
        fail(name, "The two reference lists do not contain the same number of sources.");
    // The error list may be longer than the reference list but not shorter, as each source needs
    // its two errors.
    if (!isTwoColumnList(errors) || errors.fvalue->axisLength(2) < ref.fvalue->axisLength(2))
        fail(name, "The error list does not contain 2 errors per star.");
    TransPairs pairs;
    collectTransPairs(*ref.fvalue, *im.fvalue, errors.fvalue, pairs);
    // Tested again on the collected pairs, because the first test saw only the list length and the
    // quadratic solution needs 6 pairs.
    if (pairs.count() < 6) fail(name, "Must have at least 6 reference sources.");
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    TransCoefficients c{};
    if (!transpolySolution(*result.fvalue, pairs, c)) return result;
    return result;
}
