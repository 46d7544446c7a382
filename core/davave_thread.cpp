/*
 * Carries command lines to the interpreter thread and its output back as signals. Lines are
 * appended to a shared queue under its mutex, and takeCommand hands them out by an index that the
 * reader owns. In the other direction, free functions emit the signals of the single thread
 * object, for a receiver's slots or an installed sink. connectInterpreterThread makes its
 * connections before it starts the thread, so the first signal already finds its receiver.
 */
#include "davave_thread.h"

#include <QMetaMethod>

#include <QCoreApplication>

#include <atomic>
#include <mutex>

// The interpreter's main routine (interp/interpreterMain.cpp).
int interpreterMain();

std::atomic<int> operationInterruptFlag{0};
std::atomic<int32_t> memoryBudget{defaultMemoryBudget};

namespace {

std::atomic<bool> g_consoleAttached{false};
QMetaObject::Connection g_sinkConnection;
std::mutex g_sinkMutex;

} // namespace

// The interpreter's stack: the parser nests up to its 500 entries and the
// evaluator as deep as its depth limit allows. Only address space is
// reserved; pages are touched as deep statements need them.
constexpr uint stackBytes = 512u * 1024u * 1024u;

davave_thread::davave_thread() { setStackSize(stackBytes); }

davave_thread &davave_thread::instance() {
    // Never deleted, so process exit does not run QThread's destructor, which aborts the program
    // if the thread is still running.
    static davave_thread *thread = new davave_thread; // lives for the whole process
    return *thread;
}

void davave_thread::run() {
    if (entry_) entry_();
}

void emitConsoleText(const QString &text) { emit davave_thread::instance().davaveText(text); }

void notifyProgress(int value, const char *text) {
    // fromUtf8 copies the text, so the caller may reuse its buffer even when delivery is queued.
    emit davave_thread::instance().davaveProgress(value, text ? QString::fromUtf8(text) : QString());
}

void emitHelpRequest(const QString &topic) { emit davave_thread::instance().davaveHelp(topic); }

void emitVariableSignal(int index) {
#ifndef QT_NO_DEBUG
    const QCoreApplication *app = QCoreApplication::instance();
    // Holds without an application object or a connected slot, so a program with no receiver may
    // emit from its main thread.
    Q_ASSERT_X(!app || QThread::currentThread() != app->thread() ||
                   !davave_thread::instance().isSignalConnected(
                       QMetaMethod::fromSignal(&davave_thread::davaveVar)),
               "emitVariableSignal", "davaveVar emitted on the GUI thread");
#endif
    emit davave_thread::instance().davaveVar(index);
}

void connectInterpreterThread(QObject *receiver) {
    davave_thread &thread = davave_thread::instance();
    thread.setEntry([] { interpreterMain(); });
    QObject::connect(&thread, SIGNAL(davaveProgress(int,QString)), receiver,
                     SLOT(davaveProgress(int,QString)));
    QObject::connect(&thread, SIGNAL(davaveHelp(QString)), receiver, SLOT(davaveHelp(QString)));
    // The emitting thread sleeps until the slot returns, so it must not hold a lock that the slot
    // needs.
    QObject::connect(&thread, SIGNAL(davaveVar(int)), receiver, SLOT(davaveVar(int)),
                     Qt::BlockingQueuedConnection);
    thread.start(QThread::InheritPriority);
}

void attachConsole(bool attached) { g_consoleAttached.store(attached); }

bool consoleAttached() { return g_consoleAttached.load(); }

void installConsoleSink(std::function<void(const QString &)> sink) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    // The old sink goes first, so a replacement never leaves two sinks receiving the same text.
    if (g_sinkConnection) QObject::disconnect(g_sinkConnection);
    g_sinkConnection = QMetaObject::Connection();
    if (sink) {
        g_sinkConnection =
            QObject::connect(&davave_thread::instance(), &davave_thread::davaveText,
                             &davave_thread::instance(), std::move(sink), Qt::DirectConnection);
        attachConsole(true);
    } else {
        attachConsole(false);
    }
}

DataLock &dataLock() {
    static DataLock lock;
    return lock;
}

QMutex &commandQueueMutex() {
    static QMutex mutex;
    return mutex;
}

QStringList &commandQueue() {
    static QStringList queue;
    return queue;
}

void appendCommand(const QString &line) {
    QMutexLocker lock(&commandQueueMutex());
    commandQueue().append(line);
}

namespace {
std::atomic<bool> g_commandQueueClosed{false};
} // namespace

void closeCommandQueue() {
    // Under the mutex, so that a reader seeing the queue closed also sees
    // every line appended before.
    QMutexLocker lock(&commandQueueMutex());
    g_commandQueueClosed.store(true);
}

void reopenCommandQueue() {
    QMutexLocker lock(&commandQueueMutex());
    g_commandQueueClosed.store(false);
}

// Ask this before takeCommand, not after: a line appended just before the close could otherwise
// slip in between a failed take and this check.
bool commandQueueClosed() { return g_commandQueueClosed.load(); }

namespace {
std::atomic<int> g_commandsTaken{0};
} // namespace

bool takeCommand(int *readIndex, QString *line) {
    QMutexLocker lock(&commandQueueMutex());
    if (*readIndex >= commandQueue().size()) return false;
    *line = commandQueue().at((*readIndex)++);
    // With three lines queued and *readIndex at 2, the last line is taken and index and count both
    // become 3; the next call returns false.
    g_commandsTaken.store(*readIndex);
    return true;
}

int commandsTaken() { return g_commandsTaken.load(); }
