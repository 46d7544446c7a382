#pragma once
#include "ZenBaseWidget.h"

class ZenWidgetWiregrid : public ZenBaseWidget {
    Q_OBJECT
public:
    using ZenBaseWidget::ZenBaseWidget;
    QWidget *getView() override { return nullptr; }
};
