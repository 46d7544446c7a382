// Model images: element types and shapes, the documented edge cases, and
// the profiles against their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_sink.h"

namespace {

const double kPi = 3.141592653589793;

double px(const Fits &f, int i, int j) { return f.valueAt(f.pixelIndex1(i, j, 1)); }

using Maker = std::function<bool(Fits &, int n1, int n2)>;

struct Generator {
    const char *name;
    int type;
    Maker make;
};

const std::vector<Generator> &generators() {
    static const std::vector<Generator> g = {
        {"quickgauss", Fits::R4,
         [](Fits &f, int a, int b) { return f.quickgauss(a, b, 5, 1, 3, 2); }},
        {"gauss", Fits::R4, [](Fits &f, int a, int b) { return f.gauss(a, b, 5, 1, 3, 2, 10); }},
        {"airy", Fits::R4, [](Fits &f, int a, int b) { return f.airy(a, b, 8, 0.01f, 2.2f); }},
        {"cosbell", Fits::R4, [](Fits &f, int a, int b) { return f.cosbell(a, b, 5, 1, 2, 4); }},
        {"chinhat", Fits::R4, [](Fits &f, int a, int b) { return f.chinhat(a, b, 5, 1, 3); }},
        {"moffat", Fits::R4,
         [](Fits &f, int a, int b) { return f.moffat(a, b, 5, 1, 2.5f, 3, -1, 0); }},
        {"circle", Fits::I1, [](Fits &f, int a, int b) { return f.circle(a, b, 5, 1, 2); }},
        {"ellipse", Fits::I1,
         [](Fits &f, int a, int b) { return f.ellipse(a, b, 5, 1, 3, 1, 20); }},
        {"rect", Fits::I1, [](Fits &f, int a, int b) { return f.rect(a, b, 5, 1, 2, 1); }},
        {"delta", Fits::I1, [](Fits &f, int a, int b) { return f.delta(a, b, 5, 1); }},
        {"sersic2d", Fits::R8,
         [](Fits &f, int a, int b) { return f.sersic2d(a, b, 3.0, 5.0, 1.0, 0.0, 0.5, 2.0); }},
    };
    return g;
}

} // namespace

TEST(Models, TypesShapesAndFreshHeaders) {
    for (const Generator &g : generators()) {
        SCOPED_TRACE(g.name);
        Fits f;
        // Old contents and cards are discarded.
        ASSERT_TRUE(f.create(3, 3, 3, Fits::I4));
        ASSERT_TRUE(f.setFloatKey("CRVAL1", 42.0));
        f.bscale = 3;
        ASSERT_TRUE(g.make(f, 12, 7));
        EXPECT_EQ(f.bitpix, g.type);
        EXPECT_EQ(f.naxis[0], 2);
        EXPECT_EQ(f.naxis[1], 12);
        EXPECT_EQ(f.naxis[2], 7);
        EXPECT_EQ(f.bscale, 1.0);
        EXPECT_EQ(f.bzero, 0.0);
        double v;
        EXPECT_FALSE(f.getFloatKey("CRVAL1", v));
        int bitpix = 0;
        EXPECT_TRUE(f.getIntKey("BITPIX", bitpix));
        EXPECT_EQ(bitpix, g.type);

        // A second length of 1 gives a spectrum; its only row is j = 1.
        Fits line;
        ASSERT_TRUE(g.make(line, 12, 1));
        EXPECT_EQ(line.naxis[0], 1);
        EXPECT_EQ(line.elementCount, 12);
        // (airy centres itself on row n2 / 2 + 1, so it moves.)
        if (std::string(g.name) != "airy") {
            for (int i = 1; i <= 12; ++i) EXPECT_EQ(px(line, i, 1), px(f, i, 1)) << "column " << i;
        }

        // Sizes below 1 fail.
        Fits none;
        EXPECT_FALSE(g.make(none, 0, 5));
        EXPECT_FALSE(g.make(none, 5, 0));
    }
}

TEST(Models, EdgeCases) {
    // One row per documented case: a model, a pixel, the value it holds.
    struct Probe {
        const char *what;
        std::function<bool(Fits &)> make;
        int i, j;
        double expected, tolerance;
    };
    const double bn = 1.9992 * 2.0 - 0.3271;
    const std::vector<Probe> probes = {
        {"chinhat centre", [](Fits &f) { return f.chinhat(9, 9, 5, 5, 3); }, 5, 5, 1.0, 0},
        {"chinhat neighbour", [](Fits &f) { return f.chinhat(9, 9, 5, 5, 3); }, 6, 5, 2.0 / 3.0,
         1e-7},
        {"chinhat at the radius", [](Fits &f) { return f.chinhat(9, 9, 5, 5, 3); }, 8, 5, 0.0, 0},
        {"chinhat beyond", [](Fits &f) { return f.chinhat(9, 9, 5, 5, 3); }, 8, 8, 0.0, 0},
        {"cosbell inside", [](Fits &f) { return f.cosbell(20, 20, 10, 10, 3, 5); }, 11, 11, 1.0, 0},
        {"cosbell on radius1", [](Fits &f) { return f.cosbell(20, 20, 10, 10, 3, 5); }, 13, 10, 1.0,
         0},
        {"cosbell halfway", [](Fits &f) { return f.cosbell(20, 20, 10, 10, 3, 5); }, 14, 10,
         std::cos(kPi / 4), 1e-7},
        {"cosbell beyond", [](Fits &f) { return f.cosbell(20, 20, 10, 10, 3, 5); }, 16, 10, 0.0, 0},
        {"airy centre", [](Fits &f) { return f.airy(256, 256, 8, 0.01f, 2.2f); }, 129, 129, 1.0, 0},
        {"airy odd centre", [](Fits &f) { return f.airy(255, 255, 8, 0.01f, 2.2f); }, 128, 128, 1.0,
         0},
        // k = pi^2 D / (lambda 1e-6 180 3600); v = r * scale * k = 3.8317
        // at the first zero of J1.
        {"airy first dark ring",
         [](Fits &f) {
             double k = kPi * kPi * 1.0 / (1.0 * 1e-6 * 180 * 3600);
             return f.airy(64, 64, 1.0f, static_cast<float>(3.831705970207512 / (10 * k)), 1.0f);
         },
         33 + 10, 33, 0.0, 1e-10},
        {"sersic2d at r = 0", [](Fits &f) { return f.sersic2d(20, 20, 3.0, 10, 10, 30, 0.5, 2); },
         10, 10, std::exp(-1.0), 1e-15},
        {"sersic2d at r = re", [](Fits &f) { return f.sersic2d(20, 20, 3.0, 10, 10, 0, 0.5, 2); },
         13, 10, std::exp(-bn - 1.0), 1e-15},
        {"circle on its radius", [](Fits &f) { return f.circle(20, 20, 10, 10, 5); }, 13, 14, 1, 0},
        {"circle beyond", [](Fits &f) { return f.circle(20, 20, 10, 10, 5); }, 14, 14, 0, 0},
        {"delta", [](Fits &f) { return f.delta(5, 4, 3, 2); }, 3, 2, 1, 0},
    };
    for (const Probe &p : probes) {
        SCOPED_TRACE(p.what);
        Fits f;
        ASSERT_TRUE(p.make(f));
        EXPECT_NEAR(px(f, p.i, p.j), p.expected, p.tolerance);
    }

    // gauss with fwhm2 = -1 is gauss with fwhm2 = fwhm1 at any angle, and
    // quickgauss with a window that covers the array.
    for (float angle : {0.0f, 37.0f}) {
        Fits a, b, q;
        ASSERT_TRUE(a.gauss(40, 30, 17.3f, 12.6f, 5.0f, -1.0f, angle));
        ASSERT_TRUE(b.gauss(40, 30, 17.3f, 12.6f, 5.0f, 5.0f, angle));
        ASSERT_TRUE(q.quickgauss(40, 30, 17.3f, 12.6f, 5.0f, 100));
        for (txint64 k = 0; k < a.elementCount; ++k) {
            ASSERT_EQ(a.r4data[k], b.r4data[k]);
            ASSERT_NEAR(a.r4data[k], q.r4data[k], 1e-6);
        }
    }

    // The quickgauss window: columns and rows 28 .. 36.
    Fits q;
    ASSERT_TRUE(q.quickgauss(64, 64, 32.5f, 32.5f, 4.0f, 1));
    for (int j = 1; j <= 64; ++j)
        for (int i = 1; i <= 64; ++i) {
            bool inside = i >= 28 && i <= 36 && j >= 28 && j <= 36;
            ASSERT_EQ(px(q, i, j) > 0, inside) << i << "," << j;
        }
    ASSERT_TRUE(q.quickgauss(16, 16, 5.7f, 9.2f, 4.0f, 0));
    EXPECT_GT(px(q, 5, 9), 0.0);
    EXPECT_EQ(q.getMaxPos(nullptr, nullptr), px(q, 5, 9));
    int nonZero = 0;
    for (txint64 k = 0; k < q.elementCount; ++k) nonZero += q.r4data[k] != 0;
    EXPECT_EQ(nonZero, 1);
    ASSERT_TRUE(q.quickgauss(16, 16, 5.7f, 9.2f, 4.0f, -1));
    EXPECT_EQ(q.getMax(), 0.0);

    // An ellipse with radius2 = -1 is the circle (away from the boundary).
    Fits e, c;
    ASSERT_TRUE(e.ellipse(30, 30, 14.2f, 15.7f, 6.5f, -1.0f, 25.0f));
    ASSERT_TRUE(c.circle(30, 30, 14.2f, 15.7f, 6.5f));
    for (int j = 1; j <= 30; ++j)
        for (int i = 1; i <= 30; ++i) {
            double d = std::hypot(i - 14.2, j - 15.7);
            if (std::fabs(d - 6.5) > 1e-4) {
                ASSERT_EQ(px(e, i, j), px(c, i, j)) << i << "," << j;
            }
        }

    // The boundary is inside: u^2/r1^2 + v^2/r2^2 <= 1 at whole-pixel
    // offsets, as circle counts a pixel at the radius.
    struct {
        float r1, r2, angle;
        int pixels;
    } const boundaries[] = {{1, -1, 0, 5},  {2, 1, 0, 7},  {1, 2, 90, 7},
                            {2, -1, 0, 13}, {3, 2, 0, 19}, {5, -1, 0, 81}};
    for (const auto &b : boundaries) {
        ASSERT_TRUE(e.ellipse(15, 15, 8, 8, b.r1, b.r2, b.angle));
        EXPECT_EQ(e.getTotal(), b.pixels) << b.r1 << " " << b.r2 << " " << b.angle;
        if (b.r2 < 0) {
            ASSERT_TRUE(c.circle(15, 15, 8, 8, b.r1));
            EXPECT_EQ(c.getTotal(), b.pixels) << b.r1;
        }
    }

    // rect: half-sizes, clipped to the array.
    Fits r;
    ASSERT_TRUE(r.rect(10, 10, 1, 1, 2, 0));
    for (int j = 1; j <= 10; ++j)
        for (int i = 1; i <= 10; ++i) ASSERT_EQ(px(r, i, j), (j == 1 && i <= 3) ? 1 : 0);
    ASSERT_TRUE(r.rect(10, 10, 5, 6, 1, 2));
    EXPECT_EQ(r.getTotal(), 3 * 5);

    // delta outside the array: all zero.
    Fits d;
    for (auto pos : std::vector<std::pair<int, int>>{{0, 1}, {6, 1}, {1, 5}, {-3, -3}}) {
        ASSERT_TRUE(d.delta(5, 4, pos.first, pos.second));
        EXPECT_EQ(d.getTotal(), 0.0);
    }
}

TEST(Models, GaussAngleAndWidths) {
    Fits g;
    const float cx = static_cast<float>(20 - 3 * std::cos(30 * kPi / 180));
    ASSERT_TRUE(g.gauss(40, 40, cx, 18.5f, 6.0f, 2.0f, 30.0f));
    EXPECT_NEAR(px(g, 20, 20), 0.5, 1e-6);
    EXPECT_LT(px(g, 20, 17), 0.01);
    // The first width along the first axis at angle 0.
    ASSERT_TRUE(g.gauss(40, 40, 20, 20, 6.0f, 2.0f, 0.0f));
    EXPECT_NEAR(px(g, 23, 20), 0.5, 1e-6);
    EXPECT_NEAR(px(g, 20, 21), 0.5, 1e-6);
}

TEST(Models, MoffatAndSersicFollowTheirFormulas) {
    const double x = 14.3, y = 9.8, power = 2.7, w1 = 5, w2 = 2.5, angle = 40;
    Fits m;
    ASSERT_TRUE(m.moffat(30, 20, static_cast<float>(x), static_cast<float>(y),
                         static_cast<float>(power), static_cast<float>(w1), static_cast<float>(w2),
                         static_cast<float>(angle)));
    const double re = 4.0, q = 0.6, n = 1.7, sa = 120;
    Fits s;
    ASSERT_TRUE(s.sersic2d(30, 20, re, x, y, sa, q, n));
    const double bn = 1.9992 * n - 0.3271;
    for (auto p : std::vector<std::pair<int, int>>{{1, 1}, {14, 10}, {17, 8}, {30, 20}, {9, 15}}) {
        double dx = p.first - x, dy = p.second - y;
        double c = std::cos(angle * kPi / 180), sn = std::sin(angle * kPi / 180);
        double u = c * dx + sn * dy, v = c * dy - sn * dx;
        double mo = 1.0 / std::pow(1 + 4 * u * u / (w1 * w1) + 4 * v * v / (w2 * w2), power);
        EXPECT_NEAR(px(m, p.first, p.second), mo, 1e-6 * mo) << p.first << "," << p.second;

        c = std::cos(sa * kPi / 180), sn = std::sin(sa * kPi / 180);
        u = c * dx + sn * dy;
        v = (c * dy - sn * dx) / q;
        double se = std::exp(-bn * std::pow(std::sqrt(u * u + v * v) / re, 1.0 / n) - 1.0);
        EXPECT_NEAR(px(s, p.first, p.second), se, 1e-6 * se) << p.first << "," << p.second;
    }
}

TEST(Models, AllocationFailure) {
    CapturedConsole console;
    for (const Generator &g : generators()) {
        SCOPED_TRACE(g.name);
        Fits f;
        ASSERT_TRUE(f.create(4, 4, Fits::R4));
        EXPECT_FALSE(g.make(f, 1 << 30, 1 << 22));
        EXPECT_EQ(f.elementCount, 0);
    }
    ASSERT_FALSE(console.texts().isEmpty());
    EXPECT_EQ(console.texts().front(), "Could not allocate enough memory");
}

// The interrupt stops a model of the user's size (one row of 2^20 pixels,
// 1024 x 1024) and the array is no result; a model of up to 256 x 256
// pixels, as a fit draws in each step, is drawn whatever the flag. A row
// longer than the stretch between two polls is drawn as one: the model
// centred beyond the seam at 65536 equals the model centred as far into a
// short row.
TEST(Models, TheInterruptStopsLargeModelsAndLeavesSmallOnesWhole) {
    for (const Generator &g : generators()) {
        const std::string name = g.name;
        if (name == "quickgauss" || name == "rect" || name == "delta") continue; // bounded work
        SCOPED_TRACE(name);
        Fits small, smallWithFlag, big;
        ASSERT_TRUE(g.make(small, 256, 256));
        operationInterruptFlag.store(1);
        EXPECT_TRUE(g.make(smallWithFlag, 256, 256));
        EXPECT_FALSE(g.make(big, 1 << 20, 1));
        EXPECT_FALSE(g.make(big, 1024, 1024));
        operationInterruptFlag.store(0);
        ASSERT_EQ(smallWithFlag.elementCount, small.elementCount);
        for (txint64 i = 0; i < small.elementCount; ++i)
            ASSERT_EQ(smallWithFlag.valueAt(i), small.valueAt(i)) << i;
    }
    // Pixel 65536 + k of a long row against pixel k of a short one, with the
    // centre moved by 65536 (an integer, exact in float).
    Fits longRow, shortRow;
    ASSERT_TRUE(longRow.gauss(65536 + 64, 3, 65536 + 20.5f, 2, 9, 4, 25));
    ASSERT_TRUE(shortRow.gauss(64, 3, 20.5f, 2, 9, 4, 25));
    for (int j = 1; j <= 3; ++j)
        for (int k = 1; k <= 64; ++k)
            ASSERT_EQ(px(longRow, 65536 + k, j), px(shortRow, k, j)) << k << "," << j;
}
