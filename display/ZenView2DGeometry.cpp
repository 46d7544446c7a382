// The image view's geometry, scrolling, orientation changes and printing.
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Fits.h"
#include "ZenDisplayOrientation.h"
#include "ZenMainWindow.h"
#include "ZenSingleBuffer.h"
#include "ZenView2D.h"
#include "ZenWidget2D.h"
#include "startup.h"

std::function<bool(QPrinter *)> ZenView2D::printDialogHook;

QAbstractScrollArea *ZenView2D::scrollArea() const {
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *a = qobject_cast<QAbstractScrollArea *>(w)) return a;
    return nullptr;
}

QSize ZenView2D::visibleSize() const { return visibleRegion().boundingRect().size(); }

bool ZenView2D::fitsHorizontally() const {
    ZenSingleBuffer *b = getBuffer();
    if (!b || !b->image) return true;
    return b->image->width() * b->getZoomFactor() <= visibleSize().width();
}

bool ZenView2D::fitsVertically() const {
    ZenSingleBuffer *b = getBuffer();
    if (!b || !b->image) return true;
    return b->image->height() * b->getZoomFactor() <= visibleSize().height();
}

void ZenView2D::updateSize() {
    ZenSingleBuffer *b = getBuffer();
    if (!b || !b->image || b->image->isNull()) return;
    const double zoom = b->getZoomFactor();
    const int e = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize visible = visibleSize();
    const double vw = visible.width(), vh = visible.height();
    const double w = b->image->width(), h = b->image->height();
    const double zw = w * zoom, zh = h * zoom;
    // The centre is kept in image pixels; at a quarter turn the display's
    // horizontal runs along the image's y axis.
    const bool turned = b->rotation == 90 || b->rotation == 270;
    double &alongX = turned ? b->imageCenterY : b->imageCenterX;
    double &alongY = turned ? b->imageCenterX : b->imageCenterY;
    // Before its first rendering the buffer holds a one-pixel placeholder
    // image: its middle is no place in the data, and the centre the buffer
    // starts with (the middle of the array) stays.
    const bool placeholder = b->needRescale;
    if (fitsHorizontally()) {
        b->visibleWidth = w;
        if (!placeholder) alongX = w * 0.5;
    } else {
        b->visibleWidth = w * (vw - (vh < zh ? e : 0)) / zw;
    }
    if (fitsVertically()) {
        b->visibleHeight = h;
        if (!placeholder) alongY = h * 0.5;
    } else {
        b->visibleHeight = h * (vh - (vw < zw ? e : 0)) / zh;
    }
    setMinimumSize(zoomedLength(b->image->width(), zoom), zoomedLength(b->image->height(), zoom));
    // Let the scroll area take the new size now, so that the scroll bars
    // have their new ranges before the view scrolls.
    if (QAbstractScrollArea *area = scrollArea()) {
        QEvent layout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(area, &layout);
        QCoreApplication::sendPostedEvents(area, QEvent::MetaCall);
        QCoreApplication::sendEvent(area, &layout);
    }
    setImageCenter(b->imageCenterX, b->imageCenterY);
    if (zenMainWindow) zenMainWindow->updateTotalView();
    update();
}

void ZenView2D::setImageCenter(double x, double y) {
    ZenSingleBuffer *b = getBuffer();
    if (!b) return;
    // The centre counts image pixels from the lower left corner; as a
    // 1-based continuous position it is one more on both axes.
    double px = x + 1, py = y + 1;
    b->imagePositionToWidget(px, py, b->getZoomFactor());
    scrollToWidgetPos(px, py);
}

void ZenView2D::scrollToWidgetPos(double wx, double wy) {
    QAbstractScrollArea *area = scrollArea();
    if (!area) return;
    const QSize visible = visibleSize();
    scrollGuard = false;
    area->horizontalScrollBar()->setValue(static_cast<int>(wx - visible.width() * 0.5));
    area->verticalScrollBar()->setValue(static_cast<int>(wy - visible.height() * 0.5));
    scrollGuard = true;
}

void ZenView2D::scrollerMoved(int h, int v) {
    if (!scrollGuard) return;
    ZenSingleBuffer *b = getBuffer();
    QAbstractScrollArea *area = scrollArea();
    if (!b || !area) return;
    const int hmax = area->horizontalScrollBar()->maximum();
    const int vmax = area->verticalScrollBar()->maximum();
    const QSize visible = visibleSize();
    const double vw = visible.width(), vh = visible.height();
    const int cx = static_cast<int>(
        std::floor(hmax > 0 ? (width() - vw) * h / hmax + vw * 0.5 : vw * 0.5));
    const int cy = static_cast<int>(
        std::floor(vmax > 0 ? (height() - vh) * v / vmax + vh * 0.5 : vh * 0.5));
    double x = -1, y = -1;
    widgetToImage(cx, cy, &x, &y);
    // From the 1-based position to the centre's count from the corner, as
    // setImageCenter reads it back.
    x -= 1;
    y -= 1;
    if (x > 0 && y > 0) {
        b->imageCenterX = x;
        b->imageCenterY = y;
    }
    if (zenMainWindow) zenMainWindow->updateTotalView();
}

void ZenView2D::applyOrientation(int code) {
    ZenSingleBuffer *b = getBuffer();
    if (!b || !b->image || b->image->isNull()) return;
    DisplayOrientation o{b->rotation, b->flipX, b->flipY};
    int turn = 0, axis = 0;
    bool swapped = false;
    if (!orientationStep(o, code, turn, axis, swapped)) return;

    // The display image as an array, last image row first, so that array
    // row 1 is the image's bottom row.
    QImage &image = *b->image;
    const int w = image.width(), h = image.height();
    Fits bytes;
    if (image.format() != QImage::Format_Indexed8 || !bytes.create(w, h, Fits::I1)) return;
    for (int r = 0; r < h; ++r)
        std::memcpy(bytes.i1data + static_cast<txint64>(r) * w, image.constScanLine(h - 1 - r),
                    static_cast<size_t>(w));

    if (axis == 0) {
        if (turn != 0) rot90(bytes, turn);
        b->rotation = o.rotation;
        const int nw = static_cast<int>(bytes.naxis[1]), nh = static_cast<int>(bytes.axisLength(2));
        if (nw != w || nh != h) {
            const QVector<QRgb> colours = image.colorTable();
            image = QImage(nw, nh, QImage::Format_Indexed8);
            image.setColorCount(256);
            if (colours.size() == 256) image.setColorTable(colours);
        }
        // The buffer stores each flag before it tells the widget, so the
        // view finds no difference there and does not mirror again.
        if (swapped) {
            b->setFlipX(o.flipX);
            b->setFlipY(o.flipY);
        }
    } else {
        bytes.flip(axis);
        if (axis == 1)
            b->flipX = o.flipX;
        else
            b->flipY = o.flipY;
    }

    const int nw = image.width(), nh = image.height();
    if (bytes.elementCount >= static_cast<txint64>(nw) * nh)
        for (int r = 0; r < nh; ++r)
            std::memcpy(image.scanLine(nh - 1 - r), bytes.i1data + static_cast<txint64>(r) * nw,
                        static_cast<size_t>(nw));
    b->updateScaling();
    setImageCenter(b->imageCenterX, b->imageCenterY);
}

void ZenView2D::setFlipX(bool on) {
    ZenSingleBuffer *b = getBuffer();
    if (b && on != b->flipX) applyOrientation(301);
}

void ZenView2D::setFlipY(bool on) {
    ZenSingleBuffer *b = getBuffer();
    if (b && on != b->flipY) applyOrientation(302);
}

QRect ZenView2D::printWindow(int w, int h, float aspect) {
    if (!(aspect > 0) || w <= 0 || h <= 0) return QRect(0, 0, w, h);
    // The side of the image that is longer against the page's fills its
    // side of the page; the other side gets room to spare, rounded up so
    // that not even part of a row or column falls off.
    const double a = aspect;
    if (static_cast<double>(w) >= h * a)
        return QRect(0, 0, w, std::max(h, static_cast<int>(std::ceil(w / a - 1e-6))));
    return QRect(0, 0, std::max(w, static_cast<int>(std::ceil(h * a - 1e-6))), h);
}

void ZenView2D::printImage() {
    ZenSingleBuffer *b = getBuffer();
    if (!b || !b->image || b->image->isNull()) return;
    QPrinter printer(QPrinter::ScreenResolution);
    // The view (and its buffer) may go while the dialog waits.
    QPointer<ZenView2D> self(this);
    bool accepted;
    if (printDialogHook) {
        accepted = printDialogHook(&printer);
    } else {
        QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, this);
        accepted = dialog->exec() == QDialog::Accepted;
        delete dialog.data();
    }
    if (!accepted || !self) return;
    b = getBuffer();
    if (!b || !b->image || b->image->isNull()) return;
    waitCursorGuard wait;
    QPainter painter;
    if (!painter.begin(&printer)) return;
    // The pixels as they are: no smoothing, and no lossy compression of
    // the picture where the printer output is a PDF file.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    const float aspect = static_cast<float>(printer.width()) / static_cast<float>(printer.height());
    painter.setWindow(printWindow(b->image->width(), b->image->height(), aspect));
    painter.drawImage(0, 0, *b->image);
    painter.end();
}
