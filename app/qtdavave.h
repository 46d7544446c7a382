#pragma once
// The console panel: the output area, the prompt "DAVAVE> " and the input
// line, and the three writers of the command queue (the execute entry, the
// Return handling of the input line and the block append of the script
// editor).
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include <atomic>

class QPixmap;
class QMimeData;

// Set once the program's shutdown has begun: from then on a console text
// that mentions "readfits:" opens no warning box (nobody would close it),
// and the main window's interpreter slots return at once.
extern std::atomic<bool> shutdownBegun;

// The output area: wraps anywhere; hands the keyboard to the input line.
class davaveOutput : public QTextEdit {
    Q_OBJECT
public:
    explicit davaveOutput(QWidget *parent = nullptr);
signals:
    void pasteRequested();
public slots:
    void paste();
protected:
    void focusInEvent(QFocusEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // The context menu's Paste of a text edit inserts through here.
    void insertFromMimeData(const QMimeData *source) override;
};

// The one-line input field.
class qtdavaveInput : public QLineEdit {
    Q_OBJECT
public:
    explicit qtdavaveInput(QWidget *parent = nullptr);
signals:
    void tabPressed();
    void pasteRequested();
public slots:
    // Also reached from the standard context menu's Paste.
    void paste();
protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// A label that shows a small picture and reports a click (mouse released
// over it): the console's close button.
class consoleCloseLabel : public QLabel {
    Q_OBJECT
public:
    consoleCloseLabel(const QPixmap &pixmap, QWidget *parent);
signals:
    void clicked();
protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class qtdavave : public QWidget {
    Q_OBJECT
public:
    explicit qtdavave(QWidget *parent = nullptr);

    // Echoes "DAVAVE> " + command, queues the command and records it in the
    // history when it is not empty.
    void executeCommand(const QString &command);
    // Queues the lines in one append: no echo, no history.
    void appendCommands(const QStringList &lines);

    // Appends every output text received so far (texts are merged per
    // event-loop turn); nothing while a warning box holds them back.
    void flushOutput();

    // The prompt tells whether a command is running and how many typed
    // lines wait behind it: "DAVAVE> " when idle, "DAVAVE [running]> " or
    // "DAVAVE [2 queued]> " while one runs. The echo of a line keeps
    // "DAVAVE> ".
    void showQueueState(bool running, int queued);

    qtdavaveInput *inputLine() const { return input; }
    davaveOutput *outputArea() const { return output; }
    QLabel *promptLabel() const { return prompt; }
    QLabel *closeButton() const { return closeLabel; }
    const QStringList &historyLines() const { return history; }
    int historyPosition() const { return historyPos; }

    // Set by a receiver of davaveExited that keeps the program running (the
    // script editor's question about an unsaved script was cancelled): the
    // exit word is then not queued, and the interpreter goes on.
    bool exitRefused = false;

signals:
    void statusbartext(const QString &text);
    void davaveExited();

public slots:
    void appendHistory();
    void fileNameCompletion();
    void historyUp();
    void historyDown();
    void davaveText(const QString &text);
    void paste();
    void fontchanged();

protected:
    void enterEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The input line and the output area hand their keys and drops on.
    friend class qtdavaveInput;
    friend class davaveOutput;

    // Runs every complete line of pasted or dropped text; a last line
    // without a line feed lands in the input line.
    void runPastedText(QString text);

    void echo(const QString &command);
    void appendTexts(const QStringList &texts);
    void scrollToEnd();
    void placePromptAndInput();
    void showHeldWarnings();
    // Runs on the printing thread for every console text; hands the text
    // (with its box text, for one of the interpreter's) to showText on the
    // GUI thread.
    void receiveText(const QString &text);
    // On the interpreter thread: for a text that reports a failed read, the
    // box text naming the file of the queue line being run and the texts
    // that line printed before (the reason); empty for any other text.
    QString failedReadNote(const QString &text);
    // "Could not read file", the file's name and the reason.
    static QString failedReadMessage(const QString &file, const QString &reason);
    // Shows one text; one that reports a failed read opens the warning box
    // with the box text it came with.
    void showText(const QString &text, const QString &box);

    // failedReadNote's own state (interpreter thread only): the queue line
    // count it belongs to, that line's texts so far and its failures.
    int readNotesLine = -1;
    QStringList readNotesText;
    int readNotesFailures = 0;

    qtdavaveInput *input = nullptr;
    QStringList history;
    davaveOutput *output = nullptr;
    int historyPos = 0;
    QLabel *prompt = nullptr;
    consoleCloseLabel *closeLabel = nullptr;
    QString fontFamily;
    int fontSize = 0;

    // Texts received but not yet appended, in order of arrival, each with
    // the box text of the failed read it reports (if any).
    struct pendingText {
        QString text, box;
    };
    QList<pendingText> pending;
    bool flushPosted = false;
    bool warningOpen = false;
};

// The one console, null until the main window has built it.
extern qtdavave *davaveConsole;

