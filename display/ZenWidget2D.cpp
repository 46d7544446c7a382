#include "ZenWidget2D.h"

#include <QPainter>

#include "ZenMarkers.h"
#include "ZenSingleBuffer.h"

ZenWidget2D::ZenWidget2D(QWidget *parent) : ZenBaseWidget(parent) {
    markers = ZenMarkers::withBufferPens();
}

ZenWidget2D::~ZenWidget2D() { delete markers; }

void ZenWidget2D::applyZoom(double factor) {
    if (!owner || factor <= 0) return;
    owner->setZoomFactor(factor);
    update();
}

// The buffer keeps the orientation; a change renders the image again (not
// before the first rendering, which follows anyway).
void ZenWidget2D::setRotation(int degrees) {
    if (!owner || degrees == owner->rotation) return;
    owner->setOrientation(degrees, owner->flipX, owner->flipY);
    if (!owner->needRescale) owner->updateOrientation();
}

void ZenWidget2D::setFlipX(bool) {
    if (owner && !owner->needRescale) owner->updateOrientation();
}

void ZenWidget2D::setFlipY(bool) {
    if (owner && !owner->needRescale) owner->updateOrientation();
}

void ZenWidget2D::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 10));
    if (!owner || !owner->image || owner->image->isNull()) return;
    const double zoom = owner->getZoomFactor();
    const QImage &im = *owner->image;
    painter.drawImage(QRectF(0, 0, im.width() * zoom, im.height() * zoom), im);
}
