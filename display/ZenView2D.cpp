#include "ZenView2D.h"

#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Fits.h"
#include "ZenMainWindow.h"
#include "ZenMarkers.h"
#include "ZenSingleBuffer.h"
#include "ZenWidget2D.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "txOutput.h"

// ---- Construction ---------------------------------------------------------------

ZenView2D::ZenView2D(QWidget *parent, ZenWidget2D *ownerWidget)
    : ZenBaseView(parent), owner(ownerWidget) {
    buildContextMenu();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    if (zenMainWindow)
        connect(this, &ZenView2D::statusbartext, zenMainWindow->statusBar(),
                [](const QString &text) {
                    if (zenMainWindow) zenMainWindow->statusBar()->showMessage(text);
                });
    markers = ZenMarkers::withViewPens();
}

ZenView2D::~ZenView2D() { delete markers; }

ZenSingleBuffer *ZenView2D::getBuffer() const { return owner ? owner->getMyBuffer() : nullptr; }

namespace {

// The buffer's array, null when its value is not one.
Fits *arrayOf(ZenSingleBuffer *b) {
    davaveType *v = b ? b->value : nullptr;
    return v && v->type == typeFits ? v->fvalue : nullptr;
}

// Releases a read hold taken by tryLockForRead.
struct ReadHold {
    bool held;
    ReadHold() : held(dataLock().tryLockForRead()) {}
    ~ReadHold() {
        if (held) dataLock().unlock();
    }
};

} // namespace

// Zoom factors below 1 are 1 / n; rounding keeps n exact whatever the last
// bit of the factor.
int ZenView2D::subsampleStep(double zoom) {
    return zoom >= 1 ? 1 : std::max(1, static_cast<int>(1.0 / zoom + 0.5));
}

int ZenView2D::zoomedLength(int n, double zoom) {
    if (zoom >= 1) return static_cast<int>(n * zoom);
    return n / subsampleStep(zoom);
}

QSize ZenView2D::zoomedImageSize() const {
    ZenSingleBuffer *b = getBuffer();
    if (!b || !b->image || b->image->isNull()) return QSize();
    const double zoom = b->getZoomFactor();
    return QSize(zoomedLength(b->image->width(), zoom), zoomedLength(b->image->height(), zoom));
}

// ---- Conversions ------------------------------------------------------------------

// The buffer converts continuous widget positions; the view hands it the
// middle of the widget pixel (at zoom < 1 the middle of the sampled display
// pixel), so that after any turn or mirror the position still lies inside
// the pixel painted there and truncation names it. The height is the
// painted image height.
void ZenView2D::conversionInput(int wx, int wy, double zoom, double &x, double &y,
                                double &height) const {
    const double s = std::min(zoom, 1.0) * 0.5;
    x = wx - offsetX + s;
    y = wy - offsetY + 1 - s;
    ZenSingleBuffer *b = getBuffer();
    height = b && b->image ? zoomedLength(b->image->height(), zoom) : 0;
}

void ZenView2D::widgetToImage(int wx, int wy, double *x, double *y, double *xRaw, double *yRaw) {
    ZenSingleBuffer *b = getBuffer();
    Fits *f = arrayOf(b);
    if (!f) {
        for (double *p : {x, y, xRaw, yRaw})
            if (p) *p = -1;
        return;
    }
    ReadHold hold;
    if (!hold.held) return;
    if (f->naxis[0] < 1) {
        for (double *p : {x, y, xRaw, yRaw})
            if (p) *p = -1;
        return;
    }
    const double zoom = b->getZoomFactor();
    double cx, cy, height;
    conversionInput(wx, wy, zoom, cx, cy, height);
    if (xRaw || yRaw) {
        double rx = cx, ry = cy;
        b->widgetToImage(rx, ry, zoom, height, false);
        if (xRaw) *xRaw = rx;
        if (yRaw) *yRaw = ry;
    }
    b->widgetToImage(cx, cy, zoom, height, true);
    if (x) *x = cx;
    if (y) *y = cy;
}

// ---- Overlays ----------------------------------------------------------------------

// A width below 0 switches the overlay off.
void ZenView2D::setOverlay(int mode, int x, int y, double angle, double ratio, int width) {
    overlayX = x;
    overlayY = y;
    overlayAngle = angle;
    overlayRatio = ratio;
    overlayWidth = width;
    overlayMode = width >= 0 ? mode : OverlayNone;
    update();
}

void ZenView2D::setLongslit(int x, int y, double angle, int width) {
    setOverlay(OverlayLongslit, x, y, angle, overlayRatio, width);
}

void ZenView2D::setEllipticalProfile(int x, int y, double angle, double ratio, int width) {
    setOverlay(OverlayEllipticalProfile, x, y, angle, ratio, width);
}

void ZenView2D::moveBufferMarkers(int x, int y) {
    ZenSingleBuffer *b = getBuffer();
    ZenMarkers *m = b ? b->getMarkers() : nullptr;
    if (!m) return;
    const QRect before = m->getBuffer() == b ? m->paintedBounds() : QRect();
    m->moveBy(b, x, y);
    const QRect after = m->paintedBounds();
    const QPoint offset(offsetX, offsetY);
    if (!before.isEmpty()) update(before.translated(offset));
    if (!after.isEmpty()) update(after.translated(offset));
}

// ---- Painting ------------------------------------------------------------------------

const QImage &ZenView2D::subsampled(const QImage &display, double zoom) {
    if (!subsample.isNull() && subsampleKey == display.cacheKey() && subsampleZoom == zoom)
        return subsample;
    const int n = subsampleStep(zoom);
    const int w = display.width(), h = display.height();
    const int dw = zoomedLength(w, zoom), dh = zoomedLength(h, zoom);
    if (subsample.width() != dw || subsample.height() != dh ||
        subsample.format() != QImage::Format_Indexed8)
        subsample = QImage(std::max(dw, 1), std::max(dh, 1), QImage::Format_Indexed8);
    subsample.setColorTable(display.colorTable());
    // Destination row G takes source row (h - 1) - (dh - 1 - G) * n, so the
    // bottom-left display pixel is always among the samples.
    for (int g = dh - 1; g >= 0; --g) {
        const int sr = (h - 1) - (dh - 1 - g) * n;
        uchar *dst = subsample.scanLine(g);
        if (sr < 0 || sr >= h) {
            std::memset(dst, 0, static_cast<size_t>(dw));
            continue;
        }
        const uchar *src = display.constScanLine(sr);
        for (int i = 0, sc = 0; i < dw && sc < w; ++i, sc += n) dst[i] = src[sc];
    }
    subsampleKey = display.cacheKey();
    subsampleZoom = zoom;
    return subsample;
}

void ZenView2D::paintImage(QPainter &p, const QRect &exposed, const QImage &source, int zoom) {
    const QRect image(offsetX, offsetY, source.width() * zoom, source.height() * zoom);
    // Only what reaches the target: render() into a small image asks for
    // the whole view, which at a high zoom is far larger than the target.
    // The system clip holds the target's part in device coordinates (the
    // painter's device is this widget also when a parent is rendered with
    // the view at an offset inside it).
    QRect reached = exposed;
    if (QPaintEngine *engine = p.paintEngine()) {
        const QRegion clip = engine->systemClip();
        if (!clip.isEmpty()) reached &= p.deviceTransform().inverted().mapRect(clip.boundingRect());
    }
    const QRect r = exposed & image & reached;
    if (r.isEmpty()) return;
    if (rgbBuffer.width() < r.width() || rgbBuffer.height() < r.height())
        rgbBuffer = QImage(std::max(r.width(), rgbBuffer.width()),
                           std::max(r.height(), rgbBuffer.height()), QImage::Format_RGB32);
    QRgb colours[256];
    const QVector<QRgb> table = source.colorTable();
    for (int i = 0; i < 256; ++i) colours[i] = i < table.size() ? table[i] | 0xff000000u : 0xff000000u;
    const int x0 = r.left() - offsetX, y0 = r.top() - offsetY;
    int lastRow = -1;
    const QRgb *lastLine = nullptr;
    for (int row = 0; row < r.height(); ++row) {
        auto *dst = reinterpret_cast<QRgb *>(rgbBuffer.scanLine(row));
        const int sy = (y0 + row) / zoom;
        if (sy == lastRow) {
            std::memcpy(dst, lastLine, static_cast<size_t>(r.width()) * sizeof(QRgb));
            continue;
        }
        const uchar *src = source.constScanLine(sy);
        int x = 0, sx = x0 / zoom, run = zoom - x0 % zoom;
        while (x < r.width()) {
            const QRgb c = colours[src[sx]];
            const int end = std::min(r.width(), x + run);
            for (; x < end; ++x) dst[x] = c;
            ++sx;
            run = zoom;
        }
        lastRow = sy;
        lastLine = dst;
    }
    p.drawImage(r.topLeft(), rgbBuffer, QRect(0, 0, r.width(), r.height()));
}

void ZenView2D::paintEvent(QPaintEvent *event) {
    ZenSingleBuffer *b = getBuffer();
    const QImage *display = b ? b->image : nullptr;
    if (display && !display->isNull()) {
        const double zoom = b->getZoomFactor();
        const int w = display->width(), h = display->height();
        const QSize visible = visibleSize();
        offsetX = offsetY = 0;
        if (visible.width() > w * zoom) offsetX = static_cast<int>((visible.width() - w * zoom) * 0.5);
        if (visible.height() > h * zoom) offsetY = static_cast<int>((visible.height() - h * zoom) * 0.5);

        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (display->format() == QImage::Format_Indexed8) {
            if (zoom >= 1)
                paintImage(p, event->rect(), *display, static_cast<int>(zoom));
            else
                paintImage(p, event->rect(), subsampled(*display, zoom), 1);
        } else {
            // Not a display image of the buffer's making: drawn scaled.
            p.save();
            p.translate(offsetX, offsetY);
            p.scale(zoom, zoom);
            p.drawImage(0, 0, *display);
            p.restore();
        }

        switch (keyMode) {
        case KeyModeDistance: drawDistance(&p); break;
        case KeyModeSource: drawSelectionRect(&p, QColor(0, 255, 0)); break;
        case KeyModeContinuum: drawSelectionRect(&p, QColor(255, 0, 0)); break;
        case KeyModeDelete: drawSelectionRect(&p, QColor(255, 255, 255)); break;
        default: break;
        }

        if (overlayMode == OverlayLongslit || overlayMode == OverlayEllipticalProfile) {
            p.save();
            p.translate(offsetX, offsetY);
            if (overlayMode == OverlayLongslit)
                drawLongslit(&p, overlayX, overlayY, overlayAngle, overlayWidth);
            else
                drawEllipticalProfile(&p, overlayX, overlayY, overlayAngle, overlayRatio,
                                      overlayWidth);
            p.restore();
        }

        if (markers->hasPixels()) {
            p.save();
            // The view's marks stay where they are; this records the buffer
            // they are painted over.
            markers->moveBy(b, 0, 0);
            markers->draw(&p, offsetX, offsetY, b);
            p.restore();
        }
        if (ZenMarkers *bm = b->getMarkers()) {
            p.save();
            bm->draw(&p, offsetX, offsetY, b);
            p.restore();
        }

        if (b->hasParent() && b->parentBuffer && b->parentBuffer->getSelectedChild() == b) {
            QPen frame(QColor(Qt::cyan), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
            p.setPen(frame);
            p.setBrush(Qt::NoBrush);
            p.drawRect(0, 0, width() - 2, height() - 2);
        }
        p.end();
    }
    if (b) b->updateCombineDialog();
}


namespace {

// A rectangle given by its first and last pixel, outlined with the pen
// and filled with the brush; a rectangle one pixel thin is a line.
void drawPixelRect(QPainter *p, QPoint first, QPoint last) {
    const QRect r = QRect(first, last).normalized();
    if (r.width() <= 1 || r.height() <= 1)
        p->drawLine(r.topLeft(), r.bottomRight());
    else
        p->drawRect(r.x(), r.y(), r.width() - 1, r.height() - 1);
}

QString distanceText(double v, const QString &suffix) {
    return QString::number(v, 'g', 4) + suffix;
}

// The degrees per pixel of the array's linear map (Fits::linearMatrix; a
// CROTA2 turn changes no length), the rows of axes in arcseconds,
// arcminutes ... (CUNITn) converted; a unit that is no angle is taken as
// it stands. m[i][j] is the change of world axis i along pixel axis j.
void pixelScalesInDegrees(const Fits &f, double m[2][2]) {
    f.linearMatrix(m);
    for (int i = 0; i < 2; ++i) {
        const double unit = f.angleUnitDegrees(i + 1);
        if (unit > 0)
            for (int j = 0; j < 2; ++j) m[i][j] *= unit;
    }
}

} // namespace

DistanceLegs ZenView2D::distanceLegs() {
    DistanceLegs legs;
    ZenSingleBuffer *b = getBuffer();
    Fits *f = arrayOf(b);
    if (!f || f->naxis[0] < 1) return legs;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    widgetToImage(startX, startY, &x1, &y1);
    widgetToImage(currentX, currentY, &x2, &y2);
    const bool wcs = f->hasWcs();
    legs.dx = x2 - x1;
    legs.dy = y2 - y1;
    QString suffix;
    double total = std::hypot(legs.dx, legs.dy);
    if (wcs) {
        // Each leg is as long as the sky path along its pixel axis, with
        // the sign of that axis's own increment; the total is the length of
        // the mapped offset. An image turned in its CD or PC matrix (a zero
        // CD1_1, cross terms) thus measures as an upright one.
        double m[2][2];
        pixelScalesInDegrees(*f, m);
        const double wx = m[0][0] * legs.dx + m[0][1] * legs.dy;
        const double wy = m[1][0] * legs.dx + m[1][1] * legs.dy;
        total = std::hypot(wx, wy) * 3600;
        legs.dx *= std::copysign(std::hypot(m[0][0], m[1][0]), m[0][0]) * 3600;
        legs.dy *= std::copysign(std::hypot(m[0][1], m[1][1]), m[1][1]) * 3600;
        suffix = QStringLiteral("''");
    }
    // On a quarter turn the horizontal leg on screen runs along the image's y.
    if (b->rotation == 90 || b->rotation == 270) std::swap(legs.dx, legs.dy);
    legs.total = distanceText(total, suffix);
    legs.horizontal = distanceText(legs.dx, suffix);
    legs.vertical = distanceText(legs.dy, suffix);
    if (wcs) {
        debugOutput("DRAW MARKER --------------------------------------\n");
        debugOutput("DRAW MARKER xpos: %g, ypos: %g\n", x2, y2);
        debugOutput("DRAW MARKER ixpos: %g, iypos: %g\n", x1, y1);
    }
    return legs;
}

void ZenView2D::drawDistance(QPainter *p) {
    if (!arrayOf(getBuffer())) return;
    DataReadLocker lock(&dataLock());
    if (!arrayOf(getBuffer())) return;
    const DistanceLegs legs = distanceLegs();
    if (legs.total.isEmpty()) return;

    p->setPen(Qt::white);
    p->setBrush(QBrush(Qt::black, Qt::SolidPattern));
    p->drawLine(startX, startY, currentX, currentY);
    const QFontMetrics fm(font());
    const int th = fm.height();
    auto label = [&](const QString &text, int tx, int ty) {
        const int tw = fm.horizontalAdvance(text);
        p->setPen(Qt::black);
        p->drawRoundedRect(QRect(tx - 2, ty + 2 - th, tw + 4, th), 50, 99, Qt::RelativeSize);
        p->setPen(Qt::white);
        p->drawText(tx, ty, text);
    };

    const int mx = static_cast<int>(std::lround((startX + currentX) / 2.0));
    const int my = static_cast<int>(std::lround((startY + currentY) / 2.0));
    const int totalX = currentX > startX ? mx - fm.horizontalAdvance(legs.total) : mx;
    const int totalY = currentY > startY ? my + th / 2 : my;
    label(legs.total, totalX, totalY);

    p->setPen(Qt::white);
    p->drawLine(currentX, startY, currentX, currentY);
    label(legs.vertical,
          currentX > startX ? currentX + 2 : currentX - fm.horizontalAdvance(legs.vertical), totalY);

    p->setPen(Qt::white);
    p->drawLine(startX, startY, currentX, startY);
    label(legs.horizontal, (currentX + startX - fm.horizontalAdvance(legs.horizontal)) / 2,
          currentY <= startY ? startY + th : startY - 2);
}

void ZenView2D::drawSelectionRect(QPainter *p, const QColor &colour) {
    QColor fill = colour;
    fill.setAlpha(50);
    p->setPen(QPen(colour, 1));
    p->setBrush(fill);
    drawPixelRect(p, QPoint(startX, startY), QPoint(currentX - 1, currentY - 1));
}

namespace {

// The painter moved to the middle of the overlay's centre pixel, and the
// position angle with the mirrors applied.
double overlayFrame(QPainter *p, ZenSingleBuffer *b, int x, int y, double angle) {
    int px = x, py = y;
    b->imageToWidgetInt(px, py);
    const int s = static_cast<int>(b->getZoomFactor() * 0.5);
    p->translate(px + s, py + s);
    double a = angle;
    if (b->flipX) a = -a;
    if (b->flipY) a = 180 - a;
    return a;
}

void drawArrow(QPainter *p) {
    p->drawLine(0, 0, 0, -20);
    p->drawLine(0, -20, -5, -15);
    p->drawLine(0, -20, 5, -15);
}

} // namespace

void ZenView2D::drawLongslit(QPainter *p, int x, int y, double angle, int width) {
    ZenSingleBuffer *b = getBuffer();
    if (!b) return;
    const double zoom = b->getZoomFactor();
    const double a = overlayFrame(p, b, x, y, angle);
    p->rotate(a - b->rotation);
    p->setPen(QPen(Qt::white, 1));
    p->setBrush(Qt::NoBrush);
    const int v = height();
    const int x0 = static_cast<int>(-0.5 * width * zoom);
    const int slit = static_cast<int>(zoom * width);
    if (slit <= 1)
        p->drawLine(x0, -v, x0, v - 1);
    else
        p->drawRect(x0, -v, slit - 1, 2 * v - 1);
    const int c = static_cast<int>(-0.5 * width * zoom - 2);
    const int d = static_cast<int>(zoom * width + 5);
    p->drawEllipse(c, c, d - 1, d - 1);
    drawArrow(p);
}

void ZenView2D::drawEllipticalProfile(QPainter *p, int x, int y, double angle, double ratio,
                                      int width) {
    ZenSingleBuffer *b = getBuffer();
    if (!b || !(ratio > 0)) return;
    const double zoom = b->getZoomFactor();
    const double a = overlayFrame(p, b, x, y, angle);
    p->rotate(-a - b->rotation);
    p->setPen(QPen(QColor(255, 255, 255, 200), std::max(1, static_cast<int>(zoom * width)),
                   Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p->setBrush(Qt::NoBrush);
    const int ex = static_cast<int>(-1.5 * width * zoom);
    const int ey = static_cast<int>(-1.5 * width * zoom / ratio);
    const int ew = static_cast<int>(3 * zoom * width);
    const int eh = static_cast<int>(3 * zoom * width / ratio);
    p->drawEllipse(ex, ey, ew - 1, eh - 1);
    p->setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    drawArrow(p);
}
