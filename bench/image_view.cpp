// Speed of the image view, with ds9 as the peer in the same run:
//   full repaints (repaint() and render() into a QImage) of a 4096 x 4096 R4
//   image, table "bb", in a 1600 x 1000 view, centred, at zoom 1/4 .. 8
//   (target: every repaint within 16 ms), and a sweep of 100 pointer moves
//   with a 13-pixel aperture in the buffer's markers;
//   against ds9's "pan to X Y image" at zoom 1 (xpaset, -xpa local);
//   the plane switch of a 512 x 512 x 512 R4 cube (single plane, min/max,
//   zoom 1): setAxisCenter(n, 3) to the end of the view's repaint, 100
//   steps (goal: median within 15 ms), against ds9's "cube N" over the same
//   planes (ratio at most 0.5).
// Usage: taskset -c 0,1 image_view [directory]   (offscreen Qt platform;
// the directory, default /tmp/zz_image_view, takes the two FITS files).
// ds9 runs under xvfb-run when saods9 and xpa-tools are installed.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QScrollArea>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Fits.h"
#include "ZenMarkers.h"
#include "ZenSingleBuffer.h"
#include "ZenView2D.h"
#include "bench_common.h"
#include "bench_widgets.h"
#include "colourTables.h"
#include "davaveType.h"
#include "displayWidgets.h"

namespace {

using bench::PaintCounter;
using bench::Stats;
using bench::stats;

void report(const char *name, const Stats &s, const char *note = "") {
    std::printf("%-40s median %7.2f ms  p90 %7.2f ms  worst %7.2f ms %s\n", name, s.median * 1e3,
                s.p90 * 1e3, s.worst * 1e3, note);
}

ZenSingleBuffer *bufferOf(Fits *data, QAction *map) {
    auto *value = new davaveType;
    value->type = typeFits;
    value->fvalue = data;
    auto *b = new ZenSingleBuffer(static_cast<QWidget *>(nullptr), value, 0, QString());
    b->setColormap(map);
    b->rebuildDisplayImage();
    return b;
}

struct Shown {
    QScrollArea area;
    ZenView2D *view;
    explicit Shown(ZenSingleBuffer *b) {
        area.setFrameShape(QFrame::NoFrame);
        area.setWidgetResizable(true);
        view = new ZenView2D(&area, b->getWidget2D());
        area.setWidget(view);
        area.resize(1600, 1000);
        area.show();
        QApplication::processEvents();
    }
    void centre(ZenSingleBuffer *b, double zoom) {
        b->setZoomFactor(zoom);
        view->updateSize();
        QApplication::processEvents();
        view->updateSize();
        view->setImageCenter(b->getNaxis(1) * 0.5, b->getNaxis(2) * 0.5);
        QApplication::processEvents();
    }
};

bool run(const std::string &command) { return std::system(command.c_str()) == 0; }

// ds9 on the file under a virtual X server, reachable over local XPA.
struct Ds9 {
    std::string name;
    bool up = false;
    Ds9(const std::string &title, const std::string &file) : name(title) {
        if (!run("command -v ds9 >/dev/null && command -v xpaset >/dev/null && command -v " ZZ_XVFB_RUN " >/dev/null"))
            return;
        setenv("XPA_METHOD", "local", 1);
        run(ZZ_XVFB_RUN " -a -s '-screen 0 1920x1200x24' ds9 -xpa local -title " + name + " -geometry 1600x1000 " +
            file + " >/dev/null 2>&1 &");
        for (int i = 0; i < 600 && !up; ++i) {
            up = run("xpaget " + name + " version >/dev/null 2>&1");
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~Ds9() {
        if (up) run("xpaset -p " + name + " exit >/dev/null 2>&1");
    }
    double timedSet(const std::string &args) {
        const double t0 = bench::seconds();
        run("xpaset -p " + name + " " + args + " >/dev/null 2>&1");
        return bench::seconds() - t0;
    }
};

} // namespace

int main(int argc, char **argv) {
    const std::string dir = argc > 1 ? argv[1] : "/tmp/zz_image_view";
    QDir().mkpath(QString::fromStdString(dir));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    createColourTables();
    QAction bb(QStringLiteral("bb"), nullptr);
    bb.setIconText(QStringLiteral("bb"));

    // The image, from a fixed seed.
    auto *image = new Fits;
    if (!image->create(4096, 4096, Fits::R4)) return 1;
    std::mt19937 random(12345);
    std::normal_distribution<float> noise(100, 15);
    for (txint64 i = 0; i < image->elementCount; ++i) image->r4data[i] = noise(random);
    const std::string imageFile = dir + "/image4096.fits";
    if (!image->WriteFITS(imageFile.c_str())) return 1;
    ZenSingleBuffer *b = bufferOf(image, &bb);
    Shown shown(b);

    std::printf("repaint of 4096 x 4096 R4 in a 1600 x 1000 view, 50 runs each (target 16 ms)\n");
    QImage target(1600, 1000, QImage::Format_RGB32);
    double worstRepaint = 0;
    for (double zoom : {0.25, 0.5, 1.0, 2.0, 4.0, 8.0}) {
        shown.centre(b, zoom);
        std::vector<double> repaint, render;
        for (int i = 0; i < 50; ++i) {
            double t0 = bench::seconds();
            shown.view->repaint();
            repaint.push_back(bench::seconds() - t0);
            t0 = bench::seconds();
            // The part on screen, into an image of the view's size.
            shown.view->render(&target, QPoint(), shown.view->visibleRegion());
            render.push_back(bench::seconds() - t0);
        }
        char label[64];
        const Stats r = stats(repaint), q = stats(render);
        std::snprintf(label, sizeof label, "zoom %-5g repaint()", zoom);
        report(label, r);
        std::snprintf(label, sizeof label, "zoom %-5g render() into QImage", zoom);
        report(label, q);
        worstRepaint = std::max({worstRepaint, r.p90, q.p90});
    }

    // The aperture follows the pointer: only its old and new boxes repaint.
    shown.centre(b, 1);
    ZenMarkers *aperture = b->getMarkers();
    aperture->markCircle(2);
    std::vector<double> moves;
    PaintCounter counter;
    shown.view->installEventFilter(&counter);
    for (int i = 0; i < 100; ++i) {
        const double t0 = bench::seconds();
        shown.view->moveBufferMarkers(1500 + i, 2000 + i / 3);
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        moves.push_back(bench::seconds() - t0);
    }
    const Stats move = stats(moves);
    report("pointer move, 13-pixel aperture", move);
    std::printf("  (%d partial repaints in 100 moves)\n", counter.paints);
    shown.view->removeEventFilter(&counter);
    aperture->clear();

    // ds9 panning at zoom 1.
    Stats pan{0, 0, 0};
    {
        Ds9 ds9("zzimage", imageFile);
        if (ds9.up) {
            ds9.timedSet("zoom to 1");
            std::vector<double> t;
            for (int i = 0; i < 30; ++i)
                t.push_back(ds9.timedSet("pan to " + std::to_string(1000 + 60 * i) + " " +
                                         std::to_string(3000 - 50 * i) + " image"));
            pan = stats(t);
            report("ds9 pan to X Y image (xpaset), zoom 1", pan);
        } else {
            std::printf("ds9 peer not available (saods9, xpa-tools, xvfb-run)\n");
        }
    }
    shown.centre(b, 1);
    std::vector<double> ours;
    for (int i = 0; i < 30; ++i) {
        const double t0 = bench::seconds();
        shown.view->setImageCenter(1000 + 60 * i, 3000 - 50 * i);
        shown.view->repaint();
        ours.push_back(bench::seconds() - t0);
    }
    const Stats ourPan = stats(ours);
    report("ours: setImageCenter + repaint, zoom 1", ourPan);
    if (pan.median > 0) std::printf("  pan ratio ours / ds9 (median): %.3f\n", ourPan.median / pan.median);
    delete b;
    delete image;
    QFile::remove(QString::fromStdString(imageFile));

    // The cube plane switch.
    auto *cube = new Fits;
    if (!cube->create(512, 512, 512, Fits::R4)) return 1;
    for (txint64 i = 0; i < cube->elementCount; ++i) cube->r4data[i] = noise(random);
    const std::string cubeFile = dir + "/cube512.fits";
    if (!cube->WriteFITS(cubeFile.c_str())) return 1;
    ZenSingleBuffer *c = bufferOf(cube, &bb);
    Shown cubeShown(c);
    cubeShown.centre(c, 1);
    std::vector<double> steps;
    for (int n = 1; n <= 100; ++n) {
        const double t0 = bench::seconds();
        c->setAxisCenter(5 * n, 3, false);
        cubeShown.view->repaint();
        steps.push_back(bench::seconds() - t0);
    }
    const Stats step = stats(steps);
    report("cube plane switch + repaint, 512^3", step, "(goal median 15 ms)");
    {
        Ds9 ds9("zzcube", cubeFile);
        if (ds9.up) {
            ds9.timedSet("zoom to 1");
            std::vector<double> t;
            for (int n = 1; n <= 100; ++n) t.push_back(ds9.timedSet("cube " + std::to_string(5 * n)));
            const Stats peer = stats(t);
            report("ds9 cube N (xpaset)", peer);
            std::printf("  cube ratio ours / ds9 (median): %.3f (at most 0.5)\n", step.median / peer.median);
        }
    }
    std::printf("worst p90 of the full repaints: %.2f ms (target 16 ms)\n", worstRepaint * 1e3);
    delete c;
    delete cube;
    QFile::remove(QString::fromStdString(cubeFile));
    return 0;
}
