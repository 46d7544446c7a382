/*
 * Holds the state and shared behaviour of a buffer widget: the displayed value, view mode, zoom,
 * colour levels, axis limits and toolbar flags. Buffers form a tree through parentBuffer, and the
 * cube spectrum, spectrum child, selected child and table spectrum are kept on the root, which
 * topLevelBuffer() finds, so a call on a child reads and writes the same records. Both
 * constructors run init(); takeValue() then attaches a value and holds its payload until the
 * destructor releases it. Colours go from a named map through brightness and contrast to a
 * 256-entry lookup table, and zoom is stored as an integer level converted to and from a factor.
 */
#include "ZenBaseBuffer.h"

#include <QAction>
#include <QActionGroup>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "Fits.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenSettings.h"
#include "colourTables.h"
#include "displayWidgets.h"
#include "shellDialogs.h"
#include "davaveType.h"
#include "temporaries.h"
#include "txOutput.h"

namespace {

// Gives the address that takeValue() holds and the destructor releases. Null for a missing record
// or another type, so such values are neither held nor released.
const void *payloadOf(const davaveType *v) {
    if (!v) return nullptr;
    switch (v->type) {
    case typeFits: return v->fvalue;
    case typeStrarr: return v->arrvalue;
    case typeTxArr: return v->txarrvalue;
    default: return nullptr;
    }
}

bool nearOne(double x) { return std::fabs(x - 1.0) <= 1e-8; }

} // namespace

// Returns false without touching colours when the name is unknown, which lets getColourTable()
// fill in a grey ramp instead.
bool lookupColourMap(const QString &name, QRgb colours[256]) {
    const auto it = colourTables.constFind(name);
    if (it == colourTables.constEnd()) return false;
    const ColourTable &t = it.value();
    for (int j = 0; j < 256; ++j) colours[j] = qRgb(t.red[j], t.green[j], t.blue[j]);
    return true;
}

ZenBaseBuffer::ZenBaseBuffer(QWidget *parent) : QWidget(parent) { init(-1, QString()); }

ZenBaseBuffer::ZenBaseBuffer(ZenMultiBuffer *parent)
    : QWidget(parent), parentBuffer(parent) {
    init(-1, QString());
}

ZenBaseBuffer::~ZenBaseBuffer() {
    // The payload address is read through the record, so the release has to come before the record
    // is deleted.
    if (const void *p = payloadOf(value)) releasePayload(p);
    delete value; // the record copy only; the payload stays with the variable
    delete markers;
    delete[] axisCenter;
    delete[] axisWidth;
    // The stored spectrum is a deep copy that only this buffer owns.
    if (!parentBuffer) delete cubeSpectrum;
}

// Keeps the record itself, which the destructor deletes, so the caller must not free it
// afterwards.
void ZenBaseBuffer::takeValue(davaveType *v) {
    value = v;
    if (const void *p = payloadOf(value)) holdPayload(p);
}

Fits *ZenBaseBuffer::array() const {
    return value && value->type == typeFits ? value->fvalue : nullptr;
}

// With idx -1 the index and debugLabel stay as they are. Index 0 with an empty name appends "|0|";
// index 2 with name "a" appends "a2|".
void ZenBaseBuffer::init(int idx, const QString &name) {
    if (idx != -1) {
        index = idx;
        if (idx == 0 && name.isEmpty()) debugLabel += QLatin1Char('|');
        debugLabel += name + QString::number(idx) + QLatin1Char('|');
    }
    viewMode = -1;
    scaleRange = settings.defaultLimits;
    cubeMode = 0;
    // Level 10 is a factor of 1 and level 11 a factor of 2, see zoomFactorFromLevel().
    zoomLevel = 10;
    zoomLevel3D = 11;
    brightness = contrast = 500;
    scaling = rotation = 0;
    specChannelMin = specChannelMax = 0;
    tableSpectrumIndex = 0;
    tableSpectrumAxis = 2;
    specPhysicalMin = specPhysicalMax = specYMin = specYMax = 0;
    imageScaleMin = imageScaleMax = 0;
    invertColormap = flipX = flipY = false;
    is1D = is2D = is3D = isStringArray = false;
    toolbarOptions = ToolbarOptions();
    cubeSpectrum = nullptr;
    spectrumChild = selectedChild = nullptr;
    dimension = 2;
    inCombiner = false;
    needRescale = true;
    colourmapAction = nullptr;
    // The action's icon text is the key later passed to lookupColourMap(). Without a main window
    // the action stays null and the buffer draws in grey.
    if (zenMainWindow && zenMainWindow->colourmapGroup)
        for (QAction *a : zenMainWindow->colourmapGroup->actions())
            if (a->iconText() == QLatin1String("bb")) colourmapAction = a;
    // The arrays are allocated once and reused if init() runs again. These pointers and markers
    // are read before they are set here, so they must already be null on the first run.
    if (!axisCenter) axisCenter = new double[4];
    if (!axisWidth) axisWidth = new double[4];
    for (int i = 0; i < 4; ++i) axisCenter[i] = axisWidth[i] = 0;
    delete markers;
    markers = ZenMarkers::withBufferPens();
}

void ZenBaseBuffer::activateBuffer() {
    if (zenMainWindow && zenMainWindow->mainView) zenMainWindow->mainView->hideUnplacedBuffers();
}

// Updates the flags in the member and returns it. Flags that no branch assigns for the current
// view mode keep their previous value, so a new mode must set each flag it depends on.
ToolbarOptions ZenBaseBuffer::updateToolbarOptions() {
    bool *o = toolbarOptions.option;
    const int vm = viewMode;
    show();
    if (zenMainWindow)
        toolbarOptions.caption =
            zenMainWindow->bufferCaption(zenMainWindow->getCurrentBufferIndex(), true);
    if (vm == 1 || vm == 3) o[1] = true;
    else if (vm == 0 || vm == 2 || vm == 4) o[1] = false;
    const bool tools = settings.viewingtools != 0;
    if (tools) {
        if (vm == 0) {
            // The panel is shown here too, so its controls are enabled as
            // for view mode 0 without the viewing tools; left alone, they
            // kept whatever an earlier view mode had left (disabled at start).
            o[2] = o[3] = o[4] = false;
            o[5] = true;
        } else if (vm >= 1 && vm <= 4) {
            o[2] = false;
            o[3] = true;
        }
    }
    if (!(tools && vm == 0)) {
        o[4] = false;
        if (vm == 3) o[5] = false;
        else if (vm >= 0 && vm <= 4) o[5] = true;
    }
    if (o[5]) {
        // Set only when the spectral axis (axis 3 of a cube, axis 1 of a spectrum) has a scale of
        // its own. With CRPIX, CRVAL and CDELT all 1, the linear coordinate (p - 1) * 1 + 1 is
        // just the pixel number p. Must follow the choice of o[5] above.
        o[6] = false;
        if (Fits *f = array()) {
            const int axis = f->naxis[0] == 3 ? 3 : f->naxis[0] == 1 ? 1 : 0;
            if (axis)
                o[6] = !(nearOne(f->getCRPIX(axis)) && nearOne(f->getCRVAL(axis)) &&
                         nearOne(f->getCDELT(axis)));
        }
    }
    switch (vm) {
    case 0: o[9] = true; o[11] = true; break;
    case 1: o[7] = o[8] = false; o[9] = true; o[10] = false; o[11] = true; o[12] = false; break;
    case 2: o[7] = o[8] = o[9] = true; o[10] = false; o[11] = true; o[12] = false; break;
    case 3: o[7] = o[8] = o[9] = false; o[11] = true; o[12] = false; break;
    case 4: o[7] = true; o[8] = false; o[9] = true; o[10] = false; o[11] = false; o[12] = true; break;
    default: break;
    }
    return toolbarOptions;
}

void ZenBaseBuffer::setZoomFactor(double factor) {
    // Without this return, snapZoomFactor()'s -1 would turn into level 12, a factor of 3.
    if (factor <= 0) return; // no fit was possible: the zoom stays
    zoomLevel = zoomLevelFromFactor(factor);
}

void ZenBaseBuffer::setZoomFactor3D(double factor) {
    if (factor <= 0) return;
    zoomLevel3D = zoomLevelFromFactor(factor);
}

// Axis 0 stands for the buffer's own dimension, so a one-dimensional array uses slot 1. Indices
// outside 0 to 3 read as 0, and the setters ignore them.
double ZenBaseBuffer::getAxisCenter(int axis) {
    const int a = axis == 0 ? getDimension() : axis;
    return a >= 0 && a < 4 ? axisCenter[a] : 0;
}

void ZenBaseBuffer::setAxisCenter(double v, int axis, bool) {
    const int a = axis == 0 ? getDimension() : axis;
    if (a >= 0 && a < 4) axisCenter[a] = v;
}

double ZenBaseBuffer::getAxisWidth(int axis) {
    const int a = axis == 0 ? getDimension() : axis;
    return a >= 0 && a < 4 ? axisWidth[a] : 0;
}

void ZenBaseBuffer::setAxisWidth(double v, int axis, bool) {
    const int a = axis == 0 ? getDimension() : axis;
    if (a >= 0 && a < 4) axisWidth[a] = v;
}

// The default dimension 2 is reported as 1 when the array has a single axis; other stored values
// are returned unchanged.
int ZenBaseBuffer::getDimension() const {
    if (dimension == 2)
        if (Fits *f = array())
            if (f->naxis[0] == 1) return 1;
    return dimension;
}

void ZenBaseBuffer::updateCombineDialog() {
    if (inCombiner && (viewMode == 0 || viewMode == 2) && zenMainWindow &&
        zenMainWindow->combineDialog)
        zenMainWindow->combineDialog->updateColourImage();
}

int ZenBaseBuffer::getIndexInParent() const {
    return parentBuffer ? parentBuffer->indexOfChild(this) : -1;
}

// ---- Records of the top-level buffer ---------------------------------------------

ZenBaseBuffer *ZenBaseBuffer::topLevelBuffer() {
    ZenBaseBuffer *b = this;
    while (b->parentBuffer) b = b->parentBuffer;
    return b;
}

Fits *ZenBaseBuffer::getCubeSpectrum() { return topLevelBuffer()->cubeSpectrum; }

// The root takes ownership of an accepted spectrum and deletes the one it replaces; null clears
// the record. A refused array is not deleted here and remains the caller's.
void ZenBaseBuffer::setCubeSpectrum(Fits *spectrum) {
    ZenBaseBuffer *top = topLevelBuffer();
    if (spectrum && spectrum->naxis[0] != 1) {
        // Only a spectrum may be stored; a child's refused call clears it.
        if (parentBuffer) {
            delete top->cubeSpectrum;
            top->cubeSpectrum = nullptr;
        }
        return;
    }
    // Storing the same pointer again must not delete it, or the root would keep a dangling
    // address.
    if (top->cubeSpectrum != spectrum) delete top->cubeSpectrum;
    top->cubeSpectrum = spectrum;
}

ZenBaseBuffer *ZenBaseBuffer::getSpectrumChild() { return topLevelBuffer()->spectrumChild; }
void ZenBaseBuffer::setSpectrumChild(ZenBaseBuffer *child) { topLevelBuffer()->spectrumChild = child; }
ZenBaseBuffer *ZenBaseBuffer::getSelectedChild() { return topLevelBuffer()->selectedChild; }

namespace {
// The view of a child repaints to show whether it is selected.
void refreshChildView(ZenBaseBuffer *child) {
    if (!child || !child->hasParent()) return;
    if (ZenBaseWidget *w = child->getCurrentWidget()) {
        if (QWidget *view = w->getView()) view->update();
        w->update();
    }
}
} // namespace

// While a spectrum child exists the selection is frozen unless force is set, and even a forced
// call can only move the selection, not clear it. Otherwise choosing the selected child again, or
// passing null, deselects it.
void ZenBaseBuffer::setSelectedChild(ZenBaseBuffer *child, bool force) {
    ZenBaseBuffer *top = topLevelBuffer();
    if (top->spectrumChild && !force) return;
    ZenBaseBuffer *old = top->selectedChild;
    if (!old) {
        top->selectedChild = child;
        refreshChildView(child);
        return;
    }
    if (child == old || !child) {
        if (top->spectrumChild) return;
        top->selectedChild = nullptr;
        refreshChildView(old);
        return;
    }
    // The view's update() only queues a paint, so both views are drawn after selectedChild has
    // changed below. The header display is called directly and therefore comes after the
    // assignment.
    refreshChildView(old);
    refreshChildView(child);
    if (zenMainWindow && zenMainWindow->cubeSpectrum) zenMainWindow->cubeSpectrum->update();
    top->selectedChild = child;
    if (zenMainWindow && zenMainWindow->isHeaderViewVisible()) zenMainWindow->DisplayFITSHeader();
}

int ZenBaseBuffer::getTableSpectrumIndex() { return topLevelBuffer()->tableSpectrumIndex; }
int ZenBaseBuffer::getTableSpectrumAxis() { return topLevelBuffer()->tableSpectrumAxis; }

void ZenBaseBuffer::setTableSpectrum(int idx, int axis) {
    ZenBaseBuffer *top = topLevelBuffer();
    top->tableSpectrumIndex = idx;
    top->tableSpectrumAxis = axis;
}

// Sets the physical limits to the channel numbers as well. Unlike the table spectrum, these limits
// belong to this buffer and not to the root.
void ZenBaseBuffer::setSpecChannelRange(int first, int last) {
    specChannelMin = first;
    specChannelMax = last;
    specPhysicalMin = first;
    specPhysicalMax = last;
}

// Built from the root down by recursion; the root has an empty path. Child 2 of the root's child 0
// gives {0, 2}, which getChildSubscript() writes as "[0][2]".
QList<int> ZenBaseBuffer::getIndexPath() const {
    if (!parentBuffer) return {};
    QList<int> path = parentBuffer->getIndexPath();
    path.append(getIndexInParent());
    return path;
}

QString ZenBaseBuffer::getChildSubscript() const {
    QString s;
    for (int i : getIndexPath()) s += QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
    return s;
}

// ---- Colour table --------------------------------------------------------------------

void ZenBaseBuffer::getColourTable(QRgb table[256], int &low, int &high, int &width) {
    const QString name = colourmapAction ? colourmapAction->iconText() : QString();
    if (name.isEmpty() || !lookupColourMap(name, table))
        for (int j = 0; j < 256; ++j) table[j] = qRgb(j, j, j);
    // Both settings at -1 bypass the level arithmetic: low 0, high 256 and width 255 map each
    // value v to colour v.
    if (brightness == -1 && contrast == -1) {
        low = 0;
        high = 256;
        width = 255;
    } else if (brightness < 0 || brightness > 999 || contrast < 0 || contrast > 999) {
        low = high = width = -1;
    } else {
        // Integer division truncates toward zero, as the levels require.
        const int centre = (255000 - 255 * brightness) / 1000;
        // At brightness 500 and contrast 500 the centre is 127 and the width 255, giving low 0 and
        // high 254. Higher contrast narrows the ramp: at 999 the width is 0 and the table becomes
        // a step at the centre.
        width = (510000 - 510 * contrast) / 1000;
        low = centre - width / 2;
        high = centre + width / 2;
    }
}

std::vector<QRgb> ZenBaseBuffer::buildColourTable() {
    QRgb colours[256];
    int low, high, width;
    getColourTable(colours, low, high, width);
    // Out-of-range settings yield an empty table, which callers must expect. All three are tested
    // because low alone can be -1 for valid settings, whereas a valid width is never negative.
    if (low == -1 && high == -1 && width == -1) return {};
    std::vector<QRgb> table(256, 0);
    // Values from low up to but not including high run through the colour map; the loops below
    // give the rest the last or first colour. The bounds are clipped because low can be negative
    // and high can exceed 255.
    for (int v = std::max(low, 0); v < high && v <= 255; ++v) {
        if (width <= 0) break;
        const int t = (v - low) * 255 / width;
        if (t >= 0 && t <= 255) table[v] = colours[t];
    }
    if (high <= 255)
        for (int v = std::max(high, 0); v <= 255; ++v) table[v] = colours[255];
    for (int v = 0; v < low && v <= 255; ++v) table[v] = colours[0];
    // Swapping mirrored pairs stops at 127; going on to 255 would swap them all back.
    if (invertColormap)
        for (int v = 0; v < 128; ++v) std::swap(table[v], table[255 - v]);
    return table;
}

void ZenBaseBuffer::finishToolbarOptions() {
    // The request is cleared once served, so focus is grabbed a single time per request.
    if (zenMainWindow && zenMainWindow->focusRequest) {
        grabFocus();
        zenMainWindow->focusRequest = false;
    }
    if (zenMainWindow && zenMainWindow->viewGroup) {
        const QList<QAction *> actions = zenMainWindow->viewGroup->actions();
        // viewMode is used as the position in the action group, so the group's order must match
        // the mode numbers. The initial -1 checks nothing.
        if (viewMode >= 0 && viewMode < actions.size()) actions.at(viewMode)->setChecked(true);
    }
}

// ---- Zoom levels ---------------------------------------------------------------------

double ZenBaseBuffer::zoomFactorFromLevel(int level) {
    if (level > 10) return level - 9;
    if (level < 10) return 1.0 / (11 - level);
    return 1;
}

// Factors below 1 snap to the nearer of the two neighbouring fractions 1/n. For 0.4, b is 2 and
// the candidates are 1/3 and 1/2; 1/3 is closer, which zoomLevelFromFactor() turns into level 8.
// Factors of 1 or more pass unchanged.
double ZenBaseBuffer::snapZoomFactor(double x) {
    if (x <= 0) return -1;
    if (x >= 1) return x;
    const double b = static_cast<int>(1 / x);
    const double lower = 1 / (b + 1), upper = 1 / b;
    return x - lower < upper - x ? lower : upper;
}

int ZenBaseBuffer::zoomLevelFromFactor(double x) {
    const double s = snapZoomFactor(x);
    // Rounds to the nearest whole factor: 2.6 gives level 12, a factor of 3.
    if (s > 1) return 10 + static_cast<int>(s - 1 + 0.5);
    if (s < 1) return 11 - static_cast<int>(1 / s);
    return 10;
}

// Rounds down where snapZoomFactor() takes the nearest, so the result never exceeds x: 2.7 gives
// 2, and 0.4 gives 1/3. Zero or negative input gives -1, which setZoomFactor() ignores.
double ZenBaseBuffer::floorZoomFactor(double x) {
    if (x <= 0) return -1;
    if (x >= 1) return static_cast<int>(x);
    int n = 2;
    while (1.0 / n > x) ++n;
    return 1.0 / n;
}

void ZenBaseBuffer::mousePressEvent(QMouseEvent *event) {
    debugOutput("mouse pressed: %p\n", static_cast<void *>(this));
    if (event->button() == Qt::LeftButton && zenMainWindow && zenMainWindow->mainView)
        zenMainWindow->mainView->makeBufferCurrent(this);
}
