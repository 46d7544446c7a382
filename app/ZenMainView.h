#pragma once
// The main window's central view: the display buffers by variable index.
#include <QWidget>

class ZenBaseBuffer;

class ZenMainView : public QWidget {
    Q_OBJECT
public:
    explicit ZenMainView(QWidget *parent = nullptr);

    int getCurrentBufferIndex() const { return currentIndex; }
    ZenBaseBuffer *getCurrentBuffer() const { return nullptr; }
    ZenBaseBuffer *getBuffer(int) const { return nullptr; }
    bool hasGrid() const { return false; }
    void setWedgeVisible(bool) {}
    void updateWedge() {}

public slots:
    void saveFits() {}
    void saveImage() {}
    void printImage() {}
    void setColormap(QAction *) {}
    void setInvertColormap(bool) {}
    void setBrightness(int) {}
    void setContrast(int) {}
    void playTetris() {}
    void slotRedoManualSpectrum() {}

private:
    int currentIndex = -1;
};
