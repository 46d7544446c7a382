/*
 * Turns the image writer's own format list into a filter text and hands it, with the remembered
 * folder, to Qt's save dialog.
 */
#include "getSaveImageFileName.h"

#include <QFileDialog>
#include <QImageWriter>
#include <QStringList>

#include "ZenSettings.h"

QString saveImageFilterText() {
    QStringList names;
    for (const QByteArray &format : QImageWriter::supportedImageFormats())
        names.append(QString::fromLatin1(format));
    const int png = names.indexOf(QStringLiteral("png"));
    if (png >= 0) {
        names.removeAt(png);
        names.prepend(QStringLiteral("png"));
    }
    QString text;
    // Qt splits filters at ";;". Each pattern brings its own separator, so without any formats the
    // text is just "*".
    for (const QString &name : names) text += QStringLiteral("*.") + name + QStringLiteral(";;");
    return text + QLatin1Char('*');
}

QString getSaveImageFileName(QString *selectedFilter) {
    if (!selectedFilter) return QString();
    return QFileDialog::getSaveFileName(nullptr, QStringLiteral("Zizuziv - Save as image"),
                                        settings.savepath, saveImageFilterText(), selectedFilter);
}
