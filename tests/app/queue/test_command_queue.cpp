// The console's writers of the command queue, with no interpreter reading
// it: what each action echoes, queues and records.
#include <QSignalSpy>
#include <QTest>

#include "gui_harness.h"

namespace {

// One row of the table: text goes in by the keyboard or through executeCommand, echoed is the
// complete console line it must add, and recorded and exits say whether the history grows and
// davaveExited is emitted.
struct Action {
    enum Kind { typed, executed } kind;
    QString text;
    QString echoed;
    bool recorded;
    bool exits;
};

} // namespace

TEST(CommandQueue, ReturnAndExecuteEchoQueueAndRecord) {
    gui::harness h(false);
    QSignalSpy exited(h.console, &qtdavave::davaveExited);
    // In these rows the signal needs a typed line that is exactly quit, bye or exit: a blank
    // before or after, a capital letter or the way through executeCommand prevents it. An empty
    // line is still echoed and queued.
    const std::vector<Action> actions = {
        {Action::typed, "", "DAVAVE> ", false, false},
        {Action::typed, "quit", "DAVAVE> quit", true, true},
        {Action::typed, " quit", "DAVAVE>  quit", true, false},
        {Action::typed, "Quit", "DAVAVE> Quit", true, false},
        {Action::typed, "bye ", "DAVAVE> bye ", true, false},
        {Action::typed, "bye", "DAVAVE> bye", true, true},
        {Action::typed, "exit", "DAVAVE> exit", true, true},
        {Action::executed, "exit", "DAVAVE> exit", true, false},
        {Action::executed, "print \"%d%s\"", "DAVAVE> print \"%d%s\"", true, false},
    };
    QStringList shown;
    for (const Action &a : actions) {
        // The rows share one console, so each is judged by what it adds to the state before it.
        const QStringList queuedBefore = gui::queuedLines();
        const QStringList historyBefore = h.console->historyLines();
        const int exitsBefore = exited.count();
        if (a.kind == Action::typed) {
            h.console->inputLine()->setFocus();
            QTest::keyClicks(h.console->inputLine(), a.text);
            QTest::keyClick(h.console->inputLine(), Qt::Key_Return);
            EXPECT_EQ(h.console->inputLine()->text(), QString()) << a.text.toStdString();
        } else {
            h.console->executeCommand(a.text);
        }
        // The list grows with each row, so an altered earlier line fails too.
        shown.append(a.echoed);
        EXPECT_EQ(h.consoleLines(), shown) << a.text.toStdString();
        EXPECT_EQ(gui::queuedLines(), queuedBefore + QStringList{a.text}) << a.text.toStdString();
        EXPECT_EQ(h.console->historyLines(),
                  a.recorded ? historyBefore + QStringList{a.text} : historyBefore)
            << a.text.toStdString();
        // The position must stand just past the newest entry, also after a line that was not
        // recorded.
        EXPECT_EQ(h.console->historyPosition(), h.console->historyLines().size());
        EXPECT_EQ(exited.count() - exitsBefore, a.exits ? 1 : 0) << a.text.toStdString();
    }
}

TEST(CommandQueue, AppendCommandsQueuesWithoutEchoOrHistory) {
    gui::harness h(false);
    h.console->appendCommands({"a=1", "b=a+1", "print b"});
    h.console->executeCommand("print b*10");
    EXPECT_EQ(gui::queuedLines(), (QStringList{"a=1", "b=a+1", "print b", "print b*10"}));
    EXPECT_EQ(h.consoleLines(), QStringList{"DAVAVE> print b*10"});
    EXPECT_EQ(h.console->historyLines(), QStringList{"print b*10"});
}
