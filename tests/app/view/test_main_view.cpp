// Variables becoming buffers in the main view, the pane grid, progress,
// help pages, the interrupt and the working-directory action, with the real
// interpreter behind the main window.
#include <QAction>
#include "test_dir.h"
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

#include <cstdlib>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "davaveType.h"
#include "buffer_lookup.h"
#include "gui_harness.h"
#include "helpWindow.h"
#include "shellDialogs.h"
#include "temporaries.h"
#include "url_catcher.h"
#include "variables.h"
#include "test_paths.h"

namespace {

// Runs interpreter commands through a window harness and checks how the main view answers: which
// values get a buffer, which buffer is current, what each grid pane holds and what the title says.
// The view keys its buffers by variable index, so this helper turns a name into that index under
// the data read lock before a test asks the view. The later tests call the window's progress and
// help entry points or trigger menu entries, then read the console lines, the caught URLs or the
// settings. Commands run on the interpreter's own thread, so results are read only after the
// harness has waited for them.
int indexOf(const char *name) {
    DataReadLocker lock(&dataLock());
    return findVariableGlobal(name);
}

// Both texts must match exactly, including the ampersand and the dots, and only the direct entries
// of a top-level menu are searched, not its submenus. The callers trigger the result at once, so a
// renamed entry shows up as a null pointer here.
QAction *menuEntry(ZenMainWindow *w, const QString &menu, const QString &entry) {
    for (QAction *m : w->menuBar()->actions())
        if (m->text() == menu)
            for (QAction *a : m->menu()->actions())
                if (a->text() == entry) return a;
    return nullptr;
}

// Writes two inputs: a single 6 x 5 floating-point image, and a file with a primary image plus one
// extension, which makes readfitsall return a list. It returns void because the ASSERT macros can
// only be used in functions without a result.
void writeFixtures() {
    QDir().mkpath(zz::qTestPath("acc"));
    Fits f;
    f.create(6, 5, -32);
    f.WriteFITS(zz::testPath("acc/t.fits").c_str());
    const std::string py =
        ZZ_PYTHON3 " -c \"from astropy.io import fits; import numpy as np; "
        "fits.HDUList([fits.PrimaryHDU(np.zeros((4, 4), np.float32)), "
        "fits.ImageHDU(np.ones((3, 3), np.float32))]).writeto('{tmp}/acc/mef.fits', overwrite=True)\"";
    ASSERT_EQ(std::system(zz::inTestDir(py).c_str()), 0);
}

} // namespace

TEST(MainView, VariablesBecomeBuffers) {
    writeFixtures();
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ZenMainView *v = w->mainView;
    // The start-up command has already made buffer1, so the view begins with exactly one recently
    // used entry.
    ASSERT_EQ(v->getCurrentBufferIndex(), indexOf("buffer1"));
    EXPECT_EQ(v->recentlyUsed(), QList<int>{indexOf("buffer1")});

    ASSERT_TRUE(h.run("a = fits(10, 10)"));
    EXPECT_TRUE(v->hasBuffer(indexOf("a")));
    EXPECT_EQ(v->getCurrentBufferIndex(), indexOf("a"));
    EXPECT_EQ(w->windowTitle(), "Zizuziv - a");
    EXPECT_TRUE(v->getBuffer(indexOf("a"))->isVisible());
    EXPECT_EQ(w->currentDataBuffer, v->getBuffer(indexOf("a")));

    // A name ending in an underscore, such as a_, gets no buffer: the count stays the same and a
    // remains current.
    const int count = v->bufferCount();
    ASSERT_TRUE(h.run("a_ = fits(2, 2)"));
    EXPECT_EQ(v->bufferCount(), count);
    EXPECT_EQ(v->getCurrentBufferIndex(), indexOf("a"));

    // These names do get a buffer and become current, but the window title keeps naming a. Index
    // and title therefore have to be checked separately.
    for (const char *quiet : {"_tmp", "star_standardstar"}) {
        ASSERT_TRUE(h.run(QString(quiet) + " = fits(2, 2)"));
        EXPECT_TRUE(v->hasBuffer(indexOf(quiet))) << quiet;
        EXPECT_EQ(v->getCurrentBufferIndex(), indexOf(quiet)) << quiet;
        EXPECT_EQ(w->windowTitle(), "Zizuziv - a") << quiet;
    }

    // An array read from a file carries its path into the title, in brackets after the variable
    // name.
    ASSERT_TRUE(h.run("b = readfits(\"{tmp}/acc/t.fits\")"));
    EXPECT_EQ(v->getCurrentBufferIndex(), indexOf("b"));
    EXPECT_EQ(w->windowTitle(), zz::qInTestDir("Zizuziv - b [{tmp}/acc/t.fits]"));

    // A string array gets a single buffer and a title like an image, but it is no data buffer, so
    // currentDataBuffer must become null instead of still pointing at b.
    ASSERT_TRUE(h.run("s = [\"x\", \"y\"]"));
    EXPECT_NE(qobject_cast<ZenSingleBuffer *>(v->getBuffer(indexOf("s"))), nullptr);
    EXPECT_EQ(w->windowTitle(), "Zizuziv - s");
    EXPECT_EQ(w->currentDataBuffer, nullptr); // no array

    // The file has two HDUs, so the value is a list, which needs the multi buffer instead of the
    // single one.
    ASSERT_TRUE(h.run("l = readfitsall(\"{tmp}/acc/mef.fits\")"));
    const int l = indexOf("l");
    EXPECT_NE(qobject_cast<ZenMultiBuffer *>(v->getBuffer(l)), nullptr);
    EXPECT_EQ(v->getCurrentBufferIndex(), l);

    // A plain number has nothing to show: no buffer is added and the list l stays current.
    const int before = v->bufferCount();
    ASSERT_TRUE(h.run("n = 5"));
    EXPECT_EQ(v->bufferCount(), before);
    EXPECT_EQ(v->getCurrentBufferIndex(), l);

    // Assigning a number to l takes its buffer away. The QPointer becomes null only if the widget
    // was really deleted, which a check of hasBuffer alone would not prove. The view then goes
    // back to buffer1, although s was shown more recently.
    QPointer<ZenBaseBuffer> lBuffer = v->getBuffer(l);
    ASSERT_TRUE(h.run("l = 5"));
    EXPECT_FALSE(v->hasBuffer(l));
    EXPECT_TRUE(lBuffer.isNull());
    EXPECT_EQ(v->getCurrentBufferIndex(), indexOf("buffer1"));
    EXPECT_EQ(w->windowTitle(), "Zizuziv - buffer1");
}

// Assigning a variable again moves it to the front of the recently used order. After the four
// commands that order is buffer2, buffer1, buffer3, and the panes are filled from it.
TEST(MainView, PanesShowTheRecentlyUsedBuffers) {
    gui::windowHarness h;
    ZenMainView *v = h.window->mainView;
    for (const char *line : {"buffer2 = fits(8, 8)", "buffer3 = fits(8, 8)", "buffer1 = fits(8, 8)",
                             "buffer2 = fits(8, 8)"})
        ASSERT_TRUE(h.run(line));
    // The lookup is repeated on each call, because an assignment can replace the widget that
    // belongs to a name.
    auto buf = [&](const char *name) { return static_cast<QWidget *>(v->getBuffer(indexOf(name))); };
    v->setGridMode(4);
    ZenGrid *g = v->getGrid();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->panes.value(0), buf("buffer2"));
    EXPECT_EQ(g->panes.value(1), buf("buffer1"));
    EXPECT_EQ(g->panes.value(2), buf("buffer3"));
    // Three buffers cannot fill four panes, so the last one shows its own placeholder.
    EXPECT_EQ(g->panes.value(3), g->placeholders[3]);
    // The grid is fetched again after each mode change, so the test never relies on an earlier
    // grid surviving it.
    v->setGridMode(2);
    g = v->getGrid();
    EXPECT_EQ(g->panes.value(0), buf("buffer2"));
    EXPECT_EQ(g->panes.value(1), buf("buffer1"));

    v->setGridMode(4);
    g = v->getGrid();
    // Pending layout and show events have to run first, so that the placeholder has its place in
    // the grid before it is pressed.
    QApplication::processEvents();
    QTest::mousePress(g->placeholders[3], Qt::LeftButton);
    EXPECT_EQ(g->activePane, 3);
    QApplication::processEvents();
    // The red frame: two pixels around pane 3's cell, nowhere else.
    const QImage image = g->grab().toImage();
    // Pane 3 is row 1, column 1 of the 2 x 2 layout. The outer rectangle is the cell grown by one
    // pixel on each side and the inner one is two pixels smaller on each side, so the ring between
    // them has one pixel outside the cell and one inside.
    const QRect outer = g->layout->cellRect(1, 1).adjusted(-1, -1, 1, 1);
    const QRect inner = outer.adjusted(2, 2, -2, -2);
    int wrong = 0, framed = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool red = image.pixel(x, y) == qRgb(255, 0, 0);
            const bool ring = outer.contains(x, y) && !inner.contains(x, y);
            // Counts errors both ways: a ring pixel that is not red and a red pixel off the ring.
            if (red != ring) ++wrong;
            if (red) ++framed;
        }
    EXPECT_EQ(wrong, 0);
    // Guards against an empty comparison: if the ring lay outside the image and nothing were red,
    // wrong would be 0 as well.
    EXPECT_GT(framed, 0);

    // A new buffer goes into the active pane. Pane 3 stays active afterwards, so buffer5 takes the
    // place of buffer4 there and the other panes keep theirs.
    ASSERT_TRUE(h.run("buffer4 = fits(8, 8)"));
    EXPECT_EQ(g->panes.value(3), buf("buffer4"));
    QPointer<QWidget> four = buf("buffer4");
    ASSERT_TRUE(h.run("buffer5 = fits(8, 8)"));
    EXPECT_EQ(g->panes.value(3), buf("buffer5"));
    ASSERT_FALSE(four.isNull()); // replaced, hidden, not deleted
    EXPECT_FALSE(four->isVisible());

    // Freeing a shown variable puts the placeholder back and makes the emptied pane the active
    // one, so the next new buffer would fill the gap.
    ASSERT_TRUE(h.run("free buffer3"));
    EXPECT_EQ(g->panes.value(2), g->placeholders[2]);
    EXPECT_EQ(g->activePane, 2);

    // An assignment to a variable that is already shown deletes the old widget and puts the new
    // one into the same pane. Here that is pane 0, although pane 2 is active.
    QPointer<QWidget> oldTwo = buf("buffer2");
    ASSERT_TRUE(h.run("buffer2 = buffer2 * 2"));
    EXPECT_TRUE(oldTwo.isNull());
    EXPECT_EQ(g->panes.value(0), buf("buffer2"));

    // Leaving the grid has to hide every buffer but the current one; buffer3 is not in the loop
    // because it was freed above.
    v->setGridMode(1);
    EXPECT_EQ(v->getGrid(), nullptr);
    QApplication::processEvents();
    int visible = 0;
    for (const char *name : {"buffer1", "buffer2", "buffer4", "buffer5"})
        if (buf(name)->isVisible()) ++visible;
    EXPECT_EQ(visible, 1);
    QWidget *current = v->getCurrentBuffer();
    EXPECT_TRUE(current->isVisible());
    // The single buffer takes the full width and all the height above the wedge's minimum height.
    EXPECT_EQ(current->geometry(), QRect(0, 0, v->width(), v->height() - v->getWedge()->minimumHeight()));
}

TEST(MainView, ABufferHoldsItsArrayWhileLoopsRun) {
    gui::windowHarness h;
    ZenMainView *v = h.window->mainView;
    ASSERT_TRUE(h.run("buffer2 = fits(64, 64)"));
    // The spy is set up after buffer2 exists, so it counts only announcements made during the
    // loop.
    QSignalSpy announced(&davave_thread::instance(), &davave_thread::davaveVar);
    // Read the shown array while the loop replaces the variable's array.
    QTimer reader;
    long reads = 0;
    // The timer fires in the event loop that runs while h.run waits, so these reads overlap with
    // the interpreter's assignments. The read lock is held for the whole sum, since the array must
    // not be replaced while its pixels are being visited.
    QObject::connect(&reader, &QTimer::timeout, [&] {
        DataReadLocker lock(&dataLock());
        ZenBaseBuffer *b = v->getBuffer(indexOf("buffer2"));
        // A tick may come when the buffer has no array to read; it is then skipped and not
        // counted.
        if (!b || !b->getValue() || !b->getValue()->fvalue) return;
        const Fits *f = b->getValue()->fvalue;
        double sum = 0;
        for (long i = 0; i < f->elementCount; ++i) sum += f->valueAt(i);
        // The pixels start at 0 and only grow, so the sum is never negative and each finished pass
        // counts as one read.
        reads += sum >= 0;
    });
    reader.start(5);
    ASSERT_TRUE(h.run("for i=1,200 buffer2 = buffer2 + 1"));
    reader.stop();
    EXPECT_GT(reads, 0);
    // The 200 assignments lead to a single announcement, whose first argument is the index of the
    // variable.
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.at(0).at(0).toInt(), indexOf("buffer2"));
    const Fits *shown = nullptr;
    {
        DataReadLocker lock(&dataLock());
        shown = v->getBuffer(indexOf("buffer2"))->getValue()->fvalue;
        // The buffer must show the final array: 0 plus 200 additions of 1 gives 200 in each pixel.
        for (long i = 0; i < shown->elementCount; ++i) ASSERT_EQ(shown->valueAt(i), 200);
    }
    // The hold belongs to the buffer. It must be there while the buffer shows the array and must
    // end when the variable is freed.
    EXPECT_TRUE(isHeldOutside(shown));
    ASSERT_TRUE(h.run("free buffer2"));
    EXPECT_FALSE(isHeldOutside(shown));
}

TEST(MainView, ProgressDrivesTheBarAndTheWaitCursor) {
    gui::windowHarness h({}, false);
    ZenMainWindow *w = h.window;
    // A negative value starts an operation and sets its length: -50 gives a maximum of 50. The
    // wait cursor does not appear until the first real progress value.
    w->davaveProgress(-50, "");
    EXPECT_EQ(w->progressBar->maximum(), 50);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (int value : {10, 20}) {
        w->davaveProgress(value, "working");
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_FALSE(w->headerAction->isEnabled());
        EXPECT_EQ(w->progressBar->value(), value);
    }
    // Reaching the maximum ends the operation: the wait cursor goes, the header action is enabled
    // again and the message is cleared.
    w->davaveProgress(50, "");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w->headerAction->isEnabled());
    EXPECT_EQ(w->statusBar()->currentMessage(), "");

    // An operation that was interrupted; a cursor someone else set stays.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    w->davaveProgress(0, "velmap interrupted after 3 columns");
    EXPECT_EQ(w->statusBar()->currentMessage(), "velmap interrupted after 3 columns");
    // One below the minimum is the value a QProgressBar has after a reset, when it shows no
    // progress.
    EXPECT_EQ(w->progressBar->value(), w->progressBar->minimum() - 1);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // The override cursor belongs to the whole application, so the test takes back the one it set.
    QApplication::restoreOverrideCursor();
}

TEST(MainView, HelpOpensPagesThroughTheDesktop) {
    gui::application();
    urlCatcher files, web;
    // The handlers collect the addresses instead of letting the desktop open them. Local pages and
    // online pages go to separate catchers, so each count tells which way the help went.
    QDesktopServices::setUrlHandler("file", &files, "handle");
    QDesktopServices::setUrlHandler("http", &web, "handle");
    QDesktopServices::setUrlHandler("https", &web, "handle");
    QTemporaryDir docs;
    {
        QFile f(docs.path() + "/functions.html");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    settings.helppath = docs.path(); // no final "/"
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    // Set again without the slash once the window is up, so that the slash expected below must
    // have been added by the help command itself.
    settings.helppath = docs.path();
    const int before = h.consoleLines().size();
    menuEntry(w, "&Help", "&Functions")->trigger();
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(h.consoleLines().mid(before).first(), "DAVAVE> help functions");
    ASSERT_EQ(files.urls.size(), 1);
    EXPECT_EQ(files.urls[0], QUrl::fromLocalFile(docs.path() + "/functions.html"));
    EXPECT_EQ(settings.helppath, docs.path() + "/");

    // With this location the introduction is taken from the online address, so the web catcher
    // gets the page and the file catcher stays at one.
    settings.helppath = "ab";
    menuEntry(w, "&Help", "&Introduction")->trigger();
    ASSERT_TRUE(h.waitIdle());
    ASSERT_EQ(web.urls.size(), 1);
    EXPECT_EQ(web.urls[0], QUrl(QString(onlineHelpAddress) + "index.html"));

    // Only functions.html exists in this directory. A missing page opens nothing and is reported
    // on the console, so the file count stays at one.
    settings.helppath = docs.path() + "/";
    menuEntry(w, "&Help", "&Procedures")->trigger();
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(h.consoleLines().last(), "no help available for procedures");
    EXPECT_EQ(files.urls.size(), 1);
    // Without an introduction page the line says where the pages go.
    menuEntry(w, "&Help", "&Introduction")->trigger();
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(h.consoleLines().last(), "no help pages installed: they go into " + docs.path() +
                                           "/ (Documentation location of Options -> Preferences)");
    EXPECT_EQ(files.urls.size(), 1);

    // Once the shutdown has begun, a help request must open nothing, even for a page that exists.
    // The flag is global and is set back for whatever runs next.
    shutdownBegun.store(true);
    w->davaveHelp("functions");
    EXPECT_EQ(files.urls.size(), 1);
    EXPECT_EQ(web.urls.size(), 1);
    shutdownBegun.store(false);
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
}

// With no documentation location set, the program finds the pages the
// build made beside it: the console's help, the Help menu and a dialog's
// Help button open them; a name that is nothing says so.
TEST(MainView, HelpFindsThePagesMadeWithTheProgram) {
    gui::application();
    urlCatcher files;
    QDesktopServices::setUrlHandler("file", &files, "handle");
    settings.helppath = "/";
    // The page directory is derived from the program's path: bin/zizuziv leads to bin/doc/ beside
    // it. The location "/" stands for none set, so it may be replaced.
    settleHelpPath(QString::fromStdString(ZZ_BINARY_DIR + "/bin/zizuziv"));
    const QString docs = QString::fromStdString(ZZ_BINARY_DIR + "/bin/doc/");
    EXPECT_EQ(settings.helppath, docs);
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    // The cases cover a function, a procedure, a list page, the bare command, which opens the
    // index, and double, which has a function page.
    const struct {
        const char *command;
        const char *page;
    } cases[] = {{"help median", "function_median.html"},   {"help pgline", "procedure_pgline.html"},
                 {"help functions", "functions.html"},       {"help", "index.html"},
                 {"help pgplot", "pgplot.html"},             {"help double", "function_double.html"}};
    for (const auto &c : cases) {
        // Cleared for each case, so a size of 1 means that this very command opened exactly one
        // page.
        files.urls.clear();
        h.console()->executeCommand(c.command);
        ASSERT_TRUE(h.waitIdle());
        ASSERT_EQ(files.urls.size(), 1) << c.command;
        EXPECT_EQ(files.urls[0], QUrl::fromLocalFile(docs + c.page)) << c.command;
        EXPECT_TRUE(QFile::exists(files.urls[0].toLocalFile())) << c.command;
    }
    files.urls.clear();
    menuEntry(w, "&Help", "&Procedures")->trigger();
    ASSERT_TRUE(h.waitIdle());
    ASSERT_EQ(files.urls.size(), 1);
    EXPECT_EQ(files.urls[0], QUrl::fromLocalFile(docs + "procedures.html"));

    h.console()->executeCommand("help nosuchname");
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(h.consoleLines().last(), "No help available for nosuchname");
    EXPECT_EQ(files.urls.size(), 1);
    QDesktopServices::unsetUrlHandler("file");
}

// Where the desktop has no program for the pages (no xdg-open, no browser
// on the path), the help window shows the page itself: its title is the
// page's, its links lead on inside it, and the console says once where the
// pages are.
TEST(MainView, HelpShowsThePageItselfWithoutADesktopProgram) {
    // The search path is reduced to a directory made for this test, and the variables naming a
    // browser or a desktop are removed. This happens before the application and the window exist,
    // so that no launcher is found from the old environment.
    const std::string nothing = zz::newTestDir("no-launcher");
    qputenv("PATH", QByteArray::fromStdString(nothing));
    for (const char *name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        qunsetenv(name);
    gui::application();
    settings.helppath = "/";
    settleHelpPath(QString::fromStdString(ZZ_BINARY_DIR + "/bin/zizuziv"));
    const QString docs = QString::fromStdString(ZZ_BINARY_DIR + "/bin/doc/");
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    const int before = h.consoleLines().size();
    menuEntry(w, "&Help", "&Introduction")->trigger();
    ASSERT_TRUE(h.waitIdle());
    helpWindow *help = nullptr;
    // The window is created on demand, so the search is repeated until it is there and visible.
    // The lambda leaves the pointer in help for the checks below.
    ASSERT_TRUE(gui::waitFor([&] {
        help = w->findChild<helpWindow *>("helpWindow");
        return help && help->isVisible();
    })) << "the help window";
    EXPECT_EQ(help->windowTitle(), "Zizuziv help: Davave");
    EXPECT_EQ(help->browser()->source(), QUrl::fromLocalFile(docs + "index.html"));
    EXPECT_TRUE(help->browser()->toPlainText().contains("Functions"));
    const QString told = "help pages: " + QDir::cleanPath(docs) +
                         " (no program opens them here, so the help window shows them)";
    // Counting whole lines, and only those after the start, shows that the notice came exactly
    // once; the check is made again after the last page.
    EXPECT_EQ(h.consoleLines().mid(before).count(told), 1) << h.consoleLines().join('\n').toStdString();
    if (const char *shot = std::getenv("ZZ_HELP_SCREENSHOT")) help->grab().save(shot);

    // A click on the link "Functions" of the page leads to that page here.
    QTextBrowser *view = help->browser();
    // Walks the text fragments until one links to functions.html. The position is one past the
    // fragment's start, so the cursor lies inside the link text and not on its edge; -1 means that
    // no such link was found.
    int at = -1;
    for (QTextBlock b = view->document()->begin(); b.isValid() && at < 0; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref() == "functions.html") {
                at = it.fragment().position() + 1;
                break;
            }
    ASSERT_GE(at, 0);
    QTextCursor cursor(view->document());
    cursor.setPosition(at);
    const QPoint point = view->cursorRect(cursor).center();
    // cursorRect gives viewport coordinates, so the click has to be sent to the viewport and not
    // to the browser widget.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    ASSERT_TRUE(gui::waitFor([&] { return view->source().fileName() == "functions.html"; }))
        << view->source().toString().toStdString();
    EXPECT_EQ(help->windowTitle(), "Zizuziv help: Davave functions");

    // The next page comes into the same window; the console line is not said again.
    h.console()->executeCommand("help sin");
    ASSERT_TRUE(h.waitIdle());
    ASSERT_TRUE(gui::waitFor([&] { return view->source().fileName() == "function_sin.html"; }));
    EXPECT_EQ(help->windowTitle(), "Zizuziv help: sin function");
    EXPECT_EQ(w->findChildren<helpWindow *>().size(), 1);
    EXPECT_EQ(h.consoleLines().mid(before).count(told), 1);
}

TEST(MainView, SendInterruptStopsALoop) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    // The command is only queued here. Waiting for the loop to finish would defeat the test, so it
    // waits for x to appear instead.
    h.console()->executeCommand("for i=1,100000000 x = i");
    // The loop runs once it has made x.
    ASSERT_TRUE(gui::waitFor([] { return gui::variableIndex("x") >= 0; }));
    QElapsedTimer t;
    t.start();
    menuEntry(w, "&DAVAVE", "Send Interrupt")->trigger();
    // This line stands in the queue behind the loop, so its output proves that the interpreter has
    // left the loop and still takes commands.
    h.console()->executeCommand("print 7");
    // The loop stopped at the interrupt instead of running its hundred
    // million passes; the bound only catches an interrupt that is not seen.
    ASSERT_TRUE(gui::waitFor([&] { return h.consoleLines().contains("7"); }, 30000));
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_TRUE(h.consoleLines().contains("Interrupt Encountered"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(w->progressBar->value(), w->progressBar->minimum() - 1);
}

TEST(MainView, ChangeDirectoryQueuesCd) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    // The second directory name contains a double quote, which has to be escaped in the cd command
    // but must stay as it is in the setting and in pwd().
    for (const QString &dir : {zz::qTestPath("acc"), QString(zz::qInTestDir("{tmp}/acc/q\"d"))}) {
        QDir().mkpath(dir);
        QString title;
        // The handler must be in place before the trigger, because the trigger does not return
        // until the modal dialog has closed.
        gui::onNextModal([&](QWidget *modal) {
            title = modal->windowTitle();
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->setDirectory(dir);
            // Queued, so that the dialog is accepted from its own event loop after this handler
            // has returned.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        menuEntry(w, "&DAVAVE", "Change directory...")->trigger();
        ASSERT_TRUE(h.waitIdle());
        EXPECT_EQ(title, "Select working directory");
        QString escaped = dir;
        escaped.replace("\"", "\\\"");
        EXPECT_TRUE(h.consoleLines().contains("DAVAVE> cd \"" + escaped + "\""))
            << h.consoleLines().join('\n').toStdString();
        EXPECT_EQ(settings.openpath, dir);
        ASSERT_TRUE(h.run("print pwd()"));
        EXPECT_EQ(h.consoleLines().last(), dir);
    }
}
