// The ready-made plotting procedures: plot, contour, display, radialplot,
// spec3d and ssaplot, on the plot routines.
#include "procPlot.h"

#include "Fits.h"
#include "pgplotRouter.h"
#include "plotRoutines.h"
#include "txString.h"
#include "variables.h"

bool procedurePlot(procedureArguments &args) {
    return plotArguments(args.values, args.count, args.optionMask);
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
    return displayImage(*image, low, high, plotMethod());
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
