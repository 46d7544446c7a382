#pragma once
// The text file of a spectrum that the spectrum view and the cube spectrum
// panel export: one line per element, "%20.10f %20.10f\n" with the element's
// x (first + i * step) and its physical value.
#include <QString>

class Fits;

// Writes the lines to `name` through a new file that replaces an old one
// only when every line is written. Empty on success, else the text of the
// warning box: the file, the system's reason and whether an old file stands.
QString writeSpectrumText(const QString &name, double first, double step, const Fits &values);
