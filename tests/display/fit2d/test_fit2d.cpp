// The object fit tool with the main window and the real interpreter: the
// picture's zoom and geometry read from its pixels, the limits of small
// images, Gaussian and Sersic fits of numpy models, the model command and
// its buffer, cubes and the data lock.
#include <QAction>
#include "test_dir.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <atomic>
#include <memory>
#include <cmath>
#include <string>
#include <thread>
#include <unistd.h>

#include "Fits.h"
#include "Zen2dFit.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "artifacts.h"
#include "buffer_lookup.h"
#include "davaveType.h"
#include "gui_harness.h"
#include "python_runner.h"
#include "view_pointer.h"

namespace {

// A directory of this process's own: the tests run side by side.
const std::string dir = zz::testPath("fit2d");

// 256 x 256 numpy models written by astropy: an elliptical Gaussian
// (offset 10, height 100, centre (128, 128), FWHMs 3 and 4, angle 0) with a
// second, turned one at (60, 190) (height 50, FWHMs 5 and 3, angle 30
// degrees counter-clockwise), that second star alone on offset 10, a ramp
// of value x, and a 64 x 64 x 5 cube whose plane k holds the first star
// with height 100 k.
void writeFixtures() {
    QDir().mkpath(QString::fromStdString(dir));
    const std::string out = runPython("dir = '" + dir + "'\n" + R"(
import numpy as np
from astropy.io import fits
y, x = np.mgrid[1:257, 1:257].astype(np.float64)
def star(x0, y0, f1, f2, deg, x=x, y=y):
    a = np.radians(deg)
    u = (x - x0) * np.cos(a) + (y - y0) * np.sin(a)
    t = (y - y0) * np.cos(a) - (x - x0) * np.sin(a)
    return np.exp(-4 * np.log(2) * (u**2 / f1**2 + t**2 / f2**2))
g = 10 + 100 * star(128, 128, 3, 4, 0) + 50 * star(60, 190, 5, 3, 30)
fits.PrimaryHDU(g).writeto(dir + '/stars.fits', overwrite=True)
fits.PrimaryHDU(10 + 50 * star(60, 190, 5, 3, 30)).writeto(dir + '/second.fits', overwrite=True)
fits.PrimaryHDU(x.astype(np.float32)).writeto(dir + '/ramp.fits', overwrite=True)
cy, cx = np.mgrid[1:65, 1:65].astype(np.float64)
plane = star(32, 32, 3, 4, 0, cx, cy)
cube = np.array([10 + 100 * k * plane for k in range(1, 6)], dtype=np.float32)
fits.PrimaryHDU(cube).writeto(dir + '/cube.fits', overwrite=True)
print('ok')
)");
    ASSERT_EQ(out, "ok\n");
}

// Removes the fixtures when the process ends.
const struct fixtureCleanup {
    ~fixtureCleanup() { QDir(QString::fromStdString(dir)).removeRecursively(); }
} cleanup;

QString readfits(const char *name, const char *file) {
    return QString::fromLatin1(name) + QStringLiteral(" = readfits(\"") +
           QString::fromStdString(dir) + QLatin1Char('/') + QLatin1String(file) +
           QStringLiteral("\")");
}

Zen2dFit *tool(gui::windowHarness &h) { return h.window->fit2D; }

// Makes the variable's buffer current and presses the fit key over the
// pixel, as the image view does: the position first, then the fit.
ZenSingleBuffer *fitAt(gui::windowHarness &h, const char *name, int x, int y) {
    ZenSingleBuffer *b = gui::singleBuffer(h, name);
    if (!b) return nullptr;
    h.window->mainView->makeBufferCurrent(b);
    if (h.window->currentDataBuffer != b) return nullptr;
    h.window->updateCursorInfo(x, y, x, y, false);
    tool(h)->startFit();
    return b;
}

QStringList lines(QLabel *label) { return label->text().split(QLatin1Char('\n')); }

// The values column as numbers (the " +- " after each value dropped).
std::vector<double> values(Zen2dFit *t) {
    std::vector<double> v;
    for (QString s : lines(t->valuesLabel)) v.push_back(s.remove(QStringLiteral(" +- ")).toDouble());
    return v;
}

// A map name the colour-table registry does not know: the grey ramp.
QAction *greyMap() {
    static QAction *a = [] {
        auto *action = new QAction(QStringLiteral("no-such-map"), nullptr);
        action->setIconText(QStringLiteral("no-such-map"));
        return action;
    }();
    return a;
}

// What the picture area shows.
struct picture {
    QImage image;
    QRgb background;
    explicit picture(Zen2dFit *t) {
        image = t->grab().toImage().copy(0, 0, t->width(), Zen2dFit::pictureHeight);
        background = t->palette().color(QPalette::Window).rgb();
    }
    static bool green(QRgb c) { return qRed(c) == 0 && qGreen(c) == 200 && qBlue(c) == 0; }
    // The bounding box of the pixels that pass.
    QRect box(const std::function<bool(QRgb)> &pass) const {
        QRect r;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (pass(image.pixel(x, y))) r |= QRect(x, y, 1, 1);
        return r;
    }
    QRect drawn() const {
        return box([this](QRgb c) { return c != background; });
    }
    QRect square() const { return box(green); }
    // Runs of equal colour along row y between columns a and b.
    int runs(int y, int a, int b) const {
        int n = 0;
        for (int x = a; x <= b; ++x)
            if (x == a || image.pixel(x, y) != image.pixel(x - 1, y)) ++n;
        return n;
    }
};

// The two-star image, fitted at the first star.
class StarFit : public ::testing::Test {
protected:
    void SetUp() override {
        writeFixtures();
        h = std::make_unique<gui::windowHarness>();
        ASSERT_TRUE(h->run(readfits("g", "stars.fits")));
        t = tool(*h);
        ASSERT_NE(fitAt(*h, "g", 128, 128), nullptr);
    }
    std::unique_ptr<gui::windowHarness> h;
    Zen2dFit *t = nullptr;
};

} // namespace

TEST(ObjectFit, DialogLayout) {
    gui::windowHarness h;
    Zen2dFit *t = tool(h);
    EXPECT_EQ(t->windowTitle(), "Object fit");
    EXPECT_TRUE(t->isHidden());
    EXPECT_TRUE(t->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(t->minimumSize(), t->maximumSize());
    EXPECT_EQ(t->width(), std::max(300, t->fitAgainButton->geometry().right() + 11));
    EXPECT_EQ(t->halfWidthBox->y(), 155);
    EXPECT_EQ(t->halfWidthBox->value(), 20);
    EXPECT_EQ(t->halfWidthBox->minimum(), 3);
    EXPECT_EQ(t->halfWidthBox->maximum(), 999);
    EXPECT_EQ(t->functionList->geometry(), QRect(10, t->functionList->y(), 280, 25));
    EXPECT_GT(t->functionList->y(), t->fitAgainButton->geometry().bottom());
    EXPECT_EQ(t->functionList->count(), 2);
    EXPECT_EQ(t->functionList->itemText(0), "Gauss");
    EXPECT_EQ(t->functionList->itemText(1), "Sersic");
    EXPECT_EQ(t->fixIndexBox->text(), "fix sersic index at:");
    EXPECT_TRUE(t->fixIndexBox->isHidden());
    EXPECT_TRUE(t->sersicIndexBox->isHidden());
    EXPECT_DOUBLE_EQ(t->sersicIndexBox->value(), 1);
    EXPECT_DOUBLE_EQ(t->sersicIndexBox->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(t->sersicIndexBox->maximum(), 5);
    EXPECT_EQ(t->createButton->text(), "Create new buffer from fit");
    EXPECT_EQ(t->createButton->geometry().left(), 10);
    EXPECT_EQ(t->createButton->geometry().right(), t->width() - 11);
    EXPECT_EQ(t->closeButton->geometry(),
              QRect(t->width() / 2 - 50, t->createButton->geometry().bottom() + 10, 100, 30));
    EXPECT_EQ(t->height(), t->closeButton->geometry().bottom() + 21);
    EXPECT_EQ(t->zoom(), 11);
}

TEST(ObjectFit, PictureZoomAndGeometry) {
    writeFixtures();
    gui::windowHarness h;
    ASSERT_TRUE(h.run(readfits("r", "ramp.fits")));
    Zen2dFit *t = tool(h);
    ZenSingleBuffer *b = fitAt(h, "r", 128, 128);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(t->isVisible());
    // A small ellipse at the window's centre stays inside the square.
    t->setFitResults({0, 0, 128, 128, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    const QString labels = t->valuesLabel->text();
    // The grey ramp: every display level a colour of its own.
    b->setColormap(greyMap());
    b->updateColourtable();
    const QRgb outside = b->image->colorTable().at(0);

    struct Case {
        int halfWidth, zoom, side, square;
    };
    for (const Case &c : {Case{20, 11, 152, 82}, Case{76, 8, 150, 51}}) {
        t->halfWidthBox->setValue(c.halfWidth);
        EXPECT_EQ(t->zoom(), c.zoom);
        const picture p(t);
        gui::saveArtifact(p.image, QStringLiteral("fit2d-zoom%1.png").arg(c.zoom));
        // The drawn cut-out, clipped by the picture area's 150 rows.
        const QRect drawn = p.drawn();
        EXPECT_EQ(drawn.width(), c.side) << c.halfWidth;
        EXPECT_EQ(drawn.left(), (t->width() - c.side) / 2) << c.halfWidth;
        EXPECT_EQ(drawn.height(), std::min(c.side, 150)) << c.halfWidth;
        const QRect square = p.square();
        EXPECT_EQ(square.width(), c.square) << c.halfWidth;
        EXPECT_EQ(square.height(), c.square) << c.halfWidth;
        EXPECT_EQ(square.center(), QPoint(t->width() / 2, 75)) << c.halfWidth;
        int top = 0;
        for (int x = 0; x < p.image.width(); ++x) top += picture::green(p.image.pixel(x, square.top()));
        EXPECT_EQ(top, c.square) << c.halfWidth;
        if (c.zoom == 11) {
            // Every ramp column has a colour of its own: 77 columns.
            EXPECT_EQ(p.runs(10, drawn.left(), drawn.right()), 77);
        } else {
            // 451 columns about column 128: 98 outside on the left, column 1
            // (level 0 too), 255 ramp columns, 97 outside: 255 / 451 of 150.
            int ramp = 0;
            // Row 40 lies above the square, inside the image's rows.
            for (int x = drawn.left(); x <= drawn.right(); ++x) ramp += p.image.pixel(x, 40) != outside;
            EXPECT_NEAR(ramp, 255.0 * 150 / 451, 1.0);
            EXPECT_EQ(p.image.pixel(drawn.left(), 40), outside);
            EXPECT_EQ(p.image.pixel(drawn.right(), 40), outside);
            // Rows outside the image: 98 above row 256 scale to about 33.
            EXPECT_EQ(p.image.pixel(t->width() / 2, 20), outside);
            EXPECT_NE(p.image.pixel(t->width() / 2 + 30, 40), outside);
        }
    }
    // The half width changes the picture only.
    EXPECT_EQ(t->valuesLabel->text(), labels);
    EXPECT_EQ(t->fitResults()[4], 1);
}

TEST(ObjectFit, SmallImages) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("a = fits(10, 300)"));
    Zen2dFit *t = tool(h);
    ASSERT_NE(fitAt(h, "a", 5, 150), nullptr);
    EXPECT_EQ(t->halfWidthBox->maximum(), 4);
    EXPECT_EQ(t->frozenDataX(), 5);
    EXPECT_EQ(t->frozenDataY(), 150);
    t->close();

    ASSERT_TRUE(h.run("s = fits(3, 50)"));
    const QString names = t->namesLabel->text();
    QString title, text;
    gui::onNextModalOf<QMessageBox>([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    ASSERT_NE(fitAt(h, "s", 2, 20), nullptr);
    EXPECT_EQ(title, "Zizuziv");
    EXPECT_EQ(text, "Gaussfit needs at least a 4 pixel wide image");
    EXPECT_TRUE(t->isHidden());
    EXPECT_EQ(t->namesLabel->text(), names);
    EXPECT_EQ(t->frozenDataX(), 5);
    EXPECT_EQ(t->halfWidthBox->maximum(), 4);
}

TEST_F(StarFit, GaussianOfANumpyModel) {
    ASSERT_TRUE(t->isVisible());
    EXPECT_EQ(lines(t->namesLabel),
              QStringList({"Offset:", "Height:", "Image X:", "Image Y:", "FWHM1:", "FWHM2:",
                           "Angle:", "flux:", "chisq:"}));
    const std::vector<double> v = values(t);
    ASSERT_EQ(v.size(), 9u);
    // FWHM1 along the angle's direction, FWHM2 across it.
    double f1 = v[4], f2 = v[5], angle = std::fmod(v[6], 180.0);
    if (std::fabs(f1 - 4) < std::fabs(f1 - 3)) {
        std::swap(f1, f2);
        angle = std::fmod(angle + 90, 180.0);
    }
    if (angle > 90) angle -= 180;
    if (angle < -90) angle += 180;
    const double expected[] = {10, 100, 128, 128};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], expected[i], 1e-3 * expected[i]) << i;
    EXPECT_NEAR(f1, 3, 3e-3);
    EXPECT_NEAR(f2, 4, 4e-3);
    EXPECT_NEAR(angle, 0, 1e-3);
    EXPECT_EQ(lines(t->valuesLabel)[7], "1359.708");
    EXPECT_EQ(lines(t->valuesLabel)[0], QString::number(t->fitResults()[0], 'g', 5) + " +- ");
    EXPECT_EQ(lines(t->errorsLabel)[1], QString::number(t->fitResults()[8], 'g', 3));
    EXPECT_EQ(lines(t->valuesLabel)[8], QString::number(t->lastChiSquare(), 'g', 3));
    // The columns stand side by side, 6 pixels apart.
    EXPECT_EQ(t->valuesLabel->x(), t->namesLabel->geometry().right() + 6);
    EXPECT_EQ(t->errorsLabel->x(), t->valuesLabel->geometry().right() + 6);
    EXPECT_EQ(t->valuesLabel->y(), t->namesLabel->y());
    gui::saveArtifact(t->grab().toImage(), QStringLiteral("fit2d-gauss.png"));
}

TEST_F(StarFit, ModelCommandsTakeNamesOfTheirOwn) {
    t->setFitResults({10, 100, 128, 128, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0});
    QTest::mouseClick(t->createButton, Qt::LeftButton);
    QTest::mouseClick(t->createButton, Qt::LeftButton);
    const QStringList queued = gui::queuedLines();
    ASSERT_GE(queued.size(), 2);
    EXPECT_EQ(queued[queued.size() - 2],
              "buffer2 = 10 + 100 * gauss(128, 128, 3, 4, 0, naxis1 = 256, naxis2 = 256)");
    EXPECT_EQ(queued.last(),
              "buffer3 = 10 + 100 * gauss(128, 128, 3, 4, 0, naxis1 = 256, naxis2 = 256)");
    ASSERT_TRUE(h->waitIdle());
    EXPECT_GE(gui::variableIndex("buffer2"), 0);
    EXPECT_GE(gui::variableIndex("buffer3"), 0);
}

TEST(ObjectFit, FittedModelBecomesABuffer) {
    writeFixtures();
    gui::windowHarness h;
    ASSERT_TRUE(h.run(readfits("g", "stars.fits")));
    ASSERT_TRUE(h.run(readfits("second", "second.fits")));
    Zen2dFit *t = tool(h);
    // The turned star: the model's angle must read as the fit's.
    ASSERT_NE(fitAt(h, "g", 60, 190), nullptr);
    ASSERT_EQ(t->fitResults().size(), 14);
    EXPECT_NEAR(t->fitResults()[2], 60, 1e-3);
    EXPECT_NEAR(t->fitResults()[3], 190, 1e-3);
    t->halfWidthBox->setValue(6); // zoom level 20: eleven times
    gui::saveArtifact(t->grab().toImage(), QStringLiteral("fit2d-turned.png"));
    QTest::mouseClick(t->createButton, Qt::LeftButton);
    ASSERT_TRUE(h.waitIdle());
    ZenSingleBuffer *made = gui::singleBuffer(h, "buffer2");
    ZenSingleBuffer *second = gui::singleBuffer(h, "second");
    ASSERT_NE(made, nullptr);
    ASSERT_NE(second, nullptr);
    DataReadLocker lock(&dataLock());
    const Fits *model = made->value->fvalue;
    const Fits *peer = second->value->fvalue;
    ASSERT_NE(model, nullptr);
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(model->elementCount, peer->elementCount);
    double worst = 0;
    for (txint64 i = 0; i < model->elementCount; ++i)
        worst = std::max(worst, std::fabs(model->valueAt(i) - peer->valueAt(i)) / peer->valueAt(i));
    EXPECT_LT(worst, 1e-4);
}

TEST_F(StarFit, SersicFits) {
    t->functionList->setCurrentText("Sersic");
    EXPECT_FALSE(t->fixIndexBox->isHidden());
    EXPECT_FALSE(t->sersicIndexBox->isHidden());
    ASSERT_EQ(t->fitResults().size(), 16);
    QStringList names = lines(t->namesLabel);
    EXPECT_EQ(names, QStringList({"Offset:", "Height:", "Re:", "Image X:", "Image Y:", "Angle:",
                                  "Diskiness:", "Sersic index:", "chisq:"}));
    EXPECT_NEAR(t->fitResults()[3], 128, 0.05);
    EXPECT_NEAR(t->fitResults()[4], 128, 0.05);

    // The typed index wins over the fitted one; a fit that held the index
    // has no index value, and its held index is the one to use.
    t->fixIndexBox->setChecked(true);
    t->sersicIndexBox->setValue(2.5);
    QTest::mouseClick(t->createButton, Qt::LeftButton);
    EXPECT_TRUE(gui::queuedLines().last().endsWith(", 2.5, naxis1 = 256, naxis2 = 256)"))
        << gui::queuedLines().last().toStdString();
    EXPECT_TRUE(gui::queuedLines().last().contains(" * sersic2d("));
    QTest::mouseClick(t->fitAgainButton, Qt::LeftButton);
    EXPECT_EQ(t->fitResults().size(), 14);
    EXPECT_FALSE(lines(t->namesLabel).contains("Sersic index:"));
    t->fixIndexBox->setChecked(false);
    QTest::mouseClick(t->createButton, Qt::LeftButton);
    EXPECT_TRUE(gui::queuedLines().last().endsWith(", 2.5, naxis1 = 256, naxis2 = 256)"))
        << gui::queuedLines().last().toStdString();

    t->functionList->setCurrentText("Gauss");
    EXPECT_TRUE(t->fixIndexBox->isHidden());
    EXPECT_EQ(t->fitResults().size(), 14);
    EXPECT_TRUE(lines(t->namesLabel).contains("flux:"));
}

TEST(ObjectFit, CubesAndTheDataLock) {
    writeFixtures();
    gui::windowHarness h;
    ASSERT_TRUE(h.run(readfits("c", "cube.fits")));
    ASSERT_TRUE(h.run(readfits("g", "stars.fits")));
    ZenSingleBuffer *c = gui::singleBuffer(h, "c");
    ASSERT_NE(c, nullptr);
    c->setCubeMode(1, false);
    c->setAxisCenter(3, 3, false); // recomputes the shown image
    Zen2dFit *t = tool(h);

    // The position is set first: making a buffer current reads its data.
    h.window->mainView->makeBufferCurrent(c);
    h.window->updateCursorInfo(32, 32, 32, 32, false);
    // A writer holds the data: the cube's fit runs on the shown average.
    std::atomic<int> stage{0};
    std::thread writer([&] {
        dataLock().lockForWrite();
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
        dataLock().unlock();
    });
    while (stage.load() != 1) std::this_thread::yield();
    t->startFit();
    const QVector<double> cubeFit = t->fitResults();
    stage = 2;
    writer.join();
    ASSERT_EQ(cubeFit.size(), 14);
    EXPECT_NEAR(cubeFit[1], 300, 0.3);
    EXPECT_NEAR(cubeFit[2], 32, 1e-3);

    // A plain image waits for the writer's release.
    ZenSingleBuffer *g = gui::singleBuffer(h, "g");
    h.window->mainView->makeBufferCurrent(g);
    h.window->updateCursorInfo(128, 128, 128, 128, false);
    std::atomic<bool> released{false};
    stage = 0;
    std::thread second([&] {
        dataLock().lockForWrite();
        stage = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        released = true;
        dataLock().unlock();
    });
    while (stage.load() != 1) std::this_thread::yield();
    t->startFit();
    EXPECT_TRUE(released.load());
    second.join();
    EXPECT_NEAR(t->fitResults()[1], 100, 0.1);
}

// The fit key over a blank region and over a source-free edge: the fit
// fails, and the dialog says why in place of the result rows, keeps no
// results, draws no ellipse and makes no model.
TEST(ObjectFit, AFailedFitShowsItsReason) {
    writeFixtures();
    gui::windowHarness h;
    ASSERT_TRUE(h.run(readfits("g", "stars.fits")));
    // A corner of blank pixels: a window inside it has no pixel with a
    // value, one across its edge only the flat sky.
    ASSERT_TRUE(h.run("g[200:256, 1:80] = 0 / 0.0"));
    ZenSingleBuffer *b = gui::singleBuffer(h, "g");
    ASSERT_NE(b, nullptr);
    h.window->mainView->makeBufferCurrent(b);
    ASSERT_EQ(h.window->currentDataBuffer, b);
    ZenView2D *v = gui::view2D(b);
    ASSERT_NE(v, nullptr);
    Zen2dFit *t = tool(h);
    struct Case {
        int x, y;
        const char *why;
    };
    for (const Case &c : {Case{230, 40, "0 pixels with a finite value are too few"},
                          Case{180, 50, "the image is flat"}}) {
        viewpointer::move(v, viewpointer::at(v, c.x, c.y));
        QTest::keyClick(v, Qt::Key_G);
        ASSERT_TRUE(t->isVisible());
        EXPECT_EQ(t->frozenDataX(), c.x);
        EXPECT_EQ(t->frozenDataY(), c.y);
        EXPECT_TRUE(t->failure().startsWith(c.why)) << t->failure().toStdString();
        EXPECT_EQ(t->namesLabel->text(), "The fit failed: " + t->failure());
        EXPECT_TRUE(t->namesLabel->wordWrap());
        EXPECT_LE(t->namesLabel->geometry().right(), t->width() - 10);
        EXPECT_TRUE(t->valuesLabel->text().isEmpty());
        EXPECT_TRUE(t->errorsLabel->text().isEmpty());
        EXPECT_TRUE(t->fitResults().isEmpty());
        EXPECT_FALSE(t->createButton->isEnabled());
        // The picture holds the fit window's square and no ellipse: every
        // green pixel lies on the square's outline.
        const picture p(t);
        const QRect square = p.square();
        int inside = 0;
        for (int y = square.top() + 1; y < square.bottom(); ++y)
            for (int x = square.left() + 1; x < square.right(); ++x)
                inside += picture::green(p.image.pixel(x, y));
        EXPECT_EQ(inside, 0);
    }
    gui::saveArtifact(t->grab().toImage(), QStringLiteral("fit2d-failed.png"));
    const int queued = gui::queuedLines().size();
    QTest::mouseClick(t->createButton, Qt::LeftButton);
    EXPECT_EQ(gui::queuedLines().size(), queued);

    // A good fit afterwards shows its rows again and may make its model.
    viewpointer::move(v, viewpointer::at(v, 128, 128));
    QTest::keyClick(v, Qt::Key_G);
    EXPECT_TRUE(t->failure().isEmpty()) << t->failure().toStdString();
    EXPECT_FALSE(t->namesLabel->wordWrap());
    EXPECT_EQ(lines(t->namesLabel).first(), "Offset:");
    EXPECT_EQ(t->fitResults().size(), 14);
    EXPECT_TRUE(t->createButton->isEnabled());
}
