// Speed of the volume view against a bare VTK program, in one run:
//   a 256^3 R4 cube (a Gaussian blob plus noise) shown by a buffer's volume
//   view of 800 x 600; 36 azimuth steps of 10 degrees at the desired update
//   rates 30 (dragging) and 0.0001 (still), with the fixed-point ray-cast
//   mapper and with the smart volume mapper; and the time of one rebuild of
//   the 8-bit volume (updateVolume).
// The peer renders the same 8-bit volume with the same transfer functions,
// property, camera and window size in a plain VTK render window (no Qt
// widget). Target: ours within 1.2 x the peer per frame at both rates.
// Usage (a real X display with OpenGL):
//   QT_QPA_PLATFORM=xcb taskset -c 0,1 xvfb-run -a -s "-screen 0 1280x1024x24" volume_view
#include <QApplication>
#include <QSurfaceFormat>

#include <cmath>
#include <cstdio>
#include <random>

#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkImageImport.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartVolumeMapper.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenView3D.h"
#include "ZenWidget3D.h"
#include "bench_common.h"
#include "davaveType.h"
#include "volumeSurfaceFormat.h"

namespace {

constexpr int side = 256, steps = 36, width = 800, height = 600;

Fits *blobCube() {
    auto *f = new Fits;
    if (!f->create(side, side, side, Fits::R4)) return nullptr;
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0, 20);
    const double c = (side - 1) / 2.0, s2 = 2 * 24.0 * 24.0;
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double r2 = (x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c);
                f->r4data[x + side * (y + static_cast<long>(side) * z)] =
                    static_cast<float>(1000 * std::exp(-r2 / s2)) + noise(rng);
            }
    return f;
}

// Milliseconds per frame of 36 azimuth steps; render() draws one frame.
template <typename Render> double perFrame(vtkCamera *camera, Render &&render) {
    render(); // the first frame builds the mapper's tables
    const double t0 = bench::seconds();
    for (int i = 0; i < steps; ++i) {
        camera->Azimuth(10);
        render();
    }
    return (bench::seconds() - t0) / steps * 1e3;
}

} // namespace

int main(int argc, char **argv) {
    QSurfaceFormat::setDefaultFormat(volumeViewSurfaceFormat());
    QApplication app(argc, argv);

    Fits *cube = blobCube();
    if (!cube) return 1;
    auto *value = new davaveType;
    value->type = typeFits;
    value->fvalue = cube;
    auto *buffer = new ZenSingleBuffer(static_cast<QWidget *>(nullptr), value, 0, QString());
    buffer->setAxisCenter(side / 2.0, 3, false);
    buffer->setAxisWidth(side / 2.0, 3, false);
    buffer->setZoomFactor3D(1);
    buffer->resize(width, height);
    buffer->setViewMode(4);
    for (ZenBaseWidget *w : qAsConst(buffer->widgets)) w->setVisible(w == buffer->currentWidget);
    auto *w3 = qobject_cast<ZenWidget3D *>(buffer->currentWidget);
    if (!w3) return 1;
    w3->setGeometry(0, 0, width, height);
    buffer->show();
    ZenView3D *view = w3->getView3D();
    for (int i = 0; i < 200 && !view->painted; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!view->painted) {
        std::printf("the volume view did not paint (no OpenGL?)\n");
        return 1;
    }
    std::printf("volume %lld x %lld x %lld bytes, view %d x %d, %d steps per rate\n",
                static_cast<long long>(view->volume.naxis[1]), static_cast<long long>(view->volume.naxis[2]),
                static_cast<long long>(view->volume.naxis[3]), view->width(), view->height(), steps);

    const bench::Timing rebuild = bench::timed(3, [&] {
        view->dataDirty = true;
        view->updateVolume();
    });
    std::printf("updateVolume (box, scaling, colours, mirror): best %.1f ms, median %.1f ms\n",
                rebuild.best * 1e3, rebuild.median * 1e3);

    // The peer: the same bytes, functions, property and camera in a bare
    // VTK window of the same size.
    vtkNew<vtkImageImport> importer;
    importer->SetDataScalarTypeToUnsignedChar();
    importer->SetNumberOfScalarComponents(1);
    importer->SetWholeExtent(0, static_cast<int>(view->volume.naxis[1]) - 1, 0,
                             static_cast<int>(view->volume.naxis[2]) - 1, 0,
                             static_cast<int>(view->volume.naxis[3]) - 1);
    importer->SetDataExtentToWholeExtent();
    importer->SetImportVoidPointer(view->volume.i1data);
    importer->Update();
    vtkNew<vtkColorTransferFunction> colours;
    colours->DeepCopy(view->colourFunction);
    vtkNew<vtkPiecewiseFunction> opacity;
    opacity->DeepCopy(view->opacityFunction);
    vtkNew<vtkVolumeProperty> property;
    property->SetColor(colours);
    property->SetScalarOpacity(opacity);
    property->ShadeOn();
    property->SetInterpolationTypeToLinear();
    vtkNew<vtkFixedPointVolumeRayCastMapper> fixedPeer;
    fixedPeer->SetBlendModeToComposite();
    fixedPeer->AutoAdjustSampleDistancesOn();
    fixedPeer->SetInputConnection(importer->GetOutputPort());
    vtkNew<vtkSmartVolumeMapper> smartPeer;
    smartPeer->SetBlendModeToComposite();
    smartPeer->SetInputConnection(importer->GetOutputPort());
    vtkNew<vtkVolume> volume;
    volume->SetProperty(property);
    vtkNew<vtkRenderer> renderer;
    renderer->SetBackground(0, 0, 0);
    renderer->AddVolume(volume);
    vtkNew<vtkRenderWindow> window;
    window->SetSize(view->width(), view->height());
    window->AddRenderer(renderer);
    window->SetWindowName("bare VTK");

    // Our mappers: the view's own and a smart mapper on the view's importer.
    vtkNew<vtkSmartVolumeMapper> smartOurs;
    smartOurs->SetBlendModeToComposite();
    smartOurs->SetInputConnection(view->importer->GetOutputPort());

    struct Row {
        const char *mapper;
        double rate, ours, peer;
    };
    std::vector<Row> rows;
    for (int m = 0; m < 2; ++m) {
        vtkVolumeMapper *ours = m == 0 ? static_cast<vtkVolumeMapper *>(view->mapper.Get()) : smartOurs.Get();
        vtkVolumeMapper *peer = m == 0 ? static_cast<vtkVolumeMapper *>(fixedPeer.Get()) : smartPeer.Get();
        view->volumeProp->SetMapper(ours);
        volume->SetMapper(peer);
        for (double rate : {30.0, 0.0001}) {
            view->renderWindow()->SetDesiredUpdateRate(rate);
            window->SetDesiredUpdateRate(rate);
            view->ResetCamera(true, true, false);
            QApplication::processEvents();
            const double ourMs = perFrame(view->camera, [&] {
                view->interactor->Render();
                QApplication::processEvents();
            });
            renderer->GetActiveCamera()->DeepCopy(view->camera);
            const double peerMs = perFrame(renderer->GetActiveCamera(), [&] { window->Render(); });
            rows.push_back({m == 0 ? "fixed-point ray cast" : "smart volume", rate, ourMs, peerMs});
        }
    }
    view->volumeProp->SetMapper(view->mapper);
    for (const Row &r : rows)
        std::printf("%-22s rate %-7g ours %8.1f ms/frame  bare VTK %8.1f ms/frame  ratio %.2f (target <= 1.2)\n",
                    r.mapper, r.rate, r.ours, r.peer, r.ours / r.peer);
    delete buffer;
    return 0;
}
