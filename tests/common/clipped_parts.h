#pragma once
// Whether the texts of a window's labels, buttons, lists and box titles
// show whole, at the window's present size, and its controls lie apart.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace gui {

// Whether the widget shows a one-line text of its own that must fit: not
// labels with word wrap, pictures or no text, nor editable lists.
inline bool needsItsHint(QWidget *w) {
    if (auto *l = qobject_cast<QLabel *>(w))
        return !l->text().isEmpty() && !l->wordWrap() && l->pixmap(Qt::ReturnByValue).isNull() && !l->movie();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) return !b->text().isEmpty();
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->count() > 0 && !c->isEditable();
    return false;
}

// The width the widget's text takes, measured here apart from the code
// under test: a label's widest line within its contents (a rich text its
// hint), a push button's text with a little room on each side, a check
// box's, radio button's or list's whole hint (indicator, spacing and text;
// the longest entry).
inline int needed(QWidget *w) {
    auto *l = qobject_cast<QLabel *>(w);
    if (l && !Qt::mightBeRichText(l->text())) {
        int widest = 0;
        for (const QString &line : l->text().split(QLatin1Char('\n')))
            widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
        return widest + w->width() - l->contentsRect().width();
    }
    if (auto *b = qobject_cast<QPushButton *>(w))
        return w->fontMetrics().horizontalAdvance(b->text().remove(QLatin1Char('&'))) + 6 +
               (b->icon().isNull() ? 0 : b->iconSize().width());
    return w->sizeHint().width();
}

// The widgets a user reads or works (labels with a text): they must not
// cover each other.
inline bool isControl(QWidget *w) {
    if (auto *l = qobject_cast<QLabel *>(w)) return !l->text().isEmpty();
    return qobject_cast<QAbstractButton *>(w) ||
           qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
           qobject_cast<QLineEdit *>(w);
}

inline QString nameOf(QWidget *w) {
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
           (qobject_cast<QLabel *>(w)             ? qobject_cast<QLabel *>(w)->text()
            : qobject_cast<QAbstractButton *>(w) ? qobject_cast<QAbstractButton *>(w)->text()
            : qobject_cast<QGroupBox *>(w)       ? qobject_cast<QGroupBox *>(w)->title()
                                                 : w->objectName());
}

// Lists each shown child of the window whose text is cut off or that
// reaches outside the window (what scroll areas show is left out), and
// each pair of controls that overlap.
inline QStringList clippedParts(QWidget *d) {
    QStringList found;
    const QRect inside = d->rect();
    for (QWidget *w : d->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(d) || w->isWindow()) continue;
        // What a scroll area shows may be larger than the area.
        bool scrolled = false;
        for (QWidget *p = w->parentWidget(); p && p != d; p = p->parentWidget())
            if (qobject_cast<QAbstractScrollArea *>(p)) scrolled = true;
        if (scrolled) continue;
        const QString what = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                             (qobject_cast<QLabel *>(w)             ? qobject_cast<QLabel *>(w)->text()
                              : qobject_cast<QAbstractButton *>(w) ? qobject_cast<QAbstractButton *>(w)->text()
                              : qobject_cast<QGroupBox *>(w)       ? qobject_cast<QGroupBox *>(w)->title()
                                                                   : w->objectName());
        const QRect r(w->mapTo(d, QPoint(0, 0)), w->size());
        if (!inside.contains(r))
            found << what + QStringLiteral(" outside the window");
        else if (needsItsHint(w) && w->width() < needed(w))
            found << what + QStringLiteral(": ") + QString::number(w->width()) +
                         QStringLiteral(" wide, its text needs ") + QString::number(needed(w));
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            if (!g->title().isEmpty() && g->width() < g->fontMetrics().horizontalAdvance(g->title()))
                found << what + QStringLiteral(": title cut off");
    }
    // Controls of one parent that overlap each other.
    for (QWidget *w : d->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(d) || w->isWindow() || !isControl(w)) continue;
        for (QObject *o : w->parentWidget()->children()) {
            auto *other = qobject_cast<QWidget *>(o);
            if (!other || other <= w || !other->isVisibleTo(d) || other->isWindow() || !isControl(other))
                continue;
            if (w->geometry().intersects(other->geometry()))
                found << nameOf(w) + QStringLiteral(" overlaps ") + nameOf(other);
        }
    }
    return found;
}

} // namespace gui
