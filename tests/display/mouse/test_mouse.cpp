// The image view's mouse and keys, its context menu and the marker mask
// files, with the real main window and interpreter: marking with S, C and
// X, the overlay cursors and drags, child selection, the zoom keys, the
// spectrum pin, the menu's entries and commands, and masks checked with
// astropy and fitsverify.
#include <QAbstractButton>
#include "test_dir.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QThread>

#include <atomic>
#include <string>

#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenMarkers.h"
#include "ZenSettings.h"
#include "ZenView2D.h"
#include "ZenWidget2D.h"
#include "buffer_lookup.h"
#include "gui_harness.h"
#include "markerMaskFiles.h"
#include "python_runner.h"
#include "save_dialog.h"
#include "shellDialogs.h"
#include "startup.h"
#include "view_pointer.h"

namespace {

void python(const std::string &program) {
    QDir().mkpath(zz::qTestPath("acc"));
    ASSERT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n" + program +
                        "\nprint('ok')\n"),
              "ok\n");
}

// The widget position of the middle of image pixel (x, y) as last painted,
// and the pointer moved there.
using viewpointer::at;
using viewpointer::move;

void press(QWidget *w, QPoint p, Qt::MouseButton button) {
    QMouseEvent e(QEvent::MouseButtonPress, p, w->mapToGlobal(p), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void release(QWidget *w, QPoint p, Qt::MouseButton button) {
    QMouseEvent e(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), button, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void key(QWidget *w, QEvent::Type type, int code, Qt::KeyboardModifiers mods = Qt::NoModifier,
         const QString &text = QString(), bool repeat = false) {
    QKeyEvent e(type, code, mods, text, repeat);
    QApplication::sendEvent(w, &e);
}

// The pointer at pixel `from` while the key goes down, moved to `to`, and
// the key `up` released.
void drag(ZenView2D *v, int down, QPoint from, QPoint to, int up) {
    QCursor::setPos(v->mapToGlobal(at(v, from.x(), from.y())));
    move(v, at(v, from.x(), from.y()));
    key(v, QEvent::KeyPress, down);
    key(v, QEvent::KeyPress, down, Qt::NoModifier, QString(), true); // auto-repeat
    move(v, at(v, to.x(), to.y()));
    key(v, QEvent::KeyRelease, up);
}

// Shows a 50 x 50 image filled with ramp values.
ZenSingleBuffer *shownImage(gui::windowHarness &h, const char *name, const char *shape = "50, 50") {
    if (!h.run(QStringLiteral("%1 = fits(%2)\n").arg(name, shape))) return nullptr;
    if (!h.run(QStringLiteral("%1[*,*] = 1").arg(name))) return nullptr;
    ZenSingleBuffer *b = gui::singleBuffer(h, name);
    if (!b) return nullptr;
    QApplication::processEvents();
    gui::view2D(b)->repaint();
    return b;
}

// Keeps the main view's key presses.
struct keySpy : QObject {
    QList<int> keys;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::KeyPress) keys.append(static_cast<QKeyEvent *>(e)->key());
        return false;
    }
};

QString sourceList(const ZenMarkers *m) {
    QString s;
    for (int i = 0; i < m->sourceCount(); ++i) {
        int x, y;
        m->getSourcePixel(i, &x, &y);
        s += QStringLiteral("(%1,%2)").arg(x).arg(y);
    }
    return s;
}

} // namespace

// ---- Marking -------------------------------------------------------------------------------

TEST(ViewMouse, MarkingKeysWalkTheRectangleInsideTheImage) {
    gui::windowHarness h;
    ZenSingleBuffer *b = shownImage(h, "img");
    ASSERT_NE(b, nullptr);
    ZenView2D *v = gui::view2D(b);
    ZenMarkers *m = v->getMarkers();
    const QRgb before = v->grab().toImage().pixel(at(v, 11, 11));

    drag(v, Qt::Key_S, {10, 10}, {12, 11}, Qt::Key_S);
    EXPECT_EQ(m->sourceCount(), 6);
    EXPECT_EQ(m->backgroundCount(), 0);
    EXPECT_EQ(sourceList(m), "(10,10)(10,11)(11,10)(11,11)(12,10)(12,11)"); // column by column
    EXPECT_EQ(v->keyMode, KeyModeNone);
    // The marks show over the image.
    EXPECT_NE(v->grab().toImage().pixel(at(v, 11, 11)), before);

    drag(v, Qt::Key_X, {12, 11}, {10, 10}, Qt::Key_X);
    EXPECT_FALSE(m->hasPixels());

    // The key released decides: S down, C up marks background.
    drag(v, Qt::Key_S, {20, 20}, {21, 21}, Qt::Key_C);
    EXPECT_EQ(m->sourceCount(), 0);
    EXPECT_EQ(m->backgroundCount(), 4);

    // R clears the view's marks and repaints.
    key(v, QEvent::KeyPress, Qt::Key_R);
    EXPECT_FALSE(m->hasPixels());
    EXPECT_EQ(v->grab().toImage().pixel(at(v, 20, 20)), before);

    // Half outside the image: only the inside pixels.
    drag(v, Qt::Key_S, {49, 49}, {54, 54}, Qt::Key_S);
    EXPECT_EQ(sourceList(m), "(49,49)(49,50)(50,49)(50,50)");
    key(v, QEvent::KeyPress, Qt::Key_R);
    drag(v, Qt::Key_S, {2, 2}, {-3, -3}, Qt::Key_S);
    EXPECT_EQ(sourceList(m), "(1,1)(1,2)(2,1)(2,2)");

    // With a pinned child the marking keys do nothing, press and release.
    key(v, QEvent::KeyPress, Qt::Key_R);
    b->setSpectrumChild(b);
    drag(v, Qt::Key_S, {10, 10}, {12, 11}, Qt::Key_S);
    drag(v, Qt::Key_S, {10, 10}, {12, 11}, Qt::Key_C);
    EXPECT_FALSE(m->hasPixels());
    EXPECT_EQ(v->keyMode, KeyModeNone);
    b->setSpectrumChild(nullptr);

    // D: distance mode until its release, then the arrow.
    drag(v, Qt::Key_D, {5, 5}, {9, 8}, Qt::Key_Z);
    EXPECT_EQ(v->keyMode, KeyModeDistance);
    key(v, QEvent::KeyRelease, Qt::Key_D);
    EXPECT_EQ(v->keyMode, KeyModeNone);
    EXPECT_EQ(v->cursor().shape(), Qt::ArrowCursor);
}

// ---- Overlays ------------------------------------------------------------------------------

TEST(ViewMouse, OverlayCursorsAndDrags) {
    gui::windowHarness h;
    ZenSingleBuffer *b = shownImage(h, "img", "60, 60");
    ASSERT_NE(b, nullptr);
    ZenView2D *v = gui::view2D(b);
    v->setLongslit(30, 30, 0, 3);
    QApplication::processEvents();

    move(v, at(v, 35, 30));
    EXPECT_EQ(v->cursor().shape(), Qt::PointingHandCursor);
    move(v, at(v, 30, 50));
    EXPECT_EQ(v->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(v->cursor().hotSpot(), QPoint(16, 16));
    move(v, at(v, 50, 30));
    EXPECT_EQ(v->cursor().shape(), Qt::ArrowCursor);

    // The rotation cursor dragged below and above the centre.
    QSignalSpy angle(h.window.data(), &ZenMainWindow::longslitAngleChanged);
    QSignalSpy centre(h.window.data(), &ZenMainWindow::longslitCenterChanged);
    move(v, at(v, 30, 50));
    move(v, at(v, 30, 10), Qt::LeftButton);
    move(v, at(v, 30, 55), Qt::LeftButton);
    ASSERT_EQ(angle.count(), 2);
    EXPECT_DOUBLE_EQ(angle[0][0].toDouble(), 180);
    EXPECT_DOUBLE_EQ(angle[1][0].toDouble(), 0);
    EXPECT_EQ(centre.count(), 0);

    // The hand moves the centre.
    move(v, at(v, 31, 31));
    move(v, at(v, 40, 20), Qt::LeftButton);
    ASSERT_EQ(centre.count(), 1);
    EXPECT_EQ(centre[0][0].toInt(), 40);
    EXPECT_EQ(centre[0][1].toInt(), 20);

    // Elliptical profile at 90 degrees: the axis runs along x.
    v->setEllipticalProfile(30, 30, 90, 2, 3);
    move(v, at(v, 50, 30));
    EXPECT_EQ(v->cursor().shape(), Qt::BitmapCursor);
    move(v, at(v, 30, 50));
    EXPECT_EQ(v->cursor().shape(), Qt::ArrowCursor);

    // Without overlay a left drag changes brightness and contrast.
    v->setLongslit(0, 0, 0, -1);
    QSignalSpy clicked(v, &ZenView2D::mouseClicked);
    move(v, at(v, 20, 20), Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(QPoint(clicked[0][0].toInt(), clicked[0][1].toInt()), v->mapToParent(at(v, 20, 20)));

    // The middle button centres the image there.
    press(v, at(v, 12, 17), Qt::MiddleButton);
    EXPECT_DOUBLE_EQ(b->imageCenterX, 11.5);
    EXPECT_DOUBLE_EQ(b->imageCenterY, 16.5);
}

// ---- Children, keys and the pin ----------------------------------------------------------------

TEST(ViewMouse, ChildSelectionKeysAndPin) {
    python("h = [fits.PrimaryHDU(np.ones((4, 10, 12), np.float32))]\n"
           "h += [fits.ImageHDU(np.ones((4, 10, 12), np.float32)) for i in range(2)]\n"
           "fits.HDUList(h).writeto('{tmp}/acc/cubes.fits', overwrite=True)");
    gui::windowHarness h;
    ASSERT_TRUE(h.run("l = readfitsall(\"{tmp}/acc/cubes.fits\")"));
    ZenMultiBuffer *mb = gui::multiBuffer(h, "l");
    ASSERT_NE(mb, nullptr);
    ZenSingleBuffer *c0 = mb->getSingleBuffer(0), *c1 = mb->getSingleBuffer(1);
    ASSERT_TRUE(c0 && c1);
    ZenView2D *v0 = gui::view2D(c0), *v1 = gui::view2D(c1);
    QApplication::processEvents();
    v0->repaint();
    v1->repaint();

    // A click selects; a press and a release elsewhere do not.
    press(v1, at(v1, 3, 3), Qt::LeftButton);
    release(v1, at(v1, 4, 3), Qt::LeftButton);
    EXPECT_EQ(mb->getSelectedChild(), nullptr);
    press(v1, at(v1, 3, 3), Qt::LeftButton);
    release(v1, at(v1, 3, 3), Qt::LeftButton);
    EXPECT_EQ(mb->getSelectedChild(), c1);

    // L pins the pixel under the pointer; in another child it does nothing;
    // here again it releases the pin.
    QCursor::setPos(v0->mapToGlobal(at(v0, 5, 6)));
    key(v0, QEvent::KeyPress, Qt::Key_L);
    EXPECT_EQ(mb->getSpectrumChild(), c0);
    EXPECT_EQ(v0->menuAction(11)->text(), "Unlock position");
    QCursor::setPos(v1->mapToGlobal(at(v1, 2, 2)));
    key(v1, QEvent::KeyPress, Qt::Key_L);
    EXPECT_EQ(mb->getSpectrumChild(), c0);
    EXPECT_EQ(v1->menuAction(11)->text(), "Lock position");
    QCursor::setPos(v0->mapToGlobal(at(v0, 5, 6)));
    key(v0, QEvent::KeyPress, Qt::Key_L);
    EXPECT_EQ(mb->getSpectrumChild(), nullptr);
    EXPECT_EQ(v0->menuAction(11)->text(), "Lock position");

    // The hint of a cube, shown on entering.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(v0, &enter);
    EXPECT_EQ(h.window->statusBar()->currentMessage(),
              "Mouse-left: change colormap | Keys: d=measure distances : g=Gaussfit : l=(un)lock "
              "position : s/c/x=source/continuum/delete spectral point : r=remove spectrum");
}

TEST(ViewMouse, ZoomKeysHintAndKeysForTheMainView) {
    gui::windowHarness h;
    ZenSingleBuffer *b = shownImage(h, "img");
    ASSERT_NE(b, nullptr);
    ZenView2D *v = gui::view2D(b);
    h.window->mainView->makeBufferCurrent(b);
    keySpy spy;
    h.window->mainView->installEventFilter(&spy);

    const int level = b->zoomLevel;
    key(v, QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier, "+");
    EXPECT_EQ(b->zoomLevel, level + 1);
    key(v, QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+");
    EXPECT_EQ(b->zoomLevel, level + 2);
    key(v, QEvent::KeyPress, Qt::Key_Minus, Qt::ControlModifier, "-");
    EXPECT_EQ(b->zoomLevel, level + 1);
    EXPECT_TRUE(spy.keys.isEmpty());
    key(v, QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, "+");
    EXPECT_EQ(b->zoomLevel, level + 1);
    EXPECT_EQ(spy.keys, QList<int>{Qt::Key_Plus});
    // Keys of no meaning here, and every key while the wait cursor shows.
    key(v, QEvent::KeyPress, Qt::Key_Q);
    {
        waitCursorGuard wait;
        key(v, QEvent::KeyPress, Qt::Key_S);
    }
    EXPECT_EQ((QList<int>{Qt::Key_Plus, Qt::Key_Q, Qt::Key_S}), spy.keys);
    EXPECT_EQ(v->keyMode, KeyModeNone);
    h.window->mainView->removeEventFilter(&spy);

    // L on a plain image pins nothing.
    key(v, QEvent::KeyPress, Qt::Key_L);
    EXPECT_EQ(b->getSpectrumChild(), nullptr);

    EXPECT_EQ(v->enterHint(), "Mouse-left: change colormap | Keys: d=measure distances, "
                              "g=Gaussfit : l=(un)lock position");
}

// ---- Context menu --------------------------------------------------------------------------

namespace {

QList<int> visibleEntries(ZenView2D *v) {
    QList<int> out;
    for (int n = 1; n <= 12; ++n)
        if (v->menuAction(n)->isVisible()) out.append(n);
    return out;
}

QString lastQueued() { return gui::queuedLines().value(gui::queuedLines().size() - 1); }

} // namespace

TEST(ViewMenu, EntriesAndCommandsInPaneMode) {
    python("fits.HDUList([fits.PrimaryHDU(np.ones((5, 6), np.float32))] + "
           "[fits.ImageHDU(np.ones((5, 6), np.float32)) for i in range(3)])"
           ".writeto('{tmp}/acc/list.fits', overwrite=True)");
    gui::windowHarness h;
    ZenMainView *mv = h.window->mainView;
    mv->setGridMode(2);
    ASSERT_TRUE(h.run("buffer2 = fits(10, 10)"));
    ZenSingleBuffer *b3 = shownImage(h, "buffer3", "200, 150");
    ASSERT_NE(b3, nullptr);
    ZenSingleBuffer *b1 = gui::singleBuffer(h, "buffer1");
    ASSERT_NE(b1, nullptr);
    mv->makeBufferCurrent(b1);
    ZenView2D *v = gui::view2D(b3);

    // A plain image: the mask entries and the radial profile only.
    press(v, at(v, 120, 87), Qt::RightButton);
    EXPECT_TRUE(v->contextMenu()->isVisible());
    v->contextMenu()->hide();
    EXPECT_EQ(mv->getCurrentBuffer(), b1); // a right press leaves the current buffer
    EXPECT_EQ(visibleEntries(v), (QList<int>{8, 9, 10}));
    EXPECT_FALSE(v->menuAction(8)->isEnabled());
    EXPECT_TRUE(v->menuAction(9)->isEnabled());
    v->menuAction(10)->trigger();
    EXPECT_EQ(lastQueued(), "buffer4 = radialprofile(buffer3, 120, 87)");
    v->getMarkers()->addSourcePixel(3, 3);
    press(v, at(v, 1, 1), Qt::RightButton);
    v->contextMenu()->hide();
    EXPECT_TRUE(v->menuAction(8)->isEnabled());
    ASSERT_TRUE(h.waitIdle());

    // Cubes, by cube mode.
    ZenSingleBuffer *c = shownImage(h, "buffer3", "8, 8, 60");
    ASSERT_NE(c, nullptr);
    mv->makeBufferCurrent(b1);
    v = gui::view2D(c);
    press(v, at(v, 2, 2), Qt::RightButton);
    v->contextMenu()->hide();
    EXPECT_EQ(visibleEntries(v), (QList<int>{1, 2, 3, 4, 5, 8, 9, 10, 11, 12}));
    struct Case {
        int mode;
        double centre, width;
        bool ignore, cont1, cont2;
        int o1, w1, o2, w2;
        const char *command;
    };
    const Case cases[] = {
        {0, 12, 1, false, false, false, 0, 0, 0, 0, "buffer3[*,*,12]"},
        {1, 12, 1, true, false, false, 0, 0, 0, 0, "cubeavg(buffer3, -1e+10)"},
        {2, 12, 1, true, false, false, 0, 0, 0, 0, "cubemedian(buffer3, -1e+10)"},
        {3, 50, 3, false, true, false, -10, 2, 0, 0,
         "cubeavg(buffer3[*,*,47:53]) - cubeavg(buffer3[*,*,38:42])"},
        {3, 50, 3, false, true, true, -10, 2, 5, 1,
         "2 * cubeavg(buffer3[*,*,47:53]) - cubeavg(buffer3[*,*,38:42]) - "
         "cubeavg(buffer3[*,*,54:56])"},
        {3, 2, 3, false, false, true, 0, 0, 4, 3,
         "cubeavg(buffer3[*,*,1:5]) - cubeavg(buffer3[*,*,3:9])"},
        {3, 58, 1, false, false, true, 0, 0, 3, 2,
         "cubeavg(buffer3[*,*,57:59]) - cubeavg(buffer3[*,*,59:60])"},
    };
    for (const Case &k : cases) {
        c->cubeMode = k.mode;
        c->setAxisCenter(k.centre, 3, false);
        c->setAxisWidth(k.width, 3, false);
        c->ignore = k.ignore;
        c->ignoreValue = -1e10;
        c->setUseCont1(k.cont1);
        c->setUseCont2(k.cont2);
        c->setLinemapCont1(k.o1);
        c->setLinemapWidth1(k.w1);
        c->setLinemapCont2(k.o2);
        c->setLinemapWidth2(k.w2);
        v->menuAction(4)->trigger();
        EXPECT_EQ(lastQueued().section(QStringLiteral(" = "), 1), k.command);
        ASSERT_TRUE(h.waitIdle());
    }

    // A child of a list: the extension entries, with the list's variable.
    ASSERT_TRUE(h.run("buffer3 = readfitsall(\"{tmp}/acc/list.fits\")"));
    ZenMultiBuffer *mb = gui::multiBuffer(h, "buffer3");
    ASSERT_NE(mb, nullptr);
    mv->makeBufferCurrent(b1);
    ZenView2D *cv = gui::view2D(mb->getSingleBuffer(2));
    QApplication::processEvents();
    press(cv, at(cv, 1, 1), Qt::RightButton);
    cv->contextMenu()->hide();
    EXPECT_EQ(visibleEntries(cv), (QList<int>{6, 7, 8, 9, 10}));
    const int before = gui::queuedLines().size();
    cv->menuAction(7)->trigger();
    cv->copyCubeBufferSlot();
    const QStringList lines = gui::queuedLines().mid(before);
    ASSERT_EQ(lines.size(), 2);
    // Two quick copies never share a name.
    EXPECT_EQ(lines[0].section(' ', 1), "= buffer3[2]");
    EXPECT_EQ(lines[1].section(' ', 1), "= buffer3[2]");
    EXPECT_NE(lines[0].section(' ', 0, 0), lines[1].section(' ', 0, 0));
}
