// Bodies of the reducing built-in functions: extreme values, sums, means,
// medians, spreads and quantiles of arrays (optionally leaving one value
// out), the positions of extremes and centroids, the sizes of arrays and of
// FITS files on disk, element counts and histograms.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "Fits.h"
#include "cubeBuiltins.h"
#include "entriesStats.h"
#include "evaluator.h"
#include "functionDispatcher.h"
#include "temporaries.h"
#include "txOutput.h"
#include "txString.h"
#include "txStringList.h"

namespace {

bool isNumber(const conValue &v) { return v.type == typeCon || v.type == typeDbl; }

// The value of an integer or real argument (the dispatcher has filled
// dvalue for integers, but a real mask may have kept the integer).
double numberOf(const conValue &v) { return v.type == typeCon ? v.lvalue : v.dvalue; }

// The array of argument p, or null when it is no array.
const Fits *arrayArgument(const builtinFunctionCall &call, int position) {
    const conValue &v = call.value(position);
    return v.type == typeFits ? v.fvalue : nullptr;
}

// The collapse of an array along the axis code that the options give
// (funcCube.cpp).
bool collapseArray(builtinFunctionCall &call, int32_t axisCode) {
    return collapseByName(call, axisCode);
}

// What a reducing function does with a number: the smaller or larger of
// two, the number itself, or nothing (the registry admits only arrays).
enum class numberRule { none, smaller, larger, itself };

// The common frame of the reducing functions: an array with axis options
// is collapsed; an array without options gives plain(array), or
// ignoring(array, value) with a second argument; a number follows rule.
template <typename Plain, typename Ignoring>
bool reduce(builtinFunctionCall &call, numberRule rule, Plain plain, Ignoring ignoring) {
    const conValue &x = call.value(0);
    if (x.type == typeFits) {
        if (!x.fvalue) return invalidFunctionArgument(call);
        if (call.optionMask != 0)
            return collapseArray(call, collapseAxisOfOptions(call.optionMask));
        const double v = call.argumentCount > 1 ? ignoring(*x.fvalue, numberOf(call.value(1)))
                                                : plain(*x.fvalue);
        setRealResult(call, v);
        return true;
    }
    if (!isNumber(x) || rule == numberRule::none) return invalidFunctionArgument(call);
    const double a = numberOf(x);
    double v = a;
    if (call.argumentCount > 1 && rule != numberRule::itself) {
        const double b = numberOf(call.value(1));
        v = rule == numberRule::smaller ? (b < a ? b : a) : (b > a ? b : a);
    }
    setRealResult(call, v);
    return true;
}

// For functions without an ignore form (the registry allows one argument).
double noIgnoring(const Fits &, double) { return 0.0; }

// ---- Sizes -----------------------------------------------------------------------


// The NAXIS key (axis 0) or NAXISn key of the primary header (extension
// <= 0) or of an extension's header of a file; false when the file cannot
// be opened or the header cannot be read. The file is closed on every path.
bool fileAxis(const char *name, int extension, int axis, int32_t &value) {
    Fits probe;
    if (!probe.openFile(name)) return false;
    const txint64 read = extension <= 0 ? probe.readHeader() : probe.readExtensionHeader(extension);
    if (read < 0) {
        probe.closeFile();
        return false;
    }
    static const char *const keys[] = {"NAXIS", "NAXIS1", "NAXIS2", "NAXIS3"};
    int key = 0;
    if (!probe.getIntKey(keys[axis], key)) key = 0;
    probe.closeFile();
    value = key;
    return true;
}

bool axisQuery(builtinFunctionCall &call, int axis) {
    const conValue &x = call.value(0);
    int32_t value = 1;
    if (x.type == typeFits) {
        value = arrayAxis(x.fvalue, axis);
    } else if (x.type == typeFitsFile) {
        if (!x.ffvalue) return invalidFunctionArgument(call);
        const int extension = call.argumentCount > 1 ? call.value(1).lvalue : 0;
        if (!fileAxis(x.ffvalue->c_str(), extension, axis, value)) return false;
    }
    setIntegerResult(call, value);
    return true;
}

// ---- Positions -------------------------------------------------------------------

enum class coordinate { x, y };

// One coordinate of the position that locate(array, x, y) finds: an
// integer pixel or a real position.
template <typename T, typename Locate>
bool positionCoordinate(builtinFunctionCall &call, coordinate which, Locate locate) {
    const Fits *f = arrayArgument(call, 0);
    if (!f) return invalidFunctionArgument(call);
    T x{}, y{};
    locate(*f, x, y);
    const T v = which == coordinate::x ? x : y;
    if constexpr (std::is_integral<T>::value)
        setIntegerResult(call, v);
    else
        setRealResult(call, v);
    return true;
}

// The maximum and minimum of the first plane (no z output).
bool positionOfMax(builtinFunctionCall &call, coordinate which) {
    return positionCoordinate<int>(call, which,
                                   [](const Fits &f, int &x, int &y) { f.getMaxPos(&x, &y); });
}

bool positionOfMin(builtinFunctionCall &call, coordinate which) {
    return positionCoordinate<int>(call, which,
                                   [](const Fits &f, int &x, int &y) { f.getMinPos(&x, &y); });
}

bool centroidCoordinate(builtinFunctionCall &call, coordinate which) {
    return positionCoordinate<double>(
        call, which, [](const Fits &f, double &x, double &y) { f.centroid(&x, &y); });
}

} // namespace

// ---- Axis options ------------------------------------------------------------------

int32_t collapseAxisOfOptions(int32_t optionMask) {
    // Indexed by optionMask - 1. /xz collapses the second and third axes
    // and /yz the first and third; any combination of options collapses
    // the third axis.
    static const int32_t codes[32] = {1, 2, 3, 3, 3, 3, 3, 12, 3, 3, 3, 3, 3, 3, 3, 23,
                                      3, 3, 3, 3, 3, 3, 3, 3,  3, 3, 3, 3, 3, 3, 3, 13};
    if (optionMask < 1) return 0;
    if (optionMask > 32) return 3;
    return codes[optionMask - 1];
}

// ---- Reductions ----------------------------------------------------------------------

bool functionMin(builtinFunctionCall &call) {
    return reduce(
        call, numberRule::smaller, [](const Fits &f) { return f.getMin(); },
        [](const Fits &f, double x) { return f.getMinIgnoring(x); });
}

bool functionMax(builtinFunctionCall &call) {
    return reduce(
        call, numberRule::larger, [](const Fits &f) { return f.getMax(); },
        [](const Fits &f, double x) { return f.getMaxIgnoring(x); });
}

bool functionAvg(builtinFunctionCall &call) {
    return reduce(
        call, numberRule::none, [](const Fits &f) { return f.getAvg(); },
        [](const Fits &f, double x) { return f.getAvgIgnoring(x); });
}

bool functionTotal(builtinFunctionCall &call) {
    return reduce(
        call, numberRule::itself, [](const Fits &f) { return f.getTotal(); },
        [](const Fits &f, double x) { return f.getTotalIgnoring(x); });
}

bool functionMedian(builtinFunctionCall &call) {
    return reduce(
        call, numberRule::none, [](const Fits &f) { return f.getMedian(); },
        [](const Fits &f, double x) { return f.getMedianIgnoring(static_cast<float>(x)); });
}

bool functionStddev(builtinFunctionCall &call) {
    return reduce(
        call, numberRule::none, [](const Fits &f) { return f.getStdDev(); },
        [](const Fits &f, double x) { return f.getStdDevIgnoring(x); });
}

bool functionVariance(builtinFunctionCall &call) {
    return reduce(
        call, numberRule::none, [](const Fits &f) { return f.getVariance(); },
        [](const Fits &f, double x) { return f.getVarianceIgnoring(x); });
}

bool functionMeddev(builtinFunctionCall &call) {
    return reduce(
        call, numberRule::none, [](const Fits &f) { return f.getMedDev(); }, noIgnoring);
}

bool functionMeandev(builtinFunctionCall &call) {
    // meandev has no axis options: the mask is always 0 here.
    return reduce(
        call, numberRule::none, [](const Fits &f) { return f.getMeanDev(); },
        [](const Fits &f, double x) { return f.getMeanDevIgnoring(x); });
}

bool functionQuantile(builtinFunctionCall &call) {
    const Fits *f = arrayArgument(call, 0);
    if (!f) return invalidFunctionArgument(call);
    const double q = numberOf(call.value(1));
    // A NaN survives the clamp to [0, 1] and gives no position.
    if (std::isnan(q)) {
        tx_output("%s", "quantile: fraction is not a number.\n");
        return false;
    }
    setRealResult(call, f->getQuantile(q));
    return true;
}

// ---- Positions and sizes ---------------------------------------------------------------

bool functionXmax(builtinFunctionCall &call) { return positionOfMax(call, coordinate::x); }
bool functionYmax(builtinFunctionCall &call) { return positionOfMax(call, coordinate::y); }
bool functionXmin(builtinFunctionCall &call) { return positionOfMin(call, coordinate::x); }
bool functionYmin(builtinFunctionCall &call) { return positionOfMin(call, coordinate::y); }
bool functionXcen(builtinFunctionCall &call) { return centroidCoordinate(call, coordinate::x); }
bool functionYcen(builtinFunctionCall &call) { return centroidCoordinate(call, coordinate::y); }

bool functionFwhm(builtinFunctionCall &call) {
    const Fits *f = arrayArgument(call, 0);
    if (!f) return invalidFunctionArgument(call);
    const int r = call.argumentCount > 3 ? call.value(3).lvalue : 5;
    setRealResult(call, f->fwhm(call.value(1).lvalue, call.value(2).lvalue, r));
    return true;
}

bool functionNaxis(builtinFunctionCall &call) { return axisQuery(call, 0); }
bool functionNaxis1(builtinFunctionCall &call) { return axisQuery(call, 1); }
bool functionNaxis2(builtinFunctionCall &call) { return axisQuery(call, 2); }
bool functionNaxis3(builtinFunctionCall &call) { return axisQuery(call, 3); }

bool functionNelements(builtinFunctionCall &call) {
    const conValue &x = call.value(0);
    txint64 n = 1;
    if (x.type == typeFits)
        n = x.fvalue ? x.fvalue->elementCount : 0;
    else if (x.type == typeStrarr)
        n = x.arrvalue ? static_cast<txint64>(x.arrvalue->size()) : 0;
    else if (x.type == typeStr)
        n = x.svalue ? static_cast<txint64>(x.svalue->size()) : 0;
    // A count beyond the integers of the language is given as a real.
    if (n > std::numeric_limits<int32_t>::max())
        setRealResult(call, static_cast<double>(n));
    else
        setIntegerResult(call, static_cast<int32_t>(n));
    return true;
}

// ---- Histograms ---------------------------------------------------------------------------

bool histogramLimitsUsable(double low, double high, double binSize) {
    const char *reason = nullptr;
    if (!std::isfinite(low) || !std::isfinite(high))
        reason = "histogram: the limits are not finite numbers.\n";
    else if (high < low)
        reason = "histogram: the maximum is below the minimum.\n";
    else if (!std::isfinite(binSize) || binSize < 0.0)
        reason = "histogram: the bin size is negative or not a finite number.\n";
    if (!reason) return true;
    tx_output("%s", reason);
    return false;
}

bool functionHistogram(builtinFunctionCall &call) {
    const Fits *f = arrayArgument(call, 0);
    if (!f) return invalidFunctionArgument(call);
    double low, high;
    if (call.argumentCount == 1) {
        f->getMinMax(&low, &high);
    } else {
        low = numberOf(call.value(1));
        high = call.argumentCount > 2 ? numberOf(call.value(2)) : f->getFiniteMax();
    }
    const double binSize = call.argumentCount > 3 ? numberOf(call.value(3)) : 1.0;
    if (!histogramLimitsUsable(low, high, binSize)) return false;
    Fits *result = newTempFits();
    bool ok = true;
    if (call.optionMask == 0)
        ok = histogram(*result, *f, low, high, binSize);
    else if (call.optionMask == 1)
        ok = histogramReverseIndices(*result, *f, low, high, binSize);
    if (!ok) return false;
    setArrayResult(call, result);
    return true;
}
