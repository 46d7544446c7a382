// The script editor as a user meets it: documents and their names, the
// Window menu, opening, saving and closing with their prompts, the stored
// window place, font changes and running a document through the queue.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "gui_harness.h"
#include "scriptEditor.h"
#include "test_paths.h"
#include "artifacts.h"
#include "file_limits.h"

#include <sys/stat.h>

namespace {

QAction *action(MainWindow *editor, const QString &text) {
    for (QAction *a : editor->findChildren<QAction *>())
        if (a->text() == text) return a;
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

// The editor shown and active, as after "Script Editor...".
MainWindow *shownEditor(gui::windowHarness &h) {
    MainWindow *editor = h.window->scriptEditor;
    editor->show();
    QApplication::setActiveWindow(editor);
    EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
    return editor;
}

QStringList displayNames(MainWindow *editor) {
    QStringList names;
    for (MdiChild *c : editor->documents()) names << c->displayName();
    return names;
}

// Answers the next file dialog with the path (non-native dialogs).
// Puts the name into a file dialog's name field, as a user types it (the
// dialog's own selectFile can wait for its folder model, which loads in the
// background).
void typeFileName(QFileDialog *dialog, const QString &path) {
    dialog->selectFile(path);
    if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
}

void chooseFileInNextDialog(const QString &path) {
    gui::onNextModalOf<QFileDialog>([path](QFileDialog *dialog) {
        typeFileName(dialog, path);
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
}

// Reads the next message box and presses the button.
void answerNextBox(QString *title, QString *text, QMessageBox::StandardButtons *buttons,
                   QMessageBox::StandardButton press) {
    gui::onNextModalOf<QMessageBox>([=](QMessageBox *box) {
        *title = box->windowTitle();
        *text = box->text();
        if (buttons) *buttons = box->standardButtons();
        box->button(press)->click();
    });
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(ScriptEditor, DocumentsNamesAndDisabledActions) {
    gui::windowHarness h({}, false);
    MainWindow *editor = shownEditor(h);
    EXPECT_EQ(editor->windowTitle(), "DAVAVE Script editor");
    EXPECT_EQ(editor->statusBar()->currentMessage(), "Ready");
    // Nothing to act on yet.
    for (const char *text : {"Run...", "&Save", "Save &As...", "&Paste", "Undo", "Redo", "Cu&t", "&Copy",
                             "Cl&ose", "Close &All", "&Tile", "&Cascade", "Ne&xt", "Pre&vious"})
        EXPECT_FALSE(action(editor, text)->isEnabled()) << text;
    for (const char *text : {"&New", "&Open...", "E&xit", "&About", "About &Qt"})
        EXPECT_TRUE(action(editor, text)->isEnabled()) << text;
    EXPECT_EQ(action(editor, "&New")->shortcut(), QKeySequence(QKeySequence::New));
    EXPECT_EQ(action(editor, "Cl&ose")->shortcut(), QKeySequence("Ctrl+F4"));
    EXPECT_EQ(action(editor, "Cu&t")->statusTip(), "Cut the current selection's contents to the clipboard");

    for (const char *text : {"&New", "&Open...", "&Save", "Undo", "Redo", "Cu&t", "&Copy", "&Paste"})
        EXPECT_FALSE(action(editor, text)->icon().isNull()) << text;
    for (const char *text : {"Save &As...", "E&xit", "Run...", "Cl&ose", "&About"})
        EXPECT_TRUE(action(editor, text)->icon().isNull()) << text;

    action(editor, "&New")->trigger();
    action(editor, "&New")->trigger();
    EXPECT_EQ(displayNames(editor), (QStringList{"script1.davave", "script2.davave"}));
    editor->activeDocument()->setPlainText("x = fits(3, 3) // a buffer\nprint \"done\"\n");
    QApplication::processEvents();
    editor->grab().save(gui::artifactDir() + QStringLiteral("/script_editor.png"));
    // What the user sees: the document's title in the maximised window.
    EXPECT_EQ(editor->area()->activeSubWindow()->windowTitle(), "script2.davave[*]");
    EXPECT_EQ(editor->activeDocument(), editor->documents().at(1));
    EXPECT_TRUE(editor->documents().at(0)->isUntitled());
    EXPECT_TRUE(action(editor, "Run...")->isEnabled());
    EXPECT_TRUE(action(editor, "&Save")->isEnabled());
    EXPECT_FALSE(action(editor, "Undo")->isEnabled());
    // Typing makes undo possible and marks the title.
    QTest::keyClicks(editor->activeDocument(), "x");
    EXPECT_TRUE(action(editor, "Undo")->isEnabled());
    EXPECT_TRUE(editor->area()->activeSubWindow()->isWindowModified());

    // Closing an unmodified document asks nothing; numbers are not reused.
    editor->area()->subWindowList(QMdiArea::CreationOrder).at(0)->close();
    QApplication::processEvents();
    EXPECT_EQ(displayNames(editor), QStringList{"script2.davave"});
    action(editor, "&New")->trigger();
    EXPECT_EQ(displayNames(editor), (QStringList{"script2.davave", "script3.davave"}));

    // Eleven documents: mnemonics for the first nine, only the active checked.
    while (editor->documents().size() < 11) action(editor, "&New")->trigger();
    QMenu *menu = editor->windowMenuOf();
    emit menu->aboutToShow();
    QStringList entries;
    int checked = 0;
    for (QAction *a : menu->actions()) {
        if (!a->isCheckable()) continue;
        entries << a->text();
        if (a->isChecked()) {
            ++checked;
            EXPECT_EQ(a->text(), "11 script12.davave");
        }
    }
    ASSERT_EQ(entries.size(), 11);
    EXPECT_EQ(entries.first(), "&1 script2.davave");
    EXPECT_EQ(entries.at(8), "&9 script10.davave");
    EXPECT_EQ(entries.at(9), "10 script11.davave");
    EXPECT_EQ(checked, 1);
    // Choosing an entry activates its document.
    for (QAction *a : menu->actions())
        if (a->text() == "&1 script2.davave") a->trigger();
    EXPECT_EQ(editor->activeDocument()->displayName(), "script2.davave");
    QStringList menuTexts;
    for (QAction *a : menu->actions().mid(0, 6)) menuTexts << a->text();
    EXPECT_EQ(menuTexts, (QStringList{"Cl&ose", "Close &All", "", "&Tile", "&Cascade", ""}));
}

TEST(ScriptEditor, OpenSaveAndTheirMessages) {
    gui::windowHarness h({}, false);
    MainWindow *editor = shownEditor(h);
    QTemporaryDir dir;
    const QString path = dir.path() + "/s.davave";

    // Saving an untitled document asks for a name and writes UTF-8.
    action(editor, "&New")->trigger();
    editor->activeDocument()->setPlainText(QString::fromUtf8("\xc3\xa4\n"));
    chooseFileInNextDialog(path);
    action(editor, "&Save")->trigger();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toHex(), "c3a40a");
    EXPECT_EQ(editor->statusBar()->currentMessage(), "File saved");
    MdiChild *saved = editor->activeDocument();
    EXPECT_EQ(saved->currentFile(), QFileInfo(path).canonicalFilePath());
    EXPECT_FALSE(saved->isUntitled());
    EXPECT_EQ(editor->area()->activeSubWindow()->windowTitle(), "s.davave[*]");

    // Opening it again, also through a symbolic link, only activates it.
    ASSERT_TRUE(QFile::link(path, dir.path() + "/link.davave"));
    action(editor, "&New")->trigger();
    settings.openpath = "/unchanged";
    for (const QString &form : {path, dir.path() + "/link.davave", dir.path() + "/./s.davave"}) {
        editor->area()->setActiveSubWindow(editor->area()->subWindowList(QMdiArea::CreationOrder).at(1));
        chooseFileInNextDialog(form);
        editor->open();
        EXPECT_EQ(editor->documents().size(), 2) << form.toStdString();
        EXPECT_EQ(editor->activeDocument(), saved) << form.toStdString();
        EXPECT_EQ(settings.openpath, "/unchanged");
    }

    // A file opened from disk: text, title, status and the open folder.
    writeFile(dir.path() + "/t.davave", "print 1\n// note\n");
    chooseFileInNextDialog(dir.path() + "/t.davave");
    editor->open();
    ASSERT_EQ(editor->documents().size(), 3);
    EXPECT_EQ(editor->activeDocument()->toPlainText(), "print 1\n// note\n");
    EXPECT_EQ(editor->statusBar()->currentMessage(), "File loaded");
    EXPECT_EQ(settings.openpath, QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_FALSE(editor->area()->activeSubWindow()->isWindowModified());

    // A missing file: the box titled "MDI" with the reason; no new document.
    QString title, text;
    const QString missing = dir.path() + "/none.davave";
    gui::onNextModalOf<QFileDialog>([&, missing](QFileDialog *dialog) {
        typeFileName(dialog, missing);
        answerNextBox(&title, &text, nullptr, QMessageBox::Ok);
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
    editor->open();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(title, "MDI");
    EXPECT_EQ(text, "Cannot read file " + missing + ":\nNo such file or directory.");
    EXPECT_EQ(editor->documents().size(), 3);

    // A folder that cannot take the file: the save fails, the name stays.
    MdiChild *doc = editor->activeDocument();
    doc->textCursor().insertText("changed");
    answerNextBox(&title, &text, nullptr, QMessageBox::Ok);
    EXPECT_FALSE(doc->saveFile(dir.path() + "/no/such/folder.davave"));
    EXPECT_EQ(text, "Cannot write file " + dir.path() + "/no/such/folder.davave:\nNo such file or directory.");
    EXPECT_TRUE(doc->document()->isModified());
    EXPECT_EQ(doc->displayName(), "t.davave");

    // Closing a modified document asks; Cancel keeps it, Discard drops it.
    QMessageBox::StandardButtons buttons;
    answerNextBox(&title, &text, &buttons, QMessageBox::Cancel);
    editor->area()->activeSubWindow()->close();
    EXPECT_EQ(text, "'t.davave' has been modified.\nDo you want to save your changes?");
    EXPECT_EQ(buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    EXPECT_EQ(editor->documents().size(), 3);
    answerNextBox(&title, &text, nullptr, QMessageBox::Discard);
    editor->area()->activeSubWindow()->close();
    QApplication::processEvents();
    EXPECT_EQ(editor->documents().size(), 2);
    // The file on disk kept its text.
    QFile kept(dir.path() + "/t.davave");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "print 1\n// note\n");
}

// A save that fails half way (a full disk, here a file-size limit) keeps
// the old script byte for byte, leaves nothing beside it and the document
// modified; a save that succeeds keeps the file's permissions. A named pipe
// is refused at once, by its kind, without a new document.
TEST(ScriptEditor, AFailedSaveKeepsTheOldScriptAndAPipeIsRefused) {
    gui::windowHarness h({}, false);
    MainWindow *editor = shownEditor(h);
    QTemporaryDir dir;
    const QString path = dir.path() + "/kept.davave";
    writeFile(path, "print 1\n");
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
    chooseFileInNextDialog(path);
    editor->open();
    ASSERT_EQ(editor->documents().size(), 1);
    MdiChild *doc = editor->activeDocument();
    doc->moveCursor(QTextCursor::End);
    // Longer than the buffers of the writer, so that the failure comes
    // from a write half way and not only from the last flush.
    const QString added = "print 2\n// " + QString(20000, QLatin1Char('x')) + "\n";
    doc->textCursor().insertText(added);

    QString title, text;
    answerNextBox(&title, &text, nullptr, QMessageBox::Ok);
    {
        zz::fileSizeLimit limit(1);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(doc->saveFile(path));
    }
    EXPECT_EQ(title, "MDI");
    EXPECT_EQ(text, "Cannot write file " + path + ":\nFile too large; the previous file is unchanged.");
    EXPECT_TRUE(doc->document()->isModified());
    const std::string file = QFile::encodeName(path).toStdString();
    EXPECT_EQ(zz::fileBytes(file), "print 1\n");
    EXPECT_EQ(zz::directoryNames(QFile::encodeName(dir.path()).toStdString()),
              std::set<std::string>{"kept.davave"});

    EXPECT_TRUE(doc->saveFile(path));
    EXPECT_TRUE(zz::fileBytes(file) == "print 1\n" + added.toStdString());
    EXPECT_FALSE(doc->document()->isModified());
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(zz::directoryNames(QFile::encodeName(dir.path()).toStdString()),
              std::set<std::string>{"kept.davave"});

    const QString pipe = dir.path() + "/pipe.davave";
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    gui::onNextModalOf<QFileDialog>([&, pipe](QFileDialog *dialog) {
        typeFileName(dialog, pipe);
        answerNextBox(&title, &text, nullptr, QMessageBox::Ok);
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
    editor->open();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(text, "Cannot read file " + pipe + ":\na named pipe.");
    EXPECT_EQ(editor->documents().size(), 1);
}

TEST(ScriptEditor, CloseKeepsThePlaceAndFontsFollowThePreferences) {
    gui::windowHarness h({}, false);
    MainWindow *editor = shownEditor(h);
    action(editor, "&New")->trigger();
    action(editor, "&New")->trigger();
    EXPECT_EQ(editor->documents().at(0)->styleSheet(), "font-family: Courier; font-size: 12pt");

    settings.textfont = "DejaVu Sans Mono";
    settings.textsize = 14;
    editor->fontchanged();
    for (MdiChild *c : editor->documents())
        EXPECT_EQ(c->styleSheet(), "font-family: DejaVu Sans Mono; font-size: 14pt");
    action(editor, "&New")->trigger();
    EXPECT_EQ(editor->documents().last()->styleSheet(), "font-family: DejaVu Sans Mono; font-size: 14pt");

    // A modified document whose question is cancelled keeps the editor open.
    editor->documents().at(0)->textCursor().insertText("keep me");
    QString title, text;
    answerNextBox(&title, &text, nullptr, QMessageBox::Cancel);
    editor->close();
    QApplication::processEvents();
    EXPECT_TRUE(editor->isVisible());
    const QString store = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Trolltech/MDI Example.conf";
    EXPECT_FALSE(QFile::exists(store));

    // Discarded, the editor hides (it is not deleted) and stores its place.
    editor->move(230, 240);
    editor->resize(500, 420);
    answerNextBox(&title, &text, nullptr, QMessageBox::Discard);
    QPointer<MainWindow> alive = editor;
    editor->close();
    QApplication::processEvents();
    ASSERT_TRUE(alive);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(editor->documents().isEmpty());
    ASSERT_TRUE(QFile::exists(store));
    QSettings read("Trolltech", "MDI Example");
    EXPECT_EQ(read.value("size").toSize(), editor->size());
    EXPECT_EQ(read.value("pos").toPoint(), editor->pos());
    EXPECT_EQ(read.allKeys(), (QStringList{"pos", "size"}));
    // A new editor starts at the stored place.
    MainWindow second;
    EXPECT_EQ(second.size(), editor->size());
}

TEST(ScriptEditor, RunQueuesTheLinesWithoutEchoOrHistory) {
    gui::windowHarness h;
    MainWindow *editor = shownEditor(h);
    // "Execute script..." shows the editor and asks for a file to open.
    QTemporaryDir dir;
    writeFile(dir.path() + "/r.davave", "a=1\n\nprint a\n");
    editor->hide();
    chooseFileInNextDialog(dir.path() + "/r.davave");
    h.window->davaveExecuteScript();
    EXPECT_TRUE(editor->isVisible());
    ASSERT_EQ(editor->documents().size(), 1);
    EXPECT_EQ(editor->activeDocument()->toPlainText(), "a=1\n\nprint a\n");

    const int queued = gui::queuedLines().size();
    const int shown = h.consoleLines().size();
    action(editor, "Run...")->trigger();
    EXPECT_EQ(gui::queuedLines().mid(queued), (QStringList{"a=1", "", "print a", ""}));
    ASSERT_TRUE(h.waitIdle());
    const QStringList lines = h.consoleLines().mid(shown);
    EXPECT_FALSE(lines.join('\n').contains("DAVAVE> ")) << lines.join('|').toStdString();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last().trimmed(), "1");
    EXPECT_FALSE(h.console()->historyLines().contains("a=1"));

    // Unsaved edits run as they stand; the file is not written.
    editor->activeDocument()->setPlainText("print a+1");
    const int before = h.consoleLines().size();
    action(editor, "Run...")->trigger();
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(h.consoleLines().mid(before).last().trimmed(), "2");
    QFile onDisk(dir.path() + "/r.davave");
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    EXPECT_EQ(onDisk.readAll(), "a=1\n\nprint a\n");

    // "exit" from a document is an ordinary line: no console exit signal.
    QSignalSpy exited(h.console(), &qtdavave::davaveExited);
    editor->activeDocument()->setPlainText("exit");
    action(editor, "Run...")->trigger();
    EXPECT_EQ(gui::queuedLines().last(), "exit");
    EXPECT_TRUE(davave_thread::instance().wait(10000));
    QApplication::processEvents();
    EXPECT_EQ(exited.count(), 0);
    EXPECT_TRUE(h.window->isVisible());
}

TEST(ScriptEditor, SelectionEnablesCutAndCopyAndExitClosesTheProgram) {
    gui::windowHarness h({}, false);
    MainWindow *editor = shownEditor(h);
    action(editor, "&New")->trigger();
    MdiChild *doc = editor->activeDocument();
    doc->setPlainText("print 1");
    EXPECT_FALSE(action(editor, "&Copy")->isEnabled());
    doc->selectAll();
    EXPECT_TRUE(action(editor, "&Copy")->isEnabled());
    EXPECT_TRUE(action(editor, "Cu&t")->isEnabled());
    action(editor, "Cu&t")->trigger();
    EXPECT_EQ(doc->toPlainText(), "");
    action(editor, "&Paste")->trigger();
    EXPECT_EQ(doc->toPlainText(), "print 1");
    action(editor, "Undo")->trigger();
    EXPECT_EQ(doc->toPlainText(), "");
    EXPECT_TRUE(action(editor, "Redo")->isEnabled());

    // "E&xit" asks every window to close, the main window among them, and
    // hides the editor; the modified document asks first.
    QString title, text;
    answerNextBox(&title, &text, nullptr, QMessageBox::Discard);
    action(editor, "E&xit")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(title, "MDI");
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(h.window->isVisible());
}
