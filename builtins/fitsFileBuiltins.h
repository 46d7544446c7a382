#pragma once
// The built-ins that move data between files and values: the functions that
// read FITS files, pictures, header keys and text tables (funcFits.cpp) and
// the procedures that write FITS, text and BMP files and merge files into a
// cube on disk (procWrite.cpp). The two dispatchers' body tables point at
// these.
#include <string>

struct builtinFunctionCall;
class procedureArguments;
class Fits;

// ---- Functions ---------------------------------------------------------------

bool functionReadfits(builtinFunctionCall &call);
bool functionReadfitsextension(builtinFunctionCall &call);
bool functionReadfitsall(builtinFunctionCall &call);
bool functionReadfitsbintable(builtinFunctionCall &call);
bool functionBintablecol(builtinFunctionCall &call);
bool functionListfitsextensions(builtinFunctionCall &call);
bool functionListtablecolumns(builtinFunctionCall &call);
bool functionHeader(builtinFunctionCall &call);
bool functionGetfitskey(builtinFunctionCall &call);
bool functionImport(builtinFunctionCall &call);

// ---- Procedures --------------------------------------------------------------

bool procedureWritefits(procedureArguments &args);
bool procedureExport(procedureArguments &args);
bool procedureWritebmp(procedureArguments &args);
bool procedureCubemerge(procedureArguments &args);

// The export text of a string array (one line per string) or an array (each
// value with `decimals` decimals and a blank, a line feed after each row of
// axis 1, the planes one after the other); any other value an empty file.
// With exportShortest each value is written with the fewest digits that
// read back to it: an R4 element as the float it is (at most 9 significant
// digits), any other as a double (at most 17), in exponent form where that
// is shorter, "nan", "inf" and "-inf" for the values that are no numbers.
// More decimals than a number format can hold (exportDecimalsRefusal) are
// refused before the file is opened. The text goes to a new file that
// replaces the old one only when it is complete: a failed write and the
// operation interrupt, which ends the writing, leave the old file as it
// was. `failure`, when given, receives the line of a failed open or write
// (the file, the system's reason and whether the old file stands), to
// follow "export: ".
struct conValue;
enum exportResult {
    exportWritten,
    exportNotOpened,
    exportNotWritten,
    exportTooManyDecimals,
    exportInterrupted
};
constexpr int exportShortest = -2147483647 - 1;
exportResult exportValue(const char *name, const conValue &data, int decimals,
                         std::string *failure = nullptr);
// The refusal of exportTooManyDecimals, to follow "export: ".
const char *exportDecimalsRefusal();

// ---- Helpers shared with tests -------------------------------------------------

// The picture a file holds (any format Qt's image reader knows) as an I1
// array of width x height grey values (11 R + 16 G + 5 B) >> 5, upright:
// picture pixel (x, y), y counted from the top, is array element
// (x + 1, height - y). False, array untouched, when no picture loads.
bool readPictureAsArray(const char *fileName, Fits &array);
