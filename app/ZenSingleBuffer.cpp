/*
 * Shows one array or string array through a set of interchangeable widgets, created when first
 * needed, of which one is current. Data flows from the value through a cube reduction, scale
 * limits and byte scaling into an 8-bit indexed image that the widgets draw, and needRescale tells
 * whether the cube reduction must run again. Changing a setting mostly stores it and then redraws
 * through updateScaling or updateColourtable, so dependent settings have to be stored before the
 * one that redraws. Inside a linked multi buffer the spectral settings are read from the parent,
 * and setters write both copies. Reads of the data take the shared data lock.
 */
#include "ZenSingleBuffer.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QReadLocker>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStyle>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Fits.h"
#include "ZenDisplayOrientation.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenSettings.h"
#include "cubeStats.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "displayWidgets.h"
#include "qtdavave.h"
#include "shellDialogs.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

// Identifies a widget by its class, so that a view mode can be matched against widgets that
// already exist. It is separate from the view mode because one mode can need different widgets:
// mode 0 means Kind1D for a spectrum and Kind2D for an image.
enum WidgetKind { NoWidget, Kind1D, Kind2D, KindWiregrid, KindContour, KindTable, Kind3D };

// A null widget fails all the casts and gives NoWidget, so callers need no check of their own.
int kindOf(const ZenBaseWidget *w) {
    if (qobject_cast<const ZenWidget1D *>(w)) return Kind1D;
    if (qobject_cast<const ZenWidget2D *>(w)) return Kind2D;
    if (qobject_cast<const ZenWidgetWiregrid *>(w)) return KindWiregrid;
    if (qobject_cast<const ZenWidgetContour *>(w)) return KindContour;
    if (qobject_cast<const ZenWidgetTable *>(w)) return KindTable;
    if (qobject_cast<const ZenWidget3D *>(w)) return Kind3D;
    return NoWidget;
}

// A unit that holds a header without data.
bool headerOnly(const Fits *f) { return f && f->naxis[0] == 0; }

// A string key's text without the blanks that pad it; empty when absent.
std::string keyText(const Fits *f, const char *key) {
    txString t;
    if (!f->getStringKey(key, t)) return std::string();
    std::string s = t.c_str();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// "Rounded": add 0.5 and truncate toward zero.
int rounded(double x) { return static_cast<int>(x + 0.5); }

} // namespace

ZenSingleBuffer::ZenSingleBuffer(QWidget *parent, davaveType *v, int idx, const QString &name)
    : ZenBaseBuffer(parent) {
    init(v, idx, name);
}

ZenSingleBuffer::ZenSingleBuffer(ZenMultiBuffer *parent, davaveType *v, int idx,
                                 const QString &name)
    : ZenBaseBuffer(parent) {
    init(v, idx, name);
}

// Deleting the image also frees a block that adoptDisplayBytes handed to it, through the cleanup
// function stored in the QImage. There is no double delete, because displayBytes was pointed at a
// fresh Fits when that block was handed over.
ZenSingleBuffer::~ZenSingleBuffer() {
    delete currentWidget;
    delete cubeImage;
    delete manualSpectrum;
    delete image;
    delete displayBytes;
}

// Holds the data lock for the whole set-up, and getNaxis takes it again further down, so nested
// read locking in one thread has to work. The dimension flags must be set before the widget is
// made and before the channel range and line map are reset, since both resets ask for the current
// dimension.
void ZenSingleBuffer::init(davaveType *v, int idx, const QString &name) {
    ZenBaseBuffer::init(idx, name);
    debugOutput("   INIT SB (%p) %s\n", static_cast<void *>(this), debugLabel.toUtf8().constData());
    std::fflush(stdout);
    DataReadLocker lock(&dataLock());
    takeValue(v);
    currentWidget = previousWidget = nullptr;
    hasManualSpectrum = false;
    needRescale = true;
    Fits *f = array();
    const txint64 n = getNaxis(0);
    if (f) {
        // An array with no axes or with more than three sets none of the flags and leaves the
        // dimension as it was.
        if (n == 2) {
            is2D = true;
            setDimension(2, false);
        } else if (n == 3) {
            is3D = true;
            setDimension(3, false);
        } else if (n == 1) {
            is1D = true;
            setDimension(1, false);
        }
        if (n >= 2) {
            // The view starts at the middle of the picture: an axis of 300 pixels gives a centre
            // of 150.
            imageCenterX = f->naxis[1] * 0.5;
            imageCenterY = f->naxis[2] * 0.5;
        }
    } else if (value && value->type == typeStrarr) {
        isStringArray = true;
    }
    ignore = false;
    firstData3D = true;
    visibleWidth = visibleHeight = -1;
    ignoreValue = 1e-10;
    cubeImage = new Fits;
    manualSpectrum = new Fits;
    if (!displayBytes) displayBytes = new Fits;
    // A one-pixel placeholder keeps the image pointer usable until the first rebuild. That rebuild
    // normally changes the size, which is what makes updateScaling tell the widget to lay itself
    // out anew.
    image = new QImage(1, 1, QImage::Format_Indexed8);
    image->setColorCount(256);
    image->fill(0);

    ZenBaseWidget *first = nullptr;
    // When the parent shows the whole list as one table, this child gets no widget at all and
    // currentWidget stays null. This is why the methods below test currentWidget before using it.
    if (value && value->showAsTable()) {
        if (!(parentBuffer && parentBuffer->viewMode == 3)) first = new ZenWidgetTable(this);
        viewMode = 3;
    } else {
        // Everything without exactly one axis starts in the 2D widget, cubes included; they show a
        // plane or a combination of planes there.
        if (n == 1) first = new ZenWidget1D(this);
        else first = new ZenWidget2D(this);
        viewMode = 0;
    }
    if (first) widgets.append(first);
    if (!widgets.isEmpty()) currentWidget = widgets.last();

    // Lets the two spin boxes follow settings changed on the buffer. The setters emit these
    // signals only for a buffer without a parent, so a child's connections stay quiet when its own
    // setters run.
    if (f && n >= 2 && zenMainWindow && zenMainWindow->imageDisplay) {
        connect(this, &ZenBaseBuffer::newBrightness, zenMainWindow->imageDisplay->brightnessBox,
                &QSpinBox::setValue);
        connect(this, &ZenBaseBuffer::newContrast, zenMainWindow->imageDisplay->contrastBox,
                &QSpinBox::setValue);
    }
    resetSpecChannelRange();
    resetLinemap();
}

// ---- Dimension and axes ------------------------------------------------------------------

txint64 ZenSingleBuffer::getNaxis(int which) {
    DataReadLocker lock(&dataLock());
    if (!value) return 0;
    if (value->type == typeFits) {
        const Fits *f = value->fvalue;
        if (!f) return 0;
        // Index 0 asks for the number of axes, 1 to 3 for a length. An axis the array lacks counts
        // as length 1, so a 300 x 200 image answers 2, 300, 200 and 1 for indices 0 to 3, and
        // callers can multiply or compare lengths without checking the axis count.
        if (which == 0) return f->naxis[0];
        if (which >= 1 && which <= 3) return which <= f->naxis[0] ? f->naxis[which] : 1;
        return 0;
    }
    // A string array looks like a single axis whose length is the number of strings; index 0 falls
    // through to the same 1.
    if (value->type == typeStrarr) {
        if (which == 1) return value->arrvalue ? value->arrvalue->count() : 0;
        return 1;
    }
    return 0;
}

// A request for axis 2 on a one-axis array is turned into axis 1 before it is stored, so the
// linked parent also receives the corrected number.
void ZenSingleBuffer::setDimension(int d, bool propagate) {
    if (d == 2)
        if (Fits *f = array())
            if (f->naxis[0] == 1) d = 1;
    dimension = d;
    if (ZenMultiBuffer *p = linkedParent()) p->setDimension(d, propagate);
}

// A header-only unit has no spectral axis to share, so it keeps its own settings even when its
// siblings are linked. All linked getters and setters go through this test by way of linkedParent.
bool ZenSingleBuffer::isLinkedChild() const {
    if (!parentBuffer || !parentBuffer->linked) return false;
    return !headerOnly(array());
}

ZenMultiBuffer *ZenSingleBuffer::linkedParent() const {
    return isLinkedChild() ? parentBuffer : nullptr;
}

// ---- Widgets and view modes --------------------------------------------------------------

int ZenSingleBuffer::widgetKindFor(txViewMode mode) {
    // String arrays can only be tabulated, so the mode is ignored for them. For arrays the axis
    // count decides in two cases: mode 0 picks the spectrum or the image widget, and mode 4 exists
    // for cubes alone.
    if (!value) return NoWidget;
    if (value->type == typeStrarr) return KindTable;
    if (value->type != typeFits) return NoWidget;
    const txint64 n = getNaxis(0);
    switch (mode) {
    case 0: return n < 2 ? Kind1D : Kind2D;
    case 1: return KindWiregrid;
    case 2: return KindContour;
    case 3: return KindTable;
    case 4: return n == 3 ? Kind3D : NoWidget;
    default: return NoWidget;
    }
}

// Adds the new widget to the list but leaves it hidden and does not make it current. Callers
// decide that, and updateToolbarOptions later shows it. An unknown kind returns null and leaves
// the list unchanged.
ZenBaseWidget *ZenSingleBuffer::makeWidget(int kind) {
    ZenBaseWidget *w = nullptr;
    switch (kind) {
    case Kind1D: w = new ZenWidget1D(this); break;
    case Kind2D: w = new ZenWidget2D(this); break;
    case KindWiregrid: w = new ZenWidgetWiregrid(this); break;
    case KindContour: w = new ZenWidgetContour(this); break;
    case KindTable: w = new ZenWidgetTable(this); break;
    case Kind3D: w = new ZenWidget3D(this); break;
    default: return nullptr;
    }
    w->setGeometry(0, 0, width(), height());
    w->hide();
    widgets.append(w);
    return w;
}

// Reuses a widget of the wanted kind if there is one, so its state survives switching back and
// forth. If the mode has no widget for this value, such as mode 4 on a flat image, makeWidget adds
// nothing and the last widget of the list becomes current, while viewMode still takes the new
// mode. Nothing is shown here; that happens in updateToolbarOptions.
void ZenSingleBuffer::setViewMode(txViewMode mode) {
    const int kind = widgetKindFor(mode);
    ZenBaseWidget *found = nullptr;
    if (kind != NoWidget)
        for (ZenBaseWidget *w : qAsConst(widgets))
            if (kindOf(w) == kind) {
                found = w;
                break;
            }
    if (found) {
        previousWidget = currentWidget;
        currentWidget = found;
    } else {
        makeWidget(kind);
        previousWidget = currentWidget;
        if (!widgets.isEmpty()) currentWidget = widgets.last();
    }
    viewMode = mode;
}

// May create the widget as a side effect, hidden and not current, so that markers are available
// even while another view is on screen.
ZenWidget2D *ZenSingleBuffer::getWidget2D() {
    for (ZenBaseWidget *w : qAsConst(widgets))
        if (auto *w2 = qobject_cast<ZenWidget2D *>(w)) return w2;
    return static_cast<ZenWidget2D *>(makeWidget(Kind2D));
}

// With create false this is a pure lookup, which the data notifications use so that new data does
// not build a 3D view nobody asked for.
ZenWidget3D *ZenSingleBuffer::getWidget3D(bool create) {
    for (ZenBaseWidget *w : qAsConst(widgets))
        if (auto *w3 = qobject_cast<ZenWidget3D *>(w)) return w3;
    return create ? static_cast<ZenWidget3D *>(makeWidget(Kind3D)) : nullptr;
}

ZenMarkers *ZenSingleBuffer::getView2DMarkers() { return getWidget2D()->getMarkers(); }

void ZenSingleBuffer::newData3D() {
    if (ZenWidget3D *w = getWidget3D(false)) {
        needRescale = true;
        w->update();
    }
}

// Unlike newData3D this also makes the widget read its data again before repainting. In both,
// needRescale makes the next rebuild recompute the cube image too.
void ZenSingleBuffer::newData3DRange() {
    if (ZenWidget3D *w = getWidget3D(false)) {
        needRescale = true;
        w->newData();
        w->update();
    }
}

ZenBaseWidget *ZenSingleBuffer::getCurrentWidget() {
    // A table that the parent currently shows for the whole list stands in for this child's own
    // widget, which may not exist in that mode.
    if (parentBuffer)
        if (ZenWidgetTable *t = parentBuffer->getTableWidget())
            if (parentBuffer->getCurrentWidget() == t) return t;
    return currentWidget;
}

ZenBaseBuffer *ZenSingleBuffer::getDataBuffer() {
    Fits *f = array();
    if (!f) return nullptr;
    // A header-only unit inside a list has nothing to display, so it reports no data buffer;
    // standing alone it still reports itself.
    if (parentBuffer && headerOnly(f)) return nullptr;
    return this;
}

void ZenSingleBuffer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only the current widget follows the size. The hidden ones are brought up to date in
    // updateToolbarOptions at the moment they are shown.
    if (currentWidget) currentWidget->setGeometry(0, 0, width(), height());
}

void ZenSingleBuffer::grabFocus() {
    // Someone typing in the console keeps the focus, even when the command being typed activates a
    // buffer.
    if (davaveConsole && davaveConsole->inputLine() && davaveConsole->inputLine()->hasFocus())
        return;
    ZenBaseWidget *w = currentWidget;
    if (!w) return;
    // A table takes the focus in its table view (its own view is a
    // placeholder that is never shown).
    if (auto *table = qobject_cast<ZenWidgetTable *>(w)) {
        if (QWidget *view = table->getTableView()) {
            view->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (qobject_cast<ZenWidget1D *>(w)) {
        if (QWidget *view = w->getView()) {
            view->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    w->setFocus(Qt::OtherFocusReason);
}

// The stored spectrum is cleared first, so that one left by the previously active buffer is not
// shown with this one. A spectrum then stores itself and applies its x range, in that order
// because storing reloads the widget; a cube instead recomputes its manual spectrum and refreshes
// the panel's axis and markers. The focus is taken last, when the widgets are settled.
void ZenSingleBuffer::activateBuffer() {
    debugOutput("ZenSingleBuffer::activateBuffer()\n");
    ZenBaseBuffer::activateBuffer();
    Fits *f = array();
    ZenCubeSpectrum *panel = zenMainWindow ? zenMainWindow->cubeSpectrum : nullptr;
    if (f) {
        setCubeSpectrum(nullptr);
        const txint64 n = getNaxis(0);
        if (n < 2) {
            updateCubeSpectrum();
            applySpecXRange();
        } else {
            if (n > 2) {
                redoManualSpectrum();
                if (panel) {
                    panel->updateSpectralAxis();
                    panel->setupMarkers();
                }
            }
            if (parentBuffer && parentBuffer->is3D && panel) panel->updateSpectralAxis();
            enableMovie(false);
        }
        if (f->extensionKind == Fits::ExtTable || f->extensionKind == Fits::ExtBinTable) {
            if (panel && panel->isVisible()) panel->updateSpectralAxis();
        }
        // The 3D view needs its data announced again, while the other views have the movie button
        // released and the cube dialog adjusted to this array.
        if (viewMode == 4) {
            notifyNewData();
        } else {
            stopMovie();
            updateCubeDialog();
        }
    }
    if (zenMainWindow && zenMainWindow->isHeaderViewVisible()) zenMainWindow->DisplayFITSHeader();
    grabFocus();
}

ToolbarOptions ZenSingleBuffer::updateToolbarOptions() {
    ZenBaseBuffer::updateToolbarOptions();
    bool *o = toolbarOptions.option;
    const bool tools = settings.viewingtools != 0;
    const txint64 n = getNaxis(0);
    const bool plain1D = is1D && !is2D && !is3D;
    o[15] = o[16] = o[17] = !plain1D;
    o[13] = o[14] = true;
    // This is where a change of view mode becomes visible: all widgets are hidden and the current
    // one is sized and shown. Calling setViewMode without this step leaves the old widget on
    // screen.
    for (ZenBaseWidget *w : qAsConst(widgets)) w->hide();
    if (currentWidget) {
        currentWidget->setGeometry(0, 0, width(), height());
        currentWidget->show();
    }
    // A child stops here with only the common options set, since the rest of the choice below
    // applies to a buffer standing on its own.
    if (parentBuffer) return toolbarOptions;
    switch (viewMode) {
    case 0:
        if (n == 3) {
            o[4] = false;
            // A cube shows every group of the tool bar.
            o[7] = o[8] = o[10] = o[12] = true;
        } else {
            o[4] = true;
            if (n == 1) {
                o[1] = o[2] = o[3] = true;
                o[7] = o[8] = o[10] = o[12] = false;
                // Leaves the switch, not just the if, so the viewing tools setting below does not
                // touch options 1 and 2 of a spectrum.
                break;
            }
            if (tools) o[2] = false;
            o[1] = false;
            if (n == 2) {
                o[7] = o[8] = true;
                o[10] = o[12] = false;
            } else {
                o[7] = o[8] = o[10] = o[12] = true;
            }
        }
        break;
    case 1:
    case 2: o[4] = true; break;
    case 3: {
        ZenWidgetTable *table = qobject_cast<ZenWidgetTable *>(currentWidget);
        // The current widget may be something else while the mode is already 3, so the list is
        // searched for a table. Finding none counts as no spectrum selected and turns option 4 on.
        if (!table)
            for (ZenBaseWidget *w : qAsConst(widgets))
                if ((table = qobject_cast<ZenWidgetTable *>(w))) break;
        if (n < 3) {
            o[4] = !table || !table->getTableView() || !table->hasSpectrumSelected();
            o[10] = false;
        } else {
            o[4] = false;
            o[10] = n == 3;
        }
        break;
    }
    case 4:
        if (tools) o[2] = false;
        o[4] = n != 3;
        break;
    default: break;
    }
    finishToolbarOptions();
    return toolbarOptions;
}

ToolbarOptions ZenSingleBuffer::getToolbarOptions() {
    // With no current data buffer, the selection is a whole list; if that list is linked, its
    // options stand for those of the children.
    if (zenMainWindow && !zenMainWindow->currentDataBuffer)
        if (auto *m = qobject_cast<ZenMultiBuffer *>(zenMainWindow->getCurrentBuffer()))
            if (m->linked) return m->getToolbarOptions();
    return toolbarOptions;
}

// ---- Settings handed on ---------------------------------------------------------------------

void ZenSingleBuffer::applyZoom(double factor) {
    if (factor <= 0) return; // no fit was possible: the zoom stays
    if (currentWidget) currentWidget->applyZoom(factor);
}

void ZenSingleBuffer::reset() { if (currentWidget) currentWidget->reset(); }

void ZenSingleBuffer::applySpecXRange() {
    if (!currentWidget) return;
    double min = getSpecPhysicalMin(), max = getSpecPhysicalMax();
    currentWidget->setSpecXRange(min, max);
}

void ZenSingleBuffer::applySpecYRange() {
    if (currentWidget) currentWidget->setSpecYRange(specYMin, specYMax);
}

// Passes a range to the widget without storing it, so specYMin and specYMax keep their values and
// applySpecYRange can restore them.
void ZenSingleBuffer::setWidgetYRange(double &min, double &max) {
    if (currentWidget) currentWidget->setSpecYRange(min, max);
}

void ZenSingleBuffer::notifyNewData() { if (currentWidget) currentWidget->newData(); }

void ZenSingleBuffer::setImageCenter(double x, double y) {
    if (currentWidget) currentWidget->setImageCenter(x, y);
}

void ZenSingleBuffer::copyImage(int mode) { if (currentWidget) currentWidget->copyImage(mode); }

void ZenSingleBuffer::setFlipX(bool on) {
    flipX = on;
    if (currentWidget) currentWidget->setFlipX(on);
}

void ZenSingleBuffer::setFlipY(bool on) {
    flipY = on;
    if (currentWidget) currentWidget->setFlipY(on);
}

void ZenSingleBuffer::setRotation(int degrees) {
    if (currentWidget) currentWidget->setRotation(degrees);
}

// A propagated call goes up to the parent instead of to the widget, so the parent decides for all
// its children; it can reach this widget again only through a call with propagate false.
void ZenSingleBuffer::setTracking(bool on, bool propagate) {
    if (propagate && parentBuffer) parentBuffer->setTracking(on, true);
    else if (currentWidget) currentWidget->setTracking(on);
}

void ZenSingleBuffer::setIgnoreValue(bool on, double v) {
    ignore = on;
    ignoreValue = v;
}

void ZenSingleBuffer::setColormap(QAction *action) {
    colourmapAction = action;
    updateColourtable();
}

void ZenSingleBuffer::setInvertColormap(bool on) {
    invertColormap = on;
    updateColourtable();
}

// An unchanged value returns at once, which ends the round trip if a connected spin box sends the
// value back. Without a parent the change is announced and drawn here. A child only stores it and,
// when asked to propagate, leaves the rest to the parent; setContrast and setBrightnessContrast
// follow the same pattern.
void ZenSingleBuffer::setBrightness(int b, bool propagate) {
    if (b == brightness) return;
    brightness = b;
    if (!parentBuffer) {
        emit newBrightness(b);
        updateColourtable();
    } else if (propagate) {
        parentBuffer->setBrightness(b, false);
    }
}

void ZenSingleBuffer::setContrast(int c, bool propagate) {
    if (c == contrast) return;
    contrast = c;
    if (!parentBuffer) {
        emit newContrast(c);
        updateColourtable();
    } else if (propagate) {
        parentBuffer->setContrast(c, false);
    }
}

void ZenSingleBuffer::setBrightnessContrast(int b, int c, bool propagate) {
    if (b == brightness && c == contrast) return;
    brightness = b;
    contrast = c;
    if (!parentBuffer) {
        emit newBrightness(b);
        emit newContrast(c);
        updateColourtable();
    } else if (propagate) {
        parentBuffer->setBrightnessContrast(b, c, false);
    }
}

// Redraws here unless the call is passed to the parent. needRescale must be set before
// updateScaling, otherwise a cube would reuse its last reduced image.
void ZenSingleBuffer::setScaling(int s, bool propagate) {
    if (s == scaling) return;
    scaling = s;
    if (parentBuffer && propagate) {
        parentBuffer->setScaling(s, false);
        return;
    }
    needRescale = true;
    updateScaling();
}

void ZenSingleBuffer::setScaleRange(int mode) {
    scaleRange = mode;
    // The spectrum widget's automatic scaling follows once it has a plot.
}

void ZenSingleBuffer::setImageScaleMin(double v) {
    if (!array()) return;
    // A maximum of 0 counts as not set and lets any value through. Otherwise the order is
    // enforced, so the sequence of calls matters: going from 1..10 to 20..30 needs the maximum
    // first, because a minimum of 20 is refused while the maximum is still 10. Refused values are
    // dropped silently.
    if (!(imageScaleMax == 0 || v < imageScaleMax)) return;
    {
        DataReadLocker lock(&dataLock());
        imageScaleMin = v;
    }
    if (parentBuffer) parentBuffer->setImageScaleMin(v);
}

void ZenSingleBuffer::setImageScaleMax(double v) {
    if (!array()) return;
    if (!(imageScaleMin == 0 || imageScaleMin < v)) return;
    imageScaleMax = v;
    if (parentBuffer) parentBuffer->setImageScaleMax(v);
}

void ZenSingleBuffer::setSpecYLimits(double min, double max) {
    // Written as a negated comparison so that NaN limits are refused along with equal or reversed
    // ones. The limits are only stored; applySpecYRange sends them to the widget.
    if (!(min < max) || !value) return;
    if (!(value->type == typeFits && value->fvalue) && value->type != typeStrarr) return;
    specYMin = min;
    specYMax = max;
    if (parentBuffer) parentBuffer->setSpecYLimits(min, max);
}

ZenMarkers *ZenSingleBuffer::getMarkers() {
    return parentBuffer ? parentBuffer->getMarkers() : markers;
}

void ZenSingleBuffer::setMovieSpeed(int milliseconds) {
    if (currentWidget) currentWidget->setMovieSpeed(milliseconds);
}

void ZenSingleBuffer::enableMovie(bool on) {
    if (!array() || getNaxis(0) <= 2) return;
    // The casts also cover a missing widget, because qobject_cast of null gives null.
    if (qobject_cast<ZenWidget2D *>(currentWidget) || qobject_cast<ZenWidgetTable *>(currentWidget))
        currentWidget->enableMovie(on);
}

void ZenSingleBuffer::stopMovie() {
    if (zenMainWindow && zenMainWindow->toolBar && zenMainWindow->toolBar->movieButton)
        zenMainWindow->toolBar->movieButton->setChecked(false);
    DataReadLocker lock(&dataLock());
    if (Fits *f = array())
        if (f->naxis[0] >= 3 && f->naxis[3] > 1) toolbarOptions.option[4] = false;
}

// ---- Linked getters and setters ----------------------------------------------------------

int ZenSingleBuffer::getSpecChannelMin() {
    // For a linked child the parent's value is the one that counts, and the field here is only the
    // fallback. Code that reads the field directly can therefore see a different range from code
    // that calls the getter.
    ZenMultiBuffer *p = linkedParent();
    return p ? p->getSpecChannelMin() : specChannelMin;
}
int ZenSingleBuffer::getSpecChannelMax() {
    ZenMultiBuffer *p = linkedParent();
    return p ? p->getSpecChannelMax() : specChannelMax;
}
double ZenSingleBuffer::getSpecPhysicalMin() {
    ZenMultiBuffer *p = linkedParent();
    return p ? p->getSpecPhysicalMin() : specPhysicalMin;
}
double ZenSingleBuffer::getSpecPhysicalMax() {
    ZenMultiBuffer *p = linkedParent();
    return p ? p->getSpecPhysicalMax() : specPhysicalMax;
}

// Generates a getter that prefers the linked parent and a setter that writes the child's own field
// as well. Keeping both copies means a child still has its latest setting if the link is dropped.
#define LINKED_PAIR(Getter, Setter, Type, field)                                                   \
    Type ZenSingleBuffer::Getter() {                                                                \
        ZenMultiBuffer *p = linkedParent();                                                         \
        return p ? p->Getter() : field;                                                             \
    }                                                                                               \
    void ZenSingleBuffer::Setter(Type v) {                                                          \
        field = v;                                                                                  \
        if (ZenMultiBuffer *p = linkedParent()) p->Setter(v);                                       \
    }
LINKED_PAIR(getLinemapCont1, setLinemapCont1, int, linemapCont1)
LINKED_PAIR(getLinemapWidth1, setLinemapWidth1, int, linemapWidth1)
LINKED_PAIR(getLinemapCont2, setLinemapCont2, int, linemapCont2)
LINKED_PAIR(getLinemapWidth2, setLinemapWidth2, int, linemapWidth2)
LINKED_PAIR(getUseCont1, setUseCont1, bool, useCont1)
LINKED_PAIR(getUseCont2, setUseCont2, bool, useCont2)
#undef LINKED_PAIR

double ZenSingleBuffer::getAxisCenter(int axis) {
    if (ZenMultiBuffer *p = linkedParent()) return p->getAxisCenter(axis);
    return ZenBaseBuffer::getAxisCenter(axis);
}

double ZenSingleBuffer::getAxisWidth(int axis) {
    if (ZenMultiBuffer *p = linkedParent()) return p->getAxisWidth(axis);
    return ZenBaseBuffer::getAxisWidth(axis);
}

// The value goes to the own fields and to the linked parent before the redraw, because
// computeCubeImage reads it back through getAxisCenter, which asks the parent. The redraw is
// limited to the 2D and table widgets, where the cube image is shown.
void ZenSingleBuffer::setAxisCenter(double v, int axis, bool) {
    ZenBaseBuffer::setAxisCenter(v, axis, false);
    if (ZenMultiBuffer *p = linkedParent()) p->setAxisCenter(v, axis, false);
    if (qobject_cast<ZenWidget2D *>(currentWidget) || qobject_cast<ZenWidgetTable *>(currentWidget)) {
        needRescale = true;
        updateScaling();
    }
}

// Stores the width without redrawing. To change width and centre together, set the width first and
// let setAxisCenter do the one redraw.
void ZenSingleBuffer::setAxisWidth(double v, int axis, bool flag) {
    ZenBaseBuffer::setAxisWidth(v, axis, flag);
    if (ZenMultiBuffer *p = linkedParent()) p->setAxisWidth(v, axis, flag);
}

void ZenSingleBuffer::resetSpecChannelRange() {
    Fits *f = array();
    if (!f) return;
    const int a = getDimension();
    const txint64 m = f->axisLength(a);
    // The minimum gets the channel with the lowest world coordinate, not the lowest number. With
    // 100 channels, a rising axis gives 1 to 100 and a falling one gives 100 to 1, the order that
    // setSpecChannelLimit accepts for each.
    if (f->getCDELT(a) >= 0) {
        setSpecChannelMin(1);
        setSpecChannelMax(static_cast<int>(m));
    } else {
        setSpecChannelMin(static_cast<int>(m));
        setSpecChannelMax(1);
    }
}

void ZenSingleBuffer::resetLinemap() {
    useCont1 = useCont2 = false;
    Fits *f = array();
    // A cube with a single plane has nothing to combine, so it is treated like a flat array and
    // gets zeros below.
    if (f && f->naxis[0] >= 3 && f->naxis[3] > 1) {
        // The centre starts in the middle of the cube, plane 50 of 100, with a continuum window
        // offset by 20 planes to either side. These lines write the fields directly, so the linked
        // parent keeps its own window settings.
        axisCenter[3] = f->naxis[3] * 0.5;
        axisWidth[3] = 10;
        setDimension(3, false);
        linemapCont1 = -20;
        linemapWidth1 = 10;
        linemapCont2 = 20;
        linemapWidth2 = 10;
    } else {
        const int d = getDimension();
        // The dimension is used as an array index here, hence the range check before it.
        if (d >= 0 && d < 4) axisCenter[d] = axisWidth[d] = 0;
        linemapCont1 = linemapWidth1 = linemapCont2 = linemapWidth2 = 0;
    }
}

bool ZenSingleBuffer::hasSpectrum() {
    if (parentBuffer && parentBuffer->hasSpectrum()) return true;
    if (is3D) return true;
    if (auto *t = qobject_cast<ZenWidgetTable *>(currentWidget))
        return t->getTableView() && t->hasSpectrumSelected();
    return false;
}

// ---- The display image ----------------------------------------------------------------------

void ZenSingleBuffer::computeScaleLimits(Fits *source) {
    if (!source) return;
    // Fraction of pixels cut off at each end, indexed by scaleRange. Mode 3 takes 0.01, so the
    // limits become the 1 % and 99 % quantiles. Entry 0 only fills the slot, since mode 0 uses the
    // true minimum and maximum. Any other mode leaves the limits alone, which is what lets limits
    // set by hand survive a rebuild.
    static const double quantiles[6] = {0, 0.001, 0.005, 0.01, 0.02, 0.05};
    if (scaleRange == 0) {
        double min = 0, max = 0;
        if (ignore) source->getMinMaxIgnoring(&min, &max, ignoreValue);
        else source->getMinMax(&min, &max);
        imageScaleMin = min;
        imageScaleMax = max;
    } else if (scaleRange >= 1 && scaleRange <= 5) {
        const double q = quantiles[scaleRange];
        imageScaleMin = static_cast<float>(source->getQuantile(q));
        imageScaleMax = static_cast<float>(source->getQuantile(1 - q));
    }
}

// Reduces the cube to one plane in cubeImage according to cubeMode: mean of all planes, median of
// all planes, line map, or a single plane. Where an ignore value is set, the averaging and median
// modes leave the choice of pixels to the ignoring variants.
void ZenSingleBuffer::computeCubeImage(const Fits &cube) {
    if (cube.naxis[0] != 3) {
        cubeImage->create(1, 1, Fits::R4);
        return;
    }
    const int n = static_cast<int>(cube.naxis[3]);
    const double c = getAxisCenter(0), w = getAxisWidth(0);
    switch (cubeMode) {
    case 1:
        if (ignore) cube_avg_ignore(cube, *cubeImage, ignoreValue);
        else cube_avg(cube, *cubeImage, 1, n);
        break;
    case 2:
        if (ignore) CubeMedianIgnore(*cubeImage, cube, static_cast<float>(ignoreValue));
        else CubeMedian(*cubeImage, cube);
        break;
    case 3: {
        int first = rounded(c - w), last = rounded(c + w);
        // A negative width would reverse the ends, so they are swapped before clamping.
        if (first > last) std::swap(first, last);
        // Clamping keeps at least one plane. With 100 planes, centre 2 and width 10 the range -7
        // to 12 becomes 1 to 12, while centre 150 gives 140 to 160 and ends as plane 100 alone.
        first = std::min(std::max(first, 1), n);
        last = std::max(std::min(last, n), 1);
        auto average = [&](Fits &result, int a, int b) {
            if (ignore) cube_avg_range(cube, result, a, b, ignoreValue);
            else cube_avg(cube, result, a, b);
        };
        average(*cubeImage, first, last);
        // A continuum window that lies outside the cube is left out (an
        // empty range would read as "to the last plane").
        struct Window {
            bool used;
            int first, last;
        };
        auto window = [&](bool use, int offset, int halfWidth) {
            // The window is placed relative to the line centre and cut at the cube's ends. With
            // centre 50, offset -20 and half width 10 it covers planes 20 to 40. If it lies wholly
            // outside, a ends up greater than b and the window is marked unused.
            const int a = std::max(rounded(offset + c - halfWidth), 1);
            const int b = std::min(rounded(offset + c + halfWidth), n);
            return Window{use && a <= b, a, b};
        };
        const Window w1 = window(getUseCont1(), getLinemapCont1(), getLinemapWidth1());
        const Window w2 = window(getUseCont2(), getLinemapCont2(), getLinemapWidth2());
        // With both windows the line average L is doubled before each continuum average is
        // subtracted, giving 2L - C1 - C2. For L = 5, C1 = 1 and C2 = 3 that is 6, twice the line
        // minus the mean continuum. With one window the result is simply L - C.
        if (w1.used && w2.used) *cubeImage *= 2.0;
        for (const Window &cw : {w1, w2}) {
            if (!cw.used) continue;
            Fits cont;
            average(cont, cw.first, cw.last);
            *cubeImage -= cont;
        }
        break;
    }
    default: {
        // Planes outside the cube are clamped to its first or last one.
        const int z = std::min(std::max(rounded(c), 1), std::max(n, 1));
        cube.extractSubArray(*cubeImage, -1, -1, -1, -1, z, z);
        break;
    }
    }
}

// Runs the whole path from data to display image under the data lock and returns whether the image
// size changed. Callers use the answer to decide if the widget needs a new layout and not just a
// repaint.
bool ZenSingleBuffer::rebuildDisplayImage() {
    DataReadLocker lock(&dataLock());
    Fits *f = array();
    if (!f) return false;
    const QSize before = image && !image->isNull() ? image->size() : QSize();
    bool cursorSet = false;
    // Only the reduction of a cube depends on needRescale. Limits, bytes, orientation and colours
    // are redone every time, so a flip or rotation costs no new averaging of planes.
    if (needRescale) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet = true;
        computeCubeImage(*f);
    }
    // For a cube the limits and the scaling come from the reduced plane, not from the full cube.
    Fits *source = f->naxis[0] == 3 ? cubeImage : f;
    computeScaleLimits(source);
    Fits &bytes = *displayBytes;
    scaleToBytes(*source, bytes, imageScaleMin, imageScaleMax, scaling);
    if (viewMode != 4 && zenMainWindow && zenMainWindow->toolBar) {
        zenMainWindow->toolBar->showImageLimits(this);
        zenMainWindow->toolBar->showSpecYLimits(this);
    }
    // Rotation and flips are applied to the bytes, so the display image is already oriented and
    // its width and height are swapped after a quarter turn.
    if (bytes.naxis[0] >= 2) orientDisplayArray(bytes, DisplayOrientation{rotation % 360, flipX, flipY});
    // Tries to hand the bytes to the image without copying, and copies if that is not possible.
    // Cubes always copy, because their block is used again for the next plane.
    if (f->naxis[0] == 3 || !adoptDisplayBytes()) setDisplayImage(bytes);
    // A cube keeps the block for its next plane (fresh pages are slow to
    // touch); an image's bytes now live in the display image alone.
    if (f->naxis[0] != 3) {
        delete displayBytes;
        displayBytes = new Fits;
    }
    // Has to follow the new image, which otherwise carries the old colours or none. The table in
    // the image is independent of the pixels.
    updateColourtable();
    needRescale = false;
    if (cursorSet) QApplication::restoreOverrideCursor();
    return (image && !image->isNull() ? image->size() : QSize()) != before;
}

// Turns the byte array itself into the display image to save a second copy of a large picture. A
// false return means the image was not replaced, and the caller then copies with setDisplayImage.
bool ZenSingleBuffer::adoptDisplayBytes() {
    Fits *bytes = displayBytes;
    if (!bytes || viewMode == 3 || bytes->naxis[0] != 2 || bytes->bitpix != Fits::I1) return false;
    const txint64 w = bytes->naxis[1], h = bytes->naxis[2];
    // Image rows are 4-byte aligned: only widths of a multiple of 4 can
    // use the block as it is.
    if (w <= 0 || h <= 0 || w % 4 != 0 || w > INT_MAX || h > INT_MAX || bytes->elementCount < w * h)
        return false;
    if (reinterpret_cast<quintptr>(bytes->i1data) % 4 != 0) return false;
    // For an image of unchanged size, overwriting the existing pixels is preferred, so this case
    // is left to setDisplayImage.
    if (image && !image->isNull() && image->width() == w && image->height() == h) return false;
    // The array's first row is the image's bottom row.
    std::vector<uint8_t> row(static_cast<size_t>(w));
    // Reverses the rows in place with one spare row. For five rows, 0 and 4 are swapped, then 1
    // and 3, and the middle one stays.
    for (txint64 top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
        uint8_t *a = bytes->i1data + top * w, *b = bytes->i1data + bottom * w;
        std::memcpy(row.data(), a, static_cast<size_t>(w));
        std::memcpy(a, b, static_cast<size_t>(w));
        std::memcpy(b, row.data(), static_cast<size_t>(w));
    }
    const QVector<QRgb> colours = image ? image->colorTable() : QVector<QRgb>();
    // From here the QImage owns the Fits object: the cleanup function deletes it when the last
    // image sharing the pixels goes away. The row length is passed explicitly because the block
    // has no padding between rows.
    QImage adopted(bytes->i1data, static_cast<int>(w), static_cast<int>(h), static_cast<int>(w),
                   QImage::Format_Indexed8, [](void *owner) { delete static_cast<Fits *>(owner); },
                   bytes);
    if (adopted.isNull()) return false;
    // The old block belongs to the image now, so displayBytes must point to another object before
    // anything writes to it or deletes it.
    displayBytes = new Fits;
    // Done while this image is the only user of the pixels. QImage shares its data between copies,
    // and changing one that is shared would copy the whole block.
    adopted.setColorCount(256);
    if (colours.size() == 256) adopted.setColorTable(colours);
    if (!image) image = new QImage;
    *image = adopted;
    return true;
}

void ZenSingleBuffer::setDisplayImage(const Fits &bytes) {
    const txint64 n1 = bytes.naxis[0] >= 1 ? bytes.naxis[1] : 1;
    const txint64 n2 = bytes.axisLength(2);
    txint64 w = n1, h = n2;
    // A one-axis array in a table is a column, so five values give an image 1 wide and 5 high
    // instead of 5 wide and 1 high.
    if (viewMode == 3 && bytes.naxis[0] <= 1) {
        w = 1;
        h = n1;
    }
    // An image of the same size is overwritten in place (fresh pages are
    // slow); otherwise a new one replaces it, keeping the colours.
    if (!image || image->isNull() || image->width() != w || image->height() != h) {
        const QVector<QRgb> colours = image ? image->colorTable() : QVector<QRgb>();
        delete image;
        image = new QImage;
        // QImage takes int sizes, so empty or oversized arrays leave a null image, and the method
        // ends there without copying.
        if (w > 0 && h > 0 && w <= INT_MAX && h <= INT_MAX)
            *image = QImage(static_cast<int>(w), static_cast<int>(h), QImage::Format_Indexed8);
        if (image->isNull()) return;
        image->setColorCount(256);
        if (colours.size() == 256) image->setColorTable(colours);
    }
    // Anything but a plain byte plane with enough elements shows as a uniform image. The element
    // count guards the row copies below from reading past the end of the block.
    if (bytes.naxis[0] > 2 || bytes.bitpix != Fits::I1 || bytes.elementCount < w * h) {
        image->fill(0);
        return;
    }
    // The array's first row is the image's bottom row; image rows are
    // padded to 4 bytes, so each is copied on its own.
    const uint8_t *src = bytes.i1data;
    for (txint64 r = 0; r < h; ++r)
        std::memcpy(image->scanLine(static_cast<int>(h - 1 - r)), src + r * w,
                    static_cast<size_t>(w));
}

// Turns only the finished image by a quarter. The byte array and the rotation setting stay as they
// are, so the next rebuild replaces the result with one made from the setting.
void ZenSingleBuffer::rotateCachedImage(bool counterclockwise) {
    if (!image || image->isNull()) return;
    QTransform t;
    t.rotate(counterclockwise ? -90 : 90);
    *image = image->transformed(t);
}

void ZenSingleBuffer::updateOrientation() {
    // The size flag is ignored here because a flip or a half turn keeps the size and the widget
    // still has to be told.
    rebuildDisplayImage();
    if (currentWidget) currentWidget->orientationChanged();
}

void ZenSingleBuffer::updateScaling() {
    // A display image of a new size (above all the first one of a new
    // buffer, which replaces the placeholder the view was sized for) needs
    // the view's size, scroll bars, centre and overview frame again, as
    // after a zoom or a resize.
    if (rebuildDisplayImage() && currentWidget) currentWidget->orientationChanged();
    if (auto *t = qobject_cast<ZenWidgetTable *>(currentWidget)) {
        t->updateScaling();
    } else {
        // A table that exists but is not current is refreshed as well, so it is up to date when
        // the user switches back to it.
        for (ZenBaseWidget *w : qAsConst(widgets))
            if (qobject_cast<ZenWidgetTable *>(w)) w->updateScaling();
        if (currentWidget) currentWidget->updateScaling();
    }
    update();
}

void ZenSingleBuffer::updateColourtable() {
    // Only the 256 colours are exchanged; the pixels are indices and stay untouched, which keeps
    // brightness and contrast changes quick. An empty table leaves the present colours. The main
    // window's tools and wedge are refreshed only for a buffer without a parent.
    const std::vector<QRgb> table = buildColourTable();
    if (!table.empty() && image && !image->isNull())
        image->setColorTable(QVector<QRgb>(table.begin(), table.end()));
    if (currentWidget) currentWidget->updateColours();
    if (!parentBuffer && zenMainWindow) {
        zenMainWindow->refreshViewingTools();
        zenMainWindow->updateWedge();
    }
}

void ZenSingleBuffer::setZoomFactor(double factor) {
    if (factor <= 0) return;
    // The zoom is stored as a level, not as the factor given. The size check below therefore uses
    // the factor that belongs to the level, since that is the size that would be drawn.
    const int level = zoomLevelFromFactor(factor);
    // A picture wider or higher than Qt can hold is refused.
    const double side = std::max<double>(getNaxis(1), getNaxis(2)) * zoomFactorFromLevel(level);
    if (side > maxPictureSide) return;
    zoomLevel = level;
}

void ZenSingleBuffer::fitZoom(double factor, int mode) {
    if (mode == 0) {
        applyZoom(factor);
        return;
    }
    int c = 0;
    ZenMainWindow *mw = zenMainWindow;
    // The height correction predicts a layout change that has not happened yet: the spectrum panel
    // appears for a cube and goes away for an image. With zoomChosenFlag set there is no
    // correction and c stays 0.
    if (mw && !mw->zoomChosenFlag && (is2D || is3D)) {
        const int p = mw->mainView ? mw->mainView->getWedge()->minimumHeight() : 0;
        // The panel appearing takes its share, one that goes gives back its
        // height.
        const int s = !mw->cubeSpectrum ? 0
                      : is3D            ? mw->spectrumPanelShare()
                                        : mw->cubeSpectrum->height();
        // With a panel share s of 150 and a wedge height p of 20, a cube whose panel is about to
        // appear loses 174 pixels. When the panel is about to go, c is 20 - 154 = -134, so the
        // usable height grows by 134. If nothing changes, only the wedge is taken off.
        if (is3D && !mw->spectrumPanelWasVisible) c = s + p + 4;
        else if (!is3D && mw->spectrumPanelWasVisible) c = p - (s + 4);
        else c = p;
    }
    // The flag holds for one fit only and is cleared whether or not it was set.
    if (mw) mw->zoomChosenFlag = false;
    const double z = computeFitZoom(width(), height() - c, mode);
    if (z <= 0) return; // nothing to fit: the zoom stays
    if (mw && mw->toolBar) mw->toolBar->setZoomText(z);
    applyZoom(z);
}

// Finds the zoom step at which the picture fits a given area: mode 1 fits both sides, mode 2 the
// width, mode 3 the height. It returns -1 for an unknown mode or when there is no picture with two
// non-empty axes, which fitZoom takes as leaving the zoom alone.
double ZenSingleBuffer::computeFitZoom(int w, int h, int mode) {
    DataReadLocker lock(&dataLock());
    Fits *f = array();
    if (!f || f->naxis[0] < 2 || f->naxis[1] == 0 || f->naxis[2] == 0) return -1;
    double nx = f->naxis[1], ny = f->naxis[2];
    // After a quarter turn in either direction the picture's sides trade places on screen.
    if (rotation % 180 != 0) std::swap(nx, ny);
    const int e = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    double z;
    switch (mode) {
    case 1: return floorZoomFactor(std::min(w / nx, h / ny));
    case 2:
        z = floorZoomFactor(w / nx);
        // If the height overflows, a vertical scroll bar takes e pixels of the width. For a 400 x
        // 500 picture in 800 x 600 with a zoom of 2, the height of 1000 overflows and the width of
        // 800 no longer fits beside the bar, so the next lower level is used. Mode 3 does the same
        // with the sides exchanged.
        if (ny * z > h && nx * z > w - e) z = zoomFactorFromLevel(zoomLevelFromFactor(z) - 1);
        return z;
    case 3:
        z = floorZoomFactor(h / ny);
        if (nx * z > w && ny * z > h - e) z = zoomFactorFromLevel(zoomLevelFromFactor(z) - 1);
        return z;
    default: return -1;
    }
}

// ---- Cube display and spectra ------------------------------------------------------------

void ZenSingleBuffer::setLinemap(bool c1, bool c2, int center, int w, int cont1, int width1,
                                 int cont2, int width2) {
    // All the settings except the centre are stored first, because setAxisCenter recomputes the
    // map and has to find the new windows in place. With another widget current, nothing is stored
    // at all.
    if (!qobject_cast<ZenWidget2D *>(currentWidget)) return;
    setUseCont1(c1);
    setUseCont2(c2);
    setAxisWidth(w, 3, false);
    setLinemapCont1(cont1);
    setLinemapWidth1(width1);
    setLinemapCont2(cont2);
    setLinemapWidth2(width2);
    setAxisCenter(center, 3, false); // redraws
}

void ZenSingleBuffer::updateCubeDisplay() {
    ZenMainWindow *mw = zenMainWindow;
    // Modes 1 to 3 combine planes, so stepping through them in a movie makes no sense and it is
    // stopped. Mode 0 shows single planes and leaves a movie running. The centre is then taken
    // from the spin box again, mainly because setting it forces the cube image to be recomputed
    // for the new mode.
    if (cubeMode >= 1 && cubeMode <= 3) {
        if (mw && mw->toolBar && mw->toolBar->movieButton) mw->toolBar->movieButton->setChecked(false);
        enableMovie(false);
    } else if (cubeMode != 0) {
        debugOutput("SOMETHING IS VERY WRONG HERE 2!\n");
    }
    if (mw && mw->toolBar && mw->toolBar->cubeCenterSpin)
        setAxisCenter(mw->toolBar->cubeCenterSpin->value(), 3, false);
    if (mw) {
        mw->updateToolbar();
        if (mw->cubeSpectrum) mw->cubeSpectrum->update();
    }
}

void ZenSingleBuffer::updateCubeDialog() {
    if (!array() || !zenMainWindow || !zenMainWindow->cubeDisplay) return;
    // Gives up at once if the data is being written, instead of holding up the interface; the
    // dialog then keeps its old values. There is no locker object here, so any return added below
    // must unlock first.
    if (!dataLock().tryLockForRead()) return;
    const Fits *f = array();
    CubeDisplayDialog *d = zenMainWindow->cubeDisplay;
    const int n = static_cast<int>(f->axisLength(3));
    const double crpix = f->getCRPIX(3), crval = f->getCRVAL(3), cdelt = f->getCDELT(3);
    const std::string unit = keyText(f, "CUNIT3");
    d->setWavelengthAxis(crpix, cdelt, crval, n);
    d->setCenterMaximum(n);
    d->setCont1Maximum(n);
    d->setCont2Maximum(n);
    d->setSliderMaximum(n);
    // Comes after the new maximum is set and pulls back a centre left over from a longer cube.
    if (d->linemapCenter() > n) d->setLinemapCenter(n);
    d->showWavelengthLabels(crpix, cdelt, crval, n, QString::fromStdString(unit));
    dataLock().unlock();
}

// The source of the world x range: the stored spectrum, else the array; the
// display axis of a cube, axis 1 of anything else.
bool ZenSingleBuffer::channelToWorld(int channel, double &world) {
    DataReadLocker lock(&dataLock());
    const Fits *source = getCubeSpectrum();
    if (!source) source = array();
    if (!source || headerOnly(source)) return false;
    const int axis = source->naxis[0] == 3 ? getDimension() : 1;
    const double crpix = source->getCRPIX(axis), crval = source->getCRVAL(axis),
                 cdelt = source->getCDELT(axis);
    // The usual linear FITS axis: with reference pixel 1, reference value 100 and step 2, channel
    // 11 lies at 120.
    world = (channel - crpix) * cdelt + crval;
    // Side effect on the tool bar: option 6 is off when all three values are 1, because then world
    // coordinate and channel number are the same and there is nothing to convert.
    toolbarOptions.option[6] = !(std::fabs(crpix - 1) <= 1e-8 && std::fabs(crval - 1) <= 1e-8 &&
                                 std::fabs(cdelt - 1) <= 1e-8);
    return true;
}

bool ZenSingleBuffer::worldToChannel(double world, int &channel) {
    DataReadLocker lock(&dataLock());
    // Works from the stored spectrum alone, with no fallback to the array as in channelToWorld, so
    // it fails until a spectrum has been stored.
    const Fits *spectrum = getCubeSpectrum();
    if (!spectrum) return false;
    const double crpix = spectrum->getCRPIX(1), crval = spectrum->getCRVAL(1),
                 cdelt = spectrum->getCDELT(1);
    // A step of zero cannot be inverted, so the conversion is refused before the division.
    // Otherwise 120 with reference value 100, step 2 and reference pixel 1 gives channel 11 again.
    if (cdelt == 0) return false;
    channel = rounded((world - crval) / cdelt + crpix);
    toolbarOptions.option[6] = !(std::fabs(crpix - 1) <= 1e-8 && std::fabs(crval - 1) <= 1e-8 &&
                                 std::fabs(cdelt - 1) <= 1e-8);
    return true;
}

// Both ends of the channel range follow one rule, mirrored: the upper end
// (upper set) must stay above the lower one on a rising axis and below it on
// a falling one; a child passes the range on to its parent with the world
// range kept in increasing order.
void ZenSingleBuffer::setSpecChannelLimit(bool upper, int ch) {
    int &channel = upper ? specChannelMax : specChannelMin;
    double &physical = upper ? specPhysicalMax : specPhysicalMin;
    auto parentChannel = [&](int c) {
        if (upper) parentBuffer->setSpecChannelMax(c);
        else parentBuffer->setSpecChannelMin(c);
    };
    auto parentPhysical = [&](bool toUpper, double v) {
        if (toUpper) parentBuffer->setSpecPhysicalMax(v);
        else parentBuffer->setSpecPhysicalMin(v);
    };
    // String arrays have no world axis, so the channel number serves as both values and no order
    // is enforced.
    if (value && value->type == typeStrarr) {
        channel = ch;
        physical = ch;
        if (parentBuffer) {
            parentChannel(ch);
            parentPhysical(upper, ch);
        }
        return;
    }
    Fits *f = array();
    if (!f) return;
    const double cdelt = f->getCDELT(getDimension());
    const int other = upper ? getSpecChannelMin() : getSpecChannelMax();
    // The channel's distance beyond the other end, positive when in order.
    const int beyond = upper ? ch - other : other - ch;
    // An other end of 0 counts as not set and skips the check. On a rising axis with the lower end
    // at 10, an upper end of 10 is refused and 11 is taken. On a falling axis, 12 is refused while
    // 5 and even 10 itself are taken.
    if (other != 0 && ((cdelt < 0 && beyond > 0) || (cdelt >= 0 && beyond <= 0))) return;
    double phys;
    // The conversion comes before anything is stored, so if it fails, channel and world value both
    // keep their old state.
    if (!channelToWorld(ch, phys)) return;
    channel = ch;
    physical = phys;
    if (parentBuffer) {
        parentChannel(ch);
        parentPhysical(cdelt < 0 ? !upper : upper, phys);
    }
}

void ZenSingleBuffer::setSpecChannelMin(int ch) { setSpecChannelLimit(false, ch); }
void ZenSingleBuffer::setSpecChannelMax(int ch) { setSpecChannelLimit(true, ch); }

// The counterpart of setSpecChannelLimit, starting from the world value. The minimum must stay
// below the maximum whatever the direction of the axis, with 0 again counting as not set. For an
// array the channel comes from worldToChannel and nothing changes if that fails; a string array
// just rounds, so 2.6 becomes 3.
void ZenSingleBuffer::setSpecPhysicalLimit(bool upper, double v) {
    int &channel = upper ? specChannelMax : specChannelMin;
    double &physical = upper ? specPhysicalMax : specPhysicalMin;
    int ch = rounded(v);
    if (!(value && value->type == typeStrarr)) {
        if (!array()) return;
        const double other = upper ? getSpecPhysicalMin() : getSpecPhysicalMax();
        if (!(other == 0 || (upper ? other < v : v < other))) return;
        if (!worldToChannel(v, ch)) return;
    }
    physical = v;
    channel = ch;
    if (parentBuffer) {
        if (upper) {
            parentBuffer->setSpecPhysicalMax(v);
            parentBuffer->setSpecChannelMax(ch);
        } else {
            parentBuffer->setSpecPhysicalMin(v);
            parentBuffer->setSpecChannelMin(ch);
        }
    }
}

void ZenSingleBuffer::setSpecPhysicalMin(double v) { setSpecPhysicalLimit(false, v); }
void ZenSingleBuffer::setSpecPhysicalMax(double v) { setSpecPhysicalLimit(true, v); }

void ZenSingleBuffer::updateCubeSpectrum() {
    Fits *f = array();
    if (!f || f->naxis[0] != 1) return;
    bool hasSpectrumWidget = false;
    for (ZenBaseWidget *w : qAsConst(widgets))
        if (qobject_cast<ZenWidget1D *>(w)) hasSpectrumWidget = true;
    // Without a spectrum widget nothing here would use the copy, so the array is not duplicated.
    if (!hasSpectrumWidget) return;
    DataReadLocker lock(&dataLock());
    auto *copy = new Fits;
    // A failed copy is deleted here and the stored spectrum stays as it was. After a successful
    // one the object is handed to setCubeSpectrum and must not be deleted in this method.
    if (!copy->copy(*f)) {
        delete copy;
        return;
    }
    setCubeSpectrum(copy);
    // The spectrum widget copies the stored spectrum now: the children of a
    // multi buffer share one store.
    for (ZenBaseWidget *w : qAsConst(widgets))
        if (auto *w1 = qobject_cast<ZenWidget1D *>(w)) w1->reloadSpectrum();
}

// Fixes or releases the pixel whose spectrum is shown. Fixing stops the tracking, so moving the
// mouse no longer changes the spectrum, and releasing starts it again. The marker is drawn only
// when the panel's method is 0, but this buffer becomes the selected child in either case.
void ZenSingleBuffer::setSpectrumPixel(bool set, int x, int y) {
    if (viewMode == 3) return;
    setTracking(!set, true);
    if (!set) {
        if (ZenMarkers *m = getMarkers()) m->clearSpectrumPixel();
    } else if (zenMainWindow && zenMainWindow->cubeSpectrum &&
               zenMainWindow->cubeSpectrum->method == 0) {
        if (ZenMarkers *m = getMarkers()) m->setSpectrumPixel(x, y);
    }
    setSpectrumChild(set ? this : nullptr);
    setSelectedChild(set ? this : nullptr, true);
}

namespace {

// Mean, or median of the sorted values.
double statisticOf(std::vector<double> &v, int statistic) {
    // Statistics 0 and 1 both use the mean; higher ones use the median, which sorts the caller's
    // vector in place. The vector must not be empty. For 1, 3, 4 and 10 the median is 3.5, the
    // mean of the two middle values.
    if (statistic < 2) {
        double sum = 0;
        for (double x : v) sum += x;
        return sum / v.size();
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

// Builds a spectrum from the pixels marked as source and background, one value per plane of the
// cube, and gives it a one-axis header. Asking for the markers can create the 2D widget. With no
// marks of either kind the manual spectrum is switched off and the panel repainted.
void ZenSingleBuffer::redoManualSpectrum() {
    DataReadLocker lock(&dataLock());
    Fits *f = array();
    ZenMarkers *m = f ? getView2DMarkers() : nullptr;
    ZenCubeSpectrum *panel = zenMainWindow ? zenMainWindow->cubeSpectrum : nullptr;
    if (!f || !m || (m->sourceCount() == 0 && m->backgroundCount() == 0)) {
        hasManualSpectrum = false;
        if (panel) panel->update();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const txint64 n = f->axisLength(3), nx = f->naxis[1], ny = f->axisLength(2);
    manualSpectrum->create(n, 1, Fits::R8);
    const int statistic = panel ? panel->statistic : 0;
    std::vector<double> src, bg;
    // Refills the vector for one plane, so the same two vectors serve all planes. Marked positions
    // count from 1.
    auto collect = [&](bool source, txint64 z, std::vector<double> &out) {
        out.clear();
        const int count = source ? m->sourceCount() : m->backgroundCount();
        for (int i = 0; i < count; ++i) {
            int x, y;
            if (source) m->getSourcePixel(i, &x, &y);
            else m->getBackgroundPixel(i, &x, &y);
            // Marks can lie outside the array, and skipping them keeps the index below valid.
            // Non-finite values are left out as well, so the number of values can differ from
            // plane to plane.
            if (x < 1 || y < 1 || x > nx || y > ny) continue;
            const double v = f->valueAt(f->pixelIndex1(x, y, z));
            if (std::isfinite(v)) out.push_back(v);
        }
    };
    for (txint64 z = 1; z <= n; ++z) {
        collect(true, z, src);
        collect(false, z, bg);
        // A plane without usable source values starts from 0, so with background marks alone the
        // result is the negative background.
        double e = 0;
        if (!src.empty()) e = statisticOf(src, statistic);
        if (!bg.empty()) e -= statisticOf(bg, statistic);
        // Statistic 0 is a sum with the background taken off per pixel. Source values 5 and 7 with
        // background 1 and 3 give 6 - 2 = 4, times 2 pixels = 8. Statistic 1 would stop at 4.
        if (statistic == 0 && !src.empty()) e *= static_cast<double>(src.size());
        manualSpectrum->r8data[z - 1] = e;
    }
    // The header is copied first because the following lines overwrite parts of it: the cube's
    // third axis becomes axis 1 of the spectrum. Setting these keys before the copy would lose
    // them.
    manualSpectrum->copyHeader(*f);
    manualSpectrum->setFloatKey("CRVAL1", f->getCRVAL(3));
    manualSpectrum->setFloatKey("CRPIX1", f->getCRPIX(3));
    manualSpectrum->setFloatKey("CDELT1", f->getCDELT(3));
    for (const char *k : {"CTYPE", "CUNIT"}) {
        const std::string from = std::string(k) + "3", to = std::string(k) + "1";
        // If the cube has no such key for axis 3, the copied one for axis 1 must go, or the
        // spectrum would carry the type or unit of the image's first axis.
        if (f->findCard(from.c_str()))
            manualSpectrum->setStringKey(to.c_str(), keyText(f, from.c_str()).c_str());
        else
            manualSpectrum->deleteKey(to.c_str());
    }
    char key[16];
    // The matrix, the keys of axes 2 and 3 and the rotations describe the image plane and have no
    // meaning for a spectrum with one axis.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            std::snprintf(key, sizeof key, "CD%i_%i", i, j);
            manualSpectrum->deleteKey(key);
        }
    for (int i = 2; i <= 3; ++i)
        for (const char *k : {"CUNIT", "CTYPE", "CRPIX", "CRVAL", "CDELT"}) {
            std::snprintf(key, sizeof key, "%s%i", k, i);
            manualSpectrum->deleteKey(key);
        }
    manualSpectrum->deleteKey("CROTA1");
    manualSpectrum->deleteKey("CROTA2");
    manualSpectrum->projectionCode[0] = '\0';
    QApplication::restoreOverrideCursor();
    // Set only when values and header are complete, and before the panel is asked to repaint.
    hasManualSpectrum = true;
    if (panel) panel->update();
}
