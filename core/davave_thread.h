#pragma once
// The interpreter thread object and the services of the application shell
// that the data library, the interpreter and the built-ins use: the console
// signals, the console receiver, the data lock and the command queue.
// Qt Core only, so that non-GUI code and the tests can use it.
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include "dataLock.h"

#include <atomic>
#include <cstdint>
#include <functional>

// Stops long data operations (averaging, shift-and-add, deconvolution, ...):
// set by the interrupt handler and the GUI's interrupt action, cleared
// before each top-level statement; the operations poll it.
extern std::atomic<int> operationInterruptFlag;

// The memory budget at start (bytes); the predefined variable tmpmem holds it.
constexpr int32_t defaultMemoryBudget = 20971520;
// The memory budget in bytes that the file-based cube operations read once
// per call to size their blocks. The evaluator keeps it equal to the
// predefined variable tmpmem (always at least 1).
extern std::atomic<int32_t> memoryBudget;

class davave_thread : public QThread {
    Q_OBJECT
public:
    // The one interpreter thread object of the process.
    static davave_thread &instance();

    // The function the thread runs (the interpreter's main routine);
    // installed by whoever starts the thread.
    void setEntry(std::function<void()> entry) { entry_ = std::move(entry); }

signals:
    void davaveText(QString text);
    void davaveProgress(int value, QString text);
    void davaveHelp(QString topic);
    void davaveVar(int index);

protected:
    void run() override;

private:
    davave_thread();
    std::function<void()> entry_;

    friend void emitConsoleText(const QString &);
    friend void notifyProgress(int, const char *);
    friend void emitHelpRequest(const QString &);
    friend void emitVariableSignal(int);
};

// Emits the text on davaveText.
void emitConsoleText(const QString &text);
// Emits davaveProgress(value, text); a null text gives a null QString.
void notifyProgress(int value, const char *text);
// Emits davaveHelp(topic).
void emitHelpRequest(const QString &topic);
// Emits davaveVar(index) as is; the loop hold-back is the interpreter's.
// Never on the GUI thread: the connection is blocking queued, so an
// emission there would wait for itself (asserted in debug builds).
void emitVariableSignal(int index);

// Connects the thread object's progress, help and variable signals by name
// to the receiver's slots davaveProgress(int,QString), davaveHelp(QString)
// and davaveVar(int) (the last one blocking queued), installs the
// interpreter's main routine as the thread's entry and starts the thread.
// Called once, after the console exists, before the first line is queued.
void connectInterpreterThread(QObject *receiver);

// The console receiver. While none is attached, tx_output, tx_print and
// debugOutput drop their text. The GUI console connects itself to
// davaveText and calls attachConsole(true); a text sink (console tool,
// tests) is called directly on the emitting thread.
void attachConsole(bool attached);
bool consoleAttached();
// Installs a sink that receives every console text; an empty function
// removes it and detaches the console.
void installConsoleSink(std::function<void(const QString &)> sink);

// The data lock: guards the variable table and the arrays variables hold.
DataLock &dataLock();

// The command queue: lines of the language, appended by the GUI (or the
// console tool) and read in order by the interpreter. Entries are never
// removed; the reader keeps its own index.
QMutex &commandQueueMutex();
QStringList &commandQueue();
// Appends one line under the mutex.
void appendCommand(const QString &line);
// Takes the line at *readIndex, if there is one, and advances the index.
bool takeCommand(int *readIndex, QString *line);
// How many queue lines the reader has taken so far (its index after the
// last take). Read under the queue's mutex it agrees with the queue's size:
// the line being run is the one before it.
int commandsTaken();
// Marks the end of the queue's input: no more lines will be appended (the
// console tool, after its last line and "exit"). The reader then ends its
// input once it has taken every queued line. The GUI never closes it.
void closeCommandQueue();
// Opens the queue again (tests that run the interpreter several times).
void reopenCommandQueue();
// Whether the queue is closed. A reader that sees it closed and then finds
// no unread line has taken every line.
bool commandQueueClosed();
