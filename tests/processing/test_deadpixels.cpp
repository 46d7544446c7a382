// Dead-pixel detection and repair, the dead-pixel table and the Bezier
// estimates, with the edge cases of their behaviour as tables.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "Fits.h"
#include "console_sink.h"

namespace {

Fits flat(txint64 n1, txint64 n2, txint64 n3, float value) {
    Fits f;
    EXPECT_TRUE(f.create(n1, n2, n3, Fits::R4));
    for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = value;
    return f;
}

float &at(Fits &f, txint64 x, txint64 y, txint64 z = 1) {
    return f.r4data[f.pixelIndex1(x, y, z)];
}

Fits listOf(const Fits &image, const std::vector<std::vector<int>> &dead) {
    Fits l = flat(image.axisLength(1), image.axisLength(2), image.axisLength(3), 0.0f);
    for (const auto &p : dead) at(l, p[0], p[1], p.size() > 2 ? p[2] : 1) = 1.0f;
    return l;
}

std::string writeFile(const std::string &text) {
    std::string pathText = zz::testPath("zzdpixXXXXXX");
    char *path = &pathText[0];
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    return path;
}

TEST(DeadPixels, AHotPixelIsFoundAndRepaired) {
    CapturedConsole console;
    Fits image = flat(32, 32, 1, 10.0f);
    at(image, 5, 6) = 1000.0f;
    Fits list;
    ASSERT_TRUE(list.copy(image));
    ASSERT_TRUE(list.dpixcreate(5.0f, 3, 3));
    EXPECT_EQ(console.texts(),
              (QStringList{"Doing 3 passes...", "Pass 1...number of dead pixels: 1",
                           "Pass 2...number of dead pixels: 1",
                           "Pass 3...number of dead pixels: 1"}));
    EXPECT_EQ(list.getSum(), 1.0);
    EXPECT_EQ(at(list, 5, 6), 1.0f);
    ASSERT_TRUE(image.dpixapply(list, 0, 1));
    EXPECT_EQ(at(image, 5, 6), 10.0f);
    EXPECT_EQ(image.getSum(), 10.0 * 32 * 32);
}

// The box average written out plainly: iterations while any pixel is
// marked (at most 51), the requested method up to iteration 2b, then 0;
// columns outer, immediate updates, float sums.
void referenceRepair(Fits &a, std::vector<float> l, int method, int b) {
    const int n1 = static_cast<int>(a.axisLength(1)), n2 = static_cast<int>(a.axisLength(2));
    for (int it = 0; it < 51; ++it) {
        double total = 0;
        for (float v : l) total += v;
        if (!(total > 0)) break;
        const int m = it <= 2 * b ? method : 0;
        for (int x = 0; x < n1; ++x)
            for (int y = 0; y < n2; ++y) {
                if (l[x + n1 * y] == 0) continue;
                float sum = 0;
                int count = 0;
                for (int yy = y - (m == 1 ? 0 : b); yy <= y + (m == 1 ? 0 : b); ++yy)
                    for (int xx = x - (m == 2 ? 0 : b); xx <= x + (m == 2 ? 0 : b); ++xx) {
                        if (xx < 0 || yy < 0 || xx >= n1 || yy >= n2 || l[xx + n1 * yy] != 0)
                            continue;
                        sum += a.r4data[xx + n1 * yy];
                        ++count;
                    }
                if (!count) continue;
                a.r4data[x + n1 * y] = sum / count;
                l[x + n1 * y] = 0;
            }
    }
}

Fits gradient(int n1, int n2) {
    Fits f = flat(n1, n2, 1, 0.0f);
    for (int y = 1; y <= n2; ++y)
        for (int x = 1; x <= n1; ++x) at(f, x, y) = static_cast<float>(100 * x + y);
    return f;
}

TEST(DeadPixels, RepairsFollowTheirIterations) {
    std::vector<std::vector<int>> corner, row, scattered;
    for (int x = 1; x <= 3; ++x)
        for (int y = 1; y <= 3; ++y) corner.push_back({x, y});
    for (int x = 1; x <= 8; ++x) row.push_back({x, 4});
    std::mt19937 gen(3);
    for (int k = 0; k < 20; ++k)
        scattered.push_back({1 + static_cast<int>(gen() % 8), 1 + static_cast<int>(gen() % 8)});
    struct repairCase {
        const std::vector<std::vector<int>> &dead;
        int method, box;
    };
    const repairCase cases[] = {{corner, 0, 1}, {row, 1, 1}, {row, 2, 2}, {scattered, 0, 2},
                                {scattered, 1, 1}, {scattered, 2, 1}, {scattered, 7, 1}};
    for (const repairCase &c : cases) {
        Fits image = gradient(8, 8), expected = gradient(8, 8);
        const Fits list = listOf(image, c.dead);
        std::vector<float> l(list.r4data, list.r4data + list.elementCount);
        referenceRepair(expected, l, c.method, c.box);
        ASSERT_TRUE(image.dpixapply(list, c.method, c.box));
        for (txint64 i = 0; i < image.elementCount; ++i)
            ASSERT_EQ(image.r4data[i], expected.r4data[i]) << c.method << " " << c.box;
    }
    // The corner: (1, 1), (1, 2), (2, 1) have no good neighbour in the first
    // iteration; in the second (1, 1) comes first and takes (2, 2) alone.
    Fits image = gradient(8, 8);
    ASSERT_TRUE(image.dpixapply(listOf(image, corner), 0, 1));
    EXPECT_EQ(at(image, 1, 1), at(image, 2, 2));
    EXPECT_EQ(at(image, 1, 2), (at(image, 1, 1) + at(image, 1, 3) + at(image, 2, 2) +
                                at(image, 2, 3)) / 4.0f);
    // A row dead from end to end: method 1 finds nothing in its 2b + 1
    // iterations, so the box average repairs it as if asked for at once.
    Fits byRow = gradient(8, 8), byBox = gradient(8, 8);
    ASSERT_TRUE(byRow.dpixapply(listOf(byRow, row), 1, 1));
    ASSERT_TRUE(byBox.dpixapply(listOf(byBox, row), 0, 1));
    for (txint64 i = 0; i < byRow.elementCount; ++i) ASSERT_EQ(byRow.r4data[i], byBox.r4data[i]);
    // A list of zeros and negatives changes nothing.
    Fits untouched = gradient(8, 8);
    Fits negative = listOf(untouched, {});
    at(negative, 2, 2) = -3.0f;
    ASSERT_TRUE(untouched.dpixapply(negative, 0, 1));
    for (txint64 i = 0; i < untouched.elementCount; ++i)
        ASSERT_EQ(untouched.r4data[i], gradient(8, 8).r4data[i]);
}

TEST(DeadPixels, RefusedLists) {
    CapturedConsole console;
    Fits image = flat(4, 4, 1, 1.0f);
    Fits small = flat(4, 3, 1, 1.0f);
    EXPECT_FALSE(image.dpixapply(small, 0, 1));
    Fits cube = flat(4, 4, 4, 1.0f);
    EXPECT_FALSE(cube.dpixapply(listOf(cube, {{2, 2, 2}}), 3, 5));
    EXPECT_TRUE(cube.dpixapply(listOf(cube, {}), 3, 4));
    EXPECT_EQ(console.texts(),
              (QStringList{"dpixapply: dead-pixel list and image differ in size",
                           "dpixapply: box size must be at most 4 for method 3",
                           "0 out of 0 dead pixels replaced"}));
}

TEST(DeadPixels, CubeDetectionLeavesTheOuterLayers) {
    CapturedConsole console;
    Fits cube = flat(12, 12, 12, 10.0f);
    // Hot voxels everywhere, none next to another.
    std::vector<std::vector<int>> hot;
    for (int z = 1; z <= 12; z += 3)
        for (int y = 1; y <= 12; y += 3)
            for (int x = 1; x <= 12; x += 3) {
                at(cube, x, y, z) = 1000.0f;
                hot.push_back({x, y, z});
            }
    Fits list;
    ASSERT_TRUE(list.copy(cube));
    ASSERT_TRUE(list.dpixcreate(5.0f, 1, 1));
    EXPECT_EQ(list.bitpix, Fits::I1);
    int marked = 0;
    for (const auto &p : hot) {
        const bool inner = p[0] >= 2 && p[0] <= 10 && p[1] >= 2 && p[1] <= 10 && p[2] >= 2 &&
                           p[2] <= 10;
        EXPECT_EQ(list.valueAt(list.pixelIndex1(p[0], p[1], p[2])), inner ? 1.0 : 0.0);
        marked += inner;
    }
    // Neighbours of an inner hot voxel see it in their mean: 990 / 26 > 5.
    EXPECT_GT(list.getSum(), marked);
    EXPECT_EQ(console.texts().last(),
              QString("Number of dead pixels: %1").arg(static_cast<int>(list.getSum())));
}

TEST(DeadPixels, CubeDetectionReadsEveryTypeAlike) {
    // Random data with zeros, NaN and infinities: the R4 path and the
    // path of the other types mark the same voxels.
    std::mt19937 gen(8);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    Fits r4 = flat(9, 8, 7, 0.0f);
    for (txint64 i = 0; i < r4.elementCount; ++i) r4.r4data[i] = noise(gen);
    for (txint64 i = 3; i < r4.elementCount; i += 17) r4.r4data[i] = 0.0f;
    r4.r4data[100] = NAN;
    r4.r4data[200] = INFINITY;
    Fits r8;
    ASSERT_TRUE(r8.copy(r4));
    ASSERT_TRUE(r8.setType(Fits::R8, 1.0, 0.0));
    for (int b : {1, 2}) {
        Fits a, c;
        ASSERT_TRUE(a.copy(r4));
        ASSERT_TRUE(c.copy(r8));
        ASSERT_TRUE(a.dpixcreate(2.0f, b, 1));
        ASSERT_TRUE(c.dpixcreate(2.0f, b, 1));
        EXPECT_GT(a.getSum(), 0.0);
        for (txint64 i = 0; i < a.elementCount; ++i) ASSERT_EQ(a.i1data[i], c.i1data[i]) << i;
    }
}

TEST(DeadPixels, BezierRepairNeedsHalfTheCube) {
    // The 26 neighbours of a dead voxel: k of them exactly 0 (unusable).
    for (int k : {13, 14}) {
        CapturedConsole console;
        Fits cube = flat(5, 5, 5, 4.0f);
        at(cube, 3, 3, 3) = 99.0f;
        int zeroed = 0;
        for (int dz = -1; dz <= 1 && zeroed < k; ++dz)
            for (int dy = -1; dy <= 1 && zeroed < k; ++dy)
                for (int dx = -1; dx <= 1 && zeroed < k; ++dx) {
                    if (!dx && !dy && !dz) continue;
                    at(cube, 3 + dx, 3 + dy, 3 + dz) = 0.0f;
                    ++zeroed;
                }
        ASSERT_TRUE(cube.dpixapply(listOf(cube, {{3, 3, 3}}), 3, 1));
        if (k == 13) {
            EXPECT_NEAR(at(cube, 3, 3, 3), 4.0f, 1e-5) << k;
            EXPECT_EQ(console.texts(), (QStringList{"Bezier interpolation: iteration #1",
                                                    "1 out of 1 dead pixels replaced"}));
        } else {
            EXPECT_EQ(at(cube, 3, 3, 3), 99.0f);
            EXPECT_EQ(console.texts(), (QStringList{"Bezier interpolation: iteration #1",
                                                    "Bezier: 0 out of 1 dead pixels replaced"}));
        }
    }
}

TEST(Bezier, CurvesAndEstimates) {
    // bezierPoint: degree 0 is the point, degree 1 at 0.5 the mean.
    const BezierPoint p[2] = {{1, 2, 3, 4}, {3, 4, 5, 8}};
    BezierPoint out{};
    bezierPoint(p, 0, 0.3, 1.0, out);
    EXPECT_EQ(out.x, 1.0);
    EXPECT_EQ(out.value, 4.0);
    out = BezierPoint{};
    bezierPoint(p, 1, 0.5, 0.5, out);
    EXPECT_EQ(out.x, 2.0);
    EXPECT_EQ(out.value, 6.0);
    // A 3 x 1 x 1 block (2, ?, 4) gives 3.
    float values[3] = {2, -50, 4};
    const int16_t codes[3] = {0, 1, 0};
    EXPECT_NEAR(bezierInterpolate(values, codes, {3, 1, 1}), 3.0f, 1e-6);
    EXPECT_NEAR(values[1], 3.0f, 1e-6);
    // Without a wanted cell the block stays and the result is NaN.
    float kept[3] = {2, 5, 4};
    const int16_t none[3] = {0, -1, 0};
    EXPECT_TRUE(std::isnan(bezierInterpolate(kept, none, {3, 1, 1})));
    EXPECT_EQ(kept[1], 5.0f);
    // bezier1d of a ramp without wanted points keeps the ramp within the
    // sampling step; a wanted point in the middle is filled.
    std::vector<float> ramp(50);
    std::vector<uint16_t> known(50, 0);
    for (int i = 0; i < 50; ++i) ramp[i] = 2.0f * i;
    std::vector<float> filled = ramp;
    ASSERT_TRUE(bezier1d(ramp.data(), known.data(), {50, 1, 1}, 100));
    for (int i = 0; i < 50; ++i) EXPECT_NEAR(ramp[i], 2.0f * i, 2.0f * 50 / 100);
    known[20] = 2;
    filled[20] = -1000.0f;
    ASSERT_TRUE(bezier1d(filled.data(), known.data(), {50, 1, 1}, 100));
    EXPECT_NEAR(filled[20], 40.0f, 1.0f);
    // More than 1000 points of one kind are refused, nothing changed.
    CapturedConsole console;
    std::vector<float> many(1001, 1.0f);
    std::vector<uint16_t> codes1001(1001, 0);
    many[0] = 7.0f;
    EXPECT_FALSE(bezier1d(many.data(), codes1001.data(), {1001, 1, 1}, 100));
    EXPECT_EQ(many[0], 7.0f);
    EXPECT_EQ(console.texts(), QStringList{"bezier1d: more than 1000 points"});
}

TEST(Bezier, ImagesFromTheirNeighbourhoods) {
    CapturedConsole console;
    Fits image = flat(40, 30, 1, 6.5f), result;
    ASSERT_TRUE(image.bezier(result, 1));
    ASSERT_EQ(result.elementCount, 1200);
    for (txint64 i = 0; i < result.elementCount; ++i) ASSERT_NEAR(result.r4data[i], 6.5f, 1e-5);
    EXPECT_EQ(console.texts(), QStringList{"1000"});
    console.clear();
    Fits small = flat(3, 3, 3, 1.0f);
    EXPECT_FALSE(small.bezier(result, 5));
    EXPECT_EQ(console.texts(), QStringList{"bezier: half-width must be at most 4"});
    // The largest accepted cube (9^3 = 729 points) reads nothing outside.
    Fits cube = flat(3, 3, 2, 2.0f);
    ASSERT_TRUE(cube.bezier(result, 4));
    for (txint64 i = 0; i < result.elementCount; ++i) ASSERT_NEAR(result.r4data[i], 2.0f, 1e-4);
}

// Every pixel of an image of random values, edges and corners included,
// is exactly what bezierInterpolate makes of the pixel's own cube (its
// neighbours in the cube, cells outside the image coded -1, itself wanted),
// for each half-width and for images, cubes and lines; and of every type.
TEST(Bezier, EachPixelIsTheEstimateOfItsOwnCube) {
    CapturedConsole console;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-50.0f, 50.0f);
    struct shape {
        txint64 n1, n2, n3;
        int n;
        int bitpix;
    };
    for (const shape &s : {shape{9, 7, 1, 1, Fits::R4}, shape{6, 5, 4, 2, Fits::R4},
                           shape{1, 12, 1, 2, Fits::R8}, shape{5, 4, 3, 4, Fits::I2},
                           shape{11, 1, 1, 3, Fits::R4}}) {
        Fits image;
        ASSERT_TRUE(image.create(s.n1, s.n2, s.n3, s.bitpix));
        for (txint64 i = 0; i < image.elementCount; ++i)
            image.setValue(std::round(value(random) * 10) / 10.0, static_cast<int>(i % s.n1 + 1),
                           static_cast<int>(i / s.n1 % s.n2 + 1),
                           static_cast<int>(i / s.n1 / s.n2 + 1));
        Fits result;
        ASSERT_TRUE(image.bezier(result, s.n));
        const int c = 2 * s.n + 1;
        std::vector<float> cube(static_cast<size_t>(c * c * c));
        std::vector<int16_t> codes(cube.size());
        for (txint64 x = 0; x < s.n1; ++x)
            for (txint64 y = 0; y < s.n2; ++y)
                for (txint64 z = 0; z < s.n3; ++z) {
                    size_t cell = 0;
                    for (int dz = -s.n; dz <= s.n; ++dz)
                        for (int dy = -s.n; dy <= s.n; ++dy)
                            for (int dx = -s.n; dx <= s.n; ++dx, ++cell) {
                                const txint64 xx = x + dx, yy = y + dy, zz = z + dz;
                                const bool inside = xx >= 0 && yy >= 0 && zz >= 0 &&
                                                    xx < s.n1 && yy < s.n2 && zz < s.n3;
                                codes[cell] = inside ? 0 : -1;
                                cube[cell] = inside ? static_cast<float>(image.valueAt(
                                                          xx + s.n1 * (yy + s.n2 * zz)))
                                                    : 0.0f;
                            }
                    codes[cube.size() / 2] = 1;
                    const float expected = bezierInterpolate(
                        cube.data(), codes.data(),
                        {static_cast<uint16_t>(c), static_cast<uint16_t>(c),
                         static_cast<uint16_t>(c)});
                    ASSERT_EQ(result.r4data[x + s.n1 * (y + s.n2 * z)], expected)
                        << s.n1 << "x" << s.n2 << "x" << s.n3 << " n " << s.n << " at " << x
                        << "," << y << "," << z;
                }
    }
}

// A set interrupt flag stops the estimate before its first pixel: the call
// fails and prints nothing.
TEST(Bezier, TheInterruptStopsIt) {
    CapturedConsole console;
    Fits image = flat(40, 40, 1, 1.0f), result;
    operationInterruptFlag.store(1);
    const bool done = image.bezier(result, 2);
    operationInterruptFlag.store(0);
    EXPECT_FALSE(done);
    EXPECT_TRUE(console.texts().isEmpty()) << console.texts().join("\n").toStdString();
}

TEST(DeadPixelTable, FixedWidthEntriesRepairInFileOrder) {
    Fits image = gradient(8, 8);
    // Pixel (2, 2) from (1, 1) and (3, 3), as "%4i %4i %1i %4i ..." writes
    // it; then (4, 4) from (2, 2), which by then holds its new value, in
    // fixed columns of four (the count and the first entry run together).
    // Then an entry with n = 9 and one naming a neighbour outside the image.
    const std::string table =
        "     4   2    2 2    1    1    3    3    0    0    0    0    0    0    0    0    0    0"
        "    0    0\n"
        "   4   4 1   2   2   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n"
        "   5   5 9   1   1   1   1   1   1   1   1   1   1   1   1   1   1   1   1\n"
        "   6   6 1   9   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
    const std::string path = writeFile(table);
    Fits original = gradient(8, 8);
    ASSERT_TRUE(image.applyDeadPixelTable(path.c_str()));
    unlink(path.c_str());
    const float p22 = (at(original, 1, 1) + at(original, 3, 3)) / 2.0f;
    EXPECT_EQ(at(image, 2, 2), p22);
    EXPECT_EQ(at(image, 4, 4), p22);
    EXPECT_EQ(at(image, 5, 5), at(original, 5, 5));
    EXPECT_EQ(at(image, 6, 6), at(original, 6, 6));
    // Random bytes read nothing outside the tables or the image.
    std::mt19937 gen(5);
    for (int f = 0; f < 1000; ++f) {
        std::string bytes(static_cast<size_t>(gen() % 400), ' ');
        for (char &c : bytes) c = static_cast<char>(gen() % 3 ? '0' + gen() % 10 : gen() % 256);
        const std::string p = writeFile(bytes);
        Fits target = gradient(8, 8);
        ASSERT_TRUE(target.applyDeadPixelTable(p.c_str()));
        unlink(p.c_str());
    }
    Fits missing = gradient(4, 4);
    EXPECT_TRUE(missing.applyDeadPixelTable("/nonexistent/table.txt"));
}

} // namespace
