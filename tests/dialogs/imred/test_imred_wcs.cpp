// The world-coordinate dialog: the nine fields as the header holds them,
// rows greyed for missing axes, and the lines Ok queues for what the user
// changed, with the header they leave behind.
#include <QLineEdit>
#include <QPointer>

#include "imRedSetWCS.h"
#include "imred_support.h"

namespace {

// Opens the dialog on the harness window's current buffer and returns the one found open. Callers
// assert on the pointer before reading any field.
imRedSetWCS *openWcs(gui::windowHarness &h) {
    imRedSetWCS::createAndShow(h.window);
    return imred::openDialog<imRedSetWCS>();
}

// The order is row by row, CRPIX, CRVAL and CDELT of axis 1, then of axis 2, then of axis 3, so
// expected lists read in threes. The queued setwcs line groups its values differently: both CRPIX,
// both CRVAL, both CDELT.
QStringList fieldTexts(const imRedSetWCS *d) {
    QStringList t;
    for (QLineEdit *e : {d->crpix1, d->crval1, d->cdelt1, d->crpix2, d->crval2, d->cdelt2, d->crpix3, d->crval3,
                         d->cdelt3})
        t << e->text();
    return t;
}

// The preset -12345 comes back when getFloatKey stores nothing, so a test can expect that number
// for a key that is gone.
double key(const Fits &f, const char *name) {
    double v = -12345;
    f.getFloatKey(name, v);
    return v;
}

} // namespace

TEST(ImRedWcs, PlainHeaderShowsOnesAndQueuesOnlyChanges) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("buffer1 = fits(16, 8)"));
    imRedSetWCS *d = openWcs(h);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Zizuziv: setwcs");
    EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(d->newBufferButton, nullptr);
    EXPECT_FALSE(imred::button(d, "Help")->isVisible());
    // A fresh array shows 1 in every field, the greyed third row included.
    EXPECT_EQ(fieldTexts(d), QStringList({"1", "1", "1", "1", "1", "1", "1", "1", "1"}));
    EXPECT_EQ(imred::fieldBeside<QLineEdit>(d, "CRVAL2"), d->crval2);
    EXPECT_TRUE(d->crval2->isEnabled());
    EXPECT_FALSE(d->crpix3->isEnabled());
    EXPECT_FALSE(d->cdelt3->isEnabled());

    // Ok without an edit queues nothing.
    const int queued = gui::queuedLines().size();
    imred::click(imred::button(d, "Ok"));
    ASSERT_TRUE(imred::settle(h));
    EXPECT_EQ(gui::queuedLines().size(), queued);

    // Typing the old text back still counts; all six values go.
    d = openWcs(h);
    imred::retype(d->crval2, "1");
    imred::retype(d->cdelt1, "0.5");
    imred::click(imred::button(d, "Ok"));
    // The changed CDELT1 is the fifth value after the buffer name; the retyped CRVAL2 is the
    // fourth and still reads 1.
    EXPECT_EQ(imred::lastQueued(), "setwcs buffer1, 1, 1, 1, 1, 0.5, 1");
    // The count dates from before the first Ok, which added nothing, so one more line means both
    // edits went out together.
    EXPECT_EQ(gui::queuedLines().size(), queued + 1);
    ASSERT_TRUE(imred::settle(h));
    Fits f;
    ASSERT_TRUE(imred::variableArray("buffer1", f));
    EXPECT_EQ(f.getCDELT(1), 0.5);
}

TEST(ImRedWcs, CubeKeysFullPrecisionAndRotatedMatrix) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("buffer1 = fits(6, 5, 4)"));
    ASSERT_TRUE(h.run("setwcs buffer1, 3, 2, 150.1191667, -2.5, -0.0001, 0.0001"));
    ASSERT_TRUE(h.run("setfitskey buffer1, \"CD1_1\", -0.00008"));
    // One off-diagonal element is enough to make the matrix a rotated one.
    ASSERT_TRUE(h.run("setfitskey buffer1, \"CD1_2\", 0.00003"));
    ASSERT_TRUE(h.run("setfitskey buffer1, \"CD2_2\", 0.00008"));
    ASSERT_TRUE(h.run("setfitskey buffer1, \"CRVAL3\", 21000.5"));

    imRedSetWCS *d = openWcs(h);
    ASSERT_NE(d, nullptr);
    // The fields show six significant digits, 150.119 for 150.1191667, and the increments come
    // from CD1_1 and CD2_2, not from the earlier setwcs values of 0.0001.
    EXPECT_EQ(fieldTexts(d),
              (QStringList{"3", "150.119", "-8e-05", "2", "-2.5", "8e-05", "1", "21000.5", "1"}));
    EXPECT_TRUE(d->crpix3->isEnabled());

    // CRPIX1 and CRVAL3: the setwcs line first, the values not edited in
    // full precision; the matrix goes, its diagonal kept as increments.
    imred::retype(d->crpix1, "3.5");
    imred::retype(d->crval3, "21001");
    imred::retype(d->cdelt3, "0.25");
    const int queued = gui::queuedLines().size();
    imred::click(imred::button(d, "Ok"));
    const QStringList q = gui::queuedLines().mid(queued);
    // 150.1191667 was not edited and must not be cut to the 150.119 on display. The setwcs line
    // carries only axes 1 and 2, so each edited value of axis 3 needs its own setfitskey line;
    // CRPIX3 was left alone and gets none.
    EXPECT_EQ(q, (QStringList{"setwcs buffer1, 3.5, 2, 150.1191667, -2.5, -8e-05, 8e-05",
                              "setfitskey buffer1, \"CRVAL3\", 21001", "setfitskey buffer1, \"CD3_3\", 0.25"}));
    ASSERT_TRUE(imred::settle(h));
    Fits f;
    ASSERT_TRUE(imred::variableArray("buffer1", f));
    EXPECT_DOUBLE_EQ(f.getCRPIX(1), 3.5);
    EXPECT_DOUBLE_EQ(f.getCRVAL(1), 150.1191667);
    EXPECT_DOUBLE_EQ(f.getCDELT(1), -8e-05);
    // The sentinel shows that CD1_2, 0.00003 before Ok, is no longer in the header.
    EXPECT_EQ(key(f, "CD1_2"), -12345);
    EXPECT_DOUBLE_EQ(f.getCRVAL(3), 21001);
    EXPECT_DOUBLE_EQ(f.getCDELT(3), 0.25);
}

TEST(ImRedWcs, SpectrumGreysTwoRowsAndNoArrayBuildsOnlyTheLine) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("buffer1 = fits(32)"));
    imRedSetWCS *d = openWcs(h);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->cdelt1->isEnabled());
    EXPECT_FALSE(d->crpix2->isEnabled());
    EXPECT_FALSE(d->crval3->isEnabled());
    // Rows for missing axes are greyed but stay on show.
    EXPECT_TRUE(d->crpix2->isVisible());
    d->reject();

    // Without an array only the buffer line stands.
    h.window->currentDataBuffer = nullptr;
    imRedSetWCS::createAndShow(h.window);
    d = imred::openDialog<imRedSetWCS>();
    ASSERT_NE(d, nullptr);
    // The fields are null in this state, so nothing here may read their text.
    EXPECT_EQ(d->crpix1, nullptr);
    EXPECT_EQ(imred::button(d, "Ok"), nullptr);
    d->reject();
}
