/*
 * Turns a click's place in the scroll area into brightness and contrast for the image widget's
 * buffer, and keeps a flag that is set between the press and the release of either scroll bar's
 * slider.
 */
#include "ZenScroller.h"

#include <QScrollBar>

#include "ZenSingleBuffer.h"
#include "ZenWidget2D.h"

ZenScroller::ZenScroller(QWidget *parent) : QScrollArea(parent), imageWidget(parent) {
    setWidgetResizable(true);
    // The picture fills the pane edge to edge.
    setFrameShape(QFrame::NoFrame);
    sliderHeld = false;
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        connect(bar, &QScrollBar::sliderPressed, this, &ZenScroller::sliderActivated);
        connect(bar, &QScrollBar::sliderReleased, this, &ZenScroller::sliderDeactivated);
    }
}

void ZenScroller::processMouseClick(int x, int y) {
    auto *image = qobject_cast<ZenWidget2D *>(imageWidget);
    // A parent of another type, or an image widget without a buffer, makes the click a no-op.
    if (!image || !image->getMyBuffer()) return;
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return;
    // The quotient in single precision, the product in double, truncated.
    const float qx = static_cast<float>(x) / static_cast<float>(w);
    const float qy = static_cast<float>(y) / static_cast<float>(h);
    // In an area 400 wide, x = 100 gives 0.25 and so a brightness of 250.
    const int b = static_cast<int>(1000.0 * static_cast<double>(qx));
    const int c = static_cast<int>(1000.0 * static_cast<double>(qy));
    image->getMyBuffer()->setBrightnessContrast(b, c, true);
}

void ZenScroller::sliderActivated() { sliderHeld = true; }

void ZenScroller::sliderDeactivated() { sliderHeld = false; }
