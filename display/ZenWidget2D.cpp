/*
 * Links three parties: the owning buffer, which holds zoom, rotation and image centre, the view,
 * which shows the image, and the scroller around it. Requests from the buffer go on to the view,
 * while slider movements come back through scrollerMoved. Where both sides are involved, the
 * buffer is updated first and the view then takes its size from it. Saving and copying work on the
 * buffer's display image and do nothing while there is none.
 */
#include "ZenWidget2D.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "ZenScroller.h"
#include "ZenSettings.h"
#include "ZenSingleBuffer.h"
#include "ZenView2D.h"
#include "imageSaveName.h"
#include "shellDialogs.h"
#include "startup.h"

ZenWidget2D::ZenWidget2D(QWidget *parent) : ZenBaseWidget(parent) {
    // The scroller comes first because the view is built with it and then becomes its child.
    scroller = new ZenScroller(this);
    scroller->horizontalScrollBar()->setInvertedControls(true);
    view = new ZenView2D(scroller, this);
    scroller->setWidget(view);
    QScrollBar *h = scroller->horizontalScrollBar();
    QScrollBar *v = scroller->verticalScrollBar();
    // Releasing a slider always reports the position; a value change does so only while a slider
    // is held.
    connect(h, &QScrollBar::sliderReleased, this, &ZenWidget2D::scrollerMoved);
    connect(v, &QScrollBar::sliderReleased, this, &ZenWidget2D::scrollerMoved);
    connect(h, &QScrollBar::valueChanged, this, &ZenWidget2D::scrollerValueChanged);
    connect(v, &QScrollBar::valueChanged, this, &ZenWidget2D::scrollerValueChanged);
    connect(view, &ZenView2D::mouseClicked, scroller, &ZenScroller::processMouseClick);
    scroller->setGeometry(0, 0, width(), height());
}

ZenWidget2D::~ZenWidget2D() {
    // The scroller owns the view as its child, so the view must go first. In the other order the
    // scroller would delete it and the second delete would hit freed memory.
    delete view;
    view = nullptr;
    delete scroller;
    scroller = nullptr;
}

void ZenWidget2D::setFlipX(bool on) { view->setFlipX(on); }

void ZenWidget2D::setFlipY(bool on) { view->setFlipY(on); }

void ZenWidget2D::setRotation(int code) {
    if (!owner) return;
    // The old rotation is kept to find out below whether the view has recorded the turn on the
    // buffer.
    const int before = owner->rotation;
    view->applyOrientation(code);
    // The view turns the display image and records the turn on the buffer;
    // where it did not, the buffer renders the turn itself (not before the
    // first rendering, which follows anyway).
    const int target = code <= 3 ? code * 90 : code;
    // Codes up to 3 count quarter turns, so 2 means 180, and larger ones are degrees already.
    // Targets above 270 get no turn from the buffer.
    if (target <= 270 && target != before && owner->rotation == before) {
        owner->setOrientation(target, owner->flipX, owner->flipY);
        if (!owner->needRescale) owner->updateOrientation();
    }
}

void ZenWidget2D::orientationChanged() {
    view->updateSize();
    if (owner) view->setImageCenter(owner->imageCenterX, owner->imageCenterY);
}

void ZenWidget2D::applyZoom(double factor) {
    if (!owner || factor <= 0) return;
    // The factor is stored before the view computes its size anew. A zero or negative factor is
    // ignored.
    owner->setZoomFactor(factor);
    view->updateSize();
}

void ZenWidget2D::updateColours() { view->update(); }

void ZenWidget2D::setImageCenter(double x, double y) { view->setImageCenter(x, y); }

void ZenWidget2D::setTracking(bool on) { view->setMouseTracking(on); }

ZenMarkers *ZenWidget2D::getMarkers() { return view->getMarkers(); }

QWidget *ZenWidget2D::getView() { return view; }

void ZenWidget2D::resizeEvent(QResizeEvent *event) {
    scroller->setGeometry(0, 0, event->size().width(), event->size().height());
    view->updateSize();
}

void ZenWidget2D::scrollerMoved() {
    view->scrollerMoved(scroller->horizontalScrollBar()->value(),
                        scroller->verticalScrollBar()->value());
}

// Only a slider drag moves the buffer's image centre; value changes of the
// program, the wheel or the arrows wait for a slider release.
void ZenWidget2D::scrollerValueChanged(int) {
    if (scroller->sliderHeld) scrollerMoved();
}

QImage ZenWidget2D::zoomedImage(const QImage &image, double zoom) {
    if (std::fabs(zoom - 1) <= 0.001 || image.isNull()) return image;
    const double cap = ZenBaseBuffer::maxPictureSide;
    // Each side is limited on its own, so a thin image keeps at least one pixel: 10 x 4000 at zoom
    // 0.05 becomes 1 x 200. The proportions may therefore change at the limits.
    auto side = [cap](double v) { return static_cast<int>(std::max(1.0, std::min(v, cap))); };
    // The fast transformation repeats or drops pixels and mixes no colours.
    return image.scaled(side(image.width() * zoom), side(image.height() * zoom),
                        Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void ZenWidget2D::saveImage() {
    if (!owner || !owner->image || owner->image->isNull()) return;
    const QString name = askImageSaveName(this);
    // An empty name ends the save without a message.
    if (name.isEmpty()) return;
    const QImage picture = zoomedImage(*owner->image, owner->getZoomFactor());
    QString error;
    if (!writePictureFile(picture, name, &error)) {
        QMessageBox::warning(this, QStringLiteral("Zizuziv"),
                             QStringLiteral("Could not write the image file %1:\n%2")
                                 .arg(QDir::toNativeSeparators(name), error));
        return;
    }
    // The folder is remembered only after a successful write, with forward slashes on every
    // platform.
    settings.savepath =
        QFileInfo(name).absolutePath().replace(QLatin1Char('\\'), QLatin1Char('/'));
}

void ZenWidget2D::printImage() { view->printImage(); }

void ZenWidget2D::copyImage(int mode) {
    if (!owner || !owner->image || owner->image->isNull()) return;
    // Unknown modes leave before the wait cursor appears and the clipboard is touched.
    if (mode < 0 || mode > 2) return;
    waitCursorGuard cursor;
    QClipboard *clipboard = QApplication::clipboard();
    switch (mode) {
    case 0: clipboard->setImage(*owner->image, QClipboard::Clipboard); break;
    case 1: clipboard->setPixmap(view->grab(), QClipboard::Clipboard); break;
    case 2:
        clipboard->setImage(zoomedImage(*owner->image, owner->getZoomFactor()),
                            QClipboard::Clipboard);
        break;
    }
}
