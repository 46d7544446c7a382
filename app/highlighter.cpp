#include "highlighter.h"

#include <QBrush>
#include <QFont>
#include <QTextDocument>

namespace {

// Applies each rule to every match in the text, later rules over earlier.
template <class Setter>
void applyRules(const QVector<HighlightRule> &rules, const QString &text, Setter setFormat) {
    for (const HighlightRule &rule : rules) {
        int index = rule.pattern.indexIn(text);
        while (index >= 0) {
            // matchedLength() belongs to the latest indexIn(), so it is read before the next
            // search.
            const int length = rule.pattern.matchedLength();
            if (length <= 0) break; // an empty match would never move on
            setFormat(index, length, rule.format);
            index = rule.pattern.indexIn(text, index + length);
        }
    }
}

} // namespace

Highlighter::Highlighter(QTextDocument *parent)
    : QSyntaxHighlighter(parent), commentStartExpression(QStringLiteral("/\\*")),
      commentEndExpression(QStringLiteral("\\*/")) {
    // Each rule stores a copy of its format, so the formats are completed before the rules are
    // appended.
    keywordFormat.setFontWeight(QFont::Bold);
    classFormat.setFontWeight(QFont::Bold);
    classFormat.setForeground(QBrush(Qt::darkMagenta));
    singleLineCommentFormat.setForeground(QBrush(Qt::gray));
    multiLineCommentFormat.setForeground(QBrush(Qt::gray));
    quotationFormat.setForeground(QBrush(Qt::darkGreen));
    functionFormat.setFontItalic(true);
    functionFormat.setForeground(QBrush(Qt::blue));

    for (const char *keyword : {"for", "if", "while", "do", "begin", "function", "procedure"})
        rules.append({QRegExp(QStringLiteral("\\b%1\\b").arg(QLatin1String(keyword))), keywordFormat});
    rules.append({QRegExp(QStringLiteral("\\bQ[A-Za-z]+\\b")), classFormat});
    rules.append({QRegExp(QStringLiteral("//[^\n]*")), singleLineCommentFormat});
    // As this rule comes after the "//" rule, quoted text wins: in x = "a//b" the whole string
    // ends up green.
    rules.append({QRegExp(QStringLiteral("\".*\"")), quotationFormat});
    // The bracket is only looked ahead at: in sin(x) just the three letters of sin are formatted.
    rules.append({QRegExp(QStringLiteral("\\b[A-Za-z0-9_]+(?=\\()")), functionFormat});
}

void Highlighter::highlightBlock(const QString &text) {
    applyRules(rules, text, [this](int start, int count, const QTextCharFormat &f) { setFormat(start, count, f); });

    setCurrentBlockState(0);
    int startIndex = 0;
    // After an open comment the start stays 0, so the block is comment from its first character;
    // an empty block passes state 1 on.
    if (previousBlockState() != 1) startIndex = commentStartExpression.indexIn(text);
    while (startIndex >= 0) {
        // The end is looked for from the start itself, so "/*/" is complete.
        const int endIndex = commentEndExpression.indexIn(text, startIndex);
        int length;
        if (endIndex == -1) {
            setCurrentBlockState(1);
            length = text.length() - startIndex;
        } else {
            length = endIndex - startIndex + commentEndExpression.matchedLength();
        }
        setFormat(startIndex, length, multiLineCommentFormat);
        startIndex = commentStartExpression.indexIn(text, startIndex + length);
    }
}

PreviewHighlighter::PreviewHighlighter(QTextDocument *parent, const QString &commentCharacters,
                                       const QString &separator)
    : QSyntaxHighlighter(parent) {
    commentFormat.setForeground(QBrush(Qt::gray));
    separatorFormat.setBackground(QBrush(Qt::black, Qt::VerPattern));

    if (!commentCharacters.isEmpty()) {
        // Inside the character class every comment character stands for
        // itself: all but letters and digits are escaped (an escaped letter
        // would name a class such as \d).
        QString set;
        for (const QChar c : commentCharacters) {
            if (!c.isLetterOrNumber()) set += QLatin1Char('\\');
            set += c;
        }
        rules.append({QRegExp(QStringLiteral("^[") + set + QStringLiteral("][^\n]*")), commentFormat});
    }
    if (!separator.isEmpty()) {
        // A space separator also matches tabs; any other is taken literally, so "|" or "." has no
        // pattern meaning.
        const QRegExp pattern = separator == QLatin1String(" ")
                                    ? QRegExp(QStringLiteral("[ \t]"))
                                    : QRegExp(separator, Qt::CaseSensitive, QRegExp::FixedString);
        // Appended last, so separators inside a comment line take the separator format.
        rules.append({pattern, separatorFormat});
    }
}

void PreviewHighlighter::highlightBlock(const QString &text) {
    applyRules(rules, text, [this](int start, int count, const QTextCharFormat &f) { setFormat(start, count, f); });
}
