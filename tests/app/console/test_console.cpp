// The console with the interpreter running on its own thread: what the
// user sees in the output area, the warning box of a failed read, the
// signals that reach the main window's stand-in, and the layout.
#include <QLabel>
#include "test_dir.h"
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include "Fits.h"
#include "ZenSettings.h"
#include "davaveNodes.h"
#include "gui_harness.h"
#include "setFitsVariable.h"
#include "variables.h"

namespace {

int indexOf(const QStringList &lines, const QString &line, int from = 0) {
    return lines.indexOf(line, from);
}

// The read lock covers only the lookup and ends with the call, so the index is a snapshot. The
// tests ask for it after run() has returned, when the line that made the variable is done.
int variableIndex(const char *name) {
    DataReadLocker lock(&dataLock());
    return findVariableGlobal(name);
}

} // namespace

TEST(Console, ShowsStartupAndTypedLinesInOrder) {
    gui::harness h(true);
    QStringList lines = h.consoleLines();
    EXPECT_GE(indexOf(lines, "230 functions registered."), 0) << lines.join('\n').toStdString();
    EXPECT_GE(indexOf(lines, "99 procedures registered."), 0);
    EXPECT_GE(indexOf(lines, "126 pgplot procedures registered."), 0);

    // Marks the end of the startup text, so that linesFrom(before) returns only what this line
    // adds.
    const int before = lines.size();
    QTest::keyClicks(h.console->inputLine(), "print 1+1");
    QTest::keyClick(h.console->inputLine(), Qt::Key_Return);
    // Checked before waitIdle(): Return empties the input line at once, whether or not the
    // interpreter has got to the command.
    EXPECT_EQ(h.console->inputLine()->text(), QString());
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(h.linesFrom(before), (QStringList{"DAVAVE> print 1+1", "2"}));

    // The loop must give 1001 lines, the echo and then 1 to 1000. Comparing the whole list catches
    // a lost, repeated or reordered line.
    const int loopStart = h.consoleLines().size();
    ASSERT_TRUE(h.run("for i=1,1000 print i"));
    QStringList expected{"DAVAVE> for i=1,1000 print i"};
    for (int i = 1; i <= 1000; ++i) expected.append(QString::number(i));
    EXPECT_EQ(h.linesFrom(loopStart), expected);

    // Text from the user is never a format.
    const int fmt = h.consoleLines().size();
    ASSERT_TRUE(h.run("print \"%d%s\""));
    EXPECT_EQ(h.linesFrom(fmt), (QStringList{"DAVAVE> print \"%d%s\"", "%d%s"}));
}

TEST(Console, AppendedLinesRunBeforeLaterOnesWithoutEcho) {
    gui::harness h(true);
    const int before = h.consoleLines().size();
    // These three lines leave no echo and no history entry. The typed line is echoed at once,
    // before the interpreter's first output is shown, so the echo stands above "2" although "print
    // b" was queued earlier. Then b is 2, and b*10 gives 20.
    h.console->appendCommands({"a=1", "b=a+1", "print b"});
    h.console->executeCommand("print b*10");
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(h.linesFrom(before), (QStringList{"DAVAVE> print b*10", "2", "20"}));
    EXPECT_EQ(h.console->historyLines(), QStringList{"print b*10"});
}

TEST(Console, FailedReadOpensTheWarningAndHoldsBackLaterText) {
    gui::harness h(true);
    const int before = h.consoleLines().size();
    QString title, text;
    // Stays -1, with the text empty, if the modal window is no QMessageBox; the checks after the
    // run then fail.
    int buttons = -1;
    QStringList shownWhileOpen;
    bool seen = false;
    // Must be set up before run(), since the box opens while run() is waiting. The handler writes
    // to the locals above by reference and closes the box, without which the run could not go on.
    gui::onNextModal([&](QWidget *w) {
        seen = true;
        title = w->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            text = box->text();
            buttons = box->buttons().size();
        }
        // Let the interpreter's later texts arrive while the box is open.
        QThread::msleep(100);
        // Delivers what the interpreter has sent in the meantime. Without this, the snapshot on
        // the next line could lack the later text merely because no event had been handled.
        QApplication::processEvents();
        shownWhileOpen = h.linesFrom(before);
        w->close();
    });
    ASSERT_TRUE(h.run("r = readfits(\"{tmp}/acc/none.fits\")"));
    ASSERT_TRUE(seen);
    EXPECT_EQ(title, "Zizuziv");
    // The box names the file and gives the console's reason.
    EXPECT_EQ(
        text,
        zz::qInTestDir("Could not read file {tmp}/acc/none.fits:\nCould not open file for reading: "
                       "{tmp}/acc/none.fits (no such file)"));
    EXPECT_EQ(buttons, 1);
    // -1 means not found: the error line is held back while the box is open. The full comparison
    // below shows that it does arrive once the box is closed.
    EXPECT_EQ(shownWhileOpen.indexOf("Error processing function."), -1)
        << shownWhileOpen.join('\n').toStdString();
    EXPECT_EQ(h.linesFrom(before),
              (QStringList{zz::qInTestDir("DAVAVE> r = readfits(\"{tmp}/acc/none.fits\")"),
                           zz::qInTestDir("Could not open file for reading: "
                                          "{tmp}/acc/none.fits (no such file)"),
                           "readfits: ", "Error processing function."}));

    // Once the shutdown has begun the box no longer opens.
    shutdownBegun.store(true);
    const int again = h.consoleLines().size();
    ASSERT_TRUE(h.run("r = readfits(\"{tmp}/acc/none.fits\")"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The same four lines as in the first failure: echo, reason, "readfits: " and the error line.
    // Only the box is left out.
    EXPECT_EQ(h.linesFrom(again).size(), 4);
    // The flag is global to the process, so it is put back for whatever runs next.
    shutdownBegun.store(false);
}

TEST(Console, VariableSignalsReachTheReceiverWithoutLocksHeld) {
    gui::harness h(true);
    // Drops anything reported during startup, so that the comparison below counts only this
    // command.
    h.receiver.variables.clear();
    ASSERT_TRUE(h.run("a = fits(2, 2)"));
    // Comparing the whole vector also fails if the same variable is reported twice.
    EXPECT_EQ(h.receiver.variables, std::vector<int>{variableIndex("a")});
    h.receiver.variables.clear();
    ASSERT_TRUE(h.run("n5 = 5"));
    EXPECT_EQ(h.receiver.variables, std::vector<int>{variableIndex("n5")});
    h.receiver.variables.clear();
    // By now the variable exists, and a hundred new values for it in a loop must not produce a
    // single report.
    ASSERT_TRUE(h.run("for i=1,100 a = a + 1"));
    EXPECT_TRUE(h.receiver.variables.empty());
    // The counter is not reset between the three runs, so zero covers all the signals since the
    // harness was made.
    EXPECT_EQ(h.receiver.lockFailures, 0);

    // Reported on the GUI thread, progress arrives before the call returns.
    h.receiver.progress.clear();
    notifyProgress(-5, "x");
    ASSERT_EQ(h.receiver.progress.size(), 1u);
    EXPECT_EQ(h.receiver.progress[0].first, -5);
    EXPECT_EQ(h.receiver.progress[0].second, "x");
    notifyProgress(0, nullptr);
    // A null pointer must arrive as a null QString. An empty but non-null string would fail here,
    // though it looks the same when printed.
    EXPECT_TRUE(h.receiver.progress.back().second.isNull());

    // A 4 MB file: the reader's reports in order, -100 first and 100 last.
    ASSERT_TRUE(h.run("big = fits(1024, 1024)"));
    ASSERT_TRUE(h.run("writefits \"{tmp}/zz_big.fits\", big"));
    h.receiver.progress.clear();
    ASSERT_TRUE(h.run("v = readfits(\"{tmp}/zz_big.fits\")"));
    // Stops the test here if there are too few reports, because front() and back() are undefined
    // on an empty vector.
    ASSERT_GE(h.receiver.progress.size(), 2u);
    EXPECT_EQ(h.receiver.progress.front().first, -100);
    EXPECT_EQ(h.receiver.progress.back().first, 100);
    // Starts at 2, so the step from the opening -100 to the second report is not compared. From
    // there on each value must be strictly greater than the one before; a repeated percentage
    // fails.
    for (size_t i = 2; i < h.receiver.progress.size(); ++i)
        EXPECT_GT(h.receiver.progress[i].first, h.receiver.progress[i - 1].first);
    std::remove(zz::testPath("zz_big.fits").c_str());
}

TEST(Console, SetFitsVariableStoresACopyWithoutAnnouncing) {
    gui::harness h(true);
    // The scan stops at the lowest slot without a name, where the new variable is expected to go.
    // It stays -1 if no slot is free.
    int firstFree = -1;
    {
        DataReadLocker lock(&dataLock());
        for (int i = 0; i < variableSlotCount() && firstFree < 0; ++i)
            if (variableName(i).empty()) firstFree = i;
    }
    Fits s;
    // -32 is the FITS code for 32-bit floating point, hence the access through r4data. The sixteen
    // values run from 0 to 7.5 in steps of 0.5.
    ASSERT_TRUE(s.create(16, 1, -32));
    for (long i = 0; i < 16; ++i) s.r4data[i] = static_cast<float>(i) * 0.5f;
    h.receiver.variables.clear();
    const int index = setFitsVariable("spec", s);
    EXPECT_EQ(index, firstFree);
    // Kept beyond the lock on purpose: the pointer is read again after the second store to see
    // whether the old data survived.
    const Fits *first = nullptr;
    {
        DataReadLocker lock(&dataLock());
        const conValue &row = peekVariableRow(index);
        EXPECT_EQ(row.type, typeFits);
        ASSERT_NE(row.fvalue, nullptr);
        // A different address shows that the table holds its own copy and not the caller's local
        // object.
        EXPECT_NE(row.fvalue, &s);
        first = row.fvalue;
        ASSERT_EQ(first->elementCount, 16);
        for (long i = 0; i < 16; ++i) EXPECT_EQ(first->r4data[i], s.r4data[i]);
    }
    Fits t;
    ASSERT_TRUE(t.create(4, 1, -32));
    // Storing under a known name reuses its slot, so the index does not change.
    EXPECT_EQ(setFitsVariable("spec", t), index);
    // The first copy is still intact: a buffer may be showing it.
    for (long i = 0; i < 16; ++i) EXPECT_EQ(first->r4data[i], static_cast<float>(i) * 0.5f);
    // Gives a queued announcement the chance to arrive; otherwise the empty list would prove
    // nothing.
    QApplication::processEvents();
    EXPECT_TRUE(h.receiver.variables.empty());
    // Shows that the interpreter sees the second array, whose total is 0. The first would give 0.5
    // * (0 + 1 + ... + 15) = 60.
    ASSERT_TRUE(h.run("print total(spec)"));
    EXPECT_EQ(h.consoleLines().last().trimmed(), "0");
}

TEST(Console, LayoutFontsCloseButtonAndEnter) {
    gui::harness h(true);
    qtdavave *c = h.console;
    // The bottom 20 pixels belong to the prompt and input line, which leaves 300 - 20 = 280 for
    // the output area.
    c->resize(600, 300);
    EXPECT_EQ(c->outputArea()->geometry(), QRect(0, 0, 600, 280));
    EXPECT_EQ(c->promptLabel()->geometry().topLeft(), QPoint(3, 280));
    EXPECT_EQ(c->promptLabel()->height(), 20);
    EXPECT_EQ(c->promptLabel()->text(), "DAVAVE> ");
    // QRect::right() is the last pixel inside the rectangle. So the input begins at the label's
    // right() + 1, and in a width of 600 it ends at 599.
    const QRect in = c->inputLine()->geometry();
    EXPECT_EQ(in.left(), c->promptLabel()->geometry().right() + 1);
    EXPECT_EQ(in.right(), 599);
    EXPECT_EQ(in.top(), 280);
    EXPECT_EQ(in.height(), 20);
    // The scroll bar's width depends on the style, so it is asked for and not fixed. With a width
    // of 16 the button would start at 600 - 16 - 12 = 572 and end right beside the bar.
    const int e = c->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, c);
    EXPECT_EQ(c->closeButton()->geometry(), QRect(600 - e - 12, 0, 12, 12));
    EXPECT_EQ(c->closeButton()->toolTip(), "Close");
    EXPECT_EQ(c->minimumHeight(), 100);
    EXPECT_EQ(c->promptLabel()->styleSheet(),
              "border: none; background: white; font-family: Courier; font-size: 12pt");

    settings.textfont = "DejaVu Sans Mono";
    settings.textsize = 14;
    // Rebuilds the three style sheets from the global settings changed just above.
    c->fontchanged();
    EXPECT_EQ(c->promptLabel()->styleSheet(),
              "border: none; background: white; font-family: DejaVu Sans Mono; font-size: 14pt");
    EXPECT_EQ(c->inputLine()->styleSheet(),
              "border: none; font-family: DejaVu Sans Mono; font-size: 14pt");
    EXPECT_EQ(c->outputArea()->styleSheet(),
              "border: none; font-family: DejaVu Sans Mono; font-size: 14pt");
    EXPECT_EQ(c->promptLabel()->geometry().topLeft(), QPoint(3, 280));

    // The mouse entering the console focuses the input line.
    QApplication::setActiveWindow(h.host);
    c->outputArea()->setFocus();
    // The spy has to exist before the event is sent. sendEvent() returns only after the event is
    // handled, so the checks need no wait.
    QSignalSpy status(c, &qtdavave::statusbartext);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(c, &enter);
    EXPECT_TRUE(c->inputLine()->hasFocus());
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), "Enter DAVAVE commands");

    // Closing hides the console; it keeps receiving output.
    QTest::mouseClick(c->closeButton(), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_FALSE(c->isVisible());
    const int before = h.consoleLines().size();
    ASSERT_TRUE(h.run("print 41+1"));
    EXPECT_EQ(h.linesFrom(before), (QStringList{"DAVAVE> print 41+1", "42"}));
}
