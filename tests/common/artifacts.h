#pragma once
// Pictures the widget tests grab, kept in the build tree for a person to
// look at after a run (no test reads them back).
#include <QDir>
#include <QImage>
#include <QString>

#include "test_paths.h"

namespace gui {

// The folder of the pictures, made when first asked for.
inline QString artifactDir() {
    const QString dir = QString::fromStdString(ZZ_BINARY_DIR + "/test-artifacts");
    QDir().mkpath(dir);
    return dir;
}

inline void saveArtifact(const QImage &image, const QString &name) {
    image.save(artifactDir() + QLatin1Char('/') + name);
}

} // namespace gui
