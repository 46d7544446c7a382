// Pixel markers: the two disjoint sets in insertion order, the circle and
// annulus patterns, moving, and what painting leaves on an image.
#include <QPainter>

#include <set>

#include "view_fixture.h"

namespace {

std::set<std::pair<int, int>> sources(const ZenMarkers &m) {
    std::set<std::pair<int, int>> s;
    for (int i = 0; i < m.sourceCount(); ++i) {
        int x, y;
        m.getSourcePixel(i, &x, &y);
        s.insert({x, y});
    }
    return s;
}

} // namespace

TEST(Markers, PatternsAndSetRules) {
    std::unique_ptr<ZenMarkers> m(ZenMarkers::withBufferPens());
    struct Case { int r1, r2; bool annulus; int source, background; };
    const Case cases[] = {{0, 0, false, 1, 0},  {1, 0, false, 5, 0},  {2, 0, false, 13, 0},
                          {2, 1, true, 13, 0},  {1, 1, true, 5, 0},   {2, 3, true, 13, 16}};
    for (const Case &c : cases) {
        if (c.annulus)
            m->markCircleAndAnnulus(c.r1, c.r2);
        else
            m->markCircle(c.r1);
        EXPECT_EQ(m->sourceCount(), c.source) << c.r1 << " " << c.r2;
        EXPECT_EQ(m->backgroundCount(), c.background) << c.r1 << " " << c.r2;
    }
    // The aperture holds d^2 <= r1^2, the annulus the rest up to r2.
    for (int i = 0; i < m->backgroundCount(); ++i) {
        int x, y;
        m->getBackgroundPixel(i, &x, &y);
        EXPECT_GT(x * x + y * y, 4);
        EXPECT_LE(x * x + y * y, 9);
        EXPECT_EQ(sources(*m).count({x, y}), 0u);
    }
    // Loops ascending: the first pixel is the lowest x, then the lowest y.
    int x, y;
    m->getSourcePixel(0, &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(-2, 0));

    // A background pixel added as a source moves; a second add keeps one.
    m->getBackgroundPixel(3, &x, &y);
    m->addSourcePixel(x, y);
    EXPECT_EQ(m->backgroundCount(), 15);
    EXPECT_EQ(m->sourceCount(), 14);
    m->addSourcePixel(x, y);
    EXPECT_EQ(m->sourceCount(), 14);
    int lx, ly;
    m->getSourcePixel(13, &lx, &ly);
    EXPECT_EQ(std::make_pair(lx, ly), std::make_pair(x, y)); // appended last

    // Moving keeps the pattern and its membership.
    m->markCircle(2);
    const auto before = sources(*m);
    m->moveBy(nullptr, 10, 20);
    std::set<std::pair<int, int>> shifted;
    for (auto p : before) shifted.insert({p.first + 10, p.second + 20});
    EXPECT_EQ(sources(*m), shifted);
    m->moveBy(nullptr, 10, 20);
    EXPECT_EQ(sources(*m), shifted);
    EXPECT_EQ(m->centerX, 10);
    EXPECT_EQ(m->centerY, 20);
    m->addSourcePixel(10, 20); // already there: still one entry
    EXPECT_EQ(m->sourceCount(), 13);
    m->removePixel(10, 20);
    EXPECT_EQ(m->sourceCount(), 12);
    EXPECT_EQ(sources(*m).count({10, 20}), 0u);
    m->resetCenter(); // pixels stay, membership follows
    m->addBackgroundPixel(11, 20);
    EXPECT_EQ(m->sourceCount(), 11);

    // Clearing keeps the pinned spectrum pixel.
    m->setSpectrumPixel(3, 4);
    m->clear();
    EXPECT_FALSE(m->hasPixels());
    EXPECT_EQ(m->spectrumX, 3);
    EXPECT_EQ(m->spectrumY, 4);
    EXPECT_EQ(m->centerX, 0);
}

TEST(Markers, ColoursOfTheTwoOwners) {
    std::unique_ptr<ZenMarkers> b(ZenMarkers::withBufferPens()), v(ZenMarkers::withViewPens());
    EXPECT_EQ(b->sourceBrush.color(), QColor(0, 255, 0, 70));
    EXPECT_EQ(b->backgroundBrush.color(), QColor(255, 0, 0, 70));
    EXPECT_EQ(b->spectrumPen.color(), QColor(0, 200, 200));
    EXPECT_EQ(v->sourceBrush.color(), QColor(0, 255, 0, 40));
    EXPECT_EQ(v->backgroundBrush.color(), QColor(255, 0, 0, 40));
    EXPECT_EQ(v->spectrumPen.color(), QColor(0, 0, 1));
    EXPECT_EQ(v->spectrumBrush.color(), QColor(0, 0, 1));
    EXPECT_EQ(v->sourcePen.width(), 1);
    EXPECT_EQ(v->sourceBrush.style(), Qt::SolidPattern);
}

TEST(Markers, PaintingSkipsPixelsOutsideTheImage) {
    gui::windowHarness h;
    ZenSingleBuffer *b = view::imageBuffer(h, "m", 10, 10, [](int, int) { return 0.f; });
    ASSERT_NE(b, nullptr);
    std::unique_ptr<ZenMarkers> m(ZenMarkers::withBufferPens());
    for (QPoint p : {QPoint(0, 5), QPoint(5, 11), QPoint(-1, 3), QPoint(4, -2), QPoint(11, 1)})
        m->addSourcePixel(p.x(), p.y());
    m->addBackgroundPixel(3, 4);
    auto paint = [&](ZenMarkers &markers) {
        QImage im(10, 10, QImage::Format_RGB32);
        im.fill(Qt::black);
        QPainter p(&im);
        markers.draw(&p, 0, 0, b);
        return im;
    };
    // Without a recorded buffer nothing is drawn.
    QImage im = paint(*m);
    EXPECT_EQ(im.pixel(2, 6), qRgb(0, 0, 0));
    m->moveBy(b, 0, 0);
    im = paint(*m);
    int marked = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) marked += im.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_EQ(marked, 1);
    // Pixel (3, 4) of a 10-row image: column 2, row 10 - 4; the pen colour.
    EXPECT_EQ(im.pixel(2, 6), qRgb(200, 0, 0));

    // At zoom 2 a pixel is a 2 x 2 square.
    b->setZoomFactor(2);
    QImage big(20, 20, QImage::Format_RGB32);
    big.fill(Qt::black);
    {
        QPainter p(&big);
        m->draw(&p, 0, 0, b);
    }
    marked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) marked += big.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_EQ(marked, 4);
    EXPECT_NE(big.pixel(4, 12), qRgb(0, 0, 0));
    EXPECT_NE(big.pixel(5, 13), qRgb(0, 0, 0));
    EXPECT_EQ(m->paintedBounds(), QRect(3, 11, 4, 4));
}
