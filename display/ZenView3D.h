#pragma once
// The volume view: a box of a cube buffer (a window in x and y around the
// buffer's 3-D display centre and the channel range of the tool bar),
// scaled to bytes, coloured with the buffer's colour table and ray-cast as a
// translucent volume. The right button turns it, the wheel zooms, the
// middle button returns to the view from +z, the left button sets
// brightness and contrast. GUI thread only.
//
// VTK draws into an OpenGL window of its own, held in the view through a
// window container. So only this view needs OpenGL: the rest of the program
// paints with plain raster surfaces and loads no OpenGL driver until a
// volume is shown.
#include <QVTKOpenGLWindow.h>
#include <QWidget>
#include <vtkNew.h>

#include "Fits.h"

class QPixmap;
class vtkCamera;
class vtkColorTransferFunction;
class vtkCubeAxesActor2D;
class vtkFixedPointVolumeRayCastMapper;
class vtkGenericOpenGLRenderWindow;
class vtkImageImport;
class vtkPiecewiseFunction;
class vtkRenderWindow;
class vtkRenderWindowInteractor;
class vtkRenderer;
class vtkVolume;
class vtkVolumeProperty;
class ZenSingleBuffer;
class ZenView3D;
class ZenWidget3D;

// The OpenGL window of the volume view: its paints and its input go to the
// view, which hands on to VTK what VTK is to see.
class ZenView3DWindow : public QVTKOpenGLWindow {
public:
    explicit ZenView3DWindow(ZenView3D *view);
    // VTK's own paint and event handling.
    void vtkPaint() { QVTKOpenGLWindow::paintGL(); }
    bool vtkEvent(QEvent *e) { return QVTKOpenGLWindow::event(e); }
    // From here on paints and events go to VTK alone (the view is closing).
    void detach() { view = nullptr; }

protected:
    void paintGL() override;
    bool event(QEvent *e) override;

private:
    ZenView3D *view;
};

class ZenView3D : public QWidget {
    Q_OBJECT
public:
    explicit ZenView3D(ZenWidget3D *owner);
    ~ZenView3D() override;

    vtkRenderWindow *renderWindow() const;
    // Asks the OpenGL window for a paint.
    void requestPaint();
    // Paints the OpenGL window now, when it is on screen.
    void paintNow();
    // The picture of the OpenGL window.
    QImage grabFramebuffer();

    ZenSingleBuffer *buffer() const;

    // The box of the cube shown (1-based, inclusive). Clips the buffer's
    // window to the cube, writes the centre and window back and shows the
    // channel range in the tool bar.
    void computeVisibleBox(int &x1, int &x2, int &y1, int &y2, int &z1, int &z2);
    // Rebuilds the 8-bit volume from the buffer's array.
    void updateVolume();
    // The colour transfer function from the buffer's display colours.
    void applyColourtable();
    // The buffer's window from its 3-D zoom factor.
    void resetWindowSize();

    ZenWidget3D *owner;
    // The displayed box as bytes, mirrored along axis 3; the importer reads
    // its storage in place.
    Fits volume;
    vtkNew<vtkImageImport> importer;
    vtkNew<vtkColorTransferFunction> colourFunction;
    vtkNew<vtkPiecewiseFunction> opacityFunction;
    vtkNew<vtkVolumeProperty> volumeProperty;
    vtkNew<vtkFixedPointVolumeRayCastMapper> mapper;
    vtkNew<vtkVolume> volumeProp;
    vtkNew<vtkRenderer> renderer;
    vtkCamera *camera = nullptr;
    vtkRenderWindowInteractor *interactor = nullptr;
    vtkNew<vtkCubeAxesActor2D> cubeAxes;
    bool painted = false;
    bool colourTableDirty = true;
    bool dataDirty = true;
    double zMin = 0, zMax = 0;
    // The limits and scaling mode the volume was last fully scaled with;
    // rebuilds without a new scaling use them again.
    double volumeLow = 0, volumeHigh = 0;
    int volumeScaling = 0;
    int rememberedIndex = -1;
    double defaultViewUp[3] = {0, 1, 0};
    double defaultPosition[3] = {0, 0, 1};

signals:
    void flipX();
    void flipY();
    void decRot();
    void updateMagnifier(QPixmap &pix);

public slots:
    void updateColourtable();
    void setImageCenter(double x, double y);
    void newData();
    void newData2();
    void applyZoom();
    void paintQuickAndDirty();
    void paintSlowAndNice();
    void ResetCamera();
    void ResetCamera(bool init);
    void ResetCamera(bool init, bool setPosition);
    void ResetCamera(bool init, bool setPosition, bool defReset);
    void updateZRange3D(double min, double max);

public:
    // Rebuilds what a flag asks for, imports the volume and keeps the
    // per-buffer camera, then lets VTK render (the OpenGL window's paint).
    void paintVolume();
    // Mouse, wheel, key, enter and leave, of the OpenGL window or sent to
    // the view: remapped before VTK sees them. False for other events.
    bool handleInput(QEvent *e, bool &result);

    ZenView3DWindow *glWindow = nullptr;
    QWidget *container = nullptr;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Stores the camera for the buffer last current and restores this
    // buffer's own when the current buffer changed.
    void cameraBookkeeping();
    // Renders now when the view can, else asks for a repaint.
    void render();
    // Points the importer at the volume's bytes (no copy); false when there
    // is no volume. changed: the bytes were rewritten in place.
    bool importVolume(bool changed);
    void grabMagnifier(const QPoint &local, const QPoint &global);
    bool inPaint = false;
    // The picture is out of date: the next paint has VTK render.
    bool needsRender = true;
};
