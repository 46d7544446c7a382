#pragma once
// The main window's central view: the display buffers by variable index,
// the current buffer and the recently used ones, one pane above the colour
// wedge or a grid of two or four panes.
#include <QGridLayout>
#include <QList>
#include <QMap>
#include <QWidget>

#include <atomic>

#include "ZenWedge.h"

class QAction;
class ZenBaseBuffer;
class ZenMainView;
class ZenMainWindow;
class davaveType;


// The placeholder of an empty pane; a mouse press reports its pane.
class dummyBuffer : public QWidget {
    Q_OBJECT
public:
    dummyBuffer(QWidget *parent, int pane);
    int pane;
signals:
    void currentID(int pane);
protected:
    void mousePressEvent(QMouseEvent *event) override;
};

class ZenGrid : public QWidget {
    Q_OBJECT
public:
    ZenGrid(ZenMainView *view, int panes);

    void addWidget(QWidget *widget, int row, int column);
    void placeBuffer(QWidget *buffer);
    void removeBuffer(QWidget *buffer);

    QGridLayout *layout = nullptr;
    dummyBuffer *placeholders[4] = {};
    QMap<int, QWidget *> panes;
    int activePane = 0;
    ZenMainView *view = nullptr;

public slots:
    void activeIDChanged(int id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int columns() const { return 2; }
    static int rowOf(int pane) { return pane >= 2 ? 1 : 0; }
    static int columnOf(int pane) { return pane == 1 || pane == 3 ? 1 : 0; }
};

class ZenMainView : public QWidget {
    Q_OBJECT
public:
    explicit ZenMainView(ZenMainWindow *parent);
    ~ZenMainView() override;

    int getCurrentBufferIndex() const { return currentIndex; }
    ZenBaseBuffer *getCurrentBuffer() const { return buffers.value(currentIndex.load(), nullptr); }
    ZenBaseBuffer *getBuffer(int index) const { return buffers.value(index, nullptr); }
    bool hasBuffer(int index) const { return buffers.contains(index); }
    int bufferCount() const { return buffers.size(); }
    bool hasGrid() const { return grid != nullptr; }
    ZenGrid *getGrid() const { return grid; }
    const QList<int> &recentlyUsed() const { return recent; }
    ZenWedge *getWedge() const { return wedge; }
    void updateWedge();

    ZenBaseBuffer *createBuffer(int index, davaveType *value);
    ZenBaseBuffer *updateBuffer(int index, davaveType *value);
    void deleteBuffer(int index);
    void setCurrentBuffer(int index);
    void makeBufferCurrent(ZenBaseBuffer *buffer);
    void hideUnplacedBuffers();
    void setGridMode(int panes);
    void relayout();

public slots:
    void setAutoScale(bool scale);
    void saveImage();
    void saveFits();
    void printImage();
    void updateOrientation();
    void reset();
    void setColormap(QAction *action);
    void setInvertColormap(bool on);
    void setBrightness(int value);
    void setContrast(int value);
    void setMovieSpeed(int milliseconds);
    void enableMovie(bool on);
    void playTetris();
    void slotRedoManualSpectrum();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Ctrl+Right and Ctrl+Left step through the Buffer menu's buffers.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void forgetCurrentDataBufferIn(ZenBaseBuffer *buffer);
    QMap<int, ZenBaseBuffer *> buffers;
    QList<int> recent;
    ZenGrid *grid = nullptr;
    ZenMainWindow *mainWindow = nullptr;
    ZenWedge *wedge = nullptr;
    // Read by the interpreter thread at the end of a loop.
    std::atomic<int> currentIndex{-1};
    int paneMode = 1;
    bool autoScale = true;
};
