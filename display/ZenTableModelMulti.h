#pragma once
// The item model of a table widget over a list: the elements side by side
// in list order, each with its own columns (an image NAXIS1 of them, a
// one-axis array or a string array one), every second element shaded.
// Read-only; the copy commands and spectra address the element under the
// column.
#include "ZenTableModel.h"

class davaveTypeList;

class ZenTableModelMulti : public ZenTableModel {
    Q_OBJECT
public:
    explicit ZenTableModelMulti(ZenWidgetTable *widget);

    QString selectionCopyCommand(int firstColumn, int lastColumn, int firstRow,
                                 int lastRow) override;
    Fits *extractSpectrum(int index, int orientation) override;
    int elementForColumn(int &column) override;
    int rowCountForColumn(int column) override;
    int totalColumnCount() override;
    // Rows of one list element.
    virtual int elementRowCount(davaveType *element);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    void readShape() const override;

private:
    // The list shown; null when the value holds none. Call these holding
    // the read side.
    const davaveTypeList *list() const;
    static txint64 widthOf(const davaveType *element);
    static txint64 rowsOf(const davaveType *element);
    int elementAt(int &column) const;
    // The axis-3 centre of the child buffer of an element.
    double centreOf(int element) const;
};
