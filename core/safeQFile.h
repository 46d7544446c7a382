#pragma once
// The Qt side of safeFile.h: a QFile opened for reading on a regular file
// only, by the same first look and open that never waits on a named pipe
// or a device.
#include <QFile>
#include <QString>

#include <unistd.h>

#include <string>

#include "safeFile.h"

// Opens `file` for reading the regular file `name` (mode: ReadOnly, with
// Text where wanted). False with `why` (when given) saying what the name is
// or the system's reason.
inline bool openQFileForReading(QFile &file, const QString &name, QIODevice::OpenMode mode,
                                QString *why = nullptr) {
    std::string reason;
    const int fd = openFileForReading(QFile::encodeName(name).constData(), &reason);
    if (fd < 0) {
        if (why) *why = QString::fromStdString(reason);
        return false;
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        if (why) *why = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}
