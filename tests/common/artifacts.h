#pragma once
// Pictures the widget tests grab, kept in the build tree for a person to
// look at after a run (no test reads them back).
#include <QDir>
#include <QImage>
#include <QString>

namespace gui {

inline void saveArtifact(const QImage &image, const QString &name) {
    const QString dir = QStringLiteral(ZZ_BINARY_DIR "/test-artifacts");
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name);
}

} // namespace gui
