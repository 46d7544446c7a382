// The ready-made plotting procedures: plot, contour, display, radialplot,
// spec3d and ssaplot, on the plot routines.
#include "procPlot.h"

#include "Fits.h"
#include "pgplotRouter.h"
#include "plotRoutines.h"
#include "txString.h"
#include "variables.h"

namespace {

// The integer held by the interpreter's `method`.
int methodValue() {
    const int32_t row = findVariableGlobal(txString("method"));
    if (row < 0) return 0;
    const conValue &v = variableRow(row);
    if (v.type == typeCon) return v.lvalue;
    if (v.type & typeDbl) return static_cast<int>(v.dvalue);
    return 0;
}

} // namespace

bool procedurePlot(procedureArguments &args) {
    int mode = methodValue();
    if (mode == 0) mode = (args.option(0) ? 10 : 0) + (args.option(1) ? 20 : 0);
    const Fits *x = nullptr;
    const Fits *y = args.A(1);
    double ymin = 0, ymax = 0;
    if (args.count >= 2 && args.value(2).type == typeFits) {
        x = args.A(1);
        y = args.A(2);
        if (args.count == 4) {
            ymin = args.R(3);
            ymax = args.R(4);
        }
    } else if (args.count >= 3) {
        ymin = args.R(2);
        ymax = args.R(3);
    }
    const bool ok = plotVectors(x, y, ymin, ymax, mode, args.optionMask);
    // A device left open on the screen shows the new vector.
    pgRouterAfterCall();
    return ok;
}

bool procedureContour(procedureArguments &args) {
    if (!args.A(1) || !args.A(2)) return true;
    return contourPlot(*args.A(1), *args.A(2));
}

bool procedureDisplay(procedureArguments &args) {
    const Fits *image = args.A(1);
    if (!image) return true;
    double low = 0, high = 0;
    if (args.count == 3) {
        low = args.R(2);
        high = args.R(3);
    } else if (args.count == 2) {
        // Only the low limit given: the high limit is the largest finite
        // element, as histogram takes its maximum.
        low = args.R(2);
        high = image->getFiniteMax();
    }
    return displayImage(*image, low, high, methodValue());
}

bool procedureRadialplot(procedureArguments &args) {
    if (!args.A(1)) return true;
    return radialPlot(*args.A(1), args.N(2), args.N(3), args.N(4), 0);
}

bool procedureSpec3d(procedureArguments &args) {
    if (!args.A(1) || !args.A(2)) return true;
    return spectrumPlot(*args.A(1), *args.A(2));
}

bool procedureSsaplot(procedureArguments &args) {
    if (!args.A(1)) return true;
    const bool ok = shiftAndAddPlot(*args.A(1), args.count >= 2 && args.S(2) ? args.S(2)->c_str() : "");
    pgRouterAfterCall();
    return ok;
}
