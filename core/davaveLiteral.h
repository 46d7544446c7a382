#pragma once
// Texts that the GUI splices into command lines of the language.
#include <QString>

// The language's string literal of a text: the text between double quotes,
// with backslash and double quote escaped and line feed and tab written as
// \n and \t, so that the text reaches the built-in unchanged. A text with
// another control character cannot be written: the result is then a null
// QString and the console says why. Every file name that the GUI puts into
// a command line goes through here.
QString davaveStringLiteral(const QString &text);
