// Display buffers with the main window and the real interpreter: zoom
// levels, colour tables, widget choice and tool-bar options, the display
// image against numpy, the fit zoom and the settings a rebuild keeps.
#include <QAction>
#include "test_dir.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProgressBar>
#include <QReadLocker>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenPrefDialog.h"
#include "davaveType.h"
#include "displayWidgets.h"
#include "buffer_lookup.h"
#include "gui_harness.h"
#include "python_runner.h"
#include "shellDialogs.h"
#include "variables.h"
#include "artifacts.h"

namespace {

int indexOf(const char *name) { return gui::variableIndex(name); }

ZenSingleBuffer *single(gui::windowHarness &h, const char *name) {
    return gui::singleBuffer(h, name);
}

// The colour a display level shows.
int shown(ZenSingleBuffer *b, int level) { return qRed(b->image->colorTable().at(level)); }

// A map name the registry does not know: the table is the grey ramp.
QAction *unknownMap() {
    // One action is built on the first call and not deleted, so buffers may keep the pointer for
    // as long as they live and later calls hand out the same action.
    static QAction *a = [] {
        auto *action = new QAction(QStringLiteral("no-such-map"), nullptr);
        action->setIconText(QStringLiteral("no-such-map"));
        return action;
    }();
    return a;
}

} // namespace

TEST(Buffers, ZoomLevelsAndFactors) {
    // The levels count from 10 at zoom 1: each step up adds 1 to the factor, each step down adds 1
    // to its divisor. Other factors go to the nearest step, below 1 by their reciprocal: 0.45 is
    // 1/2.22 and gives level 9 (1/2), while 0.4 is 1/2.5 and gives level 8 (1/3).
    const std::pair<double, int> levels[] = {{1, 10}, {2, 11}, {0.5, 9}, {0.45, 9},
                                             {0.4, 8}, {0.3, 8}, {2.6, 12}};
    for (auto [factor, level] : levels)
        EXPECT_EQ(ZenBaseBuffer::zoomLevelFromFactor(factor), level) << factor;
    EXPECT_DOUBLE_EQ(ZenBaseBuffer::zoomFactorFromLevel(12), 3);
    EXPECT_DOUBLE_EQ(ZenBaseBuffer::zoomFactorFromLevel(8), 1.0 / 3);
    // Rounding down keeps the picture from growing past the asked size, so below 1 the divisor is
    // rounded up: 0.45 is 1/2.22 and becomes 1/3, where the nearest level above would be 1/2. An
    // exact step such as 0.5 stays, and 0 gives -1 for no usable zoom.
    const std::pair<double, double> floors[] = {{3.33, 3}, {0.45, 1.0 / 3}, {0.5, 0.5}, {0, -1}};
    for (auto [x, f] : floors) EXPECT_DOUBLE_EQ(ZenBaseBuffer::floorZoomFactor(x), f) << x;

    gui::windowHarness h;
    ASSERT_TRUE(h.run("a = fits(64, 32)"));
    ZenSingleBuffer *a = single(h, "a");
    ASSERT_NE(a, nullptr);
    // Level 11 differs from the level of zoom 1, so a refused call that reset the zoom instead of
    // leaving it alone would be noticed below.
    a->setZoomFactor(2);
    ASSERT_EQ(a->zoomLevel, 11);
    for (double bad : {0.0, -1.0}) {
        a->setZoomFactor(bad);
        a->applyZoom(bad);
        a->fitZoom(bad, 0);
        EXPECT_EQ(a->zoomLevel, 11) << bad;
    }

    // A picture of more than 32768 pixels a side is refused.
    ASSERT_TRUE(h.run("w = fits(10000, 10)"));
    ZenSingleBuffer *w = single(h, "w");
    // The long side decides: 10000 * 3 = 30000 pixels still fits, 10000 * 4 = 40000 does not, and
    // the refused call leaves level 12 in place.
    w->setZoomFactor(3);
    EXPECT_EQ(w->zoomLevel, 12);
    w->setZoomFactor(4);
    EXPECT_EQ(w->zoomLevel, 12);
}

TEST(Buffers, ColourTablesFromBrightnessAndContrast) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("a = fits(64, 32)"));
    ZenSingleBuffer *a = single(h, "a");
    ASSERT_NE(a, nullptr);
    // On the grey ramp the red part of a colour equals its index in the table, so shown() gives
    // directly the index a level was mapped to.
    a->setColormap(unknownMap());
    // The image-display dialog's controls would clamp -1 and 1000.
    QObject::disconnect(a, &ZenBaseBuffer::newBrightness, nullptr, nullptr);
    // With both signals cut, the values outside the controls' range stay in the buffer and reach
    // the table code unchanged.
    QObject::disconnect(a, &ZenBaseBuffer::newContrast, nullptr, nullptr);

    struct Case {
        int brightness, contrast;
        // A level between low and high shows (level - low) * 255 / width, truncated. With low -255
        // and width 510, level 0 shows 255 * 255 / 510 = 127. A level at or above high shows 255,
        // which is why 254 jumps to 255 in the first case but would not in the third, where high
        // is 256.
        int low, high, width;
        std::vector<std::pair<int, int>> levels; // level, colour shown
    };
    const Case cases[] = {
        {500, 500, 0, 254, 255, {{0, 0}, {253, 253}, {254, 255}, {255, 255}}},
        {999, 0, -255, 255, 510, {{0, 127}, {255, 255}}},
        {-1, -1, 0, 256, 255, {{0, 0}, {1, 1}, {100, 100}, {255, 255}}},
    };
    for (const Case &c : cases) {
        a->setBrightnessContrast(c.brightness, c.contrast, false);
        QRgb table[256];
        int low, high, width;
        a->getColourTable(table, low, high, width);
        EXPECT_EQ(low, c.low) << c.brightness;
        EXPECT_EQ(high, c.high) << c.brightness;
        EXPECT_EQ(width, c.width) << c.brightness;
        // The table handed out here is the plain map: brightness and contrast change only the
        // window given by low, high and width, so entry 77 is the same grey in all the cases.
        EXPECT_EQ(table[77], qRgb(77, 77, 77));
        for (auto [level, colour] : c.levels)
            EXPECT_EQ(shown(a, level), colour) << c.brightness << " level " << level;
    }
    // Out of range: no table, the image keeps the colours it had.
    a->setBrightnessContrast(500, 500, false);
    // QVector shares its data until one side writes, so this copy keeps the old colours even if
    // the image gets a new table.
    const QVector<QRgb> before = a->image->colorTable();
    a->setBrightnessContrast(1000, 500, false);
    EXPECT_TRUE(a->buildColourTable().empty());
    EXPECT_EQ(a->image->colorTable(), before);
    // Contrast 999 makes the level window empty instead of dividing by 0.
    a->setBrightnessContrast(500, 999, false);
    // A full table of 256 entries is what tells this case from the out-of-range one above, which
    // returns an empty one.
    EXPECT_EQ(a->buildColourTable().size(), 256u);

    a->setBrightnessContrast(500, 500, false);
    // Inverting swaps the ends of the ramp, so the lowest level now shows white and the highest
    // black.
    a->setInvertColormap(true);
    EXPECT_EQ(shown(a, 0), 255);
    EXPECT_EQ(shown(a, 255), 0);
}

TEST(Buffers, FreshBuffersPickTheirWidgetAndOptions) {
    gui::windowHarness h;
    // The option lists below hold for this setting only, so the test stops here if the window
    // starts with another one.
    ASSERT_EQ(settings.viewingtools, 1);
    // Option 5 enables the cube spectrum panel's controls in the image view
    // with the viewing tools shown too.
    struct Case {
        const char *line, *name;
        const char *widget;
        // A dimension of -1 marks a value without a numeric dimension, and the check below is
        // skipped for it.
        int viewMode, dimension;
        std::vector<int> options;
    };
    const Case cases[] = {
        {"p = fits(100)", "p", "ZenWidget1D", 0, 1, {1, 2, 3, 4, 5, 9, 11, 13, 14}},
        {"i = fits(64, 32)", "i", "ZenWidget2D", 0, 2, {4, 5, 7, 8, 9, 11, 13, 14, 15, 16, 17}},
        {"c = fits(8, 8, 40)", "c", "ZenWidget2D", 0, 3, {5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {"s = [\"a\", \"b\"]", "s", "ZenWidgetTable", 3, -1, {1, 3, 4, 11, 13, 14, 15, 16, 17}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(h.run(c.line));
        ZenSingleBuffer *b = single(h, c.name);
        ASSERT_NE(b, nullptr) << c.name;
        ASSERT_NE(b->currentWidget, nullptr) << c.name;
        EXPECT_STREQ(b->currentWidget->metaObject()->className(), c.widget) << c.name;
        EXPECT_EQ(b->viewMode, c.viewMode) << c.name;
        if (c.dimension > 0) {
            EXPECT_EQ(b->getDimension(), c.dimension) << c.name;
        }
        const ToolbarOptions o = b->getToolbarOptions();
        // Options are numbered from 1. Both directions are checked: each listed option must be on
        // and each one left out of the list must be off.
        for (int i = 1; i <= 17; ++i) {
            const bool expected = std::find(c.options.begin(), c.options.end(), i) != c.options.end();
            EXPECT_EQ(o.option[i], expected) << c.name << " option " << i;
        }
        EXPECT_TRUE(b->currentWidget->isVisible()) << c.name;
    }
    ZenSingleBuffer *s = single(h, "s");
    EXPECT_TRUE(s->isStringArray);
    ZenBaseWidget *table = s->currentWidget;
    // A string array can only be shown as a table, so asking for mode 0 must neither replace the
    // widget nor create a second one.
    s->setViewMode(0);
    EXPECT_EQ(s->currentWidget, table);
    EXPECT_EQ(s->widgets.size(), 1);
    // The two strings count as the length of axis 1. Axes the array does not have answer 1 rather
    // than 0.
    EXPECT_EQ(s->getNaxis(1), 2);
    EXPECT_EQ(s->getNaxis(2), 1);
    EXPECT_EQ(s->getNaxis(0), 1);
    // The third axis has 40 planes, so the default centre is 40 / 2 = 20. The continuum position
    // is an offset from that centre and therefore may be negative.
    EXPECT_EQ(single(h, "c")->getAxisCenter(3), 20);
    EXPECT_EQ(single(h, "c")->getLinemapCont1(), -20);
}

TEST(Buffers, ViewModesReuseWidgetsAndSettersFollowTheRules) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("a = fits(64, 32)"));
    ZenSingleBuffer *a = single(h, "a");
    ZenBaseWidget *image = a->currentWidget;
    // The first switch to a mode creates its widget and the buffer keeps it in the widgets list.
    // Going back must find the old object again, so the pointer is compared and not just the class
    // name.
    a->setViewMode(2);
    EXPECT_NE(a->currentWidget, image);
    EXPECT_STREQ(a->currentWidget->metaObject()->className(), "ZenWidgetContour");
    a->setViewMode(0);
    EXPECT_EQ(a->currentWidget, image);
    EXPECT_EQ(a->widgets.size(), 2);
    // Mode 4 is recorded as the view mode but needs no widget of its own, so the list stays at the
    // image and the contour widget.
    a->setViewMode(4);
    EXPECT_EQ(a->widgets.size(), 2);
    EXPECT_EQ(a->viewMode, 4);
    a->setViewMode(0);

    // The box is given a range that holds 600, as a spin box clamps any value outside its range
    // and could not show the buffer's new brightness below.
    h.window->imageDisplay->brightnessBox->setRange(0, 999);
    // The buffer's own marker set: green, red and cyan pens, brushes at alpha 70.
    ASSERT_NE(a->markers, nullptr);
    EXPECT_EQ(a->markers->sourcePen.color(), QColor(0, 200, 0));
    EXPECT_EQ(a->markers->backgroundBrush.color(), QColor(255, 0, 0, 70));
    EXPECT_EQ(a->markers->spectrumPen.color(), QColor(0, 200, 200));
    EXPECT_NE(a->getView2DMarkers(), a->markers);
    QSignalSpy spy(a, &ZenBaseBuffer::newBrightness);
    // Setting the value it already has must not emit the signal. The single emission after the
    // change to 600 also shows that the dialog's control, which follows the buffer, does not cause
    // a second one.
    a->setBrightness(a->brightness, false);
    EXPECT_EQ(spy.count(), 0);
    a->setBrightness(600, false);
    EXPECT_EQ(spy.count(), 1);
    // The image-display dialog's control follows the buffer.
    EXPECT_EQ(h.window->imageDisplay->brightnessBox->value(), 600);

    a->imageScaleMin = 0;
    a->imageScaleMax = 3;
    // A minimum of 5 above the maximum of 3 is refused. With both limits at 0 the same call is
    // accepted, so the order of the limits is not enforced there.
    a->setImageScaleMin(5);
    EXPECT_EQ(a->imageScaleMin, 0);
    a->imageScaleMax = 0;
    a->setImageScaleMin(5);
    EXPECT_EQ(a->imageScaleMin, 5);

    // The second child of the third child of a top-level multi buffer.
    ZenMainView *v = h.window->mainView;
    // The cast passes the view as a plain widget parent, which makes this a top-level buffer; the
    // nested ones get their multi buffer as parent instead.
    auto *top = new ZenMultiBuffer(static_cast<QWidget *>(v), nullptr, 0, QString());
    for (int i = 0; i < 2; ++i) top->children.append(new ZenSingleBuffer(top, nullptr, i, QString()));
    auto *third = new ZenMultiBuffer(top, nullptr, 2, QString());
    top->children.append(third);
    for (int i = 0; i < 2; ++i) third->children.append(new ZenSingleBuffer(third, nullptr, i, QString()));
    // The subscript is put together from the 0-based index at each depth: index 2 in top, then
    // index 1 in third. The top-level buffer has no index to add, so its own subscript is empty.
    EXPECT_EQ(third->children.at(1)->getChildSubscript(), "[2][1]");
    EXPECT_EQ(top->getChildSubscript(), "");
    // A child reports its parent's markers and the top-level records.
    EXPECT_EQ(third->children.at(1)->getMarkers(), third->getMarkers());
    // The call goes to a child two levels down, but the record must end up in the top-level
    // buffer, where the next line looks for it.
    third->children.at(1)->setSpectrumChild(third->children.at(0));
    EXPECT_EQ(top->spectrumChild, third->children.at(0));
    delete top;
}

TEST(Buffers, DisplayImageMatchesNumpy) {
    QDir().mkpath(zz::qTestPath("acc/ramp"));
    // The expected bytes follow from 255 * (value - min) / (max - min), truncated. The values run
    // from 0 to 127254, so the one at x 254, y 63 is 63254 and becomes 126.75, stored as 126. The
    // rows are flipped because the array's first row is the bottom one on the screen.
    const std::string out = runPython(R"(
import numpy as np
from astropy.io import fits
y, x = np.mgrid[0:128, 0:255]
v = (x + 1000 * y).astype(np.float32)
fits.PrimaryHDU(v).writeto('{tmp}/acc/ramp/ramp.fits', overwrite=True)
lo, hi = float(v.min()), float(v.max())
def bytes_of(d, lo, hi):
    d = d.astype(np.float64)
    b = np.trunc((d - lo) * 255.0 / (hi - lo))
    b = np.where(d > hi, 255, np.where(d < lo, 0, b))
    return np.flipud(b.astype(np.uint8))
open('{tmp}/acc/ramp/ramp.bytes', 'wb').write(bytes_of(v, lo, hi).tobytes())
print('ok')
)");
    ASSERT_EQ(out, "ok\n");
    QFile expectedFile(zz::qInTestDir("{tmp}/acc/ramp/ramp.bytes"));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    const QByteArray expected = expectedFile.readAll();
    // The row comparison below reads 255 bytes at each of 128 offsets, so a shorter file has to
    // stop the test here.
    ASSERT_EQ(expected.size(), 255 * 128);

    gui::windowHarness h;
    // Read files open at their own size (the initial zoom starts as "Fit window").
    h.window->prefDialog->zoomList->setCurrentText(QStringLiteral("100%"));
    ASSERT_TRUE(h.run("r = readfits(\"{tmp}/acc/ramp/ramp.fits\")"));
    ZenSingleBuffer *r = single(h, "r");
    ASSERT_NE(r, nullptr);
    r->setColormap(unknownMap());
    EXPECT_EQ(r->scaleRange, 0);
    EXPECT_EQ(r->image->format(), QImage::Format_Indexed8);
    ASSERT_EQ(r->image->size(), QSize(255, 128));
    EXPECT_GT(r->image->bytesPerLine(), 255); // the padded rows
    // The file is packed at 255 bytes a row, while QImage aligns its rows to 4 bytes and so uses
    // 256. One comparison over the whole block would run out of step after the first row, so the
    // rows are compared one at a time and without their padding.
    int wrongRows = 0;
    for (int row = 0; row < 128; ++row)
        if (std::memcmp(r->image->constScanLine(row), expected.constData() + row * 255, 255) != 0)
            ++wrongRows;
    EXPECT_EQ(wrongRows, 0);
    EXPECT_EQ(r->imageScaleMin, 0);
    // The largest value sits at x 254, y 127: 254 + 1000 * 127.
    EXPECT_EQ(r->imageScaleMax, 254 + 127000);

    // What the user sees: the image widget paints the levels in grey, the
    // array's first row at the bottom.
    r->currentWidget->resize(255, 128);
    const QImage grabbed = r->currentWidget->grab().toImage();
    gui::saveArtifact(grabbed, "display_ramp.png");
    EXPECT_EQ(grabbed.pixel(0, 127), qRgb(0, 0, 0));
    // Index 254 is the last byte of the first expected row, the top right corner, which holds the
    // array's maximum.
    const int topRight = static_cast<uint8_t>(expected.at(254));
    EXPECT_EQ(grabbed.pixel(254, 0), r->image->colorTable().at(topRight));
    // With the default window, level 254 already shows the brightest colour, so that one level is
    // not equal to its grey value.
    EXPECT_EQ(qRed(grabbed.pixel(254, 0)), topRight == 254 ? 255 : topRight);

    // The whole window as a user sees it: the image at the top-left corner
    // of its pane.
    QApplication::processEvents();
    const QImage window = h.window->grab().toImage();
    gui::saveArtifact(window, "main_window_ramp.png");
    const QPoint corner = r->currentWidget->mapTo(h.window, QPoint(254, 0));
    EXPECT_EQ(window.pixel(corner), grabbed.pixel(254, 0));

    // The orientation is first stored and then applied by updateOrientation. A deep copy is
    // returned because the next call changes the buffer's image, and the results are compared with
    // each other afterwards.
    auto imageAt = [&](int rotation, bool fx, bool fy) {
        r->setOrientation(rotation, fx, fy);
        r->updateOrientation();
        return r->image->copy();
    };
    const QImage plain = imageAt(0, false, false);
    const QImage r90 = imageAt(90, false, false), r270 = imageAt(270, false, false);
    EXPECT_EQ(r90.size(), QSize(128, 255));
    // Mirroring in both directions is a half turn, so a quarter turn plus that must give the 270
    // degree image. The 180 degree case below rests on the same rule.
    EXPECT_EQ(r90.mirrored(true, true), r270);
    EXPECT_EQ(imageAt(180, false, false), imageAt(0, true, true));
    EXPECT_NE(imageAt(180, false, false), plain);
    gui::saveArtifact(r90, "display_ramp_rot90.png");
    // The buffer goes back to its plain orientation for the checks that follow.
    imageAt(0, false, false);

    // Quantile limits, manual limits, the ignore value.
    r->setScaleRange(2);
    r->updateScaling();
    {
        // The array is read directly here, which needs the data lock. The inner block ends the
        // lock before the buffer is asked to scale again.
        DataReadLocker lock(&dataLock());
        EXPECT_EQ(r->imageScaleMin, static_cast<float>(r->value->fvalue->getQuantile(0.005)));
        EXPECT_EQ(r->imageScaleMax, static_cast<float>(r->value->fvalue->getQuantile(0.995)));
    }
    // Range 6 takes the limits as they are set, so updateScaling must leave 10 and 20 alone
    // instead of computing new ones.
    r->setScaleRange(6);
    r->imageScaleMin = 10;
    r->imageScaleMax = 20;
    r->updateScaling();
    EXPECT_EQ(r->imageScaleMin, 10);
    EXPECT_EQ(r->imageScaleMax, 20);
    r->setScaleRange(0);
    // Only the pixel at x 0, y 0 holds 0. Once it is ignored, the smallest value left is its
    // neighbour's 1.
    r->setIgnoreValue(true, 0);
    r->updateScaling();
    EXPECT_EQ(r->imageScaleMin, 1);
    r->setIgnoreValue(false, 0);

    // A one-axis array in table mode: one pixel wide, NAXIS1 high.
    ASSERT_TRUE(h.run("p = fits(100)"));
    ZenSingleBuffer *p = single(h, "p");
    p->setViewMode(3);
    p->updateScaling();
    EXPECT_EQ(p->image->size(), QSize(1, 100));
    // The quarter turn swaps the sides of the finished image and must keep it indexed, as the
    // colour table works on that format.
    p->rotateCachedImage(true);
    EXPECT_EQ(p->image->size(), QSize(100, 1));
    EXPECT_EQ(p->image->format(), QImage::Format_Indexed8);
}

TEST(Buffers, FitZoomFitsTheImageToTheArea) {
    gui::windowHarness h;
    struct Case {
        const char *line, *name;
        // The area's width and height, the way of fitting, and the rotation set before the zoom is
        // computed.
        int w, h, mode, rotation;
        double zoom;
    };
    const Case cases[] = {
        {"a = fits(500, 300)", "a", 1000, 1000, 1, 0, 2},
        {"b = fits(2000, 500)", "b", 1000, 1000, 1, 0, 0.5},
        {"c = fits(3000, 3000)", "c", 1000, 1000, 1, 0, 1.0 / 3},
        {"d = fits(100, 400)", "d", 300, 300, 2, 0, 2},
        {"e = fits(300, 500)", "e", 1000, 1000, 1, 90, 2},
        {"f = fits(100)", "f", 1000, 1000, 1, 0, -1},
        {"f = fits(100)", "f", 1000, 1000, 2, 0, -1},
    };
    // In mode 1 the whole image must fit: 500 by 300 in 1000 by 1000 allows 2 and 3.33, and the
    // smaller one counts. In mode 2 the height may stick out: 100 by 400 at zoom 2 is 200 by 800
    // in an area of 300 by 300. An array with one axis has no fit and gives -1.
    for (const Case &c : cases) {
        ASSERT_TRUE(h.run(c.line));
        ZenSingleBuffer *b = single(h, c.name);
        b->setOrientation(c.rotation, false, false);
        EXPECT_DOUBLE_EQ(b->computeFitZoom(c.w, c.h, c.mode), c.zoom) << c.name;
    }
    ZenSingleBuffer *f = single(h, "f");
    const int level = f->zoomLevel;
    // The -1 for a one-axis array must not reach the zoom level, so the fit leaves the level as it
    // was.
    f->fitZoom(0, 1);
    EXPECT_EQ(f->zoomLevel, level);

    // Fit window as the tool bar asks for it: the zoom text shows the result.
    ZenSingleBuffer *a = single(h, "a");
    a->resize(1000, 1000);
    // The flag marks a zoom picked by the user. The fit uses the full height this once and clears
    // the flag, so the next fit without it takes the other path.
    h.window->zoomChosenFlag = true;
    a->fitZoom(0, 1);
    EXPECT_FALSE(h.window->zoomChosenFlag);
    EXPECT_DOUBLE_EQ(a->getZoomFactor(), 2);
    EXPECT_EQ(h.window->toolBar->zoomCombo->currentText(), "200%");
    // Without the flag the wedge's height is kept free below the image.
    a->resize(1000, 600 + h.window->mainView->getWedge()->minimumHeight() - 1);
    a->fitZoom(0, 1);
    EXPECT_DOUBLE_EQ(a->getZoomFactor(), 1);
}

TEST(Buffers, InitialZoomAppliesToFreshlyReadData) {
    QDir().mkpath(zz::qTestPath("acc/zoom"));
    Fits t;
    t.create(50, 30, Fits::R4);
    ASSERT_TRUE(t.WriteFITS(zz::testPath("acc/zoom/t.fits").c_str()));
    gui::windowHarness h;
    h.window->prefDialog->zoomList->setCurrentText(QStringLiteral("Fit window"));
    ASSERT_TRUE(h.run("b = readfits(\"{tmp}/acc/zoom/t.fits\")"));
    ZenSingleBuffer *b = single(h, "b");
    const QSize area = b->size();
    const int wedge = h.window->mainView->getWedge()->minimumHeight();
    // The fit is worked out here by hand: the smaller ratio of free area to the 50 by 30 image,
    // with the wedge's height taken off, rounded down to a zoom step.
    const double expected =
        ZenBaseBuffer::floorZoomFactor(std::min(area.width() / 50.0, (area.height() - wedge) / 30.0));
    // The fit must come out above 1, or the check could not tell a fitted zoom from an image
    // simply opened at its own size.
    ASSERT_GT(expected, 1);
    // The buffer stores a level and not a factor, so the expected factor takes the same way
    // through the level and back.
    EXPECT_DOUBLE_EQ(b->getZoomFactor(), ZenBaseBuffer::zoomFactorFromLevel(
                                             ZenBaseBuffer::zoomLevelFromFactor(expected)));
    // A computed value keeps the zoom; only a file read applies it again.
    b->setZoomFactor(1);
    ASSERT_TRUE(h.run("b = b * 2"));
    EXPECT_DOUBLE_EQ(single(h, "b")->getZoomFactor(), 1);
    h.window->prefDialog->zoomList->setCurrentText(QStringLiteral("50%"));
    ASSERT_TRUE(h.run("b = readfits(\"{tmp}/acc/zoom/t.fits\")"));
    EXPECT_DOUBLE_EQ(single(h, "b")->getZoomFactor(), 0.5);
}

TEST(Buffers, RebuildsKeepTheSettingsUnlessDataWasRead) {
    QDir().mkpath(zz::qTestPath("acc/keep"));
    Fits t;
    t.create(40, 20, Fits::R4);
    // Element i holds i % 37, which gives the print at the end of the test a known answer: element
    // 4 holds 4.
    for (int i = 0; i < 800; ++i) t.r4data[i] = static_cast<float>(i % 37);
    ASSERT_TRUE(t.WriteFITS(zz::testPath("acc/keep/t.fits").c_str()));

    gui::windowHarness h;
    // Read files open at their own size (the initial zoom starts as "Fit window").
    h.window->prefDialog->zoomList->setCurrentText(QStringLiteral("100%"));
    QAction gray(QStringLiteral("gray"));
    gray.setIconText(QStringLiteral("gray"));
    ASSERT_TRUE(h.run("b = readfits(\"{tmp}/acc/keep/t.fits\")"));
    ZenSingleBuffer *b = single(h, "b");
    // Each setting gets a value that a freshly read buffer does not have, so a setting lost in a
    // rebuild shows up as its default.
    b->setBrightness(700, false);
    b->setContrast(300, false);
    b->setColormap(&gray);
    b->setRotation(90);
    b->setZoomFactor(2);
    b->setScaling(1, false);
    // The buffer is looked up again by name each time, because a rebuild deletes the old object.
    // The 40 by 20 image turned by 90 degrees is 20 by 40; the zoom of 2 does not change the size
    // of the cached image.
    auto check = [&](const char *when) {
        ZenSingleBuffer *n = single(h, "b");
        EXPECT_EQ(n->brightness, 700) << when;
        EXPECT_EQ(n->contrast, 300) << when;
        EXPECT_EQ(n->colourmapAction, &gray) << when;
        EXPECT_EQ(n->rotation, 90) << when;
        EXPECT_EQ(n->image->size(), QSize(20, 40)) << when;
        EXPECT_DOUBLE_EQ(n->getZoomFactor(), 2) << when;
        EXPECT_EQ(n->scaling, 1) << when;
    };
    check("set");
    // QPointer becomes null when its object is deleted, which proves that the assignment made a
    // new buffer. The plain pointer b must not be used from there on until it is looked up again.
    QPointer<ZenSingleBuffer> old = b;
    ASSERT_TRUE(h.run("b = b * 2"));
    EXPECT_TRUE(old.isNull());
    check("b * 2");
    // Reading a file into another variable must not make the next change of b count as a read,
    // which would reset its settings.
    ASSERT_TRUE(h.run("x_ = readfits(\"{tmp}/acc/keep/t.fits\")"));
    ASSERT_TRUE(h.run("b = b + 1"));
    check("b + 1");

    ASSERT_TRUE(h.run("b = readfits(\"{tmp}/acc/keep/t.fits\")"));
    b = single(h, "b");
    EXPECT_EQ(b->brightness, 500);
    EXPECT_EQ(b->contrast, 500);
    ASSERT_NE(b->colourmapAction, nullptr);
    EXPECT_EQ(b->colourmapAction->iconText(), "bb");
    EXPECT_EQ(b->rotation, 0);
    EXPECT_EQ(b->scaling, 0);
    EXPECT_DOUBLE_EQ(b->getZoomFactor(), 1); // the initial zoom "100%"

    // A brightness change only recolours: bytes and cube stay as they are,
    // and no plane median runs again (it would report progress).
    ASSERT_TRUE(h.run("m = fits(16, 8, 5)"));
    ZenSingleBuffer *m = single(h, "m");
    // Mode 2 takes the median over the planes, the stage that would report its progress if it ran
    // again.
    m->setCubeMode(2, false);
    m->needRescale = true;
    m->updateScaling();
    QProgressBar *bar = h.window->progressBar;
    // A maximum of 77 serves as a mark: a median that ran again would set its own range on the bar
    // and remove it.
    bar->setRange(0, 77);
    const QImage bytesBefore = m->image->copy();
    Fits cubeBefore;
    ASSERT_TRUE(cubeBefore.copy(*m->cubeImage));
    const QVector<QRgb> coloursBefore = m->image->colorTable();
    m->setBrightness(300, false);
    EXPECT_EQ(bar->maximum(), 77);
    EXPECT_NE(m->image->colorTable(), coloursBefore);
    ASSERT_EQ(m->image->size(), bytesBefore.size());
    for (int row = 0; row < bytesBefore.height(); ++row)
        EXPECT_EQ(std::memcmp(m->image->constScanLine(row), bytesBefore.constScanLine(row), 16), 0);
    ASSERT_EQ(m->cubeImage->elementCount, cubeBefore.elementCount);
    // One plane of 16 by 8 floats of 4 bytes each is compared, as the median has taken away the
    // third axis.
    EXPECT_EQ(std::memcmp(m->cubeImage->r4data, cubeBefore.r4data, 16 * 8 * 4), 0);

    // The copy is made before b is freed, so printing from k shows that it owns its values and
    // that dropping the buffer of b does not harm them.
    ASSERT_TRUE(h.run("k = b"));
    ASSERT_TRUE(h.run("free b"));
    EXPECT_FALSE(h.window->mainView->hasBuffer(indexOf("b")));
    const int before = h.consoleLines().size();
    ASSERT_TRUE(h.run("print k[5]"));
    // value() gives an empty string when there is no such line, so missing output fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(h.consoleLines().mid(before).value(1).trimmed(), "4"); // 1-based: element 4
}

namespace {

// Cubes whose plane z (1-based) holds the value z everywhere.
void writeCubes(const std::string &dir) {
    QDir().mkpath(QString::fromStdString(dir));
    // The three files differ only in the step of the third axis: 0.001 for a rising axis, 0 for
    // one without usable wavelengths and -0.5 for a falling one. Each cube has 40 planes of 6 rows
    // and 8 columns.
    const std::string out = runPython("dir = '" + dir + "'\n" + R"(
import numpy as np
from astropy.io import fits
planes = np.arange(1, 41, dtype=np.float32)[:, None, None] * np.ones((40, 6, 8), np.float32)
h = fits.PrimaryHDU(planes)
h.header['CRPIX3'] = 1.0
h.header['CRVAL3'] = 2.0
h.header['CDELT3'] = 0.001
h.header['CUNIT3'] = 'um'
h.header['CTYPE3'] = 'WAVE'
h.writeto(dir + '/cube.fits', overwrite=True)
h.header['CDELT3'] = 0.0
h.writeto(dir + '/flat.fits', overwrite=True)
h.header['CDELT3'] = -0.5
h.writeto(dir + '/down.fits', overwrite=True)
print('ok')
)");
    // A failed ASSERT leaves only this helper, which is why it returns void; the calling test goes
    // on after it.
    ASSERT_EQ(out, "ok\n");
}

// All the pixels of a plane hold the same value, so the first one is enough to tell which planes
// went into the image.
float firstPixel(ZenSingleBuffer *b) { return b->cubeImage->r4data[0]; }

} // namespace

TEST(Buffers, CubesShowPlanesAveragesMediansAndLineMaps) {
    writeCubes(zz::testPath("acc/planes"));
    gui::windowHarness h;
    ASSERT_TRUE(h.run("c = readfits(\"{tmp}/acc/planes/cube.fits\")"));
    ZenSingleBuffer *c = single(h, "c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getDimension(), 3);
    EXPECT_EQ(c->getAxisCenter(3), 20);
    EXPECT_EQ(c->getAxisWidth(3), 10);
    EXPECT_EQ(c->getLinemapCont1(), -20);
    EXPECT_EQ(c->getLinemapWidth1(), 10);
    EXPECT_EQ(c->getLinemapCont2(), 20);
    EXPECT_EQ(c->getLinemapWidth2(), 10);
    EXPECT_FALSE(c->getUseCont1());
    EXPECT_FALSE(c->getUseCont2());
    // The image shows plane 20 (centre 20).
    EXPECT_EQ(c->cubeImage->naxis[0], 2);
    EXPECT_EQ(firstPixel(c), 20);

    struct Case {
        // Mode 0 shows one plane, 1 the average and 2 the median of the whole cube, and 3 a line
        // map over centre plus or minus width. Single planes are rounded and kept within the cube:
        // 7.5 gives 8, 99 gives 40 and 0.2 gives 1.
        int mode;
        double centre;
        bool cont1, cont2;
        // Line and continuum ranges are cut at the cube's ends, then averaged. At centre 20,
        // continuum 1 lies at 0 +- 10 and uses planes 1 to 10, mean 5.5; continuum 2 lies at 40 +-
        // 10 and uses 30 to 40, mean 35. Each continuum is taken from its own copy of the line:
        // (20 - 5.5) + (20 - 35) = -0.5.
        float expected;
    };
    const Case cases[] = {
        {0, 7.4, false, false, 7},  {0, 7.5, false, false, 8},
        {0, 99, false, false, 40},  {1, 20, false, false, 20.5},
        {2, 20, false, false, 20.5}, {3, 20, false, false, 20},    // planes 10 .. 30
        {3, 3, false, false, 7},    // planes 1 .. 13
        {3, 20, true, true, 40 - 5.5f - 35}, // 2 x line - planes 1..10 - planes 30..40
        {3, 20, true, false, 20 - 5.5f},
        // Continuum 1 lies outside the cube and is left out: 7 - mean(13..33).
        {3, 3, true, true, 7 - 23},
        {0, 0.2, false, false, 1},
    };
    for (const Case &k : cases) {
        // Mode and continuum flags must be set before the centre, since it is the centre call that
        // computes. It does so even when the centre is the same as in the case before.
        c->setCubeMode(k.mode, false);
        c->setUseCont1(k.cont1);
        c->setUseCont2(k.cont2);
        c->setAxisCenter(k.centre, 3, false); // recomputes the cube stage
        EXPECT_FLOAT_EQ(firstPixel(c), k.expected) << k.mode << " " << k.centre;
    }

    // The tool bar's cube centre and the line-map dialog's settings.
    c->setCubeMode(3, false);
    c->setLinemap(false, false, 35, 2, -20, 10, 20, 10);
    EXPECT_FLOAT_EQ(firstPixel(c), 35); // planes 33 .. 37
    // The spin box carries the centre to the buffer. The mode is set afterwards, so
    // updateCubeDisplay is needed to turn the line map into plane 12.
    h.window->toolBar->cubeCenterSpin->setValue(12);
    c->setCubeMode(0, false);
    c->updateCubeDisplay();
    EXPECT_FLOAT_EQ(firstPixel(c), 12);

    // The movie steps the tool bar's cube centre; stopping releases its button.
    QSpinBox *centre = h.window->toolBar->cubeCenterSpin;
    const int start = centre->value();
    c->setMovieSpeed(5);
    c->enableMovie(true);
    h.window->toolBar->movieButton->setChecked(true);
    // Two steps are awaited, as a single one could come from the start alone. The limit is
    // generous because the timer depends on the load of the machine.
    EXPECT_TRUE(gui::waitFor([&] { return centre->value() >= start + 2; }, 30000));
    c->enableMovie(false);
    c->stopMovie();
    EXPECT_FALSE(h.window->toolBar->movieButton->isChecked());
    const int stopped = centre->value();
    // A movie timer still running would get the chance to step the centre once more during this
    // pause.
    QTest::qWait(30);
    EXPECT_EQ(centre->value(), stopped);
    centre->setValue(12);

    // The cube display dialog's wavelength texts.
    c->updateCubeDialog();
    CubeDisplayDialog *d = h.window->cubeDisplay;
    EXPECT_EQ(d->labels[0]->text(), " 2.00000");
    // The last of the 40 planes lies 39 steps after the first: 2.0 + 39 * 0.001.
    EXPECT_EQ(d->labels[2]->text(), " 2.03900");
    EXPECT_EQ(d->labels[1]->text(), QString::asprintf("Center at  2.00000 +- %8.5f um", d->linemapWidth() * 0.001));
    EXPECT_EQ(d->centerSpin->maximum(), 40);
    // With a step of 0 no wavelength can be computed, so the texts fall back to the plane numbers
    // 1 and 40.
    ASSERT_TRUE(h.run("f = readfits(\"{tmp}/acc/planes/flat.fits\")"));
    single(h, "f")->updateCubeDialog();
    EXPECT_EQ(d->labels[0]->text(), "1");
    EXPECT_EQ(d->labels[1]->text(), "No wavelength information available");
    EXPECT_EQ(d->labels[2]->text(), "40");

    // The spectrum range in channels and world units.
    EXPECT_EQ(c->getSpecChannelMin(), 1);
    EXPECT_EQ(c->getSpecChannelMax(), 40);
    EXPECT_DOUBLE_EQ(c->getSpecPhysicalMax(), 2.039);
    EXPECT_TRUE(c->getToolbarOptions().option[6]);
    c->setSpecChannelMin(40); // not below the maximum
    EXPECT_EQ(c->getSpecChannelMin(), 1);
    c->setCubeSpectrum(nullptr); // the spectrum panel's, stored when it painted
    c->setSpecPhysicalMin(2.01); // no stored spectrum: nothing happens
    EXPECT_EQ(c->getSpecChannelMin(), 1);
    ASSERT_TRUE(h.run("n = readfits(\"{tmp}/acc/planes/down.fits\")"));
    ZenSingleBuffer *n = single(h, "n");
    // On a falling axis the last channel has the lowest world value, 2.0 - 39 * 0.5 = -17.5, so
    // the minimum is channel 40 and the maximum channel 1.
    EXPECT_EQ(n->getSpecChannelMin(), 40);
    EXPECT_EQ(n->getSpecChannelMax(), 1);
    n->setSpecChannelMax(3);
    EXPECT_EQ(n->getSpecChannelMax(), 3);
    EXPECT_DOUBLE_EQ(n->getSpecPhysicalMax(), 2.0 - 2 * 0.5);
    // The limits are compared in world units: channel 2 lies at 1.5, above the maximum of 1.0 at
    // channel 3, while channel 5 below lies at 0.0 and is accepted.
    n->setSpecChannelMin(2); // below the maximum of a falling axis is refused
    EXPECT_EQ(n->getSpecChannelMin(), 40);
    n->setSpecChannelMin(5);
    EXPECT_EQ(n->getSpecChannelMin(), 5);
    EXPECT_TRUE(n->hasSpectrum());

    // A spectrum is stored on activation as a copy of its own.
    ASSERT_TRUE(h.run("p = fits(30)"));
    ZenSingleBuffer *p = single(h, "p");
    p->activateBuffer();
    ASSERT_NE(p->getCubeSpectrum(), nullptr);
    // The pointers must differ, so the stored spectrum does not depend on the variable's own array
    // staying in place.
    EXPECT_NE(p->getCubeSpectrum(), p->value->fvalue);
    EXPECT_EQ(p->getCubeSpectrum()->naxis[1], 30);
    // Unlike the call on c above, a spectrum is stored here. This array's axis counts 1, 2, 3, so
    // world value 3 is channel 3.
    p->setSpecPhysicalMin(3);
    EXPECT_EQ(p->getSpecChannelMin(), 3);
}

TEST(Buffers, ManualSpectrumOverMarkedPixels) {
    writeCubes(zz::testPath("acc/manual"));
    gui::windowHarness h;
    // The arithmetic sets all the pixels to 3 but keeps the header of the file, whose third-axis
    // keys are checked further down.
    ASSERT_TRUE(h.run("c = readfits(\"{tmp}/acc/manual/cube.fits\") * 0 + 3"));
    ZenSingleBuffer *c = single(h, "c");
    ZenMarkers *m = c->getView2DMarkers();
    ASSERT_NE(m, nullptr);
    // Without any marked pixel there is nothing to extract, and the flag stays off.
    c->redoManualSpectrum();
    EXPECT_FALSE(c->hasManualSpectrum);

    // Background only: minus the background in each plane.
    for (QPoint p : {QPoint(1, 1), QPoint(2, 1), QPoint(99, 1)}) // the last lies outside
        m->addBackgroundPixel(p.x(), p.y());
    h.window->cubeSpectrum->statistic = 1;
    c->redoManualSpectrum();
    ASSERT_TRUE(c->hasManualSpectrum);
    EXPECT_EQ(c->manualSpectrum->elementCount, 40);
    // Without source pixels the result is 0 - 3. If the pixel outside the cube were averaged in as
    // 0, the background would be 2 and the result -2.
    EXPECT_DOUBLE_EQ(c->manualSpectrum->r8data[7], -3);

    // Sum of four source pixels of 3 less a background of 1 (per pixel).
    ASSERT_TRUE(h.run("c[1, 1, *] = 1"));
    // Buffer and markers are fetched again because the assignment may have replaced them. The
    // expected sum needs pixel (1, 1) as the only background pixel: (3 - 1) * 4 = 8, while (2, 1)
    // marked as well would raise the background to 2 and give 4.
    c = single(h, "c");
    m = c->getView2DMarkers();
    for (QPoint p : {QPoint(3, 3), QPoint(4, 3), QPoint(3, 4), QPoint(4, 4)})
        m->addSourcePixel(p.x(), p.y());
    m->addBackgroundPixel(1, 1);
    h.window->cubeSpectrum->statistic = 0;
    c->redoManualSpectrum();
    ASSERT_TRUE(c->hasManualSpectrum);
    for (int z : {0, 19, 39}) EXPECT_DOUBLE_EQ(c->manualSpectrum->r8data[z], 8) << z;
    // The spectrum runs along the cube's third axis, so that axis's keys must return under number
    // 1 and the old number 3 must be gone.
    double cdelt = 0;
    EXPECT_TRUE(c->manualSpectrum->getFloatKey("CDELT1", cdelt));
    EXPECT_DOUBLE_EQ(cdelt, 0.001);
    txString unit;
    EXPECT_TRUE(c->manualSpectrum->getStringKey("CUNIT1", unit));
    EXPECT_EQ(std::string(unit.c_str()), "um");
    EXPECT_FALSE(c->manualSpectrum->findCard("CDELT3"));
    // Pinning the pixel whose spectrum is shown.
    c->setSpectrumPixel(true, 3, 4);
    EXPECT_EQ(c->getMarkers()->spectrumX, 3);
    EXPECT_EQ(c->getMarkers()->spectrumY, 4);
    EXPECT_EQ(c->getSpectrumChild(), c);
    EXPECT_EQ(c->getSelectedChild(), c);
    // Releasing the pixel resets the position to -1, which no pixel has, and forgets the child
    // that was pinned.
    c->setSpectrumPixel(false, 0, 0);
    EXPECT_EQ(c->getMarkers()->spectrumX, -1);
    EXPECT_EQ(c->getSpectrumChild(), nullptr);

    // Written out, the spectrum is a valid one-axis FITS file with the
    // spectral keys of the cube's third axis only.
    ASSERT_TRUE(c->manualSpectrum->WriteFITS(zz::testPath("acc/manual/spectrum.fits").c_str()));
    EXPECT_EQ(std::system(zz::inTestDir(ZZ_FITSVERIFY " -q {tmp}/acc/manual/spectrum.fits >/dev/null 2>&1").c_str()), 0);
    // The list named bad collects matrix keys, spectral keys numbered 2 or 3 and rotation keys,
    // and must print empty. Taking the last character as a slice lets blank keywords pass without
    // an error.
    EXPECT_EQ(runPython(R"(
from astropy.io import fits
h = fits.getheader('{tmp}/acc/manual/spectrum.fits')
bad = [k for k in h if k.startswith('CD') and '_' in k or k[-1:] in '23' and k[:5] in
       ('CUNIT', 'CTYPE', 'CRPIX', 'CRVAL', 'CDELT') or k in ('CROTA1', 'CROTA2')]
print(h['NAXIS'], h['NAXIS1'], float(h['CRVAL1']), h['CDELT1'], h['CUNIT1'], h['CTYPE1'], bad)
)"), "1 40 2.0 0.001 um WAVE []\n");

    // The median statistic.
    h.window->cubeSpectrum->statistic = 2;
    c->redoManualSpectrum();
    EXPECT_DOUBLE_EQ(c->manualSpectrum->r8data[0], 2);
}

TEST(Buffers, CubeAveragesAndMediansMatchNumpy) {
    QDir().mkpath(zz::qTestPath("acc/numpy"));
    // The pattern adds steps of 0.25, so the value 5 occurs in more pixels than the one set by
    // hand. The numpy mask therefore drops each 5 in the cube and not only that one. The blank
    // pixel leaves 39 planes at its position, which changes the divisor of the average there.
    const std::string out = runPython(R"(
import numpy as np
from astropy.io import fits
z = np.arange(1, 41, dtype=np.float32)[:, None, None]
y, x = np.mgrid[0:16, 0:16]
cube = (z + ((x * 7 + y * 3) % 11).astype(np.float32) * 0.25).astype(np.float32)
cube[2, 4, 5] = np.nan
cube[9, 1, 1] = 5.0
fits.PrimaryHDU(cube).writeto('{tmp}/acc/numpy/cube.fits', overwrite=True)
# A blank pixel is left out of its pixel's average.
avg = (np.nansum(cube.astype(np.float64), axis=0) / np.isfinite(cube).sum(axis=0)).astype(np.float32)
masked = np.where(np.isfinite(cube) & (cube != 5), cube, np.nan).astype(np.float64)
ign = np.nanmean(masked, axis=0).astype(np.float32)
med = np.nanmedian(cube, axis=0).astype(np.float32)
for name, a in (('avg', avg), ('ign', ign), ('med', med)):
    open('{tmp}/acc/numpy/' + name, 'wb').write(np.ascontiguousarray(a).tobytes())
print('ok')
)");
    ASSERT_EQ(out, "ok\n");
    gui::windowHarness h;
    ASSERT_TRUE(h.run("c = readfits(\"{tmp}/acc/numpy/cube.fits\")"));
    ZenSingleBuffer *c = single(h, "c");
    ASSERT_NE(c, nullptr);
    struct Case {
        int mode;
        bool ignore;
        const char *file;
    };
    for (const Case &k : {Case{1, false, "avg"}, Case{1, true, "ign"}, Case{2, false, "med"}}) {
        QFile f(zz::qInTestDir("{tmp}/acc/numpy/") + k.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray expected = f.readAll();
        // The value 5 is passed in all the cases but counts only with the flag on. These calls
        // come before the centre call, which recomputes the image.
        c->setIgnoreValue(k.ignore, 5);
        c->setCubeMode(k.mode, false);
        c->setAxisCenter(20, 3, false);
        ASSERT_EQ(c->cubeImage->elementCount, 256) << k.file;
        const float *want = reinterpret_cast<const float *>(expected.constData());
        int wrong = 0;
        for (int i = 0; i < 256; ++i) {
            // r4data can be read only when the result is stored as 4-byte floats; a result of
            // another type goes through valueAt.
            const float got = c->cubeImage->getType() == Fits::R4
                                  ? c->cubeImage->r4data[i]
                                  : static_cast<float>(c->cubeImage->valueAt(i));
            // The tolerance is relative, as the order of summing and the float width may differ
            // from numpy in the last digits. The expected values are far from 0, so it does not
            // shrink to nothing.
            if (std::fabs(got - want[i]) > 1e-5f * std::fabs(want[i])) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << k.file;
    }
    // A width change alone waits for the next centre change.
    c->setIgnoreValue(false, 0);
    c->setCubeMode(3, false);
    c->setAxisCenter(5, 3, false);
    // The pattern adds 0 at the first pixel, so it holds the plane number. The range 5 +- 10 is
    // cut to planes 1 to 15, with mean 8.
    EXPECT_FLOAT_EQ(c->cubeImage->r4data[0], 8); // planes 1 .. 15
    c->setAxisWidth(2, 3, false);
    EXPECT_FLOAT_EQ(c->cubeImage->r4data[0], 8);
    c->setAxisCenter(5, 3, false);
    EXPECT_FLOAT_EQ(c->cubeImage->r4data[0], 5); // planes 3 .. 7
}
