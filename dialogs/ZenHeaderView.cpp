/*
 * Shows a FITS header as read-only text, cut into lines of 80 characters, and lets the user search
 * it. showHeader copies the header under the data lock, hands the copy to setHeaderText and opens
 * the dialog. Typing in the search field runs dosearch from the top, while the button and the keys
 * run dosearchagain, which goes on from the current match and falls back on dosearch at the end.
 * The variant class reuses all of this but reads its header without a lock.
 */
#include "ZenHeaderView.h"

#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBlock>

#include "Fits.h"
#include "ZenMainWindow.h"
#include "ZenSettings.h"
#include "dataLock.h"
#include "davave_thread.h"
#include "imRedSetWCS.h"

namespace {

QString textAreaStyle(const QString &family, int size) {
    return QStringLiteral("selection-background-color: yellow; selection-color: black; font-family: ") +
           family + QStringLiteral("; font-size: ") + QString::number(size) + QStringLiteral("pt");
}

} // namespace

// ---- Text area ---------------------------------------------------------------------

ZenHeaderContent::ZenHeaderContent(QWidget *parent) : QTextEdit(parent) {
    setMouseTracking(true);
    // The mouse events of a scroll area arrive at its viewport; without tracking there, moves
    // would be reported only while a button is held down.
    viewport()->setMouseTracking(true);
}

// Selects the line under the pointer with a separate cursor, so the visible cursor and the current
// search match stay where they are. Lines are not wrapped, so one line is one card.
void ZenHeaderContent::mouseMoveEvent(QMouseEvent *event) {
    QTextCursor cursor = cursorForPosition(event->pos());
    cursor.select(QTextCursor::LineUnderCursor);
    QList<QTextEdit::ExtraSelection> selections;
    // A card of 80 blanks gets no highlight. The list then stays empty, and setting it below
    // removes the highlight of the previous card.
    if (cursor.selectedText() != QString(80, QLatin1Char(' '))) {
        QTextEdit::ExtraSelection card;
        card.cursor = cursor;
        card.format.setProperty(QTextFormat::FullWidthSelection, true);
        card.format.setBackground(QColor(0, 255, 0));
        selections.append(card);
    }
    setExtraSelections(selections);
    // Not passed on: dragging does not extend a text selection.
}

// ---- Viewer ------------------------------------------------------------------------

ZenHeaderView::ZenHeaderView(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Zizuziv - Header Display"));
    content = new ZenHeaderContent(this);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    searchEdit = new QLineEdit(this);
    searchLabel = new QLabel(QStringLiteral("Search:"), this);
    searchLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    nextButton = new QPushButton(QStringLiteral("next"), this);
    nextButton->setEnabled(false);
    wcsButton = new QPushButton(QStringLiteral("Edit WCS"), this);

    fontFamily = settings.textfont;
    fontSize = settings.textsize;
    content->setReadOnly(true);
    content->setLineWrapMode(QTextEdit::NoWrap);
    // Room for 88 characters of the text font.
    const QFontMetrics metrics(QFont(fontFamily, fontSize));
    const int width = 44 * metrics.horizontalAdvance(QStringLiteral("MM"));
    // The dialog has no layout, so its first size follows from these geometries; after that
    // resizeEvent places everything anew.
    content->setGeometry(0, 25, width, 300);
    closeButton->setGeometry(width / 2 - 50, 310, 100, 30);
    wcsButton->setGeometry(0, 0, 100, 25);
    searchLabel->setGeometry(100, 0, width - 255, 25);
    searchEdit->setGeometry(width - 150, 0, 100, 25);
    nextButton->setGeometry(width - 50, 0, 50, 25);
    const QString previous = content->styleSheet();
    content->setStyleSheet(previous.isEmpty() ? textAreaStyle(fontFamily, fontSize)
                                              : previous + QStringLiteral("; ") +
                                                    textAreaStyle(fontFamily, fontSize));

    // Return and Enter search on (keyPressEvent): no button is the
    // dialog's default, so that they never close the viewer.
    for (QPushButton *b : {closeButton, nextButton, wcsButton}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(searchEdit, &QLineEdit::textEdited, this, &ZenHeaderView::dosearch);
    connect(nextButton, &QPushButton::clicked, this, &ZenHeaderView::dosearchagain);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(wcsButton, &QPushButton::clicked, this, &ZenHeaderView::editWCS);
}

void ZenHeaderView::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    const int w = width(), h = height();
    wcsButton->setGeometry(0, 0, 100, 25);
    searchLabel->setGeometry(100, 0, w - 255, 25);
    searchEdit->setGeometry(w - 150, 0, 100, 25);
    nextButton->setGeometry(w - 50, 0, 50, 25);
    // The 65 pixels are the row of 25 on top, a gap of 10 and the button of 30: at a height of 340
    // the text runs from 25 to 300 and the button from 310 to 340.
    content->setGeometry(0, 25, w, h - 65);
    closeButton->setGeometry(w / 2 - 50, h - 30, 100, 30);
}

// Cuts by position alone, without looking for line breaks: 200 characters give lines of 80, 80 and
// 40. A null header gives an empty text. Replacing the text also puts the cursor back at the
// start.
void ZenHeaderView::setHeaderText(const char *header) {
    const QString text = QString::fromUtf8(header ? header : "");
    QString lines;
    lines.reserve(text.size() + text.size() / 80 + 1);
    for (int i = 0; i < text.size(); i += 80) {
        lines += text.midRef(i, 80);
        lines += QLatin1Char('\n');
    }
    if (!lines.isEmpty()) lines.chop(1);
    content->setPlainText(lines);
}

void ZenHeaderView::showHeader(Fits *fits) {
    if (!fits) return;
    {
        // The structural cards are brought up to date only when nobody
        // else holds the lock.
        DataWriteLocker sync(&dataLock(), tryLockNow);
        // If the lock is busy, the header is shown as it stands instead of making the user
        // interface wait. The write lock ends with this block, before the read lock is requested.
        if (sync.isLocked()) fits->updateHeader();
    }
    QByteArray header;
    {
        DataReadLocker lock(&dataLock());
        // The bytes are copied while the lock is held, so that the slower work of filling and
        // showing the dialog can run without it.
        header = QByteArray(fits->getHeader() ? fits->getHeader() : "");
    }
    setHeaderText(header.constData());
    show();
}

// Searches again from the top after each edit, so a longer text can still match at the place
// already found. An empty text counts as found: it resets the label and the colours but disables
// the next button.
void ZenHeaderView::dosearch(const QString &text) {
    QPalette palette = searchEdit->palette();
    bool found = true;
    if (text.isEmpty()) {
        nextButton->setEnabled(false);
    } else {
        content->moveCursor(QTextCursor::Start);
        found = content->find(text);
        nextButton->setEnabled(found);
    }
    searchLabel->setText(found ? QStringLiteral("Search:") : QStringLiteral("not found"));
    palette.setColor(QPalette::Active, QPalette::Base, found ? Qt::white : Qt::red);
    palette.setColor(QPalette::Active, QPalette::Text, found ? Qt::black : Qt::white);
    searchEdit->setPalette(palette);
}

void ZenHeaderView::dosearchagain() {
    const QString text = searchEdit->text();
    if (text.isEmpty()) return;
    // Wraps around: with matches in cards 3 and 10, repeated calls select 3, 10 and 3 again. If
    // the text occurs nowhere, dosearch also shows the failure.
    if (!content->find(text)) dosearch(text);
}

void ZenHeaderView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)) {
        searchEdit->setFocus();
        return;
    }
    // Return in the search field (or anywhere in the viewer) finds the next
    // match, as F3 does; Escape still closes.
    if (event->key() == Qt::Key_F3 || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        // Returns without calling QDialog, whose own handling of Return would look for a default
        // button to press.
        dosearchagain();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ZenHeaderView::fontchanged() {
    // The remembered font makes repeated calls cheap: the text area is restyled only if the family
    // or the size differs.
    if (settings.textfont == fontFamily && settings.textsize == fontSize) return;
    fontFamily = settings.textfont;
    fontSize = settings.textsize;
    // Replaces the whole style sheet, so the selection colours have to be repeated here. The
    // dialog keeps its width, which was measured with the font at construction.
    content->setStyleSheet(
        QStringLiteral("selection-background-color: yellow; selection-color: black; border: none; "
                       "font-family: ") +
        fontFamily + QStringLiteral("; font-size: ") + QString::number(fontSize) + QStringLiteral("pt"));
}

// The world-coordinate dialog works on the current buffer; the text shown
// here stays as it is.
void ZenHeaderView::editWCS() {
    if (zenMainWindow) imRedSetWCS::createAndShow(zenMainWindow);
}

// ---- File-unit variant -------------------------------------------------------------

ZenHeaderViewExt::ZenHeaderViewExt(QWidget *parent) : ZenHeaderView(parent) { wcsButton->hide(); }

void ZenHeaderViewExt::showHeader(Fits *fits) {
    if (!fits) return;
    // The header may be null, which setHeaderText turns into an empty text. The structural cards
    // are not brought up to date first.
    setHeaderText(fits->getHeader());
    show();
    // show() does nothing for a dialog that is already visible, so one hidden behind other windows
    // has to be raised as well.
    raise();
}
