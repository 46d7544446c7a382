#include "qtdavave.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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

} // namespace

// ---- davaveOutput -------------------------------------------------------------

davaveOutput::davaveOutput(QWidget *parent) : QTextEdit(parent) {
    setWordWrapMode(QTextOption::WrapAnywhere);
    // The output keeps the whole run's text; an undo history of it would
    // only cost memory.
    setUndoRedoEnabled(false);
}

void davaveOutput::paste() { emit pasteRequested(); }

// ---- qtdavaveInput -------------------------------------------------------------

qtdavaveInput::qtdavaveInput(QWidget *parent) : QLineEdit(parent) {}

bool qtdavaveInput::event(QEvent *event) {
    // Tab completes a file name instead of moving the focus.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab) {
        emit tabPressed();
        return true;
    }
    return QLineEdit::event(event);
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
    connect(&davave_thread::instance(), SIGNAL(davaveText(QString)), this,
            SLOT(davaveText(QString)));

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
    {
        QMutexLocker lock(&commandQueueMutex());
        commandQueue().append(text);
    }
    if (!text.isEmpty()) history.append(text);
    historyPos = history.size();
    if (isExitWord(text)) emit davaveExited();
    input->clear();
}

void qtdavave::appendCommands(const QStringList &lines) {
    QMutexLocker lock(&commandQueueMutex());
    commandQueue().append(lines);
}

// Completion, history walking and paste belong to the input line's keys.
void qtdavave::fileNameCompletion() {}
void qtdavave::historyUp() {}
void qtdavave::historyDown() {}
void qtdavave::paste() {}

void qtdavave::davaveText(const QString &text) {
    pending.append(text);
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
                if (mentionsFailedRead(pending.at(i))) at = i;
        }
        if (at < 0) {
            flushOutput();
            return;
        }
        const QStringList shown = pending.mid(0, at + 1);
        pending = pending.mid(at + 1);
        appendTexts(shown);
        scrollToEnd();
        warningOpen = true;
        QMessageBox::warning(this, QStringLiteral("Zizuziv"), QStringLiteral("Could not read file"),
                             QMessageBox::Ok);
        warningOpen = false;
    }
}

void qtdavave::flushOutput() {
    flushPosted = false;
    if (warningOpen || pending.isEmpty()) return;
    QStringList texts;
    texts.swap(pending);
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
