// Bodies of the built-in functions that combine the planes of a cube, of a
// FITS cube file or of a list of FITS files: averages, extremes.
#include "cubeBuiltins.h"

#include "Fits.h"
#include "callArguments.h"
#include "collapse.h"
#include "cubeStats.h"
#include "davaveType.h"
#include "functionDispatcher.h"
#include "integerArguments.h"
#include "temporaries.h"
#include <cstring>

#include "txNumeric.h"
#include "txOutput.h"
#include "txString.h"
#include "txStringList.h"

// Picks the averaging routine by where the planes are held. A null payload or another type gives
// false with no message from here. The range counts for an array or a cube file; a string array is
// averaged over whole files, so first and last have no effect on it.
bool averagePlanesOf(const davaveType &x, Fits &result, int32_t first, int32_t last) {
    switch (x.type) {
    case typeFits:
        return x.fvalue && cube_avg(*x.fvalue, result, first, last);
    case typeFitsFile:
        return x.ffvalue && cube_avg_file(x.ffvalue->c_str(), result, first, last);
    case typeStrarr:
        return x.arrvalue && averageFitsFiles(result, *x.arrvalue);
    default:
        return false;
    }
}

// Makes the same choice as averagePlanesOf, with a value to leave out in place of a plane range.
bool averagePlanesIgnoring(const davaveType &x, Fits &result, double reject) {
    switch (x.type) {
    case typeFits:
        return x.fvalue && cube_avg_ignore(*x.fvalue, result, reject);
    case typeFitsFile:
        return x.ffvalue && cube_avg_file_ignore(x.ffvalue->c_str(), result, reject);
    case typeStrarr:
        return x.arrvalue && averageFitsFiles(result, *x.arrvalue);
    default:
        return false;
    }
}

// A string array, which the averages accept, falls to the default branch here and gives false.
bool medianPlanesOf(const davaveType &x, Fits &result, int32_t first, int32_t last) {
    switch (x.type) {
    case typeFits:
        return x.fvalue && CubeMedianPlanes(result, *x.fvalue, first, last);
    case typeFitsFile:
        return x.ffvalue && CubeMedianFile(result, x.ffvalue->c_str(), first, last);
    default:
        return false;
    }
}

bool medianPlanesIgnoring(const davaveType &x, Fits &result, double reject) {
    switch (x.type) {
    case typeFits:
        // The array routine takes the value as a float, so 0.1 is rounded to the nearest float on
        // the way in; the file routine is handed the double.
        return x.fvalue && CubeMedianIgnore(result, *x.fvalue, static_cast<float>(reject));
    case typeFitsFile:
        return x.ffvalue && CubeMedianFileIgnore(result, x.ffvalue->c_str(), reject);
    default:
        return false;
    }
}

// Builds one plane per star in cube, then reduces the planes into result as combine says. The
// result doubles as the work image for each star, so its former contents are lost even when a
// later step fails.
bool pointSpreadFunction(Fits &result, const Fits &image, const Fits &positions, int combine) {
    const txint64 n1 = image.naxis[1], n2 = image.axisLength(2);
    const txint64 stars = positions.elementCount > 0 ? positions.axisLength(2) : 0;
    if (stars == 0) {
        tx_output("psf: no star positions\n");
        return false;
    }
    // Each row is one star, x and y: a list of another width has no stars
    // to take.
    if (positions.axisLength(1) != 2) {
        tx_output("psf: positions must have NAXIS1 == 2\n");
        return false;
    }
    // The centre pixel counted from 1: 33 for an axis of 64 and also for one of 65. Star positions
    // count from 1 too, so a star at 40.3 is rounded to 40 and moved by -7.
    const txint64 cx = n1 / 2 + 1, cy = n2 / 2 + 1;
    Fits cube;
    if (!cube.create(n1, n2, stars, Fits::R4)) return false;
    // Each star is centred and normalised in the result, which holds the
    // last one when the planes are not combined (or cannot be).
    for (txint64 s = 0; s < stars; ++s) {
        const txint64 x = nint(positions.valueAt(positions.pixelIndex(0, s, 0)));
        // The row s is counted from 0 here, as are the columns, while pixelIndex1 below counts
        // from 1.
        const txint64 y = nint(positions.valueAt(positions.pixelIndex(1, s, 0)));
        // The image is copied afresh for each star because the shift and the division change
        // result in place.
        if (!result.copy(image) || !result.shiftPixels(cx - x, cy - y, Fits::ShiftZeroFill))
            return false;
        // The centre pixel becomes 1, so bright and faint stars count alike when combined: with
        // 500 at the centre, a neighbour of 250 becomes 0.5.
        if (!(result /= result.valueAt(result.pixelIndex1(cx, cy, 1)))) return false;
        // For a 64 by 64 image the plane of s = 2 starts at element 8192. The count given to
        // forEachValue keeps the writes inside this plane even if the image has more planes.
        float *plane = cube.r4data + s * n1 * n2;
        txint64 i = 0;
        result.forEachValue([&](double v) { plane[i++] = static_cast<float>(v); }, n1 * n2);
    }
    // The reductions read cube and overwrite result. Code 0 keeps the last star's plane, but
    // functionPsf never passes it: it turns every code except 2, 4 and 8 into 1, which gives the
    // median.
    switch (combine) {
    case 0:
        return true;
    case 4:
        return result.cubeMinimum(cube);
    case 8:
        return result.cubeMaximum(cube);
    case 2:
        return cube_avg(cube, result, 1, 0);
    default:
        return CubeMedian(result, cube);
    }
}

namespace {

// The first and last plane of arguments 2 and 3 through the checked
// conversion: a real that is not finite or beyond the int range is
// refused (it read as -2147483648).
bool planeRange(const builtinFunctionCall &call, int32_t *first, int32_t *last) {
    return wholeArgumentOf(call.name, 2, call.value(1), INT32_MIN, INT32_MAX, first) &&
           wholeArgumentOf(call.name, 3, call.value(2), INT32_MIN, INT32_MAX, last);
}

} // namespace

// The number of arguments decides their meaning: a lone 5 after the cube is the value to leave
// out, while 2 and 5 select planes 2 to 5.
bool functionCubeavg(builtinFunctionCall &call) {
    const davaveType x(call.value(0));
    if (x.type == typeFits && !x.fvalue) return invalidFunctionArgument(call);
    if (call.argumentCount == 2) {
        // A string array takes its second argument as a plane number, which
        // the file average does not use.
        const double reject = davaveType(call.value(1)).toDouble();
        return intoNewArray(call, [&](Fits &r) { return averagePlanesIgnoring(x, r, reject); });
    }
    // The pair 1, 0 stands for all planes; averageFitsFiles passes the same pair to average whole
    // files.
    int32_t first = 1, last = 0;
    if (call.argumentCount > 2 && !planeRange(call, &first, &last)) return false;
    return intoNewArray(call, [&](Fits &r) { return averagePlanesOf(x, r, first, last); });
}

bool functionCubeminimum(builtinFunctionCall &call) {
    const Fits *cube = call.value(0).fvalue;
    if (call.value(0).type != typeFits || !cube) return invalidFunctionArgument(call);
    return intoNewArray(call, [&](Fits &r) { return r.cubeMinimum(*cube); });
}

bool functionCubemaximum(builtinFunctionCall &call) {
    const Fits *cube = call.value(0).fvalue;
    if (call.value(0).type != typeFits || !cube) return invalidFunctionArgument(call);
    return intoNewArray(call, [&](Fits &r) { return r.cubeMaximum(*cube); });
}

bool functionCubemedian(builtinFunctionCall &call) {
    const davaveType x(call.value(0));
    // A null payload is caught here so that it is reported as an invalid argument, where
    // medianPlanesOf would just return false.
    if ((x.type == typeFits && !x.fvalue) || (x.type == typeFitsFile && !x.ffvalue))
        return invalidFunctionArgument(call);
    if (call.argumentCount == 2) {
        const double reject = davaveType(call.value(1)).toDouble();
        return intoNewArray(call, [&](Fits &r) { return medianPlanesIgnoring(x, r, reject); });
    }
    int32_t first = 1, last = 0;
    if (call.argumentCount > 2 && !planeRange(call, &first, &last)) return false;
    return intoNewArray(call, [&](Fits &r) { return medianPlanesOf(x, r, first, last); });
}

bool functionCubequantile(builtinFunctionCall &call) {
    const davaveType x(call.value(0));
    const double q = davaveType(call.value(1)).toDouble();
    if (x.type == typeFits && x.fvalue)
        return intoNewArray(call, [&](Fits &r) { return CubeQuantile(r, *x.fvalue, q); });
    if (x.type == typeFitsFile && x.ffvalue)
        return intoNewArray(call,
                            [&](Fits &r) { return CubeQuantileFile(r, x.ffvalue->c_str(), q); });
    return invalidFunctionArgument(call);
}

bool functionPsf(builtinFunctionCall &call) {
    const Fits *image = call.value(0).fvalue;
    const Fits *positions = call.value(1).fvalue;
    if (call.value(0).type != typeFits || call.value(1).type != typeFits || !image || !positions)
        return invalidFunctionArgument(call);
    // Options are matched as whole values, so 2 and 4 given together make 6, which falls back to 1
    // and so to the median.
    const int combine =
        call.optionMask == 4 || call.optionMask == 8 || call.optionMask == 2 ? call.optionMask : 1;
    return intoNewArray(
        call, [&](Fits &r) { return pointSpreadFunction(r, *image, *positions, combine); });
}

// One body serves several functions: call.name selects the table row by an exact match of the
// letters, and a name without a row ends as an invalid argument.
bool collapseByName(builtinFunctionCall &call, int32_t axisCode) {
    const Fits *input = call.value(0).type == typeFits ? call.value(0).fvalue : nullptr;
    if (!input) return invalidFunctionArgument(call);
    using plain = bool (*)(Fits &, const Fits &, CollapseAxis);
    using ignoring = bool (*)(Fits &, const Fits &, CollapseAxis, double);
    struct member {
        const char *name;
        plain all;
        ignoring leavingOut;
    } static const members[] = {
        {"total", collapse_total, collapse_total_ignore},
        {"avg", collapse_avg, collapse_avg_ignore},
        {"min", collapse_min, collapse_min_ignore},
        {"max", collapse_max, collapse_max_ignore},
        {"median", collapse_median, collapse_median_ignore},
        {"stddev", collapse_stddev, collapse_stddev_ignore},
        {"variance", collapse_variance, collapse_variance_ignore},
        {"meddev", collapse_meddev, nullptr},
    };
    for (const member &m : members) {
        if (std::strcmp(m.name, call.name) != 0) continue;
        // The meddev row has no routine that leaves a value out, so a second argument to it is
        // ignored and the plain routine runs.
        if (call.argumentCount > 1 && m.leavingOut) {
            const double ignore = davaveType(call.value(1)).toDouble();
            return intoNewArray(call,
                                [&](Fits &r) { return m.leavingOut(r, *input, axisCode, ignore); });
        }
        return intoNewArray(call, [&](Fits &r) { return m.all(r, *input, axisCode); });
    }
    return invalidFunctionArgument(call);
}

bool functionCollapse(builtinFunctionCall &call) {
    const Fits *input = call.value(0).type == typeFits ? call.value(0).fvalue : nullptr;
    if (!input) return invalidFunctionArgument(call);
    // The axis comes from the second argument here, not from the caller, and the sum is the one
    // collapseByName gives for total.
    const CollapseAxis code = davaveType(call.value(1)).toInt();
    return intoNewArray(call, [&](Fits &r) { return collapse_total(r, *input, code); });
}
