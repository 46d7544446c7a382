// Mirroring arrays along one axis, checked against numpy's np.flip, and the
// rewrite of the world-coordinate keys.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_sink.h"

namespace {

// np.flip of the raw elements (FITS order: numpy shape (n3, n2, n1)) along
// FITS axis `axis`, run by the system's Python; empty when that fails.
std::string numpyFlip(const std::string &raw, const char *dtype, int n1, int n2, int n3, int axis) {
    std::string inText = zz::testPath("zzflipXXXXXX");
    // mkstemp writes the chosen name over the X characters, so it needs a writable buffer. The
    // name in inText is therefore the real one from here on.
    char *in = &inText[0];
    const int fd = mkstemp(in);
    if (fd < 0) return {};
    // A short write counts as failure, so Python never gets to see a truncated input.
    const bool written = write(fd, raw.data(), raw.size()) == static_cast<ssize_t>(raw.size());
    close(fd);
    const std::string out = std::string(in) + ".out";
    char cmd[1024];
    // FITS axis 1 runs fastest and is numpy's last axis, so with shape (n3, n2, n1) the axis
    // number becomes 3 - axis: 1 gives 2 and 3 gives 0. np.flip returns a view, which is made
    // contiguous before it is written.
    std::snprintf(cmd, sizeof cmd,
                  ZZ_PYTHON3 " -c \"import numpy as np; "
                  "a = np.fromfile('%s', dtype='%s').reshape(%d, %d, %d); "
                  "np.ascontiguousarray(np.flip(a, axis=%d)).tofile('%s')\"",
                  in, dtype, n3, n2, n1, 3 - axis, out.c_str());
    std::string result;
    if (written && std::system(cmd) == 0) {
        std::ifstream f(out, std::ios::binary);
        result.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Both files are removed whether or not the command succeeded; unlink on an output that was
    // never created simply fails.
    unlink(in);
    unlink(out.c_str());
    return result;
}

std::string rawData(const Fits &f) {
    return std::string(static_cast<const char *>(f.dataBuffer),
                       static_cast<size_t>(f.elementCount * f.bytesPerPixel));
}

} // namespace

TEST(FitsFlip, MatchesNumpyForBytesAndComplex) {
    // The smallest and the largest element size, 1 and 16 bytes, so a flip that moved parts of an
    // element instead of whole ones would show.
    for (int type : {Fits::I1, Fits::C16}) {
        for (int axis = 1; axis <= 3; ++axis) {
            Fits f;
            ASSERT_TRUE(f.create(3, 2, 2, type));
            for (txint64 i = 0; i < f.elementCount; ++i) {
                // All values are distinct, and the largest byte is 11 * 7 + 1 = 78, so none wraps.
                // Real and imaginary parts differ as well, which exposes a swap within one
                // element.
                if (type == Fits::I1)
                    f.i1data[i] = static_cast<uint8_t>(i * 7 + 1);
                else
                    f.cdata[i].set(static_cast<double>(i), -0.5 * static_cast<double>(i) - 100);
            }
            // Has to be computed before the flip, which works on f itself.
            const std::string want =
                numpyFlip(rawData(f), type == Fits::I1 ? "u1" : "c16", 3, 2, 2, axis);
            ASSERT_FALSE(want.empty()) << "python3 with numpy did not run";
            ASSERT_TRUE(f.flip(axis));
            EXPECT_EQ(rawData(f), want) << "type " << type << " axis " << axis;
        }
    }
}

TEST(FitsFlip, OddLengthKeepsMiddleAndTwiceRestores) {
    Fits f;
    ASSERT_TRUE(f.create(3, 5, Fits::R8));
    for (txint64 i = 0; i < 15; ++i) f.r8data[i] = static_cast<double>(i);
    f.setFloatKey("CRPIX2", 2.5);
    ASSERT_TRUE(f.flip(2));
    for (txint64 x = 0; x < 3; ++x) {
        // Row y starts with the values 3y, 3y + 1, 3y + 2. Of five rows, row 2 stays in place with
        // 6..8 while row 0 receives 12..14 from row 4.
        EXPECT_EQ(f.r8data[x + 3 * 2], static_cast<double>(x + 6)); // middle row
        EXPECT_EQ(f.r8data[x], static_cast<double>(x + 12));
    }
    double crpix = 0;
    EXPECT_TRUE(f.getFloatKey("CRPIX2", crpix));
    // The reference pixel mirrors to n + 1 - CRPIX, here 5 + 1 - 2.5 = 3.5, and a second flip
    // takes it back to 2.5.
    EXPECT_EQ(crpix, 3.5);
    ASSERT_TRUE(f.flip(2));
    for (txint64 i = 0; i < 15; ++i) EXPECT_EQ(f.r8data[i], static_cast<double>(i));
    EXPECT_TRUE(f.getFloatKey("CRPIX2", crpix));
    EXPECT_EQ(crpix, 2.5);
}

TEST(FitsFlip, RewritesTheKeysOfTheFlippedAxisOnly) {
    struct Key {
        const char *name;
        double before, after;
    };
    // On the 100 x 20 x 3 array CRPIX1 goes from 10 to 101 - 10 = 91 and CRPIX2 from 1 to 21 - 1 =
    // 20, while CRPIX3 = 2 is the middle plane and stays. In a CD matrix the column of the flipped
    // axis changes sign. With CDELT2 and a PC matrix, CDELT2 = -3 already negates row 2, so PC2_2
    // keeps its sign and PC2_1 changes: -3 * 0.6 equals the former 3 * -0.6.
    struct Case {
        int axis;
        std::vector<Key> keys;
    } cases[] = {
        {1,
         {{"CRPIX1", 10, 91},
          {"CDELT1", -0.5, 0.5},
          {"CD1_1", 2, -2},
          {"CD1_2", 0.1, 0.1},
          {"CD2_1", 0.3, -0.3},
          {"CRVAL1", 7, 7},
          {"CROTA2", 30, 30},
          {"CRPIX2", 4, 4}}},
        {2,
         {{"CRPIX2", 1, 20},
          {"CDELT2", 3, -3},
          {"CD2_2", 1, -1},
          {"CD2_1", 0.3, 0.3},
          {"CD1_2", 0.1, -0.1}}},
        // CDELT with a PC matrix: CDELT2 takes the sign, the PC terms of
        // row and column 2 off the diagonal too.
        {2,
         {{"CDELT2", 3, -3},
          {"PC1_1", 0.8, 0.8},
          {"PC1_2", 0.6, -0.6},
          {"PC2_1", -0.6, 0.6},
          {"PC2_2", 0.8, 0.8}}},
        // A PC matrix without CDELT1: the column of axis 1 changes sign.
        {1,
         {{"PC1_1", 0.8, -0.8},
          {"PC1_2", 0.6, 0.6},
          {"PC2_1", -0.6, 0.6},
          {"PC2_2", 0.8, 0.8}}},
        {3, {{"CRPIX3", 2, 2}, {"CDELT3", 5, -5}, {"CD3_3", 5, -5}, {"CDELT1", 1.5, 1.5}}},
    };
    for (const Case &c : cases) {
        // A new array for every case, because the rewrite depends on which keys are present; a
        // CDELT1 left over from an earlier case would change the outcome of the PC-only one.
        Fits f;
        ASSERT_TRUE(f.create(100, 20, 3, Fits::R4));
        for (const Key &k : c.keys) ASSERT_TRUE(f.setFloatKey(k.name, k.before));
        ASSERT_TRUE(f.flip(c.axis));
        for (const Key &k : c.keys) {
            double v = 0;
            EXPECT_TRUE(f.getFloatKey(k.name, v)) << k.name;
            EXPECT_DOUBLE_EQ(v, k.after) << "axis " << c.axis << " " << k.name;
        }
    }
}

// Every pixel keeps its sky position after a mirror of either axis, for a CD
// matrix with cross terms and for CDELT with CROTA2.
TEST(FitsFlip, SkyPositionsFollowTheMirror) {
    // The row of zeros is only a switch: m[0] == 0 selects the CDELT and CROTA2 keys below.
    const double cd[2][4] = {{-1e-4, 3e-5, 2e-5, 1.1e-4}, {0, 0, 0, 0}};
    for (const auto &m : cd) {
        Fits f;
        ASSERT_TRUE(f.create(9, 7, Fits::R4));
        f.setFloatKey("CRPIX1", 4.3);
        f.setFloatKey("CRPIX2", 3.7);
        f.setFloatKey("CRVAL1", 150.0);
        f.setFloatKey("CRVAL2", 2.0);
        if (m[0] != 0) {
            f.setFloatKey("CD1_1", m[0]);
            f.setFloatKey("CD1_2", m[1]);
            f.setFloatKey("CD2_1", m[2]);
            f.setFloatKey("CD2_2", m[3]);
        } else {
            f.setFloatKey("CDELT1", -1e-4);
            f.setFloatKey("CDELT2", 1.2e-4);
            f.setFloatKey("CROTA2", 25.0);
        }
        f.setStringKey("CTYPE1", "RA---TAN");
        f.setStringKey("CTYPE2", "DEC--TAN");
        std::strcpy(f.projectionCode, "-TAN");
        for (int axis : {1, 2}) {
            Fits g;
            ASSERT_TRUE(g.copy(f));
            ASSERT_TRUE(g.flip(axis));
            // Visits x = 1, 5, 9 and y = 1, 4, 7, which are both edges and the middle of each
            // axis.
            for (int x = 1; x <= 9; x += 4)
                for (int y = 1; y <= 7; y += 3) {
                    // The data of pixel x move to n + 1 - x along the flipped axis, so x = 1 is
                    // found at 9 and y = 1 at 7. The other coordinate stays.
                    const double tx = axis == 1 ? 10 - x : x, ty = axis == 2 ? 8 - y : y;
                    double l1, b1, l2, b2;
                    f.pixelToWorld(x, y, l1, b1);
                    g.pixelToWorld(tx, ty, l2, b2);
                    EXPECT_NEAR(l2, l1, 1e-10) << "axis " << axis << " cd " << m[0];
                    EXPECT_NEAR(b2, b1, 1e-10) << "axis " << axis << " cd " << m[0];
                }
        }
    }
}

TEST(FitsFlip, AddsNoKeysAndRefusesBadAxes) {
    Fits f;
    ASSERT_TRUE(f.create(4, 3, Fits::I2));
    // A copy of the header bytes taken before the flips: with no coordinate keys present, a flip
    // may neither add one nor alter anything else.
    const std::string header(f.getHeader(), static_cast<size_t>(f.headerLength));
    ASSERT_TRUE(f.flip(1));
    ASSERT_TRUE(f.flip(2));
    EXPECT_EQ(std::string(f.getHeader(), static_cast<size_t>(f.headerLength)), header);

    CapturedConsole console;
    f.i2data[0] = 42;
    // The array has two axes, so 3 is as invalid as 0. Each refusal prints one line and leaves the
    // data alone, which the 42 in the first element shows.
    EXPECT_FALSE(f.flip(3));
    EXPECT_FALSE(f.flip(0));
    ASSERT_EQ(console.texts().size(), 2);
    EXPECT_EQ(console.texts()[0], "Wrong axes specifier 3 for flip.");
    EXPECT_EQ(console.texts()[1], "Wrong axes specifier 0 for flip.");
    EXPECT_EQ(f.i2data[0], 42);
}
