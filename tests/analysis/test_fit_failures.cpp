// Fits on the nonlinear least-squares frame that fail (pure noise, a
// constant image) print one line naming the fit and the reason and give
// NaN errors; a good source gives finite errors and no line
// (failing_fits_peer.py).
#include <gtest/gtest.h>

#include <string>

#include "python_runner.h"

TEST(FitFailures, NoiseAndConstantsAreReportedGoodSourcesAreNot) {
    std::string output;
    EXPECT_EQ(runPeerScript("analysis/failing_fits_peer.py", "table", &output), 0) << output;
}
