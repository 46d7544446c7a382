// The blank-value and PSF dialogs: when the value is passed, the PSF line
// with the image's centre and size, and the data the commands leave.
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>

#include <cmath>

#include "imRedCblank.h"
#include "imRedCreatePSF.h"
#include "imred_support.h"

// Both tests open a dialog through its menu entry, fill in fields, press Ok, and then check two
// things in turn. The command text is compared straight after Ok. The array itself is read after
// imred::settle, once the interpreter has worked through the line. Buffers carry over from one
// step to the next within a test, so the order of the steps matters.
TEST(ImRedBlankPsf, ClearBlankValues) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("buffer1 = fits(3, 3)"));
    // Dividing by zero plants an infinity at (2, 2), one kind of blank value; NaN gets its own
    // pass further down.
    ASSERT_TRUE(h.run("buffer1[2, 2] = 1.0 / 0"));
    auto *d = imred::openEntry<imRedCblank>(h, "Clear blank values...");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Zizuziv: cblank");
    EXPECT_EQ(imred::fieldBeside<QLineEdit>(d, "Replacement value:"), d->valueEdit);
    EXPECT_EQ(d->valueEdit->selectedText(), "0");
    imred::click(d->newBufferButton);
    imred::ok(d);
    // The untouched preset 0 adds no argument, whereas a typed 0.0 is passed on in the cases
    // below, so being numerically zero is not what drops the value.
    EXPECT_EQ(imred::lastEcho(), "buffer2 = cblank(buffer1)");
    ASSERT_TRUE(imred::settle(h));
    Fits f;
    ASSERT_TRUE(imred::variableArray("buffer2", f));
    EXPECT_EQ(imred::valueAt(f, 2, 2), 0.0);
    // The same Fits object is reused to show that storing into buffer2 left the infinity in
    // buffer1.
    ASSERT_TRUE(imred::variableArray("buffer1", f));
    EXPECT_TRUE(std::isinf(imred::valueAt(f, 2, 2)));

    const struct {
        const char *value, *command;
    } cases[] = {{"", "cblank buffer1"}, {"0.0", "cblank buffer1, 0.0"}, {"-1", "cblank buffer1, -1"}};
    for (const auto &c : cases) {
        // The first command stored its result in buffer2, so buffer1 has to be made current again
        // before the in-place form can name it.
        imred::makeCurrent("buffer1");
        d = imred::openEntry<imRedCblank>(h, "Clear blank values...");
        imred::retype(d->valueEdit, c.value);
        imred::ok(d);
        EXPECT_EQ(imred::lastQueued(), c.command);
        ASSERT_TRUE(imred::settle(h));
    }
    // The empty-value pass already replaced the infinity with 0. The passes with 0.0 and -1 then
    // found no blank pixel, which is why 0 is expected here and not -1.
    ASSERT_TRUE(imred::variableArray("buffer1", f));
    EXPECT_EQ(imred::valueAt(f, 2, 2), 0.0);
    // This time the blank is a NaN, and -1 differs from the default 0, so the result proves that
    // the typed value reached the interpreter.
    ASSERT_TRUE(h.run("buffer1[2, 2] = 0.0 / 0"));
    d = imred::openEntry<imRedCblank>(h, "Clear blank values...");
    imred::retype(d->valueEdit, "-1");
    imred::ok(d);
    ASSERT_TRUE(imred::settle(h));
    ASSERT_TRUE(imred::variableArray("buffer1", f));
    EXPECT_EQ(imred::valueAt(f, 2, 2), -1.0);
}

TEST(ImRedBlankPsf, CreatePsf) {
    gui::windowHarness h;
    auto *d = imred::openEntry<imRedCreatePSF>(h, "Create PSF...");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Zizuziv: psf");
    EXPECT_EQ(imred::fieldBeside<QSpinBox>(d, "Size of cosine bell:", 1), d->bellSize2Spin);
    EXPECT_EQ(imred::fieldBeside<QSpinBox>(d, "Number of stars:"), d->starsSpin);
    EXPECT_EQ(d->thresholdEdit->selectedText(), "5");
    QWidget *chain[] = {d->thresholdEdit, d->fwhmEdit, d->starsSpin, d->bellSize1Spin, d->bellSize2Spin,
                        d->newBufferButton};
    for (int i = 1; i < 6; ++i) EXPECT_EQ(imred::nextTabStop(chain[i - 1]), chain[i]) << i;
    imred::ok(d);
    // The cosine bell is centred at half the axis plus one: 256 / 2 + 1 = 129. The star count 10
    // ends up inside resize, and 10 and 15 are the two bell sizes.
    EXPECT_EQ(imred::lastEcho(), "buffer1 = psf(buffer1, resize(find(buffer1, 5, 5), 2, 10), /median) * "
                                 "cosbell(129, 129, 10, 15, naxis1 = 256, naxis2 = 256)");

    // The queued line writes to buffer1, so it must finish before buffer1 is replaced by the
    // odd-sized array.
    ASSERT_TRUE(imred::settle(h));
    ASSERT_TRUE(h.run("buffer1 = fits(255, 255)"));
    d = imred::openEntry<imRedCreatePSF>(h, "Create PSF...");
    imred::retype(d->thresholdEdit, "3.5");
    imred::retype(d->starsSpin, "4");
    imred::retype(d->bellSize1Spin, "6");
    imred::click(d->newBufferButton);
    imred::ok(d);
    // With 255 pixels the integer division gives 255 / 2 + 1 = 128. The three retyped fields land
    // as 3.5 in find, 4 in resize and 6 in cosbell, while the FWHM 5 and the second bell size 15
    // keep their presets.
    EXPECT_EQ(imred::lastQueued(), "buffer2 = psf(buffer1, resize(find(buffer1, 3.5, 5), 2, 4), /median) * "
                                   "cosbell(128, 128, 6, 15, naxis1 = 255, naxis2 = 255)");
    ASSERT_TRUE(imred::settle(h));

    // No array at Ok: nothing queued, the dialog gone.
    QPointer<imRedCreatePSF> p = imred::openEntry<imRedCreatePSF>(h, "Create PSF...");
    // The array is taken away while the dialog is already open, so it is the check made at Ok that
    // gets exercised. The QPointer turns null when the dialog is deleted.
    h.window->currentDataBuffer = nullptr;
    const int queued = gui::queuedLines().size();
    imred::ok(p);
    ASSERT_TRUE(imred::settle(h));
    EXPECT_EQ(gui::queuedLines().size(), queued);
    EXPECT_TRUE(p.isNull());
}
