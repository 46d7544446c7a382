// Index boxes, range specifications and the partial assignment and
// arithmetic members: boxes, flat runs, index lists, in-range forms and box
// files. Fixtures are small arrays built from their coordinates; scaled
// integer fixtures are made by setType on the values.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_sink.h"
#include "index_fixtures.h"

// The fixture builders the index tests share.
namespace indexfixtures {

// The formula gives physical values at coordinates counted from 0. They are written as R8 first
// and then converted, so for a scaled integer type the stored number is (value - zero) / scale. A
// failed ASSERT leaves this helper but not the calling test.
void makeArray(Fits &f, int type, txint64 n1, txint64 n2, txint64 n3, const Formula &value,
               double scale, double zero) {
    ASSERT_TRUE(f.create(n1, n2, n3, Fits::R8));
    for (txint64 z = 0; z < n3; ++z)
        for (txint64 y = 0; y < n2; ++y)
            for (txint64 x = 0; x < n1; ++x) f.r8data[f.pixelIndex(x, y, z)] = value(x, y, z);
    ASSERT_TRUE(f.setType(type, scale, zero));
}

// The list becomes an n x 1 x 1 array, the shape used below for index lists and one-dimensional
// operands.
void makeList(Fits &f, int type, const std::vector<double> &values, double scale, double zero) {
    makeArray(
        f, type, static_cast<txint64>(values.size()), 1, 1,
        [&](txint64 x, txint64, txint64) { return values[static_cast<size_t>(x)]; }, scale, zero);
}

// valueAt applies the scaling, so the result compares physical values whatever the storage type.
std::vector<double> valuesOf(const Fits &f) {
    std::vector<double> v;
    for (txint64 i = 0; i < f.elementCount; ++i) v.push_back(f.valueAt(i));
    return v;
}

} // namespace indexfixtures

using namespace indexfixtures;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

QStringList lines(std::initializer_list<const char *> texts) {
    QStringList l;
    for (const char *t : texts) l << QString::fromUtf8(t);
    return l;
}

// Inclusive pixel bounds counted from 1. As input they may also be zero, negative or reversed,
// which normalizeBox has to resolve.
struct Box6 {
    int x1, x2, y1, y2, z1, z2;
};

// Comparing the bounds one by one lets a failure name the one that differs.
void expectBox(const Box6 &b, const Box6 &want) {
    EXPECT_EQ(b.x1, want.x1);
    EXPECT_EQ(b.x2, want.x2);
    EXPECT_EQ(b.y1, want.y1);
    EXPECT_EQ(b.y2, want.y2);
    EXPECT_EQ(b.z1, want.z1);
    EXPECT_EQ(b.z2, want.z2);
}

// Binary mode keeps line ends such as \r\n exactly as given. The check is an EXPECT because ASSERT
// cannot be used in a function that returns a value. The caller removes the file.
std::string temporaryFile(const char *name, const std::string &content) {
    const std::string path = ::testing::TempDir() + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    return path;
}

} // namespace

// ---- Boxes -------------------------------------------------------------------------

TEST(FitsBoxes, OpenBoundsNormaliseOnEachAxisByItsOwnLength) {
    Fits image, cube;
    ASSERT_TRUE(image.create(100, 50, Fits::R4));
    ASSERT_TRUE(cube.create(64, 64, 10, Fits::R4));
    // A bound below 1 is open when its partner is positive: on 100 columns {5, 0} becomes 5:100
    // and {-3, 5} becomes 1:5. The pair -1, -1 names the whole axis, and a reversed pair such as
    // {10, 3} is swapped. An image has a z axis of length 1, so open z bounds end at 1:1.
    struct Case {
        const Fits *array;
        Box6 in, out;
    } cases[] = {
        {&image, {5, 0, 1, 1, -1, -1}, {5, 100, 1, 1, 1, 1}},
        {&image, {10, 3, 1, 1, 1, 1}, {3, 10, 1, 1, 1, 1}},
        {&image, {-3, 5, 1, 1, 1, 1}, {1, 5, 1, 1, 1, 1}},
        {&image, {0, 10, 1, 1, 1, 1}, {1, 10, 1, 1, 1, 1}},
        {&image, {-1, -1, 1, 1, 1, 1}, {1, 100, 1, 1, 1, 1}},
        {&image, {1, 1, 7, 0, 1, 1}, {1, 1, 7, 50, 1, 1}},
        {&image, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}},
        {&image, {1, 1, 1, 1, -1, -1}, {1, 1, 1, 1, 1, 1}},
        {&image, {1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1}},
        {&cube, {1, 1, 1, 1, 4, 0}, {1, 1, 1, 1, 4, 10}},
        {&cube, {-1, -1, -1, -1, -1, -1}, {1, 64, 1, 64, 1, 10}},
    };
    CapturedConsole console;
    for (const Case &c : cases) {
        // normalizeBox writes its results into its arguments, so it works on a copy and the case
        // stays usable for the message.
        Box6 b = c.in;
        ASSERT_TRUE(c.array->normalizeBox(b.x1, b.x2, b.y1, b.y2, b.z1, b.z2)) << c.in.x1;
        expectBox(b, c.out);
    }
    EXPECT_TRUE(console.texts().isEmpty());
}

TEST(FitsBoxes, BoxesOutsideAreRefusedWithTheNormalisedValuesAndNeverClamped) {
    Fits image;
    ASSERT_TRUE(image.create(100, 50, Fits::R4));
    // Open bounds are filled in and pairs swapped before the test. On y, {60, 0} first becomes
    // 60:50, then 50:60, and fails because 60 exceeds the 50 rows. {0, 0} has no positive partner
    // and is not -1, -1, so it stays as it is and is refused.
    struct Case {
        Box6 in;
        const char *message;
    } cases[] = {
        {{0, 0, 1, 1, 1, 1}, "[0:0, 1:1, 1:1] out of bounds."},
        {{-1, 0, 1, 1, 1, 1}, "[-1:0, 1:1, 1:1] out of bounds."},
        {{0, -5, 1, 1, 1, 1}, "[-5:0, 1:1, 1:1] out of bounds."},
        {{3, 200, 1, 50, 1, 1}, "[3:200, 1:50, 1:1] out of bounds."},
        {{1, 1, 1, 1, 2, 2}, "[1:1, 1:1, 2:2] out of bounds."},
        {{1, 1, 60, 0, 1, 1}, "[1:1, 50:60, 1:1] out of bounds."},
    };
    for (const Case &c : cases) {
        CapturedConsole console;
        Box6 b = c.in;
        EXPECT_FALSE(image.normalizeBox(b.x1, b.x2, b.y1, b.y2, b.z1, b.z2));
        EXPECT_EQ(console.texts(), lines({c.message}));
        expectBox(b, c.in); // the caller's values stay
    }
}

// ---- Range specifications ------------------------------------------------------------

TEST(FitsRangeSpecs, CountMustMatchTheAxesAndBoundsMustBeExact) {
    Fits spectrum, image, cube;
    ASSERT_TRUE(spectrum.create(10, 1, Fits::R4));
    ASSERT_TRUE(image.create(100, 50, Fits::R4));
    ASSERT_TRUE(cube.create(8, 6, 4, Fits::R4));
    // The count is the number of integers, two per axis, and must fit the array exactly: 2 for the
    // spectrum, 4 for the image, 6 for the cube. An image refuses 6 even when the third pair is 1,
    // 1. Unlike normalizeBox, this check neither opens nor swaps bounds.
    struct Case {
        const Fits *array;
        int count;
        std::vector<int> bounds;
        bool valid;
    } cases[] = {
        {&spectrum, 2, {1, 10}, true},         {&spectrum, 2, {3, 3}, true},
        {&spectrum, 3, {1, 10, 1}, false}, // 3 / 2 is 1, but 3 is no count
        {&spectrum, 2, {0, 5}, false},     // no open bounds
        {&spectrum, 2, {5, 3}, false},     // no swapping
        {&spectrum, 2, {1, 11}, false},        {&image, 2, {1, 10}, false},
        {&image, 4, {1, 100, 1, 50}, true},    {&image, 4, {1, 100, 0, 50}, false},
        {&image, 4, {1, 100, 1, 51}, false},   {&image, 6, {1, 1, 1, 1, 1, 1}, false},
        {&cube, 4, {1, 8, 1, 6}, false},       {&cube, 6, {1, 8, 1, 6, 1, 4}, true},
        {&cube, 6, {1, 8, 1, 6, 2, 5}, false}, {&cube, 7, {1, 8, 1, 6, 1, 4, 1}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.array->checkRangeSpec(c.count, c.bounds.data()), c.valid)
            << "count " << c.count << " bounds " << c.bounds[0] << ".." << c.bounds[1];
    // The bounds test alone: every pair against its own axis; nothing to
    // test is true.
    const int lowPlanes[] = {1, 8, 1, 6, 4, 4};
    EXPECT_TRUE(cube.checkRangeBounds(6, lowPlanes));
    // Two bounds pass on a cube here, because the bounds test does not compare the count with the
    // number of axes.
    EXPECT_TRUE(cube.checkRangeBounds(2, lowPlanes));
    EXPECT_TRUE(cube.checkRangeBounds(0, nullptr));
    const int zeroY[] = {1, 8, 0, 6};
    EXPECT_FALSE(cube.checkRangeBounds(4, zeroY));
    // An array that was not created has no valid range, not even 1, 1.
    Fits empty;
    const int one[] = {1, 1};
    EXPECT_FALSE(empty.checkRangeSpec(2, one));
}

TEST(FitsRangeSpecs, ClampPullsEveryPairIntoItsAxis) {
    Fits spectrum, image;
    ASSERT_TRUE(spectrum.create(100, 1, Fits::R4));
    ASSERT_TRUE(image.create(100, 50, Fits::R4));
    // A low bound below 1 becomes 1 and a high bound below 1 becomes the axis length, so {80, -3}
    // gives 80, 100. Reversed pairs are put in order: {150, 20} ends as 20, 100 after 150 is cut
    // to the length.
    struct Case {
        int lo, hi, wantLo, wantHi;
    } cases[] = {
        {0, 500, 1, 100}, {80, -3, 80, 100}, {150, 20, 20, 100}, {7, 3, 3, 7}, {-9, -9, 1, 100},
    };
    for (const Case &c : cases) {
        int b[2] = {c.lo, c.hi};
        ASSERT_TRUE(spectrum.clampRangeSpec(2, b));
        EXPECT_EQ(b[0], c.wantLo) << c.lo << ", " << c.hi;
        EXPECT_EQ(b[1], c.wantHi) << c.lo << ", " << c.hi;
    }
    int rect[4] = {0, 500, 40, 90};
    ASSERT_TRUE(image.clampRangeSpec(4, rect));
    // The pairs use different lengths: 500 is cut to the 100 columns, 90 to the 50 rows.
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{1, 100, 40, 50}));
    int pair[2] = {0, 500};
    // Clamping repairs bounds but not a wrong count; an image needs four bounds, and the refused
    // pair must come back untouched.
    EXPECT_FALSE(image.clampRangeSpec(2, pair));
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 500);
}

// ---- Boxes and flat runs ----------------------------------------------------------------

TEST(FitsSetRange, ValueIntoScaledIntegersMakesR4KeepingTheOldValues) {
    // With scale 2 and zero 100 the stored number is the element's flat index, so element 5 holds
    // 110 as a stored 5. A conversion that forgot the scaling would leave 5 where 110 is expected.
    const Formula old = [](txint64 x, txint64 y, txint64) { return 100.0 + 2.0 * (x + 4 * y); };
    Fits a;
    makeArray(a, Fits::I2, 4, 4, 1, old, 2.0, 100.0);
    ASSERT_EQ(a.i2data[5], 5);
    CapturedConsole console;
    ASSERT_TRUE(a.setRange(5.0, 1, 2, 1, 2, 1, 1));
    EXPECT_EQ(a.bitpix, Fits::R4);
    // The values are now stored unscaled, so the old factors must be reset or they would be
    // applied a second time.
    EXPECT_EQ(a.bscale, 1.0);
    EXPECT_EQ(a.bzero, 0.0);
    // The box 1:2 by 1:2 counts from 1; in these loops that is x < 2 and y < 2.
    for (txint64 y = 0; y < 4; ++y)
        for (txint64 x = 0; x < 4; ++x)
            EXPECT_EQ(a.r4data[x + 4 * y], x < 2 && y < 2 ? 5.0f : old(x, y, 0)) << x << "," << y;
    EXPECT_TRUE(console.texts().isEmpty());
}

TEST(FitsSetRange, BoxOutsidePrintsBothLinesAndChangesNothing) {
    // Two layers report. The normaliser prints the bounds as it resolved them, with a final
    // period, then setRange prints the caller's own bounds without one. {8, 2, 0, 9, -1, -1}
    // therefore appears first as 2:8, 1:9, 1:1 and then unchanged; it fails because there are 4
    // rows and not 9.
    struct Case {
        Box6 box;
        QStringList messages;
    } cases[] = {
        {{0, -5, 1, 1, 1, 1},
         lines({"[-5:0, 1:1, 1:1] out of bounds.", "[0:-5, 1:1, 1:1] out of bounds"})},
        {{0, 0, 1, 1, 1, 1},
         lines({"[0:0, 1:1, 1:1] out of bounds.", "[0:0, 1:1, 1:1] out of bounds"})},
        {{5, 200, 1, 1, 1, 1},
         lines({"[5:200, 1:1, 1:1] out of bounds.", "[5:200, 1:1, 1:1] out of bounds"})},
        {{8, 2, 0, 9, -1, -1},
         lines({"[2:8, 1:9, 1:1] out of bounds.", "[8:2, 0:9, -1:-1] out of bounds"})},
    };
    for (const Case &c : cases) {
        Fits a;
        makeArray(
            a, Fits::I2, 100, 4, 1, [](txint64 x, txint64, txint64) { return double(x); }, 2.0,
            100.0);
        CapturedConsole console;
        const Box6 &b = c.box;
        EXPECT_FALSE(a.setRange(7.0, b.x1, b.x2, b.y1, b.y2, b.z1, b.z2));
        EXPECT_EQ(console.texts(), c.messages);
        // Type and scaling are still the old ones, so the box has to be checked before the
        // conversion to R4.
        EXPECT_EQ(a.bitpix, Fits::I2);
        EXPECT_EQ(a.bscale, 2.0);
        EXPECT_EQ(a.bzero, 100.0);
    }
}

TEST(FitsSetRange, SourceFillsTheBoxInStorageOrderWhateverItsShape) {
    // Both sources hold 1 to 12, one as 3 x 4 and one as a flat list. The target box is 4 x 3, so
    // just the element count matches and the shape must not matter.
    Fits src3x4, src1d;
    makeArray(src3x4, Fits::I2, 3, 4, 1,
              [](txint64 x, txint64 y, txint64) { return double(1 + x + 3 * y); });
    makeList(src1d, Fits::R4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    for (const Fits *src : {&src3x4, &src1d}) {
        Fits a;
        makeArray(a, Fits::R8, 10, 10, 1, [](txint64, txint64, txint64) { return -1.0; });
        ASSERT_TRUE(a.setRange(*src, 2, 5, 3, 5, 1, 1));
        // The loops visit the box in storage order, x fastest, and next advances just inside it,
        // so it tracks the source element due at that place.
        double next = 1.0;
        for (txint64 y = 0; y < 10; ++y)
            for (txint64 x = 0; x < 10; ++x) {
                const bool inBox = x >= 1 && x <= 4 && y >= 2 && y <= 4;
                EXPECT_EQ(a.r8data[x + 10 * y], inBox ? next++ : -1.0) << x << "," << y;
            }
    }
    // A 10 x 1 source fills a 1 x 10 column.
    Fits column, row;
    makeArray(column, Fits::R4, 3, 10, 1, [](txint64, txint64, txint64) { return 0.0; });
    makeList(row, Fits::R8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // The -1, -1 pair opens y to all 10 rows. Column 2 of a 3-column array lies at flat index 1 +
    // 3 * y.
    ASSERT_TRUE(column.setRange(row, 2, 2, -1, -1, 1, 1));
    for (txint64 y = 0; y < 10; ++y) EXPECT_EQ(column.r4data[1 + 3 * y], float(y + 1));
}

TEST(FitsSetRange, SourceOfAnotherSizeIsRefusedBeforeTheConversion) {
    Fits a, eleven;
    makeArray(a, Fits::I2, 10, 10, 1, [](txint64 x, txint64, txint64) { return double(x); });
    makeList(eleven, Fits::R8, std::vector<double>(11, 3.0));
    CapturedConsole console;
    // The box 2:5 by 3:5 holds 4 * 3 = 12 elements against 11 in the source. The message gives the
    // box size first, and a must still be I2 afterwards.
    EXPECT_FALSE(a.setRange(eleven, 2, 5, 3, 5, 1, 1));
    EXPECT_EQ(console.texts(), lines({"Arrays [4x3x1] and [11x1x1] are not of the same size."}));
    EXPECT_EQ(a.bitpix, Fits::I2);
    console.clear();
    // A box out of bounds prints only the normaliser's line here.
    EXPECT_FALSE(a.setRange(eleven, 0, 0, 1, 1, 1, 1));
    EXPECT_EQ(console.texts(), lines({"[0:0, 1:1, 1:1] out of bounds."}));
}

TEST(FitsSetRange, WritesR4InSinglePrecisionAndCubesPlaneByPlane) {
    Fits a;
    makeArray(a, Fits::R4, 3, 3, 3, [](txint64, txint64, txint64) { return 0.0; });
    // The argument is a double, but an R4 array must end up with the float nearest to 0.1; a
    // comparison with the double 0.1 would fail. The box covers columns 2 to 3 of row 1 in planes
    // 2 and 3.
    ASSERT_TRUE(a.setRange(0.1, 2, 3, 1, 1, 2, 3));
    for (txint64 z = 0; z < 3; ++z)
        for (txint64 y = 0; y < 3; ++y)
            for (txint64 x = 0; x < 3; ++x)
                EXPECT_EQ(a.r4data[a.pixelIndex(x, y, z)],
                          x >= 1 && y == 0 && z >= 1 ? 0.1f : 0.0f);
}

TEST(FitsSetRawRange, FlatRunsWithinTheArrayOnly) {
    Fits a;
    makeArray(a, Fits::I4, 4, 3, 1,
              [](txint64 x, txint64 y, txint64) { return double(x + 4 * y); });
    // Flat positions count from 1 and both ends are included, so 12, 12 is just the last of the 4
    // x 3 elements.
    ASSERT_TRUE(a.setRawRange(-2.5, 12, 12));
    // I4 data become R8, which holds each of them.
    EXPECT_EQ(a.bitpix, Fits::R8);
    for (txint64 i = 0; i < 11; ++i) EXPECT_EQ(a.r8data[i], double(i));
    EXPECT_EQ(a.r8data[11], -2.5);
    // Rows are 4 long, so positions 3 to 6 take the last two elements of the first row and the
    // first two of the second.
    ASSERT_TRUE(a.setRawRange(9.0, 3, 6)); // across rows
    EXPECT_EQ(valuesOf(a), (std::vector<double>{0, 1, 9, 9, 9, 9, 6, 7, 8, 9, 10, -2.5}));
    // Flat runs have none of the box conveniences: 0 is not an open bound and -1, -1 does not mean
    // the whole array. A run that starts inside but ends past the third element is refused as a
    // whole, not cut.
    const std::pair<txint64, txint64> refused[] = {{0, 3}, {3, 13}, {5, 4}, {-1, -1}, {13, 13}};
    for (const auto &r : refused) {
        Fits b;
        makeList(b, Fits::I2, {1, 2, 3});
        CapturedConsole console;
        EXPECT_FALSE(b.setRawRange(1.0, r.first, r.second)) << r.first << ".." << r.second;
        EXPECT_EQ(console.texts().size(), 1);
        EXPECT_TRUE(console.texts().value(0).startsWith("the range ")) << console.texts().join("|").toStdString();
        EXPECT_TRUE(console.texts().value(0).endsWith(" is out of bounds: the array has 3 elements"));
        EXPECT_EQ(b.bitpix, Fits::I2);
    }
}

// ---- Complex targets ------------------------------------------------------------------------

TEST(FitsPartialForms, ComplexTargetsAreRefusedSilentlyAndUnchanged) {
    // The operands are valid for a 2 x 2 array: indices 1 and 2 exist, spec covers the 4 elements
    // and other has 4 values. That leaves the complex type as the reason for a refusal.
    Fits other, indices;
    makeList(other, Fits::R8, {1, 2, 3, 4});
    makeList(indices, Fits::I4, {1, 2});
    const int spec[] = {1, 2, 1, 2};
    std::string boxFile = temporaryFile("complex_boxes.txt", "1,1\n");
    // Each entry pairs a name for failure messages with a call, so one loop checks the whole
    // family. The lambdas hold references to other, indices and spec, which must outlive the loop.
    const std::vector<std::pair<const char *, std::function<bool(Fits &)>>> members = {
        {"setRange(double)", [](Fits &a) { return a.setRange(1.0, 1, 2, 1, 2, 1, 1); }},
        {"setRange(Fits)", [&](Fits &a) { return a.setRange(other, 1, 2, 1, 2, 1, 1); }},
        {"setRawRange", [](Fits &a) { return a.setRawRange(1.0, 1, 2); }},
        {"setAtIndices", [&](Fits &a) { return a.setAtIndices(1.0, indices); }},
        {"addAtIndices", [&](Fits &a) { return a.addAtIndices(1.0, indices); }},
        {"subAtIndices", [&](Fits &a) { return a.subAtIndices(1.0, indices); }},
        {"mulAtIndices", [&](Fits &a) { return a.mulAtIndices(2.0, indices); }},
        {"divAtIndices", [&](Fits &a) { return a.divAtIndices(2.0, indices); }},
        {"incRange", [&](Fits &a) { return a.incRange(4, spec); }},
        {"decRange", [&](Fits &a) { return a.decRange(4, spec); }},
        {"addRange(double)", [&](Fits &a) { return a.addRange(1.0, 4, spec); }},
        {"subRange(double)", [&](Fits &a) { return a.subRange(1.0, 4, spec); }},
        {"mulRange(double)", [&](Fits &a) { return a.mulRange(2.0, 4, spec); }},
        {"divRange(double)", [&](Fits &a) { return a.divRange(2.0, 4, spec); }},
        {"addRange(Fits)", [&](Fits &a) { return a.addRange(other, 4, spec); }},
        {"subRange(Fits)", [&](Fits &a) { return a.subRange(other, 4, spec); }},
        {"mulRange(Fits)", [&](Fits &a) { return a.mulRange(other, 4, spec); }},
        {"divRange(Fits)", [&](Fits &a) { return a.divRange(other, 4, spec); }},
    };
    for (const auto &m : members) {
        Fits a;
        ASSERT_TRUE(a.create(2, 2, Fits::C16));
        // A C16 element is two doubles, real then imaginary, so the 2 x 2 array has 8 numbers to
        // fill and check.
        for (int i = 0; i < 8; ++i) a.r8data[i] = i + 0.5;
        CapturedConsole console;
        EXPECT_FALSE(m.second(a)) << m.first;
        EXPECT_TRUE(console.texts().isEmpty()) << m.first;
        EXPECT_EQ(a.bitpix, Fits::C16) << m.first;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(a.r8data[i], i + 0.5) << m.first;
    }
    // The box file goes on after each refused line and is read whole.
    Fits a;
    ASSERT_TRUE(a.create(2, 2, Fits::C16));
    // The return value reports that the file was read, not that a box was set: it is true here
    // although the one line was refused and the data are still zero.
    EXPECT_TRUE(a.setRangesFromFile(1.0f, boxFile.c_str()));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a.r8data[i], 0.0);
    std::remove(boxFile.c_str());
}

// ---- Index lists --------------------------------------------------------------------------------

TEST(FitsIndexLists, IndicesTruncateAndThoseOutsideAreSkipped) {
    Fits a, indices;
    makeList(a, Fits::R8, {1, 2, 3, 4, 5});
    // Of these, 2.9 alone names an element, number 2. 0.99 and -0.5 truncate to 0, and 6 is one
    // past the end. NaN, the infinities and 1e300 fit no integer type, and converting them would
    // be undefined in C++, so they have to be sorted out as doubles.
    makeList(indices, Fits::R8,
             {2.9, 0, -4, 1e9, kNaN, kInf, -kInf, 1e300, -1e300, 6, 0.99, -0.5, 9.2e18});
    CapturedConsole console;
    ASSERT_TRUE(a.setAtIndices(7.0, indices));
    EXPECT_EQ(valuesOf(a), (std::vector<double>{1, 7, 3, 4, 5}));
    EXPECT_TRUE(console.texts().isEmpty());
}

TEST(FitsIndexLists, RepeatsApplyAgainAndScaledListsCountByValue) {
    Fits a, twice;
    makeList(a, Fits::R8, {1, 2, 3, 4, 5});
    // Element 3 is listed twice, so adding 10 gives 3 + 10 + 10 = 23. Collecting the indices into
    // a set would lose the second step.
    makeList(twice, Fits::I4, {3, 3});
    ASSERT_TRUE(a.addAtIndices(10.0, twice));
    EXPECT_EQ(valuesOf(a), (std::vector<double>{1, 2, 23, 4, 5}));

    // An I2 list with BSCALE 2 and a stored 1 names element 2.
    Fits scaled;
    // The value 2 at scale 2 is stored as 1. Reading the raw number would change element 1 instead
    // of element 2.
    makeList(scaled, Fits::I2, {2}, 2.0, 0.0);
    ASSERT_EQ(scaled.i2data[0], 1);
    ASSERT_TRUE(a.mulAtIndices(-1.0, scaled));
    EXPECT_EQ(valuesOf(a), (std::vector<double>{1, -2, 23, 4, 5}));

    // C16 indices count by modulus: |3 + 4i| = 5.
    Fits complexIndex;
    ASSERT_TRUE(complexIndex.create(1, 1, Fits::C16));
    complexIndex.r8data[0] = 3.0;
    complexIndex.r8data[1] = 4.0;
    ASSERT_TRUE(a.subAtIndices(1.0, complexIndex));
    // Element 3 is divided twice: 23 / 0 is infinite and stays so on the second pass. Element 5
    // shows the complex index at work, 5 - 1 = 4.
    ASSERT_TRUE(a.divAtIndices(0.0, twice));
    EXPECT_EQ(valuesOf(a)[4], 4.0);
    EXPECT_TRUE(std::isinf(valuesOf(a)[2]));

    // An empty list changes nothing and succeeds; an integer target becomes
    // R4 all the same.
    Fits target, none;
    // The values 4 and 5 are stored as -6 and -5 because of the zero point 10, so the check below
    // also shows that the conversion applied it.
    makeList(target, Fits::I2, {4, 5}, 1.0, 10.0);
    ASSERT_TRUE(none.create(0, 1, Fits::I4));
    ASSERT_TRUE(target.setAtIndices(0.0, none));
    EXPECT_EQ(target.bitpix, Fits::R4);
    EXPECT_EQ(valuesOf(target), (std::vector<double>{4, 5}));
}

TEST(FitsIndexLists, R4TargetsWorkInSinglePrecision) {
    Fits a, idx;
    makeList(a, Fits::R4, {1, 1});
    // Element 2 appears twice, so its sum is rounded to float after each addition. Working in
    // double and narrowing at the end could give other last bits.
    makeList(idx, Fits::I4, {1, 2, 2});
    ASSERT_TRUE(a.addAtIndices(0.1, idx));
    EXPECT_EQ(a.r4data[0], 1.0f + 0.1f);
    EXPECT_EQ(a.r4data[1], (1.0f + 0.1f) + 0.1f);
}

// ---- In-range forms -----------------------------------------------------------------------------

TEST(FitsInRange, InvalidSpecificationsAreRefusedBeforeTheConversion) {
    Fits a;
    makeArray(a, Fits::I2, 10, 8, 1, [](txint64 x, txint64, txint64) { return double(x); });
    // Two bounds would suit a spectrum, but this array is 10 x 8 and needs four. In bad the count
    // is right and the y pair starts at 0.
    const int two[] = {1, 5};
    const int bad[] = {1, 5, 0, 3};
    CapturedConsole console;
    EXPECT_FALSE(a.addRange(1.0, 2, two));
    EXPECT_FALSE(a.incRange(4, bad));
    Fits other;
    // Five values match the length of 1:5, so the refusal comes from the number of bounds and not
    // from the operand.
    makeList(other, Fits::R8, {1, 2, 3, 4, 5});
    EXPECT_FALSE(a.mulRange(other, 2, two));
    EXPECT_EQ(a.bitpix, Fits::I2);
    EXPECT_TRUE(console.texts().isEmpty());
}

TEST(FitsInRange, ArrayOfAnotherCountIsRefusedAfterTheConversion) {
    Fits a, five;
    makeArray(a, Fits::I4, 4, 4, 1,
              [](txint64 x, txint64 y, txint64) { return double(x + 4 * y); });
    makeList(five, Fits::R8, {1, 2, 3, 4, 5});
    // The range 1:3 by 1:2 has 6 elements, one more than the operand.
    const int six[] = {1, 3, 1, 2};
    CapturedConsole console;
    EXPECT_FALSE(a.addRange(five, 4, six));
    // The call fails yet leaves a as R8, with its values intact. setRange with a source differs:
    // there the size is compared first and the type stays.
    EXPECT_EQ(a.bitpix, Fits::R8);
    for (txint64 i = 0; i < 16; ++i) EXPECT_EQ(a.r8data[i], double(i));
    EXPECT_TRUE(console.texts().isEmpty());
}

TEST(FitsInRange, ValueFormsCombineEveryElementOfTheRange) {
    // The digits encode the position, so the 24 elements have distinct values and a write to the
    // wrong place shows up.
    const Formula start = [](txint64 x, txint64 y, txint64 z) {
        return double(1 + x + 10 * y + 100 * z);
    };
    // run calls the member on the array and expect gives the same arithmetic for one element, so
    // the results can be compared exactly.
    struct Case {
        const char *name;
        std::function<bool(Fits &, const int *)> run;
        std::function<double(double)> expect;
    } cases[] = {
        {"inc", [](Fits &a, const int *b) { return a.incRange(6, b); },
         [](double v) { return v + 1; }},
        {"dec", [](Fits &a, const int *b) { return a.decRange(6, b); },
         [](double v) { return v - 1; }},
        {"add", [](Fits &a, const int *b) { return a.addRange(2.5, 6, b); },
         [](double v) { return v + 2.5; }},
        {"sub", [](Fits &a, const int *b) { return a.subRange(2.5, 6, b); },
         [](double v) { return v - 2.5; }},
        {"mul", [](Fits &a, const int *b) { return a.mulRange(-3.0, 6, b); },
         [](double v) { return v * -3.0; }},
        {"div", [](Fits &a, const int *b) { return a.divRange(4.0, 6, b); },
         [](double v) { return v / 4.0; }},
    };
    const int bounds[] = {2, 3, 2, 2, 1, 2};
    for (const Case &c : cases) {
        Fits a;
        makeArray(a, Fits::R8, 4, 3, 2, start);
        ASSERT_TRUE(c.run(a, bounds)) << c.name;
        int changed = 0;
        for (txint64 z = 0; z < 2; ++z)
            for (txint64 y = 0; y < 3; ++y)
                for (txint64 x = 0; x < 4; ++x) {
                    // z is not tested because the range takes in both planes.
                    const bool inRange = x >= 1 && x <= 2 && y == 1;
                    changed += inRange;
                    EXPECT_EQ(a.r8data[a.pixelIndex(x, y, z)],
                              inRange ? c.expect(start(x, y, z)) : start(x, y, z))
                        << c.name << " " << x << "," << y << "," << z;
                }
        // 2 columns * 1 row * 2 planes = 4; this guards the inRange condition itself against a
        // slip.
        EXPECT_EQ(changed, 4);
    }
}

TEST(FitsInRange, DivisionByZeroFollowsTheFloatingPointRules) {
    Fits a;
    makeList(a, Fits::R8, {2, 0, -3, 4});
    // 2 / 0 gives infinity, 0 / 0 NaN and -3 / 0 minus infinity; the 4 lies outside the run and
    // stays.
    const int run[] = {1, 3};
    ASSERT_TRUE(a.divRange(0.0, 2, run));
    EXPECT_EQ(a.r8data[0], kInf);
    EXPECT_TRUE(std::isnan(a.r8data[1]));
    EXPECT_EQ(a.r8data[2], -kInf);
    EXPECT_EQ(a.r8data[3], 4.0);
}

TEST(FitsInRange, ArrayFormsTakeOtherInStorageOrderTargetElementFirst) {
    // The operand is a scaled integer array, so its values must be used and not its stored
    // numbers; with the raw 4 the first sum would be 64 instead of 62.
    Fits other;
    makeArray(
        other, Fits::I2, 2, 2, 1, [](txint64 x, txint64 y, txint64) { return 2.0 + x + 2 * y; },
        0.5, 0.0); // values 2, 3, 4, 5 held as stored 4 .. 10
    const int rect[] = {2, 3, 2, 3};
    struct Case {
        const char *name;
        std::function<bool(Fits &)> run;
        // e is the target element and v the operand's value. The order matters for sub and div: 60
        // - 2 = 58 and 60 / 2 = 30, not -58 and 1 / 30.
        std::function<double(double, double)> op;
    } cases[] = {
        {"add", [&](Fits &a) { return a.addRange(other, 4, rect); },
         [](double e, double v) { return e + v; }},
        {"sub", [&](Fits &a) { return a.subRange(other, 4, rect); },
         [](double e, double v) { return e - v; }},
        {"mul", [&](Fits &a) { return a.mulRange(other, 4, rect); },
         [](double e, double v) { return e * v; }},
        {"div", [&](Fits &a) { return a.divRange(other, 4, rect); },
         [](double e, double v) { return e / v; }},
    };
    for (const Case &c : cases) {
        Fits a;
        makeArray(a, Fits::R8, 4, 4, 1, [](txint64, txint64, txint64) { return 60.0; });
        ASSERT_TRUE(c.run(a)) << c.name;
        EXPECT_EQ(a.r8data[0], 60.0);
        // The range starts at pixel (2, 2), flat index 1 + 4 * 1 = 5, and takes the first operand
        // value; the next row of the range continues with the third.
        EXPECT_EQ(a.r8data[1 + 4 * 1], c.op(60, 2)) << c.name;
        EXPECT_EQ(a.r8data[2 + 4 * 1], c.op(60, 3)) << c.name;
        EXPECT_EQ(a.r8data[1 + 4 * 2], c.op(60, 4)) << c.name;
        EXPECT_EQ(a.r8data[2 + 4 * 2], c.op(60, 5)) << c.name;
    }
}

// ---- Box files ----------------------------------------------------------------------------------

TEST(FitsBoxFile, LinesNameBoxesAndARefusedLineDoesNotStopTheFile) {
    // An empty field or a star opens its axis, so " ,2" is the whole of row 2. Blank lines are
    // passed over silently. The remaining lines try a \r\n end, a line of more than 600 characters
    // that names pixel (10, 1), and a last line without a newline.
    const std::string path =
        temporaryFile("boxes.txt", "3:5,*\n ,2\n200,*\n\n  \n1,1\r\n" + std::string(300, ' ') +
                                       "10," + std::string(300, ' ') + "1\n7,8");
    Fits a;
    ASSERT_TRUE(a.create(10, 8, Fits::I2));
    CapturedConsole console;
    ASSERT_TRUE(a.setRangesFromFile(1.5f, path.c_str()));
    // Just the 200 line is reported, with the two messages setRange prints for a bad box; the
    // lines after it must still take effect.
    EXPECT_EQ(console.texts(),
              lines({"[200:200, 1:8, 1:1] out of bounds.", "[200:200, 1:8, 1:1] out of bounds"}));
    EXPECT_EQ(a.bitpix, Fits::R4);
    for (txint64 y = 1; y <= 8; ++y)
        for (txint64 x = 1; x <= 10; ++x) {
            // The terms are the accepted lines of the file, in coordinates counted from 1.
            const bool set = (x >= 3 && x <= 5) || y == 2 || (x == 7 && y == 8) ||
                             (x == 1 && y == 1) || (x == 10 && y == 1);
            EXPECT_EQ(a.r4data[(x - 1) + 10 * (y - 1)], set ? 1.5f : 0.0f) << x << "," << y;
        }
    std::remove(path.c_str());
}

TEST(FitsBoxFile, ThreeStarsSetAWholeCubeAndAMissingFileIsRefused) {
    const std::string path = temporaryFile("cube_boxes.txt", "*,*,*\n");
    Fits cube;
    makeArray(cube, Fits::R8, 3, 4, 5, [](txint64, txint64, txint64) { return 0.0; });
    ASSERT_TRUE(cube.setRangesFromFile(-2.0f, path.c_str()));
    for (txint64 i = 0; i < cube.elementCount; ++i) ASSERT_EQ(cube.r8data[i], -2.0);
    std::remove(path.c_str());

    // z ranges: "a:b" on the third field.
    const std::string planes = temporaryFile("plane_boxes.txt", "2,3,4:5\n");
    // This runs on the cube filled with -2 above, so the first three planes must keep that value.
    // Pixel (2, 3) is x = 1, y = 2 from 0, and planes 4:5 are z = 3 and 4.
    ASSERT_TRUE(cube.setRangesFromFile(9.0f, planes.c_str()));
    for (txint64 z = 0; z < 5; ++z)
        EXPECT_EQ(cube.r8data[cube.pixelIndex(1, 2, z)], z >= 3 ? 9.0 : -2.0) << z;
    std::remove(planes.c_str());

    CapturedConsole console;
    // A file that cannot be found makes the call fail, whereas a refused line inside a readable
    // file does not.
    EXPECT_FALSE(cube.setRangesFromFile(1.0f, "/nonexistent/b.txt"));
    EXPECT_EQ(console.texts(), lines({"File /nonexistent/b.txt does not exist."}));
}
