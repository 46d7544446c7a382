/*
 * Lays the elements of a list side by side as one read-only table. The work rests on elementAt,
 * which turns a table column into an element number and a column within that element; cells and
 * column spectra then go through the single-value helpers of the base class. widthOf and rowsOf
 * define the room an element takes, and elementAt and readShape must both use them, or columns and
 * counts drift apart. An element number equal to the list size means a column beyond the last
 * element. Painting tries the data lock and gives up, while the other lookups wait for it.
 */
#include "ZenTableModelMulti.h"

#include <QBrush>
#include <QColor>

#include <limits>
#include <vector>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenWidgetTable.h"
#include "bufferNames.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "txStringList.h"

ZenTableModelMulti::ZenTableModelMulti(ZenWidgetTable *w) : ZenTableModel(w) {}

const davaveTypeList *ZenTableModelMulti::list() const {
    return value && value->type == typeTxArr ? value->txarrvalue : nullptr;
}

// 0 marks an element that takes no room in the table: null, an array without data or axes, or a
// type that is neither array nor string array.
txint64 ZenTableModelMulti::widthOf(const davaveType *e) {
    if (!e) return 0;
    if (e->type == typeStrarr) return 1;
    if (e->type != typeFits || !e->fvalue || e->fvalue->naxis[0] < 1) return 0;
    // A one-axis array stands upright: its width is 1 and its length counts as rows in rowsOf.
    return e->fvalue->naxis[0] == 1 ? 1 : e->fvalue->naxis[1];
}

txint64 ZenTableModelMulti::rowsOf(const davaveType *e) {
    if (!e) return 0;
    if (e->type == typeStrarr) return e->arrvalue ? e->arrvalue->count() : 0;
    if (e->type != typeFits || !e->fvalue || e->fvalue->naxis[0] < 1) return 0;
    return e->fvalue->naxis[0] == 1 ? e->fvalue->naxis[1] : e->fvalue->naxis[2];
}

// Subtracts widths until the rest fits, changing column in place. With widths 1, 3, 0 and 2,
// column 4 goes 4 - 1 = 3, then 3 - 3 = 0, passes the empty element because 0 < 0 fails, and ends
// at element 3, column 0.
int ZenTableModelMulti::elementAt(int &column) const {
    const davaveTypeList *l = list();
    // Without a list this 0 is no valid element, so code that indexes the list has to test the
    // list too.
    if (!l) return 0;
    // Elements without columns are passed over, so a column never lands
    // on one of them.
    int n = 0;
    for (const davaveType *e : *l) {
        const txint64 w = widthOf(e);
        if (column < w) return n;
        column -= static_cast<int>(w);
        ++n;
    }
    return n;
}

// The caller's column is overwritten with the one inside the element; pass a copy if the table
// column is still needed.
int ZenTableModelMulti::elementForColumn(int &column) {
    DataReadLocker lock(&dataLock());
    return elementAt(column);
}

int ZenTableModelMulti::elementRowCount(davaveType *element) {
    DataReadLocker lock(&dataLock());
    return static_cast<int>(rowsOf(element));
}

int ZenTableModelMulti::rowCountForColumn(int column) {
    // -1 reports an owner that is no list buffer, 0 a column beyond the last element.
    if (!qobject_cast<ZenMultiBuffer *>(ownerBuffer())) return -1;
    DataReadLocker lock(&dataLock());
    const davaveTypeList *l = list();
    const int e = elementAt(column);
    if (!l || e >= static_cast<int>(l->size())) return 0;
    return elementRowCount(l->at(static_cast<size_t>(e)));
}

int ZenTableModelMulti::totalColumnCount() { return columnCount(); }

double ZenTableModelMulti::centreOf(int element) const {
    // Elements can display different planes, so the child buffer's own centre comes first and the
    // list buffer's serves when there is no child.
    if (auto *m = qobject_cast<ZenMultiBuffer *>(ownerBuffer())) {
        if (ZenSingleBuffer *child = m->getSingleBuffer(element)) return child->getAxisCenter(3);
        return m->getAxisCenter(3);
    }
    return 1;
}

void ZenTableModelMulti::readShape() const {
    DataReadLocker lock(&dataLock(), tryLockNow);
    if (!lock.isLocked()) return;
    txint64 rows = 0, columns = 0;
    if (const davaveTypeList *l = list())
        for (const davaveType *e : *l) {
            // The tallest element sets the height and the widths add up: an image of 3 columns by
            // 10 rows beside 12 strings gives 12 rows by 4 columns. The image's cells in rows 10
            // and 11 stay empty because cellOf refuses them.
            rows = std::max(rows, rowsOf(e));
            columns += widthOf(e);
        }
    knownRows = static_cast<int>(rows);
    knownColumns = static_cast<int>(columns);
}

QVariant ZenTableModelMulti::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::BackgroundRole)
        return QVariant();
    DataReadLocker lock(&dataLock(), tryLockNow);
    if (!lock.isLocked()) return QVariant();
    const davaveTypeList *l = list();
    int column = index.column();
    const int e = elementAt(column);
    if (!l || e >= static_cast<int>(l->size())) return QVariant();
    // Answered before the cell is read, so the shading also covers the empty cells below a short
    // element.
    if (role == Qt::BackgroundRole) {
        if (e % 2 == 1) return QBrush(QColor(245, 245, 245));
        return QVariant();
    }
    // elementAt has made the column relative, as cellOf expects; the row needs no change because
    // the elements all start at row 0.
    const QVariant cell = cellOf(l->at(static_cast<size_t>(e)), index.row(), column, centreOf(e));
    if (role == Qt::EditRole && cell.isValid()) return cell.toString();
    return cell;
}

// Overrides the base method, whose subscripts are built for a single value, so that no edit of a
// list is queued.
bool ZenTableModelMulti::setData(const QModelIndex &, const QVariant &, int) { return false; }

QVariant ZenTableModelMulti::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return QString::number(section + 1);
    DataReadLocker lock(&dataLock(), tryLockNow);
    if (!lock.isLocked()) return QVariant();
    const davaveTypeList *l = list();
    int column = section;
    const int e = elementAt(column);
    if (!l || e >= static_cast<int>(l->size())) return QVariant();
    // Numbering restarts in each element: behind an element of width 1, an image in sections 1 to
    // 3 is numbered 1, 2 and 3.
    if (column > 0) return QStringLiteral("\n") + QString::number(column + 1);
    // The element is not null here: widthOf gives a null element no width, so elementAt does not
    // stop on it.
    const char *name = l->at(static_cast<size_t>(e))->getColumnName();
    const QString text = name && *name ? QString::fromUtf8(name) : QStringLiteral("(none)");
    return text + QStringLiteral("\n1");
}

Qt::ItemFlags ZenTableModelMulti::flags(const QModelIndex &index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QString ZenTableModelMulti::selectionCopyCommand(int firstColumn, int lastColumn, int firstRow,
                                                 int lastRow) {
    // The first column alone picks the element. The last one is not compared here;
    // copySelectionToNewBuffer in the view refuses a box across two elements before it calls this.
    ZenBaseBuffer *b = widget ? widget->bufferForColumn(firstColumn) : nullptr;
    auto *element = qobject_cast<ZenSingleBuffer *>(b);
    if (!element || element->getIndexPath().isEmpty()) return QString();
    QString range;
    {
        DataReadLocker lock(&dataLock());
        const davaveTypeList *l = list();
        const int e = element->getIndexPath().last();
        if (!l || e < 0 || e >= static_cast<int>(l->size())) return QString();
        int before = 0;
        // The columns in front of the element are taken off, since its range counts from its own
        // first column. With widths 1 and 3, table columns 2 to 3 become 1 to 2 in element 1,
        // written as 2:3.
        for (int i = 0; i < e; ++i) before += static_cast<int>(widthOf(l->at(static_cast<size_t>(i))));
        const davaveType *v = l->at(static_cast<size_t>(e));
        if (v->type == typeStrarr)
            range = rangeText(1, 0, 0, firstRow, lastRow, 0);
        else if (v->type == typeFits)
            range = rangeText(element->getNaxis(0), firstColumn - before, lastColumn - before,
                              firstRow, lastRow, element->getAxisCenter(3));
    }
    const QString target = commandTarget(element);
    if (range.isEmpty() || target.isEmpty()) return QString();
    return reserveBufferName() + QStringLiteral(" = ") + target + QLatin1Char('[') + range +
           QLatin1Char(']');
}

Fits *ZenTableModelMulti::extractSpectrum(int index, int orientation) {
    if (!qobject_cast<ZenMultiBuffer *>(ownerBuffer())) return nullptr;
    DataReadLocker lock(&dataLock());
    const davaveTypeList *l = list();
    if (!l) return nullptr;
    if (orientation == Qt::Vertical) {
        int column = index;
        const int e = elementAt(column);
        if (e >= static_cast<int>(l->size())) return nullptr;
        return extractFrom(l->at(static_cast<size_t>(e)), column, Qt::Vertical);
    }
    // A row across all elements: each element's piece in 64-bit reals, a
    // NaN in place of an element that gives none. An image with fewer rows
    // gives an empty piece (the sub-array reports the bounds).
    std::vector<Fits *> pieces;
    txint64 total = 0;
    for (const davaveType *e : *l) {
        Fits *piece = extractFrom(e, index, Qt::Horizontal);
        // Pieces of differing types are brought to one type before joining, because the copy loop
        // below reads r8data.
        if (piece && !piece->setType(Fits::R8, 1.0, 0.0)) {
            delete piece;
            piece = nullptr;
        }
        const bool image = e && e->type == typeFits && e->fvalue && e->fvalue->naxis[0] >= 2;
        if (!piece && image) continue;
        pieces.push_back(piece);
        // Counts what the copy loop will write: a row through a 3-column image and a string array
        // needs 3 + 1 = 4 values.
        total += piece ? piece->elementCount : 1;
    }
    auto *result = new Fits;
    if (total < 1 || !result->create(total, 1, Fits::R8)) {
        delete result;
        result = nullptr;
    }
    txint64 k = 0;
    // Runs even if the result could not be created, since the pieces still have to be deleted.
    for (Fits *piece : pieces) {
        if (result) {
            if (piece)
                for (txint64 i = 0; i < piece->elementCount; ++i) result->r8data[k++] = piece->r8data[i];
            else
                result->r8data[k++] = std::numeric_limits<double>::quiet_NaN();
        }
        delete piece;
    }
    return result;
}
