// Bodies of the built-in functions that transform one array into another
// (normalising, clipping, flipping, resizing, box filters, dead-pixel
// detection and repair, Bezier estimates) and of where.
// Each works on the first argument when it is an unshared temporary and on
// a new copy of it otherwise, so a variable's array never changes here; a
// false result of the array operation fails the call.
#include "Fits.h"
#include "evaluator.h"
#include "functionDispatcher.h"
#include "integerArguments.h"
#include "raw3d.h"
#include "temporaries.h"
#include "txOutput.h"

namespace {

// Options of norm, by their bit in the option list.
constexpr int32_t normTotal = 1 << 1;
constexpr int32_t normAverage = 1 << 2;
// Options of boxcar: average, minimum, maximum, median, xy, z, x, y.
constexpr int32_t boxcarMinimum = 1 << 1;
constexpr int32_t boxcarMaximum = 1 << 2;
constexpr int32_t boxcarMedian = 1 << 3;
constexpr int32_t boxcarZ = 1 << 5;
constexpr int32_t boxcarX = 1 << 6;
constexpr int32_t boxcarY = 1 << 7;

double realArgument(const builtinFunctionCall &call, int position) {
    const conValue &v = call.value(position);
    return v.type == typeCon ? v.lvalue : v.dvalue;
}

int32_t integerArgument(const builtinFunctionCall &call, int position) {
    return call.value(position).lvalue;
}

// Runs op(array) on the working copy of the first argument, which becomes
// the result when op succeeds.
template <typename Op> bool transformed(builtinFunctionCall &call, Op &&op) {
    Fits *array = workingArray(call, 0);
    if (!array || !op(*array)) return false;
    setArrayResult(call, array);
    return true;
}

} // namespace

bool resizedSizeAllowed(const char *name, const Fits &array, int n1, int n2, int n3) {
    // The resized array keeps the element type; -1 keeps the planes.
    const int width =
        array.bitpix == Fits::C16 ? 16 : (array.bitpix < 0 ? -array.bitpix : array.bitpix) / 8;
    return resultSizeAllowed(name, n1, n2, n3 == -1 ? array.axisLength(3) : n3, width);
}

bool functionWhere(builtinFunctionCall &call) {
    const Fits *mask = call.value(0).fvalue;
    if (!mask) return invalidFunctionArgument(call);
    Fits *list = newTempFits();
    const int count = Fits::where(*list, *mask);
    if (call.argumentCount > 1) storeOutputArgument(call, 1, makeIntegerValue(count));
    setArrayResult(call, list);
    return true;
}

bool functionNorm(builtinFunctionCall &call) {
    return transformed(call, [&](Fits &a) {
        if (call.optionMask & normTotal) return a.normalizeBySum(0);
        if (call.optionMask & normAverage) return a.normalizeBySum(1);
        return a.norm();
    });
}

bool functionClip(builtinFunctionCall &call) {
    const double low = realArgument(call, 1), high = realArgument(call, 2);
    if (call.argumentCount > 3) {
        const double value = realArgument(call, 3);
        return transformed(call, [&](Fits &a) { return a.clip(low, high, value); });
    }
    return transformed(call, [&](Fits &a) { return a.clip(low, high); });
}

bool functionFlip(builtinFunctionCall &call) {
    const int32_t axis = integerArgument(call, 1);
    return transformed(call, [&](Fits &a) { return a.flip(axis); });
}

bool functionResize(builtinFunctionCall &call) {
    const int32_t n1 = integerArgument(call, 1), n2 = integerArgument(call, 2);
    const int32_t n3 = call.argumentCount > 3 ? integerArgument(call, 3) : -1;
    const Fits *source = call.value(0).fvalue;
    if (source && !resizedSizeAllowed(call.name, *source, n1, n2, n3)) return false;
    return transformed(call, [&](Fits &a) { return a.resize(n1, n2, n3); });
}

bool functionBoxcar(builtinFunctionCall &call) {
    const int32_t options = call.optionMask;
    const int method = options & boxcarMinimum   ? 1
                       : options & boxcarMaximum ? 2
                       : options & boxcarMedian  ? 3
                                                 : 0;
    // Each axis option filters along the axis it names.
    const int axes = options & boxcarZ ? 3 : options & boxcarX ? 1 : options & boxcarY ? 2 : 0;
    const int32_t radius = integerArgument(call, 1);
    return transformed(call, [&](Fits &a) { return a.boxcar(radius, method, axes); });
}

// ---- Dead pixels and Bezier estimates -------------------------------------------

namespace {

constexpr int32_t dpixapplyVantrik = 1 << 0;
constexpr int32_t dpixapplyBezier = 1 << 1;

// Sets method back to its value from before the arguments.
class methodRestore {
public:
    explicit methodRestore(const builtinFunctionCall &call) : saved_(call.savedMethod) {}
    ~methodRestore() { restorePredefinedInteger(methodVariableRow, saved_); }
    methodRestore(const methodRestore &) = delete;
    methodRestore &operator=(const methodRestore &) = delete;

private:
    int32_t saved_;
};

} // namespace

bool functionDpixcreate(builtinFunctionCall &call) {
    const float threshold = static_cast<float>(realArgument(call, 1));
    const int32_t box = call.argumentCount > 2 ? integerArgument(call, 2) : 3;
    const int32_t passes = call.argumentCount > 3 ? integerArgument(call, 3) : 3;
    return transformed(call, [&](Fits &a) { return a.dpixcreate(threshold, box, passes); });
}

bool functionDpixapply(builtinFunctionCall &call) {
    const methodRestore restore(call);
    const int32_t method = predefinedInteger(methodVariableRow);
    const int32_t box = call.argumentCount > 2 ? integerArgument(call, 2) : 1;
    const Fits *list = call.value(1).fvalue;
    if (!list) return invalidFunctionArgument(call);
    if (call.optionMask & dpixapplyVantrik) {
        // A raw frame of the 32-slitlet spectrometer is repaired in cube
        // space, where the neighbours of a pixel lie on the sky, and turned
        // back; the K layout serves both settings here. A fourth argument
        // leaves the repair out.
        const int32_t cubeMethod = call.optionMask & dpixapplyBezier ? 3 : method;
        const bool repair = call.argumentCount < 4;
        return transformed(call, [&](Fits &a) {
            return vantri_dpixapply(a, *list, cubeMethod, box, repair) == VantriRepaired;
        });
    }
    return transformed(call, [&](Fits &a) { return a.dpixapply(*list, method, box); });
}

bool functionBezier(builtinFunctionCall &call) {
    const Fits *source = call.value(0).fvalue;
    if (!source) return invalidFunctionArgument(call);
    const int32_t n = call.argumentCount > 1 ? integerArgument(call, 1) : 1;
    Fits *result = newTempFits();
    if (!source->bezier(*result, n)) return false;
    setArrayResult(call, result);
    return true;
}

bool functionBezier1d(builtinFunctionCall &call) {
    const Fits *data = call.value(0).fvalue;
    const Fits *mask = call.value(1).fvalue;
    if (!data || !mask) return invalidFunctionArgument(call);
    Fits *result = newTempFits();
    if (!bezier1dMasked(*result, *data, *mask)) return false;
    setArrayResult(call, result);
    return true;
}
