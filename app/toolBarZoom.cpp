// The tool bar's zoom steps.
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "shellStandIns.h"

namespace {

// Null when the main window or its main view is missing, so each caller tests the result and
// otherwise does nothing.
ZenBaseBuffer *currentBuffer() {
    return zenMainWindow && zenMainWindow->mainView ? zenMainWindow->mainView->getCurrentBuffer()
                                                    : nullptr;
}

} // namespace

void ZenToolBar::zoomCurrentBuffer(double factor) {
    ZenBaseBuffer *b = currentBuffer();
    if (!b) return;
    setZoomText(factor);
    b->fitZoom(factor, 0);
}

void ZenToolBar::incZoom() {
    ZenBaseBuffer *b = currentBuffer();
    if (!b) return;
    // The level changes before getZoomFactor() is read, so that the factor shown and applied is
    // the new step's.
    ++b->zoomLevel;
    zoomCurrentBuffer(b->getZoomFactor());
}

void ZenToolBar::decZoom() {
    ZenBaseBuffer *b = currentBuffer();
    if (!b) return;
    --b->zoomLevel;
    zoomCurrentBuffer(b->getZoomFactor());
}
