#pragma once
// Display buffers: the on-screen display of one interpreter variable.
//
// ZenBaseBuffer holds the display settings that the main window, the tool
// bar, the dialogs and the display widgets read and write; ZenSingleBuffer
// shows one array or string array, ZenMultiBuffer a list of arrays. A
// buffer keeps its own copy of the variable's value record and holds the
// record's payload (array, string list or list) in the interpreter's
// outside-holder registry for its whole life, so the temporaries sweep never
// frees what it shows; it deletes its own record copy, never the payload.
//
// Until the display widgets exist, a single or multi buffer paints the
// variable's name.
#include <QString>
#include <QWidget>

class QAction;
class Fits;
class ZenMarkers;
class ZenMultiBuffer;
class ZenBaseWidget;
class davaveType;

using txViewMode = int; // 0 image, 1 wire grid, 2 contour, 3 table, 4 three-dimensional
using txCubeMode = int; // 0 single plane, 1 average, 2 median, 3 line map

// What a buffer asks of the main window, the tool bar and the wedge.
struct ToolbarOptions {
    QString caption;
    bool option[18] = {}; // option[1] .. option[17]; option[0] is unused
};

class ZenBaseBuffer : public QWidget {
    Q_OBJECT
public:
    explicit ZenBaseBuffer(QWidget *parent);
    explicit ZenBaseBuffer(ZenMultiBuffer *parent);
    ~ZenBaseBuffer() override;

    void init(int index, const QString &name);

    // Virtual operations, in the order of the buffer interface. Those that
    // the display widgets give meaning to do nothing here.
    virtual void activateBuffer();
    virtual ToolbarOptions updateToolbarOptions();
    virtual void setZoomFactor(double factor);
    virtual void saveImage() {}
    virtual void saveFits() {}
    virtual void saveImageFits() {}
    virtual void printImage() {}
    virtual void resetSpecChannelRange() {}
    virtual void setViewMode(txViewMode) {}
    virtual void fitZoom(double, int) {}
    virtual void stopMovie() {}
    virtual void updateCubeDialog() {}
    virtual void applyZoom(double) {}
    virtual void updateOrientation() {}
    virtual void updateScaling() {}
    virtual void reset() {}
    virtual void enableMovie(bool) {}
    virtual void applySpecXRange() {}
    virtual void applySpecYRange() {}
    virtual void setWidgetYRange(double &, double &) {}
    virtual void updateCubeSpectrum() {}
    virtual void notifyNewData() {}
    virtual void setMovieSpeed(int) {}
    virtual void setImageCenter(double, double) {}
    virtual void setIgnoreValue(bool, double) {}
    virtual void copyImage(int) {}
    virtual void grabFocus() {}
    virtual void setLinemap(bool, bool, int, int, int, int, int, int) {}
    virtual ZenBaseWidget *getCurrentWidget() { return nullptr; }
    virtual void updateCubeDisplay() {}
    virtual ZenBaseBuffer *getDataBuffer() { return nullptr; }
    virtual void setTracking(bool, bool) {}
    virtual davaveType *getValue() { return value; }
    virtual void setScaleRange(int mode) { scaleRange = mode; }
    virtual void setCubeMode(txCubeMode mode, bool) { cubeMode = mode; }
    virtual void setColormap(QAction *action) { colourmapAction = action; }
    virtual void setBrightness(int v, bool) { brightness = v; }
    virtual void setContrast(int v, bool) { contrast = v; }
    virtual void setBrightnessContrast(int b, int c, bool) { brightness = b; contrast = c; }
    virtual void setScaling(int v, bool) { scaling = v; }
    virtual void setRotation(int degrees) { rotation = degrees; }
    virtual int getSpecChannelMin() { return specChannelMin; }
    virtual void setSpecChannelMin(int v) { specChannelMin = v; }
    virtual int getSpecChannelMax() { return specChannelMax; }
    virtual void setSpecChannelMax(int v) { specChannelMax = v; }
    virtual double getSpecPhysicalMin() { return specPhysicalMin; }
    virtual void setSpecPhysicalMin(double v) { specPhysicalMin = v; }
    virtual double getSpecPhysicalMax() { return specPhysicalMax; }
    virtual void setSpecPhysicalMax(double v) { specPhysicalMax = v; }
    virtual double getSpecYMin() { return specYMin; }
    virtual void setSpecYLimits(double min, double max) {
        if (max > min) { specYMin = min; specYMax = max; }
    }
    virtual double getSpecYMax() { return specYMax; }
    virtual double getImageScaleMin() { return imageScaleMin; }
    virtual void setImageScaleMin(double v) { imageScaleMin = v; }
    virtual double getImageScaleMax() { return imageScaleMax; }
    virtual void setImageScaleMax(double v) { imageScaleMax = v; }
    virtual void setInvertColormap(bool on) { invertColormap = on; }
    virtual void setFlipX(bool on) { flipX = on; }
    virtual void setFlipY(bool on) { flipY = on; }
    virtual ToolbarOptions getToolbarOptions() { return toolbarOptions; }
    virtual void setToolbarOptions(const ToolbarOptions &o) { toolbarOptions = o; }
    virtual ZenMarkers *getMarkers() { return markers; }
    virtual bool hasSpectrum() { return false; }
    virtual void redoManualSpectrum() {}
    virtual void setDimension(int d, bool) { dimension = d; }
    virtual double getAxisCenter(int axis);
    virtual void setAxisCenter(double v, int axis, bool);
    virtual double getAxisWidth(int axis);
    virtual void setAxisWidth(double v, int axis, bool);
    virtual int getLinemapCont1() { return linemapCont1; }
    virtual void setLinemapCont1(int v) { linemapCont1 = v; }
    virtual int getLinemapWidth1() { return linemapWidth1; }
    virtual void setLinemapWidth1(int v) { linemapWidth1 = v; }
    virtual int getLinemapCont2() { return linemapCont2; }
    virtual void setLinemapCont2(int v) { linemapCont2 = v; }
    virtual int getLinemapWidth2() { return linemapWidth2; }
    virtual void setLinemapWidth2(int v) { linemapWidth2 = v; }
    virtual bool getUseCont1() { return useCont1; }
    virtual void setUseCont1(bool v) { useCont1 = v; }
    virtual bool getUseCont2() { return useCont2; }
    virtual void setUseCont2(bool v) { useCont2 = v; }
    virtual void updateColourtable() {}

    int getDimension() const { return dimension; }
    void setOrientation(int rot, bool fx, bool fy) {
        rotation = rot;
        flipX = fx;
        flipY = fy;
    }
    bool hasParent() const { return parentBuffer != nullptr; }
    double getZoomFactor() const { return zoomFactorFromLevel(zoomLevel); }
    double getZoomFactor3D() const { return zoomFactorFromLevel(zoomLevel3D); }
    void setZoomFactor3D(double factor) { zoomLevel3D = zoomLevelFromFactor(factor); }
    QAction *getColourmapAction() const { return colourmapAction; }
    int getScaleRange() const { return scaleRange; }
    txCubeMode getCubeMode() const { return cubeMode; }
    int getBrightness() const { return brightness; }
    int getContrast() const { return contrast; }
    int getScaling() const { return scaling; }
    int getRotation() const { return rotation; }
    bool getInvertColormap() const { return invertColormap; }
    bool getFlipX() const { return flipX; }
    bool getFlipY() const { return flipY; }
    txViewMode getViewMode() const { return viewMode; }

    static double zoomFactorFromLevel(int level);
    static double snapZoomFactor(double x);
    static int zoomLevelFromFactor(double x);
    static double floorZoomFactor(double x);

    davaveType *value = nullptr;
    txViewMode viewMode = -1;
    int scaleRange = 0;
    txCubeMode cubeMode = 0;
    QAction *colourmapAction = nullptr;
    int zoomLevel = 10;
    int zoomLevel3D = 11;
    int brightness = 500;
    int contrast = 500;
    int scaling = 0;
    int rotation = 0;
    int specChannelMin = 0, specChannelMax = 0;
    int tableSpectrumIndex = 0, tableSpectrumAxis = 2;
    double specPhysicalMin = 0, specPhysicalMax = 0;
    double specYMin = 0, specYMax = 0;
    double imageScaleMin = 0, imageScaleMax = 0;
    bool invertColormap = false, flipX = false, flipY = false;
    bool is1D = false, is2D = false, is3D = false, isStringArray = false;
    double *axisCenter = nullptr;
    double *axisWidth = nullptr;
    int linemapCont1 = 0, linemapWidth1 = 0, linemapCont2 = 0, linemapWidth2 = 0;
    bool useCont1 = false, useCont2 = false;
    ToolbarOptions toolbarOptions;
    ZenMarkers *markers = nullptr;
    Fits *cubeSpectrum = nullptr;
    ZenBaseBuffer *spectrumChild = nullptr;
    ZenBaseBuffer *selectedChild = nullptr;
    ZenMultiBuffer *parentBuffer = nullptr;
    int dimension = 2;
    bool inCombiner = false;
    bool needRescale = true;
    QString debugLabel;
    int index = -1;

signals:
    void newBrightness(int);
    void newContrast(int);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // The options of an image and the caption: what the buffers ask for
    // until the display widgets decide.
    ToolbarOptions imageToolbarOptions();
    // Takes the value (a copy of the variable's record, owned from now on)
    // and holds its payload.
    void takeValue(davaveType *v);
};

class ZenSingleBuffer : public ZenBaseBuffer {
    Q_OBJECT
public:
    ZenSingleBuffer(QWidget *parent, davaveType *value, int index, const QString &name);
    ~ZenSingleBuffer() override;
    void activateBuffer() override;
    ToolbarOptions updateToolbarOptions() override;
    ZenBaseBuffer *getDataBuffer() override;
    // The variable's name, painted until the display widgets exist.
    QString shownName;
};

class ZenMultiBuffer : public ZenBaseBuffer {
    Q_OBJECT
public:
    ZenMultiBuffer(QWidget *parent, davaveType *value, int index, const QString &name);
    ~ZenMultiBuffer() override;
    void activateBuffer() override;
    ToolbarOptions updateToolbarOptions() override;
    ZenBaseBuffer *getDataBuffer() override;
    bool linked = false;
    QString shownName;
};
