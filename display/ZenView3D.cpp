/*
 * Shows a box of a cube buffer as a shaded, translucent VTK volume and turns mouse input into
 * camera and colour changes. Most changes only set flags (volumeUpdatePending, dataDirty,
 * colourTableDirty, needsRender) and ask for a paint. The OpenGL window's paint then runs
 * paintVolume, which cuts out and scales the box, hands its bytes to the importer, picks the
 * buffer's camera and has VTK render before its picture is put on screen. The importer reads the
 * volume member's storage without a copy, so importVolume must run after each change to that
 * storage. Events of the OpenGL window and of the widget around it both end in handleInput, which
 * decides what VTK gets to see.
 */
#include "ZenView3D.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkCubeAxesActor2D.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageImport.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include "ZenCameraState.h"
#include "ZenCubeSpectrum.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenSingleBuffer.h"
#include "ZenViewingTools.h"
#include "ZenWidget3D.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "shellDialogs.h"
#include "txOutput.h"

QSurfaceFormat volumeViewSurfaceFormat() { return QVTKOpenGLWindow::defaultFormat(); }

namespace {

// The buffer's array when its value is one with data, else none.
Fits *bufferArray(ZenSingleBuffer *b) {
    // A buffer may have no value yet, or a value that is not an array, so callers can pass any
    // buffer, null included, and test only the result.
    if (!b || !b->value || b->value->type != typeFits) return nullptr;
    Fits *f = b->value->fvalue;
    // naxis[0] is the number of axes and the lengths follow from naxis[1]; without axes there are
    // no pixels to cut a box from.
    return f && f->naxis[0] > 0 ? f : nullptr;
}

// Rounded half away from zero.
int roundedAway(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

} // namespace

ZenView3DWindow::ZenView3DWindow(ZenView3D *v) : view(v) {}

// view is null only after detach(). paintVolume ends by calling vtkPaint itself, so VTK's own
// paint runs on both paths.
void ZenView3DWindow::paintGL() {
    if (view) view->paintVolume();
    else vtkPaint();
}

bool ZenView3DWindow::event(QEvent *e) {
    bool result = false;
    // handleInput passes events on through vtkEvent, which calls the base class directly. A
    // remapped event therefore does not come back into this override and cannot loop.
    if (view && view->handleInput(e, result)) return result;
    return vtkEvent(e);
}

ZenView3D::ZenView3D(ZenWidget3D *parent) : QWidget(parent), owner(parent) {
    glWindow = new ZenView3DWindow(this);
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    glWindow->setRenderWindow(window);
    // The container takes ownership of glWindow, so deleting the container also destroys the
    // OpenGL window; glWindow must not be deleted on its own.
    container = QWidget::createWindowContainer(glWindow, this);
    container->setFocusPolicy(Qt::StrongFocus);
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the view lands on the container and so in the embedded window, where key
    // events arrive and reach handleInput.
    setFocusProxy(container);
    // Moves without a button sent to the view itself reach it only so.
    setMouseTracking(true);

    // Must agree with the byte type that importVolume demands of the volume: the importer gets a
    // bare pointer and cannot check what it points to.
    importer->SetDataScalarTypeToUnsignedChar();
    importer->SetNumberOfScalarComponents(1);

    // Up to 20 fully transparent, then rising to half opacity at 255.
    opacityFunction->AddPoint(20, 0.0);
    // Opacity is linear between the two points: byte 67 lies 47/235 = 0.2 of the way up and gets
    // opacity 0.1.
    opacityFunction->AddPoint(255, 0.5);

    volumeProperty->SetColor(colourFunction);
    volumeProperty->SetScalarOpacity(opacityFunction);
    volumeProperty->ShadeOn();
    volumeProperty->SetInterpolationTypeToLinear();

    // The mapper lowers its sampling to meet the render window's desired
    // update rate and raises it for a still picture.
    mapper->SetBlendModeToComposite();
    mapper->AutoAdjustSampleDistancesOn();
    mapper->SetInputConnection(importer->GetOutputPort());
    volumeProp->SetMapper(mapper);
    volumeProp->SetProperty(volumeProperty);

    renderer->SetBackground(0, 0, 0);
    // Hidden until the importer holds a volume.
    volumeProp->SetVisibility(false);
    renderer->AddVolume(volumeProp);
    renderWindow()->AddRenderer(renderer);
    // The renderer owns this camera. The raw pointer stays valid as long as the renderer keeps the
    // camera active.
    camera = renderer->GetActiveCamera();
    // In parallel projection the size on screen comes from the parallel scale and not from the
    // camera's distance, so ResetCamera has to set that scale to fit the box.
    camera->ParallelProjectionOn();

    interactor = renderWindow()->GetInteractor();
    if (interactor) {
        vtkNew<vtkInteractorStyleTrackballCamera> style;
        interactor->SetInteractorStyle(style);
    }

    // Kept up to date but not shown.
    cubeAxes->SetInputConnection(importer->GetOutputPort());
    cubeAxes->SetLabelFormat("%6.4g");
    cubeAxes->SetFontFactor(0.8);
    // Labels come from the ranges that updateVolume sets, not from the importer's 0-based voxel
    // extent.
    cubeAxes->UseRangesOn();
    cubeAxes->SetCamera(camera);
    cubeAxes->SetFlyModeToClosestTriad();

    // The connection is made only here, so the magnifier must exist before the view is constructed
    // for it to receive pictures.
    if (zenMainWindow && zenMainWindow->viewingTools && zenMainWindow->viewingTools->magnifier)
        connect(this, &ZenView3D::updateMagnifier, zenMainWindow->viewingTools->magnifier,
                &ZenMag::setDirectPixmap);
}

ZenView3D::~ZenView3D() {
    // The OpenGL window goes first, while the view it reports to is whole:
    // the events of its closing then go to VTK alone.
    glWindow->detach();
    // Takes glWindow with it. No use of glWindow, renderWindow() included, may follow this line.
    delete container;
    // The importer must not read the volume once it is gone.
    importer->SetImportVoidPointer(nullptr);
}

ZenSingleBuffer *ZenView3D::buffer() const { return owner ? owner->getMyBuffer() : nullptr; }

vtkRenderWindow *ZenView3D::renderWindow() const { return glWindow->renderWindow(); }

void ZenView3D::requestPaint() { glWindow->update(); }

void ZenView3D::paintNow() {
    if (!glWindow->isExposed()) return;
    glWindow->update();
    // update() only schedules a paint. Sending the update request directly has the window handle
    // it before this call returns; handleInput does not claim this event type, so it reaches VTK's
    // window class.
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(glWindow, &request);
}

QImage ZenView3D::grabFramebuffer() { return glWindow->grabFramebuffer(); }

void ZenView3D::resizeEvent(QResizeEvent *e) {
    // The container is in no layout, so it has to be fitted to the view by hand on each resize.
    container->setGeometry(0, 0, e->size().width(), e->size().height());
    QWidget::resizeEvent(e);
}

void ZenView3D::render() {
    needsRender = true;
    // The paint in progress renders; otherwise the next one does.
    if (!inPaint) requestPaint();
}

// ---- The box, the volume and the colours ------------------------------------------------

void ZenView3D::resetWindowSize() {
    ZenSingleBuffer *b = buffer();
    if (!b) return;
    const double z = b->getZoomFactor3D();
    const double n1 = static_cast<double>(b->getNaxis(1)), n2 = static_cast<double>(b->getNaxis(2));
    // A zoom of 4 on a 512 x 256 image gives a window of 128 x 64 pixels. Zooms of 1 and below
    // show the full image, as the window cannot usefully exceed it.
    if (z > 1) {
        b->window3DWidth = n1 / z;
        b->window3DHeight = n2 / z;
    } else {
        b->window3DWidth = n1;
        b->window3DHeight = n2;
    }
}

void ZenView3D::computeVisibleBox(int &x1, int &x2, int &y1, int &y2, int &z1, int &z2) {
    ZenSingleBuffer *b = buffer();
    x1 = x2 = y1 = y2 = z1 = z2 = 1;
    if (!b) return;
    const int n1 = static_cast<int>(b->getNaxis(1)), n2 = static_cast<int>(b->getNaxis(2)),
              n3 = static_cast<int>(b->getNaxis(3));
    // A negative centre stands for one not chosen yet and becomes the middle of the image.
    if (b->center3DX < 0 || b->center3DY < 0) {
        b->center3DX = n1 * 0.5;
        b->center3DY = n2 * 0.5;
    }
    if (b->resetWindow3D) {
        b->resetWindow3D = false;
        if (b->window3DWidth == -1 && b->window3DHeight == -1) {
            b->window3DWidth = n1;
            b->window3DHeight = n2;
        }
        resetWindowSize();
    }
    // The centre is kept in array pixels (setImageCenter stores it so, and
    // the box's middle is written back so), which makes the box a fixed
    // point of repeated updates.
    const double cx = b->center3DX, cy = b->center3DY;
    const double w = b->window3DWidth, h = b->window3DHeight;
    // Places size pixels around c within 1 .. n, shifting the box at an edge instead of cutting
    // it. With n = 512 and size = 50, c = 100 gives 75 .. 124; c = 500 first gives 475 .. 524,
    // which is moved back to 463 .. 512. A size above n yields the whole axis.
    auto clip = [](double c, double size, int n, int &lo, int &hi) {
        lo = std::max(1, static_cast<int>(c - size / 2));
        hi = static_cast<int>(lo + size - 1);
        if (hi > n) {
            hi = n;
            lo = std::max(1, static_cast<int>(n - size + 1));
        }
        // A size below one pixel would leave an empty range; the box keeps at least one pixel.
        if (hi < lo) hi = lo;
    };
    clip(cx, w, n1, x1, x2);
    clip(cy, h, n2, y1, y2);
    const double c = b->getAxisCenter(3), hw = b->getAxisWidth(3);
    // The width is used as a half width and both ends are rounded: centre 10 with width 2 gives
    // channels 8 .. 12. The checks below keep at least one channel inside the cube when the range
    // lies partly or wholly outside.
    z1 = std::max(1, static_cast<int>(c - hw + 0.5));
    z2 = std::min(n3, static_cast<int>(c + hw + 0.5));
    if (z1 > n3) z1 = n3;
    if (z2 < z1) z2 = z1;

    b->center3DX = x1 + static_cast<int>((x2 - x1) / 2.0 + 0.5);
    b->center3DY = y1 + static_cast<int>((y2 - y1) / 2.0 + 0.5);
    b->window3DWidth = x2 - x1 + 1;
    b->window3DHeight = y2 - y1 + 1;
    if (zenMainWindow) {
        zenMainWindow->updateTotalView();
        if (zenMainWindow->cubeSpectrum) zenMainWindow->cubeSpectrum->update();
        if (ZenToolBar *t = zenMainWindow->toolBar) {
            t->setZMinText(QString::number(z1, 'g', 4));
            t->setZMaxText(QString::number(z2, 'g', 4));
        }
    }
}

void ZenView3D::updateVolume() {
    ZenSingleBuffer *b = buffer();
    if (!b) return;
    // A hidden view does no work but leaves the request pending, and the next paint picks it up.
    // inPaint counts as visible, because the OpenGL window can be painting while the widget
    // reports otherwise.
    if (!(isVisible() || inPaint) || !bufferArray(b)) {
        b->volumeUpdatePending = true;
        return;
    }
    DataReadLocker lock(&dataLock());
    // Looked up again under the read lock, since the test above ran without it and the array may
    // have changed in between.
    Fits *f = bufferArray(b);
    if (!f) {
        b->volumeUpdatePending = true;
        return;
    }
    // The volume is built unflipped and unrotated; the orientation of the
    // buffer's image display is only announced, once per update.
    if (b->getFlipX()) emit flipX();
    if (b->getFlipY()) emit flipY();
    if (b->getRotation() % 360 != 0) emit decRot();

    int x1, x2, y1, y2, z1, z2;
    computeVisibleBox(x1, x2, y1, y2, z1, z2);
    double wx1 = x1, wx2 = x2, wy1 = y1, wy2 = y2;
    double crpix, crval, cdelt;
    // All three keys are needed for the linear world coordinate; otherwise the label range stays
    // in pixels. With CRPIX1 = 1, CRVAL1 = 10 and CDELT1 = 0.5, pixel 75 becomes 74 * 0.5 + 10 =
    // 47.
    if (f->getFloatKey("CRPIX1", crpix) && f->getFloatKey("CRVAL1", crval) &&
        f->getFloatKey("CDELT1", cdelt)) {
        wx1 = (x1 - crpix) * cdelt + crval;
        wx2 = (x2 - crpix) * cdelt + crval;
    }
    if (f->getFloatKey("CRPIX2", crpix) && f->getFloatKey("CRVAL2", crval) &&
        f->getFloatKey("CDELT2", cdelt)) {
        wy1 = (y1 - crpix) * cdelt + crval;
        wy2 = (y2 - crpix) * cdelt + crval;
    }
    debugOutput("RANGES: %d %d   %d %d   %d %d", static_cast<int>(wx1), static_cast<int>(wx2),
                static_cast<int>(wy1), static_cast<int>(wy2), static_cast<int>(z2),
                static_cast<int>(z1));
    // The channel range runs from z2 down to z1 because the volume is mirrored along axis 3
    // further down.
    double ranges[6] = {wx1, wx2, wy1, wy2, static_cast<double>(z2), static_cast<double>(z1)};
    cubeAxes->SetRanges(ranges);

    if (dataDirty) {
        f->extractSubArray(volume, x1, x2, y1, y2, z1, z2);
        owner->applyScaling(volume);
        // Read after applyScaling, so that these are the limits belonging to the bytes just made.
        // Later rebuilds without dataDirty depend on them; dataDirty starts out true, so they are
        // set before their first use.
        volumeLow = b->getImageScaleMin();
        volumeHigh = b->getImageScaleMax();
        volumeScaling = b->getScaling();
        if (zenMainWindow && zenMainWindow->toolBar) zenMainWindow->toolBar->showImageLimits(b);
        dataDirty = false;
    } else {
        // The limits and scaling of the last full scaling: a new box, a new
        // channel range or the buffer made current again (a click in the
        // view) keep the picture's brightness. The spectrum panel's value
        // range is no measure of the cube's values (it is -1 .. 1 before
        // any spectrum), and scaling with it made the volume one saturated
        // block that shading draws black.
        Fits box;
        f->extractSubArray(box, x1, x2, y1, y2, z1, z2);
        scaleToBytes(box, volume, volumeLow, volumeHigh, volumeScaling);
    }
    applyColourtable();
    // Must come before importVolume, which hands the storage to VTK as it stands.
    if (volume.axisLength(3) > 1) volume.flip(3);
    importVolume(true);
    // Turning goes around the focal point, so it follows the middle of the new box. Before the
    // first paint this is left to ResetCamera.
    if (painted)
        camera->SetFocalPoint(volume.naxis[1] / 2.0, volume.axisLength(2) / 2.0,
                              volume.axisLength(3) / 2.0);
    b->volumeUpdatePending = false;
    if (zenMainWindow) zenMainWindow->setMagnifierCenter(0, 0);
}

void ZenView3D::applyColourtable() {
    ZenSingleBuffer *b = buffer();
    // While the view is hidden the flag stays set, so the colours are rebuilt by the updateVolume
    // of a later paint.
    if (!b || !(isVisible() || inPaint) || !colourTableDirty) return;
    colourFunction->RemoveAllPoints();
    const QVector<QRgb> table = b->image ? b->image->colorTable() : QVector<QRgb>();
    for (int i = 0; i < 256; ++i) {
        // Bytes without an entry in the colour table, or all of them when there is no image, fall
        // back to a grey ramp.
        const QRgb c = i < table.size() ? table[i] : qRgb(i, i, i);
        colourFunction->AddRGBPoint(i, qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0);
    }
    if (painted) render();
    colourTableDirty = false;
}

// ---- Slots --------------------------------------------------------------------------------

void ZenView3D::newData() {
    // Only marks the work. Several changes before the next paint thus cost one rebuild.
    if (ZenSingleBuffer *b = buffer()) b->volumeUpdatePending = true;
    requestPaint();
}

void ZenView3D::newData2() {
    // Makes the rebuild work out new scaling limits; newData alone keeps the brightness of the
    // last full scaling.
    dataDirty = true;
    newData();
}

void ZenView3D::updateZRange3D(double min, double max) {
    zMin = min;
    zMax = max;
}

void ZenView3D::updateColourtable() {
    colourTableDirty = true;
    applyColourtable();
}

void ZenView3D::setImageCenter(double x, double y) {
    ZenSingleBuffer *b = buffer();
    if (!b || !isVisible()) return;
    b->center3DX = x;
    // y arrives counted from the opposite edge and is turned into the array's direction: with 512
    // rows, y = 100 is stored as 412.
    b->center3DY = static_cast<double>(b->getNaxis(2)) - y;
    if (zenMainWindow) zenMainWindow->updateTotalView();
    dataDirty = true;
    newData();
}

// Allows VTK about 1/30 s per picture, which the mapper meets by sampling more coarsely. It holds
// until paintSlowAndNice lowers the rate again.
void ZenView3D::paintQuickAndDirty() { renderWindow()->SetDesiredUpdateRate(30); }

void ZenView3D::paintSlowAndNice() {
    renderWindow()->SetDesiredUpdateRate(0.0001);
    // VTK renders anew at full quality: a plain repaint would show the
    // quick picture of the drag again.
    render();
}

void ZenView3D::applyZoom() {
    if (!buffer()) return;
    resetWindowSize();
    // Before ResetCamera, which measures the volume and would otherwise fit the camera to the old
    // box.
    updateVolume();
    ResetCamera(false, false, false);
    newData2();
}

// ---- Camera -------------------------------------------------------------------------------

void ZenView3D::ResetCamera() { ResetCamera(true, true, false); }
void ZenView3D::ResetCamera(bool init) { ResetCamera(init, true, false); }
void ZenView3D::ResetCamera(bool init, bool setPosition) { ResetCamera(init, setPosition, false); }

// Fits the camera to the volume. The focal point and scale are set on every call; setPosition also
// moves the camera onto the +z side, defReset restores the recorded default view, and init returns
// to the upright view from +z. Before the first paint is done it records the defaults instead and
// does not render.
void ZenView3D::ResetCamera(bool init, bool setPosition, bool defReset) {
    double c[3] = {0, 0, 0};
    const bool hasVolume = volume.naxis[0] > 0;
    if (hasVolume) {
        c[0] = volume.naxis[1] / 2.0;
        c[1] = volume.axisLength(2) / 2.0;
        c[2] = volume.axisLength(3) / 2.0;
    }
    const double n1 = hasVolume ? static_cast<double>(volume.naxis[1]) : 0;
    const double n2 = hasVolume ? static_cast<double>(volume.axisLength(2)) : 0;
    const double n3 = hasVolume ? static_cast<double>(volume.axisLength(3)) : 0;
    const double sum = n1 * n1 + n2 * n2 + n3 * n3;
    // Half the box's diagonal, the radius of the sphere around it, so the box fits in height
    // however it is turned. A box of 100 x 100 x 50 has the diagonal 150 and r = 75.
    const double r = sum == 0 ? 0.5 : 0.5 * std::sqrt(sum);
    const double d = r / std::sin(camera->GetViewAngle() * M_PI / 360.0);

    double *up = camera->GetViewUp();
    double *vpn = camera->GetViewPlaneNormal();
    // An up vector nearly parallel to the viewing direction leaves the camera's roll undefined;
    // swapping its components gives a usable one.
    if (std::fabs(up[0] * vpn[0] + up[1] * vpn[1] + up[2] * vpn[2]) > 0.999)
        camera->SetViewUp(-up[2], up[0], up[1]);
    if (setPosition) camera->SetPosition(c[0], c[1], c[2] + d);
    camera->SetFocalPoint(c);
    camera->SetParallelScale(r);

    if (painted) {
        if (defReset) {
            camera->SetRoll(0);
            camera->SetViewUp(defaultViewUp);
            camera->SetPosition(defaultPosition);
        }
        if (init) {
            camera->SetViewUp(0, 1, 0);
            camera->SetRoll(0);
            camera->SetPosition(defaultPosition);
            camera->SetPosition(c[0], c[1], c[2] + d);
        }
        // Only the focal point and scale changed. Nothing is rendered here, so the caller has to
        // see to it, as cameraBookkeeping does with needsRender.
        if (!init && !setPosition && !defReset) return;
        if (interactor) interactor->ReInitialize();
        renderer->ResetCameraClippingRange();
        render();
    } else {
        camera->GetViewUp(defaultViewUp);
        camera->GetPosition(defaultPosition);
        if (interactor) interactor->Initialize();
    }
}

void ZenView3D::cameraBookkeeping() {
    ZenSingleBuffer *b = buffer();
    ZenMainView *mainView = zenMainWindow ? zenMainWindow->mainView : nullptr;
    const int current = mainView ? mainView->getCurrentBufferIndex() : (b ? b->index : -1);
    auto store = [this](ZenCameraState &s) {
        camera->GetPosition(s.position);
        camera->GetFocalPoint(s.focalPoint);
        camera->GetViewUp(s.viewUp);
    };
    if (!painted) {
        rememberedIndex = current;
        if (b) {
            b->cameraState.reset(new ZenCameraState);
            store(*b->cameraState);
        }
        // painted must still be false here: ResetCamera then takes its first-time branch, which
        // records the default view and initialises the interactor.
        ResetCamera(false, true, true);
        painted = true;
        return;
    }
    if (current == rememberedIndex) return;
    // The camera still shows the view of the buffer being left, so it is saved before anything of
    // the new buffer is restored.
    if (mainView)
        if (auto *last = qobject_cast<ZenSingleBuffer *>(mainView->getBuffer(rememberedIndex)))
            if (last->cameraState) store(*last->cameraState);
    if (b && b->cameraState) {
        camera->SetPosition(b->cameraState->position);
        camera->SetFocalPoint(b->cameraState->focalPoint);
        camera->SetViewUp(b->cameraState->viewUp);
        colourTableDirty = true;
        applyColourtable();
        // The parallel scale is not part of the stored state; this call fits it to the new volume
        // and leaves the restored position alone.
        ResetCamera(false, false, false);
    } else if (b) {
        b->cameraState.reset(new ZenCameraState);
        store(*b->cameraState);
        ResetCamera(false, true, true);
    }
    rememberedIndex = current;
    needsRender = true;
}

// ---- Painting -----------------------------------------------------------------------------

bool ZenView3D::importVolume(bool changed) {
    if (volume.naxis[0] <= 0 || volume.bitpix != Fits::I1 || !volume.i1data) {
        // Nothing to draw: the mapper must not read the importer.
        volumeProp->SetVisibility(false);
        importer->SetImportVoidPointer(nullptr);
        return false;
    }
    // VTK extents are 0-based and inclusive: 100 pixels give 0 .. 99.
    const int e1 = static_cast<int>(volume.naxis[1]) - 1;
    const int e2 = static_cast<int>(volume.axisLength(2)) - 1;
    const int e3 = static_cast<int>(volume.axisLength(3)) - 1;
    importer->SetWholeExtent(0, e1, 0, e2, 0, e3);
    importer->SetDataExtentToWholeExtent();
    importer->SetImportVoidPointer(volume.i1data);
    // New contents in the same storage: the pipeline must read them again.
    if (changed) importer->Modified();
    // Runs the import now, while the pointer and extents set above are known to match the volume.
    importer->Update();
    volumeProp->SetVisibility(true);
    if (changed) needsRender = true;
    return true;
}

void ZenView3D::paintVolume() {
    ZenSingleBuffer *b = buffer();
    if (!bufferArray(b)) {
        // Nothing of a buffer without array data is drawn.
        volumeProp->SetVisibility(false);
        glWindow->vtkPaint();
        return;
    }
    // While set, updateVolume works even if the widget is not visible, and render() only sets
    // needsRender instead of scheduling another paint.
    inPaint = true;
    if (b->volumeUpdatePending || dataDirty || colourTableDirty) updateVolume();
    // Passing false keeps an unchanged picture from being rendered again; a rebuild in
    // updateVolume has already imported with true.
    if (importVolume(false)) {
        cameraBookkeeping();
        renderer->ResetCameraClippingRange();
    }
    // The window only blits VTK's last picture unless VTK renders anew.
    auto *rw = vtkGenericOpenGLRenderWindow::SafeDownCast(renderWindow());
    // needsRender is cleared only when VTK can render. Otherwise it stays set and a later paint
    // does the rendering.
    if (needsRender && rw && rw->GetReadyForRendering()) {
        needsRender = false;
        if (interactor) interactor->Render();
        else rw->Render();
    }
    inPaint = false;
    glWindow->vtkPaint();
    if (zenMainWindow) zenMainWindow->updateTotalView();
}

// ---- Input --------------------------------------------------------------------------------

void ZenView3D::grabMagnifier(const QPoint &local, const QPoint &global) {
    QScreen *screen = window() && window()->windowHandle() ? window()->windowHandle()->screen()
                                                           : QGuiApplication::primaryScreen();
    if (!screen) return;
    // A square of 30 x 30 pixels with the pointer near its middle.
    QPixmap pix = screen->grabWindow(0, global.x() - 15, global.y() - 15, 30, 30);
    // Where the screen holds no copy of the GL content (all black while
    // the view's picture is not), the same region comes from the view's
    // own frame buffer.
    const QImage shot = pix.toImage().convertToFormat(QImage::Format_RGB32);
    bool black = true;
    for (int y = 0; y < shot.height() && black; ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xffffffu) != 0) {
                black = false;
                break;
            }
    if (black) {
        const QImage frame = grabFramebuffer();
        const qreal ratio = frame.devicePixelRatio() > 0 ? frame.devicePixelRatio() : 1;
        QImage region(30, 30, QImage::Format_RGB32);
        region.fill(Qt::black);
        bool any = false;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) {
                // The frame buffer counts device pixels. With a ratio of 2 and the pointer at x =
                // 100, the region's first column is read at (100 - 15) * 2 = 170. Points outside
                // the frame stay black.
                const int fx = static_cast<int>((local.x() - 15 + x) * ratio);
                const int fy = static_cast<int>((local.y() - 15 + y) * ratio);
                if (fx < 0 || fy < 0 || fx >= frame.width() || fy >= frame.height()) continue;
                const QRgb p = frame.pixel(fx, fy);
                region.setPixel(x, y, p);
                any |= (p & 0xffffffu) != 0;
            }
        // If the frame buffer is black here too, the picture is truly dark and the screen's copy
        // is kept.
        if (any) pix = QPixmap::fromImage(region);
    }
    emit updateMagnifier(pix);
}

bool ZenView3D::event(QEvent *e) {
    bool result = false;
    if (handleInput(e, result)) return result;
    return QWidget::event(e);
}

bool ZenView3D::handleInput(QEvent *e, bool &result) {
    ZenSingleBuffer *b = buffer();
    result = true;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (m->button() == Qt::RightButton) {
            // The trackball style turns the camera with the left button, so right-button events
            // are handed to VTK as left ones. Press, move and release must all be remapped alike,
            // or VTK would be left in the middle of a turn.
            QMouseEvent left(m->type(), m->localPos(), m->windowPos(), m->screenPos(),
                             Qt::LeftButton, Qt::LeftButton, m->modifiers());
            result = glWindow->vtkEvent(&left);
            return true;
        }
        if (m->button() == Qt::LeftButton) {
            if (b && zenMainWindow && zenMainWindow->mainView) zenMainWindow->mainView->makeBufferCurrent(b);
            paintQuickAndDirty();
        } else if (m->button() == Qt::MiddleButton) {
            ResetCamera(true, true, false);
        }
        // Real left and middle presses stop here. VTK would otherwise turn or pan the camera while
        // the user sets colours or resets the view.
        e->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (m->button() == Qt::LeftButton) {
            paintSlowAndNice();
        } else if (m->button() == Qt::RightButton) {
            // Ends the camera interaction that the right press began.
            QMouseEvent left(QEvent::MouseButtonRelease, m->localPos(), m->windowPos(),
                             m->screenPos(), Qt::LeftButton, Qt::NoButton, m->modifiers());
            result = glWindow->vtkEvent(&left);
            return true;
        }
        e->accept();
        return true;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        // Tests for exactly one button: a move with two buttons held is accepted without any
        // effect.
        if (m->buttons() == Qt::RightButton) {
            QMouseEvent left(QEvent::MouseMove, m->localPos(), m->windowPos(), m->screenPos(),
                             Qt::NoButton, Qt::LeftButton, m->modifiers());
            result = glWindow->vtkEvent(&left);
            return true;
        }
        if (m->buttons() == Qt::LeftButton) {
            if (b && width() > 0 && height() > 0) {
                // Within the levels' range 0 .. 999 also where the pointer
                // leaves the view: outside it the colour table would not
                // follow at all.
                const int x = roundedAway(m->localPos().x()), y = roundedAway(m->localPos().y());
                const auto level = [](int at, int size) {
                    // Scales the position to thousandths of the view: 200 of 800 pixels gives 250,
                    // while 800 gives 1000 and is held at 999.
                    return std::clamp(static_cast<int>(static_cast<double>(at) / size * 1000), 0, 999);
                };
                b->setBrightnessContrast(level(x, width()), level(y, height()), true);
            }
        } else if (m->buttons() == Qt::NoButton) {
            grabMagnifier(m->pos(), m->globalPos());
        }
        e->accept();
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Keys belong to the main view; VTK's interactor never sees them.
        if (e->type() == QEvent::KeyPress && zenMainWindow && zenMainWindow->mainView)
            QCoreApplication::sendEvent(zenMainWindow->mainView, e);
        // Key releases are swallowed without being forwarded. Accepting after the forwarding also
        // overrides whatever the main view did to the event's accepted state.
        e->accept();
        return true;
    case QEvent::Enter:
        // Lets the keys work as soon as the pointer is over the view, without a click.
        setFocus(Qt::OtherFocusReason);
        if (owner) owner->enterBuffer();
        result = glWindow->vtkEvent(e);
        return true;
    case QEvent::Leave:
        if (owner) owner->leaveBuffer();
        result = glWindow->vtkEvent(e);
        return true;
    case QEvent::Wheel:
        // The wheel zooms in VTK, also when sent to the view.
        result = glWindow->vtkEvent(e);
        return true;
    default:
        return false;
    }
}
