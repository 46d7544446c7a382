// Syntax highlighting as the formats of each block's layout: keywords,
// Q-words, comments of both kinds, strings and calls in scripts; comment
// lines and separators in the import preview.
#include <QDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>

#include "gui_harness.h"
#include "highlighter.h"
#include "test_paths.h"
#include "artifacts.h"

namespace {

// One letter per character: B bold, M bold dark magenta, G gray, D dark
// green, I italic blue, S separator background, . plain.
char describe(const QTextCharFormat &f) {
    if (f.background().style() == Qt::VerPattern) return 'S';
    const QColor fg = f.foreground().style() == Qt::NoBrush ? QColor() : f.foreground().color();
    if (f.fontItalic() && fg == QColor(Qt::blue)) return 'I';
    if (f.fontWeight() == 75 && fg == QColor(Qt::darkMagenta)) return 'M';
    if (f.fontWeight() == 75 && !fg.isValid()) return 'B';
    if (fg == QColor(Qt::gray)) return 'G';
    if (fg == QColor(Qt::darkGreen)) return 'D';
    return f.isEmpty() ? '.' : '?';
}

std::string marks(const QTextBlock &block) {
    std::string s(static_cast<size_t>(block.length() - 1), '.');
    for (const QTextLayout::FormatRange &r : block.layout()->formats())
        for (int i = r.start; i < r.start + r.length && i < int(s.size()); ++i) s[i] = describe(r.format);
    return s;
}

// The highlighting of a new text; a highlighter attached just now would
// otherwise start only from the event loop.
std::vector<std::string> highlight(QTextDocument &doc, const QString &text) {
    doc.setPlainText(text);
    if (auto *h = doc.findChild<QSyntaxHighlighter *>()) h->rehighlight();
    std::vector<std::string> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) out.push_back(marks(b));
    return out;
}

} // namespace

TEST(Highlighter, ScriptBlocks) {
    gui::application();
    QTextDocument doc;
    doc.documentLayout(); // as in an editor: changes are announced to the highlighter
    new Highlighter(&doc);
    const std::pair<const char *, const char *> cases[] = {
        {"while x do", "BBBBB...BB"},
        {"While doing", "..........."},
        {"if(a)", "II..."},
        {"if (a)", "BB...."},
        {"for i begin function procedure", "BBB...BBBBB.BBBBBBBB.BBBBBBBBB"},
        {"f(x) // note", "I....GGGGGGG"},
        {"\"a\" + \"b\"", "DDDDDDDDD"},
        {"s = \"x // y\" z", "....DDDDDDDDGG"},
        {"QString Q", "MMMMMMM.."},
        {"x_1(2) // if(", "III....GGGIIG"},
    };
    for (const auto &c : cases) {
        const auto got = highlight(doc, QString::fromLatin1(c.first));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.second) << c.first;
        EXPECT_EQ(doc.begin().userState(), 0) << c.first;
    }
}

TEST(Highlighter, BlockCommentsCarryOverBlocks) {
    gui::application();
    QTextDocument doc;
    doc.documentLayout(); // as in an editor: changes are announced to the highlighter
    new Highlighter(&doc);
    const auto got = highlight(doc, "a /* b */ c /* d\ne */ f\nwhile /* g\n\nh */ \"s\"\n/*/ x");
    const std::vector<std::string> expected = {"..GGGGGGG...GGGG", "GGGG..", "BBBBB.GGGG", "", "GGGG.DDD",
                                               "GGG.."};
    EXPECT_EQ(got, expected);
    std::vector<int> states;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) states.push_back(b.userState());
    EXPECT_EQ(states, (std::vector<int>{1, 0, 1, 1, 0, 0}));
    // Closing the comment later re-colours the blocks after it (once the
    // highlighter's first pass from the event loop has run).
    QApplication::processEvents();
    QTextCursor cursor(doc.findBlockByNumber(0));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(" */");
    EXPECT_EQ(doc.findBlockByNumber(0).text(), "a /* b */ c /* d */");
    EXPECT_EQ(doc.findBlockByNumber(0).userState(), 0);
    EXPECT_EQ(marks(doc.findBlockByNumber(1)), "......");
    EXPECT_EQ(doc.findBlockByNumber(1).userState(), 0);
}

TEST(Highlighter, PreviewCommentsAndSeparators) {
    gui::application();
    struct Case {
        const char *comments, *separator, *text, *expected;
    };
    const Case cases[] = {
        {"#%", "", "# x\n% y\na # b", "GGG|GGG|....."},
        {"]\\^", "", "]x\n\\y\n^z\naz\nx]", "GG|GG|GG|..|.."},
        {"d", "", "d1\n12", "GG|.."},
        {"", ",", "a,b,,c\n#,", ".S.SS.|.S"},
        {"", " ", "a b\tc  d", ".S.S.SS."},
        {"", ".", "a.b,c d", ".S....."},
        {"", "::", "a::b:c", ".SS..."},
        {"", "", "# a, b", "......"},
        {"#", ",", "#a,b\nc,#", "GGSG|.S."},
    };
    for (const Case &c : cases) {
        QTextDocument doc;
        doc.documentLayout();
        new PreviewHighlighter(&doc, QString::fromLatin1(c.comments), QString::fromLatin1(c.separator));
        const auto got = highlight(doc, QString::fromLatin1(c.text));
        std::string joined;
        for (const std::string &s : got) joined += (joined.empty() ? "" : "|") + s;
        EXPECT_EQ(joined, c.expected) << "comments '" << c.comments << "' separator '" << c.separator << "'";
    }
}

TEST(Highlighter, ColoursShowInTheEditorPicture) {
    gui::application();
    QTextEdit edit;
    new Highlighter(edit.document());
    edit.setStyleSheet("font-family: DejaVu Sans Mono; font-size: 14pt");
    edit.setPlainText("while i do begin\n  s = \"text\" // note\n  f(x) /* a\n  b */ QString\n");
    edit.resize(360, 140);
    edit.show();
    QApplication::processEvents();
    const QImage picture = edit.grab().toImage();
    picture.save(gui::artifactDir() + QStringLiteral("/editor_highlighting.png"));
    // Each colour of the rules is seen somewhere in the picture.
    auto seen = [&](QColor wanted) {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (QColor(picture.pixel(x, y)) == wanted) return true;
        return false;
    };
    EXPECT_TRUE(seen(QColor(Qt::darkGreen)));
    EXPECT_TRUE(seen(QColor(Qt::gray)));
    EXPECT_TRUE(seen(QColor(Qt::blue)));
    EXPECT_TRUE(seen(QColor(Qt::darkMagenta)));
}
