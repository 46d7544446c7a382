// The interactive line fit of the spectrum widget.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenView1D.h"
#include "ZenWidget1D.h"

void ZenWidget1D::fitKeyPress(QKeyEvent *event) {
    if (!event->isAutoRepeat() && event->key() == Qt::Key_B) {
        blankKeyPress();
        return;
    }
    if (zenMainWindow && zenMainWindow->mainView)
        QApplication::sendEvent(zenMainWindow->mainView, event);
}

bool ZenWidget1D::endHandleDrag() { return false; }

void ZenWidget1D::fitMouseMove(QMouseEvent *event) {
    if (blanking) blankEnd = static_cast<int>(std::lround(event->localPos().x()));
}

void ZenWidget1D::paintEvent(QPaintEvent *) {}
void ZenWidget1D::dofit() {}
void ZenWidget1D::handleescape() {}
void ZenWidget1D::subtractfit() {}
void ZenWidget1D::addfit() {}
void ZenWidget1D::setFitState(int state) {
    fitState = state;
    emit statusbartext(helpTexts.value(state));
}
