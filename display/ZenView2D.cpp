#include "ZenView2D.h"

#include <QImage>
#include <QPainter>

#include "ZenMarkers.h"
#include "ZenSingleBuffer.h"
#include "ZenWidget2D.h"

// A plain view until its own painting and geometry arrive: the display
// image at the buffer's zoom from the top-left corner.

ZenView2D::ZenView2D(QWidget *parent, ZenWidget2D *ownerWidget)
    : ZenBaseView(parent), owner(ownerWidget) {
    setMouseTracking(true);
    markers = ZenMarkers::withBufferPens();
}

ZenView2D::~ZenView2D() { delete markers; }

ZenSingleBuffer *ZenView2D::getBuffer() const { return owner ? owner->getMyBuffer() : nullptr; }

void ZenView2D::widgetToImage(int, int, double *x, double *y, double *xRaw, double *yRaw) {
    for (double *p : {x, y, xRaw, yRaw})
        if (p) *p = -1;
}

bool ZenView2D::fitsHorizontally() const { return true; }
bool ZenView2D::fitsVertically() const { return true; }

void ZenView2D::updateSize() {
    ZenSingleBuffer *b = getBuffer();
    if (!b || !b->image || b->image->isNull()) return;
    const double zoom = b->getZoomFactor();
    setMinimumSize(int(b->image->width() * zoom), int(b->image->height() * zoom));
    update();
}

void ZenView2D::setImageCenter(double, double) {}
void ZenView2D::scrollToWidgetPos(double, double) {}
void ZenView2D::scrollerMoved(int, int) {}

void ZenView2D::applyOrientation(int) {
    ZenSingleBuffer *b = getBuffer();
    if (b && !b->needRescale) b->updateOrientation();
}

void ZenView2D::setFlipX(bool) { applyOrientation(301); }
void ZenView2D::setFlipY(bool) { applyOrientation(302); }
void ZenView2D::printImage() {}
void ZenView2D::setLongslit(int, int, double, int) {}
void ZenView2D::setEllipticalProfile(int, int, double, double, int) {}

void ZenView2D::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    ZenSingleBuffer *b = getBuffer();
    if (!b || !b->image || b->image->isNull()) return;
    const double zoom = b->getZoomFactor();
    const QImage &im = *b->image;
    painter.drawImage(QRectF(0, 0, im.width() * zoom, im.height() * zoom), im);
}
