// Columns of FITS binary tables. A table is first read like an image
// extension: an I1 array of NAXIS1 bytes per row and NAXIS2 rows, with the
// extension's header and its column keys (TFIELDS, TFORMn, TTYPEn, TSCALn,
// TZEROn, TDIMn). Numeric columns become arrays, character columns string
// lists; the file-level lookups count and name the columns of an extension.
//
// Cells are located with the FITS widths of every column letter, so the
// columns after a 64-bit integer (K) or bit (X) column are found in their
// true place even though those columns themselves are not readable.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>

#include "Fits.h"
#include "FitsAsciiTable.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

// Bytes per repeat of a column letter; X is counted per cell (see
// cellBytesOf), any letter FITS does not know as 1.
int bytesPerRepeat(char letter) {
    switch (letter) {
    case 'I':
        return 2;
    case 'J':
    case 'E':
        return 4;
    case 'K':
    case 'D':
    case 'C':
    case 'P':
        return 8;
    case 'M':
    case 'Q':
        return 16;
    default:
        return 1; // A, B, L, X and unknown letters
    }
}

txint64 cellBytesOf(char letter, int width, int repeat) {
    if (letter == 'X') return (txint64(repeat) + 7) / 8;
    return txint64(width) * repeat;
}

// Element type of the array a numeric column becomes; 0 when the letter is
// not readable.
int elementTypeOf(char letter) {
    switch (letter) {
    case 'A':
    case 'B':
    case 'L':
        return Fits::I1;
    case 'I':
        return Fits::I2;
    case 'J':
        return Fits::I4;
    case 'E':
        return Fits::R4;
    case 'D':
        return Fits::R8;
    default:
        return 0;
    }
}

std::string numbered(const char *prefix, int n) { return std::string(prefix) + std::to_string(n); }

void trimTrailingSpace(txString &s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' ||
                          s.back() == '\r' || s.back() == '\f' || s.back() == '\v'))
        s.pop_back();
}

bool equalIgnoringCase(const txString &a, const char *b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// TTYPEn with trailing white space removed; false when the card is missing.
bool columnTitle(const Fits &t, int column, txString &title) {
    if (!t.getStringKey(numbered("TTYPE", column).c_str(), title)) {
        title.clear();
        return false;
    }
    trimTrailingSpace(title);
    return true;
}

// Where a column's cells lie within each row.
struct ColumnLayout {
    txint64 offset = 0; // first byte of the cell within the row
    txint64 cellBytes = 0;
    int repeat = 0;
    char letter = '\0';
};

// The checks shared by the column readers and columnValueType: the column
// exists (1 <= n <= TFIELDS) and every TFORM up to its own does too.
bool locateColumn(const Fits &t, int column, ColumnLayout &layout) {
    int fields = 0;
    if (column < 1 || !t.getIntKey("TFIELDS", fields) || fields < column) return false;
    txint64 offset = 0;
    for (int k = 1; k <= column; ++k) {
        int width = 0, repeat = 0;
        char letter = '\0';
        txint64 cell = 0;
        if (!t.parseTFORM(k, width, repeat, letter, &cell)) return false;
        if (k < column) {
            offset += cell;
            continue;
        }
        layout.offset = offset;
        layout.cellBytes = cell;
        layout.repeat = repeat;
        layout.letter = letter;
    }
    return true;
}

// The columns a table declares (TFIELDS, at most 999), among which a
// column without TTYPEn is one without a name, not the end of the columns
// (the names are optional); 0 without TFIELDS, where the names end at the
// first one missing.
int namedColumnSpan(const Fits &t) {
    int fields = 0;
    if (!t.getIntKey("TFIELDS", fields)) return 0;
    return std::min(std::max(fields, 0), 999);
}

} // namespace

// Row width and row count of a table array: its first and second length.
// The reader keeps a table two-dimensional, NAXIS1 bytes by NAXIS2 rows,
// also when a length is 1, so the shape alone describes the rows; the
// header's NAXIS cards follow the shape whenever they are brought up to
// date and are not consulted.
void tableRows(const Fits &t, txint64 &rowBytes, txint64 &rows) {
    rowBytes = t.naxis[0] >= 1 ? t.naxis[1] : 0;
    rows = t.naxis[0] >= 1 && t.bitpix == Fits::I1 ? t.axisLength(2) : 0;
}

namespace {

void tableShape(const Fits &t, txint64 &rowBytes, txint64 &rows) { tableRows(t, rowBytes, rows); }

// A column whose cells reach past the end of the row describes data the
// table does not have (and may ask for far more memory than the file
// holds): refused with a message.
bool columnFitsRow(const Fits &t, int column, const ColumnLayout &layout) {
    txint64 rowBytes = 0, rows = 0;
    tableShape(t, rowBytes, rows);
    txint64 end = 0;
    if (!__builtin_add_overflow(layout.offset, layout.cellBytes, &end) && end <= rowBytes)
        return true;
    txString form;
    t.getStringKey(numbered("TFORM", column).c_str(), form);
    trimTrailingSpace(form);
    tx_output("Column %i (TFORM%i = '%s') does not fit in a row of %lli bytes\n", column, column,
              form.c_str(), static_cast<long long>(rowBytes));
    return false;
}

// Copies `layout.cellBytes` bytes of each row's cell to out, one cell after
// the other. Bytes that lie beyond the row (or beyond the data) stay as
// they are in out, which the callers have zero-filled.
void copyCells(const Fits &t, const ColumnLayout &layout, unsigned char *out) {
    txint64 rowBytes = 0, rows = 0;
    tableShape(t, rowBytes, rows);
    const unsigned char *data = static_cast<const unsigned char *>(t.dataBuffer);
    const txint64 dataBytes = t.bitpix == Fits::I1 ? t.elementCount : 0;
    for (txint64 r = 0; r < rows; ++r) {
        const txint64 start = r * rowBytes + layout.offset;
        const txint64 rowEnd = std::min((r + 1) * rowBytes, dataBytes);
        const txint64 n = std::min(layout.cellBytes, rowEnd - start);
        if (n > 0) std::memcpy(out + r * layout.cellBytes, data + start, static_cast<size_t>(n));
    }
}

// "(d1,d2" at the start of a TDIM text, blanks allowed around the numbers.
bool parseTdim(const txString &text, txint64 &d1, txint64 &d2) {
    size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && text[pos] == ' ') ++pos;
    };
    auto number = [&](txint64 &v) {
        skipBlanks();
        bool negative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            negative = text[pos++] == '-';
        const size_t first = pos;
        v = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && v < INT_MAX)
            v = v * 10 + (text[pos++] - '0');
        if (negative) v = -v;
        return pos > first;
    };
    if (text.empty() || text[0] != '(') return false;
    pos = 1;
    if (!number(d1)) return false;
    skipBlanks();
    if (pos >= text.size() || text[pos] != ',') return false;
    ++pos;
    return number(d2);
}

// "(d1" followed by ")" at the start of a TDIM text: one dimension.
bool parseFirstTdim(const txString &text, txint64 &d1) {
    size_t pos = 1;
    if (text.empty() || text[0] != '(') return false;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    const size_t first = pos;
    d1 = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && d1 < INT_MAX)
        d1 = d1 * 10 + (text[pos++] - '0');
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return pos > first && pos < text.size() && text[pos] == ')';
}

} // namespace

bool Fits::parseTFORM(int column, int &width, int &repeat, char &letter, txint64 *cellBytes) const {
    txString form;
    if (!getStringKey(numbered("TFORM", column).c_str(), form)) return false;
    size_t pos = 0;
    while (pos < form.size() && form[pos] == ' ') ++pos;
    const size_t digits = pos;
    txint64 count = 0;
    while (pos < form.size() && form[pos] >= '0' && form[pos] <= '9') {
        count = std::min<txint64>(count * 10 + (form[pos] - '0'), INT_MAX);
        ++pos;
    }
    repeat = pos > digits ? static_cast<int>(count) : 1;
    letter = pos < form.size() ? form[pos] : '\0';
    width = bytesPerRepeat(letter);
    if (cellBytes) *cellBytes = cellBytesOf(letter, width, repeat);
    return true;
}

int Fits::columnValueType(int column) const {
    if (isAsciiTable()) return asciiColumnValueType(*this, column);
    ColumnLayout layout;
    if (!locateColumn(*this, column, layout)) return 0;
    if (layout.letter == 'A') return columnHoldsStrings;
    return elementTypeOf(layout.letter) != 0 ? columnHoldsArray : 0;
}

int Fits::findColumn(const char *name) const {
    if (!name) return -1;
    const int fields = namedColumnSpan(*this);
    // A column named exactly so is the one meant, also when an earlier
    // name differs from it only in case (FITS names are case-sensitive);
    // without one, the first name equal ignoring case.
    int found = -1;
    txString title;
    for (int n = 1; n <= 999; ++n) {
        if (!columnTitle(*this, n, title)) {
            if (n <= fields) continue;
            break;
        }
        if (title == name) return n;
        if (found < 0 && equalIgnoringCase(title, name)) found = n;
    }
    return found;
}

bool Fits::readBinTableColumn(int column, Fits &result) const {
    if (&result == this) {
        // Reading a table's column into the table itself: the cells are
        // taken from an intact table first.
        Fits column_;
        if (!readBinTableColumn(column, column_)) return false;
        return result.copy(column_);
    }
    if (isAsciiTable()) return readAsciiTableColumn(*this, column, result);
    ColumnLayout layout;
    if (!locateColumn(*this, column, layout)) return false;
    const int type = elementTypeOf(layout.letter);
    if (type == 0) return false;
    if (!columnFitsRow(*this, column, layout)) return false;

    txint64 rowBytes = 0, rows = 0;
    tableShape(*this, rowBytes, rows);
    const bool created = rows == 0            ? result.create(0, 0, type)
                         : layout.repeat == 1 ? result.create(rows, 1, type)
                                              : result.create(layout.repeat, rows, type);
    if (!created) return false;
    if (rows > 0) copyCells(*this, layout, static_cast<unsigned char *>(result.dataBuffer));
    swapByteOrder(result.dataBuffer, type, result.elementCount);

    // The scaling becomes the array's scaling of an integer column; the
    // values of an E or D column (a float array has no scaling) are scaled
    // themselves. A scale of 0 would map every element to the offset and is
    // not taken.
    double scale = 1.0, zero = 0.0;
    if (!getFloatKey(numbered("TSCAL", column).c_str(), scale) || scale == 0.0) scale = 1.0;
    if (!getFloatKey(numbered("TZERO", column).c_str(), zero)) zero = 0.0;
    // A scaled E column becomes R8: the physical values are taken in double
    // precision, as other FITS readers give them.
    if (type == R4 && (scale != 1.0 || zero != 0.0)) {
        if (!result.setType(R8)) return false;
        for (txint64 i = 0; i < result.elementCount; ++i)
            result.r8data[i] = result.r8data[i] * scale + zero;
    } else if (type == R8 && (scale != 1.0 || zero != 0.0)) {
        for (txint64 i = 0; i < result.elementCount; ++i)
            result.r8data[i] = result.r8data[i] * scale + zero;
    } else {
        result.bscale = scale;
        result.bzero = zero;
        // TNULLn marks the undefined cells of an integer column by their
        // stored value. As the BLANK of integer images, it makes the column
        // its physical values as reals with NaN in those cells; a column
        // without such a cell stays integer. A scaled column's values go
        // into doubles, the precision its scaling gives them as an integer
        // column (110.45 of a byte scaled by 123.1 and -12.65 stays 110.45).
        txint64 null = 0;
        if ((layout.letter == 'B' || layout.letter == 'I' || layout.letter == 'J') &&
            getInt64Key(numbered("TNULL", column).c_str(), null) &&
            !result.markBlankElements(null, scale != 1.0 || zero != 0.0))
            return false;
    }

    result.extensionKind = ExtBinTable;
    txString dims;
    txint64 d1 = 0, d2 = 0;
    if (getStringKey(numbered("TDIM", column).c_str(), dims) && parseTdim(dims, d1, d2) &&
        d1 >= 1 && d2 >= 1) {
        const txint64 r = layout.repeat == 1 ? 1 : result.axisLength(2);
        txint64 plane = 0, cube = 0;
        const bool sized = multiplyWithin(d1, d2, plane) && multiplyWithin(plane, r, cube);
        if (!sized) {
            // A TDIM whose product overflows describes no cell: the column
            // keeps its plain shape.
        } else if (r < 2 && result.elementCount == plane) {
            if (!result.reshape(d1, d2)) return false;
            result.extensionKind = ExtBinTableColumn;
        } else if (r >= 2 && result.elementCount == cube) {
            if (!result.reshape(d1, d2, r)) return false;
            result.extensionKind = ExtBinTableColumn;
        }
    }
    result.updateHeader();
    txString title;
    columnTitle(*this, column, title);
    result.columnName = title;
    result.columnNumber = column;
    result.fileName = fileName;
    result.hduNumber = hduNumber;
    return true;
}

bool Fits::readBinTableStringColumn(int column, txStringList &result) const {
    if (isAsciiTable()) return readAsciiTableStringColumn(*this, column, result);
    ColumnLayout layout;
    if (!locateColumn(*this, column, layout)) return false;
    txString title;
    columnTitle(*this, column, title);
    result.setColumnName(title.c_str());
    if (layout.letter != 'A') return false;
    if (!columnFitsRow(*this, column, layout)) return false;
    result.setFileName(fileName.c_str());

    txint64 rowBytes = 0, rows = 0;
    tableShape(*this, rowBytes, rows);
    std::string cells(static_cast<size_t>(layout.cellBytes * rows), '\0');
    copyCells(*this, layout, reinterpret_cast<unsigned char *>(&cells[0]));
    // A cell of several strings: TDIMn = '(w,k,...)' with w dividing the
    // repeat makes each cell repeat / w strings of w characters (as
    // sunpy's RHESSI files hold their channel names), in cell order.
    txint64 width = layout.cellBytes;
    txString dims;
    txint64 d1 = 0, d2 = 0;
    if (getStringKey(numbered("TDIM", column).c_str(), dims)) {
        if (parseTdim(dims, d1, d2) || parseFirstTdim(dims, d1))
            if (d1 >= 1 && d1 < width && width % d1 == 0) width = d1;
    }
    const txint64 total = width > 0 ? layout.cellBytes * rows / width : rows;
    result.reserve(result.size() + static_cast<size_t>(total));
    for (txint64 k = 0; k < total; ++k)
        result.append(
            txString(cells.substr(static_cast<size_t>(k * width), static_cast<size_t>(width))));
    return true;
}

// ---- Columns of a table in a file ------------------------------------------------------

namespace {

// Opens the file and reads the header of the extension quietly: 1 when it
// is there, 0 when the file has no such extension, -1 when the file cannot
// be opened. The caller closes `f`.
int openExtension(Fits &f, const char *fileName, int extension) {
    if (!f.openFile(fileName)) return -1;
    return f.readExtensionHeader(extension, true) >= 1 ? 1 : 0;
}

} // namespace

int Fits::countColumns(const char *fileName, int extension) {
    Fits f;
    const int found = openExtension(f, fileName, extension);
    int count = 0;
    if (found > 0) {
        txString title;
        while (count < 999 && columnTitle(f, count + 1, title)) ++count;
    }
    f.closeFile();
    return found < 0 ? -1 : count;
}

txStringList Fits::listColumnNames(const char *fileName, int extension) {
    txStringList names;
    names.setFileName("");
    names.setColumnName("");
    Fits f;
    if (openExtension(f, fileName, extension) > 0) {
        // An unnamed column among the TFIELDS ones lists as the empty name,
        // so that entry k stays the name of column k.
        const int fields = namedColumnSpan(f);
        txString title;
        for (int n = 1; n <= 999; ++n) {
            if (columnTitle(f, n, title))
                names.append(title);
            else if (n <= fields)
                names.append(txString());
            else
                break;
        }
    }
    f.closeFile();
    return names;
}
