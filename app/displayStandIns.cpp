/*
 * Shows a buffer's display image and keeps its marker sets. The widgets hold little state of their
 * own: scale limits, zoom and orientation belong to the owning buffer, so a new zoom goes to the
 * buffer first and painting then reads it back. Without an owning buffer these operations do
 * nothing. Movie playback runs on a timer in each widget that steps a spin box in the main
 * window's toolbar.
 */
#include "displayStandIns.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "shellStandIns.h"

// ---- Markers ---------------------------------------------------------------------------

ZenMarkers::ZenMarkers(const QPen &pen1, const QBrush &brush1, const QPen &pen2,
                       const QBrush &brush2, const QPen &pen3, const QBrush &brush3, bool flag1,
                       bool flag2)
    : pens{pen1, pen2, pen3}, brushes{brush1, brush2, brush3}, flags{flag1, flag2} {}

namespace {
void pixelAt(const QVector<QPoint> &set, int i, int &x, int &y) {
    if (i < 0 || i >= set.size()) {
        x = y = -1;
        return;
    }
    x = set.at(i).x();
    y = set.at(i).y();
}
} // namespace

ZenMarkers *ZenMarkers::withBufferPens() {
    return new ZenMarkers(QPen(QColor(0, 200, 0)), QBrush(QColor(0, 255, 0, 70)),
                          QPen(QColor(200, 0, 0)), QBrush(QColor(255, 0, 0, 70)),
                          QPen(QColor(0, 200, 200)), QBrush(QColor(0, 255, 255, 70)), true, true);
}

void ZenMarkers::getSourcePixel(int i, int &x, int &y) const { pixelAt(sources, i, x, y); }
void ZenMarkers::getBackgroundPixel(int i, int &x, int &y) const { pixelAt(backgrounds, i, x, y); }

// Takes the new absolute origin and shifts both sets by its difference from the last one: after a
// move to (10, 5), a call with (12, 5) moves each pixel by (2, 0), and repeating that call moves
// nothing.
void ZenMarkers::moveBy(ZenBaseBuffer *buffer, int x, int y) {
    owner = buffer;
    const QPoint shift(x - originX, y - originY);
    for (QPoint &p : sources) p += shift;
    for (QPoint &p : backgrounds) p += shift;
    originX = x;
    originY = y;
}

// ---- Widget base -----------------------------------------------------------------------

ZenBaseWidget::ZenBaseWidget(QWidget *parent) : QWidget(parent) {
    // Null when the parent is no ZenSingleBuffer, which is why the methods that use the owner test
    // it first.
    owner = qobject_cast<ZenSingleBuffer *>(parent);
    if (zenMainWindow) {
        // With the status bar as the receiver, the connection ends when that bar is destroyed,
        // even if this widget lives on.
        connect(this, &ZenBaseWidget::statusbartext, zenMainWindow->statusBar(),
                [](const QString &text) {
                    if (zenMainWindow) zenMainWindow->statusBar()->showMessage(text);
                });
        if (zenMainWindow->mainView)
            setGeometry(0, 0, zenMainWindow->mainView->width(), zenMainWindow->mainView->height());
    }
    movieInterval = 200;
    movieTimer = new QTimer(this);
    connect(movieTimer, &QTimer::timeout, this, [] {
        if (zenMainWindow && zenMainWindow->toolBar && zenMainWindow->toolBar->cubeCenterSpin)
            zenMainWindow->toolBar->cubeCenterSpin->stepUp();
    });
}

void ZenBaseWidget::setMovieSpeed(int milliseconds) {
    movieInterval = milliseconds;
    // Restarts only a running timer; a stopped one picks up the stored interval at the next
    // enableMovie(true).
    if (movieTimer->isActive()) movieTimer->start(movieInterval);
}

void ZenBaseWidget::enableMovie(bool on) {
    if (on) movieTimer->start(movieInterval);
    else movieTimer->stop();
}

void ZenBaseWidget::applyScaling(Fits &image) {
    if (!owner) return;
    // The limits have to be set before they are read below; they are recomputed even when the copy
    // then fails.
    owner->computeScaleLimits(&image);
    Fits copy;
    if (!copy.copy(image)) return;
    scaleToBytes(copy, image, owner->imageScaleMin, owner->imageScaleMax, owner->scaling);
}

void ZenBaseWidget::copyImage(int) {
    QApplication::clipboard()->setPixmap(grab(), QClipboard::Clipboard);
}

// ---- Image -----------------------------------------------------------------------------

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

// The argument is unused: the owner must already hold the new flip when this is called. Before the
// first rendering nothing happens.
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
    // A 100 x 50 image at zoom 2 covers 200 x 100 widget pixels.
    painter.drawImage(QRectF(0, 0, im.width() * zoom, im.height() * zoom), im);
}
