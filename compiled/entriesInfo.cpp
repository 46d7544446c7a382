// Entry points for sorting, the version text and the extension and column
// listings of FITS files.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include "Fits.h"
#include "interpreterMain.h"
#include "reindex.h"
#include "temporaries.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

davaveType stringListValue(const txStringList &strings) {
    davaveType result;
    result.type = typeStrarr;
    result.arrvalue = newTempStringList();
    *result.arrvalue = strings;
    return result;
}

} // namespace

davaveType davaveFunction_sort(davaveType X, txString option) {
    checkFunctionArguments(txString("sort"), X);
    const bool reverse = option == "reverse";
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    Fits &order = *result.fvalue;
    // A failed sort has printed its message; the array stays as it was left.
    if (X.type == typeFits && X.fvalue) {
        sortIndex(order, *X.fvalue, reverse);
    } else if (X.type == typeStr && X.svalue) {
        sortIndicesOfString(order, *X.svalue, reverse);
    } else if (X.type == typeStrarr && X.arrvalue) {
        sortIndicesOfStringArray(order, *X.arrvalue, reverse);
    }
    return result;
}

davaveType davaveFunction_version() {
    txString text("DAVAVE - Dav Ivur Udurizazav, Zizuziv edition ");
    text += davaveRevisionText;
    text += "version ";
    text += davaveVersionText;
    return davaveType(text.c_str());
}

davaveType davaveFunction_listfitsextensions(davaveType fname) {
    checkFunctionArguments(txString("listfitsextensions"), fname);
    const txString file = fname.toString();
    return stringListValue(Fits::listExtensionNames(file.c_str()));
}

davaveType davaveFunction_listtablecolumns(davaveType fname, davaveType ext) {
    checkFunctionArguments(txString("listtablecolumns"), fname, ext);
    const txString file = fname.toString();
    if (ext.type != typeStr || !ext.svalue)
        return stringListValue(Fits::listColumnNames(file.c_str(), ext.toInt()));
    // A file that cannot be opened has had the reader's line; a name the
    // file does not hold leaves the list empty, and the console says so.
    if (Fits::countExtensions(file.c_str()) < 0) return stringListValue(txStringList());
    const int extension = Fits::findExtension(file.c_str(), ext.svalue->c_str());
    if (extension < 0) {
        tx_output("No extension named '%s' in %s\n", ext.svalue->c_str(), file.c_str());
        return stringListValue(txStringList());
    }
    return stringListValue(Fits::listColumnNames(file.c_str(), extension));
}
