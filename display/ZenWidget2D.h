#pragma once
#include "ZenBaseWidget.h"

class ZenMarkers;

// The image: the buffer's display image at the buffer's zoom, from the
// top-left corner.
class ZenWidget2D : public ZenBaseWidget {
    Q_OBJECT
public:
    explicit ZenWidget2D(QWidget *parent);
    ~ZenWidget2D() override;
    QWidget *getView() override { return nullptr; }
    void applyZoom(double factor) override;
    void setRotation(int degrees) override;
    void setFlipX(bool on) override;
    void setFlipY(bool on) override;
    void orientationChanged() override { update(); }
    void updateColours() override { update(); }
    ZenMarkers *getMarkers() override { return markers; }
    // Saving and printing the picture (nothing until the image view exists).
    void saveImage() {}
    void printImage() {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZenMarkers *markers = nullptr;
};
