#pragma once
// The table display of a buffer (view mode 3): a spreadsheet view over the
// buffer's array or string array, or over all elements of a list side by
// side. Headers turn a column or a row into a spectrum for the cube
// spectrum window; edits and copies become commands of the language.
#include "ZenBaseWidget.h"
#include "ZenTableView.h"

class ZenBaseBuffer;
class ZenDummyMarkedView;
class ZenTableModel;
class davaveType;

class ZenWidgetTable : public ZenBaseWidget {
    Q_OBJECT
public:
    // The buffer is a single buffer or a multi buffer; for any other the
    // widget stays without model.
    explicit ZenWidgetTable(ZenBaseBuffer *buffer);
    ~ZenWidgetTable() override;

    // The placeholder view (never shown).
    QWidget *getView() override;
    // Hands the range to the cube spectrum window's viewer.
    void setSpecXRange(double &min, double &max) override;

    ZenTableView *getTableView() const { return tableView; }
    ZenTableModel *getModel() const { return model; }
    ZenBaseBuffer *getBuffer() const { return buffer; }
    ZenDummyMarkedView *getPlaceholderView() const { return placeholder; }
    bool hasSpectrumSelected() const { return tableView && tableView->hasSpectrum(); }

    void setFits(davaveType *value);
    // Fits the columns to their contents, with the view hidden meanwhile.
    void resizeColumns();
    // The child buffer of the list element that holds the column in a
    // multi table, else the widget's own buffer.
    ZenBaseBuffer *bufferForColumn(int column);
    // The rows (columns) on screen: the first 1-based, the last the 0-based
    // index of the cell at the far edge, or the count when none lies there.
    void visibleRows(int &first, int &last);
    void visibleColumns(int &first, int &last);
    // The channel range chosen in the cube spectrum window.
    void setSpectrumRange(int first, int last);
    void restoreSpectrumSelection();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Columns fitted while the widget was hidden are fitted on first show.
    void showEvent(QShowEvent *event) override;

private:
    bool resizePending = false;
    ZenTableView *tableView = nullptr;
    ZenTableModel *model = nullptr;
    ZenBaseBuffer *buffer = nullptr;
    ZenDummyMarkedView *placeholder = nullptr;
};
