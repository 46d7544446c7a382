// The image view as a user sees it: where the image sits, which pixel a
// widget position names, that the painted colours agree with it at every
// zoom and orientation, the overlays and frames, and a busy data lock.
#include <QElapsedTimer>
#include <QPainter>

#include <atomic>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "view_fixture.h"

using view::host;
using view::imageBuffer;

namespace {

void orient(ZenSingleBuffer *b, int rotation, bool fx, bool fy, double zoom) {
    b->setOrientation(rotation, fx, fy);
    b->setZoomFactor(zoom);
    b->rebuildDisplayImage();
}

} // namespace

TEST(ImageView, CoordinateCases) {
    gui::windowHarness h;
    ZenSingleBuffer *b = imageBuffer(h, "a", 100, 50, [](int, int) { return 0.f; });
    ASSERT_NE(b, nullptr);
    host v(b, 300, 200);
    v.grab();
    EXPECT_EQ(v.view->imageOffset(), QPoint(100, 75));
    EXPECT_EQ(v.pixelAt(100, 75), QPoint(1, 50));
    EXPECT_EQ(v.pixelAt(199, 124), QPoint(100, 1));
    orient(b, 180, false, false, 1);
    v.grab();
    EXPECT_EQ(v.pixelAt(100, 75), QPoint(100, 1));

    // Zoom 4: the 16 widget pixels of pixel (7, 9)'s square.
    orient(b, 0, false, false, 4);
    v.area->resize(500, 300);
    QApplication::processEvents();
    v.grab();
    double px = 7, py = 9;
    b->imageToWidget(px, py, 4);
    const QPoint corner = v.view->imageOffset() + QPoint(int(px), int(py));
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx)
            EXPECT_EQ(v.pixelAt(corner.x() + dx, corner.y() + dy), QPoint(7, 9)) << dx << dy;
    EXPECT_EQ(v.pixelAt(corner.x() + 4, corner.y()), QPoint(8, 9));
    EXPECT_EQ(v.pixelAt(corner.x(), corner.y() + 4), QPoint(7, 8));
}

TEST(ImageView, SubsampledZoomsSampleTheirPixels) {
    gui::windowHarness h;
    // Level = 10 * (x - 1) + (y - 1): every pixel distinct.
    ZenSingleBuffer *b = imageBuffer(h, "s", 10, 10, [](int x, int y) { return 10.f * (x - 1) + (y - 1); });
    ASSERT_NE(b, nullptr);
    host v(b, 100, 100);
    QVector<QRgb> distinct(256);
    for (int i = 0; i < 256; ++i) distinct[i] = qRgb(i, 255 - i, (i * 37) % 256);
    auto levelColour = [&](int x, int y) {
        return distinct[b->image->pixelIndex(x - 1, 10 - y)];
    };
    struct Case { double zoom; QVector<int> columns, rows; };
    // Image columns left to right and rows top to bottom (1-based).
    const Case cases[] = {{0.5, {1, 3, 5, 7, 9}, {9, 7, 5, 3, 1}},
                          {1.0 / 3, {1, 4, 7}, {7, 4, 1}}};
    for (const Case &c : cases) {
        orient(b, 0, false, false, c.zoom);
        b->image->setColorTable(distinct);
        const QImage g = v.grab();
        const QPoint o = v.view->imageOffset();
        ASSERT_EQ(v.view->zoomedImageSize(), QSize(c.columns.size(), c.rows.size()));
        for (int j = 0; j < c.rows.size(); ++j)
            for (int i = 0; i < c.columns.size(); ++i) {
                EXPECT_EQ(g.pixel(o.x() + i, o.y() + j), levelColour(c.columns[i], c.rows[j]))
                    << c.zoom << " " << i << " " << j;
                EXPECT_EQ(v.pixelAt(o.x() + i, o.y() + j), QPoint(c.columns[i], c.rows[j]));
            }
    }
}

TEST(ImageView, PaintedColoursAgreeWithTheConversion) {
    gui::windowHarness h;
    ZenSingleBuffer *b = imageBuffer(h, "p", 16, 16, [](int x, int y) { return 16.f * (y - 1) + (x - 1); });
    ASSERT_NE(b, nullptr);
    // Each pixel's level, from the unturned display image.
    int level[17][17];
    for (int y = 1; y <= 16; ++y)
        for (int x = 1; x <= 16; ++x) level[x][y] = b->image->pixelIndex(x - 1, 16 - y);
    std::set<int> levels;
    for (int y = 1; y <= 16; ++y)
        for (int x = 1; x <= 16; ++x) levels.insert(level[x][y]);
    ASSERT_EQ(levels.size(), 256u);
    QVector<QRgb> distinct(256);
    for (int i = 0; i < 256; ++i) distinct[i] = qRgb(i, (i * 97) % 256, 255 - i);
    host v(b, 100, 90);
    int checked = 0;
    for (double zoom : {1.0 / 3, 0.5, 1.0, 2.0, 4.0})
        for (int rotation : {0, 90, 180, 270})
            for (int flip = 0; flip < 3; ++flip) {
                orient(b, rotation, flip == 1, flip == 2, zoom);
                b->image->setColorTable(distinct);
                const QImage g = v.grab();
                const QPoint o = v.view->imageOffset();
                const QSize s = v.view->zoomedImageSize();
                if (zoom == 4 && rotation == 90 && flip == 1) view::saveArtifact(g, "view_agreement.png");
                int bad = 0;
                for (int wy = o.y(); wy < o.y() + s.height(); ++wy)
                    for (int wx = o.x(); wx < o.x() + s.width(); ++wx) {
                        const QPoint p = v.pixelAt(wx, wy);
                        ASSERT_TRUE(p.x() >= 1 && p.x() <= 16 && p.y() >= 1 && p.y() <= 16)
                            << zoom << " " << rotation << " " << flip << " " << wx << "," << wy;
                        bad += g.pixel(wx, wy) != distinct[level[p.x()][p.y()]];
                        ++checked;
                    }
                EXPECT_EQ(bad, 0) << "zoom " << zoom << " rotation " << rotation << " flip " << flip;
            }
    EXPECT_GT(checked, 10000);
}

TEST(ImageView, OverlaysAreOutlines) {
    gui::windowHarness h;
    ZenSingleBuffer *b = imageBuffer(h, "o", 100, 100, [](int, int) { return 0.f; });
    ASSERT_NE(b, nullptr);
    host v(b, 100, 100);
    const QImage plain = v.grab();
    const QRgb black = plain.pixel(50, 50);
    v.view->setLongslit(50, 50, 0, -1);
    EXPECT_EQ(v.view->overlayMode, OverlayNone);
    EXPECT_EQ(v.grab(), plain);

    // Width 0: a line through the centre pixel and a 5-pixel circle.
    v.view->setLongslit(50, 50, 0, 0);
    EXPECT_EQ(v.view->overlayMode, OverlayLongslit);
    QImage g = v.grab();
    int px = 50, py = 50;
    b->imageToWidgetInt(px, py);
    EXPECT_EQ(g.pixel(px, 5), qRgb(255, 255, 255));
    EXPECT_EQ(g.pixel(px, 95), qRgb(255, 255, 255));
    EXPECT_EQ(g.pixel(px + 3, 5), black);
    int circle = 0;
    for (int y = py - 4; y <= py + 4; ++y)
        for (int x = px - 4; x <= px + 4; ++x) circle += x != px && g.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_GT(circle, 4);

    // Width 10: the slit's edges are white, its inside keeps the image.
    v.view->setLongslit(50, 50, 0, 10);
    g = v.grab();
    view::saveArtifact(g, "view_longslit.png");
    EXPECT_EQ(g.pixel(px - 5, 10), qRgb(255, 255, 255));
    EXPECT_EQ(g.pixel(px + 4, 10), qRgb(255, 255, 255));
    for (int x = px - 4; x <= px + 3; ++x) EXPECT_EQ(g.pixel(x, 10), black) << x;

    // The ring of pen width 10 and radius 15 leaves the middle unfilled.
    v.view->setEllipticalProfile(50, 50, 30, 1, 10);
    EXPECT_EQ(v.view->overlayMode, OverlayEllipticalProfile);
    g = v.grab();
    view::saveArtifact(g, "view_ellipse.png");
    EXPECT_EQ(g.pixel(px + 3, py + 3), black);
    EXPECT_NE(g.pixel(px + 15, py), black);
    int drawn = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) drawn += g.pixel(x, y) != black;
    EXPECT_GT(drawn, 100);
    v.view->setEllipticalProfile(50, 50, 30, 2, -1);
    EXPECT_EQ(v.grab(), plain);
}

TEST(ImageView, DistanceLegsAndMarkingRectangle) {
    gui::windowHarness h;
    ZenSingleBuffer *b = imageBuffer(h, "d", 200, 200, [](int, int) { return 0.f; });
    ASSERT_NE(b, nullptr);
    host v(b, 200, 200);
    v.grab();
    v.view->keyMode = KeyModeDistance;
    v.view->startX = 20;
    v.view->startY = 150;
    v.view->currentX = 120;
    v.view->currentY = 120;
    DistanceLegs legs = v.view->distanceLegs();
    EXPECT_EQ(legs.horizontal, QStringLiteral("100"));
    EXPECT_EQ(legs.vertical, QStringLiteral("30"));
    EXPECT_EQ(legs.total, QStringLiteral("104.4"));
    QImage g = v.grab();
    view::saveArtifact(g, "view_distance.png");
    EXPECT_EQ(g.pixel(70, 150), qRgb(255, 255, 255)); // horizontal leg
    EXPECT_EQ(g.pixel(120, 135), qRgb(255, 255, 255)); // vertical leg
    // Turned by 90 the legs swap their values: the horizontal leg still
    // carries the on-screen horizontal difference.
    orient(b, 90, false, false, 1);
    v.grab();
    legs = v.view->distanceLegs();
    // Right on screen is down the image's y axis, up on screen along x.
    EXPECT_EQ(legs.horizontal, QStringLiteral("-100"));
    EXPECT_EQ(legs.vertical, QStringLiteral("30"));

    // World coordinates of 1'' per pixel give arcseconds.
    {
        DataWriteLocker lock(&dataLock());
        b->value->fvalue->setFloatKey("CDELT1", 1.0 / 3600);
        b->value->fvalue->setFloatKey("CDELT2", 1.0 / 3600);
    }
    orient(b, 0, false, false, 1);
    v.grab();
    legs = v.view->distanceLegs();
    EXPECT_EQ(legs.horizontal, QStringLiteral("100''"));
    EXPECT_EQ(legs.total, QStringLiteral("104.4''"));

    // A matrix that turns the image measures as the upright one: the CD
    // matrix turned by 90 degrees (CD1_1 = 0), one turned by 30 degrees at
    // 2'' a pixel, and increments of 2'' with a PC matrix of 30 degrees.
    const double c = std::cos(30 * M_PI / 180), s = std::sin(30 * M_PI / 180), a = 1.0 / 3600;
    struct Turned {
        std::vector<std::pair<const char *, double>> keys;
        const char *horizontal, *vertical, *total;
    };
    const Turned turned[] = {
        {{{"CD1_1", 0.0}, {"CD1_2", -a}, {"CD2_1", a}, {"CD2_2", 0.0}}, "100''", "30''", "104.4''"},
        {{{"CD1_1", -2 * a * c}, {"CD1_2", 2 * a * s}, {"CD2_1", 2 * a * s}, {"CD2_2", 2 * a * c}},
         "-200''", "60''", "208.8''"},
        {{{"CDELT1", -2 * a}, {"CDELT2", 2 * a}, {"PC1_1", c}, {"PC1_2", -s}, {"PC2_1", s},
          {"PC2_2", c}},
         "-200''", "60''", "208.8''"},
        // Increments in arcseconds, as CUNIT1 and CUNIT2 say.
        {{{"CDELT1", -0.5}, {"CDELT2", 0.5}}, "-50''", "15''", "52.2''"},
    };
    for (const Turned &t : turned) {
        {
            DataWriteLocker lock(&dataLock());
            Fits *f = b->value->fvalue;
            for (const char *k : {"CD1_1", "CD1_2", "CD2_1", "CD2_2", "PC1_1", "PC1_2", "PC2_1",
                                  "PC2_2"})
                f->deleteKey(k);
            for (const auto &k : t.keys) f->setFloatKey(k.first, k.second);
            if (t.keys.size() == 2) {
                f->setStringKey("CUNIT1", "arcsec");
                f->setStringKey("CUNIT2", "arcsec");
            }
        }
        legs = v.view->distanceLegs();
        EXPECT_EQ(legs.horizontal, QString::fromLatin1(t.horizontal)) << t.total;
        EXPECT_EQ(legs.vertical, QString::fromLatin1(t.vertical)) << t.total;
        EXPECT_EQ(legs.total, QString::fromLatin1(t.total)) << t.total;
    }

    // The source rectangle: green outline, translucent fill.
    v.view->keyMode = KeyModeSource;
    v.view->startX = 10;
    v.view->startY = 10;
    v.view->currentX = 30;
    v.view->currentY = 30;
    g = v.grab();
    EXPECT_EQ(g.pixel(10, 20), qRgb(0, 255, 0));
    EXPECT_EQ(g.pixel(29, 20), qRgb(0, 255, 0));
    EXPECT_EQ(g.pixel(30, 20), qRgb(0, 0, 0));
    const QRgb inside = g.pixel(20, 20);
    EXPECT_EQ(qRed(inside), 0);
    EXPECT_NEAR(qGreen(inside), 50, 2);
}

TEST(ImageView, FrameOnlyOnTheSelectedChild) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("l = list(fits(20, 20), fits(20, 20))"));
    auto *multi = qobject_cast<ZenMultiBuffer *>(h.window->mainView->getBuffer(gui::variableIndex("l")));
    ASSERT_NE(multi, nullptr);
    ZenSingleBuffer *first = multi->getSingleBuffer(0), *second = multi->getSingleBuffer(1);
    ASSERT_TRUE(first && second);
    host a(first, 60, 60), c(second, 60, 60);
    multi->setSelectedChild(first, true);
    const QRgb cyan = qRgb(0, 255, 255);
    EXPECT_EQ(a.grab().pixel(1, 1), cyan);
    EXPECT_NE(c.grab().pixel(1, 1), cyan);
    EXPECT_EQ(a.grab().pixel(58, 58), cyan);
    EXPECT_NE(a.grab().pixel(5, 5), cyan);
    multi->setSelectedChild(second, true);
    EXPECT_NE(a.grab().pixel(1, 1), cyan);
    EXPECT_EQ(c.grab().pixel(1, 1), cyan);
}

TEST(ImageView, BusyLockLeavesConversionAndPaintAlone) {
    gui::windowHarness h;
    ZenSingleBuffer *b = imageBuffer(h, "w", 50, 50, [](int x, int) { return float(x); });
    ASSERT_NE(b, nullptr);
    host v(b, 100, 100);
    v.grab();
    EXPECT_EQ(v.pixelAt(25, 25), QPoint(1, 50));
    std::atomic<bool> held{false}, release{false};
    std::thread writer([&] {
        dataLock().lockForWrite();
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        dataLock().unlock();
    });
    while (!held) std::this_thread::yield();
    double x = 11, y = 12, xr = 13, yr = 14;
    v.view->widgetToImage(40, 40, &x, &y, &xr, &yr);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 12);
    EXPECT_EQ(xr, 13);
    EXPECT_EQ(yr, 14);
    // Without the distance key or marks the paint needs no lock.
    QElapsedTimer t;
    t.start();
    const QImage g = v.grab();
    // A paint that waited for the lock would not end: the writer lets it
    // go only after the paint. The bound, far above a paint's time, only
    // reports one that is held up.
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_NE(g.pixel(30, 30), g.pixel(70, 30)); // the gradient is painted
    release = true;
    writer.join();
    v.view->widgetToImage(40, 40, &x, &y, &xr, &yr);
    EXPECT_EQ(int(x), 16);
}
