/*
 * Holds state shared between threads: the window pointer in an atomic, the menu map behind one
 * mutex. Readers get copies made under the lock, so later changes to the map don't reach them.
 */
#include "guiServices.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

std::atomic<QObject *> mainWindowObject{nullptr};

// A function-local static is built at its first call, so callers running during static
// initialisation find it ready.
QMutex &userMenuMutex() {
    static QMutex mutex;
    return mutex;
}

QMap<QString, StringListTriple> &userMenuMap() {
    static QMap<QString, StringListTriple> map;
    return map;
}

} // namespace

std::atomic<int> keepDisplaySettings{0};

void setMainWindow(QObject *window) { mainWindowObject.store(window); }

QObject *mainWindow() { return mainWindowObject.load(); }

void setUserMenuEntry(const QString &name, const StringListTriple &lists) {
    QMutexLocker lock(&userMenuMutex());
    userMenuMap().insert(name, lists);
}

bool userMenuEntry(const QString &name, StringListTriple *lists) {
    QMutexLocker lock(&userMenuMutex());
    const auto it = userMenuMap().constFind(name);
    if (it == userMenuMap().constEnd()) return false;
    // A null lists turns the call into a plain test for existence.
    if (lists) *lists = it.value();
    return true;
}

QStringList userMenuNames() {
    QMutexLocker lock(&userMenuMutex());
    return userMenuMap().keys();
}

QMap<QString, StringListTriple> userMenuSnapshot() {
    QMutexLocker lock(&userMenuMutex());
    return userMenuMap();
}
