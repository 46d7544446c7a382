/*
 * Turns a press on a row or column header into a spectrum for the main window's spectrum panel,
 * and handles the copies, cursor readout and title of a table. A header press clears the old
 * spectrum, extracts a new one from the model under the data lock and passes it through
 * showHeldSpectrum and setupCubeSpectrum; scrolling then marks the visible part. At most one of
 * spectrumColumn and spectrumRow differs from -1 and tells which kind is held. The view owns the
 * array in spectrum and gives its buffer a copy. While pinned() holds, header presses make no
 * spectrum and the wheel is ignored.
 */
#include "ZenTableView.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <climits>
#include <cmath>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenCubeSpectrum.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenTableModel.h"
#include "ZenTableModelMulti.h"
#include "ZenViewingTools.h"
#include "ZenWidgetTable.h"
#include "bufferNames.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "qtdavave.h"
#include "shellDialogs.h"

namespace {

ZenCubeSpectrum *spectrumWindow() { return zenMainWindow ? zenMainWindow->cubeSpectrum : nullptr; }

// The main window has a single current data buffer, so the view that set it last decides what it
// is.
void setCurrentDataBuffer(ZenBaseBuffer *b) {
    if (zenMainWindow) zenMainWindow->currentDataBuffer = b;
}

// The buffer's own value holds an array.
bool holdsArray(ZenBaseBuffer *b) {
    const davaveType *v = b ? b->getValue() : nullptr;
    return v && v->type == typeFits && v->fvalue;
}

// Halves away from zero.
int nearest(double x) { return static_cast<int>(std::lround(x)); }

// An empty command is the model's way of saying that there is nothing to copy, so it is dropped
// here.
void queue(const QString &command) {
    if (!command.isEmpty() && davaveConsole) davaveConsole->executeCommand(command);
}

} // namespace

ZenTableView::ZenTableView(ZenWidgetTable *w) : QTableView(w), widget(w) {
    connect(horizontalHeader(), &QHeaderView::sectionPressed, this,
            &ZenTableView::setSpectrumVertical);
    connect(verticalHeader(), &QHeaderView::sectionPressed, this,
            &ZenTableView::setSpectrumHorizontal);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &ZenTableView::scrollMoved);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ZenTableView::scrollMoved);
    setStyleSheet(QStringLiteral("QTableView QTableCornerButton::section { border: 1px solid darkgray; }"));
    // A click on a cell reaches the index form of the slot, which clears the spectrum without
    // looking at restoring.
    connect(this, &QAbstractItemView::clicked, this,
            QOverload<const QModelIndex &>::of(&ZenTableView::unsetSpectrum));
}

ZenTableView::~ZenTableView() {
    // Null except while showContextMenu runs, and deleting null does nothing.
    delete contextMenu;
    delete spectrum;
}

// True while the table's buffer has a spectrum child. The table then makes no spectrum from its
// headers, and the mouse handlers return early.
bool ZenTableView::pinned() const {
    ZenBaseBuffer *b = widget ? widget->getBuffer() : nullptr;
    return b && b->getSpectrumChild();
}

bool ZenTableView::mixed() const {
    auto *m = zenMainWindow ? qobject_cast<ZenMultiBuffer *>(zenMainWindow->getCurrentBuffer())
                            : nullptr;
    return m && m->mixedDimensions;
}

void ZenTableView::hideSpectrumWindow() {
    // The panel stays open if the current buffer is a list with mixedDimensions set.
    if (ZenCubeSpectrum *panel = spectrumWindow())
        if (!mixed()) panel->hide();
}

// Stores the range for the kind of spectrum held, and does nothing when none is. Nothing is
// redrawn here; the next showHeldSpectrum applies the range.
void ZenTableView::setSpectrumRange(int first, int last) {
    if (spectrumColumn != -1) {
        columnRange[0] = first;
        columnRange[1] = last;
    } else if (spectrumRow != -1) {
        rowRange[0] = first;
        rowRange[1] = last;
    }
}

// ---- Spectra ----------------------------------------------------------------------------------

void ZenTableView::setupCubeSpectrum() {
    ZenBaseBuffer *b = widget ? widget->getBuffer() : nullptr;
    // The buffer gets an array of its own, so deleting or replacing spectrum in the view does not
    // touch what the buffer holds.
    if (spectrum && b) {
        auto *copy = new Fits;
        if (copy->copy(*spectrum))
            b->setCubeSpectrum(copy);
        else
            delete copy;
    }
    // Also reached without a spectrum, from clearSpectrum and enterEvent, so that the panel
    // reloads from the buffers.
    ZenCubeSpectrum *panel = spectrumWindow();
    if (!panel) return;
    if (panel->viewer) panel->viewer->loadSpectrumFromBuffer();
    panel->updateFromDataBuffer();
    panel->enableControls(false);
}

// range is columnRange or rowRange itself, not a copy, so values set here persist: the next
// spectrum of the same kind keeps the channels chosen last.
void ZenTableView::showHeldSpectrum(int range[2]) {
    if (!spectrum) {
        hideSpectrumWindow();
        return;
    }
    // The first spectrum of its kind covers all channels.
    if (range[0] < 0 || range[1] < 0) {
        // Channels count from 1, so a spectrum of 100 elements gets 1 to 100.
        range[0] = 1;
        range[1] = static_cast<int>(spectrum->naxis[1]);
    }
    widget->getBuffer()->setSpecChannelRange(range[0], range[1]);
    setupCubeSpectrum();
    markVisibleRange();
}

void ZenTableView::makeColumnSpectrum() {
    ZenTableModel *m = widget ? widget->getModel() : nullptr;
    ZenBaseBuffer *b = widget ? widget->bufferForColumn(spectrumColumn) : nullptr;
    if (!m || !b) return;
    setCurrentDataBuffer(b);
    // A column runs along axis 2, a row along axis 1; makeRowSpectrum passes 1 for the same
    // reason.
    b->setDimension(2, true);
    b->setTableSpectrum(spectrumColumn, 2);
    delete spectrum;
    // Set to null at once, because the branch without an array puts nothing in its place and
    // clearSpectrum tests the pointer.
    spectrum = nullptr;
    if (holdsArray(b)) {
        {
            // Held just for the extraction, as extractSpectrum requires. The result is a separate
            // array, so the display work can follow after the release.
            DataReadLocker lock(&dataLock());
            spectrum = m->extractSpectrum(spectrumColumn, Qt::Vertical);
        }
        showHeldSpectrum(columnRange);
    } else {
        // A column without an array, such as strings: the channel range is zeroed and the panel
        // refreshed, but spectrumColumn stays set, so restoreSpectrumSelection can still select
        // the column.
        b->setSpecChannelMin(0);
        b->setSpecChannelMax(0);
        if (ZenCubeSpectrum *panel = spectrumWindow()) panel->updateFromDataBuffer();
    }
    if (b->getSelectedChild() != b) b->setSelectedChild(b, false);
}

void ZenTableView::makeRowSpectrum() {
    ZenTableModel *m = widget ? widget->getModel() : nullptr;
    // A row crosses all elements of a list, so no single column stands for it; the buffer of
    // column 0 is taken.
    ZenBaseBuffer *b = widget ? widget->bufferForColumn(0) : nullptr;
    if (!m || !b) return;
    setCurrentDataBuffer(b);
    b->setDimension(1, true);
    b->setTableSpectrum(spectrumRow, 1);
    delete spectrum;
    {
        DataReadLocker lock(&dataLock());
        // May be null when the row yields nothing; showHeldSpectrum then goes to
        // hideSpectrumWindow instead of loading the panel.
        spectrum = m->extractSpectrum(spectrumRow, Qt::Horizontal);
    }
    showHeldSpectrum(rowRange);
    if (b->getSelectedChild() != b) b->setSelectedChild(b, false);
}

void ZenTableView::clearSpectrum() {
    if (pinned()) {
        clearSelection();
        viewport()->update();
    }
    if (!spectrum) {
        // A string column holds no spectrum; it is given up all the same.
        spectrumColumn = spectrumRow = -1;
        return;
    }
    // Reset before the panel is touched, so that markVisibleRange finds nothing to mark if the
    // view scrolls from here on.
    spectrumColumn = spectrumRow = -1;
    ZenCubeSpectrum *panel = spectrumWindow();
    if (panel) panel->enableControls(true);
    hideSpectrumWindow();
    // The buffer's spectrum is given up along with the view's. With spectrum null, the closing
    // setupCubeSpectrum hands over no copy and just refreshes the panel.
    if (ZenBaseBuffer *b = widget ? widget->getBuffer() : nullptr) b->setCubeSpectrum(nullptr);
    delete spectrum;
    spectrum = nullptr;
    setCurrentDataBuffer(nullptr);
    setupCubeSpectrum();
}

void ZenTableView::restoreSpectrumSelection() {
    // Selecting emits a selection change, and the slot taking a selection would clear the very
    // spectrum being restored; the flag holds it off.
    restoring = true;
    if (spectrumColumn != -1)
        selectColumn(spectrumColumn);
    else if (spectrumRow != -1)
        selectRow(spectrumRow);
    restoring = false;
    if (spectrum) setupCubeSpectrum();
}

// Tells the buffer which part of the spectrum is scrolled into view, as a centre and half width
// along its current dimension. Without a visible panel or a held row or column there is nothing to
// mark.
void ZenTableView::markVisibleRange() {
    ZenCubeSpectrum *panel = spectrumWindow();
    ZenTableModel *m = widget ? widget->getModel() : nullptr;
    ZenBaseBuffer *b = widget ? widget->getBuffer() : nullptr;
    if (!panel || !panel->isVisible() || !m || !b) return;
    int first, last;
    bool whole;
    if (spectrumColumn != -1) {
        widget->visibleRows(first, last);
        // The visible bounds are 1-based and inclusive, so the whole length is in view when they
        // run from 1 to the count.
        whole = first == 1 && last == m->rowCountForColumn(0);
    } else if (spectrumRow != -1) {
        widget->visibleColumns(first, last);
        whole = first == 1 && last == m->totalColumnCount();
    } else {
        return;
    }
    double centre = 0, halfWidth = 0;
    if (!whole) {
        // Rows 11 to 30 give a half width of 9.5 and a centre of 20.5. With the whole length in
        // view both stay 0.
        halfWidth = (last - first) * 0.5;
        centre = first + halfWidth;
    }
    b->setCubeMode(3, true);
    const int axis = b->getDimension();
    b->setAxisCenter(centre, axis, true);
    b->setAxisWidth(halfWidth, axis, true);
    panel->update();
}

// ---- Slots ------------------------------------------------------------------------------------

void ZenTableView::unsetSpectrum(const QItemSelection &, const QItemSelection &) {
    if (!restoring) clearSpectrum();
}

void ZenTableView::unsetSpectrum(const QModelIndex &) { clearSpectrum(); }

void ZenTableView::setSpectrumVertical(int) {
    if (pinned()) {
        clearSelection();
        viewport()->update();
        return;
    }
    // Has to come before the new column is stored, because clearSpectrum sets both positions to
    // -1.
    clearSpectrum();
    // The section number is not used. QTableView's own handler of the same signal is connected
    // first and has already moved the current index to the pressed column.
    spectrumColumn = selectionModel() ? selectionModel()->currentIndex().column() : -1;
    spectrumRow = -1;
    if (spectrumColumn < 0) return;
    makeColumnSpectrum();
}

void ZenTableView::setSpectrumHorizontal(int) {
    if (pinned()) {
        clearSelection();
        viewport()->update();
        return;
    }
    clearSpectrum();
    // Taken from the current index as for a column; -1 means that there is none, and no spectrum
    // is made.
    spectrumRow = selectionModel() ? selectionModel()->currentIndex().row() : -1;
    spectrumColumn = -1;
    if (spectrumRow < 0) return;
    makeRowSpectrum();
}

void ZenTableView::scrollMoved(int) { markVisibleRange(); }

// ---- Copies -----------------------------------------------------------------------------------

bool ZenTableView::selectionBox(int &firstColumn, int &lastColumn, int &firstRow,
                                int &lastRow) const {
    const QModelIndexList selected =
        selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    // The four bounds are left unset on false, so callers must not read them then.
    if (selected.isEmpty()) return false;
    // Opposite extremes, so that the first cell sets all four bounds. Cells at row 2, column 1 and
    // row 5, column 3 give rows 2 to 5 and columns 1 to 3, with the unselected cells between them
    // included.
    firstColumn = firstRow = INT_MAX;
    lastColumn = lastRow = INT_MIN;
    for (const QModelIndex &i : selected) {
        firstColumn = std::min(firstColumn, i.column());
        lastColumn = std::max(lastColumn, i.column());
        firstRow = std::min(firstRow, i.row());
        lastRow = std::max(lastRow, i.row());
    }
    return true;
}

void ZenTableView::copySelectionToNewBuffer() {
    ZenTableModel *m = widget ? widget->getModel() : nullptr;
    int c1, c2, r1, r2;
    if (!m || !selectionBox(c1, c2, r1, r2)) return;
    // A range addresses one element of a list, so a selection that reaches into a second one is
    // not copied.
    if (qobject_cast<ZenTableModelMulti *>(m) && widget->bufferForColumn(c1) != widget->bufferForColumn(c2))
        return;
    queue(m->selectionCopyCommand(c1, c2, r1, r2));
}

void ZenTableView::copySubTableToNewBuffer() {
    // mouseColumn is the column stored by the last mouse move, so the copy concerns the element
    // last under the pointer.
    ZenBaseBuffer *b = widget ? widget->bufferForColumn(mouseColumn) : nullptr;
    const QString target = ZenTableModel::commandTarget(b);
    if (target.isEmpty()) return;
    queue(reserveBufferName() + QStringLiteral(" = ") + target);
}

void ZenTableView::copyWholeTableToNewBuffer() {
    ZenBaseBuffer *b = widget ? widget->bufferForColumn(mouseColumn) : nullptr;
    QString target = ZenTableModel::commandTarget(b);
    // The list that holds the element: its subscript without the last level.
    const int cut = target.lastIndexOf(QLatin1Char('['));
    // Cutting at the last bracket turns x[2][3] into x[2]. Without a bracket the target is a plain
    // variable, and nothing is copied.
    if (target.isEmpty() || cut < 0) return;
    target.truncate(cut);
    queue(reserveBufferName() + QStringLiteral(" = ") + target);
}

void ZenTableView::showContextMenu(QMouseEvent *event) {
    ZenBaseBuffer *b = widget ? widget->bufferForColumn(mouseColumn) : nullptr;
    if (!b) return;
    contextMenu = new QMenu;
    bool entries = false;
    int c1, c2, r1, r2;
    if (selectionBox(c1, c2, r1, r2)) {
        // In a list, both ends of the selection must lie in the element under the pointer;
        // otherwise the menu stays empty and is not shown. Without a selection the entries copy
        // the element, or the list around it if that list is itself an element.
        if (!b->hasParent() ||
            (widget->bufferForColumn(c1) == b && widget->bufferForColumn(c2) == b)) {
            contextMenu->addAction(QStringLiteral("Copy selection to new buffer"), this,
                                   &ZenTableView::copySelectionToNewBuffer);
            entries = true;
        }
    } else if (b->hasParent()) {
        contextMenu->addAction(QStringLiteral("Copy sub-table to new buffer"), this,
                               &ZenTableView::copySubTableToNewBuffer);
        if (b->parentBuffer->hasParent())
            contextMenu->addAction(QStringLiteral("Copy whole table to new buffer"), this,
                                   &ZenTableView::copyWholeTableToNewBuffer);
        entries = true;
    }
    // exec returns after the menu has closed, so the chosen slot has run before the menu is
    // deleted.
    if (entries)
        contextMenu->exec(QPoint(nearest(event->screenPos().x()), nearest(event->screenPos().y())));
    delete contextMenu;
    contextMenu = nullptr;
}

// ---- Mouse, wheel and keys --------------------------------------------------------------------

void ZenTableView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton) {
        showContextMenu(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        if (pinned()) return;
        // Read before the base class handles the press, which itself changes the selection. If
        // cells were selected the press clears them, otherwise it gives up the spectrum.
        const bool hadSelection =
            selectionModel() && !selectionModel()->selectedIndexes().isEmpty();
        QTableView::mousePressEvent(event);
        if (hadSelection)
            clearSelection();
        else
            clearSpectrum();
        viewport()->update();
        return;
    }
    QTableView::mousePressEvent(event);
    clearSpectrum();
}

void ZenTableView::mouseMoveEvent(QMouseEvent *event) {
    const int x = nearest(event->localPos().x()), y = nearest(event->localPos().y());
    if (pinned()) {
        updateTitle(columnAt(x));
        return;
    }
    // The readouts skip themselves while the interpreter writes.
    DataReadLocker lock(&dataLock(), tryLockNow);
    if (!lock.isLocked()) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    // Kept for the readout, the context menu and the copy slots; -1 means that the pointer is over
    // no cell.
    mouseColumn = columnAt(x);
    mouseRow = rowAt(y);
    if (auto *s = qobject_cast<ZenSingleBuffer *>(widget->getBuffer()))
        if (holdsArray(s) && s->getNaxis(0) == 1 && s->image && s->image->width() > s->image->height())
            s->rotateCachedImage(true);
    showCursorInfo();
    QTableView::mouseMoveEvent(event);
    updateTitle(columnAt(x));
}

void ZenTableView::wheelEvent(QWheelEvent *event) {
    if (pinned()) return;
    ZenTableModel *m = widget ? widget->getModel() : nullptr;
    if (!m) return;
    // Qt reports 120 units per notch of a common wheel, positive for up, so one notch gives a step
    // of 3 rows.
    const int step = 3 * (event->angleDelta().y() / 120);
    const int rows = m->rowCountForColumn(0);
    const int top = indexAt(QPoint(0, 0)).row();
    // The last row in the cells' area (the view without its headers), so
    // that the wheel reaches the last row.
    const QModelIndex end = indexAt(QPoint(0, viewport()->height() - 1));
    const int bottom = end.isValid() ? end.row() : rows;
    int d;
    // With row 2 on top, a notch up moves by 2 instead of 3, since no more rows are left above.
    if (top - step < 0)
        d = top; // no further up than the top row
    else
        d = rows <= bottom - step ? bottom - rows : step;
    if (d == 0) return;
    // The pointer stays where it is while the content moves under it.
    mouseRow -= d;
    showCursorInfo();
    if (mouseColumn != -1 && mouseRow != -1) QTableView::wheelEvent(event);
}

void ZenTableView::keyPressEvent(QKeyEvent *event) {
    if (zenMainWindow && zenMainWindow->mainView)
        QApplication::sendEvent(zenMainWindow->mainView, event);
    // Handled by the main view (or passed on from there): not by the table
    // nor by its parents once more.
    event->accept();
}

void ZenTableView::enterEvent(QEvent *event) {
    QTableView::enterEvent(event);
    const QString title = titleText(mouseColumn);
    // In a list the title names the element under the pointer, so it is set on entry as well as on
    // mouse moves.
    if (zenMainWindow && qobject_cast<ZenTableModelMulti *>(widget->getModel()) && !title.isEmpty())
        zenMainWindow->setWindowTitle(title);
    if (pinned()) return;
    // The panel and the current data buffer belong to the main window, and another table may have
    // used them since. The spectrum is extracted anew, which also picks up data changed in
    // between.
    if (spectrumColumn != -1) {
        makeColumnSpectrum();
    } else if (spectrumRow != -1) {
        makeRowSpectrum();
    } else {
        setCurrentDataBuffer(nullptr);
        setupCubeSpectrum();
    }
}

void ZenTableView::leaveEvent(QEvent *event) {
    QTableView::leaveEvent(event);
    // Just the readouts are cleared; a held row or column keeps its spectrum until it is cleared
    // or replaced.
    if (!pinned()) clearCursorInfo();
}

// ---- Cursor readout and title -----------------------------------------------------------------

void ZenTableView::showCursorInfo() {
    if (mouseColumn == -1 || mouseRow == -1) {
        clearCursorInfo();
        return;
    }
    DataReadLocker lock(&dataLock(), tryLockNow);
    if (!lock.isLocked() || !widget || !widget->getModel()) return;
    ZenBaseBuffer *b = widget->bufferForColumn(mouseColumn);
    if (holdsArray(b)) setCurrentDataBuffer(b);
    // elementForColumn rewrites its argument, so mouseColumn is copied first. In a list the copy
    // becomes the column inside the element, for a single value it stays as it is; the readout
    // counts from 1.
    int column = mouseColumn;
    widget->getModel()->elementForColumn(column);
    if (zenMainWindow)
        zenMainWindow->updateCursorInfo(column + 1, mouseRow + 1, column + 1, mouseRow + 1, true);
}

void ZenTableView::clearCursorInfo() {
    if (!zenMainWindow) return;
    if (zenMainWindow->viewingTools) zenMainWindow->viewingTools->clearViews();
    if (zenMainWindow->toolBar) {
        zenMainWindow->toolBar->showImageLimits(nullptr);
        zenMainWindow->toolBar->showSpecYLimits(nullptr);
    }
}

QString ZenTableView::titleText(int column) {
    ZenBaseBuffer *b = widget ? widget->getBuffer() : nullptr;
    if (!b) return QString();
    QString text = b->getToolbarOptions().caption;
    const int cut = text.indexOf(QStringLiteral(", table #"));
    // An earlier table suffix is cut before a new one is added, or the title would name two
    // elements.
    if (cut >= 0) text.truncate(cut);
    const QList<int> path = b->getIndexPath();
    // One level deep, a list is named by the bare number in its path; deeper down the whole
    // subscript is shown.
    if (qobject_cast<ZenMultiBuffer *>(b) && !path.isEmpty())
        text += QStringLiteral(", ext #") +
                (path.size() == 1 ? QString::number(path.first()) : b->getChildSubscript());
    else if (qobject_cast<ZenSingleBuffer *>(b) && b->hasParent() && !path.isEmpty())
        text += QStringLiteral(", ext #") + QString::number(path.first());
    if (qobject_cast<ZenTableModelMulti *>(widget->getModel()) && !text.isEmpty()) {
        // A copy, because elementForColumn changes it. Elements count from 0 in the model and from
        // 1 in the title.
        int c = column;
        text += QStringLiteral(", table # ") +
                QString::number(widget->getModel()->elementForColumn(c) + 1);
    }
    return text;
}

void ZenTableView::updateTitle(int column) {
    // -1 is a point beside the columns; the title then stays as it was.
    if (column == -1 || !zenMainWindow) return;
    zenMainWindow->setWindowTitle(titleText(column));
}
