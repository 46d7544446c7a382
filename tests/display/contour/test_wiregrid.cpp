// The wire-grid display in the main window: the region it shows, the cells
// it draws (read back from a recording paint device) and their order, the
// mouse turning and zooming the surface, and the magnifier feed.
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include "Fits.h"
#include "ZenViewingTools.h"
#include "ZenWidgetWiregrid.h"
#include "fixtures.h"
#include "recording.h"

namespace {

// The cells a paint of a 400 x 300 widget draws.
Recording paintCells(ZenWidgetWiregrid *w) {
    RecordingDevice device;
    {
        QPainter p(&device);
        EXPECT_TRUE(w->paintSurface(p, 400, 300));
    }
    return device.engine.rec;
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

struct gridSetup {
    gui::windowHarness h;
    fixture::scratch s;
    ZenSingleBuffer *load(const char *name, int nx, int ny, const std::string &z) {
        return fixture::loadImage(h, s, name, nx, ny, z);
    }
    ZenWidgetWiregrid *show(ZenSingleBuffer *b) {
        auto *w = fixture::showAs<ZenWidgetWiregrid>(h, b, 1);
        // The whole image: a region larger than it, about its middle.
        b->visibleWidth = b->visibleHeight = 100;
        b->imageCenterX = b->getNaxis(1) / 2.0;
        b->imageCenterY = b->getNaxis(2) / 2.0;
        return w;
    }
};

} // namespace

TEST(Wiregrid, RegionClippedAndCellsDrawn) {
    gridSetup t;
    ZenSingleBuffer *b = t.load("a", 20, 10, "1 + x + y");
    ZenWidgetWiregrid *w = t.show(b);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->tilt, 30);
    EXPECT_EQ(w->azimuth, 15);
    EXPECT_EQ(w->zoom, 5);
    EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(w->hasMouseTracking());
    b->visibleWidth = 50;
    b->visibleHeight = 30;
    const Recording e = paintCells(w);
    EXPECT_EQ(b->visibleWidth, 20);
    EXPECT_EQ(b->visibleHeight, 10);
    ASSERT_EQ(e.polygons.size(), 19u * 9u);
    for (const auto &p : e.polygons) {
        EXPECT_EQ(p.points.size(), 4);
        EXPECT_EQ(p.mode, QPaintEngine::OddEvenMode);
    }
    // The world matrix: y up, origin at the middle of the width and, for
    // tilt 30, (300 - 20) - 30 / 90 * 145 from the top; then the zoom.
    const QTransform m = e.polygons.front().transform;
    EXPECT_DOUBLE_EQ(m.m11(), 5);
    EXPECT_DOUBLE_EQ(m.m22(), -5);
    EXPECT_DOUBLE_EQ(m.dx(), 200);
    EXPECT_NEAR(m.dy(), 280 - 145 / 3.0, 1e-9);

    // A region not yet recorded by another display draws nothing.
    b->visibleWidth = b->visibleHeight = -1;
    EXPECT_TRUE(paintCells(w).polygons.empty());

    // The widget shows the picture: white, with the black edges of cells.
    b->visibleWidth = 20;
    b->visibleHeight = 10;
    w->resize(400, 300);
    const QImage g = w->grab().toImage();
    fixture::saveArtifact(g, QStringLiteral("wiregrid.png"));
    int dark = 0, white = 0;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) {
            const int v = qGray(g.pixel(x, y));
            if (v < 100) ++dark;
            if (v == 255) ++white;
        }
    EXPECT_GT(dark, 500);
    EXPECT_GT(white, g.width() * g.height() / 4);
}

TEST(Wiregrid, ZerosDrawNothingNaNTakesItsFourCells) {
    gridSetup t;
    ZenWidgetWiregrid *zeros = t.show(t.load("z", 10, 10, "0 * x"));
    ASSERT_TRUE(zeros);
    EXPECT_TRUE(paintCells(zeros).polygons.empty());
    ZenWidgetWiregrid *negative = t.show(t.load("n", 10, 10, "-x"));
    EXPECT_TRUE(paintCells(negative).polygons.empty());
    ZenWidgetWiregrid *hole = t.show(t.load("h", 10, 10, "np.where((x == 5) & (y == 6), np.nan, x * y)"));
    ASSERT_TRUE(hole);
    EXPECT_EQ(paintCells(hole).polygons.size(), 81u - 4u);
}

TEST(Wiregrid, CellsBackToFrontByAzimuth) {
    gridSetup t;
    ZenSingleBuffer *b = t.load("a", 4, 3, "x + 2 * y");
    ZenWidgetWiregrid *w = t.show(b);
    ASSERT_TRUE(w);
    using Cell = std::pair<int, int>;
    struct Case {
        double azimuth;
        std::vector<Cell> order;
    };
    const Case cases[] = {
        {45, {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}},
        {135, {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}}},
        {225, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {315, {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
        {-30, {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}},
    };
    for (const Case &c : cases) {
        w->setYRotation(c.azimuth);
        const Recording e = paintCells(w);
        ASSERT_EQ(e.polygons.size(), 6u) << c.azimuth;
        // The projection of grid point (i, j) of pixel (1 + i, 1 + j).
        const double a = c.azimuth * M_PI / 180, tb = 30 * M_PI / 180;
        const double top = 4 + 2 * 3, scale = 4 / top;
        auto project = [&](int i, int j) {
            const double dx = i - 1.5, dy = j - 1.0, v = (1 + i) + 2 * (1 + j);
            return QPointF(dy * std::cos(a) - dx * std::sin(a),
                           (dy * std::sin(a) + dx * std::cos(a)) * std::sin(tb) + v * scale * std::cos(tb));
        };
        auto near = [](QPointF p, QPointF q) { return std::hypot(p.x() - q.x(), p.y() - q.y()) < 1e-9; };
        std::vector<Cell> order;
        for (const auto &p : e.polygons) {
            Cell found{-1, -1};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 2; ++j)
                    if (near(p.points[0], project(i, j)) && near(p.points[1], project(i + 1, j)) &&
                        near(p.points[2], project(i + 1, j + 1)) && near(p.points[3], project(i, j + 1)))
                        found = {i, j};
            order.push_back(found);
        }
        EXPECT_EQ(order, c.order) << c.azimuth;
    }
    EXPECT_EQ(w->azimuth, -30);
}

TEST(Wiregrid, RightDragTurnsWheelZoomsOtherMovesFeedTheMagnifier) {
    gridSetup t;
    ZenWidgetWiregrid *w = t.show(t.load("a", 10, 10, "x"));
    ASSERT_TRUE(w);
    w->resize(360, 180);
    sendMouse(w, QEvent::MouseButtonPress, {100, 90}, Qt::RightButton, Qt::RightButton);
    // Down by 90 pixels turns the tilt by 90 degrees: stops at 90.
    sendMouse(w, QEvent::MouseMove, {100, 180}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(w->tilt, 90);
    sendMouse(w, QEvent::MouseMove, {100, 0}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(w->tilt, -90);
    // Left by 20 pixels: 20 degrees less azimuth, from 15 across 0 to 355.
    sendMouse(w, QEvent::MouseMove, {80, 0}, Qt::NoButton, Qt::RightButton);
    EXPECT_DOUBLE_EQ(w->azimuth, 355);
    sendMouse(w, QEvent::MouseMove, {95, 0}, Qt::NoButton, Qt::RightButton);
    EXPECT_DOUBLE_EQ(w->azimuth, 10);
    sendMouse(w, QEvent::MouseButtonRelease, {95, 0}, Qt::RightButton, Qt::NoButton);

    QWheelEvent up(QPointF(50, 50), QPointF(w->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &up);
    EXPECT_EQ(w->zoom, 6);
    QWheelEvent down(QPointF(50, 50), QPointF(w->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, -240),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &down);
    EXPECT_EQ(w->zoom, 4);

    // A move without the right button hands the magnifier a grab of the
    // screen around the pointer.
    ZenMag *mag = t.h.window->viewingTools->magnifier;
    mag->directPixmap = QPixmap(5, 5);
    int emitted = 0;
    QSize emittedSize;
    QObject::connect(w, &ZenWidgetWiregrid::updateMagnifier, [&](QPixmap &p) {
        ++emitted;
        emittedSize = p.size();
    });
    const double tilt = w->tilt, azimuth = w->azimuth;
    sendMouse(w, QEvent::MouseMove, {60, 60}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(mag->directPixmap.size(), emittedSize);
    EXPECT_NE(mag->directPixmap.size(), QSize(5, 5));
    EXPECT_EQ(w->tilt, tilt);
    EXPECT_EQ(w->azimuth, azimuth);
}

TEST(Wiregrid, KeysGoToTheMainView) {
    gridSetup t;
    ZenSingleBuffer *a = t.load("a", 10, 10, "x");
    ZenSingleBuffer *b = t.load("b", 10, 10, "y");
    ASSERT_TRUE(a && b);
    ZenWidgetWiregrid *w = t.show(a);
    ASSERT_TRUE(w);
    ASSERT_EQ(t.h.window->mainView->getCurrentBuffer(), a);
    // Control and the right arrow step to the next buffer, as in the view.
    QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(t.h.window->mainView->getCurrentBuffer(), b);
}
