#pragma once
// The image view: the buffer's display image inside the image widget's
// scroll area, with the conversions between widget positions and image
// pixels, the geometry that keeps the scroll position and the buffer's
// visible part in step, orientation changes and printing.
#include "ZenBaseView.h"

class ZenMarkers;
class ZenSingleBuffer;
class ZenWidget2D;

class ZenView2D : public ZenBaseView {
    Q_OBJECT
public:
    // parent: the image widget's scroll area; owner: the image widget.
    ZenView2D(QWidget *parent, ZenWidget2D *owner);
    ~ZenView2D() override;

    ZenMarkers *getMarkers() { return markers; }
    // The buffer of the image widget (null without one).
    ZenSingleBuffer *getBuffer() const;

    // Widget position to 1-based continuous image coordinates (orientation
    // undone); xRaw/yRaw, when given, get those of the display image as
    // painted. All -1 without an array; untouched when the lock is busy.
    void widgetToImage(int wx, int wy, double *x, double *y, double *xRaw = nullptr,
                       double *yRaw = nullptr);

    // Geometry.
    bool fitsHorizontally() const;
    bool fitsVertically() const;
    void updateSize();
    void setImageCenter(double x, double y);
    void scrollToWidgetPos(double wx, double wy);
    void scrollerMoved(int h, int v);
    void applyOrientation(int code);
    void setFlipX(bool on);
    void setFlipY(bool on);
    void printImage();

    // Overlays of the long-slit and elliptical-profile dialogs; a width
    // below 0 switches the overlay off.
    void setLongslit(int x, int y, double angle, int width);
    void setEllipticalProfile(int x, int y, double angle, double ratio, int width);

signals:
    void mouseClicked(int x, int y);
    void statusbartext(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZenMarkers *markers = nullptr;
    ZenWidget2D *owner = nullptr;
};
