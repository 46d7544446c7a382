#pragma once
// Helpers of the viewer dialog tests: menu entries by their text, the last
// queued command, the file dialog answered as a user would, grabs kept for
// a look.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

#include "gui_harness.h"
#include "test_paths.h"
#include "artifacts.h"

namespace viewers {

// The entry of the main window's menus (and their submenus) with that text.
inline QAction *menuEntry(QWidget *window, const QString &text) {
    std::function<QAction *(const QList<QAction *> &)> search = [&](const QList<QAction *> &actions) -> QAction * {
        for (QAction *a : actions) {
            if (a->text() == text) return a;
            if (a->menu())
                if (QAction *found = search(a->menu()->actions())) return found;
        }
        return nullptr;
    };
    auto *mw = qobject_cast<QMainWindow *>(window);
    return mw ? search(mw->menuBar()->actions()) : nullptr;
}

inline QString lastQueued() {
    const QStringList q = gui::queuedLines();
    return q.isEmpty() ? QString() : q.last();
}

// Chooses the file in the next file dialog.
inline void chooseFile(const QString &file) {
    gui::onNextModalOf<QFileDialog>([file](QFileDialog *d) {
        d->selectFile(file);
        if (auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) edit->setText(file);
        static_cast<QDialog *>(d)->done(QDialog::Accepted);
    });
}

// A click on the indicator of a radio button or check box (they are often
// wider than their texts, and a click beside the text does nothing).
inline void click(QAbstractButton *b) {
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(8, b->height() / 2));
}

// Types into a line edit or an editable combo box as a user does: focused,
// the old text replaced.
inline void typeInto(QWidget *w, const QString &text) {
    QApplication::setActiveWindow(w->window());
    w->setFocus();
    if (auto *e = qobject_cast<QLineEdit *>(w)) e->selectAll();
    if (auto *c = qobject_cast<QComboBox *>(w)) c->lineEdit()->selectAll();
    QTest::keyClicks(w, text);
}

inline QImage keepGrab(QWidget *w, const char *name) {
    const QImage image = w->grab().toImage();
    image.save((gui::artifactDir() + QLatin1Char('/')) + QLatin1String(name) + QStringLiteral(".png"));
    return image;
}

} // namespace viewers
