// The plot-window driver as PGPLOT drives it: a worker thread stands in for
// the interpreter and calls the driver while this thread runs the event
// loop (offscreen platform).
#define QTEST_QPA_MOUSE_HANDLING
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <random>

#include "driver_worker.h"

using pgtest::call;
using pgtest::worker;

namespace {

class PlotWindows : public ::testing::Test {
protected:
    void SetUp() override {
        gui::application();
        installPgplotWindowsDriver();
    }
    worker w;

    // Opens window 1 with a 640 x 480 black picture and colour 1.
    void openPicture() {
        ASSERT_EQ(w.open(), 1);
        w.driver(11, {640, 480});
        w.driver(15, {1});
    }
    QImage backing() { return pgWindowsBackingImage(1); }
};

QRgb rgb(const QImage &image, int x, int y) { return image.pixel(x, y) & 0xffffffu; }
constexpr QRgb white = 0xffffff, black = 0, red = 0xff0000, green = 0x00ff00;

} // namespace

TEST_F(PlotWindows, OpcodesAnswerAsPgplotExpects) {
    call c = w.driver(1);
    EXPECT_EQ(c.lchr, 29);
    EXPECT_EQ(std::string(c.chr, 40), "WINDOWS (Win32 native window)           ");

    c = w.driver(2);
    EXPECT_EQ(c.nbuf, 6);
    const float limits[6] = {0, -1, 0, -1, 0, 255};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.rbuf[i], limits[i]) << i;
    c = w.driver(3);
    EXPECT_EQ(c.nbuf, 3);
    EXPECT_EQ(c.rbuf[0], 75);
    EXPECT_EQ(c.rbuf[1], 75);
    EXPECT_EQ(c.rbuf[2], 1);
    c = w.driver(27);
    EXPECT_EQ(c.nbuf, 4);
    const float scale[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.rbuf[i], scale[i]) << i;
    c = w.driver(4);
    EXPECT_EQ(c.text(), "ICNANRPNYNN");
    c = w.driver(5);
    EXPECT_EQ(c.lchr, 0);
    EXPECT_EQ(c.chr[0], ' ');
    c = w.driver(7);
    EXPECT_EQ(c.nbuf, 1);
    EXPECT_EQ(c.rbuf[0], 1);

    ASSERT_EQ(w.open(), 1);
    for (int op : {18, 19, 22, 23, 25, 28, 30}) {
        c = w.driver(op);
        EXPECT_EQ(c.nbuf, -1) << op;
        EXPECT_EQ(c.err, "") << op;
    }
    c = w.driver(31);
    EXPECT_EQ(c.err, "/WINDOWS: Unexpected opcode=31 in driver.\n");
    EXPECT_EQ(c.nbuf, -1);

    // After a close only the queries and the open are answered.
    w.driver(10);
    for (int op : {31, 12, 6, 17}) {
        c = w.driver(op, {0, 0, 10, 10}, 77);
        EXPECT_EQ(c.nbuf, 77) << op;
        EXPECT_EQ(c.err, "") << op;
    }
    EXPECT_EQ(w.driver(2).nbuf, 6);

    // A device name that leaves no room for its terminating zero.
    c = pgtest::makeCall(9);
    c.lchr = c.lenchr;
    ASSERT_TRUE(w.run([&c] { pgtest::perform(c); }));
    EXPECT_EQ(c.err, "PGPLOT /windows: Display name too long.\n");
    EXPECT_EQ(c.rbuf[1], 0);
    EXPECT_EQ(c.nbuf, 2);
}

TEST_F(PlotWindows, WindowsAreNumberedReusedAndAtMostNine) {
    call a = pgtest::makeCall(9), b = pgtest::makeCall(9);
    a.lchr = b.lchr = 0;
    w.run([&] {
        pgtest::perform(a);
        pgtest::perform(b);
    });
    EXPECT_EQ(a.rbuf[0], 1);
    EXPECT_EQ(a.rbuf[1], 1);
    EXPECT_EQ(b.rbuf[0], 2);
    EXPECT_EQ(b.rbuf[1], 1);
    QWidget *first = pgWindowsWidget(1);
    ASSERT_TRUE(first);
    ASSERT_TRUE(pgWindowsWidget(2));
    EXPECT_EQ(first->windowTitle(), "PGPLOT Window 1");
    EXPECT_EQ(pgWindowsWidget(2)->windowTitle(), "PGPLOT Window 2");
    EXPECT_TRUE(first->isWindow() && first->isVisible());
    EXPECT_EQ(pgtest::plotWindows().size(), 2);

    // A picture in window 2, then in window 1 after selecting it.
    w.driver(11, {640, 480});
    w.driver(8, {1, 1});
    w.driver(11, {640, 480});
    w.driver(15, {2});
    w.driver(24, {100, 100, 200, 200});
    w.driver(16);
    const QImage before = pgWindowsBackingImage(1);
    EXPECT_EQ(rgb(before, 150, 330), red);

    // Closed and opened again: number 1, the same window, the same picture
    // until the next picture begins.
    w.driver(10);
    EXPECT_EQ(w.open(), 1);
    EXPECT_EQ(pgWindowsWidget(1), first);
    EXPECT_EQ(pgWindowsBackingImage(1), before);
    w.driver(11, {640, 480});
    EXPECT_TRUE(pgtest::allBlack(pgWindowsBackingImage(1)));

    // The user closes window 1: the next open handing out 1 makes a new one.
    QPointer<QWidget> closed = first;
    first->close();
    ASSERT_TRUE(gui::waitFor([&] { return closed.isNull(); }, 30000));
    w.driver(10);
    EXPECT_EQ(w.open(), 1);
    ASSERT_TRUE(pgWindowsWidget(1));
    EXPECT_TRUE(pgWindowsWidget(1)->isVisible());
    EXPECT_EQ(pgWindowsWidget(1)->windowTitle(), "PGPLOT Window 1");

    // Windows 2 to 9 are opened (2 is reused), the tenth fails.
    for (int n = 2; n <= 9; ++n) EXPECT_EQ(w.open(), n);
    EXPECT_EQ(pgtest::plotWindows().size(), 9);
    call tenth = pgtest::makeCall(9);
    tenth.lchr = 0;
    w.run([&] { pgtest::perform(tenth); });
    EXPECT_EQ(tenth.rbuf[1], 0);
    EXPECT_EQ(tenth.err, "/WINDOWS: no free window (at most 9 are open).\n");
    EXPECT_EQ(pgtest::plotWindows().size(), 9);
}

TEST_F(PlotWindows, DrawingSetsThePixelsOfTheBackingImageAndTheWindow) {
    openPicture();
    QWidget *window = pgWindowsWidget(1);
    ASSERT_TRUE(window);
    EXPECT_EQ(backing().size(), QSize(640, 480));
    EXPECT_TRUE(pgtest::allBlack(backing()));
    EXPECT_TRUE(pgtest::allBlack(window->grab().toImage()));

    // A line includes both end pixels; device y runs up from row 480.
    w.driver(12, {0, 0, 10, 10});
    QImage b = backing();
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(rgb(b, k, 480 - k), white) << k;
    EXPECT_EQ(rgb(b, 11, 469), black);

    // Colour index 256 changes neither the pen nor the current colour.
    w.driver(15, {2});
    w.driver(15, {256});
    w.driver(12, {100, 100, 110, 100});
    w.driver(13, {120, 100});
    b = backing();
    EXPECT_EQ(rgb(b, 105, 380), red);
    EXPECT_EQ(rgb(b, 120, 380), red);

    // Colour representation: entry 16 is the first of the grey ramp.
    call q = w.driver(29, {16});
    EXPECT_EQ(q.nbuf, 4);
    EXPECT_FLOAT_EQ(q.rbuf[1], 16 / 255.0f);
    w.driver(21, {16, 0.5f, 0.5f, 0.5f});
    q = w.driver(29, {16});
    for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(q.rbuf[i], 128 / 255.0f) << i;
    q = w.driver(29, {300}, 77);
    EXPECT_EQ(q.nbuf, 77);

    // Rectangle fill: columns 10-20 of rows 461-469, nothing around it.
    w.driver(11, {640, 480});
    w.driver(15, {1});
    w.driver(24, {10, 10, 20, 20});
    b = backing();
    for (int y = 455; y < 476; ++y)
        for (int x = 5; x < 26; ++x) {
            const bool inside = x >= 10 && x <= 20 && y >= 461 && y <= 469;
            EXPECT_EQ(rgb(b, x, y), inside ? white : black) << x << "," << y;
        }

    // A line of pixels: the low 8 bits of each value pick the colour.
    w.driver(26, {0, 5, 2, 258, 3}, 5);
    b = backing();
    EXPECT_EQ(rgb(b, 0, 475), red);
    EXPECT_EQ(rgb(b, 1, 475), red);
    EXPECT_EQ(rgb(b, 2, 475), green);
    EXPECT_EQ(rgb(b, 3, 475), black);

    // A triangle of three vertices, filled in the current colour.
    w.driver(15, {3});
    w.driver(20, {3});
    w.driver(20, {300, 100});
    w.driver(20, {400, 100});
    w.driver(20, {350, 200});
    b = backing();
    EXPECT_EQ(rgb(b, 350, 330), green);
    EXPECT_EQ(rgb(b, 350, 270), black);
    EXPECT_EQ(rgb(b, 250, 370), black);

    // What the window shows after a flush is the backing image.
    w.driver(16);
    QApplication::processEvents();
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    pgtest::saveArtifact(shown, "pgwindows-drawing.png");
    EXPECT_EQ(shown, b.convertToFormat(QImage::Format_RGB32));
}

TEST_F(PlotWindows, TheHandOffCopiesAPictureIntoTheCurrentWindow) {
    openPicture();
    std::vector<uint32_t> picture(640 * 480, 0xff000000u);
    for (int x = 0; x < 640; ++x) picture[240 * 640 + x] = 0xff00ff00u;
    ASSERT_TRUE(w.run([&] { pgWindowsHandOff(picture.data(), 640, 480); }));
    const QImage b = backing();
    EXPECT_EQ(rgb(b, 0, 240), green);
    EXPECT_EQ(rgb(b, 639, 240), green);
    EXPECT_EQ(rgb(b, 0, 241), black);
    ASSERT_TRUE(gui::waitFor([] {
        return rgb(pgWindowsWidget(1)->grab().toImage(), 320, 240) == green;
    }, 3000));
}

namespace {

// Starts a cursor read on the worker (mode, reference point, start point).
std::shared_ptr<std::atomic<bool>> startRead(worker &w, call &c, int mode, float xref, float yref,
                                             float x = 50, float y = 50) {
    c = pgtest::makeCall(17, {x, y, xref, yref, static_cast<float>(mode)}, 5);
    return w.start([&c] { pgtest::perform(c); });
}

bool finished(const std::shared_ptr<std::atomic<bool>> &done) {
    return gui::waitFor([&] { return done->load(); }, 30000);
}

void moveMouse(QWidget *window, QPoint p) {
    QTest::mouseMove(window, p);
    QApplication::processEvents();
}

} // namespace

TEST_F(PlotWindows, TheCursorAnswersButtonsAndKeysWithABandOnTop) {
    openPicture();
    QWidget *window = pgWindowsWidget(1);
    ASSERT_TRUE(window);
    w.driver(16);

    const struct {
        Qt::MouseButton button;
        char key;
    } buttons[] = {{Qt::LeftButton, 'A'}, {Qt::MiddleButton, 'D'}, {Qt::RightButton, 'X'}};
    for (const auto &b : buttons) {
        call c;
        auto done = startRead(w, c, 2, 10, 10);
        ASSERT_TRUE(gui::waitFor(pgWindowsCursorWaiting));
        QApplication::processEvents();
        EXPECT_FALSE(done->load());
        QTest::mouseClick(window, b.button, Qt::NoModifier, QPoint(100, 50));
        ASSERT_TRUE(finished(done)) << b.key;
        EXPECT_EQ(c.chr[0], b.key);
        EXPECT_EQ(c.lchr, 1);
        EXPECT_EQ(c.rbuf[0], 100);
        EXPECT_EQ(c.rbuf[1], 430);
        EXPECT_EQ(c.nbuf, 2);
    }

    // A key gives its character at the last mouse position; meanwhile the
    // rectangle band from the reference point to the mouse is drawn over the
    // picture, never into it.
    call c;
    auto done = startRead(w, c, 2, 10, 10);
    ASSERT_TRUE(gui::waitFor([&] { return rgb(window->grab().toImage(), 10, 450) == white; }, 30000));
    moveMouse(window, QPoint(200, 100));
    QImage shown;
    ASSERT_TRUE(gui::waitFor([&] {
        shown = window->grab().toImage();
        return rgb(shown, 200, 300) == white;
    }, 3000));
    pgtest::saveArtifact(shown, "pgwindows-band.png");
    for (QPoint p : {QPoint(10, 470), QPoint(10, 300), QPoint(100, 100), QPoint(100, 470),
                     QPoint(200, 300), QPoint(200, 100)})
        EXPECT_EQ(rgb(shown, p.x(), p.y()), white) << p.x() << "," << p.y();
    EXPECT_EQ(rgb(shown, 100, 300), black);
    EXPECT_TRUE(pgtest::allBlack(backing()));
    QTest::keyClick(window, 'q');
    ASSERT_TRUE(finished(done));
    EXPECT_EQ(c.chr[0], 'q');
    EXPECT_EQ(c.rbuf[0], 200);
    EXPECT_EQ(c.rbuf[1], 380);
    ASSERT_TRUE(gui::waitFor([&] { return pgtest::allBlack(window->grab().toImage()); }, 30000));

    // Mode 7: a cross-hair across the whole window.
    done = startRead(w, c, 7, 0, 0, 300, 200);
    ASSERT_TRUE(gui::waitFor([&] {
        shown = window->grab().toImage();
        return rgb(shown, 0, 280) == white;
    }, 3000));
    pgtest::saveArtifact(shown, "pgwindows-crosshair.png");
    for (QPoint p : {QPoint(0, 280), QPoint(639, 280), QPoint(300, 0), QPoint(300, 479)})
        EXPECT_EQ(rgb(shown, p.x(), p.y()), white) << p.x() << "," << p.y();
    EXPECT_EQ(rgb(shown, 301, 281), black);
    QTest::keyClick(window, ' ');
    ASSERT_TRUE(finished(done));
    EXPECT_EQ(c.chr[0], ' ');

    // Closing the window ends a read with "X"; a read on it afterwards
    // returns "X" at once, at the start position.
    done = startRead(w, c, 0, 0, 0);
    ASSERT_TRUE(gui::waitFor(pgWindowsCursorWaiting));
    QApplication::processEvents();
    window->close();
    ASSERT_TRUE(finished(done));
    EXPECT_EQ(c.chr[0], 'X');
    done = startRead(w, c, 1, 0, 0, 33, 44);
    ASSERT_TRUE(finished(done));
    EXPECT_EQ(c.chr[0], 'X');
    EXPECT_EQ(c.rbuf[0], 33);
    EXPECT_EQ(c.rbuf[1], 44);
}

TEST_F(PlotWindows, NeitherThreadBlocksTheOther) {
    // The worker draws while this thread closes windows and forces paints.
    std::atomic<int> iterations{0};
    auto done = w.start([&] {
        for (int i = 0; i < 200; ++i) {
            call open = pgtest::makeCall(9);
            open.lchr = 0;
            WNDRIV(&open.op, open.rbuf, &open.nbuf, open.chr, &open.lchr, open.lenchr);
            for (int op : {11, 15}) {
                call c = pgtest::makeCall(op, op == 11 ? std::initializer_list<float>{320, 240}
                                                        : std::initializer_list<float>{1});
                WNDRIV(&c.op, c.rbuf, &c.nbuf, c.chr, &c.lchr, c.lenchr);
            }
            for (int k = 0; k < 200; ++k) {
                call c = pgtest::makeCall(12, {0, float(k), 319, float(239 - k)});
                WNDRIV(&c.op, c.rbuf, &c.nbuf, c.chr, &c.lchr, c.lenchr);
                c.op = 16;
                WNDRIV(&c.op, c.rbuf, &c.nbuf, c.chr, &c.lchr, c.lenchr);
            }
            call close = pgtest::makeCall(10);
            WNDRIV(&close.op, close.rbuf, &close.nbuf, close.chr, &close.lchr, close.lenchr);
            iterations.store(i + 1);
        }
    });
    std::mt19937 random(7);
    QElapsedTimer t;
    t.start();
    while (!done->load() && t.elapsed() < 30000) {
        if (QWidget *window = pgWindowsWidget(1)) {
            if (random() % 8 == 0)
                window->close();
            else
                window->repaint();
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (!done->load()) {
        ADD_FAILURE() << "deadlock after " << iterations.load() << " iterations";
        std::fflush(nullptr);
        std::_Exit(1);
    }

    // The worker holds the mutex until the test lets it go (or half a minute has
    // passed): paints wait a bounded time, so a posted event is still
    // handled while the worker holds it.
    ASSERT_EQ(w.open(), 1);
    w.driver(11, {320, 240});
    std::atomic<bool> holding{false}, release{false};
    auto held = w.start([&] {
        pgWindowsMutex().lock();
        holding.store(true);
        for (int i = 0; i < 3000 && !release.load(); ++i) QThread::msleep(10);
        pgWindowsMutex().unlock();
    });
    ASSERT_TRUE(gui::waitFor([&] { return holding.load(); }));
    QWidget *window = pgWindowsWidget(1);
    ASSERT_TRUE(window);
    QElapsedTimer posted;
    std::atomic<qint64> handledAfter{-1}, paintTook{-1};
    std::atomic<int> handledWhileHeld{-1};
    posted.start();
    // A paint while the worker holds the mutex, then another posted event.
    QTimer::singleShot(0, window, [&] {
        QElapsedTimer t;
        t.start();
        window->repaint();
        paintTook.store(t.elapsed());
    });
    QTimer::singleShot(0, window, [&] {
        handledWhileHeld.store(held->load() ? 0 : 1);
        handledAfter.store(posted.elapsed());
    });
    ASSERT_TRUE(gui::waitFor([&] { return handledAfter.load() >= 0; }, 30000));
    EXPECT_GE(paintTook.load(), 400); // the paint did wait for the mutex
    // It gave up while the worker still held the mutex, and the next event
    // was handled then too (the paint's own bound is 500 ms; the worker
    // lets the mutex go only below).
    EXPECT_LT(paintTook.load(), 30000);
    EXPECT_EQ(handledWhileHeld.load(), 1) << "handled after " << handledAfter.load() << " ms";
    EXPECT_FALSE(held->load());
    release.store(true);
    ASSERT_TRUE(gui::waitFor([&] { return held->load(); }, 30000));
}

TEST(PlotWindowsShutdown, TheMainWindowsShutdownEndsACursorRead) {
    gui::windowHarness program;
    ASSERT_TRUE(program.window);
    worker w;
    ASSERT_EQ(w.open(), 1);
    w.driver(11, {640, 480});
    call c;
    auto done = startRead(w, c, 0, 0, 0, 20, 30);
    ASSERT_TRUE(gui::waitFor(pgWindowsCursorWaiting));
    QApplication::processEvents();
    EXPECT_FALSE(done->load());
    delete program.window.data();
    ASSERT_TRUE(finished(done));
    EXPECT_EQ(c.chr[0], 'X');
    EXPECT_EQ(c.rbuf[0], 20);
    EXPECT_EQ(c.rbuf[1], 30);
    // Later reads end at once.
    done = startRead(w, c, 0, 0, 0, 20, 30);
    ASSERT_TRUE(finished(done));
    EXPECT_EQ(c.chr[0], 'X');
}
