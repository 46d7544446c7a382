// Procedure entry points of file and console output.
#include "entriesOutput.h"

#include <algorithm>
#include <string>

#include "Fits.h"
#include "argumentCheckers.h"
#include "entryResults.h"
#include "fitsFileBuiltins.h"
#include "functionDispatcher.h"
#include "precession.h"
#include "procedureDispatcher.h"
#include "txOutput.h"
#include "txStringList.h"

using namespace entry;

namespace {

// Shared body of both export procedures, which check the arguments before they call it.
// exportValue reports through its return code, and each failing code named here becomes an
// exception whose text starts with "export: ".
void exportWithDecimals(davaveType fileName, davaveType data, int decimals) {
    const txString name = fileName.toString();
    std::string failure;
    switch (exportValue(name.c_str(), data.toConValue(), decimals, &failure)) {
    case exportNotOpened:
    case exportNotWritten:
        throw davaveTypeException(("export: " + failure).c_str());
    case exportTooManyDecimals:
        throw davaveTypeException((std::string("export: ") + exportDecimalsRefusal()).c_str());
    case exportInterrupted:
        throw davaveTypeException("export: interrupted");
    // Any code without a case of its own returns normally, so a new failing code needs a case here
    // or it passes unnoticed.
    default:
        return;
    }
}

} // namespace

void davaveProcedure_export(davaveType fileName, davaveType data) {
    checkProcedureArguments(txString("export"), fileName, data);
    exportWithDecimals(fileName, data, exportShortest);
}

// Only the lower bound is forced here: -3 becomes 0 and 2 stays 2. Too large a count is refused by
// exportValue, which answers exportTooManyDecimals.
void davaveProcedure_export(davaveType fileName, davaveType data, davaveType precision) {
    checkProcedureArguments(txString("export"), fileName, data, precision);
    // A negative count of decimals is taken as none.
    exportWithDecimals(fileName, data, std::max(0, precision.toInt()));
}

void davaveProcedure_writebmp(davaveType fileName, davaveType image) {
    checkProcedureArguments(txString("writebmp"), fileName, image);
    // A value that passes the checker but holds no array writes no file and raises nothing.
    if (isArray(image)) image.fvalue->WriteBMP(fileName.toString().c_str());
}

void davaveProcedure_writebmp(davaveType fileName, davaveType a, davaveType b) {
    checkProcedureArguments(txString("writebmp"), fileName, a, b);
    throw davaveTypeException("writebmp: must be either one or three fits");
}

void davaveProcedure_writebmp(davaveType fileName, davaveType red, davaveType green,
                              davaveType blue) {
    checkProcedureArguments(txString("writebmp"), fileName, red, green, blue);
    // All three must be arrays because all three pointers are dereferenced; if one is not, no
    // picture is written.
    if (isArray(red) && isArray(green) && isArray(blue))
        Fits::WriteBMP(fileName.toString().c_str(), *red.fvalue, *green.fvalue, *blue.fvalue);
}

void davaveProcedure_cubemerge(davaveType output, davaveType inputs) {
    checkProcedureArguments(txString("cubemerge"), output, inputs);
    if (inputs.type == typeStrarr && inputs.arrvalue)
        Fits::CubeMerge(output.toString().c_str(), *inputs.arrvalue);
}

void davaveProcedure_print(davaveType value) { davaveProcedure_print(value, davaveType("")); }

void davaveProcedure_print(davaveType value, davaveType option) {
    // A value never set: nothing to print and nothing said, as the
    // interpreter's print of a variable it does not have.
    davaveRefuseUnset(value);
    const txString text = option.toString();
    // A FITS file value counts as an array here, so the option rule below applies to it as well.
    const bool array = value.type == typeFits || value.type == typeFitsFile;
    // An array prints its statistics (no text) or its values ("values");
    // any other text prints nothing.
    if (array && !text.empty() && text != "values") return;
    printValue(value.toConValue(), text == "values" ? 1 : 0);
}

void davaveProcedure_printf(davaveType format, davaveType number) {
    checkProcedureArguments(txString("printf"), format, number);
    txString out;
    // When formatNumber returns false, out is not used, and the same format text goes to
    // numericFormatRefusal for the reason.
    if (!formatNumber(out, format.toString().c_str(), number))
        throw davaveTypeException(
            (std::string("printf: ") + numericFormatRefusal(format.toString().c_str())).c_str());
    // The text goes through "%s", so a percent sign in the result is not read as another
    // conversion.
    tx_output("%s\n", out.c_str());
}

void davaveProcedure_precess(davaveType raH, davaveType raM, davaveType raS, davaveType decD,
                             davaveType decM, davaveType decS, davaveType from, davaveType to) {
    checkProcedureArguments(txString("precess"), raH, raM, raS, decD, decM, decS, from, to);
    precess(raH.toDouble(), raM.toDouble(), raS.toDouble(), decD.toDouble(), decM.toDouble(),
            decS.toDouble(), from.toDouble(), to.toDouble());
}
