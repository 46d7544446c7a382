#pragma once
// The column readers of ASCII TABLE extensions, behind the table operations
// of Fits (columnValueType, readBinTableColumn, readBinTableStringColumn),
// which hand an ASCII table to them.
#include <string>

#include "txTypes.h"

class Fits;
class txStringList;

// Row width in bytes and row count of a table array as read (Fits::ReadFits
// of a TABLE or BINTABLE extension): its first and second length.
void tableRows(const Fits &table, txint64 &rowBytes, txint64 &rows);

int asciiColumnValueType(const Fits &table, int column);
bool readAsciiTableColumn(const Fits &table, int column, Fits &result);
bool readAsciiTableStringColumn(const Fits &table, int column, txStringList &result);
// One numeric field (letter I, F, E or D, d decimals) read the Fortran way;
// false when the text is not a number of that form.
bool parseAsciiTableNumber(const std::string &field, char letter, int decimals, double &value);
