// The cube display dialog on a cube written by astropy: "Cube Display..."
// fills it from the current buffer, channels and wavelengths follow each
// other as the user types, the slider moves the centre, and "Ok" applies
// the mode and line map to the buffer; Escape applies nothing.
#include <QButtonGroup>
#include "test_dir.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "CubeDisplayDialog.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "buffer_lookup.h"
#include "python_runner.h"
#include "shellDialogs.h"
#include "viewer_helpers.h"

namespace {

void writeCube() {
    QDir().mkpath(zz::qTestPath("acc/cube"));
    const std::string out = runPython(
        "import numpy as np\n"
        "from astropy.io import fits\n"
        "data = np.repeat(np.arange(1, 41, dtype=np.float32), 64).reshape(40, 8, 8)\n"
        "h = fits.PrimaryHDU(data)\n"
        "h.header['CRPIX3'] = 1.0\n"
        "h.header['CDELT3'] = 0.5\n"
        "h.header['CRVAL3'] = 2000.0\n"
        "h.header['CUNIT3'] = 'um'\n"
        "h.writeto('{tmp}/acc/cube/cube.fits', overwrite=True)\n"
        "print('ok')\n");
    ASSERT_NE(out.find("ok"), std::string::npos) << out;
}

} // namespace

using viewers::click;
using viewers::typeInto;

TEST(CubeDisplay, ChannelsAndWavelengthsFollowEachOtherAndOkApplies) {
    writeCube();
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("cube = readfits(\"{tmp}/acc/cube/cube.fits\")"));
    CubeDisplayDialog *d = w->cubeDisplay;
    QAction *entry = viewers::menuEntry(w, "Cube Display...");
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowTitle(), "CubeDisplay");
    EXPECT_TRUE(d->isSingle());
    EXPECT_EQ(d->modeGroup->id(d->modeButtons[3]), 1);
    EXPECT_EQ(d->modeGroup->id(d->modeButtons[2]), 4);
    // The ranges follow the 40 planes.
    EXPECT_EQ(d->centerSpin->maximum(), 40);
    EXPECT_EQ(d->channelSlider->maximum(), 40);
    EXPECT_EQ(d->cont1OffsetSpin->minimum(), -40);
    EXPECT_EQ(d->cont2OffsetSpin->maximum(), 40);
    // The buffer's first continuum, -20 channels of 0.5.
    EXPECT_EQ(d->cont1OffsetSpin->value(), -20);
    EXPECT_EQ(d->cont1OffsetEdit->text(), "-10");

    // Centre channel 11 is 2005; typing 2010.2 gives channel 21.
    d->centerSpin->setValue(11);
    EXPECT_EQ(d->centerEdit->text(), "2005");
    typeInto(d->centerEdit, "2010.2");
    EXPECT_EQ(d->centerSpin->value(), 21);
    // While the user types there, the channel box leaves the field alone.
    d->centerSpin->setValue(30);
    EXPECT_EQ(d->centerEdit->text(), "2010.2");
    d->okButton->setFocus();

    // The slider moves the centre, its field and the middle label.
    const QString before = d->labels[1]->text();
    d->channelSlider->setValue(7);
    EXPECT_EQ(d->centerSpin->value(), 7);
    EXPECT_EQ(d->centerEdit->text(), "2003");
    EXPECT_TRUE(d->labels[1]->text().startsWith("Center at ")) << d->labels[1]->text().toStdString();
    EXPECT_NE(d->labels[1]->text(), before);

    // Widths and continua convert with the step alone.
    d->widthSpin->setValue(4);
    EXPECT_EQ(d->widthEdit->text(), "2");
    typeInto(d->cont2WidthEdit, "3");
    EXPECT_EQ(d->cont2WidthSpin->value(), 6);

    // "Linemap" with the first continuum, then "Ok".
    click(d->modeButtons[2]);
    click(d->cont1Check);
    typeInto(d->cont1OffsetEdit, "-5");
    EXPECT_TRUE(d->isLinemap());
    EXPECT_TRUE(d->useCont1());
    viewers::keepGrab(d, "cube_display");
    QTest::mouseClick(d->okButton, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    ZenBaseBuffer *b = w->getCurrentBuffer();
    EXPECT_EQ(b->getCubeMode(), 3);
    EXPECT_TRUE(b->getUseCont1());
    EXPECT_FALSE(b->getUseCont2());
    EXPECT_EQ(b->getLinemapCont1(), -10);
    EXPECT_EQ(b->getLinemapWidth2(), 6);
    EXPECT_EQ(w->toolBar->cubeCenterSpin->value(), 7);

    // Shown again it reads the buffer back; Escape applies nothing.
    entry->trigger();
    ASSERT_TRUE(d->isVisible());
    EXPECT_TRUE(d->isLinemap());
    EXPECT_EQ(d->centerSpin->value(), 7);
    EXPECT_EQ(d->widthSpin->value(), 4);
    EXPECT_TRUE(d->useCont1());
    click(d->modeButtons[0]);
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(b->getCubeMode(), 3);
}

TEST(CubeDisplay, SmallStepsRoundTripAndOtherBuffersLimitOrSkipTheDialog) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    CubeDisplayDialog *d = w->cubeDisplay;
    // A continuum offset of -10 channels at a step of 0.002 shows -0.02,
    // and -0.02 typed back gives -10.
    d->setWavelengthAxis(1, 0.002, 2.0, 40);
    d->cont1OffsetSpin->setValue(-3);
    d->cont1OffsetSpin->setValue(-10);
    EXPECT_EQ(d->cont1OffsetEdit->text(), "-0.02");
    d->cont1OffsetSpin->setValue(-3);
    d->QDialog::show(); // as it stands, not filled from a buffer
    typeInto(d->cont1OffsetEdit, "-0.02");
    EXPECT_EQ(d->cont1OffsetSpin->value(), -10);
    d->hide();

    // Programmatic centres keep their channel although the field carries
    // only 6 digits.
    d->setWavelengthAxis(1, 0.001, 20000.0, 40);
    d->centerSpin->setMaximum(9999);
    d->centerSpin->setValue(1234);
    EXPECT_EQ(d->centerEdit->text(), "20001.2");
    EXPECT_EQ(d->centerSpin->value(), 1234);

    // A two-dimensional image limits the centre to 1 and the offsets to ±1.
    ASSERT_TRUE(h.run("im = fits(16, 16)"));
    d->show();
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->centerSpin->maximum(), 1);
    EXPECT_EQ(d->channelSlider->maximum(), 1);
    EXPECT_EQ(d->cont1OffsetSpin->minimum(), -1);
    EXPECT_EQ(d->cont2OffsetSpin->maximum(), 1);
    d->hide();

    // A string array shows nothing.
    QDir().mkpath(zz::qTestPath("acc/cube"));
    {
        QFile t(zz::qInTestDir("{tmp}/acc/cube/lines.txt"));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("alpha\nbeta\n");
    }
    ASSERT_TRUE(h.run("s = import(\"{tmp}/acc/cube/lines.txt\", /text)"));
    ASSERT_EQ(w->getCurrentBufferIndex(), gui::variableIndex("s"));
    d->show();
    EXPECT_FALSE(d->isVisible());

    // Modes outside 0 to 3 leave the choice as it is.
    d->setDisplayMode(2);
    EXPECT_TRUE(d->isMedian());
    d->setDisplayMode(7);
    EXPECT_TRUE(d->isMedian());
}
