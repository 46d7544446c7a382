#pragma once
// The marked pixels of a display buffer or of an image view.
#include <QBrush>
#include <QPen>
#include <QPoint>
#include <QVector>

class ZenBaseBuffer;

class ZenMarkers {
public:
    ZenMarkers(const QPen &pen1, const QBrush &brush1, const QPen &pen2, const QBrush &brush2,
               const QPen &pen3, const QBrush &brush3, bool flag1, bool flag2);

    // Green source, red background and cyan spectrum pens, with brushes of
    // the same hues at alpha 70, both flags set: the buffers' marker sets.
    static ZenMarkers *withBufferPens();

    bool hasSourcePixels() const { return !sources.isEmpty(); }
    int sourceCount() const { return sources.size(); }
    int backgroundCount() const { return backgrounds.size(); }
    // 1-based pixel coordinates; (-1, -1) for an index out of range.
    void getSourcePixel(int i, int &x, int &y) const;
    void getSourcePixel(int i, int *x, int *y) const { getSourcePixel(i, *x, *y); }
    void addSourcePixel(int x, int y) {
        backgrounds.removeOne(QPoint(x, y));
        sources.removeOne(QPoint(x, y));
        sources.append(QPoint(x, y));
    }
    void getBackgroundPixel(int i, int &x, int &y) const;
    // The marked pixels (none until the image view marks them).
    QVector<QPoint> sources, backgrounds;
    void setSpectrumPixel(int x, int y) { spectrumX = x; spectrumY = y; }
    void clearSpectrumPixel() { spectrumX = spectrumY = -1; }
    void moveBy(ZenBaseBuffer *buffer, int x, int y);

    QPen pens[3];
    QBrush brushes[3];
    bool flags[2];
    int spectrumX = -1, spectrumY = -1;
    ZenBaseBuffer *owner = nullptr;
    int originX = 0, originY = 0;
};
