// Function entry points for model cubes of velocity maps, spectral
// resampling, single FITS extensions and Voronoi binning; the work is that
// of the built-ins of the same names.
#include "entriesCubeSpectra.h"

#include "Fits.h"
#include "argumentCheckers.h"
#include "entryResults.h"
#include "evalvelmap.h"
#include "imageBuiltins.h"
#include "readfitsbintable.h"
#include "voronoi.h"

using namespace entry;

namespace {

const Fits *arrayOf(const davaveType &v) { return v.type == typeFits ? v.fvalue : nullptr; }

} // namespace

davaveType davaveFunction_evalvelmap(davaveType fit, davaveType templ) {
    entry::own(templ);
    checkFunctionArguments(txString("evalvelmap"), fit, templ);
    const davaveType result = sharing(templ);
    const Fits *parameters = arrayOf(fit);
    // Parameters that do not fit the cube fail the call, as in the
    // interpreter, rather than leave the cube as if it were the model.
    if (parameters && templ.type == typeFits && templ.fvalue)
        entry::succeeded(evalvelmap(*templ.fvalue, *parameters, *templ.fvalue), "evalvelmap");
    return result;
}

davaveType davaveFunction_rebin1d(davaveType spectrum, davaveType xstart, davaveType xend,
                                  davaveType xdelta) {
    entry::own(spectrum);
    checkFunctionArguments(txString("rebin1d"), spectrum, xstart, xend, xdelta);
    entry::succeeded(
        rebin1dSizeAllowed("rebin1d", xstart.toDouble(), xend.toDouble(), xdelta.toDouble()),
        "rebin1d");
    if (spectrum.type == typeFits && spectrum.fvalue)
        entry::succeeded(spectrum.fvalue->rebin1d(xstart.toDouble(), xend.toDouble(), xdelta.toDouble()),
                         "rebin1d");
    return sharing(spectrum);
}

davaveType davaveFunction_rebin1d(davaveType spectrum, davaveType xstart, davaveType xend,
                                  davaveType xdelta, davaveType xvalues) {
    entry::own(spectrum);
    checkFunctionArguments(txString("rebin1d"), spectrum, xstart, xend, xdelta, xvalues);
    const Fits *x = arrayOf(xvalues);
    if (x)
        entry::succeeded(
            rebin1dSizeAllowed("rebin1d", xstart.toDouble(), xend.toDouble(), xdelta.toDouble()),
            "rebin1d");
    if (spectrum.type == typeFits && spectrum.fvalue && x)
        entry::succeeded(
            spectrum.fvalue->rebin1dWithXValues(*x, xstart.toDouble(), xend.toDouble(), xdelta.toDouble()),
            "rebin1d");
    return sharing(spectrum);
}

// The reader's refusals and the interpreter's lines on an extension that is
// not there or holds no data are the built-in's own; each form passes what
// it was given.
davaveType davaveFunction_readfitsextension(davaveType filename, davaveType extension) {
    return asInterpreted("readfitsextension", {filename, extension});
}

davaveType davaveFunction_readfitsextension(davaveType filename, davaveType extension,
                                            davaveType x1, davaveType x2) {
    return asInterpreted("readfitsextension", {filename, extension, x1, x2});
}

davaveType davaveFunction_readfitsextension(davaveType filename, davaveType extension,
                                            davaveType x1, davaveType x2, davaveType y1,
                                            davaveType y2) {
    return asInterpreted("readfitsextension", {filename, extension, x1, x2, y1, y2});
}

davaveType davaveFunction_readfitsextension(davaveType filename, davaveType extension,
                                            davaveType x1, davaveType x2, davaveType y1,
                                            davaveType y2, davaveType z1, davaveType z2) {
    return asInterpreted("readfitsextension", {filename, extension, x1, x2, y1, y2, z1, z2});
}

davaveType davaveFunction_voronoi(davaveType X, davaveType signal, davaveType noise,
                                  davaveType targetSN, txString option) {
    checkFunctionArguments(txString("voronoi"), X, signal, noise, targetSN);
    davaveType result = newArrayResult();
    const Fits *a = arrayOf(X), *b = arrayOf(signal), *c = arrayOf(noise);
    if (a && b && c)
        entry::succeeded(voronoi(*a, *b, *c, targetSN.toDouble(), *result.fvalue, option == "map" ? 1 : 0),
                         "voronoi");
    return result;
}
