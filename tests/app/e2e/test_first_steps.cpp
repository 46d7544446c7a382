// The README's first steps on a real image whose world coordinates are a
// CD matrix without CDELTn (as most images from HST, DSS and ESO have):
// `a = readfits("img.fits")` and `plot a[*, 128]` draw the row against its
// world x axis, in the plot window under a virtual X server and on the PNG
// device alike. The picture is compared with the one that `plot` draws of
// the same row against the world x values numpy computes, and its
// pixels show a drawn curve (an empty frame was drawn before).
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "python_runner.h"
#include "e2e_text.h"
#include "test_paths.h"
#include "artifacts.h"

namespace {

// A 256 x 256 image with a CD matrix and no CDELTn, whose row 128 swings
// over its whole range, and the linear world x values of its pixels
// (CRVAL1 + (k - CRPIX1) CD1_1, in double precision, computed by numpy).
void writeFixtures(const std::string &work) {
    const std::string out = runPython(
        "import numpy as np\nfrom astropy.io import fits\n"
        "y, x = np.mgrid[1:257, 1:257]\n"
        "hdu = fits.PrimaryHDU((np.sin(x / 9.0) * 100 + y).astype(np.float32))\n"
        "h = hdu.header\n"
        "h['CTYPE1'] = 'RA---TAN'; h['CTYPE2'] = 'DEC--TAN'\n"
        "h['CRPIX1'] = 128.5; h['CRPIX2'] = 128.5; h['CRVAL1'] = 150.0; h['CRVAL2'] = 2.0\n"
        "h['CD1_1'] = -2.8e-4; h['CD1_2'] = 0.0; h['CD2_1'] = 0.0; h['CD2_2'] = 2.8e-4\n"
        "hdu.writeto('" +
        work +
        "/img.fits')\n"
        "k = np.arange(1, 257, dtype=np.float64)\n"
        "xw = (k - h['CRPIX1']) * h['CD1_1'] + h['CRVAL1']\n"
        "fits.PrimaryHDU(xw).writeto('" +
        work +
        "/xw.fits')\n"
        "print('ok')\n");
    ASSERT_NE(out.find("ok"), std::string::npos) << out;
}

// Runs the program under its own X server with the startup lines and
// returns the plot window's picture as a PNG file in `work`. The picture is
// taken once the lines have run (they end by writing a file) and two dumps
// in a row are the same (the plot window has no clock in it).
std::string plotWindow(const std::string &work, const std::string &name,
                       const std::string &startup) {
    const std::string run = work + "/" + name;
    const std::string drawn = run + "/drawn.fits";
    const std::string cmd = (ZZ_SOURCE_DIR + "/tests/app/e2e/run_window.sh ") +
                            ZZ_BINARY_DIR + "/bin/zizuziv '" + run + "' '" + startup +
                            "\nwritefits \"" + drawn + "\", fits(1, 1)' '' 'steady after " + drawn +
                            "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::string result = readFile(run + "/result");
    EXPECT_NE(result.find("status 0"), std::string::npos)
        << readFile(run + "/stderr") << readFile(run + "/waits");
    EXPECT_NE(result.find("plot ok"), std::string::npos)
        << readFile(run + "/stderr") << readFile(run + "/waits");
    const std::string png = work + "/" + name + ".png";
    output(ZZ_PYTHON3 " " + ZZ_SOURCE_DIR + "/tests/app/e2e/xwd.py png '" + run + "/plot.xwd' '" + png +
           "'");
    return png;
}

// The console tool run on the lines; what it printed.
std::string console(const std::string &work, const std::string &lines) {
    std::ofstream(work + "/lines.davave") << lines;
    return output("cd '" + work +
                  "' && QT_QPA_PLATFORM=offscreen " + ZZ_BINARY_DIR +
                  "/bin/davave-console lines.davave 2>&1");
}

// How many columns of the plot's frame hold a drawn pixel well inside it
// (more than 8 pixels from the frame, so that tick marks do not count),
// and the frame's width; the frame is the rectangle of the longest runs of
// drawn pixels, drawn being any colour but the background at (1, 1).
std::pair<int, int> curveColumns(const QImage &image) {
    const QRgb background = image.pixel(1, 1);
    const int w = image.width(), h = image.height();
    auto drawn = [&](int x, int y) { return image.pixel(x, y) != background; };
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int x = 0; x < w; ++x) {
        int n = 0;
        for (int y = 0; y < h; ++y) n += drawn(x, y);
        if (n > h / 2) {
            if (left < 0) left = x;
            right = x;
        }
    }
    for (int y = 0; y < h; ++y) {
        int n = 0;
        for (int x = 0; x < w; ++x) n += drawn(x, y);
        if (n > w / 2) {
            if (top < 0) top = y;
            bottom = y;
        }
    }
    if (left < 0 || top < 0 || right - left < 40 || bottom - top < 40) return {0, 0};
    int columns = 0;
    for (int x = left + 9; x < right - 8; ++x) {
        bool any = false;
        for (int y = top + 9; y < bottom - 8 && !any; ++y) any = drawn(x, y);
        columns += any;
    }
    return {columns, right - left - 17};
}

} // namespace

TEST(FirstSteps, PlotOfACdMatrixImageRowHasItsCurveAndWorldAxis) {
    QTemporaryDir dir;
    const std::string work = dir.path().toStdString();
    writeFixtures(work);

    // The plot window, as the README's first steps give it, and as plot
    // draws the row against the world x values given explicitly.
    const std::string read = "a = readfits(\"" + work + "/img.fits\")\n";
    const std::string ours =
        plotWindow(work, "window", "plotdevice = \"/WINDOWS\"\n" + read + "plot a[*, 128]");
    const std::string peer = plotWindow(work, "reference",
                                        "plotdevice = \"/WINDOWS\"\n" + read + "xw = readfits(\"" +
                                            work + "/xw.fits\")\nplot xw, a[*, 128]");
    QImage window(QString::fromStdString(ours)), reference(QString::fromStdString(peer));
    ASSERT_FALSE(window.isNull()) << readFile(work + "/window/stderr");
    ASSERT_FALSE(reference.isNull()) << readFile(work + "/reference/stderr");
    window.save(gui::artifactDir() + QStringLiteral("/first-steps-window.png"));
    EXPECT_TRUE(window == reference) << "the plot window's x axis is not the world x axis";
    auto [columns, width] = curveColumns(window);
    EXPECT_GT(width, 100);
    EXPECT_GT(columns, width / 2) << columns << " of " << width << " columns hold the curve";

    // The PNG device the same.
    const std::string said = console(
        work, read + "plotdevice = \"ours.png/PNG\"\nplot a[*, 128]\nxw = readfits(\"" + work +
                  "/xw.fits\")\nplotdevice = \"peer.png/PNG\"\nplot xw, a[*, 128]\n");
    QImage png(QString::fromStdString(work + "/ours.png")),
        pngPeer(QString::fromStdString(work + "/peer.png"));
    ASSERT_FALSE(png.isNull()) << said;
    ASSERT_FALSE(pngPeer.isNull()) << said;
    png.save(gui::artifactDir() + QStringLiteral("/first-steps-device.png"));
    EXPECT_TRUE(png == pngPeer) << "the PNG device's x axis is not the world x axis";
    auto [pngColumns, pngWidth] = curveColumns(png.convertToFormat(QImage::Format_RGB32));
    EXPECT_GT(pngWidth, 100);
    EXPECT_GT(pngColumns, pngWidth / 2) << pngColumns << " of " << pngWidth;
}
