#pragma once
// What the image-reduction dialog tests share: the dialog a menu entry
// opened, its fields by label, the console's last lines and variable data.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "Fits.h"
#include "dataLock.h"
#include "davaveType.h"
#include "gui_harness.h"
#include "imRedGeneric.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "variables.h"

namespace imred {

// The visible image-reduction dialog of class T, or null.
template <typename T> T *openDialog() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<T *>(w))
            if (d->isVisible()) return d;
    if (zenMainWindow)
        for (T *d : zenMainWindow->findChildren<T *>())
            if (d->isVisible()) return d;
    return nullptr;
}

inline QPushButton *button(QWidget *dialog, const QString &text) {
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

// A click as a user makes it; a radio button is hit on its indicator.
// Opens the "&ImRed" entry with this text; the dialog of class T it shows.
template <typename T> T *openEntry(gui::windowHarness &h, const char *text) {
    for (QAction *a : h.window->imredMenu->actions())
        if (a->text() == QLatin1String(text)) a->trigger();
    return openDialog<T>();
}

inline void click(QWidget *w) {
    if (qobject_cast<QRadioButton *>(w))
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
    else
        QTest::mouseClick(w, Qt::LeftButton);
}

// Presses the dialog's Ok button.
inline void ok(QWidget *d) { click(button(d, "Ok")); }

// The `which`-th field of type T right of the label with this text in one
// of the dialog's grids (in the next column, or in the box there).
template <typename T> T *fieldBeside(QWidget *dialog, const QString &label, int which = 0) {
    for (QGridLayout *grid : dialog->findChildren<QGridLayout *>()) {
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int c = 0; c + 1 < grid->columnCount() + 1; ++c) {
                QLayoutItem *at = grid->itemAtPosition(r, c);
                auto *l = at ? qobject_cast<QLabel *>(at->widget()) : nullptr;
                if (!l || l->text() != label) continue;
                std::vector<T *> found;
                for (int k = c + 1; k < grid->columnCount(); ++k) {
                    QLayoutItem *item = grid->itemAtPosition(r, k);
                    if (!item) continue;
                    if (qobject_cast<QLabel *>(item->widget())) break;
                    if (auto *w = qobject_cast<T *>(item->widget())) found.push_back(w);
                    if (QLayout *inner = item->layout())
                        for (int i = 0; i < inner->count(); ++i)
                            if (auto *w = qobject_cast<T *>(inner->itemAt(i)->widget())) found.push_back(w);
                }
                return which < int(found.size()) ? found[size_t(which)] : nullptr;
            }
        }
    }
    return nullptr;
}

// The widget Tab moves to from w: the next one in the focus chain that
// takes focus by Tab, is shown and enabled, and is not a part of another.
inline QWidget *nextTabStop(QWidget *w) {
    for (QWidget *n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain())
        if ((n->focusPolicy() & Qt::TabFocus) && n->isVisible() && n->isEnabled() && !n->focusProxy()) return n;
    return nullptr;
}

// Replaces a field's text as a user does: select all, type.
inline void retype(QWidget *field, const QString &text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        QTest::keyClicks(field, text);
}

// The command the last Ok echoed: the console's last line after the prompt.
inline QString lastEcho() {
    const QStringList lines = gui::consoleLines(davaveConsole);
    for (int i = lines.size() - 1; i >= 0; --i)
        if (lines[i].startsWith(QLatin1String("DAVAVE> "))) return lines[i].mid(8);
    return QString();
}

// Lets the interpreter run what was queued and the closed dialogs go.
inline bool settle(gui::windowHarness &h) {
    const bool idle = h.waitIdle();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return idle;
}

inline QString lastQueued() {
    const QStringList q = gui::queuedLines();
    return q.isEmpty() ? QString() : q.last();
}

// A copy of an array variable, or an empty Fits when there is none.
inline bool variableArray(const char *name, Fits &out) {
    DataReadLocker lock(&dataLock());
    const int i = findVariableGlobal(name);
    if (i < 0) return false;
    const conValue &v = peekVariableRow(i);
    if (v.type != typeFits || !v.fvalue) return false;
    return out.copy(*v.fvalue);
}

inline double valueAt(const Fits &f, txint64 x, txint64 y, txint64 z = 1) {
    return f.valueAt((x - 1) + f.naxis[1] * ((y - 1) + f.axisLength(2) * (z - 1)));
}

inline bool variableExists(const char *name) {
    DataReadLocker lock(&dataLock());
    return findVariableGlobal(name) >= 0;
}

// Makes the buffer of a variable current.
inline void makeCurrent(const char *name) {
    int index;
    {
        DataReadLocker lock(&dataLock());
        index = findVariableGlobal(name);
    }
    zenMainWindow->mainView->setCurrentBuffer(index);
}

} // namespace imred
