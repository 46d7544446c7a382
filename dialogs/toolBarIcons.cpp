/*
 * Paints the tool bar and movie pictures with QPainter instead of loading image files.
 * toolBarIcon() wraps the pixmap that draw() makes, and draw() picks the motif by a switch and
 * leaves arrows and lenses to the helpers. The helpers share the caller's painter, so pens and
 * brushes they set stay in force unless they reset them. moviePicture() stands apart with its own
 * size and painter.
 */
#include "toolBarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <cmath>

namespace {

// An arrow head at the tip, pointing along the direction (dx, dy), each a
// unit step of -1, 0 or 1.
void arrowHead(QPainter &p, QPoint tip, int dx, int dy) {
    QPolygon head;
    // A horizontal direction takes precedence and dy is then ignored. Tip (1, 8) with dx -1 puts
    // the base corners at (4, 5) and (4, 11).
    if (dx != 0)
        head << tip << QPoint(tip.x() - 3 * dx, tip.y() - 3) << QPoint(tip.x() - 3 * dx, tip.y() + 3);
    else
        head << tip << QPoint(tip.x() - 3, tip.y() - 3 * dy) << QPoint(tip.x() + 3, tip.y() - 3 * dy);
    p.setBrush(Qt::black);
    p.drawPolygon(head);
    // Back to no brush, so that shapes drawn next are not filled black.
    p.setBrush(Qt::NoBrush);
}

// A curved arrow around the centre, from the start angle over the span
// (degrees, counter-clockwise positive), ending in a head.
void curvedArrow(QPainter &p, int startDegrees, int spanDegrees) {
    // A circle of radius 5 about (8, 8), the middle of the picture; the tip below is computed from
    // the same numbers.
    const QRectF circle(3, 3, 10, 10);
    // QPainter counts angles in sixteenths of a degree, starting at three o'clock.
    p.drawArc(circle, startDegrees * 16, spanDegrees * 16);
    const double end = (startDegrees + spanDegrees) * 3.14159265358979 / 180;
    // The sine is subtracted because y grows downwards. Start 0 and span 270 end at 270 degrees,
    // which gives the tip (8, 13).
    const QPointF tip(8 + 5 * std::cos(end), 8 - 5 * std::sin(end));
    // The head points along the arc's direction at its end.
    const double sign = spanDegrees > 0 ? 1 : -1;
    // The derivative of the position by the angle, reversed for a clockwise arc. At 270 degrees
    // counter-clockwise it is (1, 0), so the head points right.
    const QPointF along(-std::sin(end) * sign, -std::cos(end) * sign);
    const QPointF across(along.y(), -along.x());
    QPolygonF head;
    // One corner lies 2.5 ahead of the arc's end, the other two 1.5 behind it and 3 to either
    // side.
    head << tip + along * 2.5 << tip - along * 1.5 + across * 3 << tip - along * 1.5 - across * 3;
    p.setBrush(Qt::black);
    p.drawPolygon(head);
    p.setBrush(Qt::NoBrush);
}

// The lens is centred on (6, 6), where the bars of the plus cross. It sets three pens and leaves
// the last one on the painter.
void magnifier(QPainter &p, bool plus) {
    p.setPen(QPen(Qt::black, 1.5));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
    p.setPen(QPen(Qt::black, 1.2));
    p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
    if (plus) p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
}

QPixmap draw(ToolBarIcon kind) {
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents, so it must be cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    const QColor olive(128, 128, 0), navy(0, 0, 128), yellow(255, 255, 0);
    switch (kind) {
    case ToolBarIcon::Open: {
        p.setBrush(olive);
        // Half coordinates put a pen of width 1 on whole pixels: an edge at 1.5 covers 1 to 2 and
        // stays sharp under antialiasing.
        p.drawRect(QRectF(1.5, 4.5, 11, 9));
        p.setBrush(yellow);
        QPolygonF lid;
        lid << QPointF(3.5, 7.5) << QPointF(15, 7.5) << QPointF(12.5, 13.5) << QPointF(1.5, 13.5);
        p.drawPolygon(lid);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 2.5, 4, 2));
        break;
    }
    case ToolBarIcon::Reload:
        p.setPen(QPen(Qt::black, 1.4));
        // Two arcs of 150 degrees, started 180 apart, leave a gap of 30 degrees after each head.
        curvedArrow(p, 100, 150);
        curvedArrow(p, 280, 150);
        break;
    case ToolBarIcon::Save:
        p.setBrush(olive);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(Qt::black);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
    case ToolBarIcon::Copy:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.setPen(QPen(navy, 1));
        // Painted second and filled white, so this page covers part of the first.
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
        p.setPen(QPen(Qt::black, 1));
        for (int y = 7; y <= 12; y += 2) p.drawLine(QPointF(8, y + 0.5), QPointF(13, y + 0.5));
        break;
    case ToolBarIcon::Print:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(192, 192, 192));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(QColor(128, 128, 128));
        p.drawRect(QRectF(3.5, 11.5, 9, 3));
        p.setPen(Qt::NoPen);
        p.setBrush(yellow);
        p.drawRect(QRectF(11.5, 8, 2, 1.5));
        break;
    case ToolBarIcon::FlipX:
        p.setPen(QPen(Qt::black, 1.4));
        // The shaft stops short of the tips; the heads, 3 deep, cover its ends.
        p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
        arrowHead(p, QPoint(1, 8), -1, 0);
        arrowHead(p, QPoint(15, 8), 1, 0);
        break;
    case ToolBarIcon::FlipY:
        p.setPen(QPen(Qt::black, 1.4));
        p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        arrowHead(p, QPoint(8, 1), 0, -1);
        arrowHead(p, QPoint(8, 15), 0, 1);
        break;
    case ToolBarIcon::RotateClockwise:
        p.setPen(QPen(Qt::black, 1.4));
        // Runs from the left over the top to the bottom, where the head points left: the mirror
        // image of the counter-clockwise motif.
        curvedArrow(p, 180, -270);
        break;
    case ToolBarIcon::RotateCounterClockwise:
        p.setPen(QPen(Qt::black, 1.4));
        curvedArrow(p, 0, 270);
        break;
    case ToolBarIcon::ZoomIn: magnifier(p, true); break;
    case ToolBarIcon::ZoomOut: magnifier(p, false); break;
    case ToolBarIcon::Add:
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        break;
    case ToolBarIcon::Subtract:
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case ToolBarIcon::Multiply:
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case ToolBarIcon::Divide:
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        // Without a pen the dots keep their radius of 1.5.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(8, 4), 1.5, 1.5);
        p.drawEllipse(QPointF(8, 12), 1.5, 1.5);
        break;
    case ToolBarIcon::Power:
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(3, 11), QPointF(8, 4));
        p.drawLine(QPointF(8, 4), QPointF(13, 11));
        break;
    case ToolBarIcon::Convolve:
        p.setPen(QPen(Qt::black, 1.4));
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
        break;
    }
    return pixmap;
}

} // namespace

QIcon toolBarIcon(ToolBarIcon kind) { return QIcon(draw(kind)); }

QPixmap moviePicture(bool pause) {
    QPixmap pixmap(9, 9);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    if (pause) {
        // The bars fill columns 1 to 3 and 5 to 7, leaving column 4 as the gap.
        p.drawRect(1, 0, 3, 9);
        p.drawRect(5, 0, 3, 9);
    } else {
        QPolygon triangle;
        // The right end is a blunt edge from y 4 to 5, which keeps the triangle symmetric in the
        // height of 9.
        triangle << QPoint(1, 0) << QPoint(8, 4) << QPoint(8, 5) << QPoint(1, 9);
        p.drawPolygon(triangle);
    }
    return pixmap;
}
