/*
 * Widens the direct children of a container whose text needs more room and moves what stands to
 * their right in the same row, so that gaps are kept. textWidthOf supplies the width needed, and
 * fitRowsToText compares it with the present geometry, working from left to right.
 */
#include "fitRowsToText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <vector>

// 0 means no demand, so the widget keeps its width. The push button test has to precede the
// QAbstractButton one, as a push button is both.
int textWidthOf(QWidget *w) {
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text().isEmpty() || l->wordWrap() || !l->pixmap(Qt::ReturnByValue).isNull()) return 0;
        // Font metrics would measure the markup as well.
        if (Qt::mightBeRichText(l->text())) return l->sizeHint().width();
        int widest = 0;
        for (const QString &line : l->text().split(QLatin1Char('\n')))
            widest = std::max(widest, l->fontMetrics().horizontalAdvance(line));
        return widest + l->width() - l->contentsRect().width();
    }
    if (auto *p = qobject_cast<QPushButton *>(w)) {
        if (p->text().isEmpty()) return 0;
        QString text = p->text();
        // A single & marks the shortcut letter and is not drawn.
        text.remove(QLatin1Char('&'));
        return p->fontMetrics().horizontalAdvance(text) + 6 +
               (p->icon().isNull() ? 0 : p->iconSize().width() + 4);
    }
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text().isEmpty() ? 0 : b->sizeHint().width();
    // A list's hint holds its longest entry.
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->count() ? c->sizeHint().width() : 0;
    return 0;
}

int fitRowsToText(QWidget *container) {
    struct item {
        QWidget *w;
        QRect was;
        int grow = 0, shift = 0;
    };
    std::vector<item> items;
    for (QObject *o : container->children())
        if (auto *w = qobject_cast<QWidget *>(o))
            if (!w->isWindow()) items.push_back({w, w->geometry()});
    // The push loop needs the final grow and shift of what lies to the left, hence the order by x.
    std::sort(items.begin(), items.end(),
              [](const item &a, const item &b) { return a.was.x() < b.was.x(); });
    int right = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        item &it = items[i];
        it.grow = std::max(0, textWidthOf(it.w) - it.was.width());
        // Pushed along by everything that grew or moved to its left in its row.
        for (size_t k = 0; k < i; ++k) {
            const item &left = items[k];
            // Rows are judged by the old geometry. A widget at 10 of width 50 that needs 62 pushes
            // its neighbour from 70 to 82.
            const bool sameRow = left.was.top() < it.was.bottom() && it.was.top() < left.was.bottom();
            if (sameRow && left.was.right() <= it.was.left() + 1)
                it.shift = std::max(it.shift, left.shift + left.grow);
        }
        if (it.grow || it.shift)
            it.w->setGeometry(it.was.x() + it.shift, it.was.y(), it.was.width() + it.grow,
                              it.was.height());
        // right() is the last column inside, so + 1 gives the edge beyond it.
        right = std::max(right, it.w->geometry().right() + 1);
    }
    return right;
}
