// The fits on the bounded fitter through the console: numbers against scipy
// (bounded_peer.py) and the console text of a fit that never ran.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fits.h"
#include "boundedFits.h"
#include "console_runner.h"
#include "python_runner.h"

class BoundedPeer : public ::testing::TestWithParam<const char *> {};

TEST_P(BoundedPeer, FitsAgree) {
    std::string output;
    EXPECT_EQ(runPeerScript("analysis/bounded_peer.py", GetParam(), &output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Fits, BoundedPeer, ::testing::Values("line", "gauss", "sersic"));

TEST(BoundedFitConsole, FailedFitsAndResultShapes) {
    const std::string script =
        "naxis1 = 40\nnaxis2 = 30\n"
        "img = gauss(20.3, 14.8, 5.0, 3.0, 20) * 100 + 10\nerr = img * 0 + 1\n"
        "print \"--start--\"\n"
        "t = test2dfit(img, err, [10, 100, 31, 28, 4, 3, 400])\n"
        "chi = 5\nt = test2dfit(img, err, [9, 90, 20, 15, 4, 3, 25], chi)\n"
        "print naxis1(t), naxis2(t), abs(t[3, 1] - 20.3) < 1e-3, chi < 1e-6\n"
        "s = sersic2dsmoothfit(img, err, 3.0, [1, 50, 0.05, 20, 15, 0, 1, 1])\n"
        "r = straightlinefit([1, 2, 3, 4], [1, 3, 5, 7.5], [0, 0, 0, 0], [1, 1, 1, 1])\n"
        "print naxis1(r), naxis2(r)\n";
    const ConsoleRun run = runConsole(script, "env -u DAVAVE HOME=/nonexistent");
    bool seen = false;
    const std::vector<std::string> out = linesAfterStart(run, &seen);
    ASSERT_TRUE(seen) << run.output;
    const std::vector<std::string> expected = {
        "test2dfit: fit failed (status -21)",
        "test2dfit: ",
        "Error processing function.",
        "7", "2", "1", "1",
        "sersic2dsmoothfit: fit failed (status -21)",
        "sersic2dsmoothfit: ",
        "Error processing function.",
        "2", "2"};
    EXPECT_EQ(out, expected) << run.output;
}

// Errors in y alone: the weighted least-squares line, its errors and its
// chi-square in closed form.
TEST(BoundedFits, StraightLineWithoutXErrors) {
    Fits x, y, ex, ey, r;
    ASSERT_TRUE(x.create(5, 1, Fits::R8));
    ASSERT_TRUE(y.create(5, 1, Fits::R8));
    ASSERT_TRUE(ey.create(5, 1, Fits::R8));
    ASSERT_TRUE(ex.create(2, 1, Fits::R8)); // shorter: 0 for the missing points
    const double yv[5] = {1.1, 2.9, 5.2, 7.0, 8.8};
    for (int i = 0; i < 5; ++i) {
        x.r8data[i] = i;
        y.r8data[i] = yv[i];
        ey.r8data[i] = 0.5;
    }
    ex.r8data[0] = ex.r8data[1] = 0.0;
    int status = 0;
    const double chi = straightlinefit(r, x, y, ex, ey, &status);
    EXPECT_GE(status, 1);
    ASSERT_EQ(r.elementCount, 4);
    // With no x errors this is the weighted straight line of least squares.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < 5; ++i) {
        sx += i;
        sy += yv[i];
        sxx += i * i;
        sxy += i * yv[i];
    }
    const double b = (5 * sxy - sx * sy) / (5 * sxx - sx * sx), a = (sy - b * sx) / 5;
    EXPECT_NEAR(r.r8data[0], a, 1e-9);
    EXPECT_NEAR(r.r8data[1], b, 1e-9);
    EXPECT_NEAR(r.r8data[3], 0.5 / std::sqrt(sxx - sx * sx / 5), 1e-7); // differenced Jacobian
    double c = 0;
    for (int i = 0; i < 5; ++i) c += std::pow((yv[i] - a - b * i) / 0.5, 2);
    EXPECT_NEAR(chi, c, 1e-9);
}
