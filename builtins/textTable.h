#pragma once
// Plain-text tables, shared by the import built-in and the compiled-code
// library's import: one implementation of the file reading, the line
// cutting and the numeric table.
#include <limits>
#include <string>

#include "txTypes.h"

class Fits;

struct importSettings {
    txint64 columns = 0; // above 0: this many columns; else from the first data line
    // Field separator. A blank stands for blanks and tabs: a run of blanks
    // separates once, and each tab separates, so that two tabs in a row
    // enclose an empty field.
    char separator = ' ';
    char comment = '\0'; // a line starting with it counts as empty; NUL: none
    txint64 skip = 0;    // lines passed over at the start
    // The value of a field that is missing or not a number.
    double missing = std::numeric_limits<double>::quiet_NaN();
};

// The numeric table: columns x rows of R8, one row for every line after
// the skipped ones (a comment line or an empty line is a row of missing
// values). Lines end at CR, LF, CR LF or LF CR; a last line without a line
// break counts when it is not empty. Blanks and tabs around a field are
// not part of it. A field is a number only when all of it is one, as the
// C library reads numbers in the "C" locale; a D or d exponent (Fortran,
// IDL) reads as E. Every other field, and a field a row lacks, gives
// s.missing. Without a column count the first line that is neither skipped,
// empty nor a comment gives it; fields beyond the column count are dropped.
// Prints "File is %i x %i" with the table's size first, reports progress
// (notifyProgress), and afterwards one line on the fields that were not
// numbers and one on the lines that were cut, where there were any.
// False when the array cannot be made.
bool readNumberTable(const char *text, txint64 length, importSettings s, Fits &array);

enum class textFileStatus { ok, cannotOpen, cannotRead, noMemory, notText };
// The whole regular file (no directory, device or pipe) in memory; prints
// nothing.
textFileStatus readWholeFile(const char *name, std::string &data);
// readWholeFile for a text: a UTF-8 byte-order mark at the start is left
// out, and a file that holds NUL bytes or is mostly control characters is
// refused (notText, with the reason in *reason).
textFileStatus readTextFile(const char *name, std::string &data, const char **reason);
// The lines readNumberTable would see.
txint64 countTextLines(const char *text, txint64 length);
// Whether the first line that readNumberTable takes for data (not among
// the skipped ones, not empty, not a comment) begins with a decimal digit,
// a minus sign or a point, after its leading white space: the sign of a
// numeric table. False when there is no such line.
bool firstDataLineStartsNumber(const char *text, txint64 length, const importSettings &s);
