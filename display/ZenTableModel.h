#pragma once
// The item model of a table widget over one array or string array: a
// one-axis array is one column, an image a grid of NAXIS2 rows by NAXIS1
// columns, a cube the plane its buffer displays, a string array one column
// of strings. Cells are read on demand from the buffer's own value, under
// the read side of the data lock tried without waiting: while the lock is
// busy a cell or header reads as nothing. An edit queues an assignment of
// the language; the model never writes the data itself.
#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

#include "txTypes.h"

class Fits;
class ZenBaseBuffer;
class ZenWidgetTable;
class davaveType;

class ZenTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ZenTableModel(ZenWidgetTable *widget);

    // Replaces the value shown (the buffer's own copy of its variable's
    // record, not owned) and resets every view of the model.
    virtual void setFits(davaveType *value);
    // The command that copies the 0-based cell box into a new buffer.
    virtual QString selectionCopyCommand(int firstColumn, int lastColumn, int firstRow,
                                         int lastRow);
    // A row (Qt::Horizontal) or a column (Qt::Vertical) as a new array the
    // caller owns; null when there is none. Call it holding the read side.
    virtual Fits *extractSpectrum(int index, int orientation);
    // The index of the list element that holds the column, the column made
    // relative to it; -1 (column unchanged) for a single value.
    virtual int elementForColumn(int &column);
    virtual int rowCountForColumn(int column);
    virtual int totalColumnCount();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    davaveType *getValue() const { return value; }
    // The variable the commands address: the name of the variable of the
    // buffer's top-level buffer, followed by the buffer's subscript when
    // it is an element of a list; empty when there is none. Takes the read
    // side itself.
    static QString commandTarget(ZenBaseBuffer *buffer);

protected:
    // Rows and columns of a value as the single model shows it.
    static void shapeOf(const davaveType *v, txint64 &rows, txint64 &columns);
    // The cell at (row, column) of an array or string array; nothing for a
    // position outside its shape. centre3 is the owning buffer's axis-3
    // centre, which picks the plane of a cube. Call it holding the lock.
    static QVariant cellOf(const davaveType *v, int row, int column, double centre3);
    // A row or a column of one value, as `extractSpectrum` gives it.
    static Fits *extractFrom(const davaveType *v, int index, int orientation);
    // The 1-based range text of a box of an array of `axes` axes (empty for
    // other axis counts); a cube's range ends with the plane on display.
    static QString rangeText(txint64 axes, int firstColumn, int lastColumn, int firstRow,
                             int lastRow, double centre3);
    // The 1-based plane on display for an axis-3 centre.
    static int planeOf(double centre3);

    // The buffer the widget was made for; null without a widget.
    ZenBaseBuffer *ownerBuffer() const;

    ZenWidgetTable *widget = nullptr;
    davaveType *value = nullptr;
    // Reads the shape into the counts below, unless the lock is busy.
    virtual void readShape() const;
    // The shape last read; the counts given while the lock is busy.
    mutable int knownRows = 0;
    mutable int knownColumns = 0;
};
