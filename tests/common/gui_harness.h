#pragma once
// In-process GUI test harness: the application on the offscreen platform,
// the console in a host widget, optionally the interpreter thread, and the
// helpers to run lines and read what the console shows. One interpreter
// life per test process (CTest runs each test in a process of its own).
#include <QApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QPointer>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include "test_dir.h"
#include "davave_thread.h"
#include "interpreterMain.h"
#include "ZenMainWindow.h"
#include "ZenSettings.h"
#include "qtdavave.h"
#include "startup.h"

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) {
    *os << "{";
    for (const QString &s : l) *os << " \"" << s.toStdString() << "\"";
    *os << " }";
}

// The receiver of the interpreter's progress, help and variable signals,
// standing in for the main window.
class harnessReceiver : public QObject {
    Q_OBJECT
public:
    std::vector<int> variables;   // davaveVar indices, in order
    int lockFailures = 0;         // davaveVar slots that could not take the write lock
    std::vector<std::pair<int, QString>> progress;
    QStringList helps;
    std::function<void(int)> onVariable;

public slots:
    void davaveVar(int index) {
        // The interpreter holds no lock while it waits for this slot.
        if (dataLock().tryLockForWrite())
            dataLock().unlock();
        else
            ++lockFailures;
        variables.push_back(index);
        if (onVariable) onVariable(index);
    }
    void davaveProgress(int value, const QString &text) { progress.emplace_back(value, text); }
    void davaveHelp(const QString &topic) { helps.append(topic); }
};

namespace gui {

inline int &argcStore() {
    static int argc = 1;
    return argc;
}

// The watchdog ends a test that hangs, well before CTest would, and names
// it. Its limit is a multiple of the time the test is expected to take
// (10 s unless the test says more with expectSeconds), so a slow machine
// gets the margin it needs; ZZ_WATCHDOG_SECONDS sets the limit outright.
constexpr int watchdogFactor = 6;
inline std::atomic<int> &expectedSeconds() {
    static std::atomic<int> seconds{10};
    return seconds;
}
inline int watchdogSeconds() {
    const int set = qEnvironmentVariableIntValue("ZZ_WATCHDOG_SECONDS");
    return set > 0 ? set : watchdogFactor * expectedSeconds().load();
}
// Called at the top of a test that takes longer than most.
inline void expectSeconds(int seconds) { expectedSeconds().store(seconds); }

inline QApplication &application() {
    static QApplication *app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        static char name[] = "gui-test";
        static char *argv[] = {name, nullptr};
        QApplication *a = createApplication(argcStore(), argv);
        // A hang fails the test instead of blocking the run.
        std::thread([] {
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(watchdogSeconds()))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::fprintf(stderr, "gui harness: watchdog fired after %d s in %s.%s\n",
                         watchdogSeconds(), test ? test->test_suite_name() : "?",
                         test ? test->name() : "?");
            std::fflush(stderr);
            std::_Exit(3);
        }).detach();
        return a;
    }();
    return *app;
}

// Spins the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()> &condition, int milliseconds = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// A copy of the command queue, taken under its mutex.
inline QStringList queuedLines() {
    QMutexLocker lock(&commandQueueMutex());
    return commandQueue();
}

// Waits until the interpreter has read the whole queue and sleeps on it,
// then delivers what it sent meanwhile.
inline bool waitIdle(qtdavave *console, int milliseconds = 30000) {
    const bool ok = waitFor(
        [] {
            QMutexLocker lock(&commandQueueMutex());
            return queueReaderIdleIndex.load() == commandQueue().size();
        },
        milliseconds);
    QApplication::processEvents();
    QApplication::processEvents();
    if (console) console->flushOutput();
    return ok;
}

// The paragraphs of the console's output area.
inline QStringList consoleLines(qtdavave *console) {
    console->flushOutput();
    QStringList lines;
    for (QTextBlock b = console->outputArea()->document()->begin(); b.isValid(); b = b.next())
        lines.append(b.text());
    return lines;
}

// Asks the interpreter to end and waits for its thread, delivering events.
inline void stopInterpreter() {
    shutdownBegun.store(true);
    breakFlag.store(1);
    operationInterruptFlag.store(1);
    appendCommand(QStringLiteral("exit"));
    QElapsedTimer t;
    t.start();
    while (!davave_thread::instance().wait(50) && t.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        breakFlag.store(1);
    }
}

struct harness {
    QWidget *host = nullptr;
    qtdavave *console = nullptr;
    harnessReceiver receiver;
    bool interpreterStarted = false;

    // The console in a 600 x 300 host; with startInterpreter the
    // interpreter thread runs, connected to the receiver.
    explicit harness(bool startInterpreter) {
        application();
        host = new QWidget;
        host->resize(600, 300);
        console = new qtdavave(host);
        console->resize(600, 300);
        davaveConsole = console;
        host->show();
        if (startInterpreter) {
            connectInterpreterThread(&receiver);
            interpreterStarted = true;
            waitIdle();
        }
    }

    ~harness() {
        if (interpreterStarted) stopInterpreter();
        davaveConsole = nullptr;
        delete host;
    }

    bool waitIdle(int milliseconds = 30000) { return gui::waitIdle(console, milliseconds); }

    // Executes one line as a menu does and waits until it has run; "{tmp}"
    // in it stands for the test's private directory.
    bool run(const QString &line) {
        console->executeCommand(zz::qInTestDir(line));
        return waitIdle();
    }

    QStringList consoleLines() const { return gui::consoleLines(console); }

    // The lines shown after the first `skip` ones.
    QStringList linesFrom(int skip) const { return consoleLines().mid(skip); }
};

// The main window as the program builds it: with the interpreter (and the
// arguments as command-line files), or without one, so that the queue is
// only written.
struct windowHarness {
    QPointer<ZenMainWindow> window;
    bool interpreter;

    explicit windowHarness(const QStringList &arguments = {}, bool withInterpreter = true)
        : interpreter(withInterpreter) {
        application();
        if (withInterpreter) {
            window = createMainWindow(arguments, nullptr);
        } else {
            window = new ZenMainWindow(nullptr);
            zenMainWindow = window;
            window->resize(settings.width, settings.height);
            window->setWindowTitle(QStringLiteral("Zizuziv"));
        }
        window->show();
        if (withInterpreter) waitIdle();
    }
    ~windowHarness() { delete window.data(); }

    qtdavave *console() const { return davaveConsole; }
    bool waitIdle(int milliseconds = 30000) { return gui::waitIdle(davaveConsole, milliseconds); }
    bool run(const QString &line) {
        davaveConsole->executeCommand(zz::qInTestDir(line));
        return waitIdle();
    }
    QStringList consoleLines() const { return gui::consoleLines(davaveConsole); }
};

// Calls fn with the next modal widget once one is active (from a timer,
// so it also runs inside the modal widget's own event loop).
inline void onNextModal(std::function<void(QWidget *)> fn) {
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            fn(w);
        }
    });
    timer->start();
}

// The same for the next modal widget of type T only: another modal window
// still closing (a file dialog that opened this box) is passed over.
template <typename T> void onNextModalOf(std::function<void(T *)> fn) {
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (T *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(w);
        }
    });
    timer->start();
}

} // namespace gui
