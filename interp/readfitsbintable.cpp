// Columns of FITS table extensions as interpreter values, and one
// extension of a file read as a value (a table's columns or an image).
#include "readfitsbintable.h"

#include <algorithm>
#include <string>

#include "Fits.h"
#include "temporaries.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

// Where a column came from: file, ", ext #", extension, ", col #", column.
txString tableOrigin(const txString &file, int extension, int column) {
    txString origin(file);
    origin += ", ext #";
    origin += std::to_string(extension);
    origin += ", col #";
    origin += std::to_string(column);
    return origin;
}

// The array read from a table column carries its origin, as a string
// column's list carries it as its file name. The column readers set these
// fields themselves (a reshape clears them), so they are set after a read.
void markColumnArray(Fits &array, const txString &origin, int extension, int column) {
    array.fileName = origin;
    array.hduNumber = extension;
    array.columnNumber = column;
}

// What a column letter holds, for the line that says a column is not read.
const char *unreadKind(char letter) {
    switch (letter) {
    case 'K':
        return "64-bit integer";
    case 'X':
        return "bit";
    case 'C':
        return "complex";
    case 'M':
        return "double complex";
    case 'P':
    case 'Q':
        return "variable-length array";
    default:
        return "unknown-type";
    }
}

// One line naming a column whose type is not read, with its TFORM.
void reportUnreadColumn(const Fits &table, const txString &file, int extension, int column) {
    txString form, title;
    const std::string n = std::to_string(column);
    table.getStringKey(("TFORM" + n).c_str(), form);
    table.getStringKey(("TTYPE" + n).c_str(), title);
    while (!form.empty() && form.back() == ' ') form.pop_back();
    while (!title.empty() && title.back() == ' ') title.pop_back();
    size_t letter = 0;
    while (letter < form.size() && form[letter] >= '0' && form[letter] <= '9') ++letter;
    const char code = letter < form.size() ? form[letter] : '\0';
    tx_output("Column %d '%s' of HDU %d of %s is not read: TFORM%d = '%s' (%s columns are not "
              "read)\n",
              column, title.c_str(), extension, file.c_str(), column, form.c_str(),
              unreadKind(code));
}

// The cards that describe table columns, which an array (written as an
// image) must not carry: TFIELDS, THEAP and TTYPEn, TFORMn, TUNITn, TBCOLn,
// TSCALn, TZEROn, TNULLn, TDISPn, TDIMn.
void dropColumnCards(Fits &array) {
    static const char *const prefixes[] = {"TTYPE", "TFORM", "TUNIT", "TBCOL", "TSCAL",
                                           "TZERO", "TNULL", "TDISP", "TDIM"};
    int fields = 0;
    array.getIntKey("TFIELDS", fields);
    fields = std::min(std::max(fields, 0), 999);
    for (int n = 1; n <= fields; ++n)
        for (const char *prefix : prefixes)
            array.deleteKey((std::string(prefix) + std::to_string(n)).c_str());
    array.deleteKey("TFIELDS");
    array.deleteKey("THEAP");
}

// A table of no rows has been read as the one-element data-less array.
bool holdsNoRows(const Fits &table) {
    return table.extensionKind == Fits::ExtPrimary && table.elementCount == 1;
}

} // namespace

davaveType readFitsTableValue(davaveType fname, davaveType ext, davaveType col,
                              const char *caller) {
    // Every refusal names the built-in that was called.
    const auto failure = [caller](const char *why) {
        return davaveTypeException((std::string(caller) + ": " + why).c_str());
    };
    const txString file = fname.toString();

    // 1. The extension, by number or by EXTNAME.
    const int extension = ext.type == typeStr && ext.svalue
                              ? Fits::findExtension(file.c_str(), ext.svalue->c_str())
                              : ext.toInt();
    if (extension <= 0) throw failure("Invalid extension");

    // 2. The table itself.
    Fits table;
    if (!table.ReadFits(file.c_str(), extension, 0, 0, 0, 0, 0, 0))
        throw failure("Could not read extension");
    if (table.extensionKind == Fits::ExtImage)
        throw failure(("extension " + std::to_string(extension) + " of " + file +
                       " is an image, not a binary table")
                          .c_str());

    // A table of no rows: every column is empty, the table is a unit
    // without data, read as an image without data is.
    if (holdsNoRows(table)) {
        davaveType result;
        result.type = typeFits;
        result.fvalue = newTempFits();
        if (!result.fvalue->copy(table)) throw failure("Could not read extension");
        dropColumnCards(*result.fvalue);
        return result;
    }

    // 3. The column, by TTYPE name (one column) or by number (0: all).
    int column;
    bool allColumns = false;
    int columnCount = 0;
    if (col.type == typeStr && col.svalue) {
        column = table.findColumn(col.svalue->c_str());
    } else {
        column = col.toInt();
        // The table has TFIELDS columns; their names (TTYPEn) are optional
        // and may leave gaps, so they do not count the columns.
        if (!table.getIntKey("TFIELDS", columnCount))
            columnCount = Fits::countColumns(file.c_str(), extension);
        else
            columnCount = std::min(std::max(columnCount, 0), 999);
        if (columnCount < 0) throw failure("Unable to open file!");
        if (column > columnCount)
            throw failure(("column " + std::to_string(column) + " does not exist: extension " +
                           std::to_string(extension) + " of " + file.c_str() + " has " +
                           std::to_string(columnCount) +
                           (columnCount == 1 ? " column" : " columns"))
                              .c_str());
        if (column == 0 && columnCount > 1) allColumns = true;
        if (column == 0 && columnCount == 1) column = 1;
    }
    // 4.
    if (column < 0) throw failure("Invalid column");

    davaveType result;
    if (!allColumns) {
        // 5. One column, as an array or a string array.
        const txString origin = tableOrigin(file, extension, column);
        switch (table.columnValueType(column)) {
        case Fits::columnHoldsArray:
            result.type = typeFits;
            result.fvalue = newTempFits();
            if (!table.readBinTableColumn(column, *result.fvalue))
                throw failure("Could not read column!");
            markColumnArray(*result.fvalue, origin, extension, column);
            break;
        case Fits::columnHoldsStrings:
            result.type = typeStrarr;
            result.arrvalue = newTempStringList();
            if (!table.readBinTableStringColumn(column, *result.arrvalue))
                throw failure("Could not read column!");
            result.arrvalue->setFileName(origin.c_str());
            break;
        default:
            // A column of a type that is not read (asked for, or the one
            // column of the table): no value.
            if (column >= 1) reportUnreadColumn(table, file, extension, column);
            break;
        }
        return result;
    }

    // 6. Every column into a new temporary list that owns the payloads;
    // columns that cannot be read are left out. The origin of each names
    // column 0, the whole table.
    const txString origin = tableOrigin(file, extension, 0);
    result.type = typeTxArr;
    result.txarrvalue = newTempList();
    for (int i = 1; i <= columnCount; ++i) {
        davaveType *element = nullptr;
        switch (table.columnValueType(i)) {
        case Fits::columnHoldsArray: {
            Fits *array = new Fits();
            if (table.readBinTableColumn(i, *array)) {
                markColumnArray(*array, origin, extension, 0);
                element = new davaveType();
                element->type = typeFits;
                element->fvalue = array;
            } else {
                delete array;
            }
            break;
        }
        case Fits::columnHoldsStrings: {
            txStringList *strings = new txStringList();
            if (table.readBinTableStringColumn(i, *strings)) {
                strings->setFileName(origin.c_str());
                element = new davaveType();
                element->type = typeStrarr;
                element->arrvalue = strings;
            } else {
                delete strings;
            }
            break;
        }
        default:
            reportUnreadColumn(table, file, extension, i);
            break;
        }
        if (element) result.txarrvalue->push_back(element);
    }
    return result;
}

namespace {

// What extension `extension` of the file holds: 1 an ASCII or binary
// table, 0 an image, -1 when its header cannot be read (after the reader's
// message).
int extensionHoldsTable(const char *fileName, int extension) {
    Fits scratch;
    if (!scratch.openFile(fileName)) return -1;
    const txint64 length = scratch.readExtensionHeader(extension);
    scratch.closeFile();
    if (length < 0 || !scratch.parseHeader()) return -1;
    return scratch.extensionKind == Fits::ExtTable || scratch.extensionKind == Fits::ExtBinTable;
}

} // namespace

davaveType readFitsExtensionValue(const char *fileName, int extension, const int box[6],
                                  const char *caller) {
    const int holdsTable = extensionHoldsTable(fileName, extension);
    if (holdsTable < 0) return davaveType();
    if (holdsTable) {
        txString fileText(fileName);
        davaveType file;
        file.type = typeStr;
        file.svalue = &fileText;
        return readFitsTableValue(file, davaveType(extension), davaveType(0), caller);
    }
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    if (!result.fvalue->ReadFits(fileName, extension, box[0], box[1], box[2], box[3], box[4],
                                 box[5])) {
        freeTempFits(result.fvalue);
        return davaveType();
    }
    return result;
}
