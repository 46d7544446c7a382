#pragma once
// Syntax highlighting: Davave scripts in the script editor, and comment
// lines and column separators in the text-import preview.
#include <QRegExp>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

class QTextDocument;

// A pattern and the format given to its matches.
struct HighlightRule {
    QRegExp pattern;
    QTextCharFormat format;
};

// Keywords, Q-words, "//" and "/* */" comments, strings and calls of a
// script. Block state 1 marks a block that ends inside a "/*" comment.
class Highlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit Highlighter(QTextDocument *parent);

protected:
    void highlightBlock(const QString &text) override;

private:
    QVector<HighlightRule> rules;
    QRegExp commentStartExpression;
    QRegExp commentEndExpression;
    QTextCharFormat keywordFormat;
    QTextCharFormat classFormat;
    QTextCharFormat singleLineCommentFormat;
    QTextCharFormat multiLineCommentFormat;
    QTextCharFormat quotationFormat;
    QTextCharFormat functionFormat;
};

// Lines that begin with one of the comment characters, and every separator.
class PreviewHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    PreviewHighlighter(QTextDocument *parent, const QString &commentCharacters, const QString &separator);

protected:
    void highlightBlock(const QString &text) override;

private:
    QVector<HighlightRule> rules;
    QTextCharFormat commentFormat;
    QTextCharFormat separatorFormat;
};
