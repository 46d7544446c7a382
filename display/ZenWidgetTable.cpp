/*
 * Shows a buffer's value as a spreadsheet that fills the widget. The constructor picks the model
 * once by the kind of buffer, and later calls go through that pair of view and model. For any
 * other kind the model stays null, which the methods using it allow for. A column fit requested
 * while the view is hidden is kept in resizePending and caught up in showEvent.
 */
#include "ZenWidgetTable.h"

#include <QItemSelectionModel>
#include <QResizeEvent>

#include "ZenBaseBuffer.h"
#include "ZenCubeSpectrum.h"
#include "ZenDummyMarkedView.h"
#include "ZenMainWindow.h"
#include "ZenTableModel.h"
#include "ZenTableModelMulti.h"

ZenWidgetTable::ZenWidgetTable(ZenBaseBuffer *b) : ZenBaseWidget(b), buffer(b) {
    tableView = new ZenTableView(this);
    tableView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    tableView->setMouseTracking(true);
    tableView->setSelectionMode(QAbstractItemView::ContiguousSelection);
    if (qobject_cast<ZenSingleBuffer *>(b))
        model = new ZenTableModel(this);
    else if (qobject_cast<ZenMultiBuffer *>(b))
        model = new ZenTableModelMulti(this);
    else
        return;
    // The view gets its selection model from setModel, so the connection below has to come after
    // this line.
    tableView->setModel(model);
    model->setFits(b->getValue());
    placeholder = new ZenDummyMarkedView(this);
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, tableView,
            QOverload<const QItemSelection &, const QItemSelection &>::of(
                &ZenTableView::unsetSpectrum));
}

ZenWidgetTable::~ZenWidgetTable() {
    // With the pointer cleared, the methods that test tableView return at once from here on.
    delete tableView;
    tableView = nullptr;
    delete placeholder;
}

QWidget *ZenWidgetTable::getView() { return placeholder; }

void ZenWidgetTable::setSpecXRange(double &min, double &max) {
    if (zenMainWindow && zenMainWindow->cubeSpectrum && zenMainWindow->cubeSpectrum->viewer)
        zenMainWindow->cubeSpectrum->viewer->setXRange(min, max);
}

void ZenWidgetTable::resizeEvent(QResizeEvent *event) {
    if (!tableView) return;
    tableView->setGeometry(0, 0, event->size().width(), event->size().height());
    if (tableView->isVisible()) tableView->markVisibleRange();
}

void ZenWidgetTable::setFits(davaveType *value) {
    if (model) model->setFits(value);
}

void ZenWidgetTable::resizeColumns() {
    if (!tableView) return;
    if (!tableView->isVisible()) {
        resizePending = true;
        return;
    }
    // Hiding and showing the child view sends no show event to this widget, so showEvent does not
    // call back into this method.
    resizePending = false;
    tableView->hide();
    tableView->resizeColumnsToContents();
    tableView->show();
}

void ZenWidgetTable::showEvent(QShowEvent *event) {
    ZenBaseWidget::showEvent(event);
    if (resizePending) resizeColumns();
}

ZenBaseBuffer *ZenWidgetTable::bufferForColumn(int column) {
    // Without a model the cast gives null too, and the widget's own buffer is returned.
    if (auto *multiModel = qobject_cast<ZenTableModelMulti *>(model)) {
        auto *m = qobject_cast<ZenMultiBuffer *>(buffer);
        if (!m) return nullptr;
        int c = column;
        return m->getSingleBuffer(multiModel->elementForColumn(c));
    }
    return buffer;
}

// With 0-based rows 4 to 23 between the edges, first is 5 and last is 23. An empty table has no
// cell at the top, so row() is -1 and first becomes 0.
void ZenWidgetTable::visibleRows(int &first, int &last) {
    first = 1 + tableView->indexAt(QPoint(0, 0)).row();
    const QModelIndex end = tableView->indexAt(QPoint(0, height() - 1));
    last = end.isValid() ? end.row() : (model ? model->rowCountForColumn(0) : 0);
}

void ZenWidgetTable::visibleColumns(int &first, int &last) {
    first = 1 + tableView->indexAt(QPoint(0, 0)).column();
    const QModelIndex end = tableView->indexAt(QPoint(width() - 1, 0));
    last = end.isValid() ? end.column() : (model ? model->totalColumnCount() : 0);
}

void ZenWidgetTable::setSpectrumRange(int first, int last) {
    if (tableView) tableView->setSpectrumRange(first, last);
}

void ZenWidgetTable::restoreSpectrumSelection() {
    if (tableView) tableView->restoreSpectrumSelection();
}
