// The wavelengths that the cube display dialog shows for channels: channel
// c of a cube lies at CRVAL3 + (c - CRPIX3) x CDELT3, and without spectral
// keys (1, 1, 1) channel c reads c, also for the last channel.
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <string>

#include "CubeDisplayDialog.h"
#include "ZenMainWindow.h"
#include "gui_harness.h"
#include "python_runner.h"
#include "../viewers/viewer_helpers.h"

namespace {

// Two 4 x 4 x 512 cubes written by astropy: one without spectral keys, one
// with CRPIX3 10, CRVAL3 5000, CDELT3 2 and CUNIT3 "Angstrom".
void writeCubes(const std::string &dir) {
    const std::string out = runPython(
        "import numpy as np\nfrom astropy.io import fits\n"
        "data = np.zeros((512, 4, 4), dtype=np.float32)\n"
        "fits.PrimaryHDU(data).writeto('" + dir + "/plain.fits')\n"
        "h = fits.PrimaryHDU(data)\n"
        "h.header['CRPIX3'] = 10.0\nh.header['CRVAL3'] = 5000.0\nh.header['CDELT3'] = 2.0\n"
        "h.header['CUNIT3'] = 'Angstrom'\n"
        "h.writeto('" + dir + "/wcs.fits')\nprint('ok')\n");
    ASSERT_EQ(out, "ok\n");
}

QString fixed(double v) { return QString::asprintf("%8.5f", v); }

struct cubeCase {
    const char *file;
    double crpix, crval, cdelt;
    const char *unit;
};

} // namespace

TEST(CubeLabels, ChannelWavelengthsFollowTheHeaderFormula) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString();
    writeCubes(path);
    gui::windowHarness h;
    CubeDisplayDialog *d = h.window->cubeDisplay;
    QAction *entry = viewers::menuEntry(h.window, "Cube Display...");
    ASSERT_NE(entry, nullptr);

    const cubeCase cases[] = {{"plain.fits", 1, 1, 1, ""}, {"wcs.fits", 10, 5000, 2, "Angstrom"}};
    for (const cubeCase &k : cases) {
        SCOPED_TRACE(k.file);
        ASSERT_TRUE(h.run(QString::fromStdString("cube = readfits(\"" + path + "/" + k.file + "\")")));
        entry->trigger();
        ASSERT_TRUE(d->isVisible());
        auto at = [&](int c) { return k.crval + (c - k.crpix) * k.cdelt; };
        EXPECT_EQ(d->labels[0]->text(), fixed(at(1)));
        EXPECT_EQ(d->labels[2]->text(), fixed(at(512)));
        for (int c : {256, 1, 10, 512, 256}) {
            SCOPED_TRACE(c);
            d->channelSlider->setValue(c);
            ASSERT_EQ(d->centerSpin->value(), c);
            EXPECT_EQ(d->labels[1]->text(), QStringLiteral("Center at ") + fixed(at(c)) +
                                                QStringLiteral(" +- ") +
                                                fixed(d->linemapWidth() * k.cdelt) +
                                                QLatin1Char(' ') + QLatin1String(k.unit));
            EXPECT_EQ(d->centerEdit->text(), QString::number(at(c), 'g', 6));
        }
        d->hide();
    }
}
