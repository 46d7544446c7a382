// The main tool bar with the real main window and interpreter: its groups
// for spectra, images and cubes, the zoom, rotation and flip controls, the
// image and spectrum limits, the cube and 3-D range controls and the
// buffer arithmetic, driven by mouse and keyboard as a user would.
#include <QAction>
#include "test_dir.h"
#include <QActionGroup>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

#include "ActionComboBox.h"
#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenSettings.h"
#include "ZenToolBar.h"
#include "buffer_lookup.h"
#include "davaveType.h"
#include "gui_harness.h"
#include "variables.h"
#include "artifacts.h"

namespace {

ZenSingleBuffer *single(gui::windowHarness &h, const char *name) {
    return gui::singleBuffer(h, name);
}

// Whether the widget is shown within the tool bar.
bool shown(const QWidget *w) { return !w->isHidden(); }

// Gives the field the keyboard focus, as a click would.
void focus(gui::windowHarness &h, QWidget *w) {
    QApplication::setActiveWindow(h.window);
    w->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

// Replaces a line edit's text by typing and presses Return.
void typeInto(gui::windowHarness &h, QLineEdit *edit, const QString &text) {
    focus(h, edit);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void typeInto(gui::windowHarness &h, QSpinBox *spin, int value) {
    focus(h, spin);
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(value));
    QTest::keyClick(spin, Qt::Key_Return);
}

// The number of different colours in a rectangle of a grabbed picture.
int colourCount(const QImage &image, const QRect &r) {
    QSet<QRgb> colours;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) colours.insert(image.pixel(x, y));
    return colours.size();
}

// Presses an arithmetic button; when its menu pops up, notes the entries'
// texts and chooses the entry with the text by keyboard (closes the menu
// when there is none).
void pickArithEntry(QToolButton *button, const QString &text, QStringList *entries = nullptr) {
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) return;
        timer->stop();
        timer->deleteLater();
        QAction *chosen = nullptr;
        for (QAction *a : menu->actions()) {
            if (entries) entries->append(a->isSeparator() ? QStringLiteral("-") : a->text());
            if (!a->isSeparator() && a->text() == text) chosen = a;
        }
        if (!chosen) {
            menu->close();
            return;
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    timer->start();
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

// The value at the 1-based pixel of a variable's array.
double valueAt(const char *name, int x, int y) {
    DataReadLocker lock(&dataLock());
    const int i = findVariableGlobal(name);
    if (i < 0) return NAN;
    const conValue &v = peekVariableRow(i);
    if (v.type != typeFits || !v.fvalue) return NAN;
    return v.fvalue->valueAt(v.fvalue->pixelIndex1(x, y, 1));
}

} // namespace

TEST(ToolBar, GroupsFollowTheCurrentBuffer) {
    gui::windowHarness h;
    ZenToolBar *t = h.window->toolBar;
    // At the default window width of 800 the bar is 800 wide (its
    // arithmetic buttons in two rows); the one-row 890 needs a wider window.
    EXPECT_EQ(t->size(), QSize(800, 60));
    ASSERT_TRUE(h.run("s = fits(100)"));
    ASSERT_TRUE(h.run("i = fits(64, 32)"));
    ASSERT_TRUE(h.run("i[3, 4] = 9"));
    ASSERT_TRUE(h.run("cb = fits(8, 8, 40)"));
    struct Case {
        const char *name;
        bool zoom, orientation, imageLimits, specLimits, cube, cubeMode;
    };
    const Case cases[] = {
        {"s", false, false, false, true, false, false},
        {"i", true, true, true, false, false, false},
        {"cb", true, true, true, false, true, true},
    };
    QImage pictures[3];
    for (int k = 0; k < 3; ++k) {
        const Case &c = cases[k];
        h.window->mainView->setCurrentBuffer(gui::variableIndex(c.name));
        h.window->getCurrentBuffer()->activateBuffer();
        h.window->applyBufferOptions();
        QApplication::processEvents();
        EXPECT_EQ(shown(t->zoomCombo), c.zoom) << c.name;
        EXPECT_EQ(shown(t->zoomInButton), c.zoom) << c.name;
        EXPECT_EQ(shown(t->rotationCombo), c.orientation) << c.name;
        EXPECT_EQ(shown(t->flipYButton), c.orientation) << c.name;
        EXPECT_EQ(shown(t->imageMinEdit), c.imageLimits) << c.name;
        EXPECT_EQ(shown(t->scaleMethodCombo), c.imageLimits) << c.name;
        EXPECT_EQ(shown(t->specMinChannelSpin), c.specLimits) << c.name;
        EXPECT_EQ(shown(t->specMaxValueEdit), c.specLimits) << c.name;
        EXPECT_EQ(shown(t->cubeCenterSpin), c.cube) << c.name;
        EXPECT_EQ(shown(t->movieButton), c.cube) << c.name;
        EXPECT_EQ(shown(t->cubeModeCombo), c.cubeMode) << c.name;
        EXPECT_TRUE(shown(t->addButton)) << c.name;
        EXPECT_TRUE(shown(t->openButton)) << c.name;
        EXPECT_FALSE(shown(t->zoomCombo3D)) << c.name;
        EXPECT_FALSE(shown(t->resetViewButton)) << c.name;
        pictures[k] = t->grab().toImage();
        gui::saveArtifact(pictures[k], QStringLiteral("toolbar-%1.png").arg(c.name));
    }
    // What the user sees: the rotation combo is drawn for the image and
    // absent (plain background) for the spectrum; the image's limits.
    const QRect rotation(162, 2, 76, 26);
    EXPECT_EQ(colourCount(pictures[0], rotation), 1);
    EXPECT_GT(colourCount(pictures[1], rotation), 3);
    h.window->mainView->setCurrentBuffer(gui::variableIndex("i"));
    h.window->applyBufferOptions();
    EXPECT_EQ(t->imageMinEdit->text(), "0");
    EXPECT_EQ(t->imageMaxEdit->text(), "9");
    EXPECT_EQ(t->rotationCombo->currentText(), QString::fromUtf8("0°"));

    // A cube in the 3-D view: both zoom groups at the same places, the 3-D
    // one on top, no cube-mode combo, the range fields and "Reset View",
    // and no first nine zoom-menu entries. (The view mode is set without
    // building the volume widget, which needs OpenGL.)
    h.window->mainView->setCurrentBuffer(gui::variableIndex("cb"));
    h.window->applyBufferOptions();
    ZenSingleBuffer *cube = single(h, "cb");
    ASSERT_NE(cube, nullptr);
    cube->viewMode = 4;
    t->adaptToCurrentBuffer();
    EXPECT_TRUE(shown(t->zoomCombo3D));
    EXPECT_TRUE(shown(t->zoomCombo));
    EXPECT_EQ(t->zoomCombo3D->geometry(), t->zoomCombo->geometry());
    QWidget *top = t->childAt(t->zoomCombo->geometry().center());
    EXPECT_TRUE(top == t->zoomCombo3D || t->zoomCombo3D->isAncestorOf(top));
    EXPECT_FALSE(shown(t->cubeModeCombo));
    EXPECT_TRUE(shown(t->zMinEdit));
    EXPECT_TRUE(shown(t->resetViewButton));
    const QList<QAction *> zoomEntries = h.window->zoomMenu->actions();
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(zoomEntries[i]->isVisible()) << i;
    EXPECT_TRUE(zoomEntries[9]->isVisible());
    cube->viewMode = 0;
    t->adaptToCurrentBuffer();
    EXPECT_TRUE(shown(t->cubeModeCombo));
    EXPECT_FALSE(shown(t->zMinEdit));
    EXPECT_TRUE(zoomEntries[0]->isVisible());

    // A key pressed while the tool bar has the focus goes to the main view:
    // Ctrl+Left makes the buffer before the current one current.
    const int before = h.window->getCurrentBufferIndex();
    focus(h, t);
    QTest::keyClick(t, Qt::Key_Left, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(h.window->getCurrentBufferIndex(), gui::variableIndex("i"));
    EXPECT_NE(h.window->getCurrentBufferIndex(), before);
}

TEST(ToolBar, ZoomRotationAndFlips) {
    gui::windowHarness h;
    ZenToolBar *t = h.window->toolBar;
    ASSERT_TRUE(h.run("i = fits(64, 32)"));
    ZenSingleBuffer *b = single(h, "i");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(h.window->getCurrentBuffer(), b);

    // Typed zoom without the percent sign, confirmed with Return.
    typeInto(h, t->zoomCombo->lineEdit(), QStringLiteral("250"));
    EXPECT_EQ(t->zoomCombo->currentText(), "250%");
    EXPECT_TRUE(h.window->zoomChosenFlag || b->zoomLevel != 10);
    // Steps.
    t->zoomCurrentBuffer(1);
    b->zoomLevel = 10;
    QTest::mouseClick(t->zoomInButton, Qt::LeftButton);
    EXPECT_EQ(b->zoomLevel, 11);
    EXPECT_EQ(t->zoomCombo->currentText(), "200%");
    b->zoomLevel = 9;
    QTest::mouseClick(t->zoomOutButton, Qt::LeftButton);
    EXPECT_EQ(b->zoomLevel, 8);
    EXPECT_EQ(t->zoomCombo->currentText(), "33.3%");
    // The zoom texts the tool bar parses and writes.
    struct Parse {
        const char *text;
        double factor;
        int mode;
    };
    const Parse parses[] = {{"Fit window", 0, 1}, {"Fit width", 0, 2}, {"Fit height", 0, 3},
                            {"fit window", 0, 0}, {" 400%", 4, 0},    {"12.5%", 0.125, 0},
                            {"abc", 0, 0}};
    for (const Parse &p : parses) {
        t->zoomCombo->setEditText(QString::fromLatin1(p.text));
        int mode = -1;
        EXPECT_DOUBLE_EQ(t->getZoomFromCombo(&mode), p.factor) << p.text;
        EXPECT_EQ(mode, p.mode) << p.text;
    }
    const std::pair<double, const char *> written[] = {
        {2, "200%"}, {1.0 / 3, "33.3%"}, {1.0 / 7, "14.3%"}, {1.0 / 11, "9.09%"},
        {1.23456789, "123.457%"}, {0.4, "40%"}};
    for (auto [factor, text] : written) {
        t->setZoomText(factor);
        EXPECT_EQ(t->zoomCombo->currentText(), text) << factor;
    }
    // A fit entry chosen in the combo shows the factor the buffer computed.
    b->resize(640, 320);
    typeInto(h, t->zoomCombo->lineEdit(), QStringLiteral("Fit height"));
    EXPECT_NE(t->zoomCombo->currentText(), "0%");
    EXPECT_EQ(t->zoomCombo->currentText(),
              QString::number(b->getZoomFactor() * 100, 'g', b->getZoomFactor() > 0.4 ? 6 : 3) + "%");

    // Rotation exchanges the flips; the same angle emits nothing.
    QSignalSpy changed(t, &ZenToolBar::orientationChanged);
    QTest::mouseClick(t->flipXButton, Qt::LeftButton);
    EXPECT_TRUE(b->getFlipX());
    EXPECT_EQ(changed.count(), 1);
    QTest::mouseClick(t->rotateLeftButton, Qt::LeftButton);
    EXPECT_EQ(b->getRotation(), 90);
    EXPECT_FALSE(b->getFlipX());
    EXPECT_TRUE(b->getFlipY());
    EXPECT_FALSE(t->flipXButton->isChecked());
    EXPECT_TRUE(t->flipYButton->isChecked());
    EXPECT_EQ(t->rotationCombo->currentText(), QString::fromUtf8("90°"));
    EXPECT_EQ(changed.count(), 2);
    QTest::mouseClick(t->rotateLeftButton, Qt::LeftButton);
    EXPECT_EQ(b->getRotation(), 180);
    EXPECT_TRUE(b->getFlipX());
    EXPECT_FALSE(b->getFlipY());
    t->setRotation(2);
    EXPECT_EQ(changed.count(), 3);
    for (int k = 0; k < 3; ++k) QTest::mouseClick(t->rotateRightButton, Qt::LeftButton);
    EXPECT_EQ(b->getRotation(), 270);
    EXPECT_EQ(t->rotationCombo->currentText(), QString::fromUtf8("270°"));
    // A refresh shows the buffer's orientation.
    b->setOrientation(90, false, true);
    h.window->updateToolbar();
    EXPECT_EQ(t->rotationCombo->currentText(), QString::fromUtf8("90°"));
    EXPECT_TRUE(t->flipYButton->isChecked());
    EXPECT_FALSE(t->flipXButton->isChecked());
}

TEST(ToolBar, ImageLimitsScaleRangeAndMethod) {
    gui::windowHarness h;
    ZenToolBar *t = h.window->toolBar;
    ASSERT_TRUE(h.run("i = fits(64, 32)"));
    ASSERT_TRUE(h.run("i[3, 4] = 9"));
    ZenSingleBuffer *b = single(h, "i");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(t->scaleRangeCombo->currentText(), "minmax");
    EXPECT_EQ(t->imageMaxEdit->text(), "9");

    // Letters read as 0; typed limits switch the range to manual.
    t->imageMaxEdit->setText(QStringLiteral("4"));
    typeInto(h, t->imageMinEdit, QStringLiteral("xyz"));
    EXPECT_DOUBLE_EQ(b->getImageScaleMin(), 0);
    EXPECT_DOUBLE_EQ(b->getImageScaleMax(), 4);
    EXPECT_EQ(b->getScaleRange(), 6);
    EXPECT_EQ(t->scaleRangeCombo->currentText(), "manual");
    EXPECT_EQ(t->imageMinEdit->text(), "0");
    EXPECT_EQ(t->imageMaxEdit->text(), "4");

    // A range chosen by keyboard in the combo.
    focus(h, t->scaleRangeCombo);
    t->scaleRangeCombo->setCurrentIndex(0);
    QTest::keyClick(t->scaleRangeCombo, Qt::Key_Down);
    EXPECT_EQ(b->getScaleRange(), 1);
    EXPECT_EQ(t->scaleRangeCombo->currentText(), "99.9%");

    // The method combo and the scale menu follow each other.
    const QList<QAction *> methods = h.window->scalingGroup->actions();
    ASSERT_EQ(t->scaleMethodCombo->count(), 3);
    EXPECT_EQ(t->scaleMethodCombo->itemText(1), "Logarithmic");
    methods[1]->trigger();
    EXPECT_EQ(t->scaleMethodCombo->currentText(), "Logarithmic");
    EXPECT_EQ(b->getScaling(), 1);
    focus(h, t->scaleMethodCombo);
    QTest::keyClick(t->scaleMethodCombo, Qt::Key_Down);
    EXPECT_TRUE(methods[2]->isChecked());
    EXPECT_EQ(b->getScaling(), 2);
    EXPECT_EQ(t->scaleMethodCombo->currentText(), "Square root");

    // Disabling empties the fields; enabling keeps the texts.
    t->enableImageLimits(false);
    EXPECT_FALSE(t->imageMinEdit->isEnabled());
    EXPECT_FALSE(t->scaleMethodCombo->isEnabled());
    EXPECT_TRUE(t->imageMaxEdit->text().isEmpty());
    t->imageMaxEdit->setText(QStringLiteral("7"));
    t->enableImageLimits(true);
    EXPECT_TRUE(t->scaleRangeCombo->isEnabled());
    EXPECT_EQ(t->imageMaxEdit->text(), "7");
    // While the guard is down nothing reaches the buffer.
    const double max = b->getImageScaleMax();
    t->acceptInput = false;
    t->setImageLimitsManual();
    t->acceptInput = true;
    EXPECT_DOUBLE_EQ(b->getImageScaleMax(), max);
    EXPECT_EQ(b->getScaleRange(), 1);
}

TEST(ToolBar, SpectrumChannelWavelengthAndValueFields) {
    gui::windowHarness h;
    ZenToolBar *t = h.window->toolBar;
    ASSERT_TRUE(h.run("s = fits(100)"));
    ASSERT_TRUE(h.run("s[10] = 3"));
    ASSERT_TRUE(h.run("setfitskey s, \"CRPIX1\", 1.0"));
    ASSERT_TRUE(h.run("setfitskey s, \"CRVAL1\", 5000.0"));
    ASSERT_TRUE(h.run("setfitskey s, \"CDELT1\", -2.0"));
    ZenSingleBuffer *b = single(h, "s");
    ASSERT_NE(b, nullptr);
    h.window->mainView->setCurrentBuffer(gui::variableIndex("s"));
    b->activateBuffer();
    h.window->applyBufferOptions();
    ASSERT_TRUE(shown(t->specMinChannelSpin));

    // A negative increment gives the minimum channel 2 .. NAXIS1.
    EXPECT_EQ(t->specMinChannelSpin->minimum(), 2);
    EXPECT_EQ(t->specMinChannelSpin->maximum(), 100);
    EXPECT_EQ(t->specMaxChannelSpin->minimum(), 1);
    EXPECT_EQ(t->specMaxChannelSpin->maximum(), 99);
    EXPECT_TRUE(t->specMinWavelengthEdit->isEnabled());

    // A refresh moves the fields without writing into the buffer.
    const int lo = b->getSpecChannelMin(), hi = b->getSpecChannelMax();
    EXPECT_EQ(t->specMinChannelSpin->value(), std::max(2, std::min(100, lo)));
    h.window->updateToolbar();
    EXPECT_EQ(b->getSpecChannelMin(), lo);
    EXPECT_EQ(b->getSpecChannelMax(), hi);

    // A typed channel applies itself and shows its wavelength.
    typeInto(h, t->specMaxChannelSpin, 50);
    EXPECT_EQ(b->getSpecChannelMax(), 50);
    EXPECT_EQ(t->specMaxWavelengthEdit->text(), QString::number(b->getSpecPhysicalMax(), 'g', 6));
    EXPECT_EQ(t->specMaxWavelengthEdit->text(), "4902");

    // A wavelength between two channels snaps to the channel it selects.
    typeInto(h, t->specMinWavelengthEdit, QStringLiteral("4851"));
    EXPECT_NE(t->specMinWavelengthEdit->text(), "4851");
    EXPECT_EQ(t->specMinWavelengthEdit->text(), QString::number(b->getSpecPhysicalMin(), 'g', 6));
    EXPECT_EQ(t->specMinChannelSpin->value(), b->getSpecChannelMin());
    const int c = b->getSpecChannelMin();
    EXPECT_TRUE(c == 75 || c == 76) << c;

    // The x-range fields: a focused field is left alone.
    focus(h, t->specMaxWavelengthEdit);
    t->specMaxWavelengthEdit->setText(QStringLiteral("4"));
    t->clearSpecXLimits();
    EXPECT_EQ(t->specMinChannelSpin->value(), 0);
    EXPECT_EQ(t->specMinWavelengthEdit->text(), "0");
    EXPECT_EQ(t->specMaxWavelengthEdit->text(), "4");
    t->showSpecXLimits();
    EXPECT_EQ(t->specMinChannelSpin->value(), b->getSpecChannelMin());
    EXPECT_EQ(t->specMaxWavelengthEdit->text(), "4");

    // Value fields: minimum above maximum leaves the y range as it was.
    const double y0 = b->getSpecYMin(), y1 = b->getSpecYMax();
    t->specMaxValueEdit->setText(QStringLiteral("2"));
    typeInto(h, t->specMinValueEdit, QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(b->getSpecYMin(), y0);
    EXPECT_DOUBLE_EQ(b->getSpecYMax(), y1);
    t->specMaxValueEdit->setText(QStringLiteral("2.5"));
    typeInto(h, t->specMinValueEdit, QStringLiteral("-1"));
    EXPECT_DOUBLE_EQ(b->getSpecYMin(), -1);
    EXPECT_DOUBLE_EQ(b->getSpecYMax(), 2.5);

    // Disabling empties the spectrum fields and shows 0 in the spin boxes.
    t->enableSpecLimits(false);
    EXPECT_FALSE(t->specMaxChannelSpin->isEnabled());
    EXPECT_TRUE(t->specMinValueEdit->text().isEmpty());
    EXPECT_EQ(t->specMaxChannelSpin->value(), 0);
    // The focus that moved on wrote nothing back.
    EXPECT_EQ(b->getSpecChannelMax(), 50);
}

TEST(ToolBar, CubePlanesModesAndMovie) {
    gui::windowHarness h;
    ZenToolBar *t = h.window->toolBar;
    ASSERT_TRUE(h.run("cb = fits(8, 8, 40)"));
    ZenSingleBuffer *b = single(h, "cb");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(t->cubeCenterSpin->minimum(), 1);
    EXPECT_EQ(t->cubeCenterSpin->maximum(), 40);
    EXPECT_EQ(t->cubeSlider->maximum(), 40);
    // The spin box wraps: the movie loops over the planes.
    t->cubeCenterSpin->setValue(40);
    EXPECT_EQ(t->cubeSlider->value(), 40);
    t->cubeCenterSpin->stepUp();
    EXPECT_EQ(t->cubeCenterSpin->value(), 1);
    EXPECT_DOUBLE_EQ(b->getAxisCenter(3), 1);
    // The slider moves the plane.
    t->cubeSlider->setSliderDown(true);
    t->cubeSlider->setSliderPosition(7);
    t->cubeSlider->setSliderDown(false);
    EXPECT_EQ(t->cubeCenterSpin->value(), 7);
    // A centre of 12.5 shows plane 13.
    b->setAxisCenter(12.5, 3, false);
    h.window->updateToolbar();
    EXPECT_EQ(t->cubeCenterSpin->value(), 13);
    EXPECT_EQ(t->cubeSlider->value(), 13);

    // Modes chosen by keyboard: Average disables the plane controls,
    // Linemap enables them again.
    focus(h, t->cubeModeCombo);
    QTest::keyClick(t->cubeModeCombo, Qt::Key_Down);
    EXPECT_EQ(t->cubeModeCombo->currentText(), "Average");
    EXPECT_EQ(b->getCubeMode(), 1);
    EXPECT_FALSE(t->cubeCenterSpin->isEnabled());
    EXPECT_FALSE(t->cubeSlider->isEnabled());
    EXPECT_FALSE(t->movieButton->isEnabled());
    QTest::keyClick(t->cubeModeCombo, Qt::Key_Down);
    QTest::keyClick(t->cubeModeCombo, Qt::Key_Down);
    EXPECT_EQ(t->cubeModeCombo->currentText(), "Linemap");
    EXPECT_EQ(b->getCubeMode(), 3);
    EXPECT_TRUE(t->cubeCenterSpin->isEnabled());
    EXPECT_TRUE(t->movieButton->isEnabled());
    QTest::keyClick(t->cubeModeCombo, Qt::Key_Up);
    QTest::keyClick(t->cubeModeCombo, Qt::Key_Up);
    QTest::keyClick(t->cubeModeCombo, Qt::Key_Up);
    EXPECT_EQ(b->getCubeMode(), 0);

    // The movie button's picture: a triangle to play, two bars to pause
    // (the middle column is black in the triangle, empty between the bars).
    const auto middle = [t] {
        return t->movieButton->icon().pixmap(9, 9).toImage().pixelColor(4, 4).alpha();
    };
    EXPECT_GT(middle(), 128);
    QTest::mouseClick(t->movieButton, Qt::LeftButton);
    EXPECT_TRUE(t->movieButton->isChecked());
    EXPECT_LT(middle(), 128);
    QTest::mouseClick(t->movieButton, Qt::LeftButton);
    EXPECT_FALSE(t->movieButton->isChecked());
    EXPECT_GT(middle(), 128);
}

TEST(ToolBar, ThreeDRangeFields) {
    gui::windowHarness h;
    ZenToolBar *t = h.window->toolBar;
    ASSERT_TRUE(h.run("cb = fits(8, 8, 40)"));
    ZenSingleBuffer *b = single(h, "cb");
    ASSERT_NE(b, nullptr);
    // The view mode of the 3-D view, without building its OpenGL widget.
    b->viewMode = 4;
    t->adaptToCurrentBuffer();
    ASSERT_TRUE(shown(t->zMinEdit));
    QSignalSpy ranges(t, &ZenToolBar::updateZRange3D);
    struct Case {
        const char *lo, *hi;
        const char *shownLo, *shownHi;
        double width, centre;
    };
    const Case cases[] = {
        {"30", "10", "10", "30", 10, 20},
        {"10", "10", "9", "10", 0.5, 9.5},   // one plane
        {"-5", "100", "1", "40", 19.5, 20.5}, // cut to the cube
        {"x", "0", "1", "2", 0.5, 1.5},       // below the first plane
    };
    for (const Case &c : cases) {
        t->zMinEdit->setText(QString::fromLatin1(c.lo));
        typeInto(h, t->zMaxEdit, QString::fromLatin1(c.hi));
        EXPECT_EQ(b->getCubeMode(), 3) << c.lo << " " << c.hi;
        EXPECT_DOUBLE_EQ(b->getAxisWidth(3), c.width) << c.lo << " " << c.hi;
        EXPECT_DOUBLE_EQ(b->getAxisCenter(3), c.centre) << c.lo << " " << c.hi;
        EXPECT_EQ(t->zMinEdit->text(), c.shownLo) << c.lo << " " << c.hi;
        EXPECT_EQ(t->zMaxEdit->text(), c.shownHi) << c.lo << " " << c.hi;
        ASSERT_FALSE(ranges.isEmpty());
        EXPECT_DOUBLE_EQ(ranges.last().at(0).toDouble(), t->zMinEdit->text().toDouble());
    }
    b->viewMode = 0;

    // World units on the third axis; a negative increment always shows and
    // applies the whole axis, smaller value first.
    ASSERT_TRUE(h.run("setfitskey cb, \"CRPIX3\", 1.0"));
    ASSERT_TRUE(h.run("setfitskey cb, \"CRVAL3\", 2.0"));
    ASSERT_TRUE(h.run("setfitskey cb, \"CDELT3\", -0.001"));
    b = single(h, "cb");
    ASSERT_NE(b, nullptr);
    b->viewMode = 4;
    b->setAxisCenter(20, 3, false);
    b->setAxisWidth(5, 3, false);
    t->updateZLimits();
    EXPECT_EQ(t->zMinEdit->text(), "1.961");
    EXPECT_EQ(t->zMaxEdit->text(), "2");
    EXPECT_EQ(b->getCubeMode(), 3);
    EXPECT_NEAR(b->getAxisWidth(3), 19.5, 1e-9);
    EXPECT_NEAR(b->getAxisCenter(3), 20.5, 1e-9);
    b->viewMode = 0;
}

TEST(ToolBar, ArithmeticComposesCommands) {
    gui::windowHarness h;
    ZenToolBar *t = h.window->toolBar;
    ASSERT_TRUE(h.run("b2 = fits(4, 4) + 2"));
    ASSERT_TRUE(h.run("buffer1 = fits(4, 4) + 1"));
    ASSERT_EQ(h.window->getCurrentBufferIndex(), gui::variableIndex("buffer1"));
    EXPECT_TRUE(t->addButton->isEnabled());

    // The menu lists the array variables, then Number... (not for
    // convolve) and File...; adding a variable resizes it to the target.
    QStringList entries;
    pickArithEntry(t->addButton, QStringLiteral("b2"), &entries);
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(entries, QStringList({"buffer1", "b2", "-", "Number...", "File..."}));
    EXPECT_EQ(t->arithOperation, 1);
    EXPECT_DOUBLE_EQ(valueAt("buffer1", 2, 3), 3);
    QStringList lines = h.consoleLines();
    EXPECT_GE(lines.indexOf("DAVAVE> buffer1 += resize(b2, 4, 4)"), 0);
    entries.clear();
    pickArithEntry(t->convolveButton, QString(), &entries);
    EXPECT_EQ(entries, QStringList({"buffer1", "b2", "-", "File..."}));

    // A number, in 'g' format; cancelling the dialog sends nothing and
    // keeps the last number.
    gui::onNextModalOf<QInputDialog>([](QInputDialog *d) {
        d->setDoubleValue(1e-7);
        d->accept();
    });
    pickArithEntry(t->multiplyButton, QStringLiteral("Number..."));
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(h.consoleLines().filter("DAVAVE> buffer1 *= 1e-07").size(), 1);
    double offered = 0;
    QString title;
    gui::onNextModalOf<QInputDialog>([&](QInputDialog *d) {
        offered = d->doubleValue();
        title = d->windowTitle();
        d->reject();
    });
    const int before = gui::queuedLines().size();
    pickArithEntry(t->subtractButton, QStringLiteral("Number..."));
    EXPECT_EQ(gui::queuedLines().size(), before);
    EXPECT_DOUBLE_EQ(offered, 1e-7);
    EXPECT_EQ(title, "Zizuziv Arithmetics");

    // A FITS file, as a file literal, and its path remembered.
    ASSERT_TRUE(h.run("b3 = fits(4, 4) + 5"));
    ASSERT_TRUE(h.run("writefits \"{tmp}/it's.fits\", b3"));
    ASSERT_TRUE(h.run("buffer1 = fits(4, 4) + 2"));
    gui::onNextModalOf<QFileDialog>([](QFileDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            dialog->reject();
            return;
        }
        edit->setText(zz::qInTestDir("{tmp}/it's.fits"));
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
    pickArithEntry(t->powerButton, QStringLiteral("File..."));
    ASSERT_TRUE(h.waitIdle());
    EXPECT_GE(h.consoleLines().indexOf(zz::qInTestDir("DAVAVE> buffer1 = buffer1 ^ resize('{tmp}/it\\'s.fits', 4, 4)")), 0)
        << h.consoleLines().join("\n").toStdString();
    EXPECT_EQ(settings.openpath, zz::qInTestDir("{tmp}/it's.fits"));
    EXPECT_DOUBLE_EQ(valueAt("buffer1", 1, 1), 32);

    t->enableArithmeticButtons(false);
    EXPECT_FALSE(t->powerButton->isEnabled());
}
