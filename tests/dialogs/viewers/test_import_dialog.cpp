// The text import dialog: File > Import... asks for a file, the dialog
// previews it (skipped and comment lines grey, separators marked) and its
// choices become one import command; the buffer then holds the table that
// numpy reads from the same file.
#include <QCheckBox>
#include "test_dir.h"
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <cmath>
#include <sstream>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenSettings.h"
#include "buffer_lookup.h"
#include "davaveType.h"
#include "python_runner.h"
#include "txImportDialog.h"
#include "txStringList.h"
#include "viewer_helpers.h"

namespace {

const QString importDir = zz::qInTestDir("{tmp}/acc/imp");

void writeText(const QString &path, const char *text) {
    QDir().mkpath(importDir);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

const QColor grey(160, 160, 164);

// The colour of the character at `pos` of line `line` as the preview
// shows it: the highlighter's formats over the document's own.
QColor colourAt(QTextEdit *preview, int line, int pos) {
    const QTextBlock b = preview->document()->findBlockByNumber(line);
    for (const QTextLayout::FormatRange &r : b.layout()->formats())
        if (pos >= r.start && pos < r.start + r.length && r.format.hasProperty(QTextFormat::ForegroundBrush))
            return r.format.foreground().color();
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (pos >= f.position() - b.position() && pos < f.position() - b.position() + f.length())
            return f.charFormat().foreground().color();
    }
    return QColor();
}

// The positions of line `line` marked with the separator pattern.
QList<int> marked(QTextEdit *preview, int line) {
    QList<int> at;
    const QTextBlock b = preview->document()->findBlockByNumber(line);
    for (const QTextLayout::FormatRange &r : b.layout()->formats())
        if (r.format.background().style() == Qt::VerPattern)
            for (int i = 0; i < r.length; ++i) at << r.start + i;
    return at;
}

} // namespace

using viewers::click;
using viewers::typeInto;

TEST(ImportDialog, FileImportQueuesTheCommandAndTheBufferHoldsTheTable) {
    QDir().mkpath(importDir);
    // Two lines of title, a comment inside the table.
    const std::string peer = runPython(
        "import numpy as np\n"
        "open('{tmp}/acc/imp/table.txt', 'w').write('Run 7\\nx y z\\n1.5 2 3\\n4 -5 6e2\\n% gap\\n7\\t8 9.25\\n')\n"
        "a = np.loadtxt('{tmp}/acc/imp/table.txt', skiprows=2, comments='%')\n"
        "print(a.shape[0], a.shape[1], ' '.join(repr(float(v)) for v in a.ravel()))\n");
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_EQ(w->getCurrentBufferIndex(), gui::variableIndex("buffer1"));
    settings.openpath = "/";
    viewers::chooseFile(importDir + "/table.txt");
    gui::onNextModalOf<txImportDialog>([](txImportDialog *d) {
        click(d->commentBox);
        EXPECT_TRUE(d->commentEdit->isEnabled());
        typeInto(d->commentEdit, "%");
        QTest::keyClick(d->skipBox, Qt::Key_Up);
        QTest::keyClick(d->skipBox, Qt::Key_Up);
        EXPECT_EQ(d->skipBox->text(), "2");
        QTest::mouseClick(d->okButton, Qt::LeftButton);
    });
    QAction *entry = viewers::menuEntry(w, "Import...");
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_EQ(settings.openpath, importDir);
    // "buffer1" is kept: the table goes to the first free name.
    EXPECT_EQ(viewers::lastQueued(), zz::qInTestDir("buffer2 = import(\"{tmp}/acc/imp/table.txt\", 0, \" \", \"%\", 2, /number)"));
    ASSERT_TRUE(h.waitIdle());
    EXPECT_FALSE(h.consoleLines().filter(QRegExp("^File is 3 x \\d+$")).isEmpty())
        << h.consoleLines().join("\n").toStdString();

    // The numbers numpy reads; the comment line stays a row of NaN.
    ZenSingleBuffer *b = gui::singleBuffer(h, "buffer2");
    ASSERT_NE(b, nullptr);
    const Fits *f = b->getValue()->fvalue;
    ASSERT_TRUE(f);
    std::istringstream numbers(peer);
    int rows = 0, columns = 0;
    numbers >> rows >> columns;
    ASSERT_EQ(rows, 3) << peer;
    ASSERT_EQ(f->naxis[1], columns);
    ASSERT_EQ(f->axisLength(2), rows + 1);
    for (int i = 0; i < rows * columns; ++i) {
        double expected = 0;
        numbers >> expected;
        const int row = i / columns, at = (row < 2 ? row : row + 1) * columns + i % columns;
        EXPECT_DOUBLE_EQ(f->r8data[at], expected) << i;
    }
    for (int c = 0; c < columns; ++c) EXPECT_TRUE(std::isnan(f->r8data[2 * columns + c])) << c;
}

TEST(ImportDialog, DefaultsTargetTheCurrentBufferAndTextImportsLines) {
    writeText(importDir + "/t.txt", "1 2\n3 4\n");
    writeText(importDir + "/q\"uote.txt", "first line\nsecond\n");
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("buffer2 = fits(2, 2)"));
    ASSERT_TRUE(h.run("buffer3 = fits(2, 2)"));
    viewers::chooseFile(importDir + "/t.txt");
    gui::onNextModalOf<txImportDialog>([](txImportDialog *d) { QTest::mouseClick(d->okButton, Qt::LeftButton); });
    w->ImportClicked();
    EXPECT_EQ(viewers::lastQueued(), zz::qInTestDir("buffer3 = import(\"{tmp}/acc/imp/t.txt\", 0, \" \", \"\", 0, /number)"));

    // Cancel queues nothing.
    const int before = gui::queuedLines().size();
    viewers::chooseFile(importDir + "/t.txt");
    gui::onNextModalOf<txImportDialog>([](txImportDialog *d) { QTest::mouseClick(d->cancelButton, Qt::LeftButton); });
    w->ImportClicked();
    EXPECT_EQ(gui::queuedLines().size(), before);

    // As text, from a file whose name holds a double quote: one string per
    // line.
    txImportDialog d(w, importDir + "/q\"uote.txt");
    click(d.textButton);
    const QString command = d.command("lines");
    EXPECT_EQ(command, zz::qInTestDir("lines = import(\"{tmp}/acc/imp/q\\\"uote.txt\", /text)"));
    ASSERT_TRUE(h.run(command));
    ZenSingleBuffer *b = gui::singleBuffer(h, "lines");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getValue()->type, typeStrarr);
    ASSERT_EQ(b->getValue()->arrvalue->count(), 2);
    EXPECT_EQ(b->getValue()->arrvalue->at(0), "first line");
}

TEST(ImportDialog, PreviewMarksSeparatorsCommentsAndSkippedLines) {
    writeText(importDir + "/p.txt", "head one\nhead two\nhead three\n% note\n1x2x3\n4 5\t6\n");
    gui::windowHarness h(QStringList(), false);
    txImportDialog d(h.window, importDir + "/p.txt");
    d.show();
    EXPECT_EQ(d.windowTitle(), "Import File");
    EXPECT_EQ(d.size(), d.minimumSize());
    EXPECT_EQ(d.size(), d.maximumSize());
    EXPECT_TRUE(d.numbersButton->isChecked());
    EXPECT_EQ(d.columnsBox->text(), "Auto");
    EXPECT_EQ(d.skipBox->text(), "None");
    EXPECT_EQ(d.separatorBox->currentText(), "  (Whitespace [Space, Tab])");
    EXPECT_FALSE(d.commentEdit->isEnabled());
    QTextEdit *p = d.preview;
    EXPECT_EQ(p->toPlainText(), "head one\nhead two\nhead three\n% note\n1x2x3\n4 5\t6\n");

    // Whitespace marks blanks and tabs.
    EXPECT_EQ(marked(p, 0), QList<int>({4}));
    EXPECT_EQ(marked(p, 5), QList<int>({1, 3}));
    // A typed separator uses its first character only.
    typeInto(d.separatorBox, "xyz");
    EXPECT_EQ(d.separator(), "x");
    EXPECT_EQ(marked(p, 4), QList<int>({1, 3}));
    EXPECT_TRUE(marked(p, 5).isEmpty());
    EXPECT_TRUE(d.command("t").contains(", \"x\", ")) << d.command("t").toStdString();

    // The comment lines turn grey while the box is checked.
    EXPECT_NE(colourAt(p, 3, 2), grey);
    click(d.commentBox);
    typeInto(d.commentEdit, "%");
    EXPECT_EQ(colourAt(p, 3, 2), grey);
    EXPECT_EQ(colourAt(p, 4, 0), QColor(Qt::black));
    EXPECT_TRUE(d.command("t").contains(", \"%\", "));
    click(d.commentBox);
    EXPECT_NE(colourAt(p, 3, 2), grey);
    EXPECT_TRUE(d.command("t").contains(", \"\", 0, /number)"));

    // Three skipped lines turn grey; the columns field changes nothing.
    d.skipBox->setValue(3);
    for (int line = 0; line < 3; ++line) EXPECT_EQ(colourAt(p, line, 1), grey) << line;
    EXPECT_EQ(colourAt(p, 3, 1), QColor(Qt::black));
    PreviewHighlighter *highlighter = d.highlighter;
    d.columnsBox->setValue(4);
    EXPECT_EQ(d.highlighter, highlighter);
    EXPECT_TRUE(d.command("t").contains(", 4, \"x\", \"\", 3, /number)")) << d.command("t").toStdString();
    viewers::keepGrab(&d, "import_dialog");

    // As text: all black, no marks.
    click(d.textButton);
    EXPECT_EQ(d.highlighter, nullptr);
    for (int line = 0; line < 6; ++line) EXPECT_EQ(colourAt(p, line, 1), QColor(Qt::black)) << line;
    EXPECT_TRUE(marked(p, 4).isEmpty());
}

// A file of a million lines: the dialog shows at once with the first lines
// in its preview (separators marked), and the import it queues reads the
// whole file.
TEST(ImportDialog, LargeFilePreviewsItsFirstLinesAndImportsWhole) {
    QDir().mkpath(importDir);
    const QString name = importDir + "/large.txt";
    {
        std::string text;
        text.reserve(20000000);
        for (int i = 1; i <= 1000000; ++i) text += std::to_string(i) + " 2.5\t-3e-4\n";
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(text.data(), qint64(text.size())), qint64(text.size()));
    }
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    viewers::chooseFile(name);
    int blocks = 0;
    QString first, last, tip;
    QList<int> marks;
    QElapsedTimer clock;
    gui::onNextModalOf<txImportDialog>([&](txImportDialog *d) {
        RecordProperty("shown_after_ms", std::to_string(clock.elapsed()));
        QTextEdit *p = d->preview;
        blocks = p->document()->blockCount();
        first = p->document()->firstBlock().text();
        last = p->document()->findBlockByNumber(299).text();
        marks = marked(p, 0);
        tip = p->toolTip();
        QTest::mouseClick(d->okButton, Qt::LeftButton);
    });
    QAction *entry = viewers::menuEntry(w, "Import...");
    ASSERT_NE(entry, nullptr);
    clock.start();
    entry->trigger();
    // Three hundred lines and the empty block after the last line feed.
    EXPECT_EQ(blocks, 301);
    EXPECT_EQ(first, "1 2.5\t-3e-4");
    EXPECT_EQ(last, "300 2.5\t-3e-4");
    EXPECT_EQ(marks, QList<int>({1, 5}));
    EXPECT_EQ(tip, "The first 300 lines of the file: the import reads all of it");
    EXPECT_EQ(viewers::lastQueued(), "buffer2 = import(\"" + name + "\", 0, \" \", \"\", 0, /number)");
    ASSERT_TRUE(h.waitIdle(120000));
    EXPECT_TRUE(h.consoleLines().contains("File is 3 x 1000000")) << h.consoleLines().join("\n").toStdString();
}
