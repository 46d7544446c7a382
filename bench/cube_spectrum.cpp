// Speed of cube spectra on a 512 x 512 x 512 R4 cube against numpy in one
// run: spectrum3d of a single pixel against cube[:, y, x], and of the
// aperture r1 = 2 with the median against numpy's median over the same 13
// pixels of every plane (best of `runs` of 50 spectra each; target: within
// 2 x numpy), also at pixels read for the first time. Then the cube spectrum panel of the main window, showing a
// buffer of the same cube, repainted once per pointer move (the new
// position, the panel's spectrum and the viewer's plot), 100 moves per case
// (target: every repaint within 10 ms).
// Usage: taskset -c 0,1 cube_spectrum [runs]   (offscreen Qt platform)
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Fits.h"
#include "ZenCubeSpectrum.h"
#include "ZenMainWindow.h"
#include "ZenSingleBuffer.h"
#include "bench_common.h"
#include "bench_widgets.h"
#include "colourTables.h"
#include "davaveType.h"
#include "spectrum3d.h"
#include "startup.h"

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    constexpr int n = 512, repeat = 50, moves = 100;
    Fits *cube = new Fits;
    if (!cube->create(n, n, n, Fits::R4)) return 1;
    std::mt19937 gen(1);
    std::normal_distribution<float> d;
    for (long i = 0; i < cube->elementCount; ++i) cube->r4data[i] = d(gen);
    cube->setFloatKey("CRVAL3", 2.1);
    cube->setFloatKey("CDELT3", 0.001);
    std::map<std::string, bench::Timing> ours;
    Fits s;
    ours["pixel"] = bench::timed(runs, [&] {
        for (int k = 0; k < repeat; ++k) spectrum3d(s, *cube, 100 + k, 200 + k, 0, 0, SpectrumSum);
    });
    // The same at pixels that no run has read before (every pointer move
    // going to a new place), the peer likewise.
    int run = 0;
    ours["pixel_fresh"] = bench::timed(runs, [&] {
        for (int k = 0; k < repeat; ++k)
            spectrum3d(s, *cube, 20 + (repeat * run + k) % 480, 100 + k, 0, 0, SpectrumSum);
        ++run;
    });
    ours["median_r2"] = bench::timed(runs, [&] {
        for (int k = 0; k < repeat; ++k) spectrum3d(s, *cube, 100 + k, 200 + k, 2, 0, SpectrumMedian);
    });
    std::map<std::string, bench::Timing> numpy;
    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR + "/cube_spectrum_numpy.py " +
                            std::to_string(runs);
    if (!bench::peerTimings(cmd, &numpy)) std::printf("numpy peer failed\n");
    std::printf("extraction: best of %d runs of %d spectra (target: ratio at most 2)\n", runs, repeat);
    for (const auto &row : ours) {
        const bench::Timing peer = numpy[row.first];
        std::printf("%-10s ours %9.3f ms  numpy %9.3f ms  ratio %.3f\n", row.first.c_str(), row.second.best * 1e3,
                    peer.best * 1e3, peer.best > 0 ? row.second.best / peer.best : 0.0);
    }

    // The panel under the main window's image, with its settings of a
    // fresh home directory.
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication *app = createApplication(argc, argv);
    createColourTables();
    auto *window = new ZenMainWindow(nullptr);
    zenMainWindow = window;
    window->resize(1000, 800);
    window->show();
    auto *value = new davaveType;
    value->type = typeFits;
    value->fvalue = cube;
    auto *b = new ZenSingleBuffer(static_cast<QWidget *>(nullptr), value, 0, QStringLiteral("c"));
    window->currentDataBuffer = b;
    ZenCubeSpectrum *panel = window->cubeSpectrum;
    panel->show();
    panel->updateSpectralAxis();
    panel->show();
    QApplication::processEvents();
    bench::PaintCounter panelPaints, viewerPaints;
    panel->installEventFilter(&panelPaints);
    panel->viewer->installEventFilter(&viewerPaints);

    std::printf("panel repaint per pointer move, %d x %d panel, %d moves (target: 10 ms)\n", panel->width(),
                panel->height(), moves);
    struct Case {
        const char *name;
        int method, statistic;
    };
    bool allWithin = true;
    for (const Case &c : {Case{"pixel", 0, 0}, Case{"median_r2", 1, SpectrumMedian}}) {
        panel->R1 = 2;
        panel->setStatistics(c.statistic);
        panel->setMethod(c.method);
        QApplication::processEvents();
        std::vector<double> t;
        panelPaints.paints = viewerPaints.paints = 0;
        for (int k = 0; k < moves; ++k) {
            const double t0 = bench::seconds();
            panel->setPosition(100 + k, 200 + k);
            panel->repaint();
            t.push_back(bench::seconds() - t0);
            QApplication::processEvents();
        }
        const bench::Stats st = bench::stats(t);
        allWithin = allWithin && st.worst <= 0.010;
        std::printf("%-10s median %6.2f ms  p90 %6.2f ms  worst %6.2f ms  (%d panel, %d plot paints)\n", c.name,
                    st.median * 1e3, st.p90 * 1e3, st.worst * 1e3, panelPaints.paints, viewerPaints.paints);
    }
    std::printf("every repaint within 10 ms: %s\n", allWithin ? "yes" : "no");
    window->currentDataBuffer = nullptr;
    delete window;
    delete app;
    return 0;
}
