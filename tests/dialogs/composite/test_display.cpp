// The channel view of the colour composite: scaling to display indices,
// zoom, the colour table under brightness, contrast and invert, bitmap
// files, bad files and the brightness / contrast drag.
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <sstream>

#include "composite/ZenDisplay.h"
#include "composite/ZenDisplayWidget.h"
#include "composite_fixtures.h"
#include "gui_harness.h"

namespace {

// The index of array element (x, y) in the picture (first row at the bottom).
int indexAt(const ZenDisplay &d, int x, int y) {
    // Picture rows count from the top, so array row 0 of a 10-row picture is read from picture row
    // 9.
    return d.picture->pixelIndex(x, d.picture->height() - 1 - y);
}

// The numbers python printed, one per whitespace-separated word.
std::vector<int> numbers(const std::string &text) {
    std::istringstream in(text);
    std::vector<int> v;
    // Reading stops at the first word that is no integer, so a Python error message gives a short
    // vector, which the caller's size check catches.
    int n;
    while (in >> n) v.push_back(n);
    return v;
}

} // namespace

TEST(CompositeDisplay, ScalingsMapTheDataAsNumpyDoes) {
    // Qt needs the application object before any widget is constructed.
    gui::application();
    // 0 ... 1000 over a 20 x 10 image, odd steps so that no value falls
    // on an index boundary.
    const std::string expected = composite::python(R"(
d = (np.arange(200, dtype=np.float64) * 1000.0 / 199.0).reshape(10, 20).astype(np.float32)
fits.PrimaryHDU(d).writeto('shades.fits', overwrite=True)
v = d.astype(np.float64)
lo, hi = v.min(), v.max()
lin = np.floor((v - lo) / ((hi - lo) / 250)).astype(int)
lg = np.log10(v - (lo - 0.01)); lg = np.floor((lg - lg.min()) / ((lg.max() - lg.min()) / 250)).astype(int)
sq = np.sqrt(v - (lo - 0.01)); sq = np.floor((sq - sq.min()) / ((sq.max() - sq.min()) / 250)).astype(int)
for a in (lin, lg, sq): print(' '.join(str(x) for x in a.ravel()))
)");
    const std::vector<int> all = numbers(expected);
    ASSERT_EQ(all.size(), 600u) << expected;

    ZenDisplayWidget widget;
    ZenDisplay &d = *widget.display;
    // Connected before the load, so that the signals sent during it are counted.
    QSignalSpy minmax(&d, &ZenDisplay::newMinMax);
    QSignalSpy changed(&d, &ZenDisplay::fileChanged);
    ASSERT_TRUE(d.loadFile(composite::path("shades.fits").toUtf8().constData()));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), composite::path("shades.fits"));
    ASSERT_GE(minmax.count(), 1);
    EXPECT_NEAR(minmax.last().at(0).toDouble(), 0, 1e-9);
    EXPECT_NEAR(minmax.last().at(1).toDouble(), 1000, 1e-3);
    ASSERT_EQ(d.picture->width(), 20);
    ASSERT_EQ(d.picture->height(), 10);
    for (int s = 0; s < 3; ++s) {
        d.setScaling(s);
        int off = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                // The three blocks of 200 lie in the order of the scaling numbers: scaling 1, x =
                // 3, y = 2 is entry 200 + 40 + 3 = 243.
                const int want = all[s * 200 + y * 20 + x];
                // Single-precision arithmetic may land one index lower.
                const int got = indexAt(d, x, y);
                // Linear scaling has to match exactly; only the logarithm and the square root may
                // fall one short.
                if (got != want && !(s > 0 && got == want - 1)) ++off;
                if (s == 0) {
                    EXPECT_EQ(got, want) << x << "," << y;
                }
            }
        EXPECT_EQ(off, 0) << "scaling " << s;
    }
    d.setScaling(0);
    EXPECT_EQ(indexAt(d, 0, 0), 0);
    EXPECT_EQ(indexAt(d, 19, 9), 250);

    // Manual limits clip; equal limits take the data's range again.
    d.setScaleMin(500);
    d.setScaleMax(1000);
    EXPECT_EQ(indexAt(d, 0, 0), 0);
    EXPECT_EQ(indexAt(d, 19, 9), 250);
    d.setScaleMax(500);
    EXPECT_NEAR(d.maximum, 1000, 1e-3);
    EXPECT_EQ(indexAt(d, 19, 9), 250);
}

TEST(CompositeDisplay, ZoomRepeatsOrAveragesBlocks) {
    gui::application();
    ZenDisplay d;
    d.ScaleImage();
    // The initial 100 x 100 zeros: a picture of index 0.
    ASSERT_EQ(d.picture->size(), QSize(100, 100));
    EXPECT_EQ(d.picture->pixelIndex(50, 50), 0);

    // Values whose display indices are 0 ... 250 in steps of 10.
    d.source.create(6, 6, Fits::R4);
    // The data run from 0 to 1000, so one index spans 4 units and a step of 40 is 10 indices.
    // Element 35 would be 9 * 40 = 360; it is raised to 1000 below, which the lambda treats as a
    // special case.
    for (int i = 0; i < 36; ++i) d.source.r4data[i] = (i % 26) * 40.0f;
    d.source.r4data[35] = 1000;
    // Equal limits make ScaleImage take the range from the new data instead of keeping that of the
    // zeros.
    d.minimum = d.maximum = 0;
    d.ScaleImage();
    auto index = [&](int x, int y) { return (y * 6 + x) == 35 ? 250 : ((y * 6 + x) % 26) * 10; };
    // Level 11 draws each element as 2 x 2 pixels: x = 7, y = 3 counted from the bottom is element
    // (3, 1), index 90.
    d.setZoom(11);
    ASSERT_EQ(d.picture->size(), QSize(12, 12));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(d.picture->pixelIndex(x, 11 - y), index(x / 2, y / 2)) << x << "," << y;
    // Levels 9 and 8 average blocks of 2 x 2 and 3 x 3 elements, giving pictures 3 and 2 pixels
    // wide.
    for (int level : {9, 8}) {
        const int f = 11 - level;
        d.setZoom(level);
        ASSERT_EQ(d.picture->size(), QSize(6 / f, 6 / f));
        for (int j = 0; j < 6 / f; ++j)
            for (int i = 0; i < 6 / f; ++i) {
                int sum = 0;
                for (int y = j * f; y < j * f + f; ++y)
                    for (int x = i * f; x < i * f + f; ++x) sum += index(x, y);
                // The mean is truncated: at level 8 the block at i = j = 1 sums to 1120, and 1120
                // / 9 gives 124.
                EXPECT_EQ(d.picture->pixelIndex(i, 6 / f - 1 - j), sum / (f * f)) << level;
            }
    }
    // A zoom whose picture would be too large is refused.
    d.setZoom(10 + 32768);
    // The level and the 2 x 2 picture are still those of the last pass of the loop above.
    EXPECT_EQ(d.zoom, 8);
    EXPECT_EQ(d.picture->size(), QSize(2, 2));
}

TEST(CompositeDisplay, ColourTableFollowsBrightnessContrastAndInvert) {
    gui::application();
    ZenDisplay d;
    d.colourmap = 3;
    d.ScaleImage();
    for (int i = 0; i <= 253; ++i) ASSERT_EQ(d.colourTable[i], qRgb(i, 0, 0)) << i;
    // The ramp ends at 253; the top two entries both hold full red, so entry 254 is 255 and not
    // 254.
    EXPECT_EQ(d.colourTable[254], qRgb(255, 0, 0));
    EXPECT_EQ(d.colourTable[255], qRgb(255, 0, 0));
    // The picture carries the table.
    EXPECT_EQ(d.picture->color(100), qRgb(100, 0, 0));

    d.setInvertColourMap(true);
    EXPECT_EQ(d.colourTable[0], qRgb(255, 0, 0));
    EXPECT_EQ(d.colourTable[255], qRgb(0, 0, 0));
    // Switched back so that the contrast checks below start from the table that is not inverted.
    d.setInvertColourMap(false);

    QSignalSpy b(&d, &ZenDisplay::newBrightness), c(&d, &ZenDisplay::newContrast);
    d.setContrast(999); // no ramp: black below the centre, the top colour from it
    EXPECT_EQ(d.colourTable[126], qRgb(0, 0, 0));
    EXPECT_EQ(d.colourTable[127], qRgb(255, 0, 0));
    ASSERT_EQ(c.count(), 1);
    EXPECT_EQ(c.at(0).at(0).toInt(), 999);

    d.colourmap = 2; // rainbow
    // This call rebuilds the table with the map assigned above. Brightness 0 moves the colours up
    // by 128 entries: entry 228 shows map colour 100, and everything below 128 is black.
    d.setBrightnessContrast(0, 500);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(d.colourTable[i], qRgb(0, 0, 0)) << i;
    for (int i = 128; i < 256; ++i)
        ASSERT_EQ(d.colourTable[i], ZenDisplay::mapColour(2, i - 128)) << i;
    EXPECT_EQ(ZenDisplay::mapColour(2, 100), qRgb(145, 0, 111));
    EXPECT_EQ(ZenDisplay::mapColour(1, 200), qRgb(200, 144, 24));

    // Out of range: stored, the table unchanged.
    const QRgb before = d.colourTable[200];
    d.setBrightnessContrast(1200, 500);
    EXPECT_EQ(d.brightness, 1200);
    EXPECT_EQ(d.colourTable[200], before);
}

TEST(CompositeDisplay, DragSetsBrightnessAndContrast) {
    gui::application();
    ZenDisplayWidget widget;
    widget.resize(300, 200);
    // Showing the widget lets its layout give the display the full 300 x 200, on which the
    // expected values depend.
    widget.show();
    ZenDisplay &d = *widget.display;
    ASSERT_EQ(d.size(), QSize(300, 200));
    QSignalSpy b(&d, &ZenDisplay::newBrightness), c(&d, &ZenDisplay::newContrast);
    // A move event names no button of its own; the held one is in the button set. Position maps to
    // 0 ... 1000 across the widget: 150 / 300 gives brightness 500, 50 / 200 gives contrast 250.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 50), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&d, &move);
    EXPECT_EQ(d.brightness, 500);
    EXPECT_EQ(d.contrast, 250);
    ASSERT_EQ(b.count(), 1);
    // Without the left button nothing happens.
    QMouseEvent hover(QEvent::MouseMove, QPointF(30, 30), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&d, &hover);
    EXPECT_EQ(b.count(), 1);
    EXPECT_EQ(d.brightness, 500);
}

TEST(CompositeDisplay, BitmapsAreReadTurnedAndBadFilesRefused) {
    gui::application();
    // Grey is the integer (11 R + 16 G + 5 B) / 32: 4530 / 32 gives 141 for the right pixel, 2560
    // / 32 gives 80 for the left.
    ASSERT_EQ(composite::python(R"(
from PIL import Image
im = Image.new('RGB', (2, 1)); im.putpixel((0, 0), (200, 10, 40)); im.putpixel((1, 0), (0, 255, 90))
im.save('two.png')
open('junk.txt', 'w').write('neither FITS nor a picture')
g = lambda p: (11 * p[0] + 16 * p[1] + 5 * p[2]) // 32
print(g((0, 255, 90)), g((200, 10, 40)))
)"),
              "141 80\n");
    ZenDisplay d;
    ASSERT_TRUE(d.loadFile(composite::path("two.png").toUtf8().constData()));
    ASSERT_EQ(d.source.bitpix, Fits::I1);
    ASSERT_EQ(d.source.naxis[1], 2);
    // The right pixel of the file comes first in the array.
    EXPECT_EQ(d.source.i1data[0], 141);
    EXPECT_EQ(d.source.i1data[1], 80);

    QString title, text;
    // Registered before the load, because the modal box blocks loadFile until it is answered.
    gui::onNextModalOf<QMessageBox>([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    // Created after the good load, so only a signal from the refused file would count.
    QSignalSpy changed(&d, &ZenDisplay::fileChanged);
    EXPECT_FALSE(d.loadFile(composite::path("junk.txt").toUtf8().constData()));
    EXPECT_EQ(title, "Velmora");
    EXPECT_EQ(text, composite::path("junk.txt") + " is not a valid image");
    EXPECT_EQ(changed.count(), 0);
    // The refused file leaves the earlier two-pixel image in place.
    EXPECT_EQ(d.source.naxis[1], 2);
}
