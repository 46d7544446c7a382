// Positions, peaks, centroids, widths and profiles of Fits arrays.
#include <gtest/gtest.h>

#include <QObject>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "Fits.h"
#include "davave_thread.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// An R4 array of the shape holding the values in storage order.
Fits makeR4(int n1, int n2, int n3, const std::vector<double> &values) {
    Fits f;
    EXPECT_TRUE(f.create(n1, n2, n3, Fits::R4));
    // The shorter of the list and the array ends the copy. Callers that pass an empty list and
    // then set a few pixels count on the zeros that create leaves.
    for (size_t i = 0; i < values.size() && static_cast<txint64>(i) < f.elementCount; ++i)
        f.r4data[i] = static_cast<float>(values[i]);
    return f;
}

double at(const Fits &f, int x, int y) { return f.valueAt(f.pixelIndex1(x, y, 1)); }

// Records the progress reports while alive.
class ProgressLog {
public:
    explicit ProgressLog(std::function<void(int, const QString &)> hook = {}) {
        // The connection has no context object, so the lambda runs directly in the emitting thread
        // and Qt does not drop it when this log dies. It holds this, so a log must stay where it
        // was built and not be copied or moved.
        connection_ = QObject::connect(&davave_thread::instance(), &davave_thread::davaveProgress,
                                       [this, hook](int v, QString t) {
                                           reports.emplace_back(v, t);
                                           // Runs inside the emit, after the report is stored, so
                                           // a hook can change state that the running calculation
                                           // looks at next.
                                           if (hook) hook(v, t);
                                       });
    }
    ~ProgressLog() { QObject::disconnect(connection_); }
    std::vector<std::pair<int, QString>> reports;

private:
    QMetaObject::Connection connection_;
};

} // namespace

TEST(FitsPositions, PositionTable) {
    enum Op { Max, MaxZ, Min, MinZ, Limits };
    struct Case {
        const char *what;
        Op op;
        int n1, n2, n3;
        std::vector<double> values;
        std::vector<int> expected; // x, y[, z] or x1, x2, y1, y2, z1, z2
        double value = 0;          // getMaxPos result
    };
    // Storage index is (x - 1) + n1 * ((y - 1) + n2 * (z - 1)). With n1 = n2 = 4 the two nines
    // land at 33 and 20; x decides the tie, so (1, 2, 2) wins over (2, 1, 3).
    std::vector<double> cube(48, 0.0);
    cube[(2 - 1) + 4 * ((1 - 1) + 4 * (3 - 1))] = 9; // (2, 1, 3)
    cube[(1 - 1) + 4 * ((2 - 1) + 4 * (2 - 1))] = 9; // (1, 2, 2)
    cube[(3 - 1) + 4 * ((3 - 1) + 4 * (1 - 1))] = 4; // (3, 3, 1), best of plane 1
    std::vector<double> oneNonZero(12, 0.0);
    oneNonZero[(2 - 1) + 4 * (3 - 1)] = 7;
    std::vector<double> oneNaN(20, 0.0);
    oneNaN[(3 - 1) + 5 * (2 - 1)] = NaN;
    // In the 2 x 2 tie rows storage order is (1, 1), (2, 1), (1, 2), (2, 2). For {1, 5, 5, 2} the
    // first five in storage is (2, 1), but the expected answer is (1, 2), since x is compared
    // before y. An array with no finite value gives position 1 on each axis and maximum 0.
    const std::vector<Case> cases = {
        {"limits of zeros", Limits, 4, 3, 1, std::vector<double>(12, 0.0), {1, 4, 1, 3, 1, 1}},
        {"limits of one pixel", Limits, 4, 3, 1, oneNonZero, {2, 2, 3, 3, 1, 1}},
        {"limits counts NaN", Limits, 5, 4, 1, oneNaN, {3, 3, 2, 2, 1, 1}},
        {"max: smaller x wins", Max, 2, 2, 1, {1, 5, 5, 2}, {1, 2}, 5},
        {"max after a NaN start", Max, 3, 1, 1, {NaN, -3, -1}, {3, 1}, -1},
        {"max of all NaN", MaxZ, 3, 1, 1, {NaN, NaN, NaN}, {1, 1, 1}, 0},
        {"max skips +inf", Max, 3, 1, 1, {3, Inf, 2}, {1, 1}, 3},
        {"max skips -inf start", Max, 3, 1, 1, {-Inf, -7, -8}, {2, 1}, -7},
        {"max over planes", MaxZ, 4, 4, 3, cube, {1, 2, 2}, 9},
        {"max of plane 1", Max, 4, 4, 3, cube, {3, 3}, 4},
        {"min after a NaN start", Min, 3, 1, 1, {NaN, 4, 2}, {3, 1}},
        // Only finite values compete, as for the maximum: the position is
        // that of the minimum the statistics give.
        {"min skips -inf", Min, 3, 1, 1, {1, -Inf, 3}, {1, 1}},
        {"min skips +inf start", Min, 3, 1, 1, {Inf, 7, 8}, {2, 1}},
        {"min: smaller x wins", Min, 2, 2, 1, {3, 0, 0, 2}, {1, 2}},
        {"min over planes", MinZ, 2, 1, 2, {1, 1, 1, -1}, {2, 1, 2}},
        {"min of all NaN", MinZ, 2, 1, 1, {NaN, NaN}, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fits f = makeR4(c.n1, c.n2, c.n3, c.values);
        // No position is -1, so an output that a call fails to set shows up in the comparison.
        int x = -1, y = -1, z = -1;
        switch (c.op) {
        case Max:
            // Without a z output just plane 1 is searched: the cube gives 4 at (3, 3) here and 9
            // at (1, 2, 2) in the MaxZ row.
            EXPECT_EQ(f.getMaxPos(&x, &y), c.value);
            EXPECT_EQ(std::vector<int>({x, y}), c.expected);
            break;
        case MaxZ:
            EXPECT_EQ(f.getMaxPos(&x, &y, &z), c.value);
            EXPECT_EQ(std::vector<int>({x, y, z}), c.expected);
            break;
        case Min:
            f.getMinPos(&x, &y);
            EXPECT_EQ(std::vector<int>({x, y}), c.expected);
            break;
        case MinZ:
            f.getMinPos(&x, &y, &z);
            EXPECT_EQ(std::vector<int>({x, y, z}), c.expected);
            break;
        case Limits: {
            int v[6];
            f.limits(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
            EXPECT_EQ(std::vector<int>(v, v + 6), c.expected);
            break;
        }
        }
    }
}

TEST(FitsPositions, LongRowsKeepTheTieRule) {
    // Equal maxima far apart in storage: the smaller x wins although it
    // comes later; NaN and inf between them never count.
    for (int type : {Fits::R4, Fits::R8, Fits::I2}) {
        SCOPED_TRACE(type);
        Fits f;
        ASSERT_TRUE(f.create(5000, 3, 2, type));
        auto put = [&](int x, int y, int z, double v) { f.setValue(v, x, y, z); };
        // In plane 1 the sevens sit at index 3999 and, for (5, 3), at 4 + 2 * 5000 = 10004. The
        // search over both planes finds (3, 2, 2), whose x of 3 beats 5 although its plane comes
        // later.
        put(4000, 1, 1, 7);
        put(5, 3, 1, 7);
        put(3, 2, 2, 7);
        put(4999, 1, 2, 6);
        if (type != Fits::I2) {
            put(1, 1, 1, NaN);
            put(2, 1, 1, Inf);
            put(4500, 2, 2, Inf);
        }
        int x, y, z;
        EXPECT_EQ(f.getMaxPos(&x, &y), 7.0);
        EXPECT_EQ(std::vector<int>({x, y}), std::vector<int>({5, 3}));
        EXPECT_EQ(f.getMaxPos(&x, &y, &z), 7.0);
        EXPECT_EQ(std::vector<int>({x, y, z}), std::vector<int>({3, 2, 2}));
    }
}

TEST(FitsPositions, ScaledAndComplexElements) {
    // Integers are read as stored * bscale + bzero: stored -5 is 0 here.
    Fits s;
    ASSERT_TRUE(s.create(3, 1, Fits::I2));
    s.bzero = 5;
    // The other two elements stay at stored 0 and read as 5. So limits spans x 2..3, and the
    // maximum 5 is first met at x = 2.
    s.i2data[0] = -5;
    int x1, x2;
    s.limits(&x1, &x2);
    EXPECT_EQ(x1, 2);
    EXPECT_EQ(x2, 3);
    int x, y;
    EXPECT_EQ(s.getMaxPos(&x, &y), 5.0);
    EXPECT_EQ(x, 2);

    Fits c;
    ASSERT_TRUE(c.create(2, 1, Fits::C16));
    // Complex elements compare by modulus: 3 + 4i counts as 5 and 0 + 6i as 6. By real part the
    // order would be reversed.
    c.cdata[0].set(3, 4);
    c.cdata[1].set(0, 6);
    EXPECT_EQ(c.getMaxPos(&x, &y), 6.0);
    EXPECT_EQ(x, 2);
    c.getMinPos(&x, &y);
    EXPECT_EQ(x, 1);

    // The masked maximum compares mask * value where the mask is not 0.
    Fits img = makeR4(3, 2, 1, {9, 1, 2, 3, NaN, 1});
    // The products are 1 at (2, 1), 2 at (3, 1), 3 at (1, 2), NaN at (2, 2) and -1 at (3, 2). The
    // 9 at (1, 1) has mask 0 and does not compete, so 3 wins.
    Fits mask = makeR4(3, 2, 1, {0, 1, 1, 1, 1, -1});
    img.getMaxPosMasked(&x, &y, mask);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 2));
    Fits none = makeR4(3, 2, 1, {});
    img.getMaxPosMasked(&x, &y, none);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 1));
}

TEST(FitsPositions, RandomArraysMatchTheColumnMajorScan) {
    std::mt19937 gen(12345);
    // With just the values 0, 1 and 2 besides NaN for 105 elements, ties are common, and they are
    // what tests the scan order.
    std::uniform_int_distribution<int> pick(0, 3); // 3 stands for NaN
    const int n1 = 7, n2 = 5, n3 = 3;
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<double> v(n1 * n2 * n3);
        for (size_t i = 0; i < v.size(); ++i) {
            int p = pick(gen);
            // The first element never becomes NaN, since the reference minimum below starts from
            // it and e < NaN is false for every e, which would freeze that scan at (1, 1, 1).
            v[i] = (p == 3 && i != 0) ? NaN : (p == 3 ? 1 : p);
        }
        Fits f = makeR4(n1, n2, n3, v);
        auto val = [&](int x, int y, int z) { return v[(x - 1) + n1 * ((y - 1) + n2 * (z - 1))]; };
        for (int planes : {1, n3}) {
            // The definition: x outer, y inner, z innermost, strict improvements.
            double mx = std::isfinite(val(1, 1, 1)) ? val(1, 1, 1) : 0, mn = val(1, 1, 1);
            int ax = 1, ay = 1, az = 1, bx = 1, by = 1, bz = 1;
            for (int x = 1; x <= n1; ++x)
                for (int y = 1; y <= n2; ++y)
                    for (int z = 1; z <= planes; ++z) {
                        double e = val(x, y, z);
                        // A strict comparison keeps the first of equal values, so with x outermost
                        // a tie goes to the smaller x, then y, then z.
                        if (std::isfinite(e) && e > mx) mx = e, ax = x, ay = y, az = z;
                        if (e < mn) mn = e, bx = x, by = y, bz = z;
                    }
            int x, y, z = 1;
            double got = planes == 1 ? f.getMaxPos(&x, &y) : f.getMaxPos(&x, &y, &z);
            ASSERT_EQ(got, mx) << "trial " << trial;
            ASSERT_EQ(std::vector<int>({x, y, z}), std::vector<int>({ax, ay, planes == 1 ? 1 : az}))
                << "trial " << trial;
            z = 1;
            if (planes == 1)
                f.getMinPos(&x, &y);
            else
                f.getMinPos(&x, &y, &z);
            ASSERT_EQ(std::vector<int>({x, y, z}), std::vector<int>({bx, by, planes == 1 ? 1 : bz}))
                << "trial " << trial;
        }
        // Starting one past the end and at 0 lets the first nonzero pixel set both bounds. If
        // hi[0] is still 0 after the scan, the array was all zero and the limits are the whole
        // array.
        int lo[3] = {n1 + 1, n2 + 1, n3 + 1}, hi[3] = {0, 0, 0};
        for (int x = 1; x <= n1; ++x)
            for (int y = 1; y <= n2; ++y)
                for (int z = 1; z <= n3; ++z)
                    if (val(x, y, z) != 0) {
                        int p[3] = {x, y, z};
                        for (int a = 0; a < 3; ++a)
                            lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
                    }
        if (hi[0] == 0) lo[0] = lo[1] = lo[2] = 1, hi[0] = n1, hi[1] = n2, hi[2] = n3;
        int b[6];
        f.limits(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
        ASSERT_EQ(std::vector<int>(b, b + 6),
                  std::vector<int>({lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]}))
            << "trial " << trial;
    }
}

TEST(FitsPositions, LocalPeak) {
    Fits f = makeR4(5, 5, 1, {});
    f.r4data[(4 - 1) + 5 * (2 - 1)] = 3; // (4, 2)
    f.r4data[(2 - 1) + 5 * (4 - 1)] = 3; // (2, 4): smaller x wins
    f.r4data[(5 - 1) + 5 * (5 - 1)] = 9; // (5, 5): outside the box of r = 2 around (2, 2)
    int x = 2, y = 2;
    // x and y are both the start and the result, so they are set again before each call. The box
    // covers 0..4 on both axes here and -1..5 with r = 3, which takes in the 9 at (5, 5).
    f.findLocalMax(x, y, 2);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(2, 4));
    x = 2, y = 2;
    f.findLocalMax(x, y, 3);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(5, 5));
    // A NaN start gives way; a position outside the image stays unless beaten.
    f.r4data[0] = NaN;
    x = 1, y = 1;
    f.findLocalMax(x, y, 0);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 1));
    x = 1, y = 1;
    f.findLocalMax(x, y, 1);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 2)); // first non-NaN in x-outer order
    Fits neg = makeR4(3, 3, 1, std::vector<double>(9, -1.0));
    x = -5, y = -5;
    neg.findLocalMax(x, y, 2);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(-5, -5));
}

TEST(FitsPositions, Centroid) {
    // Just positive pixels weigh in: 2 at (1, 1) and 2 at (3, 1) give x = (2 + 6) / 4 = 2. Had the
    // -5 at (2, 2) counted, y would be -6 / -1 = 6 instead of 1.
    Fits f = makeR4(3, 2, 1, {2, 0, 2, 0, -5, NaN});
    double x, y;
    f.centroid(&x, &y);
    EXPECT_DOUBLE_EQ(x, 2.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
    Fits neg = makeR4(2, 2, 1, {-1, -2, -3, -4});
    neg.centroid(&x, &y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    // With a z output every plane counts.
    Fits cube = makeR4(2, 1, 2, {1, 0, 0, 3});
    double z;
    // The weights are 1 at (1, 1, 1) and 3 at (2, 1, 2), so both x and z are (1 + 2 * 3) / 4 =
    // 1.75. Without a z output plane 1 alone gives x = 1.
    cube.centroid(&x, &y, &z);
    EXPECT_DOUBLE_EQ(x, 1.75);
    EXPECT_DOUBLE_EQ(z, 1.75);
    cube.centroid(&x, &y);
    EXPECT_DOUBLE_EQ(x, 1.0);
}

TEST(FitsPositions, CentroidsRefineAList) {
    Fits star;
    ASSERT_TRUE(star.gauss(64, 64, 20.3f, 30.6f, 3.0f, -1.0f, 0.0f));
    Fits list = makeR4(2, 3, 1, {20, 31, 50.4, 10.6, -40, 5});
    Fits refined;
    ASSERT_TRUE(centroids(star, refined, list, 4));
    EXPECT_EQ(refined.bitpix, Fits::R4);
    // A near match is all that can be asked: the box is centred on a whole pixel and not on the
    // star, so it cuts the star's wings unevenly.
    EXPECT_NEAR(at(refined, 1, 1), 20.3, 0.03);
    EXPECT_NEAR(at(refined, 2, 1), 30.6, 0.03);
    // Boxes without a positive pixel leave their rows alone.
    EXPECT_FLOAT_EQ(at(refined, 1, 2), 50.4f);
    EXPECT_FLOAT_EQ(at(refined, 2, 2), 10.6f);
    EXPECT_FLOAT_EQ(at(refined, 1, 3), -40.0f);
    EXPECT_FLOAT_EQ(at(refined, 2, 3), 5.0f);

    // An R8 list works the same and stays R4 in the result.
    Fits list8;
    ASSERT_TRUE(list8.create(2, 1, Fits::R8));
    list8.r8data[0] = 21;
    list8.r8data[1] = 30;
    ASSERT_TRUE(centroids(star, refined, list8, 4));
    EXPECT_NEAR(at(refined, 1, 1), 20.3, 0.05);
    EXPECT_NEAR(at(refined, 2, 1), 30.6, 0.05);

    // Listed positions between pixels (a star finder's output) use the box
    // of the nearest pixel and come out on the star, not moved by their
    // distance from that pixel.
    Fits between = makeR4(2, 3, 1, {20.4f, 30.4f, 19.6f, 31.4f, 20.49f, 30.51f});
    ASSERT_TRUE(centroids(star, refined, between, 4));
    // The rows round to the pixels (20, 30), (20, 31) and (20, 31), and each must still come out
    // on the star at (20.3, 30.6).
    for (int row = 1; row <= 3; ++row) {
        EXPECT_NEAR(at(refined, 1, row), 20.3, 0.05) << row;
        EXPECT_NEAR(at(refined, 2, row), 30.6, 0.05) << row;
    }

    Fits wide = makeR4(3, 2, 1, {});
    EXPECT_FALSE(centroids(star, refined, wide, 4));
    Fits cube = makeR4(8, 8, 2, {});
    EXPECT_FALSE(centroids(cube, refined, list, 4));
}

TEST(FitsPositions, MaximaOfListedPositions) {
    Fits f = makeR4(6, 6, 1, {});
    f.r4data[(4 - 1) + 6 * (4 - 1)] = 5;  // (4, 4)
    f.r4data[(5 - 1) + 6 * (5 - 1)] = 10; // (5, 5): in the box, outside the circle
    Fits list = makeR4(2, 2, 1, {3.4, 2.6, 100.4, -3.6});
    // The start rounds to (3, 3). With the third argument 0 the search area is a circle of radius
    // 2: (4, 4) is 1.41 away, while (5, 5) is 2.83 away and left out. The list is overwritten with
    // the results.
    ASSERT_TRUE(f.maxima(list, 2, 0, 1.0));
    EXPECT_EQ(at(list, 1, 1), 4);
    EXPECT_EQ(at(list, 2, 1), 4);
    EXPECT_EQ(at(list, 1, 2), 100); // outside: the rounded position
    EXPECT_EQ(at(list, 2, 2), -3);
    Fits boxed = makeR4(2, 1, 1, {3.4, 2.6});
    ASSERT_TRUE(f.maxima(boxed, 2, 1, 1.0));
    EXPECT_EQ(at(boxed, 1, 1), 5);
    EXPECT_EQ(at(boxed, 2, 1), 5);
}

TEST(FitsPositions, Fwhm) {
    Fits f = makeR4(9, 9, 1, {});
    f.r4data[(5 - 1) + 9 * (5 - 1)] = 7;
    EXPECT_EQ(f.fwhm(5, 5, 3), 0.0);
    f.r4data[(6 - 1) + 9 * (5 - 1)] = 7;
    // Both pixels of 7 lie in the box. The rest of the image is 0, so a larger box or the other
    // pixel as centre must give the same width.
    EXPECT_DOUBLE_EQ(f.fwhm(5, 5, 1), 1.6651092 * std::sqrt(0.5));
    // The box is clipped to the image.
    EXPECT_DOUBLE_EQ(f.fwhm(6, 5, 20), 1.6651092 * std::sqrt(0.5));
}

TEST(FitsPositions, RadialPlotPoints) {
    Fits f = makeR4(4, 4, 1, {});
    for (int i = 0; i < 16; ++i) f.r4data[i] = static_cast<float>(i + 1);
    Fits table;
    ASSERT_TRUE(f.radialPlotPoints(table, 1, 1, 1, 0));
    ASSERT_EQ(table.naxis[1], 2);
    // r = 1 gives a 3 x 3 box and so 9 rows of distance and value. The offset (dx, dy) is in row 3
    // * (dx + 1) + (dy + 1) + 1: the centre in row 5, (1, 2) in row 6 and (2, 1) in row 8.
    ASSERT_EQ(table.naxis[2], 9);
    // Rows run x outer, y inner from (x - 1, y - 1).
    EXPECT_FLOAT_EQ(at(table, 1, 1), std::sqrt(2.0f));
    EXPECT_EQ(at(table, 2, 1), 0.0); // (0, 0) lies outside
    EXPECT_EQ(at(table, 1, 5), 0.0); // (1, 1) itself
    EXPECT_EQ(at(table, 2, 5), 1.0);
    EXPECT_EQ(at(table, 2, 6), 5.0); // (1, 2)
    EXPECT_EQ(at(table, 2, 8), 2.0); // (2, 1)
    // With s > 0 the centre first moves to the local peak (4, 4).
    ASSERT_TRUE(f.radialPlotPoints(table, 3, 3, 1, 1));
    EXPECT_EQ(at(table, 2, 5), 16.0);
    // Radii whose box has no room: negative ones and those near 2^31, whose
    // row count squares past 64 bits.
    for (int r : {-1, std::numeric_limits<int>::min(), 23171, std::numeric_limits<int>::max()})
        EXPECT_FALSE(f.radialPlotPoints(table, 1, 1, r, 0)) << r;
}

namespace {

// The ring definition, one pass per ring.
std::vector<double> radialByRings(const Fits &img, int x, int y) {
    const int n1 = static_cast<int>(img.naxis[1]), n2 = static_cast<int>(img.naxis[2]);
    const int N = std::max(n1, n2);
    std::vector<double> bins(N + 2, 0.0);
    bins[0] = at(img, x, y);
    for (int i = 1; i <= N + 1; ++i) {
        double s = 0;
        int n = 0;
        for (int px = 1; px <= n1; ++px)
            for (int py = 1; py <= n2; ++py) {
                float dx = static_cast<float>(px - x), dy = static_cast<float>(py - y);
                float d = std::sqrt(dx * dx + dy * dy);
                // The outer edge belongs to the ring: the offset (3, 4) has d = 5 and falls in
                // ring 5, not 6.
                if (static_cast<float>(i - 1) < d && d <= static_cast<float>(i) && i <= N)
                    s += at(img, px, py), ++n;
            }
        // A ring without pixels divides 0 by 0 and yields NaN, the value expected of an empty bin,
        // so the division must stay unguarded.
        bins[i] = s / n;
    }
    return bins;
}

// Random values with few bits, so that sums do not depend on their order.
Fits randomImage(int n1, int n2, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(-512, 511);
    Fits f = makeR4(n1, n2, 1, {});
    // Each value is a multiple of 1/16 and at most 32 in size. Even 64 * 64 of them sum to no more
    // than 2^17, which takes 21 bits, so the sums are exact and the profiles can be compared with
    // ==.
    for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = static_cast<float>(d(gen)) / 16.0f;
    return f;
}

bool sameBins(const Fits &r, const std::vector<double> &expected) {
    if (r.elementCount != static_cast<txint64>(expected.size())) return false;
    for (size_t i = 0; i < expected.size(); ++i) {
        double a = r.valueAt(static_cast<txint64>(i)), b = expected[i];
        if (!(a == b || (std::isnan(a) && std::isnan(b)))) return false;
    }
    return true;
}

} // namespace

TEST(FitsPositions, RadialProfile) {
    Fits f = makeR4(3, 3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    Fits r;
    ASSERT_TRUE(radialProfile(f, r, 2, 2));
    // The longer axis of 3 gives 3 + 2 bins. Ring 1 holds four pixels at distance 1, ring 2 the
    // corners at 1.41, and the last two bins have no pixels.
    ASSERT_EQ(r.elementCount, 5);
    EXPECT_EQ(r.bitpix, Fits::R8);
    EXPECT_EQ(r.r8data[0], 5.0);
    EXPECT_EQ(r.r8data[1], (2 + 4 + 6 + 8) / 4.0);
    EXPECT_EQ(r.r8data[2], (1 + 3 + 7 + 9) / 4.0);
    EXPECT_TRUE(std::isnan(r.r8data[3]));
    EXPECT_TRUE(std::isnan(r.r8data[4]));
    double v;
    ASSERT_TRUE(r.getFloatKey("CRPIX1", v));
    EXPECT_EQ(v, 0.0);
    ASSERT_TRUE(r.getFloatKey("CRVAL1", v));
    EXPECT_EQ(v, 0.0);

    ASSERT_TRUE(f.setFloatKey("CDELT1", -0.5));
    ASSERT_TRUE(f.setFloatKey("CDELT2", 0.3));
    ASSERT_TRUE(radialProfile(f, r, 2, 2));
    ASSERT_TRUE(r.getFloatKey("CDELT1", v));
    // The step is the mean size of the two pixel steps: (0.5 + 0.3) / 2, with the sign of CDELT1
    // dropped.
    EXPECT_DOUBLE_EQ(v, 0.4);

    // A centre outside the image: bin 0 is the first pixel.
    ASSERT_TRUE(radialProfile(f, r, 10, 10));
    EXPECT_EQ(r.r8data[0], 1.0);

    Fits big = randomImage(64, 48, 7);
    ASSERT_TRUE(radialProfile(big, r, 20, 30));
    EXPECT_TRUE(sameBins(r, radialByRings(big, 20, 30)));
}

namespace {

// The mask-per-ring definition, built with Fits::ellipse.
std::vector<double> ellipticalByMasks(const Fits &img, int x, int y, double a, double q, double t) {
    const int n1 = static_cast<int>(img.naxis[1]), n2 = static_cast<int>(img.naxis[2]);
    const double N = std::max(n1, n2);
    auto mean = [&](const Fits *outer, const Fits *inner) {
        double s = 0;
        int n = 0;
        for (txint64 i = 0; i < img.elementCount; ++i)
            if (outer->i1data[i] && !(inner && inner->i1data[i])) s += img.valueAt(i), ++n;
        // An empty ring is 0 here, unlike the NaN of the round profile.
        return n ? s / n : 0.0;
    };
    std::vector<double> bins;
    Fits e0;
    EXPECT_TRUE(e0.ellipse(n1, n2, x, y, t, t / q, a));
    bins.push_back(mean(&e0, nullptr));
    // Working out k * t afresh instead of adding t each round keeps rounding errors from piling up
    // and changing the number of rings.
    for (int k = 1; k * t < N; ++k) {
        double g = k * t, h = g + t;
        Fits outer, inner;
        EXPECT_TRUE(outer.ellipse(n1, n2, x, y, h, h / q, a));
        EXPECT_TRUE(inner.ellipse(n1, n2, x, y, g, g / q, a));
        bins.push_back(mean(&outer, &inner));
    }
    return bins;
}

} // namespace

TEST(FitsPositions, EllipticalProfileMatchesTheMasks) {
    Fits img = randomImage(64, 64, 11);
    Fits r;
    for (double a : {0.0, 30.0, 100.0})
        for (double q : {1.0, 0.5})
            for (double t : {1.0, 2.5}) {
                ASSERT_TRUE(ellipticalProfile(img, r, 30, 34, a, q, t));
                EXPECT_TRUE(sameBins(r, ellipticalByMasks(img, 30, 34, a, q, t)))
                    << "angle " << a << " q " << q << " t " << t;
            }
    // Steps below 1 make more rings than the longer axis; a negative ratio
    // turns every ring into a circle.
    Fits small = randomImage(20, 12, 3);
    ASSERT_TRUE(ellipticalProfile(small, r, 5, 6, 45.0, 0.7, 0.4));
    EXPECT_TRUE(sameBins(r, ellipticalByMasks(small, 5, 6, 45.0, 0.7, 0.4)));
    // Bin 0 plus k = 1..49, since 50 * 0.4 reaches the longer axis of 20 and is not below it.
    EXPECT_EQ(r.elementCount, 50);
    ASSERT_TRUE(ellipticalProfile(small, r, 5, 6, 20.0, -2.0, 1.5));
    EXPECT_TRUE(sameBins(r, ellipticalByMasks(small, 5, 6, 20.0, -2.0, 1.5)));

    // With a step of 0 the condition k * t < N would hold for ever, and with NaN it would not hold
    // once; both steps are refused.
    EXPECT_FALSE(ellipticalProfile(small, r, 5, 6, 0.0, 1.0, 0.0));
    EXPECT_FALSE(ellipticalProfile(small, r, 5, 6, 0.0, 1.0, NaN));
}

TEST(FitsPositions, EllipticalProfileProgressAndInterrupt) {
    Fits img = randomImage(64, 64, 5);
    Fits full, r;
    {
        ProgressLog log;
        ASSERT_TRUE(ellipticalProfile(img, full, 30, 34, 30.0, 0.5, 2.5));
        ASSERT_GE(log.reports.size(), 3u);
        EXPECT_EQ(log.reports.front(), std::make_pair(-64, QString("elliptical profile...")));
        EXPECT_EQ(log.reports.back(), std::make_pair(0, QString("")));
        // One report per ring with its inner radius.
        ASSERT_EQ(static_cast<txint64>(log.reports.size()), full.elementCount - 1 + 2);
        // 64 / 2.5 allows k = 1..25, so there are 26 bins and 27 reports: the start, 25 rings and
        // the end. Radii are cut to whole numbers, 7.5 to 7.
        for (size_t k = 1; k + 1 < log.reports.size(); ++k) {
            EXPECT_EQ(log.reports[k].first, static_cast<int>(k * 2.5));
            EXPECT_EQ(log.reports[k].second, QString("elliptical profile..."));
        }
    }
    {
        ProgressLog log;
        ASSERT_TRUE(ellipticalProfile(img, r, 30, 34, 0.0, 1.0, 64.0));
        EXPECT_EQ(r.elementCount, 1);
        EXPECT_EQ(log.reports.size(), 2u);
    }
    {
        int rings = 0;
        ProgressLog log([&](int v, const QString &) {
            // The test v > 0 passes over the start report of -64 and the end report of 0, so just
            // rings are counted.
            if (v > 0 && ++rings == 3) operationInterruptFlag = 1;
        });
        ASSERT_TRUE(ellipticalProfile(img, r, 30, 34, 30.0, 0.5, 2.5));
        // The flag is global and would otherwise stay set for whatever runs next.
        operationInterruptFlag = 0;
        // The flag is raised in the report of ring 3, and that ring is still finished: bin 0 plus
        // three rings, each equal to the full run's.
        ASSERT_EQ(r.elementCount, 4);
        ASSERT_LT(r.elementCount, full.elementCount);
        for (txint64 i = 0; i < r.elementCount; ++i) EXPECT_EQ(r.r8data[i], full.r8data[i]);
        EXPECT_EQ(log.reports.back(), std::make_pair(0, QString("")));
    }
}
