#include "imageSaveName.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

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
