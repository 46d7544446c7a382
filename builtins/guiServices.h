#pragma once
// What the built-ins need of the viewer, through Qt Core only: whether the
// one main window exists, and the user-menu map that userDialog fills and
// the main window's user menu lists.
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

// The one main window, null while none exists. The viewer publishes it once
// its constructor has run and clears it before the window goes; the
// built-ins only test it.
void setMainWindow(QObject *window);
QObject *mainWindow();
inline bool mainWindowExists() { return mainWindow() != nullptr; }

// The fields of one user dialog, in the order userDialog was given them.
struct StringListTriple {
    QStringList first;
    QStringList second;
    QStringList third;
};

// The user-menu map: dialog name -> its three lists, ordered by name. It is
// written on the interpreter thread and read on the GUI thread; every access
// goes through these calls, which guard it with a mutex of their own.
//
// Sets (or replaces) the entry of that name; the other entries stay.
void setUserMenuEntry(const QString &name, const StringListTriple &lists);
// False, lists untouched, when there is no entry of that name.
bool userMenuEntry(const QString &name, StringListTriple *lists);
// The names in map order (for the user menu).
QStringList userMenuNames();
// A copy of the whole map.
QMap<QString, StringListTriple> userMenuSnapshot();

// While non-zero, a rebuilt display buffer keeps its display settings. The
// file-reading built-ins clear it before they read, so that the buffer of
// freshly read data starts with fresh settings and the initial zoom; the
// viewer sets it again once it has applied that zoom.
extern std::atomic<int> keepDisplaySettings;
