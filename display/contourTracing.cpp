#include "contourTracing.h"

#include <QPainter>
#include <QPen>

#include "Fits.h"
#include "txOutput.h"

namespace {

// The largest block, in grid points along each axis.
constexpr int blockLimit = 100;

// Crossing flags of the block being scanned, by block-relative grid point
// (1 .. 100 each way) and kind: [0] the level crosses the segment to the
// right of the point and that piece is not drawn yet, [1] the same for the
// segment above it. One table for the whole program (GUI thread only),
// rewritten by every scan before it is read.
bool crossing[blockLimit + 2][blockLimit + 2][2];

// Directions of travel.
enum { Up = 1, Down = 2, Left = 3, Right = 4 };

// The value at grid point (x, y) of the first plane; element 0 outside.
inline double Z(const Fits *f, int x, int y) { return f->valueAt(f->pixelIndex1(x, y, 1)); }

// Where the level crosses the segment starting at (x, y): the one to the
// right for travel up or down, the one above for travel left or right.
QPointF crossingPoint(const Fits *f, int x, int y, int direction, double level) {
    const double z = Z(f, x, y);
    if (direction == Up || direction == Down)
        return QPointF(x + (level - z) / (Z(f, x + 1, y) - z), y);
    return QPointF(x, y + (level - z) / (Z(f, x, y + 1) - z));
}

} // namespace

QPainterPath followContour(const Fits *data, int IA, int IB, int JA, int JB, double level,
                           int startX, int startY, int startDirection) {
    QPainterPath path;
    int I = startX, J = startY, d = startDirection;
    const QPointF start = crossingPoint(data, I, J, d, level);
    path.moveTo(start);
    // The start segment: kind 0 horizontal, 1 vertical.
    const int startKind = d == Up || d == Down ? 0 : 1;
    // A line that finds no way on has come back to its start when the start
    // segment is an edge of the cell ahead; otherwise (only next to a NaN
    // hole, where crossings no longer pair up) it ends there, open, instead
    // of cutting across to its start.
    auto close = [&](int x1, int y1, int k1, int x2, int y2, int k2, int x3, int y3, int k3) {
        auto is = [&](int x, int y, int k) { return x == startX && y == startY && k == startKind; };
        if (is(x1, y1, k1) || is(x2, y2, k2) || is(x3, y3, k3)) path.lineTo(start);
        return path;
    };
    for (;;) {
        const int i = I - IA + 1, j = J - JA + 1;
        switch (d) {
        case Up:
            crossing[i][j][0] = false;
            if (J == JB) return path;
            if (crossing[i][j][1]) {
                d = Left;
            } else if (crossing[i + 1][j][1]) {
                d = Right;
                I += 1;
            } else if (crossing[i][j + 1][0]) {
                J += 1;
            } else {
                return close(I, J, 1, I + 1, J, 1, I, J + 1, 0);
            }
            break;
        case Down:
            crossing[i][j][0] = false;
            if (J == JA) return path;
            if (crossing[i + 1][j - 1][1]) {
                d = Right;
                I += 1;
                J -= 1;
            } else if (crossing[i][j - 1][1]) {
                d = Left;
                J -= 1;
            } else if (crossing[i][j - 1][0]) {
                J -= 1;
            } else {
                return close(I + 1, J - 1, 1, I, J - 1, 1, I, J - 1, 0);
            }
            break;
        case Left:
            crossing[i][j][1] = false;
            if (I == IA) return path;
            if (crossing[i - 1][j][0]) {
                d = Down;
                I -= 1;
            } else if (crossing[i - 1][j + 1][0]) {
                d = Up;
                I -= 1;
                J += 1;
            } else if (crossing[i - 1][j][1]) {
                I -= 1;
            } else {
                return close(I - 1, J, 0, I - 1, J + 1, 0, I - 1, J, 1);
            }
            break;
        case Right:
            crossing[i][j][1] = false;
            if (I == IB) return path;
            if (crossing[i][j + 1][0]) {
                d = Up;
                J += 1;
            } else if (crossing[i][j][0]) {
                d = Down;
            } else if (crossing[i + 1][j][1]) {
                I += 1;
            } else {
                return close(I, J + 1, 0, I, J, 0, I + 1, J, 1);
            }
            break;
        default: return path;
        }
        path.lineTo(crossingPoint(data, I, J, d, level));
    }
}

void scanContourBlock(const Fits *data, int IA, int IB, int JA, int JB, double level,
                      QPainter *painter) {
    if (IB - IA > blockLimit - 1 || JB - JA > blockLimit - 1) {
        debugOutput("PGCNSC - array index range exceeds built-in limit of 100\n");
        return;
    }
    // Flag every segment the level crosses.
    for (int x = IA; x <= IB; ++x) {
        const int i = x - IA + 1;
        for (int y = JA; y <= JB; ++y) {
            const int j = y - JA + 1;
            const double z = Z(data, x, y);
            crossing[i][j][0] = x < IB && crossesLevel(z, Z(data, x + 1, y), level);
            crossing[i][j][1] = y < JB && crossesLevel(z, Z(data, x, y + 1), level);
        }
    }
    auto flag = [IA, JA](int x, int y, int kind) { return crossing[x - IA + 1][y - JA + 1][kind]; };
    QPainterPath path;
    auto trace = [&](int x, int y, int direction) {
        path = followContour(data, IA, IB, JA, JB, level, x, y, direction);
        painter->drawPath(path);
    };
    // Lines entering through the edges, each with the higher values on its
    // left, so that an open line starts from one of its ends only.
    for (int x = IA; x <= IB - 1; ++x)
        if (flag(x, JA, 0) && Z(data, x, JA) > Z(data, x + 1, JA)) trace(x, JA, Up);
    for (int y = JA; y <= JB - 1; ++y)
        if (flag(IB, y, 1) && Z(data, IB, y) > Z(data, IB, y + 1)) trace(IB, y, Left);
    for (int x = IB - 1; x >= IA; --x)
        if (flag(x, JB, 0) && Z(data, x + 1, JB) > Z(data, x, JB)) trace(x, JB, Down);
    for (int y = JB - 1; y >= JA; --y)
        if (flag(IA, y, 1) && Z(data, IA, y + 1) > Z(data, IA, y)) trace(IA, y, Right);
    // What is left are closed lines; each crosses a horizontal segment.
    for (int x = IA + 1; x <= IB - 1; ++x)
        for (int y = JA + 1; y <= JB - 1; ++y)
            if (flag(x, y, 0)) trace(x, y, Z(data, x + 1, y) > Z(data, x, y) ? Down : Up);
}

void drawContourLevels(const Fits *data, const Fits *levels, QPainter *painter) {
    if (!painter) return;
    const bool hasData = data && data->elementCount > 0;
    const txint64 nx = hasData ? data->naxis[1] : 0;
    const txint64 ny = hasData ? data->axisLength(2) : 0;
    const txint64 n = levels ? levels->elementCount : 0;

    const QColor colour = painter->pen().color();
    QPen solid(colour, 0, Qt::SolidLine);
    QPen dashed(colour, 0, Qt::DashLine);
    solid.setCosmetic(true);
    dashed.setCosmetic(true);

    forEachContourBlock(nx, ny, [&](int ia, int ib, int ja, int jb) {
        painter->setPen(solid);
        for (txint64 k = 0; k < n; ++k) {
            const double level = levels->valueAt(levels->pixelIndex1(k + 1, 1, 1));
            if (level < 0) painter->setPen(dashed);
            scanContourBlock(data, ia, ib, ja, jb, level, painter);
            painter->setPen(solid);
        }
    });
}
