// Printing and reading: printValue and the procedures print, printf and read.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fits.h"
#include "davaveType.h"
#include "entriesMeasure.h"
#include "evaluator.h"
#include "functionDispatcher.h"
#include "interpreterMain.h"
#include "procedureDispatcher.h"
#include "temporaries.h"
#include "txNumeric.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

// Turns the language's values into console text, and lines of input into variable values.
// printValue picks a form by the value's type tag; arrays, whether already in memory or read from
// a named file for the occasion, go on to printArray, which chooses between rows of elements and a
// block of statistics. procedurePrint sends its arguments through printValue one by one, while
// procedurePrintf formats a single number with a checked format. procedureRead runs the other way:
// readValueLines fills working copies, whose fields are then stored in the caller's result slots.
const char *const starLine = "*******************************************************\n";

// Appends the text formatComplex gives the number.
void appendComplex(std::string &text, const txComplex &z) {
    // The characters are copied into text before the temporary string is given back, so nothing
    // refers to it afterwards.
    txString *formatted = newTempStringFromComplex(z);
    text += *formatted;
    freeTempString(formatted);
}

// The shape as rows of axis 1, planes of axis 2 rows; never more elements
// than the array holds.
void elementShape(const Fits &f, txint64 *n1, txint64 *rows, txint64 *planes) {
    *n1 = f.naxis[0] >= 1 ? f.naxis[1] : f.elementCount;
    *rows = f.naxis[0] >= 2 ? f.naxis[2] : 1;
    *planes = f.naxis[0] >= 3 ? f.naxis[3] : 1;
    // A shape that is empty or claims more than elementCount becomes 0 x 0 x 0, which
    // printElements takes as nothing to print. The product may be smaller than elementCount: with
    // a fourth axis, only the first cube is covered.
    if (*n1 <= 0 || *rows <= 0 || *planes <= 0 || *n1 * *rows * *planes > f.elementCount)
        *n1 = *rows = *planes = 0;
}

// /values: one console text per row, "%6g\t" (or "%s\t" for complex
// elements) per element, and an empty text after each plane. The texts go
// through tx_print, which does not cut long rows.
void printElements(const Fits &f) {
    txint64 n1, rows, planes;
    elementShape(f, &n1, &rows, &planes);
    if (n1 == 0) return;
    std::string line;
    txint64 column = 0, row = 0;
    // Called after each element, so a row goes out as soon as its last element is in. With n1 = 2
    // and rows = 3, elements 2, 4 and 6 each emit a line, and the sixth also emits the empty text
    // that closes the plane.
    auto endElement = [&]() {
        if (++column < n1) return;
        tx_print("%s", line.c_str());
        line.clear();
        column = 0;
        if (++row == rows) {
            tx_print("%s", "");
            row = 0;
        }
    };
    // A whole number of rows and planes, so the last element always flushes its line and no
    // partial row is left behind.
    const txint64 total = n1 * rows * planes;
    if (f.bitpix == Fits::C16) {
        for (txint64 i = 0; i < total; ++i) {
            appendComplex(line, f.cdata[i]);
            line += '\t';
            endElement();
        }
        return;
    }
    char buffer[64];
    f.forEachValue(
        [&](double v) {
            const int n = std::snprintf(buffer, sizeof buffer, "%6g\t", realForText(v));
            // snprintf returns the length the full text would have, which can exceed what was
            // stored; 63 is the most that fits in buffer beside the terminating zero.
            if (n > 0) line.append(buffer, static_cast<size_t>(std::min(n, 63)));
            endElement();
        },
        total);
}

// The statistics block of an array.
void printStatistics(const Fits &f) {
    // The casts match the %li conversions. An axis count other than 2 or 3 takes the one-number
    // forms below.
    const long axes = static_cast<long>(f.naxis[0]);
    const long n1 = static_cast<long>(f.naxis[1]);
    const long n2 = static_cast<long>(f.naxis[2]);
    const long n3 = static_cast<long>(f.naxis[3]);
    const bool complex = f.bitpix == Fits::C16;

    tx_output("%s", starLine);
    tx_output("             Statistics on full array:\n");
    tx_output("number of axes    : %li\n", axes);
    if (axes == 3)
        tx_output("array size        : %li x %li x %li\n", n1, n2, n3);
    else if (axes == 2)
        tx_output("array size        : %li x %li\n", n1, n2);
    else
        tx_output("array size        : %li\n", n1);
    tx_output("bitpix            : %i\n", f.bitpix);

    // These stay 0 for an array without elements, so the total and mean lines can still be
    // printed.
    double total = 0.0, mean = 0.0;
    if (complex) {
        tx_output("Array of complex numbers\n");
    } else if (f.elementCount > 0) {
        double minimum = 0.0, maximum = 0.0;
        f.getStatistics(&minimum, &maximum, &total, &mean);
        minimum = realForText(minimum);
        maximum = realForText(maximum);
        total = realForText(total);
        mean = realForText(mean);
        int x = 1, y = 1, z = 1;
        if (axes == 3) {
            f.getMinPos(&x, &y, &z);
            tx_output("minimum value     :%16g     at:%4i %4i %4i\n", minimum, x, y, z);
            f.getMaxPos(&x, &y, &z);
            tx_output("maximum value     :%16g     at:%4i %4i %4i\n", maximum, x, y, z);
        } else {
            // With fewer than three axes the two-coordinate search is used; y is filled in for a
            // single axis too, but then left out of the text.
            f.getMinPos(&x, &y);
            if (axes == 2)
                tx_output("minimum value     :%16g     at:%4i %4i\n", minimum, x, y);
            else
                tx_output("minimum value     :%16g     at:%4i\n", minimum, x);
            f.getMaxPos(&x, &y);
            if (axes == 2)
                tx_output("maximum value     :%16g     at:%4i %4i\n", maximum, x, y);
            else
                tx_output("maximum value     :%16g     at:%4i\n", maximum, x);
        }
        double cx = 0.0, cy = 0.0, cz = 0.0;
        if (axes == 3) {
            f.centroid(&cx, &cy, &cz);
            tx_output("centroid at       : %2.2f %2.2f %2.2f\n", realForText(cx), realForText(cy),
                      realForText(cz));
        } else {
            f.centroid(&cx, &cy);
            if (axes == 2)
                tx_output("centroid at       : %2.2f %2.2f\n", realForText(cx), realForText(cy));
            else
                tx_output("centroid at       : %2.2f\n", realForText(cx));
        }
        tx_output("total   value     :%16g\n", total);
    } else {
        // No element: nothing to search; the summaries are 0.
        tx_output("total   value     :%16g\n", total);
    }
    tx_output("number of pixels  :%16li\n", static_cast<long>(f.elementCount));
    if (!complex) tx_output("mean    value     :%16g\n", mean);
    tx_output("%s", starLine);
}

// Only the lowest bit of the mask counts: 1 or 3 gives the elements, 0 or 2 the statistics.
void printArray(const Fits &f, int32_t optionMask) {
    if (optionMask & 1)
        printElements(f);
    else
        printStatistics(f);
}

} // namespace

// The locale scope lives until the function returns, so it also covers the array printing called
// from here. Null pointers are tolerated: a null string prints as an empty text, a null list of
// arrays counts as 0 elements, and the other null values print nothing.
void printValue(const conValue &value, int32_t optionMask) {
    CNumericLocaleScope numbers;
    switch (value.type) {
    case typeCon:
        tx_output("%li\n", static_cast<long>(value.lvalue));
        break;
    case typeDbl:
        tx_output("%6g\n", realForText(value.dvalue));
        break;
    case typeCom:
        if (value.cvalue) {
            std::string text;
            appendComplex(text, *value.cvalue);
            tx_output("%s\n", text.c_str());
        }
        break;
    case typeStr:
        tx_print("%s", value.svalue ? value.svalue->c_str() : "");
        break;
    case typeStrarr:
        if (value.arrvalue)
            for (const txString &s : *value.arrvalue) tx_print("%s", s.c_str());
        break;
    case typeTxArr:
        tx_output("List with %i elements\n",
                  value.txarrvalue ? static_cast<int>(value.txarrvalue->size()) : 0);
        break;
    case typeFitsFile: {
        // Read for printing only: the array goes when printing ends.
        Fits array;
        if (value.ffvalue && readFitsFile(array, value.ffvalue->c_str()))
            printArray(array, optionMask);
        break;
    }
    case typeFits:
        if (value.fvalue) printArray(*value.fvalue, optionMask);
        break;
    default:
        tx_output("Don't know how to print this type.\n");
        break;
    }
}

// The same option mask goes to each argument; only arrays and array files look at it. Without
// arguments nothing is printed and the statement succeeds.
bool procedurePrint(procedureArguments &args) {
    for (int k = 1; k <= args.count; ++k) printValue(args.value(k), args.optionMask);
    return true;
}

bool procedurePrintf(procedureArguments &args) {
    const char *format = args.S(1) ? args.S(1)->c_str() : "";
    // The format comes from the user: it must hold exactly the one
    // conversion that the one number can feed.
    const conValue number = args.value(2);
    // The number is formatted into text first, so a refused format prints only the reason and
    // fails the statement.
    txString text;
    if (!formatNumericValue(text, format, number)) {
        tx_output("printf: %s\n", numericFormatRefusal(format));
        return false;
    }
    tx_output("%s\n", text.c_str());
    return true;
}

bool procedureRead(procedureArguments &args) {
    // The working copies of the result positions receive the lines.
    davaveType values[procedureMaxArguments];
    // readValueLines takes pointers to its targets, hence this second array beside the values.
    // Argument k belongs to element k - 2, since argument 1 is the text handed over with them:
    // with four arguments, 2 to 4 use elements 0 to 2 and the count passed is 3.
    davaveType *targets[procedureMaxArguments];
    for (int k = 2; k <= args.count; ++k) {
        values[k - 2] = davaveType(args.V(k));
        targets[k - 2] = &values[k - 2];
    }
    readValueLines(args.S(1) ? *args.S(1) : txString(), targets, args.count - 1);
    for (int k = 2; k <= args.count; ++k) {
        conValue &slot = args.V(k);
        // The type tag must travel with the payload, because reading may have changed it. Only the
        // integer, real and string fields are carried back; a result of another type would need
        // its own field copied here.
        slot.type = values[k - 2].type;
        slot.lvalue = values[k - 2].lvalue;
        slot.dvalue = values[k - 2].dvalue;
        slot.svalue = values[k - 2].svalue;
    }
    return true;
}
