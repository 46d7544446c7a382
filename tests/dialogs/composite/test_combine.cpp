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

TEST(CombineDialog, AlignmentSetsScalesAndShiftsFromWorldCoordinates) {
    // Two TAN images, 0.5 and 1 degree pixels; astropy gives the sky
    // position of pixel (1, 1) of each.
    const std::string expected = composite::python(R"(
from astropy.wcs import WCS
out = []
for name, n, crpix, crval, cd in (('fine', 32, 16, (10.0, 20.0), 0.5), ('coarse', 16, 8, (11.0, 21.5), 1.0)):
    h = fits.Header(); h['CTYPE1'] = 'RA---TAN'; h['CTYPE2'] = 'DEC--TAN'
    h['CRPIX1'] = crpix; h['CRPIX2'] = crpix; h['CRVAL1'] = crval[0]; h['CRVAL2'] = crval[1]
    h['CDELT1'] = -cd; h['CDELT2'] = cd
    fits.PrimaryHDU(np.ones((n, n), np.float32), h).writeto(name + '.fits', overwrite=True)
    u, v = WCS(h).all_pix2world(1, 1, 1)
    out.append((-float(u), float(v), cd))
umin = min(o[0] for o in out); vmin = min(o[1] for o in out)
for u, v, cd in out:
    s = cd / 0.5
    print('%.4f %.4f %.4f' % (s, (u - umin) / cd * s, (v - vmin) / cd * s))
)");
    std::istringstream in(expected);
    double want[2][3];
    for (auto &row : want)
        for (double &v : row) ASSERT_TRUE(in >> v) << expected;

    gui::windowHarness h;
    ASSERT_TRUE(h.run("fine = readfits(\"{tmp}/composite/fine.fits\")"));
    ASSERT_TRUE(h.run("coarse = readfits(\"{tmp}/composite/coarse.fits\")"));
    txCombineDialog *d = h.window->combineDialog;
    d->show();

    // No row in use: the box, no field changed.
    QString text, title;
    gui::onNextModalOf<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        title = box->windowTitle();
        box->accept();
    });
    d->alignButton->click();
    EXPECT_EQ(title, "Align Images");
    EXPECT_EQ(text, "Not all buffers contain WCS information");

    choose(d->items[1], "fine");
    choose(d->items[2], "coarse");
    d->alignButton->click();
    EXPECT_FALSE(d->aligning);
    for (int k = 0; k < 2; ++k) {
        txCombineItem *item = d->items[k + 1];
        EXPECT_NEAR(item->scale->value(), want[k][0], 0.006) << k;
        EXPECT_NEAR(item->xShift->value(), want[k][1], 0.02) << k;
        EXPECT_NEAR(item->yShift->value(), want[k][2], 0.02) << k;
    }
    // The coarse image, doubled and shifted, sets the picture's size.
    const int w = static_cast<int>((16 + static_cast<int>(d->items[2]->xShift->value())) * 2.0);
    EXPECT_EQ(d->colourImage.width(),
              std::max(w, static_cast<int>(32 + static_cast<int>(d->items[1]->xShift->value()))));
}
