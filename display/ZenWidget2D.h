#pragma once
// The image widget: a scroll area filling the widget with the image view
// inside. It draws nothing itself: it hands the buffer's display requests
// to the view, keeps the buffer's image centre in step with slider drags,
// and saves, prints and copies the displayed image.
#include "ZenBaseWidget.h"

class QImage;
class ZenMarkers;
class ZenScroller;
class ZenView2D;

class ZenWidget2D : public ZenBaseWidget {
    Q_OBJECT
public:
    explicit ZenWidget2D(QWidget *parent);
    ~ZenWidget2D() override;

    void setFlipX(bool on) override;
    void setFlipY(bool on) override;
    void setRotation(int code) override;
    void orientationChanged() override;
    void applyZoom(double factor) override;
    void updateColours() override;
    void setImageCenter(double x, double y) override;
    void setTracking(bool on) override;
    ZenMarkers *getMarkers() override;
    // Mode 0: the display image; 1: the view as shown; 2: the display image
    // at the buffer's zoom. Any other mode copies nothing.
    void copyImage(int mode) override;
    QWidget *getView() override;

    ZenView2D *getView2D() const { return view; }
    ZenScroller *getScroller() const { return scroller; }

    // Asks for a file and writes the display image at the zoom shown, in
    // the format of the name's suffix.
    void saveImage();
    void printImage();

    // The display image scaled by the zoom (unscaled within 0.001 of 1),
    // at most the buffer's largest picture side and at least 1 pixel a side.
    static QImage zoomedImage(const QImage &image, double zoom);

public slots:
    void scrollerMoved();
    void scrollerValueChanged(int);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ZenView2D *view = nullptr;
    ZenScroller *scroller = nullptr;
};
