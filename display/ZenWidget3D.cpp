/*
 * Passes the buffer's requests and the main window's signals on to the volume view, which it owns
 * and keeps at its own full size. Changes of data or colours are marked on the view by a flag
 * before the view is asked to act.
 */
#include "ZenWidget3D.h"

#include <QResizeEvent>

#include "ZenMainWindow.h"
#include "ZenSingleBuffer.h"
#include "ZenView3D.h"
#include "ZenViewingTools.h"
#include "shellDialogs.h"

ZenWidget3D::ZenWidget3D(QWidget *parent) : ZenBaseWidget(parent) {
    view = new ZenView3D(this);
    view->setGeometry(0, 0, width(), height());
    // Toolbar and overview may be absent; only those that exist at construction are connected.
    if (zenMainWindow) {
        if (zenMainWindow->toolBar)
            connect(zenMainWindow->toolBar, &ZenToolBar::updateZRange3D, view,
                    &ZenView3D::updateZRange3D);
        if (zenMainWindow->viewingTools && zenMainWindow->viewingTools->overview) {
            connect(zenMainWindow->viewingTools->overview, &ZenTotal::setSlowAndNice, view,
                    &ZenView3D::paintSlowAndNice);
            connect(zenMainWindow->viewingTools->overview, &ZenTotal::setQuickAndDirty, view,
                    &ZenView3D::paintQuickAndDirty);
        }
    }
}

ZenWidget3D::~ZenWidget3D() { delete view; }

void ZenWidget3D::resizeEvent(QResizeEvent *event) {
    view->setGeometry(0, 0, event->size().width(), event->size().height());
    ZenBaseWidget::resizeEvent(event);
}

void ZenWidget3D::paintEvent(QPaintEvent *) { view->requestPaint(); }

void ZenWidget3D::applyZoom(double factor) {
    if (owner) owner->setZoomFactor3D(factor);
    view->applyZoom();
}

void ZenWidget3D::updateScaling() {
    // The flag is set even for a hidden view, which isn't asked for new data now; the mark stays
    // on it.
    view->dataDirty = true;
    if (view->isVisible()) view->newData();
}

void ZenWidget3D::reset() { view->ResetCamera(true, true, false); }

void ZenWidget3D::newData() { view->newData(); }

void ZenWidget3D::updateColours() {
    view->colourTableDirty = true;
    view->applyColourtable();
}

void ZenWidget3D::setImageCenter(double x, double y) { view->setImageCenter(x, y); }
