#pragma once
#include "ZenBaseWidget.h"

// The spectrum plot (plain until the spectrum widget exists).
class ZenWidget1D : public ZenBaseWidget {
    Q_OBJECT
public:
    using ZenBaseWidget::ZenBaseWidget;
    QWidget *getView() override { return nullptr; }
};
