/*
 * Draws a cut through the current image around a position: along a row, along a column, or as
 * values against radius. The setters only store state, which cutSamples reads to collect values
 * and cutPoints then scales to widget pixels. paintEvent does both under the read lock and draws
 * afterwards from the finished points, without touching the buffer.
 */
#include "ZenCutsPlot.h"

#include <QPainter>

#include "Fits.h"
#include "ZenSingleBuffer.h"
#include "ZenViewingTools.h"
#include "davave_thread.h"
#include "davaveType.h"

ZenCutsPlot::ZenCutsPlot(QWidget *frame, ZenViewingTools *owner) : QWidget(frame), panel(owner) {}

void ZenCutsPlot::setCutsStyle(int style) {
    cutStyle = style;
    update();
}

void ZenCutsPlot::setCutsWidth(int width) {
    cutWidth = width;
    update();
}

void ZenCutsPlot::setTakeLimits(bool on) { takeLimits = on; }

// Used only while takeLimits is on. No repaint is requested here, so new limits show at the next
// paint.
void ZenCutsPlot::setScaleLimits(double minimum, double maximum) {
    scaleMinimum = minimum;
    scaleMaximum = maximum;
}

void ZenCutsPlot::setPosition(int x, int y) {
    positionX = x;
    positionY = y;
    update();
}

void ZenCutsPlot::clear() {
    clearFlag = true;
    update();
}

bool ZenCutsPlot::cutSamples(Fits &values, Fits &distances) const {
    ZenSingleBuffer *b = ZenViewingTools::currentDataBuffer();
    if (!b) return false;
    davaveType *v = b->getValue();
    if (!v || v->type != typeFits || !v->fvalue) return false;
    // A cube has no single plane to cut, so the buffer's two-dimensional cubeImage is used
    // instead.
    const Fits *source = v->fvalue->naxis[0] == 3 ? b->cubeImage : v->fvalue;
    if (!source || source->elementCount < 1) return false;
    const int w = cutWidth;
    if (w < 1) return false;
    const int x = positionX, y = positionY;
    if (cutStyle == 2) {
        Fits pairs;
        if (!source->radialPlotPoints(pairs, x, y, w, 3)) return false;
        const int rows = static_cast<int>(pairs.axisLength(2));
        // Column 1 of the radial pairs holds the distances, column 2 the values.
        if (!pairs.extractSubArray(distances, 1, 1, 1, rows, 1, 1) ||
            !pairs.extractSubArray(values, 2, 2, 1, rows, 1, 1))
            return false;
    } else {
        if (!values.create(w, 1, Fits::R4)) return false;
        const txint64 n1 = source->axisLength(1), n2 = source->axisLength(2);
        const bool horizontal = cutStyle != 1;
        const int centre = horizontal ? x : y;
        int k = 0;
        // The k < w test matters for even widths: centre 10 and w = 4 span 8..12, but sampling
        // stops after 11.
        for (int i = centre - w / 2; i <= centre + w / 2 && k < w; ++i, ++k) {
            const txint64 px = horizontal ? i : x, py = horizontal ? y : i;
            if (px < 1 || py < 1 || px > n1 || py > n2) continue; // stays 0
            // Pixels count from 1 and the array from 0: with n1 = 100, pixel (3, 2) is element
            // 102.
            values.r4data[k] = static_cast<float>(source->valueAt((px - 1) + (py - 1) * n1));
        }
    }
    values.cblank(0);
    return true;
}

bool ZenCutsPlot::cutPoints(int W, int H, QVector<QPoint> &points) const {
    points.clear();
    Fits values, distances;
    if (!cutSamples(values, distances)) return false;
    const int x = positionX, y = positionY;
    // Clipping has to precede norm(), so that the scaling works on the limited values.
    if (takeLimits) values.clip(scaleMinimum, scaleMaximum);
    values.norm();
    values *= static_cast<double>(H - 5);
    const txint64 n = values.elementCount;
    if (cutStyle == 2) {
        distances.cblank(0);
        distances.norm();
        distances *= static_cast<double>(W);
    }
    // Position (-1, -1) draws a flat base line whatever the samples are.
    const bool flat = x == -1 && y == -1;
    points.reserve(static_cast<int>(n));
    for (txint64 k = 0; k < n; ++k) {
        int X;
        if (cutStyle == 2)
            X = static_cast<int>(distances.valueAt(k));
        else
            X = static_cast<int>(static_cast<float>(k) * static_cast<float>(W) /
                                 static_cast<float>(n));
        // Widget y grows downwards, so values are subtracted from the base line: with H = 100, a
        // scaled value of 95 lands at y = 3 and 0 at y = 98.
        const int Y = flat ? H - 2 : H - 2 - static_cast<int>(values.valueAt(k));
        points.append(QPoint(X, Y));
    }
    return true;
}

void ZenCutsPlot::paintEvent(QPaintEvent *) {
    const int W = width(), H = height();
    if (ZenViewingTools::paintClear(this, clearFlag)) return;
    QVector<QPoint> points;
    {
        DataReadLocker lock(&dataLock());
        if (!cutPoints(W, H, points)) return;
    }
    QPainter painter(this);
    painter.setPen(QColor(0, 0, 0));
    // Radial samples are separate pixels, not a curve, and a single point makes no line, so both
    // are drawn as dots.
    if (cutStyle == 2 || points.size() == 1)
        painter.drawPoints(points.constData(), points.size());
    else
        painter.drawPolyline(points.constData(), points.size());
}
