// The cube spectrum panel with the real main window: the range strip, the
// panel spectrum and its aperture markers, the viewer's keys, painting and
// y scaling, and the standard star of another length.
#include <QCheckBox>
#include "test_dir.h"
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>

#include <cmath>
#include <sstream>

#include "ZenMarkers.h"
#include "cubespec_fixture.h"

using cubespec::shown;

namespace {

// The text lives in a static string, so the returned pointer is valid only until the next call
// overwrites it. The callers here pass it straight to writeStandardCube, whose std::string
// parameter copies it; do not hold two results at once.
const char *axisCards(double crval, double crpix, double cdelt) {
    static std::string s;
    std::ostringstream o;
    o << "h.header['CRVAL3'] = " << crval << "\nh.header['CRPIX3'] = " << crpix
      << "\nh.header['CDELT3'] = " << cdelt << "\n";
    s = o.str();
    return s.c_str();
}

// The physical x of channel c on the viewer's axis.
double phys(ZenCubeSpectrumViewer *v, double c) { return (c - v->crpix) * v->cdelt + v->crval; }

// The widget column of channel c in the viewer.
int columnOf(ZenCubeSpectrumViewer *v, double c) {
    // phys() turns the channel into a physical x, plotPixelFromX() gives its pixel within the
    // plot, and plotLeft() shifts that to widget coordinates. With crval 1000, crpix 1 and cdelt
    // 2, channel 17 is looked up at x = 1032.
    return v->plotLeft() + v->plotPixelFromX(phys(v, c));
}

// Puts the real cursor and a mouse move event at the same point, halfway down the viewer.
// sendEvent delivers at once, so a key press may follow directly.
void moveTo(ZenCubeSpectrumViewer *v, int x) {
    const QPoint p(x, v->height() / 2);
    QCursor::setPos(v->mapToGlobal(p));
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(v->mapToGlobal(p)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v, &e);
}

// Presses the key at the column of channel `from`, drags to channel `to`
// and releases it there.
void keyDrag(ZenCubeSpectrumViewer *v, Qt::Key key, double from, double to) {
    // A key event carries no position, so the pointer has to be in place before the press and
    // again before the release.
    moveTo(v, columnOf(v, from));
    QTest::keyPress(v, key);
    moveTo(v, columnOf(v, to));
    QTest::keyRelease(v, key);
}

} // namespace

// Reads the fields back after setting ranges, first on axes set by hand, then on a rising and a
// falling axis taken from the cubes. The channel fields follow the physical order: on a falling
// axis channelMin holds the higher channel.
TEST(SpectrumRangeStrip, AxisStatesAndChannelClamping) {
    ASSERT_TRUE(cubespec::writeStandardCube("strip_pos", axisCards(1000, 1, 2)));
    ASSERT_TRUE(cubespec::writeStandardCube("strip_neg", axisCards(1000, 1, -2)));
    shown s("p", "strip_pos");
    ASSERT_TRUE(s.ok);
    ZenSpectrumRangeControl *r = s.strip;
    EXPECT_EQ(r->height(), 20);

    // With the last three arguments 1 the physical value of a channel is its own number, (c - 1) *
    // 1 + 1 = c, and only the channel fields are enabled.
    r->setAxis(64, 1, 1, 1);
    EXPECT_TRUE(r->channelMin->isEnabled());
    EXPECT_TRUE(r->channelMax->isEnabled());
    EXPECT_FALSE(r->physicalMin->isEnabled());
    EXPECT_FALSE(r->physicalMax->isEnabled());
    r->setAxis(0, 0, 0, 0);
    for (QAbstractSpinBox *f : {static_cast<QAbstractSpinBox *>(r->channelMin),
                                static_cast<QAbstractSpinBox *>(r->channelMax),
                                static_cast<QAbstractSpinBox *>(r->physicalMin),
                                static_cast<QAbstractSpinBox *>(r->physicalMax)})
        EXPECT_FALSE(f->isEnabled());
    EXPECT_EQ(r->channelMin->value(), 0);
    EXPECT_EQ(r->physicalMax->value(), 0);

    struct Case {
        int a, b, wantA, wantB;
    };
    // On 64 channels a pair is put in order, kept within 1 to 64 and made at least one channel
    // wide: (20, 10) becomes 10 to 20, (10, 10) becomes 10 to 11, and (70, 80), wholly beyond the
    // end, becomes 63 to 64. The falling list is the same with minimum and maximum exchanged.
    const Case rising[] = {{0, 10, 1, 10}, {20, 10, 10, 20}, {10, 10, 10, 11}, {70, 80, 63, 64}};
    const Case falling[] = {{10, 0, 10, 1}, {10, 20, 20, 10}, {10, 10, 11, 10}, {80, 70, 64, 63}};
    s.panel->updateSpectralAxis();
    ASSERT_EQ(r->n, 64);
    ASSERT_EQ(r->cdelt, 2);
    EXPECT_TRUE(r->physicalMin->isEnabled());
    int emitted = 0;
    QObject::connect(r, &ZenSpectrumRangeControl::channelRangeChanged, [&] { ++emitted; });
    for (const Case &c : rising) {
        r->setChannelRange(c.a, c.b);
        EXPECT_EQ(r->channelMin->value(), c.wantA) << c.a << " " << c.b;
        EXPECT_EQ(r->channelMax->value(), c.wantB) << c.a << " " << c.b;
    }
    // One signal for each call, although a call sets two channel fields.
    EXPECT_EQ(emitted, 4);
    EXPECT_FALSE(r->scroller->invertedAppearance());
    // The scroller takes the lower channel as its value and the width, 30 - 20 = 10, as its page
    // step. Moving it to 25 shifts both ends and keeps the width, giving 25 to 35.
    r->setChannelRange(20, 30);
    ASSERT_FALSE(r->scroller->isHidden());
    EXPECT_EQ(r->scroller->value(), 20);
    EXPECT_EQ(r->scroller->pageStep(), 10);
    r->scroller->setValue(25);
    EXPECT_EQ(r->channelMin->value(), 25);
    EXPECT_EQ(r->channelMax->value(), 35);
    // Thinner than a tenth of a channel: one channel wide.
    r->setPhysicalRange(1020, 1020.01);
    // 0.01 is 0.005 of a channel here, so the upper end moves to 1020 + 2 = 1022 while the lower
    // one stays.
    EXPECT_NEAR(r->physicalMin->value(), 1020, 1e-9);
    EXPECT_NEAR(r->physicalMax->value(), 1022, 1e-9);

    ASSERT_TRUE(s.h.run("n = readfits(\"{tmp}/cs/strip_neg.fits\")"));
    QApplication::processEvents();
    s.panel->updateSpectralAxis();
    ASSERT_EQ(r->cdelt, -2);
    for (const Case &c : falling) {
        r->setChannelRange(c.a, c.b);
        EXPECT_EQ(r->channelMin->value(), c.wantA) << c.a << " " << c.b;
        EXPECT_EQ(r->channelMax->value(), c.wantB) << c.a << " " << c.b;
    }
    // The scroller still takes the lower channel, 20, as its value; only its appearance is
    // inverted. Setting 25 moves the pair 30, 20 up by five to 35, 25.
    r->setChannelRange(30, 20);
    EXPECT_TRUE(r->scroller->invertedAppearance());
    ASSERT_FALSE(r->scroller->isHidden());
    EXPECT_EQ(r->scroller->value(), 20);
    r->scroller->setValue(25);
    EXPECT_EQ(r->channelMin->value(), 35);
    EXPECT_EQ(r->channelMax->value(), 25);
}

TEST(CubeSpectrumPanel, SpectrumMarkersAndControls) {
    ASSERT_TRUE(cubespec::writeStandardCube("panel_cube"));
    shown s("c", "panel_cube");
    ASSERT_TRUE(s.ok);
    ZenSingleBuffer *b = s.buffer("c");
    ASSERT_TRUE(b);
    ASSERT_EQ(s.h.window->currentDataBuffer, b);
    EXPECT_EQ(s.panel->windowTitle(), QStringLiteral("Zizuziv - Spectrum Plot"));
    EXPECT_EQ(s.panel->closeButton->toolTip(), QStringLiteral("Close"));
    // With the viewing tools shown (the default), a cube in the image view
    // gets the panel with controls a user can change.
    ASSERT_NE(settings.viewingtools, 0);
    EXPECT_TRUE(s.panel->isVisible());
    EXPECT_TRUE(s.panel->apertureBox->isEnabled());
    EXPECT_TRUE(s.panel->combineBox->isEnabled());
    EXPECT_TRUE(s.panel->autoScaleBox->isEnabled());

    // Single pixel with "Median": the pixel's own values.
    s.panel->setStatistics(2);
    s.panel->setMethod(0);
    // Pixel (5, 7) is 1-based; in numpy it is c[:, 6, 4], as the axes run z, y, x from 0. Its
    // first value is 100 * 5 + 7 + 0.01 = 507.01, rounded to R4.
    s.paintAt(5, 7);
    Fits *sp = b->getCubeSpectrum();
    ASSERT_TRUE(sp);
    ASSERT_EQ(sp->elementCount, 64);
    // The repr of a Python float reads back as the same double, and an R4 value widens to a double
    // without loss, so the comparison can be exact.
    const std::string numpy = runPython(
        "from astropy.io import fits\nimport numpy as np\n"
        "c = fits.getdata('{tmp}/cs/panel_cube.fits')\nprint(' '.join(repr(float(v)) for v in c[:, 6, 4]))\n");
    std::istringstream in(numpy);
    for (int z = 0; z < 64; ++z) {
        double want = 0;
        ASSERT_TRUE(in >> want) << numpy;
        EXPECT_EQ(sp->valueAt(z), want) << z;
        EXPECT_EQ(s.viewer->yValues[z], want) << z;
    }

    // The aperture marks the current buffer's own markers.
    ZenMarkers *m = b->getMarkers();
    ASSERT_TRUE(m);
    // Method 1 is a circle of radius r1 that takes the pixels with dx * dx + dy * dy up to r1 *
    // r1: 5 for radius 1 and 13 for radius 2. It does not use r2, so a change of r2 is stored but
    // moves no marker.
    s.panel->setMethod(1);
    EXPECT_TRUE(s.panel->r1Field->isEnabled());
    EXPECT_FALSE(s.panel->r2Field->isEnabled());
    EXPECT_EQ(m->sourceCount(), 5);
    s.panel->r1Field->setValue(2);
    EXPECT_EQ(m->sourceCount(), 13);
    s.panel->r2Field->setValue(5);
    EXPECT_EQ(s.panel->R2, 5);
    EXPECT_EQ(m->sourceCount(), 13);
    EXPECT_EQ(m->backgroundCount(), 0);
    // Method 2 adds a background ring between r1 and r2: of the 13 pixels within radius 2, the 5
    // within radius 1 are source, which leaves 8.
    s.panel->r1Field->setValue(1);
    s.panel->r2Field->setValue(2);
    s.panel->setMethod(2);
    EXPECT_TRUE(s.panel->r2Field->isEnabled());
    EXPECT_EQ(m->sourceCount(), 5);
    EXPECT_EQ(m->backgroundCount(), 8);
    s.panel->setMethod(0);
    EXPECT_EQ(m->sourceCount(), 0);

    // Manual limits: both fields apply as a pair, the smaller as minimum.
    s.panel->enableControls(true);
    s.panel->autoScaleBox->setChecked(false);
    EXPECT_TRUE(s.panel->minField->isEnabled());
    EXPECT_TRUE(s.panel->maxField->isEnabled());
    s.panel->minField->setText(QStringLiteral("10"));
    s.panel->maxField->setText(QStringLiteral("5"));
    EXPECT_EQ(b->getSpecYMin(), 5);
    EXPECT_EQ(b->getSpecYMax(), 10);
    s.panel->autoScaleBox->setChecked(true);
    EXPECT_FALSE(s.panel->minField->isEnabled());

    // "Divide Std" is enabled by the flag of enableControls only.
    s.panel->enableControls(false);
    EXPECT_FALSE(s.panel->standardStarBox->isEnabled());
    s.panel->enableControls(true);
    EXPECT_TRUE(s.panel->standardStarBox->isEnabled());

    // A 2-D buffer stores nothing, and the strip gets its display axis.
    ASSERT_TRUE(s.h.run("i = fltarr(40, 30)"));
    QApplication::processEvents();
    ZenSingleBuffer *image = s.buffer("i");
    ASSERT_TRUE(image);
    ASSERT_EQ(s.h.window->currentDataBuffer, image);
    s.paintAt(3, 3);
    EXPECT_EQ(image->getCubeSpectrum(), nullptr);
    s.panel->updateSpectralAxis();
    EXPECT_EQ(s.strip->n, 30);
}

// The C key sets the line, X and V the two continua. The continua are stored as offsets from the
// line centre, so the C drags have to come first.
TEST(CubeSpectrumViewer, KeysSelectCentreAndContinua) {
    ASSERT_TRUE(cubespec::writeStandardCube("lm", axisCards(1000, 1, 2)));
    shown s("c", "lm");
    ASSERT_TRUE(s.ok);
    ZenSingleBuffer *b = s.buffer("c");
    ASSERT_TRUE(b);
    s.paintAt(5, 5);
    ZenCubeSpectrumViewer *v = s.viewer;
    ASSERT_EQ(v->count, 64);
    s.panel->rangeControl->setChannelRange(1, 64);

    // Press and release on one channel select that channel alone: mode 0 and width 1. The centre
    // comes from a pixel column, hence the tolerance.
    keyDrag(v, Qt::Key_C, 17, 17);
    EXPECT_EQ(b->getCubeMode(), 0);
    EXPECT_EQ(b->getAxisWidth(0), 1);
    EXPECT_NEAR(b->getAxisCenter(0), 17, 0.5);

    // A drag selects a range: its centre is (20 + 30) / 2 = 25, and the stored width of 5 is half
    // the range, not all ten channels.
    keyDrag(v, Qt::Key_C, 20, 30);
    EXPECT_EQ(b->getCubeMode(), 3);
    EXPECT_NEAR(b->getAxisWidth(0), 5, 0.2);
    EXPECT_NEAR(b->getAxisCenter(0), 25, 0.2);

    b->setUseCont1(true);
    keyDrag(v, Qt::Key_X, 40, 40);
    EXPECT_FALSE(b->getUseCont1());
    // The centre of 35 to 45 is 40, stored as 40 - 25 = 15. With V below, 5 to 11 has its centre
    // at 8, stored as 8 - 25 = -17.
    keyDrag(v, Qt::Key_X, 35, 45);
    EXPECT_TRUE(b->getUseCont1());
    EXPECT_EQ(b->getLinemapCont1(), 15);
    EXPECT_NEAR(b->getLinemapWidth1(), 5, 1);
    keyDrag(v, Qt::Key_V, 5, 11);
    EXPECT_TRUE(b->getUseCont2());
    EXPECT_EQ(b->getLinemapCont2(), -17);
    EXPECT_EQ(v->heldKey, 0);
}

// With cdelt 0 all channels share the physical x 1000, and turning an x back into a channel would
// divide by zero. The drag has to leave centre and mode as they were.
TEST(CubeSpectrumViewer, ZeroChannelWidthChangesNothing) {
    ASSERT_TRUE(cubespec::writeStandardCube("flat", axisCards(1000, 1, 0)));
    shown s("c", "flat");
    ASSERT_TRUE(s.ok);
    ZenSingleBuffer *b = s.buffer("c");
    ASSERT_TRUE(b);
    s.paintAt(5, 5);
    const double centre = b->getAxisCenter(0);
    const int mode = b->getCubeMode();
    keyDrag(s.viewer, Qt::Key_C, 10, 20);
    EXPECT_EQ(b->getAxisCenter(0), centre);
    EXPECT_EQ(b->getCubeMode(), mode);
    // Equality alone would also hold for two infinite centres.
    EXPECT_TRUE(std::isfinite(b->getAxisCenter(0)));
}

TEST(CubeSpectrumViewer, PaintedBandsAndMarkedArea) {
    ASSERT_TRUE(cubespec::writeStandardCube("paint_pos", axisCards(1000, 1, 2)));
    ASSERT_TRUE(cubespec::writeStandardCube("paint_neg", axisCards(1000, 1, -2)));
    // The greys checked below depend on the window colour, so it is fixed before the main window
    // is built.
    QPalette white = QApplication::palette();
    white.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(white);
    shown s("c", "paint_pos");
    ASSERT_TRUE(s.ok);
    ZenCubeSpectrumViewer *v = s.viewer;
    QDir().mkpath("test-artifacts");

    // No points: the background only, white turned light grey.
    const int saved = v->count;
    v->count = 0;
    QImage empty = v->grab().toImage();
    EXPECT_EQ(QColor(empty.pixel(empty.width() / 2, empty.height() / 2)), QColor(237, 237, 237));
    v->count = saved;

    for (const char *file : {"paint_pos", "paint_neg"}) {
        SCOPED_TRACE(file);
        if (std::string(file) == "paint_neg") {
            ASSERT_TRUE(s.h.run("n = readfits(\"{tmp}/cs/paint_neg.fits\")"));
            QApplication::processEvents();
        }
        ZenSingleBuffer *b = qobject_cast<ZenSingleBuffer *>(s.h.window->currentDataBuffer);
        ASSERT_TRUE(b);
        s.paintAt(5, 5);
        ASSERT_EQ(v->count, 64);
        s.panel->rangeControl->setChannelRange(1, 64);
        s.paintAt(5, 5);
        // A row in the upper quarter of the plot, above the rising curve
        // where the bands are read.
        auto at = [&](double channel) {
            // Each call grabs the viewer anew, so it shows the buffer settings made just before
            // it.
            const QImage g = v->grab().toImage();
            const int row = v->height() - v->bottomMargin - v->gap - v->plotHeight * 7 / 8;
            return QColor(g.pixel(columnOf(v, channel), row));
        };
        // Mode 0 shades the one channel at the centre, here 12, in light grey; channel 50 keeps
        // the background.
        b->setCubeMode(0, false);
        b->setAxisCenter(12, 0, false);
        const QColor light = at(12);
        EXPECT_EQ(light.red(), light.green());
        EXPECT_GT(light.red(), 195);
        EXPECT_LT(light.red(), 225);
        const QColor none = at(50);
        EXPECT_GT(none.red(), 230);

        b->setCubeMode(1, false);
        EXPECT_LT(at(3).red(), 225);
        EXPECT_LT(at(60).red(), 225);

        // Mode 3 shades 40 - 3 to 40 + 3 in light grey. The first continuum lies at 40 - 20 = 20
        // with half width 4, so 16 to 24 is darker, and channel 30 between the two stays
        // background.
        b->setCubeMode(3, false);
        b->setAxisCenter(40, 0, false);
        b->setAxisWidth(3, 0, false);
        b->setUseCont1(true);
        b->setLinemapCont1(-20);
        b->setLinemapWidth1(4);
        b->setUseCont2(false);
        EXPECT_LT(at(40).red(), 225);
        EXPECT_GT(at(40).red(), 195);
        const QColor dark = at(20);
        EXPECT_LT(dark.red(), 180);
        EXPECT_GT(at(30).red(), 230);
        v->grab().save(QStringLiteral("test-artifacts/cubespec_bands_%1.png").arg(file));
    }

    // A marked-pixel spectrum fills green down to the bottom edge.
    ZenSingleBuffer *b = qobject_cast<ZenSingleBuffer *>(s.h.window->currentDataBuffer);
    // Centre 0 is no channel of the axis, which keeps the band off channel 32, where the fill is
    // read.
    b->setCubeMode(0, false);
    b->setAxisCenter(0, 0, false);
    b->manualSpectrum->create(64, 1, Fits::R8);
    for (int z = 1; z <= 64; ++z) b->manualSpectrum->setValue(507 + 0.01 * z, z, 1, 1);
    b->hasManualSpectrum = true;
    s.paintAt(5, 5);
    ASSERT_TRUE(v->markedSpectrum);
    const QImage g = v->grab().toImage();
    g.save(QStringLiteral("test-artifacts/cubespec_marked.png"));
    const int bottom = v->height() - v->bottomMargin - v->gap - 3;
    EXPECT_EQ(QColor(g.pixel(columnOf(v, 32), bottom)), QColor(0, 230, 0));
    b->hasManualSpectrum = false;
}

TEST(CubeSpectrumViewer, AutoScaleOverChannels) {
    ASSERT_TRUE(cubespec::writeStandardCube("auto_pos", axisCards(1000, 1, 2)));
    shown s("c", "auto_pos");
    ASSERT_TRUE(s.ok);
    ZenSingleBuffer *b = s.buffer("c");
    s.paintAt(5, 5);
    ZenCubeSpectrumViewer *v = s.viewer;
    ASSERT_EQ(v->count, 64);
    // 0 and 70 lie outside channels 1 to 64. The limits come out as -1 and 1, not as those of the
    // channels in between.
    v->autoScaleChannels(0, 70);
    EXPECT_EQ(b->getSpecYMin(), -1);
    EXPECT_EQ(b->getSpecYMax(), 1);
    // Index 14 is channel 15, inside the range. The NaN is passed over, and as the cube rises with
    // z the limits are the values of channels 10 and 20, at indices 9 and 19.
    v->yValues[14] = std::nan("");
    v->autoScaleChannels(10, 20);
    EXPECT_EQ(b->getSpecYMin(), v->yValues[9]);
    EXPECT_EQ(b->getSpecYMax(), v->yValues[19]);
    // setXRange() changes its arguments in place: 0.5 is a quarter of a channel and is widened to
    // 1.1 channels, 1.1 * 2 = 2.2.
    double lo = 1020, hi = 1020.5;
    v->setXRange(lo, hi);
    EXPECT_NEAR(hi - lo, 2.2, 1e-9);
}

TEST(CubeSpectrumPanel, StandardStarOfAnotherLength) {
    ASSERT_TRUE(cubespec::writeStandardCube("star_cube"));
    shown s("c", "star_cube");
    ASSERT_TRUE(s.ok);
    ZenSingleBuffer *b = s.buffer("c");
    ASSERT_TRUE(b);
    // The star is 2 throughout, so a division would give about 253.5 in the first channel; 507.01
    // at the end shows that the spectrum was left undivided.
    s.panel->standardStar.create(32, 1, Fits::R4);
    s.panel->standardStar.fill(2);
    s.panel->standardStarBox->setEnabled(true);
    s.panel->standardStarBox->setChecked(true);
    s.paintAt(5, 7);
    EXPECT_FALSE(s.panel->standardStarBox->isChecked());
    EXPECT_EQ(s.h.window->statusBar()->currentMessage(),
              QStringLiteral("Standard star has 32 channels, spectrum has 64"));
    Fits *sp = b->getCubeSpectrum();
    ASSERT_TRUE(sp);
    EXPECT_NEAR(sp->valueAt(0), 507.01, 1e-3);
}
