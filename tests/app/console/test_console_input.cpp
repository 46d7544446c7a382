// The console's input line as the user works it: history walking, file-name
// completion with Tab, paste and drop of text with several lines, page keys
// and where the keyboard focus stays.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "gui_harness.h"

namespace {

// Goes through real key events, so the line takes the same path as a user's. An empty text sends
// Return alone. It does not wait for the interpreter.
void typeLine(qtdavaveInput *input, const QString &text) {
    QTest::keyClicks(input, text);
    QTest::keyClick(input, Qt::Key_Return);
}

// hasFocus() is true only in the active window, so tests that check the focus call this first. A
// failed ASSERT leaves only this helper; the calling test continues.
void activate(QWidget *w) {
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// The echoed lines ("DAVAVE> " + line) among the lines shown.
QStringList echoed(const QStringList &lines) {
    // The prompt is 8 characters long, so "DAVAVE> a = 1" becomes "a = 1" and the echo of an empty
    // line becomes an empty string. Printed results have no prompt and are dropped.
    QStringList out;
    for (const QString &l : lines)
        if (l.startsWith(QLatin1String("DAVAVE> "))) out.append(l.mid(8));
    return out;
}

// Triggers the Paste entry of a standard context menu.
void triggerMenuPaste(QMenu *menu) {
    // createStandardContextMenu() leaves deleting the menu to its caller. The owner does that on
    // each way out, including the early return and a failed ASSERT.
    std::unique_ptr<QMenu> owner(menu);
    for (QAction *a : menu->actions())
        if (a->text().startsWith(QLatin1String("&Paste"))) {
            // Triggering a disabled action does nothing, so this tells a greyed-out entry apart
            // from a paste that failed.
            ASSERT_TRUE(a->isEnabled());
            a->trigger();
            return;
        }
    FAIL() << "no Paste entry in the context menu";
}

} // namespace

TEST(ConsoleInput, HistoryWalksUpAndDownAndMenuCommandsReset) {
    gui::harness h(false);
    qtdavaveInput *in = h.console->inputLine();
    activate(h.host);

    QTest::keyClicks(in, "typed");
    QTest::keyClick(in, Qt::Key_Up); // empty history: nothing
    EXPECT_EQ(in->text(), "typed");
    in->clear();

    // The history becomes a, b, a: the repeated "a" is recorded again.
    typeLine(in, "a");
    typeLine(in, "b");
    typeLine(in, "a");
    typeLine(in, ""); // an empty line is not recorded
    QStringList seen;
    // One step more than there are entries: the third Up reaches the oldest line and the fourth
    // stays on it.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(in, Qt::Key_Up);
        seen.append(in->text());
    }
    EXPECT_EQ(seen, (QStringList{"a", "b", "a", "a"}));
    seen.clear();
    // From the oldest entry, Down passes "b" and "a", then steps beyond the newest to an empty
    // line, where a further Down changes nothing.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(in, Qt::Key_Down);
        seen.append(in->text());
    }
    EXPECT_EQ(seen, (QStringList{"b", "a", "", ""}));
    EXPECT_TRUE(in->hasFocus());

    // Browsing, then a menu runs a line: the next Up shows that line.
    QTest::keyClick(in, Qt::Key_Up);
    QTest::keyClick(in, Qt::Key_Up);
    // Two steps up, the walk stood on "b". The command joins the history and sends the walk back
    // to its end, so Up gives "print 1" and then "a". Without that reset the next Up would go on
    // from "b" to the older "a".
    h.console->executeCommand("print 1");
    QTest::keyClick(in, Qt::Key_Up);
    EXPECT_EQ(in->text(), "print 1");
    QTest::keyClick(in, Qt::Key_Up);
    EXPECT_EQ(in->text(), "a");
}

TEST(ConsoleInput, TabCompletesFileNames) {
    gui::harness h(false);
    qtdavaveInput *in = h.console->inputLine();
    activate(h.host);
    in->setFocus();
    // The current folder belongs to the whole process and relative names are looked up in it, so
    // it is saved here and restored after each case.
    const QString startDir = QDir::currentPath();
    h.console->davaveText("start");

    // Each case gives the files present, the line before and after Tab, and the one line the
    // console should list. An empty listing means that nothing may be printed.
    struct Case {
        QStringList files; // a trailing "/" makes a folder
        QString before, after, listing;
    };
    // A single file is completed and an open quote is closed, with the same kind of quote. A
    // folder gets "/" and its quote stays open for more typing. Several matches are completed as
    // far as they agree, "im" to "img", and listed in text order, with img10 before img2. Upper
    // and lower case match each other, but typed letters stay as they are: "da" with DATA.fits
    // gives "daTA.fits".
    const std::vector<Case> cases = {
        {{"data1.fits"}, "readfits(\"dat", "readfits(\"data1.fits\"", ""},
        {{"dat/"}, "readfits(\"dat", "readfits(\"dat/", ""},
        {{"img1.fits", "img2.fits", "img10.fits"}, "x = im", "x = img",
         "img1.fits img10.fits img2.fits "},
        {{"Abc", "abd"}, "a", "a", "Abc abd "},
        {{"sub/", "sub/dd.fits"}, "x = 'sub/d", "x = 'sub/dd.fits'", ""},
        {{"data1.fits"}, "dat", "data1.fits", ""},
        {{"dat/"}, "dat", "dat/", ""},
        {{"other.fits", ".zzhidden"}, "zz", "zz", ""},
        {{"a.fits"}, "nodir/a", "nodir/a", ""},
        {{"DATA.fits"}, "x='da", "x='daTA.fits'", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        // A new folder for each case, so that files of an earlier case cannot turn up as further
        // matches.
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        for (const QString &f : c.files) {
            if (f.endsWith('/')) {
                ASSERT_TRUE(QDir(tmp.path()).mkpath(f));
            } else {
                // Opening for writing is enough to create the file; completion needs only its
                // name, so it stays empty.
                QFile file(tmp.filePath(f));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }
        ASSERT_TRUE(QDir::setCurrent(tmp.path()));
        const int before = h.consoleLines().size();
        in->setText(c.before);
        in->setCursorPosition(c.before.size());
        QTest::keyClick(in, Qt::Key_Tab);
        EXPECT_EQ(in->text(), c.after);
        EXPECT_TRUE(in->hasFocus());
        const QStringList added = h.linesFrom(before);
        if (c.listing.isEmpty()) {
            EXPECT_TRUE(added.isEmpty()) << added.join('|').toStdString();
        } else {
            EXPECT_EQ(added, QStringList{c.listing});
        }
        // Leaves the folder before tmp goes out of scope and deletes it.
        QDir::setCurrent(startDir);
    }

    // The word ends at the cursor, not at the end of the line.
    QTemporaryDir tmp;
    QFile(tmp.filePath("data1.fits")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    in->setText("f(\"dat) + 1");
    // Position 6 is just after "dat" in f("dat. The rest of the name and the closing quote go in
    // there, and ") + 1" stays behind them.
    in->setCursorPosition(6);
    QTest::keyClick(in, Qt::Key_Tab);
    EXPECT_EQ(in->text(), "f(\"data1.fits\") + 1");
    QDir::setCurrent(startDir);
}

TEST(ConsoleInput, PasteRunsCompleteLinesByEveryRoute) {
    gui::harness h(true);
    qtdavave *con = h.console;
    qtdavaveInput *in = con->inputLine();
    activate(h.host);
    in->setFocus();

    // The clip is pasted at the cursor into lineBefore. "run" lists the echoed lines,
    // "historyAdded" the new history entries, and lineAfter what is left in the input line.
    struct Case {
        QString clip, lineBefore;
        int cursor;
        QStringList run, historyAdded;
        QString lineAfter;
    };
    // Each line break completes a line and runs it; what follows the last break stays in the
    // input. A clip that ends in a break also runs an empty line, which is echoed but not
    // recorded. "\r\n" counts as one break. Text without a break is just inserted: "abc" at 2 in
    // "1234" gives "12abc34".
    const std::vector<Case> cases = {
        {"a = 1\nb = 2\nc", "", 0, {"a = 1", "b = 2"}, {"a = 1", "b = 2"}, "c"},
        {"a = 1\nb = 2\nc\n", "", 0, {"a = 1", "b = 2", "c", ""}, {"a = 1", "b = 2", "c"}, ""},
        {"x = 1\r\ny = 2\r\n", "", 0, {"x = 1", "y = 2", ""}, {"x = 1", "y = 2"}, ""},
        {"abc", "1234", 2, {}, {}, "12abc34"},
        {"", "1234", 2, {}, {}, "1234"},
    };
    // The menus are made only when a route is called, after the clipboard is filled, so their
    // Paste entry matches the current case. The output area's menu must also paste into the input
    // line.
    const std::vector<std::pair<const char *, std::function<void()>>> routes = {
        {"Ctrl+V", [&] { QTest::keySequence(in, QKeySequence::Paste); }},
        {"input menu", [&] { triggerMenuPaste(in->createStandardContextMenu()); }},
        {"output menu", [&] { triggerMenuPaste(con->outputArea()->createStandardContextMenu()); }},
    };
    for (const auto &route : routes)
        for (const Case &c : cases) {
            // An empty clipboard disables the menus' Paste entry.
            if (c.clip.isEmpty() && std::string(route.first) != "Ctrl+V") continue;
            SCOPED_TRACE(std::string(route.first) + ": " + c.clip.toStdString());
            QApplication::clipboard()->setText(c.clip);
            in->setText(c.lineBefore);
            in->setCursorPosition(c.cursor);
            const int before = h.consoleLines().size();
            // The history keeps growing from case to case, so only the entries after this point
            // are compared.
            const QStringList historyBefore = con->historyLines();
            route.second();
            ASSERT_TRUE(h.waitIdle());
            EXPECT_EQ(echoed(h.linesFrom(before)), c.run);
            EXPECT_EQ(con->historyLines().mid(historyBefore.size()), c.historyAdded);
            EXPECT_EQ(in->text(), c.lineAfter);
        }

    // The last case leaves "12abc34" in the line.
    in->clear();
    const int before = h.consoleLines().size();
    // Shows that the pasted assignments were really carried out and not merely echoed.
    ASSERT_TRUE(h.run("print b"));
    EXPECT_EQ(h.linesFrom(before), (QStringList{"DAVAVE> print b", "2"}));
}

TEST(ConsoleInput, DropsOnOutputAndInputRunLines) {
    gui::harness h(true);
    qtdavave *con = h.console;
    // The events hold only a pointer to the mime data, which therefore has to outlive both.
    // sendEvent() handles them before it returns, so locals are enough.
    auto drop = [&](QWidget *target, const QString &text) {
        QMimeData mime;
        mime.setText(text);
        // A drop reaches the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
        EXPECT_TRUE(ev.isAccepted());
    };
    // A scroll area receives its drops on the viewport, so that is the target for the output.
    for (QWidget *target : {static_cast<QWidget *>(con->outputArea()->viewport()),
                            static_cast<QWidget *>(con->inputLine())}) {
        const int before = h.consoleLines().size();
        drop(target, "print 5\n");
        ASSERT_TRUE(h.waitIdle());
        const QStringList shown = h.linesFrom(before);
        // As with pasting, the break at the end adds an empty line. The result "5" is looked for
        // anywhere, because its place relative to the second echo is not part of the check.
        EXPECT_EQ(echoed(shown), (QStringList{"print 5", ""}));
        EXPECT_TRUE(shown.contains("5")) << shown.join('|').toStdString();
        EXPECT_EQ(con->inputLine()->text(), "");
    }
    const int before = h.consoleLines().size();
    // Without a line break the dropped text must only land in the input: the queue keeps its
    // length and no echo appears.
    const int queued = gui::queuedLines().size();
    drop(con->inputLine(), "qzx");
    EXPECT_EQ(con->inputLine()->text(), "qzx");
    EXPECT_EQ(gui::queuedLines().size(), queued);
    EXPECT_EQ(h.linesFrom(before), QStringList{});
    // Nothing of the drop landed in the output's own text.
    EXPECT_FALSE(con->outputArea()->toPlainText().contains("qzx"));
}

TEST(ConsoleInput, PageKeysScrollOutputAndFocusStaysInInput) {
    gui::harness h(false);
    qtdavave *con = h.console;
    qtdavaveInput *in = con->inputLine();
    activate(h.host);
    in->setFocus();
    for (int i = 0; i < 300; ++i) con->davaveText(QString::number(i));
    // Puts the collected text into the widget now; the scroll bar's range is measured right after.
    con->flushOutput();
    QScrollBar *bar = con->outputArea()->verticalScrollBar();
    // With a range of more than four pages, the middle is over two pages from either end, so no
    // step below is cut short at a limit.
    ASSERT_GT(bar->maximum(), 4 * bar->pageStep());
    bar->setValue(bar->maximum() / 2);
    const int mid = bar->value();
    QTest::keyClick(in, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), mid - bar->pageStep());
    // Two pages down from one page above the middle end one page below it. The keys go to the
    // input line, yet the output scrolls.
    QTest::keyClick(in, Qt::Key_PageDown);
    QTest::keyClick(in, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), mid + bar->pageStep());
    EXPECT_TRUE(in->hasFocus());

    // A click would normally give the focus to the widget under the mouse; here the input line has
    // to keep it.
    QTest::mouseClick(con->outputArea()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(in->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), in);
}
