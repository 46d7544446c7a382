/*
 * Draws a region of the buffer's array as a surface of white cells with black outlines, turned by
 * azimuth and tilt. A paint event prepares the offscreen image, paintSurface picks the region and
 * sets up the painter, drawGrid projects and fills the cells, and the image is then copied to the
 * screen. Mouse and wheel handlers only change the angles or the zoom and ask for a repaint. The
 * value array and the two matrices are kept between paints.
 */
#include "ZenWidgetWiregrid.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <cmath>
#include <new>

#include "Fits.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenSingleBuffer.h"
#include "ZenViewingTools.h"
#include "bufferData.h"
#include "davave_thread.h"
#include "txNumeric.h"

ZenWidgetWiregrid::ZenWidgetWiregrid(QWidget *parent) : ZenBaseWidget(parent) {
    tilt = 30;
    azimuth = 15;
    zoom = 5;
    setFocusPolicy(Qt::StrongFocus);
    // Move events must arrive with no button pressed too, since those feed the magnifier.
    setMouseTracking(true);
    if (zenMainWindow && zenMainWindow->viewingTools && zenMainWindow->viewingTools->magnifier)
        connect(this, &ZenWidgetWiregrid::updateMagnifier, zenMainWindow->viewingTools->magnifier,
                &ZenMag::setDirectPixmap);
}

ZenWidgetWiregrid::~ZenWidgetWiregrid() {
    delete offscreen;
    offscreen = nullptr;
    releaseGrid();
}

// Also cleans up after a partly failed allocation, hence the tests for null. The zero gridSize
// makes the next sizeGrid allocate again.
void ZenWidgetWiregrid::releaseGrid() {
    delete[] gridValues;
    gridValues = nullptr;
    if (screenX) gsl_matrix_free(screenX);
    if (screenY) gsl_matrix_free(screenY);
    screenX = screenY = nullptr;
    gridSize = 0;
}

// The values and projected positions of a region of w x h grid points.
bool ZenWidgetWiregrid::sizeGrid(int w, int h) {
    if (w <= 0 || h <= 0) return false;
    const long n = static_cast<long>(w) * h;
    if (n == gridSize && gridValues) return true;
    releaseGrid();
    gridValues = new (std::nothrow) double[n];
    screenX = gsl_matrix_alloc(static_cast<size_t>(w) + 1, static_cast<size_t>(h) + 1);
    screenY = gsl_matrix_alloc(static_cast<size_t>(w) + 1, static_cast<size_t>(h) + 1);
    if (!gridValues || !screenX || !screenY) {
        releaseGrid();
        return false;
    }
    // Recorded only when all three allocations have succeeded.
    gridSize = n;
    return true;
}

// Works in three passes: read the values and find the highest, project each grid point into the
// two matrices, then paint the cells from far to near.
void ZenWidgetWiregrid::drawGrid(const Fits *data, int x0, int x1, int y0, int y1, double a,
                                 double b, QPainter &painter) {
    const int nx = x1 - x0 + 1, ny = y1 - y0 + 1;
    if (!data || nx <= 0 || ny <= 0) return;
    // A region that the arrays were not sized for (only when called on its
    // own) sizes them first.
    if (!gridValues || gridSize < static_cast<long>(nx) * ny || screenX->size1 < size_t(nx) ||
        screenX->size2 < size_t(ny))
        if (!sizeGrid(nx, ny)) return;

    const int quadrant = a < M_PI / 2 ? 0 : a < M_PI ? 1 : a < 3 * M_PI / 2 ? 2 : 3;

    double top = 0;
    double *v = gridValues;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) {
            const double z = data->valueAt(data->pixelIndex1(x, y, 1));
            *v++ = z;
            // NaN and infinite values are kept in the grid but do not count for the maximum; an
            // infinite one would flatten the finite heights to 0.
            if (std::isfinite(z) && z > top) top = z;
        }

    // Parallel projection about the region's middle; the height scale
    // makes the highest value as tall as the region is wide.
    const double cx = x0 + (x1 - x0) / 2.0, cy = y0 + (y1 - y0) / 2.0;
    // For a region 40 pixels wide with a highest value of 200, s is 0.2, so that value rises 40
    // units before the tilt shortens it.
    const double s = (x1 - x0 + 1) / top;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    // The values are read back in the order they were stored, x outside and y inside, so the two
    // loop nests must keep the same order.
    v = gridValues;
    for (int i = 0; i < nx; ++i) {
        const double dx = x0 + i - cx;
        for (int j = 0; j < ny; ++j) {
            const double dy = y0 + j - cy;
            gsl_matrix_set(screenX, i, j, dy * ca - dx * sa);
            // The term in brackets is the depth of the point, larger being farther away; tilt
            // moves it up the screen by its sine and shortens heights by its cosine.
            gsl_matrix_set(screenY, i, j, (dy * sa + dx * ca) * sb + *v++ * s * cb);
        }
    }

    // Back to front for the quadrant of the azimuth.
    const bool iDown = quadrant == 0 || quadrant == 3;
    const bool jDown = quadrant == 0 || quadrant == 1;
    const int ci = nx - 1, cj = ny - 1; // cells along each axis
    for (int ki = 0; ki < ci; ++ki) {
        const int i = iDown ? ci - 1 - ki : ki;
        for (int kj = 0; kj < cj; ++kj) {
            const int j = jDown ? cj - 1 - kj : kj;
            const int ci4[4] = {i, i + 1, i + 1, i};
            const int cj4[4] = {j, j, j + 1, j + 1};
            QPointF corner[4];
            bool finite = true;
            for (int k = 0; k < 4; ++k) {
                const double sy = gsl_matrix_get(screenY, ci4[k], cj4[k]);
                // One NaN corner drops the whole cell and leaves a hole. Testing the vertical
                // position is enough, as the horizontal one contains no data value.
                if (!std::isfinite(sy)) {
                    finite = false;
                    break;
                }
                corner[k] = QPointF(gsl_matrix_get(screenX, ci4[k], cj4[k]), sy);
            }
            // The solid white brush makes each cell cover the farther ones already painted, which
            // is what hides the lines behind.
            if (finite) painter.drawPolygon(corner, 4, Qt::OddEvenFill);
        }
    }
}

bool ZenWidgetWiregrid::paintSurface(QPainter &painter, int width, int height) {
    DataReadLocker lock(&dataLock());
    ZenSingleBuffer *buffer = owner;
    Fits *f = bufferArrayWithData(buffer);
    if (!f) return false;

    // The region: the visible size that the other displays recorded,
    // around the buffer's image centre, kept inside the array.
    const int W = static_cast<int>(buffer->visibleWidth);
    const int H = static_cast<int>(buffer->visibleHeight);
    // Without a recorded size, or without memory for the grid, only the white background is
    // painted and the result is still true.
    const bool region = W > 0 && H > 0 && sizeGrid(W, H);
    double cx = buffer->imageCenterX, cy = buffer->imageCenterY;
    buffer->imageToWidget(cx, cy, buffer->getZoomFactor());
    const long n1 = static_cast<long>(f->naxis[1]), n2 = static_cast<long>(f->axisLength(2));
    // Along an axis of 100 pixels, size 20 around 50 gives 40..59; around 95 it would reach 104
    // and is moved to 81..100. Size 120 is cut to 1..100.
    auto span = [](double c, int size, long n, int &lo, int &hi) {
        lo = std::max(static_cast<int>(c - size / 2), 1);
        hi = lo + size - 1;
        if (hi > n) {
            hi = static_cast<int>(n);
            lo = std::max(static_cast<int>(n - size + 1), 1);
        }
    };
    int x0, x1, y0, y1;
    span(cx, W, n1, x0, x1);
    span(cy, H, n2, y0, y1);

    painter.save();
    painter.fillRect(0, 0, width, height, Qt::white);
    // The surface's middle lies 20 pixels above the bottom at tilt 0 and moves up with the tilt
    // either way: height 400 and tilt 30 give 380 - 65 = 315.
    const double dy = (height - 20) - std::fabs(tilt) / 90 * ((height - 10) / 2);
    // The -1 turns the y axis upwards, so larger values stand higher.
    painter.setWorldTransform(QTransform(1, 0, 0, -1, width / 2, dy));
    QPen pen(Qt::black, 0);
    // A cosmetic pen keeps its width on screen whatever the zoom.
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    painter.scale(zoom, zoom);
    if (region) drawGrid(f, x0, x1, y0, y1, azimuth * M_PI / 180, tilt * M_PI / 180, painter);
    painter.restore();

    if (region) {
        // The size after clipping is written back, so the next paint starts from it.
        buffer->visibleWidth = x1 - x0 + 1;
        buffer->visibleHeight = y1 - y0 + 1;
    }
    if (zenMainWindow) zenMainWindow->refreshViewingTools();
    return true;
}

void ZenWidgetWiregrid::paintEvent(QPaintEvent *) {
    // This lock is still held when paintSurface takes its own, so the data lock has to admit a
    // second read lock from the same thread.
    DataReadLocker lock(&dataLock());
    if (!bufferArrayWithData(owner) || width() <= 0 || height() <= 0) return;
    if (!offscreen) {
        // The image is replaced only when the widget outgrows it in one direction; a smaller
        // widget uses its top left part.
        offscreen = new QImage(size(), QImage::Format_RGB32);
    } else if (width() > offscreen->width() || height() > offscreen->height()) {
        delete offscreen;
        offscreen = new QImage(size(), QImage::Format_RGB32);
    }
    if (offscreen->isNull()) return;
    {
        QPainter p(offscreen);
        paintSurface(p, width(), height());
    }
    QPainter screen(this);
    screen.drawImage(0, 0, *offscreen, 0, 0, width(), height());
}

// Nothing is needed here, since paintEvent compares the image with the widget's size itself.
void ZenWidgetWiregrid::resizeEvent(QResizeEvent *) {}

void ZenWidgetWiregrid::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton) {
        originX = nint(event->localPos().x());
        originY = nint(event->localPos().y());
    } else if (event->button() == Qt::LeftButton) {
        if (owner && zenMainWindow && zenMainWindow->mainView)
            zenMainWindow->mainView->makeBufferCurrent(owner);
    }
}

void ZenWidgetWiregrid::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() & Qt::RightButton) {
        const int x = nint(event->localPos().x()), y = nint(event->localPos().y());
        // A drag across the full width turns 360 degrees, one across the full height tilts 180. In
        // a widget 400 wide, 40 pixels to the right add 36 degrees, so 350 becomes 386 and wraps
        // to 26.
        if (width() > 0) azimuth -= (originX - x) * 360.0 / width();
        if (height() > 0) tilt -= (originY - y) * 180.0 / height();
        // Moving the origin along makes each event add only its own step.
        originX = x;
        originY = y;
        if (azimuth < 0) azimuth += 360;
        else if (azimuth >= 360) azimuth -= 360;
        tilt = std::min(std::max(tilt, -90.0), 90.0);
        update();
        return;
    }
    // The screen around the pointer for the magnifier (empty where the
    // platform has no screen to grab).
    const QPoint g = mapToGlobal(QPoint(nint(event->localPos().x()), nint(event->localPos().y())));
    QScreen *screen = QGuiApplication::primaryScreen();
    QPixmap grab = screen ? screen->grabWindow(0, g.x() - 15, g.y() - 15, 30, 30) : QPixmap();
    // The signal takes a non-const reference, so the pixmap has to be a named variable.
    emit updateMagnifier(grab);
}

void ZenWidgetWiregrid::wheelEvent(QWheelEvent *event) {
    // A usual wheel notch reports 120, which changes the zoom by 1.
    zoom += event->angleDelta().y() / 120.0;
    update();
}

void ZenWidgetWiregrid::keyPressEvent(QKeyEvent *event) {
    if (zenMainWindow && zenMainWindow->mainView) QApplication::sendEvent(zenMainWindow->mainView, event);
}

void ZenWidgetWiregrid::enterEvent(QEvent *) {
    // Taking the focus brings key presses here, from where keyPressEvent hands them to the main
    // view.
    setFocus(Qt::OtherFocusReason);
    enterBuffer();
}

void ZenWidgetWiregrid::leaveEvent(QEvent *) { leaveBuffer(); }
