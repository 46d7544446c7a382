// The wire grid's magnifier feed on a real X display (the test runs again
// on a virtual X server of its own, x_display.h).
#include <QScreen>
#include <QTest>

#include "../fixtures.h"
#include "ZenViewingTools.h"
#include "ZenWidgetWiregrid.h"
#include "x_display.h"

TEST(WiregridOnX, MoveHandsTheMagnifierTheScreenAroundThePointer) {
    ON_X_DISPLAY();
    gui::windowHarness h;
    fixture::scratch s;
    ZenSingleBuffer *b = fixture::loadImage(h, s, "a", 12, 12, "1 + x * y");
    auto *w = fixture::showAs<ZenWidgetWiregrid>(h, b, 1);
    ASSERT_TRUE(w);
    b->visibleWidth = b->visibleHeight = 12;
    b->imageCenterX = b->imageCenterY = 6;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window.data()));
    w->repaint();

    // The pointer where the surface has edges, once the screen shows them.
    const QImage shown = w->grab().toImage();
    gui::screenOnceItShows(QRect(w->mapToGlobal(QPoint(0, 0)), shown.size()), shown);
    QRect edges;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qGray(shown.pixel(x, y)) < 100) edges |= QRect(x, y, 1, 1);
    ASSERT_FALSE(edges.isEmpty());
    const QPoint at = edges.center();

    QPixmap got;
    QObject::connect(w, &ZenWidgetWiregrid::updateMagnifier, [&](QPixmap &p) { got = p; });
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    ASSERT_EQ(got.size(), QSize(30, 30));
    const QPoint g = w->mapToGlobal(at);
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, g.x() - 15, g.y() - 15, 30, 30)
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    const QImage fed = got.toImage().convertToFormat(QImage::Format_RGB32);
    fixture::saveArtifact(fed, QStringLiteral("wiregrid-magnifier.png"));
    EXPECT_EQ(fed, screen);
    EXPECT_EQ(h.window->viewingTools->magnifier->directPixmap.toImage().convertToFormat(QImage::Format_RGB32), fed);
    // It is the surface: white with the cells' black edges.
    int dark = 0, white = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const int v = qGray(fed.pixel(x, y));
            dark += v < 100;
            white += v > 240;
        }
    EXPECT_GT(dark, 10);
    EXPECT_GT(white, 10);
}
