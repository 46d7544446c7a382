// The main window as a user meets it at start: title, size, menus, status
// bar, the first commands, command-line files, geometry in the settings,
// drops, the C locale and the shutdown.
#include <QDir>
#include "test_dir.h"
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSplashScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <fstream>
#include <tuple>

#include "Fits.h"
#include "buffer_lookup.h"
#include "gui_harness.h"
#include "python_runner.h"
#include "davaveLiteral.h"
#include "shellDialogs.h"

namespace {

// Starts the main window, mostly through the harness and twice directly with command-line files,
// and compares what a user sees with fixed expectations. Three records are read side by side: the
// command queue tells what was asked of the interpreter, the console lines what was echoed and
// answered, and the settings what would be remembered. Environment, working directory and settings
// are global to the process, so a test that needs them changed does so before it makes the window.
// The last two tests delete the window themselves and check that the interpreter thread has ended.
QMenu *menuTitled(ZenMainWindow *w, const QString &title) {
    for (QAction *a : w->menuBar()->actions())
        if (a->text() == title) return a->menu();
    return nullptr;
}

// Makes a 4 x 4 floating-point image whose 16 pixels all have the given value, so a total of 16
// times that value identifies the file that was read.
void writeImage(const QString &path, float value) {
    Fits f;
    ASSERT_TRUE(f.create(4, 4, -32));
    for (int i = 0; i < 16; ++i) f.r4data[i] = value;
    ASSERT_TRUE(f.WriteFITS(QFile::encodeName(path).constData()));
}

// The queue after the start-up line.
QStringList queuedAfterStart() {
    // If the start-up line is not in the queue, the whole queue is returned, so a comparison by
    // the caller fails with the real contents in view.
    QStringList q = gui::queuedLines();
    const int at = q.indexOf("buffer1 = fits(256, 256)");
    return at < 0 ? q : q.mid(at + 1);
}

} // namespace

TEST(MainWindow, FreshStartShowsTheDefaults) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    // The start-up buffer is shown by now, and names the window.
    EXPECT_EQ(w->windowTitle(), "Zizuziv - buffer1");
    EXPECT_EQ(w->size(), QSize(800, 500));
    EXPECT_FALSE(w->isMaximized());
    EXPECT_EQ(w->statusBar()->currentMessage(), "Welcome to Zizuziv");
    QStringList titles;
    for (QAction *a : w->menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Scale", "&Colourmap", "&Zoom", "&Options",
                                   "&ImRed", "&DAVAVE", "&View", "&Buffer", "&Window", "&Help"}));
    // The first entry of the Scale menu and of the View menu is the default choice.
    EXPECT_TRUE(menuTitled(w, "&Scale")->actions().at(0)->isChecked());
    EXPECT_TRUE(menuTitled(w, "&View")->actions().at(0)->isChecked());
    EXPECT_FALSE(menuTitled(w, "&Help")->actions().last()->isEnabled());
    EXPECT_TRUE(h.console()->isVisible());
    EXPECT_TRUE(w->viewingTools->isVisible());
    EXPECT_EQ(h.consoleLines().first(), "DAVAVE> buffer1 = fits(256, 256)");
    // The whole queue is compared, so any further command issued at start would fail here.
    EXPECT_EQ(gui::queuedLines(), QStringList{"buffer1 = fits(256, 256)"});
    EXPECT_EQ(settings.helppath, defaultHelpPath());
    EXPECT_TRUE(settings.helppath.endsWith('/'));
    EXPECT_EQ(settings.openpath, QDir::homePath());
    EXPECT_EQ(w->toolsWidth, 154);
    // The start-up buffer exists.
    const int before = h.consoleLines().size();
    // A new image is filled with zeros, so a total of 0 proves that buffer1 exists in the
    // interpreter and not only in the window.
    ASSERT_TRUE(h.run("print total(buffer1)"));
    EXPECT_EQ(h.consoleLines().mid(before).last().trimmed(), "0");
}

// The directory falls back to davavelib below the working directory only when DAVAVE is unset; a
// value that is already there must survive the call.
TEST(MainWindow, DavaveDirectoryAndHelpPathDefaults) {
    qunsetenv("DAVAVE");
    setDefaultDavaveDirectory();
    EXPECT_EQ(qgetenv("DAVAVE"), QFile::encodeName(QDir::currentPath() + "/davavelib"));
    qputenv("DAVAVE", "/x");
    setDefaultDavaveDirectory();
    EXPECT_EQ(qgetenv("DAVAVE"), "/x");

}

TEST(MainWindow, HelpPathStaysWhenSet) {
    // Set before the window is made, because the start-up replaces only a location that counts as
    // unset.
    settings.helppath = "/doc/";
    gui::windowHarness h;
    EXPECT_EQ(settings.helppath, "/doc/");
}

// The table is the specification: one row per menu, with its entries in order. Adding, moving or
// renaming a static entry means changing the table as well. The Colourmap and Buffer menus have no
// row, since their entries depend on tables and variables.
TEST(MainWindow, EveryStaticMenuEntryAsSpecified) {
    struct Entry {
        const char *text;
        const char *shortcut;
        bool checkable, checked, enabled;
    };
    // A dash marks a separator. The loop checks only that the action is one and skips the other
    // fields.
    const Entry sep{"-", "", false, false, true};
    auto plain = [](const char *t, const char *k = "") { return Entry{t, k, false, false, true}; };
    auto check = [](const char *t, bool on = false) { return Entry{t, "", true, on, true}; };
    const std::vector<std::pair<QString, std::vector<Entry>>> menus = {
        {"&File",
         {plain("Open...", "Ctrl+O"), plain("Import..."), plain("Reload", "Ctrl+R"),
          plain("Save as FITS...", "Ctrl+S"), plain("Save as image...", "Ctrl+Shift+S"), sep,
          plain("Print..."), plain("Display FITS Header...", "Ctrl+H"), sep,
          plain("RGB Image Creator..."), plain("Image Combine Dialog..."), plain("Exit", "Ctrl+Q")}},
        {"&Edit", {plain("Copy"), plain("Paste")}},
        {"&Scale", {check("Linear", true), check("Logarithmic"), check("Square root")}},
        {"&Zoom",
         {plain("Fit window"), plain("Fit width"), plain("Fit height"), sep, plain("3.125%"),
          plain("6.25%"), plain("12.5%"), plain("25%"), plain("50%"), plain("100%"), plain("200%"),
          plain("400%"), plain("800%"), plain("1600%"), plain("3200%")}},
        {"&Options",
         {plain("Image Display..."), plain("Cube Display..."), plain("Plot Options..."), sep,
          plain("Preferences...")}},
        {"&ImRed",
         {plain("Create Filter"), plain("Analysis"), plain("Spectral scale"), plain("User"),
          plain("Smooth..."), plain("Smooth subtract..."), plain("Rotate..."), plain("Shift..."),
          plain("Crop..."), plain("Resize..."), plain("Rebin..."), plain("Flip X"), plain("Flip Y"),
          plain("Flip Z"), plain("Create PSF..."), plain("Wiener filter..."),
          plain("Lucy deconvolve..."), plain("Voronoi Tesselation..."),
          plain("Arithmetics (Image)..."), plain("Arithmetics (Number)..."),
          plain("Clear blank values...")}},
        {"Create Filter", {plain("Gauss..."), plain("Ellipse..."), plain("Moffat..."), plain("Airy...")}},
        {"Analysis",
         {plain("Velocity map..."), plain("Correlation map..."), plain("3D pseudo longslit..."),
          plain("Evaluate Velocity map..."), plain("2D cut..."), plain("Elliptical profile..."),
          plain("Statistics (on region)...")}},
        {"Spectral scale", {plain("Switch to velocity..."), plain("Switch to wavelength...")}},
        {"&DAVAVE",
         {plain("Send Interrupt"), plain("Change directory..."), plain("Execute script..."),
          plain("Script Editor...")}},
        {"&View",
         {check("Image", true), check("Wiregrid"), check("Contour"), check("Table"), check("3D Cube")}},
        {"&Window",
         {check("Viewing Tools"), check("DAVAVE - Dav Ivur Udurizazav"), check("Spectrum"), sep,
          plain("Remove Grid"), plain("Grid 2x1"), plain("Grid 2x2")}},
        {"&Help",
         {plain("About"), sep, plain("&Introduction"), plain("&Functions"), plain("&Procedures"), sep,
          Entry{"Check for updates...", "", false, false, false}}},
    };
    gui::windowHarness h({}, false);
    ZenMainWindow *w = h.window;
    // Submenus of ImRed are entered under their own titles, so the table can list Create Filter,
    // Analysis and Spectral scale like top-level menus.
    QMap<QString, QMenu *> byTitle;
    for (QAction *a : w->menuBar()->actions()) byTitle[a->text()] = a->menu();
    for (QAction *a : byTitle["&ImRed"]->actions())
        if (a->menu()) byTitle[a->text()] = a->menu();
    for (const auto &[title, entries] : menus) {
        ASSERT_TRUE(byTitle.contains(title)) << title.toStdString();
        const QList<QAction *> actions = byTitle[title]->actions();
        // Has to hold before the loop, which uses the same index for the table row and the list of
        // actions.
        ASSERT_EQ(actions.size(), static_cast<int>(entries.size())) << title.toStdString();
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry &e = entries[i];
            QAction *a = actions[static_cast<int>(i)];
            const std::string where = title.toStdString() + " / " + e.text;
            if (QString(e.text) == "-") {
                EXPECT_TRUE(a->isSeparator()) << where;
                continue;
            }
            EXPECT_FALSE(a->isSeparator()) << where;
            EXPECT_EQ(a->text(), e.text) << where;
            // An entry without a shortcut has an empty string in the table, which gives an empty
            // key sequence, so an unexpected shortcut fails too.
            EXPECT_EQ(a->shortcut(), QKeySequence(e.shortcut)) << where;
            EXPECT_EQ(a->isCheckable(), e.checkable) << where;
            EXPECT_EQ(a->isChecked(), e.checked) << where;
            EXPECT_EQ(a->isEnabled(), e.enabled) << where;
        }
    }
    // Filled at construction: the five commands and the separator, no
    // buffer entries yet.
    EXPECT_EQ(byTitle["&Buffer"]->actions().size(), 6);
    EXPECT_EQ(w->headerAction->text(), "Display FITS Header...");
}

TEST(MainWindow, CommandLineFilesAreQueuedAndRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The files are passed by relative names, so the working directory must be theirs before the
    // window is made.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    writeImage("a.fits", 1.0f);
    writeImage("b.fits", 2.0f);
    gui::application();
    QSplashScreen splash;
    // Made directly and not through the harness, because the splash screen and the file arguments
    // are what is tested. The test therefore has to delete the window itself.
    ZenMainWindow *w = createMainWindow({"a.fits", "b.fits"}, &splash);
    // The splash still names the first file, although two were queued.
    EXPECT_EQ(splash.message(), "Loading a.fits...");
    EXPECT_EQ(queuedAfterStart(),
              (QStringList{"buffer1 = readfits(\"a.fits\")", "buffer2 = readfits(\"b.fits\")"}));
    // A relative name without a directory part sets the open path to the working directory.
    EXPECT_EQ(settings.openpath, QDir::currentPath());
    ASSERT_TRUE(gui::waitIdle(davaveConsole));
    const QStringList lines = gui::consoleLines(davaveConsole);
    EXPECT_GE(lines.indexOf("DAVAVE> buffer1 = readfits(\"a.fits\")"), 0);
    EXPECT_GE(lines.indexOf("DAVAVE> buffer2 = readfits(\"b.fits\")"), 0);
    davaveConsole->executeCommand("print total(buffer1) + total(buffer2)");
    ASSERT_TRUE(gui::waitIdle(davaveConsole));
    // 16 pixels of 1 plus 16 pixels of 2 make 16 + 32 = 48, so both files have to be read, each
    // into its own buffer.
    EXPECT_EQ(gui::consoleLines(davaveConsole).last().trimmed(), "48");

    // A name with a double quote stays one string literal, and is read.
    QDir().mkpath(zz::qTestPath("acc"));
    writeImage(zz::qInTestDir("{tmp}/acc/a\"b.fits"), 3.0f);
    // The second argument is the buffer number, so this file replaces the contents of buffer1.
    loadCommandLineFile(zz::qInTestDir("{tmp}/acc/a\"b.fits"), 1);
    EXPECT_EQ(gui::queuedLines().last(), zz::qInTestDir("buffer1 = readfits(\"{tmp}/acc/a\\\"b.fits\")"));
    EXPECT_EQ(settings.openpath, zz::qInTestDir("{tmp}/acc"));
    davaveConsole->executeCommand("print total(buffer1)");
    ASSERT_TRUE(gui::waitIdle(davaveConsole));
    // 16 pixels of 3 make 48. The earlier buffer1 had a total of 16, so this cannot be the old
    // image.
    EXPECT_EQ(gui::consoleLines(davaveConsole).last().trimmed(), "48");
    delete w;
}

// "[0]" after the name of a file with extensions reads its primary HDU into
// buffer1, as the other numbers read their extension.
TEST(MainWindow, SelectorZeroOpensThePrimaryOfAMultiExtensionFile) {
    QTemporaryDir dir(zz::qTestPath("mef-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("mef.fits");
    const std::string made = runPython(
        "from astropy.io import fits\nimport numpy as np\n"
        "fits.HDUList([fits.PrimaryHDU(np.full((3, 5), 7, np.float32)),\n"
        "              fits.ImageHDU(np.full((2, 2), 9, np.float32))]).writeto('" +
        path.toStdString() + "')\n");
    // The script prints nothing when it succeeds, so any output is an error message.
    ASSERT_EQ(made, "");
    gui::application();
    QSplashScreen splash;
    ZenMainWindow *w = createMainWindow({path + "[0]"}, &splash);
    EXPECT_EQ(queuedAfterStart(),
              QStringList{"buffer1 = readfits(" + davaveStringLiteral(path) + ")"});
    ASSERT_TRUE(gui::waitIdle(davaveConsole));
    // Packs width and total into one number: 5 * 1000 + 15 * 7 = 5105. The extension would give 2
    // * 1000 + 4 * 9 = 2036.
    davaveConsole->executeCommand("print naxis1(buffer1) * 1000 + total(buffer1)");
    ASSERT_TRUE(gui::waitIdle(davaveConsole));
    const QStringList lines = gui::consoleLines(davaveConsole);
    // The primary: 5 x 3 pixels of 7, not the 2 x 2 extension of 9.
    EXPECT_EQ(lines.last().trimmed(), "5105") << lines.join('|').toStdString();
    EXPECT_FALSE(lines.join('|').contains("No extension"));
    delete w;
}

// Only the queued text matters here, so the named files need not exist. A selector in brackets
// chooses the read function, and each argument goes to buffer1.
TEST(MainWindow, ArgumentSelectorsAndBackslashes) {
    gui::windowHarness h({}, false);
    const QString cwd = QDir::currentPath();
    struct Case {
        QString argument;
        QStringList queued;
        QString openpath;
    };
    // Backslashes become slashes before the directory is split off. Both [0] and [00] mean the
    // primary and give a plain readfits, while [x], which is no number, gives extension 0. A
    // negative number and a control character queue nothing, yet the open path still changes. A
    // real tab in the name is queued as the escape \t.
    const std::vector<Case> cases = {
        {"\\data\\acc\\cube.fits[*]", {"buffer1 = readfitsall(\"/data/acc/cube.fits\")"}, "/data/acc"},
        {"img.fits[2]", {"buffer1 = readfitsextension(\"img.fits\", 2)"}, cwd},
        {"img.fits[0]", {"buffer1 = readfits(\"img.fits\")"}, cwd},
        {"img.fits[00]", {"buffer1 = readfits(\"img.fits\")"}, cwd},
        {"img.fits[x]", {"buffer1 = readfitsextension(\"img.fits\", 0)"}, cwd},
        {"img.fits[-1]", {}, cwd},
        {"tab\there.fits", {"buffer1 = readfits(\"tab\\there.fits\")"}, cwd},
        {QString("bad") + QChar(1) + "name.fits", {}, cwd},
    };
    for (const Case &c : cases) {
        // A value no case expects, so a call that leaves the open path alone cannot pass by
        // keeping the result of the case before.
        settings.openpath = "/unchanged";
        // The queue keeps its earlier lines, so only what this call added is compared.
        const int before = gui::queuedLines().size();
        loadCommandLineFile(c.argument, 1);
        EXPECT_EQ(gui::queuedLines().mid(before), c.queued) << c.argument.toStdString();
        EXPECT_EQ(settings.openpath, c.openpath) << c.argument.toStdString();
    }
    // Every queued line was echoed with the prompt.
    const QStringList lines = h.consoleLines();
    EXPECT_GE(lines.indexOf("DAVAVE> buffer1 = readfitsextension(\"img.fits\", 2)"), 0);
    // The last case is refused with a message, in which a question mark stands for the control
    // character.
    EXPECT_EQ(lines.last(), "Cannot use the name \"bad?name.fits\": it contains a control character.");
}

TEST(MainWindow, GeometryGoesToTheSettingsAndDropsNeedUris) {
    gui::windowHarness h({}, false);
    ZenMainWindow *w = h.window;
    w->move(10, 20);
    w->resize(900, 600);
    // The settings are updated from the move and resize events, which have to be delivered first.
    QApplication::processEvents();
    EXPECT_EQ(settings.xorigin, w->x());
    EXPECT_EQ(settings.yorigin, w->y());
    EXPECT_EQ(settings.width, 900);
    EXPECT_EQ(settings.height, 600);
    EXPECT_FALSE(settings.maximized);
    const int m = w->menuBar()->height(), s = w->statusBar()->height();
    // The tool bar keeps its fixed size at the left edge.
    EXPECT_EQ(w->toolBar->geometry(), QRect(0, m, 890, 60));
    // The splitter gets what is left: the full width, and the height without the menu bar, the
    // status bar and the 60 pixels of the tool bar.
    EXPECT_EQ(w->mainSplitter->geometry(), QRect(0, m + 60, 900, 600 - m - s - 60));
    w->showMaximized();
    // The window manager maximizes in its own time, and the state can change before the size does,
    // so both are waited for.
    ASSERT_TRUE(gui::waitFor([&] { return w->isMaximized() && w->width() != 900; }, 30000));
    EXPECT_TRUE(settings.maximized);
    // The maximized size must not overwrite the stored one; 900 x 600 is kept as the size of the
    // normal window.
    EXPECT_EQ(settings.width, 900);
    EXPECT_EQ(settings.height, 600);

    for (const auto &[format, accepted] :
         std::vector<std::pair<QString, bool>>{{"text/uri-list", true}, {"text/plain", false}}) {
        // The bytes are the same in both cases, so only the format decides whether the drag is
        // accepted.
        QMimeData data;
        data.setData(format, "file:///data/x.fits\r\n");
        QDragEnterEvent event(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so that an accepted event can only be the window's doing.
        event.setAccepted(false);
        QApplication::sendEvent(w, &event);
        EXPECT_EQ(event.isAccepted(), accepted) << format.toStdString();
    }
}

TEST(MainWindow, GermanLocaleKeepsTheDecimalPoint) {
    // Without the German locale the program would start in C: nothing tested.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // The probe above changed the locale of the process, so it is put back before the start-up is
    // tested.
    std::setlocale(LC_NUMERIC, "C");
    // Set before the harness makes the application, because Qt takes the locale from the
    // environment at that moment. The start-up then has to bring back the decimal point, or 3.5
    // would be read and printed with a comma.
    qputenv("LANG", "de_DE.UTF-8");
    qputenv("LC_ALL", "de_DE.UTF-8");
    gui::windowHarness h;
    EXPECT_STREQ(localeconv()->decimal_point, ".");
    ASSERT_TRUE(h.run("print 3.5"));
    EXPECT_EQ(h.consoleLines().last(), "   3.5");
}

TEST(MainWindow, TypingQuitClosesTheWindowAndEndsTheInterpreter) {
    gui::windowHarness h;
    qtdavave *c = h.console();
    QTest::keyClicks(c->inputLine(), "quit");
    QTest::keyClick(c->inputLine(), Qt::Key_Return);
    // Checked without waiting: the window is already closed when the Return key has been handled.
    EXPECT_FALSE(h.window->isVisible());
    // Deleting the window waits for the interpreter, so the thread must be finished on the next
    // line.
    delete h.window.data();
    EXPECT_TRUE(davave_thread::instance().isFinished());
    const QStringList q = gui::queuedLines();
    ASSERT_GE(q.size(), 2);
    // Typing quit queues that line, and the shutdown adds exit behind it. The read index then
    // stands at the last entry, which is exit.
    EXPECT_EQ(q.mid(q.size() - 2), (QStringList{"quit", "exit"}));
    EXPECT_EQ(commandQueueReadIndex(), q.size() - 1);
}

TEST(MainWindow, ClosingDuringAScriptEndsQuickly) {
    QDir().mkpath(zz::qTestPath("acc"));
    {
        std::ofstream script(zz::testPath("acc/many.davave"));
        // The 5000 assignments keep the interpreter busy long enough for the window to be deleted
        // in the middle of the script.
        for (int i = 0; i < 5000; ++i) script << "buffer1 = fits(8, 8)\n";
        // The script's end, which an aborted script never reaches.
        script << zz::inTestDir("writefits \"{tmp}/acc/end.fits\", fits(2, 2)\n");
    }
    gui::windowHarness h;
    h.console()->executeCommand(zz::qInTestDir("run \"{tmp}/acc/many.davave\""));
    // The script runs once its first line has made buffer1.
    ASSERT_TRUE(gui::waitFor([] { return gui::variableIndex("buffer1") >= 0; }));
    QElapsedTimer t;
    t.start();
    delete h.window.data();
    // The shutdown aborted the script instead of letting it run to its end;
    // the bound only catches a shutdown that hangs.
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_TRUE(davave_thread::instance().isFinished());
    // The file is written only by the script's last line, so its absence proves that the script
    // was cut short and not merely fast.
    EXPECT_FALSE(QFileInfo::exists(zz::qTestPath("acc/end.fits")));
}
