#include "ZenTotal.h"

#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include <cmath>

#include "ZenSingleBuffer.h"
#include "ZenViewingTools.h"
#include "txNumeric.h"

namespace {
// Half sizes or sizes of the frame along x and y for a view mode: the
// image and contour views show visible extent x scale pixels, wire grid and
// volume a window of the extent around their centre, the table nothing.
void frameExtent(const ZenSingleBuffer *b, double scale, double factor, double &ex, double &ey) {
    switch (b->getViewMode()) {
    case 1:
    case 4:
        ex = (b->visibleWidth - 1) * (factor * 2);
        ey = (b->visibleHeight - 1) * (factor * 2);
        break;
    case 3: ex = ey = 0; break;
    default:
        ex = scale * b->visibleWidth * factor;
        ey = scale * b->visibleHeight * factor;
        break;
    }
}
} // namespace

ZenTotal::ZenTotal(QWidget *frame, ZenViewingTools *owner) : QWidget(frame), panel(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void ZenTotal::clear() {
    clearFlag = true;
    update();
}

bool ZenTotal::wholeImageVisible() const {
    ZenSingleBuffer *b = ZenViewingTools::currentDataBuffer();
    if (!b) return false;
    // Before the image view has laid itself out there is no extent to frame.
    if (b->visibleWidth <= 0 || b->visibleHeight <= 0) return true;
    if (b->visibleWidth == 1 && b->visibleHeight == 1) return true;
    if (!b->image || b->image->isNull()) return true;
    return b->visibleWidth >= b->image->width() && b->visibleHeight >= b->image->height();
}

void ZenTotal::clampCenter(double &cx, double &cy) {
    ZenSingleBuffer *b = ZenViewingTools::currentDataBuffer();
    if (!b || wholeImageVisible()) {
        x1 = y1 = 0;
        x2 = y2 = -1;
        return;
    }
    double hw, hh;
    // Modes 1 and 4 use the extent less one as their half size.
    frameExtent(b, scale, 0.5, hw, hh);
    if (cx < hw) cx = hw;
    if (cx > overviewImage.width() - hw) cx = overviewImage.width() - hw;
    if (cy < hh) cy = hh;
    if (cy > overviewImage.height() - hh) cy = overviewImage.height() - hh;
}

void ZenTotal::computeVisibleRect() {
    ZenSingleBuffer *b = ZenViewingTools::currentDataBuffer();
    if (!b) return;
    // The centre counts image pixels from the lower left corner, one less
    // than its 1-based position.
    double cx = b->imageCenterX + 1, cy = b->imageCenterY + 1;
    b->imagePositionToWidget(cx, cy, scale);
    clampCenter(cx, cy);
    double rw, rh;
    frameExtent(b, scale, 1.0, rw, rh);
    // The frame's rows and columns are those of the picture as painted.
    const QPoint offset = pictureOffset();
    cx += offset.x();
    cy += offset.y();
    x1 = static_cast<int>(std::floor(cx - rw / 2 + 0.5));
    y1 = static_cast<int>(std::floor(cy - rh / 2 + 0.5));
    x2 = x1 + static_cast<int>(std::floor(rw + 0.5)) - 1;
    y2 = y1 + static_cast<int>(std::floor(rh + 0.5)) - 1;
}

void ZenTotal::makeOverviewImage(const QImage &image) {
    const int w = image.width(), h = image.height();
    if (w > h) {
        overviewImage = image.scaledToWidth(width(), Qt::FastTransformation);
        scale = static_cast<double>(width()) / w;
    } else {
        overviewImage = image.scaledToHeight(height(), Qt::FastTransformation);
        scale = static_cast<double>(height()) / h;
    }
}

QPoint ZenTotal::pictureOffset() const {
    return QPoint(std::max((width() - overviewImage.width()) / 2, 0),
                  std::max((height() - overviewImage.height()) / 2, 0));
}

void ZenTotal::paintEvent(QPaintEvent *) {
    if (ZenViewingTools::paintClear(this, clearFlag)) return;
    ZenSingleBuffer *b = ZenViewingTools::currentDataBuffer();
    // The widget paints opaquely: without an image it shows the background.
    if (!b || !b->image || b->image->isNull()) return ZenViewingTools::fillBackground(this);
    const int W = width(), H = height();
    QPixmap pixmap(W, H);
    QPainter p(&pixmap);
    p.setPen(QColor(0, 0, 0));
    p.setBrush(QColor(128, 128, 128));
    p.drawRect(QRect(0, 0, W - 1, H - 1));

    const QImage &image = *b->image;
    makeOverviewImage(image);
    p.drawImage(pictureOffset(), overviewImage);

    // The size label in white on a dark band: readable on the grey
    // background and on any image.
    const int percent = static_cast<int>(std::floor(100 * scale + 0.5));
    const QString label = QString::asprintf("%ix%i  %i%%", image.width(), image.height(), percent);
    // A small overview (a low window) takes a smaller font, so that the
    // label stays whole.
    QFont font = p.font();
    while (QFontMetrics(font).horizontalAdvance(label) + 4 > W && font.pointSizeF() > 5)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    p.setFont(font);
    const QRect text =
        p.boundingRect(QRect(0, 0, W - 1, H - 1), Qt::AlignTop | Qt::AlignHCenter, label);
    p.fillRect(text.adjusted(-2, 0, 2, 0), QColor(0, 0, 0, 160));
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRect(0, 0, W - 1, H - 1), Qt::AlignTop | Qt::AlignHCenter, label);

    if (!wholeImageVisible()) {
        computeVisibleRect();
        p.setBrush(Qt::NoBrush);
        // A rectangle from corner (a, b) to corner (c, d) is stroked on
        // exactly those rows and columns.
        p.setPen(QColor(255, 255, 255));
        p.drawRect(QRect(x1 - 1, y1 - 1, x2 - x1 + 1, y2 - y1 + 1));
        p.setPen(QColor(0, 0, 0));
        p.drawRect(QRect(x1 - 2, y1 - 2, x2 - x1 + 3, y2 - y1 + 3));
    }
    p.end();
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap);
}

void ZenTotal::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) emit setQuickAndDirty();
    dragOffsetX = nint(event->localPos().x()) - (x1 + x2) / 2;
    dragOffsetY = nint(event->localPos().y()) - (y1 + y2) / 2;
}

void ZenTotal::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) emit setSlowAndNice();
    dragOffsetX = dragOffsetY = 0;
}

void ZenTotal::mouseMoveEvent(QMouseEvent *event) {
    ZenSingleBuffer *b = ZenViewingTools::currentDataBuffer();
    if (!b) return;
    const int px = nint(event->localPos().x()), py = nint(event->localPos().y());
    if (event->buttons() == Qt::LeftButton) {
        // Only a drag that began inside the frame moves the view.
        if (cursor().shape() != Qt::PointingHandCursor) return;
        if (!b->image || b->image->isNull() || overviewImage.isNull()) return;
        // The frame's middle row or column as a position: a frame of rows
        // 67 ... 81 has its middle at 74.5, half a row below the row 74
        // the drag offset counts from.
        auto middle = [](int lo, int hi) { return (lo + hi + 1) / 2.0 - (lo + hi) / 2; };
        const QPoint offset = pictureOffset();
        double cx = px - dragOffsetX + middle(x1, x2) - offset.x();
        double cy = py - dragOffsetY + middle(y1, y2) - offset.y();
        clampCenter(cx, cy);
        b->widgetToImage(cx, cy, scale, overviewImage.height(), true);
        b->imageCenterX = cx - 1;
        b->imageCenterY = cy - 1;
        b->setImageCenter(cx - 1, cy - 1);
        update();
        return;
    }
    const bool inside = px >= x1 && px <= x2 && py >= y1 && py <= y2;
    if (x2 - x1 < width() - 1 || y2 - y1 < height() - 1)
        setCursor(inside ? Qt::PointingHandCursor : Qt::ArrowCursor);
    else
        setCursor(Qt::ArrowCursor);
}
