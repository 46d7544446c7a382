#pragma once
// Shared pieces of the composite-dialog tests: fixture files written by
// astropy, and pixel reading.
#include <QDir>
#include "test_dir.h"
#include <QImage>
#include <QString>

#include <string>

#include "python_runner.h"

namespace composite {

inline const char *dir() {
    static const std::string d = zz::testPath("composite");
    return d.c_str();
}

// Runs a Python program after the numpy / astropy imports; returns what it
// printed.
inline std::string python(const std::string &body) {
    QDir().mkpath(dir());
    return runPython("import numpy as np\nfrom astropy.io import fits\nimport os\nos.chdir('" +
                     std::string(dir()) + "')\n" + body);
}

inline QString path(const char *name) { return QString::fromLatin1(dir()) + "/" + name; }

} // namespace composite
