#include "ZenMag.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <algorithm>

#include "ZenSingleBuffer.h"
#include "ZenViewingTools.h"

namespace {
constexpr int regionSide = 25;

// The colour of pixels outside the image: the window colour, or a light
// grey when that is pure white (the image edge would not show).
QRgb outsideColour() {
    const QColor c = QApplication::palette().color(QPalette::Window);
    if (c.rgb() == qRgb(255, 255, 255)) return qRgb(237, 237, 237);
    return c.rgb();
}
} // namespace

ZenMag::ZenMag(QWidget *frame, ZenViewingTools *owner) : QWidget(frame), panel(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZenMag::setCenter(int x, int y) {
    centerX = x;
    centerY = y;
    centerSet = true;
    update();
}

void ZenMag::clear() {
    clearFlag = true;
    update();
}

void ZenMag::setDirectPixmap(QPixmap &pixmap) {
    directPixmap = pixmap;
    update();
}

QImage ZenMag::region() const {
    ZenSingleBuffer *b = ZenViewingTools::currentDataBuffer();
    if (!b || !b->image || b->image->isNull()) return QImage();
    const QImage &im = *b->image;
    const int w = im.width(), h = im.height();
    QImage out(regionSide, regionSide, QImage::Format_RGB32);
    out.fill(outsideColour());
    // Before the pointer has moved over an image there is no centre yet:
    // the middle pixel of the image stands in.
    const int cx = centerSet ? centerX : (w + 1) / 2, cy = centerSet ? centerY : (h + 1) / 2;
    const int firstColumn = cx - 13, firstRow = (h - cy) - 12;
    const QVector<QRgb> colours = im.colorTable();
    const bool indexed = im.format() == QImage::Format_Indexed8;
    for (int r = 0; r < regionSide; ++r) {
        const int row = firstRow + r;
        if (row < 0 || row >= h) continue;
        QRgb *target = reinterpret_cast<QRgb *>(out.scanLine(r));
        const uchar *line = im.constScanLine(row);
        for (int c = 0; c < regionSide; ++c) {
            const int column = firstColumn + c;
            if (column < 0 || column >= w) continue;
            if (indexed) {
                const int level = line[column];
                target[c] = level < colours.size() ? colours[level] : qRgb(level, level, level);
            } else {
                target[c] = im.pixel(column, row);
            }
        }
    }
    return out;
}

void ZenMag::paintEvent(QPaintEvent *) {
    if (ZenViewingTools::paintClear(this, clearFlag)) return;
    // The widget paints opaquely: with nothing to show it shows the
    // background rather than what was there before.
    ZenSingleBuffer *b = ZenViewingTools::currentDataBuffer();
    if (!b) return ZenViewingTools::fillBackground(this);
    QImage picture;
    const int mode = b->getViewMode();
    if (mode == 1 || mode == 4) {
        if (!directPixmap.isNull()) picture = directPixmap.toImage();
    } else {
        picture = region();
    }
    if (picture.isNull()) return ZenViewingTools::fillBackground(this);
    QPixmap shown = QPixmap::fromImage(
        picture.scaled(width(), height(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    {
        QPainter p(&shown);
        p.setBrush(Qt::NoBrush);
        // The centre pixel's block of the enlarged region, framed white
        // inside black: in a magnifier of 150 pixels or more the outlines
        // lie on rows and columns 72 .. 78 and 71 .. 79; a smaller one
        // (in a low window) scales them.
        const int sw = std::min(width(), 150), sh = std::min(height(), 150);
        const int x1 = 12 * sw / 25, x2 = 13 * sw / 25;
        const int y1 = 12 * sh / 25, y2 = 13 * sh / 25;
        p.setPen(QColor(255, 255, 255));
        p.drawRect(QRect(x1, y1, x2 - x1, y2 - y1));
        p.setPen(QColor(0, 0, 0));
        p.drawRect(QRect(x1 - 1, y1 - 1, x2 - x1 + 2, y2 - y1 + 2));
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, shown);
}
