// Columns of FITS ASCII tables (XTENSION = 'TABLE'). Each row is NAXIS1
// characters; column n is the field of TFORMn's width starting at character
// TBCOLn (1-based) of the row. TFORMn is Aw (text), Iw (integer), or Fw.d,
// Ew.d, Dw.d (reals). Numbers are read as Fortran reads them: blanks
// anywhere in a field are ignored, an all-blank field is 0, a real without a
// decimal point has its last d digits as the fraction, and the exponent is
// written with E, D or only its sign. A field equal to TNULLn (both without
// surrounding blanks) is undefined: NaN. TSCALn and TZEROn give the
// physical values.
//
// The result shapes are those of binary tables: a numeric column is a 1-D
// array of NAXIS2 elements, a text column a string list of NAXIS2 strings
// of w characters each (or, through the numeric reader, a w x NAXIS2 array
// of character codes).
#include "FitsAsciiTable.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Fits.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

std::string numbered(const char *prefix, int n) { return std::string(prefix) + std::to_string(n); }

std::string withoutBlanks(const std::string &s, bool inside) {
    size_t first = 0, last = s.size();
    auto blank = [](char c) { return c == ' ' || c == '\0'; };
    while (first < last && blank(s[first])) ++first;
    while (last > first && blank(s[last - 1])) --last;
    std::string out = s.substr(first, last - first);
    if (inside) {
        std::string packed;
        packed.reserve(out.size());
        for (char c : out)
            if (!blank(c)) packed += c;
        out.swap(packed);
    }
    return out;
}

// TTYPEn without trailing white space; empty when missing.
txString columnTitle(const Fits &t, int column) {
    txString title;
    if (!t.getStringKey(numbered("TTYPE", column).c_str(), title)) return txString();
    while (!title.empty() && std::isspace(static_cast<unsigned char>(title.back()))) title.pop_back();
    return title;
}

// Where a column's field lies within each row, and how it reads.
struct AsciiLayout {
    txint64 offset = 0; // first character of the field within the row
    int width = 0;
    int decimals = 0;
    char letter = '\0';
};

// The column exists (1 <= n <= TFIELDS) with a TBCOLn of at least 1 and a
// TFORMn of one of the five forms.
bool locateAsciiColumn(const Fits &t, int column, AsciiLayout &layout) {
    int fields = 0, start = 0;
    if (column < 1 || !t.getIntKey("TFIELDS", fields) || fields < column) return false;
    if (!t.getIntKey(numbered("TBCOL", column).c_str(), start) || start < 1) return false;
    if (!t.parseAsciiTFORM(column, layout.letter, layout.width, layout.decimals)) return false;
    layout.offset = start - 1;
    return true;
}

void rowsOf(const Fits &t, txint64 &rowBytes, txint64 &rows) { tableRows(t, rowBytes, rows); }

// A field that reaches past the end of the row is refused with a message.
bool fieldFitsRow(const Fits &t, int column, const AsciiLayout &layout, txint64 rowBytes) {
    if (layout.offset + layout.width <= rowBytes) return true;
    txString form;
    t.getStringKey(numbered("TFORM", column).c_str(), form);
    tx_output("Column %i (TBCOL%i = %lli, TFORM%i = '%s') does not fit in a row of %lli bytes\n",
              column, column, static_cast<long long>(layout.offset + 1), column,
              withoutBlanks(form, false).c_str(), static_cast<long long>(rowBytes));
    return false;
}

// The field of row r (0-based).
std::string fieldOf(const Fits &t, const AsciiLayout &layout, txint64 rowBytes, txint64 r) {
    const char *data = static_cast<const char *>(t.dataBuffer);
    return std::string(data + r * rowBytes + layout.offset, static_cast<size_t>(layout.width));
}

bool equalsIgnoringCase(const std::string &a, const char *b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

} // namespace

bool parseAsciiTableNumber(const std::string &field, char letter, int decimals, double &value) {
    const std::string s = withoutBlanks(field, true);
    value = 0.0;
    if (s.empty()) return true;
    size_t pos = 0;
    bool negative = false;
    if (s[pos] == '+' || s[pos] == '-') negative = s[pos++] == '-';
    if (letter != 'I') {
        const std::string rest = s.substr(pos);
        if (equalsIgnoringCase(rest, "NAN")) {
            value = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        if (equalsIgnoringCase(rest, "INF") || equalsIgnoringCase(rest, "INFINITY")) {
            value = negative ? -HUGE_VAL : HUGE_VAL;
            return true;
        }
    }
    // The mantissa's digits without the point, and how many of them are
    // the fraction.
    std::string digits;
    bool point = false;
    txint64 fraction = 0;
    for (; pos < s.size(); ++pos) {
        const char c = s[pos];
        if (c >= '0' && c <= '9') {
            digits += c;
            if (point) ++fraction;
        } else if (c == '.' && !point && letter != 'I') {
            point = true;
        } else {
            break;
        }
    }
    if (digits.empty()) return false;
    txint64 exponent = 0;
    if (pos < s.size()) {
        if (letter == 'I') return false;
        const char c = s[pos];
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd') ++pos;
        else if (c != '+' && c != '-') return false;
        bool negativeExponent = false;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negativeExponent = s[pos++] == '-';
        const size_t first = pos;
        for (; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos)
            if (exponent < 100000) exponent = exponent * 10 + (s[pos] - '0');
        if (pos == first || pos != s.size()) return false;
        if (negativeExponent) exponent = -exponent;
    }
    if (!point && letter != 'I') fraction = decimals;
    std::string text = digits;
    text += 'e';
    text += std::to_string(exponent - fraction);
    double v = 0.0;
    const std::from_chars_result r =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::scientific);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the range of doubles: infinity or zero, as the digits say.
        v = exponent - fraction > 0 ? HUGE_VAL : 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

bool Fits::parseAsciiTFORM(int column, char &letter, int &width, int &decimals) const {
    txString text;
    if (!getStringKey(numbered("TFORM", column).c_str(), text)) return false;
    const std::string form = withoutBlanks(text, false);
    if (form.empty()) return false;
    const char l = static_cast<char>(std::toupper(static_cast<unsigned char>(form[0])));
    if (l != 'A' && l != 'I' && l != 'F' && l != 'E' && l != 'D') return false;
    size_t pos = 1;
    long long w = 0, d = 0;
    const size_t first = pos;
    while (pos < form.size() && std::isdigit(static_cast<unsigned char>(form[pos])) && w < 1000000)
        w = w * 10 + (form[pos++] - '0');
    if (pos == first || w < 1) return false;
    if (pos < form.size() && form[pos] == '.') {
        ++pos;
        while (pos < form.size() && std::isdigit(static_cast<unsigned char>(form[pos])) &&
               d < 1000000)
            d = d * 10 + (form[pos++] - '0');
    }
    letter = l;
    width = static_cast<int>(w);
    decimals = static_cast<int>(d);
    return true;
}

int asciiColumnValueType(const Fits &t, int column) {
    AsciiLayout layout;
    if (!locateAsciiColumn(t, column, layout)) return 0;
    return layout.letter == 'A' ? Fits::columnHoldsStrings : Fits::columnHoldsArray;
}

bool readAsciiTableColumn(const Fits &t, int column, Fits &result) {
    AsciiLayout layout;
    if (!locateAsciiColumn(t, column, layout)) return false;
    txint64 rowBytes = 0, rows = 0;
    rowsOf(t, rowBytes, rows);
    if (!fieldFitsRow(t, column, layout, rowBytes)) return false;

    txString nullText;
    const bool hasNull = t.getStringKey(numbered("TNULL", column).c_str(), nullText);
    const std::string null = withoutBlanks(nullText, false);
    double scale = 1.0, zero = 0.0;
    if (!t.getFloatKey(numbered("TSCAL", column).c_str(), scale) || scale == 0.0) scale = 1.0;
    if (!t.getFloatKey(numbered("TZERO", column).c_str(), zero)) zero = 0.0;

    // The values land in a scratch array first, so that a field that does
    // not read leaves the result untouched.
    Fits values;
    if (layout.letter == 'A') {
        // Character codes, as the binary reader gives an A column.
        const bool created = rows == 0             ? values.create(0, 0, Fits::I1)
                             : layout.width == 1 ? values.create(rows, 1, Fits::I1)
                                                 : values.create(layout.width, rows, Fits::I1);
        if (!created) return false;
        for (txint64 r = 0; r < rows; ++r)
            std::memcpy(values.i1data + r * layout.width,
                        static_cast<const char *>(t.dataBuffer) + r * rowBytes + layout.offset,
                        static_cast<size_t>(layout.width));
    } else {
        // Integers of up to 9 digits are held as I4 (the scaling in bscale
        // and bzero, as for binary integer columns) unless a null value is
        // declared; wider integers and reals as R8 with the scaling applied.
        const bool integer = layout.letter == 'I' && layout.width <= 9 && !hasNull;
        const int type = integer ? Fits::I4 : Fits::R8;
        if (!(rows == 0 ? values.create(0, 0, type) : values.create(rows, 1, type))) return false;
        for (txint64 r = 0; r < rows; ++r) {
            const std::string field = fieldOf(t, layout, rowBytes, r);
            double v = 0.0;
            if (hasNull && withoutBlanks(field, false) == null) {
                v = std::numeric_limits<double>::quiet_NaN();
            } else if (!parseAsciiTableNumber(field, layout.letter, layout.decimals, v)) {
                txString form;
                t.getStringKey(numbered("TFORM", column).c_str(), form);
                tx_output("Column %i, row %lli: '%s' is not a number of the form %s\n", column,
                          static_cast<long long>(r + 1), field.c_str(),
                          withoutBlanks(form, false).c_str());
                return false;
            }
            // Without scaling the value stands as read: -0 + 0 would be +0.
            if (integer) values.i4data[r] = static_cast<int32_t>(v);
            else values.r8data[r] = scale == 1.0 && zero == 0.0 ? v : v * scale + zero;
        }
        if (integer) {
            values.bscale = scale;
            values.bzero = zero;
        }
    }
    values.extensionKind = Fits::ExtTable;
    values.updateHeader();
    if (!result.copy(values)) return false;
    result.columnName = columnTitle(t, column);
    result.columnNumber = column;
    result.fileName = t.fileName;
    result.hduNumber = t.hduNumber;
    return true;
}

bool readAsciiTableStringColumn(const Fits &t, int column, txStringList &result) {
    AsciiLayout layout;
    if (!locateAsciiColumn(t, column, layout)) return false;
    result.setColumnName(columnTitle(t, column).c_str());
    if (layout.letter != 'A') return false;
    txint64 rowBytes = 0, rows = 0;
    rowsOf(t, rowBytes, rows);
    if (!fieldFitsRow(t, column, layout, rowBytes)) return false;
    result.setFileName(t.fileName.c_str());
    result.reserve(result.size() + static_cast<size_t>(rows));
    for (txint64 r = 0; r < rows; ++r) result.append(txString(fieldOf(t, layout, rowBytes, r)));
    return true;
}
