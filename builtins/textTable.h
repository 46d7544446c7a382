#pragma once
// Plain-text tables, shared by the import built-in and the compiled-code
// library's import: one implementation of the file reading, the line
// cutting and the numeric table.
#include <limits>
#include <string>

#include "txTypes.h"

class Fits;

struct importSettings {
    txint64 columns = 0;  // above 0: this many columns; else from the first line
    char separator = ' '; // field separator
    char comment = '\0';  // a line starting with it counts as empty; NUL: none
    txint64 skip = 0;     // lines passed over at the start
    // The value of a field that is missing or of which nothing can be read.
    double missing = std::numeric_limits<double>::quiet_NaN();
};

// The numeric table: columns x rows of R8 (a missing or unreadable field
// gives s.missing). Lines end at CR, LF, CR LF or LF CR; a last line
// without a line break counts when it is not empty. Each line's white space
// is simplified (txString::simplifyWhiteSpace) before it is cut at the
// separator; a number is what strtod reads at the start of a field, in the
// "C" locale. Prints "File is %i x %i" first and reports progress
// (notifyProgress). False when the array cannot be made.
bool readNumberTable(const char *text, txint64 length, importSettings s, Fits &array);

enum class textFileStatus { ok, cannotOpen, cannotRead, noMemory };
// The whole regular file (no directory, device or pipe) in memory; prints
// nothing.
textFileStatus readWholeFile(const char *name, std::string &data);
// The lines readNumberTable would see.
txint64 countTextLines(const char *text, txint64 length);
// Whether the first line, white space simplified, begins with a decimal
// digit, a minus sign or a point (the sign of a numeric table). False for
// an empty text.
bool firstLineStartsNumber(const std::string &data);
