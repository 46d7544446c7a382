/*
 * Appends each text its installed console sink receives to a mutex-guarded list, which callers
 * copy or empty under the same lock.
 */
#pragma once
// Collects the console texts emitted while an instance is alive.
#include <QString>
#include <QStringList>

#include <mutex>

#include "davave_thread.h"

class CapturedConsole {
public:
    CapturedConsole() {
        installConsoleSink([this](const QString &t) {
            std::lock_guard<std::mutex> lock(mutex_);
            texts_.append(t);
        });
    }
    // The sink holds this object's address, so an empty one replaces it before the members go.
    ~CapturedConsole() { installConsoleSink({}); }
    QStringList texts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.clear();
    }

private:
    mutable std::mutex mutex_;
    QStringList texts_;
};
