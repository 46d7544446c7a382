// The volume view on a real X display: each test runs again in a child
// process on a virtual X server of its own (tests/common/x-server, the xcb platform, Mesa's
// software OpenGL), where the view renders and the screen's pixels are real.
// Without Xvfb or without OpenGL the tests are skipped with a message.
#include <QAction>
#include <QPushButton>
#include <QWindow>
#include "test_dir.h"
#include <QDir>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOffscreenSurface>
#include <QScreen>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkImageImport.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

#include "Fits.h"
#include "ZenMainView.h"
#include "ZenToolBar.h"
#include "ZenView3D.h"
#include "ZenViewingTools.h"
#include "ZenWidget3D.h"
#include "buffer_lookup.h"
#include "davave_thread.h"
#include "displayWidgets.h"
#include "gui_harness.h"
#include "x_display.h"
#include "shellDialogs.h"
#include "txOutput.h"
#include "volumeSurfaceFormat.h"
#include "artifacts.h"

namespace {

using gui::onX;
using gui::skipStatus;

// These tests skip where the X server has no OpenGL.
#undef ON_X_DISPLAY
#define ON_X_DISPLAY() ON_X_DISPLAY_OR_SKIP("1024x768x24", "no X server with OpenGL (Xvfb, Mesa)")

// The application with the volume view's surface format, on X; a child
// without OpenGL ends with skipStatus.
void requireOpenGL() {
    QSurfaceFormat::setDefaultFormat(volumeViewSurfaceFormat());
    gui::application();
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        std::fprintf(stderr, "volume view tests: no OpenGL context, skipped\n");
        std::_Exit(skipStatus);
    }
    context.doneCurrent();
}

// A 64^3 R4 cube: zero except a Gaussian blob of sigma 6 and height peak at
// the centre, written as a FITS file.
void writeBlob(const char *path, double peak) {
    QDir().mkpath(QFileInfo(QString::fromLatin1(path)).absolutePath());
    Fits f;
    ASSERT_TRUE(f.create(64, 64, 64, Fits::R4));
    for (int z = 0; z < 64; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const double r2 = (x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5) +
                                  (z - 31.5) * (z - 31.5);
                f.r4data[x + 64 * (y + 64 * z)] = static_cast<float>(peak * std::exp(-r2 / 72.0));
            }
    ASSERT_TRUE(f.WriteFITS(path));
}

// The action goes with `owner` (the buffer keeps only a pointer to it).
QAction *colourMap(const char *name, QObject *owner) {
    auto *a = new QAction(QString::fromLatin1(name), owner);
    a->setIconText(QString::fromLatin1(name));
    return a;
}

// The buffer in view mode 4, its volume widget shown in place of the image.
ZenView3D *showVolume(ZenSingleBuffer *b) {
    b->setViewMode(4);
    for (ZenBaseWidget *w : qAsConst(b->widgets)) w->setVisible(w == b->currentWidget);
    auto *w3 = qobject_cast<ZenWidget3D *>(b->currentWidget);
    if (!w3) return nullptr;
    w3->setGeometry(0, 0, b->width(), b->height());
    ZenView3D *v = w3->getView3D();
    gui::waitFor([v] { return v->painted; });
    return v;
}

// Waits for the next paint of the view to finish.
void repaintNow(ZenView3D *v) {
    v->paintNow();
    QApplication::processEvents();
}

struct Loaded {
    gui::windowHarness h;
    ZenSingleBuffer *b = nullptr;
    ZenView3D *v = nullptr;
};

// The blob cube in variable c with the table "red", shown as a volume.
void loadBlob(Loaded &l, const char *name = "c") {
    // Room for the view: the console hidden, the window nearly the screen.
    l.h.window->resize(1000, 740);
    davaveConsole->hide();
    QApplication::processEvents();
    writeBlob(zz::testPath("vol/blob.fits").c_str(), 1000);
    ASSERT_TRUE(l.h.run(QStringLiteral("%1 = readfits(\"{tmp}/vol/blob.fits\")").arg(name)));
    l.b = gui::singleBuffer(l.h, name);
    ASSERT_NE(l.b, nullptr);
    l.b->setColormap(colourMap("red", l.h.window));
    // Every plane and the whole width: the box is the cube.
    l.b->setAxisCenter(32, 3, false);
    l.b->setAxisWidth(32, 3, false);
    l.b->setZoomFactor3D(1);
    l.v = showVolume(l.b);
    ASSERT_NE(l.v, nullptr);
    ASSERT_TRUE(l.v->painted);
}

bool black(QRgb p) { return (p & 0xffffffu) == 0; }

// The mean colour of a 10 x 10 square with its corner at (x, y).
void squareColour(const QImage &im, int x, int y, double &r, double &g, double &b, bool &allBlack) {
    r = g = b = 0;
    allBlack = true;
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
            const QRgb p = im.pixel(x + i, y + j);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            allBlack &= black(p);
        }
    r /= 100;
    g /= 100;
    b /= 100;
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(VolumeView, BlobRendersRedOnBlackAndLowValuesAreInvisible) {
    ON_X_DISPLAY();
    requireOpenGL();
    Loaded l;
    loadBlob(l);
    QRgb red[256];
    ASSERT_TRUE(lookupColourMap(QStringLiteral("red"), red));
    repaintNow(l.v);
    const QImage shot = l.v->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    gui::saveArtifact(shot, QStringLiteral("volume_blob_red.png"));
    ASSERT_GT(shot.width(), 100);
    ASSERT_GT(shot.height(), 100);
    double r, g, b;
    bool allBlack;
    squareColour(shot, shot.width() / 2 - 5, shot.height() / 2 - 5, r, g, b, allBlack);
    EXPECT_FALSE(allBlack);
    EXPECT_GT(r, g + 10);
    EXPECT_GT(r, b + 10);
    for (auto [x, y] : {std::pair{0, 0}, {shot.width() - 10, 0}, {0, shot.height() - 10},
                        {shot.width() - 10, shot.height() - 10}}) {
        squareColour(shot, x, y, r, g, b, allBlack);
        EXPECT_TRUE(allBlack) << x << "," << y;
    }

    // Scaled linearly between 0 and 12750, the blob's bytes stay at or
    // below 20: nothing is drawn.
    l.v->volumeScaling = 0;
    l.v->volumeLow = 0;
    l.v->volumeHigh = 12750;
    l.v->dataDirty = false;
    l.v->newData();
    repaintNow(l.v);
    int maxByte = 0;
    for (txint64 i = 0; i < l.v->volume.elementCount; ++i) maxByte = std::max<int>(maxByte, l.v->volume.i1data[i]);
    EXPECT_LE(maxByte, 20);
    EXPECT_GE(maxByte, 15);
    const QImage dark = l.v->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    gui::saveArtifact(dark, QStringLiteral("volume_low_values.png"));
    int lit = 0;
    for (int y = 0; y < dark.height(); ++y)
        for (int x = 0; x < dark.width(); ++x) lit += !black(dark.pixel(x, y));
    EXPECT_EQ(lit, 0);
}

// Whether an OpenGL driver (Mesa's *_dri.so) is loaded in this process.
bool openGLDriverLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("_dri.so") != std::string::npos) return true;
    return false;
}

TEST(VolumeView, OpenGLIsLoadedForTheVolumeOnlyAndTheScreenShowsIt) {
    ON_X_DISPLAY();
    Loaded l;
    // A cube in the image view: the window paints without OpenGL.
    writeBlob(zz::testPath("vol/plain.fits").c_str(), 1000);
    ASSERT_TRUE(l.h.run("p = readfits(\"{tmp}/vol/plain.fits\")"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(l.h.window.data()));
    ASSERT_TRUE(l.h.window->isVisible());
    EXPECT_FALSE(openGLDriverLoaded());
    requireOpenGL();
    loadBlob(l);
    EXPECT_TRUE(openGLDriverLoaded());
    repaintNow(l.v);
    // The screen at the view's middle, once the picture has reached it: the
    // red blob, as the user sees it.
    const QPoint middle(l.v->width() / 2 - 5, l.v->height() / 2 - 5);
    const QPoint at = l.v->mapToGlobal(middle);
    const QImage screen = gui::screenOnceItShows(QRect(at, QSize(10, 10)),
                                                 l.v->grabFramebuffer().copy(QRect(middle, QSize(10, 10))));
    gui::saveArtifact(screen, QStringLiteral("volume_screen_middle.png"));
    gui::saveArtifact(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                 QStringLiteral("volume_screen.png"));
    double r, g, b;
    bool allBlack;
    squareColour(screen, 0, 0, r, g, b, allBlack);
    EXPECT_FALSE(allBlack);
    EXPECT_GT(r, g + 10);
    EXPECT_GT(r, b + 10);
}

TEST(VolumeView, BoxIsClippedCentredAndReported) {
    ON_X_DISPLAY();
    requireOpenGL();
    Loaded l;
    loadBlob(l);
    ZenSingleBuffer *b = l.b;
    ZenView3D *v = l.v;
    int x1, x2, y1, y2, z1, z2;

    // A window wider than the cube is cut to it.
    b->window3DWidth = b->window3DHeight = 100;
    v->computeVisibleBox(x1, x2, y1, y2, z1, z2);
    EXPECT_EQ(x1, 1);
    EXPECT_EQ(x2, 64);
    EXPECT_EQ(y1, 1);
    EXPECT_EQ(y2, 64);
    EXPECT_EQ(b->window3DWidth, 64);

    // The channel range follows the axis-3 centre and half width, clipped.
    b->setAxisCenter(60, 3, false);
    b->setAxisWidth(10, 3, false);
    v->computeVisibleBox(x1, x2, y1, y2, z1, z2);
    EXPECT_EQ(z1, 50);
    EXPECT_EQ(z2, 64);
    EXPECT_EQ(l.h.window->toolBar->zMinEdit->text(), QStringLiteral("50"));
    EXPECT_EQ(l.h.window->toolBar->zMaxEdit->text(), QStringLiteral("64"));

    // A 3-D zoom of 2 halves the window; repeated updates keep the box.
    b->getWidget3D(false)->applyZoom(2);
    v->computeVisibleBox(x1, x2, y1, y2, z1, z2);
    EXPECT_EQ(x2 - x1 + 1, 32);
    EXPECT_EQ(y2 - y1 + 1, 32);
    for (int i = 0; i < 3; ++i) {
        int a1, a2, c1, c2, d1, d2;
        v->computeVisibleBox(a1, a2, c1, c2, d1, d2);
        EXPECT_EQ(a1, x1);
        EXPECT_EQ(c1, y1);
    }
    EXPECT_GE(x1, 16);
    EXPECT_LE(x2, 49);

    // The debug line names the box; the volume holds it, mirrored along z.
    const int before = l.h.consoleLines().size();
    debugFlag = 1;
    v->newData2();
    repaintNow(v);
    debugFlag = 0;
    const QStringList lines = l.h.consoleLines().mid(before);
    const QString expected = QStringLiteral("RANGES: %1 %2   %3 %4   64 50").arg(x1).arg(x2).arg(y1).arg(y2);
    EXPECT_TRUE(lines.contains(expected)) << expected.toStdString() << " in "
                                          << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(v->volume.naxis[1], 32);
    EXPECT_EQ(v->volume.naxis[2], 32);
    EXPECT_EQ(v->volume.naxis[3], 15);
    EXPECT_EQ(v->volume.bitpix, Fits::I1);
}

TEST(VolumeView, ButtonsTurnResetAndSetBrightness) {
    ON_X_DISPLAY();
    requireOpenGL();
    Loaded l;
    loadBlob(l);
    ZenView3D *v = l.v;
    vtkCamera *cam = v->camera;
    double p0[3];
    cam->GetPosition(p0);
    const QPoint mid(v->width() / 2, v->height() / 2);

    // Left drag: brightness and contrast, the camera stays.
    sendMouse(v, QEvent::MouseButtonPress, mid, Qt::LeftButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(v->renderWindow()->GetDesiredUpdateRate(), 30);
    const QPoint to(v->width() / 4, v->height() * 3 / 4);
    sendMouse(v, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(v, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(v->renderWindow()->GetDesiredUpdateRate(), 0.0001);
    EXPECT_EQ(l.b->getBrightness(), static_cast<int>(static_cast<double>(to.x()) / v->width() * 1000));
    EXPECT_EQ(l.b->getContrast(), static_cast<int>(static_cast<double>(to.y()) / v->height() * 1000));
    double p1[3];
    cam->GetPosition(p1);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(p1[i], p0[i]);

    // Right drag: VTK turns the camera (its azimuth changes).
    sendMouse(v, QEvent::MouseButtonPress, mid, Qt::RightButton, Qt::RightButton);
    for (int k = 1; k <= 5; ++k)
        sendMouse(v, QEvent::MouseMove, mid + QPoint(20 * k, 0), Qt::NoButton, Qt::RightButton);
    sendMouse(v, QEvent::MouseButtonRelease, mid + QPoint(100, 0), Qt::RightButton, Qt::NoButton);
    QApplication::processEvents();
    double p2[3], f[3];
    cam->GetPosition(p2);
    cam->GetFocalPoint(f);
    const double a0 = std::atan2(p0[0] - f[0], p0[2] - f[2]), a2 = std::atan2(p2[0] - f[0], p2[2] - f[2]);
    EXPECT_GT(std::fabs(a2 - a0), 0.2);
    repaintNow(v);
    gui::saveArtifact(v->grabFramebuffer(), QStringLiteral("volume_turned.png"));

    // Middle button: the view from +z with view-up (0, 1, 0).
    sendMouse(v, QEvent::MouseButtonPress, mid, Qt::MiddleButton, Qt::MiddleButton);
    sendMouse(v, QEvent::MouseButtonRelease, mid, Qt::MiddleButton, Qt::NoButton);
    double p3[3], up[3];
    cam->GetPosition(p3);
    cam->GetFocalPoint(f);
    cam->GetViewUp(up);
    EXPECT_NEAR(p3[0], f[0], 1e-9);
    EXPECT_NEAR(p3[1], f[1], 1e-9);
    EXPECT_GT(p3[2], f[2]);
    EXPECT_NEAR(up[0], 0, 1e-9);
    EXPECT_NEAR(up[1], 1, 1e-9);
    EXPECT_NEAR(up[2], 0, 1e-9);
    EXPECT_DOUBLE_EQ(f[0], v->volume.naxis[1] / 2.0);
    EXPECT_DOUBLE_EQ(f[1], v->volume.naxis[2] / 2.0);
    EXPECT_DOUBLE_EQ(f[2], v->volume.naxis[3] / 2.0);

    // The overview's drag signals set the rendering quality too.
    ZenTotal *overview = l.h.window->viewingTools->overview;
    emit overview->setQuickAndDirty();
    EXPECT_DOUBLE_EQ(v->renderWindow()->GetDesiredUpdateRate(), 30);
    emit overview->setSlowAndNice();
    EXPECT_DOUBLE_EQ(v->renderWindow()->GetDesiredUpdateRate(), 0.0001);
}

TEST(VolumeView, EachBufferKeepsItsCameraAndKeysGoToTheMainView) {
    ON_X_DISPLAY();
    requireOpenGL();
    Loaded l;
    loadBlob(l, "a");
    ASSERT_TRUE(l.h.run(QStringLiteral("b = readfits(\"{tmp}/vol/blob.fits\")")));
    ZenSingleBuffer *a = l.b, *bb = gui::singleBuffer(l.h, "b");
    ASSERT_NE(bb, nullptr);
    ZenMainView *mv = l.h.window->mainView;
    mv->makeBufferCurrent(a);
    ZenView3D *va = l.v;
    va->camera->Azimuth(40);
    va->camera->OrthogonalizeViewUp();
    double pos[3], up[3];
    va->camera->GetPosition(pos);
    va->camera->GetViewUp(up);

    // Keys over the volume: Ctrl+Right makes the next buffer current, and
    // VTK's interactor never sees them.
    int vtkKeys = 0;
    vtkNew<vtkCallbackCommand> counter;
    counter->SetClientData(&vtkKeys);
    counter->SetCallback([](vtkObject *, unsigned long, void *data, void *) { ++*static_cast<int *>(data); });
    va->interactor->AddObserver(vtkCommand::KeyPressEvent, counter);
    va->interactor->AddObserver(vtkCommand::CharEvent, counter);
    va->interactor->AddObserver(vtkCommand::KeyReleaseEvent, counter);
    va->setFocus();
    QTest::keyClick(va, Qt::Key_Right, Qt::ControlModifier);

    QApplication::processEvents();
    EXPECT_EQ(mv->getCurrentBufferIndex(), gui::variableIndex("b"));
    EXPECT_EQ(vtkKeys, 0);

    // B in the volume view, then back to A: A's camera is as it was, with
    // the focal point on the volume's centre.
    ZenView3D *vb = showVolume(bb);
    ASSERT_NE(vb, nullptr);
    for (ZenBaseWidget *w : qAsConst(a->widgets)) w->hide();
    mv->makeBufferCurrent(a);
    for (ZenBaseWidget *w : qAsConst(bb->widgets)) w->hide();
    a->currentWidget->show();
    repaintNow(va);
    double pos2[3], up2[3], f[3];
    va->camera->GetPosition(pos2);
    va->camera->GetViewUp(up2);
    va->camera->GetFocalPoint(f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pos2[i], pos[i], 1e-9) << i;
        EXPECT_NEAR(up2[i], up[i], 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(f[0], va->volume.naxis[1] / 2.0);
    EXPECT_DOUBLE_EQ(f[1], va->volume.naxis[2] / 2.0);
    EXPECT_DOUBLE_EQ(f[2], va->volume.naxis[3] / 2.0);
    ASSERT_TRUE(a->cameraState);
    ASSERT_TRUE(bb->cameraState);
}

TEST(VolumeView, RotatedBufferAnnouncesItOncePerUpdate) {
    ON_X_DISPLAY();
    requireOpenGL();
    Loaded l;
    loadBlob(l);
    QSignalSpy rot(l.v, &ZenView3D::decRot);
    QSignalSpy fx(l.v, &ZenView3D::flipX);
    l.b->setOrientation(90, true, false);
    l.v->newData2();
    repaintNow(l.v);
    EXPECT_EQ(rot.count(), 1);
    EXPECT_EQ(fx.count(), 1);
    l.v->newData();
    repaintNow(l.v);
    EXPECT_EQ(rot.count(), 2);
    // The volume itself is built unrotated: the box of the cube's axes.
    EXPECT_EQ(l.v->volume.naxis[1], 64);
    EXPECT_EQ(l.v->volume.naxis[3], 64);
}

TEST(VolumeView, MagnifierShowsTheScreenAroundThePointer) {
    ON_X_DISPLAY();
    requireOpenGL();
    Loaded l;
    loadBlob(l);
    repaintNow(l.v);
    // The picture around the middle on the screen, where the screen holds a
    // copy of it.
    const QPoint mid(l.v->width() / 2, l.v->height() / 2);
    gui::screenOnceItShows(QRect(l.v->mapToGlobal(mid) - QPoint(15, 15), QSize(30, 30)),
                           l.v->grabFramebuffer().copy(mid.x() - 15, mid.y() - 15, 30, 30));
    QPixmap got;
    QObject::connect(l.v, &ZenView3D::updateMagnifier, [&got](QPixmap &p) { got = p; });
    const QPoint at(l.v->width() / 2, l.v->height() / 2);
    sendMouse(l.v, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(got.size(), QSize(30, 30));
    EXPECT_EQ(l.h.window->viewingTools->magnifier->directPixmap.size(), QSize(30, 30));
    const QImage mag = got.toImage().convertToFormat(QImage::Format_RGB32);
    gui::saveArtifact(mag, QStringLiteral("volume_magnifier.png"));

    // What the screen shows there; where the screen holds no copy of the
    // GL picture, the view's own frame buffer is that picture.
    const QPoint g = l.v->mapToGlobal(at);
    QImage screen = QGuiApplication::primaryScreen()
                        ->grabWindow(0, g.x() - 15, g.y() - 15, 30, 30)
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
    bool screenBlack = true;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) screenBlack &= black(screen.pixel(x, y));
    if (screenBlack)
        screen = l.v->grabFramebuffer().copy(at.x() - 15, at.y() - 15, 30, 30).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(mag, screen);
    // The blob's middle is red on the screen.
    const QRgb c = mag.pixel(15, 15);
    EXPECT_GT(qRed(c), qGreen(c));
}

namespace {

// The share of the picture's pixels with a channel brighter than 40.
double brightShare(const QImage &picture) {
    const QImage im = picture.convertToFormat(QImage::Format_RGB32);
    long bright = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) {
            const QRgb p = im.pixel(x, y);
            bright += qRed(p) > 40 || qGreen(p) > 40 || qBlue(p) > 40;
        }
    return im.isNull() ? 0 : static_cast<double>(bright) / (static_cast<double>(im.width()) * im.height());
}

// The picture once every change asked for has been painted.
QImage settledPicture(ZenView3D *v) {
    QApplication::processEvents();
    repaintNow(v);
    QApplication::processEvents();
    repaintNow(v);
    return v->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

// The largest difference of a colour channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

} // namespace

// Clicks and drags with every button, as the window system delivers them to
// the view's OpenGL window: the picture never goes dark, and the tool bar's
// "Reset View" gives back the picture of the fresh view.
TEST(VolumeView, ClicksAndDragsKeepThePictureAndResetViewRestoresIt) {
    ON_X_DISPLAY();
    requireOpenGL();
    Loaded l;
    loadBlob(l);
    ZenView3D *v = l.v;
    QWindow *gl = v->glWindow;
    const QImage fresh = settledPicture(v);
    gui::saveArtifact(fresh, QStringLiteral("volume_fresh.png"));
    const double freshShare = brightShare(fresh);
    ASSERT_GT(freshShare, 0.001);
    const int brightness = l.b->getBrightness(), contrast = l.b->getContrast();
    const QPoint mid(gl->width() / 2, gl->height() / 2);
    auto press = [&](Qt::MouseButton button, QPoint at) { QTest::mousePress(gl, button, Qt::NoModifier, at); };
    auto release = [&](Qt::MouseButton button, QPoint at) { QTest::mouseRelease(gl, button, Qt::NoModifier, at); };
    auto move = [&](Qt::MouseButtons buttons, QPoint at) {
        QMouseEvent e(QEvent::MouseMove, at, gl->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(gl, &e);
    };
    auto expectPicture = [&](const char *step) {
        const QImage shot = settledPicture(v);
        gui::saveArtifact(shot, QStringLiteral("volume_after_%1.png").arg(QLatin1String(step)));
        EXPECT_GT(brightShare(shot), freshShare * 0.3) << step;
        return shot;
    };

    // A left click: quick rendering while held, full quality after.
    press(Qt::LeftButton, mid);
    release(Qt::LeftButton, mid);
    EXPECT_DOUBLE_EQ(v->renderWindow()->GetDesiredUpdateRate(), 0.0001);
    const QImage clicked = expectPicture("left_click");
    // Nothing but the rendering quality changed.
    EXPECT_LE(largestDifference(clicked, fresh), 8);
    EXPECT_EQ(l.b->getBrightness(), brightness);
    EXPECT_EQ(l.b->getContrast(), contrast);

    // A left drag to every corner and beyond the view: brightness and
    // contrast stay in their range and the volume stays visible.
    press(Qt::LeftButton, mid);
    for (const QPoint &to : {QPoint(1, 1), QPoint(gl->width() - 2, 1), QPoint(1, gl->height() - 2),
                             QPoint(gl->width() - 2, gl->height() - 2), QPoint(-50, -50),
                             QPoint(gl->width() + 80, gl->height() + 80)}) {
        move(Qt::LeftButton, to);
        EXPECT_GE(l.b->getBrightness(), 0);
        EXPECT_LE(l.b->getBrightness(), 999);
        EXPECT_GE(l.b->getContrast(), 0);
        EXPECT_LE(l.b->getContrast(), 999);
        // The levels the pointer gives, at most 999 beyond the view.
        EXPECT_EQ(l.b->getBrightness(), std::clamp(static_cast<int>(to.x() * 1000.0 / gl->width()), 0, 999));
        EXPECT_EQ(l.b->getContrast(), std::clamp(static_cast<int>(to.y() * 1000.0 / gl->height()), 0, 999));
        // Some of the volume is always drawn (with the steepest contrast
        // and the least brightness only its brightest values).
        const QImage dragged = settledPicture(v);
        EXPECT_GT(brightShare(dragged), 0) << to.x() << "," << to.y();
    }
    release(Qt::LeftButton, QPoint(gl->width() + 80, gl->height() + 80));
    const QImage released = expectPicture("left_drag");
    // The release rendered at full quality: a render asked for now gives
    // the same picture.
    v->colourTableDirty = true;
    v->applyColourtable();
    EXPECT_EQ(largestDifference(settledPicture(v), released), 0);
    // Back where they were: the same drag ends in the middle.
    l.b->setBrightnessContrast(brightness, contrast, true);

    // A middle click: the view from +z.
    press(Qt::MiddleButton, mid);
    release(Qt::MiddleButton, mid);
    expectPicture("middle_click");

    // A right drag turns the volume.
    press(Qt::RightButton, mid);
    for (int k = 1; k <= 5; ++k) move(Qt::RightButton, mid + QPoint(20 * k, 10 * k));
    release(Qt::RightButton, mid + QPoint(100, 50));
    expectPicture("right_drag");
    double position[3], focal[3];
    v->camera->GetPosition(position);
    v->camera->GetFocalPoint(focal);
    EXPECT_GT(std::hypot(position[0] - focal[0], position[1] - focal[1]), 1);

    // "Reset View": the fresh view's picture.
    QPushButton *reset = l.h.window->toolBar->findChild<QPushButton *>();
    for (QPushButton *p : l.h.window->toolBar->findChildren<QPushButton *>())
        if (p->text() == QLatin1String("Reset View")) reset = p;
    ASSERT_NE(reset, nullptr);
    ASSERT_EQ(reset->text(), QStringLiteral("Reset View"));
    reset->click();
    const QImage again = expectPicture("reset_view");
    EXPECT_LE(largestDifference(again, fresh), 8);
}

// The small cube of counting numbers (11 x 10 x 7, as astropy's arange.fits)
// in the window at its default size, with the default colours and channel
// range: a left click keeps the picture.
TEST(VolumeView, CountingCubeAtTheDefaultSizeKeepsItsPictureAfterAClick) {
    ON_X_DISPLAY();
    requireOpenGL();
    gui::windowHarness h;
    ASSERT_EQ(h.window->size(), QSize(800, 500));
    {
        Fits f;
        ASSERT_TRUE(f.create(11, 10, 7, Fits::R4));
        for (int i = 0; i < 770; ++i) f.r4data[i] = static_cast<float>(i);
        QDir().mkpath(zz::qTestPath("vol"));
        ASSERT_TRUE(f.WriteFITS(zz::testPath("vol/arange.fits").c_str()));
    }
    ASSERT_TRUE(h.run("c = readfits(\"{tmp}/vol/arange.fits\")"));
    ZenSingleBuffer *b = gui::singleBuffer(h, "c");
    ASSERT_NE(b, nullptr);
    ZenView3D *v = showVolume(b);
    ASSERT_NE(v, nullptr);
    QWindow *gl = v->glWindow;
    const QImage fresh = settledPicture(v);
    const double share = brightShare(fresh);
    EXPECT_GT(share, 0.01);
    const QPoint mid(gl->width() / 2, gl->height() / 2);
    QTest::mousePress(gl, Qt::LeftButton, Qt::NoModifier, mid);
    QTest::mouseRelease(gl, Qt::LeftButton, Qt::NoModifier, mid);
    const QImage clicked = settledPicture(v);
    EXPECT_NEAR(brightShare(clicked), share, share * 0.1);
    EXPECT_LE(largestDifference(clicked, fresh), 8);
    // The window as the screen shows it, once the view's picture is there.
    gui::screenOnceItShows(QRect(v->mapToGlobal(QPoint(0, 0)), v->size()), clicked);
    const QRect frame(h.window->mapToGlobal(QPoint(0, 0)), h.window->size());
    gui::saveArtifact(QGuiApplication::primaryScreen()
                     ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                     .toImage(),
                 QStringLiteral("volume_window_800x500_clicked.png"));
    gui::saveArtifact(clicked, QStringLiteral("volume_counting_clicked.png"));
}
