// File, list and table entry points: each calls the routine the built-in
// of the same name runs.
#include "entriesFileLists.h"

#include "Fits.h"
#include "argumentCheckers.h"
#include "cubeSpectraBuiltins.h"
#include "directoryListing.h"
#include "entryResults.h"
#include "entryPoints.h"
#include "temporaries.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

// The list is often a temporary of the calling expression, as in the dir functions, so the value
// is given a list of its own.
davaveType stringListValue(const txStringList &list) {
    davaveType r;
    r.type = typeStrarr;
    r.arrvalue = newTempStringListCopy(list);
    return r;
}

// A null scaleFactor means that no scaling was asked for, while a non-null one must hold an array.
// For a single string the shifts and factors are not used, since the one-argument mosaic does all
// the work.
davaveType mosaicOfList(davaveType &X, davaveType &xshift, davaveType &yshift,
                        const davaveType *scaleFactor) {
    if (X.type == typeStr) return davaveFunction_mosaic(X);
    davaveType result = newArrayResult();
    if (X.type != typeStrarr || !X.arrvalue || !xshift.fvalue || !yshift.fvalue ||
        (scaleFactor && !scaleFactor->fvalue))
        return result;
    const txStringList names = *X.arrvalue;
    entry::succeeded(mosaicAtShifts(*result.fvalue, names, *xshift.fvalue, *yshift.fvalue,
                                    scaleFactor ? scaleFactor->fvalue : nullptr),
                     "mosaic");
    return result;
}

// A value that is not a string, a null string and an empty one all become "*", so the listing gets
// a pattern in every case.
txString patternOf(const davaveType &v) {
    return v.type == typeStr && v.svalue && !v.svalue->empty() ? *v.svalue : txString("*");
}

} // namespace

davaveType davaveFunction_mosaic(davaveType X, davaveType xshift, davaveType yshift) {
    checkFunctionArguments(txString("mosaic"), X, xshift, yshift);
    return mosaicOfList(X, xshift, yshift, nullptr);
}

davaveType davaveFunction_mosaic(davaveType X, davaveType xshift, davaveType yshift,
                                 davaveType scaleFactor) {
    checkFunctionArguments(txString("mosaic"), X, xshift, yshift, scaleFactor);
    return mosaicOfList(X, xshift, yshift, &scaleFactor);
}

davaveType davaveFunction_strsplit(davaveType s, davaveType delimiter) {
    checkFunctionArguments(txString("strsplit"), s, delimiter);
    // The blank stays when the delimiter has no characters. Of a longer delimiter only the first
    // character counts: with ", " the split is at the comma alone.
    char separator = ' ';
    if (delimiter.svalue && !delimiter.svalue->empty()) separator = (*delimiter.svalue)[0];
    davaveType r;
    r.type = typeStrarr;
    r.arrvalue = newTempStringList();
    *r.arrvalue = txStringList::split(separator, s.svalue ? *s.svalue : txString());
    return r;
}

davaveType davaveFunction_strsplit(davaveType s) {
    return davaveFunction_strsplit(s, davaveType(" "));
}

// Only the option "recursive" makes the listing descend; other options are ignored without a
// message.
davaveType davaveFunction_dir(davaveType directory, txString option) {
    checkFunctionArguments(txString("dir"), directory);
    return stringListValue(directoryListing(patternOf(directory), option == "recursive"));
}

davaveType davaveFunction_dir(txString option) {
    return stringListValue(directoryListing(txString("*"), option == "recursive"));
}

// The false keeps this form to the one directory; the procedures have no recursive option.
void davaveProcedure_dir(davaveType arg0) {
    checkProcedureArguments(txString("dir"), arg0);
    for (const txString &name : directoryListing(patternOf(arg0), false))
        tx_output("%s\n", name.c_str());
}

void davaveProcedure_dir() {
    for (const txString &name : directoryListing(txString("*"), false))
        tx_output("%s\n", name.c_str());
}

// The result of create is not passed on, so a caller that needs to know whether the array was made
// has to look at the array itself.
davaveType newFitsOfSize(int n1, int n2, int n3, int type) {
    davaveType r = newArrayResult();
    r.fvalue->create(n1, n2, n3, type);
    return r;
}
