#pragma once
// The Qt side of safeFile.h: a QFile opened for reading on a regular file
// only, by the same first look and open that never waits on a named pipe
// or a device; and bytes made in memory written in place of a file whole
// or not at all.
#include <QFile>
#include <QString>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "safeFile.h"

// Opens `file` for reading the regular file `name` (mode: ReadOnly, with
// Text where wanted). False with `why` (when given) saying what the name is
// ("a named pipe") or the system's text of the error.
inline bool openQFileForReading(QFile &file, const QString &name, QIODevice::OpenMode mode,
                                QString *why = nullptr) {
    const QByteArray path = QFile::encodeName(name);
    const int fd = openFileForReading(path.constData());
    if (fd < 0) {
        // The kind of thing the name is, else the system's text (as Qt's
        // own open gives it).
        const int error = errno;
        const char *kind = notRegularFileKind(path.constData());
        if (why) *why = QString::fromLocal8Bit(*kind ? kind : std::strerror(error));
        return false;
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        if (why) *why = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

// Writes `bytes` under `name` through a new file beside it, which replaces
// an old file only when every byte is written and closed (see
// replacingFile). False with `why` (when given) the system's reason, and
// `existed` whether a file of that name stood before.
inline bool replaceFileWithBytes(const QString &name, const QByteArray &bytes,
                                 QString *why = nullptr, bool *existed = nullptr) {
    const QByteArray path = QFile::encodeName(name);
    replacingFile file(path.constData());
    if (existed) *existed = file.targetExisted();
    if (file.isOpen() &&
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file.stream()) !=
            static_cast<size_t>(bytes.size()))
        file.fail();
    if (file.isOpen() && file.commit()) return true;
    if (why) *why = QString::fromLocal8Bit(file.reason().c_str());
    return false;
}
