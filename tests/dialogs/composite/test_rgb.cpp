// The RGB composite dialog with the real main window: channels loaded
// through their file fields, the composite against numpy, shifts and zoom,
// alignment by world coordinates, saving, and the menu entry.
#include <QAction>
#include "test_dir.h"
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointF>
#include <QTest>

#include <algorithm>

#include "Fits.h"

#include "composite/RGBDialog.h"
#include "composite/ZenDisplay.h"
#include "composite/ZenDisplayWidget.h"
#include "composite_fixtures.h"
#include "gui_harness.h"
#include "save_dialog.h"
#include "test_paths.h"
#include "artifacts.h"

namespace {

// Three 100 x 100 channels: a ramp in x, a ramp in y and a radial pattern,
// with world coordinates; the composite numpy expects for the default
// colour maps, unshifted, with red shifted by 10, and at zoom level 11.
const char *channelFixture = R"(
y, x = np.mgrid[0:100, 0:100].astype(np.float64)
chans = [x * 7.0 + 3.0, y * 5.0 - 20.0, np.hypot(x - 40, y - 60)]
for name, d, c1 in zip(('r', 'g', 'b'), chans, (0.1, 0.2, 0.1)):
    h = fits.Header(); h['CRPIX1'] = 50.5; h['CRPIX2'] = 50.5; h['CRVAL1'] = 180.0
    h['CRVAL2'] = 30.0; h['CDELT1'] = c1; h['CDELT2'] = c1; h['CTYPE1'] = 'RA---TAN'; h['CTYPE2'] = 'DEC--TAN'
    fits.PrimaryHDU(d.astype(np.float32), h).writeto(name + '.fits', overwrite=True)
def index(d):
    v = d.astype(np.float32).astype(np.float64)
    return np.floor((v - v.min()) / ((v.max() - v.min()) / 250)).astype(np.uint8)
idx = [index(d)[::-1] for d in chans]   # picture rows from the top
from PIL import Image
def save(r, g, b, name): Image.fromarray(np.dstack([r, g, b]).astype(np.uint8), 'RGB').save(name)
save(idx[0], idx[1], idx[2], 'plain.png')
r = np.zeros((100, 100), np.uint8); r[:, 10:] = idx[0][:, :90]
save(r, idx[1], idx[2], 'shifted.png')
z = [np.repeat(np.repeat(i, 2, 0), 2, 1) for i in idx]
r = np.zeros((200, 200), np.uint8); r[:, 20:] = z[0][:, :180]
save(r, z[1], z[2], 'zoomed.png')
print('ok')
)";

QImage compositeOf(RGBDialog *d) {
    // A null image while the label has no picture.
    return d->resultLabel->pixmap(Qt::ReturnByValue).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// Pixels that differ from the expected picture by more than one step in
// any component (single-precision scaling may land one index lower).
int differing(const QImage &got, const QImage &want, int fromX = 0) {
    if (got.size() != want.size()) return -1;
    int bad = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = fromX; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qGreen(a) - qGreen(b)) > 1 ||
                std::abs(qBlue(a) - qBlue(b)) > 1)
                ++bad;
        }
    return bad;
}

const char *const plainChannels[3] = {"r.fits", "g.fits", "b.fits"};

void loadChannels(RGBDialog *d, int count = 3, const char *const *names = plainChannels) {
    for (int c = 0; c < count; ++c) {
        QLineEdit *field = d->channels[c].fileEdit;
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, composite::path(names[c]));
        QTest::keyClick(field, Qt::Key_Return);
    }
}

// The value-weighted middle of the spot in a channel's array, 0-based:
// elements above half way between its least and greatest value.
QPointF spotOf(const Fits &f) {
    const txint64 n1 = f.naxis[1], n2 = f.axisLength(2);
    double lo = f.valueAt(0), hi = lo;
    for (txint64 k = 0; k < n1 * n2; ++k) {
        lo = std::min(lo, f.valueAt(k));
        hi = std::max(hi, f.valueAt(k));
    }
    const double half = 0.5 * (lo + hi);
    double sx = 0, sy = 0, sw = 0;
    for (txint64 y = 0; y < n2; ++y)
        for (txint64 x = 0; x < n1; ++x) {
            const double v = f.valueAt(x + n1 * y) - half;
            if (v <= 0) continue;
            sx += v * static_cast<double>(x);
            sy += v * static_cast<double>(y);
            sw += v;
        }
    return sw > 0 ? QPointF(sx / sw, sy / sw) : QPointF(-1000, -1000);
}

} // namespace

TEST(RGBComposite, ChannelsSumIntoTheCompositeAsNumpyExpects) {
    ASSERT_EQ(composite::python(channelFixture), "ok\n");
    gui::windowHarness h;
    RGBDialog *d = h.window->rgbDialog;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Zizuziv - RGB Image Creator");
    EXPECT_FALSE(d->saveButton->isEnabled());
    EXPECT_EQ(d->channels[1].colourmapCombo->currentText(), "green");
    d->show();
    loadChannels(d);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(d->channels[c].display()->source.naxis[1], 100);
    // The limits of the automatic range are shown.
    EXPECT_EQ(d->channels[0].minEdit->text(), "3");
    EXPECT_EQ(d->channels[0].maxEdit->text(), "696");
    EXPECT_EQ(d->channels[1].minEdit->text(), "-20");
    EXPECT_TRUE(d->saveButton->isEnabled());

    QImage got = compositeOf(d);
    EXPECT_EQ(differing(got, QImage(composite::path("plain.png"))), 0);
    // The red view shows its channel as loaded: at widget (0, 99) the
    // array's first element (index 0, black), at (99, 0) the last one.
    const QImage seen = d->grab().toImage();
    seen.save(gui::artifactDir() + QStringLiteral("/rgb_dialog.png"));
    EXPECT_EQ(seen.pixel(0, 99), qRgb(0, 0, 0));
    EXPECT_EQ(seen.pixel(99, 0), qRgb(250, 0, 0));
    EXPECT_EQ(seen.pixel(300 + 99, 0), qRgb(0, 250, 0));
    got.save(gui::artifactDir() + QStringLiteral("/rgb_plain.png"));

    QSpinBox *shift = d->channels[0].xShift;
    shift->setFocus();
    shift->selectAll();
    QTest::keyClicks(shift, "10");
    ASSERT_EQ(shift->value(), 10);
    got = compositeOf(d);
    ASSERT_EQ(got.size(), QSize(100, 100));
    EXPECT_EQ(differing(got, QImage(composite::path("shifted.png")), 10), 0);

    d->zoomInButton->click();
    got = compositeOf(d);
    ASSERT_EQ(got.size(), QSize(200, 200));
    EXPECT_EQ(differing(got, QImage(composite::path("zoomed.png")), 20), 0);
    got.save(gui::artifactDir() + QStringLiteral("/rgb_zoomed.png"));
    d->zoomOutButton->click();

    // Only green active: the green view's picture in its own colours.
    d->channels[0].active->click();
    d->channels[2].active->click();
    got = compositeOf(d);
    ASSERT_EQ(got.size(), QSize(100, 100));
    const QImage green = *d->channels[1].display()->picture;
    int bad = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (got.pixel(x, y) != green.pixel(x, y)) ++bad;
    EXPECT_EQ(bad, 0);

    // Manual limits typed into the fields; text that is no number is 0.
    QLineEdit *mx = d->channels[1].maxEdit;
    mx->setFocus();
    mx->selectAll();
    QTest::keyClicks(mx, "200");
    QTest::keyClick(mx, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(d->channels[1].display()->maximum, 200);
    // y = 44 (value 200) and above reach index 250: picture rows 55 and
    // up; y = 42 (value 190) gives index 238.
    EXPECT_EQ(qGreen(compositeOf(d).pixel(0, 55)), 250);
    EXPECT_EQ(qGreen(compositeOf(d).pixel(0, 20)), 250);
    EXPECT_NEAR(qGreen(compositeOf(d).pixel(0, 57)), 238, 1);
}

TEST(RGBComposite, AlignmentResamplesAndCutsToTheCommonRegion) {
    ASSERT_EQ(composite::python(channelFixture), "ok\n");
    gui::windowHarness h;
    RGBDialog *d = h.window->rgbDialog;
    d->show();

    // The blue view still holds its initial array, without coordinates.
    loadChannels(d, 2);
    QString text;
    gui::onNextModalOf<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        box->accept();
    });
    d->alignButton->click();
    EXPECT_EQ(text, "Not all buffers contain WCS information");
    EXPECT_EQ(d->channels[1].display()->source.naxis[1], 100);

    // Blue inactive: red (0.1 degree pixels) and green (0.2) are aligned.
    d->channels[2].active->click();
    d->alignButton->click();
    const Fits &r = d->channels[0].display()->source;
    const Fits &g = d->channels[1].display()->source;
    // Green was resampled to 0.1 degree pixels, twice its size, then cut to
    // what red covers: both now span the same sky within a pixel.
    EXPECT_NEAR(g.getCDELT(1), 0.1, 1e-6);
    auto span = [](const Fits &f, int axis, double p) {
        return f.getCRVAL(axis) + (p - f.getCRPIX(axis)) * f.getCDELT(axis);
    };
    EXPECT_NEAR(span(g, 1, 1), span(r, 1, 1), 0.1 + 1e-6);
    EXPECT_NEAR(span(g, 1, g.naxis[1]), span(r, 1, r.naxis[1]), 0.1 + 1e-6);
    EXPECT_NEAR(span(g, 2, 1), span(r, 2, 1), 0.1 + 1e-6);
    EXPECT_LE(r.naxis[1], 100);
    EXPECT_LE(g.naxis[1], 100);
    EXPECT_GE(g.naxis[1], 99);
    const QImage got = compositeOf(d);
    EXPECT_EQ(got.width(), std::min(r.naxis[1], g.naxis[1]));
    got.save(gui::artifactDir() + QStringLiteral("/rgb_aligned.png"));
}

TEST(RGBComposite, SavingAddsTheFilterSuffixAndTheMenuShowsTheDialog) {
    ASSERT_EQ(composite::python(channelFixture), "ok\n");
    gui::windowHarness h;
    RGBDialog *d = h.window->rgbDialog;
    QAction *entry = nullptr;
    for (QAction *a : h.window->findChildren<QAction *>())
        if (a->text() == "RGB Image Creator...") entry = a;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_TRUE(d->isVisible());
    loadChannels(d);

    struct Case {
        const char *filter, *typed, *written;
    };
    // Names in the test's directory.
    const Case cases[] = {{"*.png", "composite/out", "composite/out.png"},
                          {"*.png", "composite/o2.png", "composite/o2.png"},
                          {"*.png", "composite/o3.PNG", "composite/o3.PNG.png"}};
    // Files of an earlier run would make the dialog ask before replacing.
    for (const Case &c : cases) QFile::remove(zz::qTestPath(c.written));
    for (const Case &c : cases) {
        settings.savepath = zz::qTestDir();
        gui::answerSaveDialog(c.filter, zz::qTestPath(c.typed));
        d->saveButton->click();
        EXPECT_TRUE(QFile::exists(zz::qTestPath(c.written))) << c.typed;
        EXPECT_EQ(settings.savepath, zz::qInTestDir("{tmp}/composite"));
    }
    EXPECT_FALSE(QFile::exists(zz::qInTestDir("{tmp}/composite/o3.PNG")));
    // What was saved is the composite numpy expects.
    EXPECT_EQ(composite::python(R"(
from PIL import Image
a = np.asarray(Image.open('out.png').convert('RGB')).astype(int)
b = np.asarray(Image.open('plain.png').convert('RGB')).astype(int)
print(a.shape, int(np.abs(a - b).max()) <= 1)
)"),
              "(100, 100, 3) True\n");
    d->closeButton->click();
    EXPECT_FALSE(d->isVisible());
}

TEST(RGBComposite, ThreeSolarImagesInArcsecondsAreCutToTheSkyTheyShare) {
    gui::expectSeconds(30);
    ASSERT_EQ(composite::python(composite::sunFixture), "ok\n");
    ASSERT_EQ(composite::python(R"(
h = fits.getheader('eitone.fits'); h['CRVAL1'] = 2000.0
fits.PrimaryHDU(fits.getdata('eitone.fits'), h).writeto('elsewhere.fits', overwrite=True)
print('ok')
)"),
              "ok\n");
    gui::windowHarness h;
    RGBDialog *d = h.window->rgbDialog;
    d->show();

    // One channel shows another part of the sky: the box, nothing changed.
    const char *const apart[3] = {"eitone.fits", "aia.fits", "elsewhere.fits"};
    loadChannels(d, 3, apart);
    QString text;
    gui::onNextModalOf<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        box->accept();
    });
    d->alignButton->click();
    EXPECT_EQ(text, "The images do not overlap");
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(d->channels[c].display()->source.naxis[1], c == 1 ? 200 : 128) << c;

    // EIT, AIA, EIT pointed elsewhere: all brought to AIA's 2.4" pixels
    // and cut to what AIA shows, which both EIT images cover.
    const char *const sun[3] = {"eitone.fits", "aia.fits", "eittwo.fits"};
    loadChannels(d, 3, sun);
    d->alignButton->click();
    const QPointF spot = spotOf(d->channels[1].display()->source);
    for (int c = 0; c < 3; ++c) {
        const Fits &f = d->channels[c].display()->source;
        EXPECT_GE(f.naxis[1], 195) << c;
        EXPECT_LE(f.naxis[1], 201) << c;
        EXPECT_GE(f.axisLength(2), 195) << c;
        EXPECT_LE(f.axisLength(2), 201) << c;
        const QPointF s = spotOf(f);
        EXPECT_NEAR(s.x(), spot.x(), 1.0) << c;
        EXPECT_NEAR(s.y(), spot.y(), 1.0) << c;
        // The resampled EIT images keep their values per pixel: the limits
        // in the fields (those of the loaded files) still fit them.
        double top = f.valueAt(0);
        for (txint64 k = 0; k < f.naxis[1] * f.axisLength(2); ++k) top = std::max(top, f.valueAt(k));
        EXPECT_GT(top, 0.8 * d->channels[c].maxEdit->text().toDouble()) << c;
    }
    const QImage got = compositeOf(d);
    EXPECT_GE(got.width(), 195);
    got.save(gui::artifactDir() + QStringLiteral("/rgb_aligned_sun.png"));
    d->grab().toImage().save(gui::artifactDir() + QStringLiteral("/rgb_aligned_sun_dialog.png"));
}
