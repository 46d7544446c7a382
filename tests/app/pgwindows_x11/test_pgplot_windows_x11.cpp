// Plot windows on a real X display (each test runs again on a virtual X
// server of its own, x_display.h).
#include <QScreen>
#include <QTest>

#include <cmath>
#include <unistd.h>

#include "../pgwindows/driver_worker.h"
#include "x_display.h"

using pgtest::call;
using pgtest::worker;

namespace {

// Checks plot windows by the pixels they show on an X display. The first test sends driver opcodes
// from a worker thread, while the other two run plot commands through the program's console and
// read results back from its printed lines. Pictures come either from the X server or from the
// widget's own grab, and are compared pixel by pixel with the alpha byte masked off. The GUI
// thread has to keep delivering events while a command, a cursor read or an outside tool is in
// progress, so the waits here spin the event loop.
QRgb rgb(const QImage &image, int x, int y) { return image.pixel(x, y) & 0xffffffu; }

// What the X server shows in the window's client area.
QImage screenPixels(QWidget *w) {
    // Reads from the screen rather than from the widget, so drawing shows up only after the paint
    // has reached the X server; a fresh line is therefore polled for.
    return QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// Red must lead both other channels by more than 50: 0xff0000 passes, while white and black fail
// because their channels are equal.
bool isRed(QRgb p) { return qRed(p) > qGreen(p) + 50 && qRed(p) > qBlue(p) + 50; }

// The number printed on a console line.
double number(const QString &line) { return line.trimmed().toDouble(); }

// The console lines after the first `skip`, without the echoed commands.
QStringList outputs(gui::windowHarness &program, int skip) {
    // Callers take the line count before their commands and pass it as skip, which leaves only
    // what those commands printed.
    QStringList out;
    for (const QString &l : program.consoleLines().mid(skip))
        if (!l.startsWith(QLatin1String("DAVAVE>"))) out.append(l);
    return out;
}

// Runs a shell command on a thread of its own while the event loop runs.
int runWhileSpinning(const std::string &cmd) {
    // -1000 means "still running"; std::system returns -1 or a wait status, so it cannot yield
    // this value itself.
    std::atomic<int> status{-1000};
    std::thread t([&] { status.store(std::system(cmd.c_str())); });
    gui::waitFor([&] { return status.load() != -1000; }, 10000);
    // The thread refers to cmd and status by reference, so it must end before they go out of
    // scope. If the wait above times out, this blocks until the command finishes.
    t.join();
    return status.load();
}

} // namespace

TEST(PlotWindowsOnX, WindowsOpenAtTheTopLeftAndShowTheirPicture) {
    ON_X_DISPLAY();
    gui::application();
    installPgplotWindowsDriver();
    worker w;
    ASSERT_EQ(w.open(), 1);
    // The second open makes window 2 the current one, so the driver calls below act on it.
    ASSERT_EQ(w.open(), 2);
    for (int n : {1, 2}) {
        QWidget *window = pgWindowsWidget(n);
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("PGPLOT Window %1").arg(n));
        EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(1, 1));
        EXPECT_EQ(window->frameGeometry().size(), QSize(640, 480));
        EXPECT_EQ(window->size(), QSize(640, 480)); // no window manager: no frame
    }
    call size = w.driver(6);
    EXPECT_EQ(size.rbuf[1], 640);
    EXPECT_EQ(size.rbuf[3], 480);

    w.driver(11, {640, 480});
    w.driver(15, {1});
    QWidget *window = pgWindowsWidget(2);
    EXPECT_TRUE(pgtest::allBlack(window->grab().toImage()));
    // Device y runs upwards, so point (k, k) lands on row 480 - k: (5, 5) is row 475. Point (0, 0)
    // would be row 480, just below the picture, which is why the check starts at k = 1.
    w.driver(12, {0, 0, 10, 10});
    w.driver(16);
    QImage shown;
    ASSERT_TRUE(gui::waitFor([&] {
        shown = screenPixels(window);
        return rgb(shown, 5, 475) == 0xffffff;
    }, 3000));
    pgtest::saveArtifact(shown, "pgwindows-x11-line.png");
    EXPECT_EQ(shown.size(), QSize(640, 480));
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(rgb(shown, k, 480 - k), 0xffffffu) << k;
    // The next diagonal step after the end point (10, 10), which must stay unpainted.
    EXPECT_EQ(rgb(shown, 11, 469), 0u);
    EXPECT_EQ(rgb(shown, 320, 240), 0u);
}

TEST(PlotWindowsOnX, APlotFromDavaveIsShownInItsWindow) {
    ON_X_DISPLAY();
    gui::windowHarness program;
    ASSERT_TRUE(program.run("pgbeg 0, \"/WINDOWS\", 1, 1"));
    ASSERT_TRUE(program.run("pgenv 0, 10, 0, 10, 0, 0"));
    // Counted before the assignments and the query, which are expected to print nothing, so
    // exactly the four printed values should follow.
    const int before = program.consoleLines().size();
    for (const char *v : {"x1", "x2", "y1", "y2"})
        ASSERT_TRUE(program.run(QStringLiteral("%1 = 0.0").arg(QLatin1String(v))));
    // Unit 3 asks for the viewport in device pixels, so the values can be compared with image
    // positions directly.
    ASSERT_TRUE(program.run("pgqvp 3, x1, x2, y1, y2"));
    for (const char *v : {"x1", "x2", "y1", "y2"})
        ASSERT_TRUE(program.run(QStringLiteral("print %1").arg(QLatin1String(v))));
    ASSERT_TRUE(program.run("pgend"));
    const QStringList lines = outputs(program, before);
    ASSERT_EQ(lines.size(), 4) << lines.join("|").toStdString();
    const double x1 = number(lines[0]), x2 = number(lines[1]);
    const double y1 = number(lines[2]), y2 = number(lines[3]);

    QWidget *window = pgWindowsWidget(1);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "PGPLOT Window 1");
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    pgtest::saveArtifact(shown, "pgwindows-x11-pgenv.png");
    const int H = shown.height();
    EXPECT_EQ(rgb(shown, 2, 2), 0u);
    EXPECT_EQ(rgb(shown, shown.width() - 3, 2), 0u);
    // White on the four edges of the viewport (within a pixel).
    auto whiteNear = [&](int x, int y) {
        // Searches the 3 x 3 block around the point, skipping positions outside the image, to
        // absorb rounding of the fractional viewport edges.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (shown.rect().contains(x + dx, y + dy) && rgb(shown, x + dx, y + dy) == 0xffffffu)
                    return true;
        return false;
    };
    // Adding 0.5 rounds to the nearest pixel, and subtracting from H turns upward device y into a
    // row. With y1 = 48, y2 = 432 and H = 480, midY is 480 - 240 = 240.
    const int midX = int((x1 + x2) / 2 + 0.5), midY = H - int((y1 + y2) / 2 + 0.5);
    EXPECT_TRUE(whiteNear(int(x1 + 0.5), midY)) << x1;
    EXPECT_TRUE(whiteNear(int(x2 + 0.5), midY)) << x2;
    EXPECT_TRUE(whiteNear(midX, H - int(y1 + 0.5))) << y1;
    EXPECT_TRUE(whiteNear(midX, H - int(y2 + 0.5))) << y2;
    // Inside the box, away from the tick marks, all is black.
    EXPECT_EQ(rgb(shown, midX, midY), 0u);
}

TEST(PlotWindowsOnX, ALineFromDavaveAndACursorReadWithRealInput) {
    ON_X_DISPLAY();
    gui::windowHarness program;
    // The viewport fills the window and the world runs from 0 to 10, so the line at y = 5 falls on
    // the boundary at half height. With 480 rows either 239 or 240 may be red.
    for (const char *line : {"pgbeg 0, \"/WINDOWS\", 1, 1", "pgsvp 0, 1, 0, 1", "pgswin 0, 10, 0, 10",
                             "pgsci 2", "pgline 2, [0, 10], [5, 5]"})
        ASSERT_TRUE(program.run(line)) << line;
    QWidget *window = pgWindowsWidget(1);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QImage shown;
    ASSERT_TRUE(gui::waitFor([&] {
        shown = screenPixels(window);
        return isRed(shown.pixel(320, shown.height() / 2)) ||
               isRed(shown.pixel(320, shown.height() / 2 - 1));
    }, 3000));
    pgtest::saveArtifact(shown, "pgwindows-x11-redline.png");
    // Black background, red only in the two rows at half the height.
    const int H = shown.height();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = rgb(shown, x, y);
            if (y == H / 2 - 1 || y == H / 2) {
                if (!isRed(p) && p != 0) ADD_FAILURE() << x << "," << y;
            } else if (p != 0) {
                ADD_FAILURE() << "not black at " << x << "," << y;
                // The break leaves only the inner loop; this ends the outer one too, so one stray
                // pixel gives one failure instead of thousands.
                y = H;
                break;
            }
        }
    ASSERT_TRUE(program.run("pgend"));
    QApplication::processEvents();
    EXPECT_TRUE(isRed(screenPixels(window).pixel(320, H / 2)) ||
                isRed(screenPixels(window).pixel(320, H / 2 - 1)));

    // The cursor: the mouse moves to world (7.5, 2.5) and "q" is typed.
    ASSERT_TRUE(program.run("pgbeg 0, \"/WINDOWS\", 1, 1"));
    for (const char *line : {"pgsvp 0, 1, 0, 1", "pgswin 0, 10, 0, 10", "x = 0.0", "y = 0.0",
                             "ch = \"\""})
        ASSERT_TRUE(program.run(line));
    int before = program.consoleLines().size();
    // Started without waiting for completion, since the read ends only when the key arrives
    // further down.
    davaveConsole->executeCommand("k = pgcurs(x, y, ch)");
    ASSERT_TRUE(gui::waitFor(pgWindowsCursorWaiting));
    QApplication::processEvents();
    // World 7.5 of 10 is 0.75 of the width, and 2.5 is 0.25 of the height measured from the
    // bottom. At 640 x 480 that is pixel (480, 360).
    const int px = int(0.75 * window->width()), py = window->height() - int(0.25 * window->height());
    const std::string id = std::to_string(window->winId());
    // The position is relative to the window. The key is answered at the last mouse position, so
    // the pause gives the move time to arrive first.
    EXPECT_EQ(runWhileSpinning(ZZ_XDOTOOL " mousemove --window " + id + " " + std::to_string(px) + " " +
                               std::to_string(py) + " sleep 0.2 type q"),
              0);
    ASSERT_TRUE(program.waitIdle());
    for (const char *line : {"print x", "print y", "print ch"}) ASSERT_TRUE(program.run(line));
    const QStringList lines = outputs(program, before);
    ASSERT_EQ(lines.size(), 3) << lines.join("|").toStdString();
    // The tolerance is one pixel in world units, about 0.016 at a width of 640.
    EXPECT_NEAR(number(lines[0]), 7.5, 10.0 / window->width()) << lines.join("|").toStdString();
    EXPECT_NEAR(number(lines[1]), 2.5, 10.0 / window->height()) << lines.join("|").toStdString();
    EXPECT_EQ(lines[2].trimmed(), "q");

    // Closing the window during a read gives "X".
    davaveConsole->executeCommand("k = pgcurs(x, y, ch)");
    ASSERT_TRUE(gui::waitFor(pgWindowsCursorWaiting));
    QApplication::processEvents();
    window->close();
    ASSERT_TRUE(program.waitIdle());
    // Counted again once the read has ended, so that only the output of the next print is
    // compared.
    before = program.consoleLines().size();
    ASSERT_TRUE(program.run("print ch"));
    EXPECT_EQ(outputs(program, before), QStringList{"X"});
    ASSERT_TRUE(program.run("pgend"));
}
