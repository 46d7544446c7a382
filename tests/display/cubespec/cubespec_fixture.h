#pragma once
// Cubes written by astropy, the main window with one of them shown, and the
// cube spectrum panel with its viewer and range strip.
#include <QApplication>
#include "test_dir.h"
#include <QDir>
#include <QTest>

#include <string>

#include "Fits.h"
#include "ZenCubeSpectrum.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenSpectrumRangeControl.h"
#include "buffer_lookup.h"
#include "displayWidgets.h"
#include "gui_harness.h"
#include "python_runner.h"

namespace cubespec {

// Writes {tmp}/cs/<name>.fits: an R4 cube of nx x ny x nz with the value
// given by the Python expression over the 0-based numpy grids x, y, z, and
// the header cards of `cards` (Python statements on h.header).
inline bool writeCube(const std::string &name, int nx, int ny, int nz, const std::string &values,
                      const std::string &cards = "") {
    QDir().mkpath(zz::qTestPath("cs"));
    const std::string program =
        "import numpy as np\nfrom astropy.io import fits\n"
        "z, y, x = np.mgrid[0:" + std::to_string(nz) + ", 0:" + std::to_string(ny) + ", 0:" +
        std::to_string(nx) + "].astype(np.float64)\n"
        "v = np.asarray(" + values + ", dtype=np.float32)\n"
        "h = fits.PrimaryHDU(v)\n" + cards +
        "h.writeto('{tmp}/cs/" + name + ".fits', overwrite=True)\nprint('ok')\n";
    return runPython(program) == "ok\n";
}

// The standard cube: 40 x 30 x 64, value 100 x + y + 0.01 z (1-based).
inline bool writeStandardCube(const std::string &name = "cube", const std::string &cards = "") {
    return writeCube(name, 40, 30, 64, "100 * (x + 1) + (y + 1) + 0.01 * (z + 1)", cards);
}

// The main window, enlarged, the panel, and the variable read from
// {tmp}/cs/<file>.fits.
struct shown {
    gui::windowHarness h;
    ZenCubeSpectrum *panel = nullptr;
    ZenCubeSpectrumViewer *viewer = nullptr;
    ZenSpectrumRangeControl *strip = nullptr;
    bool ok = false;
    shown(const char *variable, const char *file) {
        h.window->resize(1000, 800);
        QApplication::processEvents();
        panel = h.window->cubeSpectrum;
        viewer = panel->viewer;
        strip = panel->rangeControl;
        ok = h.run(QString::fromLatin1(variable) + QStringLiteral(" = readfits(\"{tmp}/cs/") +
                   QString::fromLatin1(file) + QStringLiteral(".fits\")"));
        QApplication::processEvents();
    }
    ZenSingleBuffer *buffer(const char *variable) { return gui::singleBuffer(h, variable); }
    // Moves the panel to pixel (x, y) and paints it at once.
    void paintAt(int x, int y) {
        panel->setPosition(x, y);
        panel->repaint();
        viewer->repaint();
    }
};

} // namespace cubespec
