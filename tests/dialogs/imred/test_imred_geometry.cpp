// The geometry dialogs (rotate, shift, crop, resize, rebin) opened from the
// "&ImRed" menu: presets from the current array, the in-place and
// new-buffer commands, and the arrays the interpreter leaves.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>

#include "imRedCrop.h"
#include "imRedRebin.h"
#include "imRedResize.h"
#include "imRedRotate.h"
#include "imRedShift.h"
#include "imred_support.h"

namespace {

// A 9 x 9 image in buffer1 with one pixel of 7 at (7, 5).
void marked(gui::windowHarness &h) {
    // ASSERT_TRUE returns from the function it stands in, without a value, so a helper that uses
    // it has to be void.
    ASSERT_TRUE(h.run("buffer1 = fits(9, 9)"));
    // The pixel lies off the centre (5, 5), so a rotation visibly moves it.
    ASSERT_TRUE(h.run("buffer1[7, 5] = 7"));
}

} // namespace

TEST(ImRedGeometry, Rotate) {
    gui::windowHarness h;
    marked(h);
    auto *d = imred::openEntry<imRedRotate>(h, "Rotate...");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Zizuziv: rotate");
    EXPECT_EQ(imred::fieldBeside<QLineEdit>(d, "Rotation angle (degrees):"), d->angleEdit);
    EXPECT_EQ(imred::fieldBeside<QLineEdit>(d, "Center of rotation:", 1), d->centerYEdit);
    EXPECT_EQ(d->angleEdit->selectedText(), "0.0");
    // The centre of a 9-pixel axis is 9 / 2 + 1 = 5.
    EXPECT_EQ(d->centerXEdit->text(), "5");
    imred::ok(d);
    // The angle is passed as it stands, 0.0, and is not shortened to 0 as in the probe dialog of
    // the base tests. The untouched centre is left out. Turning by zero keeps the marked pixel in
    // place for the next step.
    EXPECT_EQ(imred::lastEcho(), "rotate buffer1, 0.0");

    // Editing a centre field, even back to its text, adds the centre.
    d = imred::openEntry<imRedRotate>(h, "Rotate...");
    imred::retype(d->angleEdit, "180");
    imred::retype(d->centerYEdit, "5");
    imred::ok(d);
    EXPECT_EQ(imred::lastQueued(), "rotate buffer1, 180, 5, 5");
    ASSERT_TRUE(imred::settle(h));
    Fits f;
    ASSERT_TRUE(imred::variableArray("buffer1", f));
    // Half a turn about (5, 5) takes x = 7 to 2 * 5 - 7 = 3 and leaves y = 5. The tolerance allows
    // for rounding in the rotation.
    EXPECT_NEAR(imred::valueAt(f, 3, 5), 7.0, 1e-4);

    d = imred::openEntry<imRedRotate>(h, "Rotate...");
    imred::retype(d->angleEdit, "30");
    // A centre outside the 9 by 9 image is accepted and passed on without clamping.
    imred::retype(d->centerXEdit, "100");
    imred::retype(d->centerYEdit, "120");
    imred::click(d->newBufferButton);
    imred::ok(d);
    EXPECT_EQ(imred::lastQueued(), "buffer2 = rotate(buffer1, 30, 100, 120)");
    ASSERT_TRUE(imred::settle(h));
}

TEST(ImRedGeometry, Shift) {
    gui::windowHarness h;
    marked(h);
    auto *d = imred::openEntry<imRedShift>(h, "Shift...");
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->isCube);
    // For a flat image the Z field is still in the form but disabled, and the command carries two
    // shifts.
    EXPECT_FALSE(d->zShiftEdit->isEnabled());
    EXPECT_FALSE(imred::fieldBeside<QLineEdit>(d, "Z shift (pixels):") == nullptr);
    EXPECT_EQ(imred::nextTabStop(d->yShiftEdit), d->wrapButton);
    // With autoExclusive on, checking one button would uncheck its sibling. Here wrap and new
    // buffer must both stay checked, as the command below shows.
    EXPECT_FALSE(d->wrapButton->autoExclusive());
    imred::click(d->wrapButton);
    imred::click(d->newBufferButton);
    imred::ok(d);
    EXPECT_EQ(imred::lastQueued(), "buffer2 = shift(buffer1, 0, 0, /wrap)");
    ASSERT_TRUE(imred::settle(h));
    // The result went to buffer2; the in-place cases that follow need buffer1 as the current
    // buffer.
    imred::makeCurrent("buffer1");

    const struct {
        const char *x, *y, *command;
    } cases[] = {{"", "0.000", "shift buffer1, 0, 0"}, {"1.50", "-2", "shift buffer1, 1.50, -2"}};
    for (const auto &c : cases) {
        d = imred::openEntry<imRedShift>(h, "Shift...");
        imred::retype(d->xShiftEdit, c.x);
        imred::retype(d->yShiftEdit, c.y);
        imred::ok(d);
        EXPECT_EQ(imred::lastQueued(), c.command);
    }
    d = imred::openEntry<imRedShift>(h, "Shift...");
    imred::retype(d->xShiftEdit, "-1");
    imred::ok(d);
    ASSERT_TRUE(imred::settle(h));
    Fits f;
    ASSERT_TRUE(imred::variableArray("buffer1", f));
    // Three in-place shifts have run by now, so the marked pixel is no longer easy to place; the
    // check is that shifting keeps the axis length.
    EXPECT_EQ(f.naxis[1], 9);

    // A cube: whole pixels, three values.
    ASSERT_TRUE(h.run("buffer1 = fits(4, 4, 3)"));
    d = imred::openEntry<imRedShift>(h, "Shift...");
    EXPECT_TRUE(d->isCube);
    EXPECT_TRUE(d->zShiftEdit->isEnabled());
    // On a cube the field does not take the decimal point, so typing 1.5 leaves 15 in it. The
    // untouched Y gives 0, and Z is always part of the three values here.
    imred::retype(d->xShiftEdit, "1.5");
    imred::retype(d->zShiftEdit, "1");
    imred::ok(d);
    EXPECT_EQ(imred::lastQueued(), "shift buffer1, 15, 0, 1");
    ASSERT_TRUE(imred::settle(h));
}

TEST(ImRedGeometry, Crop) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("buffer1 = fits(120, 50)"));
    ASSERT_TRUE(h.run("buffer1[10, 3] = 4"));
    auto *d = imred::openEntry<imRedCrop>(h, "Crop...");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Zizuziv: crop");
    EXPECT_FALSE(imred::button(d, "Help")->isVisible());
    EXPECT_EQ(imred::fieldBeside<QSpinBox>(d, "Y axis:", 1), d->yToSpin);
    // The upper limits and the preset end values come from the array's axes, 120 and 50.
    EXPECT_EQ(d->xToSpin->maximum(), 120);
    EXPECT_EQ(d->yToSpin->value(), 50);
    EXPECT_FALSE(d->zFromSpin->isEnabled());
    imred::ok(d);
    // An axis left at its full range is written as *, without numbers.
    EXPECT_EQ(imred::lastQueued(), "buffer1 = buffer1[*,*]");

    d = imred::openEntry<imRedCrop>(h, "Crop...");
    imred::retype(d->xFromSpin, "10");
    imred::retype(d->xToSpin, "100");
    imred::click(d->newBufferButton);
    imred::ok(d);
    EXPECT_EQ(imred::lastQueued(), "buffer2 = buffer1[10:100,*]");
    ASSERT_TRUE(imred::settle(h));
    Fits f;
    ASSERT_TRUE(imred::variableArray("buffer2", f));
    // Both ends are included: 100 - 10 + 1 = 91 columns. The pixel set at (10, 3) therefore
    // becomes (1, 3), since column 10 is now the first.
    EXPECT_EQ(f.naxis[1], 91);
    EXPECT_EQ(f.naxis[2], 50);
    EXPECT_EQ(imred::valueAt(f, 1, 3), 4.0);

    imred::makeCurrent("buffer1");
    d = imred::openEntry<imRedCrop>(h, "Crop...");
    imred::retype(d->xFromSpin, "10");
    imred::retype(d->xToSpin, "10");
    imred::retype(d->yFromSpin, "2");
    imred::ok(d);
    // Equal ends collapse to the single index 10, and narrowing one end of Y is enough to write
    // out both numbers.
    EXPECT_EQ(imred::lastQueued(), "buffer1 = buffer1[10,2:50]");

    // A spectrum gives one range, a cube three.
    ASSERT_TRUE(h.run("buffer1 = fits(30)"));
    d = imred::openEntry<imRedCrop>(h, "Crop...");
    EXPECT_FALSE(d->yToSpin->isEnabled());
    imred::retype(d->xToSpin, "20");
    imred::ok(d);
    // The range is written out as soon as one end differs from the full axis, even though it still
    // starts at 1.
    EXPECT_EQ(imred::lastQueued(), "buffer1 = buffer1[1:20]");
    ASSERT_TRUE(h.run("buffer1 = fits(5, 6, 7)"));
    d = imred::openEntry<imRedCrop>(h, "Crop...");
    imred::retype(d->zFromSpin, "3");
    imred::ok(d);
    EXPECT_EQ(imred::lastQueued(), "buffer1 = buffer1[*,*,3:7]");
    ASSERT_TRUE(imred::settle(h));
    ASSERT_TRUE(imred::variableArray("buffer1", f));
    // Planes 3 to 7 inclusive make 7 - 3 + 1 = 5.
    EXPECT_EQ(f.naxis[3], 5);

    // No array at Ok: nothing queued, the dialog gone.
    QPointer<imRedCrop> c = imred::openEntry<imRedCrop>(h, "Crop...");
    // The array disappears between opening the dialog and Ok, so the presets are valid but the
    // command can no longer be built.
    h.window->currentDataBuffer = nullptr;
    const int queued = gui::queuedLines().size();
    imred::ok(c);
    ASSERT_TRUE(imred::settle(h));
    EXPECT_EQ(gui::queuedLines().size(), queued);
    EXPECT_TRUE(c.isNull());
}

TEST(ImRedGeometry, ResizeAndRebin) {
    gui::windowHarness h;
    auto *r = imred::openEntry<imRedResize>(h, "Resize...");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->windowTitle(), "Zizuziv: resize");
    EXPECT_EQ(r->xSizeSpin->value(), 256);
    EXPECT_EQ(r->focusWidget(), r->xSizeSpin);
    // A flat image shows a depth of 1 in the disabled Z box, and that value stays out of the
    // command below.
    EXPECT_EQ(r->zSizeSpin->value(), 1);
    EXPECT_EQ(r->zSizeSpin->maximum(), 32000);
    EXPECT_FALSE(r->zSizeSpin->isEnabled());
    EXPECT_FALSE(imred::fieldBeside<QSpinBox>(r, "Z axis:")->isEnabled());
    imred::retype(r->xSizeSpin, "512");
    imred::retype(r->ySizeSpin, "512");
    imred::ok(r);
    EXPECT_EQ(imred::lastEcho(), "resize buffer1, 512, 512");
    ASSERT_TRUE(imred::settle(h));
    Fits f;
    ASSERT_TRUE(imred::variableArray("buffer1", f));
    EXPECT_EQ(f.naxis[1], 512);

    auto *b = imred::openEntry<imRedRebin>(h, "Rebin...");
    ASSERT_NE(b, nullptr);
    // Rebin allows a larger Z size than resize does, 320000 against 32000, so the two limits must
    // not be merged.
    EXPECT_EQ(b->zSizeSpin->maximum(), 320000);
    EXPECT_FALSE(b->zSizeSpin->isEnabled());
    // imred::fieldBeside returns the field and not its label, so the label is looked up by its
    // text. In rebin the label stays enabled although its spin box is disabled.
    for (QLabel *l : b->findChildren<QLabel *>())
        if (l->text() == "Z axis:") {
            EXPECT_TRUE(l->isEnabled());
        }
    imred::retype(b->xSizeSpin, "64");
    imred::retype(b->ySizeSpin, "32");
    imred::ok(b);
    EXPECT_EQ(imred::lastQueued(), "rebin buffer1, 64, 32");

    ASSERT_TRUE(h.run("buffer1 = fits(8, 8, 50)"));
    b = imred::openEntry<imRedRebin>(h, "Rebin...");
    EXPECT_TRUE(b->zSizeSpin->isEnabled());
    imred::retype(b->xSizeSpin, "4");
    imred::retype(b->ySizeSpin, "4");
    imred::click(b->newBufferButton);
    imred::ok(b);
    // On a cube the depth is passed even when it was not edited: 50 is the preset from the third
    // axis.
    EXPECT_EQ(imred::lastQueued(), "buffer2 = rebin(buffer1, 4, 4, 50)");
    ASSERT_TRUE(imred::settle(h));
    ASSERT_TRUE(imred::variableArray("buffer2", f));
    EXPECT_EQ(f.naxis[1], 4);
    EXPECT_EQ(f.naxis[3], 50);

    // buffer2, just made, measures 4 by 4 by 50. Going back to buffer1 is what gives the presets 8
    // and 8 in the resize line.
    imred::makeCurrent("buffer1");
    r = imred::openEntry<imRedResize>(h, "Resize...");
    imred::retype(r->zSizeSpin, "60");
    imred::ok(r);
    EXPECT_EQ(imred::lastQueued(), "resize buffer1, 8, 8, 60");
    ASSERT_TRUE(imred::settle(h));
}
