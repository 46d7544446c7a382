#pragma once
// Contour tracing: the lines along which an image takes given values, drawn
// as painter paths in data pixel coordinates (x = 1 .. NAXIS1 along a row,
// y = 1 .. NAXIS2 across the rows; grid points are pixel centres). The
// caller puts a world transform on the painter that maps those coordinates
// onto its widget.
//
// The image is cut into blocks of at most 100 x 100 grid points; in each
// block every grid segment that a level crosses is flagged, and each line is
// followed from flag to flag with linear interpolation and drawn at once.
//
// GUI thread only: the crossing flags live in one static table shared by
// every call, so the routines are not reentrant. The caller holds the read
// side of the data lock for the whole drawing.
#include <QPainterPath>

#include "txTypes.h"

class Fits;
class QPainter;

// The edge of one block of grid points along one axis of n points: the
// number of blocks and their step, so that block b (1-based) spans
// 1 + (b - 1) * step .. min(that + step, n).
struct ContourBlocking {
    int count;
    int step;
};
inline ContourBlocking contourBlocking(txint64 n) {
    const txint64 k = n > 0 ? (n + 98) / 99 : 1;
    return {static_cast<int>(k), static_cast<int>((n + k - 1) / k)};
}

// Calls f(IA, IB, JA, JB) for the blocks of an NX x NY image, block columns
// outside, block rows inside, as the drawing visits them.
template <typename F> void forEachContourBlock(txint64 nx, txint64 ny, F &&f) {
    const ContourBlocking bx = contourBlocking(nx), by = contourBlocking(ny);
    for (int b = 1; b <= bx.count; ++b) {
        const int ia = 1 + (b - 1) * bx.step;
        const int ib = static_cast<int>(ia + bx.step < nx ? ia + bx.step : nx);
        for (int c = 1; c <= by.count; ++c) {
            const int ja = 1 + (c - 1) * by.step;
            const int jb = static_cast<int>(ja + by.step < ny ? ja + by.step : ny);
            f(ia, ib, ja, jb);
        }
    }
}

// Draws every level (element k of `levels` is level k) over the whole
// image. Negative levels are drawn dashed, the others solid, in the colour
// of the painter's pen and one device pixel wide; the painter is left with
// the solid pen.
void drawContourLevels(const Fits *data, const Fits *levels, QPainter *painter);

// Draws one level inside the block of grid points IA .. IB by JA .. JB
// (1-based, inclusive) with the painter's pen.
void scanContourBlock(const Fits *data, int IA, int IB, int JA, int JB, double level,
                      QPainter *painter);

// Follows one line from the flagged segment at (x, y), entering in the
// given direction (1 up, 2 down, 3 left, 4 right), clearing the flags it
// passes; the flags must be those that scanContourBlock set for this block
// and level.
QPainterPath followContour(const Fits *data, int IA, int IB, int JA, int JB, double level,
                           int startX, int startY, int startDirection);

// Whether the level crosses the segment from a value p1 to a value p2:
// above the lower end, at most the upper end, and the ends differ. NaN
// never crosses.
inline bool crossesLevel(double p1, double p2, double level) {
    const double lo = p1 < p2 ? p1 : p2, hi = p1 < p2 ? p2 : p1;
    return level > lo && level <= hi && p1 != p2;
}
