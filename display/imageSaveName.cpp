#include "imageSaveName.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMessageBox>

#include "safeFile.h"
#include "safeQFile.h"
#include "shellDialogs.h"

QString askImageSaveName(QWidget *parent) {
    QString filter;
    const QString confirmed = getSaveImageFileName(&filter);
    if (confirmed.isEmpty()) return QString();
    // "*.png" gives ".png"; the catch-all "*" gives nothing to add.
    const QString suffix = filter.mid(1);
    QString name = confirmed;
    if (!name.endsWith(suffix, Qt::CaseSensitive)) name += suffix;
    // The chooser confirmed the name as typed; a file under the longer name
    // is not replaced without asking.
    if (name != confirmed && QFileInfo::exists(name)) {
        const auto answer = QMessageBox::question(
            parent, QStringLiteral("Zizuziv"),
            QStringLiteral("%1 already exists.\nDo you want to replace it?")
                .arg(QDir::toNativeSeparators(name)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return QString();
    }
    return name;
}

bool writePictureFile(const QImage &picture, const QString &name, QString *error) {
    // The picture is encoded first, then written to a new file beside the
    // old one, which it replaces only when every byte is written: a full
    // disk or a quota keeps the old picture as it was.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The format of the suffix, as a writer given the name would take it.
        QImageWriter writer(&buffer, QFileInfo(name).suffix().toLower().toLatin1());
        if (!writer.write(picture)) {
            if (error) *error = writer.errorString();
            return false;
        }
    }
    QString reason;
    bool existed = false;
    if (!replaceFileWithBytes(name, bytes, &reason, &existed)) {
        if (error) *error = reason + QString::fromLatin1(previousFileNote(existed));
        return false;
    }
    return true;
}
