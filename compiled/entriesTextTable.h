#pragma once
// The text-table import of the compiled-code library.
#include "davaveType.h"
#include "txString.h"

// Reads the text file named by the string filename: a numeric table (one
// row per line, one column per blank-separated field, as a new temporary
// R8 array of columns x lines) when the option is "number" or the first
// line begins with a digit, a minus sign or a point (and the option is not
// "text"); otherwise, and for an empty file, the lines as a new temporary
// string array. x above 0 is the number of columns, else they are counted
// in the first line. Missing or unreadable fields are 0. Prints "File is
// <columns> x <rows>" for a numeric table. Throws "import: Could not open
// file <name> for reading\n" and the other "import: " messages.
davaveType davaveFunction_import(davaveType filename, davaveType x, txString option = "");
davaveType davaveFunction_import(davaveType filename, txString option = "");
