/*
 * Serves one array or string array to a Qt table view and turns edits and selections into commands
 * of the language. setFits installs the value inside a model reset; after that the view asks for
 * counts through readShape and for cells through cellOf, both under the data lock. Painting only
 * tries the lock: counts fall back on the last shape read, while cells and the name header come
 * back empty. Edits and copies go the other way, as text built from commandTarget plus a 1-based
 * subscript. Table positions are 0-based, and the list model reuses the static helpers for its
 * elements.
 */
#include "ZenTableModel.h"

#include <cmath>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenCubeSpectrum.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenWidgetTable.h"
#include "bufferNames.h"
#include "complexText.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "qtdavave.h"
#include "txStringList.h"
#include "variables.h"

ZenTableModel::ZenTableModel(ZenWidgetTable *w) : QAbstractTableModel(w), widget(w) {}

ZenBaseBuffer *ZenTableModel::ownerBuffer() const { return widget ? widget->getBuffer() : nullptr; }

// ---- Shape and cells ------------------------------------------------------------------------

void ZenTableModel::shapeOf(const davaveType *v, txint64 &rows, txint64 &columns) {
    // Zeroed first, so that a missing value, another type or an array of more than three axes
    // reports an empty table.
    rows = columns = 0;
    if (!v) return;
    if (v->type == typeStrarr) {
        if (v->arrvalue) {
            rows = v->arrvalue->count();
            columns = 1;
        }
        return;
    }
    if (v->type != typeFits || !v->fvalue) return;
    const Fits *f = v->fvalue;
    // naxis[0] is the number of axes and the lengths follow it, so an image 300 wide and 200 high
    // gives 200 rows and 300 columns. A cube reports the shape of one plane.
    const txint64 axes = f->naxis[0];
    if (axes == 1) {
        rows = f->naxis[1];
        columns = 1;
    } else if (axes == 2 || axes == 3) {
        rows = f->naxis[2];
        columns = f->naxis[1];
    }
}

// Adding 0.5 and cutting the fraction rounds a positive centre to the nearest plane: 2.4 gives 2
// and 2.5 gives 3.
int ZenTableModel::planeOf(double centre3) { return static_cast<int>(centre3 + 0.5); }

// The position is checked again although the view has asked for the counts before: the lock is
// free between the two calls, and the value may have shrunk meanwhile.
QVariant ZenTableModel::cellOf(const davaveType *v, int row, int column, double centre3) {
    if (!v || row < 0 || column < 0) return QVariant();
    if (v->type == typeStrarr) {
        if (!v->arrvalue || row >= v->arrvalue->count()) return QVariant();
        return QString::fromUtf8(v->arrvalue->at(static_cast<size_t>(row)).c_str());
    }
    if (v->type != typeFits || !v->fvalue) return QVariant();
    const Fits *f = v->fvalue;
    const txint64 n1 = f->naxis[1];
    txint64 i = 0;
    switch (f->naxis[0]) {
    case 1:
        // The column is not tested on this path; the element count check below keeps the row in
        // range.
        i = row;
        break;
    case 2:
        if (column >= n1 || row >= f->naxis[2]) return QVariant();
        // Elements lie row after row along NAXIS1: in an image 4 wide, row 2, column 1 is element
        // 2 * 4 + 1 = 9.
        i = static_cast<txint64>(row) * n1 + column;
        break;
    case 3: {
        if (column >= n1 || row >= f->naxis[2]) return QVariant();
        // The plane on display: the axis-3 centre, 1-based, rounded.
        const txint64 p = static_cast<txint64>(centre3 - 1 + 0.5);
        // Whole planes are skipped first. With 4 columns and 3 rows per plane, a centre of 2 gives
        // p = 1, and row 1, column 2 is element (1 + 1 * 3) * 4 + 2 = 18.
        i = (row + p * f->naxis[2]) * n1 + column;
        break;
    }
    default: return QVariant();
    }
    // Catches a plane outside the cube and a row beyond a one-axis array before the data is
    // indexed.
    if (i < 0 || i >= f->elementCount) return QVariant();
    switch (f->bitpix) {
    case Fits::I1: return static_cast<int>(f->i1data[i]);
    case Fits::I2: return static_cast<int>(f->i2data[i]);
    case Fits::I4: return static_cast<int>(f->i4data[i]);
    case Fits::R4: return f->r4data[i];
    case Fits::R8: return f->r8data[i];
    case Fits::C16: return QString::fromStdString(formatComplex(f->cdata[i]));
    default: return QVariant();
    }
}

void ZenTableModel::setFits(davaveType *v) {
    if (zenMainWindow && zenMainWindow->cubeSpectrum) zenMainWindow->cubeSpectrum->hide();
    // The pointer is exchanged inside the reset, so the views drop the indexes they hold on the
    // old value.
    beginResetModel();
    value = v;
    {
        // Waits for the lock, unlike the try in readShape, so that a writer finishes before the
        // new shape is read. The counts are zeroed so that those of the previous value cannot
        // linger if readShape returns early.
        DataReadLocker lock(&dataLock());
        knownRows = knownColumns = 0;
        readShape();
    }
    endResetModel();
    if (widget) widget->resizeColumns();
}

// Const because the count methods call it; the counts it writes are mutable. On a busy lock they
// stay unchanged, so the table keeps its size while its cells read as nothing.
void ZenTableModel::readShape() const {
    DataReadLocker lock(&dataLock(), tryLockNow);
    if (!lock.isLocked()) return;
    txint64 rows, columns;
    shapeOf(value, rows, columns);
    knownRows = static_cast<int>(rows);
    knownColumns = static_cast<int>(columns);
}

int ZenTableModel::rowCount(const QModelIndex &) const {
    readShape();
    return knownRows;
}

int ZenTableModel::columnCount(const QModelIndex &) const {
    readShape();
    return knownColumns;
}

QVariant ZenTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
    ZenBaseBuffer *owner = ownerBuffer();
    // Without an owner, 1 selects the first plane of a cube.
    const double centre3 = owner ? owner->getAxisCenter(3) : 1;
    DataReadLocker lock(&dataLock(), tryLockNow);
    if (!lock.isLocked()) return QVariant();
    const QVariant cell = cellOf(value, index.row(), index.column(), centre3);
    // The editor gets text rather than a number, so Qt's default delegate opens a line editor and
    // setData receives what was typed.
    if (role == Qt::EditRole && cell.isValid()) return cell.toString();
    return cell;
}

QVariant ZenTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return QString::number(section + 1);
    // The leading line break keeps the numbers level with that of the first column, whose upper
    // line carries the name: section 2 gives an empty line and then 3.
    if (section > 0) return QStringLiteral("\n") + QString::number(section + 1);
    DataReadLocker lock(&dataLock(), tryLockNow);
    if (!lock.isLocked() || !value) return QVariant();
    const char *name = value->getColumnName();
    if (!name) return QVariant();
    return QString::fromUtf8(name) + QStringLiteral("\n1");
}

Qt::ItemFlags ZenTableModel::flags(const QModelIndex &index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsSelectable | Qt::ItemIsEnabled |
           Qt::ItemIsEditable;
}

// ---- Commands -------------------------------------------------------------------------------

QString ZenTableModel::commandTarget(ZenBaseBuffer *buffer) {
    if (!buffer || !zenMainWindow || !zenMainWindow->mainView) return QString();
    // The main view keeps the top-level buffers by variable index.
    const ZenBaseBuffer *top = buffer->topLevelBuffer();
    QString name;
    {
        DataReadLocker lock(&dataLock());
        for (int i = 0; i < variableSlotCount() && name.isEmpty(); ++i)
            if (zenMainWindow->mainView->getBuffer(i) == top)
                name = QString::fromUtf8(variableName(i).c_str());
    }
    if (name.isEmpty()) return QString();
    return name + buffer->getChildSubscript();
}

// Checks the edit, then hands it to the interpreter as an assignment; the value itself is not
// touched here. An empty or unchanged text is dropped first, so leaving an editor without typing
// queues nothing.
bool ZenTableModel::setData(const QModelIndex &index, const QVariant &v, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    const QString text = v.toString();
    if (text.isEmpty() || text == data(index, Qt::DisplayRole).toString()) return false;
    auto *owner = qobject_cast<ZenSingleBuffer *>(ownerBuffer());
    if (!owner || !davaveConsole) return false;
    nodeEnum type;
    {
        // The lock covers just the read of the type, since commandTarget takes it again for
        // itself.
        DataReadLocker lock(&dataLock());
        type = value ? value->type : typeUnknown;
    }
    const QString target = commandTarget(owner);
    if (target.isEmpty()) return false;
    const QString row = QString::number(index.row() + 1);
    const QString column = QString::number(index.column() + 1);
    if (type == typeStrarr) {
        // Inserted as typed: a double quote in it makes a command that the
        // interpreter rejects with its own message.
        davaveConsole->executeCommand(target + QLatin1Char('[') + row + QStringLiteral("] = \"") +
                                      text + QLatin1Char('"'));
        return false;
    }
    if (type != typeFits) return false;
    QString subscript;
    // The NAXIS1 position comes first, so the column precedes the row. Row 4, column 1 of a cube
    // centred on plane 3 gives the subscript 2,5,3.
    switch (owner->getNaxis(0)) {
    case 1: subscript = row; break;
    case 2: subscript = column + QLatin1Char(',') + row; break;
    case 3:
        subscript = column + QLatin1Char(',') + row + QLatin1Char(',') +
                    QString::number(planeOf(owner->getAxisCenter(3)));
        break;
    default: return false;
    }
    davaveConsole->executeCommand(target + QLatin1Char('[') + subscript + QStringLiteral("] = ") +
                                  text);
    return true;
}

QString ZenTableModel::rangeText(txint64 axes, int firstColumn, int lastColumn, int firstRow,
                                 int lastRow, double centre3) {
    // In a cube, columns 0 to 2, rows 4 to 5 and a centre of 2.6 give 1:3,5:6,3. With one axis the
    // columns are ignored, because the array is a single column.
    const QString rows = QString::number(firstRow + 1) + QLatin1Char(':') +
                         QString::number(lastRow + 1);
    if (axes == 1) return rows;
    if (axes != 2 && axes != 3) return QString();
    QString range = QString::number(firstColumn + 1) + QLatin1Char(':') +
                    QString::number(lastColumn + 1) + QLatin1Char(',') + rows;
    if (axes == 3) range += QLatin1Char(',') + QString::number(planeOf(centre3));
    return range;
}

QString ZenTableModel::selectionCopyCommand(int firstColumn, int lastColumn, int firstRow,
                                            int lastRow) {
    auto *owner = qobject_cast<ZenSingleBuffer *>(ownerBuffer());
    if (!owner) return QString();
    QString range;
    {
        DataReadLocker lock(&dataLock());
        if (value && value->type == typeStrarr)
            range = rangeText(1, firstColumn, lastColumn, firstRow, lastRow, 0);
        else if (value && value->type == typeFits)
            range = rangeText(owner->getNaxis(0), firstColumn, lastColumn, firstRow, lastRow,
                              owner->getAxisCenter(3));
    }
    const QString target = commandTarget(owner);
    // Tested before reserveBufferName, so that no name is reserved for a command that cannot be
    // built.
    if (range.isEmpty() || target.isEmpty()) return QString();
    return reserveBufferName() + QStringLiteral(" = ") + target + QLatin1Char('[') + range +
           QLatin1Char(']');
}

// ---- Spectra ----------------------------------------------------------------------------------

Fits *ZenTableModel::extractFrom(const davaveType *v, int index, int orientation) {
    if (!v || v->type != typeFits || !v->fvalue || index < 0) return nullptr;
    const Fits *f = v->fvalue;
    const txint64 axes = f->naxis[0];
    if (axes < 1) return nullptr;
    auto *result = new Fits;
    if (axes == 1) {
        // The only column of a one-axis array is the whole array, while a row of it is one
        // element, returned as an array of length 1.
        if (orientation == Qt::Vertical) {
            if (result->copy(*f)) return result;
            delete result;
            return nullptr;
        }
        // One element, as stored: no scaling, complex by its real part.
        if (index >= f->naxis[1] || !result->create(1, 1, Fits::R8)) {
            delete result;
            return nullptr;
        }
        double x = 0;
        switch (f->bitpix) {
        case Fits::I1: x = f->i1data[index]; break;
        case Fits::I2: x = f->i2data[index]; break;
        case Fits::I4: x = f->i4data[index]; break;
        case Fits::R4: x = f->r4data[index]; break;
        case Fits::R8: x = f->r8data[index]; break;
        case Fits::C16: x = f->cdata[index].real(); break;
        default: break;
        }
        result->r8data[0] = x;
        return result;
    }
    bool ok;
    // The bounds are 1-based and inclusive: column 4 fixes the first axis at 5 and runs from 1 to
    // naxis[2] on the second. A row swaps the two roles.
    if (orientation == Qt::Vertical)
        ok = f->extractSubArray(*result, index + 1, index + 1, 1, static_cast<int>(f->naxis[2]), -1,
                                -1);
    else
        ok = f->extractSubArray(*result, 1, static_cast<int>(f->naxis[1]), index + 1, index + 1,
                                -1, -1);
    if (ok) return result;
    delete result;
    return nullptr;
}

Fits *ZenTableModel::extractSpectrum(int index, int orientation) {
    return extractFrom(value, index, orientation);
}

int ZenTableModel::elementForColumn(int &) { return -1; }

// All columns of one value are equally long, so the column number does not matter.
int ZenTableModel::rowCountForColumn(int) { return rowCount(); }

int ZenTableModel::totalColumnCount() { return columnCount(); }
