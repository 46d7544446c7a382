/*
 * Draws contour lines of a buffer's image in a scrolled widget, with a line editor above for the
 * levels. Each paint first settles the levels, either from the editor's text or from the level
 * count and the buffer's scale limits, then builds the transform from image to widget and draws.
 * The inverse of that transform serves the cursor readout and tells the buffer which part is
 * visible. Return and Escape in the editor, or its two buttons, switch between manual and
 * automatic levels through one flag that the next paint reads.
 */
#include "ZenWidgetContour.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <cmath>

#include "Fits.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenSingleBuffer.h"
#include "contourTracing.h"
#include "bufferData.h"
#include "davave_thread.h"
#include "txNumeric.h"

namespace {

// The editor's two button icons, drawn here: a green tick and a red cross.
QIcon buttonIcon(bool accept) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (accept) {
        p.setPen(QPen(QColor(0, 160, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    } else {
        p.setPen(QPen(QColor(200, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return QIcon(pixmap);
}

// The editor's background shows the mode: grey for automatic levels, white once the user types or
// accepts values.
const QColor autoColour(200, 200, 200);
const QColor typingColour(255, 255, 255);

} // namespace

// ---- Level editor ---------------------------------------------------------------------

EscLineEdit::EscLineEdit(QWidget *parent) : QLineEdit(parent) {
    setBackground(autoColour);
    // The right margin keeps the text clear of the two buttons of 20 pixels each.
    setContentsMargins(0, 0, 40, 0);
    auto makeButton = [this](bool accept, const char *tip, int x) {
        auto *b = new QToolButton(this);
        b->setGeometry(x, 0, 20, 20);
        b->setToolTip(QString::fromLatin1(tip));
        b->setCursor(Qt::ArrowCursor);
        b->setIcon(buttonIcon(accept));
        b->setIconSize(QSize(16, 16));
        return b;
    };
    acceptButton = makeButton(true, "Accept values", width() - 40);
    cancelButton = makeButton(false, "Cancel values", width() - 20);
    connect(acceptButton, &QToolButton::clicked, this, &EscLineEdit::okButtonClicked);
    connect(cancelButton, &QToolButton::clicked, this, &EscLineEdit::cancelButtonClicked);
}

void EscLineEdit::setBackground(const QColor &colour) {
    QPalette p = palette();
    p.setBrush(QPalette::All, backgroundRole(), colour);
    setPalette(p);
}

// The button emits the same signal as the Return key, so both reach newManualLevels by one path.
void EscLineEdit::okButtonClicked() {
    setBackground(typingColour);
    emit returnPressed();
}

void EscLineEdit::cancelButtonClicked() {
    setBackground(autoColour);
    emit escapePressed();
}

void EscLineEdit::resizeEvent(QResizeEvent *event) {
    QLineEdit::resizeEvent(event);
    const int h = height();
    // The buttons are squares as high as the editor, so they have to be placed again at each
    // resize.
    acceptButton->setGeometry(width() - 2 * h, 0, h, h);
    cancelButton->setGeometry(width() - h, 0, h, h);
}

void EscLineEdit::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape isn't passed on to the base class. Each other key, even one that changes no text,
        // turns the background white.
        emit escapePressed();
        setBackground(autoColour);
        return;
    }
    setBackground(typingColour);
    QLineEdit::keyPressEvent(event);
}

// ---- Drawing widget -------------------------------------------------------------------

txContour::txContour(QWidget *parent, ZenWidgetContour *owner) : QWidget(parent), contour(owner) {
    setMouseTracking(true);
    // Black lines on white, whatever the main view's background.
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    levelCount = 10;
    levels = new Fits;
    sizeToImage();
}

txContour::~txContour() { delete levels; }

// Fits the widget to the zoomed image, with the sides swapped at 90 and 270 degrees: 100 x 50 at
// zoom 2 is 200 x 100, or 100 x 200 when turned. An unchanged size causes no resize and thus no
// repaint, so update is called instead.
void txContour::sizeToImage() {
    ZenSingleBuffer *b = contour ? contour->getMyBuffer() : nullptr;
    if (!b) return;
    const double zoom = b->getZoomFactor();
    int w = static_cast<int>(b->getNaxis(1) * zoom);
    int h = static_cast<int>(b->getNaxis(2) * zoom);
    if (b->getRotation() == 90 || b->getRotation() == 270) std::swap(w, h);
    if (size() == QSize(w, h)) update();
    else resize(w, h);
}

void txContour::computeLevels() {
    ZenSingleBuffer *b = contour->getMyBuffer();
    EscLineEdit *editor = contour->editor;
    if (contour->manualLevels) {
        // Empty parts are dropped, and a part that is no number counts as 0. An empty text gives
        // no levels.
        const QStringList parts = editor->text().split(QLatin1Char(','), Qt::SkipEmptyParts);
        levels->create(parts.size(), 1, Fits::R8);
        for (int i = 0; i < parts.size(); ++i) levels->r8data[i] = parts[i].toDouble();
        return;
    }
    // A count of n gives n - 1 levels. The count lies between 2 and 30, so there is at least one.
    const int n = levelCount;
    levels->create(n - 1, 1, Fits::R8);
    double *v = levels->r8data;
    for (int i = 0; i < n - 1; ++i) {
        // The exponents rise in steps of one half: for n = 10 from -4.5 to -0.5. Scaling 1 uses
        // them as powers of ten, scaling 2 as powers of two; otherwise the levels are evenly
        // spaced from 0.1 to 0.9.
        const double e = (i + 1) / 2.0 - n / 2.0;
        switch (b ? b->getScaling() : 0) {
        case 1: v[i] = std::pow(10.0, e); break;
        case 2: v[i] = std::pow(2.0, e); break;
        default: v[i] = (i + 1) / static_cast<double>(n); break;
        }
    }
    levels->norm();
    const double lo = b ? b->getImageScaleMin() : 0, hi = b ? b->getImageScaleMax() : 0;
    QStringList texts;
    for (int i = 0; i < n - 1; ++i) {
        // Places the level between the buffer's scale limits: 0.25 with limits 100 and 300 gives
        // 150.
        v[i] = v[i] * (hi - lo) + lo;
        texts.append(QString::number(v[i], 'g', 6));
    }
    // In automatic mode each paint writes the text anew, with six significant digits. Levels
    // accepted from that text are therefore the rounded ones.
    editor->setText(texts.join(QLatin1Char(',')));
}

void txContour::paintContours(QPainter *painter, const QTransform &transform) {
    ZenSingleBuffer *b = contour->getMyBuffer();
    DataReadLocker lock(&dataLock());
    Fits *f = bufferArrayWithData(b);
    if (!f) return;
    // Replaces the painter's world transform and leaves it set, which paintEvent relies on when it
    // forms the inverse.
    painter->setWorldTransform(transform, false);
    drawContourLevels(f, levels, painter);
}

void txContour::paintEvent(QPaintEvent *) {
    ZenSingleBuffer *b = contour->getMyBuffer();
    // The whole paint reads the data; it waits for the interpreter.
    DataReadLocker lock(&dataLock());
    computeLevels();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // The frame is drawn in widget pixels, so it has to come before the image transform is set.
    painter.drawRect(0, 0, width() - 1, height() - 1);
    if (!b) return;

    const double nx = static_cast<double>(b->getNaxis(1));
    const double ny = static_cast<double>(b->getNaxis(2));
    const int rotation = b->getRotation();
    const bool straight = rotation == 0 || rotation == 180;
    // Each call acts on the image point before the calls above it, so read the steps from the
    // bottom up: half-pixel shift, flips, rotation, zoom with y pointing up, and the move to the
    // lower edge. Unrotated at zoom 2 and height 100, the image corner (0.5, 0.5) lands at (0,
    // 100).
    QTransform &t = drawingTransform;
    t.reset();
    t.translate(0, height());
    const double zoom = b->getZoomFactor();
    t.scale(zoom, -zoom);
    switch (rotation) {
    case 90:
        t.rotate(90);
        // A rotation about the origin turns the image out of the positive quadrant, and the shift
        // brings it back. At 90 degrees (x, y) becomes (ny - y, x), within 0..ny and 0..nx.
        t.translate(0, -ny);
        break;
    case 180:
        t.rotate(180);
        t.translate(-nx, -ny);
        break;
    case 270:
        t.rotate(270);
        t.translate(-nx, 0);
        break;
    default: break;
    }
    if (b->getFlipX()) {
        // The flips are meant on the screen. After a quarter turn the screen's horizontal axis is
        // the image's y axis, so a flip in x mirrors y there, and the other way round below.
        if (straight) {
            t.translate(nx, 0);
            t.scale(-1, 1);
        } else {
            t.translate(0, ny);
            t.scale(1, -1);
        }
    }
    if (b->getFlipY()) {
        if (straight) {
            t.translate(0, ny);
            t.scale(1, -1);
        } else {
            t.translate(nx, 0);
            t.scale(-1, 1);
        }
    }
    t.translate(-0.5, -0.5);

    paintContours(&painter, t);
    inverseTransform = painter.combinedTransform().inverted();

    // The part of the data on screen: the pixels whose squares the visible
    // rectangle reaches (pixel k spans [k - 0.5, k + 0.5)).
    const QRect visible = visibleRegion().boundingRect();
    // With nothing visible the buffer keeps the centre and size from the last paint.
    if (visible.isEmpty()) return;
    const QRectF data = inverseTransform.mapRect(QRectF(visible));
    // A visible range from 0.5 to 10.5 gives floor(1.0) = 1 and ceil(11.0) - 1 = 10, so a pixel
    // that is only touched at its edge isn't counted.
    const int x1 = static_cast<int>(std::floor(data.left() + 0.5));
    const int x2 = static_cast<int>(std::ceil(data.right() + 0.5)) - 1;
    const int y1 = static_cast<int>(std::floor(data.top() + 0.5));
    const int y2 = static_cast<int>(std::ceil(data.bottom() + 0.5)) - 1;
    b->imageCenterX = (x1 + x2) / 2;
    b->imageCenterY = (y1 + y2) / 2;
    b->visibleWidth = x2 - x1 + 1;
    b->visibleHeight = y2 - y1 + 1;
    if (zenMainWindow) zenMainWindow->updateTotalView();
    b->updateCombineDialog();
}

void txContour::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && zenMainWindow && zenMainWindow->mainView)
        if (ZenSingleBuffer *b = contour->getMyBuffer()) zenMainWindow->mainView->makeBufferCurrent(b);
    QWidget::mousePressEvent(event);
}

void txContour::mouseMoveEvent(QMouseEvent *event) {
    ZenSingleBuffer *b = contour->getMyBuffer();
    // Taking the focus here lets the arrow keys work as soon as the mouse moves over the drawing.
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    if (zenMainWindow) zenMainWindow->currentDataBuffer = b;
    if (!b) return;
    if (event->buttons() & Qt::LeftButton) {
        // Position in the buffer: the drag's height picks the level count,
        // its place brightness and contrast.
        const QPointF p = event->localPos() + QPointF(pos()) + QPointF(contour->pos());
        const QWidget *area = contour->parentWidget();
        const double W = area ? area->width() : contour->width();
        const double H = area ? area->height() : contour->height();
        if (W <= 0 || H <= 0) return;
        // A higher position means more levels: at y = 150 of 600 the count is 22, which gives 21
        // lines. The bounds hold when the drag leaves the area.
        levelCount = qBound(2, static_cast<int>((H - p.y()) / H * 30), 30);
        update();
        b->getWidget2D();
        b->setBrightnessContrast(static_cast<int>(p.x() / W * 1000),
                                 static_cast<int>(p.y() / H * 1000), true);
        return;
    }
    const QPointF d =
        inverseTransform.map(QPointF(nint(event->localPos().x()), nint(event->localPos().y())));
    // The cast cuts off the fraction, so adding 0.5 gives the nearest pixel for positive
    // positions.
    const int x = static_cast<int>(d.x() + 0.5), y = static_cast<int>(d.y() + 0.5);
    DataReadLocker lock(&dataLock(), tryLockNow);
    if (!lock.isLocked()) return; // busy: no readout this time
    if (bufferArrayWithData(b) && zenMainWindow) zenMainWindow->updateCursorInfo(x, y, x, y, true);
}

void txContour::keyPressEvent(QKeyEvent *event) {
    const Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // Arrow keys with Shift, Control or Alt, and keys pressed under the wait cursor, do nothing
    // here.
    if (cursor().shape() == Qt::WaitCursor || (event->modifiers() & held)) return;
    QPoint p = QCursor::pos();
    switch (event->key()) {
    case Qt::Key_Left: p.rx() -= 1; break;
    case Qt::Key_Right: p.rx() += 1; break;
    case Qt::Key_Up: p.ry() -= 1; break;
    case Qt::Key_Down: p.ry() += 1; break;
    default: QWidget::keyPressEvent(event); return;
    }
    // Moves the real mouse pointer by one screen pixel, so the readout follows through the usual
    // mouse move.
    QCursor::setPos(p);
}

void txContour::enterEvent(QEvent *) {
    setFocus(Qt::OtherFocusReason);
    contour->enterBuffer();
}

void txContour::leaveEvent(QEvent *) { contour->leaveBuffer(); }

// ---- Contour widget -------------------------------------------------------------------

ZenWidgetContour::ZenWidgetContour(QWidget *parent) : ZenBaseWidget(parent) {
    manualLevels = false;
    // The editor is made before the drawing, whose paint reads and writes its text.
    editor = new EscLineEdit(this);
    editor->setGeometry(0, 0, width(), 20);
    scrollArea = new QScrollArea(this);
    drawing = new txContour(scrollArea, this);
    scrollArea->setAlignment(Qt::AlignCenter);
    scrollArea->setWidget(drawing);
    scrollArea->setGeometry(0, 20, width(), height() - 20);
    editor->show();
    scrollArea->show();
    drawing->show();
    connect(editor, &QLineEdit::returnPressed, this, &ZenWidgetContour::newManualLevels);
    connect(editor, &EscLineEdit::escapePressed, this, &ZenWidgetContour::discardManualLevels);
}

void ZenWidgetContour::orientationChanged() { drawing->sizeToImage(); }

void ZenWidgetContour::applyZoom(double factor) {
    // The area is hidden while zoom and size change, so no paint sees one without the other. The
    // zoom is stored first because sizeToImage reads it from the buffer.
    scrollArea->hide();
    if (owner) owner->setZoomFactor(factor);
    drawing->sizeToImage();
    scrollArea->show();
}

void ZenWidgetContour::updateScaling() {
    if (!owner) return;
    DataReadLocker lock(&dataLock());
    Fits *f = bufferArrayWithData(owner);
    if (!f) return;
    // New scale limits make the manual levels obsolete, so the widget returns to automatic ones.
    // Without data both stay as they are.
    owner->computeScaleLimits(f);
    discardManualLevels();
}

void ZenWidgetContour::newManualLevels() {
    // Only the flag is set; computeLevels parses the text at the next paint.
    manualLevels = true;
    drawing->update();
}

void ZenWidgetContour::discardManualLevels() {
    manualLevels = false;
    editor->setBackground(autoColour);
    drawing->update();
}

void ZenWidgetContour::resizeEvent(QResizeEvent *event) {
    ZenBaseWidget::resizeEvent(event);
    editor->setGeometry(0, 0, width(), 20);
    // The editor takes 20 pixels at the top, and wedgeHeight stays free at the bottom.
    scrollArea->setGeometry(0, 20, width(), height() - wedgeHeight - 20);
    drawing->update();
}

void ZenWidgetContour::mouseMoveEvent(QMouseEvent *event) {
    // Moves that arrive at this widget are handed to the drawing in its own coordinates. mapFrom
    // takes whole pixels, so the fraction of the local position is added back.
    const QPointF local = drawing->mapFrom(this, event->pos()) + (event->localPos() - event->pos());
    QMouseEvent moved(event->type(), local, event->windowPos(), event->screenPos(), event->button(),
                      event->buttons(), event->modifiers());
    QApplication::sendEvent(drawing, &moved);
}
