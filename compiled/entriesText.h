#pragma once
// Entry points of text, files by name, the environment, the clock and the
// interpreter's state. Index results are 1-based whatever the index base.
#include "davaveType.h"
#include "txString.h"

// The number formatted by a format holding exactly one numeric conversion
// (an integer meets a real conversion as a real); any other format throws
// "sprintf: Invalid format".
davaveType davaveFunction_sprintf(davaveType format, davaveType X);
// 1 when the file can be opened for reading, else 0.
davaveType davaveFunction_fileexists(davaveType filename);
// The size in bytes; -1 when the file cannot be opened.
davaveType davaveFunction_filesize(davaveType filename);
// The character of the low byte of n; the empty text for 0.
davaveType davaveFunction_char(davaveType n);
// The 1-based position of Y in X (-1 when absent), case-insensitive with
// "nocase"; for a string array an I4 array of the positions.
davaveType davaveFunction_strpos(davaveType X, davaveType Y, txString option = "");
davaveType davaveFunction_pwd();
// The empty text for an unset variable.
davaveType davaveFunction_getenv(davaveType name);
// The current time (UTC) as a Julian date.
davaveType davaveFunction_now();
davaveType davaveFunction_isvariable(davaveType S);
davaveType davaveFunction_indexbase();
// Trailing white space removed: strings and string arrays in place (the
// result shares them), numbers first turned into their text.
davaveType davaveFunction_strtrim(davaveType X);
// The last nr characters; the whole text for nr at least its length or
// negative.
davaveType davaveFunction_right(davaveType str, davaveType nr);
davaveType davaveFunction_simplifywhitespace(davaveType s);
