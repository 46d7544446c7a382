// The image view's mouse and keys: selecting the buffer, centring,
// brightness and contrast, the pointer readout, the aperture that follows
// the pointer, pinning the cube spectrum pixel, distances, marking source
// and continuum pixels, dragging the long slit or elliptical profile, and
// the keys handed on to the main view.
#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "Fits.h"
#include "Zen2dFit.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenMarkers.h"
#include "ZenMultiBuffer.h"
#include "ZenSingleBuffer.h"
#include "ZenView2D.h"
#include "ZenWidget2D.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "shellDialogs.h"
#include "txOutput.h"

namespace {

// Null also stands for a missing buffer, so the handlers below can use b without a further test
// once this has succeeded.
Fits *arrayOf(ZenSingleBuffer *b) {
    davaveType *v = b ? b->value : nullptr;
    return v && v->type == typeFits ? v->fvalue : nullptr;
}

// The modes in which mouseMoveEvent turns a left drag into moving or rotating the overlay.
bool onOverlay(int mode) { return mode == OverlayLongslit || mode == OverlayEllipticalProfile; }

// Rows 8 to 22 of the rotation cursor: x black, blank white, . transparent.
const char *const rotationRows[15] = {
    "...............xx...............", "...............x x..............",
    "..............xx  x.............", ".............x     x............",
    "............x xx  x.............", "...........x ..x x..............",
    "..........x ...xx...............", "..........x ....................",
    "..........x ......... x.........", "..........x ......... x.........",
    "..........x ......... x.........", "...........x ....... x..........",
    "............x ..... x...........", ".............x     x............",
    "..............xxxxx.............",
};

} // namespace

// Draws the 15 pattern rows into a 32 by 32 cursor with its hot spot at the middle. Qt reports
// such a cursor as Qt::BitmapCursor, and mouseMoveEvent relies on that to recognise a rotation
// drag.
QCursor ZenView2D::rotationCursor() {
    QImage bits(32, 32, QImage::Format_Mono), mask(32, 32, QImage::Format_Mono);
    bits.fill(0);
    mask.fill(0);
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < 32; ++c) {
            const char ch = rotationRows[r][c];
            if (ch == '.') continue;
            // Blanks and x both set the mask, but only x sets the picture bit, so a blank comes
            // out white rather than transparent. Row 0 of the pattern lands on row 8.
            mask.setPixel(c, r + 8, 1);
            if (ch == 'x') bits.setPixel(c, r + 8, 1);
        }
    // In a bitmap cursor a set bit is black, a set mask bit opaque.
    return QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), 16, 16);
}

// ---- Pointer readout and pin ---------------------------------------------------------

void ZenView2D::updateCursorInfo(int wx, int wy) {
    // Converts a widget position into two pairs of image coordinates and passes them on as whole
    // numbers. It never waits: if a writer holds the data, this update is skipped and a later
    // mouse move brings the next one.
    ZenSingleBuffer *b = getBuffer();
    if (!arrayOf(b) || !zenMainWindow) return;
    double x = 0, y = 0, xr = 0, yr = 0;
    widgetToImage(wx, wy, &x, &y, &xr, &yr);
    // The read side is recursive, so a hold of the caller does not make a
    // waiting writer skip the readout.
    if (!dataLock().tryLockForRead()) return;
    zenMainWindow->updateCursorInfo(static_cast<int>(x), static_cast<int>(y), static_cast<int>(xr),
                                    static_cast<int>(yr), true);
    dataLock().unlock();
}

// Toggles the pinned spectrum pixel, from the L key or the menu entry. Both supply a screen
// position, which is mapped to the widget here. Only arrays with three axes can be pinned.
void ZenView2D::lockPosition(const QPoint &global) {
    ZenSingleBuffer *b = getBuffer();
    if (!arrayOf(b) || b->getNaxis(0) != 3) return;
    ZenBaseBuffer *pinned = b->getSpectrumChild();
    // getSpectrumChild() names the buffer that holds the pin. If that is another one, this view
    // leaves the pin alone.
    if (pinned && pinned != b) return;
    const QPoint p = mapFromGlobal(global);
    if (pinned == b) {
        updateCursorInfo(p.x(), p.y());
        if (actions[10]) actions[10]->setText(QStringLiteral("Lock position"));
        b->setSpectrumPixel(false, 0, 0);
        if (zenMainWindow) zenMainWindow->currentDataBuffer = b;
    } else {
        double x = -1, y = -1;
        widgetToImage(p.x(), p.y(), &x, &y);
        // Continuous coordinates: pixel k spans [k, k + 1), so the pixel
        // number decides (the last column and row can be pinned too).
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        // The lower test uses the uncut values, as a cast would turn -0.5 into 0. The starting -1
        // fails it too, if the conversion sets nothing. The upper test uses pixel numbers: with 50
        // columns, 50.9 is pixel 50 and passes, while 51.0 does not.
        if (x >= 1 && y >= 1 && ix <= b->getNaxis(1) && iy <= b->getNaxis(2)) {
            if (actions[10]) actions[10]->setText(QStringLiteral("Unlock position"));
            b->setSpectrumPixel(true, ix, iy);
        }
    }
    update();
}

// ---- Mouse -----------------------------------------------------------------------------

void ZenView2D::mousePressEvent(QMouseEvent *event) {
    // Left selects the buffer, middle centres the view, and right opens the context menu.
    ZenSingleBuffer *b = getBuffer();
    if (!b) return;
    switch (event->button()) {
    case Qt::LeftButton:
        if (b->hasParent()) {
            // For a child the press only records where it happened. mouseReleaseEvent compares
            // that place with the release and selects the child then.
            setCursorPos(event->pos().x(), event->pos().y());
        } else if (zenMainWindow && zenMainWindow->mainView &&
                   zenMainWindow->mainView->getCurrentBuffer() != b) {
            zenMainWindow->mainView->makeBufferCurrent(b);
        }
        break;
    case Qt::MiddleButton: {
        double x = -1, y = -1;
        widgetToImage(event->pos().x(), event->pos().y(), &x, &y);
        if (x < 0 || y < 0) break; // no array, or the data was busy
        // widgetToImage counts from 1 while the centre counts from the corner, so 100.5 is stored
        // as 99.5. The centre must be stored here because setImageCenter only scrolls, and
        // scrollerMoved ignores scrolling done that way.
        b->imageCenterX = x - 1;
        b->imageCenterY = y - 1;
        setImageCenter(x - 1, y - 1);
        if (zenMainWindow) zenMainWindow->updateTotalView();
        break;
    }
    case Qt::RightButton: openContextMenu(event->pos(), event->globalPos()); break;
    default: break;
    }
}

void ZenView2D::mouseReleaseEvent(QMouseEvent *event) {
    ZenSingleBuffer *b = getBuffer();
    if (event->button() != Qt::LeftButton || !b || !b->hasParent()) return;
    int x = 0, y = 0;
    // Reads back the position stored by mousePressEvent. The comparison is exact, so one pixel of
    // movement already makes it a drag.
    getCursorPos(&x, &y);
    // A click without movement selects the child; a drag does not.
    if (event->pos() == QPoint(x, y)) b->parentBuffer->setSelectedChild(b, false);
}

// Without a button, a move chooses the cursor shape and refreshes the readout, the key-mode
// drawing and the buffer's markers. With the left button it drags the overlay or reports the
// position through mouseClicked. Other buttons and combinations end the handling early.
void ZenView2D::mouseMoveEvent(QMouseEvent *event) {
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    ZenSingleBuffer *b = getBuffer();
    if (!arrayOf(b)) return;
    if (ZenMarkers *m = b->getMarkers()) m->setBuffer(b);
    // Kept for the key modes: markRectangle takes this as the corner opposite to startX and
    // startY.
    currentX = event->pos().x();
    currentY = event->pos().y();

    int ix = 0, iy = 0;
    const Qt::MouseButtons buttons = event->buttons();
    if (onOverlay(overlayMode)) {
        double x = 0, y = 0;
        widgetToImage(currentX, currentY, &x, &y);
        ix = static_cast<int>(x);
        iy = static_cast<int>(y);
        if (buttons == Qt::NoButton) {
            // The distance is in image pixels, cut to a whole number, so anything below 10 from
            // the centre grabs the centre: an offset of 7 and 6 gives 9.
            const int d = static_cast<int>(std::hypot(ix - overlayX, iy - overlayY));
            if (d <= 9) {
                setCursor(Qt::PointingHandCursor);
            } else {
                // M_PI - phi is the pointer's direction from the image's +y axis towards +x.
                // Subtracting the slit angle, or adding the ellipse angle, leaves the angle to the
                // overlay's axis, and d times its sine is the distance from that axis. For a slit
                // at angle 0, a pointer 5 right and 40 up is about 5 away, below 8, so the
                // rotation cursor appears.
                const double phi = std::atan2(double(ix - overlayX), double(overlayY - iy));
                const double a = overlayAngle * M_PI / 180;
                const double l = overlayMode == OverlayLongslit ? M_PI - phi - a : M_PI - phi + a;
                if (d * std::fabs(std::sin(l)) < 8) setCursor(rotationCursor());
                else setCursor(Qt::ArrowCursor);
            }
        }
    } else if (keyMode == KeyModeNone && cursor().shape() != Qt::ArrowCursor) {
        // Clears a shape left over from an overlay or a finished key mode. While a key mode is
        // active, its cross stays.
        setCursor(Qt::ArrowCursor);
    }

    if (buttons != Qt::NoButton) {
        if (buttons != Qt::LeftButton) return;
        if (onOverlay(overlayMode)) {
            if (!zenMainWindow) return;
            // The shape set by the last move without a button decides what the drag does. It is
            // not recomputed while a button is down, so a drag begun at the centre keeps moving
            // the centre even far from it. With the arrow the drag does nothing.
            const Qt::CursorShape shape = cursor().shape();
            if (shape == Qt::PointingHandCursor) {
                zenMainWindow->longslitChangedCenter(ix, iy);
            } else if (shape == Qt::BitmapCursor) {
                // The same direction as above in degrees: 0 for a pointer straight above the
                // centre in the image, 90 to its right, 180 below.
                zenMainWindow->longslitChangedAngle(
                    180 - std::atan2(double(ix - overlayX), double(overlayY - iy)) * 180 / M_PI);
            }
            return;
        }
        // The signal carries the position in the parent widget's coordinates, not the view's.
        const QPoint p = mapToParent(event->pos());
        emit mouseClicked(p.x(), p.y());
        return;
    }

    // Trying the lock keeps the pointer from stalling while data is being written.
    // updateCursorInfo takes the same lock again inside this hold. With a pixel pinned the readout
    // is left alone.
    if (dataLock().tryLockForRead()) {
        if (arrayOf(b) && !b->getSpectrumChild()) updateCursorInfo(currentX, currentY);
        dataLock().unlock();
    }
    // A range test on the enumerators: the distance, source, continuum and delete modes must stay
    // together in the enum, with distance first and delete last.
    if (keyMode >= KeyModeDistance && keyMode <= KeyModeDelete) update();
    ZenMarkers *m = b->getMarkers();
    if (m && m->hasPixels()) {
        double x = 0, y = 0;
        widgetToImage(currentX, currentY, &x, &y);
        debugOutput("%i %i, %i %i\n", currentX, currentY, static_cast<int>(x),
                    static_cast<int>(y));
        moveBufferMarkers(static_cast<int>(x), static_cast<int>(y));
    }
}

// ---- Entering and leaving ----------------------------------------------------------------

QString ZenView2D::enterHint() {
    QString hint = QStringLiteral("Mouse-left: change colormap");
    ZenSingleBuffer *b = getBuffer();
    if (b && std::fabs(b->getAxisCenter(0)) < 1e-10)
        hint += QStringLiteral(" | Keys: d=measure distances, g=Gaussfit : l=(un)lock position");
    else
        hint += QStringLiteral(" | Keys: d=measure distances : g=Gaussfit : l=(un)lock position : "
                               "s/c/x=source/continuum/delete spectral point : r=remove spectrum");
    return hint;
}

void ZenView2D::enterEvent(QEvent *) {
    // Key events go to the widget with focus, so the keys named in the hint work as soon as the
    // pointer enters.
    setFocus(Qt::OtherFocusReason);
    if (owner) owner->enterBuffer();
    emit statusbartext(enterHint());
    ZenSingleBuffer *b = getBuffer();
    if (b && b->hasParent() && zenMainWindow && zenMainWindow->toolBar) {
        bool headerOnly = false;
        {
            DataReadLocker lock(&dataLock());
            Fits *f = arrayOf(b);
            // An array with zero axes has a header but no pixels. The answer is carried out in a
            // flag so that the lock is released before the tool bar is called.
            headerOnly = f && f->naxis[0] == 0;
        }
        if (!headerOnly) zenMainWindow->toolBar->enableSpecLimits(true);
    }
}

void ZenView2D::leaveEvent(QEvent *) {
    if (owner) owner->leaveBuffer();
}

// ---- Keys ------------------------------------------------------------------------------------

void ZenView2D::passKeyToMainView(QKeyEvent *event) {
    // sendEvent delivers at once, so the main view has finished with the key before it is accepted
    // below. Without a main view the key is simply swallowed.
    if (zenMainWindow && zenMainWindow->mainView)
        QCoreApplication::sendEvent(zenMainWindow->mainView, event);
    // Handled once: not passed up the parents (the main view among them).
    event->accept();
}

void ZenView2D::keyPressEvent(QKeyEvent *event) {
    const QCursor *over = QApplication::overrideCursor();
    // While a wait cursor shows, on this view or across the application, no command of the view
    // starts. The key goes to the main view instead.
    if (cursor().shape() == Qt::WaitCursor || (over && over->shape() == Qt::WaitCursor)) {
        passKeyToMainView(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Plain letters are commands only without Ctrl, Alt or Shift, so Shift+D does not start a
    // distance. Of the modified keys only Ctrl with plus or minus is used here, for the zoom.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) {
        ZenToolBar *tb = zenMainWindow ? zenMainWindow->toolBar : nullptr;
        if ((mods & Qt::ControlModifier) && event->key() == Qt::Key_Plus && tb)
            tb->incZoom();
        else if ((mods & Qt::ControlModifier) && event->key() == Qt::Key_Minus && tb)
            tb->decZoom();
        else
            passKeyToMainView(event);
        return;
    }
    ZenSingleBuffer *b = getBuffer();
    switch (event->key()) {
    case Qt::Key_A:
        exportSpecAsciiSlot();
        break;
    case Qt::Key_F:
        exportSpecFitsSlot();
        break;
    case Qt::Key_G:
        if (zenMainWindow && zenMainWindow->fit2D) zenMainWindow->fit2D->startFit();
        if (window()) window()->activateWindow();
        break;
    case Qt::Key_L: lockPosition(QCursor::pos()); break;
    case Qt::Key_R:
        markers->clear();
        update();
        // Follows the clearing, so that the spectrum is redone with the marks already gone.
        if (b) b->redoManualSpectrum();
        break;
    case Qt::Key_D:
    case Qt::Key_S:
    case Qt::Key_C:
    case Qt::Key_X:
        // A held key repeats its press event. Without the key mode test each repeat would move the
        // starting corner to the pointer. A pinned spectrum blocks these modes altogether.
        if (keyMode == KeyModeNone && !(b && b->getSpectrumChild())) {
            const QPoint p = mapFromGlobal(QCursor::pos());
            // Both corners begin at the pointer, so S pressed and released without moving marks
            // the single pixel under it.
            startX = currentX = p.x();
            startY = currentY = p.y();
            setCursor(Qt::CrossCursor);
            switch (event->key()) {
            case Qt::Key_D: keyMode = KeyModeDistance; break;
            case Qt::Key_S: keyMode = KeyModeSource; break;
            case Qt::Key_C: keyMode = KeyModeContinuum; break;
            default: keyMode = KeyModeDelete; break;
            }
        }
        break;
    // The arrow keys move the real pointer by one screen pixel for fine positioning. Screen y
    // grows downwards, so up is -1.
    case Qt::Key_Left: QCursor::setPos(QCursor::pos() + QPoint(-1, 0)); break;
    case Qt::Key_Up: QCursor::setPos(QCursor::pos() + QPoint(0, -1)); break;
    case Qt::Key_Right: QCursor::setPos(QCursor::pos() + QPoint(1, 0)); break;
    case Qt::Key_Down: QCursor::setPos(QCursor::pos() + QPoint(0, 1)); break;
    default: passKeyToMainView(event); break;
    }
}

// Adds or removes all pixels of the rectangle between the key press and the current pointer, in
// the view's own marker set. S adds source pixels, C continuum pixels, and any other key removes.
void ZenView2D::markRectangle(int key) {
    ZenSingleBuffer *b = getBuffer();
    if (!arrayOf(b)) return;
    DataReadLocker lock(&dataLock());
    // Fetched again because the test above ran without the lock, and the value may have changed
    // before it was taken.
    Fits *f = arrayOf(b);
    if (!f || f->naxis[0] < 1) return;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    widgetToImage(startX, startY, &x1, &y1);
    widgetToImage(currentX, currentY, &x2, &y2);
    // An array with one axis counts as a single row.
    const long nx = f->naxis[1], ny = f->naxis[0] >= 2 ? f->naxis[2] : 1;
    const int ax = static_cast<int>(x1), ay = static_cast<int>(y1);
    const int bx = static_cast<int>(x2), by = static_cast<int>(y2);
    // Only the pixels inside the image; the loops stay within it.
    const long xlo = std::max<long>(1, std::min(ax, bx)), xhi = std::min<long>(nx, std::max(ax, bx));
    // Both ends are included and the corners may come in either order. With 100 rows, corners at
    // 104 and 95 mark rows 95 to 100. Corners at 105 and 110 give a low end above the high end, so
    // the loop does nothing.
    const long ylo = std::max<long>(1, std::min(ay, by)), yhi = std::min<long>(ny, std::max(ay, by));
    for (long x = xlo; x <= xhi; ++x)
        for (long y = ylo; y <= yhi; ++y) {
            if (key == Qt::Key_S) markers->addSourcePixel(int(x), int(y));
            else if (key == Qt::Key_C) markers->addBackgroundPixel(int(x), int(y));
            else markers->removePixel(int(x), int(y));
        }
}

void ZenView2D::keyReleaseEvent(QKeyEvent *event) {
    // Repeats of a held key can arrive as release and press pairs. Only the real release may end
    // the mode, or the rectangle would close at once.
    if (event->isAutoRepeat()) return;
    ZenSingleBuffer *b = getBuffer();
    if (b && b->getSpectrumChild()) return;
    switch (event->key()) {
    // A distance leaves no marks, so ending it only needs a repaint and the normal cursor.
    case Qt::Key_D:
        keyMode = KeyModeNone;
        update();
        setCursor(Qt::ArrowCursor);
        break;
    case Qt::Key_S:
    case Qt::Key_C:
    case Qt::Key_X:
        // Marking comes before the spectrum is redone, so that the new pixels are in the set by
        // then. The cross cursor is not reset here; the next mouse move does that once the key
        // mode is none.
        markRectangle(event->key());
        keyMode = KeyModeNone;
        update();
        if (b) b->redoManualSpectrum();
        break;
    default: break;
    }
}
