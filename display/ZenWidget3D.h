#pragma once
#include "ZenBaseWidget.h"

class ZenWidget3D : public ZenBaseWidget {
    Q_OBJECT
public:
    using ZenBaseWidget::ZenBaseWidget;
    QWidget *getView() override { return nullptr; }
};
