/*
 * Builds the quoted literal in one pass, giving up at the first control character that has no
 * escape here.
 */
#include "davaveLiteral.h"

#include "txOutput.h"

QString davaveStringLiteral(const QString &text) {
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
            literal += QLatin1Char('\\');
            literal += c;
        } else if (u == '\n') {
            literal += QLatin1String("\\n");
        } else if (u == '\t') {
            literal += QLatin1String("\\t");
        } else if (u < 0x20 || u == 0x7f) {
            // Masks every control character, not just the one met: a, 0x01, b is shown as a?b.
            QString shown = text;
            for (QChar &d : shown)
                if (d.unicode() < 0x20 || d.unicode() == 0x7f) d = QLatin1Char('?');
            tx_output("Cannot use the name \"%s\": it contains a control character.\n",
                      shown.toUtf8().constData());
            // Null stays distinct from the literal of an empty text, which is two quotes.
            return QString();
        } else {
            literal += c;
        }
    }
    literal += QLatin1Char('"');
    return literal;
}
