/*
 * Lets the user edit DAVAVE scripts in a multi-document window and sends the active one to the
 * console's command queue. A document is an MdiChild, a text editor that knows its own file and
 * modified state; MainWindow owns the MDI area, the actions and the menus, and passes each edit or
 * save command to whichever child is active. No separate list of documents is kept: lookups ask
 * the MDI area, since a closed child deletes itself. A child needs initUntitled or a successful
 * loadFile before it is usable. Closing goes through the child's question about unsaved changes,
 * and one refusal keeps the editor open.
 */
#include "scriptEditor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QStatusBar>
#include <QTextStream>
#include <QToolBar>

#include <cmath>

// The window mapper is deprecated in Qt 5.15 but still the way the Window
// menu's entries reach their windows here.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QSignalMapper>
QT_WARNING_POP

#include "ZenSettings.h"
#include "highlighter.h"
#include "safeQFile.h"
#include "qtdavave.h"

namespace {

// Numbers untitled documents; it only grows during a run.
int documentCounter = 1;

// These two names select the QSettings store that the constructor reads and closeEvent writes.
// Changing either one makes a saved window position and size unfindable, so the defaults apply
// again.
const char *const editorOrganisation = "Trolltech";
const char *const editorApplication = "MDI Example";

// Builds the style sheet for one document: family "Courier" and size 10 give "font-family:
// Courier; font-size: 10pt". The size is in points, not pixels.
QString documentStyle(const QString &family, int size) {
    return QStringLiteral("font-family: ") + family + QStringLiteral("; font-size: ") + QString::number(size) +
           QStringLiteral("pt");
}

// The small pictures of the editor's actions, drawn here.
QIcon editorIcon(const QString &kind) {
    // The canvas has to hold the coordinates used below: the pages of "new" and "paste" reach down
    // to 20.5 and need 22 pixels, while the lower page of "copy" ends at 15.5 and fits in 16. An
    // unknown kind yields an empty transparent picture of 16 pixels.
    const int size = (kind == QLatin1String("new") || kind == QLatin1String("cut") ||
                      kind == QLatin1String("paste"))
                         ? 22
                         : 16;
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents, so the fill must come before any drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Most rectangles below sit on half coordinates, so that this one pixel wide pen covers whole
    // pixels instead of being smeared over two by the antialiasing.
    const QPen outline(Qt::black, 1);
    auto page = [&](const QRectF &r) {
        p.setPen(outline);
        p.setBrush(Qt::white);
        p.drawRect(r);
        // Text lines start 3 below the top edge and repeat every 2.5 until 1 above the bottom. For
        // a page from 1.5 to 12.5 they lie at 4.5, 7 and 9.5; the next, 12, is past the limit of
        // 11.5.
        for (double y = r.top() + 3; y < r.bottom() - 1; y += 2.5) p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    };
    if (kind == QLatin1String("new")) {
        page(QRectF(3.5, 5.5, 12, 15));
        p.setPen(QPen(QColor(230, 170, 0), 1.5));
        const QPointF c(16.5, 5.5);
        // Four strokes through the centre, 45 degrees apart, make a star of eight rays. For i = 1
        // the offset is about (3.2, 3.2), so the stroke runs from (13.3, 2.3) to (19.7, 8.7).
        for (int i = 0; i < 4; ++i) {
            const double a = i * 3.14159265 / 4;
            const QPointF d(4.5 * std::cos(a), 4.5 * std::sin(a));
            p.drawLine(c - d, c + d);
        }
    } else if (kind == QLatin1String("open")) {
        p.setPen(outline);
        p.setBrush(QColor(220, 180, 60));
        p.drawRect(QRectF(1.5, 4.5, 12, 9));
        p.setBrush(QColor(250, 215, 100));
        const QPointF lid[] = {{3.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}};
        p.drawPolygon(lid, 4);
    } else if (kind == QLatin1String("save")) {
        p.setPen(outline);
        p.setBrush(QColor(40, 60, 160));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
    } else if (kind == QLatin1String("undo") || kind == QLatin1String("redo")) {
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(Qt::NoBrush);
        QPainterPath arc;
        arc.moveTo(4, 6);
        arc.cubicTo(10, 2, 16, 8, 11, 13);
        p.drawPath(arc);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const QPointF head[] = {{1, 6}, {6, 2}, {6, 10}};
        p.drawPolygon(head, 3);
        // Redo is the undo arrow mirrored left to right: the tip at x = 1 ends up at x = 15. The
        // painter has to end before the pixmap is read back as an image, hence the early return
        // with its own end().
        if (kind == QLatin1String("redo")) {
            p.end();
            return QIcon(QPixmap::fromImage(pixmap.toImage().mirrored(true, false)));
        }
    } else if (kind == QLatin1String("cut")) {
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(QPointF(7, 2), QPointF(14, 14));
        p.drawLine(QPointF(15, 2), QPointF(8, 14));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(6.5, 17), 3, 3);
        p.drawEllipse(QPointF(15.5, 17), 3, 3);
    } else if (kind == QLatin1String("copy")) {
        page(QRectF(1.5, 1.5, 9, 11));
        page(QRectF(5.5, 4.5, 9, 11));
    } else if (kind == QLatin1String("paste")) {
        p.setPen(outline);
        p.setBrush(QColor(170, 120, 60));
        p.drawRect(QRectF(2.5, 3.5, 14, 17));
        p.setBrush(QColor(180, 180, 180));
        p.drawRect(QRectF(6.5, 1.5, 6, 4));
        page(QRectF(9.5, 8.5, 11, 12));
    }
    p.end();
    return QIcon(pixmap);
}

// The parent owns the action, so nobody deletes it by hand. An empty tip leaves the status tip
// unset, as for the Run action.
QAction *makeAction(QObject *parent, const QString &text, const QString &tip) {
    auto *action = new QAction(text, parent);
    if (!tip.isEmpty()) action->setStatusTip(tip);
    return action;
}

} // namespace

// ---------------------------------------------------------------- MdiChild

MdiChild::MdiChild() {
    setStyleSheet(documentStyle(settings.textfont, settings.textsize));
    highlighter = new Highlighter(document());
    // Closing deletes the widget, so a pointer to a child must not be kept across a close. This is
    // also how open() gets rid of a child whose file could not be read.
    setAttribute(Qt::WA_DeleteOnClose);
    untitled = true;
}

// Gives a new document its provisional name: script1.davave, then script2.davave and so on. A
// number is used up even if the document is never saved. The name is only a suggestion for the
// Save As dialog; no file exists yet.
void MdiChild::initUntitled() {
    curFile = QStringLiteral("script%1.davave").arg(documentCounter++);
    // Qt replaces "[*]" in a title with an asterisk while the window is marked as modified and
    // hides it otherwise; documentWasModified depends on this placeholder.
    setWindowTitle(curFile + QStringLiteral("[*]"));
    connect(document(), &QTextDocument::contentsChanged, this, &MdiChild::documentWasModified);
}

bool MdiChild::loadFile(const QString &fileName) {
    // A named pipe or a device is refused at the first look: opening one
    // could wait for ever.
    QFile file;
    QString why;
    if (!openQFileForReading(file, fileName, QFile::ReadOnly | QFile::Text, &why)) {
        // The two-argument form of arg() fills both places in one pass, so a file name that itself
        // contains "%2" is not mistaken for a placeholder.
        QMessageBox::warning(this, QStringLiteral("MDI"),
                             QStringLiteral("Cannot read file %1:\n%2.").arg(fileName, why));
        return false;
    }
    QTextStream in(&file);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The text goes in before contentsChanged is connected below, so loading does not run
    // documentWasModified. The unique connection keeps a repeated load of the same child from
    // connecting the slot twice.
    setPlainText(in.readAll());
    QApplication::restoreOverrideCursor();
    setCurrentFile(fileName);
    connect(document(), &QTextDocument::contentsChanged, this, &MdiChild::documentWasModified,
            Qt::UniqueConnection);
    return true;
}

bool MdiChild::save() { return untitled ? saveAs() : saveFile(curFile); }

// A cancelled dialog returns an empty name and counts as "not saved". That false travels back
// through save() to confirmClose, which then keeps the window open.
bool MdiChild::saveAs() {
    const QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), curFile);
    if (fileName.isEmpty()) return false;
    return saveFile(fileName);
}

bool MdiChild::saveFile(const QString &fileName) {
    // The script is encoded as the text stream encodes it, then goes to a
    // new file beside the old one, which it replaces only when the whole
    // text is written: a full disk or a quota keeps the old script as it
    // was, and the box gives the system's reason.
    QByteArray bytes;
    {
        // The stream buffers its output, so it must be flushed before the bytes are used; the
        // inner block also ends the stream's hold on the array.
        QTextStream out(&bytes, QIODevice::WriteOnly);
        out << toPlainText();
        out.flush();
    }
    QString reason;
    bool existed = false;
    bool written;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        written = replaceFileWithBytes(fileName, bytes, &reason, &existed);
        // The wait cursor is taken back before a warning can open, because an override cursor
        // would otherwise stay over the message box too. Each set needs exactly one restore.
        QApplication::restoreOverrideCursor();
    }
    if (!written) {
        QMessageBox::warning(this, QStringLiteral("MDI"),
                             QStringLiteral("Cannot write file %1:\n%2%3.")
                                 .arg(fileName, reason,
                                      QString::fromLatin1(previousFileNote(existed))));
        return false;
    }
    // Reached only after a successful write. After a failure the name, the untitled state and the
    // modified mark stay as they were, so the user can try again or choose another place.
    setCurrentFile(fileName);
    return true;
}

QString MdiChild::displayName() const { return QFileInfo(curFile).fileName(); }

void MdiChild::closeEvent(QCloseEvent *event) {
    if (confirmClose())
        event->accept();
    else
        event->ignore();
}

// Copies the document's own flag instead of assuming true, so the title's asterisk and the
// question in confirmClose follow the same state.
void MdiChild::documentWasModified() { setWindowModified(document()->isModified()); }

// True means the window may close. Discard gives true, Cancel or a dismissed box gives false, and
// Save gives the result of save(), so a failed write or a cancelled Save As leaves the text on
// screen.
bool MdiChild::confirmClose() {
    if (!document()->isModified()) return true;
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, QStringLiteral("MDI"),
        QStringLiteral("'%1' has been modified.\nDo you want to save your changes?").arg(displayName()),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer == QMessageBox::Save) return save();
    return answer == QMessageBox::Discard;
}

void MdiChild::setCurrentFile(const QString &fileName) {
    // The canonical path is absolute with symbolic links resolved, so a file opened through a link
    // and through its real name compare equal in findMdiChild. It is empty for a file that does
    // not exist, so call this only after the read or the write has succeeded.
    curFile = QFileInfo(fileName).canonicalFilePath();
    untitled = false;
    document()->setModified(false);
    setWindowModified(false);
    setWindowTitle(displayName() + QStringLiteral("[*]"));
}

// -------------------------------------------------------------- MainWindow

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {
    mdiArea = new QMdiArea;
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::updateMenus);

    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    windowMapper = new QSignalMapper(this);
    // The string form picks the QWidget overload of mapped() and is checked only at run time.
    // Renaming setActiveSubWindow or changing its parameter would still compile, but the Window
    // menu entries would stop working.
    connect(windowMapper, SIGNAL(mapped(QWidget *)), this, SLOT(setActiveSubWindow(QWidget *)));
    QT_WARNING_POP

    createActions();
    createMenus();
    createToolBars();
    statusBar()->showMessage(QStringLiteral("Ready"));
    updateMenus();

    QSettings store(QString::fromLatin1(editorOrganisation), QString::fromLatin1(editorApplication));
    // Without a stored value the window opens at (200, 200) with a size of 400 by 400.
    const QPoint pos = store.value(QStringLiteral("pos"), QPoint(200, 200)).toPoint();
    const QSize size = store.value(QStringLiteral("size"), QSize(400, 400)).toSize();
    move(pos);
    resize(size);

    setWindowTitle(QStringLiteral("DAVAVE Script editor"));
    // Remembers the font the documents were given, so fontchanged can tell whether a settings
    // change concerns the editor.
    fontFamily = settings.textfont;
    fontSize = settings.textsize;
}

MainWindow::~MainWindow() {
    // The MDI area is deleted by the QWidget base, when this class's part is
    // already gone; hiding its windows then activates none of them, and that
    // signal must not call updateMenus on what is no longer a MainWindow.
    disconnect(mdiArea, nullptr, this, nullptr);
}

// Lists the documents in the order they were created. The pointers are good only until the child
// closes, as it deletes itself then.
QList<MdiChild *> MainWindow::documents() const {
    QList<MdiChild *> list;
    for (QMdiSubWindow *w : mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto *child = qobject_cast<MdiChild *>(w->widget())) list.append(child);
    return list;
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // Each child is asked to close and may refuse through its own closeEvent. A subwindow still
    // present afterwards means a refusal, and the editor stays open. currentSubWindow is used
    // rather than activeSubWindow because the latter is null while another top-level window is
    // active. Position and size are stored only when the close goes ahead.
    mdiArea->closeAllSubWindows();
    if (mdiArea->currentSubWindow()) {
        event->ignore();
        return;
    }
    QSettings store(QString::fromLatin1(editorOrganisation), QString::fromLatin1(editorApplication));
    store.setValue(QStringLiteral("pos"), pos());
    store.setValue(QStringLiteral("size"), size());
    event->accept();
}

// The undo and redo actions are shared by the documents, and these signals fire only when the
// availability changes. After a switch to another document, updateMenus therefore reads its state
// directly.
void MainWindow::connectUndoRedo(MdiChild *child) {
    connect(child->document(), &QTextDocument::undoAvailable, undoAct, &QAction::setEnabled);
    connect(child->document(), &QTextDocument::redoAvailable, redoAct, &QAction::setEnabled);
}

void MainWindow::newFile() {
    MdiChild *child = createMdiChild();
    child->initUntitled();
    child->showMaximized();
    connectUndoRedo(child);
}

void MainWindow::open() {
    const QString fileName =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open DAVAVE script"), settings.openpath,
                                     QStringLiteral("DAVAVE files (*.davave *.fnc *.pro);;All files (*)"));
    if (fileName.isEmpty()) return;

    // A file that is already open is brought to the front instead of being loaded into a second
    // editor, where two copies could overwrite each other. For a path that does not exist the
    // canonical name is empty, nothing matches, and loadFile below reports the error.
    if (QMdiSubWindow *existing = findMdiChild(QFileInfo(fileName).canonicalFilePath())) {
        mdiArea->setActiveSubWindow(existing);
        return;
    }
    QString folder = QFileInfo(fileName).absolutePath();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The folder is remembered before loading, so the next dialog starts there even if this file
    // turns out to be unreadable.
    settings.openpath = folder;

    MdiChild *child = createMdiChild();
    if (child->loadFile(fileName)) {
        statusBar()->showMessage(QStringLiteral("File loaded"), 2000);
        child->showMaximized();
        connectUndoRedo(child);
    } else {
        // The child is still empty and unmodified here, so it closes without a question and is
        // deleted.
        child->close();
    }
}

void MainWindow::save() {
    // The message appears for 2000 ms and only on success; a cancelled dialog or a failed write
    // shows none.
    if (MdiChild *child = activeMdiChild())
        if (child->save()) statusBar()->showMessage(QStringLiteral("File saved"), 2000);
}

void MainWindow::saveAs() {
    if (MdiChild *child = activeMdiChild())
        if (child->saveAs()) statusBar()->showMessage(QStringLiteral("File saved"), 2000);
}

// The five edit commands go to the active document and do nothing when there is none.
void MainWindow::undo() { if (MdiChild *c = activeMdiChild()) c->undo(); }
void MainWindow::redo() { if (MdiChild *c = activeMdiChild()) c->redo(); }
void MainWindow::cut() { if (MdiChild *c = activeMdiChild()) c->cut(); }
void MainWindow::copy() { if (MdiChild *c = activeMdiChild()) c->copy(); }
void MainWindow::paste() { if (MdiChild *c = activeMdiChild()) c->paste(); }

void MainWindow::about() {
    QMessageBox::about(this, QStringLiteral("About MDI"),
                       QStringLiteral("The <b>MDI</b> example demonstrates how to write multiple document "
                                      "interface applications using Qt."));
}

// Runs the text as it stands in the editor, unsaved changes included; nothing is written to disk
// first. For example "a\nb\n" is queued as three lines: "a", "b" and an empty one. Before the
// console exists the call has no effect.
void MainWindow::runDavaveScript() {
    MdiChild *child = activeMdiChild();
    if (!child || !davaveConsole) return;
    // Every line as the editor holds it, empty ones and a last empty one
    // after a final line feed included.
    davaveConsole->appendCommands(child->toPlainText().split(QLatin1Char('\n'), Qt::KeepEmptyParts));
}

// Brings the shared actions in line with the active document. It runs at construction, whenever
// the active subwindow changes (also to none) and before the Edit menu opens.
void MainWindow::updateMenus() {
    MdiChild *child = activeMdiChild();
    const bool hasChild = child != nullptr;
    for (QAction *a : {saveAct, saveAsAct, pasteAct, closeAct, closeAllAct, tileAct, cascadeAct, nextAct,
                       previousAct, runAct})
        a->setEnabled(hasChild);
    separatorAct->setVisible(hasChild);
    undoAct->setEnabled(hasChild && child->document()->isUndoAvailable());
    redoAct->setEnabled(hasChild && child->document()->isRedoAvailable());
    const bool hasSelection = hasChild && child->textCursor().hasSelection();
    cutAct->setEnabled(hasSelection);
    copyAct->setEnabled(hasSelection);
}

// Rebuilds the menu each time it is about to open, so closed or renamed documents need no
// bookkeeping. clear() deletes the entries the menu created itself, while the fixed actions belong
// to the main window and survive to be added again.
void MainWindow::updateWindowMenu() {
    windowMenu->clear();
    windowMenu->addAction(closeAct);
    windowMenu->addAction(closeAllAct);
    windowMenu->addSeparator();
    windowMenu->addAction(tileAct);
    windowMenu->addAction(cascadeAct);
    windowMenu->addSeparator();
    windowMenu->addAction(nextAct);
    windowMenu->addAction(previousAct);
    windowMenu->addAction(separatorAct);

    const QList<QMdiSubWindow *> windows = mdiArea->subWindowList(QMdiArea::CreationOrder);
    separatorAct->setVisible(!windows.isEmpty());
    MdiChild *active = activeMdiChild();
    for (int i = 0; i < windows.size(); ++i) {
        auto *child = qobject_cast<MdiChild *>(windows.at(i)->widget());
        if (!child) continue;
        // The first nine entries get their digit as a keyboard mnemonic, such as "&1
        // script1.davave"; the tenth is plain "10 ...". The name is filled in last, so a "%1"
        // inside it is left alone.
        const QString text = (i < 9 ? QStringLiteral("&%1 %2") : QStringLiteral("%1 %2"))
                                 .arg(i + 1)
                                 .arg(child->displayName());
        QAction *action = windowMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(child == active);
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        connect(action, SIGNAL(triggered()), windowMapper, SLOT(map()));
        // Ties the entry to its subwindow: triggering it makes the mapper emit mapped() with that
        // window, which arrives in setActiveSubWindow.
        windowMapper->setMapping(action, windows.at(i));
        QT_WARNING_POP
    }
}

// addSubWindow wraps the child in a subwindow that takes ownership of it. The child is not yet
// shown and has no name; newFile and open do that next.
MdiChild *MainWindow::createMdiChild() {
    auto *child = new MdiChild;
    mdiArea->addSubWindow(child);
    connect(child, &QTextEdit::copyAvailable, cutAct, &QAction::setEnabled);
    connect(child, &QTextEdit::copyAvailable, copyAct, &QAction::setEnabled);
    return child;
}

void MainWindow::setActiveSubWindow(QWidget *window) {
    // Passing null on to the MDI area would deactivate the current document instead of doing
    // nothing.
    if (!window) return;
    mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(window));
}

// Returns early when neither family nor size differs from the last font applied, which avoids
// restyling the documents for unrelated settings. New children read the settings themselves.
void MainWindow::fontchanged() {
    if (settings.textfont == fontFamily && settings.textsize == fontSize) return;
    fontFamily = settings.textfont;
    fontSize = settings.textsize;
    for (QMdiSubWindow *w : mdiArea->subWindowList())
        if (w->widget()) w->widget()->setStyleSheet(documentStyle(fontFamily, fontSize));
}

void MainWindow::createActions() {
    newAct = makeAction(this, QStringLiteral("&New"), QStringLiteral("Create a new file"));
    newAct->setIcon(editorIcon(QStringLiteral("new")));
    // The standard key set takes the platform's own list of bindings, which may hold several or
    // none for a given command.
    newAct->setShortcuts(QKeySequence::New);
    connect(newAct, &QAction::triggered, this, &MainWindow::newFile);

    openAct = makeAction(this, QStringLiteral("&Open..."), QStringLiteral("Open an existing file"));
    openAct->setIcon(editorIcon(QStringLiteral("open")));
    openAct->setShortcuts(QKeySequence::Open);
    connect(openAct, &QAction::triggered, this, &MainWindow::open);

    saveAct = makeAction(this, QStringLiteral("&Save"), QStringLiteral("Save the document to disk"));
    saveAct->setIcon(editorIcon(QStringLiteral("save")));
    saveAct->setShortcuts(QKeySequence::Save);
    connect(saveAct, &QAction::triggered, this, &MainWindow::save);

    saveAsAct = makeAction(this, QStringLiteral("Save &As..."), QStringLiteral("Save the document under a new name"));
    saveAsAct->setShortcuts(QKeySequence::SaveAs);
    connect(saveAsAct, &QAction::triggered, this, &MainWindow::saveAs);

    exitAct = makeAction(this, QStringLiteral("E&xit"), QStringLiteral("Exit the application"));
    exitAct->setShortcuts(QKeySequence::Quit);
    // Asks the application's visible top-level windows to close, not just the editor, and each can
    // refuse in its closeEvent.
    connect(exitAct, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    connect(exitAct, &QAction::triggered, this, &QWidget::hide);

    undoAct = makeAction(this, QStringLiteral("Undo"), QStringLiteral("Undo typing"));
    undoAct->setIcon(editorIcon(QStringLiteral("undo")));
    undoAct->setShortcuts(QKeySequence::Undo);
    connect(undoAct, &QAction::triggered, this, &MainWindow::undo);

    redoAct = makeAction(this, QStringLiteral("Redo"), QStringLiteral("Redo the last undo"));
    redoAct->setIcon(editorIcon(QStringLiteral("redo")));
    redoAct->setShortcuts(QKeySequence::Redo);
    connect(redoAct, &QAction::triggered, this, &MainWindow::redo);

    cutAct = makeAction(this, QStringLiteral("Cu&t"),
                        QStringLiteral("Cut the current selection's contents to the clipboard"));
    cutAct->setIcon(editorIcon(QStringLiteral("cut")));
    cutAct->setShortcuts(QKeySequence::Cut);
    connect(cutAct, &QAction::triggered, this, &MainWindow::cut);

    copyAct = makeAction(this, QStringLiteral("&Copy"),
                         QStringLiteral("Copy the current selection's contents to the clipboard"));
    copyAct->setIcon(editorIcon(QStringLiteral("copy")));
    copyAct->setShortcuts(QKeySequence::Copy);
    connect(copyAct, &QAction::triggered, this, &MainWindow::copy);

    pasteAct = makeAction(this, QStringLiteral("&Paste"),
                          QStringLiteral("Paste the clipboard's contents into the current selection"));
    pasteAct->setIcon(editorIcon(QStringLiteral("paste")));
    pasteAct->setShortcuts(QKeySequence::Paste);
    connect(pasteAct, &QAction::triggered, this, &MainWindow::paste);

    runAct = makeAction(this, QStringLiteral("Run..."), QString());
    connect(runAct, &QAction::triggered, this, &MainWindow::runDavaveScript);

    closeAct = makeAction(this, QStringLiteral("Cl&ose"), QStringLiteral("Close the active window"));
    closeAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+F4")));
    // The window commands go straight to the MDI area without a method here. Closing still reaches
    // MdiChild::closeEvent and its question about unsaved changes.
    connect(closeAct, &QAction::triggered, mdiArea, &QMdiArea::closeActiveSubWindow);

    closeAllAct = makeAction(this, QStringLiteral("Close &All"), QStringLiteral("Close all the windows"));
    connect(closeAllAct, &QAction::triggered, mdiArea, &QMdiArea::closeAllSubWindows);

    tileAct = makeAction(this, QStringLiteral("&Tile"), QStringLiteral("Tile the windows"));
    connect(tileAct, &QAction::triggered, mdiArea, &QMdiArea::tileSubWindows);

    cascadeAct = makeAction(this, QStringLiteral("&Cascade"), QStringLiteral("Cascade the windows"));
    connect(cascadeAct, &QAction::triggered, mdiArea, &QMdiArea::cascadeSubWindows);

    nextAct = makeAction(this, QStringLiteral("Ne&xt"), QStringLiteral("Move the focus to the next window"));
    nextAct->setShortcuts(QKeySequence::NextChild);
    connect(nextAct, &QAction::triggered, mdiArea, &QMdiArea::activateNextSubWindow);

    previousAct =
        makeAction(this, QStringLiteral("Pre&vious"), QStringLiteral("Move the focus to the previous window"));
    previousAct->setShortcuts(QKeySequence::PreviousChild);
    connect(previousAct, &QAction::triggered, mdiArea, &QMdiArea::activatePreviousSubWindow);

    // Kept as a member owned by this window because updateMenus and updateWindowMenu both switch
    // its visibility, and it has to outlive each rebuild of the Window menu.
    separatorAct = new QAction(this);
    separatorAct->setSeparator(true);

    aboutAct = makeAction(this, QStringLiteral("&About"), QStringLiteral("Show the application's About box"));
    connect(aboutAct, &QAction::triggered, this, &MainWindow::about);

    aboutQtAct = makeAction(this, QStringLiteral("About &Qt"), QStringLiteral("Show the Qt library's About box"));
    connect(aboutQtAct, &QAction::triggered, qApp, &QApplication::aboutQt);
}

void MainWindow::createMenus() {
    fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->addAction(newAct);
    fileMenu->addAction(openAct);
    fileMenu->addAction(saveAct);
    fileMenu->addAction(saveAsAct);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    editMenu->addAction(undoAct);
    editMenu->addAction(redoAct);
    editMenu->addSeparator();
    editMenu->addAction(cutAct);
    editMenu->addAction(copyAct);
    editMenu->addAction(pasteAct);
    editMenu->addSeparator();
    editMenu->addAction(runAct);
    connect(editMenu, &QMenu::aboutToShow, this, &MainWindow::updateMenus);

    windowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
    // The first fill must not wait for the menu to open: closing, next and previous are placed in
    // no other menu or tool bar, and a shortcut works only once its action belongs to a widget.
    updateWindowMenu();
    connect(windowMenu, &QMenu::aboutToShow, this, &MainWindow::updateWindowMenu);

    menuBar()->addSeparator();

    helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu->addAction(aboutAct);
    helpMenu->addAction(aboutQtAct);
}

// The buttons are the same action objects as the menu entries, so one setEnabled changes both. Run
// has no icon and therefore shows its text.
void MainWindow::createToolBars() {
    fileToolBar = addToolBar(QStringLiteral("File"));
    fileToolBar->addAction(newAct);
    fileToolBar->addAction(openAct);
    fileToolBar->addAction(saveAct);

    editToolBar = addToolBar(QStringLiteral("Edit"));
    editToolBar->addAction(undoAct);
    editToolBar->addAction(redoAct);
    editToolBar->addAction(cutAct);
    editToolBar->addAction(copyAct);
    editToolBar->addAction(pasteAct);
    editToolBar->addSeparator();
    editToolBar->addAction(runAct);
}

// Null when no subwindow is active or when the active one holds something other than an MdiChild,
// so callers have to check the result.
MdiChild *MainWindow::activeMdiChild() const {
    if (QMdiSubWindow *w = mdiArea->activeSubWindow()) return qobject_cast<MdiChild *>(w->widget());
    return nullptr;
}

// Expects a canonical path, the form setCurrentFile stores. An untitled document holds a bare name
// such as "script1.davave" and so never matches an absolute path.
QMdiSubWindow *MainWindow::findMdiChild(const QString &canonicalPath) const {
    if (canonicalPath.isEmpty()) return nullptr;
    for (QMdiSubWindow *w : mdiArea->subWindowList()) {
        auto *child = qobject_cast<MdiChild *>(w->widget());
        if (child && child->currentFile() == canonicalPath) return w;
    }
    return nullptr;
}
