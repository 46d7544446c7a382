// Entry points that draw model images.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include "Fits.h"
#include "temporaries.h"

// Draws a sersic2d model into a new temporary array and returns it. The arguments are checked
// first, and the two sizes must pass requireModelImageSize before the array is created.
davaveType davaveFunction_sersic2d(davaveType naxis1, davaveType naxis2, davaveType Re,
                                   davaveType x0, davaveType y0, davaveType angle, davaveType q,
                                   davaveType n) {
    checkFunctionArguments(txString("sersic2d"), naxis1, naxis2, Re, x0, y0, angle, q, n);
    const int nx = naxis1.toInt(), ny = naxis2.toInt();
    requireModelImageSize("sersic2d", nx, ny);
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    // The profile is drawn in double precision and handed out as R4.
    if (!result.fvalue->sersic2d(nx, ny, Re.toDouble(), x0.toDouble(), y0.toDouble(),
                                 angle.toDouble(), q.toDouble(), n.toDouble()) ||
        !result.fvalue->setType(Fits::R4, 1.0, 0.0)) {
        // Reached when either the drawing or the conversion fails; the conversion is tried only
        // after a successful drawing. The array is given back before the throw, since no result
        // will carry it out.
        freeTempFits(result.fvalue);
        throw davaveTypeException("sersic2d: Failed allocating memory\n");
    }
    return result;
}
