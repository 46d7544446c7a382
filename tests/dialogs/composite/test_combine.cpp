// The combine dialog with the real main window and interpreter: drawing an
// image or contour buffer into a row picture, choosing buffers in the rows,
// the summed picture, the repaint hook, alignment by world coordinates
// against astropy, copying and saving.
#include <QAction>
#include "test_dir.h"
#include <QActionGroup>
#include <QAbstractItemView>
#include <QClipboard>
#include <QFile>
#include <QMessageBox>
#include <QPointF>
#include <QTest>

#include <cmath>
#include <sstream>

#include "Fits.h"
#include "ZenWidgetContour.h"
#include "buffer_lookup.h"
#include "composite_fixtures.h"
#include "davaveType.h"
#include "gui_harness.h"
#include "save_dialog.h"
#include "composite/txCombineDialog.h"
#include "composite/txCombineItem.h"
#include "composite/txPopup.h"
#include "test_paths.h"
#include "artifacts.h"

namespace {

const char *imageFixture = R"(
y, x = np.mgrid[0:80, 0:100].astype(np.float32)
fits.PrimaryHDU(x + 3 * y).writeto('ramp.fits', overwrite=True)
y, x = np.mgrid[0:50, 0:50].astype(np.float32)
fits.PrimaryHDU(y.copy()).writeto('rows.fits', overwrite=True)
print('ok')
)";

// Opens the row's list, as a user does, and picks the entry of that name.
void choose(txCombineItem *item, const QString &name) {
    txPopup *list = item->bufferList;
    list->showPopup();
    const int i = list->findText(name);
    ASSERT_GE(i, 0) << name.toStdString();
    list->view()->setCurrentIndex(list->model()->index(i, 0));
    QTest::keyClick(list->view(), Qt::Key_Return);
    ASSERT_EQ(list->currentText(), name);
}

QImage shown(txCombineDialog *d) {
    // A null image while the label has no picture.
    return d->pictureLabel->pixmap(Qt::ReturnByValue).toImage().convertToFormat(
        QImage::Format_RGB32);
}

} // namespace

TEST(CombineRender, ImageAndContourBuffersAreDrawnShiftedAndScaled) {
    ASSERT_EQ(composite::python(imageFixture), "ok\n");
    gui::windowHarness h;
    ASSERT_TRUE(h.run("ramp = readfits(\"{tmp}/composite/ramp.fits\")"));
    ZenSingleBuffer *b = gui::singleBuffer(h, "ramp");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->image->size(), QSize(100, 80));
    const QImage picture = b->image->convertToFormat(QImage::Format_RGB32);
    txCombineDialog *d = h.window->combineDialog;

    QImage t;
    int mw = 0, mh = 0;
    d->renderBuffer(b, t, 10, 5, 1.0, mw, mh);
    ASSERT_EQ(t.size(), QSize(110, 85));
    EXPECT_EQ(mw, 110);
    EXPECT_EQ(mh, 85);
    EXPECT_TRUE(b->inCombiner);
    EXPECT_EQ(t.pixel(10, 5), picture.pixel(0, 0));
    EXPECT_EQ(t.pixel(109, 84), picture.pixel(99, 79));
    EXPECT_EQ(t.pixel(9, 40), qRgb(0, 0, 0));
    EXPECT_EQ(t.pixel(50, 4), qRgb(0, 0, 0));

    d->renderBuffer(b, t, 10, 5, 2.0, mw, mh);
    ASSERT_EQ(t.size(), QSize(220, 170));
    EXPECT_EQ(mw, 220);
    EXPECT_EQ(t.pixel(10, 5), picture.pixel(0, 0));
    EXPECT_EQ(t.pixel(11, 6), picture.pixel(0, 0));
    EXPECT_EQ(t.pixel(209, 164), picture.pixel(99, 79));
    EXPECT_EQ(t.pixel(212, 100), qRgb(0, 0, 0));
    t.save(gui::artifactDir() + QStringLiteral("/combine_render_scaled.png"));

    // Table view: nothing drawn, no longer part of the combination.
    b->setViewMode(3);
    const QImage before = t;
    d->renderBuffer(b, t, 0, 0, 1.0, mw, mh);
    EXPECT_EQ(t, before);
    EXPECT_FALSE(b->inCombiner);

    // A contour buffer of a ramp in y (row j holds j): the contour painter
    // puts row j at height j + 1, which the picture shows at row
    // 50 - (j + 1): the first array row at the bottom.
    ASSERT_TRUE(h.run("rows = readfits(\"{tmp}/composite/rows.fits\")"));
    ZenSingleBuffer *c = gui::singleBuffer(h, "rows");
    ASSERT_NE(c, nullptr);
    c->setViewMode(2);
    auto *contour = qobject_cast<ZenWidgetContour *>(c->getCurrentWidget());
    ASSERT_NE(contour, nullptr);
    mw = mh = 0;
    QImage lines;
    d->renderBuffer(c, lines, 0, 0, 1.0, mw, mh);
    ASSERT_EQ(lines.size(), QSize(50, 50));
    EXPECT_EQ(lines.format(), QImage::Format_Indexed8);
    EXPECT_TRUE(c->inCombiner);
    lines.save(gui::artifactDir() + QStringLiteral("/combine_render_contour.png"));
    const Fits *levels = contour->drawing->levels;
    ASSERT_NE(levels, nullptr);
    ASSERT_GT(levels->elementCount, 0);
    std::vector<int> brightRows(50, 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            if (qRed(lines.pixel(x, y)) > 100) ++brightRows[y];
    for (txint64 k = 0; k < levels->elementCount; ++k) {
        const double level = levels->valueAt(k);
        if (level <= 1.5 || level >= 47.5) continue;
        const int row = static_cast<int>(std::lround(49 - level));
        const int best = std::max({brightRows[row - 1], brightRows[row], brightRows[row + 1]});
        EXPECT_GE(best, 40) << "level " << level;
    }
    // Half-way between two levels the picture is black.
    EXPECT_EQ(std::count(brightRows.begin(), brightRows.end(), 0) > 10, true);
}

TEST(CombineDialog, RowsSumTheBuffersAndFollowTheirRepaints) {
    ASSERT_EQ(composite::python(imageFixture), "ok\n");
    gui::windowHarness h;
    ASSERT_TRUE(h.run("ramp = readfits(\"{tmp}/composite/ramp.fits\")"));
    ASSERT_TRUE(h.run("x_y = fits(4, 4)"));
    ZenSingleBuffer *b = gui::singleBuffer(h, "ramp");
    ASSERT_NE(b, nullptr);
    txCombineDialog *d = h.window->combineDialog;
    QAction *entry = nullptr;
    for (QAction *a : h.window->findChildren<QAction *>())
        if (a->text() == "Image Combine Dialog...") entry = a;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowTitle(), "Zizuziv - Colour Image Combiner");
    EXPECT_FALSE(d->saveButton->isEnabled());

    // Nothing chosen: a field change leaves the (empty) picture alone.
    d->items[0]->xShift->setValue(3);
    EXPECT_TRUE(d->colourImage.isNull());
    d->items[0]->xShift->setValue(0);

    // The list holds the arrays whose names have no "_".
    d->items[0]->bufferList->refill();
    EXPECT_GE(d->items[0]->bufferList->findText("ramp"), 1);
    EXPECT_EQ(d->items[0]->bufferList->findText("x_y"), -1);
    EXPECT_EQ(d->items[0]->bufferList->itemText(0), "<none>");

    choose(d->items[0], "ramp");
    choose(d->items[1], "ramp");
    const QImage picture = b->image->convertToFormat(QImage::Format_RGB32);
    QImage got = shown(d);
    ASSERT_EQ(got.size(), QSize(100, 80));
    EXPECT_EQ(d->pictureLabel->size(), QSize(100, 80));
    EXPECT_TRUE(d->saveButton->isEnabled());
    int bad = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb p = picture.pixel(x, y), q = got.pixel(x, y);
            if (qRed(q) != std::min(255, 2 * qRed(p)) || qGreen(q) != std::min(255, 2 * qGreen(p)) ||
                qBlue(q) != std::min(255, 2 * qBlue(p)))
                ++bad;
        }
    EXPECT_EQ(bad, 0);
    got.save(gui::artifactDir() + QStringLiteral("/combine_doubled.png"));

    // X shift 10.7 moves the second row 10 pixels right and widens it.
    QDoubleSpinBox *shift = d->items[1]->xShift;
    shift->setFocus();
    shift->selectAll();
    QTest::keyClicks(shift, "10.7");
    got = shown(d);
    ASSERT_EQ(got.size(), QSize(110, 80));
    EXPECT_EQ(got.pixel(105, 40), picture.pixel(95, 40));
    EXPECT_EQ(got.pixel(5, 40), picture.pixel(5, 40));
    // Scale 0: the row contributes nothing.
    d->items[1]->scale->setValue(0);
    EXPECT_EQ(shown(d).size(), QSize(100, 80));
    EXPECT_EQ(shown(d).pixel(50, 40), picture.pixel(50, 40));

    // The buffer's repaint rebuilds the picture: a brightness change shows.
    b->setBrightness(200, false);
    b->updateColourtable();
    ASSERT_TRUE(gui::waitFor(
        [&] { return b->image->pixel(50, 40) != picture.pixel(50, 40); }, 3000));
    h.window->mainView->makeBufferCurrent(b);
    b->getCurrentWidget()->repaint();
    ASSERT_TRUE(gui::waitFor([&] { return shown(d).pixel(50, 40) == b->image->pixel(50, 40); }, 30000));

    // Copy puts the picture on the clipboard; saving writes it.
    d->copyButton->click();
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              d->colourImage);
    QFile::remove(zz::qInTestDir("{tmp}/composite/combined.png")); // an earlier run's file would be asked about
    gui::answerSaveDialog("*.png", zz::qInTestDir("{tmp}/composite/combined"));
    d->saveButton->click();
    ASSERT_TRUE(QFile::exists(zz::qInTestDir("{tmp}/composite/combined.png")));
    EXPECT_EQ(QImage(zz::qInTestDir("{tmp}/composite/combined.png")).convertToFormat(QImage::Format_RGB32),
              d->colourImage);
    EXPECT_EQ(settings.savepath, zz::qInTestDir("{tmp}/composite"));
}

namespace {

// Cut-outs of one 400 x 300 survey map in galactic coordinates with a
// spot at array pixel (210, 160): "base" and others offset from it by
// whole pixels, of other sizes, one averaged over 2 x 2 blocks (twice the
// pixel size), and one that shares no sky with "base".
const char *surveyFixture = R"(
y, x = np.mgrid[0:300, 0:400].astype(np.float64)
m = 0.02 * x + 0.01 * y + 100 * np.exp(-((x - 210) ** 2 + (y - 160) ** 2) / (2 * 3.0 ** 2))
h = fits.Header(); h['CTYPE1'] = 'GLON-TAN'; h['CTYPE2'] = 'GLAT-TAN'
h['CRPIX1'] = 200.5; h['CRPIX2'] = 150.5; h['CRVAL1'] = 30.0; h['CRVAL2'] = 0.0
h['CDELT1'] = -0.01; h['CDELT2'] = 0.01
def cut(name, x0, y0, w, n, block=1):
    d = m[y0:y0 + n, x0:x0 + w]
    c = h.copy(); c['CRPIX1'] = h['CRPIX1'] - x0; c['CRPIX2'] = h['CRPIX2'] - y0
    if block > 1:
        d = d.reshape(n // block, block, w // block, block).mean(axis=(1, 3))
        for a in (1, 2):
            c['CRPIX%d' % a] = (c['CRPIX%d' % a] - 0.5) / block + 0.5
            c['CDELT%d' % a] *= block
    fits.PrimaryHDU(d.astype(np.float32), c).writeto(name + '.fits', overwrite=True)
cut('base', 100, 80, 150, 140)
cut('up', 150, 110, 150, 140)
cut('left', 80, 95, 150, 140)
cut('down', 100, 40, 150, 140)
cut('tall', 120, 60, 140, 170)
cut('coarse', 120, 60, 200, 200, 2)
cut('far', 280, 0, 120, 70)
print('ok')
)";

// The brightness-weighted middle of the spot in a picture: pixels brighter
// than half way.
QPointF spotOf(const QImage &picture) {
    double sx = 0, sy = 0, sw = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int g = qGray(picture.pixel(x, y));
            if (g <= 128) continue;
            sx += (g - 128) * x;
            sy += (g - 128) * y;
            sw += g - 128;
        }
    return sw > 0 ? QPointF(sx / sw, sy / sw) : QPointF(-1000, -1000);
}

// The spot as the row draws it into the composite, with its shift and
// scale.
QPointF rowSpot(txCombineDialog *d, int row, ZenSingleBuffer *b) {
    QImage t;
    int mw = 0, mh = 0;
    txCombineItem *item = d->items[row];
    d->renderBuffer(b, t, static_cast<int>(item->xShift->value()),
                    static_cast<int>(item->yShift->value()), item->scale->value(), mw, mh);
    return spotOf(t);
}

void resetRows(txCombineDialog *d) {
    for (txCombineItem *item : d->items) {
        item->xShift->setValue(0);
        item->yShift->setValue(0);
        item->scale->setValue(1);
    }
}

} // namespace

TEST(CombineDialog, AlignmentPutsOneSkyPositionOfCutOutsOnOneCompositePixel) {
    gui::expectSeconds(30);
    ASSERT_EQ(composite::python(surveyFixture), "ok\n");
    gui::windowHarness h;
    const char *names[] = {"base", "up", "left", "down", "tall", "coarse", "far"};
    for (const char *n : names)
        ASSERT_TRUE(h.run(QStringLiteral("%1 = readfits(\"{tmp}/composite/%1.fits\")").arg(n)));
    txCombineDialog *d = h.window->combineDialog;
    d->show();

    // No row in use: the box, no field changed.
    QString text, title;
    auto answer = [&] {
        text.clear();
        gui::onNextModalOf<QMessageBox>([&](QMessageBox *box) {
            text = box->text();
            title = box->windowTitle();
            box->accept();
        });
    };
    answer();
    d->alignButton->click();
    EXPECT_EQ(title, "Align Images");
    EXPECT_EQ(text, "Not all buffers contain WCS information");

    ZenSingleBuffer *base = gui::singleBuffer(h, "base");
    ASSERT_NE(base, nullptr);
    choose(d->items[0], "base");
    for (const char *n : {"up", "left", "down", "tall", "coarse"}) {
        SCOPED_TRACE(n);
        ZenSingleBuffer *other = gui::singleBuffer(h, n);
        ASSERT_NE(other, nullptr);
        resetRows(d);
        choose(d->items[1], n);
        const QPointF before = rowSpot(d, 1, other) - rowSpot(d, 0, base);
        EXPECT_GT(std::hypot(before.x(), before.y()), 10);
        d->alignButton->click();
        EXPECT_FALSE(d->aligning);
        const QPointF a = rowSpot(d, 0, base), b = rowSpot(d, 1, other);
        EXPECT_NEAR(a.x(), b.x(), 1.0);
        EXPECT_NEAR(a.y(), b.y(), 1.0);
        EXPECT_NEAR(d->items[1]->scale->value(), std::string(n) == "coarse" ? 2.0 : 1.0, 1e-6);
        // The composite is as large as the pictures placed on it.
        EXPECT_LE(d->colourImage.width(), 2 * 200 + 2);
        EXPECT_LE(d->colourImage.height(), 2 * 200 + 2);
        if (std::string(n) == "up")
            d->colourImage.save(gui::artifactDir() + QStringLiteral("/combine_aligned_cutouts.png"));
    }

    // A cut-out that shares no sky with the first: the box, no field
    // changed.
    resetRows(d);
    d->items[1]->xShift->setValue(7);
    choose(d->items[1], "far");
    answer();
    d->alignButton->click();
    EXPECT_EQ(text, "The images do not overlap");
    EXPECT_EQ(d->items[1]->xShift->value(), 7);
    EXPECT_EQ(d->items[0]->xShift->value(), 0);
    EXPECT_EQ(d->items[1]->scale->value(), 1);
    EXPECT_FALSE(d->aligning);
}

TEST(CombineDialog, AlignmentOfThreeSolarImagesInArcseconds) {
    gui::expectSeconds(30);
    ASSERT_EQ(composite::python(composite::sunFixture), "ok\n");
    gui::windowHarness h;
    const char *names[] = {"eitone", "aia", "eittwo"};
    for (const char *n : names)
        ASSERT_TRUE(h.run(QStringLiteral("%1 = readfits(\"{tmp}/composite/%1.fits\")").arg(n)));
    txCombineDialog *d = h.window->combineDialog;
    d->show();
    ZenSingleBuffer *b[3];
    for (int k = 0; k < 3; ++k) {
        b[k] = gui::singleBuffer(h, names[k]);
        ASSERT_NE(b[k], nullptr);
        choose(d->items[k], names[k]);
    }
    d->alignButton->click();
    EXPECT_NEAR(d->items[0]->scale->value(), 5.26 / 2.4, 0.01);
    EXPECT_NEAR(d->items[1]->scale->value(), 1.0, 1e-6);
    EXPECT_NEAR(d->items[2]->scale->value(), 5.26 / 2.4, 0.01);
    const QPointF spot = rowSpot(d, 1, b[1]);
    for (int k : {0, 2}) {
        const QPointF s = rowSpot(d, k, b[k]);
        EXPECT_NEAR(s.x(), spot.x(), 1.0) << names[k];
        EXPECT_NEAR(s.y(), spot.y(), 1.0) << names[k];
    }
    // The Sun's images share their middle: shifts of a few dozen pixels,
    // and a composite about as large as the scaled EIT pictures.
    for (txCombineItem *item : d->items) {
        EXPECT_LT(std::fabs(item->xShift->value()), 100);
        EXPECT_LT(std::fabs(item->yShift->value()), 100);
    }
    EXPECT_LE(d->colourImage.width(), 2 * 128 * 5.26 / 2.4);
    EXPECT_LE(d->colourImage.height(), 2 * 128 * 5.26 / 2.4);
    d->colourImage.save(gui::artifactDir() + QStringLiteral("/combine_aligned_sun.png"));
}

namespace {

// Counts the paints a widget receives.
class paintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace

TEST(CombineDialog, RepaintsOfAHiddenDialogsBufferBuildNothingAndShowingCatchesUp) {
    ASSERT_EQ(composite::python(imageFixture), "ok\n");
    gui::windowHarness h;
    ASSERT_TRUE(h.run("ramp = readfits(\"{tmp}/composite/ramp.fits\")"));
    ZenSingleBuffer *b = gui::singleBuffer(h, "ramp");
    ASSERT_NE(b, nullptr);
    h.window->mainView->makeBufferCurrent(b);
    QWidget *view = b->getCurrentWidget();
    ASSERT_NE(view, nullptr);
    // The display widget holds the view that paints the picture.
    QWidget *picture = nullptr;
    for (QWidget *w : view->findChildren<QWidget *>())
        if (w->inherits("ZenView2D")) picture = w;
    ASSERT_NE(picture, nullptr);
    paintCounter counter;
    picture->installEventFilter(&counter);
    txCombineDialog *d = h.window->combineDialog;
    d->show();
    choose(d->items[0], "ramp");
    ASSERT_EQ(shown(d), b->image->convertToFormat(QImage::Format_RGB32));

    // Shown, nothing changed: repaints of the buffer rebuild nothing.
    int builds = d->compositeBuilds;
    for (int k = 0; k < 20; ++k) picture->repaint();
    EXPECT_EQ(d->compositeBuilds, builds);

    // Hidden: a changed picture and 20 repaints build nothing.
    d->hide();
    const QRgb was = b->image->pixel(50, 40);
    b->setBrightness(200, false);
    b->updateColourtable();
    ASSERT_TRUE(gui::waitFor([&] { return b->image->pixel(50, 40) != was; }));
    const int paints = counter.paints;
    builds = d->compositeBuilds;
    for (int k = 0; k < 20; ++k) picture->repaint();
    EXPECT_GE(counter.paints - paints, 20);
    EXPECT_LE(d->compositeBuilds - builds, 1);

    // Shown again: one build, the picture the buffer shows now.
    d->show();
    EXPECT_LE(d->compositeBuilds - builds, 1);
    EXPECT_EQ(shown(d), b->image->convertToFormat(QImage::Format_RGB32));
    picture->removeEventFilter(&counter);
}
