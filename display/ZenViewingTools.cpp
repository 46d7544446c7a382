#include "ZenViewingTools.h"

#include <QPalette>

ZenViewingTools::ZenViewingTools(QWidget *parent, int width) : QWidget(parent) {
    setMinimumWidth(width);
    setMaximumWidth(width);
    resize(width, 300);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    magnifier = new ZenMag(this);
    magnifier->hide();
    overview = new ZenTotal(this);
    overview->hide();
    cutsPlot = new ZenCutsPlot(this);
    cutsPlot->hide();
}
