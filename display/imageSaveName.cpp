#include "imageSaveName.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMessageBox>
#include <QSaveFile>

#include "safeFile.h"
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
    const bool existed = QFileInfo::exists(name);
    const auto fail = [&](const QString &reason) {
        if (error) *error = reason + QString::fromLatin1(previousFileNote(existed));
        return false;
    };
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    // The format of the suffix, as a writer given the name would take it.
    QImageWriter writer(&file, QFileInfo(name).suffix().toLower().toLatin1());
    if (!writer.write(picture)) {
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.cancelWriting();
        file.commit();
        return fail(reason);
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}
