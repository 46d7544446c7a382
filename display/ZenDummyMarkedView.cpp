/*
 * Alternates between clearing the table's selection and restoring its spectrum selection; the
 * table view's own toggleFlag remembers which comes next.
 */
#include "ZenDummyMarkedView.h"

#include "ZenTableView.h"
#include "ZenWidgetTable.h"

ZenDummyMarkedView::ZenDummyMarkedView(ZenWidgetTable *w) : ZenBaseView(nullptr), widget(w) {}

void ZenDummyMarkedView::selectionChanged() {
    ZenTableView *view = widget ? widget->getTableView() : nullptr;
    if (!view) return;
    if (view->toggleFlag) {
        view->toggleFlag = false;
        view->clearSelection();
    } else {
        view->toggleFlag = true;
        view->restoreSpectrumSelection();
    }
}
