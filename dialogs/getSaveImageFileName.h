#pragma once
// The one file chooser for saving a picture in a common image format.
#include <QString>

// Asks for a file name, starting in the remembered save folder, with one
// bare pattern per image format Qt can write ("*.png" first) and the
// catch-all "*". The chosen pattern goes to *selectedFilter; the result is
// the chosen name, empty when cancelled or when selectedFilter is null.
// Neither the extension nor the save folder is changed here: the caller
// adds the one of the filter and stores the folder it saved in.
QString getSaveImageFileName(QString *selectedFilter);

// The filter text of that chooser: "*.png;;*.bmp;;...;;*".
QString saveImageFilterText();
