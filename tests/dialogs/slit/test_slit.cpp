// The long-slit, two-dimensional cut and elliptical-profile dialogs: the
// overlay they drive on the current image view while they are open (seen
// in the view's pixels), drags of the overlay coming back into the fields,
// the hide values on Ok / Cancel / Escape / close, the line each queues and
// the cut the interpreter then leaves in the new buffer, against numpy.
#include <QCloseEvent>
#include "test_dir.h"
#include <QMouseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../imred/imred_support.h"
#include "ZenSingleBuffer.h"
#include "ZenView2D.h"
#include "displayWidgets.h"
#include "imRedEllipticalProfile.h"
#include "imRedLongslit.h"
#include "python_runner.h"
#include "view_pointer.h"
#include "test_paths.h"
#include "artifacts.h"

namespace {

template <typename T> T *openAnalysis(gui::windowHarness &h, const char *text) {
    for (QAction *a : h.window->analysisMenu->actions())
        if (a->text() == QLatin1String(text)) a->trigger();
    return imred::openDialog<T>();
}

// The image view of the current buffer.
ZenView2D *currentView() {
    auto *s = qobject_cast<ZenSingleBuffer *>(zenMainWindow->getCurrentBuffer());
    return s ? s->getWidget2D()->getView2D() : nullptr;
}

using viewpointer::at;
using viewpointer::move;

// Pure white pixels of the view as painted now (the overlay's pen on an
// image of zeros, which the grey scale shows black).
int whitePixels(const QImage &g) {
    int n = 0;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) n += g.pixel(x, y) == qRgb(255, 255, 255);
    return n;
}

// A fresh folder of this test's own.
std::string freshFolder(const char *name) {
    const std::string dir = zz::testPath("acc/slit/") + name;
    QDir(QString::fromStdString(dir)).removeRecursively();
    QDir().mkpath(QString::fromStdString(dir));
    return dir;
}

void retypeAngle(imRedLongslit *d, const char *text) { imred::retype(d->angleEdit, QString::fromLatin1(text)); }

using Slit = std::tuple<int, int, double, int>;
Slit slitAt(const QSignalSpy &spy, int i) {
    const QList<QVariant> &a = spy.at(i < 0 ? spy.size() + i : i);
    return Slit(a[0].toInt(), a[1].toInt(), a[2].toDouble(), a[3].toInt());
}

} // namespace

TEST(SlitDialogs, CutFollowsFieldsAndDragsThenQueuesItsCut) {
    const std::string dir = freshFolder("cut");
    // 40 x 30, value x + 100 y (1-based pixel numbers).
    const std::string out = runPython(
        "import numpy as np\nfrom astropy.io import fits\n"
        "y, x = np.mgrid[1:31, 1:41]\n"
        "fits.PrimaryHDU((x + 100.0 * y).astype(np.float32)).writeto('" + dir + "/ramp.fits')\n"
        "print('ok')\n");
    ASSERT_NE(out.find("ok"), std::string::npos) << out;
    gui::windowHarness h;
    ASSERT_TRUE(h.run("ramp = readfits(\"" + QString::fromStdString(dir) + "/ramp.fits\")"));
    ASSERT_TRUE(h.run("dark = fits(40, 30)"));
    ASSERT_TRUE(h.run("img = fits(256, 256)"));

    // What the user sees on a 256 x 256 image.
    auto *d = openAnalysis<imRedLongslit>(h, "2D cut...");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Zizuziv: twodcut");
    EXPECT_EQ(d->functionName, "twodcut");
    EXPECT_FALSE(d->cube);
    EXPECT_EQ(d->bufferLabel->text(), "<b>Current buffer is:</b>  img");
    EXPECT_EQ(imred::fieldBeside<QSpinBox>(d, "Center:", 0), d->centerXBox);
    EXPECT_EQ(imred::fieldBeside<QSpinBox>(d, "Center:", 1), d->centerYBox);
    EXPECT_EQ(imred::fieldBeside<QLineEdit>(d, "Angle:"), d->angleEdit);
    EXPECT_EQ(imred::fieldBeside<QSpinBox>(d, "Width:"), d->widthBox);
    EXPECT_EQ(imred::fieldBeside<QPushButton>(d, "Angle:", 0), d->zeroButton);
    EXPECT_EQ(imred::fieldBeside<QPushButton>(d, "Angle:", 1), d->ninetyButton);
    EXPECT_EQ(d->zeroButton->text(), "0.0");
    EXPECT_EQ(d->ninetyButton->text(), "90.0");
    EXPECT_EQ(d->centerXBox->value(), 128);
    EXPECT_EQ(d->centerYBox->value(), 128);
    EXPECT_EQ(d->centerXBox->minimum(), 1);
    EXPECT_EQ(d->centerYBox->maximum(), 256);
    EXPECT_EQ(d->widthBox->minimum(), 1);
    EXPECT_EQ(d->widthBox->maximum(), 256);
    EXPECT_EQ(d->widthBox->value(), 1);
    EXPECT_EQ(d->angleEdit->text(), "0.0");
    ASSERT_NE(d->newBufferButton, nullptr);
    EXPECT_TRUE(d->newBufferButton->isChecked());
    EXPECT_TRUE(imred::button(d, "Help")->isVisible());
    // Tab order: centre x, centre y, angle, width, then the button row.
    EXPECT_EQ(imred::nextTabStop(d->centerXBox), d->centerYBox);
    EXPECT_EQ(imred::nextTabStop(d->centerYBox), d->angleEdit);
    EXPECT_EQ(imred::nextTabStop(d->angleEdit), d->widthBox);
    EXPECT_EQ(imred::nextTabStop(d->widthBox), d->newBufferButton);
    // Centre x has the keyboard focus with its text selected.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    d->grab().save(gui::artifactDir() + QStringLiteral("/slit_cut_dialog.png"));
    // "0.0" and "90.0" stand right of the angle field, centre y right of x.
    EXPECT_GT(d->zeroButton->geometry().left(), d->angleEdit->geometry().right());
    EXPECT_GT(d->ninetyButton->geometry().left(), d->zeroButton->geometry().right());
    EXPECT_GT(d->centerYBox->geometry().left(), d->centerXBox->geometry().right());
    EXPECT_EQ(QApplication::focusWidget(), d->centerXBox);
    auto *xText = d->centerXBox->findChild<QLineEdit *>();
    ASSERT_NE(xText, nullptr);
    EXPECT_EQ(xText->selectedText(), "128");
    // The overlay stands on the image from the first moment.
    ZenView2D *v = currentView();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->overlayMode, OverlayLongslit);
    imred::click(imred::button(d, "Cancel"));
    EXPECT_EQ(v->overlayMode, OverlayNone);
    // The cube entry on an image makes the cut too.
    d = openAnalysis<imRedLongslit>(h, "3D pseudo longslit...");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Zizuziv: twodcut");
    imred::click(imred::button(d, "Cancel"));

    // On the image of zeros the slit is the only white in the view.
    imred::makeCurrent("dark");
    v = currentView();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(whitePixels(v->grab().toImage()), 0);
    d = openAnalysis<imRedLongslit>(h, "2D cut...");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->centerXBox->value(), 20);
    EXPECT_EQ(d->centerYBox->value(), 15);
    QSignalSpy sent(d, &imRedLongslit::longslitChangedValues);
    const QPoint centre = at(v, 20, 15);
    const int px = centre.x(), py = centre.y();
    const int reach = (at(v, 30, 15).x() - px) / 2;
    ASSERT_GT(reach, 4);
    QImage g = v->grab().toImage();
    EXPECT_GT(whitePixels(g), 0);
    // Angle 0: the slit runs up and down through the centre.
    EXPECT_EQ(g.pixel(px, py + reach), qRgb(255, 255, 255));
    EXPECT_NE(g.pixel(px + reach, py), qRgb(255, 255, 255));
    // "90.0" turns it at once.
    QTest::mouseClick(d->ninetyButton, Qt::LeftButton);
    EXPECT_EQ(d->angleEdit->text(), "90");
    ASSERT_GE(sent.size(), 1);
    EXPECT_EQ(slitAt(sent, -1), Slit(20, 15, 90.0, 1));
    g = v->grab().toImage();
    g.save(gui::artifactDir() + QStringLiteral("/slit_cut_90.png"));
    EXPECT_EQ(g.pixel(px + reach, py), qRgb(255, 255, 255));
    EXPECT_NE(g.pixel(px, py + reach), qRgb(255, 255, 255));
    QTest::mouseClick(d->zeroButton, Qt::LeftButton);
    EXPECT_EQ(d->angleEdit->text(), "0");
    EXPECT_EQ(slitAt(sent, -1), Slit(20, 15, 0.0, 1));

    // Drags of the drawn slit come back through the main window; the
    // fields bound what lies outside their ranges.
    emit h.window->longslitAngleChanged(30);
    EXPECT_EQ(d->angleEdit->text(), "30");
    EXPECT_EQ(slitAt(sent, -1), Slit(20, 15, 30.0, 1));
    emit h.window->longslitAngleChanged(12.3456789);
    EXPECT_EQ(d->angleEdit->text(), "12.3457");
    EXPECT_EQ(slitAt(sent, -1), Slit(20, 15, 12.3457, 1));
    emit h.window->longslitCenterChanged(12, 999);
    EXPECT_EQ(d->centerXBox->value(), 12);
    EXPECT_EQ(d->centerYBox->value(), 30);
    EXPECT_EQ(slitAt(sent, -1), Slit(12, 30, 12.3457, 1));
    // Drags in the view itself: the hand on the centre moves it, the
    // turning cursor on the slit's axis turns it.
    move(v, at(v, 12, 30));
    EXPECT_EQ(v->cursor().shape(), Qt::PointingHandCursor);
    move(v, at(v, 15, 20), Qt::LeftButton);
    EXPECT_EQ(d->centerXBox->value(), 15);
    EXPECT_EQ(d->centerYBox->value(), 20);
    EXPECT_EQ(slitAt(sent, -1), Slit(15, 20, 12.3457, 1));
    retypeAngle(d, "0");
    move(v, at(v, 15, 5));
    EXPECT_EQ(v->cursor().shape(), Qt::BitmapCursor);
    move(v, at(v, 5, 20), Qt::LeftButton);
    EXPECT_EQ(d->angleEdit->text(), "270");
    EXPECT_EQ(slitAt(sent, -1), Slit(15, 20, 270.0, 1));
    emit h.window->longslitCenterChanged(12, 30);
    // Clearing the angle draws the slit at 0; Ok sends "0".
    imred::retype(d->angleEdit, QString());
    EXPECT_EQ(slitAt(sent, -1), Slit(12, 30, 0.0, 1));
    imred::retype(d->widthBox, QStringLiteral("3"));
    EXPECT_EQ(slitAt(sent, -1), Slit(12, 30, 0.0, 3));
    emit h.window->longslitCenterChanged(12, 15);
    QPointer<imRedLongslit> alive(d);
    imred::ok(d);
    EXPECT_EQ(std::get<3>(slitAt(sent, -1)), -1);
    EXPECT_EQ(v->overlayMode, OverlayNone);
    EXPECT_EQ(whitePixels(v->grab().toImage()), 0);
    imred::settle(h);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(imred::lastEcho(), "buffer2 = twodcut(dark, 12, 15, 0, 3)");

    // The same on the ramp, unchecked: the cut replaces the buffer's own
    // value. Angle 0, width 3: the sum of columns 11 to 13, row by row.
    imred::makeCurrent("ramp");
    d = openAnalysis<imRedLongslit>(h, "2D cut...");
    ASSERT_NE(d, nullptr);
    imred::retype(d->centerXBox, QStringLiteral("12"));
    imred::retype(d->widthBox, QStringLiteral("3"));
    imred::click(d->newBufferButton);
    imred::ok(d);
    imred::settle(h);
    EXPECT_EQ(imred::lastEcho(), "ramp = twodcut(ramp, 12, 15, 0, 3)");
    Fits cut;
    ASSERT_TRUE(imred::variableArray("ramp", cut));
    ASSERT_EQ(cut.elementCount, 30);
    std::ostringstream got;
    for (txint64 i = 0; i < cut.elementCount; ++i) got << cut.valueAt(i) << "\n";
    const std::string want = runPython(
        "import numpy as np\nfrom astropy.io import fits\n"
        "a = fits.getdata('" + dir + "/ramp.fits').astype(np.float64)\n"
        "for v in a[:, 10:13].sum(axis=1): print('%g' % v)\n");
    EXPECT_EQ(got.str(), want);
}

TEST(SlitDialogs, LongslitOnACubeAndEveryWayOfClosing) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("cube = fits(64, 48, 5)"));
    for (int z = 1; z <= 5; ++z)
        ASSERT_TRUE(h.run(QStringLiteral("cube[*, *, %1] = %2").arg(z).arg(z - 1)));
    ZenView2D *v = currentView();
    ASSERT_NE(v, nullptr);
    // Cancel, Escape and the close button: the overlay goes, nothing is
    // queued, and the dialog is not kept hidden.
    for (int way = 0; way < 3; ++way) {
        auto *d = openAnalysis<imRedLongslit>(h, "3D pseudo longslit...");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Zizuziv: longslit");
        EXPECT_TRUE(d->cube);
        EXPECT_EQ(d->centerXBox->value(), 32);
        EXPECT_EQ(d->centerYBox->value(), 24);
        EXPECT_EQ(d->widthBox->maximum(), 64);
        EXPECT_EQ(v->overlayMode, OverlayLongslit);
        QSignalSpy sent(d, &imRedLongslit::longslitChangedValues);
        const int queued = gui::queuedLines().size();
        QPointer<imRedLongslit> alive(d);
        if (way == 0) imred::click(imred::button(d, "Cancel"));
        if (way == 1) QTest::keyClick(d->angleEdit, Qt::Key_Escape);
        if (way == 2) d->close();
        ASSERT_EQ(sent.size(), 1) << way;
        EXPECT_EQ(slitAt(sent, 0), Slit(0, 0, 0.0, -1)) << way;
        EXPECT_EQ(v->overlayMode, OverlayNone) << way;
        imred::settle(h);
        EXPECT_TRUE(alive.isNull()) << way;
        EXPECT_EQ(gui::queuedLines().size(), queued) << way;
    }
    // Two open at once: the view shows the last set it received.
    auto *first = openAnalysis<imRedLongslit>(h, "3D pseudo longslit...");
    ASSERT_NE(first, nullptr);
    first->setObjectName("first");
    imred::retype(first->widthBox, QStringLiteral("5"));
    h.window->imredClicked(202);
    imRedLongslit *second = nullptr;
    for (auto *d : h.window->findChildren<imRedLongslit *>())
        if (d->isVisible() && d != first) second = d;
    ASSERT_NE(second, nullptr);
    // A drag reaches both.
    emit h.window->longslitCenterChanged(10, 20);
    EXPECT_EQ(first->centerXBox->value(), 10);
    EXPECT_EQ(second->centerYBox->value(), 20);
    imred::click(imred::button(second, "Cancel"));
    EXPECT_EQ(v->overlayMode, OverlayNone);
    imred::retype(first->angleEdit, QStringLiteral("90"));
    EXPECT_EQ(v->overlayMode, OverlayLongslit);
    imred::click(imred::button(first, "Cancel"));
    imred::settle(h);

    // Untouched Ok on the 64 x 48 cube: into a new buffer, centre 32, 24.
    auto *d = openAnalysis<imRedLongslit>(h, "3D pseudo longslit...");
    ASSERT_NE(d, nullptr);
    imred::ok(d);
    imred::settle(h);
    EXPECT_EQ(imred::lastEcho(), "buffer2 = longslit(cube, 32, 24, 0, 1)");
    Fits slit;
    ASSERT_TRUE(imred::variableArray("buffer2", slit));
    // One row per slit position, one column per plane; plane z holds z - 1.
    ASSERT_EQ(slit.axisLength(1), 5);
    ASSERT_GT(slit.axisLength(2), 1);
    const txint64 middle = slit.axisLength(2) / 2;
    for (int z = 0; z < 5; ++z) EXPECT_DOUBLE_EQ(slit.valueAt(z + 5 * middle), z) << z;
}

TEST(SlitDialogs, EllipticalProfileKeepsTheOppositeAngle) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("img = fits(100, 60)"));
    ZenView2D *v = currentView();
    ASSERT_NE(v, nullptr);
    auto *d = openAnalysis<imRedEllipticalProfile>(h, "Elliptical profile...");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Zizuziv: ellipticalprofile");
    EXPECT_EQ(imred::fieldBeside<QSpinBox>(d, "Center:", 0), d->centerXBox);
    EXPECT_EQ(imred::fieldBeside<QSpinBox>(d, "Center:", 1), d->centerYBox);
    EXPECT_EQ(imred::fieldBeside<QDoubleSpinBox>(d, "Angle:"), d->angleBox);
    EXPECT_EQ(imred::fieldBeside<QLineEdit>(d, "Aspect Ratio:"), d->ratioEdit);
    EXPECT_EQ(imred::fieldBeside<QSpinBox>(d, "Width:"), d->widthBox);
    EXPECT_EQ(d->centerXBox->value(), 50);
    EXPECT_EQ(d->centerYBox->value(), 30);
    EXPECT_EQ(d->widthBox->maximum(), 100);
    EXPECT_EQ(d->angleBox->minimum(), -360);
    EXPECT_EQ(d->angleBox->maximum(), 360);
    EXPECT_EQ(d->angleBox->decimals(), 2);
    EXPECT_EQ(d->angleBox->text(), "0.00");
    EXPECT_EQ(d->ratioEdit->text(), "0.5");
    EXPECT_TRUE(d->newBufferButton->isChecked());
    EXPECT_EQ(imred::nextTabStop(d->centerYBox), d->angleBox);
    EXPECT_EQ(imred::nextTabStop(d->angleBox), d->ratioEdit);
    EXPECT_EQ(imred::nextTabStop(d->ratioEdit), d->widthBox);
    EXPECT_EQ(v->overlayMode, OverlayEllipticalProfile);
    const QImage g = v->grab().toImage();
    g.save(gui::artifactDir() + QStringLiteral("/slit_ellipse.png"));
    EXPECT_GT(whitePixels(g), 0);

    QSignalSpy sent(d, &imRedEllipticalProfile::ellipticalProfileChangedValues);
    const auto last = [&sent] {
        const QList<QVariant> &a = sent.last();
        return std::make_tuple(a[0].toInt(), a[1].toInt(), a[2].toDouble(), a[3].toDouble(), a[4].toInt());
    };
    // A drag that turns the overlay to 30 degrees: 330.00 here.
    emit h.window->longslitAngleChanged(30);
    EXPECT_EQ(d->angleBox->text(), "330.00");
    EXPECT_EQ(last(), std::make_tuple(50, 30, 330.0, 0.5, 1));
    emit h.window->longslitCenterChanged(-5, 40);
    EXPECT_EQ(last(), std::make_tuple(1, 40, 330.0, 0.5, 1));
    d->ratioChanged(0.123456789);
    EXPECT_EQ(d->ratioEdit->text(), "0.123457");
    imred::retype(d->ratioEdit, QString());
    EXPECT_EQ(last(), std::make_tuple(1, 40, 330.0, 0.0, 1));
    emit h.window->longslitCenterChanged(50, 30);
    imred::click(d->newBufferButton);
    imred::ok(d);
    EXPECT_EQ(last(), std::make_tuple(0, 0, 0.0, 0.0, -1));
    EXPECT_EQ(v->overlayMode, OverlayNone);
    imred::settle(h);
    EXPECT_EQ(imred::lastEcho(), "img = ellipticalprofile(img, 50, 30, 330.00, 0, 1)");

    // Escape hides it too; an untouched Ok goes to a new buffer.
    ASSERT_TRUE(h.run("img = fits(100, 60)"));
    v = currentView();
    ASSERT_NE(v, nullptr);
    d = openAnalysis<imRedEllipticalProfile>(h, "Elliptical profile...");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(v->overlayMode, OverlayEllipticalProfile);
    QTest::keyClick(d->ratioEdit, Qt::Key_Escape);
    EXPECT_EQ(v->overlayMode, OverlayNone);
    d = openAnalysis<imRedEllipticalProfile>(h, "Elliptical profile...");
    ASSERT_NE(d, nullptr);
    imred::retype(d->angleBox, QStringLiteral("45"));
    imred::retype(d->ratioEdit, QStringLiteral("1"));
    imred::ok(d);
    imred::settle(h);
    EXPECT_EQ(imred::lastEcho(), "buffer2 = ellipticalprofile(img, 50, 30, 45.00, 1, 1)");
    EXPECT_TRUE(imred::variableExists("buffer2"));
}
