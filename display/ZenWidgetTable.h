#pragma once
#include "ZenBaseWidget.h"

// The table (no table view yet, so no spectrum is ever selected).
class ZenWidgetTable : public ZenBaseWidget {
    Q_OBJECT
public:
    using ZenBaseWidget::ZenBaseWidget;
    QWidget *getView() override { return nullptr; }
    QWidget *getTableView() const { return nullptr; }
    bool hasSpectrumSelected() const { return false; }
    void restoreSpectrumSelection() {}
};
