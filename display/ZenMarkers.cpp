/*
 * Keeps two sets of marked pixels, source and background, plus one spectrum pixel, and paints them
 * over an image. Each set is a pair of parallel coordinate vectors, and members maps a pixel's key
 * relative to the centre to its set, so that adding a pixel to one set takes it out of the other.
 * The mark methods build shapes around the centre, and moveBy carries them to a new place and
 * records the buffer. draw and paintedBounds do nothing until that buffer is known, since it
 * converts image pixels to widget pixels.
 */
#include "ZenMarkers.h"

#include <QPainter>

#include <algorithm>

#include "ZenSingleBuffer.h"

// One pen width and one brush style serve all three kinds of mark; brushStyle has to be a
// Qt::BrushStyle value, as it is cast to that type.
ZenMarkers::ZenMarkers(const QColor &sourcePenColour, const QColor &sourceBrushColour,
                       const QColor &backgroundPenColour, const QColor &backgroundBrushColour,
                       const QColor &spectrumPenColour, const QColor &spectrumBrushColour,
                       int penWidth, int brushStyle)
    : sourcePen(sourcePenColour, penWidth, Qt::SolidLine),
      backgroundPen(backgroundPenColour, penWidth, Qt::SolidLine),
      spectrumPen(spectrumPenColour, penWidth, Qt::SolidLine),
      sourceBrush(sourceBrushColour, static_cast<Qt::BrushStyle>(brushStyle)),
      backgroundBrush(backgroundBrushColour, static_cast<Qt::BrushStyle>(brushStyle)),
      spectrumBrush(spectrumBrushColour, static_cast<Qt::BrushStyle>(brushStyle)) {}

// The new object is not recorded here, so the caller owns it.
ZenMarkers *ZenMarkers::withBufferPens() {
    return new ZenMarkers(QColor(0, 200, 0), QColor(0, 255, 0, 70), QColor(200, 0, 0),
                          QColor(255, 0, 0, 70), QColor(0, 200, 200), QColor(0, 255, 255, 70), 1,
                          Qt::SolidPattern);
}

ZenMarkers *ZenMarkers::withViewPens() {
    return new ZenMarkers(QColor(0, 200, 0), QColor(0, 255, 0, 40), QColor(200, 0, 0),
                          QColor(255, 0, 0, 40), QColor(0, 0, 1), QColor(0, 0, 1), 1,
                          Qt::SolidPattern);
}

// Either pointer may be null to skip that coordinate; i has to be a valid index into the source
// vectors.
void ZenMarkers::getSourcePixel(int i, int *x, int *y) const {
    if (x) *x = sourceX[i];
    if (y) *y = sourceY[i];
}

void ZenMarkers::getBackgroundPixel(int i, int *x, int *y) const {
    if (x) *x = backgroundX[i];
    if (y) *y = backgroundY[i];
}

void ZenMarkers::append(Set set, int x, int y) {
    // Removing the pixel first prevents duplicates and moves it between the sets: a background
    // pixel added as source leaves the background vectors.
    removePixel(x, y);
    if (set == Source) {
        sourceX.push_back(x);
        sourceY.push_back(y);
    } else {
        backgroundX.push_back(x);
        backgroundY.push_back(y);
    }
    members.insert(relativeKey(x, y), set);
}

void ZenMarkers::addSourcePixel(int x, int y) { append(Source, x, y); }
void ZenMarkers::addBackgroundPixel(int x, int y) { append(Background, x, y); }

namespace {
// Removes the first (x, y) of a pair of parallel vectors.
void eraseFirst(std::vector<int> &xs, std::vector<int> &ys, int x, int y) {
    // Both vectors lose the same index, which keeps x and y paired and the other pixels in order.
    for (size_t i = 0; i < xs.size(); ++i) {
        if (xs[i] == x && ys[i] == y) {
            xs.erase(xs.begin() + static_cast<long>(i));
            ys.erase(ys.begin() + static_cast<long>(i));
            return;
        }
    }
}
} // namespace

void ZenMarkers::removePixel(int x, int y) {
    // The map tells which pair of vectors to search, so an unmarked pixel costs no scan.
    const auto it = members.find(relativeKey(x, y));
    if (it == members.end()) return;
    if (it.value() == Background)
        eraseFirst(backgroundX, backgroundY, x, y);
    else
        eraseFirst(sourceX, sourceY, x, y);
    members.erase(it);
}

void ZenMarkers::clear() {
    sourceX.clear();
    sourceY.clear();
    backgroundX.clear();
    backgroundY.clear();
    members.clear();
    // The map is empty at this point, so moving the centre leaves no outdated keys behind.
    centerX = centerY = origin;
}

void ZenMarkers::rebuildMembership() {
    members.clear();
    for (size_t i = 0; i < backgroundX.size(); ++i)
        members.insert(relativeKey(backgroundX[i], backgroundY[i]), Background);
    for (size_t i = 0; i < sourceX.size(); ++i)
        members.insert(relativeKey(sourceX[i], sourceY[i]), Source);
}

void ZenMarkers::resetCenter() {
    if (centerX == origin && centerY == origin) return;
    centerX = centerY = origin;
    // The pixels keep their coordinates while the centre changes, so their relative keys have to
    // be computed anew.
    rebuildMembership();
}

void ZenMarkers::moveBy(ZenBaseBuffer *b, int x, int y) {
    buffer = b;
    // With the centre at 10 and x = 14, the marked x values and the centre all grow by 4. The
    // spectrum pixel is not shifted.
    const int dx = x - centerX, dy = y - centerY;
    if (dx != 0) {
        for (int &v : sourceX) v += dx;
        for (int &v : backgroundX) v += dx;
    }
    if (dy != 0) {
        for (int &v : sourceY) v += dy;
        for (int &v : backgroundY) v += dy;
    }
    // The membership keys are relative to the centre: they stay.
    centerX = x;
    centerY = y;
}

void ZenMarkers::markCenter() {
    clear();
    addSourcePixel(centerX, centerY);
}

void ZenMarkers::markCircle(int r) {
    // clear also puts the centre back to origin, so the centre is read only after it.
    clear();
    const int cx = centerX, cy = centerY;
    // For r = 1 this marks the centre and its four direct neighbours; a diagonal one has 1 + 1 = 2
    // > 1. A negative r marks nothing.
    for (int i = cx - r; i <= cx + r; ++i)
        for (int j = cy - r; j <= cy + r; ++j)
            if ((i - cx) * (i - cx) + (j - cy) * (j - cy) <= r * r) addSourcePixel(i, j);
}

void ZenMarkers::markCircleAndAnnulus(int r1, int r2) {
    markCircle(r1);
    if (r1 > r2) return;
    const int cx = centerX, cy = centerY;
    for (int i = cx - r2; i <= cx + r2; ++i) {
        for (int j = cy - r2; j <= cy + r2; ++j) {
            const int d2 = (i - cx) * (i - cx) + (j - cy) * (j - cy);
            // The lower bound is strict because markCircle has taken the pixels up to r1, and
            // adding them here would turn them into background. With r1 = 1 and r2 = 2 the ring
            // holds the eight pixels of squared distance 2 or 4.
            if (r1 * r1 < d2 && d2 <= r2 * r2) addBackgroundPixel(i, j);
        }
    }
}

namespace {

// What draw needs of the recorded buffer, read once per call.
struct Layout {
    ZenSingleBuffer *buffer = nullptr;
    txint64 nx = 0, ny = 0;
    int side = 1;
    bool inside(int x, int y) const { return x >= 1 && y >= 1 && x <= nx && y <= ny; }
};

bool layoutOf(ZenBaseBuffer *b, Layout &l) {
    l.buffer = qobject_cast<ZenSingleBuffer *>(b);
    if (!l.buffer) return false;
    l.nx = l.buffer->getNaxis(1);
    l.ny = l.buffer->getNaxis(2);
    const double zoom = l.buffer->getZoomFactor();
    // A zoom of 2.5 gives squares of side 2; zooms of 1 and below give single points.
    l.side = zoom > 1 ? static_cast<int>(zoom) : 1;
    return true;
}

// The pixel's square of side s, outline with the pen and filled with the
// brush; with s = 1 the outline is the pixel itself.
void square(QPainter *p, int x, int y, int s) {
    // A rectangle outlined with a one-pixel pen covers one pixel more than its size each way,
    // hence s - 1: s = 4 fills 4 x 4 pixels.
    if (s == 1)
        p->drawPoint(x, y);
    else
        p->drawRect(x, y, s - 1, s - 1);
}

} // namespace

void ZenMarkers::draw(QPainter *painter, int dx, int dy, ZenBaseBuffer *viewBuffer) {
    if (!buffer || !painter) return;
    const bool spectrum = spectrumX >= 1 && spectrumY >= 1;
    // Nothing to paint: the axis queries (and their lock) are not needed.
    if (!hasPixels() && !spectrum) return;
    Layout l;
    if (!layoutOf(buffer, l)) return;
    // The translation, like the pen and brush set later, is still in force on the painter after
    // the return.
    painter->translate(dx, dy);
    auto paintSet = [&](const std::vector<int> &xs, const std::vector<int> &ys, const QPen &pen,
                        const QBrush &brush) {
        if (xs.empty()) return;
        painter->setPen(pen);
        painter->setBrush(brush);
        for (size_t i = 0; i < xs.size(); ++i) {
            // Copies, because the conversion replaces them with widget coordinates.
            int x = xs[i], y = ys[i];
            if (!l.inside(x, y)) continue;
            l.buffer->imageToWidgetInt(x, y);
            square(painter, x, y, l.side);
        }
    };
    // Later marks cover earlier ones: source lies over background, and the spectrum pixel comes on
    // top.
    paintSet(backgroundX, backgroundY, backgroundPen, backgroundBrush);
    paintSet(sourceX, sourceY, sourcePen, sourceBrush);
    if (!spectrum || !l.inside(spectrumX, spectrumY)) return;
    // Of the children of a multi buffer only the one that owns the pinned
    // spectrum shows it.
    if (buffer->hasParent() && viewBuffer != buffer->getSpectrumChild()) return;
    int x = spectrumX, y = spectrumY;
    l.buffer->imageToWidgetInt(x, y);
    painter->setPen(spectrumPen);
    painter->setBrush(spectrumBrush);
    square(painter, x, y, l.side);
}

// The bounds leave out draw's dx and dy and the spectrum pixel. A single mark at widget pixel (10,
// 20) with side 4 gives the corners (9, 19) and (14, 24).
QRect ZenMarkers::paintedBounds() {
    if (!buffer || !hasPixels()) return QRect();
    Layout l;
    if (!layoutOf(buffer, l)) return QRect();
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    auto extend = [&](const std::vector<int> &xs, const std::vector<int> &ys) {
        for (size_t i = 0; i < xs.size(); ++i) {
            int x = xs[i], y = ys[i];
            if (!l.inside(x, y)) continue;
            l.buffer->imageToWidgetInt(x, y);
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    };
    extend(backgroundX, backgroundY);
    extend(sourceX, sourceY);
    // With no marked pixel inside the image, x0 is still INT32_MAX and so exceeds x1.
    if (x0 > x1) return QRect();
    // The pen reaches one pixel past the square on either side.
    return QRect(QPoint(x0, y0), QPoint(x1 + l.side - 1, y1 + l.side - 1)).adjusted(-1, -1, 1, 1);
}
