// The shift-and-add entry points: each equals its member on the same
// inputs, integers stand for absent calibration arrays, ssaselect changes
// the caller's table and the weighted forms take BIGMASK as an option.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Fits.h"
#include "builtinRegistry.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "temporaries.h"

namespace {

// Every test works in a directory of its own, made before it and removed after it, so the fixed
// names c.fits and w.fits can't collide with files of another run. Arrays that entry points return
// are not collected here; each test frees its own.
class SsaEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The registry belongs to the process, so another suite in the same program may have
        // filled it already.
        if (functionRegistry.empty()) registerFunctions();
    }
    void SetUp() override {
        std::string patternText = zz::testPath("zz_ssa_entriesXXXXXX");
        // mkdtemp writes the generated name over the X's, so it needs a writable buffer. The
        // buffer ends with SetUp, hence the copy into dir_.
        char *pattern = &patternText[0];
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string dir_;
};

// The value only points at f: the caller's array must outlive it and must not be passed to
// freeTempFits.
davaveType arrayValue(Fits &f) {
    davaveType v;
    v.type = typeFits;
    v.fvalue = &f;
    return v;
}

// Compares bit for bit, with no tolerance. Pixel type and element count come first because they
// guarantee that the memcmp length fits both buffers. Axis lengths are not compared.
bool sameData(const Fits &a, const Fits &b) {
    return a.bitpix == b.bitpix && a.elementCount == b.elementCount &&
           std::memcmp(a.dataBuffer, b.dataBuffer,
                       static_cast<size_t>(a.elementCount) * a.bytesPerPixel) == 0;
}

// 32 x 32 x 4 R4 frames with a star moving along x and a weaker one three
// pixels to its right.
Fits starFrames() {
    Fits c;
    c.create(32, 32, 4, Fits::R4);
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Zero-based centre: the bright star is at x = 12 in frame 0 and x = 15 in frame
                // 3, with y fixed at 15.
                const double dx = x - (12 + z), dy = y - 15;
                // x runs fastest, then y, then the frame: the bright peak of frame 0 is element 12
                // + 32 * 15 = 492.
                c.r4data[x + 32 * (y + 32 * z)] = static_cast<float>(
                    100 * std::exp(-(dx * dx + dy * dy) / 2) +
                    60 * std::exp(-((dx - 3) * (dx - 3) + dy * dy) / 2));
            }
    return c;
}

TEST_F(SsaEntries, PlainStatisticsSelectionAndSums) {
    Fits cube = starFrames();
    const std::string name = dir_ + "/c.fits";
    ASSERT_TRUE(cube.WriteFITS(name.c_str()));
    txString text(name.c_str());
    davaveType file;
    file.type = typeFitsFile;
    file.ffvalue = &text;
    // The integer 0 takes the place of each calibration array, where the member gets a null
    // pointer.
    const davaveType none(0);
    Fits direct;
    ASSERT_TRUE(direct.ssaFile(name.c_str(), 16, 16, 0, nullptr, nullptr, nullptr, nullptr));
    const davaveType s = davaveFunction_ssa(file, davaveType(16), davaveType(16), none, none,
                                            none, none);
    EXPECT_TRUE(sameData(*s.fvalue, direct));
    const davaveType c = davaveFunction_ssa(arrayValue(cube), davaveType(16), davaveType(16),
                                            none, none, none, none, davaveType(0));
    EXPECT_TRUE(sameData(*c.fvalue, direct));
    const davaveType t = davaveFunction_ssastat(file, davaveType(16), davaveType(16), none, none,
                                                none, none);
    ASSERT_EQ(t.fvalue->naxis[2], 4);
    // Frames with shifts of 4 and 3 lose their flags; the caller's table
    // changes.
    davaveType T = t;
    // T is a copy of t but refers to the same array, so the selection made through T also shows in
    // t.
    const davaveType u = davaveFunction_ssaselect(T, davaveType(2.5), davaveType(-1),
                                                  davaveType(0), davaveType(0), davaveType(10));
    // The result is the caller's own array, which is why u is missing from the list freed at the
    // end; with it the array would be freed twice.
    EXPECT_EQ(u.fvalue, t.fvalue);
    EXPECT_EQ(t.fvalue->r4data[6], 0.0f);
    EXPECT_EQ(t.fvalue->r4data[13], 1.0f);
    EXPECT_EQ(t.fvalue->r4data[20], 1.0f);
    // Must follow ssaselect, since this sum is meant to use the changed flags. The member below
    // gets a separate copy of the same table.
    const davaveType m = davaveFunction_sssa(file, t, none, none, none, none);
    Fits copy;
    copy.copy(*t.fvalue);
    Fits selected;
    ASSERT_TRUE(selected.sssa(name.c_str(), copy, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(sameData(*m.fvalue, selected));
    for (const davaveType *r : {&s, &c, &t, &m}) freeTempFits(r->fvalue);
}

TEST_F(SsaEntries, WeightedForms) {
    Fits cube = starFrames();
    const std::string name = dir_ + "/w.fits";
    ASSERT_TRUE(cube.WriteFITS(name.c_str()));
    txString text(name.c_str());
    davaveType file;
    file.type = typeFitsFile;
    file.ffvalue = &text;
    Fits zero, one, mask, flags;
    // Neither zero nor the border of mask is ever written, so both rely on create handing out a
    // cleared buffer.
    zero.create(32, 32, Fits::R4);
    one.create(32, 32, Fits::R4);
    one.fill(1.0);
    mask.create(32, 32, Fits::R4);
    // Ones at 4 to 27 on both axes, 24 x 24 pixels, leaving a border four pixels wide at 0.
    for (int y = 4; y < 28; ++y)
        for (int x = 4; x < 28; ++x) mask.r4data[x + 32 * y] = 1.0f;
    flags.create(4, 1, Fits::R4);
    // Frames 0 and 2 are flagged, frames 1 and 3 keep 0.
    flags.r4data[0] = flags.r4data[2] = 1.0f;
    const davaveType Z = arrayValue(zero), O = arrayValue(one), M = arrayValue(mask);
    const davaveType xc(17), yc(17), thr(0.5), n(5), sm(0);
    Fits direct;
    // direct is reused for the flagged sum further down, so w10 and w11 have to be compared before
    // that call overwrites it.
    ASSERT_TRUE(direct.wsa(name.c_str(), 17, 17, 0.5f, 5, 0, &zero, &one, &zero, &mask, nullptr,
                           nullptr));
    const davaveType w10 = davaveFunction_wsa(file, xc, yc, thr, n, sm, Z, O, Z, M);
    const davaveType w11 = davaveFunction_wsa(file, xc, yc, thr, n, sm, Z, O, Z, M, O);
    EXPECT_TRUE(sameData(*w10.fvalue, direct));
    EXPECT_TRUE(sameData(*w11.fvalue, direct)); // the moved mask still holds the speckles
    ASSERT_TRUE(direct.wsa(name.c_str(), 17, 17, 0.5f, 5, 0, &zero, &one, &zero, &mask, nullptr,
                           &flags));
    // The entry point takes the flags as its second argument, the member as its last.
    const davaveType s = davaveFunction_swsa(file, arrayValue(flags), xc, yc, thr, n, sm, Z, O, Z, M);
    EXPECT_TRUE(sameData(*s.fvalue, direct));
    const davaveType k = davaveFunction_wsastat(file, xc, yc, thr, n, sm, Z, O, Z, M);
    ASSERT_EQ(k.fvalue->bitpix, Fits::I2);
    EXPECT_EQ(k.fvalue->elementCount, 4);
    // Two, like the number of stars starFrames draws into each frame.
    EXPECT_EQ(k.fvalue->i2data[0], 2);
    for (const davaveType *r : {&w10, &w11, &s, &k}) freeTempFits(r->fvalue);
}

} // namespace
