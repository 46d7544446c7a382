#include "ZenMainView.h"

#include <QPalette>

ZenMainView::ZenMainView(QWidget *parent) : QWidget(parent) {
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 0, 10));
    setPalette(p);
    setAutoFillBackground(true);
}
