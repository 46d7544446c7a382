#pragma once
// The buffer of a list of values: a grid of child buffers, one per element
// in list order (a single buffer for an array or string array, a nested
// multi buffer for a list), or the whole list as one table. Display actions
// go on to every child; when all children are arrays of one shape and one
// spectral axis the buffer is linked and its children share one set of
// display settings kept here.
#include "ZenBaseBuffer.h"

class QGridLayout;
class ZenSingleBuffer;
class ZenWidgetTable;

class ZenMultiBuffer : public ZenBaseBuffer {
    Q_OBJECT
public:
    ZenMultiBuffer(QWidget *parent, davaveType *value, int index, const QString &name);
    ZenMultiBuffer(ZenMultiBuffer *parent, davaveType *value, int index, const QString &name);
    ~ZenMultiBuffer() override;

    void init(davaveType *value, int index, const QString &name);
    void decideLink();
    int indexOfChild(const ZenBaseBuffer *child) const {
        return children.indexOf(const_cast<ZenBaseBuffer *>(child));
    }
    ZenSingleBuffer *getSingleBuffer(int i) const;
    ZenWidgetTable *getTableWidget() const { return tableWidget; }
    void applySpecRangeIfLinked();
    int columnCount() const { return columns; }
    int rowCount() const;

    void activateBuffer() override;
    ToolbarOptions updateToolbarOptions() override;
    void setZoomFactor(double factor) override;
    void resetSpecChannelRange() override;
    void setViewMode(txViewMode mode) override;
    void fitZoom(double zoom, int fitMode) override;
    void stopMovie() override;
    void updateCubeDialog() override;
    void applyZoom(double factor) override;
    void updateOrientation() override;
    void updateScaling() override;
    void reset() override;
    void enableMovie(bool on) override;
    void applySpecXRange() override;
    void applySpecYRange() override;
    void setWidgetYRange(double &min, double &max) override;
    void updateCubeSpectrum() override;
    void notifyNewData() override;
    void setMovieSpeed(int milliseconds) override;
    void setImageCenter(double x, double y) override;
    void setIgnoreValue(bool on, double v) override;
    void copyImage(int mode) override;
    void grabFocus() override;
    void setLinemap(bool useCont1, bool useCont2, int center, int width, int cont1, int width1,
                    int cont2, int width2) override;
    ZenBaseWidget *getCurrentWidget() override;
    void updateCubeDisplay() override;
    ZenBaseBuffer *getDataBuffer() override;
    void setTracking(bool on, bool propagate) override;
    void setScaleRange(int mode) override;
    void setCubeMode(txCubeMode mode, bool propagate) override;
    void setColormap(QAction *action) override;
    void setBrightness(int v, bool propagate) override;
    void setContrast(int v, bool propagate) override;
    void setBrightnessContrast(int b, int c, bool propagate) override;
    void setScaling(int v, bool propagate) override;
    void setRotation(int degrees) override;
    void setInvertColormap(bool on) override;
    void setFlipX(bool on) override;
    void setFlipY(bool on) override;
    bool hasSpectrum() override;
    void redoManualSpectrum() override;
    void setDimension(int d, bool propagate) override;
    void setAxisCenter(double v, int axis, bool propagate) override;
    void setAxisWidth(double v, int axis, bool propagate) override;
    void updateColourtable() override;

    QList<ZenBaseBuffer *> children;
    QGridLayout *gridLayout = nullptr;
    QWidget *container = nullptr;
    bool hasNestedLists = false;
    bool linked = false;
    ZenWidgetTable *tableWidget = nullptr;
    bool mixedDimensions = false;
    // The name the main window gives the variable (its caption).
    QString shownName;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool tableMode() const { return viewMode == 3; }
    int columns = 0;
};
