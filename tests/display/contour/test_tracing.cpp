// Contour tracing on its own: block division, the lines it finds (read back
// from a recording paint device) and the pens it draws them with.
#include <QPainter>
#include "test_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "Fits.h"
#include "contourTracing.h"
#include "gui_harness.h"
#include "python_runner.h"
#include "recording.h"

namespace {

using Blocks = std::vector<std::pair<int, int>>;

// The distinct block ranges along x and along y.
void blockRanges(txint64 nx, txint64 ny, Blocks &xs, Blocks &ys) {
    std::set<std::pair<int, int>> sx, sy;
    forEachContourBlock(nx, ny, [&](int ia, int ib, int ja, int jb) {
        sx.insert({ia, ib});
        sy.insert({ja, jb});
    });
    xs.assign(sx.begin(), sx.end());
    ys.assign(sy.begin(), sy.end());
}

// An R8 image with Z(x, y) = f(x, y).
void makeImage(Fits &f, int nx, int ny, const std::function<double(int, int)> &value) {
    ASSERT_TRUE(f.create(nx, ny, Fits::R8));
    for (int y = 1; y <= ny; ++y)
        for (int x = 1; x <= nx; ++x) f.r8data[(y - 1) * nx + (x - 1)] = value(x, y);
}

void makeLevels(Fits &l, const std::vector<double> &values) {
    ASSERT_TRUE(l.create(static_cast<txint64>(values.size()), 1, Fits::R8));
    for (size_t i = 0; i < values.size(); ++i) l.r8data[i] = values[i];
}

double Z(const Fits &f, int x, int y) { return f.valueAt(f.pixelIndex1(x, y, 1)); }

// What the tracing hands the painter for these levels.
Recording trace(const Fits &image, const std::vector<double> &levels,
                      QColor colour = Qt::black) {
    gui::application();
    Fits l;
    makeLevels(l, levels);
    RecordingDevice device;
    {
        QPainter p(&device);
        p.setPen(QPen(colour, 3));
        drawContourLevels(&image, &l, &p);
    }
    return device.engine.rec;
}

std::vector<QPointF> points(const QPainterPath &path) {
    std::vector<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i) out.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return out;
}

bool closed(const QPainterPath &path) {
    const auto p = points(path);
    return p.size() > 2 && p.front() == p.back();
}

// The value that linear interpolation along the grid segment through the
// vertex gives; NaN when the vertex lies on no grid segment.
double onSegment(const Fits &f, QPointF v) {
    const double x = v.x(), y = v.y();
    const double fx = std::floor(x), fy = std::floor(y);
    if (y == fy) {
        const int i = static_cast<int>(fx), j = static_cast<int>(fy);
        const double t = x - i;
        return t == 0 ? Z(f, i, j) : Z(f, i, j) + t * (Z(f, i + 1, j) - Z(f, i, j));
    }
    if (x == fx) {
        const int i = static_cast<int>(fx), j = static_cast<int>(fy);
        const double t = y - j;
        return Z(f, i, j) + t * (Z(f, i, j + 1) - Z(f, i, j));
    }
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace

TEST(ContourTracing, BlocksOfAtMostOneHundredPoints) {
    struct Case {
        int n;
        Blocks ranges;
        int count, step;
    };
    const Case cases[] = {
        {256, {{1, 87}, {87, 173}, {173, 256}}, 3, 86},
        {99, {{1, 99}}, 1, 99},
        {100, {{1, 51}, {51, 100}}, 2, 50},
        {5, {{1, 5}}, 1, 5},
    };
    for (const Case &c : cases) {
        Blocks xs, ys;
        blockRanges(c.n, 7, xs, ys);
        EXPECT_EQ(xs, c.ranges) << c.n;
        EXPECT_EQ(ys, Blocks({{1, 7}})) << c.n;
        blockRanges(7, c.n, xs, ys);
        EXPECT_EQ(ys, c.ranges) << c.n;
        const ContourBlocking b = contourBlocking(c.n);
        EXPECT_EQ(b.count, c.count) << c.n;
        EXPECT_EQ(b.step, c.step) << c.n;
    }
    // Columns outside, rows inside.
    std::vector<std::array<int, 4>> order;
    forEachContourBlock(100, 100, [&](int a, int b, int c, int d) { order.push_back({a, b, c, d}); });
    const std::vector<std::array<int, 4>> expected = {
        {1, 51, 1, 51}, {1, 51, 51, 100}, {51, 100, 1, 51}, {51, 100, 51, 100}};
    EXPECT_EQ(order, expected);

    // A block beyond the table's limit draws nothing.
    gui::application();
    Fits f;
    makeImage(f, 150, 10, [](int x, int) { return x; });
    RecordingDevice device;
    {
        QPainter p(&device);
        scanContourBlock(&f, 1, 150, 1, 10, 50.5, &p);
        scanContourBlock(&f, 1, 100, 1, 10, 50.5, &p);
    }
    ASSERT_EQ(device.engine.rec.paths.size(), 1u);
}

TEST(ContourTracing, CrossingTest) {
    const double nan = std::nan("");
    struct Case {
        double p1, p2, level;
        bool crosses;
    };
    const Case cases[] = {{0, 1, 0.5, true}, {1, 0, 0.5, true}, {0, 1, 1, true},  {1, 0, 1, true},
                          {0, 1, 0, false},  {1, 1, 1, false},  {nan, 1, 0.5, false},
                          {0, nan, 0.5, false}, {0, 1, 2, false}};
    for (const Case &c : cases)
        EXPECT_EQ(crossesLevel(c.p1, c.p2, c.level), c.crosses) << c.p1 << " " << c.p2 << " " << c.level;
}

TEST(ContourTracing, PeakGivesOneClosedLineRampOpenVerticalLines) {
    Fits peak;
    makeImage(peak, 9, 9, [](int x, int y) { return 10 - std::hypot(x - 5.2, y - 4.9); });
    const Recording e = trace(peak, {7.5});
    ASSERT_EQ(e.paths.size(), 1u);
    EXPECT_TRUE(closed(e.paths[0].path));
    EXPECT_GT(e.paths[0].path.elementCount(), 8);
    for (const QPointF &v : points(e.paths[0].path)) EXPECT_NEAR(onSegment(peak, v), 7.5, 1e-9);

    Fits ramp;
    makeImage(ramp, 10, 6, [](int x, int) { return x; });
    const Recording r = trace(ramp, {3.5, 7.25});
    ASSERT_EQ(r.paths.size(), 2u);
    const double xs[] = {3.5, 7.25};
    for (size_t k = 0; k < 2; ++k) {
        const auto p = points(r.paths[k].path);
        ASSERT_EQ(p.size(), 6u) << k;
        EXPECT_FALSE(closed(r.paths[k].path));
        EXPECT_EQ(p.front(), QPointF(xs[k], 6)); // from the top edge down
        EXPECT_EQ(p.back(), QPointF(xs[k], 1));
        for (const QPointF &v : p) EXPECT_DOUBLE_EQ(v.x(), xs[k]);
    }
}

TEST(ContourTracing, GaussianThroughNineBlocksFromAstropy) {
    std::string dirText = zz::testPath("zzcontourXXXXXX");
    char *dir = &dirText[0];
    ASSERT_TRUE(mkdtemp(dir));
    const std::string file = std::string(dir) + "/g.fits";
    const std::string out = runPython(
        "import numpy as np\nfrom astropy.io import fits\n"
        "y, x = np.mgrid[1:257, 1:257]\n"
        "z = 100 * np.exp(-((x - 120.3)**2 + (y - 131.7)**2) / (2 * 45.0**2))\n"
        "fits.PrimaryHDU(z.astype('>f8')).writeto('" + file + "')\nprint('ok')\n");
    ASSERT_EQ(out, "ok\n");
    Fits g;
    ASSERT_TRUE(g.ReadFits(file.c_str()));
    std::system((std::string("rm -rf ") + dir).c_str());
    ASSERT_EQ(g.naxis[1], 256);

    const std::vector<double> levels = {5, 20, 40, 60, 75};
    const Recording all = trace(g, levels);
    size_t total = 0;
    for (double level : levels) {
        const Recording e = trace(g, {level});
        total += e.paths.size();
        // The lines of this level cross block borders, so it comes in pieces.
        ASSERT_GT(e.paths.size(), 1u) << level;
        std::vector<QPointF> ends;
        for (const auto &p : e.paths) {
            for (const QPointF &v : points(p.path)) ASSERT_NEAR(onSegment(g, v), level, 1e-9) << level;
            if (!closed(p.path)) {
                ends.push_back(points(p.path).front());
                ends.push_back(points(p.path).back());
            }
        }
        // Every open end inside the image lies on a block border and meets
        // the end of a piece from the neighbouring block.
        for (size_t i = 0; i < ends.size(); ++i) {
            const QPointF a = ends[i];
            if (a.x() == 1 || a.x() == 256 || a.y() == 1 || a.y() == 256) continue;
            EXPECT_TRUE(a.x() == 87 || a.x() == 173 || a.y() == 87 || a.y() == 173)
                << level << " " << a.x() << "," << a.y();
            int meets = 0;
            for (size_t k = 0; k < ends.size(); ++k)
                if (k != i && std::hypot(ends[k].x() - a.x(), ends[k].y() - a.y()) < 1e-9) ++meets;
            EXPECT_EQ(meets, 1) << level << " " << a.x() << "," << a.y();
        }
    }
    EXPECT_EQ(all.paths.size(), total);
}

TEST(ContourTracing, PlateauAndNaNHoles) {
    // 0 left of x = 5, a plateau of 5 from x = 5 to 8, 9 beyond: level 5
    // is drawn only where the plateau borders the lower side.
    Fits plateau;
    makeImage(plateau, 12, 8, [](int x, int) { return x < 5 ? 0.0 : x <= 8 ? 5.0 : 9.0; });
    const Recording e = trace(plateau, {5});
    ASSERT_EQ(e.paths.size(), 1u);
    for (const QPointF &v : points(e.paths[0].path)) EXPECT_DOUBLE_EQ(v.x(), 5);

    // A NaN on a ramp's line cuts it at the NaN; nothing is drawn across it.
    Fits ramp;
    makeImage(ramp, 10, 10, [](int x, int y) { return x == 5 && y == 5 ? std::nan("") : x; });
    const Recording r = trace(ramp, {5.5});
    ASSERT_GE(r.paths.size(), 2u);
    for (const auto &p : r.paths)
        for (const QPointF &v : points(p.path)) {
            EXPECT_DOUBLE_EQ(v.x(), 5.5);
            EXPECT_NE(v.y(), 5);
        }
    EXPECT_EQ(points(r.paths[0].path).front(), QPointF(5.5, 10));
    EXPECT_EQ(points(r.paths[0].path).back(), QPointF(5.5, 6));

    // A ring broken by a NaN: the pieces follow the ring and never cut
    // across it back to where they started.
    Fits ring;
    makeImage(ring, 21, 21, [](int x, int y) {
        return x == 16 && y == 11 ? std::nan("") : 20 - std::hypot(x - 11, y - 11);
    });
    const Recording c = trace(ring, {15});
    ASSERT_FALSE(c.paths.empty());
    for (const auto &p : c.paths) {
        EXPECT_FALSE(closed(p.path));
        const auto v = points(p.path);
        for (size_t i = 1; i < v.size(); ++i) {
            const QPointF m = (v[i] + v[i - 1]) / 2;
            EXPECT_NEAR(std::hypot(m.x() - 11, m.y() - 11), 5, 0.3) << m.x() << "," << m.y();
        }
    }
}

TEST(ContourTracing, NegativeLevelsDashedAllCosmeticInThePaintersColour) {
    Fits f;
    makeImage(f, 30, 30, [](int x, int) { return x - 15.0; });
    const Recording e = trace(f, {-4.5, 0.5, 7.5}, Qt::red);
    ASSERT_EQ(e.paths.size(), 3u);
    const double xs[] = {10.5, 15.5, 22.5};
    for (size_t k = 0; k < 3; ++k) {
        const QPen &pen = e.paths[k].pen;
        EXPECT_DOUBLE_EQ(points(e.paths[k].path).front().x(), xs[k]);
        EXPECT_EQ(pen.style(), k == 0 ? Qt::DashLine : Qt::SolidLine) << k;
        EXPECT_EQ(pen.widthF(), 0) << k;
        EXPECT_TRUE(pen.isCosmetic()) << k;
        EXPECT_EQ(pen.color(), QColor(Qt::red)) << k;
    }
    // Nothing for empty level lists, levels out of range or no data.
    EXPECT_TRUE(trace(f, {}).paths.empty());
    EXPECT_TRUE(trace(f, {100}).paths.empty());
    Fits empty;
    EXPECT_TRUE(trace(empty, {0.5}).paths.empty());
}
