#pragma once
// Display buffers: the on-screen display of one interpreter variable.
//
// ZenBaseBuffer holds the display settings that the main window, the tool
// bar, the dialogs and the display widgets read and write, and the rules
// that turn them into numbers (zoom levels, the display colour table, the
// automatic scale limits). ZenSingleBuffer (ZenSingleBuffer.h) shows one
// array or string array, ZenMultiBuffer (ZenMultiBuffer.h) a list.
//
// A buffer keeps its own copy of the variable's value record and holds the
// record's payload (array, string list or list) in the interpreter's
// outside-holder registry for its whole life, so the temporaries sweep never
// frees what it shows; it deletes its own record copy, never the payload.
#include <QList>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <vector>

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

// The 256 colours of a named colour map from the colour-table registry;
// false when it has no map of that name (the caller then uses grey).
bool lookupColourMap(const QString &name, QRgb colours[256]);

class ZenBaseBuffer : public QWidget {
    Q_OBJECT
public:
    explicit ZenBaseBuffer(QWidget *parent);
    explicit ZenBaseBuffer(ZenMultiBuffer *parent);
    ~ZenBaseBuffer() override;

    void init(int index, const QString &name);

    // Virtual operations, in the order of the buffer interface. Those that a
    // kind of buffer must give meaning to do nothing here.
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
    virtual void setRotation(int) {}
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

    // Non-virtual operations.
    int getDimension() const;
    void setOrientation(int rot, bool fx, bool fy) {
        rotation = rot;
        flipX = fx;
        flipY = fy;
    }
    void updateCombineDialog();
    bool hasParent() const { return parentBuffer != nullptr; }
    int getIndexInParent() const;
    double getZoomFactor() const { return zoomFactorFromLevel(zoomLevel); }
    double getZoomFactor3D() const { return zoomFactorFromLevel(zoomLevel3D); }
    void setZoomFactor3D(double factor);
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

    // Records kept on the top-level buffer (children reach them through it).
    ZenBaseBuffer *topLevelBuffer();
    Fits *getCubeSpectrum();
    void setCubeSpectrum(Fits *spectrum);
    ZenBaseBuffer *getSpectrumChild();
    void setSpectrumChild(ZenBaseBuffer *child);
    ZenBaseBuffer *getSelectedChild();
    void setSelectedChild(ZenBaseBuffer *child, bool force);
    int getTableSpectrumIndex();
    int getTableSpectrumAxis();
    void setTableSpectrum(int index, int axis);
    void setSpecChannelRange(int first, int last);
    QList<int> getIndexPath() const;
    QString getChildSubscript() const;

    // The colours of the buffer's colour map and the level range that
    // brightness and contrast select (all -1 when they are out of range).
    void getColourTable(QRgb table[256], int &low, int &high, int &width);
    // The 256 colours of the display levels; empty when brightness or
    // contrast are out of range.
    std::vector<QRgb> buildColourTable();

    static double zoomFactorFromLevel(int level);
    static double snapZoomFactor(double x);
    static int zoomLevelFromFactor(double x);
    static double floorZoomFactor(double x);
    // The largest picture side (pixels) that a zoom may ask for.
    static constexpr int maxPictureSide = 32768;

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
    // The last steps of the tool-bar option rules of both kinds of buffer:
    // a focus request of the main view is served and the view mode's action
    // checked.
    void finishToolbarOptions();
    // Takes the value (a copy of the variable's record, owned from now on)
    // and holds its payload.
    void takeValue(davaveType *v);
    // The array of the value, null when it holds none.
    Fits *array() const;
};

// The two kinds of buffer; one include serves the users of all three.
#include "ZenMultiBuffer.h"
#include "ZenSingleBuffer.h"
