// The star finder: its kernel geometry, and find, maxima and photometry
// through the console against numpy and photutils (find_peer.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "find.h"
#include "python_runner.h"

TEST(FindKernel, Geometry) {
    struct geometry {
        double fwhm;
        int nbox, maskPixels;
        double radsq;
    };
    // The radius behaves as if it were max(2.001, 0.637 * fwhm): widths 2.0 and 3.0 give 1.274 and
    // 1.911, so both rows expect 2.001 squared. The box side stops at 13. At width 13.4 the corner
    // distance 6 * 6 + 6 * 6 = 72 lies within 72.86, so the whole box of 169 pixels is in the
    // mask.
    const geometry table[] = {
        {2.0, 5, 13, 4.004001},
        {3.0, 5, 13, 4.004001},
        {11.0, 13, 0, 0.637 * 11.0 * 0.637 * 11.0},
        {13.4, 13, 169, 0.637 * 13.4 * 0.637 * 13.4},
    };
    for (const geometry &g : table) {
        const findKernel k = makeFindKernel(g.fwhm, 100);
        EXPECT_EQ(k.nbox, g.nbox) << g.fwhm;
        EXPECT_DOUBLE_EQ(k.radsq, g.radsq) << g.fwhm;
        // A 0 in the table means the count is not compared.
        if (g.maskPixels) {
            EXPECT_EQ(k.maskPixels, g.maskPixels) << g.fwhm;
        }
        // The centre pixel has no entry among its own neighbours.
        EXPECT_EQ(static_cast<int>(k.neighbours.size()), k.maskPixels - 1);
        double sum = 0.0;
        for (size_t p = 0; p < k.c.size(); ++p) {
            if (k.mask[p]) sum += k.c[p];
            else EXPECT_EQ(k.c[p], 0.0f);
        }
        // With a zero sum, a constant background contributes nothing.
        EXPECT_NEAR(sum, 0.0, 1e-6) << g.fwhm;
    }
    // The 13-pixel mask of the smallest box: offsets in box order.
    const findKernel k = makeFindKernel(2.0, 100);
    // Offsets are dy * 100 + dx for rows of 100 pixels, so -101 is one row back and one pixel
    // left.
    const std::vector<txint64> expected = {-200, -101, -100, -99, -2, -1, 1, 2, 99, 100, 101, 200};
    EXPECT_EQ(k.neighbours, expected);
}

class FindPeer : public ::testing::TestWithParam<const char *> {};

TEST_P(FindPeer, Agrees) {
    std::string output;
    EXPECT_EQ(runPeerScript("analysis/find_peer.py", GetParam(), &output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Stars, FindPeer,
                         ::testing::Values("field", "failures", "maxima", "photometry"));
