/*
 * Draws a one-dimensional spectrum with axes and an optional overlay curve, and turns mouse drags
 * into zoom ranges. The samples are copied from the buffer into arrays ordered by ascending
 * coordinate, while the visible x and y limits live in the buffer; painting, pixel conversion and
 * cursor text all read them back from there. A press, the moves and the release build up a drag
 * rectangle, and the release hands its x range to setXRange, which can also rescale y and then
 * triggers the repaint. The margins, plot size and matrix set in resizeEvent are shared by drawing
 * and conversions, so they have to be current before either runs. Without a buffer most operations
 * return early or give 0.
 */
#include "ZenView1D.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenCubeSpectrum.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenSettings.h"
#include "ZenViewingTools.h"
#include "ZenWidget1D.h"
#include "bufferNames.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "qtdavave.h"
#include "shellDialogs.h"
#include "spectrumTextFile.h"
#include "txNumeric.h"

namespace {

// Mouse positions are rounded to the nearest pixel, halves away from zero.
QPoint roundedPos(const QMouseEvent *e) {
    return QPoint(static_cast<int>(std::lround(e->localPos().x())),
                  static_cast<int>(std::lround(e->localPos().y())));
}

// Null when there is no main window or main view yet, or when the current buffer is not a multi
// buffer, so callers test the result before use.
ZenMultiBuffer *currentMultiBuffer() {
    if (!zenMainWindow || !zenMainWindow->mainView) return nullptr;
    return qobject_cast<ZenMultiBuffer *>(zenMainWindow->mainView->getCurrentBuffer());
}

// Switches mouse tracking off while it lives.
class trackingOff {
public:
    // Meant for a widget that normally tracks the mouse: the destructor turns tracking on without
    // restoring an earlier state. The widget has to outlive the guard, since only its pointer is
    // held.
    explicit trackingOff(QWidget *w) : widget(w) { widget->setMouseTracking(false); }
    ~trackingOff() { widget->setMouseTracking(true); }
private:
    QWidget *widget;
};

} // namespace

ZenView1D::ZenView1D(QWidget *parent) : ZenBaseView(parent) {
    plotWidth = width();
    plotHeight = height();
    contextMenu = new QMenu(this);
    struct Entry {
        const char *text, *tip;
        void (ZenView1D::*slot)();
        bool separatorAfter;
    };
    // The order is fixed: mousePressEvent shows and hides entries 3 to 6 by their index in
    // actions, so inserting or moving a row means changing those numbers too.
    const Entry entries[7] = {
        {"Zoom out", nullptr, &ZenView1D::zoomOut, false},
        {"Plot Style: Lines", nullptr, &ZenView1D::setPlotStyleLines, false},
        {"Plot Style: Histogram", nullptr, &ZenView1D::setPlotStyleHistogram, true},
        {"Save spectrum as ASCII...", nullptr, &ZenView1D::exportSpecAsciiSlot, false},
        {"Save spectrum as FITS...", nullptr, &ZenView1D::exportSpecFitsSlot, true},
        {"Save extension as FITS...", "Saves this extension without any modifications",
         &ZenView1D::saveMBbufferSlot, false},
        {"Copy extension to new buffer", "Copies this extension to a new buffer",
         &ZenView1D::copyMBbufferSlot, true},
    };
    for (int i = 0; i < 7; ++i) {
        actions[i] = contextMenu->addAction(QString::fromLatin1(entries[i].text));
        if (entries[i].tip) actions[i]->setStatusTip(QString::fromLatin1(entries[i].tip));
        connect(actions[i], &QAction::triggered, this, entries[i].slot);
        if (entries[i].separatorAfter) contextMenu->addSeparator();
    }
    // Without tracking, move events arrive only while a button is held, and the cursor text would
    // not follow a free pointer.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
}

ZenView1D::~ZenView1D() {
    delete[] xValues;
    delete[] yValues;
    delete[] overlayX;
    delete[] overlayY;
}

// ---- Buffer and spectrum ---------------------------------------------------------------

ZenWidget1D *ZenView1D::parentWidget1D() const {
    return qobject_cast<ZenWidget1D *>(parentWidget());
}

// The buffer belongs to the surrounding ZenWidget1D when there is one. A cube spectrum viewer
// without such a parent uses the main window's current data buffer, and any other view gets null.
ZenBaseBuffer *ZenView1D::getMyBuffer() const {
    if (ZenWidget1D *w = parentWidget1D()) return w->getMyBuffer();
    if (qobject_cast<const ZenCubeSpectrumViewer *>(static_cast<const QObject *>(this)))
        return zenMainWindow ? zenMainWindow->currentDataBuffer : nullptr;
    return nullptr;
}

bool ZenView1D::hasPressTarget() const { return getMyBuffer() || currentMultiBuffer(); }

// Leaves the old samples in place when there is no spectrum or it has too many elements for an
// int, because both tests come before the arrays are deleted.
void ZenView1D::loadSpectrumFromBuffer() {
    ZenBaseBuffer *b = getMyBuffer();
    const Fits *s = b ? b->getCubeSpectrum() : nullptr;
    if (!s) return;
    int axis = 1;
    // The spectral axis is the first of the three with at least two channels: lengths 1, 1, 500
    // select axis 3. With none, axis 1 stays and supplies the coordinate keywords.
    if (s->naxis[1] >= 2) axis = 1;
    else if (s->axisLength(2) >= 2) axis = 2;
    else if (s->axisLength(3) >= 2) axis = 3;
    const txint64 n = s->elementCount;
    if (n > INT32_MAX) return;
    delete[] xValues;
    delete[] yValues;
    count = static_cast<int>(n);
    // At least one element is allocated, so the pointers are valid even for an empty spectrum;
    // count stays 0 and marks it as empty.
    xValues = new double[count > 0 ? count : 1];
    yValues = new double[count > 0 ? count : 1];
    crval = s->getCRVAL(axis);
    crpix = s->getCRPIX(axis);
    cdelt = s->getCDELT(axis);
    for (int i = 1; i <= count; ++i) {
        // Channels of a falling axis are stored backwards so that xValues ascends, which the scan
        // in setXRange and the ends used by zoomOut rely on. With cdelt -2 and 5 channels, channel
        // 1 goes to index 4 and channel 5 to index 0. updateCursorText has to apply the same
        // reversal.
        const int to = cdelt > 0 ? i - 1 : count - i;
        xValues[to] = (i - crpix) * cdelt + crval;
        yValues[to] = s->valueAt(i - 1);
    }
}

// Copies the points, so the caller keeps its arrays. The old curve is freed first, hence x and y
// must not point into the view's own overlay arrays. An empty or null input just removes the
// curve. Nothing is repainted here, unlike in clearOverlayCurve.
void ZenView1D::setOverlayCurve(const double *x, const double *y, int n) {
    delete[] overlayX;
    delete[] overlayY;
    overlayX = overlayY = nullptr;
    overlayCount = 0;
    if (n <= 0 || !x || !y) return;
    overlayX = new double[n];
    overlayY = new double[n];
    std::copy(x, x + n, overlayX);
    std::copy(y, y + n, overlayY);
    overlayCount = n;
}

void ZenView1D::clearOverlayCurve() {
    delete[] overlayX;
    delete[] overlayY;
    overlayX = overlayY = nullptr;
    overlayCount = 0;
    update();
}

// ---- Ranges ---------------------------------------------------------------------------

void ZenView1D::setXRange(double &lo, double &hi) {
    // Both arguments are references and may come back swapped or widened, so callers pass
    // variables they can afford to have changed.
    if (lo > hi) std::swap(lo, hi);
    // Keeps a zoom from shrinking below one channel: with cdelt 2, a range of 5 to 5.5 becomes 5
    // to 7.2.
    if (cdelt > hi - lo) hi = lo + 1.1 * cdelt;
    if (count > 0 && autoscale) {
        int i = 0;
        while (i < count && xValues[i] < lo) ++i;
        // A range wholly above the data falls back to the last sample, so that the index stays
        // valid for the reads below.
        if (i == count) i = count - 1;
        while (i < count - 1 && !std::isfinite(yValues[i])) ++i;
        // These limits hold only if no finite sample is found from the start of the range on;
        // otherwise both begin at the first finite value and the loop widens them. NaN and
        // infinite samples never enter the limits.
        double ymin = -1, ymax = 1;
        if (std::isfinite(yValues[i])) ymin = ymax = yValues[i];
        for (int j = i; j < count && xValues[j] <= hi; ++j) {
            const double y = yValues[j];
            if (!std::isfinite(y)) continue;
            if (y > ymax) ymax = y;
            if (y < ymin) ymin = y;
        }
        setYRange(ymin, ymax);
    }
    ZenBaseBuffer *b = getMyBuffer();
    // A view without its own buffer stores the x range in the data buffer of the current multi
    // buffer, if there is one; otherwise there is nowhere to keep the range and only a repaint
    // follows.
    if (!b)
        if (ZenMultiBuffer *m = currentMultiBuffer()) b = m->getDataBuffer();
    if (!b) {
        update();
        return;
    }
    b->setSpecPhysicalMin(lo);
    b->setSpecPhysicalMax(hi);
    if (zenMainWindow) zenMainWindow->updateToolbar();
    // With linked extensions the parent is updated instead of this view alone, since the range
    // concerns its other children as well.
    if (b->parentBuffer && b->parentBuffer->linked) b->parentBuffer->update();
    else update();
}

void ZenView1D::setYRange(double &lo, double &hi) {
    if (lo > hi) std::swap(lo, hi);
    ZenBaseBuffer *b = getMyBuffer();
    if (b) {
        b->setSpecYLimits(lo, hi);
        if (parentWidget1D() && zenMainWindow && zenMainWindow->toolBar)
            zenMainWindow->toolBar->showSpecYLimits(b);
    }
    update();
}

// Switching on recomputes the y limits from the visible samples by setting the stored x range
// again. Switching off leaves the y limits as they are.
void ZenView1D::setAutoScale(bool on) {
    autoscale = on;
    refreshXRange();
}

void ZenView1D::refreshXRange() {
    ZenBaseBuffer *b = getMyBuffer();
    if (!b) return;
    // Local copies are needed because setXRange may alter its arguments; it writes the final
    // values back to the buffer itself.
    double lo = b->getSpecPhysicalMin(), hi = b->getSpecPhysicalMax();
    setXRange(lo, hi);
}

void ZenView1D::zoomOut() {
    if (count > 0) {
        autoscale = true;
        // The ends of the array are the lowest and highest coordinate for either sign of cdelt,
        // thanks to the ordering made in loadSpectrumFromBuffer.
        double lo = xValues[0], hi = xValues[count - 1];
        setXRange(lo, hi);
    }
    if (ZenMultiBuffer *m = currentMultiBuffer())
        if (m->linked) m->applySpecRangeIfLinked();
}

void ZenView1D::setPlotStyleLines() {
    settings.plotstyle = 0;
    update();
}

void ZenView1D::setPlotStyleHistogram() {
    settings.plotstyle = 1;
    update();
}

// ---- Ticks and drawing ------------------------------------------------------------------

ZenView1D::Ticks ZenView1D::computeTicks(double lo, double hi) {
    // Needs hi above lo, as a negative difference would never leave the scaling loop. The
    // difference is brought to between 1 and 10 with e as its power of ten, and the step is chosen
    // from the rounded result. A range of 0 to 37 gives 3.7, e = 1 and n = 4, hence a step of 10;
    // 0 to 0.3 gives 3, e = -1 and a step of 0.05.
    Ticks t;
    double d = hi - lo;
    if (std::fabs(d) <= 1e-100) return t;
    const bool below1 = d < 1;
    int e = 0;
    if (d < 1) {
        while (d < 1) {
            d *= 10;
            --e;
        }
    } else if (d > 10) {
        while (d > 10) {
            d /= 10;
            ++e;
        }
    }
    const int n = static_cast<int>(d + 0.5);
    double f = 1.0;
    switch (n) {
    case 1: f = 0.2; break;
    case 2:
    case 3: f = 0.5; break;
    case 4:
    case 5:
    case 6:
    case 7: f = 1.0; break;
    case 8:
    case 9:
    case 10: f = 2.0; break;
    default: f = 1.0;
    }
    const double scale = std::pow(10.0, e);
    t.step = f * scale;
    // Truncation goes towards zero, so for a negative lo the origin can lie above lo. That is why
    // layOutAxisLabels also tries ticks below the origin.
    t.origin = scale * std::trunc(lo * std::pow(10.0, -e));
    if (t.origin < 0) {
        const double k = t.origin / t.step;
        // Only a step of two units can miss a multiple here, and then by exactly half a step. For
        // -37 to 50 the step is 20 and the origin -30; moving it to -40 puts a tick on zero.
        if (k != std::floor(k)) t.origin -= t.step / 2;
    }
    // A positive value means whole numbers, and a negative one gives the count of decimals. Below
    // a range of 1, steps of 0.2 or 0.5 units need one decimal more: 0 to 0.3 has step 0.05 and
    // digits -2.
    t.digits = e - (below1 && n <= 3 ? 1 : 0);
    t.valid = true;
    return t;
}

QString ZenView1D::tickLabel(double v, int digits) {
    // Very large and very small values, zero included, use the general format, as fixed decimals
    // would make them too long or round them away.
    if (std::fabs(v) >= 1000000 || std::fabs(v) <= 0.001) return QString::number(v, 'g', 6);
    if (digits > 0) return QString::number(static_cast<int>(v));
    // At least one decimal is always asked for, so the text has a point and cutting zeros cannot
    // damage a whole number: 10.0 becomes 10, not 1.
    QString s = QString::number(v, 'f', digits == 0 ? 1 : -digits);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s;
}

ZenView1D::Ticks ZenView1D::coarserTicks(const Ticks &t, double lo) {
    // The next step of the 1, 2, 5 sequence, its origin a multiple of it at
    // or below lo. The digits stay: a coarser step needs no more of them.
    Ticks c = t;
    if (!t.valid || !(t.step > 0)) return c;
    // The small addition keeps a step that is an exact power of ten from dropping into the decade
    // below through rounding in the logarithm. The thresholds 1.5 and 3.5 likewise allow for
    // inexact mantissas: 0.2 goes to 0.5, and 0.5 to 1.
    const double decade = std::pow(10.0, std::floor(std::log10(t.step) + 1e-9));
    const double mantissa = t.step / decade;
    c.step = (mantissa < 1.5 ? 2 : mantissa < 3.5 ? 5 : 10) * decade;
    c.origin = c.step * std::floor(lo / c.step);
    return c;
}

std::vector<ZenView1D::AxisLabel>
ZenView1D::layOutAxisLabels(QPainter &painter, Ticks t, double lo, double hi,
                            const std::function<AxisLabel(double)> &place, const QRect &band,
                            bool horizontal) {
    // The steps of the range alone can put more labels on the axis than its
    // pixels hold (a spectrum panel a few dozen pixels high): the step is
    // made coarser until neighbouring labels keep a gap of two pixels. When
    // the next coarser step would leave fewer than two labels, every label
    // that would touch the one kept before it is left out instead, so that
    // the axis keeps two values to read its scale from. An axis too short
    // even for two of its ticks' labels is labelled at its two ends.
    const int digits = t.digits;
    const auto labelsOf = [&](const Ticks &ticks) {
        std::vector<AxisLabel> labels;
        // Thirty candidates are enough: the range spans at most about 7.5 steps and the origin
        // lies within five steps of lo. Candidates outside the axis are dropped by the band test.
        for (int i = -15; i <= 14; ++i) {
            const double v = ticks.origin + i * ticks.step;
            AxisLabel a = place(v);
            a.text = tickLabel(v, ticks.digits);
            a.bounds = painter.boundingRect(a.box, a.flags, a.text);
            if (band.contains(a.bounds)) labels.push_back(a);
        }
        return labels;
    };
    // Tests both orders because values rise to the right on the x axis but upwards, towards
    // smaller pixel numbers, on the y axis. A text ending at pixel 9 is clear of one starting at
    // 12, with pixels 10 and 11 between them, but touches one starting at 11.
    const auto touch = [horizontal](const QRect &a, const QRect &b) {
        return horizontal ? a.right() + 2 >= b.left() && b.right() + 2 >= a.left()
                          : a.bottom() + 2 >= b.top() && b.bottom() + 2 >= a.top();
    };
    std::vector<AxisLabel> labels = labelsOf(t);
    // Labels come in order of value, so comparing neighbours finds any overlap. The limit on
    // attempts bounds the loop, which normally ends as soon as nothing touches or fewer than two
    // labels remain.
    for (int attempt = 0; attempt < 12; ++attempt) {
        bool crowded = false;
        for (size_t i = 1; i < labels.size() && !crowded; ++i)
            crowded = touch(labels[i - 1].bounds, labels[i].bounds);
        if (!crowded) break;
        const Ticks coarser = coarserTicks(t, lo);
        std::vector<AxisLabel> fewer = labelsOf(coarser);
        if (fewer.size() < 2 && labels.size() >= 2) {
            std::vector<AxisLabel> kept{labels.front()};
            for (size_t i = 1; i < labels.size(); ++i)
                if (!touch(kept.back().bounds, labels[i].bounds)) kept.push_back(labels[i]);
            labels = std::move(kept);
            break;
        }
        t = coarser;
        labels = std::move(fewer);
    }
    if (labels.size() >= 2) return labels;
    // The two ends, each text moved along the axis into the band where it
    // sticks out (its tick stays at the value).
    std::vector<AxisLabel> ends;
    for (const double v : {lo, hi}) {
        AxisLabel a = place(v);
        // The ends are rarely round values, so they get one decimal more than the ticks: with
        // digits 0, an end at 2.37 is written 2.37 instead of 2.4.
        a.text = tickLabel(v, digits - 1);
        a.bounds = painter.boundingRect(a.box, a.flags, a.text);
        const int before = horizontal ? band.left() - a.bounds.left() : band.top() - a.bounds.top();
        const int after =
            horizontal ? a.bounds.right() - band.right() : a.bounds.bottom() - band.bottom();
        const int shift = before > 0 ? before : after > 0 ? -after : 0;
        const QPoint by = horizontal ? QPoint(shift, 0) : QPoint(0, shift);
        a.box.translate(by);
        a.bounds.translate(by);
        // If an end label does not fit even after the shift, or the two would touch, the result is
        // whatever the tick search left, which is at most one label.
        if (!band.contains(a.bounds)) return labels;
        ends.push_back(a);
    }
    if (touch(ends[0].bounds, ends[1].bounds)) return labels;
    return ends;
}

void ZenView1D::drawAxes(QPainter &painter, double ymin, double ymax) {
    ZenBaseBuffer *b = getMyBuffer();
    // Cleared before the early returns so that the lists never describe labels from an earlier
    // paint.
    xLabelsDrawn.clear();
    yLabelsDrawn.clear();
    xLabelRects.clear();
    yLabelRects.clear();
    if (!b) return;
    const double xmin = b->getSpecPhysicalMin(), xmax = b->getSpecPhysicalMax();
    if (!(std::fabs(xmin - xmax) > 1e-100 && xmin < xmax)) return;
    // Axes and texts are laid out in widget pixels; under plotMatrix, which flips y, the text
    // would be drawn upside down.
    painter.setWorldTransform(QTransform());
    const int W = width(), H = height();
    const int L = leftMargin, M = bottomMargin, g = gap, w = plotWidth, h = plotHeight;
    painter.drawLine(L, g, L, H - M);
    painter.drawLine(L, H - M, W - g, H - M);

    const Ticks tx = computeTicks(xmin, xmax);
    if (tx.valid) {
        const QRect band(QPoint(L, H - M), QPoint(L + w + 2 * g - 1, H - 1));
        const auto place = [&](double v) {
            AxisLabel a;
            // Maps the value as buildPolyline does and then adds the left margin and gap, which
            // plotMatrix supplies for the curve, so ticks line up with the samples.
            a.at = static_cast<int>((v - xmin) * w / (xmax - xmin) + 0.5) + L + g;
            a.box = QRect(QPoint(a.at - 100, H - 1 - M), QPoint(a.at + 100, H - 2));
            a.flags = Qt::AlignBottom | Qt::AlignHCenter;
            return a;
        };
        for (const AxisLabel &a : layOutAxisLabels(painter, tx, xmin, xmax, place, band, true)) {
            painter.drawText(a.box, a.flags, a.text);
            painter.drawLine(a.at, H - M, a.at, H - M - 5);
            xLabelsDrawn.append(a.text);
            xLabelRects.append(a.bounds);
        }
    }
    const Ticks ty = computeTicks(ymin, ymax);
    if (ty.valid && ymax != ymin) {
        const QRect band(QPoint(0, 0), QPoint(L - 1, h + 2 * g - 1));
        const auto place = [&](double v) {
            AxisLabel a;
            const int t = static_cast<int>((v - ymin) * (h - 1) / (ymax - ymin) + 0.5);
            a.at = H - M - g - t;
            // The box is centred on the tick and much taller than the text; the band test on the
            // real text bounds decides whether the label is kept.
            a.box = QRect(QPoint(0, a.at - M), QPoint(L - 6, a.at + M - 1));
            a.flags = Qt::AlignRight | Qt::AlignVCenter;
            return a;
        };
        for (const AxisLabel &a : layOutAxisLabels(painter, ty, ymin, ymax, place, band, false)) {
            painter.drawText(a.box, a.flags, a.text);
            painter.drawLine(L, a.at, L + 5, a.at);
            yLabelsDrawn.append(a.text);
            yLabelRects.append(a.bounds);
        }
    }
}

// Fills points in plot coordinates, with the origin at the lower left and y upwards, so the
// painter must have plotMatrix set. Returns the number of points, 0 when there is no buffer, no
// data or an empty range. Non-finite samples are skipped, and the line then joins their neighbours
// directly.
int ZenView1D::buildPolyline(int n, const double *x, const double *y, QPolygon &points,
                             double ymin, double ymax, bool closed) {
    points.clear();
    ZenBaseBuffer *b = getMyBuffer();
    if (!b || n <= 0 || !x || !y) return 0;
    const double xmin = b->getSpecPhysicalMin(), xmax = b->getSpecPhysicalMax();
    if (xmax == xmin || ymax == ymin) return 0;
    const double xs = plotWidth / (xmax - xmin), ys = (plotHeight - 1) / (ymax - ymin);
    auto X = [&](double v) { return static_cast<int>((v - xmin) * xs + 0.5); };
    auto Y = [&](double v) { return static_cast<int>((v - ymin) * ys + 0.5); };
    // Samples up to one channel outside the range are kept, so that the line runs on to the plot's
    // edge; the clip in paintEvent cuts off the rest.
    const double reach = std::fabs(cdelt);
    auto takesPart = [&](int i) {
        return std::isfinite(y[i]) && x[i] >= xmin - reach && x[i] <= xmax + reach;
    };
    const bool histogram = settings.plotstyle == 1;
    if (histogram && n < 3) return 0;
    points.reserve(histogram ? 2 * n + 2 : n + 2);
    for (int i = 0; i < n; ++i) {
        if (!takesPart(i)) continue;
        const int py = Y(y[i]);
        if (!histogram) {
            points.append(QPoint(X(x[i]), py));
            continue;
        }
        // Each channel becomes a flat piece between the midpoints to its neighbours; the outer
        // channels mirror their only neighbour's distance. Coordinates 1, 2, 3 give edges 0.5,
        // 1.5, 2.5 and 3.5.
        const double left = i == 0 ? x[0] - (x[1] - x[0]) / 2 : (x[i - 1] + x[i]) / 2;
        const double right =
            i == n - 1 ? x[n - 1] + (x[n - 1] - x[n - 2]) / 2 : (x[i] + x[i + 1]) / 2;
        points.append(QPoint(X(left), py));
        points.append(QPoint(X(right), py));
    }
    if (closed && !points.isEmpty()) {
        points.prepend(QPoint(points.first().x(), 0));
        points.append(QPoint(points.last().x(), 0));
    }
    return points.size();
}

void ZenView1D::drawZoomRect(QPainter &painter) {
    // A value of -1 means unset. The end stays unset until the first move after a press, so a
    // plain click draws no rectangle.
    if (dragStartX == -1 || dragStartY == -1 || dragEndX == -1 || dragEndY == -1) return;
    painter.setWorldTransform(QTransform());
    painter.setBrush(QColor(0, 0, 0, 100));
    painter.drawRect(QRect(QPoint(dragStartX, dragStartY), QPoint(dragEndX, dragEndY)));
}

void ZenView1D::paintEvent(QPaintEvent *) {
    ZenBaseBuffer *b = getMyBuffer();
    if (count == 0 || !b) return;
    QPainter p(this);
    double ymin = b->getSpecYMin(), ymax = b->getSpecYMax();
    // A constant spectrum gives equal limits and would divide by zero in the scaling. A constant 3
    // is drawn between 2 and 4; the limits in the buffer stay as they are.
    if (ymin == ymax) {
        ymin -= 1;
        ymax += 1;
    }
    QPen frame(Qt::lightGray);
    if (b->hasParent() && b->getSelectedChild() == b)
        frame = QPen(Qt::cyan, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    p.setPen(frame);
    p.setBrush(palette().color(QPalette::Window));
    p.drawRect(0, 0, width() - 1, height() - 1);

    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawText(QRect(QPoint(0, 0), QPoint(width() - 1 - gap, bottomMargin - 1)),
               Qt::AlignRight | Qt::AlignBottom, cursorText);
    drawAxes(p, ymin, ymax);

    p.setWorldTransform(plotMatrix);
    QPolygon points;
    buildPolyline(count, xValues, yValues, points, ymin, ymax, false);
    // The clip is given in plot coordinates, since plotMatrix is already set. It keeps samples
    // beyond the y limits or the range out of the margins.
    p.setClipRect(QRect(QPoint(0, -1), QPoint(plotWidth - 1, plotHeight - 1)));
    p.drawPolyline(points);
    if (overlayCount != 0) {
        buildPolyline(overlayCount, overlayX, overlayY, points, ymin, ymax, false);
        p.setPen(Qt::green);
        p.drawPolyline(points);
        p.setPen(Qt::black);
    }
    // The zoom rectangle may reach into the margins, so the clip has to go before it is drawn.
    p.setClipping(false);
    drawZoomRect(p);
}

void ZenView1D::resizeEvent(QResizeEvent *event) {
    const QFontMetrics fm(font());
    // The margins follow the font and must be set first, as the matrix and plot size below are
    // computed from them. The left one has room for nine digits.
    bottomMargin = static_cast<int>(1.5 * fm.height());
    leftMargin = fm.horizontalAdvance(QStringLiteral("000000000"));
    // Moves the origin to the lower left corner of the plot and turns y upwards, which lets
    // buildPolyline work without margins.
    plotMatrix = QTransform(1, 0, 0, -1, gap + leftMargin, height() - bottomMargin - gap + 1);
    plotWidth = width() - 2 * gap - leftMargin;
    plotHeight = height() - 2 * gap - bottomMargin;
    ZenBaseView::resizeEvent(event);
}

// ---- Conversions -----------------------------------------------------------------------

double ZenView1D::xFromPlotPixel(int px) {
    // px counts from the left edge of the plot, not of the widget, so the caller takes off
    // leftMargin and gap. With a plot 500 pixels wide showing 10 to 20, pixel 250 gives 15.
    ZenBaseBuffer *b = getMyBuffer();
    if (!b) return 0;
    const double xmin = b->getSpecPhysicalMin(), xmax = b->getSpecPhysicalMax();
    return xmin + px / (plotWidth / (xmax - xmin));
}

double ZenView1D::yFromWidgetPixel(int py) {
    // Unlike the x conversion, this takes a widget pixel, measured from the top. With the plot's
    // bottom at pixel 270, a plot height of 200 and limits 0 to 10, pixel 170 gives 5.
    ZenBaseBuffer *b = getMyBuffer();
    if (!b || plotHeight == 0) return 0;
    const double ymin = b->getSpecYMin(), ymax = b->getSpecYMax();
    return ymin + (ymax - ymin) * (height() - bottomMargin - gap - py) / plotHeight;
}

int ZenView1D::plotPixelFromX(double x) {
    ZenBaseBuffer *b = getMyBuffer();
    if (!b) return 0;
    const double xmin = b->getSpecPhysicalMin(), xmax = b->getSpecPhysicalMax();
    if (xmax == xmin) return 0;
    return static_cast<int>((x - xmin) * plotWidth / (xmax - xmin) + 0.5);
}

int ZenView1D::widgetPixelFromY(double y) {
    ZenBaseBuffer *b = getMyBuffer();
    if (!b) return 0;
    const double ymin = b->getSpecYMin(), ymax = b->getSpecYMax();
    if (ymax == ymin) return 0;
    return static_cast<int>(height() - bottomMargin - gap - (y - ymin) * plotHeight / (ymax - ymin));
}

void ZenView1D::forwardMouseMove(const QPoint &globalPos) {
    // Builds a move event without buttons from a screen position and runs it through the normal
    // handler, so focus, fit and cursor text react as to a real move.
    QMouseEvent e(QEvent::MouseMove, QPointF(mapFromGlobal(globalPos)), QPointF(globalPos),
                  Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    mouseMoveEvent(&e);
}

// Also moves the free corner of a drag under way, before the buffer test. The returned channel
// number counts from 1 and is not limited to the spectrum, so it can be below 1 or above count.
int ZenView1D::updateCursorText(const QPoint &p) {
    if (dragStartX != -1 || dragStartY != -1) {
        dragEndX = p.x();
        dragEndY = p.y();
    }
    ZenBaseBuffer *b = getMyBuffer();
    if (!b) return 0;
    const double xmin = b->getSpecPhysicalMin(), xmax = b->getSpecPhysicalMax();
    const double x = (p.x() - leftMargin - gap) / (plotWidth / (xmax - xmin)) + xmin;
    int index = 0;
    if (cdelt != 0 && std::isfinite(x)) {
        // Adding 0.5 before the cut to int picks the nearest channel: with crval 100, crpix 1 and
        // cdelt 2, x = 104.6 gives 3.8 and so channel 3, which lies at 104. The size test below
        // avoids converting a value that an int cannot hold.
        const double fi = (x - crval) / cdelt + crpix + 0.5;
        if (std::fabs(fi) < 2e9) index = static_cast<int>(fi);
    }
    if (cdelt != 0 && index >= 1 && index <= count) {
        const double v = cdelt >= 0 ? yValues[index - 1] : yValues[count - index];
        cursorText = QString::asprintf("#%i (%g, %g)", index, x, ZenViewingTools::printableValue(v));
    } else {
        cursorText = QString::asprintf("    (%g, -)", x);
    }
    return index;
}

// ---- Mouse and keys --------------------------------------------------------------------

void ZenView1D::keyPressEvent(QKeyEvent *event) {
    if (ZenWidget1D *w = parentWidget1D()) w->fitKeyPress(event);
}

void ZenView1D::mousePressEvent(QMouseEvent *event) {
    if (!hasPressTarget()) return;
    ZenBaseBuffer *b = getMyBuffer();
    const QPoint p = roundedPos(event);
    if (event->button() == Qt::LeftButton) {
        bool consumed = false;
        ZenWidget1D *w = parentWidget1D();
        // A click that ends the dragging of a fit handle must not start a zoom as well; buffer
        // selection still takes place before the return below.
        if (w && b) consumed = w->endHandleDrag();
        if (b) {
            // For an extension the press position is remembered, and mouseReleaseEvent compares it
            // to recognise a click on the same pixel.
            if (b->hasParent()) setCursorPos(p.x(), p.y());
            else if (zenMainWindow && zenMainWindow->mainView &&
                     zenMainWindow->mainView->getCurrentBuffer() != b)
                zenMainWindow->mainView->makeBufferCurrent(b);
        }
        if (consumed) return;
        dragStartX = p.x();
        dragStartY = p.y();
        // The unset end tells the release that the mouse has not moved yet, which separates a
        // click from a drag.
        dragEndX = dragEndY = -1;
    } else if (event->button() == Qt::RightButton) {
        const bool own = parentWidget1D() && b;
        actions[3]->setVisible(own);
        actions[4]->setVisible(own);
        actions[5]->setVisible(own && b->hasParent());
        actions[6]->setVisible(own && b->hasParent());
        contextMenu->popup(event->globalPos());
    }
}

void ZenView1D::mouseMoveEvent(QMouseEvent *event) {
    // Key presses reach the fit only through this view's keyPressEvent, so the view takes the
    // focus as soon as the pointer moves over it.
    if (!hasFocus()) setFocus();
    if (ZenWidget1D *w = parentWidget1D()) w->fitMouseMove(event);
    const int index = updateCursorText(roundedPos(event));
    if (auto *sb = qobject_cast<ZenSingleBuffer *>(getMyBuffer()))
        if (sb->image && sb->image->height() > sb->image->width()) sb->rotateCachedImage(false);
    if (zenMainWindow && getMyBuffer()) zenMainWindow->updateCursorInfo(index, 1, index, 1, false);
    update();
}

void ZenView1D::mouseReleaseEvent(QMouseEvent *event) {
    ZenBaseBuffer *b = getMyBuffer();
    ZenMultiBuffer *multi = currentMultiBuffer();
    auto resetDrag = [this] { dragStartX = dragStartY = dragEndX = dragEndY = -1; };
    if (!b && !multi) {
        // The drag is cleared on this path too, or the next move would go on stretching the old
        // rectangle.
        resetDrag();
        return;
    }
    const bool complete =
        !(dragStartX == -1 && dragStartY == -1) && !(dragEndX == -1 && dragEndY == -1);
    if (!complete) {
        if (event->button() == Qt::LeftButton && b && b->hasParent()) {
            int cx, cy;
            getCursorPos(&cx, &cy);
            // A press and release on the same pixel counts as a click and selects this extension.
            if (roundedPos(event) == QPoint(cx, cy)) b->setSelectedChild(b, false);
        }
    } else if (b) {
        const double xmin = b->getSpecPhysicalMin(), xmax = b->getSpecPhysicalMax();
        const double scale = plotWidth / (xmax - xmin);
        // The same pixel mapping as in the cursor text. With 400 plot pixels over 0 to 100, a drag
        // from plot pixel 40 to 120 selects 10 to 30; a drag to the left is put in order below.
        double lo = (dragStartX - leftMargin - gap) / scale + xmin;
        double hi = (dragEndX - leftMargin - gap) / scale + xmin;
        if (lo > hi) std::swap(lo, hi);
        ZenBaseBuffer *target = b;
        const bool linkedMulti = multi && multi->linked;
        // The multi buffer's data only decides whether the limits are rounded; the range itself is
        // still set through this view and then passed on to the linked extensions.
        if (linkedMulti) target = multi->getDataBuffer();
        if (target) {
            davaveType *v = target->getValue();
            const Fits *f = v && v->type == typeFits ? v->fvalue : nullptr;
            if (f && f->naxis[0] > 0) {
                const int n = static_cast<int>(f->naxis[0]);
                // Reference pixel 1, value 1 and step 1 or -1 on the last axis mean that the
                // coordinates are plain channel numbers. The limits are then rounded to whole
                // channels: 3.4 to 7.6 becomes 3 to 8.
                if (std::fabs(f->getCRPIX(n) - 1) <= 1e-6 && std::fabs(f->getCRVAL(n) - 1) <= 1e-6 &&
                    std::fabs(std::fabs(f->getCDELT(n)) - 1) <= 1e-6) {
                    lo = std::round(lo);
                    hi = std::round(hi);
                }
            }
            setXRange(lo, hi);
            if (linkedMulti) multi->applySpecRangeIfLinked();
        }
    }
    resetDrag();
    update();
}

void ZenView1D::enterEvent(QEvent *event) {
    if (ZenWidget1D *w = parentWidget1D()) {
        setFocus(Qt::OtherFocusReason);
        w->enterBuffer();
        ZenBaseBuffer *b = getMyBuffer();
        ZenToolBar *bar = zenMainWindow ? zenMainWindow->toolBar : nullptr;
        if (b && b->hasParent() && bar) {
            davaveType *v = b->getValue();
            // A FITS value without axes has no spectrum to limit, so the toolbar's range fields
            // are disabled for it.
            const bool headerOnly =
                v && v->type == typeFits && v->fvalue && v->fvalue->naxis[0] == 0;
            bar->enableSpecLimits(!headerOnly);
            if (!headerOnly && !b->getSelectedChild()) bar->showSpecXLimits();
        }
    }
    ZenBaseView::enterEvent(event);
}

void ZenView1D::leaveEvent(QEvent *event) {
    if (ZenWidget1D *w = parentWidget1D()) {
        w->leaveBuffer();
        ZenBaseBuffer *b = getMyBuffer();
        // With a selected extension the fields are left filled when the pointer goes; they are
        // cleared only when none is selected.
        if (b && b->hasParent() && !b->getSelectedChild() && zenMainWindow &&
            zenMainWindow->toolBar)
            zenMainWindow->toolBar->clearSpecXLimits();
    }
    cursorText = QStringLiteral(" ");
    update();
    ZenBaseView::leaveEvent(event);
}

// ---- Exports and copies -----------------------------------------------------------------

void ZenView1D::exportSpecAsciiSlot() {
    ZenWidget1D *w = parentWidget1D();
    ZenBaseBuffer *b = getMyBuffer();
    if (!w || !b) return;
    davaveType *v = b->getValue();
    if (!v || v->type != typeFits || !v->fvalue) return;
    // The guard lives until the slot returns, so tracking stays off for as long as the file dialog
    // is open.
    trackingOff guard(this);
    writeAscii();
}

void ZenView1D::writeAscii() {
    const QString start = settings.savepath.isEmpty() ? QDir::homePath() : settings.savepath;
    const QString name =
        QFileDialog::getSaveFileName(this, QStringLiteral("Zizuziv - Save as ASCII"), start);
    if (name.isEmpty()) return;
    settings.savepath = QFileInfo(name).absolutePath().replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString failure;
    {
        // The buffer is fetched again under the read lock because the dialog runs its own event
        // loop, in which the data may have changed since the slot's checks. The block ends before
        // the message box, so the lock is not held while the user reads it.
        DataReadLocker lock(&dataLock());
        ZenBaseBuffer *b = getMyBuffer();
        davaveType *v = b ? b->getValue() : nullptr;
        const Fits *f = v && v->type == typeFits ? v->fvalue : nullptr;
        if (f) {
            double step = f->getCDELT(1);
            // A missing step would give every channel the same coordinate, so channels are then
            // counted in steps of 1.
            if (step == 0) step = 1;
            // A start coordinate of 0 is a real coordinate and is kept.
            const double first = f->getCRVAL(1) - (f->getCRPIX(1) - 1) * step;
            // The coordinate of channel 1, worked back from the reference pixel: with crval 100,
            // crpix 3 and cdelt 2 the first is 96.
            failure = writeSpectrumText(name, first, step, *f);
        }
    }
    if (!failure.isEmpty()) QMessageBox::warning(this, QStringLiteral("Zizuziv"), failure);
}

void ZenView1D::exportSpecFitsSlot() {
    ZenBaseBuffer *b = getMyBuffer();
    if (!parentWidget1D() || !b) return;
    trackingOff guard(this);
    b->saveFits();
}

// Saving an extension takes the same path as saving a spectrum, since getMyBuffer already refers
// to the extension shown here.
void ZenView1D::saveMBbufferSlot() { exportSpecFitsSlot(); }

void ZenView1D::copyMBbufferSlot() {
    ZenWidget1D *w = parentWidget1D();
    if (!w || !getMyBuffer() || !davaveConsole) return;
    trackingOff guard(this);
    const QString source = w->targetVariableName();
    if (source.isEmpty()) return;
    // The copy is made by running an assignment in the console, with a new buffer name on the
    // left. That name is requested only after the source is known to have one.
    davaveConsole->executeCommand(reserveBufferName() + QStringLiteral(" = ") + source);
}
