// The main window's file, buffer and window commands as a user gives them:
// the lines they queue, what the interpreter then shows (title, buffers,
// panes), stale menu entries, reserved new-buffer names, drops and pastes.
#include <QApplication>
#include "test_dir.h"
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include <sys/stat.h>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenSettings.h"
#include "bufferNames.h"
#include "davaveType.h"
#include "gui_harness.h"
#include "python_runner.h"
#include "shellDialogs.h"
#include "txImportDialog.h"
#include "variables.h"

namespace {

const QString dir = zz::qInTestDir("{tmp}/acc/x");

void writeImage(const QString &path, float value) {
    QDir().mkpath(dir);
    Fits f;
    ASSERT_TRUE(f.create(4, 4, -32));
    for (int i = 0; i < 16; ++i) f.r4data[i] = value;
    ASSERT_TRUE(f.WriteFITS(QFile::encodeName(path).constData()));
}

QString lastQueued() {
    const QStringList q = gui::queuedLines();
    return q.isEmpty() ? QString() : q.last();
}

int indexOf(const char *name) {
    DataReadLocker lock(&dataLock());
    return findVariableGlobal(name);
}

// Chooses the file in the next file dialog, or cancels it with an empty name.
void chooseFile(const QString &file) {
    gui::onNextModal([file](QWidget *w) {
        auto *d = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(d, nullptr);
        if (file.isEmpty()) {
            d->reject();
        } else {
            // The name goes into the name field as a user types it (the
            // dialog's own selectFile skips a focused field and then waits
            // for the folder model, which loads in the background); done()
            // takes it as it stands, where accept() could open a warning.
            d->selectFile(file);
            if (auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) edit->setText(file);
            static_cast<QDialog *>(d)->done(QDialog::Accepted);
        }
    });
}

QStringList entryTexts(QMenu *menu) {
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return texts;
}

QAction *entry(QMenu *menu, const QString &text) {
    for (QAction *a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

} // namespace

TEST(WindowCommands, OpenIntoCurrentNewAndWithoutBuffer) {
    const QString m31 = dir + "/m31.fits";
    writeImage(m31, 7.0f);
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("t_ = fits(2, 2)"));
    settings.openpath = "/";

    // Cancelled: nothing queued, the folder unchanged.
    const int before = gui::queuedLines().size();
    chooseFile(QString());
    w->LoadClicked();
    EXPECT_EQ(gui::queuedLines().size(), before);
    EXPECT_EQ(settings.openpath, "/");

    chooseFile(m31);
    w->LoadClicked();
    EXPECT_EQ(lastQueued(), zz::qInTestDir("buffer1 = readfits(\"{tmp}/acc/x/m31.fits\")"));
    EXPECT_EQ(settings.openpath, dir);
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(w->windowTitle(), zz::qInTestDir("Zizuziv - buffer1 [{tmp}/acc/x/m31.fits]"));
    ZenBaseBuffer *b = w->getCurrentBuffer();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->getValue() && b->getValue()->fvalue);
    EXPECT_EQ(b->getValue()->fvalue->r4data[5], 7.0f);
    EXPECT_FALSE(w->mainView->hasBuffer(indexOf("t_")));

    // "New from file..." with buffer1 and buffer3 goes to buffer2.
    ASSERT_TRUE(h.run("buffer3 = fits(2, 2)"));
    chooseFile(m31);
    w->buffersClicked(1);
    EXPECT_EQ(lastQueued(), zz::qInTestDir("buffer2 = readfits(\"{tmp}/acc/x/m31.fits\")"));
    ASSERT_TRUE(h.waitIdle());
    ASSERT_TRUE(h.run("free buffer2"));

    // Without a current buffer the file goes to a new buffer.
    w->mainView->deleteBuffer(w->getCurrentBufferIndex());
    ASSERT_EQ(w->getCurrentBuffer(), nullptr);
    chooseFile(m31);
    w->LoadClicked();
    EXPECT_EQ(lastQueued(), zz::qInTestDir("buffer2 = readfits(\"{tmp}/acc/x/m31.fits\")"));
    ASSERT_TRUE(h.waitIdle());
    EXPECT_FALSE(w->mainView->hasBuffer(indexOf("t_")));
}

TEST(WindowCommands, BufferMenuSelectDuplicateNewDeleteAndStaleEntries) {
    writeImage(dir + "/t.fits", 3.0f);
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("my_image = fits(2, 2)"));
    ASSERT_TRUE(h.run("buffer2 = readfits(\"{tmp}/acc/x/t.fits\")"));
    ASSERT_TRUE(h.run("n = 5"));
    QMenu *menu = w->bufferMenu;
    emit menu->aboutToShow();
    EXPECT_EQ(entryTexts(menu),
              (QStringList{"New", "New from file...", "Duplicate current", "Delete current",
                           "Blink buffers...", "|", "buffer1", zz::qInTestDir("buffer2 [{tmp}/acc/x/t.fits]")}));
    QStringList keys;
    for (int i = 0; i < 4; ++i) keys << menu->actions()[i]->shortcut().toString();
    EXPECT_EQ(keys, (QStringList{"Ctrl+N", "Ctrl+Shift+N", "Ctrl+D", "Ctrl+W"}));

    // Back to buffer1, then choose buffer2 from the menu.
    emit menu->triggered(entry(menu, "buffer1"));
    EXPECT_EQ(w->windowTitle(), "Zizuziv - buffer1");
    const int b2 = indexOf("buffer2");
    emit menu->triggered(entry(menu, zz::qInTestDir("buffer2 [{tmp}/acc/x/t.fits]")));
    EXPECT_EQ(w->getCurrentBufferIndex(), b2);
    EXPECT_EQ(w->windowTitle(), zz::qInTestDir("Zizuziv - buffer2 [{tmp}/acc/x/t.fits]"));

    emit menu->triggered(entry(menu, "Duplicate current"));
    EXPECT_EQ(lastQueued(), "buffer3 = buffer2");
    ASSERT_TRUE(h.waitIdle());
    w->buffersClicked(0);
    EXPECT_EQ(lastQueued(), "buffer4 = fits(naxis1, naxis2)");
    ASSERT_TRUE(h.waitIdle());

    // Delete on buffer2 (made current again) frees it; its buffer goes.
    emit menu->aboutToShow();
    emit menu->triggered(entry(menu, zz::qInTestDir("buffer2 [{tmp}/acc/x/t.fits]")));
    ASSERT_EQ(w->getCurrentBufferIndex(), b2);
    emit menu->triggered(entry(menu, "Delete current"));
    EXPECT_EQ(lastQueued(), "free buffer2");
    ASSERT_TRUE(h.waitIdle());
    EXPECT_FALSE(w->mainView->hasBuffer(b2));

    // The stale entry, and a position the menu never had, change nothing.
    const int current = w->getCurrentBufferIndex();
    const QString title = w->windowTitle();
    QAction *stale = entry(menu, zz::qInTestDir("buffer2 [{tmp}/acc/x/t.fits]"));
    ASSERT_NE(stale, nullptr);
    emit menu->triggered(stale);
    EXPECT_EQ(w->getCurrentBufferIndex(), current);
    EXPECT_EQ(w->windowTitle(), title);
    const QList<int> positions = w->bufferMenuIndex.keys();
    w->buffersClicked(20);
    EXPECT_EQ(w->bufferMenuIndex.keys(), positions);
    EXPECT_EQ(w->getCurrentBufferIndex(), current);
    EXPECT_FALSE(w->mainView->hasBuffer(0));
}

TEST(WindowCommands, CtrlArrowsStepThroughListedBuffers) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("buffer2 = fits(2, 2)"));
    ASSERT_TRUE(h.run("my_img = fits(2, 2)"));
    ASSERT_TRUE(h.run("buffer3 = fits(2, 2)"));
    emit w->bufferMenu->aboutToShow();
    emit w->bufferMenu->triggered(entry(w->bufferMenu, "buffer1"));
    ASSERT_EQ(w->getCurrentBufferIndex(), indexOf("buffer1"));
    struct step { Qt::Key key; const char *then; } steps[] = {
        {Qt::Key_Left, "buffer1"},  {Qt::Key_Right, "buffer2"}, {Qt::Key_Right, "buffer3"},
        {Qt::Key_Right, "buffer3"}, {Qt::Key_Left, "buffer2"},  {Qt::Key_Left, "buffer1"},
    };
    for (const step &s : steps) {
        QTest::keyClick(w->mainView, s.key, Qt::ControlModifier);
        EXPECT_EQ(w->getCurrentBufferIndex(), indexOf(s.then)) << s.then;
        EXPECT_EQ(w->windowTitle(), QString("Zizuziv - ") + s.then);
    }
}

TEST(WindowCommands, NewNamesStayReservedUntilUsed) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    // The interpreter cannot report the first before the second is given.
    w->buffersClicked(0);
    w->buffersClicked(0);
    const QStringList q = gui::queuedLines();
    ASSERT_GE(q.size(), 2);
    EXPECT_EQ(q.mid(q.size() - 2),
              (QStringList{"buffer2 = fits(naxis1, naxis2)", "buffer3 = fits(naxis1, naxis2)"}));
    ASSERT_TRUE(h.waitIdle());
    EXPECT_GE(indexOf("buffer2"), 0);
    EXPECT_GE(indexOf("buffer3"), 0);
    w->buffersClicked(0);
    EXPECT_EQ(lastQueued(), "buffer4 = fits(naxis1, naxis2)");
    ASSERT_TRUE(h.waitIdle());

    // A name whose command never assigned it is given again once the
    // queue has been read to its end.
    EXPECT_EQ(reserveBufferName(), "buffer5");
    ASSERT_TRUE(h.run("print 1"));
    EXPECT_LT(indexOf("buffer5"), 0);
    EXPECT_EQ(reserveBufferName(), "buffer5");
}

TEST(WindowCommands, DropPasteAndReload) {
    writeImage(dir + "/d31.fits", 1.0f);
    writeImage(dir + "/a\"b.fits", 2.0f);
    writeImage(dir + "/r.fits", 3.0f);
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    settings.openpath = "/";
    const QList<QUrl> urls{QUrl::fromLocalFile(dir + "/d31.fits"), QUrl::fromLocalFile(dir + "/a\"b.fits"),
                           QUrl("http://example.invalid/c.fits")};
    const QStringList expected{zz::qInTestDir("newbuffer \"{tmp}/acc/x/d31.fits\""), zz::qInTestDir("newbuffer \"{tmp}/acc/x/a\\\"b.fits\"")};
    {
        QMimeData data;
        data.setUrls(urls);
        // A drop reaches the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        const int before = gui::queuedLines().size();
        QApplication::sendEvent(w, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(gui::queuedLines().mid(before), expected);
        EXPECT_EQ(settings.openpath, dir);
    }
    ASSERT_TRUE(h.waitIdle());
    EXPECT_GE(indexOf("buffer2"), 0);
    EXPECT_GE(indexOf("buffer3"), 0);

    settings.openpath = "/";
    auto *data = new QMimeData;
    data->setUrls(urls);
    QApplication::clipboard()->setMimeData(data);
    const int before = gui::queuedLines().size();
    QMenu *edit = nullptr;
    for (QAction *a : w->menuBar()->actions())
        if (a->text() == "&Edit") edit = a->menu();
    ASSERT_NE(edit, nullptr);
    entry(edit, "Paste")->trigger();
    EXPECT_EQ(gui::queuedLines().mid(before), expected);
    EXPECT_EQ(settings.openpath, "/");
    ASSERT_TRUE(h.waitIdle());

    // Reload re-reads the file the buffer came from.
    ASSERT_TRUE(h.run("b = readfits(\"{tmp}/acc/x/r.fits\")"));
    ASSERT_EQ(w->getCurrentBufferIndex(), indexOf("b"));
    writeImage(dir + "/r.fits", 9.0f);
    w->reloadImage();
    EXPECT_EQ(lastQueued(), zz::qInTestDir("b = readfits(\"{tmp}/acc/x/r.fits\")"));
    ASSERT_TRUE(h.waitIdle());
    ZenBaseBuffer *b = w->getCurrentBuffer();
    ASSERT_TRUE(b && b->getValue() && b->getValue()->fvalue);
    EXPECT_EQ(b->getValue()->fvalue->r4data[0], 9.0f);
}

TEST(WindowCommands, WindowMenuPanelsAndGrids) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    QMenu *menu = w->windowMenu;
    QWidget *panels[] = {w->viewingTools, davaveConsole, w->cubeSpectrum};
    const char *names[] = {"Viewing Tools", "DAVAVE - Dav Ivur Udurizazav", "Spectrum"};
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) {
            const bool was = panels[i]->isVisible();
            emit menu->triggered(entry(menu, names[i]));
            EXPECT_EQ(panels[i]->isVisible(), !was) << names[i];
            emit menu->aboutToShow();
            EXPECT_EQ(entry(menu, names[i])->isChecked(), panels[i]->isVisible()) << names[i];
        }
    }
    emit menu->triggered(entry(menu, "Grid 2x2"));
    ASSERT_TRUE(w->mainView->hasGrid());
    EXPECT_EQ(w->mainView->getGrid()->layout->rowCount(), 2);
    EXPECT_EQ(w->mainView->getGrid()->layout->columnCount(), 2);
    emit menu->triggered(entry(menu, "Remove Grid"));
    EXPECT_FALSE(w->mainView->hasGrid());
}

TEST(WindowCommands, ExtensionFilesGoThroughTheExtensionDialog) {
    QDir().mkpath(dir);
    const std::string made = runPython(
        "import numpy as np\n"
        "from astropy.io import fits\n"
        "fits.HDUList([fits.PrimaryHDU(), fits.ImageHDU(np.ones((3, 4), np.float32)),\n"
        "              fits.ImageHDU(np.zeros((2, 2), np.float32))]).writeto('{tmp}/acc/x/mef.fits', overwrite=True)\n"
        "fits.PrimaryHDU(np.arange(12, dtype=np.float32).reshape(3, 4)).writeto('{tmp}/acc/x/p.fits', overwrite=True)\n"
        "print('ok')\n");
    ASSERT_NE(made.find("ok"), std::string::npos) << made;
    gui::windowHarness h;
    ZenMainWindow *w = h.window;

    // A plain file's array equals what astropy wrote.
    chooseFile(dir + "/p.fits");
    w->LoadClicked();
    ASSERT_TRUE(h.waitIdle());
    ZenBaseBuffer *b = w->getCurrentBuffer();
    ASSERT_TRUE(b && b->getValue() && b->getValue()->fvalue);
    const Fits *f = b->getValue()->fvalue;
    ASSERT_EQ(f->elementCount, 12);
    EXPECT_EQ(f->naxis[1], 4);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f->r4data[i], float(i));

    // With extensions, the extension dialog lists the file; its buttons
    // compose the command and remember the folder.
    auto press = [](const QString &text) {
        gui::onNextModalOf<txFitsExtensionDialog>([text](txFitsExtensionDialog *d) {
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->text() == text) {
                    b->click();
                    return;
                }
            d->reject();
        });
    };
    settings.openpath = "/";
    chooseFile(dir + "/mef.fits");
    press("PRIMARY");
    w->LoadClicked();
    EXPECT_EQ(lastQueued(), zz::qInTestDir("buffer1 = readfits(\"{tmp}/acc/x/mef.fits\")"));
    EXPECT_EQ(settings.openpath, dir);
    ASSERT_TRUE(h.waitIdle());

    // A buffer read from an extension reloads through the dialog, for the
    // file named before ", ext", into the same variable.
    ASSERT_TRUE(h.run("e = readfitsextension(\"{tmp}/acc/x/mef.fits\", 1)"));
    ASSERT_EQ(w->getCurrentBufferIndex(), indexOf("e"));
    const QString shown = w->bufferCaption(indexOf("e"), false);
    EXPECT_TRUE(shown.contains(", ext")) << shown.toStdString();
    press("ext 2");
    w->reloadImage();
    EXPECT_EQ(lastQueued(), zz::qInTestDir("e = readfitsextension(\"{tmp}/acc/x/mef.fits\", 2)"));
    ASSERT_TRUE(h.waitIdle());

    // Import asks for a text file and remembers its folder, also when its
    // dialog is cancelled.
    settings.openpath = "/";
    const int before = gui::queuedLines().size();
    { QFile t(dir + "/t.txt"); ASSERT_TRUE(t.open(QIODevice::WriteOnly)); t.write("1,2\n"); }
    chooseFile(dir + "/t.txt");
    gui::onNextModalOf<txImportDialog>([](txImportDialog *d) { d->reject(); });
    w->ImportClicked();
    EXPECT_EQ(settings.openpath, dir);
    EXPECT_EQ(gui::queuedLines().size(), before);
}

// A named pipe chosen in File > Open or Import: neither the look for
// extensions nor the import preview opens it (that would wait for a
// writer with the window frozen); the reader refuses it in one line and
// the session goes on.
TEST(WindowCommands, ANamedPipeIsRefusedWithoutWaiting) {
    QDir().mkpath(dir);
    const QString pipe = dir + "/pipe.fits";
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    gui::windowHarness h;
    ZenMainWindow *w = h.window;

    // The failed read's box names the file and the reason.
    QString box;
    gui::onNextModalOf<QMessageBox>([&](QMessageBox *b) {
        box = b->text();
        b->done(QMessageBox::Ok);
    });
    chooseFile(pipe);
    w->LoadClicked();
    EXPECT_EQ(lastQueued(), zz::qInTestDir("buffer1 = readfits(\"{tmp}/acc/x/pipe.fits\")"));
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(box, "Could not read file " + pipe + ":\nCould not open file for reading: " + pipe +
                       " (a named pipe)");
    EXPECT_TRUE(h.consoleLines().contains("Could not open file for reading: " + pipe +
                                          " (a named pipe)"))
        << h.consoleLines().join('\n').toStdString();

    bool shown = false;
    QString preview;
    chooseFile(pipe);
    gui::onNextModalOf<txImportDialog>([&](txImportDialog *d) {
        shown = true;
        if (auto *edit = d->findChild<QTextEdit *>()) preview = edit->toPlainText();
        d->reject();
    });
    w->ImportClicked();
    EXPECT_TRUE(shown);
    EXPECT_EQ(preview, QString());

    ASSERT_TRUE(h.run("print 40+2"));
    EXPECT_TRUE(h.consoleLines().contains("42"));
    QFile::remove(pipe);
}

TEST(WindowCommands, BlinkingAlternatesTheNamedBuffers) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("a = fits(2, 2)"));
    ASSERT_TRUE(h.run("b = fits(3, 3)"));
    ASSERT_TRUE(h.run("my_image = fits(4, 4)"));
    emit w->bufferMenu->aboutToShow();
    // The names the blink dialog would hand over, my_image among them.
    w->blinkNames = QStringList{"a", "my_image", "b"};
    w->blinkPosition = 0;
    w->blinkTimer->start(50);
    QStringList seen;
    ASSERT_TRUE(gui::waitFor(
        [&] {
            const QString t = w->windowTitle();
            if (seen.isEmpty() || seen.last() != t) seen << t;
            return seen.size() >= 5;
        },
        3000));
    // my_image, current as the last one assigned, is never blinked to.
    EXPECT_EQ(seen, (QStringList{"Zizuziv - my_image", "Zizuziv - b", "Zizuziv - a", "Zizuziv - b",
                                 "Zizuziv - a"}))
        << seen.join('|').toStdString();
    emit w->bufferMenu->aboutToShow();
    QAction *stop = entry(w->bufferMenu, "Stop blinking");
    ASSERT_NE(stop, nullptr);
    emit w->bufferMenu->triggered(stop);
    EXPECT_FALSE(w->blinkTimer->isActive());
    emit w->bufferMenu->aboutToShow();
    EXPECT_NE(entry(w->bufferMenu, "Blink buffers..."), nullptr);
    // "Blink buffers..." cancelled starts nothing.
    gui::onNextModalOf<QDialog>([](QDialog *d) { d->reject(); });
    emit w->bufferMenu->triggered(entry(w->bufferMenu, "Blink buffers..."));
    EXPECT_FALSE(w->blinkTimer->isActive());
}
