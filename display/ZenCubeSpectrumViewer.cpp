/*
 * Plots the buffer's spectrum in layers and turns a drag made with C, X or V held into line-map
 * settings on that buffer. The key press records a start pixel, mouse moves shift the end pixel,
 * and the release converts both to channels, stores them in the buffer and calls refreshDisplays.
 * Y limits take a similar route: autoScaleChannels writes them to the buffer and paintEvent reads
 * them back. The marked spectrum shares its index with xValues and yValues, so the plotted points
 * have to be loaded before it is set.
 */
#include "ZenCubeSpectrumViewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenCubeSpectrum.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenWidgetTable.h"
#include "dataLock.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "shellDialogs.h"

// The marked limits start inverted, so that the first finite value replaces both. The order of
// statusTexts matters because the handlers pick by index: 0 idle, 1 to 3 while C, X or V is held,
// 4 when there is no buffer.
ZenCubeSpectrumViewer::ZenCubeSpectrumViewer(ZenCubeSpectrum *owner)
    : ZenView1D(owner), panel(owner), markedMin(DBL_MAX), markedMax(-DBL_MAX) {
    statusTexts << QStringLiteral("Mouse-left: select range; Key-c: Display Center; Key-x: "
                                  "Continuum 1; Key-v: Continuum 2")
                << QStringLiteral("drag to select linemap center; release in place selects "
                                  "channel map")
                << QStringLiteral("drag to select linemap continuum 1; release in place removes "
                                  "continuum 1")
                << QStringLiteral("drag to select linemap continuum 2; release in place removes "
                                  "continuum 2")
                << QStringLiteral("Mark a buffer to select range, center or continuum (Left "
                                  "mouse click)");
}

ZenCubeSpectrumViewer::~ZenCubeSpectrumViewer() { delete[] markedSpectrum; }

bool ZenCubeSpectrumViewer::autoScaleChecked() const {
    return panel && panel->autoScaleBox && panel->autoScaleBox->isChecked();
}

// Copies the values into an array owned by this view. Positions that s does not cover stay NaN,
// which the scaling loops skip.
void ZenCubeSpectrumViewer::setMarkedSpectrum(const Fits &s) {
    delete[] markedSpectrum;
    const txint64 m = s.elementCount;
    // Never shorter than the plotted points, which the painting walks.
    const txint64 size = std::max<txint64>(std::max<txint64>(m, count), 1);
    markedSpectrum = new double[size];
    std::fill(markedSpectrum, markedSpectrum + size, std::nan(""));
    // A descending axis is stored back to front to match the plotted points: with count = 5,
    // element 0 of s lands at index 4. Elements that fall outside the plotted points are dropped.
    const bool reversed = s.getCDELT(1) <= 0;
    for (txint64 i = 0; i < m; ++i) {
        const txint64 to = reversed ? count - 1 - i : i;
        if (to < 0 || to >= count) continue;
        markedSpectrum[to] = s.valueAt(i);
    }
}

void ZenCubeSpectrumViewer::clearMarkedSpectrum() {
    delete[] markedSpectrum;
    markedSpectrum = nullptr;
}

// Does nothing unless auto scale is checked. The marked spectrum gets its own extremes over the
// same channels, since it is drawn on a separate scale.
void ZenCubeSpectrumViewer::autoScaleChannels(int a, int b) {
    if (count <= 0 || !autoScaleChecked()) return;
    ZenBaseBuffer *buffer = getMyBuffer();
    if (!buffer) return;
    const int n = count;
    // With a negative cdelt the channel numbers are mirrored to reach the stored order: for n =
    // 10, channels 2..4 become 9..7, and lo and hi below put them in ascending order again.
    if (cdelt < 0) {
        a = n + 1 - a;
        b = n + 1 - b;
    }
    // A range outside the spectrum or of a single channel gives no usable scale, so fixed limits
    // of -1 to 1 are set.
    if (a < 1 || b < 1 || a > n || b > n || a == b || n < 2) {
        buffer->setSpecYLimits(-1, 1);
        return;
    }
    const int lo = std::min(a, b), hi = std::max(a, b);
    double ymin = DBL_MAX, ymax = -DBL_MAX;
    markedMin = DBL_MAX;
    markedMax = -DBL_MAX;
    bool found = false;
    for (int c = lo; c <= hi; ++c) {
        const double y = yValues[c - 1];
        if (std::isfinite(y)) {
            found = true;
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
        }
        if (markedSpectrum && std::isfinite(markedSpectrum[c - 1])) {
            markedMin = std::min(markedMin, markedSpectrum[c - 1]);
            markedMax = std::max(markedMax, markedSpectrum[c - 1]);
        }
    }
    // A flat spectrum would give a y range of zero height. The marked extremes stand in when there
    // is a marked spectrum; otherwise a constant 5 gets the limits 4 to 6.
    if (!found || ymin == ymax) {
        if (markedSpectrum) {
            ymin = markedMin;
            ymax = markedMax;
        } else {
            ymin -= 1;
            ymax += 1;
        }
    }
    buffer->setSpecYLimits(ymin, ymax);
}

// Both arguments are also results: the caller gets them back in ascending order and possibly
// widened.
void ZenCubeSpectrumViewer::setXRange(double &a, double &b) {
    double lo = std::min(a, b), hi = std::max(a, b);
    // For a positive cdelt the range is kept wider than one channel: lo = hi = 10 with cdelt = 2
    // gives 10 to 12.2.
    if (hi - lo < cdelt) hi = lo + 1.1 * cdelt;
    if (count > 0 && autoScaleChecked()) {
        // These limits remain when the range holds no finite marked value.
        markedMin = -1;
        markedMax = 1;
        // The search moves to the first point inside the range that has a finite plotted value,
        // and the marked limits are seeded from there. It relies on xValues ascending.
        int i = 0;
        if (lo > xValues[0])
            while (i < count && xValues[i] < lo) ++i;
        while (i < count && !std::isfinite(yValues[i])) ++i;
        if (i < count && markedSpectrum && std::isfinite(markedSpectrum[i]))
            markedMin = markedMax = markedSpectrum[i];
        for (int j = i; markedSpectrum && j < count && xValues[j] <= hi; ++j) {
            const double m = markedSpectrum[j];
            if (!std::isfinite(m)) continue;
            markedMin = std::min(markedMin, m);
            markedMax = std::max(markedMax, m);
        }
    }
    // A table shown in the current buffer is given the same range, cut to whole numbers.
    ZenBaseBuffer *buffer = zenMainWindow ? zenMainWindow->currentDataBuffer : nullptr;
    if (buffer)
        if (auto *t = qobject_cast<ZenWidgetTable *>(buffer->getCurrentWidget()))
            t->setSpectrumRange(static_cast<int>(lo), static_cast<int>(hi));
    a = lo;
    b = hi;
    lastXRange[0] = lo;
    lastXRange[1] = hi;
    ++xRangeCalls;
    if (panel) panel->setPhysicalRange(lo, hi);
    if (zenMainWindow && zenMainWindow->toolBar) zenMainWindow->toolBar->showSpecXLimits();
    update();
}

// View mode 4 refreshes through newData3DRange of a single buffer; the other modes go through the
// main window's scaling.
void ZenCubeSpectrumViewer::refreshDisplays() {
    update();
    ZenBaseBuffer *b = getMyBuffer();
    if (!b) return;
    if (b->getViewMode() == 4) {
        if (auto *s = qobject_cast<ZenSingleBuffer *>(b)) s->newData3DRange();
    } else if (zenMainWindow) {
        zenMainWindow->updateScaling();
    }
}

void ZenCubeSpectrumViewer::passToMainView(QKeyEvent *event) {
    if (zenMainWindow && zenMainWindow->mainView)
        QApplication::sendEvent(zenMainWindow->mainView, event);
}

void ZenCubeSpectrumViewer::mouseMoveEvent(QMouseEvent *event) {
    // Key events reach only the widget with focus, so the plot takes it as soon as the pointer
    // moves over it.
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    const QPoint p(static_cast<int>(std::lround(event->localPos().x())),
                   static_cast<int>(std::lround(event->localPos().y())));
    updateCursorText(p);
    // The end is kept in plot pixels, like the start, so the left margin is subtracted here too.
    if (getMyBuffer() && heldKey != 0) keyDragEnd = p.x() - plotLeft();
    update();
}

void ZenCubeSpectrumViewer::keyPressEvent(QKeyEvent *event) {
    ZenBaseBuffer *b = getMyBuffer();
    // Auto-repeat is ignored, as each repeated press would otherwise restart the drag at the
    // current pointer position.
    if (!b || event->isAutoRepeat()) return;
    if (qobject_cast<ZenWidgetTable *>(b->getCurrentWidget())) return;
    const int key = event->key();
    if (key != Qt::Key_C && key != Qt::Key_X && key != Qt::Key_V) {
        passToMainView(event);
        return;
    }
    heldKey = key;
    // A key event carries no pointer position, so the cursor is queried. Start and end begin
    // equal, which makes a release without movement a drag of zero width.
    keyDragStart = keyDragEnd = mapFromGlobal(QCursor::pos()).x() - plotLeft();
    if (key == Qt::Key_C) {
        emit statusbartext(statusTexts[1]);
        return;
    }
    // In view mode 4 the X and V keys belong to the main view, and the release leaves the
    // continuum windows alone in that mode.
    if (b->getViewMode() == 4) {
        passToMainView(event);
        return;
    }
    emit statusbartext(statusTexts[key == Qt::Key_V ? 3 : 2]);
}

// The inner block ends the read lock before refreshDisplays runs, so the rescaling is not done
// with the lock held by this handler.
void ZenCubeSpectrumViewer::keyReleaseEvent(QKeyEvent *event) {
    {
        DataReadLocker lock(&dataLock());
        ZenBaseBuffer *b = getMyBuffer();
        davaveType *v = b ? b->getValue() : nullptr;
        if (!v || v->type != typeFits || qobject_cast<ZenWidgetTable *>(b->getCurrentWidget())) {
            heldKey = 0;
            return;
        }
        const Fits *f = v->fvalue;
        // A repeated release arrives while the key is still down, so heldKey is kept and the drag
        // goes on.
        if (!f || event->isAutoRepeat() || heldKey == 0) return;
        const double crval3 = f->getCRVAL(3), crpix3 = f->getCRPIX(3), cdelt3 = f->getCDELT(3);
        if (cdelt3 == 0) {
            // No channel width: no centre or window can be derived.
            heldKey = 0;
            emit statusbartext(statusTexts[0]);
            return;
        }
        const double p1 = xFromPlotPixel(keyDragStart), p2 = xFromPlotPixel(keyDragEnd);
        b->needRescale = true;
        // Both results are in channels. A drag from 100 to 120 with cdelt3 = 2, crval3 = 100 and
        // crpix3 = 1 gives halfwidth 20 / 2 / 2 = 5 and centre (110 - 100) / 2 + 1 = 6.
        const double halfwidth = std::fabs(p1 - p2) / 2 / std::fabs(cdelt3);
        const double centre = ((p1 + p2) / 2 - crval3) / cdelt3 + crpix3;
        // A real drag selects mode 3 with the dragged half width; a release in place selects mode
        // 0, a single channel.
        if (heldKey == Qt::Key_C) {
            if (halfwidth > 0) {
                b->setCubeMode(3, false);
                b->setAxisWidth(halfwidth, 0, false);
            } else {
                b->setCubeMode(0, false);
                b->setAxisWidth(1, 0, false);
            }
            b->setAxisCenter(centre, 0, false);
        }
        if (b->getViewMode() != 4 && (heldKey == Qt::Key_X || heldKey == Qt::Key_V)) {
            const bool first = heldKey == Qt::Key_X;
            if (halfwidth > 0) {
                // The offset from the line-map centre, to the nearest channel.
                const int offset = static_cast<int>(std::lround(centre - b->getAxisCenter(0)));
                // The fraction is cut off, so a half width of 2.7 becomes 2. A width of 0 still
                // covers one channel, because the painted band adds half a channel on each side.
                const int width = static_cast<int>(halfwidth);
                if (first) {
                    b->setUseCont1(true);
                    b->setLinemapCont1(offset);
                    b->setLinemapWidth1(width);
                } else {
                    b->setUseCont2(true);
                    b->setLinemapCont2(offset);
                    b->setLinemapWidth2(width);
                }
            } else if (first) {
                b->setUseCont1(false);
            } else {
                b->setUseCont2(false);
            }
        }
        heldKey = 0;
    }
    refreshDisplays();
    emit statusbartext(statusTexts[0]);
}

void ZenCubeSpectrumViewer::enterEvent(QEvent *event) {
    ZenView1D::enterEvent(event);
    emit statusbartext(statusTexts[getMyBuffer() ? 0 : 4]);
}

// Later layers cover earlier ones: axes, green marked spectrum, grey bands, red drag area, then
// the black curve and the zoom rectangle.
void ZenCubeSpectrumViewer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QColor background = QApplication::palette().color(QPalette::Window);
    if (background == QColor(255, 255, 255)) background = QColor(237, 237, 237);
    p.setPen(background);
    p.setBrush(background);
    p.drawRect(0, 0, width() - 1, height() - 1);
    if (count == 0) return;
    ZenBaseBuffer *b = getMyBuffer();
    if (!b) return;
    const double ymin = b->getSpecYMin(), ymax = b->getSpecYMax();
    const int W = plotWidth, H = plotHeight;

    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    drawAxes(p, ymin, ymax);
    const QTransform saved = p.worldTransform();
    // From here on coordinates are plot pixels. The clip is set after the transform so that its
    // rectangle is in those coordinates too.
    p.setWorldTransform(plotMatrix);
    p.setClipRect(QRect(QPoint(0, -1), QPoint(W - 1, H - 1)), Qt::ReplaceClip);

    QPolygon points;
    if (markedSpectrum) {
        // The marked spectrum is scaled by its own limits, not by the buffer's y limits used for
        // the black curve.
        buildPolyline(count, xValues, markedSpectrum, points, markedMin, markedMax, true);
        const QColor green(0, 230, 0);
        p.setPen(green);
        p.setBrush(green);
        p.drawPolygon(points, Qt::OddEvenFill);
    }

    auto band = [&](double from, double to, const QColor &c) {
        int x1 = plotPixelFromX(from), x2 = plotPixelFromX(to);
        // With a negative cdelt the lower channel lies at the larger x, so the edges may arrive
        // swapped.
        if (x1 > x2) std::swap(x1, x2);
        p.setPen(c);
        p.setBrush(c);
        p.drawPolygon(QPolygon({QPoint(x1, 0), QPoint(x1, H), QPoint(x2, H), QPoint(x2, 0)}));
    };
    // Channel to axis value: with crpix = 1, cdelt = 2 and crval = 100, channel 6 is at 110 and
    // its band runs from 109 to 111.
    auto phys = [&](double c) { return (c - crpix) * cdelt + crval; };
    const double half = cdelt / 2;
    const int mode = b->getCubeMode();
    if (mode == 3 || b->getAxisCenter(0) > 0) {
        const QColor light(200, 200, 200, 200), dark(150, 150, 150, 200);
        const double c = b->getAxisCenter(0), w = b->getAxisWidth(0);
        if (mode == 0) {
            band(phys(c) - half, phys(c) + half, light);
        } else if (mode == 1 || mode == 2) {
            // These modes shade the whole spectral axis, from the lower edge of channel 1 to the
            // upper edge of channel n.
            double n = 0;
            if (auto *s = qobject_cast<ZenSingleBuffer *>(b)) n = s->getNaxis(b->getDimension());
            else n = count;
            band(phys(1) - half, phys(n) + half, light);
        } else if (mode == 3) {
            if (c >= 1) band(phys(c - w) - half, phys(c + w) + half, light);
            // Continuum positions are offsets from the line-map centre, so the windows move with
            // it: centre 40, offset 10 and width 2 shade channels 48 to 52.
            if (b->getUseCont1()) {
                const double k = b->getLinemapCont1(), kw = b->getLinemapWidth1();
                band(phys(c + k - kw) - half, phys(c + k + kw) + half, dark);
            }
            if (b->getUseCont2()) {
                const double k = b->getLinemapCont2(), kw = b->getLinemapWidth2();
                band(phys(c + k - kw) - half, phys(c + k + kw) + half, dark);
            }
        }
    }
    if (heldKey != 0) {
        const QColor red(240, 0, 0);
        p.setPen(red);
        p.setBrush(red);
        const int x1 = std::min(keyDragStart, keyDragEnd), x2 = std::max(keyDragStart, keyDragEnd);
        p.drawPolygon(QPolygon({QPoint(x1, 0), QPoint(x1, H), QPoint(x2, H), QPoint(x2, 0)}));
    }

    buildPolyline(count, xValues, yValues, points, ymin, ymax, false);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(points);
    drawZoomRect(p);

    // The cursor text is placed in widget pixels above the plot, so the plot transform and the
    // clip are removed first.
    p.setWorldTransform(saved);
    p.setClipping(false);
    p.setPen(Qt::black);
    p.drawText(QRect(QPoint(0, 0), QPoint(width() - 1 - gap, bottomMargin - 1)),
               Qt::AlignRight | Qt::AlignBottom, cursorText);
}
