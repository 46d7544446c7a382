// The main window's file, buffer and window commands, and the main view's
// keyboard stepping through the buffers. Nearly every command composes one
// line of the language and queues it through the console; the display
// follows when the interpreter reports the assigned variable.
#include "ZenMainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>


#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenMultiBuffer.h"
#include "ZenSettings.h"
#include "ZenSingleBuffer.h"
#include "bufferNames.h"
#include "dataLock.h"
#include "davaveLiteral.h"
#include "davave_thread.h"
#include "txStringList.h"
#include "davaveType.h"
#include "qtdavave.h"
#include "shellDialogs.h"
#include "startup.h"
#include "txImportDialog.h"
#include "variables.h"

namespace {

// Shown in the Buffer menu and stepped through with Ctrl+Left/Right.
bool listedVariable(int index) {
    // The caller holds the data lock, as the name and the row are read straight from the variable
    // table. An underscore anywhere in the name hides a variable here, while
    // syncBuffersWithVariables leaves out only names that end in one, so a_b has a buffer but no
    // menu entry.
    const txString name = variableName(index);
    if (name.empty() || name.find('_') != std::string::npos) return false;
    const nodeEnum type = peekVariableRow(index).type;
    return type == typeFits || type == typeTxArr || type == typeStrarr;
}


QString folderOf(const QString &file) {
    // A relative path is made absolute first, so the remembered folder does not depend on the
    // working directory later on. For /data/a.fits the result is /data.
    return QFileInfo(file).absoluteDir().absolutePath().replace(QLatin1Char('\\'), QLatin1Char('/'));
}

void queue(const QString &line) {
    // Without a console the line is dropped silently.
    if (davaveConsole) davaveConsole->executeCommand(line);
}

// "newbuffer" lines for the local files among the URLs, in order; the
// folder of the last one, or an empty string when none was queued.
QString queueNewBufferLines(const QList<QUrl> &urls) {
    QString folder;
    for (const QUrl &url : urls) {
        QString file = url.toLocalFile();
        // toLocalFile gives an empty string for a URL that is not a local file. Such a URL, like a
        // name that cannot be written as a string literal, is skipped without stopping the rest
        // and without changing the folder returned.
        if (file.isEmpty()) continue;
        file.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString literal = davaveStringLiteral(file);
        if (literal.isNull()) continue;
        queue(QStringLiteral("newbuffer ") + literal);
        folder = folderOf(file);
    }
    return folder;
}

} // namespace

bool holdsExtensions(const QString &file) {
    // Only a regular file is looked into here: anything else (a missing
    // file, a pipe, a device) goes to the reader as it is, which refuses it
    // in one line, and the probe never opens a pipe or a device.
    const QByteArray name = QFile::encodeName(file);
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts as one. The tests run from
    // left to right, and the file is opened for counting only after the first two have passed.
    return stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           Fits::countExtensions(name.constData()) > 0;
}

QString currentVariableName(const ZenMainView *view) {
    // The index of a buffer is also the slot of its variable. The slot is checked against the
    // table under the lock, because the table may have changed since the buffer was made current.
    const int index = view->getCurrentBufferIndex();
    if (!view->getCurrentBuffer()) return QString();
    DataReadLocker lock(&dataLock());
    if (index < 0 || index >= variableSlotCount()) return QString();
    return QString::fromStdString(variableName(index));
}

// ---- Files ---------------------------------------------------------------------------

void ZenMainWindow::LoadFile(bool newBuffer) {
    QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Zizuziv - Open File"), settings.openpath,
        QStringLiteral("Fits files (*.fits *.fts *.fits.gz *.fts.gz);;All files (*)"));
    if (file.isEmpty()) return;
    // A file with extensions is handed over to the chooser, which also gets newBuffer; the path
    // below loads files without any.
    if (holdsExtensions(file)) {
        txFitsExtensionDialog dialog(this, file, newBuffer);
        dialog.exec();
        return;
    }
    settings.openpath = folderOf(file);
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString literal = davaveStringLiteral(file);
    // A null literal means that the name cannot be expressed in the language, so nothing is queued
    // and no buffer name is reserved.
    if (literal.isNull()) return;
    // Without a current buffer the file goes to a new one.
    QString name = newBuffer ? QString() : currentVariableName(mainView);
    // An empty name stands both for the request for a new buffer and for the lack of a current
    // variable, so one test covers the two.
    if (name.isEmpty()) name = reserveBufferName();
    {
        waitCursorGuard wait;
        queue(name + QStringLiteral(" = readfits(") + literal + QStringLiteral(")"));
    }
    syncBuffersWithVariables();
}

void ZenMainWindow::LoadClicked() { LoadFile(false); }

void ZenMainWindow::ImportClicked() {
    QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Zizuziv - Import File"),
                                                settings.openpath,
                                                QStringLiteral("Text files (*.txt);;All files (*)"));
    if (file.isEmpty()) return;
    // The folder is remembered as soon as a file is chosen, even if the import dialog is cancelled
    // afterwards.
    settings.openpath = folderOf(file);
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    txImportDialog dialog(this, file);
    if (dialog.exec() != QDialog::Accepted) return;
    // The start-up buffer "buffer1" is kept: the table goes to a new buffer
    // then, and also when no buffer is current.
    QString name = currentVariableName(mainView);
    if (name.isEmpty() || name == QLatin1String("buffer1")) name = reserveBufferName();
    const QString command = dialog.command(name);
    if (!command.isNull()) queue(command);
}

// Finds the file that the current variable was read from and loads it again into the same
// variable, directly or through the extension chooser. A variable without a recorded file name is
// left as it is.
void ZenMainWindow::reloadImage() {
    if (!getCurrentBuffer()) return;
    const int index = getCurrentBufferIndex();
    QString name, file;
    nodeEnum type = typeUnknown;
    {
        // Name, type and file name are copied inside this block, so that nothing points into the
        // variable table once the lock is gone. The chooser below runs its own event loop and must
        // not be opened with the lock held.
        DataReadLocker lock(&dataLock());
        if (index < 0 || index >= variableSlotCount()) return;
        name = QString::fromStdString(variableName(index));
        const conValue &v = peekVariableRow(index);
        type = v.type;
        if (v.type == typeFits && v.fvalue) {
            file = QString::fromStdString(v.fvalue->fileName);
        } else if (v.type == typeTxArr && v.txarrvalue && !v.txarrvalue->empty()) {
            // A list is traced back to its file through its first element only. If that element is
            // not an array, the file name stays empty and nothing is reloaded.
            const davaveType *first = v.txarrvalue->at(0);
            if (first && first->type == typeFits && first->fvalue)
                file = QString::fromStdString(first->fvalue->fileName);
        } else if (v.type == typeStrarr && v.arrvalue) {
            file = QString::fromUtf8(v.arrvalue->getFileName());
        }
    }
    if (file.isEmpty() || name.isEmpty()) return;
    // The stored name can carry an extension suffix that is not part of the path. Everything from
    // ", ext" on is cut off: "/d/a.fits, ext3" is cut at position 9 and leaves "/d/a.fits".
    const int ext = file.indexOf(QLatin1String(", ext"));
    if (ext >= 0) file.truncate(ext);
    // Only a single array from a file without extensions can be read again in one line. Lists,
    // string arrays and files with extensions go to the chooser, which is told not to open a new
    // buffer.
    if (type == typeFits && !holdsExtensions(file)) {
        const QString literal = davaveStringLiteral(file);
        if (literal.isNull()) return;
        queue(name + QStringLiteral(" = readfits(") + literal + QStringLiteral(")"));
        return;
    }
    txFitsExtensionDialog dialog(this, file, false);
    dialog.exec();
}

void ZenMainWindow::copyImage() {
    if (ZenBaseBuffer *b = getCurrentBuffer()) b->copyImage(2);
}

void ZenMainWindow::pasteImage() {
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // File URLs are looked at first, because copied files often come with a text form too, which
    // would otherwise end up in the console as input.
    if (data && data->hasUrls()) {
        queueNewBufferLines(data->urls());
        return;
    }
    if (davaveConsole) davaveConsole->paste();
}

void ZenMainWindow::dropEvent(QDropEvent *event) {
    const QMimeData *data = event->mimeData();
    if (data && data->hasUrls()) {
        const QString folder = queueNewBufferLines(data->urls());
        // The folder is empty when none of the URLs gave a line, and the last folder then stays in
        // the settings.
        if (!folder.isEmpty()) settings.openpath = folder;
    } else if (davaveConsole) {
        // The console runs dropped text like pasted text.
        QApplication::sendEvent(davaveConsole, event);
    }
    event->accept();
}

void ZenMainWindow::adaptFileMenu() {
    ZenBaseBuffer *b = getCurrentBuffer();
    bool enable = false;
    // qobject_cast of a null buffer gives null, so without a buffer the header entry is disabled.
    // A multi buffer needs a selected child, since the header shown has to belong to one array.
    if (qobject_cast<ZenSingleBuffer *>(b))
        enable = true;
    else if (auto *m = qobject_cast<ZenMultiBuffer *>(b))
        enable = m->selectedChild != nullptr;
    headerAction->setEnabled(enable);
}

// ---- Buffers -------------------------------------------------------------------------

void ZenMainWindow::fillBufferMenu() {
    // The positions in this menu carry meaning: five commands at 0 to 4, the separator at 5 and
    // the variables from 6 on. buffersTriggered and buffersClicked count on this order, and a new
    // command here would shift both. The map is cleared together with the menu so that the two
    // always describe the same list.
    bufferMenu->clear();
    bufferMenuIndex.clear();
    bufferMenu->addAction(QStringLiteral("New"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    bufferMenu->addAction(QStringLiteral("New from file..."))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    bufferMenu->addAction(QStringLiteral("Duplicate current"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    bufferMenu->addAction(QStringLiteral("Delete current"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    bufferMenu->addAction(blinkTimer->isActive() ? QStringLiteral("Stop blinking")
                                                 : QStringLiteral("Blink buffers..."));
    bufferMenu->addSeparator();
    QList<int> listed;
    {
        DataReadLocker lock(&dataLock());
        for (int i = 0; i < variableSlotCount(); ++i)
            if (listedVariable(i)) listed.append(i);
    }
    // The captions take the lock themselves.
    for (int position = 0; position < listed.size(); ++position) {
        bufferMenu->addAction(bufferCaption(listed[position], false));
        // Keeps the variable's slot for each entry, because the hidden variables make positions
        // and slots differ.
        bufferMenuIndex[position] = listed[position];
    }
}

void ZenMainWindow::buffersTriggered(QAction *action) {
    const int p = bufferMenu->actions().indexOf(action);
    if (p < 0) return;
    // Closes the gap left by the separator. The first variable, at action 6, becomes code 5, which
    // buffersClicked turns into position 0 of bufferMenuIndex.
    buffersClicked(p < 6 ? p : p - 1);
}

// Codes 0 to 4 are the fixed commands, and 5 and above select a listed variable. The blink timer
// and the keyboard stepping also come in here with 5 plus a position, so all three ways of
// switching share the same checks.
void ZenMainWindow::buffersClicked(int which) {
    switch (which) {
    case 0:
        queue(reserveBufferName() + QStringLiteral(" = fits(naxis1, naxis2)"));
        return;
    case 1:
        LoadFile(true);
        return;
    case 2: {
        const QString current = currentVariableName(mainView);
        if (!current.isEmpty()) queue(reserveBufferName() + QStringLiteral(" = ") + current);
        return;
    }
    case 3: {
        const QString current = currentVariableName(mainView);
        if (!current.isEmpty()) queue(QStringLiteral("free ") + current);
        return;
    }
    case 4:
        // The one entry both starts and stops: while the timer runs, it stops it and the dialog is
        // not opened.
        if (blinkTimer->isActive()) {
            blinkTimer->stop();
            return;
        }
        blinkPosition = 0;
        startBlinking();
        return;
    default:
        break;
    }
    // The fixed codes have returned by now, so only negative ones are caught here.
    if (which < 5) return;
    // A variable assigned since the last update may not have a buffer yet. It gets one here,
    // before getBuffer looks for it.
    syncBuffersWithVariables();
    // A stale or missing entry selects nothing.
    const auto found = bufferMenuIndex.constFind(which - 5);
    if (found == bufferMenuIndex.constEnd()) return;
    const int index = found.value();
    ZenBaseBuffer *buffer = mainView->getBuffer(index);
    if (!buffer) return;
    mainView->setCurrentBuffer(index);
    buffer->activateBuffer();
    applyBufferOptions();
}

// The blink dialog lists every variable that holds an array, checked; the
// names still checked after "Ok" are blinked when there are two or more.
void ZenMainWindow::startBlinking() {
    QStringList names;
    {
        // The names are copied in this block, so the lock is free while the dialog waits for the
        // user and the interpreter can go on.
        DataReadLocker lock(&dataLock());
        for (int i = 0; i < variableSlotCount(); ++i) {
            const conValue &v = peekVariableRow(i);
            if (v.type != typeFits || !v.fvalue) continue;
            const QString name = QString::fromStdString(variableName(i));
            if (!name.isEmpty()) names.append(name);
        }
    }
    blinkDialog->setNames(names);
    if (blinkDialog->exec() != QDialog::Accepted) return;
    blinkNames = blinkDialog->checkedNames();
    // The box value is the timer's interval in milliseconds. With fewer than two names there is
    // nothing to alternate, so the timer is not started.
    if (blinkNames.size() >= 2) blinkTimer->start(blinkDialog->timeStepBox->value());
}

void ZenMainWindow::blinkTimerTimeout() {
    if (blinkNames.isEmpty()) return;
    // The position advances before it is used, so the first tick after a start shows the second
    // name. With three names the order is 1, 2, 0, 1 and so on.
    blinkPosition = (blinkPosition + 1) % blinkNames.size();
    const QString wanted = blinkNames.at(blinkPosition);
    int position = -1;
    {
        DataReadLocker lock(&dataLock());
        // The name is matched against the variable table anew at each tick, because a slot may
        // have been freed or given to another variable since the menu was filled. A name that is
        // not found skips this tick and the timer goes on.
        for (auto it = bufferMenuIndex.constBegin(); it != bufferMenuIndex.constEnd(); ++it) {
            const int index = it.value();
            if (index >= 0 && index < variableSlotCount() &&
                QString::fromStdString(variableName(index)) == wanted)
                position = it.key();
        }
    }
    // Called outside the block above, since buffersClicked takes the lock itself through
    // syncBuffersWithVariables.
    if (position >= 0) buffersClicked(position + 5);
}

void ZenMainWindow::syncBuffersWithVariables() {
    for (int i = 0;; ++i) {
        // The lock is taken anew for each slot and the slot count is read again with it, so the
        // loop also ends correctly when the table has changed between two rounds.
        DataReadLocker lock(&dataLock());
        if (i >= variableSlotCount()) return;
        const conValue &v = peekVariableRow(i);
        const bool hasData = (v.type == typeFits && v.fvalue) ||
                             (v.type == typeStrarr && v.arrvalue) ||
                             (v.type == typeTxArr && v.txarrvalue);
        if (!hasData) continue;
        // The names that never get a buffer (as for a reported assignment).
        const txString name = variableName(i);
        if (name.empty() || name.back() == '_') continue;
        ZenBaseBuffer *buffer = mainView->getBuffer(i);
        davaveType *shown = buffer ? buffer->getValue() : nullptr;
        bool matching = false;
        if (v.type == typeTxArr) {
            matching = qobject_cast<ZenMultiBuffer *>(buffer) != nullptr;
            // A different pointer means that the variable was given new data while the buffer kept
            // its kind. The buffer then stays, but its old limits no longer fit, so it is marked
            // for rescaling.
            if (matching && shown && shown->txarrvalue != v.txarrvalue) buffer->needRescale = true;
        } else if (qobject_cast<ZenSingleBuffer *>(buffer) && shown && shown->type == v.type) {
            matching = true;
            // Arrays and string arrays keep their data in different members, so the pointers are
            // compared as plain addresses, chosen by type.
            const void *was = v.type == typeFits ? static_cast<const void *>(shown->fvalue)
                                                 : static_cast<const void *>(shown->arrvalue);
            const void *is = v.type == typeFits ? static_cast<const void *>(v.fvalue)
                                                : static_cast<const void *>(v.arrvalue);
            if (was != is) buffer->needRescale = true;
        }
        if (matching) continue;
        // A buffer of the wrong kind is replaced (and deleted), not orphaned.
        auto *copy = new davaveType(v);
        ZenBaseBuffer *made = buffer ? mainView->updateBuffer(i, copy) : mainView->createBuffer(i, copy);
        if (!made) delete copy;
    }
}

// ---- Window --------------------------------------------------------------------------

void ZenMainWindow::windowsTriggered(QAction *action) {
    if (!action) return;
    // Unless it was set separately, iconText is the menu text without its & mark and trailing
    // dots, so the comparisons below do not depend on the keyboard shortcuts. A changed menu text
    // has to be changed here as well.
    const QString text = action->iconText();
    QWidget *panel = nullptr;
    if (text == QLatin1String("Viewing Tools"))
        panel = viewingTools;
    else if (text == QLatin1String("DAVAVE - Dav Ivur Udurizazav"))
        panel = davaveConsole;
    else if (text == QLatin1String("Spectrum"))
        panel = cubeSpectrum;
    if (panel) {
        // isHidden tells whether the panel itself was hidden, whereas isVisible would also be
        // false while the main window is hidden.
        panel->setVisible(panel->isHidden());
        return;
    }
    if (text == QLatin1String("Remove Grid"))
        mainView->setGridMode(1);
    else if (text == QLatin1String("Grid 2x1"))
        mainView->setGridMode(2);
    else if (text == QLatin1String("Grid 2x2"))
        mainView->setGridMode(4);
}

void ZenMainWindow::updateWindowsMenu() {
    const QList<QAction *> actions = windowMenu->actions();
    // The order has to match the first three entries of the Window menu, as panel and action are
    // paired by position alone.
    QWidget *panels[] = {viewingTools, davaveConsole, cubeSpectrum};
    for (int i = 0; i < 3 && i < actions.size(); ++i)
        actions[i]->setChecked(panels[i] && !panels[i]->isHidden());
}

// ---- Keyboard stepping in the main view ----------------------------------------------

void ZenMainView::keyPressEvent(QKeyEvent *event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    if (!ctrl || (key != Qt::Key_Right && key != Qt::Key_Left)) {
        QWidget::keyPressEvent(event);
        return;
    }
    mainWindow->focusRequest = true;
    int k = 0, count = 0;
    {
        // Counts the listed variables, and in k those up to and including the current slot. With
        // listed slots 3, 5 and 8 and slot 5 current, count is 3 and k is 2.
        DataReadLocker lock(&dataLock());
        const int current = currentIndex.load();
        for (int i = 0; i < variableSlotCount(); ++i) {
            if (!listedVariable(i)) continue;
            ++count;
            if (i <= current) ++k;
        }
    }
    // Filled again first, so that the positions in bufferMenuIndex match the count just made. It
    // comes after the block because fillBufferMenu takes the lock itself.
    mainWindow->fillBufferMenu();
    // In the example, Right gives code 7, position 2 and slot 8, and Left gives code 5, position 0
    // and slot 3. The limits on k stop the stepping at both ends, without wrapping around.
    if (key == Qt::Key_Right && k < count)
        mainWindow->buffersClicked(k + 5);
    else if (key == Qt::Key_Left && k >= 2)
        mainWindow->buffersClicked(k + 3);
    event->accept();
}
