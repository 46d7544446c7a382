#pragma once
// The buffer of one array or string array: picks its display widget by the
// data and the view mode, keeps the 8-bit display image with its colour
// table, and hands the display settings on to the current widget or, for a
// linked child of a multi buffer, to that multi buffer.
#include <QImage>

#include <memory>

#include "ZenBaseBuffer.h"
#include "ZenCameraState.h"
#include "txTypes.h"

class ZenWidget2D;
class ZenWidget3D;

class ZenSingleBuffer : public ZenBaseBuffer {
    Q_OBJECT
public:
    ZenSingleBuffer(QWidget *parent, davaveType *value, int index, const QString &name);
    ZenSingleBuffer(ZenMultiBuffer *parent, davaveType *value, int index, const QString &name);
    ~ZenSingleBuffer() override;

    void init(davaveType *value, int index, const QString &name);

    // Dimension and axes. getNaxis(0) is the axis count, 1 to 3 the axis
    // lengths; a string array has one axis of its string count.
    txint64 getNaxis(int which);
    void setDimension(int d, bool propagate) override;

    // Widgets and view modes.
    void setViewMode(txViewMode mode) override;
    ZenWidget2D *getWidget2D();
    ZenWidget3D *getWidget3D(bool create);
    ZenMarkers *getView2DMarkers();
    void newData3D();
    void newData3DRange();
    ZenBaseWidget *getCurrentWidget() override;
    ZenBaseBuffer *getDataBuffer() override;
    void grabFocus() override;
    void activateBuffer() override;
    ToolbarOptions updateToolbarOptions() override;
    ToolbarOptions getToolbarOptions() override;

    // Settings handed on to the current widget or to the parent.
    void applyZoom(double factor) override;
    void reset() override;
    void applySpecXRange() override;
    void applySpecYRange() override;
    void setWidgetYRange(double &min, double &max) override;
    void notifyNewData() override;
    void setImageCenter(double x, double y) override;
    void copyImage(int mode) override;
    void setFlipX(bool on) override;
    void setFlipY(bool on) override;
    void setRotation(int degrees) override;
    void setTracking(bool on, bool propagate) override;
    void setIgnoreValue(bool on, double v) override;
    void setColormap(QAction *action) override;
    void setInvertColormap(bool on) override;
    void setBrightness(int b, bool propagate) override;
    void setContrast(int c, bool propagate) override;
    void setBrightnessContrast(int b, int c, bool propagate) override;
    void setScaling(int s, bool propagate) override;
    void setScaleRange(int mode) override;
    void setImageScaleMin(double v) override;
    void setImageScaleMax(double v) override;
    void setSpecYLimits(double min, double max) override;
    ZenMarkers *getMarkers() override;
    void setMovieSpeed(int milliseconds) override;
    void enableMovie(bool on) override;
    void stopMovie() override;

    // Linked getters and setters.
    int getSpecChannelMin() override;
    int getSpecChannelMax() override;
    double getSpecPhysicalMin() override;
    double getSpecPhysicalMax() override;
    int getLinemapCont1() override;
    void setLinemapCont1(int v) override;
    int getLinemapWidth1() override;
    void setLinemapWidth1(int v) override;
    int getLinemapCont2() override;
    void setLinemapCont2(int v) override;
    int getLinemapWidth2() override;
    void setLinemapWidth2(int v) override;
    bool getUseCont1() override;
    void setUseCont1(bool v) override;
    bool getUseCont2() override;
    void setUseCont2(bool v) override;
    double getAxisCenter(int axis) override;
    double getAxisWidth(int axis) override;
    void setAxisCenter(double v, int axis, bool) override;
    void setAxisWidth(double v, int axis, bool flag) override;
    void resetSpecChannelRange() override;
    void resetLinemap();
    bool hasSpectrum() override;
    void setLinemap(bool useCont1, bool useCont2, int center, int width, int cont1, int width1,
                    int cont2, int width2) override;
    void setSpecChannelMin(int channel) override;
    void setSpecChannelMax(int channel) override;
    void setSpecPhysicalMin(double v) override;
    void setSpecPhysicalMax(double v) override;
    void setSpectrumPixel(bool set, int x, int y);
    void updateCubeSpectrum() override;
    void redoManualSpectrum() override;
    void updateCubeDialog() override;
    void updateCubeDisplay() override;

    // The display image. rebuildDisplayImage returns whether the image
    // took another size (the first rendering replaces the one-pixel
    // placeholder, a new cube mode or plane size may change it).
    bool rebuildDisplayImage();
    void updateOrientation() override;
    void updateScaling() override;
    void updateColourtable() override;
    void setDisplayImage(const Fits &bytes);
    // For a new image of another size than the display image: the display
    // image takes the display bytes' own block (rows turned in place, the
    // colours kept) instead of a copy of them, so that the bytes are never
    // held twice; false (nothing changed) where a copy is needed.
    bool adoptDisplayBytes();
    void rotateCachedImage(bool counterclockwise);
    void fitZoom(double factor, int mode) override;
    double computeFitZoom(int width, int height, int mode);
    void computeScaleLimits(Fits *source);
    void setZoomFactor(double factor) override;

    // A linked child shares its display settings with its multi buffer.
    bool isLinkedChild() const;

    // Saving, printing and coordinates (ZenSingleBufferSave.cpp).
    void saveImage() override;
    void saveFits() override;
    void saveImageFits() override;
    void printImage() override;
    // 1-based image pixel to the widget position of its upper left corner,
    // in place; (-1, -1) without an array.
    void imageToWidget(double &x, double &y, double zoom);
    // Widget position to 1-based image coordinates, in place; height is the
    // widget's height in pixels; (-1, -1) without an array.
    void widgetToImage(double &x, double &y, double zoom, double height, bool undoOrientation);
    // The other way: 1-based continuous image coordinates to the position
    // in the display at that zoom, orientation applied, in place; the
    // inverse of widgetToImage with the orientation undone and the zoomed
    // display height. (-1, -1) without an array.
    void imagePositionToWidget(double &x, double &y, double zoom);
    void imageToWidgetInt(int &x, int &y);

    ZenBaseWidget *currentWidget = nullptr;
    ZenBaseWidget *previousWidget = nullptr;
    QList<ZenBaseWidget *> widgets;
    Fits *cubeImage = nullptr;
    Fits *manualSpectrum = nullptr;
    QImage *image = nullptr;
    // The display levels of the last rebuild, kept so that the next one
    // reuses their storage.
    Fits *displayBytes = nullptr;
    double ignoreValue = 1e-10;
    double visibleWidth = -1, visibleHeight = -1;
    // The image position shown in the middle of the view, in image pixels
    // from the image's lower left corner (the continuous 1-based position
    // less one, on both axes): (w / 2, h / 2) is the middle of the image.
    double imageCenterX = 0, imageCenterY = 0;
    bool ignore = false;
    bool hasManualSpectrum = false;
    bool firstData3D = true;

    // The volume view (view mode 4): the centre of the shown box in array
    // pixels (-1 until the view first sets it), the box's width and height
    // (-1 until set), the request to size the box anew from the 3-D zoom,
    // the request to rebuild the volume, and the camera the view keeps for
    // this buffer (none until the view first paints it).
    double center3DX = -1, center3DY = -1;
    double window3DWidth = -1, window3DHeight = -1;
    bool resetWindow3D = true;
    bool volumeUpdatePending = true;
    std::unique_ptr<ZenCameraState> cameraState;
    // The projection (and CRVAL2) whose sky positions the readout last said
    // in the console are only linear; empty until then.
    QString linearProjectionNoted;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void saveAsFits(bool displayed);
    // The array's axis lengths and those of the displayed (rotated) image.
    bool displayedSize(double &nx, double &ny, double &ex, double &ey);
    // The cube stage: cubeImage from the value's array by the cube mode.
    void computeCubeImage(const Fits &cube);
    // The widget of the class a view mode asks for, made when missing.
    ZenBaseWidget *makeWidget(int kind);
    int widgetKindFor(txViewMode mode);
    ZenMultiBuffer *linkedParent() const;
    void setSpecChannelLimit(bool upper, int channel);
    void setSpecPhysicalLimit(bool upper, double v);
    // The channel of a spectrum limit and its world value on the source axis.
    bool channelToWorld(int channel, double &world);
    bool worldToChannel(double world, int &channel);
};
