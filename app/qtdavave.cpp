#include "qtdavave.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <algorithm>

#include "ZenSettings.h"
#include "davave_thread.h"
#include "txOutput.h"

std::atomic<bool> shutdownBegun{false};
qtdavave *davaveConsole = nullptr;

namespace {

const char *const promptText = "DAVAVE> ";

QString promptStyle(const QString &family, int size) {
    return QStringLiteral("border: none; background: white; font-family: %1; font-size: %2pt")
        .arg(family)
        .arg(size);
}

// A small grey cross on white.
QPixmap closePixmap() {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(96, 96, 96), 1.5));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawLine(QPointF(2.5, 2.5), QPointF(9.5, 9.5));
    painter.drawLine(QPointF(9.5, 2.5), QPointF(2.5, 9.5));
    return pixmap;
}

bool isExitWord(const QString &text) {
    return text == QLatin1String("exit") || text == QLatin1String("bye") ||
           text == QLatin1String("quit");
}

bool mentionsFailedRead(const QString &text) { return text.contains(QLatin1String("readfits:")); }

// The text of the n-th (0-based) string or file-name literal that follows a
// "readfits" or "newbuffer" in a command line, escapes undone; empty when
// there is none (the name is an expression).
QString readFileNamed(const QString &line, int n) {
    int from = 0;
    for (int k = 0;; ++k) {
        const int a = line.indexOf(QLatin1String("readfits"), from, Qt::CaseInsensitive);
        const int b = line.indexOf(QLatin1String("newbuffer"), from, Qt::CaseInsensitive);
        const int at = a < 0 ? b : b < 0 ? a : std::min(a, b);
        if (at < 0) return QString();
        int i = at + 8;
        while (i < line.size() &&
               (line[i].isLetter() || line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('(')))
            ++i;
        from = i;
        if (i >= line.size() || (line[i] != QLatin1Char('"') && line[i] != QLatin1Char('\'')))
            continue;
        const QChar quote = line[i];
        QString name;
        for (++i; i < line.size() && line[i] != quote; ++i) {
            if (line[i] == QLatin1Char('\\') && i + 1 < line.size()) ++i;
            name += line[i];
        }
        from = i;
        if (k == n) return name;
    }
}

} // namespace

// ---- davaveOutput -------------------------------------------------------------

davaveOutput::davaveOutput(QWidget *parent) : QTextEdit(parent) {
    setWordWrapMode(QTextOption::WrapAnywhere);
    // The output keeps the whole run's text; an undo history of it would
    // only cost memory.
    setUndoRedoEnabled(false);
}

void davaveOutput::paste() { emit pasteRequested(); }

void davaveOutput::insertFromMimeData(const QMimeData *) { emit pasteRequested(); }

void davaveOutput::focusInEvent(QFocusEvent *event) {
    // Clicking to select text must not take the keyboard from the input line.
    QTextEdit::focusInEvent(event);
    if (auto *console = qobject_cast<qtdavave *>(parentWidget())) console->inputLine()->setFocus();
}

void davaveOutput::dropEvent(QDropEvent *event) {
    if (auto *console = qobject_cast<qtdavave *>(parentWidget()))
        console->dropEvent(event);
    else
        event->ignore();
}

// ---- qtdavaveInput -------------------------------------------------------------

qtdavaveInput::qtdavaveInput(QWidget *parent) : QLineEdit(parent) {}

void qtdavaveInput::paste() { emit pasteRequested(); }

bool qtdavaveInput::event(QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Up and Down travel on to the console, which walks the history.
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            key->ignore();
            return false;
        }
        // Tab completes a file name instead of moving the focus.
        if (key->key() == Qt::Key_Tab) {
            emit tabPressed();
            return true;
        }
        // The console pastes line by line; the line edit's own paste
        // would put a multi-line text whole into the line.
        if (key->matches(QKeySequence::Paste)) {
            emit pasteRequested();
            key->ignore();
            return false;
        }
    }
    return QLineEdit::event(event);
}

void qtdavaveInput::keyPressEvent(QKeyEvent *event) {
    QLineEdit::keyPressEvent(event);
    // Keys the line edit has no use for (Page Up, Page Down) go to the
    // console's key handler; it accepts what it acts on.
    if (!event->isAccepted())
        if (auto *console = qobject_cast<qtdavave *>(parentWidget())) console->keyPressEvent(event);
}

void qtdavaveInput::dropEvent(QDropEvent *event) {
    if (auto *console = qobject_cast<qtdavave *>(parentWidget()))
        console->dropEvent(event);
    else
        event->ignore();
}

// ---- consoleCloseLabel -----------------------------------------------------------

consoleCloseLabel::consoleCloseLabel(const QPixmap &pixmap, QWidget *parent) : QLabel(parent) {
    setPixmap(pixmap);
}

void consoleCloseLabel::mouseReleaseEvent(QMouseEvent *event) {
    QLabel::mouseReleaseEvent(event);
    if (rect().contains(event->pos())) emit clicked();
}

// ---- qtdavave -------------------------------------------------------------------

qtdavave::qtdavave(QWidget *parent) : QWidget(parent) {
    // 1. The console font.
    fontFamily = settings.textfont;
    fontSize = settings.textsize;
    QFont font(fontFamily);
    font.setPointSize(fontSize > 0 ? fontSize : 12);

    // 2. The output area.
    output = new davaveOutput(this);
    output->setFrameStyle(QFrame::NoFrame);
    output->setStyleSheet(
        QStringLiteral("font-family: %1; font-size: %2pt").arg(fontFamily).arg(fontSize));
    output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // 3. The prompt; a white console.
    prompt = new QLabel(QString::fromLatin1(promptText), this);
    prompt->setStyleSheet(promptStyle(fontFamily, fontSize));
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    prompt->adjustSize();
    prompt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // 4. The input line, with the keyboard focus.
    input = new qtdavaveInput(this);
    input->setFocus();
    input->setStyleSheet(promptStyle(fontFamily, fontSize));

    // 5. History.
    historyPos = history.size();
    connect(input, &QLineEdit::returnPressed, this, &qtdavave::appendHistory);

    // 6. Focus and minimum size.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(QFontMetrics(font).horizontalAdvance(QStringLiteral("MMMMMMMMM")) +
                       output->verticalScrollBar()->sizeHint().width(),
                   100);

    // 7. Connections.
    connect(input, &qtdavaveInput::tabPressed, this, &qtdavave::fileNameCompletion);
    connect(input, &qtdavaveInput::pasteRequested, this, &qtdavave::paste);
    connect(output, &davaveOutput::pasteRequested, this, &qtdavave::paste);
    // Taken on the thread that prints: which queue line a text belongs to
    // is known only there, so a failed read's box detail is made there and
    // travels with the text itself.
    connect(&davave_thread::instance(), &davave_thread::davaveText, this, &qtdavave::receiveText,
            Qt::DirectConnection);

    // 8. The close button.
    closeLabel = new consoleCloseLabel(closePixmap(), this);
    closeLabel->resize(12, 12);
    closeLabel->setToolTip(QStringLiteral("Close"));
    connect(closeLabel, &consoleCloseLabel::clicked, this, &QWidget::hide);

    // 9. Drops.
    setAcceptDrops(true);

    const int w = width(), h = height();
    output->setGeometry(0, 0, w, h - 20);
    placePromptAndInput();
    attachConsole(true);
}

void qtdavave::echo(const QString &command) {
    const QByteArray text = (QLatin1String(promptText) + command).toUtf8();
    tx_print("%s", text.constData());
}

void qtdavave::scrollToEnd() {
    QScrollBar *bar = output->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void qtdavave::executeCommand(const QString &command) {
    echo(command);
    {
        QMutexLocker lock(&commandQueueMutex());
        commandQueue().append(command);
    }
    flushOutput();
    scrollToEnd();
    if (!command.isEmpty()) history.append(command);
    historyPos = history.size();
}

void qtdavave::appendHistory() {
    const QString text = input->text();
    echo(text);
    flushOutput();
    scrollToEnd();
    // An exit word closes the main window first: when that is refused, the
    // word is not queued, so that the interpreter does not end under a
    // program that goes on.
    bool refused = false;
    if (isExitWord(text)) {
        exitRefused = false;
        emit davaveExited();
        refused = exitRefused;
        exitRefused = false;
    }
    if (!refused) {
        QMutexLocker lock(&commandQueueMutex());
        commandQueue().append(text);
    }
    if (!text.isEmpty()) history.append(text);
    historyPos = history.size();
    input->clear();
}

void qtdavave::appendCommands(const QStringList &lines) {
    QMutexLocker lock(&commandQueueMutex());
    commandQueue().append(lines);
}

void qtdavave::historyUp() {
    // The text being typed is not kept.
    if (history.isEmpty() || historyPos <= 0) return;
    --historyPos;
    input->setText(history.at(historyPos));
}

void qtdavave::historyDown() {
    if (historyPos >= history.size()) return;
    ++historyPos;
    if (historyPos == history.size())
        input->clear();
    else
        input->setText(history.at(historyPos));
}

void qtdavave::fileNameCompletion() {
    // The word before the cursor starts after the rightmost delimiter.
    static const QChar delimiters[] = {QLatin1Char('\''), QLatin1Char('"'), QLatin1Char(' '),
                                       QLatin1Char(','),  QLatin1Char(';'), QLatin1Char('@')};
    const QString line = input->text();
    const int cursor = input->cursorPosition();
    int wordStart = 0;
    QChar delimiter;
    for (QChar d : delimiters) {
        const int at = cursor > 0 ? line.lastIndexOf(d, cursor - 1) : -1;
        if (at >= 0 && at + 1 > wordStart) {
            wordStart = at + 1;
            delimiter = d;
        }
    }
    const QString word = line.mid(wordStart, cursor - wordStart);
    const int slash = word.lastIndexOf(QLatin1Char('/'));
    const QString dirPart = word.left(slash + 1);
    const QString namePart = word.mid(slash + 1);

    // Default filter and order: files and directories, no hidden entries,
    // sorted by name ignoring case, the pattern matched ignoring case.
    const QDir dir(dirPart);
    const QStringList candidates = dir.entryList(QStringList{namePart + QLatin1Char('*')});
    if (candidates.isEmpty()) return;

    if (candidates.size() == 1) {
        const QString &name = candidates.first();
        input->insert(name.right(name.size() - namePart.size()));
        const QString completed = input->text().mid(wordStart, input->cursorPosition() - wordStart);
        if (QFileInfo(completed).isDir()) {
            if (!completed.endsWith(QLatin1Char('/'))) input->insert(QStringLiteral("/"));
        } else if (delimiter == QLatin1Char('"') || delimiter == QLatin1Char('\'')) {
            input->insert(QString(delimiter));
        }
        return;
    }

    // Several: list them on one line, insert their exact common prefix.
    QString listing;
    for (const QString &name : candidates) listing += name + QLatin1Char(' ');
    flushOutput();
    QTextCursor out(output->document());
    out.movePosition(QTextCursor::End);
    if (!output->document()->isEmpty()) out.insertBlock();
    out.insertText(listing);
    scrollToEnd();

    const QString &first = candidates.first();
    int common = 0;
    for (; common < first.size(); ++common) {
        bool same = true;
        for (const QString &name : candidates)
            if (name.size() <= common || name.at(common) != first.at(common)) {
                same = false;
                break;
            }
        if (!same) break;
    }
    if (common >= 2 && common > namePart.size()) input->insert(first.mid(namePart.size(), common - namePart.size()));
    QApplication::beep();
}

void qtdavave::paste() {
    const QString text = QApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty()) return;
    runPastedText(text);
}

void qtdavave::runPastedText(QString text) {
    // CR LF and lone CR become one line feed.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    const QStringList pieces = text.split(QLatin1Char('\n'));
    const bool complete = text.endsWith(QLatin1Char('\n'));
    const int run = complete ? pieces.size() : pieces.size() - 1;
    for (int i = 0; i < run; ++i) executeCommand(pieces.at(i));
    if (!complete) input->insert(pieces.last());
}

void qtdavave::keyPressEvent(QKeyEvent *event) {
    QScrollBar *bar = output->verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up:
        historyUp();
        break;
    case Qt::Key_Down:
        historyDown();
        break;
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Tab:
        fileNameCompletion();
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void qtdavave::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasText() || event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void qtdavave::dropEvent(QDropEvent *event) {
    const QMimeData *data = event->mimeData();
    if (!data || !(data->hasText() || data->hasUrls())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QString text = data->text();
    if (!text.isEmpty()) runPastedText(text);
}

void qtdavave::receiveText(const QString &text) {
    // GUI code that prints sees its text in the console at once.
    if (QThread::currentThread() == thread()) {
        showText(text, QString());
        return;
    }
    // Another thread's text is shown by the GUI thread, in the order
    // printed, together with the box text of the read that failed in it.
    const QString box = failedReadNote(text);
    QMetaObject::invokeMethod(
        this, [this, text, box] { showText(text, box); }, Qt::QueuedConnection);
}

QString qtdavave::failedReadNote(const QString &text) {
    // Only the interpreter's texts name a queue line.
    if (QThread::currentThread() != &davave_thread::instance()) return QString();
    // The console texts of one queue line since it was taken: a failed
    // read prints its reason first and then the line "readfits: ".
    const int taken = commandsTaken();
    if (taken != readNotesLine) {
        readNotesLine = taken;
        readNotesText.clear();
        readNotesFailures = 0;
    }
    if (!mentionsFailedRead(text)) {
        if (readNotesText.size() < 20) readNotesText.append(text.trimmed());
        return QString();
    }
    QString line;
    {
        QMutexLocker lock(&commandQueueMutex());
        if (taken > 0 && taken <= commandQueue().size()) line = commandQueue().at(taken - 1);
    }
    const QString file = readFileNamed(line, readNotesFailures++);
    const QString reason = readNotesText.join(QLatin1Char('\n'));
    readNotesText.clear();
    return failedReadMessage(file, reason);
}

QString qtdavave::failedReadMessage(const QString &file, const QString &reason) {
    QString text = QStringLiteral("Could not read file");
    if (!file.isEmpty()) text += QLatin1Char(' ') + file;
    if (!reason.isEmpty()) text += QStringLiteral(":\n") + reason;
    return text;
}

void qtdavave::davaveText(const QString &text) { showText(text, QString()); }

void qtdavave::showText(const QString &text, const QString &box) {
    pending.append({text, box});
    if (warningOpen) return; // held back until the box is closed
    if (!shutdownBegun.load() && mentionsFailedRead(text)) {
        showHeldWarnings();
        return;
    }
    if (!flushPosted) {
        // Texts that arrive in one event-loop turn are appended together.
        flushPosted = true;
        QMetaObject::invokeMethod(this, &qtdavave::flushOutput, Qt::QueuedConnection);
    }
}

void qtdavave::showHeldWarnings() {
    // Appends the pending texts in order; each one that mentions a failed
    // read opens the box once everything before it is shown. Texts that
    // arrive while the box is open wait in `pending`.
    while (!warningOpen) {
        int at = -1;
        if (!shutdownBegun.load()) {
            for (int i = 0; i < pending.size() && at < 0; ++i)
                if (mentionsFailedRead(pending.at(i).text)) at = i;
        }
        if (at < 0) {
            flushOutput();
            return;
        }
        QStringList shown;
        for (int i = 0; i <= at; ++i) shown.append(pending.at(i).text);
        // The box names the file and gives the reason of this very text's
        // failed read; a text from the GUI thread has none.
        const QString box = pending.at(at).box.isEmpty() ? failedReadMessage(QString(), QString())
                                                          : pending.at(at).box;
        pending = pending.mid(at + 1);
        appendTexts(shown);
        scrollToEnd();
        warningOpen = true;
        QMessageBox::warning(this, QStringLiteral("Zizuziv"), box, QMessageBox::Ok);
        warningOpen = false;
    }
}

void qtdavave::flushOutput() {
    flushPosted = false;
    if (warningOpen || pending.isEmpty()) return;
    QStringList texts;
    for (const pendingText &p : pending) texts.append(p.text);
    pending.clear();
    appendTexts(texts);
    scrollToEnd();
}

void qtdavave::appendTexts(const QStringList &texts) {
    // Each text becomes a paragraph of its own, as QTextEdit::append makes
    // it (text that looks like markup is rendered as such), all in one edit
    // block so that the document is laid out once.
    QTextDocument *doc = output->document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    const QTextCharFormat charFormat = output->textCursor().charFormat();
    const QTextBlockFormat blockFormat = output->textCursor().blockFormat();
    for (const QString &text : texts) {
        if (!doc->isEmpty())
            cursor.insertBlock(blockFormat, charFormat);
        else
            cursor.setCharFormat(charFormat);
        if (Qt::mightBeRichText(text))
            cursor.insertHtml(text);
        else
            cursor.insertText(text);
    }
    cursor.endEditBlock();
}

void qtdavave::showQueueState(bool running, int queued) {
    QString text = QString::fromLatin1(promptText);
    if (running)
        text = queued > 0 ? QStringLiteral("DAVAVE [%1 queued]> ").arg(queued)
                          : QStringLiteral("DAVAVE [running]> ");
    if (prompt->text() == text) return;
    prompt->setText(text);
    placePromptAndInput();
}

void qtdavave::placePromptAndInput() {
    const int w = width(), h = height();
    prompt->resize(prompt->sizeHint().width(), 20);
    prompt->move(3, h - 20);
    const int x = prompt->geometry().right() + 1;
    input->setGeometry(x, h - 20, w - x, 20);
    const int e = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    closeLabel->setGeometry(w - e - 12, 0, 12, 12);
    closeLabel->raise();
}

void qtdavave::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    output->setGeometry(0, 0, width(), height() - 20);
    scrollToEnd();
    placePromptAndInput();
}

void qtdavave::fontchanged() {
    if (settings.textfont == fontFamily && settings.textsize == fontSize) return;
    fontFamily = settings.textfont;
    fontSize = settings.textsize;
    prompt->setStyleSheet(promptStyle(fontFamily, fontSize));
    const QString plain =
        QStringLiteral("border: none; font-family: %1; font-size: %2pt").arg(fontFamily).arg(fontSize);
    input->setStyleSheet(plain);
    output->setStyleSheet(plain);
    placePromptAndInput();
}

void qtdavave::enterEvent(QEvent *event) {
    QWidget::enterEvent(event);
    input->setFocus();
    emit statusbartext(QStringLiteral("Enter DAVAVE commands"));
}
