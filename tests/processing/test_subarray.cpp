// Index boxes, cutting boxes out of arrays, dropping axes of length 1,
// gathering and reindexing by flat indices, and resizing with the corner
// kept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_sink.h"

namespace {

// An R4 array whose element at 1-based (x, y, z) holds x + 1000 y + 1e6 z.
void positional(Fits &f, txint64 n1, txint64 n2, txint64 n3, int type = Fits::R4) {
    ASSERT_TRUE(f.create(n1, n2, n3, type));
    for (txint64 z = 1; z <= n3; ++z)
        for (txint64 y = 1; y <= n2; ++y)
            for (txint64 x = 1; x <= n1; ++x)
                f.setValue(double(x + 1000 * y + 1000000 * z), int(x), int(y), int(z));
}

double at(const Fits &f, txint64 x, txint64 y = 1, txint64 z = 1) {
    return f.valueAt(f.pixelIndex1(x, y, z));
}

txString text(const Fits &f, const char *key) {
    txString s;
    f.getStringKey(key, s);
    return s.stripWhiteSpace();
}

double real(const Fits &f, const char *key) {
    double v = std::numeric_limits<double>::quiet_NaN();
    f.getFloatKey(key, v);
    return v;
}

bool has(const Fits &f, const char *key) { return f.findCard(key) != nullptr; }

bool saw(const CapturedConsole &console, const char *message) {
    for (const QString &t : console.texts())
        if (t == QString::fromUtf8(message)) return true;
    return false;
}

// World-coordinate keys of every axis: CRPIXn = 10 n, CRVALn = 100 n,
// CDELTn = n / 2, CTYPEn "AXISn", CUNITn "Un".
void describeAxes(Fits &f, int axes) {
    for (int n = 1; n <= axes; ++n) {
        const std::string i = std::to_string(n);
        f.setFloatKey(("CRPIX" + i).c_str(), 10.0 * n);
        f.setFloatKey(("CRVAL" + i).c_str(), 100.0 * n);
        f.setFloatKey(("CDELT" + i).c_str(), n / 2.0);
        f.setStringKey(("CTYPE" + i).c_str(), ("AXIS" + i).c_str());
        f.setStringKey(("CUNIT" + i).c_str(), ("U" + i).c_str());
    }
}

} // namespace

// ---- Boxes ---------------------------------------------------------------------

TEST(NormalizeBox, OpenBoundsAreFilledAndBadBoxesRefused) {
    struct Case {
        txint64 n1, n2, n3;
        int in[6];
        bool ok;
        int out[6]; // normalised, or as printed when refused
    };
    const Case cases[] = {
        {100, 50, 1, {5, 0, 1, 1, -1, -1}, true, {5, 100, 1, 1, 1, 1}},
        {100, 50, 1, {0, 10, -1, -1, 1, 1}, true, {1, 10, 1, 50, 1, 1}},
        {100, 50, 1, {10, 3, -1, -1, 1, 0}, true, {3, 10, 1, 50, 1, 1}},
        {100, 50, 1, {0, 0, 1, 1, 1, 1}, false, {0, 0, 1, 1, 1, 1}},
        {100, 50, 1, {-1, 0, 1, 1, 1, 1}, false, {-1, 0, 1, 1, 1, 1}},
        {100, 50, 1, {3, 200, 1, 50, 1, 1}, false, {3, 200, 1, 50, 1, 1}},
        {100, 50, 1, {1, 1, 1, 1, 2, 2}, false, {1, 1, 1, 1, 2, 2}},
        {64, 64, 10, {-1, -1, -1, -1, 4, 0}, true, {1, 64, 1, 64, 4, 10}},
        {64, 64, 10, {-1, -1, 70, 2, 1, 1}, false, {1, 64, 2, 70, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.in[0]) + "," + std::to_string(c.in[1]) + "," +
                     std::to_string(c.in[2]) + "," + std::to_string(c.in[3]) + "," +
                     std::to_string(c.in[4]) + "," + std::to_string(c.in[5]));
        Fits f;
        ASSERT_TRUE(f.create(c.n1, c.n2, c.n3, Fits::R4));
        int b[6];
        for (int i = 0; i < 6; ++i) b[i] = c.in[i];
        CapturedConsole console;
        EXPECT_EQ(f.normalizeBox(b[0], b[1], b[2], b[3], b[4], b[5]), c.ok);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(b[i], c.ok ? c.out[i] : c.in[i]) << i;
        if (!c.ok) {
            char message[128];
            std::snprintf(message, sizeof message, "[%i:%i, %i:%i, %i:%i] out of bounds.", c.out[0],
                          c.out[1], c.out[2], c.out[3], c.out[4], c.out[5]);
            EXPECT_TRUE(saw(console, message)) << console.texts().join("|").toStdString();
        }
    }
}

// ---- Cutting boxes ----------------------------------------------------------------

TEST(ExtractSubArray, BoxesKeepValuesAndWorldCoordinates) {
    Fits image;
    positional(image, 100, 60, 1);
    image.setFloatKey("CRPIX1", 100.0);
    image.setFloatKey("CRPIX2", 50.0);
    Fits cut;
    ASSERT_TRUE(image.extractSubArray(cut, 11, 20, 21, 40, 1, 1));
    EXPECT_EQ(cut.naxis[0], 2);
    EXPECT_EQ(cut.naxis[1], 10);
    EXPECT_EQ(cut.naxis[2], 20);
    EXPECT_EQ(at(cut, 1, 1), at(image, 11, 21));
    EXPECT_EQ(at(cut, 10, 20), at(image, 20, 40));
    EXPECT_EQ(real(cut, "CRPIX1"), 90.0);
    EXPECT_EQ(real(cut, "CRPIX2"), 30.0);
    // The image has no CRPIX3 and the box does not move axis 3: none is
    // made up.
    EXPECT_FALSE(has(cut, "CRPIX3"));

    // Without world coordinates no CRPIX card appears.
    Fits plain;
    positional(plain, 100, 60, 1);
    ASSERT_TRUE(plain.extractSubArray(cut, 11, 20, 21, 40, 1, 1));
    EXPECT_FALSE(has(cut, "CRPIX1"));
    EXPECT_FALSE(has(cut, "CRPIX3"));

    // Integer elements keep their scaling; complex elements are copied whole.
    Fits ints;
    positional(ints, 8, 6, 1, Fits::I4);
    ints.bscale = 0.5;
    ints.bzero = 7.0;
    ASSERT_TRUE(ints.extractSubArray(cut, 2, 4, 3, 5, 1, 1));
    EXPECT_EQ(cut.bitpix, Fits::I4);
    EXPECT_EQ(cut.bscale, 0.5);
    EXPECT_EQ(cut.bzero, 7.0);
    EXPECT_EQ(at(cut, 3, 3), at(ints, 4, 5));
    Fits complex;
    ASSERT_TRUE(complex.create(4, 4, Fits::C16));
    complex.cdata[complex.pixelIndex1(3, 2, 1)] = txComplex(1.5, -2.5);
    ASSERT_TRUE(complex.extractSubArray(cut, 3, 4, 2, 3, 1, 1));
    EXPECT_EQ(cut.cdata[0].real(), 1.5);
    EXPECT_EQ(cut.cdata[0].imag(), -2.5);

    // A box outside the array leaves the result alone.
    CapturedConsole console;
    Fits untouched;
    positional(untouched, 3, 3, 1);
    Fits wide;
    positional(wide, 100, 50, 1);
    EXPECT_FALSE(wide.extractSubArray(untouched, 3, 200, 1, 50, 1, 1));
    EXPECT_TRUE(saw(console, "[3:200, 1:50, 1:1] out of bounds."));
    EXPECT_EQ(untouched.elementCount, 9);
}

// A box one element wide (a column, a line along the third axis, a column
// of a plane range) holds the elements of each row in order, for every
// element width.
TEST(ExtractSubArray, OneElementWideBoxesOfEveryType) {
    const struct {
        int x1, x2, y1, y2, z1, z2;
        txint64 n1, n2, n3; // the cut's lengths before axes of 1 are dropped
    } boxes[] = {{3, 3, 1, 6, 1, 1, 1, 6, 1},
                 {5, 5, 2, 4, 1, 1, 1, 3, 1},
                 {2, 2, 4, 4, 1, 5, 1, 1, 5},
                 {1, 1, 2, 5, 2, 4, 1, 4, 3}};
    for (int type : {Fits::I1, Fits::I2, Fits::I4, Fits::R4, Fits::R8, Fits::C16}) {
        Fits cube;
        ASSERT_TRUE(cube.create(5, 6, 5, type));
        for (txint64 z = 1; z <= 5; ++z)
            for (txint64 y = 1; y <= 6; ++y)
                for (txint64 x = 1; x <= 5; ++x) {
                    const double v = double(x + 10 * y + 60 * z) / (type == Fits::I1 ? 2.0 : 1.0);
                    if (type == Fits::C16)
                        cube.cdata[cube.pixelIndex1(x, y, z)] = txComplex(v, -v);
                    else
                        cube.setValue(v, int(x), int(y), int(z));
                }
        for (const auto &b : boxes) {
            Fits cut;
            ASSERT_TRUE(cube.extractSubArray(cut, b.x1, b.x2, b.y1, b.y2, b.z1, b.z2));
            ASSERT_EQ(cut.elementCount, b.n1 * b.n2 * b.n3);
            txint64 i = 0;
            for (txint64 z = b.z1; z <= b.z2; ++z)
                for (txint64 y = b.y1; y <= b.y2; ++y, ++i) {
                    const txint64 from = cube.pixelIndex1(b.x1, y, z);
                    if (type == Fits::C16) {
                        EXPECT_EQ(cut.cdata[i].real(), cube.cdata[from].real()) << type;
                        EXPECT_EQ(cut.cdata[i].imag(), cube.cdata[from].imag()) << type;
                    } else {
                        EXPECT_EQ(cut.valueAt(i), cube.valueAt(from)) << type << " y " << y;
                    }
                }
        }
    }
}

TEST(ExtractSubArray, TheWholeArrayIsAPlainCopy) {
    Fits f;
    positional(f, 5, 1, 4);
    describeAxes(f, 3);
    f.setFloatKey("CRPIX1", 1.0);
    Fits cut;
    ASSERT_TRUE(f.extractSubArray(cut, -1, -1, -1, -1, -1, -1));
    EXPECT_EQ(cut.naxis[0], 3);
    EXPECT_EQ(cut.naxis[2], 1);
    EXPECT_EQ(std::string(cut.headerText, size_t(cut.headerLength)),
              std::string(f.headerText, size_t(f.headerLength)));
}

TEST(ExtractSubArray, AxesOfLengthOneAreDroppedWithTheirKeysRenumbered) {
    struct Case {
        const char *what;
        txint64 n1, n2, n3;
        int box[6];
        int axes;
        txint64 length[3];
        // For each axis, the source axis whose keys it carries (-1: none).
        int from[3];
        double crpixShift[3];
        bool keysDeleted[3]; // CTYPEn / CRVALn gone
    };
    const Case cases[] = {
        // Created with one axis: nothing to drop, the keys of axes 2 and 3
        // stay (CRPIX2 shifted).
        {"row",
         100,
         50,
         1,
         {1, 100, 5, 5, 1, 1},
         1,
         {100, 1, 1},
         {1, 2, 3},
         {0, -4, 0},
         {false, false, false}},
        // Axis 1 goes with its keys; axis 2 takes its own to number 1 and
        // the keys of axis 3 (beyond the image's axes) move down to 2.
        {"column",
         100,
         50,
         1,
         {7, 7, 1, 50, 1, 1},
         1,
         {50, 1, 1},
         {2, 3, -1},
         {0, 0, 0},
         {false, false, true}},
        {"plane",
         64,
         64,
         20,
         {1, 64, 1, 64, 4, 4},
         2,
         {64, 64, 1},
         {1, 2, 3},
         {0, 0, -3},
         {false, false, false}},
        {"row of all planes",
         64,
         64,
         20,
         {1, 64, 9, 9, 1, 20},
         2,
         {64, 20, 1},
         {1, 3, -1},
         {0, 0, 0},
         {false, false, true}},
        {"spectrum at one pixel",
         1,
         1,
         200,
         {1, 1, 1, 1, 1, 200},
         1,
         {200, 1, 1},
         {3, -1, -1},
         {0, 0, 0},
         {false, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fits source;
        positional(source, c.n1, c.n2, c.n3);
        describeAxes(source, 3);
        Fits cut;
        const int *b = c.box;
        if (c.n1 == 1 && c.n2 == 1) {
            // The whole array is copied as is: drop its axes directly.
            ASSERT_TRUE(cut.copy(source));
            cut.removeDegenerateAxes();
        } else {
            ASSERT_TRUE(source.extractSubArray(cut, b[0], b[1], b[2], b[3], b[4], b[5]));
        }
        EXPECT_EQ(cut.naxis[0], c.axes);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(cut.naxis[a + 1], c.length[a]) << "axis " << a + 1;
        EXPECT_EQ(at(cut, 1), at(source, b[0], b[2], b[4]));
        for (int a = 1; a <= 3; ++a) {
            SCOPED_TRACE("axis " + std::to_string(a));
            const std::string n = std::to_string(a);
            const int src = c.from[a - 1];
            if (c.from[a - 1] < 0 || c.keysDeleted[a - 1]) {
                if (c.keysDeleted[a - 1]) {
                    EXPECT_FALSE(has(cut, ("CTYPE" + n).c_str()));
                    EXPECT_FALSE(has(cut, ("CRVAL" + n).c_str()));
                }
                continue;
            }
            EXPECT_EQ(text(cut, ("CTYPE" + n).c_str()), "AXIS" + std::to_string(src));
            EXPECT_EQ(text(cut, ("CUNIT" + n).c_str()), "U" + std::to_string(src));
            EXPECT_EQ(real(cut, ("CRVAL" + n).c_str()), 100.0 * src);
            EXPECT_EQ(real(cut, ("CDELT" + n).c_str()), src / 2.0);
            EXPECT_EQ(real(cut, ("CRPIX" + n).c_str()), 10.0 * src + c.crpixShift[a - 1]);
        }
    }
}

// A cut in a loop over positions takes the header made for the same cut
// before: whatever came in between, each cut's header, axes and projection
// code are those a first cut of that box gets, and a change of the source's
// header shows in the next cut.
TEST(ExtractSubArray, ARepeatedCutGivesTheHeaderOfAFirstCut) {
    Fits cube, other;
    positional(cube, 6, 5, 4);
    describeAxes(cube, 3);
    cube.setStringKey("CTYPE1", "RA---TAN");
    std::memcpy(cube.projectionCode, "-TAN", 5);
    positional(other, 3, 3, 3);
    const int boxes[][6] = {{2, 2, 3, 3, 1, 4}, {5, 5, 1, 1, 1, 4}, {1, 6, 4, 4, 2, 3},
                            {3, 3, 2, 5, 4, 4}, {2, 4, 2, 4, 1, 1}, {1, 6, 1, 5, 3, 3},
                            {4, 4, 5, 5, 4, 4}, {2, 5, 1, 5, 2, 4}};
    auto cut = [&](const int *b, Fits &into) {
        ASSERT_TRUE(cube.extractSubArray(into, b[0], b[1], b[2], b[3], b[4], b[5]));
    };
    auto same = [](const Fits &a, const Fits &b) {
        EXPECT_EQ(std::string(a.headerText, size_t(a.headerLength)),
                  std::string(b.headerText, size_t(b.headerLength)));
        EXPECT_STREQ(a.projectionCode, b.projectionCode);
        for (int j = 0; j <= 3; ++j) EXPECT_EQ(a.naxis[j], b.naxis[j]) << j;
        EXPECT_EQ(a.elementCount, b.elementCount);
        for (txint64 i = 0; i < a.elementCount && i < b.elementCount; ++i)
            ASSERT_EQ(a.valueAt(i), b.valueAt(i)) << i;
    };
    for (const auto &b : boxes) {
        SCOPED_TRACE(std::to_string(b[0]) + ":" + std::to_string(b[1]) + "," + std::to_string(b[2]) +
                     ":" + std::to_string(b[3]) + "," + std::to_string(b[4]) + ":" + std::to_string(b[5]));
        // First: after a cut of another array.
        Fits scratch, first, again, moved, back;
        ASSERT_TRUE(other.extractSubArray(scratch, 1, 2, 1, 2, 1, 2));
        cut(b, first);
        // Again, straight after itself.
        cut(b, again);
        same(first, again);
        // The same lengths one pixel on (where the box allows), then back.
        const int on[6] = {b[0], b[1], b[2], b[3], b[4], b[5]};
        int shifted[6];
        std::memcpy(shifted, on, sizeof on);
        if (b[1] < 6) ++shifted[0], ++shifted[1];
        Fits fresh;
        ASSERT_TRUE(other.extractSubArray(scratch, 1, 2, 1, 2, 1, 2));
        cut(shifted, fresh);
        cut(on, moved);
        cut(shifted, back);
        same(fresh, back);
        same(first, moved);
    }
    // A change of the source's header reaches the next cut of the same box.
    Fits before, after;
    cut(boxes[0], before);
    ASSERT_TRUE(cube.setFloatKey("CRVAL3", 7.25));
    cut(boxes[0], after);
    EXPECT_EQ(real(before, "CRVAL1"), 300.0);
    EXPECT_EQ(real(after, "CRVAL1"), 7.25);
}

TEST(ExtractSubArray, ACdMatrixTermFollowsItsAxis) {
    Fits image;
    positional(image, 100, 50, 1);
    image.setFloatKey("CD1_1", -0.25);
    image.setFloatKey("CD2_2", 0.75);
    image.setFloatKey("CRPIX2", 8.0);
    Fits column;
    ASSERT_TRUE(image.extractSubArray(column, 7, 7, 1, 50, 1, 1));
    EXPECT_EQ(column.naxis[0], 1);
    EXPECT_EQ(real(column, "CD1_1"), 0.75);
    EXPECT_EQ(column.getCDELT(1), 0.75);
    EXPECT_EQ(real(column, "CRPIX1"), 8.0);
    EXPECT_FALSE(has(column, "CDELT1"));
}

// The cards of an RA/Dec CD matrix and a spectral CDELT3: a dropped axis
// takes its CD row and column with it, the kept ones keep their own terms;
// a sky axis left without its partner becomes a linear axis of its name.
TEST(RemoveDegenerateAxes, AMatrixLosesTheTermsOfADroppedAxis) {
    struct Case {
        txint64 n1, n2, n3;
        std::vector<std::pair<const char *, double>> kept; // card, value
        std::vector<const char *> gone;
        const char *ctype1;
    } cases[] = {
        {1,
         1,
         8,
         {{"CDELT1", 0.8}, {"CRPIX1", 3.0}},
         {"CD1_1", "CD1_2", "CD2_1", "CD2_2", "CDELT3", "CTYPE2"},
         "WAVE"},
        {4,
         1,
         5,
         {{"CD1_1", 1.5}, {"CDELT2", 0.8}, {"CRPIX2", 3.0}, {"CRPIX1", 1.0}},
         {"CD1_2", "CD2_1", "CD2_2", "CDELT3", "CTYPE3"},
         "RA"},
        {1,
         4,
         5,
         {{"CD1_1", -1.5}, {"CDELT2", 0.8}, {"CRPIX1", 2.0}},
         {"CD1_2", "CD2_1", "CD2_2", "CTYPE3"},
         "DEC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.n1) + "x" + std::to_string(c.n2) + "x" +
                     std::to_string(c.n3));
        Fits f;
        positional(f, c.n1, c.n2, c.n3);
        for (auto [key, v] : {std::pair<const char *, double>{"CD1_1", 1.5},
                              {"CD1_2", 1.25},
                              {"CD2_1", 1.25},
                              {"CD2_2", -1.5},
                              {"CDELT3", 0.8},
                              {"CRPIX1", 1.0},
                              {"CRPIX2", 2.0},
                              {"CRPIX3", 3.0}})
            ASSERT_TRUE(f.setFloatKey(key, v));
        for (auto [key, v] : {std::pair<const char *, const char *>{"CTYPE1", "RA---TAN"},
                              {"CTYPE2", "DEC--TAN"},
                              {"CTYPE3", "WAVE"}})
            ASSERT_TRUE(f.setStringKey(key, v));
        f.removeDegenerateAxes();
        for (const auto &[key, v] : c.kept) EXPECT_EQ(real(f, key), v) << key;
        for (const char *key : c.gone) EXPECT_FALSE(has(f, key)) << key;
        EXPECT_EQ(text(f, "CTYPE1"), c.ctype1);
    }
}

// Every form of world keyword a header may hold, with the first axis of a
// 1 x 4 x 5 cube dropped: each card is renamed to the axis it now describes
// (alternate letters and PV/PS parameter numbers kept), goes with its axis,
// or stays when it is no world keyword of one- or two-digit axes.
TEST(RemoveDegenerateAxes, EveryWorldKeywordFormIsRenamedOrDropped) {
    const struct {
        const char *before;
        const char *after; // nullptr: the card goes
    } cases[] = {
        {"CTYPE2", "CTYPE1"},  {"CRPIX3A", "CRPIX2A"}, {"CUNIT3Z", "CUNIT2Z"}, {"CTYPE1", nullptr},
        {"CRVAL1B", nullptr},  {"CD2_3", "CD1_2"},     {"CD1_2", nullptr},     {"PC3_3B", "PC2_2B"},
        {"PC2_1", nullptr},    {"PV2_1", "PV1_1"},     {"PV1_1", nullptr},     {"PS3_0", "PS2_0"},
        {"PV3_12", "PV2_12"},  {"CROTA2", "CROTA1"},   {"CNAME3", "CNAME2"},   {"CRDER2", "CRDER1"},
        {"CSYER3", "CSYER2"},  {"CTYPE4", "CTYPE3"},   {"CD4_4", "CD3_3"},     {"CTYPE12", "CTYPE11"},
        {"CDELT", "CDELT"},    {"CDELTX", "CDELTX"},   {"CTYPE123", "CTYPE123"}, {"CD2X3", "CD2X3"},
        {"PC2_", "PC2_"},      {"CD_2", "CD_2"},       {"OBJECT", "OBJECT"},
    };
    Fits f;
    positional(f, 1, 4, 5);
    for (const auto &c : cases) ASSERT_TRUE(f.setStringKey(c.before, c.before)) << c.before;
    f.removeDegenerateAxes();
    ASSERT_EQ(f.naxis[0], 2);
    for (const auto &c : cases) {
        if (!c.after) continue;
        EXPECT_EQ(text(f, c.after), c.before) << c.before;
    }
    // Nothing else names a value of the list: the dropped ones are gone.
    for (const auto &c : cases) {
        if (c.after) continue;
        int seen = 0;
        for (txint64 k = 0; k < f.headerLength / 80; ++k)
            seen += std::strstr(std::string(f.headerText + 80 * k, 80).c_str(),
                                (std::string("'") + c.before + " ").c_str()) != nullptr;
        EXPECT_EQ(seen, 0) << c.before;
    }
}

TEST(RemoveDegenerateAxes, OneElementAndLongAxesStayAsTheyAre) {
    Fits one;
    positional(one, 1, 1, 1);
    describeAxes(one, 3);
    one.naxis[0] = 3;
    const std::string header(one.headerText, size_t(one.headerLength));
    one.removeDegenerateAxes();
    EXPECT_EQ(one.naxis[0], 3);
    EXPECT_EQ(std::string(one.headerText, size_t(one.headerLength)), header);

    Fits image;
    positional(image, 4, 5, 1);
    strcpy(image.projectionCode, "-TAN");
    image.removeDegenerateAxes();
    EXPECT_EQ(image.naxis[0], 2);
    EXPECT_STREQ(image.projectionCode, "-TAN");
}

// ---- Gathering and reindexing ----------------------------------------------------------

TEST(ExtractRange, IndicesAreRoundedAndChecked) {
    Fits source;
    positional(source, 3, 1, 1, Fits::I2);
    source.bzero = 5.0;
    struct Case {
        std::vector<double> indices;
        bool ok;
        std::vector<double> values;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{1.5, 3}, true, {1002 + 5 + 1000000, 1003 + 5 + 1000000}},
        {{3, 1, 3, 2},
         true,
         {1003 + 5 + 1000000, 1001 + 5 + 1000000, 1003 + 5 + 1000000, 1002 + 5 + 1000000}},
        {{0.4, 2}, false, {}},
        {{1, 3.5}, false, {}},
        {{1, nan}, false, {}},
        {{}, false, {}},
    };
    // The I2 elements wrap; compare with the source's own values instead.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.indices.size());
        Fits indices;
        if (!c.indices.empty()) {
            ASSERT_TRUE(indices.create(txint64(c.indices.size()), 1, Fits::R8));
            for (size_t i = 0; i < c.indices.size(); ++i) indices.r8data[i] = c.indices[i];
        }
        Fits result;
        positional(result, 2, 2, 1);
        CapturedConsole console;
        EXPECT_EQ(source.extractRange(result, indices), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(saw(console, "subscript: indices out of range"));
            EXPECT_EQ(result.elementCount, 4); // untouched
            continue;
        }
        EXPECT_EQ(result.naxis[0], 1);
        EXPECT_EQ(result.bitpix, Fits::I2);
        EXPECT_EQ(result.bzero, 5.0);
        ASSERT_EQ(result.elementCount, txint64(c.indices.size()));
        for (size_t i = 0; i < c.indices.size(); ++i)
            EXPECT_EQ(result.valueAt(txint64(i)),
                      source.valueAt(txint64(std::round(c.indices[i])) - 1));
    }
}

TEST(Reindex, ALineIsReorderedAndShrunk) {
    Fits line;
    positional(line, 5, 1, 1);
    Fits indices;
    ASSERT_TRUE(indices.create(3, 1, Fits::I4));
    indices.i4data[0] = 5;
    indices.i4data[1] = 1;
    indices.i4data[2] = 9;
    ASSERT_TRUE(line.reindex(indices));
    EXPECT_EQ(line.naxis[0], 1);
    ASSERT_EQ(line.elementCount, 3);
    EXPECT_EQ(line.valueAt(0), 1001005.0);
    EXPECT_EQ(line.valueAt(1), 1001001.0);
    EXPECT_EQ(line.valueAt(2), 0.0);

    Fits tooMany;
    ASSERT_TRUE(tooMany.create(6, 1, Fits::I4));
    Fits five;
    positional(five, 5, 1, 1);
    CapturedConsole console;
    EXPECT_FALSE(five.reindex(tooMany));
    EXPECT_TRUE(saw(console, "subscript: too many indices."));
    EXPECT_EQ(five.elementCount, 5);
}

// ---- Resizing ------------------------------------------------------------------------------

TEST(Resize, TheCornerIsKeptAndNewElementsAreStoredZero) {
    struct Case {
        txint64 n1, n2, n3;
        txint64 to[3];
        int axes;
        txint64 length[3];
    };
    const Case cases[] = {
        {4, 4, 1, {6, -1, -1}, 2, {6, 4, 1}}, {4, 4, 1, {2, 2, -1}, 2, {2, 2, 1}},
        {10, 1, 1, {3, 1, 1}, 1, {3, 1, 1}},  {5, 5, 4, {5, 5, 2}, 3, {5, 5, 2}},
        {5, 5, 4, {5, 5, 1}, 2, {5, 5, 1}},   {3, 2, 1, {4, 3, 2}, 3, {4, 3, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.to[0]) + "," + std::to_string(c.to[1]) + "," +
                     std::to_string(c.to[2]));
        Fits f;
        positional(f, c.n1, c.n2, c.n3);
        f.setStringKey("OBJECT", "kept");
        ASSERT_TRUE(f.resize(c.to[0], c.to[1], c.to[2]));
        EXPECT_EQ(f.naxis[0], c.axes);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(f.naxis[a + 1], c.length[a]);
        EXPECT_EQ(f.elementCount, c.length[0] * c.length[1] * c.length[2]);
        EXPECT_EQ(text(f, "OBJECT"), "kept");
        for (txint64 z = 1; z <= c.length[2]; ++z)
            for (txint64 y = 1; y <= c.length[1]; ++y)
                for (txint64 x = 1; x <= c.length[0]; ++x) {
                    const bool shared = x <= c.n1 && y <= c.n2 && z <= c.n3;
                    EXPECT_EQ(at(f, x, y, z), shared ? double(x + 1000 * y + 1000000 * z) : 0.0)
                        << x << "," << y << "," << z;
                }
    }
}

TEST(Resize, TheSameLengthsChangeNothingAndScaledIntegersGrowWithBzero) {
    Fits f;
    positional(f, 4, 4, 1);
    const void *block = f.dataBuffer;
    ASSERT_TRUE(f.resize(4, 4, 1));
    EXPECT_EQ(f.dataBuffer, block);

    Fits ints;
    ASSERT_TRUE(ints.create(2, 2, Fits::I2));
    ints.bzero = 100.0;
    ints.i2data[3] = 7;
    ASSERT_TRUE(ints.resize(3, 3, -1));
    EXPECT_EQ(ints.bitpix, Fits::I2);
    EXPECT_EQ(ints.bzero, 100.0);
    EXPECT_EQ(at(ints, 2, 2), 107.0);
    // The new pixels read 0 (stored -100), as they do for unsigned 16-bit
    // data (BZERO 32768, stored -32768).
    EXPECT_EQ(at(ints, 3, 1), 0.0);
    EXPECT_EQ(at(ints, 3, 3), 0.0);
    Fits unsigned16;
    ASSERT_TRUE(unsigned16.create(2, 1, Fits::I2));
    unsigned16.bzero = 32768.0;
    unsigned16.i2data[0] = unsigned16.i2data[1] = 5;
    ASSERT_TRUE(unsigned16.resize(3, 2, -1));
    EXPECT_EQ(at(unsigned16, 2, 1), 32773.0);
    EXPECT_EQ(at(unsigned16, 3, 1), 0.0);
    EXPECT_EQ(at(unsigned16, 1, 2), 0.0);

    // A first length below -1 is refused, the array unchanged.
    CapturedConsole console;
    EXPECT_FALSE(f.resize(-5, 4, -1));
    EXPECT_TRUE(saw(console, "resize: invalid length -5"));
    EXPECT_EQ(f.elementCount, 16);
    EXPECT_EQ(f.dataBuffer, block);
}
