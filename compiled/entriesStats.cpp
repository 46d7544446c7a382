// Entry points of the statistics and array queries.
#include "entriesStats.h"

#include <cstring>

#include "Fits.h"
#include "argumentCheckers.h"
#include "entryResults.h"
#include "txStringList.h"

using namespace entry;

namespace {

// min and max: a number stays itself (or meets the second operand), an
// array gives its extreme as a real.
template <bool Larger>
davaveType extreme(const char *name, const davaveType &arg, const davaveType *arg1) {
    // Two reals, or an integer with a real: the real extreme (an integer
    // with a real second operand is not cut to an integer: min(3, 2.5) is
    // 2.5, and a NaN is no integer to compare).
    const auto realExtreme = [arg1](double a) {
        // arg1 is dereferenced without a test, so this lambda may be called only once a missing
        // second operand has been dealt with. A NaN makes both comparisons false and b is taken:
        // max(NaN, 2.0) is 2.0, but max(2.0, NaN) is NaN.
        const double b = arg1->toDouble();
        // On equality the second operand's value is taken.
        return davaveType(Larger ? (a > b ? a : b) : (a < b ? a : b));
    };
    // A case that returns nothing breaks out to the refusal at the end. An array value with a null
    // pointer goes there too, like an unsupported type.
    switch (arg.type) {
    case typeDbl:
        if (!arg1) return davaveType(arg.dvalue);
        return realExtreme(arg.dvalue);
    case typeCon: {
        // A lone integer stays an integer: max(3) is 3, not 3.0.
        if (!arg1) return davaveType(static_cast<int>(arg.lvalue));
        // The result is an integer only if both operands are. max(3, 2.5) goes through the real
        // path and gives 3.0, although the integer won.
        if (arg1->type != typeCon) return realExtreme(static_cast<double>(arg.lvalue));
        const int32_t b = arg1->toInt();
        // The larger or smaller value is chosen first and cast to int afterwards.
        return davaveType(static_cast<int>(Larger ? (arg.lvalue > b ? arg.lvalue : b)
                                                  : (arg.lvalue < b ? arg.lvalue : b)));
    }
    case typeFits:
        if (arg.fvalue) {
            const Fits &f = *arg.fvalue;
            if (!arg1) return davaveType(Larger ? f.getMax(false) : f.getMin(false));
            // For an array the second operand is not a competitor but the value to skip: with
            // elements -2, 0 and -5, max(array, 0) is -2, not 0.
            const double v = arg1->toDouble();
            return davaveType(Larger ? f.getMaxIgnoring(v, false) : f.getMinIgnoring(v, false));
        }
        break;
    default:
        break;
    }
    // The refusal is given the operands the caller passed, one or two, so arg1 is dereferenced
    // only when it exists.
    if (arg1) return notTaken(name, {arg, *arg1});
    return notTaken(name, {arg});
}

// What a statistic gives for a value that is no array, which the registry
// lets through: total of a number is the number as a real, as in the
// interpreter; anything else is refused.
davaveType ofNoArray(const char *name, const davaveType &X) {
    // The name is a C string, so its text is compared, not its address. total(5.5) gives 5.5,
    // whereas avg(5.5) is refused. No value is returned after wrongType, so this function relies
    // on that call not returning.
    if (std::strcmp(name, "total") == 0 && X.isReal()) return davaveType(X.toDouble());
    wrongType(name);
}

// The checked statistics: one argument, or the array and the value to leave out.
davaveType statistic(const char *name, davaveType &X, double (*all)(const Fits &)) {
    checkFunctionArguments(txString(name), X);
    // The type and the pointer are both tested, because the reduction below dereferences fvalue.
    if (X.type != typeFits || !X.fvalue) return ofNoArray(name, X);
    return davaveType(all(*X.fvalue));
}
davaveType statistic(const char *name, davaveType &X, davaveType &ignore,
                     double (*some)(const Fits &, double)) {
    checkFunctionArguments(txString(name), X, ignore);
    // Without an array the value to leave out plays no part: total(5.5, 5.5) is still 5.5.
    if (X.type != typeFits || !X.fvalue) return ofNoArray(name, X);
    return davaveType(some(*X.fvalue, ignore.toDouble()));
}

// The axis queries: 0 without an array.
davaveType axisField(const char *name, davaveType &arg, int axis) {
    checkFunctionArguments(txString(name), arg);
    // fvalue is read only for an array type; any other value is passed on as null, which arrayAxis
    // answers with 0.
    return davaveType(static_cast<int>(arrayAxis(arg.type == typeFits ? arg.fvalue : nullptr, axis)));
}

// Fits reports x and y together, so position and centre use this to pick the one that the entry
// returns.
enum class Coordinate { x, y };

// Shared by the four extreme-position entries. Each call asks for the full pair and drops one
// half, so a script that wants both coordinates calls getMaxPos or getMinPos twice.
davaveType position(const char *name, davaveType &arg, bool largest, Coordinate c) {
    checkFunctionArguments(txString(name), arg);
    // As in ofNoArray, wrongType must not return, since arg.fvalue is dereferenced next.
    if (arg.type != typeFits || !arg.fvalue) wrongType(name);
    // Both start at pixel 1, so the result is defined even if the search sets nothing.
    int x = 1, y = 1;
    if (largest)
        arg.fvalue->getMaxPos(&x, &y);
    else
        arg.fvalue->getMinPos(&x, &y);
    return davaveType(c == Coordinate::x ? x : y);
}

// Works like position, but the coordinates are doubles, so a centre between two pixels keeps its
// fraction.
davaveType centre(const char *name, davaveType &arg, Coordinate c) {
    checkFunctionArguments(txString(name), arg);
    if (arg.type != typeFits || !arg.fvalue) wrongType(name);
    double x = 0.0, y = 0.0;
    arg.fvalue->centroid(&x, &y);
    return davaveType(c == Coordinate::x ? x : y);
}

} // namespace

// The template flag fixes the direction at compile time, and a null pointer marks the form with
// one operand.
davaveType davaveFunction_min(davaveType arg) { return extreme<false>("min", arg, nullptr); }
davaveType davaveFunction_min(davaveType arg, davaveType arg1) {
    // arg1 is this function's own parameter, so its address stays valid for the whole call.
    return extreme<false>("min", arg, &arg1);
}
davaveType davaveFunction_max(davaveType arg) { return extreme<true>("max", arg, nullptr); }
davaveType davaveFunction_max(davaveType arg, davaveType arg1) {
    return extreme<true>("max", arg, &arg1);
}

davaveType davaveFunction_avg(davaveType arg) {
    // The lambda captures nothing, which lets it convert to the plain function pointer that
    // statistic takes. A value to leave out must therefore travel as an argument, as in the next
    // form.
    return statistic("avg", arg, [](const Fits &f) { return f.getAvg(false); });
}
davaveType davaveFunction_avg(davaveType arg, davaveType arg1) {
    return statistic("avg", arg, arg1,
                     [](const Fits &f, double v) { return f.getAvgIgnoring(v, false); });
}
davaveType davaveFunction_total(davaveType arg) {
    return statistic("total", arg, [](const Fits &f) { return f.getTotal(false); });
}
davaveType davaveFunction_total(davaveType arg, davaveType arg1) {
    return statistic("total", arg, arg1,
                     [](const Fits &f, double v) { return f.getTotalIgnoring(v, false); });
}
davaveType davaveFunction_median(davaveType arg) {
    return statistic("median", arg, [](const Fits &f) { return f.getMedian(); });
}
davaveType davaveFunction_median(davaveType arg, davaveType arg1) {
    return statistic("median", arg, arg1, [](const Fits &f, double v) {
        // The value to leave out is narrowed because the median works in single precision: 0.1 as
        // a double does not equal an element that holds 0.1f.
        return f.getMedianIgnoring(static_cast<float>(v));
    });
}
davaveType davaveFunction_stddev(davaveType X) {
    return statistic("stddev", X, [](const Fits &f) { return f.getStdDev(); });
}
davaveType davaveFunction_stddev(davaveType X, davaveType ignore) {
    return statistic("stddev", X, ignore,
                     [](const Fits &f, double v) { return f.getStdDevIgnoring(v); });
}
davaveType davaveFunction_variance(davaveType X) {
    return statistic("variance", X, [](const Fits &f) { return f.getVariance(); });
}
davaveType davaveFunction_variance(davaveType X, davaveType ignore) {
    return statistic("variance", X, ignore,
                     [](const Fits &f, double v) { return f.getVarianceIgnoring(v); });
}
davaveType davaveFunction_meddev(davaveType X) {
    // Unlike the other statistics, this one has no form with a value to leave out, with or without
    // an axis option.
    return statistic("meddev", X, [](const Fits &f) { return f.getMedDev(); });
}

// The forms with an option skip the checks and reductions above. They pass the name, the values
// and the option to asInterpreted, so the name must be spelled as the interpreter knows it.
davaveType davaveFunction_min(davaveType arg, txString option) { return asInterpreted("min", {arg}, {option}); }
davaveType davaveFunction_min(davaveType arg, davaveType arg1, txString option) {
    // The order in the list matters: the array first, then the value to leave out.
    return asInterpreted("min", {arg, arg1}, {option});
}
davaveType davaveFunction_max(davaveType arg, txString option) { return asInterpreted("max", {arg}, {option}); }
davaveType davaveFunction_max(davaveType arg, davaveType arg1, txString option) {
    return asInterpreted("max", {arg, arg1}, {option});
}
davaveType davaveFunction_avg(davaveType arg, txString option) { return asInterpreted("avg", {arg}, {option}); }
davaveType davaveFunction_avg(davaveType arg, davaveType arg1, txString option) {
    return asInterpreted("avg", {arg, arg1}, {option});
}
davaveType davaveFunction_total(davaveType arg, txString option) {
    return asInterpreted("total", {arg}, {option});
}
davaveType davaveFunction_total(davaveType arg, davaveType arg1, txString option) {
    return asInterpreted("total", {arg, arg1}, {option});
}
davaveType davaveFunction_median(davaveType arg, txString option) {
    return asInterpreted("median", {arg}, {option});
}
davaveType davaveFunction_median(davaveType arg, davaveType arg1, txString option) {
    return asInterpreted("median", {arg, arg1}, {option});
}
davaveType davaveFunction_stddev(davaveType X, txString option) {
    return asInterpreted("stddev", {X}, {option});
}
davaveType davaveFunction_stddev(davaveType X, davaveType ignore, txString option) {
    return asInterpreted("stddev", {X, ignore}, {option});
}
davaveType davaveFunction_variance(davaveType X, txString option) {
    return asInterpreted("variance", {X}, {option});
}
davaveType davaveFunction_variance(davaveType X, davaveType ignore, txString option) {
    return asInterpreted("variance", {X, ignore}, {option});
}
davaveType davaveFunction_meddev(davaveType X, txString option) {
    return asInterpreted("meddev", {X}, {option});
}

// naxis[0] holds the axis count and the lengths follow from naxis[1], so the axis number is the
// index. For a 100 by 50 image, axes 0 to 3 give 2, 100, 50 and 0. Axis must not be negative,
// since the comparison bounds it only from above.
int32_t arrayAxis(const Fits *f, int axis) {
    if (!f) return 0;
    if (axis == 0) return static_cast<int32_t>(f->naxis[0]);
    return axis <= f->naxis[0] ? static_cast<int32_t>(f->naxis[axis]) : 0;
}

davaveType davaveFunction_naxis(davaveType arg) {
    return axisField("naxis", arg, 0);
}
davaveType davaveFunction_naxis1(davaveType arg) {
    return axisField("naxis1", arg, 1);
}
davaveType davaveFunction_naxis2(davaveType arg) {
    return axisField("naxis2", arg, 2);
}
davaveType davaveFunction_naxis3(davaveType arg) {
    return axisField("naxis3", arg, 3);
}

davaveType davaveFunction_xmax(davaveType arg) { return position("xmax", arg, true, Coordinate::x); }
davaveType davaveFunction_ymax(davaveType arg) { return position("ymax", arg, true, Coordinate::y); }
davaveType davaveFunction_xmin(davaveType arg) { return position("xmin", arg, false, Coordinate::x); }
davaveType davaveFunction_ymin(davaveType arg) { return position("ymin", arg, false, Coordinate::y); }
davaveType davaveFunction_xcen(davaveType arg) { return centre("xcen", arg, Coordinate::x); }
davaveType davaveFunction_ycen(davaveType arg) { return centre("ycen", arg, Coordinate::y); }

davaveType davaveFunction_fwhm(davaveType X, davaveType xcenter, davaveType ycenter) {
    // Only X is checked here; the four-argument form checks X again together with the centre and
    // the radius.
    checkFunctionArguments(txString("fwhm"), X);
    return davaveFunction_fwhm(X, xcenter, ycenter, davaveType(5));
}

davaveType davaveFunction_fwhm(davaveType X, davaveType xcenter, davaveType ycenter,
                               davaveType radius) {
    checkFunctionArguments(txString("fwhm"), X, xcenter, ycenter, radius);
    return davaveType(X.fvalue->fwhm(xcenter.toInt(), ycenter.toInt(), radius.toInt()));
}

davaveType davaveFunction_nelements(davaveType arg) {
    // A value never set fails the call without a line, as the interpreter's
    // call of a variable it does not have.
    davaveRefuseUnset(arg);
    // Each branch needs both the type and a pointer, so an array, string array or string without
    // data falls through to 1. A 10 by 20 array gives 200.
    if (arg.type == typeFits && arg.fvalue) return davaveType(static_cast<int>(arg.fvalue->elementCount));
    if (arg.type == typeStrarr && arg.arrvalue) return davaveType(static_cast<int>(arg.arrvalue->count()));
    if (arg.type == typeStr && arg.svalue) return davaveType(static_cast<int>(arg.svalue->size()));
    return davaveType(1);
}
