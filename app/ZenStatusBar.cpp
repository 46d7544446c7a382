/*
 * Paints the status bar's message so that a long text shrinks, and then wraps to two lines, before
 * it is cut. For a non-empty message, paintEvent draws the panel and the item frames itself, then
 * the text in the rectangle from messageRect. messageFont measures against that same rectangle and
 * returns both the font and the line split. Without a message the base class paints.
 */
#include "ZenStatusBar.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>

ZenStatusBar::ZenStatusBar(QWidget *parent) : QStatusBar(parent) {
    connect(this, &QStatusBar::messageChanged, this, QOverload<>::of(&QWidget::update));
}

QRect ZenStatusBar::messageRect() const {
    int right = width() - 6;
    // The text stops 6 pixels short of the leftmost visible child: at width 400 with a child at x
    // = 300, right is 294 and the room 288 wide.
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible() && !w->isWindow()) right = std::min(right, w->x() - 6);
    return QRect(6, 0, std::max(0, right - 6), height());
}

QFont ZenStatusBar::messageFont(const QString &text, QStringList *lines) const {
    const QRect room = messageRect();
    QFont f = font();
    // A font sized in pixels reports -1 points, so 9 stands in.
    const qreal start = f.pointSizeF() > 0 ? f.pointSizeF() : 9;
    // One line, in the bar's font or down to three quarters of it.
    for (qreal size = start; size >= start * 0.75 - 0.01; size -= 0.5) {
        f.setPointSizeF(size);
        if (QFontMetrics(f).horizontalAdvance(text) <= room.width()) {
            *lines = QStringList{text};
            return f;
        }
    }
    // Two lines, each no wider than the room: words move to the second line
    // and the font shrinks until both fit the width and the height.
    const QStringList words = text.split(QLatin1Char(' '));
    for (qreal size = start * 0.75; size >= 5; size -= 0.5) {
        f.setPointSizeF(size);
        const QFontMetrics m(f);
        // Two lines may overrun the height by 2 pixels: at height 24 a line height of 13 passes,
        // 14 does not.
        if (2 * m.height() > room.height() + 2) continue;
        QString first;
        int i = 0;
        for (; i < words.size(); ++i) {
            const QString next = first.isEmpty() ? words[i] : first + QLatin1Char(' ') + words[i];
            if (m.horizontalAdvance(next) > room.width()) break;
            first = next;
        }
        // If even the first word is too wide, second is the whole text and this size fails too.
        const QString second = words.mid(i).join(QLatin1Char(' '));
        if (m.horizontalAdvance(second) <= room.width()) {
            *lines = second.isEmpty() ? QStringList{first} : QStringList{first, second};
            return f;
        }
    }
    *lines = QStringList{text};
    // Nothing fitted: the text stays on one line in the last size tried.
    return f;
}

void ZenStatusBar::paintEvent(QPaintEvent *event) {
    const QString text = currentMessage();
    if (text.isEmpty()) {
        QStatusBar::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &opt, &p, this);
    // The frames of the permanent widgets, as the bar draws them.
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible() || w->isWindow()) continue;
        QStyleOption item;
        item.rect = w->geometry().adjusted(-2, -1, 2, 1);
        item.palette = palette();
        item.state = QStyle::State_None;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &item, &p, w);
    }
    QStringList lines;
    // This call also fills lines, so it must come before the join below.
    p.setFont(messageFont(text, &lines));
    p.setPen(palette().windowText().color());
    p.drawText(messageRect(), Qt::AlignLeading | Qt::AlignVCenter, lines.join(QLatin1Char('\n')));
}
