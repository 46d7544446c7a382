/*
 * Keeps the display buffers in a map by variable index and shows them above the colour wedge,
 * either one at a time or in a grid of two or four panes. A new value enters through createBuffer
 * or updateBuffer, which build the buffer, make it current and hand it to the grid if there is
 * one. The view's map decides which buffers exist, while the grid's pane table only records what
 * is on display, so a buffer can exist without a pane. The main window's data buffer pointer
 * follows the current buffer and has to be cleared before a buffer is deleted. The slots at the
 * end pass tool bar and menu requests on to the current buffer.
 */
#include "ZenMainView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QEventLoop>
#include <QPointer>
#include <QTime>

#include <cstdlib>

#include "ZenBaseBuffer.h"
#include "ZenMainWindow.h"
#include "tetrix.h"
#include "davaveType.h"
#include "guiServices.h"
#include "txOutput.h"

// ---- Placeholder -------------------------------------------------------

dummyBuffer::dummyBuffer(QWidget *parent, int p) : QWidget(parent), pane(p) {}

// The pane number is zero or more, which activeIDChanged takes as a pane and not as a buffer
// index.
void dummyBuffer::mousePressEvent(QMouseEvent *) { emit currentID(pane); }

// ---- Grid ------------------------------------------------------------------------------

ZenGrid::ZenGrid(ZenMainView *v, int count) : QWidget(v), view(v) {
    layout = new QGridLayout(this);
    layout->setSpacing(1);
    layout->setContentsMargins(1, 1, 1, 1);
    // Panes count row by row: 0 and 1 on top, 2 and 3 below. With two panes the last two
    // placeholders stay null, so code that walks all four must test them.
    for (int i = 0; i < count && i < 4; ++i) {
        placeholders[i] = new dummyBuffer(this, i);
        panes[i] = placeholders[i];
        connect(placeholders[i], &dummyBuffer::currentID, this, &ZenGrid::activeIDChanged);
        layout->addWidget(placeholders[i], rowOf(i), columnOf(i));
        placeholders[i]->show();
    }
    activePane = 0;
}

// Row 1, column 0 gives pane 1 * 2 + 0 = 2. The pane's former widget is hidden, not deleted: a
// placeholder is needed again when the buffer leaves.
void ZenGrid::addWidget(QWidget *widget, int row, int column) {
    debugOutput("addWidget: %i %i\n", row, column);
    const int pane = row * columns() + column;
    if (QWidget *old = panes.value(pane, nullptr)) old->hide();
    layout->addWidget(widget, row, column);
    panes[pane] = widget;
    activeIDChanged(pane);
}

// Takes the lowest pane that still shows its placeholder; when none is free, the buffer replaces
// whatever is in the active pane.
void ZenGrid::placeBuffer(QWidget *buffer) {
    for (int i = 0; i < 4; ++i) {
        // isHidden tells whether the placeholder itself was hidden, so the test also works while
        // the grid as a whole is not on screen yet.
        if (placeholders[i] && panes.value(i) == placeholders[i] && !placeholders[i]->isHidden()) {
            activePane = i;
            break;
        }
    }
    // A displaced buffer leaves the layout but stays in the view's map, so it can be placed again
    // later.
    if (QWidget *old = panes.value(activePane, nullptr)) {
        layout->removeWidget(old);
        old->hide();
    }
    panes[activePane] = buffer;
    layout->addWidget(buffer, rowOf(activePane), columnOf(activePane));
    update();
}

// Puts the placeholder back and makes the freed pane active. A buffer that has no pane, for
// instance one displaced by placeBuffer, leaves the grid unchanged. The buffer is not hidden here,
// as both callers delete it next.
void ZenGrid::removeBuffer(QWidget *buffer) {
    int pane = -1;
    for (auto it = panes.constBegin(); it != panes.constEnd(); ++it)
        if (it.value() == buffer) pane = it.key();
    if (pane < 0) return;
    layout->removeWidget(buffer);
    activePane = pane;
    layout->addWidget(placeholders[pane], rowOf(pane), columnOf(pane));
    placeholders[pane]->show();
    panes[pane] = placeholders[pane];
    update();
}

// A value of zero or more is a pane number; a negative one is a negated buffer index. For -7,
// buffer 7 is looked up in the layout, and if it sits at row 1, column 0 the active pane becomes
// 2. A buffer without a pane leaves the active pane as it was.
void ZenGrid::activeIDChanged(int id) {
    if (id >= 0) {
        activePane = id;
    } else if (ZenBaseBuffer *b = view->getBuffer(-id)) {
        const int at = layout->indexOf(b);
        if (at >= 0) {
            int row, column, rs, cs;
            layout->getItemPosition(at, &row, &column, &rs, &cs);
            activePane = row * columns() + column;
        }
    }
    update();
}

void ZenGrid::paintEvent(QPaintEvent *) {
    QWidget *w = panes.value(activePane, nullptr);
    if (!w) return;
    const int at = layout->indexOf(w);
    if (at < 0) return;
    const QRect cell = layout->itemAt(at)->geometry();
    QPainter painter(this);
    // Two pixels around the cell: the cells are one pixel apart, so the
    // frame covers the spacing and one pixel of the pane's own edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    // A cell at 1,1 that is 100 wide and high gives an outer square at 0,0 of side 102.
    const QRect outer = cell.adjusted(-1, -1, 1, 1);
    painter.drawRect(outer.left(), outer.top(), outer.width(), 2);
    // QRect's bottom is the last row inside the rectangle, 101 in that example, so the bar starts
    // at 100 to cover rows 100 and 101. The right bar below works the same way.
    painter.drawRect(outer.left(), outer.bottom() - 1, outer.width(), 2);
    painter.drawRect(outer.left(), outer.top(), 2, outer.height());
    painter.drawRect(outer.right() - 1, outer.top(), 2, outer.height());
}

// ---- View -------------------------------------------------------------------------------

ZenMainView::ZenMainView(ZenMainWindow *parent) : QWidget(parent), mainWindow(parent) {
    wedge = new ZenWedge(this);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 0, 10));
    setPalette(p);
    setAutoFillBackground(true);
}

ZenMainView::~ZenMainView() {
    // Deleting a child also takes it off its parent's list, so the QWidget destructor does not
    // delete the wedge a second time.
    delete wedge;
    wedge = nullptr;
}

void ZenMainView::updateWedge() { wedge->update(); }

// Before a buffer goes: the main window's data buffer may be the buffer
// itself or, for a list, one of the buffers inside it.
void ZenMainView::forgetCurrentDataBufferIn(ZenBaseBuffer *buffer) {
    // A reference, so that the assignment below clears the main window's own pointer and not a
    // copy.
    ZenBaseBuffer *&current = mainWindow->currentDataBuffer;
    if (current && (current == buffer || buffer->isAncestorOf(current))) current = nullptr;
}

// Returns null for a null value or a type that has no display. The map entry is overwritten
// without deleting what it held, so an index in use must be taken out first, as updateBuffer does.
// The recently used list is left to setCurrentBuffer.
ZenBaseBuffer *ZenMainView::createBuffer(int index, davaveType *value) {
    if (!value) return nullptr;
    // Stays null while the buffer's constructor runs, and also when the type turns out to have no
    // display.
    mainWindow->currentDataBuffer = nullptr;
    ZenBaseBuffer *buffer = nullptr;
    if (value->type == typeFits || value->type == typeStrarr)
        buffer = new ZenSingleBuffer(this, value, 0, QString());
    else if (value->type == typeTxArr)
        buffer = new ZenMultiBuffer(this, value, 0, QString());
    else
        return nullptr;
    buffers[index] = buffer;
    currentIndex = index;
    mainWindow->currentDataBuffer = buffer->getDataBuffer();
    if (grid) grid->placeBuffer(buffer);
    // The buffer gets its pane's size at once: a fit zoom before the next
    // layout pass measures it.
    relayout();
    // With a grid, relayout only sizes the grid itself; activating the layout passes that size on
    // to the panes.
    if (grid) grid->layout->activate();
    return buffer;
}

// Replaces the buffer instead of changing it in place. The type is checked before the old buffer
// is taken out, so a value that cannot be shown leaves the old display intact.
ZenBaseBuffer *ZenMainView::updateBuffer(int index, davaveType *value) {
    if (!value || (value->type != typeFits && value->type != typeStrarr && value->type != typeTxArr))
        return nullptr;
    ZenBaseBuffer *old = buffers.take(index);
    if (!old) return createBuffer(index, value);
    if (grid) grid->removeBuffer(old);
    // The settings are copied out now because the old buffer is gone before the new one exists.
    const int scaleRange = old->getScaleRange();
    const txCubeMode cubeMode = old->getCubeMode();
    QAction *colourmap = old->getColourmapAction();
    const double zoom = old->getZoomFactor(), zoom3D = old->getZoomFactor3D();
    const int brightness = old->getBrightness(), contrast = old->getContrast();
    const int scaling = old->getScaling(), rotation = old->getRotation();
    const bool invert = old->getInvertColormap(), flipX = old->getFlipX(), flipY = old->getFlipY();
    const bool inCombiner = old->inCombiner;
    forgetCurrentDataBufferIn(old);
    delete old;
    ZenBaseBuffer *buffer = createBuffer(index, value);
    if (!buffer) return nullptr;
    if (keepDisplaySettings.load()) {
        buffer->setScaleRange(scaleRange);
        buffer->setCubeMode(cubeMode, false);
        buffer->setColormap(colourmap);
        buffer->setZoomFactor(zoom);
        buffer->setZoomFactor3D(zoom3D);
        buffer->setBrightness(brightness, false);
        buffer->setContrast(contrast, false);
        buffer->setScaling(scaling, false);
        buffer->setRotation(rotation);
        buffer->setInvertColormap(invert);
        buffer->setFlipX(flipX);
        buffer->setFlipY(flipY);
    }
    // Carried over even when the display settings are not kept.
    buffer->inCombiner = inCombiner;
    return buffer;
}

// The current index is not changed. If it named this buffer, getCurrentBuffer returns null and the
// forwarding slots do nothing until another buffer becomes current.
void ZenMainView::deleteBuffer(int index) {
    if (ZenBaseBuffer *b = buffers.take(index)) {
        if (grid) grid->removeBuffer(b);
        forgetCurrentDataBufferIn(b);
        delete b;
    }
    recent.removeAll(index);
}

// Keeps the recent list newest first and without duplicates: 3, 5, 8 becomes 8, 3, 5 when 8 is
// made current. An index without a buffer is entered too and clears the data buffer.
void ZenMainView::setCurrentBuffer(int index) {
    recent.removeAll(index);
    recent.prepend(index);
    currentIndex = index;
    ZenBaseBuffer *b = buffers.value(index, nullptr);
    mainWindow->currentDataBuffer = b ? b->getDataBuffer() : nullptr;
}

// Finds the index by searching the map for the pointer, so a buffer nested inside a list is not
// found and nothing happens.
void ZenMainView::makeBufferCurrent(ZenBaseBuffer *buffer) {
    int index = -1;
    for (auto it = buffers.constBegin(); it != buffers.constEnd(); ++it)
        if (it.value() == buffer) index = it.key();
    if (index == -1) return;
    setCurrentBuffer(index);
    buffer->activateBuffer();
    mainWindow->applyBufferOptions();
    if (grid) grid->activeIDChanged(-index);
}

// Without a grid no buffer counts as placed and all are hidden, so the caller has to show the one
// it wants.
void ZenMainView::hideUnplacedBuffers() {
    for (ZenBaseBuffer *b : qAsConst(buffers)) {
        bool placed = false;
        if (grid)
            for (QWidget *w : qAsConst(grid->panes))
                if (w == b) placed = true;
        if (!placed) b->hide();
    }
}

void ZenMainView::setGridMode(int count) {
    if (count != 1 && count != 2 && count != 4) return;
    paneMode = count;
    if (grid) {
        // The buffers must return to the view first, since deleting the grid deletes its child
        // widgets as well.
        for (ZenBaseBuffer *b : qAsConst(buffers)) {
            b->setParent(this);
            b->hide();
        }
        delete grid;
        grid = nullptr;
    }
    ZenBaseBuffer *current = getCurrentBuffer();
    if (count == 1) {
        if (current) current->show();
        relayout();
        return;
    }
    grid = new ZenGrid(this, count);
    grid->setGeometry(0, 0, width(), height() - wedge->minimumHeight());
    grid->show();
    if (current) {
        grid->addWidget(current, 0, 0);
        current->show();
    }
    // Starts at 1 because setCurrentBuffer puts the current buffer at the front, and that one
    // already has pane 0. With four panes and a recent list of 8, 3, 5, buffer 8 gets pane 0, 3
    // gets pane 1, 5 gets pane 2, and pane 3 keeps its placeholder. Indexes whose buffer is gone
    // are skipped.
    for (int i = 1; i < recent.size() && i < count; ++i) {
        if (ZenBaseBuffer *b = buffers.value(recent.at(i), nullptr)) {
            grid->placeBuffer(b);
            b->show();
        }
    }
    relayout();
}

void ZenMainView::relayout() {
    const int w = width(), h = height(), wh = wedge->minimumHeight();
    if (grid) {
        grid->setGeometry(0, 0, w, h - wh);
        wedge->setGeometry(0, h - wh, w, wh);
        return;
    }
    // Hidden buffers are sized too, so they already fit when shown. At height 600 with a wedge of
    // 40, a buffer gets 560 and the wedge starts at 560; with option 1 set the buffer takes all
    // 600.
    for (ZenBaseBuffer *b : qAsConst(buffers)) {
        if (b->getToolbarOptions().option[1]) {
            b->setGeometry(0, 0, w, h);
        } else {
            b->setGeometry(0, 0, w, h - wh);
            wedge->setGeometry(0, h - wh, w, wh);
        }
    }
    // The loop places the wedge only along with a buffer, so an empty view does it here.
    if (buffers.isEmpty()) wedge->setGeometry(0, h - wh, w, wh);
}

void ZenMainView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

// ---- Forwarding ---------------------------------------------------------------------

void ZenMainView::setAutoScale(bool scale) {
    // Switching on updates the current buffer's scaling at once; switching off only stores the
    // flag.
    autoScale = scale;
    if (ZenBaseBuffer *b = getCurrentBuffer())
        if (scale) b->updateScaling();
}
void ZenMainView::saveImage() { if (ZenBaseBuffer *b = getCurrentBuffer()) b->saveImage(); }
void ZenMainView::saveFits() { if (ZenBaseBuffer *b = getCurrentBuffer()) b->saveFits(); }
void ZenMainView::printImage() { if (ZenBaseBuffer *b = getCurrentBuffer()) b->printImage(); }
void ZenMainView::updateOrientation() { if (ZenBaseBuffer *b = getCurrentBuffer()) b->updateOrientation(); }
void ZenMainView::reset() { if (ZenBaseBuffer *b = getCurrentBuffer()) b->reset(); }
void ZenMainView::setColormap(QAction *a) { if (ZenBaseBuffer *b = getCurrentBuffer()) b->setColormap(a); }
void ZenMainView::setInvertColormap(bool on) { if (ZenBaseBuffer *b = getCurrentBuffer()) b->setInvertColormap(on); }
void ZenMainView::setBrightness(int v) { if (ZenBaseBuffer *b = getCurrentBuffer()) b->setBrightness(v, false); }
void ZenMainView::setContrast(int v) { if (ZenBaseBuffer *b = getCurrentBuffer()) b->setContrast(v, false); }
void ZenMainView::setMovieSpeed(int ms) { if (ZenBaseBuffer *b = getCurrentBuffer()) b->setMovieSpeed(ms); }
void ZenMainView::enableMovie(bool on) { if (ZenBaseBuffer *b = getCurrentBuffer()) b->enableMovie(on); }
void ZenMainView::slotRedoManualSpectrum() { if (ZenBaseBuffer *b = getCurrentBuffer()) b->redoManualSpectrum(); }
// The game runs in a window of its own, in a local event loop that leaves
// the rest of the program usable (a modal exec would block it).
void ZenMainView::playTetris() {
    std::srand(static_cast<unsigned>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    // The pointer turns null if the window is destroyed while the loop runs, and the final delete
    // then does nothing.
    QPointer<TetrixWindow> game = new TetrixWindow;
    game->setModal(false);
    QEventLoop loop;
    connect(game.data(), &QDialog::finished, &loop, &QEventLoop::quit);
    // Destruction need not emit finished, and without this second connection the loop would then
    // keep running.
    connect(game.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    game->show();
    loop.exec();
    delete game.data();
}
