#include "ZenBaseWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QStatusBar>
#include <QTimer>

#include "Fits.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenSingleBuffer.h"
#include "shellStandIns.h"

ZenBaseWidget::ZenBaseWidget(QWidget *parent) : QWidget(parent) {
    owner = qobject_cast<ZenSingleBuffer *>(parent);
    if (zenMainWindow) {
        connect(this, &ZenBaseWidget::statusbartext, zenMainWindow->statusBar(),
                [](const QString &text) {
                    if (zenMainWindow) zenMainWindow->statusBar()->showMessage(text);
                });
        if (zenMainWindow->mainView)
            setGeometry(0, 0, zenMainWindow->mainView->width(), zenMainWindow->mainView->height());
    }
    movieInterval = 200;
    movieTimer = new QTimer(this);
    connect(movieTimer, &QTimer::timeout, this, [] {
        if (zenMainWindow && zenMainWindow->toolBar && zenMainWindow->toolBar->cubeCenterSpin)
            zenMainWindow->toolBar->cubeCenterSpin->stepUp();
    });
}

void ZenBaseWidget::setMovieSpeed(int milliseconds) {
    movieInterval = milliseconds;
    if (movieTimer->isActive()) movieTimer->start(movieInterval);
}

void ZenBaseWidget::enableMovie(bool on) {
    if (on) movieTimer->start(movieInterval);
    else movieTimer->stop();
}

void ZenBaseWidget::applyScaling(Fits &image) {
    if (!owner) return;
    owner->computeScaleLimits(&image);
    Fits copy;
    if (!copy.copy(image)) return;
    scaleToBytes(copy, image, owner->imageScaleMin, owner->imageScaleMax, owner->scaling);
}

void ZenBaseWidget::copyImage(int) {
    QApplication::clipboard()->setPixmap(grab(), QClipboard::Clipboard);
}

