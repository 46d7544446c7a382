#include "ZenBaseBuffer.h"

#include <QAction>
#include <QActionGroup>
#include <QMouseEvent>
#include <QPainter>

#include "Fits.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "davaveType.h"
#include "temporaries.h"
#include "txOutput.h"

namespace {

const void *payloadOf(const davaveType *v) {
    if (!v) return nullptr;
    switch (v->type) {
    case typeFits: return v->fvalue;
    case typeStrarr: return v->arrvalue;
    case typeTxArr: return v->txarrvalue;
    default: return nullptr;
    }
}

} // namespace

ZenBaseBuffer::ZenBaseBuffer(QWidget *parent) : QWidget(parent) { init(-1, QString()); }

ZenBaseBuffer::ZenBaseBuffer(ZenMultiBuffer *parent)
    : QWidget(parent), parentBuffer(parent) {
    init(-1, QString());
}

ZenBaseBuffer::~ZenBaseBuffer() {
    if (const void *p = payloadOf(value)) releasePayload(p);
    delete value; // the record copy only; the payload stays with the variable
    delete[] axisCenter;
    delete[] axisWidth;
}

void ZenBaseBuffer::takeValue(davaveType *v) {
    value = v;
    if (const void *p = payloadOf(value)) holdPayload(p);
}

void ZenBaseBuffer::init(int idx, const QString &name) {
    if (idx != -1) {
        index = idx;
        if (idx == 0 && name.isEmpty()) debugLabel += QLatin1Char('|');
        debugLabel += name + QString::number(idx) + QLatin1Char('|');
    }
    viewMode = -1;
    scaleRange = 0;
    cubeMode = 0;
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
    dimension = 2;
    inCombiner = false;
    needRescale = true;
    colourmapAction = nullptr;
    if (zenMainWindow && zenMainWindow->colourmapGroup)
        for (QAction *a : zenMainWindow->colourmapGroup->actions())
            if (a->iconText() == QLatin1String("bb")) colourmapAction = a;
    if (!axisCenter) axisCenter = new double[4];
    if (!axisWidth) axisWidth = new double[4];
    for (int i = 0; i < 4; ++i) axisCenter[i] = axisWidth[i] = 0;
}

void ZenBaseBuffer::activateBuffer() {
    if (zenMainWindow && zenMainWindow->mainView) zenMainWindow->mainView->hideUnplacedBuffers();
}

ToolbarOptions ZenBaseBuffer::updateToolbarOptions() {
    show();
    if (zenMainWindow)
        toolbarOptions.caption =
            zenMainWindow->bufferCaption(zenMainWindow->getCurrentBufferIndex(), true);
    return toolbarOptions;
}

void ZenBaseBuffer::setZoomFactor(double factor) { zoomLevel = zoomLevelFromFactor(factor); }

double ZenBaseBuffer::getAxisCenter(int axis) {
    const int a = axis == 0 ? dimension : axis;
    return a >= 0 && a < 4 ? axisCenter[a] : 0;
}

void ZenBaseBuffer::setAxisCenter(double v, int axis, bool) {
    const int a = axis == 0 ? dimension : axis;
    if (a >= 0 && a < 4) axisCenter[a] = v;
}

double ZenBaseBuffer::getAxisWidth(int axis) {
    const int a = axis == 0 ? dimension : axis;
    return a >= 0 && a < 4 ? axisWidth[a] : 0;
}

void ZenBaseBuffer::setAxisWidth(double v, int axis, bool) {
    const int a = axis == 0 ? dimension : axis;
    if (a >= 0 && a < 4) axisWidth[a] = v;
}

double ZenBaseBuffer::zoomFactorFromLevel(int level) {
    if (level > 10) return level - 9;
    if (level < 10) return 1.0 / (11 - level);
    return 1;
}

double ZenBaseBuffer::snapZoomFactor(double x) {
    if (x <= 0) return -1;
    if (x >= 1) return x;
    const double b = static_cast<int>(1 / x);
    const double lower = 1 / (b + 1), upper = 1 / b;
    return x - lower < upper - x ? lower : upper;
}

int ZenBaseBuffer::zoomLevelFromFactor(double x) {
    const double s = snapZoomFactor(x);
    if (s > 1) return 10 + static_cast<int>(s - 1 + 0.5);
    if (s < 1) return 11 - static_cast<int>(1 / s);
    return 10;
}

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

void ZenBaseBuffer::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 10));
    QString name;
    if (auto *s = qobject_cast<ZenSingleBuffer *>(this)) name = s->shownName;
    if (auto *m = qobject_cast<ZenMultiBuffer *>(this)) name = m->shownName;
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, name);
}

// ---- Single and multi buffer ---------------------------------------------------------

ZenSingleBuffer::ZenSingleBuffer(QWidget *parent, davaveType *v, int idx, const QString &name)
    : ZenBaseBuffer(parent) {
    init(idx, name);
    takeValue(v);
    if (value && value->type == typeStrarr) isStringArray = true;
}

ZenSingleBuffer::~ZenSingleBuffer() = default;

void ZenSingleBuffer::activateBuffer() {
    ZenBaseBuffer::activateBuffer();
    show();
}

// Until the display widgets decide, a buffer asks for what an image needs:
// the zoom, orientation, limits and arithmetic groups, the menus, no cube
// spectrum panel.
ToolbarOptions ZenBaseBuffer::imageToolbarOptions() {
    for (int i = 1; i <= 17; ++i) toolbarOptions.option[i] = false;
    for (int i : {4, 7, 8, 9, 11, 13, 14, 15, 16, 17}) toolbarOptions.option[i] = true;
    if (zenMainWindow)
        toolbarOptions.caption =
            zenMainWindow->bufferCaption(zenMainWindow->getCurrentBufferIndex(), true);
    return toolbarOptions;
}

ToolbarOptions ZenSingleBuffer::updateToolbarOptions() { return imageToolbarOptions(); }

ZenBaseBuffer *ZenSingleBuffer::getDataBuffer() {
    return value && value->type == typeFits && value->fvalue ? this : nullptr;
}

ZenMultiBuffer::ZenMultiBuffer(QWidget *parent, davaveType *v, int idx, const QString &name)
    : ZenBaseBuffer(parent) {
    init(idx, name);
    takeValue(v);
}

ZenMultiBuffer::~ZenMultiBuffer() = default;

void ZenMultiBuffer::activateBuffer() {
    ZenBaseBuffer::activateBuffer();
    show();
}

ToolbarOptions ZenMultiBuffer::updateToolbarOptions() { return imageToolbarOptions(); }

ZenBaseBuffer *ZenMultiBuffer::getDataBuffer() { return nullptr; }
