#include "ZenMarkers.h"

#include <QColor>

ZenMarkers::ZenMarkers(const QPen &pen1, const QBrush &brush1, const QPen &pen2,
                       const QBrush &brush2, const QPen &pen3, const QBrush &brush3, bool flag1,
                       bool flag2)
    : pens{pen1, pen2, pen3}, brushes{brush1, brush2, brush3}, flags{flag1, flag2} {}

namespace {
void pixelAt(const QVector<QPoint> &set, int i, int &x, int &y) {
    if (i < 0 || i >= set.size()) {
        x = y = -1;
        return;
    }
    x = set.at(i).x();
    y = set.at(i).y();
}
} // namespace

ZenMarkers *ZenMarkers::withBufferPens() {
    return new ZenMarkers(QPen(QColor(0, 200, 0)), QBrush(QColor(0, 255, 0, 70)),
                          QPen(QColor(200, 0, 0)), QBrush(QColor(255, 0, 0, 70)),
                          QPen(QColor(0, 200, 200)), QBrush(QColor(0, 255, 255, 70)), true, true);
}

void ZenMarkers::getSourcePixel(int i, int &x, int &y) const { pixelAt(sources, i, x, y); }
void ZenMarkers::getBackgroundPixel(int i, int &x, int &y) const { pixelAt(backgrounds, i, x, y); }

void ZenMarkers::moveBy(ZenBaseBuffer *buffer, int x, int y) {
    owner = buffer;
    const QPoint shift(x - originX, y - originY);
    for (QPoint &p : sources) p += shift;
    for (QPoint &p : backgrounds) p += shift;
    originX = x;
    originY = y;
}

