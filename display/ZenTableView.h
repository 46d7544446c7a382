#pragma once
// The spreadsheet view inside a table widget. A press on a column or row
// header takes that column or row as a spectrum, stored on the buffer and
// shown in the cube spectrum window with the part on screen marked as its
// band; any selection change or cell click drops it. A right click copies
// the selection, the list element under the mouse or the list holding it
// into a new buffer. The cell under the mouse is the current data pixel of
// the viewing tools. Keys go to the main view.
#include <QTableView>

class Fits;
class QMenu;
class ZenWidgetTable;

class ZenTableView : public QTableView {
    Q_OBJECT
public:
    explicit ZenTableView(ZenWidgetTable *widget);
    ~ZenTableView() override;

    bool hasSpectrum() const { return spectrum != nullptr; }
    // Keeps the channel range for the kind of spectrum held.
    void setSpectrumRange(int first, int last);

    void restoreSpectrumSelection();
    void clearSpectrum();
    void makeColumnSpectrum();
    void makeRowSpectrum();
    void markVisibleRange();
    void showCursorInfo();
    void clearCursorInfo();
    void updateTitle(int column);

    // State, as the placeholder view and the tests read it.
    const Fits *getSpectrum() const { return spectrum; }
    int getSpectrumColumn() const { return spectrumColumn; }
    int getSpectrumRow() const { return spectrumRow; }
    int getMouseColumn() const { return mouseColumn; }
    int getMouseRow() const { return mouseRow; }
    void getColumnSpectrumRange(int &first, int &last) const {
        first = columnRange[0];
        last = columnRange[1];
    }
    void getRowSpectrumRange(int &first, int &last) const {
        first = rowRange[0];
        last = rowRange[1];
    }
    // Flipped by each selection change the placeholder view is told of.
    bool toggleFlag = false;

public slots:
    void unsetSpectrum(const QItemSelection &selected, const QItemSelection &deselected);
    void unsetSpectrum(const QModelIndex &index);
    void copyWholeTableToNewBuffer();
    void copySubTableToNewBuffer();
    void copySelectionToNewBuffer();
    void setSpectrumVertical(int section);
    void setSpectrumHorizontal(int section);
    void setupCubeSpectrum();
    void scrollMoved(int value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The owning buffer has a pinned spectrum child: spectrum, cursor and
    // selection stay as they are.
    bool pinned() const;
    // The main window's current buffer is a list of mixed dimensions: the
    // cube spectrum window then stays when the table gives up its spectrum.
    bool mixed() const;
    void hideSpectrumWindow();
    // The spectrum just extracted goes to the buffer and the cube spectrum
    // window with the channel range kept for its kind (none: the window
    // goes).
    void showHeldSpectrum(int range[2]);
    void showContextMenu(QMouseEvent *event);
    // The main window's title for the mouse over a column.
    QString titleText(int column);
    // The lowest and highest column and row of the selection; false when
    // nothing is selected.
    bool selectionBox(int &firstColumn, int &lastColumn, int &firstRow, int &lastRow) const;

    QMenu *contextMenu = nullptr;
    ZenWidgetTable *widget = nullptr;
    Fits *spectrum = nullptr;
    int spectrumColumn = -1;
    int spectrumRow = -1;
    int mouseColumn = 0;
    int mouseRow = 0;
    int rowRange[2] = {-1, -1};
    int columnRange[2] = {-1, -1};
    // Set while the view selects the spectrum's column or row again, so
    // that the selection it makes does not drop the spectrum.
    bool restoring = false;
};
