/*
 * Shows a list value as a near-square grid of child buffers, one per list element, where an
 * element that is itself a list becomes a nested grid. init builds the children, collects their
 * dimension flags, and has decideLink judge whether they are alike enough to share one set of view
 * and spectral settings. Zoom, colour and spectral calls then go down from the grid to its
 * children, while a linked grid takes its tool-bar options and fit zoom from the child that
 * getDataBuffer finds. In table mode a table widget replaces the grid unless lists are nested, and
 * many of the forwarding calls do nothing.
 */
#include "ZenMultiBuffer.h"

#include <QAction>
#include <QActionGroup>
#include <QGridLayout>
#include <QPushButton>
#include <QResizeEvent>

#include <cmath>
#include <vector>

#include "Fits.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenSettings.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "displayWidgets.h"
#include "qtdavave.h"
#include "shellDialogs.h"
#include "txOutput.h"

namespace {

// A header-only HDU: a header without data.
bool headerOnly(const Fits *f) { return f && f->naxis[0] == 0; }

// Gives null for a null buffer, a buffer without a value, or a value of another type. headerOnly
// answers false for null, so the two can be chained without a check in between.
Fits *arrayOf(ZenBaseBuffer *b) {
    davaveType *v = b ? b->getValue() : nullptr;
    return v && v->type == typeFits ? v->fvalue : nullptr;
}

} // namespace

ZenMultiBuffer::ZenMultiBuffer(QWidget *parent, davaveType *v, int idx, const QString &name)
    : ZenBaseBuffer(parent) {
    // The container has to exist before init runs, because init installs the grid layout in it.
    container = new QWidget(this);
    init(v, idx, name);
}

// Used for a nested grid, whose parent is the enclosing grid.
ZenMultiBuffer::ZenMultiBuffer(ZenMultiBuffer *parent, davaveType *v, int idx, const QString &name)
    : ZenBaseBuffer(parent) {
    container = new QWidget(this);
    init(v, idx, name);
}

ZenMultiBuffer::~ZenMultiBuffer() {
    // The children go first, while container is still alive. Adding them to the layout made them
    // child widgets of container, so deleting container first would destroy them and leave
    // dangling pointers in the list. The layout likewise goes before the widget that owns it.
    qDeleteAll(children);
    children.clear();
    delete gridLayout;
    gridLayout = nullptr;
    delete container;
    container = nullptr;
    delete tableWidget;
    tableWidget = nullptr;
}

int ZenMultiBuffer::rowCount() const {
    // Division rounded up: 5 children in 3 columns give (5 + 2) / 3 = 2 rows. An empty grid has 0
    // columns and reports 0 rows instead of dividing by zero.
    return columns > 0 ? (children.size() + columns - 1) / columns : 0;
}

void ZenMultiBuffer::init(davaveType *v, int idx, const QString &name) {
    ZenBaseBuffer::init(idx, name);
    debugOutput("INIT MB    (%p) %s\n", static_cast<void *>(this), debugLabel.toUtf8().constData());
    // Held until init returns, so the list is read under the lock throughout. A nested grid runs
    // its own init inside this one, so the lock is requested again while it is already held for
    // reading.
    DataReadLocker lock(&dataLock());
    takeValue(v);
    hasNestedLists = linked = mixedDimensions = false;

    gridLayout = new QGridLayout(container);
    gridLayout->setSpacing(3);
    gridLayout->setContentsMargins(3, 3, 3, 3);

    // A value that is not a list leaves list null and n at 0, which produces an empty grid without
    // children.
    davaveTypeList *list = value && value->type == typeTxArr ? value->txarrvalue : nullptr;
    const int n = list ? static_cast<int>(list->size()) : 0;
    // The smallest column count whose square holds n children: n = 5 gives ceil(2.24) = 3 columns,
    // n = 4 gives exactly 2, n = 0 gives 0.
    columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    int row = 0, column = 0;
    bool all1D = true;
    for (int i = 0; i < n; ++i) {
        // A null element still gets a child, built on a default record, so that child i keeps
        // matching list element i.
        davaveType *element = (*list)[static_cast<size_t>(i)];
        // The child keeps a record copy that points at the element's payload;
        // the list itself stays the owner of the payload.
        auto *record = element ? new davaveType(*element) : new davaveType;
        ZenBaseBuffer *child;
        if (record->type == typeTxArr) {
            auto *m = new ZenMultiBuffer(this, record, i, debugLabel);
            // The nested grid has finished its own init by now, so its flags already cover
            // everything below it. Merging them with OR lets a cube deep in the tree show up in
            // the flags of the outermost grid.
            hasNestedLists = true;
            is1D |= m->is1D;
            is2D |= m->is2D;
            is3D |= m->is3D;
            isStringArray |= m->isStringArray;
            all1D = false;
            child = m;
        } else {
            auto *s = new ZenSingleBuffer(this, record, i, debugLabel);
            if (s->getNaxis(0) != 1) all1D = false;
            Fits *f = arrayOf(s);
            // A header-only array sets no dimension flag, and neither does an array with more than
            // three axes.
            if (record->type == typeFits && f && !headerOnly(f)) {
                const txint64 axes = f->naxis[0];
                if (axes == 1) is1D = true;
                else if (axes == 2) is2D = true;
                else if (axes == 3) is3D = true;
            } else if (record->type == typeStrarr) {
                isStringArray = true;
            }
            child = s;
        }
        children.append(child);
        gridLayout->addWidget(child, row, column);
        // Cells fill row by row: with 3 columns, child 4 lands in row 1, column 1.
        if (++column == columns) {
            column = 0;
            ++row;
        }
    }
    mixedDimensions = (is1D && (is2D || is3D)) || (is2D && is3D);
    // Needs the complete list of children, and must come before the code below, which branches on
    // linked.
    decideLink();

    if (linked) {
        // A linked grid starts with the view settings of its first child that has data.
        // Propagation is off because the children already hold their own values. setDimension
        // comes first, so that getDimension then tells which axis to copy center and width for.
        for (ZenBaseBuffer *c : qAsConst(children)) {
            if (headerOnly(arrayOf(c))) continue;
            setDimension(c->dimension, false);
            const int d = getDimension();
            setAxisCenter(c->ZenBaseBuffer::getAxisCenter(d), d, false);
            setAxisWidth(c->ZenBaseBuffer::getAxisWidth(d), d, false);
            setLinemapCont1(c->linemapCont1);
            setLinemapWidth1(c->linemapWidth1);
            setLinemapCont2(c->linemapCont2);
            setLinemapWidth2(c->linemapWidth2);
            break;
        }
    }
    resetSpecChannelRange();
    // all1D also stays true for an empty list, so this option is switched on there too.
    if (all1D) toolbarOptions.option[1] = true;
    viewMode = value && value->showAsTable() ? 3 : 0;
    tableWidget = new ZenWidgetTable(this);
    // Hidden at first; updateToolbarOptions later decides whether the table or the grid is
    // visible.
    tableWidget->hide();
}

// Children are linked only if each is a single buffer holding a Fits value and their shapes and
// third-axis calibration agree. Every early return before the comparison is settled leaves linked
// false, so one nested list or string array is enough to prevent linking.
void ZenMultiBuffer::decideLink() {
    linked = false;
    if (children.isEmpty()) return;
    for (ZenBaseBuffer *c : qAsConst(children)) {
        if (!qobject_cast<ZenSingleBuffer *>(c)) return;
        davaveType *v = c->getValue();
        if (!v || v->type != typeFits) return;
    }
    // A leading header-only element is not used as the reference. For a header followed by two
    // images, child 1 is the reference and the comparison starts at child 2. Only the first
    // position is excused: a later header-only child has 0 axes and fails the comparison with an
    // image.
    int ref = 0;
    if (headerOnly(arrayOf(children.at(0))) && children.size() > 1) ref = 1;
    // A child without an array keeps these defaults, so two such children compare as equal.
    struct Shape {
        txint64 axes = 0, n1 = 0, n2 = 0, n3 = 0;
        double crval = 1, crpix = 1, cdelt = 1;
    };
    auto shapeOf = [](ZenBaseBuffer *c) {
        Shape s;
        if (Fits *f = arrayOf(c)) {
            s.axes = f->naxis[0];
            s.n1 = f->axisLength(1);
            s.n2 = f->axisLength(2);
            s.n3 = f->axisLength(3);
            s.crval = f->getCRVAL(3);
            s.crpix = f->getCRPIX(3);
            s.cdelt = f->getCDELT(3);
        }
        return s;
    };
    const Shape r = shapeOf(children.at(ref));
    // With nothing after the reference there is nothing to compare, so a single array counts as
    // linked.
    if (ref + 1 >= children.size()) {
        linked = true;
        return;
    }
    // A list shown as a table is linked whatever the shapes of its arrays.
    if (value && value->showAsTable()) {
        linked = true;
        return;
    }
    for (int i = ref + 1; i < children.size(); ++i) {
        const Shape s = shapeOf(children.at(i));
        // Axis counts and lengths must match exactly. The calibration values may differ by up to
        // 1e-6, an absolute tolerance that does not scale with their size: 5.0 and 5.0000005
        // agree, 5.0 and 5.00001 do not.
        if (s.axes != r.axes || s.n1 != r.n1 || s.n2 != r.n2 || s.n3 != r.n3) return;
        if (std::fabs(s.crval - r.crval) > 1e-6) return;
        if (std::fabs(s.crpix - r.crpix) > 1e-6) return;
        if (std::fabs(s.cdelt - r.cdelt) > 1e-6) return;
    }
    linked = true;
}

// Null means either an index out of range or a child that is a nested grid, so callers have to
// check the result.
ZenSingleBuffer *ZenMultiBuffer::getSingleBuffer(int i) const {
    if (i < 0 || i >= children.size()) return nullptr;
    return qobject_cast<ZenSingleBuffer *>(children.at(i));
}

void ZenMultiBuffer::applySpecRangeIfLinked() {
    if (linked) applySpecXRange();
}

void ZenMultiBuffer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only the widget in use is resized here. The other one gets its geometry when
    // updateToolbarOptions shows it. A grid with nested lists uses the container even in table
    // mode.
    if (tableMode() && !hasNestedLists && tableWidget) tableWidget->setGeometry(rect());
    else if (container) container->setGeometry(rect());
}

// ---- Activation and tool-bar options -------------------------------------------------

void ZenMultiBuffer::activateBuffer() {
    debugOutput("ZenMultiBuffer::activateBuffer()\n");
    ZenBaseBuffer::activateBuffer();
    if (tableMode()) {
        if (zenMainWindow) {
            if (zenMainWindow->cubeSpectrum) zenMainWindow->cubeSpectrum->updateSpectralAxis();
            zenMainWindow->updateScaling();
        }
        if (tableWidget) tableWidget->restoreSpectrumSelection();
    } else {
        // The 1D children are activated before the data child, so the data child has the last word
        // on any state that activation shares.
        if (viewMode == 0 && is1D)
            for (ZenBaseBuffer *c : qAsConst(children))
                if (qobject_cast<ZenSingleBuffer *>(c) && c->is1D) c->activateBuffer();
        if (ZenBaseBuffer *d = getDataBuffer()) d->activateBuffer();
    }
    grabFocus();
}

ToolbarOptions ZenMultiBuffer::updateToolbarOptions() {
    ZenBaseBuffer::updateToolbarOptions();
    // Children refresh first, because a linked grid copies the options of its data child just
    // below and would otherwise copy stale ones.
    for (ZenBaseBuffer *c : qAsConst(children)) c->updateToolbarOptions();
    bool *o = toolbarOptions.option;
    ZenBaseBuffer *data = linked ? getDataBuffer() : nullptr;
    if (data) {
        toolbarOptions = data->getToolbarOptions();
        o = toolbarOptions.option;
    } else if (!linked) {
        // These three are off only when the grid has 1D data and neither images nor cubes.
        o[15] = o[16] = o[17] = !(is1D && !is2D && !is3D);
    }
    o[13] = o[14] = false;
    // Besides setting options, this is where the table and the grid swap visibility.
    if (tableMode() && !hasNestedLists) {
        if (container) container->hide();
        if (!tableWidget) tableWidget = new ZenWidgetTable(this);
        tableWidget->setGeometry(rect());
        tableWidget->show();
        o[4] = !tableWidget->getTableView() || !tableWidget->hasSpectrumSelected();
        o[2] = false;
        o[1] = true;
    } else {
        if (tableWidget) tableWidget->hide();
        if (container) {
            container->setGeometry(rect());
            container->show();
        }
        o[1] = o[2] = o[4] = true;
        o[8] = false;
        o[10] = linked && is3D;
        if (mixedDimensions) o[9] = false;
        if (viewMode == 0) {
            const bool tools = settings.viewingtools != 0;
            // The order of these three tests matters for mixed grids, as later ones overwrite
            // earlier ones. With 1D and 2D children, o[7] goes from false to true and o[12] stays
            // false; a cube then turns both on and switches o[4] off.
            if (is1D) o[7] = o[12] = false;
            if (is2D) {
                o[7] = true;
                o[12] = false;
                if (tools) o[1] = o[2] = false;
            }
            if (is3D) {
                o[7] = o[12] = true;
                o[4] = false;
                if (tools) o[1] = o[2] = false;
            }
        }
    }
    finishToolbarOptions();
    return toolbarOptions;
}

// ---- Zoom ----------------------------------------------------------------------------

void ZenMultiBuffer::setZoomFactor(double factor) {
    if (tableMode() || factor <= 0) return;
    // The grid keeps only the level derived from the factor, while the children receive the factor
    // itself.
    zoomLevel = zoomLevelFromFactor(factor);
    for (ZenBaseBuffer *c : qAsConst(children)) c->setZoomFactor(factor);
}

void ZenMultiBuffer::applyZoom(double factor) {
    // A fit that found nothing to fit (a non-positive factor) keeps the zoom.
    if (tableMode() || factor <= 0) return;
    for (ZenBaseBuffer *c : qAsConst(children)) c->applyZoom(factor);
    zoomLevel = zoomLevelFromFactor(factor);
}

// Mode 0 applies the given zoom as it is. Any other mode ignores that argument and computes a zoom
// from the cell size.
void ZenMultiBuffer::fitZoom(double zoom, int fitMode) {
    if (tableMode()) return;
    if (fitMode == 0) {
        applyZoom(zoom);
        return;
    }
    ZenMainWindow *mw = zenMainWindow;
    // Height to subtract for panels whose visibility differs from the current layout. With a wedge
    // of 40 and a spectrum panel of 150, a cube without the panel reserves 40 + 150 + 4 = 194.
    // Images with the panel still visible reserve 40 - 154 = -114, which adds height to the cells.
    int reserved = 0;
    if (mw && !mw->zoomChosenFlag && (is2D || is3D)) {
        const int w = mw->mainView ? mw->mainView->getWedge()->minimumHeight() : 0;
        const int s = mw->cubeSpectrum ? mw->cubeSpectrum->minimumHeight() : 0;
        reserved = w;
        if (is3D && !mw->spectrumPanelWasVisible) reserved = w + s + 4;
        else if (is2D && !is3D && mw->spectrumPanelWasVisible) reserved = w - (s + 4);
    }
    // Cleared after the test above has read it and before the return below, so that an empty grid
    // resets it as well.
    if (mw) mw->zoomChosenFlag = false;
    // An empty grid has no cell to fit.
    if (children.isEmpty() || columns <= 0) return;
    // Margin and spacing must equal the values given to the layout in init. A width of 1000 with 3
    // columns gives cells of (1000 - 6 - 6) / 3 = 329.
    const int m = 3, s = 3, c = columns, r = rowCount();
    const int cellW = (width() - 2 * m - (c - 1) * s) / c;
    const int cellH = (height() - reserved - 2 * m - (r - 1) * s) / r;
    // Stays non-positive until a fit is found. A linked grid lets its data child stand for the
    // rest; otherwise the smallest positive fit wins so that the largest image still fits its
    // cell: 2.0, -1 and 0.5 give 0.5.
    double z = -1;
    if (linked) {
        if (auto *d = qobject_cast<ZenSingleBuffer *>(getDataBuffer()))
            z = d->computeFitZoom(cellW, cellH, fitMode);
    } else {
        // Children that cannot be fitted (no array with two axes) report a
        // non-positive value and do not take part.
        for (ZenBaseBuffer *b : qAsConst(children)) {
            // Nested grids fail this cast and do not influence the fit, though applyZoom below
            // still hands them the result.
            auto *sb = qobject_cast<ZenSingleBuffer *>(b);
            Fits *f = arrayOf(sb);
            if (!sb || !f || headerOnly(f)) continue;
            const double cz = sb->computeFitZoom(cellW, cellH, fitMode);
            if (cz > 0 && (z <= 0 || cz < z)) z = cz;
        }
    }
    if (z <= 0) return;
    if (mw && mw->toolBar) mw->toolBar->setZoomText(z);
    applyZoom(z);
}

// ---- Operations passed on --------------------------------------------------------------

#define PASS_ON(call)                                                                            \
    do {                                                                                         \
        for (ZenBaseBuffer *child_ : qAsConst(children)) child_->call;                                   \
    } while (0)

// An unlinked grid has no common channel axis, so its ranges become zero. A linked one takes over
// the upper channel limit of its data child, and changes nothing if there is none.
void ZenMultiBuffer::resetSpecChannelRange() {
    if (!linked) {
        specChannelMin = specChannelMax = 0;
        specPhysicalMin = specPhysicalMax = 0;
        specYMin = specYMax = 0;
        return;
    }
    if (ZenBaseBuffer *d = getDataBuffer()) {
        d->resetSpecChannelRange();
        specChannelMax = d->getSpecChannelMax();
    }
}

void ZenMultiBuffer::setViewMode(txViewMode mode) {
    PASS_ON(setViewMode(mode));
    // Stored before the geometry is set, so that tableMode() is asked after the change.
    viewMode = mode;
    if (isVisible()) {
        if (tableMode() && !hasNestedLists && tableWidget) tableWidget->setGeometry(rect());
        else if (container) container->setGeometry(rect());
    }
}

void ZenMultiBuffer::stopMovie() {
    if (tableMode()) return;
    if (zenMainWindow && zenMainWindow->toolBar && zenMainWindow->toolBar->movieButton)
        zenMainWindow->toolBar->movieButton->setChecked(false);
    davaveTypeList *list = value && value->type == typeTxArr ? value->txarrvalue : nullptr;
    if (!list) return;
    // naxis[0] is the number of axes and naxis[3] the length of the third, so a 100 x 100 x 1
    // array does not count as a cube here. Nested lists are not searched.
    for (davaveType *e : *list)
        if (e && e->type == typeFits && e->fvalue && e->fvalue->naxis[0] >= 3 &&
            e->fvalue->naxis[3] > 1) {
            toolbarOptions.option[4] = false;
            break;
        }
}

void ZenMultiBuffer::updateCubeDialog() {
    if (tableMode()) return;
    // Goes to the window's current data buffer rather than to every child.
    if (zenMainWindow && zenMainWindow->currentDataBuffer)
        zenMainWindow->currentDataBuffer->updateCubeDialog();
}

void ZenMultiBuffer::updateOrientation() { if (!tableMode()) PASS_ON(updateOrientation()); }
void ZenMultiBuffer::reset() { if (!tableMode()) PASS_ON(reset()); }
void ZenMultiBuffer::updateCubeDisplay() { if (!tableMode()) PASS_ON(updateCubeDisplay()); }
void ZenMultiBuffer::enableMovie(bool on) { if (!tableMode()) PASS_ON(enableMovie(on)); }
void ZenMultiBuffer::setMovieSpeed(int ms) { if (!tableMode()) PASS_ON(setMovieSpeed(ms)); }
void ZenMultiBuffer::copyImage(int mode) { if (!tableMode()) PASS_ON(copyImage(mode)); }
void ZenMultiBuffer::applySpecXRange() { if (!tableMode()) PASS_ON(applySpecXRange()); }
void ZenMultiBuffer::applySpecYRange() { if (!tableMode()) PASS_ON(applySpecYRange()); }
void ZenMultiBuffer::setWidgetYRange(double &min, double &max) {
    // min and max are references, so a change made by one child is seen by the next child and by
    // the caller.
    if (!tableMode()) PASS_ON(setWidgetYRange(min, max));
}
void ZenMultiBuffer::updateCubeSpectrum() { if (!tableMode()) PASS_ON(updateCubeSpectrum()); }
void ZenMultiBuffer::notifyNewData() { if (!tableMode()) PASS_ON(notifyNewData()); }
void ZenMultiBuffer::setImageCenter(double x, double y) {
    if (!tableMode()) PASS_ON(setImageCenter(x, y));
}
void ZenMultiBuffer::setIgnoreValue(bool on, double v) {
    if (!tableMode()) PASS_ON(setIgnoreValue(on, v));
}

void ZenMultiBuffer::updateScaling() {
    if (tableMode() && tableWidget) tableWidget->updateScaling();
    // Runs in table mode too, so the children are kept up to date behind the table.
    PASS_ON(updateScaling());
}

void ZenMultiBuffer::redoManualSpectrum() { PASS_ON(redoManualSpectrum()); }

void ZenMultiBuffer::setScaleRange(int mode) {
    if (tableMode()) return;
    scaleRange = mode;
    PASS_ON(setScaleRange(mode));
}

void ZenMultiBuffer::setColormap(QAction *action) {
    if (tableMode()) return;
    colourmapAction = action;
    PASS_ON(setColormap(action));
}

void ZenMultiBuffer::setRotation(int degrees) {
    if (tableMode()) return;
    rotation = degrees;
    PASS_ON(setRotation(degrees));
}

void ZenMultiBuffer::setInvertColormap(bool on) {
    if (tableMode()) return;
    invertColormap = on;
    PASS_ON(setInvertColormap(on));
}

void ZenMultiBuffer::setFlipX(bool on) {
    if (tableMode()) return;
    flipX = on;
    PASS_ON(setFlipX(on));
}

void ZenMultiBuffer::setFlipY(bool on) {
    if (tableMode()) return;
    flipY = on;
    PASS_ON(setFlipY(on));
}

void ZenMultiBuffer::setBrightness(int v, bool propagate) {
    if (tableMode() || v == brightness) return;
    // Stored before the signal is sent: a receiver that answers by setting the same value again is
    // stopped by the comparison above, which prevents a loop.
    brightness = v;
    PASS_ON(setBrightness(v, propagate));
    emit newBrightness(v);
    updateColourtable();
}

void ZenMultiBuffer::setContrast(int v, bool propagate) {
    if (tableMode() || v == contrast) return;
    contrast = v;
    PASS_ON(setContrast(v, propagate));
    emit newContrast(v);
    updateColourtable();
}

void ZenMultiBuffer::setBrightnessContrast(int b, int c, bool propagate) {
    // Returns only if both values are unchanged. Setting the pair together needs one pass over the
    // children, but both signals are sent even when just one value differs.
    if (tableMode() || (b == brightness && c == contrast)) return;
    brightness = b;
    contrast = c;
    PASS_ON(setBrightnessContrast(b, c, propagate));
    emit newBrightness(b);
    emit newContrast(c);
    updateColourtable();
}

void ZenMultiBuffer::setScaling(int v, bool propagate) {
    if (tableMode() || v == scaling) return;
    scaling = v;
    PASS_ON(setScaling(v, propagate));
}

void ZenMultiBuffer::setCubeMode(txCubeMode mode, bool propagate) {
    cubeMode = mode;
    // Children are called with propagation off, so a nested grid stores the mode without handing
    // it further down.
    if (propagate) PASS_ON(setCubeMode(mode, false));
}

void ZenMultiBuffer::setDimension(int d, bool propagate) {
    dimension = d;
    if (!hasNestedLists && propagate) PASS_ON(setDimension(d, false));
}

void ZenMultiBuffer::setAxisCenter(double v, int axis, bool propagate) {
    // Axis 0 stands for the current dimension: if getDimension() is 3, the value is stored for
    // axis 3. The children receive the original argument, including a 0.
    ZenBaseBuffer::setAxisCenter(v, axis == 0 ? getDimension() : axis, false);
    needRescale = true;
    if (!hasNestedLists && propagate) PASS_ON(setAxisCenter(v, axis, false));
}

void ZenMultiBuffer::setAxisWidth(double v, int axis, bool propagate) {
    ZenBaseBuffer::setAxisWidth(v, axis == 0 ? getDimension() : axis, false);
    needRescale = true;
    if (!hasNestedLists && propagate) PASS_ON(setAxisWidth(v, axis, false));
}

void ZenMultiBuffer::setLinemap(bool c1, bool c2, int center, int width, int cont1, int width1,
                                int cont2, int width2) {
    if (tableMode() || hasNestedLists) return;
    PASS_ON(setLinemap(c1, c2, center, width, cont1, width1, cont2, width2));
}

void ZenMultiBuffer::setTracking(bool on, bool propagate) {
    // The call first climbs to the outermost grid and only then goes down. Passing false on the
    // way down is essential, since a nested grid called with true would send the call back up
    // without end.
    if (propagate && parentBuffer) {
        parentBuffer->setTracking(on, true);
        return;
    }
    PASS_ON(setTracking(on, false));
}

#undef PASS_ON

// ---- Widgets, data child and colours ---------------------------------------------------

void ZenMultiBuffer::grabFocus() {
    // Leaves the focus alone while the user is typing in the console, as activating a buffer would
    // otherwise interrupt the input.
    if (davaveConsole && davaveConsole->inputLine() && davaveConsole->inputLine()->hasFocus())
        return;
    if (tableMode()) {
        if (tableWidget && tableWidget->getTableView())
            tableWidget->getTableView()->setFocus(Qt::OtherFocusReason);
    } else if (container) {
        container->setFocus(Qt::OtherFocusReason);
    }
}

ZenBaseWidget *ZenMultiBuffer::getCurrentWidget() {
    // Null whenever the grid itself is displayed, so callers must be ready for it.
    return tableMode() && !hasNestedLists ? tableWidget : nullptr;
}

ZenBaseBuffer *ZenMultiBuffer::getDataBuffer() {
    // Searches depth first in list order, so a nested grid is searched completely before the next
    // sibling. The result is null when no child offers a data buffer.
    for (ZenBaseBuffer *c : qAsConst(children))
        if (ZenBaseBuffer *d = c->getDataBuffer()) return d;
    return nullptr;
}

bool ZenMultiBuffer::hasSpectrum() {
    if (is3D) return true;
    // The null test on tableWidget is needed: getCurrentWidget() returns null for a grid, and a
    // missing table would compare equal to that.
    if (tableWidget && getCurrentWidget() == tableWidget)
        return tableWidget->getTableView() && tableWidget->hasSpectrumSelected();
    return false;
}

void ZenMultiBuffer::updateColourtable() {
    const std::vector<QRgb> table = buildColourTable();
    // An empty table leaves the present colours in place, but the viewing tools and the wedge are
    // still refreshed below.
    if (!table.empty()) {
        const QVector<QRgb> colours(table.begin(), table.end());
        for (ZenBaseBuffer *c : qAsConst(children)) {
            auto *s = qobject_cast<ZenSingleBuffer *>(c);
            // Nested grids are skipped, as this loop recolours direct single children only.
            if (!s) continue;
            if (s->image && !s->image->isNull()) s->image->setColorTable(colours);
            if (s->currentWidget) s->currentWidget->updateColours();
        }
    }
    if (zenMainWindow) {
        zenMainWindow->refreshViewingTools();
        zenMainWindow->updateWedge();
    }
}
