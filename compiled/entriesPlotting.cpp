// Entry points of the ready-made plots: argument checks, then the plot
// routines that the language's own plotting procedures call.
#include "entriesPlotting.h"

#include <initializer_list>

#include "Fits.h"
#include "argumentCheckers.h"
#include "pgplotRouter.h"
#include "plotRoutines.h"

namespace {

// Packs the option words into bits 1, 2 and 4, testing each word against its own slot only. ("",
// "ylog", "noclose") gives 0 | 2 | 4 = 6, while "ylog" in the first slot matches nothing and gives
// 0.
int optionMask(const txString &o1, const txString &o2, const txString &o3) {
    return (o1 == "xlog" ? 1 : 0) | (o2 == "ylog" ? 2 : 0) | (o3 == "noclose" ? 4 : 0);
}

// Shared tail of the plot overloads. The array holds four values, so `given` may have at most four
// entries; the pointers are only read during the call, which lets callers pass the addresses of
// their own by-value parameters.
void plotValues(std::initializer_list<const davaveType *> given, int options) {
    conValue values[4] = {};
    int count = 0;
    for (const davaveType *v : given) values[count++] = v->toConValue();
    // Two or four arguments whose second is not an array give plot no
    // vector to draw, which it reports.
    if ((count == 2 || count == 4) && values[1].type != typeFits) {
        // Null vectors of length 0 stand for "nothing to draw"; the return keeps these values from
        // reaching plotArguments. One or three arguments skip this test whatever their types.
        plotVectors(nullptr, nullptr, 0, 0, 0, options);
        return;
    }
    plotArguments(values, count, options);
}

} // namespace

void davaveProcedure_plot(davaveType a, txString option1, txString option2, txString option3) {
    // The check comes before any conversion, here and in the longer overloads.
    checkProcedureArguments("plot", a);
    plotValues({&a}, optionMask(option1, option2, option3));
}

void davaveProcedure_plot(davaveType a, davaveType b, txString option1, txString option2, txString option3) {
    checkProcedureArguments("plot", a, b);
    plotValues({&a, &b}, optionMask(option1, option2, option3));
}

void davaveProcedure_plot(davaveType a, davaveType b, davaveType c, txString option1, txString option2,
                          txString option3) {
    checkProcedureArguments("plot", a, b, c);
    plotValues({&a, &b, &c}, optionMask(option1, option2, option3));
}

void davaveProcedure_plot(davaveType a, davaveType b, davaveType c, davaveType d, txString option1,
                          txString option2, txString option3) {
    checkProcedureArguments("plot", a, b, c, d);
    plotValues({&a, &b, &c, &d}, optionMask(option1, option2, option3));
}

void davaveProcedure_contour(davaveType image, davaveType levels) {
    checkProcedureArguments("contour", image, levels);
    // Both pointers are dereferenced unconditionally, so the argument check has to run first.
    contourPlot(*image.fvalue, *levels.fvalue);
}

void davaveProcedure_display(davaveType image) {
    checkProcedureArguments("display", image);
    // The pair 0, 0 asks for the image's own range, just as an explicit min and max of 0 do.
    displayImage(*image.fvalue, 0, 0, plotMethod());
}

void davaveProcedure_display(davaveType image, davaveType min, davaveType max) {
    checkProcedureArguments("display", image, min, max);
    displayImage(*image.fvalue, min.toFloat(), max.toFloat(), plotMethod());
}

void davaveProcedure_radialplot(davaveType image, davaveType x, davaveType y, davaveType radius) {
    checkProcedureArguments("radialplot", image, x, y, radius);
    radialPlot(*image.fvalue, x.toInt(), y.toInt(), radius.toInt(), 0);
}

void davaveProcedure_shade(davaveType image) {
    checkProcedureArguments("shade", image);
    shadePlot(*image.fvalue);
}

void davaveProcedure_ssaplot(davaveType table) {
    checkProcedureArguments("ssaplot", table);
    shiftAndAddPlot(*table.fvalue, nullptr);
    pgRouterAfterCall();
}

void davaveProcedure_ssaplot(davaveType table, davaveType title) {
    checkProcedureArguments("ssaplot", table, title);
    // A null string falls back to nullptr, the same call as the overload without a title; an empty
    // string still passes a non-null pointer.
    shiftAndAddPlot(*table.fvalue, title.svalue ? title.svalue->c_str() : nullptr);
    // Runs only once the panels are drawn, as in the overload above.
    pgRouterAfterCall();
}

void davaveProcedure_spec3d(davaveType cube, davaveType mask) {
    checkProcedureArguments("spec3d", cube, mask);
    spectrumPlot(*cube.fvalue, *mask.fvalue);
}
