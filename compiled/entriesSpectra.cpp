// Entry points that correlate spectra and cut slits through cubes and
// images. The operations print their own reasons; a failed one leaves the
// result as it stands and the entry returns it.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include "Fits.h"
#include "crossCorrelation.h"
#include "longslit.h"
#include "temporaries.h"

namespace {

// Every entry here checks its arguments first, then makes a new temporary array for the result and
// hands it by reference to the operation, which fills it. The operation runs only if the array
// operands it dereferences have a pointer. Its outcome is not examined, so a skipped or failed
// operation still yields a typeFits value holding whatever is in the new array.
davaveType newArrayResult() {
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    return result;
}

} // namespace

davaveType davaveFunction_fxcor(davaveType templ, davaveType spectrum) {
    checkFunctionArguments(txString("fxcor"), templ, spectrum);
    davaveType result = newArrayResult();
    // Both operands are dereferenced in the call, so one null pointer is enough to skip it.
    if (templ.fvalue && spectrum.fvalue) fxcor(*result.fvalue, *templ.fvalue, *spectrum.fvalue, 3);
    return result;
}

davaveType davaveFunction_correlmap(davaveType cube, davaveType templ) {
    checkFunctionArguments(txString("correlmap"), cube, templ);
    davaveType result = newArrayResult();
    if (cube.fvalue && templ.fvalue) correlmap(*result.fvalue, *cube.fvalue, *templ.fvalue);
    return result;
}

davaveType davaveFunction_longslit(davaveType cube, davaveType x, davaveType y, davaveType theta,
                                   davaveType width) {
    checkFunctionArguments(txString("longslit"), cube, x, y, theta, width);
    davaveType result = newArrayResult();
    // Of the five arguments only the cube has to be an array. Theta alone reaches longslit with
    // its fraction, the other numbers going through toInt.
    if (cube.fvalue)
        longslit(*result.fvalue, *cube.fvalue, x.toInt(), y.toInt(), theta.toDouble(), width.toInt());
    return result;
}

davaveType davaveFunction_twodcut(davaveType X, davaveType nr1, davaveType nr2, davaveType nr3,
                                  davaveType nr4) {
    checkFunctionArguments(txString("twodcut"), X, nr1, nr2, nr3, nr4);
    davaveType result = newArrayResult();
    // Only nr3 is handed on as a double; the other three are integers to twodcut.
    if (X.fvalue)
        twodcut(*result.fvalue, *X.fvalue, nr1.toInt(), nr2.toInt(), nr3.toDouble(), nr4.toInt());
    return result;
}
