#pragma once
// Helpers of the small-dialog tests: menu entries by text, artefacts.
#include <QAction>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "ZenMainWindow.h"
#include "test_paths.h"
#include "artifacts.h"

namespace small {

inline QAction *entry(QMenu *menu, const QString &text) {
    if (!menu) return nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// The menu bar's menu with the given title ("&Options").
inline QMenu *menu(ZenMainWindow *w, const QString &title) {
    for (QAction *a : w->menuBar()->actions())
        if (a->text() == title) return a->menu();
    return nullptr;
}

inline void saveArtifact(QWidget *w, const QString &name) {
    const QString dir = gui::artifactDir();
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name);
}

} // namespace small
