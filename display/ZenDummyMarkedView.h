#pragma once
// The view a table widget gives when asked for the view inside it. It is
// never shown; a multi buffer tells it when its element stops or starts
// being the selected child, and the table then restores its spectrum
// selection or clears its selection, in turn.
#include "ZenBaseView.h"

class ZenWidgetTable;

class ZenDummyMarkedView : public ZenBaseView {
    Q_OBJECT
public:
    explicit ZenDummyMarkedView(ZenWidgetTable *widget);
    void selectionChanged() override;

private:
    ZenWidgetTable *widget;
};
