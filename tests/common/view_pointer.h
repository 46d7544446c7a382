#pragma once
// The pointer over an image view as the tests move it: the view position
// of an image pixel, and a mouse move with buttons held.
#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

#include "ZenSingleBuffer.h"
#include "ZenView2D.h"

namespace viewpointer {

// The view position of the middle of image pixel (x, y).
inline QPoint at(ZenView2D *v, int x, int y) {
    ZenSingleBuffer *b = v->getBuffer();
    int px = x, py = y;
    b->imageToWidgetInt(px, py);
    const int half = static_cast<int>(b->getZoomFactor() / 2);
    return QPoint(px, py) + v->imageOffset() + QPoint(half, half);
}

// The pointer moved to p over w with the buttons held.
inline void move(QWidget *w, QPoint p, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace viewpointer
