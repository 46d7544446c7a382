#pragma once
// The marked pixels of a display buffer or of an image view: a source set
// and a background (continuum) set of 1-based image pixels, disjoint, each
// pixel at most once, kept in the order of insertion, plus one pinned
// spectrum pixel; and how they are painted over the image.
//
// A buffer's set holds the aperture and annulus of the cube spectrum panel,
// built around the origin and moved to the pixel under the pointer; a
// view's set holds what the keys and the mask files mark.
#include <QBrush>
#include <QColor>
#include <QHash>
#include <QPen>
#include <QRect>

#include <vector>

class QPainter;
class ZenBaseBuffer;

class ZenMarkers {
public:
    // Solid pens of the three colours and penWidth; brushes of the three
    // brush colours in brushStyle (a Qt::BrushStyle).
    ZenMarkers(const QColor &sourcePenColour, const QColor &sourceBrushColour,
               const QColor &backgroundPenColour, const QColor &backgroundBrushColour,
               const QColor &spectrumPenColour, const QColor &spectrumBrushColour, int penWidth,
               int brushStyle);
    ZenMarkers(const ZenMarkers &) = delete;
    ZenMarkers &operator=(const ZenMarkers &) = delete;

    // The colours of a display buffer's set (brushes at alpha 70) and of an
    // image view's set (brushes at alpha 40, a near-black spectrum mark).
    static ZenMarkers *withBufferPens();
    static ZenMarkers *withViewPens();

    bool hasSourcePixels() const { return !sourceX.empty(); }
    bool hasPixels() const { return !sourceX.empty() || !backgroundX.empty(); }
    int sourceCount() const { return static_cast<int>(sourceX.size()); }
    int backgroundCount() const { return static_cast<int>(backgroundX.size()); }
    // The i-th pixel of the set, 0 <= i < count.
    void getSourcePixel(int i, int *x, int *y) const;
    void getBackgroundPixel(int i, int *x, int *y) const;

    void setSpectrumPixel(int x, int y) {
        spectrumX = x;
        spectrumY = y;
    }
    void clearSpectrumPixel() { spectrumX = spectrumY = -1; }
    void setBuffer(ZenBaseBuffer *b) { buffer = b; }
    ZenBaseBuffer *getBuffer() const { return buffer; }

    // Each add first removes the pixel from both sets.
    void addSourcePixel(int x, int y);
    void addBackgroundPixel(int x, int y);
    // Removes (x, y) from the background set, then from the source set.
    void removePixel(int x, int y);
    // Empties both sets and puts the centre back at the origin; the
    // spectrum pixel and the recorded buffer stay.
    void clear();
    void resetCenter();
    // Records the buffer and moves every pixel by (x, y) - centre; the
    // centre becomes (x, y).
    void moveBy(ZenBaseBuffer *b, int x, int y);
    void markCenter();
    // The pixels within r of the centre (integer distances, boundary in).
    void markCircle(int r);
    // markCircle(r1), then the pixels with r1 < distance <= r2 as background.
    void markCircleAndAnnulus(int r1, int r2);

    // Paints background, source, then the spectrum pixel over the image of
    // the recorded buffer, translated by (dx, dy). The spectrum pixel of a
    // child of a multi buffer shows only in the view of the child that
    // holds the pinned spectrum (viewBuffer). Pixels outside the image are
    // skipped. The caller saves and restores the painter.
    void draw(QPainter *painter, int dx, int dy, ZenBaseBuffer *viewBuffer);
    // The widget rectangle (before the translation) that draw paints for
    // the two sets; empty when nothing would be painted.
    QRect paintedBounds();

    // Fields, in the order of the marker record.
    std::vector<int> sourceX, sourceY;
    std::vector<int> backgroundX, backgroundY;
    int spectrumX = -1, spectrumY = -1;
    int centerX = 0, centerY = 0;
    const int origin = 0;
    QPen sourcePen, backgroundPen, spectrumPen;
    QBrush sourceBrush, backgroundBrush, spectrumBrush;
    ZenBaseBuffer *buffer = nullptr;

private:
    enum Set : char { Source = 1, Background = 2 };
    // Membership by position relative to the centre, so that a move keeps
    // every key; the vectors keep the order.
    static quint64 key(int x, int y) {
        return (quint64(quint32(x)) << 32) | quint32(y);
    }
    quint64 relativeKey(int x, int y) const { return key(x - centerX, y - centerY); }
    void rebuildMembership();
    void append(Set set, int x, int y);
    QHash<quint64, char> members;
};
