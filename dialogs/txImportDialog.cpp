/*
 * Builds a fixed-size form of import options, previews the beginning of the chosen file, and turns
 * the options into one import command. The constructor places the controls, loads the preview text
 * once and connects the option signals, which lead to updatePreview() directly or through two
 * slots that drop the signal's argument. The preview and the command both read the separator and
 * comment character through separator() and comment(), so the two agree. Nothing is imported here:
 * the caller asks for command() with a target name.
 */
#include "txImportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "davaveLiteral.h"
#include "highlighter.h"
#include "safeQFile.h"

namespace {

// The preview shows the first lines of a file only (so many, and no more
// than so many bytes), so that laying them out and highlighting them takes
// no time whatever the file's size; the command always names the whole
// file.
constexpr int previewLines = 300;
// Whichever limit is reached first ends the preview, so a file with one enormous line still costs
// at most 65536 bytes.
constexpr qint64 previewBytes = 64 * 1024;

// Grey of the skipped and comment lines.
const QColor skippedGrey(160, 160, 164);

// Places a widget at its preferred size and returns its bottom edge.
int place(QWidget *w, int x, int y) {
    w->adjustSize();
    w->move(x, y);
    return y + w->height();
}

} // namespace

txImportDialog::txImportDialog(QWidget *parent, const QString &name) : QDialog(parent), fileName(name) {
    setWindowTitle(QStringLiteral("Import File"));
    // Both radio buttons have the dialog as parent, which makes them mutually exclusive without a
    // button group.
    textButton = new QRadioButton(QStringLiteral("Import as text"), this);
    auto *textNote = new QLabel(
        QStringLiteral("Each text line in the file will be\nimported as an element of a string list"), this);
    numbersButton = new QRadioButton(QStringLiteral("Import as Numbers"), this);
    numbersButton->setChecked(true);
    auto *numbersNote = new QLabel(
        QStringLiteral("The content of the file will be interpreted\naccording to these options:"), this);

    auto *options = new QGroupBox(this);
    auto *grid = new QGridLayout(options);
    columnsBox = new QSpinBox;
    // The minimum, 0, is displayed as "Auto" and goes into the command as a plain 0.
    columnsBox->setRange(0, 9999);
    columnsBox->setSpecialValueText(QStringLiteral("Auto"));
    separatorBox = new QComboBox;
    separatorBox->setEditable(true);
    separatorBox->addItems({QStringLiteral("  (Whitespace [Space, Tab])"), QStringLiteral(", (Comma)"),
                            QStringLiteral("; (Semicolon)")});
    separatorBox->setCurrentIndex(0);
    commentBox = new QCheckBox(QStringLiteral("Don't import Lines Starting with "));
    commentEdit = new QLineEdit(QStringLiteral("#"));
    commentEdit->setMaxLength(1);
    commentEdit->setEnabled(false);
    skipBox = new QSpinBox;
    skipBox->setRange(0, 9999);
    skipBox->setSpecialValueText(QStringLiteral("None"));
    grid->addWidget(new QLabel(QStringLiteral("Number of columns")), 0, 0);
    grid->addWidget(columnsBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Column separator")), 1, 0);
    grid->addWidget(separatorBox, 1, 1);
    grid->addWidget(commentBox, 2, 0);
    grid->addWidget(commentEdit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Number of lines to skip at beginning: ")), 3, 0);
    grid->addWidget(skipBox, 3, 1);

    preview = new QTextEdit(this);
    preview->setReadOnly(true);
    preview->setLineWrapMode(QTextEdit::NoWrap);
    preview->setStyleSheet(QStringLiteral("font-family: monospace; font-size: 10pt"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    okButton = new QPushButton(QStringLiteral("Ok"), this);

    // Each call returns the bottom edge of the widget just placed, from which the next one is
    // offset. The option grid must already be filled here, because the group box takes its size
    // from its contents.
    int y = place(textButton, 20, 20);
    y = place(textNote, 20, y + 5);
    y = place(numbersButton, 20, y + 10);
    y = place(numbersNote, 20, y + 5);
    y = place(options, 30, y + 10);
    preview->setGeometry(10, y + 10, options->width(), 200);
    const int centre = preview->x() + preview->width() / 2;
    const int buttons = preview->y() + preview->height() + 20;
    cancelButton->setGeometry(centre - 130, buttons, 100, 30);
    okButton->setGeometry(centre + 30, buttons, 100, 30);
    // The dialog itself has no layout, so its size comes from the children placed above; it is
    // then frozen because nothing would rearrange them on a resize.
    adjustSize();
    setFixedSize(size());

    // The preview reads a regular file only: a named pipe or a device would
    // make the dialog wait (the import itself then refuses the name).
    QFile file;
    // If the file cannot be opened, the preview stays empty and the dialog remains usable.
    if (openQFileForReading(file, fileName, QIODevice::ReadOnly)) {
        const QByteArray head = file.read(previewBytes);
        bool cut = !file.atEnd();
        file.close();
        // The text up to the first NUL byte, its first lines, each ended
        // by one line feed (CR LF and a bare CR end lines as import reads
        // them).
        QByteArray bytes;
        bytes.reserve(head.size());
        int lines = 0;
        for (int i = 0; i < head.size() && head[i] != '\0'; ++i) {
            char c = head[i];
            if (c == '\r') {
                // Steps over the LF of a CR LF pair, so that the pair yields one line feed and
                // counts as one line.
                if (i + 1 < head.size() && head[i + 1] == '\n') ++i;
                c = '\n';
            }
            bytes += c;
            if (c == '\n' && ++lines == previewLines) {
                // Reaching the line limit counts as a cut only if bytes follow: a file of exactly
                // 300 ended lines, read whole, leaves this false.
                cut = cut || i + 1 < head.size();
                break;
            }
        }
        preview->setText(QString::fromUtf8(bytes));
        if (cut)
            preview->setToolTip(
                QStringLiteral("The first %1 lines of the file: the import reads all of it").arg(lines));
    }

    connect(textButton, &QRadioButton::clicked, this, &txImportDialog::updatePreview);
    connect(numbersButton, &QRadioButton::clicked, this, &txImportDialog::updatePreview);
    connect(separatorBox, &QComboBox::editTextChanged, this, &txImportDialog::updatePreview2);
    connect(commentBox, &QCheckBox::clicked, this, &txImportDialog::updatePreview);
    connect(commentBox, &QCheckBox::toggled, commentEdit, &QLineEdit::setEnabled);
    connect(commentEdit, &QLineEdit::textEdited, this, &txImportDialog::updatePreview2);
    connect(skipBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &txImportDialog::updatePreview3);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    // No signal has fired yet, so the initial colouring for the preselected numbers mode is
    // requested here.
    updatePreview();
}

// The list entries start with the character they stand for: ", (Comma)" gives "," and the
// whitespace entry gives a space. Typed text is likewise cut to its first character.
QString txImportDialog::separator() const { return separatorBox->currentText().left(1); }

QString txImportDialog::comment() const { return commentBox->isChecked() ? commentEdit->text() : QString(); }

void txImportDialog::updatePreview2(const QString &) { updatePreview(); }

void txImportDialog::updatePreview3(int) { updatePreview(); }

// Rebuilds all colouring from the current options, in a fixed order: drop the old highlighter,
// reset the text to black, then, for numbers only, grey the skipped lines and highlight.
void txImportDialog::updatePreview() {
    const QString sep = separator(), commentText = comment();
    if (highlighter) {
        highlighter->setDocument(nullptr);
        delete highlighter;
        // Text mode returns below without creating a new highlighter, so a pointer left set would
        // be deleted again on the next call.
        highlighter = nullptr;
    }
    QTextDocument *doc = preview->document();
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    QTextCharFormat black;
    black.setForeground(Qt::black);
    all.mergeCharFormat(black);
    if (!numbersButton->isChecked()) return;
    highlighter = new PreviewHighlighter(doc, commentText, sep);
    const int skip = skipBox->value();
    if (skip >= 1) {
        QTextCursor head(doc);
        head.movePosition(QTextCursor::Start);
        // The move fails when fewer than skip blocks follow the first one. With 3 blocks and a
        // skip of 5 the cursor stops in the last block, and the selection is then extended to the
        // end so that the whole preview turns grey.
        if (!head.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, skip))
            head.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        QTextCharFormat grey;
        grey.setForeground(skippedGrey);
        head.mergeCharFormat(grey);
    }
    highlighter->rehighlight();
}

QString txImportDialog::command(const QString &target) const {
    const QString file = davaveStringLiteral(fileName);
    // A null literal means the text cannot be written in the language; the null result tells the
    // caller that there is no command to queue.
    if (file.isNull()) return QString();
    if (textButton->isChecked()) return target + QStringLiteral(" = import(") + file + QStringLiteral(", /text)");
    // The separator and the comment character are string literals too, so
    // that a quote or a backslash among them reaches the function as typed.
    const QString sep = davaveStringLiteral(separator());
    const QString commentText = davaveStringLiteral(comment());
    if (sep.isNull() || commentText.isNull()) return QString();
    // The arguments go by position: file, columns, separator, comment character, lines to skip.
    // With the boxes at "Auto" and "None", both numbers are written as 0.
    return target + QStringLiteral(" = import(") + file + QStringLiteral(", ") + QString::number(columnsBox->value()) +
           QStringLiteral(", ") + sep + QStringLiteral(", ") + commentText + QStringLiteral(", ") +
           QString::number(skipBox->value()) + QStringLiteral(", /number)");
}
