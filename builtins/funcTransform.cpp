// Bodies of the built-in functions that solve and apply transformations
// between lists of star positions: transcoords, transmatrix, transform and
// transpoly.
#include <cmath>
#include <limits>

#include "Fits.h"
#include "evaluator.h"
#include "functionDispatcher.h"
#include "temporaries.h"
#include "transforms.h"
#include "txOutput.h"

namespace {

// Option bits of transcoords and of transmatrix.
constexpr int32_t coordsLinear = 1, coordsCubic = 2, coordsSilent = 4, coordsRotation = 8;
// The two functions number their options differently: 4 silences transcoords but asks transmatrix
// for the cubic fit. A mask must be tested with the constants of its own function.
constexpr int32_t matrixLinear = 1, matrixRotation = 2, matrixCubic = 4, matrixSilent = 8;

// Holds for a 2 x n list with at least one row; a null pointer is no list. Element 2k is then x
// and element 2k + 1 is y of star k, counted from 0.
bool isPositionList(const Fits *f) { return f && f->elementCount > 0 && f->axisLength(1) == 2; }

// The list checks shared by transcoords and transmatrix, in their order.
bool checkReferenceLists(const Fits *r1, const Fits *r2) {
    // This test refuses a missing or empty first list. The number of usable pairs is judged later,
    // in solve, after collectTransPairs has run.
    if (!r1 || r1->elementCount == 0) {
        tx_output("Must have at least 3 reference sources\n");
        return false;
    }
    if (!isPositionList(r1) || !isPositionList(r2)) {
        tx_output("Input matrices are not of correct size: Must be 2xn\n");
        return false;
    }
    if (r1->axisLength(2) != r2->axisLength(2)) {
        tx_output("The two reference lists do not contain the same number of sources\n");
        return false;
    }
    return true;
}

// The term count of the polynomial for m usable pairs.
int chooseTerms(bool linear, bool cubic, int m) {
    // Linear wins when both options are set, and an option whose pair count is not reached falls
    // through to the last line. Linear with 5 pairs gives 3 terms, cubic with 10 pairs gives 6,
    // and no option with 4 pairs gives 4.
    if (linear && m > 2) return 3;
    if (cubic && m > 10) return 10;
    return m >= 6 ? 6 : m;
}

// A new temporary 1 x rows R8 array of the propagated rotation errors at
// every row of a position list (x errors, or y errors with yAxis).
Fits *rotationErrors(const Fits &positions, const double covariance[4][4], bool yAxis) {
    const txint64 rows = positions.axisLength(2);
    Fits *e = newTempFits();
    // A null return tells the caller that the array could not be made; both callers then fail the
    // whole function.
    if (!e->create(1, rows, Fits::R8)) return nullptr;
    for (txint64 k = 0; k < rows; ++k) {
        double ex, ey;
        rotationErrorAt(covariance, positions.valueAt(2 * k), positions.valueAt(2 * k + 1), ex,
                        ey);
        // Each call computes both errors and keeps one, so callers run the function twice to get
        // the x and the y array.
        e->r8data[k] = yAxis ? ey : ex;
    }
    return e;
}

// The solution both transcoords and transmatrix work from.
struct Solution {
    TransPairs pairs;
    // Tells which fields hold the answer: rotationResult and covariance when true, and terms, c
    // and the two residuals when false.
    bool rotation = false;
    // Stays 0 for a rotation, because solve calls chooseTerms for the polynomial case alone.
    int terms = 0;
    TransCoefficients c{};
    double residualX = 0.0, residualY = 0.0;
    // In order the offsets x0 and y0, the scale factor and the angle in radians, as
    // functionTranscoords applies them.
    double rotationResult[4] = {0, 0, 0, 0};
    double covariance[4][4] = {};
    // The positions do not determine the solution: everything is NaN and
    // nothing is printed but the reason.
    bool undetermined = false;
};

bool solve(const char *name, const Fits &r1, const Fits &r2, bool rotation, bool linear, bool cubic,
           Solution &s) {
    collectTransPairs(r1, r2, nullptr, s.pairs);
    const int m = s.pairs.count();
    s.rotation = rotation;
    // A rotation has four unknowns and each pair supplies two equations, so it needs two pairs.
    // The polynomial goes on from one pair, since chooseTerms lowers the term count to m.
    if (m == 0 || (rotation && m < 2)) {
        tx_output("Must have at least 3 reference sources\n");
        return false;
    }
    const TransPairs &p = s.pairs;
    if (!rotation) s.terms = chooseTerms(linear, cubic, m);
    // A reason text means there is no unique solution. That still counts as success: the function
    // returns true with NaN in every number, and the callers go on to deliver a result instead of
    // failing.
    if (const char *why = transUndetermined(p, s.terms, rotation)) {
        tx_output("%s: %s\n", name, why);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        s.undetermined = true;
        setNanTransCoefficients(s.c);
        s.residualX = s.residualY = nan;
        for (int k = 0; k < 4; ++k) {
            s.rotationResult[k] = nan;
            for (int l = 0; l < 4; ++l) s.covariance[k][l] = nan;
        }
        return true;
    }
    if (rotation) {
        // The two solvers report failure differently: trans_matrix_rotation by a negative value,
        // trans_matrix by 0. Both are turned into a plain false here.
        return trans_matrix_rotation(s.rotationResult, s.covariance, m, p.x.data(), p.y.data(),
                                     p.xp.data(), p.yp.data(), false) >= 0.0;
    }
    return trans_matrix(m, s.terms, p.x.data(), p.y.data(), p.xp.data(), p.yp.data(), s.c.cx,
                        s.c.cy, s.residualX, s.residualY) != 0;
}

// Only positions the call has name a variable.
void storeIfGiven(builtinFunctionCall &call, int position, const conValue &value) {
    // The position counts from 0, so an argument is present when its position is below the
    // argument count.
    if (position < call.argumentCount) storeOutputArgument(call, position, value);
}

// Fills the error outputs (positions 4 and 5) when they were given.
bool storeErrorOutputs(builtinFunctionCall &call, const Solution &s, const Fits &at) {
    // Without a fourth argument nobody receives the errors, so the arrays are not computed at all.
    if (call.argumentCount < 4) return true;
    if (!s.rotation) {
        storeIfGiven(call, 3, makeRealValue(s.residualX));
        storeIfGiven(call, 4, makeRealValue(s.residualY));
        return true;
    }
    // Both arrays are made before either is stored, so a failure here leaves neither output half
    // filled.
    Fits *ex = rotationErrors(at, s.covariance, false);
    Fits *ey = ex ? rotationErrors(at, s.covariance, true) : nullptr;
    if (!ex || !ey) return false;
    storeIfGiven(call, 3, makeFitsValue(ex));
    storeIfGiven(call, 4, makeFitsValue(ey));
    return true;
}

// Expects the four numbers in the order of Solution::rotationResult.
void printRotation(const double *r) {
    tx_output("transformation is:\nx0 = %g, y0 = %g, f  = %g, a  = %g\n", r[0], r[1], r[2], r[3]);
}

} // namespace

// Solves the transformation between the two reference lists and applies it to an R8 copy of the
// first argument, which itself stays unchanged. The result keeps the shape of that list.
bool functionTranscoords(builtinFunctionCall &call) {
    const Fits *positions = call.value(0).fvalue;
    const Fits *r1 = call.value(1).fvalue;
    const Fits *r2 = call.value(2).fvalue;
    if (!checkReferenceLists(r1, r2)) return false;
    if (!isPositionList(positions)) {
        tx_output("The master coordinate list does not contain 2 coordinates per star\n");
        return false;
    }
    const int32_t mask = call.optionMask;
    Solution s;
    if (!solve("transcoords", *r1, *r2, mask & coordsRotation, mask & coordsLinear,
               mask & coordsCubic, s))
        return false;

    Fits *result = newTempFits();
    // The conversion to R8 must come before r8data is used below, and it keeps fractions when the
    // input list holds integers.
    if (!result->copy(*positions) || !result->setType(Fits::R8)) return false;
    if (s.rotation) {
        const double x0 = s.rotationResult[0], y0 = s.rotationResult[1];
        // Scale and angle are folded into two factors once. With x0 = 1, y0 = 0, scale 2 and angle
        // 0 they are 2 and 0, and the point (3, 4) becomes (7, 8).
        const double c = s.rotationResult[2] * std::cos(s.rotationResult[3]);
        const double sn = s.rotationResult[2] * std::sin(s.rotationResult[3]);
        double *p = result->r8data;
        for (txint64 k = 0; k < result->elementCount / 2; ++k) {
            // Both old coordinates are read first, because the new y still needs the old x after
            // that element has been overwritten.
            const double u = p[2 * k], v = p[2 * k + 1];
            p[2 * k] = x0 + c * u - sn * v;
            p[2 * k + 1] = y0 + sn * u + c * v;
        }
    } else {
        if (!(mask & coordsSilent) && !s.undetermined)
            printTransMatrix("x'", "y'", s.terms, s.c.cx, s.c.cy);
        applyTransCoefficients(*result, s.terms, s.c.cx, s.c.cy);
    }
    // The errors belong to the untransformed positions, so the input list is passed and not the
    // result.
    if (!storeErrorOutputs(call, s, *positions)) return false;
    setArrayResult(call, result);
    return true;
}

// Returns the solution itself instead of applying it: 4 numbers for a rotation, otherwise a table
// of 6 or 10 coefficients per coordinate.
bool functionTransmatrix(builtinFunctionCall &call) {
    const Fits *r1 = call.value(0).fvalue;
    const Fits *r2 = call.value(1).fvalue;
    if (!checkReferenceLists(r1, r2)) return false;
    const int32_t mask = call.optionMask;
    Solution s;
    if (!solve("transmatrix", *r1, *r2, mask & matrixRotation, mask == matrixLinear,
               mask & matrixCubic, s))
        return false;
    const bool silent = (mask & matrixSilent) || s.undetermined;

    Fits *result = newTempFits();
    if (s.rotation) {
        if (!silent) printRotation(s.rotationResult);
        if (!result->create(1, 4, Fits::R8)) return false;
        for (int k = 0; k < 4; ++k) result->r8data[k] = s.rotationResult[k];
    } else {
        if (!silent) printTransMatrix("x'", "y'", s.terms, s.c.cx, s.c.cy);
        // Anything but the full cubic is stored with 6 coefficients per coordinate, even a fit of
        // 3 terms, because functionTransform accepts exactly that size.
        const bool cubic = s.terms == 10;
        const int count = cubic ? 10 : 6;
        const int *order = cubic ? transCubicOrder : transQuadraticOrder;
        if (!result->create(2, count, Fits::R8)) return false;
        // The order table maps a storage place to a coefficient index. All x' values come first,
        // then all y' values: with 6 each, the first y' value is element 6.
        for (int k = 0; k < count; ++k) {
            result->r8data[k] = s.c.cx[order[k]];
            result->r8data[count + k] = s.c.cy[order[k]];
        }
    }
    // The optional third and fourth arguments receive the residuals, or the
    // error arrays at every row of the first list.
    if (call.argumentCount > 2) {
        // The outputs sit at positions 2 and 3 here, one lower than in transcoords, so
        // storeErrorOutputs with its fixed positions cannot be used.
        if (!s.rotation) {
            storeIfGiven(call, 2, makeRealValue(s.residualX));
            storeIfGiven(call, 3, makeRealValue(s.residualY));
        } else {
            Fits *ex = rotationErrors(*r1, s.covariance, false);
            Fits *ey = ex ? rotationErrors(*r1, s.covariance, true) : nullptr;
            if (!ex || !ey) return false;
            storeIfGiven(call, 2, makeFitsValue(ex));
            storeIfGiven(call, 3, makeFitsValue(ey));
        }
    }
    setArrayResult(call, result);
    return true;
}

// Applies a stored matrix without solving anything. It takes the 2x6 table that
// functionTransmatrix returns; the table of 10 rows from a cubic fit is refused.
bool functionTransform(builtinFunctionCall &call) {
    const Fits *positions = call.value(0).fvalue;
    const Fits *matrix = call.value(1).fvalue;
    if (!matrix || matrix->axisLength(1) != 2 || matrix->axisLength(2) != 6 ||
        matrix->naxis[0] != 2) {
        tx_output("Transformation matrix must be 2x6\n");
        return false;
    }
    if (!isPositionList(positions)) {
        tx_output("The master coordinate list does not contain 2 coordinates per star\n");
        return false;
    }
    Fits *result = newTempFits();
    if (!result->copy(*positions) || !result->setType(Fits::R8)) return false;
    // Storage order of the matrix: 1, x, y, xy, x^2, y^2 for x', then y'.
    double cx[10] = {}, cy[10] = {};
    // Undoes the storing loop of functionTransmatrix: both must use the same order table and the
    // same offset of 6 for y'.
    for (int k = 0; k < 6; ++k) {
        cx[transQuadraticOrder[k]] = matrix->valueAt(k);
        cy[transQuadraticOrder[k]] = matrix->valueAt(6 + k);
    }
    applyTransCoefficients(*result, 6, cx, cy);
    setArrayResult(call, result);
    return true;
}

// Fits with individual errors per star, so a third list is required and at least 6 stars must
// remain usable.
bool functionTranspoly(builtinFunctionCall &call) {
    const Fits *r1 = call.value(0).fvalue;
    const Fits *r2 = call.value(1).fvalue;
    const Fits *errors = call.value(2).fvalue;
    if (!r1 || r1->axisLength(2) < 6 || r1->elementCount == 0) {
        tx_output("Must have at least 6 reference sources\n");
        return false;
    }
    if (!isPositionList(r1) || !isPositionList(r2)) {
        tx_output("Input matrices are not of correct size: Must be 2xn\n");
        return false;
    }
    if (r1->axisLength(2) != r2->axisLength(2)) {
        tx_output("The two reference lists do not contain the same number of sources\n");
        return false;
    }
    // The error list may be longer than the reference lists but not shorter, since every star
    // needs its two errors.
    if (!isPositionList(errors) || errors->axisLength(2) < r1->axisLength(2)) {
        tx_output("The error list does not contain 2 errors per star\n");
        return false;
    }
    TransPairs pairs;
    collectTransPairs(*r1, *r2, errors, pairs);
    // Counted again because the collected pairs can be fewer than the rows tested above.
    if (pairs.count() < 6) {
        tx_output("Must have at least 6 reference sources\n");
        return false;
    }
    Fits *result = newTempFits();
    TransCoefficients c{};
    // The solver fills the result array directly; the coefficients in c are not used after the
    // call.
    if (!transpolySolution(*result, pairs, c)) return false;
    setArrayResult(call, result);
    return true;
}
