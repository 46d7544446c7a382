// Saving buffers as FITS with the main window and the real interpreter: the
// suffix rules of the save dialog, the cube display's image, a busy data
// lock, a failing write, and the image / widget coordinate conversions.
#include <QDir>
#include "test_dir.h"
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QStatusBar>

#include <atomic>
#include <string>
#include <thread>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "davaveType.h"
#include "displayWidgets.h"
#include "buffer_lookup.h"
#include "gui_harness.h"
#include "file_limits.h"
#include "fits_verify.h"
#include "python_runner.h"
#include "save_dialog.h"
#include "variables.h"

namespace {

ZenSingleBuffer *single(gui::windowHarness &h, const char *name) {
    return gui::singleBuffer(h, name);
}

// Polls, because a message may reach the console after the call that caused it has returned. The
// text has to match a complete console line, not a part of one.
bool consoleShows(gui::windowHarness &h, const QString &text) {
    return gui::waitFor([&] { return h.consoleLines().contains(text); }, 30000);
}


} // namespace

TEST(SaveFits, SuffixFollowsTheChosenFilter) {
    QDir().mkpath(zz::qTestPath("acc/s"));
    // The ramp holds 0 to 199, each value once, so a flipped, transposed or shifted copy cannot
    // pass the comparison further down.
    ASSERT_EQ(runPython(R"(
import numpy as np
from astropy.io import fits
fits.PrimaryHDU(np.arange(200, dtype=np.float32).reshape(10, 20)).writeto('{tmp}/acc/ramp.fits', overwrite=True)
print('ok')
)"),
              "ok\n");
    gui::windowHarness h;
    ASSERT_TRUE(h.run("img = readfits(\"{tmp}/acc/ramp.fits\")"));
    ZenSingleBuffer *b = single(h, "img");
    ASSERT_NE(b, nullptr);
    settings.savepath = zz::qTestDir();

    // The "*.fits" filter adds .fits unless the name already ends in exactly that, so c.FITS
    // becomes c.FITS.fits. With "*" the name is used as typed, and d gets no suffix.
    struct Case {
        const char *filter, *typed, *written;
    };
    // Names in the test's directory.
    const Case cases[] = {
        {"*.fits", "acc/s/a", "acc/s/a.fits"},
        {"*.fits", "acc/s/b.fits", "acc/s/b.fits"},
        {"*.fits", "acc/s/c.FITS", "acc/s/c.FITS.fits"},
        {"*", "acc/s/d", "acc/s/d"},
    };
    for (const Case &c : cases) {
        QString caption, start;
        // A successful save moves savepath to the folder of the file, here acc/s. Without this
        // reset the check of the dialog's starting folder would fail from the second case on.
        settings.savepath = zz::qTestDir();
        const std::string written = zz::testPath(c.written);
        // The answer has to be prepared before saveFits opens the dialog; caption and start are
        // filled in by the time saveFits returns.
        gui::answerSaveDialog(QString::fromLatin1(c.filter), zz::qTestPath(c.typed), &caption,
                         &start);
        b->saveFits();
        EXPECT_EQ(caption, "Zizuziv - Save as FITS");
        EXPECT_EQ(start, zz::qTestDir());
        EXPECT_TRUE(QFile::exists(QString::fromStdString(written))) << c.typed;
        EXPECT_EQ(settings.savepath, zz::qInTestDir("{tmp}/acc/s")) << c.typed;
        EXPECT_NE(verify(written).find("verification OK"), std::string::npos)
            << written << ": " << verify(written);
    }
    EXPECT_FALSE(QFile::exists(zz::qInTestDir("{tmp}/acc/s/a.fits.fits")));
    EXPECT_FALSE(QFile::exists(zz::qInTestDir("{tmp}/acc/s/c.FITS")));
    EXPECT_FALSE(QFile::exists(zz::qInTestDir("{tmp}/acc/s/d.fits")));
    EXPECT_EQ(runPython(R"(
import numpy as np
from astropy.io import fits
for n in ('a.fits', 'b.fits', 'c.FITS.fits', 'd'):
    d = fits.getdata('{tmp}/acc/s/' + n)
    assert d.shape == (10, 20), (n, d.shape)
    assert np.array_equal(d, np.arange(200).reshape(10, 20)), n
print('ok')
)"),
              "ok\n");

    // Cancelled: nothing written, the folder kept.
    settings.savepath = zz::qTestDir();
    // This listing is the reference for the cancelled save and again for the failed write below,
    // so no file may be added to the folder in between.
    const QStringList before = QDir(zz::qInTestDir("{tmp}/acc/s")).entryList(QDir::Files);
    // A null name stands for a dialog that was cancelled.
    gui::answerSaveDialog("*.fits", QString());
    b->saveFits();
    EXPECT_EQ(QDir(zz::qInTestDir("{tmp}/acc/s")).entryList(QDir::Files), before);
    EXPECT_EQ(settings.savepath, zz::qTestDir());

    // A folder that does not exist: the writer's message, the folder kept.
    gui::answerSaveDialog("*.fits", "/nonexistent/dir/x");
    b->saveFits();
    EXPECT_TRUE(consoleShows(
        h, "Could not open file for writing: /nonexistent/dir/x.fits: No such file or directory"));
    EXPECT_EQ(settings.savepath, zz::qTestDir());

    // A write that fails half way (a file-size limit, as on a full disk)
    // over an existing file: the reason, and the old file byte for byte
    // with nothing beside it.
    {
        // The old content must not be empty, or the comparison after the failed write would prove
        // little.
        const std::string kept = zz::fileBytes(zz::testPath("acc/s/b.fits"));
        ASSERT_FALSE(kept.empty());
        gui::answerSaveDialog("*.fits", zz::qTestPath("acc/s/b.fits"));
        {
            // The limit has a scope of its own so that it covers the save but not the checks after
            // it. It is asserted because without it the write would simply succeed.
            zz::fileSizeLimit limit(1);
            ASSERT_TRUE(limit.isSet());
            b->saveFits();
        }
        EXPECT_TRUE(consoleShows(h, "Could not write file " + zz::qTestPath("acc/s/b.fits") +
                                        ": File too large; the previous file is unchanged"));
        EXPECT_EQ(zz::fileBytes(zz::testPath("acc/s/b.fits")), kept);
        // Hidden files are listed as well, so a temporary file with a leading dot that the failed
        // save left behind would make the lists differ.
        EXPECT_EQ(QDir(zz::qInTestDir("{tmp}/acc/s")).entryList(QDir::Files | QDir::Hidden), before);
        EXPECT_EQ(settings.savepath, zz::qTestDir());
    }

    // A string array has no array to save.
    ASSERT_TRUE(h.run("s = [\"a\", \"b\"]"));
    if (ZenSingleBuffer *sb = single(h, "s")) {
        gui::answerSaveDialog("*.fits", zz::qInTestDir("{tmp}/acc/s/strings"));
        sb->saveFits();
        EXPECT_FALSE(QFile::exists(zz::qInTestDir("{tmp}/acc/s/strings.fits")));
    }
}

TEST(SaveFits, DisplayedCubeImage) {
    QDir().mkpath(zz::qTestPath("acc/c"));
    // Planes differ by 3 and the pattern treats x and y differently, so a wrong plane or swapped
    // axes show. The NaN tests that the average skips missing values: at x = 2, y = 3 the nine
    // remaining planes sum to 171 and give 19, where ten finite planes would give 19.5.
    ASSERT_EQ(runPython(R"(
import numpy as np
from astropy.io import fits
z = np.arange(1, 11, dtype=np.float32)[:, None, None]
y, x = np.mgrid[0:16, 0:16]
cube = (z * 3 + ((x * 7 + y * 5) % 13)).astype(np.float32)
cube[6, 3, 2] = np.nan
fits.PrimaryHDU(cube).writeto('{tmp}/acc/c/cube.fits', overwrite=True)
fits.PrimaryHDU(cube[0]).writeto('{tmp}/acc/c/image.fits', overwrite=True)
print('ok')
)"),
              "ok\n");
    gui::windowHarness h;
    ASSERT_TRUE(h.run("c = readfits(\"{tmp}/acc/c/cube.fits\")"));
    ZenSingleBuffer *c = single(h, "c");
    ASSERT_NE(c, nullptr);

    // Mode 1 is compared with the mean over all ten planes, although the axis centre is set to 5.
    c->setCubeMode(1, false);
    c->setAxisCenter(5, 3, false);
    QString caption;
    gui::answerSaveDialog("*.fits", zz::qInTestDir("{tmp}/acc/c/avg"), &caption);
    c->saveImageFits();
    EXPECT_EQ(caption, "Zizuziv - Save Image as FITS");
    ASSERT_TRUE(QFile::exists(zz::qInTestDir("{tmp}/acc/c/avg.fits")));
    // Has to be written before the mode changes below, while cubeImage still holds the average.
    // The saved file must equal it exactly, whereas the mean computed by numpy is compared with a
    // tolerance.
    ASSERT_TRUE(c->cubeImage->WriteFITS(zz::testPath("acc/c/shown.fits").c_str())); // the buffer's own image

    // Mode 0 shows a single plane. Planes count from 1 here and from 0 in numpy, so centre 4 is
    // compared with cube[3].
    c->setCubeMode(0, false);
    c->setAxisCenter(4, 3, false);
    gui::answerSaveDialog("*.fits", zz::qInTestDir("{tmp}/acc/c/plane4"));
    c->saveImageFits();

    ASSERT_TRUE(h.run("i = readfits(\"{tmp}/acc/c/image.fits\")"));
    gui::answerSaveDialog("*.fits", zz::qInTestDir("{tmp}/acc/c/whole"));
    single(h, "i")->saveImageFits();
    // saveFits of the cube writes the cube itself.
    gui::answerSaveDialog("*.fits", zz::qInTestDir("{tmp}/acc/c/cube-copy"));
    // The buffer still displays plane 4 at this point, yet all ten planes must be written, with
    // the NaN in its place.
    c->saveFits();

    for (const char *f : {"avg.fits", "plane4.fits", "whole.fits", "cube-copy.fits"}) {
        const std::string path = zz::testPath("acc/c/") + f;
        EXPECT_NE(verify(path).find("verification OK"), std::string::npos) << path;
    }
    EXPECT_EQ(runPython(R"(
import numpy as np
from astropy.io import fits
cube = fits.getdata('{tmp}/acc/c/cube.fits').astype(np.float64)
avg = fits.getdata('{tmp}/acc/c/avg.fits')
assert avg.shape == (16, 16), avg.shape
assert np.array_equal(avg, fits.getdata('{tmp}/acc/c/shown.fits'))
assert np.allclose(avg, np.nansum(cube, axis=0) / np.maximum(np.isfinite(cube).sum(axis=0), 1), rtol=1e-6)
p = fits.getdata('{tmp}/acc/c/plane4.fits')
assert p.shape == (16, 16), p.shape
assert np.array_equal(p, cube[3])
w = fits.getdata('{tmp}/acc/c/whole.fits')
assert np.array_equal(w, cube[0])
cc = fits.getdata('{tmp}/acc/c/cube-copy.fits')
assert cc.shape == (10, 16, 16) and np.array_equal(cc, cube, equal_nan=True)
print('ok')
)"),
              "ok\n");
}

TEST(SaveFits, WaitsForABusyDataLock) {
    QDir().mkpath(zz::qTestPath("acc/l"));
    gui::windowHarness h;
    ASSERT_TRUE(h.run("img = fits(20, 10)"));
    ZenSingleBuffer *b = single(h, "img");
    ASSERT_NE(b, nullptr);
    settings.savepath = zz::qTestDir();

    // Held for half a second: the save waits and writes.
    std::atomic<bool> held{false};
    // The flag is set only once the lock is taken, and the main thread spins on it, so the save
    // cannot start before the lock is held.
    std::thread brief([&] {
        dataLock().lockForWrite();
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        dataLock().unlock();
    });
    while (!held) std::this_thread::yield();
    gui::answerSaveDialog("*.fits", zz::qInTestDir("{tmp}/acc/l/waited"));
    b->saveFits();
    brief.join();
    EXPECT_TRUE(QFile::exists(zz::qInTestDir("{tmp}/acc/l/waited.fits")));
    EXPECT_EQ(settings.savepath, zz::qInTestDir("{tmp}/acc/l"));

    // Held beyond the wait: nothing written, said on the console and in the
    // status bar, the folder kept.
    settings.savepath = zz::qTestDir();
    // Cleared before the second thread starts, or the spin below would pass at once on the value
    // left by the first.
    held = false;
    std::atomic<bool> release{false};
    // This thread keeps the lock until both saves have returned, so each must give up by itself; a
    // save that waited without limit would hang the test.
    std::thread busy([&] {
        dataLock().lockForWrite();
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        dataLock().unlock();
    });
    while (!held) std::this_thread::yield();
    gui::answerSaveDialog("*.fits", zz::qInTestDir("{tmp}/acc/l/busy"));
    b->saveFits();
    gui::answerSaveDialog("*.fits", zz::qInTestDir("{tmp}/acc/l/busy-image"));
    b->saveImageFits();
    // Must come before the join, which would otherwise never return.
    release = true;
    busy.join();
    EXPECT_FALSE(QFile::exists(zz::qInTestDir("{tmp}/acc/l/busy.fits")));
    EXPECT_FALSE(QFile::exists(zz::qInTestDir("{tmp}/acc/l/busy-image.fits")));
    EXPECT_EQ(settings.savepath, zz::qTestDir());
    EXPECT_TRUE(consoleShows(h, "saveFits: data busy, file not written"));
    EXPECT_TRUE(consoleShows(h, "saveImageFits: data busy, file not written"));
    // The status bar shows one message at a time, so the later of the two failures is expected
    // here, while the console keeps both.
    EXPECT_EQ(h.window->statusBar()->currentMessage(),
              "saveImageFits: data busy, file not written");
}

TEST(Coordinates, EveryOrientationAndZoomRoundTrips) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("a = fits(7, 5)"));
    ZenSingleBuffer *b = single(h, "a");
    ASSERT_NE(b, nullptr);
    // The sides differ so that an exchange of width and height is noticed.
    const int nx = 7, ny = 5;
    for (int rotation : {0, 90, 180, 270})
        for (int flips = 0; flips < 4; ++flips)
            for (double zoom : {1.0, 2.0, 0.5}) {
                // Bit 0 of flips sets the first flip and bit 1 the second, so 0 to 3 covers none,
                // each one alone and both.
                b->setOrientation(rotation, flips & 1, flips & 2);
                // A quarter turn exchanges the sides: the 7 x 5 image is displayed 5 wide and 7
                // high.
                const bool turned = rotation == 90 || rotation == 270;
                const double ex = turned ? ny : nx, ey = turned ? nx : ny;
                // Collects the cell of each pixel with the zoom divided out. Two pixels on one
                // cell would leave fewer than 35 entries at the end.
                QSet<QPair<int, int>> corners;
                for (int x = 1; x <= nx; ++x)
                    for (int y = 1; y <= ny; ++y) {
                        double wx = x, wy = y;
                        // Converts in place, from pixel numbers that start at 1 to the top left
                        // corner of the pixel's square in the widget.
                        b->imageToWidget(wx, wy, zoom);
                        // Every pixel lands on its own cell of the displayed grid.
                        EXPECT_GE(wx, 0);
                        EXPECT_GE(wy, 0);
                        EXPECT_LT(wx, ex * zoom);
                        EXPECT_LT(wy, ey * zoom);
                        corners.insert({qRound(wx / zoom), qRound(wy / zoom)});
                        // Half a zoom step leads from the corner to the middle of the square, so
                        // truncation gives this pixel and not a neighbour. Unrotated at zoom 2,
                        // pixel (1, 1) has its corner at (0, 8) and its middle at (1, 9), and must
                        // come back as 1 and 1.
                        double ix = wx + zoom / 2, iy = wy + zoom / 2;
                        b->widgetToImage(ix, iy, zoom, ey * zoom, true);
                        EXPECT_EQ(static_cast<int>(ix), x)
                            << rotation << " " << flips << " " << zoom << " pixel " << x << "," << y;
                        EXPECT_EQ(static_cast<int>(iy), y)
                            << rotation << " " << flips << " " << zoom << " pixel " << x << "," << y;
                        // The continuous position of the pixel's middle goes
                        // to the middle of its square, and back.
                        double px = x + 0.5, py = y + 0.5;
                        b->imagePositionToWidget(px, py, zoom);
                        EXPECT_DOUBLE_EQ(px, wx + zoom / 2) << rotation << " " << flips << " " << zoom;
                        EXPECT_DOUBLE_EQ(py, wy + zoom / 2) << rotation << " " << flips << " " << zoom;
                        // With f = 0 the y value is y + 1, the edge shared with the next pixel or
                        // the rim of the image. Positions are therefore compared as doubles and
                        // not truncated.
                        for (double f : {0.0, 0.25, 0.9}) {
                            double cx = x + f, cy = y + 1 - f;
                            b->imagePositionToWidget(cx, cy, zoom);
                            b->widgetToImage(cx, cy, zoom, ey * zoom, true);
                            EXPECT_NEAR(cx, x + f, 1e-12) << rotation << " " << flips << " " << zoom;
                            EXPECT_NEAR(cy, y + 1 - f, 1e-12) << rotation << " " << flips << " " << zoom;
                        }
                    }
                EXPECT_EQ(corners.size(), nx * ny) << rotation << " " << flips << " " << zoom;
            }

    // No rotation or flip, zoom 2: the top row is the last image row.
    b->setOrientation(0, false, false);
    double x = 1, y = ny;
    b->imageToWidget(x, y, 2);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    x = 1, y = 1;
    b->imageToWidget(x, y, 2);
    EXPECT_EQ(x, 0);
    // Image rows count upwards and widget rows downwards: (5 - 1) * 2 = 8.
    EXPECT_EQ(y, 8);
    // Rotated 90 degrees at zoom 1: pixel (1, 1) is in the top right corner.
    b->setOrientation(90, false, false);
    x = 1, y = 1;
    b->imageToWidget(x, y, 1);
    // The turned grid is 5 wide and 7 high, so 4 and 6 are its last column and last row, counted
    // from 0.
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 6);
    // Without undoing the orientation the coordinates are the painted image's.
    x = 0.5, y = 0.5;
    // The rotation of 90 degrees is still set but must not matter: x is 0.5 + 1, and y is 7 - 0.5
    // + 1 for a height of 7.
    b->widgetToImage(x, y, 1, 7, false);
    EXPECT_DOUBLE_EQ(x, 1.5);
    EXPECT_DOUBLE_EQ(y, 7.5);
    // The integer form uses the buffer's zoom and truncates.
    b->setOrientation(0, false, false);
    b->setZoomFactor(2);
    int ix = 2, iy = 1;
    // Zoom 2 comes from setZoomFactor: x is (2 - 1) * 2 = 2 and y is (5 - 1) * 2 = 8.
    b->imageToWidgetInt(ix, iy);
    EXPECT_EQ(ix, 2);
    EXPECT_EQ(iy, 8);

    ASSERT_TRUE(h.run("s = [\"a\", \"b\"]"));
    ZenSingleBuffer *sb = single(h, "s");
    ASSERT_NE(sb, nullptr);
    // For a string array each conversion must set both coordinates to -1. The calls overwrite
    // their arguments, so the inputs are set again before each one.
    x = 3, y = 4;
    sb->imageToWidget(x, y, 1);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    x = 3, y = 4;
    sb->imagePositionToWidget(x, y, 1);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    x = 3, y = 4;
    sb->widgetToImage(x, y, 1, 10, true);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    ix = 2, iy = 2;
    sb->imageToWidgetInt(ix, iy);
    EXPECT_EQ(ix, -1);
    EXPECT_EQ(iy, -1);
}
