#pragma once
// The scroll area of the image widget. A click on the image sets the
// buffer's brightness and contrast from the click's place in the area, and
// the area records while one of its sliders is held, so that the image
// widget can tell a slider drag from other scrolling.
#include <QScrollArea>

class ZenScroller : public QScrollArea {
    Q_OBJECT
public:
    // The parent is the image widget.
    explicit ZenScroller(QWidget *parent);

    QWidget *imageWidget = nullptr;
    bool sliderHeld = false;

public slots:
    // Brightness from x across the width, contrast from y down the height,
    // each 0 at the edge and below 1000 inside; only for an image widget.
    void processMouseClick(int x, int y);
    void sliderActivated();
    void sliderDeactivated();
};
