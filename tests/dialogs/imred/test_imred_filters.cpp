// The model-image dialogs (Gauss, ellipse, Moffat, Airy) opened from the
// "Create Filter" menu: their preset sizes and centres, the optional shape
// arguments, empty fields, and the image the interpreter then makes.
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>

#include "imFilterAiry.h"
#include "imFilterEllipse.h"
#include "imFilterGauss.h"
#include "imFilterMoffat.h"
#include "imred_support.h"
#include "test_paths.h"
#include "artifacts.h"

namespace {

// Triggers a filter menu entry by its position and returns the dialog that appears, or null if
// none does, which the last test relies on. Positions 0 to 3 stand for Gauss, ellipse, Moffat and
// Airy, so reordering the menu breaks these tests. From there each command test edits fields,
// presses Ok and compares the queued or echoed line. Where the resulting image matters,
// imred::settle comes before the array is read.
template <typename T> T *openFilter(gui::windowHarness &h, int entry) {
    h.window->filterMenu->actions().at(entry)->trigger();
    return imred::openDialog<T>();
}

} // namespace

TEST(ImRedFilters, GaussPresetsCommandAndImage) {
    gui::windowHarness h;
    auto *d = openFilter<imFilterGauss>(h, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Zizuziv: gauss");
    // The index picks one of several fields in the same row; 1 is the second, here the Y size.
    EXPECT_EQ(imred::fieldBeside<QSpinBox>(d, "Size of array:", 1), d->sizeY);
    EXPECT_EQ(imred::fieldBeside<QLineEdit>(d, "Center:", 0), d->centerX);
    EXPECT_EQ(imred::fieldBeside<QLineEdit>(d, "FWHM 1 (Pixels):"), d->fwhm1);
    EXPECT_EQ(imred::fieldBeside<QLineEdit>(d, "FWHM 2 (-1 for circular):"), d->fwhm2);
    EXPECT_EQ(imred::fieldBeside<QLineEdit>(d, "Rotation (degrees):"), d->angle);
    EXPECT_EQ(d->sizeX->text(), "256");
    // The preset centre is half the axis plus one, 256 / 2 + 1 = 129.
    EXPECT_EQ(d->centerY->text(), "129");
    EXPECT_EQ(d->fwhm1->selectedText(), "5.0");
    // The picture the user sees: the form drawn on the window's own
    // background, with dark text on it.
    const QImage shot = d->grab().toImage();
    shot.save(gui::artifactDir() + QStringLiteral("/imred_gauss.png"));
    // The grabbed picture is measured in device pixels, so on a scaled display it is larger than
    // the widget's own size by the pixel ratio.
    EXPECT_EQ(shot.size(), d->size() * shot.devicePixelRatio());
    // Counts pixels with a grey level below 80 out of 255. A form whose text was missing or drawn
    // in a light colour would fall short of the 200 required.
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 80;
    EXPECT_GT(dark, 200);
    QWidget *chain[] = {d->sizeX, d->sizeY, d->centerX, d->centerY, d->fwhm1, d->fwhm2, d->angle, d->newBufferButton};
    for (int i = 1; i < 8; ++i) EXPECT_EQ(imred::nextTabStop(chain[i - 1]), chain[i]) << i;
    imred::click(imred::button(d, "Ok"));
    // An untouched form passes a single FWHM, with neither a second width nor an angle.
    EXPECT_EQ(imred::lastEcho(), "buffer1 = gauss(129, 129, 5.0, naxis1 = 256, naxis2 = 256)");
    ASSERT_TRUE(imred::settle(h));
    Fits g;
    ASSERT_TRUE(imred::variableArray("buffer1", g));
    EXPECT_EQ(g.naxis[1], 256);
    // The peak is 1 at the preset centre, and three pixels further along Y the value must have
    // fallen, so a flat image would fail.
    EXPECT_EQ(imred::valueAt(g, 129, 129), 1.0);
    EXPECT_LT(imred::valueAt(g, 129, 132), 1.0);

    // Shape arguments, empty fields; into a new buffer, buffer1 unchanged.
    const struct {
        // The shape arguments are positional, so an angle can follow only a second FWHM. In the
        // first row FWHM 2 is -1.0 and the angle 30 is dropped; in the second the angle 0.0 is
        // left out; the third passes both. In the last row the empty centre and FWHM each become
        // 0.
        const char *f1, *f2, *angle, *cx, *command;
    } cases[] = {
        {"5.0", "-1.0", "30", "129", "buffer2 = gauss(129, 129, 5.0, naxis1 = 20, naxis2 = 10)"},
        {"5.0", "3", "0.0", "129", "buffer2 = gauss(129, 129, 5.0, 3, naxis1 = 20, naxis2 = 10)"},
        {"4", "3", "-15", "129", "buffer2 = gauss(129, 129, 4, 3, -15, naxis1 = 20, naxis2 = 10)"},
        {"", "-1.0", "0.0", "", "buffer2 = gauss(0, 129, 0, naxis1 = 20, naxis2 = 10)"},
    };
    for (const auto &c : cases) {
        // Freeing buffer2 makes it the first unused name again; otherwise the second round would
        // be stored in buffer3.
        ASSERT_TRUE(h.run("free buffer2"));
        imred::makeCurrent("buffer1");
        d = openFilter<imFilterGauss>(h, 0);
        // Changing the size does not move the centre: centerY is never retyped here, and each
        // command still carries 129 for an array 10 pixels high.
        imred::retype(d->sizeX, "20");
        imred::retype(d->sizeY, "10");
        imred::retype(d->fwhm1, c.f1);
        imred::retype(d->fwhm2, c.f2);
        imred::retype(d->angle, c.angle);
        imred::retype(d->centerX, c.cx);
        imred::click(d->newBufferButton);
        EXPECT_TRUE(d->newBufferButton->isChecked());
        imred::click(imred::button(d, "Ok"));
        EXPECT_EQ(imred::lastQueued(), c.command);
        ASSERT_TRUE(imred::settle(h));
    }
    // buffer2 now holds the result of the last row, since each round freed the one before.
    Fits n;
    ASSERT_TRUE(imred::variableArray("buffer2", n));
    EXPECT_EQ(n.naxis[1], 20);
    EXPECT_EQ(n.naxis[2], 10);
    ASSERT_TRUE(imred::variableArray("buffer1", g));
    EXPECT_EQ(g.naxis[1], 256);
    EXPECT_EQ(currentVariableName(h.window->mainView), "buffer2");
}

TEST(ImRedFilters, EllipseMoffatAiryCommands) {
    gui::windowHarness h;
    // An uneven shape tells the two axes apart: 255 / 2 + 1 = 128 and 1 / 2 + 1 = 1.
    ASSERT_TRUE(h.run("buffer1 = fits(255, 1)"));
    auto *e = openFilter<imFilterEllipse>(h, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), "Zizuziv: ellipse");
    EXPECT_EQ(e->centerX->text(), "128");
    EXPECT_EQ(e->centerY->text(), "1");
    EXPECT_EQ(imred::fieldBeside<QSpinBox>(e, "Major Axis (Pixels):"), e->major);
    // An angle without a second axis has no effect on the command; the next dialog sets minor to 3
    // and then both values appear.
    imred::retype(e->angle, "40");
    imred::click(imred::button(e, "Ok"));
    EXPECT_EQ(imred::lastQueued(), "buffer1 = ellipse(128, 1, 5, naxis1 = 255, naxis2 = 1)");
    // The earlier line need not have run yet. It makes a 255 by 1 image again, so the presets are
    // the same either way.
    e = openFilter<imFilterEllipse>(h, 1);
    imred::retype(e->minor, "3");
    imred::retype(e->angle, "40");
    imred::click(imred::button(e, "Ok"));
    EXPECT_EQ(imred::lastQueued(), "buffer1 = ellipse(128, 1, 5, 3, 40, naxis1 = 255, naxis2 = 1)");

    auto *m = openFilter<imFilterMoffat>(h, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->power->selectedText(), "1.0");
    imred::retype(m->power, "2.5");
    imred::retype(m->fwhm2, "7");
    imred::click(imred::button(m, "Ok"));
    // The power 2.5 comes before the widths, and the untouched angle is left out even though a
    // second FWHM is given.
    EXPECT_EQ(imred::lastQueued(), "buffer1 = moffat(128, 1, 2.5, 5.0, 7, naxis1 = 255, naxis2 = 1)");

    ASSERT_TRUE(imred::settle(h));
    ASSERT_TRUE(h.run("buffer1 = fits(256, 256)"));
    auto *a = openFilter<imFilterAiry>(h, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->windowTitle(), "Zizuziv: airy");
    EXPECT_EQ(imred::fieldBeside<QDoubleSpinBox>(a, "Pixel scale (arcseconds):"), a->pixelScale);
    // The spin boxes' text goes into the command with its trailing zeros, so the number of
    // decimals set on each box is part of the expected line.
    EXPECT_EQ(a->diameter->text(), "8.200");
    imred::click(imred::button(a, "Ok"));
    EXPECT_EQ(imred::lastQueued(), "buffer1 = airy(8.200, 0.01300, 2.20000, naxis1 = 256, naxis2 = 256)");
    ASSERT_TRUE(imred::settle(h));
}

TEST(ImRedFilters, LongAxisIsClampedButCentredOnTheArray) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("buffer1 = fits(70000, 10)"));
    auto *d = openFilter<imFilterGauss>(h, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->sizeX->value(), 50000);
    EXPECT_EQ(d->sizeY->value(), 10);
    // The centre comes from the real axis, 70000 / 2 + 1 = 35001. Working from the clamped 50000
    // would give 25001.
    EXPECT_EQ(d->centerX->text(), "35001");
    EXPECT_EQ(d->centerY->text(), "6");
    d->reject();

    // Without an array the menu opens nothing.
    ASSERT_TRUE(h.run("buffer1 = 5"));
    ASSERT_TRUE(imred::settle(h));
    h.window->currentDataBuffer = nullptr;
    EXPECT_EQ(openFilter<imFilterMoffat>(h, 2), nullptr);
}
