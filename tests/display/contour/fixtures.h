#pragma once
// Buffers of images written by astropy, shown in the main window, and the
// display widget of a view mode.
#include <QAction>
#include "test_dir.h"
#include <QActionGroup>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ZenBaseBuffer.h"
#include "ZenMainWindow.h"
#include "buffer_lookup.h"
#include "gui_harness.h"
#include "python_runner.h"
#include "test_paths.h"
#include "artifacts.h"

namespace fixture {

// A scratch directory removed at the end of the test.
struct scratch {
    std::string dirText = zz::testPath("zzcontourXXXXXX");
    char *dir = &dirText[0];
    scratch() { EXPECT_TRUE(mkdtemp(dir)); }
    ~scratch() { std::system((std::string("rm -rf ") + dir).c_str()); }
    std::string path(const std::string &name) const { return std::string(dir) + "/" + name; }
};

// Writes z (a numpy expression of the 1-based pixel grids x and y, shape
// ny x nx) as R8 with astropy and reads it into variable `name`.
inline ZenSingleBuffer *loadImage(gui::windowHarness &h, const scratch &s, const char *name, int nx,
                                  int ny, const std::string &z) {
    const std::string file = s.path(std::string(name) + ".fits");
    const std::string out = runPython("import numpy as np\nfrom astropy.io import fits\n"
                                      "y, x = np.mgrid[1:" + std::to_string(ny + 1) + ", 1:" +
                                      std::to_string(nx + 1) + "].astype(float)\nz = " + z +
                                      "\nfits.PrimaryHDU(np.asarray(z, dtype='>f8')).writeto('" +
                                      file + "')\nprint('ok')\n");
    EXPECT_EQ(out, "ok\n");
    EXPECT_TRUE(h.run(QStringLiteral("%1 = readfits(\"%2\")").arg(name).arg(file.c_str())));
    return gui::singleBuffer(h, name);
}

// Switches the buffer to a view mode as the View menu does and returns its
// widget of that kind.
template <typename W> W *showAs(gui::windowHarness &h, ZenSingleBuffer *b, int mode) {
    if (!b) return nullptr;
    h.window->mainView->makeBufferCurrent(b);
    h.window->viewGroup->actions().at(mode)->trigger();
    QApplication::processEvents();
    return qobject_cast<W *>(b->getCurrentWidget());
}

inline void saveArtifact(const QImage &image, const QString &name) {
    const QString dir = gui::artifactDir();
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name);
}

} // namespace fixture
